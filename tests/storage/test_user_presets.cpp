// The preset and quality lists of the per-printer ini on a sample queue in
// a fresh platform root: snapshots, rejected files, user preset names and
// claiming them (also by two processes at once), the refresh, distributed
// presets, quality defaults and display names, and hostile list values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "message_boxes.h"
#include "model_context.h"
#include "platform_files.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "storage/file_ops.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/quality_set_load.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

using zelt::test::ModelContextTest;
using zelt::test::ReadBytes;
using zelt::test::WriteBytes;

constexpr WORD kScaleH = 89;  // rdmScaleH, a preset item
constexpr WORD kPresetName = 945;
constexpr WORD kUserPresetsUserSetName = 947;
constexpr const char* kUserPresetsRoleVar = "ZELT_PRESET_ROLE";

std::u16string Str(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string SampleText() { return zelt::test::sampleText("zelt-full.zmd"); }

class UserPresets : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    CreateDirectoryW(u"C:\\_zelt", nullptr);
    c = buildOn(SampleText());
    ASSERT_NE(c, nullptr);
    ini = SfileGetPrinterIniPath(c);
    ASSERT_FALSE(ini.empty());
  }
  void Put(const std::u16string& key, const std::u16string& value) {
    ASSERT_TRUE(ProfWriteString(UlistGetSection(c), key.c_str(), value.c_str(), ini.c_str()));
  }
  std::u16string Get(const std::u16string& key, const WCHAR* file = nullptr) {
    WCHAR buf[300] = {};
    ProfGetString(file ? c->work->printerSection : UlistGetSection(c), key.c_str(), u"<none>", buf, 300,
                  file ? file : ini.c_str());
    return buf;
  }
  // Entry n's file holding rdmScaleH = scale.
  void SavePreset(int n, const std::u16string& path, uint64_t scale) {
    Put(u"PresetList" + U16(std::to_string(n)), path);
    ItemSetRaw(c, kScaleH, scale);
    UlistSavePresetByIndex(c, n);
  }
  uint64_t Scale() { return ItemGetRaw(c, kScaleH, nullptr); }
  std::string Dm() { return std::string(reinterpret_cast<char*>(c->devmode->bytes), DmBufferSize()); }

  DrvContext* c = nullptr;
  std::u16string ini;
};

TEST_F(UserPresets, SecondLoadReadsNoFileUntilASave) {
  SavePreset(3, u"C:\\_zelt\\p3.rst", 150);
  SavePreset(5, u"C:\\_zelt\\p5.rst", 90);
  ASSERT_EQ(Get(u"rdmScaleH", u"C:\\_zelt\\p3.rst"), u"150");
  UlistLoadPresetByIndex(c, 3);
  EXPECT_EQ(Scale(), 150u);
  // The file changes behind the context's back: the snapshot answers.
  ProfWriteString(c->work->printerSection, u"rdmScaleH", u"120", u"C:\\_zelt\\p3.rst");
  ItemSetRaw(c, kScaleH, 77);
  EXPECT_EQ(UlistPresetSnapshot(c, u"PresetList3", kUlistSnapshotRestore), 1);
  ItemSetRaw(c, kScaleH, 77);
  UlistLoadPresetByIndex(c, 3);
  EXPECT_EQ(Scale(), 150u);
  // Any preset save forgets every snapshot: the file is read again.
  ItemSetRaw(c, kScaleH, 90);
  UlistSavePresetByIndex(c, 5);
  UlistLoadPresetByIndex(c, 3);
  EXPECT_EQ(Scale(), 120u);
  // Out of range: name and comment emptied, nothing loaded.
  ItemSetText(c, ItemFind(c, kPresetName), u"kept?");
  for (int n : {-1, 16}) {
    EXPECT_EQ(UlistLoadPresetByIndex(c, n), 0);
    EXPECT_EQ(UlistGetPresetNameBuf(c)[0], 0);
    EXPECT_EQ(Scale(), 120u);
  }
}

TEST_F(UserPresets, NameAndCommentComeFromTheListCutToTheirItems) {
  SavePreset(0, u"C:\\_zelt\\p0.rst", 100);
  SavePreset(2, u"C:\\_zelt\\p2.rst", 130);
  Put(u"PresetList2Name", std::u16string(80, u'n'));
  Put(u"PresetList2Comment", u"warm");
  UlistLoadPresetByIndex(c, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(UlistGetPresetNameBuf(c))), std::string(36, 'n'));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(UlistGetPresetCommentBuf(c))), "warm");
  // An entry without a path shows entry 0.
  Put(u"PresetList7", u"");
  UlistLoadPresetByIndex(c, 7);
  EXPECT_EQ(Scale(), 100u);
}

// Rejected files: a mismatch drops the entry's path, an unreadable file
// keeps it; both load entry 0 and warn once.
TEST_F(UserPresets, RejectionTable) {
  SavePreset(0, u"C:\\_zelt\\p0.rst", 100);
  SavePreset(4, u"C:\\_zelt\\good.rst", 140);
  const std::string good = ReadBytes(u"C:\\_zelt\\good.rst");
  auto replace = [&](std::string s, const std::string& key, const std::string& value) {
    size_t at = s.find(key + "=");
    size_t end = s.find("\r\n", at);
    return s.replace(at, end - at, key + "=" + value);
  };
  struct Row {
    const char* what;
    std::string bytes;  // "" the file is missing
    DWORD keptPath;     // 1 the entry keeps its path
  } rows[] = {
      {"machine", replace(good, "RstMachine", "4242"), 0},
      {"language", replace(good, "RstLanguage", "77"), 0},
      {"corrupt", std::string("\x01\x02 not an ini \xff", 16), 0},
      {"missing", "", 0},
      {"unreadable", std::string(16u * 1024u * 1024u + 1u, 'x'), 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const WCHAR* path = u"C:\\_zelt\\case.rst";
    DeleteFileW(path);
    if (!r.bytes.empty()) WriteBytes(path, r.bytes);
    Put(u"PresetList4", path);
    UlistPresetSnapshot(c, nullptr, kUlistSnapshotFree);
    ItemSetRaw(c, kScaleH, 55);
    zelt::test::ScriptedMessageBoxes boxes({IDOK});
    UlistLoadPresetByIndex(c, 4);
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(Scale(), 100u);  // entry 0
    EXPECT_EQ(Get(u"PresetList4"), r.keptPath ? std::u16string(path) : u"");
    EXPECT_EQ(CtxGetLoadStatus(c), 0u);
  }
}

// User preset names: the first file without a non-zero "RstMachine".
TEST_F(UserPresets, UserNames) {
  WCHAR name[1025];
  ASSERT_EQ(UlistMakeUserPresetName(c, name), 1);
  const std::u16string first = name;
  ASSERT_EQ(first.substr(first.size() - 13), u"\\user0000.rst");
  const std::u16string folder = first.substr(0, first.size() - 13);
  auto file = [&](int n) {
    char b[32];
    std::snprintf(b, sizeof b, "\\user%04d.rst", n);
    return folder + U16(b);
  };
  auto claim = [&](int n, const WCHAR* machine) {
    ProfWriteString(c->work->printerSection, u"RstMachine", machine, file(n).c_str());
  };
  claim(0, u"7");
  claim(1, u"12");
  ASSERT_EQ(UlistMakeUserPresetName(c, name), 1);
  EXPECT_EQ(Str(name), file(2));
  claim(2, u"0");  // "RstMachine=0" is free
  ASSERT_EQ(UlistMakeUserPresetName(c, name), 1);
  EXPECT_EQ(Str(name), file(2));
  // Every name taken: no name at all, and the entry keeps what it had.
  const std::u16string section = Str(c->work->printerSection);
  const std::string claimed = "[" + std::string(section.begin(), section.end()) + "]\r\nRstMachine=1\r\n";
  // The claims go straight to the host folder: creating ten thousand files
  // through the platform would make each creation look through the whole
  // folder for another spelling of the name.
  ASSERT_EQ(folder.substr(0, 3), u"C:\\");
  std::string host = zplat::rootDir() + "/fs/C";
  for (char16_t ch : folder.substr(2)) host.push_back(ch == u'\\' ? '/' : static_cast<char>(ch));
  for (int n = 2; n <= 9999; ++n) {
    char b[32];
    std::snprintf(b, sizeof b, "/user%04d.rst", n);
    std::ofstream(host + b, std::ios::binary) << claimed;
  }
  ASSERT_TRUE(std::ifstream(host + "/user9999.rst").good());
  EXPECT_EQ(UlistMakeUserPresetName(c, name), 0);
  EXPECT_EQ(Str(name), u"");
  Put(u"PresetList6", u"C:\\_zelt\\default1.rsr");
  EXPECT_EQ(UlistEnsureUserPresetFile(c, 6), 0);
  EXPECT_EQ(Get(u"PresetList6"), u"C:\\_zelt\\default1.rsr");
  Put(u"PresetList6", u"");
  EXPECT_EQ(UlistEnsureUserPresetFile(c, 6), 0);
  EXPECT_EQ(UlistSavePresetEx(c, u"PresetList6", 1, nullptr), 0);
  int written = 1;
  UlistSavePresetEx(c, u"PresetList6", 1, &written);
  EXPECT_EQ(written, 0);
}

// The list keys and the claim mark as the per-printer ini and a claimed
// preset file spell them.
TEST_F(UserPresets, KeyAndClaimSpellings) {
  WCHAR key[40];
  EXPECT_EQ(Str(UlistFormatPresetKey(key, 12, 0)), u"PresetList12");
  EXPECT_EQ(Str(UlistFormatPresetKey(key, 12, 1)), u"PresetList12Name");
  EXPECT_EQ(Str(UlistFormatPresetKey(key, 3, 2)), u"PresetList3Comment");
  EXPECT_EQ(Str(UlistFormatQualityKey(key, 7, 0)), u"QualityList7");
  Put(u"PresetList5", u"");
  ASSERT_EQ(UlistEnsureUserPresetFile(c, 5), 1);
  const std::u16string file = Get(u"PresetList5");
  ASSERT_GT(file.size(), 13u);
  EXPECT_EQ(file.substr(file.size() - 13), u"\\user0000.rst");
  EXPECT_EQ(Get(u"RstMachine", file.c_str()), u"109");  // the full sample's machine code
}

TEST_F(UserPresets, EnsureCases) {
  WCHAR fresh[1025];
  ASSERT_EQ(UlistMakeUserPresetName(c, fresh), 1);
  struct Row {
    const char16_t* path;
    bool renamed;
  } rows[] = {
      {u"", true},
      {u"C:\\_zelt\\default1.rsr", true},
      {u"C:\\_zelt\\DEFAULT2.RSR", true},
      {u"C:\\_zelt\\user0004.rst", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Str(r.path).size());
    Put(u"PresetList1", r.path);
    WCHAR expected[1025];
    ASSERT_EQ(UlistMakeUserPresetName(c, expected), 1);
    EXPECT_EQ(UlistEnsureUserPresetFile(c, 1), 1);
    const std::u16string now = Get(u"PresetList1");
    if (r.renamed) {
      EXPECT_EQ(now, Str(expected));
      // Claimed at once: the next name is another.
      EXPECT_NE(Get(u"RstMachine", now.c_str()), u"<none>");
      WCHAR next[1025];
      UlistMakeUserPresetName(c, next);
      EXPECT_NE(Str(next), now);
    } else {
      EXPECT_EQ(now, r.path);
    }
  }
  EXPECT_EQ(UlistEnsureUserPresetFile(c, 16), 0);
}

TEST_F(UserPresets, RefreshKeepsReadonlyAndTheWorkingSettings) {
  SavePreset(0, u"C:\\_zelt\\p0.rst", 100);
  SavePreset(1, u"C:\\_zelt\\p1.rst", 130);
  Put(u"Count", u"2");
  ProfWriteString(c->work->printerSection, u"Readonly", u"1", u"C:\\_zelt\\p1.rst");
  ProfWriteString(c->work->printerSection, u"rdmScaleV", u"", u"C:\\_zelt\\p1.rst");
  ItemSetRaw(c, kScaleH, 61);
  const std::string before = Dm();
  ASSERT_EQ(UlistRefreshPresets(c), 1);
  EXPECT_TRUE(Dm() == before);
  EXPECT_EQ(Get(u"Readonly", u"C:\\_zelt\\p1.rst"), u"1");
  EXPECT_EQ(UlistIsPresetWritable(c, 1), 0);
  EXPECT_EQ(UlistIsPresetWritable(c, 0), 1);
  EXPECT_EQ(Get(u"rdmScaleH", u"C:\\_zelt\\p1.rst"), u"130");
  EXPECT_NE(Get(u"rdmScaleV", u"C:\\_zelt\\p1.rst"), u"");  // rewritten whole
  EXPECT_EQ(CtxSnapshotDepth(c), 0);
}

TEST_F(UserPresets, DistributedPresetLoadsFromTheLanguageSection) {
  SavePreset(2, u"D:\\elsewhere\\corp.rst", 100);
  Put(u"PresetList2", u"C:\\_zelt\\corp.rst");
  // <shared folder>\corp.rsd with the preset under the language code.
  const std::u16string rsd = u"C:\\_zelt\\corp.rsd";
  std::u16string own = Str(c->work->printerSection);
  ItemSetRaw(c, kScaleH, 175);
  ASSERT_EQ(SfileSave(printer, u"C:\\_zelt\\tmp.rst", kSfilePreset, c), 1);
  std::string text = ReadBytes(u"C:\\_zelt\\tmp.rst");
  std::string ownA(own.begin(), own.end());
  std::u16string lang16 = Str(UlistGetLanguageSection(c));
  text.replace(text.find("[" + ownA + "]"), ownA.size() + 2, "[" + std::string(lang16.begin(), lang16.end()) + "]");
  WriteBytes(rsd.c_str(), text);
  ItemSetRaw(c, kScaleH, 100);
  EXPECT_EQ(UlistLoadDistributedPreset(c, 2), 1);
  EXPECT_EQ(Scale(), 175u);
  EXPECT_EQ(Str(c->work->printerSection), own);
  // The snapshot now answers; a second distributed load does nothing.
  EXPECT_EQ(UlistLoadDistributedPreset(c, 2), 0);
  EXPECT_EQ(UlistLoadDistributedPreset(c, 3), 0);  // no path
  EXPECT_EQ(UlistLoadDistributedPreset(c, 16), 0);
}

TEST_F(UserPresets, QualitySetsDefaultsAndDisplayNames) {
  Put(u"QualityList1", u"C:\\_zelt\\fine.rsq");
  Put(u"QualityList1Name", u"Fine");
  ItemSetRaw(c, kScaleH, 100);
  ItemSetText(c, ItemFind(c, kUserPresetsUserSetName), u"Fine print");
  EXPECT_EQ(UlistSaveQualityByIndex(c, 1), 1);
  EXPECT_EQ(Get(u"QualityList1Name"), u"Fine print");
  EXPECT_NE(Get(u"RstVersion", u"C:\\_zelt\\fine.rsq"), u"<none>");
  ItemSetText(c, ItemFind(c, kUserPresetsUserSetName), u"");
  EXPECT_EQ(UlistLoadQualityByIndex(c, 1), 1);
  WCHAR name[40] = {};
  ItemGetTextN(c, ItemFind(c, kUserPresetsUserSetName), name, 40);
  EXPECT_EQ(Str(name), u"Fine print");
  ItemSetText(c, ItemFind(c, kUserPresetsUserSetName), u"");
  UlistLoadQualityName(c, u"QualityList1");
  ItemGetTextN(c, ItemFind(c, kUserPresetsUserSetName), name, 40);
  EXPECT_EQ(Str(name), u"Fine print");

  // The data-folder default: <data folder>\fine.rsq, language section with
  // "qualityname".
  Put(u"QualityList2", u"D:\\elsewhere\\fine.rsr");
  const WCHAR* lang = UlistGetLanguageSection(c);
  ASSERT_EQ(SfileSave(printer, u"C:\\_zelt\\fine.rsq", kSfileLanguageSection | kSfileQuality, c), 1);
  ProfWriteString(lang, u"qualityname", u"Feinsatz", u"C:\\_zelt\\fine.rsq");
  ItemSetText(c, ItemFind(c, kUserPresetsUserSetName), u"");
  EXPECT_EQ(UlistLoadQualityDisplayName(c, 2), 1);
  ItemGetTextN(c, ItemFind(c, kUserPresetsUserSetName), name, 40);
  EXPECT_EQ(Str(name), u"Feinsatz");
  Put(u"QualityList2Name", u"Listed");
  EXPECT_EQ(UlistLoadQualityDefault(c, 2), 1);
  ItemGetTextN(c, ItemFind(c, kUserPresetsUserSetName), name, 40);
  EXPECT_EQ(Str(name), u"Listed");
  EXPECT_EQ(UlistLoadQualityDisplayName(c, 3), 0);  // no entry

  Put(u"QualityCount", u"2");
  const std::string before = Dm();
  EXPECT_EQ(UlistRefreshQualities(c), 1);
  EXPECT_TRUE(Dm() == before);
}

TEST_F(UserPresets, HostileCountsAndPaths) {
  struct Count {
    const char16_t* text;
    int presets, qualities;
  } counts[] = {{u"-1", 0, 0}, {u"x", 0, 0}, {u"99999999", 16, 256}, {u"7", 7, 7}, {u"200", 16, 200}};
  for (const Count& r : counts) {
    SCOPED_TRACE(Str(r.text).size());
    Put(u"Count", r.text);
    Put(u"QualityCount", r.text);
    EXPECT_EQ(UlistGetPresetCount(c), r.presets);
    EXPECT_EQ(UlistGetQualityCount(c), r.qualities);
  }
  // Refreshes with hostile counts end (and touch no path-less entries).
  Put(u"Count", u"99999999");
  Put(u"QualityCount", u"99999999");
  EXPECT_EQ(UlistRefreshPresets(c), 1);
  EXPECT_EQ(UlistRefreshQualities(c), 1);

  CreateDirectoryW(u"C:\\_zelt\\folder.rst", nullptr);
  const std::u16string longPath = u"C:\\_zelt\\" + std::u16string(260, u'a') + u".rst";
  const std::u16string cut = longPath.substr(0, 259);
  for (const std::u16string& bad :
       {std::u16string(u"relative.rst"), std::u16string(u"\\\\server\\share\\p.rst"),
        std::u16string(u"C:\\_zelt\\folder.rst"), longPath, std::u16string(u"C:rel.rst")}) {
    SCOPED_TRACE(bad.size());
    Put(u"PresetList9", bad);
    Put(u"QualityList9", bad);
    WCHAR path[kUlistPathUnits];
    EXPECT_EQ(UlistReadEntryPath(c, u"PresetList9", path), 0);
    EXPECT_EQ(Str(path), u"");
    UlistSavePresetByIndex(c, 9);
    EXPECT_EQ(UlistSaveQualityByIndex(c, 9), 0);
    EXPECT_EQ(Get(u"PresetList9"), bad);  // not dropped, not used
  }
  EXPECT_FALSE(SfileExists(u"relative.rst"));
  EXPECT_FALSE(SfileExists(cut.c_str()));
  EXPECT_EQ(GetFileAttributesW(u"C:\\_zelt\\folder.rst") & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(UserPresets, ChapterLimitsAndModuleIniEvent) {
  Put(u"ChapterMax", u"12");
  UlistLoadChapterLimits(c);
  EXPECT_EQ(ItemGetRaw(c, 1014, nullptr), 12u);
  EXPECT_EQ(ItemGetRaw(c, 1015, nullptr), 0u);
  EXPECT_EQ(UlistLoadModuleIniSettings(c), 1u);  // no module answers on this build
  UlistRestoreClassWndProcs(nullptr, nullptr);    // no such program: nothing
}

// A save writes the entry's file whole through a temporary file beside it:
// the file's other sections (another printer of the same data folder) stay,
// a new entry's list keys and count come with it, and a save whose file
// cannot be written leaves the entry's name, comment and file as they were.
TEST_F(UserPresets, ASaveReplacesOnlyItsSectionAndChangesTheListOnlyWithItsFile) {
  WCHAR path[kUlistPathUnits];
  ItemSetText(c, ItemFind(c, kPresetName), u"First");
  ItemSetRaw(c, kScaleH, 140);
  ASSERT_EQ(UlistSavePresetEntry(c, 0, path), kUlistSaved);
  const std::u16string file = path;
  EXPECT_EQ(file.substr(file.size() - 13), u"\\user0000.rst");
  EXPECT_EQ(Get(u"Count"), u"1");
  EXPECT_EQ(Get(u"PresetList0Name"), u"First");
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other printer", u"rdmScaleH", u"33", file.c_str()));
  ItemSetText(c, ItemFind(c, kPresetName), u"Second");
  ItemSetRaw(c, kScaleH, 160);
  ASSERT_EQ(UlistSavePresetEntry(c, 0, path), kUlistSaved);
  EXPECT_EQ(Str(path), file);
  EXPECT_EQ(Get(u"rdmScaleH", file.c_str()), u"160");
  EXPECT_EQ(Get(u"PresetList0Name"), u"Second");
  EXPECT_EQ(Get(u"Count"), u"1");
  WCHAR other[8] = {};
  GetPrivateProfileStringW(u"Other printer", u"rdmScaleH", u"", other, 8, file.c_str());
  EXPECT_EQ(Str(other), u"33");

  // The file cannot be written (its temporary copy is refused): nothing of
  // the entry changes.
  const std::string before = ReadBytes(file.c_str());
  ItemSetText(c, ItemFind(c, kPresetName), u"Third");
  ItemSetRaw(c, kScaleH, 180);
  zplat::faults::arm("file.write", 0, 1 << 20);
  EXPECT_EQ(UlistSavePresetEntry(c, 0, path), kUlistSaveFailed);
  zplat::faults::disarm("file.write");
  EXPECT_EQ(Get(u"PresetList0Name"), u"Second");
  EXPECT_TRUE(ReadBytes(file.c_str()) == before);
  WIN32_FIND_DATAW found = {};
  HANDLE left = FindFirstFileW(u"C:\\_zelt\\~z*", &found);
  EXPECT_EQ(left, INVALID_HANDLE_VALUE) << Str(found.cFileName).size();
  if (left != INVALID_HANDLE_VALUE) FindClose(left);
}

// The child: gives entry `role` a user preset file, prints what it got.
TEST(UserPresetChild, Claim) {
  const char* role = std::getenv(kUserPresetsRoleVar);
  if (!role) GTEST_SKIP() << "runs only as a child process";
  SysInitLocks();
  CtxCacheReset();
  HANDLE printer = nullptr;
  std::u16string q = u"Q1";
  if (!OpenPrinterW(q.data(), &printer, nullptr)) std::_Exit(2);
  std::string model = SampleText();
  MdlSetMissingModelText(model.data(), static_cast<uint32_t>(model.size()));
  DrvContext* ctx = CtxBuild(printer, printer, nullptr, 0x0200, kKindGeneral, 0, nullptr, nullptr);
  if (!ctx) std::_Exit(3);
  const int entry = std::atoi(role);
  for (int i = 0; i < 20; ++i) {
    WCHAR key[32];
    UlistFormatPresetKey(key, entry, 0);
    ProfWriteString(UlistGetSection(ctx), key, u"", SfileGetPrinterIniPath(ctx));
    if (UlistEnsureUserPresetFile(ctx, entry) != 1) std::_Exit(4);
  }
  CtxFree(ctx, 5);
  std::_Exit(0);
}

TEST_F(UserPresets, TwoProcessesNeverGetTheSameFile) {
  const pid_t a = zelt::test::spawnSelf("UserPresetChild.Claim", kUserPresetsRoleVar, "10");
  const pid_t b = zelt::test::spawnSelf("UserPresetChild.Claim", kUserPresetsRoleVar, "11");
  ASSERT_EQ(zelt::test::waitChild(a), 0);
  ASSERT_EQ(zelt::test::waitChild(b), 0);
  // Forty claims, forty different files, each claimed.
  WCHAR name[1025];
  ASSERT_EQ(UlistMakeUserPresetName(c, name), 1);
  EXPECT_EQ(Str(name).substr(Str(name).size() - 13), u"\\user0040.rst");
  EXPECT_NE(Get(u"PresetList10"), Get(u"PresetList11"));
}

}  // namespace
