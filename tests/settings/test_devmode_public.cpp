// A caller's public DEVMODE fields into the working record and the items:
// the edge cases of the field merge, the paper-case precedence, print
// quality with its module event, the duplex mapping, and the mended cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "custom_size_seed.h"
#include "public_fixture.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/units.h"
#include "test_library.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/user_lists.h"

namespace {

using zelt::test::PublicTest;

int g_event32 = 0;
int g_event44 = 0;
int64_t g_replacement = 0;
int hook(DrvContext*, DWORD code, void* param, void*) {
  if (code == kFmEventFieldDefault) {
    ++g_event32;
    auto* p = static_cast<FmRecord<kFmEventFieldDefault>*>(param);
    if (g_replacement) p->value = g_replacement;
  }
  if (code == kFmEventCustomSizeIn) ++g_event44;
  return 0;
}
const FeatureModule kHook[1] = {{0, nullptr, nullptr, nullptr, hook}};

class MergeFieldsTest : public PublicTest {
 protected:
  void SetUp() override {
    g_event32 = g_event44 = 0;
    g_replacement = 0;
    zelt::test::setModuleTable(kHook, 1);
    PublicTest::SetUp();
    ctx->work->mergeFlags = 0x1000008;
  }
  void TearDown() override {
    PublicTest::TearDown();
    zelt::test::setModuleTable(nullptr, 0);
  }
  void setForm(DEVMODEW* r, const char16_t* name) {
    std::memset(r->dmFormName, 0, sizeof r->dmFormName);
    for (size_t i = 0; name[i]; ++i) r->dmFormName[i] = name[i];
  }
  void merge() { DmMergePublicFields(W(), S(), ctx); }
};

TEST_F(MergeFieldsTest, PaperWinsOverFormName) {
  setForm(W(), u"Own");
  S()->dmFields = DM_PAPERSIZE | DM_FORMNAME;
  S()->dmPaperSize = 9;
  setForm(S(), u"Letter");
  merge();
  EXPECT_EQ(W()->dmPaperSize, 9);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(W()->dmFormName)), u"Own");

  resetScratch();
  S()->dmFields = DM_ORIENTATION | DM_FORMNAME;
  S()->dmOrientation = 2;
  setForm(S(), u"Letter");
  merge();
  EXPECT_EQ(W()->dmOrientation, 2);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(W()->dmFormName)), u"Own");
}

TEST_F(MergeFieldsTest, FormNameAloneIsCopiedBoundedAndTerminated) {
  setForm(W(), u"Own");
  S()->dmFields = DM_FORMNAME;
  for (int i = 0; i < 32; ++i) S()->dmFormName[i] = u'X';  // no terminator
  merge();
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(W()->dmFormName)), std::u16string(31, u'X'));
  EXPECT_TRUE(W()->dmFields & DM_FORMNAME);
  // An empty name empties W's.
  S()->dmFormName[0] = 0;
  merge();
  EXPECT_EQ(W()->dmFormName[0], 0);
  EXPECT_FALSE(W()->dmFields & DM_FORMNAME);
}

// 256 with only DM_PAPERSIZE is a custom size by its lengths.
TEST_F(MergeFieldsTest, UserPaperIsACustomSize) {
  S()->dmFields = DM_PAPERSIZE;
  S()->dmPaperSize = 256;
  S()->dmPaperLength = 2000;
  S()->dmPaperWidth = 1500;
  merge();
  EXPECT_EQ(W()->dmPaperSize, 256);
  EXPECT_EQ(W()->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), DWORD(DM_PAPERLENGTH | DM_PAPERWIDTH));
  EXPECT_EQ(raw(341), static_cast<int64_t>(ItemDisplayToDots(kUnitTenthMm, 2000, 1200)));
  EXPECT_EQ(raw(340), static_cast<int64_t>(ItemDisplayToDots(kUnitTenthMm, 1500, 1200)));
  EXPECT_EQ(g_event44, 1);
}

// Mends: a custom size always gets code 256 and the model's limits.
TEST_F(MergeFieldsTest, CustomSizeGetsUserCodeAndLimits) {
  struct Row {
    short code, length, width;
    short wantLength, wantWidth;  // 0.1 mm, after the clamp (limits 148-600 x 90-305 mm)
  } rows[] = {
      {9, 2000, 1500, 2000, 1500},
      {384, 10, 10, 1480, 900},
      {256, 32000, 32000, 6000, 3050},
  };
  for (const Row& r : rows) {
    resetScratch();
    S()->dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
    S()->dmPaperSize = r.code;
    S()->dmPaperLength = r.length;
    S()->dmPaperWidth = r.width;
    merge();
    EXPECT_EQ(W()->dmPaperSize, 256) << r.code;
    EXPECT_NEAR(W()->dmPaperLength, r.wantLength, 1) << r.code;
    EXPECT_NEAR(W()->dmPaperWidth, r.wantWidth, 1) << r.code;
  }
}

// Mend: a lone length or width below 1 is no size; W keeps its own.
TEST_F(MergeFieldsTest, LoneLengthTakenOnlyWhenPositive) {
  struct Row {
    DWORD bit;
    short value;
    short wantLength, wantWidth;
  } rows[] = {{DM_PAPERLENGTH, 0, 1111, 2222}, {DM_PAPERLENGTH, -1, 1111, 2222},
              {DM_PAPERWIDTH, -5, 1111, 2222}, {DM_PAPERLENGTH, 5, 5, 2222}, {DM_PAPERWIDTH, 7, 1111, 7}};
  for (const Row& r : rows) {
    W()->dmPaperLength = 1111;
    W()->dmPaperWidth = 2222;
    resetScratch();
    S()->dmFields = r.bit;
    S()->dmPaperLength = S()->dmPaperWidth = r.value;
    merge();
    EXPECT_EQ(W()->dmPaperLength, r.wantLength) << r.value;
    EXPECT_EQ(W()->dmPaperWidth, r.wantWidth) << r.value;
  }
}

// Mend: a slot beyond the i16 fields gives lengths 0 with both bits cleared.
TEST_F(MergeFieldsTest, OversizeSlotClearsThePublicLengths) {
  ctx->model->m[kMdlCustomMaxLength - 1].n = 400000;
  zelt::test::SeedCustomSize(ctx, 2, 10000, 200000, 0);
  S()->dmFields = DM_PAPERSIZE;
  S()->dmPaperSize = 386;
  merge();
  EXPECT_EQ(W()->dmPaperSize, 386);
  EXPECT_EQ(W()->dmPaperLength, 0);
  EXPECT_EQ(W()->dmPaperWidth, 0);
  EXPECT_EQ(W()->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), 0u);
  // Within the fields: the slot's extent rounded up.
  zelt::test::SeedCustomSize(ctx, 2, 10000, 20000, 0);
  merge();
  EXPECT_EQ(W()->dmPaperLength, static_cast<short>(ItemDotsToDisplay(kUnitTenthMm, 20000, 1200)));
  EXPECT_EQ(W()->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), DWORD(DM_PAPERLENGTH | DM_PAPERWIDTH));
}

// Which paper case applies, by the announced bits, S's paper and item 85.
TEST_F(MergeFieldsTest, PaperCasePrecedence) {
  addTwoPapers();
  zelt::test::SeedCustomSize(ctx, 0, 6000, 9000, 0);
  struct Row {
    DWORD f;
    short paper;
    int over;
    short wantPaper;
    short wantLength;  // W's length after (1234 = untouched)
    int sizeBits;      // 1 both set, 0 both cleared
  } rows[] = {
      {DM_PAPERSIZE, 9, 0, 9, 2970, 0},
      {DM_PAPERSIZE, 9, 1, 9, 1234, 0},  // item 85: model extent not taken
      {DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH, 1, 0, 1, 2794, 0},
      {DM_PAPERLENGTH | DM_PAPERWIDTH, 9, 0, 256, 2000, 1},
      {DM_PAPERLENGTH | DM_PAPERWIDTH, 9, 1, 9, 2000, 0},  // item 85 makes it a paper code
      {DM_PAPERSIZE, 384, 0, 384, static_cast<short>(ItemDotsToDisplay(kUnitTenthMm, 9000, 1200)), 1},
      {DM_PAPERSIZE, 384, 1, 384, 1234, 0},
      {DM_PAPERSIZE, 5, 0, 9, 1234, 0},  // unknown: the model record's default
      {0x10000, 9, 0, 1, 1234, 1},       // form name only: paper untouched
  };
  for (const Row& r : rows) {
    W()->dmPaperSize = 1;
    W()->dmPaperLength = 1234;
    W()->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
    ItemSetRaw(ctx, 85, r.over);
    resetScratch();
    S()->dmFields = r.f;
    S()->dmPaperSize = r.paper;
    S()->dmPaperLength = 2000;
    S()->dmPaperWidth = 1500;
    merge();
    SCOPED_TRACE(testing::Message() << std::hex << r.f << std::dec << " paper " << r.paper << " over " << r.over);
    EXPECT_EQ(W()->dmPaperSize, r.wantPaper);
    EXPECT_EQ(W()->dmPaperLength, r.wantLength);
    EXPECT_EQ((W()->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) != 0, r.sizeBits == 1);
  }
}

TEST_F(MergeFieldsTest, ScaleCopiesCollateAndDefaults) {
  struct Row {
    DWORD f;
    size_t at;
    short value, want;
  } rows[] = {
      {DM_SCALE, 84, 0, 100},     {DM_SCALE, 84, 1001, 100}, {DM_SCALE, 84, -5, 100}, {DM_SCALE, 84, 250, 250},
      {DM_COPIES, 86, 0, 1},      {DM_COPIES, 86, 1000, 1},  {DM_COPIES, 86, 999, 999},
      {DM_ORIENTATION, 76, 3, 1}, {DM_ORIENTATION, 76, 0, 1}, {DM_DUPLEX, 94, 4, 1},   {DM_DUPLEX, 94, 0, 1},
      {DM_DUPLEX, 94, 3, 3},      {DM_COLOR, 92, 2, 2},      {DM_COLOR, 92, 9, 1},
  };
  for (const Row& r : rows) {
    resetScratch();
    S()->dmFields = r.f;
    put16(scratch.data() + r.at, static_cast<WORD>(r.value));
    merge();
    EXPECT_EQ(static_cast<short>(get16(bytes(ctx) + r.at)), r.want) << r.at << " " << r.value;
    EXPECT_FALSE(W()->dmFields & DM_SCALE);
  }
  // Collate: announced 1 is kept only where sorting is offered.
  resetScratch();
  S()->dmFields = DM_COLLATE;
  S()->dmCollate = 1;
  merge();
  EXPECT_EQ(W()->dmCollate, DmIsCollateAvailable(ctx) ? 1 : 0);
  EXPECT_EQ((W()->dmFields & DM_COLLATE) != 0, DmIsCollateAvailable(ctx) != 0);
}

// A model whose resolution is a number checks the quality through the
// resolution codes of rdmDstResolutionBoth: the codes for the quality in
// table order until one is offered; none offered asks the modules (event
// 32), whose code's resolution becomes the quality.
TEST_F(MergeFieldsTest, PrintQualityThroughResolutionCodes) {
  auto model = [](const char* offered) {
    return "*FileVersion: 9.00\n" + nodeText(14, 8, 150, 2400, 600) +
           "*OpenUI *ZLD_rdmDstResolutionW: Numeric\n*NumericValue: \"0 600 150 2400\"\n*CloseUI: *ZLD_rdmDstResolutionW\n"
           "*OpenUI *ZLD_rdmDstResolutionBoth: PickOne\n*ZLD_rdmDstResolutionBoth " + std::string(offered) +
           ": \"\"\n*CloseUI: *ZLD_rdmDstResolutionBoth\n";
  };
  // 600 dpi: code 3 is not offered, the next code for 600, 17, is.
  useModel(model("RDMDSTRESOLUTIONBOTH_17"));
  ctx->work->mergeFlags = 0x1000008;
  S()->dmFields = DM_PRINTQUALITY;
  S()->dmPrintQuality = 600;
  merge();
  EXPECT_EQ(g_event32, 0);
  EXPECT_EQ(W()->dmPrintQuality, 600);
  // Only a 1200-dpi code: no code for 600 is offered; a module answers 4.
  useModel(model("RDMDSTRESOLUTIONBOTH_4"));
  ctx->work->mergeFlags = 0x1000008;
  S()->dmFields = DM_PRINTQUALITY;
  S()->dmPrintQuality = 600;
  g_replacement = 4;
  merge();
  EXPECT_EQ(g_event32, 1);
  EXPECT_EQ(W()->dmPrintQuality, 1200);
  // A module answer that is no code changes nothing.
  g_event32 = 0;
  g_replacement = 7;
  S()->dmPrintQuality = 600;
  merge();
  EXPECT_EQ(g_event32, 1);
  EXPECT_EQ(W()->dmPrintQuality, 600);
}

TEST_F(MergeFieldsTest, PrintQualityCases) {
  // A preset code with a model node: the model default, no event.
  useModel("*FileVersion: 9.00\n" + nodeText(14, 8, 300, 1200, 600));
  ctx->work->mergeFlags = 0x1000008;
  S()->dmFields = DM_PRINTQUALITY;
  S()->dmPrintQuality = -3;
  merge();
  EXPECT_EQ(W()->dmPrintQuality, 600);
  EXPECT_EQ(W()->dmYResolution, 600);
  EXPECT_EQ(g_event32, 0);
  // Not accepted: event 32, and the module's value is written.
  g_replacement = 1200;
  S()->dmPrintQuality = 5000;
  merge();
  EXPECT_EQ(g_event32, 1);
  EXPECT_EQ(W()->dmPrintQuality, 1200);
  // The resolution-limit judge has the last word: an output paper one dot
  // wider than the page memory holds at 1200 dpi brings the job to 600 (the
  // model has no paper geometry, so the judge's recompute keeps the dots).
  ItemSetRaw(ctx, kItemOutPaperSizeId, 9);
  ItemSetRaw(ctx, 227, 0);  // rdmLoadShare: the host rasterises
  ItemSetRaw(ctx, kItemDstPaperLengthDot, 20000);
  ItemSetRaw(ctx, kItemDstPaperLengthDot + 1, 32125);
  S()->dmPrintQuality = 1200;
  merge();
  EXPECT_EQ(W()->dmPrintQuality, 600);
  EXPECT_EQ(W()->dmYResolution, 600);
  EXPECT_TRUE(W()->dmFields & DM_PRINTQUALITY);
  // One dot less fits: the caller's 1200 stays.
  ItemSetRaw(ctx, kItemDstPaperLengthDot + 1, 32124);
  merge();
  EXPECT_EQ(W()->dmPrintQuality, 1200);
}

// The user quality set is read inside a snapshot: only dmPrintQuality moves.
TEST_F(MergeFieldsTest, UserQualitySetChangesOnlyThePrintQuality) {
  // A settings-file merge: the resolution limit, which would derive item 38
  // from the new print quality afterwards, does not run.
  ctx->work->mergeFlags = 0x2000004 | kMergeSettingsFile;
  ItemSetRaw(ctx, 176, 1);
  ItemSetRaw(ctx, 179, 33);
  // Quality entry 1 holds 1200 dpi.
  ASSERT_EQ(SfileCreateSharedDataDirCtx(ctx), 1);
  ASSERT_TRUE(ProfWriteString(ctx->work->printerSection, u"QualityList1", u"C:\\_zelt\\q1.rsq",
                              SfileGetPrinterIniPath(ctx)));
  ItemSetRaw(ctx, 38, 1200);
  ASSERT_EQ(UlistSaveQualityByIndex(ctx, 1), 1);
  ItemSetRaw(ctx, 38, 600);
  S()->dmFields = DM_PRINTQUALITY;
  S()->dmPrintQuality = 600;
  merge();
  EXPECT_EQ(W()->dmPrintQuality, 1200);
  EXPECT_EQ(raw(38), 600);
  EXPECT_EQ(CtxSnapshotDepth(ctx), 0);
}

// The duplex type follows the binding side that dmDuplex and the
// orientation give.
TEST_F(MergeFieldsTest, DuplexTypeMatrix) {
  struct Row {
    short d, orientation;
    int sw, type, custom0;
    int wantSwitch, wantType;
  } rows[] = {
      {2, 2, 1, 19, 0, 1, 17}, {2, 2, 1, 21, 0, 1, 20}, {2, 2, 1, 3, 0, 1, 1},   {2, 2, 1, 20, 0, 1, 20},
      {3, 1, 1, 18, 0, 1, 17}, {2, 1, 1, 17, 0, 1, 19}, {2, 1, 1, 20, 0, 1, 22}, {2, 1, 1, 1, 0, 1, 3},
      {3, 2, 1, 22, 0, 1, 22}, {2, 2, 0, 9, 0, 1, 1},   {2, 1, 0, 9, 0, 1, 3},   {1, 1, 1, 3, 0, 0, 3},
      {1, 1, 1, 3, 1, 1, 3},
  };
  for (const Row& r : rows) {
    ItemSetRaw(ctx, 58, r.sw);
    ItemSetRaw(ctx, 94, r.type);
    ItemSetRaw(ctx, 1504, r.custom0);
    W()->dmDuplex = r.d;
    W()->dmOrientation = r.orientation;
    W()->dmFields |= DM_DUPLEX;
    resetScratch();
    S()->dmFields = DM_DUPLEX;
    DmApplyPublicToItems(W(), S(), ctx);
    EXPECT_EQ(raw(58), r.wantSwitch) << r.d << " " << r.orientation << " " << r.type;
    EXPECT_EQ(raw(94), r.wantType) << r.d << " " << r.orientation << " " << r.type;
  }
}

TEST_F(MergeFieldsTest, PublicToItemsCarriesMediaPaperAndResolution) {
  addTwoPapers(
      "*OpenUI *ZLD_dmPaperSize: PickPage\n"
      "*PageValue ZLD_dmPaperSize RDMOUTPAPERSIZE_1: RDMDSTRESOLUTIONW_1200 DMORIENTATION_1 \"200 200 9800 12800 10200 13200\"\n"
      "*CloseUI: *ZLD_dmPaperSize\n");
  W()->dmFields = DM_PAPERSIZE | DM_MEDIATYPE;
  W()->dmPaperSize = 1;
  W()->dmMediaType = 0x10005;
  W()->dmPrintQuality = 1200;
  ItemSetRaw(ctx, 1009, 1);
  S()->dmFields = DM_PAPERSIZE | DM_MEDIATYPE;
  DmApplyPublicToItems(W(), S(), ctx);
  EXPECT_EQ(raw(54), 5);
  EXPECT_EQ(raw(38), 1200);
  EXPECT_EQ(raw(40), 13200);  // Letter at 1200 dpi
  EXPECT_EQ(raw(1009), 0);
  EXPECT_NE(std::string(zelt::test::StepLogText()).find("ItemApplyFallbackRules(2)"), std::string::npos);
  // A custom size announced by both records: items from the lengths.
  W()->dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
  W()->dmPaperLength = 2540;
  W()->dmPaperWidth = 1905;
  S()->dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
  DmApplyPublicToItems(W(), S(), ctx);
  EXPECT_NEAR(raw(40), 12000, 2);
}

// Applying public fields and reading them back gives the same fields,
// except the rewrites the merge makes on purpose.
TEST_F(MergeFieldsTest, RoundTripOfAcceptedFields) {
  addTwoPapers();
  ItemSetRaw(ctx, 1504, 0);
  // Media type reaches the items only when W announces it too; the merge
  // leaves W's bit as it was.
  W()->dmFields |= DM_MEDIATYPE;
  S()->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR |
                  DM_DUPLEX | DM_TTOPTION | DM_MEDIATYPE;
  S()->dmOrientation = 2;
  S()->dmPaperSize = 1;
  S()->dmCopies = 7;
  S()->dmDefaultSource = 3;
  S()->dmPrintQuality = 1200;
  S()->dmColor = 2;
  S()->dmDuplex = 3;
  S()->dmTTOption = 2;
  S()->dmMediaType = 2;
  merge();
  DmApplyPublicToItems(W(), S(), ctx);
  DmApplyItemsToPublic(W(), ctx, 2);
  EXPECT_EQ(W()->dmOrientation, 2);
  EXPECT_EQ(W()->dmPaperSize, 1);
  EXPECT_EQ(W()->dmPaperLength, 2159);  // the model extent, landscape
  EXPECT_EQ(W()->dmCopies, 7);
  EXPECT_EQ(W()->dmDefaultSource, 3);
  EXPECT_EQ(W()->dmPrintQuality, 1200);
  EXPECT_EQ(W()->dmYResolution, 1200);
  EXPECT_EQ(W()->dmColor, 2);
  EXPECT_EQ(W()->dmDuplex, 3);
  EXPECT_EQ(W()->dmTTOption, 2);
  EXPECT_EQ(W()->dmMediaType, 2u);
}

// Random public parts: every merged value lies in its allowed set and the
// form name stays terminated.
TEST_F(MergeFieldsTest, RandomPublicPartsStayInRange) {
  addTwoPapers();
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  const short edges[] = {-1, 0, 1, 3, 4, 256, 999, 1000, 1001, 0x7FFF, -32768};
  for (int round = 0; round < 400; ++round) {
    resetScratch();
    S()->dmFields = next() | (next() << 16);
    for (size_t at = 76; at < 102; at += 2)
      put16(scratch.data() + at, static_cast<WORD>(next() % 2 ? edges[next() % 11] : next()));
    for (int i = 0; i < 32; ++i) S()->dmFormName[i] = static_cast<WCHAR>(next() % 3 ? 'A' + i % 26 : 0);
    S()->dmMediaType = next();
    merge();
    SCOPED_TRACE(round);
    EXPECT_TRUE(W()->dmOrientation == 1 || W()->dmOrientation == 2);
    EXPECT_GE(W()->dmScale, 1);
    EXPECT_LE(W()->dmScale, 1000);
    EXPECT_GE(W()->dmCopies, 1);
    EXPECT_LE(W()->dmCopies, 999);
    EXPECT_GE(W()->dmDuplex, 1);
    EXPECT_LE(W()->dmDuplex, 3);
    EXPECT_GE(W()->dmColor, 1);
    EXPECT_LE(W()->dmColor, 2);
    EXPECT_GT(W()->dmPrintQuality, 0);
    EXPECT_EQ(W()->dmYResolution, W()->dmPrintQuality);
    EXPECT_FALSE(W()->dmFields & DM_SCALE);
    EXPECT_EQ(W()->dmFormName[31], 0);
    // No length below 0 is ever taken (a lone length is raw, not clamped).
    EXPECT_GE(W()->dmPaperLength, 0);
    EXPECT_GE(W()->dmPaperWidth, 0);
    // The items that follow never hold a printable size beyond the paper.
    DmApplyPublicToItems(W(), S(), ctx);
    DmApplyItemsToPublic(W(), ctx, 2);
    EXPECT_LE(raw(42), raw(40));
    EXPECT_LE(raw(43), raw(41));
    EXPECT_LE(raw(49), raw(47));
  }
}

}  // namespace
