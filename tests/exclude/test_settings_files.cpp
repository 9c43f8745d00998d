// The exclusion library's settings-file operations on a sample queue, run
// as the shared code runs them in that library: no message box and no
// job-control call ever, rdmAdjustMode back however a load ends, the
// watermark tile settings in every watermark file, and preset loads that
// leave the list alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "context_bytes.h"
#include "model_context.h"
#include "platform_files.h"
#include "settings/ctx_services.h"
#include "settings/exclusion_builds.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "storage/data_folders.h"
#include "storage/library_storage.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"
#include "test_library.h"
#include "zplat/host.h"

namespace {

using zelt::test::ModelContextTest;
using zelt::test::WriteBytes;

enum : WORD {
  kSettingsFilesMediaType = 54,
  kAdjustMode = 128,
  kWmTileFirst = 1051,  // wdmWmLinePitch .. wdmWmSecretPattern
  kWmTileLast = 1061,
  kWmTilePattern = 1053,
  kLockMedia = 10420,
};
constexpr uint64_t kWatermarkField = 0xC0;

const WCHAR* const kFile = u"C:\\_zelt\\export.rst";
const WCHAR* const kForeign = u"C:\\_zelt\\other.rst";

class ExcSettingsFiles : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    zelt::test::setSettingsBuilds(kSettingsBuildExclude);
    zelt::test::setStorageWriters(kStorageWritersExclude);
    CreateDirectoryW(u"C:\\_zelt", nullptr);
    c = buildOnSample("zelt-full.zmd");
    ASSERT_NE(c, nullptr);
    // The job-control library beside the driver: a whole import must not
    // reach it.
    std::string folder = zplat::rootDir() + "/fs/";
    const std::u16string dir = SfileGetDriverDir(c);
    ASSERT_GT(dir.size(), 3u);
    folder += char(dir[0]);
    for (size_t i = 2; i < dir.size(); ++i) folder += dir[i] == u'\\' ? '/' : char(dir[i]);
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(ZELT_FAKE_JOBCTL, folder + "/TORJC64.DLL",
                               std::filesystem::copy_options::overwrite_existing);
    jcLog = zplat::rootDir() + "/fakes/jobctl/calls.log";
    WriteBytes(kForeign, "[ZELT Printer]\r\nRstVersion=330\r\nRstMachine=4242\r\nrdmMediaType=262\r\n");
  }
  void TearDown() override {
    zplat::faults::clear();
    zelt::test::setSettingsBuilds(kSettingsBuildShared);
    zelt::test::setStorageWriters(kStorageWritersShared);
    ModelContextTest::TearDown();
  }
  bool jobControlCalled() { return std::filesystem::exists(jcLog); }
  DrvContext* c = nullptr;
  std::string jcLog;
};

// Every way a load can end puts rdmAdjustMode back as it was: accepted,
// refused header, unreadable, missing, not a drive path, a locked value
// that differs, under each flag set this library loads with.
TEST_F(ExcSettingsFiles, AdjustModeComesBackOnEveryExitPath) {
  ItemSetRaw(c, kAdjustMode, 1);
  ItemSetRaw(c, kSettingsFilesMediaType, 258);
  ASSERT_EQ(SfileSave(printer, kFile, 0, c), 1);
  ASSERT_TRUE(CreateDirectoryW(u"C:\\_zelt\\dir.rst", nullptr));
  const WCHAR* const files[] = {kFile, kForeign, u"C:\\_zelt\\dir.rst", u"C:\\_zelt\\missing.rst", u"export.rst"};
  for (DWORD flags : {0u, 0x8004u, 0x1010u, 0x8001u}) {
    for (const WCHAR* file : files) {
      SCOPED_TRACE(std::to_string(flags) + " " + std::string(file, file + std::char_traits<char16_t>::length(file)));
      ItemSetRaw(c, kAdjustMode, 1);
      ExcLoadSettingsFile(printer, file, flags, c);
      EXPECT_LE(CtxGetLoadStatus(c), 3u);
      EXPECT_EQ(ItemGetRaw(c, kAdjustMode, nullptr), 1u);
    }
    // A locked value that differs: status 3, nothing repaired.
    ItemSetRaw(c, kAdjustMode, 1);
    ItemSetRaw(c, kSettingsFilesMediaType, 262);
    ItemSetRaw(c, kLockMedia, 1);
    ExcLoadSettingsFile(printer, kFile, flags & ~DWORD(0x10), c);
    EXPECT_EQ(ItemGetRaw(c, kAdjustMode, nullptr), 1u);
    ItemSetRaw(c, kLockMedia, 0);
  }
  EXPECT_FALSE(jobControlCalled());
}

// The repair merge after a whole import is this library's own, and it sees
// rdmAdjustMode 0 while it runs.
std::vector<uint64_t> gAdjustSeenInMerge;
int ProbeMerge(DrvContext* ctx, const DEVMODEW* incoming, DWORD flags) {
  gAdjustSeenInMerge.push_back(ItemGetRaw(ctx, kAdjustMode, nullptr));
  return kSfileExcVariant.repairMerge(ctx, incoming, flags);
}

TEST_F(ExcSettingsFiles, RepairMergeIsTheExclusionOneWithAdjustModeOff) {
  ASSERT_EQ(kSfileExcVariant.repairMerge, &ExcMergeIncoming);
  SfileVariant probed = kSfileExcVariant;
  probed.repairMerge = &ProbeMerge;
  for (uint64_t mode : {1u, 0u}) {
    SCOPED_TRACE(mode);
    gAdjustSeenInMerge.clear();
    ItemSetRaw(c, kAdjustMode, mode);
    EXPECT_EQ(SfileLoadEx(printer, kForeign, 0, c, &probed), 1);
    ASSERT_EQ(gAdjustSeenInMerge.size(), 1u);
    EXPECT_EQ(gAdjustSeenInMerge[0], 0u);
    EXPECT_EQ(ItemGetRaw(c, kAdjustMode, nullptr), mode);
  }
  EXPECT_FALSE(jobControlCalled());
}

TEST_F(ExcSettingsFiles, AdjustModeComesBackAfterAnAllocationFaultAnywhere) {
  ItemSetRaw(c, kAdjustMode, 1);
  ASSERT_EQ(SfileSave(printer, kFile, 0, c), 1);
  zplat::faults::arm("alloc", 1 << 30, 1);
  ExcLoadSettingsFile(printer, kFile, 0, c);
  const int total = zplat::faults::calls("alloc");
  zplat::faults::disarm("alloc");
  ASSERT_GT(total, 0);
  const int step = total > 150 ? total / 150 : 1;
  for (int k = 0; k < total; k += step) {
    ItemSetRaw(c, kAdjustMode, 1);
    zplat::faults::arm("alloc", k, 1);
    ExcLoadSettingsFile(printer, kFile, 0, c);
    zplat::faults::disarm("alloc");
    ASSERT_EQ(ItemGetRaw(c, kAdjustMode, nullptr), 1u) << "fault at " << k;
  }
  EXPECT_FALSE(jobControlCalled());
}

TEST_F(ExcSettingsFiles, ARefusedHeaderAppliesNothingAndShowsNothing) {
  ItemSetRaw(c, kSettingsFilesMediaType, 258);
  EXPECT_EQ(ExcLoadSettingsFile(printer, kForeign, 0, c), 1);
  EXPECT_EQ(CtxGetLoadStatus(c), 1u);
  EXPECT_EQ(ItemGetRaw(c, kSettingsFilesMediaType, nullptr), 258u);
  // Shared code of the library reaches the same build.
  EXPECT_EQ(SfileLoad(printer, kForeign, 0x8004, c), 1);
  EXPECT_EQ(CtxGetLoadStatus(c), 1u);
  EXPECT_EQ(ItemGetRaw(c, kSettingsFilesMediaType, nullptr), 258u);
  EXPECT_FALSE(jobControlCalled());
}

TEST_F(ExcSettingsFiles, ALockedValueThatDiffersGivesStatusThreeWithoutAMessage) {
  ItemSetRaw(c, kSettingsFilesMediaType, 258);
  ASSERT_EQ(SfileSave(printer, kFile, 0, c), 1);
  ItemSetRaw(c, kSettingsFilesMediaType, 262);
  ItemSetRaw(c, kLockMedia, 1);
  EXPECT_EQ(ExcLoadSettingsFile(printer, kFile, 0, c), 0);
  EXPECT_EQ(CtxGetLoadStatus(c), 3u);
  EXPECT_EQ(ItemGetRaw(c, kSettingsFilesMediaType, nullptr), 262u);
}

// The eleven tile settings travel in every watermark file; the mark that
// makes them watermark settings is the context's own, never the template's.
TEST_F(ExcSettingsFiles, WatermarkFilesCarryTheTileSettings) {
  const WCHAR* const stamp = u"C:\\_zelt\\stamp.rst";
  for (WORD id = kWmTileFirst; id <= kWmTileLast; ++id) ItemSetRaw(c, id, 3);
  ItemSetRaw(c, kWmTilePattern, 5);
  ASSERT_EQ(SfileSave(printer, stamp, kSfileWatermark, c), 1);
  WCHAR text[16] = {};
  ProfGetString(c->work->printerSection, u"wdmWmTilePattern", u"-", text, 16, stamp);
  EXPECT_EQ(std::u16string(text), u"5");
  for (WORD id = kWmTileFirst; id <= kWmTileLast; ++id) {
    EXPECT_EQ(ItemFind(c, id)->state & kWatermarkField, kItemStateWatermark) << id;
    ItemSetRaw(c, id, 0);
  }
  ExcLoadSettingsFile(printer, stamp, kSfileWatermark, c);
  EXPECT_EQ(CtxGetLoadStatus(c), 0u);
  EXPECT_EQ(ItemGetRaw(c, kWmTilePattern, nullptr), 5u);
  EXPECT_EQ(ItemGetRaw(c, kWmTileFirst, nullptr), 3u);
  // A context built afterwards starts from the unmarked template; the
  // printer-interface library's watermark file leaves the tiles out.
  zelt::test::setSettingsBuilds(kSettingsBuildShared);
  DrvContext* fresh = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  ASSERT_NE(fresh, nullptr);
  built.push_back(fresh);
  EXPECT_EQ(ItemFind(fresh, kWmTilePattern)->state & kWatermarkField, 0u);
  const WCHAR* const plain = u"C:\\_zelt\\plain.rst";
  ASSERT_EQ(SfileSave(printer, plain, kSfileWatermark, fresh), 1);
  ProfGetString(fresh->work->printerSection, u"wdmWmTilePattern", u"-", text, 16, plain);
  EXPECT_EQ(std::u16string(text), u"-");
}

// A rejected preset file: the load goes on (watermark fix-up, snapshot),
// the entry stays in the list, and only the load status tells.
TEST_F(ExcSettingsFiles, APresetLoadLeavesTheListAlone) {
  const std::u16string ini = SfileGetPrinterIniPath(c);
  const WCHAR* section = UlistGetSection(c);
  ASSERT_TRUE(ProfWriteString(section, u"Count", u"2", ini.c_str()));
  ASSERT_TRUE(ProfWriteString(section, u"PresetList0", kFile, ini.c_str()));
  ASSERT_TRUE(ProfWriteString(section, u"PresetList1", kForeign, ini.c_str()));
  ASSERT_TRUE(ProfWriteString(section, u"PresetList1Name", u"Foreign", ini.c_str()));
  ASSERT_EQ(SfileSave(printer, kFile, kSfilePreset, c), 1);
  const std::string before = zelt::test::ReadBytes(ini.c_str());
  ItemSetRaw(c, kSettingsFilesMediaType, 258);
  EXPECT_EQ(ExcLoadPresetByIndex(c, 1), 1);
  EXPECT_EQ(CtxGetLoadStatus(c), 1u);
  EXPECT_EQ(ItemGetRaw(c, kSettingsFilesMediaType, nullptr), 258u);
  EXPECT_EQ(zelt::test::ReadBytes(ini.c_str()), before);
  EXPECT_EQ(UlistPresetSnapshot(c, u"PresetList1", 1), 1);  // captured
  // The shared load of this library is the same build.
  EXPECT_EQ(UlistLoadPresetByIndex(c, 1), 1);
  EXPECT_EQ(zelt::test::ReadBytes(ini.c_str()), before);
  // Indexes outside the list change nothing at all.
  const zelt::test::ContextBytes was = zelt::test::contextBytesOf(c);
  for (int n : {-1, 16, 65535}) {
    EXPECT_EQ(ExcLoadPresetByIndex(c, n), 0) << n;
    const zelt::test::ContextBytes now = zelt::test::contextBytesOf(c);
    EXPECT_TRUE(now.devmode == was.devmode && now.rows == was.rows) << n;
  }
  EXPECT_EQ(zelt::test::ReadBytes(ini.c_str()), before);
  EXPECT_FALSE(jobControlCalled());
}

// Entries a user could have put into the per-printer ini: nothing outside
// a drive path is read, nothing in the list changes, counts stay in bounds.
TEST_F(ExcSettingsFiles, BadPresetEntriesLoadNothingAndChangeNothing) {
  const std::u16string ini = SfileGetPrinterIniPath(c);
  const WCHAR* section = UlistGetSection(c);
  ItemSetRaw(c, kSettingsFilesMediaType, 262);
  ASSERT_EQ(SfileSave(printer, kFile, kSfilePreset, c), 1);
  ItemSetRaw(c, kSettingsFilesMediaType, 258);
  const std::u16string longPath = u"C:\\" + std::u16string(300, u'a') + u".rst";
  struct Case {
    const char* what;
    std::u16string path;
    DWORD status;
  } cases[] = {
      {"relative", u"export.rst", 0},
      {"UNC", u"\\\\server\\share\\export.rst", 0},
      {"over-long", longPath, 0},
      {"missing: its header is refused", u"C:\\_zelt\\missing.rst", 1},
      {"a folder", u"C:\\_zelt", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(ProfWriteString(section, u"Count", u"2", ini.c_str()));
    ASSERT_TRUE(ProfWriteString(section, u"PresetList0", u"", ini.c_str()));
    ASSERT_TRUE(ProfWriteString(section, u"PresetList1", k.path.c_str(), ini.c_str()));
    const std::string before = zelt::test::ReadBytes(ini.c_str());
    EXPECT_EQ(ExcLoadPresetByIndex(c, 1), 1);
    EXPECT_EQ(CtxGetLoadStatus(c), k.status);
    EXPECT_EQ(ItemGetRaw(c, kSettingsFilesMediaType, nullptr), 258u);
    EXPECT_EQ(zelt::test::ReadBytes(ini.c_str()), before);
  }
  for (const char16_t* count : {u"-1", u"99999999"}) {
    ASSERT_TRUE(ProfWriteString(section, u"Count", count, ini.c_str()));
    const int n = UlistGetPresetCount(c);
    EXPECT_TRUE(n >= 0 && n <= 16) << n;
  }
}

}  // namespace
