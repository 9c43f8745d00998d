// The settings-file procedures on a sample queue in a fresh platform root:
// the section a whole export keeps its settings under and the printer's own
// section name afterwards, custom-media overrides, the working buffer a save
// gives back, the repairs of a whole import and their order, the quality
// file's rebuild, the dump's table keys, and warnings shown only once the
// settings mutex is free.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device/job_control.h"
#include "message_boxes.h"
#include "model_context.h"
#include "platform_files.h"
#include "settings/context.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/item_queries.h"
#include "step_log.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"
#include "zplat/host.h"
#include "zplat/zplat.h"
#include "read_stream.h"

namespace {

using zelt::test::ModelContextTest;
using zelt::test::ReadBytes;
using zelt::test::WriteBytes;

enum : WORD {
  kDmFields = 6,
  kPaperSize = 8,
  kICMMethod = 27,
  kUiModeChange = 36,
  kPresetNo = 37,
  kOutPaperSize = 46,
  kMediaType = 54,
  kWatermarkOn = 60,
  kWmId = 118,
  kUseUserMacro = 176,
  kUserPrintMacro = 179,
  kCoverMediaType = 404,
  kOsKind = 727,
  kSpecial1 = 1200,
  kLockMedia = 10420,
};

const WCHAR* const kFile = u"C:\\_zelt\\export.rst";

std::u16string Str(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

// Every box is answered with its default button and remembered, with whether
// a second thread could take the settings mutex while it was shown.
struct BoxProbe {
  std::vector<std::u16string> texts;
  std::vector<bool> mutexFree;
  BoxProbe() { zplat::setMessageBoxResponder(&BoxProbe::Respond, this); }
  ~BoxProbe() { zelt::test::failOnUnexpectedMessageBoxes(); }
  static int Respond(const zplat::MessageBoxRequest& box, void* self) {
    auto* p = static_cast<BoxProbe*>(self);
    p->texts.push_back(box.text);
    std::atomic<bool> free{false};
    std::thread probe([&] {
      HANDLE m = CreateMutexW(nullptr, FALSE, u"Global\\ZeltMutexTse");
      if (!m) return;
      if (WaitForSingleObject(m, 0) == WAIT_OBJECT_0) {
        free = true;
        ReleaseMutex(m);
      }
      CloseHandle(m);
    });
    probe.join();
    p->mutexFree.push_back(free);
    return box.defaultButton;
  }
};

class SfileProcedures : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    CreateDirectoryW(u"C:\\_zelt", nullptr);
    DeleteFileW(kFile);
  }
  DrvContext* Build(WORD flags = 0x0300) { return buildOn(zelt::test::sampleText("zelt-full.zmd"), flags); }
  static std::u16string Section(DrvContext* c) { return Str(c->work->printerSection); }
  static std::string Dm(DrvContext* c) {
    return std::string(reinterpret_cast<char*>(c->devmode->bytes), DmBufferSize());
  }
  static std::u16string Key(const WCHAR* section, const WCHAR* key, const WCHAR* file = kFile) {
    WCHAR buf[64] = {};
    ProfGetString(section, key, u"<none>", buf, 64, file);
    return buf;
  }
};

// The names of the repair calls in the step log, in order.
std::string RepairCalls() {
  static const char* const kNames[] = {
      "UlistSaveCustomSizeByIndex", "UlistItemsToCache",       "UlistSourceItemsToCache",
      "UlistCacheToItems",          "UlistGetWatermarkCount",  "UlistSaveWatermarkByIndex",
      "UlistSaveQualityByIndex",    "JcOpenSession",           "JcReadItems",
      "JcWriteItems",               "JcCloseSession"};
  std::string log = zelt::test::StepLogText();
  std::string out;
  size_t at = 0;
  while (at <= log.size()) {
    size_t end = log.find(' ', at);
    if (end == std::string::npos) end = log.size();
    std::string name = log.substr(at, end - at);
    for (const char* n : kNames)
      if (name == n) out += (out.empty() ? "" : " ") + name;
    at = end + 1;
  }
  return out;
}

TEST_F(SfileProcedures, WholeExportKeepsSettingsUnderTheDriverNameAndImportFindsThem) {
  DrvContext* c = Build();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(Section(c), u"Q1");
  ItemSetRaw(c, kMediaType, 262);
  ASSERT_EQ(SfileSave(printer, kFile, 0, c), 1);
  EXPECT_EQ(Section(c), u"Q1");
  EXPECT_NE(Key(u"ZELT Printer", u"RstVersion"), u"<none>");
  EXPECT_EQ(Key(u"ZELT Printer", u"rdmMediaType"), u"262");
  EXPECT_EQ(Key(u"Q1", u"RstVersion"), u"<none>");

  ItemSetRaw(c, kMediaType, 258);
  // The result says whether every key was there (an export leaves some
  // out); the status says whether the file was accepted.
  SfileLoad(printer, kFile, 0, c);
  EXPECT_EQ(CtxGetLoadStatus(c), 0u);
  EXPECT_EQ(ItemGetRaw(c, kMediaType, nullptr), 262u);
  EXPECT_EQ(Section(c), u"Q1");
}

TEST_F(SfileProcedures, LanguageExportUsesTheLanguageSection) {
  DrvContext* c = Build();
  ASSERT_NE(c, nullptr);
  std::u16string lang = Str(CtxGetLangSection(c));
  ASSERT_FALSE(lang.empty());
  ASSERT_EQ(SfileSave(printer, kFile, kSfileLanguageSection, c), 1);
  EXPECT_NE(Key(lang.c_str(), u"RstVersion"), u"<none>");
  EXPECT_EQ(Key(u"ZELT Printer", u"RstVersion"), u"<none>");
  EXPECT_EQ(Section(c), u"Q1");
}

// Every outcome of a load gives the printer's own section name back.
TEST_F(SfileProcedures, SectionNameBackAfterEveryOutcome) {
  DrvContext* c = Build();
  ASSERT_NE(c, nullptr);
  BoxProbe boxes;
  ASSERT_EQ(SfileSave(printer, kFile, 0, c), 1);
  const std::string good = ReadBytes(kFile);
  struct Row {
    const char* what;
    std::string bytes;  // file contents; "" a folder in its place
    int result;  // -1: any
    DWORD status;
  } rows[] = {
      {"accepted", good, -1, 0},
      {"header mismatch", "[ZELT Printer]\r\nRstVersion=330\r\nRstMachine=4242\r\nRstLanguage=77\r\n", 1, 1},
      {"unreadable", "", 0, 2},
  };
  const WCHAR* const path = u"C:\\_zelt\\case.rst";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DeleteFileW(path);
    RemoveDirectoryW(path);
    if (r.bytes.empty())
      ASSERT_TRUE(CreateDirectoryW(path, nullptr));
    else
      WriteBytes(path, r.bytes);
    int result = SfileLoad(printer, path, 0, c);
    if (r.result >= 0) {
      EXPECT_EQ(result, r.result);
    }
    EXPECT_EQ(CtxGetLoadStatus(c), r.status);
    EXPECT_EQ(Section(c), u"Q1");
  }
  RemoveDirectoryW(path);
  // Each allocation of a load failing in turn: never a crash, the name back.
  for (int k = 0; k < 400; ++k) {
    zplat::faults::arm("alloc", k, 1);
    SfileLoad(printer, kFile, 0, c);
    bool hit = zplat::faults::calls("alloc") > k;
    zplat::faults::clear();
    EXPECT_EQ(Section(c), u"Q1") << k;
    if (!hit) {
      EXPECT_EQ(CtxGetLoadStatus(c), 0u);
      break;
    }
  }
  // A failed write of a save.
  zplat::faults::arm("file.write", 0, -1);
  EXPECT_EQ(SfileSave(printer, kFile, 0, c), 0);
  zplat::faults::clear();
  EXPECT_EQ(Section(c), u"Q1");
  EXPECT_EQ(ReadBytes(kFile), good);
}

// Custom-media mode: the file says media type 1 where a custom media type is
// selected, and the context keeps its own, also when the save fails.
TEST_F(SfileProcedures, CustomMediaExportWritesOneAndKeepsTheContext) {
  DrvContext* c = Build();
  ASSERT_NE(c, nullptr);
  // The sample queue's model entry has no flag 1; the mode needs it.
  c->work->modelFlags |= 1;
  ASSERT_EQ(SfileCustomMediaMode(c), 1);
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failing write" : "written");
    DeleteFileW(kFile);
    ItemSetRaw(c, kMediaType, 1030);
    ItemSetRaw(c, kCoverMediaType, 1025);
    if (fail) zplat::faults::arm("file.write", 0, -1);
    EXPECT_EQ(SfileSave(printer, kFile, 0, c), fail ? 0 : 1);
    zplat::faults::clear();
    if (!fail) {
      EXPECT_EQ(Key(u"ZELT Printer", u"rdmMediaType"), u"1");
      EXPECT_EQ(Key(u"ZELT Printer", u"rdmCoverMediaType"), u"1");
    }
    EXPECT_EQ(ItemGetRaw(c, kMediaType, nullptr), 1030u);
    EXPECT_EQ(ItemGetRaw(c, kCoverMediaType, nullptr), 1025u);
    EXPECT_EQ(c->work->customMediaOverride, nullptr);
  }
  // rdmHidden2Func21 on: custom media go into the file as they are.
  ItemSetRaw(c, 468, 1);
  ASSERT_EQ(SfileSave(printer, kFile, 0, c), 1);
  EXPECT_EQ(Key(u"ZELT Printer", u"rdmMediaType"), u"1030");
}

TEST_F(SfileProcedures, SaveLeavesTheWorkingBufferByteIdentical) {
  DrvContext* c = Build();
  ASSERT_NE(c, nullptr);
  c->work->modelFlags |= 1;
  ItemSetRaw(c, kMediaType, 1030);
  ItemSetRaw(c, kPaperSize, 385);
  ItemSetRaw(c, kOutPaperSize, 384);
  ItemSetRaw(c, kWatermarkOn, 1);
  ItemSetRaw(c, kWmId, 2);
  const std::string before = Dm(c);
  for (DWORD flags : {0u, 0x10000u, 0x4u, 0x20004u, 0x10u, 0x20u, 0x80u, 0x100u, 0x8000u}) {
    SCOPED_TRACE(flags);
    zelt::test::StepLogClear();
    SfileSave(printer, kFile, flags, c);
    EXPECT_TRUE(Dm(c) == before);
    EXPECT_EQ(Section(c), u"Q1");
  }
  // The completion ran for a whole export (it loads the selected entries)
  // and the buffer still comes back as it was.
  ASSERT_EQ(SfileSave(printer, kFile, 0, c), 1);
  EXPECT_TRUE(Dm(c) == before);
  // The first allocations of a save failing in turn (its own blocks and the
  // transfer's buffers): the buffer, the section name and the overrides are
  // given back on every path.
  for (int k = 0; k < 12; ++k) {
    zplat::faults::arm("alloc", k, 1);
    SfileSave(printer, kFile, 0, c);
    bool hit = zplat::faults::calls("alloc") > k;
    zplat::faults::clear();
    EXPECT_TRUE(Dm(c) == before) << k;
    EXPECT_EQ(Section(c), u"Q1") << k;
    EXPECT_EQ(c->work->customMediaOverride, nullptr) << k;
    if (!hit) break;
  }
}

// The repairs of a whole import in their order, with the printer's own name
// where the quality entry and the job-control session need it.
TEST_F(SfileProcedures, RepairsRunInOrderAfterAcceptedHeaderMismatchAndUnreadable) {
  DrvContext* c = Build();
  ASSERT_NE(c, nullptr);
  BoxProbe boxes;
  ItemSetRaw(c, kOutPaperSize, 384);
  ItemSetRaw(c, kPaperSize, 385);
  ItemSetRaw(c, kWatermarkOn, 1);
  ItemSetRaw(c, kWmId, 7);
  ItemSetRaw(c, kUseUserMacro, 1);
  ItemSetRaw(c, kUserPrintMacro, 33);
  ASSERT_EQ(SfileSave(printer, kFile, 0, c), 1);
  ASSERT_TRUE(ProfWriteString(SfileGetLanguageCode(c), u"StampCount", u"3", SfileGetPrinterIniPath(c)));
  // The user macro's quality entry is rewritten under the printer's own name.
  const int macro = ItemGetUserMacroNumber(c);
  ASSERT_GE(macro, 0);
  const WCHAR* const quality = u"C:\\_zelt\\macro.rsq";
  WCHAR qualityKey[32];
  ASSERT_TRUE(ProfWriteString(u"Q1", UlistFormatQualityKey(qualityKey, macro, 0), quality, SfileGetPrinterIniPath(c)));

  const std::string all =
      "UlistSaveCustomSizeByIndex UlistItemsToCache UlistSourceItemsToCache UlistCacheToItems "
      "UlistSaveCustomSizeByIndex UlistGetWatermarkCount UlistSaveWatermarkByIndex "
      "JcOpenSession JcReadItems JcWriteItems JcCloseSession";
  // The fake job-control library beside the driver logs the name the store
  // is opened under.
  {
    // The driver folder "X:\\dir\\" on this machine's side of the platform.
    std::string folder = zplat::rootDir() + "/fs/";
    const std::u16string dir = Str(SfileGetDriverDir(c));
    ASSERT_GT(dir.size(), 3u);
    folder += char(dir[0]);
    for (size_t i = 2; i < dir.size(); ++i) folder += dir[i] == u'\\' ? '/' : char(dir[i]);
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(ZELT_FAKE_JOBCTL, folder + "/TORJC64.DLL",
                               std::filesystem::copy_options::overwrite_existing);
  }
  const std::string jcLog = zplat::rootDir() + "/fakes/jobctl/calls.log";
  std::remove(jcLog.c_str());
  zelt::test::StepLogClear();
  SfileLoad(printer, kFile, 0, c);
  EXPECT_EQ(CtxGetLoadStatus(c), 0u);
  EXPECT_EQ(RepairCalls(), all);
  // The watermark entry (clamped to the count) went to its own section of
  // the per-printer ini, and the count now names it.
  WCHAR stamp[261];
  UlistFormatWatermarkSection(stamp, 3, nullptr, c);
  EXPECT_EQ(Key(stamp, u"rdmWmID", SfileGetPrinterIniPath(c)), u"3");
  EXPECT_EQ(UlistGetWatermarkCount(c), 4);
  EXPECT_NE(Key(u"Q1", u"RstVersion", quality), u"<none>");
  {
    std::ifstream log(jcLog);
    std::string text = zelt::test::ReadStream(log);
    EXPECT_NE(text.find("open printer=Q1 status=0x0"), std::string::npos) << text;
    EXPECT_NE(text.find("\nclose\n"), std::string::npos) << text;
  }
  EXPECT_EQ(ItemGetRaw(c, kWmId, nullptr), 3u);  // clamped to the count
  EXPECT_EQ(Section(c), u"Q1");

  // Status 1 and 2 still repair the context (its current settings).
  WriteBytes(u"C:\\_zelt\\other.rst", "[ZELT Printer]\r\nRstVersion=330\r\nRstMachine=4242\r\n");
  zelt::test::StepLogClear();
  EXPECT_EQ(SfileLoad(printer, u"C:\\_zelt\\other.rst", 0, c), 1);
  EXPECT_EQ(CtxGetLoadStatus(c), 1u);
  EXPECT_NE(RepairCalls().find("JcCloseSession"), std::string::npos);
  ASSERT_TRUE(CreateDirectoryW(u"C:\\_zelt\\dir.rst", nullptr));
  zelt::test::StepLogClear();
  EXPECT_EQ(SfileLoad(printer, u"C:\\_zelt\\dir.rst", 0, c), 0);
  EXPECT_EQ(CtxGetLoadStatus(c), 2u);
  EXPECT_NE(RepairCalls().find("JcCloseSession"), std::string::npos);

  // A locked value: status 3 and no repair at all.
  ItemSetRaw(c, kMediaType, 258);
  ASSERT_EQ(SfileSave(printer, kFile, 0, c), 1);
  ItemSetRaw(c, kMediaType, 262);
  ItemSetRaw(c, kLockMedia, 1);
  zelt::test::StepLogClear();
  EXPECT_EQ(SfileLoad(printer, kFile, 0, c), 0);
  EXPECT_EQ(CtxGetLoadStatus(c), 3u);
  EXPECT_EQ(RepairCalls(), "");
  EXPECT_EQ(ItemGetRaw(c, kMediaType, nullptr), 262u);
  EXPECT_EQ(Section(c), u"Q1");

  // A partial load repairs nothing.
  ItemSetRaw(c, kLockMedia, 0);
  zelt::test::StepLogClear();
  SfileLoad(printer, kFile, kSfilePreset, c);
  EXPECT_EQ(RepairCalls(), "");
}

// What a whole import keeps of the context's own values and what it sets.
TEST_F(SfileProcedures, ImportKeepsOsKindSpecialsAndUiModeAndClearsThePreset) {
  DrvContext* c = Build();
  ASSERT_NE(c, nullptr);
  ItemSetRaw(c, kUiModeChange, 1);
  ItemSetRaw(c, kPresetNo, 5);
  for (int i = 0; i < 16; ++i) ItemSetRaw(c, WORD(kSpecial1 + i), 0);
  ItemSetRaw(c, kICMMethod, 3);  // the file's ICM method, which kinds 0 and 1 reset
  ASSERT_EQ(SfileSave(printer, kFile, 0, c), 1);
  struct Row {
    DWORD osKind;
    bool icmReset;
    bool mediaBit;
  } rows[] = {{0, true, true}, {1, true, false}, {2, false, false}, {3, false, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.osKind);
    ItemSetRaw(c, kOsKind, r.osKind);
    for (int i = 0; i < 16; ++i) ItemSetRaw(c, WORD(kSpecial1 + i), 100 + i);
    ItemSetRaw(c, kUiModeChange, 0);
    SfileLoad(printer, kFile, 0, c);
    ASSERT_EQ(CtxGetLoadStatus(c), 0u);
    EXPECT_EQ(ItemGetRaw(c, kOsKind, nullptr), r.osKind);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(ItemGetRaw(c, WORD(kSpecial1 + i), nullptr), uint64_t(100 + i)) << i;
    EXPECT_EQ(ItemGetRaw(c, kPresetNo, nullptr) & 0xFF, 255u);
    EXPECT_EQ(ItemGetRaw(c, kUiModeChange, nullptr), 1u);
    EXPECT_EQ(ItemGetRaw(c, kICMMethod, nullptr) == 1, r.icmReset);
    EXPECT_EQ((ItemGetRaw(c, kDmFields, nullptr) & 0x02000000) != 0, r.mediaBit);
  }
}

// A quality file whose header does not match is rebuilt from the shared
// folder's copy, and the file it replaces is kept as ".bak".
TEST_F(SfileProcedures, QualityFileRebuiltFromItsCopyKeepingTheOldOne) {
  DrvContext* c = Build();
  ASSERT_NE(c, nullptr);
  const WCHAR* const quality = u"C:\\_zelt\\q0.rst";
  const WCHAR* const copy = u"C:\\_zelt\\q0.rsq";
  const WCHAR* const backup = u"C:\\_zelt\\q0.rst.bak";
  ASSERT_EQ(SfileSave(printer, copy, kSfileQuality | kSfileCopy, c), 1);
  const std::string stale = "[Q1]\r\nRstVersion=330\r\nRstMachine=4242\r\nRstLanguage=77\r\n";
  WriteBytes(quality, stale);
  WriteBytes(backup, "an older backup");

  EXPECT_EQ(SfileLoad(printer, quality, kSfileQuality, c), 1);
  EXPECT_EQ(CtxGetLoadStatus(c), 1u);
  EXPECT_EQ(ReadBytes(backup), stale);
  EXPECT_NE(ReadBytes(quality), stale);
  EXPECT_EQ(Section(c), u"Q1");
  // The rebuilt file loads.
  EXPECT_EQ(SfileLoad(printer, quality, kSfileQuality, c), 1);
  EXPECT_EQ(CtxGetLoadStatus(c), 0u);

  // The backup cannot be written (a folder stands in its place): the file
  // stays as it was, and the load still answers 1 with status 1.
  WriteBytes(quality, stale);
  DeleteFileW(backup);
  ASSERT_TRUE(CreateDirectoryW(backup, nullptr));
  EXPECT_EQ(SfileLoad(printer, quality, kSfileQuality, c), 1);
  EXPECT_EQ(CtxGetLoadStatus(c), 1u);
  EXPECT_EQ(ReadBytes(quality), stale);
}

// A quality file whose path takes the whole path buffer: the backup's name
// (".bak" and the terminator behind it) stays inside its buffer, and a
// backup that cannot be made leaves the file as it was.
TEST_F(SfileProcedures, QualityFileOfTheLongestPathStaysWhenNoBackupCanBeMade) {
  DrvContext* c = Build();
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(CreateDirectoryW(u"C:\\_zelt\\x", nullptr));
  std::u16string quality = u"C:\\_zelt\\";
  while (quality.size() + 6 < kSfilePathUnits) quality += u"x\\..\\";
  quality += u"q0.rst";  // C:\_zelt\q0.rst in kSfilePathUnits units
  ASSERT_EQ(quality.size(), size_t{kSfilePathUnits});
  ASSERT_EQ(SfileSave(printer, u"C:\\_zelt\\q0.rsq", kSfileQuality | kSfileCopy, c), 1);
  const std::string stale = "[Q1]\r\nRstVersion=330\r\nRstMachine=4242\r\nRstLanguage=77\r\n";
  WriteBytes(u"C:\\_zelt\\q0.rst", stale);

  EXPECT_EQ(SfileLoad(printer, quality.c_str(), kSfileQuality, c), 1);
  EXPECT_EQ(CtxGetLoadStatus(c), 1u);
  EXPECT_EQ(ReadBytes(u"C:\\_zelt\\q0.rst"), stale);
  EXPECT_EQ(ReadBytes(u"C:\\_zelt\\q0.rst.bak"), "<missing>");
}

// No table travels through a file: the dump says 0 for the four tables and
// their counts, and a printer-side read of a file that sets them leaves the
// context's tables and counts alone.
TEST_F(SfileProcedures, DumpWritesTableKeysAsZeroAndReadsSkipThem) {
  DrvContext* c = Build();
  ASSERT_NE(c, nullptr);
  static const WCHAR* const kTableKeys[] = {u"rdmFontTableNum", u"rdmFontTable",     u"rdmDeviceFontNum",
                                            u"rdmDeviceFont",   u"rdmOptionFontNum", u"rdmOptionFont",
                                            u"rdmInstOptionFontNum", u"rdmInstOptionFont"};
  // Each key is named as the item table names it.
  for (WORD id = 10004; id <= 10011; ++id) ASSERT_EQ(Str(ItemGetName(c, id)), kTableKeys[id - 10004]);
  void* tables[4];
  int16_t counts[4];
  for (int i = 0; i < 4; ++i) {
    tables[i] = DmGetVarTable(c->devmode, kDmVarTableItems[i]);
    counts[i] = DmGetVarTableCount(c->devmode, kDmVarTableItems[i]);
  }
  ASSERT_EQ(SfileDumpPrinterItems(nullptr, kSfileDefaults, c), 1);
  const WCHAR* const dump = u"C:\\_zelt\\TV00C172.txt";
  for (const WCHAR* key : kTableKeys) EXPECT_EQ(Key(u"ZELTPrnSection", key, dump), u"0") << Str(key).size();

  std::string text = "[ZELTPrnSection]\r\n";
  for (const WCHAR* key : kTableKeys) {
    for (const WCHAR* p = key; *p; ++p) text += char(*p);
    text += "=305419896\r\n";
  }
  WriteBytes(u"C:\\_zelt\\tables.rst", text);
  WCHAR key[261];
  SfileTransferItemRange(u"C:\\_zelt\\tables.rst", 0, c, u"ZELTPrnSection", key, 10001, 10434);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(DmGetVarTable(c->devmode, kDmVarTableItems[i]), tables[i]) << i;
    EXPECT_EQ(DmGetVarTableCount(c->devmode, kDmVarTableItems[i]), counts[i]) << i;
  }
}

// The settings dump under the driver's name and the batch default file's
// printer-side items under the language section.
TEST_F(SfileProcedures, SettingsDumpAndBatchFile) {
  DrvContext* c = Build();
  ASSERT_NE(c, nullptr);
  const WCHAR* const dump = u"C:\\_zelt\\TV00C172.txt";
  EXPECT_EQ(SfileDumpSettingsAsDriver(printer, nullptr, 0, c), 1);
  EXPECT_NE(Key(u"ZELTRsdSection", u"RstVersion", dump), u"<none>");
  EXPECT_EQ(Section(c), u"Q1");

  std::u16string lang = Str(CtxGetLangSection(c));
  std::u16string ini = Str(SfileGetDefaultsIniPath(c));
  ASSERT_EQ(ini.size() > 2 && ini[1] == u':', true) << std::string(ini.begin(), ini.end());
  // The driver folder and its parents.
  for (size_t at = ini.find(u'\\', 3); at != std::u16string::npos; at = ini.find(u'\\', at + 1))
    CreateDirectoryW(ini.substr(0, at).c_str(), nullptr);
  ASSERT_TRUE(ProfWriteString(lang.c_str(), u"DefaultRst", u"batch.rsb", ini.c_str()));
  std::u16string batch = ini.substr(0, ini.rfind(u'\\') + 1) + u"batch.rsb";
  EXPECT_EQ(SfileWriteBatchPrinterItems(c), 1);
  EXPECT_NE(Key(lang.c_str(), u"RstMachine", batch.c_str()), u"<none>");
  EXPECT_EQ(Key(lang.c_str(), u"rdmFontTable", batch.c_str()), u"0");
  EXPECT_NE(Key(lang.c_str(), u"rdmLockInfoLockInfo", batch.c_str()), u"<none>");
  // 0x8 leaves out the first three printer-side items.
  EXPECT_EQ(Key(lang.c_str(), Str(ItemGetName(c, 10001)).c_str(), batch.c_str()), u"<none>");
}

// Warnings of a load appear once its hold of the settings mutex is given
// back; the exclusion build shows none.
TEST_F(SfileProcedures, WarningsAppearWithTheMutexFree) {
  DrvContext* c = Build(0x0200);  // with the settings mutex
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(SfileSave(printer, kFile, 0, c), 1);
  WriteBytes(u"C:\\_zelt\\other.rst", "[ZELT Printer]\r\nRstVersion=330\r\nRstMachine=4242\r\n");
  {
    BoxProbe boxes;
    EXPECT_EQ(SfileLoad(printer, u"C:\\_zelt\\other.rst", 0, c), 1);
    ItemSetRaw(c, kMediaType, 258);
    ASSERT_EQ(SfileSave(printer, kFile, 0, c), 1);
    ItemSetRaw(c, kMediaType, 262);
    ItemSetRaw(c, kLockMedia, 1);
    EXPECT_EQ(SfileLoad(printer, kFile, 0, c), 0);
    ItemSetRaw(c, kLockMedia, 0);
    ASSERT_EQ(boxes.texts.size(), 2u);
    for (bool free : boxes.mutexFree) EXPECT_TRUE(free);
  }
  {
    // A caller that holds the mutex itself keeps it while the box shows
    // (and the probe sees a held mutex as held).
    BoxProbe boxes;
    SysAcquireSettingsMutex(c);
    EXPECT_EQ(SfileLoad(printer, u"C:\\_zelt\\other.rst", 0, c), 1);
    SysReleaseSettingsMutex(c);
    ASSERT_EQ(boxes.mutexFree.size(), 1u);
    EXPECT_FALSE(boxes.mutexFree[0]);
  }
  {
    BoxProbe boxes;
    zelt::test::StepLogClear();
    EXPECT_EQ(ExcLoadSettingsFile(printer, u"C:\\_zelt\\other.rst", 0, c), 1);
    EXPECT_EQ(GrSfileLoad(printer, u"C:\\_zelt\\other.rst", 0, c), 1);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(RepairCalls().find("JcOpenSession"), std::string::npos);
  }
}

}  // namespace
