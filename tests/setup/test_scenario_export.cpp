// The scenario install set: its code and names, the export of a queue's
// lists, its removal, and a round trip through the batch installation of
// another queue.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "features/ui_spooler.h"
#include "settings/ctx_services.h"
#include "setup/setup_batch.h"
#include "setup/setup_scenario.h"
#include "setup_kit.h"
#include "storage/data_folders.h"
#include "settings/item.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"
#include "storage/user_lists.h"
#include "test_library.h"
#include "zplat/host.h"

namespace {

using zelt::test::Narrow;
using zelt::test::SetupRoot;
namespace sp = zplat::spooler;

// Fields not passed in stay zero through the initialiser. The result is the text up to the
// terminator, six digits in the cases below, which fit the eight-unit buffer with room to spare.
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

// The digits run 0-9 then A-Z, most significant first. For 86,400: one 46,656 leaves 39,744,
// thirty times 1,296 (U) leaves 864, and twenty-four times 36 (O) leaves 0, hence 001UO0.
TEST(ScenarioNames, SetCodesCountSecondsInBase36) {
  EXPECT_EQ(Code(1970, 1, 1, 0, 0, 0), u"000000");
  EXPECT_EQ(Code(1970, 1, 1, 0, 0, 1), u"000001");
  EXPECT_EQ(Code(1970, 1, 1, 0, 0, 36), u"000010");
  EXPECT_EQ(Code(1970, 1, 2, 0, 0, 0), u"001UO0");  // 86,400 seconds
  struct Row {
    const char16_t* from;
    const char16_t* up;
  } rows[] = {{u"00000Z", u"000010"}, {u"000009", u"00000A"}, {u"ZZZZZZ", u"000000"}, {u"0000ZZ", u"000100"}};
  // The decrement works on the buffer the increment has just changed, so each row checks the carry
  // and the matching borrow. The row with ZZZZZZ wraps to 000000 and must come back from there.
  for (const Row& r : rows) {
    WCHAR code[8];
    lstrcpynW(code, r.from, 8);
    SetupIncrementBase36(code);
    EXPECT_EQ(std::u16string(code), r.up) << Narrow(r.from);
    SetupDecrementBase36(code);
    EXPECT_EQ(std::u16string(code), r.from);
  }
}

// Whatever follows the last dot of the file name is replaced, whatever its length, and a name
// without a dot gets the extension added. The row with "d.x" makes sure that a dot in a folder
// name is not taken for the start of an extension.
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

// Every test here starts with the full sample driver installed on a new root, then adds its own
// queues. The helpers install a queue, find its shared data folder and fill its lists, so a test
// can go straight to the export.
class ScenarioExport : public SetupRoot {
 protected:
  void SetUp() override {
    SetupRoot::SetUp();
    // A fatal failure inside a helper merely returns from that helper. The wrapper passes it on,
    // so that a failed driver installation ends the set-up here.
    ASSERT_NO_FATAL_FAILURE(InstallFullSampleAsAdmin());
  }
  // Asks for the queue's default DEVMODE with no input, which is the call these tests use to bring
  // about a queue's installation. Anything that should steer the installation, such as the
  // "DefaultRst" entry of the batch ini, has to be written before it.
  bool Install(const char16_t* queue) {
    std::vector<BYTE> out(1236);
    LONG needed = 1236;
    return sp::convertDevMode(queue, nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &needed, CDM_DRIVER_DEFAULT);
  }
  // The text carries no closing backslash, so callers put their own in front of a file name. The
  // buffer starts zeroed: a call that writes nothing gives an empty text.
  static std::u16string Folder(DrvContext* ctx) {
    WCHAR folder[260] = {};
    SfileResolveSharedDataDir(folder, 260, ctx);
    return folder;
  }
  // Two presets and a quality set of the queue's own.
  static void GiveLists(DrvContext* ctx) {
    // The printer ini holds names, comments and file paths in the section named after the queue.
    // The settings themselves lie in separate .rsr files, again under the queue's name. An export
    // therefore has to follow the paths as well as copy the entries.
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
      // The two presets differ in this value, so a test can tell from a copied file which preset
      // it came from.
      PutIni(file, name, u"rdmFuncSelectDuplex", i == 0 ? u"0" : u"1");
    }
    PutIni(ini, name, u"QualityCount", u"1");
    PutIni(ini, name, u"QualityList0", shared + u"\\Q0.rsr");
    PutIni(ini, name, u"QualityList0Name", u"Fine");
    PutIni(shared + u"\\Q0.rsr", name, u"rdmCopies", u"1");
    // All ten slots are filled because an export with some but not all of them returns 0, as
    // CustomSizesAreAllNoneOrAFailure shows.
    for (int slot = 0; slot < 10; ++slot) {
      const std::u16string section = u"FreeSize" + std::u16string(1, char16_t(u'0' + slot)) + u"us";
      PutIni(ini, section, u"wdmFreeSizeWidth", u"2100");
      PutIni(ini, section, u"wdmFreeSizeLength", u"2970");
    }
    // Watermarks and custom sizes sit in sections that end in the language code, not in the
    // section of the queue.
    PutIni(ini, u"us", u"StampCount", u"1");
    PutIni(ini, u"Stamp0us", u"wdmWmChar", u"DRAFT");
  }
};

// Follows one export from the saved file to the set, the preset and quality files and the list
// file, then checks that deleting by the saved file's path takes the folder and the list file
// away.
TEST_F(ScenarioExport, WritesTheSetAndDeletesIt) {
  HANDLE a = AddQueue(u"A");
  ASSERT_TRUE(Install(u"A"));
  DrvContext* ctx = CtxCreate(a, a, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  GiveLists(ctx);
  // A second section in the source preset. It should reach the exported file under its own name,
  // while the queue's section is renamed to "us".
  PutIni(Folder(ctx) + u"\\USER0.rsr", u"condition", u"ConditionOption0_0", u"NAME_X");
  const std::u16string saved = u"C:\\saved.rst";
  WCHAR rsb[260] = {};
  // The order matters: this call chooses the path of the set, SfileSave writes the settings to
  // that path, and SetupExportScenario adds the lists to the same file.
  ASSERT_EQ(SetupMakeExportPath(saved.c_str(), rsb, ctx), 1);
  const std::u16string set = rsb;
  ASSERT_EQ(SfileSave(a, rsb, kSfileLanguageSection, ctx), 1);
  ASSERT_EQ(SetupExportScenario(saved.c_str(), rsb, ctx), 1) << Narrow(set);
  const std::u16string folder = set.substr(0, set.rfind(u'\\'));
  // The set is named "R", six code digits, "1.rsb". Adding 2 to the position of the last backslash
  // steps over that backslash and the "R".
  const std::u16string code = set.substr(set.rfind(u'\\') + 2, 6);
  // The 6 is the length of "\zelt\", so the comparison covers the shared folder and that level but
  // not the time text behind it.
  EXPECT_EQ(folder.substr(0, Folder(ctx).size() + 6), Folder(ctx) + u"\\zelt\\");
  EXPECT_EQ(Ini(set, u"us", u"NumDeficonfiles"), u"2");
  // Entries count from 1 but file names from 0, so entry 2 names the file with index character 1.
  EXPECT_EQ(Ini(set, u"us", u"Deficonfiles2"), u"%sysdir%R" + code + u"1.rsd");
  EXPECT_EQ(Ini(set, u"us", u"FreeSizeCount"), u"10");
  EXPECT_EQ(Ini(set, u"ScenarioInstallData", u"DefaultRstName"), saved);
  const std::u16string first = folder + u"\\R" + code + u"0.rsd";
  EXPECT_EQ(Ini(first, u"us", u"setname"), u"Mine 0");
  EXPECT_EQ(Ini(first, u"us", u"rdmFuncSelectDuplex"), u"0");
  EXPECT_EQ(Ini(first, u"condition", u"ConditionOption0_0"), u"NAME_X");
  // Quality files carry the code one step above that of the presets. With code 00000Z the presets
  // would be R00000Z0.rsd and R00000Z1.rsd, and the quality file R0000100.rsq.
  WCHAR next[8];
  lstrcpynW(next, code.c_str(), 8);
  SetupIncrementBase36(next);
  EXPECT_EQ(Ini(folder + u"\\R" + next + u"0.rsq", u"us", u"qualityname"), u"Fine");
  EXPECT_EQ(Ini(u"C:\\saved.lst", u"ScenarioInstallData", u"DefaultRst"), set);
  // The list file numbers presets and quality files in one sequence, presets first: the two
  // presets take 1 and 2, the quality file takes 3.
  EXPECT_EQ(Ini(u"C:\\saved.lst", u"ScenarioInstallData", u"OtherFiles3"), folder + u"\\R" + next + u"0.rsq");

  // The saved path is the sole link to the export. The list file beside it is found by name, and
  // its "DefaultRst" entry leads to the folder.
  EXPECT_EQ(SetupDeleteExport(saved.c_str(), ctx), 1);
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(u"C:\\saved.lst"), INVALID_FILE_ATTRIBUTES);
  CtxReleaseMode(ctx, 5);
}

// The custom-size list as the export finds it: none at all (a queue whose
// defaults gave none) is an empty list in the set; the ten slots are copied
// whole; a list with a hole fails the export.
TEST_F(ScenarioExport, CustomSizesAreAllNoneOrAFailure) {
  // The queue is installed once and shared by all rows, so each row has to rebuild the size
  // sections from nothing before it exports.
  HANDLE a = AddQueue(u"A");
  ASSERT_TRUE(Install(u"A"));
  struct Row {
    const char* what;
    int slots;  // slots 0 .. slots-1 hold a size
    int hole;   // a slot left out (-1: none)
    int result;
    const char16_t* count;  // "FreeSizeCount" of the set
  } rows[] = {
      {"no custom sizes", 0, -1, 1, u"0"},
      {"all ten", 10, -1, 1, u"10"},
      {"a hole in slot 4", 10, 4, 0, nullptr},
      {"only the first slot", 1, -1, 0, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DrvContext* ctx = CtxCreate(a, a, nullptr, 0);
    ASSERT_NE(ctx, nullptr);
    const std::u16string ini = SfileGetPrinterIniPath(ctx);
    for (int slot = 0; slot < 10; ++slot) {
      const std::u16string section = u"FreeSize" + std::u16string(1, char16_t(u'0' + slot)) + u"us";
      // A null key removes the whole section. Without this the hole in slot 4 would still hold the
      // size written by the "all ten" row before it.
      ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, ini.c_str()));
      if (slot < r.slots && slot != r.hole) {
        PutIni(ini, section, u"wdmFreeSizeWidth", u"2100");
        PutIni(ini, section, u"wdmFreeSizeLength", u"2970");
      }
    }
    WCHAR rsb[260] = {};
    // The row's position gives the digit, so the rows save to C:\sizes0.rst up to C:\sizes3.rst
    // and do not meet in one list file.
    const std::u16string saved = u"C:\\sizes" + std::u16string(1, char16_t(u'0' + (&r - rows))) + u".rst";
    ASSERT_EQ(SetupMakeExportPath(saved.c_str(), rsb, ctx), 1);
    ASSERT_EQ(SfileSave(a, rsb, kSfileLanguageSection, ctx), 1);
    EXPECT_EQ(SetupExportScenario(saved.c_str(), rsb, ctx), r.result);
    // Rows that expect a failure have no count, and nothing is asked about what their set
    // contains.
    if (r.count) {
      EXPECT_EQ(Ini(rsb, u"us", u"FreeSizeCount"), r.count);
      // The first and the last slot stand for the whole list. "<absent>" is what the Ini helper
      // gives for a missing key, which tells an empty list from one with empty values.
      EXPECT_EQ(Ini(rsb, u"FreeSize0us", u"wdmFreeSizeWidth"), r.slots ? u"2100" : u"<absent>");
      EXPECT_EQ(Ini(rsb, u"FreeSize9us", u"wdmFreeSizeLength"), r.slots ? u"2970" : u"<absent>");
      // The rest of the set is written after the sizes.
      EXPECT_EQ(Ini(rsb, u"ScenarioInstallData", u"DefaultRstName"), saved);
    }
    // This takes the path of the set, not of the saved file, and runs for failed exports too, so
    // no row leaves its folder to the next.
    SetupRemoveExportFolder(rsb);
    CtxReleaseMode(ctx, 5);
  }
}

// The list file is written by hand and names a set in C:\keep, a folder no export made. Deletion
// still returns 1 and removes the list file, but the folder's content has to survive, since the
// path in a list file can point anywhere.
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

// Exports the lists of A, puts the set's files where an installation looks for them, names the set
// for B in the batch ini and installs B. The lists are then read from B's own ini.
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
  // The folder may or may not end in a backslash. Dropping it lets the joins below add exactly
  // one.
  if (driverDir.back() == u'\\') driverDir.pop_back();
  // The set's files where an administrator puts them: the driver folder,
  // and where the set's "%sysdir%" entries resolve.
  WIN32_FIND_DATAW found = {};
  HANDLE find = FindFirstFileW((folder + u"\\*.*").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    // The pattern also matches the "." and ".." entries, which cannot be copied as files.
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
  // The section is the queue's name and the value is the bare file name of the set, without a
  // folder. It must be in place before B is installed on the next line.
  PutIni(zeltIni, u"B", u"DefaultRst", set.substr(set.rfind(u'\\') + 1));
  ASSERT_TRUE(Install(u"B"));
  std::u16string iniB;
  {
    WCHAR path[260] = {};
    HANDLE b = nullptr;
    std::u16string n = u"B";
    ASSERT_TRUE(OpenPrinterW(n.data(), &b, nullptr));
    // B's ini path comes from the printer handle alone, so no context for B has to be created just
    // to look at the result.
    SfileBuildPrinterIniPath(path, nullptr, 0, b);
    ClosePrinter(b);
    iniB = path;
  }
  EXPECT_EQ(Ini(iniB, u"B", u"Count"), u"2");
  EXPECT_EQ(Ini(iniB, u"B", u"PresetList0Name"), u"Mine 0");
  EXPECT_EQ(Ini(iniB, u"B", u"PresetList1Name"), u"Mine 1");
  EXPECT_EQ(Ini(iniB, u"B", u"QualityCount"), u"1");
  EXPECT_EQ(Ini(iniB, u"B", u"QualityList0Name"), u"Fine");
  // The entry holds the path of B's own copy, whose settings lie in a section named B. Preset 1
  // was given duplex 1, so this also shows that the order of the presets was kept.
  const std::u16string copy = Ini(iniB, u"B", u"PresetList1");
  EXPECT_EQ(Ini(copy, u"B", u"rdmFuncSelectDuplex"), u"1");
}

// ---- The round trip on a fresh root ----------------------------------------------
// Everything a queue's lists and printer-side items hold, by file section:
// the preset and quality lists with each entry's settings, the custom sizes,
// the watermarks, and the printer-side items of a new context.
struct QueueLists {
  std::map<std::string, std::string> entries;  // "what" -> value
};

std::string N8(const std::u16string& s) { return Narrow(s); }

// The keys and values of a whole section, one "key=value" per line.
std::string SectionText(const std::u16string& file, const std::u16string& section) {
  std::vector<WCHAR> buf(0x8000);
  // The answer is a run of "key=value" texts, each with its own terminator, and the count leaves
  // out the final extra one. For "a=1" and "b=2" it is 8, and the loop stands at 0, then 4, then
  // ends at 8.
  const DWORD got = GetPrivateProfileSectionW(section.c_str(), buf.data(), DWORD(buf.size()), file.c_str());
  // A sorted map makes the text independent of the order of keys in the file, so two files with
  // equal content give equal text.
  std::map<std::string, std::string> keys;
  for (DWORD at = 0; at < got && buf[at];) {
    const std::u16string line = buf.data() + at;
    at += DWORD(line.size() + 1);
    // The split is at the first "=", so a value may contain further ones. A line without any
    // becomes a key with an empty value.
    const size_t eq = line.find(u'=');
    keys[N8(line.substr(0, eq))] = eq == std::u16string::npos ? "" : N8(line.substr(eq + 1));
  }
  std::string out;
  for (const auto& [k, v] : keys) out += k + "=" + v + "\n";
  return out;
}

// Opens the queue and reads it through a new context, so that what is returned is what was stored,
// not what some earlier context held in memory. The checks are EXPECT ones because an ASSERT
// cannot be used in a function that returns a value.
QueueLists ReadLists(const char16_t* queue, const std::set<std::string>& skipKeys) {
  QueueLists q;
  std::u16string n = queue;
  HANDLE h = nullptr;
  EXPECT_TRUE(OpenPrinterW(n.data(), &h, nullptr));
  DrvContext* ctx = CtxCreate(h, h, nullptr, 0);
  EXPECT_NE(ctx, nullptr);
  if (!ctx) return q;
  const std::u16string ini = SfileGetPrinterIniPath(ctx);
  auto get = [&](const std::u16string& file, const std::u16string& section, const std::u16string& key) {
    WCHAR v[600] = {};
    // The default text keeps a missing key apart from one that is present but empty, so a key lost
    // on the way to B shows as a difference.
    GetPrivateProfileStringW(section.c_str(), key.c_str(), u"<absent>", v, 600, file.c_str());
    return N8(v);
  };
  // A section without the keys the installation sets itself.
  auto settings = [&](const std::u16string& file, const std::u16string& section) {
    // SectionText ends each line with a line feed, so the search for the next one succeeds for as
    // long as text is left.
    std::string text = SectionText(file, section), out;
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end - at);
      if (!skipKeys.count(line.substr(0, line.find('=')))) out += line + "\n";
      at = end + 1;
    }
    return out;
  };
  // A missing or empty count means no entries. Other text goes to std::stoi, which throws when it
  // is not a number.
  auto count = [](const std::string& v) { return v == "<absent>" || v.empty() ? 0 : std::stoi(v); };
  q.entries["preset count"] = get(ini, queue, u"Count");
  const int presets = count(q.entries["preset count"]);
  for (int i = 0; i < presets; ++i) {
    const std::u16string key = u"PresetList" + std::u16string(1, char16_t(u'0' + i));
    q.entries["preset " + std::to_string(i) + " name"] = get(ini, queue, key + u"Name");
    q.entries["preset " + std::to_string(i) + " comment"] = get(ini, queue, key + u"Comment");
    const std::string path = get(ini, queue, key);
    // The path is widened character by character, which holds for plain ASCII paths such as those
    // used here.
    q.entries["preset " + std::to_string(i) + " settings"] = settings(std::u16string(path.begin(), path.end()), queue);
  }
  q.entries["quality count"] = get(ini, queue, u"QualityCount");
  const int qualities = count(q.entries["quality count"]);
  for (int i = 0; i < qualities; ++i) {
    const std::u16string key = u"QualityList" + std::u16string(1, char16_t(u'0' + i));
    q.entries["quality " + std::to_string(i) + " name"] = get(ini, queue, key + u"Name");
    const std::string path = get(ini, queue, key);
    q.entries["quality " + std::to_string(i) + " settings"] = settings(std::u16string(path.begin(), path.end()), queue);
  }
  // All ten slots are read whether or not they exist. A missing section gives an empty text, so a
  // slot absent from both queues compares equal.
  for (int slot = 0; slot < 10; ++slot) {
    const std::u16string section = u"FreeSize" + std::u16string(1, char16_t(u'0' + slot)) + u"us";
    q.entries["custom size " + std::to_string(slot)] = settings(ini, section);
  }
  q.entries["watermark count"] = get(ini, u"us", u"StampCount");
  const int stamps = count(q.entries["watermark count"]);
  for (int n = 0; n < stamps; ++n)
    q.entries["watermark " + std::to_string(n)] = settings(ini, u"Stamp" + std::u16string(1, char16_t(u'0' + n)) + u"us");
  auto item = [&](WORD id) {
    ContextItem* it = ItemFind(ctx, id);
    const WCHAR* name = ItemGetName(ctx, id);
    // Many ids in the ranges below may have no item, and these are passed over. An item named in
    // skipKeys is left out here just as its key is left out of the settings texts.
    if (!it || skipKeys.count(N8(name ? name : u""))) return;
    std::string value;
    // Text items are read as text and the others as a number, and both end up as strings so that
    // one comparison serves them all.
    if (ItemIsTextType(ItemType(it))) {
      WCHAR text[600] = {};
      ItemGetTextN(ctx, it, text, 600);
      value = N8(text);
    } else {
      value = std::to_string(ItemGetRaw(ctx, id, nullptr));
    }
    q.entries["item " + std::to_string(id) + " " + N8(name ? name : u"")] = value;
  };
  for (WORD id = 10001; id <= 10434; ++id) item(id);
  for (WORD id = 1495; id <= 1585; ++id) item(id);
  CtxReleaseMode(ctx, 5);
  ClosePrinter(h);
  return q;
}

// Item ids for ItemSetRaw and ItemFind. The id right behind kFreeSizeWidth is used below without a
// name; it receives 2970, the value GiveLists stores as the length.
enum : WORD { kFuncSelectDuplex = 58, kWmKind = 117, kSmoothing = 182, kFreeSizeWidth = 936, kWmChar = 949 };

// Nothing of A may help B here: the set's files are held in memory while the root is torn down and
// built again. Lists are read before and after and compared in both directions.
TEST_F(ScenarioExport, RoundTripOnAFreshRootKeepsEveryList) {
  // What the installation of B sets itself, so B's differs from A's: the
  // font tables, which never travel through a file (their keys say 0) and
  // which each installation builds from the model for its own queue.
  const std::set<std::string> installs = {"rdmFontTable", "rdmDeviceFont", "rdmOptionFont"};
  HANDLE a = AddQueue(u"A");
  ASSERT_TRUE(Install(u"A"));
  DrvContext* ctx = CtxCreate(a, a, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  // A's lists as the driver writes them for a queue in use.
  {
    const std::u16string ini = SfileGetPrinterIniPath(ctx);
    const std::u16string shared = Folder(ctx);
    CreateDirectoryW(shared.c_str(), nullptr);
    PutIni(ini, u"A", u"Count", u"2");
    for (int i = 0; i < 2; ++i) {
      const std::u16string n(1, char16_t(u'0' + i));
      PutIni(ini, u"A", u"PresetList" + n, shared + u"\\USER" + n + u".rsr");
      PutIni(ini, u"A", u"PresetList" + n + u"Name", u"Mine " + n);
      PutIni(ini, u"A", u"PresetList" + n + u"Comment", u"Note " + n);
      // The value is set in the context first, then the context's items are saved as preset i.
      // Each preset thus gets its own duplex value, and a mix-up between the two would show.
      ItemSetRaw(ctx, kFuncSelectDuplex, i);
      UlistSavePresetValues(ctx, i);
    }
    PutIni(ini, u"A", u"QualityCount", u"1");
    PutIni(ini, u"A", u"QualityList0", shared + u"\\Q0.rsr");
    PutIni(ini, u"A", u"QualityList0Name", u"Fine");
    ItemSetRaw(ctx, kSmoothing, 0);
    UlistSaveQualityValues(ctx, 0);
    UlistSetCustomSizeCount(ctx, 10);
    for (int slot = 0; slot < 10; ++slot) {
      // The widths run from 2100 to 2109, so two slots exchanged on the way would be noticed.
      // Equal widths would hide that.
      ItemSetRaw(ctx, kFreeSizeWidth, 2100 + slot);
      ItemSetRaw(ctx, kFreeSizeWidth + 1, 2970);
      UlistSaveCustomSizeByIndex(ctx, slot);
    }
    ItemSetRaw(ctx, kWmKind, 1);
    ItemSetText(ctx, ItemFind(ctx, kWmChar), u"DRAFT");
    UlistSaveWatermarkByIndex(ctx, 0);
  }
  // A's printer side: a lock and a tray the device reported, stored.
  ItemSetRaw(ctx, 10386, 5);
  ItemSetRaw(ctx, 10116, 1);
  // Stores the two values before the context is released. ReadLists works through a new context
  // and would not see values that were merely set in this one.
  ASSERT_EQ(PdataSaveClass(a, ctx, 2, 0), 1);
  CtxReleaseMode(ctx, 5);
  // Taken before the export and while A still exists, since the root is about to be replaced.
  const QueueLists before = ReadLists(u"A", installs);

  ctx = CtxCreate(a, a, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  WCHAR rsb[260] = {};
  ASSERT_EQ(SetupMakeExportPath(u"C:\\saved.rst", rsb, ctx), 1);
  ASSERT_EQ(SfileSave(a, rsb, kSfileLanguageSection, ctx), 1);
  ASSERT_EQ(SetupExportScenario(u"C:\\saved.rst", rsb, ctx), 1);
  CtxReleaseMode(ctx, 5);
  // The set's files as bytes: what an administrator carries to another machine.
  const std::u16string set = rsb;
  const std::u16string folder = set.substr(0, set.rfind(u'\\'));
  std::map<std::string, std::string> files;
  WIN32_FIND_DATAW found = {};
  HANDLE find = FindFirstFileW((folder + u"\\*.*").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    HANDLE f = CreateFileW((folder + u"\\" + found.cFileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // The buffer is sized from the directory entry, whose low half is enough for files below 4 GB.
    std::string bytes(found.nFileSizeLow, '\0');
    DWORD got = 0;
    ReadFile(f, bytes.data(), DWORD(bytes.size()), &got, nullptr);
    CloseHandle(f);
    files[Narrow(found.cFileName)] = bytes;
  } while (FindNextFileW(find, &found));
  FindClose(find);
  ASSERT_GE(files.size(), 4u);  // the set, two presets, a quality file

  // A fresh root: the driver, queue B, the set's files in the driver folder
  // and in the shared data folder ("%sysdir%" in install mode).
  TearDown();
  // The fixture's own hooks are called by hand in the middle of the test. The framework's closing
  // TearDown then pairs with this SetUp. Handles and contexts of the first root must not be used
  // from here on.
  SetUp();
  HANDLE b = AddQueue(u"B");
  ctx = CtxCreate(b, b, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  // The folder is asked for again through B's context, because the path found for A belonged to
  // the root that is gone.
  const std::u16string shared = Folder(ctx);
  CtxReleaseMode(ctx, 5);
  ASSERT_TRUE(CreateDirectoryW(shared.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  for (const auto& [name, bytes] : files) {
    const std::u16string wname(name.begin(), name.end());
    // The driver folder constant is used without a separator and so has to end in one; the shared
    // folder gets its own added.
    for (const std::u16string& dir : {std::u16string(zelt::test::kDriverFolder), shared + u"\\"}) {
      HANDLE f = CreateFileW((dir + wname).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      ASSERT_NE(f, INVALID_HANDLE_VALUE);
      DWORD written = 0;
      WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr);
      CloseHandle(f);
    }
  }
  WCHAR system[260] = {};
  GetSystemDirectoryW(system, 260);
  // Written before B is installed, as in the other round trip: the entry is what ties B to the
  // set.
  PutIni(std::u16string(system) + u"\\ZELT.ini", u"B", u"DefaultRst", set.substr(set.rfind(u'\\') + 1));
  ASSERT_TRUE(Install(u"B"));
  const QueueLists after = ReadLists(u"B", installs);
  std::string differs;
  // Differences are collected as text and reported together at the end, so one run shows all that
  // was lost or changed.
  for (const auto& [what, value] : before.entries) {
    auto it = after.entries.find(what);
    if (it == after.entries.end()) {
      differs += what + ": missing in B\n";
    } else if (what.find(" settings") != std::string::npos) {
      // A registered copy holds the items of its kind (preset or quality
      // items): each must carry A's value.
      size_t at = 0;
      // The loop below looks only at lines B has, so a section that came out empty would pass it
      // unnoticed.
      if (it->second.empty()) differs += what + ": empty in B\n";
      while (at < it->second.size()) {
        const size_t end = it->second.find('\n', at);
        const std::string line = it->second.substr(at, end - at);
        // Line feeds on both sides make this a match of whole lines. Without them "rdmCopies=1"
        // would be found inside "rdmCopies=10".
        if (("\n" + value).find("\n" + line + "\n") == std::string::npos) differs += what + ": B has " + line + "\n";
        at = end + 1;
      }
    } else if (it->second != value) {
      differs += what + ":\n  A " + value + "\n  B " + it->second + "\n";
    }
  }
  // The first pass starts from A's entries and cannot see extra ones. This pass finds them, for
  // example a third preset that only B has.
  for (const auto& [what, value] : after.entries)
    if (!before.entries.count(what)) differs += what + ": only in B\n";
  EXPECT_EQ(differs, "");
}

}  // namespace

namespace {

// The names an export takes: the folder's time text and the set's code come
// from one reading of the clock; two saves in one second into two files get
// two folders and one code; twelve presets take the index characters 0-9,
// A and B; an empty preset list gives no preset file.
TEST_F(ScenarioExport, NamesFollowTheTimeAndTheEntryIndex) {
  HANDLE a = AddQueue(u"A");
  ASSERT_TRUE(Install(u"A"));
  DrvContext* ctx = CtxCreate(a, a, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  const std::u16string ini = SfileGetPrinterIniPath(ctx);
  const std::u16string shared = Folder(ctx);
  PutIni(ini, u"A", u"Count", u"12");
  for (int i = 0; i < 12; ++i) {
    const std::u16string n = std::u16string(1, char16_t(u'A' + i));
    // The ini numbers its entries in decimal, so the eleventh preset is PresetList10, while its
    // exported file uses the single index character A. The names A to L tell the twelve apart.
    const std::u16string key = u"PresetList" + (i < 10 ? std::u16string(1, char16_t(u'0' + i)) : u"1" + std::u16string(1, char16_t(u'0' + i - 10)));
    PutIni(ini, u"A", key, shared + u"\\OWN" + n + u".rsr");
    PutIni(ini, u"A", key + u"Name", u"Mine " + n);
    PutIni(shared + u"\\OWN" + n + u".rsr", u"A", u"rdmFuncSelectDuplex", u"1");
  }
  PutIni(ini, u"A", u"QualityCount", u"0");
  CreateDirectoryW(u"C:\\d", nullptr);
  // Two folders in one second: a second boundary between the two calls is
  // seen in their time texts, and the pair is taken again.
  std::u16string first, second;
  // Three attempts are ample, as two calls in a row seldom straddle a second. Should all three do
  // so, the assertion on the second time text stops the test.
  for (int attempt = 0; attempt < 3; ++attempt) {
    WCHAR one[260] = {}, two[260] = {};
    ASSERT_EQ(SetupMakeExportPath(u"C:\\d\\first.rst", one, ctx), 1);
    ASSERT_EQ(SetupMakeExportPath(u"C:\\d\\second.rst", two, ctx), 1);
    first = one;
    second = two;
    const size_t at = shared.size() + 6;  // behind "\zelt\"
    if (first.substr(at, 14) == second.substr(at, 14)) break;
  }
  const size_t at = shared.size() + 6;
  const std::u16string stamp = first.substr(at, 14);
  ASSERT_EQ(second.substr(at, 14), stamp);
  auto number = [&](size_t from, size_t n) { return WORD(std::stoi(Narrow(stamp.substr(from, n)))); };
  // Year, month, day, hour, minute and second are cut from the 14 digits and turned into a code
  // again. A folder stamped 19700102000000 would have to hold a set with code 001UO0.
  const std::u16string code = Code(number(0, 4), number(4, 2), number(6, 2), number(8, 2), number(10, 2), number(12, 2));
  // Behind the time text comes the name of the saved file without folder or extension. With equal
  // time and code, that name is what keeps the two exports apart.
  EXPECT_EQ(first, shared + u"\\zelt\\" + stamp + u"first\\R" + code + u"1.rsb");
  EXPECT_EQ(second, shared + u"\\zelt\\" + stamp + u"second\\R" + code + u"1.rsb");

  ASSERT_EQ(SfileSave(a, first.c_str(), kSfileLanguageSection, ctx), 1);
  ASSERT_EQ(SetupExportScenario(u"C:\\d\\first.rst", first.c_str(), ctx), 1);
  const std::u16string folder = first.substr(0, first.rfind(u'\\'));
  EXPECT_EQ(Ini(first, u"us", u"NumDeficonfiles"), u"12");
  const char16_t index[] = u"0123456789AB";
  for (int i = 0; i < 12; ++i) {
    const std::u16string rsd = u"R" + code + std::u16string(1, index[i]) + u".rsd";
    // The entry number is decimal and starts at 1: for i = 11 the key is Deficonfiles12 and the
    // file ends in B.rsd.
    const std::string n = std::to_string(i + 1);
    EXPECT_EQ(Ini(first, u"us", u"Deficonfiles" + std::u16string(n.begin(), n.end())), u"%sysdir%" + rsd);
    EXPECT_EQ(Ini(folder + u"\\" + rsd, u"us", u"setname"), u"Mine " + std::u16string(1, char16_t(u'A' + i)));
  }
  EXPECT_EQ(Ini(first, u"us", u"Deficonfiles13"), u"<absent>");
  EXPECT_EQ(Ini(u"C:\\d\\first.lst", u"ScenarioInstallData", u"OtherFiles12"), folder + u"\\R" + code + u"B.rsd");

  // The same queue with no presets.
  PutIni(ini, u"A", u"Count", u"0");
  // The PresetList entries and their files are still there. The count of 0 alone makes the list
  // empty, and the export has to go by it.
  ASSERT_EQ(SfileSave(a, second.c_str(), kSfileLanguageSection, ctx), 1);
  ASSERT_EQ(SetupExportScenario(u"C:\\d\\second.rst", second.c_str(), ctx), 1);
  EXPECT_EQ(Ini(second, u"us", u"NumDeficonfiles"), u"0");
  EXPECT_EQ(Ini(second, u"us", u"Deficonfiles1"), u"<absent>");
  const std::u16string other = second.substr(0, second.rfind(u'\\'));
  WIN32_FIND_DATAW found = {};
  HANDLE find = FindFirstFileW((other + u"\\*.rsd").c_str(), &found);
  // A search without a match gives the invalid handle, which here proves that no preset file was
  // written. The close below is for the failing case.
  EXPECT_EQ(find, INVALID_HANDLE_VALUE);
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  EXPECT_EQ(Ini(u"C:\\d\\second.lst", u"ScenarioInstallData", u"OtherFiles1"), u"<absent>");
  CtxReleaseMode(ctx, 5);
}

}  // namespace

namespace {

// A global, because the module table takes a plain function that has no place for test state. Each
// case clears it before its export.
std::u16string g_lockEvents;  // "63 PATH" and "64 PATH" lines, in order
// Receives whatever events the driver sends to its modules and keeps those with code 63 or 64 and
// a parameter. Only for these is the parameter read as an FmPathEvent; the others are answered
// with 0 and not recorded.
int RecordLockEvents(DrvContext*, DWORD code, void* param, void*) {
  if ((code == 63 || code == 64) && param)
    g_lockEvents += (code == 63 ? u"63 " : u"64 ") + std::u16string(static_cast<const FmPathEvent*>(param)->path) + u"\n";
  return 0;
}

// With a lock set the lock module hears of the last preset file and the
// last quality file an export wrote, the set itself when a list is empty;
// without one it hears nothing.
TEST_F(ScenarioExport, ALockedExportNamesItsLastFilesToTheLockModule) {
  HANDLE a = AddQueue(u"A");
  ASSERT_TRUE(Install(u"A"));
  const FeatureModule rows[1] = {{0, nullptr, nullptr, nullptr, RecordLockEvents}};
  zelt::test::setModuleTable(rows, 1);
  // Puts the module table back even when an ASSERT leaves the test early. It is declared after the
  // rows, so it is destroyed first and the table no longer points at them when they go.
  struct Restore {
    ~Restore() { zelt::test::setModuleTable(nullptr, 0); }
  } restore;
  CreateDirectoryW(u"C:\\d", nullptr);
  struct Row {
    const char* what;
    bool lists;
    bool locked;
  } cases[] = {{"two presets, one quality set", true, true}, {"empty lists", false, true}, {"no lock", true, false}};
  for (const Row& r : cases) {
    SCOPED_TRACE(r.what);
    DrvContext* ctx = CtxCreate(a, a, nullptr, 0);
    ASSERT_NE(ctx, nullptr);
    // Also sets the counts back to 2 and 1, which undoes the zeros that the "empty lists" case
    // left in the ini for the case after it.
    GiveLists(ctx);
    const std::u16string ini = SfileGetPrinterIniPath(ctx);
    if (!r.lists) {
      PutIni(ini, u"A", u"Count", u"0");
      PutIni(ini, u"A", u"QualityCount", u"0");
    }
    // Written in both directions, so the last case runs with the lock item at 0 whatever the new
    // context read. The value is set in this context, which is the one handed to the export.
    ItemSetRaw(ctx, 10419, r.locked ? 1 : 0);  // the tray lock
    const std::u16string saved = u"C:\\d\\locked" + std::u16string(1, char16_t(u'0' + (&r - cases))) + u".rst";
    WCHAR rsb[260] = {};
    ASSERT_EQ(SetupMakeExportPath(saved.c_str(), rsb, ctx), 1);
    ASSERT_EQ(SfileSave(a, rsb, kSfileLanguageSection, ctx), 1);
    // Cleared after the save, so that events raised while the set itself was written do not count
    // as events of the export.
    g_lockEvents.clear();
    ASSERT_EQ(SetupExportScenario(saved.c_str(), rsb, ctx), 1);
    const std::u16string set = rsb;
    const std::u16string folder = set.substr(0, set.rfind(u'\\'));
    const std::u16string code = set.substr(set.rfind(u'\\') + 2, 6);
    // Stays empty when there is no lock, so that case fails on any recorded event.
    std::u16string expect;
    if (r.locked && r.lists)
      // The quality files' event names a file under the set's own code:
      // the lock module steps the code once to reach them.
      expect = u"63 " + folder + u"\\R" + code + u"1.rsd\n64 " + set + u"\n";
    else if (r.locked)
      expect = u"63 " + set + u"\n64 " + set + u"\n";
    EXPECT_EQ(Narrow(g_lockEvents), Narrow(expect));
    CtxReleaseMode(ctx, 5);
  }
}

}  // namespace
