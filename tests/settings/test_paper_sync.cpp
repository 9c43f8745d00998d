// The paper-dependent items after a paper change: source and output paper
// items, the scale of a fit, and the custom-size slot of a custom paper.
#include <gtest/gtest.h>

#include <string>

#include "custom_size_seed.h"
#include "devmode_fixture.h"
#include "public_fixture.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "step_log.h"

namespace {

using zelt::test::DevmodeTest;

constexpr WORD kPaperSyncPaperSize = 8, kSrcLength = 40, kSrcWidth = 41, kOutPaperSize = 46, kDstLength = 47, kDstWidth = 48;
constexpr WORD kFuncSelectScale = 55, kScaleType = 87, kScaleH = 89, kScaleV = 90;
constexpr WORD kFreeSizeWidth = 936, kFreeSizeLength = 937;

// A4 and Letter, each with a printable area at 600 dpi.
const char* const kPapers = zelt::test::kTwoPapersModel;

class PaperSyncTest : public DevmodeTest {
 protected:
  void SetUp() override {
    DevmodeTest::SetUp();
    useModelText(kPapers);
    ctx = build();
    ASSERT_NE(ctx, nullptr);
  }
  int64_t raw(WORD id) { return static_cast<int64_t>(ItemGetRaw(ctx, id, nullptr)); }
  // Source Letter, output `out`, free scaling as given, the scales at 55.
  void setUp(int32_t out, int selectScale, int scaleType) {
    ItemSetRaw(ctx, kPaperSyncPaperSize, 1);
    ItemSetRaw(ctx, kOutPaperSize, static_cast<uint64_t>(out));
    ItemSetRaw(ctx, kFuncSelectScale, static_cast<uint64_t>(selectScale));
    ItemSetRaw(ctx, kScaleType, static_cast<uint64_t>(scaleType));
    ItemSetRaw(ctx, kScaleH, 55);
    ItemSetRaw(ctx, kScaleV, 55);
  }
  DrvContext* ctx = nullptr;
};

TEST_F(PaperSyncTest, FitScaleIsTheSmallerRatioOfTheTwoPapers) {
  // 1025: the default fit paper, A4 in this region (the job-type module
  // takes the small paper). Letter onto A4: the width gives the smaller ratio.
  setUp(1025, 0, 0);
  ItemSyncPaperItems(ctx, 1);
  ASSERT_GT(raw(kSrcWidth), 0);
  const int64_t byWidth = raw(kDstWidth) * 100 / raw(kSrcWidth);
  const int64_t byLength = raw(kDstLength) * 100 / raw(kSrcLength);
  EXPECT_LT(byWidth, byLength);
  EXPECT_EQ(raw(kScaleH), byWidth);
  EXPECT_EQ(raw(kScaleV), byWidth);
  EXPECT_EQ(raw(kScaleH), 97);

  // Free scaling to fit the page (type 2) onto A4 itself: the same ratio.
  setUp(9, 1, 2);
  ItemSyncPaperItems(ctx, 1);
  EXPECT_EQ(raw(kScaleH), 97);
  EXPECT_EQ(raw(kScaleV), 97);
}

TEST_F(PaperSyncTest, SameAsSourceResetsTheScaleUnlessScaledFreely) {
  struct Case {
    int32_t out;
    int selectScale, scaleType;
    int64_t scale;
  };
  const Case cases[] = {
      {1024, 0, 0, 100},  // same as the source: 100 %
      {1024, 1, 2, 100},  // fit-to-page scaling of the source itself
      {1024, 1, 1, 55},   // a free scale stays
      {9, 0, 0, 55},      // another output paper without fit: untouched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.out << " " << c.selectScale << " " << c.scaleType);
    setUp(c.out, c.selectScale, c.scaleType);
    ItemSyncPaperItems(ctx, 1);
    EXPECT_EQ(raw(kScaleH), c.scale);
    EXPECT_EQ(raw(kScaleV), c.scale);
  }
}

TEST_F(PaperSyncTest, SourceWithoutSizeLeavesTheScale) {
  // A paper the model does not describe keeps the source items; with a zero
  // width or length the ratio would be -1, stored as 65535.
  for (WORD zeroed : {kSrcWidth, kSrcLength}) {
    setUp(1025, 0, 0);
    ItemSetRaw(ctx, kPaperSyncPaperSize, 70);
    ItemSetRaw(ctx, kSrcWidth, 5000);
    ItemSetRaw(ctx, kSrcLength, 7000);
    ItemSetRaw(ctx, zeroed, 0);
    ItemSyncPaperItems(ctx, 1);
    EXPECT_EQ(raw(zeroed), 0) << "the paper is not described: the source items stay";
    EXPECT_EQ(raw(kScaleH), 55);
    EXPECT_EQ(raw(kScaleV), 55);
  }
}

TEST_F(PaperSyncTest, CustomPapersLoadTheirSlot) {
  zelt::test::SeedCustomSize(ctx, 2, 3000, 4000, 1);
  zelt::test::SeedCustomSize(ctx, 6, 5000, 6000, 1);
  struct Case {
    WORD kind;
    WORD item;
    int32_t paper;
    int64_t width, length;  // 0: nothing loaded
  };
  const Case cases[] = {
      {3, kPaperSyncPaperSize, 386, 3000, 4000}, {4, kOutPaperSize, 390, 5000, 6000}, {3, kPaperSyncPaperSize, 383, 0, 0},
      {3, kPaperSyncPaperSize, 394, 0, 0},       {4, kPaperSyncPaperSize, 386, 0, 0},           {2, kPaperSyncPaperSize, 386, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " paper " << c.paper);
    ItemSetRaw(ctx, kFreeSizeWidth, 0);
    ItemSetRaw(ctx, kFreeSizeLength, 0);
    ItemSetRaw(ctx, kOutPaperSize, 9);
    ItemSetRaw(ctx, c.item, static_cast<uint64_t>(c.paper));
    zelt::test::StepLogClear();
    ItemSyncPaperItems(ctx, c.kind);
    EXPECT_EQ(std::string(zelt::test::StepLogText()) == "UlistLoadCustomSizeByIndex", c.width != 0);
    EXPECT_EQ(raw(kFreeSizeWidth), c.width);
    EXPECT_EQ(raw(kFreeSizeLength), c.length);
  }
  ItemSyncPaperItems(nullptr, 1);  // no context: nothing
}

}  // namespace
