// The scenario install set: its code and names, the export of a queue's
// lists, its removal, and a round trip through the batch installation of
// another queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/ui_spooler.h"
#include "settings/ctx_services.h"
#include "setup/setup_scenario.h"
#include "setup_kit.h"
#include "storage/data_folders.h"
#include "storage/settings_file.h"

namespace {

using zelt::test::Narrow;
using zelt::test::SetupRoot;
namespace sp = zplat::spooler;

std::u16string Code(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
  SYSTEMTIME t = {};
  t.wYear = y;
  t.wMonth = mo;
  t.wDay = d;
  t.wHour = h;
  t.wMinute = mi;
  t.wSecond = s;
  WCHAR code[8];
  SetupMakeSetCode(&t, code);
  return code;
}

TEST(ScenarioNames, SetCodesCountSecondsInBase36) {
  EXPECT_EQ(Code(1970, 1, 1, 0, 0, 0), u"000000");
  EXPECT_EQ(Code(1970, 1, 1, 0, 0, 1), u"000001");
  EXPECT_EQ(Code(1970, 1, 1, 0, 0, 36), u"000010");
  EXPECT_EQ(Code(1970, 1, 2, 0, 0, 0), u"001UO0");  // 86,400 seconds
  struct Row {
    const char16_t* from;
    const char16_t* up;
  } rows[] = {{u"00000Z", u"000010"}, {u"000009", u"00000A"}, {u"ZZZZZZ", u"000000"}, {u"0000ZZ", u"000100"}};
  for (const Row& r : rows) {
    WCHAR code[8];
    lstrcpynW(code, r.from, 8);
    SetupIncrementBase36(code);
    EXPECT_EQ(std::u16string(code), r.up) << Narrow(r.from);
    SetupDecrementBase36(code);
    EXPECT_EQ(std::u16string(code), r.from);
  }
}

TEST(ScenarioNames, ListFileBesideTheSavedFile) {
  struct Row {
    const char16_t* saved;
    const char16_t* list;
  } rows[] = {
      {u"C:\\d\\settings.rst", u"C:\\d\\settings.lst"},
      {u"C:\\d\\settings", u"C:\\d\\settings.lst"},
      {u"C:\\d\\settings.longext", u"C:\\d\\settings.lst"},
      {u"C:\\d.x\\settings", u"C:\\d.x\\settings.lst"},
  };
  for (const Row& r : rows) {
    WCHAR out[260] = {};
    EXPECT_EQ(SetupMakeListFilePath(out, r.saved), 1);
    EXPECT_EQ(std::u16string(out), r.list);
  }
}

class ScenarioExport : public SetupRoot {
 protected:
  void SetUp() override {
    SetupRoot::SetUp();
    ASSERT_NO_FATAL_FAILURE(InstallFullSampleAsAdmin());
  }
  bool Install(const char16_t* queue) {
    std::vector<BYTE> out(1236);
    LONG needed = 1236;
    return sp::convertDevMode(queue, nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &needed, CDM_DRIVER_DEFAULT);
  }
  static std::u16string Folder(DrvContext* ctx) {
    WCHAR folder[260] = {};
    SfileResolveSharedDataDir(folder, 260, ctx);
    return folder;
  }
  // Two presets and a quality set of the queue's own.
  static void GiveLists(DrvContext* ctx) {
    const std::u16string ini = SfileGetPrinterIniPath(ctx);
    const std::u16string shared = Folder(ctx);
    const std::u16string name = PdataGetPrinterName(ctx);
    PutIni(ini, name, u"Count", u"2");
    for (int i = 0; i < 2; ++i) {
      const std::u16string n(1, char16_t(u'0' + i));
      const std::u16string file = shared + u"\\USER" + n + u".rsr";
      PutIni(ini, name, u"PresetList" + n, file);
      PutIni(ini, name, u"PresetList" + n + u"Name", u"Mine " + n);
      PutIni(ini, name, u"PresetList" + n + u"Comment", u"Note " + n);
      PutIni(file, name, u"rdmFuncSelectDuplex", i == 0 ? u"0" : u"1");
    }
    PutIni(ini, name, u"QualityCount", u"1");
    PutIni(ini, name, u"QualityList0", shared + u"\\Q0.rsr");
    PutIni(ini, name, u"QualityList0Name", u"Fine");
    PutIni(shared + u"\\Q0.rsr", name, u"rdmCopies", u"1");
    for (int slot = 0; slot < 10; ++slot) {
      const std::u16string section = u"FreeSize" + std::u16string(1, char16_t(u'0' + slot)) + u"us";
      PutIni(ini, section, u"wdmFreeSizeWidth", u"2100");
      PutIni(ini, section, u"wdmFreeSizeLength", u"2970");
    }
    PutIni(ini, u"us", u"StampCount", u"1");
    PutIni(ini, u"Stamp0us", u"wdmWmChar", u"DRAFT");
  }
};

TEST_F(ScenarioExport, WritesTheSetAndDeletesIt) {
  HANDLE a = AddQueue(u"A");
  ASSERT_TRUE(Install(u"A"));
  DrvContext* ctx = CtxCreate(a, a, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  GiveLists(ctx);
  PutIni(Folder(ctx) + u"\\USER0.rsr", u"condition", u"ConditionOption0_0", u"NAME_X");
  const std::u16string saved = u"C:\\saved.rst";
  WCHAR rsb[260] = {};
  ASSERT_EQ(SetupMakeExportPath(saved.c_str(), rsb, ctx), 1);
  const std::u16string set = rsb;
  ASSERT_EQ(SfileSave(a, rsb, kSfileLanguageSection, ctx), 1);
  ASSERT_EQ(SetupExportScenario(saved.c_str(), rsb, ctx), 1) << Narrow(set);
  const std::u16string folder = set.substr(0, set.rfind(u'\\'));
  const std::u16string code = set.substr(set.rfind(u'\\') + 2, 6);
  EXPECT_EQ(folder.substr(0, Folder(ctx).size() + 6), Folder(ctx) + u"\\zelt\\");
  EXPECT_EQ(Ini(set, u"us", u"NumDeficonfiles"), u"2");
  EXPECT_EQ(Ini(set, u"us", u"Deficonfiles2"), u"%sysdir%R" + code + u"1.rsd");
  EXPECT_EQ(Ini(set, u"us", u"FreeSizeCount"), u"10");
  EXPECT_EQ(Ini(set, u"ScenarioInstallData", u"DefaultRstName"), saved);
  const std::u16string first = folder + u"\\R" + code + u"0.rsd";
  EXPECT_EQ(Ini(first, u"us", u"setname"), u"Mine 0");
  EXPECT_EQ(Ini(first, u"us", u"rdmFuncSelectDuplex"), u"0");
  EXPECT_EQ(Ini(first, u"condition", u"ConditionOption0_0"), u"NAME_X");
  WCHAR next[8];
  lstrcpynW(next, code.c_str(), 8);
  SetupIncrementBase36(next);
  EXPECT_EQ(Ini(folder + u"\\R" + next + u"0.rsq", u"us", u"qualityname"), u"Fine");
  EXPECT_EQ(Ini(u"C:\\saved.lst", u"ScenarioInstallData", u"DefaultRst"), set);
  EXPECT_EQ(Ini(u"C:\\saved.lst", u"ScenarioInstallData", u"OtherFiles3"), folder + u"\\R" + next + u"0.rsq");

  EXPECT_EQ(SetupDeleteExport(saved.c_str(), ctx), 1);
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(u"C:\\saved.lst"), INVALID_FILE_ATTRIBUTES);
  CtxReleaseMode(ctx, 5);
}

TEST_F(ScenarioExport, ADeletedListFileEmptiesOnlyAnExportFolder) {
  HANDLE a = AddQueue(u"A");
  DrvContext* ctx = CtxCreate(a, a, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  CreateDirectoryW(u"C:\\keep", nullptr);
  PutIni(u"C:\\keep\\precious.txt", u"s", u"k", u"v");
  PutIni(u"C:\\x.lst", u"ScenarioInstallData", u"DefaultRst", u"C:\\keep\\R0000001.rsb");
  EXPECT_EQ(SetupDeleteExport(u"C:\\x.rst", ctx), 1);
  EXPECT_EQ(Ini(u"C:\\keep\\precious.txt", u"s", u"k"), u"v");
  EXPECT_EQ(GetFileAttributesW(u"C:\\x.lst"), INVALID_FILE_ATTRIBUTES);
  CtxReleaseMode(ctx, 5);
}

TEST_F(ScenarioExport, RoundTripThroughTheBatchInstallation) {
  HANDLE a = AddQueue(u"A");
  ASSERT_TRUE(Install(u"A"));
  DrvContext* ctx = CtxCreate(a, a, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  GiveLists(ctx);
  WCHAR rsb[260] = {};
  ASSERT_EQ(SetupMakeExportPath(u"C:\\saved.rst", rsb, ctx), 1);
  ASSERT_EQ(SfileSave(a, rsb, kSfileLanguageSection, ctx), 1);
  ASSERT_EQ(SetupExportScenario(u"C:\\saved.rst", rsb, ctx), 1);
  const std::u16string shared = Folder(ctx);
  const std::u16string set = rsb;
  const std::u16string folder = set.substr(0, set.rfind(u'\\'));
  WCHAR driver[260] = {};
  ASSERT_NE(SfileQueryDriverDir(a, driver, 260), nullptr);
  std::u16string driverDir = driver;
  if (driverDir.back() == u'\\') driverDir.pop_back();
  // The set's files where an administrator puts them: the driver folder,
  // and where the set's "%sysdir%" entries resolve.
  WIN32_FIND_DATAW found = {};
  HANDLE find = FindFirstFileW((folder + u"\\*.*").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::u16string from = folder + u"\\" + found.cFileName;
    ASSERT_TRUE(CopyFileW(from.c_str(), (driverDir + u"\\" + found.cFileName).c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(from.c_str(), (shared + u"\\" + found.cFileName).c_str(), FALSE));
  } while (FindNextFileW(find, &found));
  FindClose(find);
  CtxReleaseMode(ctx, 5);

  AddQueue(u"B");
  WCHAR system[260] = {};
  GetSystemDirectoryW(system, 260);
  const std::u16string zeltIni = std::u16string(system) + u"\\ZELT.ini";
  PutIni(zeltIni, u"B", u"DefaultRst", set.substr(set.rfind(u'\\') + 1));
  ASSERT_TRUE(Install(u"B"));
  std::u16string iniB;
  {
    WCHAR path[260] = {};
    HANDLE b = nullptr;
    std::u16string n = u"B";
    ASSERT_TRUE(OpenPrinterW(n.data(), &b, nullptr));
    SfileBuildPrinterIniPath(path, nullptr, 0, b);
    ClosePrinter(b);
    iniB = path;
  }
  EXPECT_EQ(Ini(iniB, u"B", u"Count"), u"2");
  EXPECT_EQ(Ini(iniB, u"B", u"PresetList0Name"), u"Mine 0");
  EXPECT_EQ(Ini(iniB, u"B", u"PresetList1Name"), u"Mine 1");
  EXPECT_EQ(Ini(iniB, u"B", u"QualityCount"), u"1");
  EXPECT_EQ(Ini(iniB, u"B", u"QualityList0Name"), u"Fine");
  const std::u16string copy = Ini(iniB, u"B", u"PresetList1");
  EXPECT_EQ(Ini(copy, u"B", u"rdmFuncSelectDuplex"), u"1");
}

}  // namespace
