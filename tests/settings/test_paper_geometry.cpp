// Paper geometry and the public fields rebuilt from the items: source and
// output paper items, custom sizes and their limits, duplex and resolution
// derivation, and the public defaults of a reset record.
#include <gtest/gtest.h>

#include <cstring>

#include "custom_size_seed.h"
#include "public_fixture.h"
#include "settings/devmode_layout.h"
#include "settings/units.h"

namespace {

using zelt::test::PublicTest;

TEST_F(PublicTest, ModelPaperGivesItsAreaAndExtent) {
  addTwoPapers();
  W()->dmOrientation = 1;
  W()->dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
  ItemSetRaw(ctx, 85, 1);
  DWORD fields = DmApplyPaperSize(9, 8, ctx, W(), 0);
  const int64_t expected[] = {7016, 4960, 6816, 4760, 100, 100};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(raw(static_cast<WORD>(40 + i)), expected[i]) << 40 + i;
  EXPECT_EQ(raw(85), 0);
  EXPECT_EQ(W()->dmPaperLength, 2970);
  EXPECT_EQ(W()->dmPaperWidth, 2100);
  EXPECT_EQ(fields, static_cast<DWORD>(DM_PAPERSIZE));
  // A paper the model does not know changes no field and says so.
  W()->dmFields = 0;
  EXPECT_EQ(DmApplyPaperSize(11, 8, ctx, W(), 0), 0u);
  EXPECT_EQ(W()->dmFields, 0u);
}

TEST_F(PublicTest, CustomSlotAtTheDestinationResolution) {
  ItemSetRaw(ctx, 38, 600);
  zelt::test::SeedCustomSize(ctx, 0, 6000, 9000, 3);  // 5 x 7.5 inch
  W()->dmOrientation = 2;
  DmSetSourcePaperItemsOriented(384, 8, ctx, W());  // landscape swaps
  EXPECT_EQ(raw(40), 3000);
  EXPECT_EQ(raw(41), 4500);
  EXPECT_EQ(W()->dmPaperLength, static_cast<short>(ItemDotsToDisplay(kUnitTenthMm, 6000, 1200)));
  EXPECT_EQ(W()->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH | DM_PAPERSIZE), DWORD(DM_PAPERLENGTH | DM_PAPERWIDTH | DM_PAPERSIZE));
  DmSetSourcePaperItems(384, 8, ctx, W());  // no swap
  EXPECT_EQ(raw(40), 4500);
  EXPECT_EQ(raw(41), 3000);
  EXPECT_EQ(DmGetCustomPaperTray(ctx, 384, 0), 3);
  EXPECT_EQ(DmCustomPaperTray(ctx, 384, 1), 1);
  EXPECT_EQ(raw(13), 3);
  // A size stored without a tray leaves the source as it was.
  zelt::test::SeedCustomSize(ctx, 1, 6000, 9000, 0);
  EXPECT_EQ(DmCustomPaperTray(ctx, 385, 1), 1);
  EXPECT_EQ(raw(13), 3);
  EXPECT_EQ(DmGetCustomPaperTray(ctx, 9, 0), 0);
  EXPECT_EQ(DmGetCustomPaperTray(ctx, 384, 2), 0);
}

// The slot is held inside the model's limits; a size beyond the i16 fields
// (possible only with wider limits) clears them.
TEST_F(PublicTest, SlotClampAndOversize) {
  ItemSetRaw(ctx, 38, 1200);
  struct Row {
    DWORD w, l;
    int64_t item40, item41;
  } rows[] = {
      {1, 1, 6992, 4250},                    // below both minimums
      {0xFFFFFFFF, 0xFFFFFFFF, 28346, 14408},  // above both maximums
      {10000, 20000, 20000, 10000},          // inside
  };
  for (const Row& r : rows) {
    zelt::test::SeedCustomSize(ctx, 1, r.w, r.l, 0);
    DmSetSourcePaperItems(385, 8, ctx, W());
    EXPECT_NEAR(raw(40), r.item40, 2) << r.w;
    EXPECT_NEAR(raw(41), r.item41, 2) << r.w;
    EXPECT_EQ(raw(85), 0);
  }
  // 3,300 mm with limits that allow it: item 85, public lengths 0.
  ctx->model->m[kMdlCustomMaxLength - 1].n = 200000;
  DWORD l = ItemDisplayToDots(kUnitTenthMm, 33000, 1200);
  zelt::test::SeedCustomSize(ctx, 1, 10000, l, 0);
  W()->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
  DmSetSourcePaperItems(385, 8, ctx, W());
  EXPECT_EQ(raw(85), 1);
  EXPECT_EQ(raw(40), static_cast<int64_t>(l));
  EXPECT_EQ(W()->dmPaperLength, 0);
  EXPECT_EQ(W()->dmPaperWidth, 0);
  EXPECT_EQ(W()->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), 0u);
}

// Margins larger than half the paper give 0, never a wrapped u32.
TEST_F(PublicTest, PrintableSizeClampsAtZero) {
  // Margins of 5000 and 8000 dots: the right and bottom edges come before
  // the left and top ones.
  const std::string user = valueName(8, 256);
  ASSERT_FALSE(user.empty());
  useModel(std::string(kTwoPapers) +
           "*OpenUI *ZLD_dmPaperSize: PickPage\n"
           "*PageValue ZLD_dmPaperSize RDMOUTPAPERSIZE_9: RDMDSTRESOLUTIONW_600 DMORIENTATION_2 \"5000 8000 -4900 -7900 4960 7016\"\n"
           "*ZLD_dmPaperSize " + user + ": \"\"\n"
           "*PageValue ZLD_dmPaperSize " + user + ": RDMDSTRESOLUTIONW_600 DMORIENTATION_2 \"5000 8000 -5000 -8000 0 0\"\n"
           "*CloseUI: *ZLD_dmPaperSize\n");
  W()->dmOrientation = 2;
  DmSetSourcePaperItems(9, 8, ctx, W());
  EXPECT_EQ(raw(42), 0);
  EXPECT_EQ(raw(43), 0);
  W()->dmPaperLength = 10;
  W()->dmPaperWidth = 10;
  ItemSetRaw(ctx, 14, 600);
  DmSetSourceItemsFromCustomSize(W(), ctx);
  EXPECT_EQ(raw(42), 0);
  EXPECT_EQ(raw(43), 0);
  ItemSetRaw(ctx, 46, 9);
  DmSetOutputPaperItems(9, 46, ctx, W());
  EXPECT_EQ(raw(49), 0);
  EXPECT_EQ(raw(50), 0);
}

// A preset code or 0 in dmPrintQuality is no dpi: rdmDstResolutionW, else 600.
TEST_F(PublicTest, CustomSizeDpiNeverFromAPresetCode) {
  W()->dmPaperLength = 2540;  // 10 inch
  W()->dmPaperWidth = 1270;
  struct Row {
    int32_t quality, resolution;
    int64_t lengthDots;
  } rows[] = {{1200, 600, 12000}, {-2, 300, 3000}, {0, 0, 6000}, {-1, -1, 6000}};
  for (const Row& r : rows) {
    ItemSetRaw(ctx, 14, static_cast<uint32_t>(r.quality));
    ItemSetRaw(ctx, 38, static_cast<uint32_t>(r.resolution));
    DmSetSourceItemsFromCustomSize(W(), ctx);
    EXPECT_NEAR(raw(40), r.lengthDots, 2) << r.quality;
    EXPECT_NEAR(raw(41), r.lengthDots / 2, 2) << r.quality;
  }
}

TEST_F(PublicTest, OutputSameAsSourceFollowsTheSourcePaper) {
  addTwoPapers();
  for (WORD i = 0; i < 6; ++i) ItemSetRaw(ctx, static_cast<WORD>(40 + i), 1000u + i);
  ItemSetRaw(ctx, 8, 384);
  DmSetOutputPaperItems(1024, 46, ctx, W());
  for (WORD i = 0; i < 6; ++i) EXPECT_EQ(raw(static_cast<WORD>(47 + i)), 1000 + i);
  ItemSetRaw(ctx, 8, 1);
  DmDeriveDestinationPaper(1024, 46, ctx, W(), 0);
  const int64_t letter[] = {6600, 5100, 6400, 4900, 100, 100};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(raw(static_cast<WORD>(47 + i)), letter[i]) << 47 + i;
}

TEST_F(PublicTest, DuplexFromItemsMatrix) {
  struct Row {
    int sw, type, orientation, custom0, before, after;
  } rows[] = {
      {0, 17, 1, 0, 2, 1},  {1, 0, 1, 0, 2, 1},   {1, 1, 1, 0, 1, 3},  {1, 17, 2, 0, 1, 2},
      {1, 20, 1, 0, 1, 3},  {1, 19, 1, 0, 1, 2},  {1, 19, 2, 0, 1, 3}, {1, 3, 1, 1, 1, 1},
      {1, 3, 1, 1, 3, 2},   {0, 3, 1, 1, 3, 1},
  };
  for (const Row& r : rows) {
    ItemSetRaw(ctx, 58, r.sw);
    ItemSetRaw(ctx, 94, r.type);
    ItemSetRaw(ctx, 1504, r.custom0);
    W()->dmOrientation = static_cast<short>(r.orientation);
    W()->dmDuplex = static_cast<short>(r.before);
    DmSetDuplexFromItems(W(), ctx);
    EXPECT_EQ(W()->dmDuplex, r.after) << r.sw << " " << r.type << " " << r.orientation << " " << r.custom0;
  }
}

TEST_F(PublicTest, ResolutionAndQualityFollowEachOther) {
  ItemSetRaw(ctx, 38, 1200);
  DmSetQualityFromResolution(W(), ctx);
  EXPECT_EQ(W()->dmPrintQuality, 1200);
  EXPECT_EQ(W()->dmYResolution, 1200);
  EXPECT_EQ(raw(39), 1200);
  W()->dmPrintQuality = 600;
  DmSetResolutionFromQuality(W(), ctx);
  EXPECT_EQ(raw(38), 600);
  EXPECT_EQ(raw(39), 600);
  EXPECT_EQ(W()->dmYResolution, 600);
  // A quality that is no dpi leaves every resolution item alone.
  for (short q : {short(0), short(-2)}) {
    W()->dmPrintQuality = q;
    DmSetResolutionFromQuality(W(), ctx);
    EXPECT_EQ(raw(38), 600);
    EXPECT_EQ(raw(39), 600);
    EXPECT_EQ(W()->dmYResolution, 600);
  }
  ItemSetRaw(ctx, 38, static_cast<uint32_t>(-1));
  W()->dmPrintQuality = 600;
  DmSetQualityFromResolution(W(), ctx);
  EXPECT_EQ(W()->dmPrintQuality, 600);
}

TEST_F(PublicTest, ItemsToPublicWritesIdentificationOnlyForItsModes) {
  for (int mode : {0, 1, 2, 3, 4}) {
    ItemSetText(ctx, ItemFind(ctx, 10274), u"");
    ItemSetRaw(ctx, 54, 7);
    ItemSetRaw(ctx, 1009, 1);
    DmApplyItemsToPublic(W(), ctx, mode);
    WCHAR text[8] = {};
    ItemGetTextN(ctx, ItemFind(ctx, 10274), text, 8);
    EXPECT_EQ(text[0] != 0, mode == 1 || mode == 3 || mode == 4) << mode;
    EXPECT_EQ(W()->dmMediaType, 7u);
    EXPECT_EQ(raw(1009), 0);
    EXPECT_EQ(raw(193), 1);
  }
}

// The keep-or-default table of a reset, field by field.
TEST_F(PublicTest, PublicDefaultsKeepOrDefault) {
  struct Row {
    const char* what;
    WORD node;
    unsigned type;
    int32_t lo, hi;
    size_t at;       // field offset (i16)
    short value;     // value before
    short expected;  // value after
    DWORD bit;       // the field's dmFields bit
    int bitAfter;    // 1 set, 0 cleared, -1 as before
  } rows[] = {
      {"orientation kept", 7, 1, 0, 0, 76, 2, 2, DM_ORIENTATION, 1},
      {"orientation out of range", 7, 1, 0, 0, 76, 3, 1, DM_ORIENTATION, 1},
      {"orientation without node", 0, 0, 0, 0, 76, 2, 1, DM_ORIENTATION, 1},
      {"paper wrong type", 8, 1, 0, 0, 78, 11, 9, DM_PAPERSIZE, 1},
      {"paper PickPage", 8, 257, 0, 0, 78, 300, 300, DM_PAPERSIZE, 1},
      {"length 0 left alone", 9, 8, 1, 9999, 80, 0, 0, DM_PAPERLENGTH, -1},
      {"length without node", 0, 0, 0, 0, 80, 500, 0, DM_PAPERLENGTH, 0},
      {"copies out of range", 12, 8, 1, 99, 86, 100, 1, DM_COPIES, 1},
      {"copies in range", 12, 8, 1, 99, 86, 5, 5, DM_COPIES, 1},
      {"source PickSlot", 13, 513, 0, 0, 88, 260, 260, DM_DEFAULTSOURCE, 1},
      {"quality preset", 14, 1, 0, 0, 90, -3, -3, DM_PRINTQUALITY, 1},
      {"quality numeric out", 14, 8, 300, 1200, 90, 2400, 600, DM_PRINTQUALITY, 1},
      {"colour without node", 0, 0, 0, 0, 92, 2, 1, DM_COLOR, -1},
      {"colour kept", 15, 1, 0, 0, 92, 2, 2, DM_COLOR, 1},
      {"duplex Boolean", 16, 4, 0, 0, 94, 2, 2, DM_DUPLEX, 1},
      {"Y without node", 0, 0, 0, 0, 96, 300, 600, DM_YRESOLUTION, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string model = "*FileVersion: 9.00\n";
    if (r.node) model += nodeText(r.node, r.type, r.lo, r.hi);
    useModel(model);
    BYTE* b = bytes(ctx);
    put16(b + r.at, static_cast<WORD>(r.value));
    W()->dmFields = r.bitAfter == -1 ? r.bit : 0;
    // dmFields has no model feature: the reset starts from the model record's.
    const DWORD before = static_cast<DWORD>(MdlNumber(ctx->model, kMdlFields));
    DmSetPublicDefaults(1, ctx);
    EXPECT_EQ(static_cast<short>(get16(b + r.at)), r.expected);
    if (r.bitAfter == -1)
      EXPECT_EQ(W()->dmFields & r.bit, before & r.bit);
    else
      EXPECT_EQ((W()->dmFields & r.bit) != 0, r.bitAfter == 1);
  }
  // dmYResolution without a node follows dmPrintQuality checked again.
  useModel("*FileVersion: 9.00\n" + nodeText(14, 8, 300, 1200));
  W()->dmPrintQuality = 1200;
  W()->dmYResolution = 77;
  DmSetPublicDefaults(1, ctx);
  EXPECT_EQ(W()->dmYResolution, 1200);
  // Without any node the record holds the model record's defaults.
  useModel("*FileVersion: 9.00\n");
  DmSetPublicDefaults(1, ctx);
  EXPECT_EQ(W()->dmFields & ~DWORD(DM_COLLATE), 0x7F03u);
  EXPECT_EQ((W()->dmFields & DM_COLLATE) != 0, DmIsCollateAvailable(ctx) != 0);
  EXPECT_EQ(W()->dmSize, 220);
  EXPECT_EQ(W()->dmDriverExtra, 1016);
  EXPECT_EQ(W()->dmFormName[0], u'A');
  EXPECT_EQ(W()->dmFormName[2], 0);
}

TEST_F(PublicTest, IdentityHeaderUnderItsOtherName) {
  std::memset(bytes(ctx) + 276, 0, 9);
  bytes(ctx)[285] = 5;
  DmFillIdentityHeader(ctx);
  EXPECT_EQ(std::memcmp(bytes(ctx) + 276, "DEDAREZ", 8), 0);
  EXPECT_EQ(bytes(ctx)[284], 5);
  EXPECT_EQ(bytes(ctx)[285], 0);
}

}  // namespace
