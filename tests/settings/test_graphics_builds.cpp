// The graphics library's builds of the shared settings functions, each
// reached through the shared caller and run under both per-library answers
// side by side, on inputs where the two libraries differ; the landscape
// exchange that a second merge of the same DEVMODE must not undo; the
// context kind of the graphics device; the bidirectional switch from the
// stored flags; a second lock initialisation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/bidi_shared_ini.h"
#include "devmode_fixture.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_public.h"
#include "settings/item_predicates.h"
#include "setup/setup_files.h"
#include "storage/data_folders.h"
#include "storage/library_storage.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/devmode_storage.h"
#include "storage/user_lists.h"
#include "test_library.h"

namespace {

using zelt::test::DevmodeTest;

constexpr DWORD kSizeBits = DM_PAPERLENGTH | DM_PAPERWIDTH;

class GraphicsBuildTest : public DevmodeTest {
 protected:
  void TearDown() override {
    zelt::test::setSettingsBuilds(kSettingsBuildShared);
    DevmodeTest::TearDown();
  }
  // A context built under `builds`, and the answer left at it.
  DrvContext* buildUnder(int builds, DWORD kind = kKindGeneral) {
    zelt::test::setSettingsBuilds(builds);
    DrvContext* c = CtxBuild(printer, printer, nullptr, 0x0300, kind, 0, nullptr, nullptr);
    if (c) built.push_back(c);
    return c;
  }
  static DEVMODEW* working(DrvContext* c) { return reinterpret_cast<DEVMODEW*>(c->devmode->bytes); }
  // The context's own record with only `fields` announced.
  static std::vector<BYTE> incoming(DrvContext* c, DWORD fields) {
    std::vector<BYTE> in(c->devmode->bytes, c->devmode->bytes + kDmDevmodeSize);
    reinterpret_cast<DEVMODEW*>(in.data())->dmFields = fields;
    return in;
  }
};

// The shared merge under each answer: a landscape size given by lengths
// beside a custom code is taken, and exchanged, by the graphics build only.
TEST_F(GraphicsBuildTest, MergeOfALandscapeExplicitCustomSize) {
  struct Row {
    const char* what;
    short paper;
  } rows[] = {{"user size 256", 256}, {"custom slot code 384", 384}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    short length[2] = {}, width[2] = {}, paper[2] = {};
    for (int builds : {kSettingsBuildShared, kSettingsBuildGraphics}) {
      DrvContext* c = buildUnder(builds);
      ASSERT_NE(c, nullptr);
      std::vector<BYTE> in = incoming(c, DM_ORIENTATION | DM_PAPERSIZE | kSizeBits);
      auto* dm = reinterpret_cast<DEVMODEW*>(in.data());
      dm->dmOrientation = DMORIENT_LANDSCAPE;
      dm->dmPaperSize = r.paper;
      dm->dmPaperLength = 2970;
      dm->dmPaperWidth = 2100;
      ASSERT_EQ(DmMergeIncoming(c, dm, 0x22000008), 1);
      length[builds] = working(c)->dmPaperLength;
      width[builds] = working(c)->dmPaperWidth;
      paper[builds] = working(c)->dmPaperSize;
    }
    // The graphics library keeps the given code and stores the size turned.
    EXPECT_EQ(paper[kSettingsBuildGraphics], r.paper);
    EXPECT_NEAR(length[kSettingsBuildGraphics], 2100, 1);
    EXPECT_NEAR(width[kSettingsBuildGraphics], 2970, 1);
    // The printer-interface library takes no size beside a slot code and
    // never turns one it takes.
    if (r.paper == 256) {
      EXPECT_NEAR(length[kSettingsBuildShared], 2970, 1);
      EXPECT_NEAR(width[kSettingsBuildShared], 2100, 1);
    } else {
      EXPECT_NE(length[kSettingsBuildShared], length[kSettingsBuildGraphics]);
    }
  }
}

// The shared output-paper items under each answer, for a custom destination
// whose slot is stored turned (orientation 2) under a portrait DEVMODE: only
// the graphics build turns the size.
TEST_F(GraphicsBuildTest, OutputPaperOfASlotStoredLandscape) {
  DWORD length[2] = {}, width[2] = {};
  for (int builds : {kSettingsBuildShared, kSettingsBuildGraphics}) {
    DrvContext* c = buildUnder(builds);
    ASSERT_NE(c, nullptr);
    UlistLoadCustomSizes(c);
    CustomSizeSlot* slot = UlistGetCacheSlot(c, 0);
    ASSERT_NE(slot, nullptr);
    slot->width = 2400;
    slot->length = 6000;
    slot->orientation = DMORIENT_LANDSCAPE;
    working(c)->dmOrientation = DMORIENT_PORTRAIT;
    DmSetOutputPaperItems(384, 46, c, working(c));
    length[builds] = static_cast<DWORD>(ItemGetRaw(c, 47, nullptr));  // rdmDstPaperLengthDot
    width[builds] = static_cast<DWORD>(ItemGetRaw(c, 48, nullptr));
  }
  EXPECT_GT(length[kSettingsBuildShared], width[kSettingsBuildShared]);
  EXPECT_EQ(length[kSettingsBuildGraphics], width[kSettingsBuildShared]);
  EXPECT_EQ(width[kSettingsBuildGraphics], length[kSettingsBuildShared]);
}

// The shared source-paper items under each answer, for a custom size under
// a landscape DEVMODE: the graphics build turns it without being asked.
TEST_F(GraphicsBuildTest, SourcePaperOfACustomSizeUnderLandscape) {
  DWORD length[2] = {}, width[2] = {};
  for (int builds : {kSettingsBuildShared, kSettingsBuildGraphics}) {
    DrvContext* c = buildUnder(builds);
    ASSERT_NE(c, nullptr);
    UlistLoadCustomSizes(c);
    CustomSizeSlot* slot = UlistGetCacheSlot(c, 0);
    ASSERT_NE(slot, nullptr);
    slot->width = 2400;
    slot->length = 6000;
    working(c)->dmOrientation = DMORIENT_LANDSCAPE;
    DmSetSourcePaperItems(384, 8, c, working(c));
    length[builds] = static_cast<DWORD>(ItemGetRaw(c, 40, nullptr));  // rdmSrcPaperLengthDot
    width[builds] = static_cast<DWORD>(ItemGetRaw(c, 41, nullptr));
  }
  EXPECT_GT(length[kSettingsBuildShared], width[kSettingsBuildShared]);
  EXPECT_EQ(length[kSettingsBuildGraphics], width[kSettingsBuildShared]);
  EXPECT_EQ(width[kSettingsBuildGraphics], length[kSettingsBuildShared]);
}

// The device is enabled with a landscape DEVMODE that names an orientation
// only, and the start of the document merges the same DEVMODE again: the
// size W holds is turned once. A size written since is turned again.
TEST_F(GraphicsBuildTest, AnOrientationAloneTurnsTheHeldSizeOnce) {
  DrvContext* c = buildUnder(kSettingsBuildGraphics);
  ASSERT_NE(c, nullptr);
  std::vector<BYTE> in = incoming(c, DM_ORIENTATION);
  reinterpret_cast<DEVMODEW*>(in.data())->dmOrientation = DMORIENT_LANDSCAPE;
  const auto* dm = reinterpret_cast<const DEVMODEW*>(in.data());
  auto hold = [&](short length, short width) {
    DEVMODEW* w = working(c);
    w->dmFields = (w->dmFields | kSizeBits) & ~DWORD(DM_PAPERSIZE);
    w->dmPaperLength = length;
    w->dmPaperWidth = width;
  };
  hold(2970, 2100);
  ASSERT_EQ(GrDmMergeIncoming(c, dm, 0x10008), 1);  // enable
  EXPECT_EQ(working(c)->dmPaperLength, 2100);
  EXPECT_EQ(working(c)->dmPaperWidth, 2970);
  ASSERT_EQ(GrDmMergeIncoming(c, dm, 0x20008), 1);  // StartDoc: never swapped back
  EXPECT_EQ(working(c)->dmPaperLength, 2100);
  EXPECT_EQ(working(c)->dmPaperWidth, 2970);
  hold(2800, 2000);  // a fresh size
  ASSERT_EQ(GrDmMergeIncoming(c, dm, 0x20008), 1);
  EXPECT_EQ(working(c)->dmPaperLength, 2000);
  EXPECT_EQ(working(c)->dmPaperWidth, 2800);
}

// The context build under each answer: the graphics build has no pages and
// leaves waiting device-query results in the shared state ini.
TEST_F(GraphicsBuildTest, ContextBuildWithResultsWaitingInTheSharedIni) {
  DrvContext* first = buildUnder(kSettingsBuildShared);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(SfileCreateSharedDataDirCtx(first), 1);
  WCHAR path[260] = {};
  SetupMakeSharedDataPath(path, 260, u"TV00C171.ini", first);
  const std::u16string section = first->work->printerSection;
  for (int builds : {kSettingsBuildShared, kSettingsBuildGraphics}) {
    SCOPED_TRACE(builds);
    ASSERT_TRUE(ProfWriteString(section.c_str(), u"BidiFlag", u"1", path));
    ASSERT_TRUE(ProfWriteString(section.c_str(), u"BidiFunc", u"5", path));
    DrvContext* c = buildUnder(builds);
    ASSERT_NE(c, nullptr);
    // The merge takes the flag byte from the ini.
    const bool merged = CtxGetBidiFunc(c) == 5;
    EXPECT_EQ(merged, builds == kSettingsBuildShared);
    EXPECT_EQ(c->pages->count, builds == kSettingsBuildShared ? 80 : 0);
  }
}

// The settings-file load under each answer: the graphics build leaves the
// job-control store alone.
TEST_F(GraphicsBuildTest, ASettingsFileLoadCallsNoJobControl) {
  const WCHAR* const file = u"C:\\_zelt\\graphics.rst";
  for (int builds : {kSettingsBuildShared, kSettingsBuildGraphics}) {
    SCOPED_TRACE(builds);
    DrvContext* c = buildUnder(builds);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(SfileCreateSharedDataDirCtx(c), 1);
    ASSERT_EQ(SfileSave(printer, file, 0, c), 1);
    zelt::test::StepLogClear();
    SfileLoad(printer, file, 0, c);
    EXPECT_EQ(CtxGetLoadStatus(c), 0u);
    const std::string log = zelt::test::StepLogText();
    EXPECT_EQ(log.find("JcOpenSession") != std::string::npos, builds == kSettingsBuildShared) << log;
    EXPECT_EQ(log.find("GrDmMergePublicFields") != std::string::npos, builds == kSettingsBuildGraphics) << log;
  }
}

// The graphics device asks for kind 0x10000; the build records it as
// replaced, so the per-printer ini is read as for any general context.
TEST_F(GraphicsBuildTest, TheDeviceKindIsRecordedAsReplacedAndReadsTheIni) {
  DrvContext* first = buildUnder(kSettingsBuildGraphics);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(SfileCreateSharedDataDirCtx(first), 1);
  ContextItem* item = nullptr;
  auto* rows = TableRows<ContextItem>(first->items);
  for (WORD i = 0; i < first->items->count && !item; ++i) {
    ContextItem* it = &rows[i];
    const unsigned type = ItemType(it);
    if (ItemSection(it) == 3 && it->storageKind == kStoreIni && it->key && it->key[0] &&
        !(it->iniSection && it->iniSection[0]) && (type == 2 || type == 5) && it->id >= 743)
      item = it;
  }
  ASSERT_NE(item, nullptr);
  const WORD id = static_cast<WORD>(item->id);
  ASSERT_TRUE(ProfWriteString(first->work->printerSection, item->key, u"321", SfileGetPrinterIniPath(first)));
  DrvContext* device = buildUnder(kSettingsBuildGraphics, 0x10000);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->work->kind, kKindReplaced);
  EXPECT_EQ(ItemGetRaw(device, id, nullptr), 321u);
  // A document context keeps out of the ini.
  DrvContext* document = buildUnder(kSettingsBuildGraphics, kKindDocument);
  ASSERT_NE(document, nullptr);
  EXPECT_NE(ItemGetRaw(document, id, nullptr), 321u);
}

// rdmBiDirect from the stored flags alone, by the rule of each source.
TEST_F(GraphicsBuildTest, TheBidirectionalSwitchComesFromTheStoredFlags) {
  DrvContext* c = buildUnder(kSettingsBuildGraphics);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(SfileCreateSharedDataDirCtx(c), 1);
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
  HANDLE admin = nullptr;
  std::u16string name = u"Q1";
  ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &d));
  handles.push_back(admin);
  WCHAR path[260] = {};
  SetupMakeSharedDataPath(path, 260, u"TV00C171.ini", c);
  struct Row {
    const char* what;
    BYTE serverClient;
    const char16_t* ini;  // NULL: no key
    int printerFlag;      // -1: no value
    DWORD expected;
  } rows[] = {
      {"no ini key: printer data bit 0 clear", 0, nullptr, 2, 0},
      {"no ini key: printer data bit 0 set", 0, nullptr, 3, 1},
      {"no ini key, no printer data", 0, nullptr, -1, 0},
      {"ini key decides", 0, u"1", 0, 1},
      {"ini key of 0 decides", 0, u"0", 1, 0},
      {"a client of a server reads printer data", 1, u"1", 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ProfWriteString(c->work->printerSection, u"BidiFlag", r.ini, path);
    if (r.printerFlag < 0) {
      DeletePrinterDataW(admin, const_cast<LPWSTR>(u"BidiFlag"));
    } else {
      DWORD v = static_cast<DWORD>(r.printerFlag);
      ASSERT_EQ(SetPrinterDataW(admin, const_cast<LPWSTR>(u"BidiFlag"), REG_BINARY, reinterpret_cast<LPBYTE>(&v), 4),
                DWORD(ERROR_SUCCESS));
    }
    CtxSetServerClientMode(c, r.serverClient);
    CtxSetBiDirect(c, r.expected ? 0 : 1);
    GrSetBiDirectFromStoredFlag(c);
    EXPECT_EQ(CtxGetBiDirect(c), r.expected);
  }
}

// The driver enabled a second time in one process: the cache locks are
// there, so the cached contexts stay and can be taken again.
TEST_F(GraphicsBuildTest, ASecondLockInitialisationKeepsTheCachedContexts) {
  DrvContext* c = CtxBuild(printer, printer, nullptr, 0x0804, kKindGeneral, 0, nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  CtxFree(c, 0);  // into the cache
  SysInitLocks();
  DrvContext* again = CtxBuild(printer, printer, nullptr, 0x0804, kKindGeneral, 0, nullptr, nullptr);
  EXPECT_EQ(again, c);
  if (again) built.push_back(again);
}

}  // namespace
