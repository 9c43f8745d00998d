// The exclusion library's builds of the shared settings functions: each
// reached through the shared caller under the exclusion library's answer,
// and run beside the printer-interface library's on the same input where
// the two differ. Contexts of the exclusion build: full (mode 0, mutex,
// administrator test), the kind as given, 80 pages, ten rows, no
// first-install hand-over, released with a forced flush, failing whole.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/job_control.h"
#include "model/model_queries.h"
#include "model_context.h"
#include "settings/ctx_internal.h"
#include "settings/item_predicates.h"
#include "storage/devmode_storage.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_public.h"
#include "settings/devmode_records.h"
#include "settings/exclusion_builds.h"
#include "settings/item.h"
#include "settings/languages.h"
#include "settings/page_def.h"
#include "settings/public_model.h"
#include "settings/validation.h"
#include "setup/setup_services.h"
#include "storage/data_folders.h"
#include "storage/library_storage.h"
#include "storage/profile.h"
#include "storage/user_lists.h"
#include "test_library.h"
#include "zplat/host.h"
#include "zplat/paint_host.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBuilds[] = {kSettingsBuildShared, kSettingsBuildExclude};

class ExclusionBuildTest : public zelt::test::ModelContextTest {
 protected:
  void TearDown() override {
    zelt::test::setSettingsBuilds(kSettingsBuildShared);
    ModelContextTest::TearDown();
    MdlSetMissingModelText("", 0);
    MdlFreeAllImages();
  }
  // A context on `text` built as `builds`'s library builds it: the
  // exclusion library through CtxCreate with a session's kind, the
  // printer-interface library as its entry points do (flags 0x0300).
  DrvContext* buildUnder(int builds, const std::string& text) {
    zelt::test::setSettingsBuilds(kSettingsBuildShared);
    freeContexts();
    MdlFreeAllImages();
    kept = text;
    MdlSetMissingModelText(kept.data(), static_cast<uint32_t>(kept.size()));
    return another(builds);
  }
  // One more context on the model of the last build, the others kept.
  DrvContext* another(int builds) {
    zelt::test::setSettingsBuilds(builds);
    DrvContext* c = builds == kSettingsBuildExclude
                        ? CtxCreate(printer, printer, nullptr, kKindExclusion)
                        : CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    if (c) built.push_back(c);
    return c;
  }
  DrvContext* buildSample(int builds) { return buildUnder(builds, zelt::test::sampleText("zelt-full.zmd")); }
  static BYTE* bytes(DrvContext* c) { return c->devmode->bytes; }
  static DEVMODEW* working(DrvContext* c) { return reinterpret_cast<DEVMODEW*>(c->devmode->bytes); }
};

// A context of the exclusion build: full whatever the flags asked, the
// session's kind kept while an installation runs, the shared pages and ten
// rows, the install language as zeltui reads it in mode 0.
TEST_F(ExclusionBuildTest, ContextIsFullWithPagesAndRows) {
  WORD shared = 0;
  ASSERT_NE(PageSharedTable(&shared), nullptr);
  DrvContext* ui = buildSample(kSettingsBuildShared);
  ASSERT_NE(ui, nullptr);
  const std::u16string uiLanguage = ui->work->languageCode;
  {
    InstallInProgress() = 1;
    DrvContext* c = buildSample(kSettingsBuildExclude);
    InstallInProgress() = 0;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->work->kind, kKindExclusion);
    EXPECT_EQ(c->work->buildMode, 0);
    EXPECT_EQ(c->work->useMutex, 1);
    EXPECT_EQ(c->work->adminCheck, 1);
    EXPECT_EQ(c->pages->count, shared);
    EXPECT_EQ(shared, 80);
    ASSERT_NE(c->work->modules, nullptr);
    EXPECT_EQ(c->work->modules->count, 10);
    EXPECT_NE(c->devmode, nullptr);
    EXPECT_NE(c->image, nullptr);
    EXPECT_EQ(std::u16string(c->work->languageCode), std::u16string(TblLangCodeFromHelpFileName(c)));
    EXPECT_EQ(std::u16string(c->work->languageCode), uiLanguage);
  }
  // Flags a caller passes change nothing: the build is always mode 0.
  zelt::test::setSettingsBuilds(kSettingsBuildExclude);
  DrvContext* c = ExcBuildContext(printer, printer, nullptr, 0x0304, kKindApplication, 0, nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  built.push_back(c);
  EXPECT_EQ(c->work->buildMode, 0);
  EXPECT_EQ(c->work->useMutex, 1);
  EXPECT_EQ(c->work->kind, kKindApplication);
}

// The release is followed by a forced flush: nothing stays cached, no GDI
// object is deleted or left, and the next build is a fresh context.
TEST_F(ExclusionBuildTest, ReleaseFlushesBothCaches) {
  const size_t gdi = zplat::paint::liveObjects();
  DrvContext* first = buildSample(kSettingsBuildExclude);
  ASSERT_NE(first, nullptr);
  built.clear();
  const long destroyed = CtxDestroyedCount();
  CtxRelease(first);
  EXPECT_EQ(CtxDestroyedCount(), destroyed + 1);
  EXPECT_EQ(CtxCacheFlush(1), 0);
  EXPECT_EQ(zplat::paint::liveObjects(), gdi);
  // Under the printer-interface library's answer the same release caches it.
  zelt::test::setSettingsBuilds(kSettingsBuildShared);
  DrvContext* ui = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  ASSERT_NE(ui, nullptr);
  CtxRelease(ui);
  EXPECT_EQ(CtxCacheFlush(1), 1);
  // ExcReleaseContext flushes whatever the library.
  ui = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  ASSERT_NE(ui, nullptr);
  ExcReleaseContext(ui, 0);
  EXPECT_EQ(CtxCacheFlush(1), 0);
}

// A batch-installation marker stays and the job-control library is never
// called while the exclusion library builds a context; the
// printer-interface library's build hands the identities over.
TEST_F(ExclusionBuildTest, NoFirstInstallStep) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
  ClosePrinter(printer);
  PRINTER_DEFAULTSW all = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string queue = u"Q1";
  ASSERT_TRUE(OpenPrinterW(queue.data(), &printer, &all));
  DrvContext* c = buildSample(kSettingsBuildShared);
  ASSERT_NE(c, nullptr);
  std::string folder = zplat::rootDir() + "/fs/";
  const std::u16string dir = SfileGetDriverDir(c);
  ASSERT_GT(dir.size(), 3u);
  folder += char(dir[0]);
  for (size_t i = 2; i < dir.size(); ++i) folder += dir[i] == u'\\' ? '/' : char(dir[i]);
  fs::create_directories(folder);
  fs::copy_file(ZELT_FAKE_JOBCTL, folder + "/TORJC64.DLL", fs::copy_options::overwrite_existing);
  ItemSetText(c, ItemFind(c, 204), u"BatchOwner");
  ASSERT_EQ(JcSaveItemsToPrinter(c, 0x2), 1);
  const std::u16string ini = SetupGetBatchIniPath(c);
  const std::u16string name = CtxGetPrinterName(nullptr, c);
  ASSERT_EQ(SetupWriteDrvInstSet(ini.c_str(), name.c_str(), 1), 1);
  const fs::path log = fs::path(zplat::rootDir()) / "fakes" / "jobctl" / "calls.log";
  fs::remove(log);

  ASSERT_NE(buildSample(kSettingsBuildExclude), nullptr);
  EXPECT_EQ(SetupReadDrvInstSet(ini.c_str(), name.c_str()), 1);
  EXPECT_FALSE(fs::exists(log) && fs::file_size(log) > 0);

  ASSERT_NE(buildSample(kSettingsBuildShared), nullptr);
  EXPECT_EQ(SetupReadDrvInstSet(ini.c_str(), name.c_str()), 0);
  EXPECT_TRUE(fs::exists(log) && fs::file_size(log) > 0);
}

// No model file: NULL and nothing left. An allocation fault at any k: NULL
// with nothing left (LeakSanitizer), or a whole context.
TEST_F(ExclusionBuildTest, FailuresGiveNullWithNothingLeft) {
  zelt::test::setSettingsBuilds(kSettingsBuildExclude);
  MdlFreeAllImages();
  MdlSetMissingModelText(nullptr, 0);
  const long destroyed = CtxDestroyedCount();
  EXPECT_EQ(CtxCreate(printer, printer, nullptr, kKindExclusion), nullptr);
  EXPECT_EQ(CtxDestroyedCount(), destroyed + 1);  // the partial context
  EXPECT_EQ(CtxCacheFlush(1), 0);
  MdlSetMissingModelText("", 0);

  bool whole = false;
  for (int k = 0; k < 600 && !whole; ++k) {
    zplat::faults::arm("alloc", k, 1);
    DrvContext* c = CtxCreate(printer, printer, nullptr, kKindExclusion);
    zplat::faults::disarm("alloc");
    EXPECT_EQ(CtxCacheFlush(1), 0);
    if (!c) continue;
    whole = true;
    EXPECT_EQ(c->pages->count, 80);
    ASSERT_NE(c->work->modules, nullptr);
    EXPECT_NE(c->devmode, nullptr);
    CtxRelease(c);
  }
  EXPECT_TRUE(whole);
}

// The edge cases of the DEVMODE operations, each run through the
// printer-interface library's twin and the exclusion library's build on the
// same input.
TEST_F(ExclusionBuildTest, QuickSettingsBlockReachesTheDevmodeUnchanged) {
  std::vector<BYTE> block(kDmQuickBlockBytes);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<BYTE>(0x40 + i);
  block[1] = 1;  // marked valid
  for (int builds : kBuilds) {
    SCOPED_TRACE(builds);
    DrvContext* c = buildSample(builds);
    ASSERT_NE(c, nullptr);
    std::vector<BYTE> in(bytes(c), bytes(c) + kDmDevmodeSize);
    std::memcpy(in.data() + kDmQuickSettingsAt, block.data(), block.size());
    const auto* dm = reinterpret_cast<const DEVMODEW*>(in.data());
    // The same merge without the block, for the settings it leaves.
    std::vector<BYTE> plain = in;
    std::memset(plain.data() + kDmQuickSettingsAt, 0, kDmQuickBlockBytes);
    DrvContext* other = another(builds);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(DmMergeIncoming(c, dm, 0x2220000a), 1);
    ASSERT_EQ(DmMergeIncoming(other, reinterpret_cast<const DEVMODEW*>(plain.data()), 0x2220000a), 1);
    const bool exc = builds == kSettingsBuildExclude;
    EXPECT_EQ(std::memcmp(bytes(c) + kDmQuickSettingsAt, block.data(), block.size()) == 0, exc);
    if (!exc) {
      EXPECT_EQ(std::vector<BYTE>(bytes(c) + kDmQuickSettingsAt, bytes(c) + kDmQuickSettingsAt + kDmQuickBlockBytes),
                std::vector<BYTE>(kDmQuickBlockBytes, 0));
    } else {
      // Nothing else differs from the merge without the block.
      std::vector<BYTE> a(bytes(c), bytes(c) + kDmDevmodeSize), b(bytes(other), bytes(other) + kDmDevmodeSize);
      std::memset(a.data() + kDmQuickSettingsAt, 0, kDmQuickBlockBytes);
      EXPECT_EQ(a, b);
      EXPECT_EQ(ExcMergeIncoming(c, dm, 0x2260000a), 1);
      EXPECT_EQ(std::memcmp(bytes(c) + kDmQuickSettingsAt, block.data(), block.size()), 0);
    }
  }
}

// Mend: the reset reads the eight lock bits before its walk, so the
// resolution lock (10425) protects rdmLockDstResolutionBoth (10434), which
// the walk reaches after the bit. Without lock bits every lockable setting
// returns to its default; the printer-interface library keeps none.
TEST_F(ExclusionBuildTest, ResetKeepsLockedSettings) {
  struct Lock {
    WORD setting;
    WORD bit;
  };
  const Lock locks[] = {{13, 10419}, {54, 10420}, {91, 10421}, {58, 10423},
                        {689, 10424}, {10434, 10425}, {15, 10426}, {67, 10427}};
  for (int builds : kBuilds) {
    for (bool locked : {false, true}) {
      SCOPED_TRACE(testing::Message() << builds << (locked ? " locked" : " unlocked"));
      DrvContext* c = buildSample(builds);
      ASSERT_NE(c, nullptr);
      DmResetItemsToDefaults(c);
      std::vector<uint64_t> defaults;
      for (const Lock& l : locks) defaults.push_back(ItemGetRaw(c, l.setting, nullptr));
      for (size_t i = 0; i < std::size(locks); ++i) {
        ItemSetRaw(c, locks[i].setting, defaults[i] == 1 ? 2 : 1);
        ItemSetRaw(c, locks[i].bit, locked ? 1 : 0);
      }
      DmResetItemsToDefaults(c);
      for (size_t i = 0; i < std::size(locks); ++i) {
        const bool kept = locked && builds == kSettingsBuildExclude;
        EXPECT_EQ(ItemGetRaw(c, locks[i].setting, nullptr), kept ? (defaults[i] == 1 ? 2u : 1u) : defaults[i])
            << locks[i].setting;
      }
    }
  }
}

// Defaulted here: no quick-settings tag, rdmRcomVersion 0, both companion
// flags 0 even when both components are installed.
TEST_F(ExclusionBuildTest, DefaultsCarryNoQuickTagNorCompanions) {
  // The components' installers write the machine's keys.
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
  for (const auto& [key, value, number] :
       {std::make_tuple(u"Software\\TORVA\\Quorbel\\JobBinder", u"INSTALL_COUNT", DWORD(2)),
        std::make_tuple(u"Software\\TORVA\\Quorbel\\Preview", u"VERSION", DWORD(5))}) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, key, &h), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(h, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
    RegCloseKey(h);
  }
  for (int builds : kBuilds) {
    SCOPED_TRACE(builds);
    DrvContext* c = buildSample(builds);
    ASSERT_NE(c, nullptr);
    DmResetToDefaults(c);
    const bool exc = builds == kSettingsBuildExclude;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes(c) + kDmRcomMarkAt)), exc ? "" : "DEDAREZ");
    EXPECT_EQ(bytes(c)[kDmRcomVersionAt], exc ? 0 : 5);
    EXPECT_EQ(bytes(c)[1230], exc ? 0 : 1);  // rdmJBInstalled
    EXPECT_EQ(bytes(c)[1218], exc ? 0 : 1);  // rdmPLInstalled
    for (size_t i = 0; i < 2 * kDmQuickBlockBytes; ++i) EXPECT_EQ(bytes(c)[kDmQuickSettingsAt + i], 0) << i;
    // A later merge reads the components from the registry in both.
    ASSERT_EQ(DmMergeIncoming(c, nullptr, 0x2260000a), 1);
    EXPECT_EQ(bytes(c)[1230], 1);
    EXPECT_EQ(bytes(c)[1218], 1);
  }
}

// rdmUserPrintMacro 160 and rdmColorMode 255 are selectable here whatever
// the rules say; 160 is never loaded as a macro, 32 and 39 are.
TEST_F(ExclusionBuildTest, InterfaceValuesSelectableButNeverLoaded) {
  for (int builds : kBuilds) {
    SCOPED_TRACE(builds);
    DrvContext* c = buildSample(builds);
    ASSERT_NE(c, nullptr);
    const bool exc = builds == kSettingsBuildExclude;
    const OptionNode* macroNode = MdlFindOptionNode(179, c);
    const OptionNode* colorNode = MdlFindOptionNode(134, c);
    if (exc) {
      EXPECT_EQ(ItemCheckValueState(ItemFind(c, 179), 179, 160, c, macroNode, 0), 1);
      EXPECT_EQ(ItemCheckValueState(ItemFind(c, 134), 134, 255, c, colorNode, 0), 1);
    }
    // The twin answers as the shared rules do; the exclusion build's answer
    // to any other value is the same.
    EXPECT_EQ(ItemCheckChoice(ItemFind(c, 179), 179, 33, c, macroNode, 0),
              ExcCheckValueState(ItemFind(c, 179), 179, 33, c, macroNode, 0));
    struct Row {
      int macro;
      bool loads;
    } rows[] = {{32, true}, {39, true}, {160, !exc}, {31, false}, {40, false}};
    for (const Row& r : rows) {
      SCOPED_TRACE(r.macro);
      ItemSetRaw(c, 176, 1);  // rdmUseUserMacro
      ItemSetRaw(c, 179, static_cast<uint64_t>(r.macro));
      CtxSetLoadStatus(c, 3);
      ItemLoadUserMacroQuality(c);
      EXPECT_EQ(CtxGetLoadStatus(c), r.loads ? 0u : 3u);
    }
    CtxSetLoadStatus(c, 3);
    ItemSetRaw(c, 179, 160);
    ExcLoadUserMacroQuality(c);
    EXPECT_EQ(CtxGetLoadStatus(c), 3u);
  }
}

// A landscape custom size in mode 1: the exclusion build writes the
// portrait length and width into the DEVMODE, yet turns the source items.
TEST_F(ExclusionBuildTest, LandscapeCustomSizeKeepsPortraitFields) {
  short length[2][2] = {}, width[2][2] = {};
  uint64_t source[2][2] = {};
  for (int builds : kBuilds) {
    for (short orientation : {short(DMORIENT_PORTRAIT), short(DMORIENT_LANDSCAPE)}) {
      DrvContext* c = buildSample(builds);
      ASSERT_NE(c, nullptr);
      UlistLoadCustomSizes(c);
      CustomSizeSlot* slot = UlistGetCacheSlot(c, 0);
      ASSERT_NE(slot, nullptr);
      slot->width = 2400;
      slot->length = 6000;
      working(c)->dmOrientation = orientation;
      DmApplyPaperSize(384, 8, c, working(c), 1);
      const int b = builds == kSettingsBuildExclude, o = orientation == DMORIENT_LANDSCAPE;
      length[b][o] = working(c)->dmPaperLength;
      width[b][o] = working(c)->dmPaperWidth;
      source[b][o] = ItemGetRaw(c, 40, nullptr);  // rdmSrcPaperLengthDot
    }
  }
  // zeltui turns both; zeltexc only the source items.
  EXPECT_EQ(length[0][1], width[0][0]);
  EXPECT_EQ(length[1][1], length[1][0]);
  EXPECT_EQ(width[1][1], width[1][0]);
  EXPECT_NE(source[1][1], source[1][0]);
  EXPECT_EQ(source[1][1], source[0][1]);
}

// The defaults kept per image hold the library's build in their key: a
// zeltexc context never takes a record a zeltui context left, nor the
// reverse.
TEST_F(ExclusionBuildTest, DefaultsCacheNeverShared) {
  DmSetDefaultsCache(1);
  const std::string text = zelt::test::sampleText("zelt-full.zmd");
  ASSERT_NE(buildUnder(kSettingsBuildShared, text), nullptr);
  long hits = DmDefaultsCacheHits();
  zelt::test::setSettingsBuilds(kSettingsBuildShared);
  DrvContext* ui = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  ASSERT_NE(ui, nullptr);
  built.push_back(ui);
  EXPECT_GT(DmDefaultsCacheHits(), hits);  // the same library takes it
  hits = DmDefaultsCacheHits();
  zelt::test::setSettingsBuilds(kSettingsBuildExclude);
  DrvContext* exc = CtxCreate(printer, printer, nullptr, kKindExclusion);
  ASSERT_NE(exc, nullptr);
  built.push_back(exc);
  EXPECT_EQ(DmDefaultsCacheHits(), hits);
  std::vector<BYTE> excBytes(bytes(exc), bytes(exc) + kDmDevmodeSize);
  DrvContext* exc2 = CtxCreate(printer, printer, nullptr, kKindExclusion);
  ASSERT_NE(exc2, nullptr);
  built.push_back(exc2);
  EXPECT_GT(DmDefaultsCacheHits(), hits);
  EXPECT_NE(bytes(ui)[kDmRcomVersionAt], bytes(exc)[kDmRcomVersionAt]);
  // The cached record gives the exclusion build's record again.
  EXPECT_EQ(std::vector<BYTE>(bytes(exc2), bytes(exc2) + kDmDevmodeSize), excBytes);
}

}  // namespace
