// The judges as the full sample's rules read them, worked out by hand from
// models/zelt-full.zmd:
//   Judge 21 Tray1Selected: ZLD_dmDefaultSource == DMDEFAULTSOURCE_1
//   Judge 22 Tray1Missing:  ZLD_SameSizeTray1 == 0
//   Judge 23 Tray1Mismatch: Tray1Selected && Tray1Missing
//     (DMDEFAULTSOURCE_1's exclusion judge; FixFeed's first step, AutoTray,
//     selects DMDEFAULTSOURCE_7; FeedWarnings' first alert)
//   Judge 28 ResolutionTooHigh: ZLD_ResolutionOverCheck == 0
//     (RDMDSTRESOLUTIONW_1200's exclusion judge)
//   A4 at 1200 dpi, portrait: "198 198 9525 13635 9921 14031".
#include <gtest/gtest.h>

#include "model/model_queries.h"
#include "model/rules.h"
#include "model_context.h"
#include "settings/item.h"
#include "settings/name_tables.h"

namespace {

using zelt::test::ModelContextTest;

enum : WORD {
  kJudgesFullSampleOrientation = 7,
  kJudgesFullSamplePaperSize = 8,
  kJudgesFullSampleDefaultSource = 13,
  kJudgesFullSamplePrintQuality = 14,
  kResolution = 38,
  kJudgesFullSampleOutPaperSize = 46,
  kJudgesFullSampleTray1Paper = 10175,
  kJudgesFullSampleResolutionLockBit = 10425,
  kJudgesFullSampleLockedResolution = 10434,
};

WORD valueId(const char* name) {
  const ValueNameDef* row = TblFindValueNameByName(name);
  return row ? static_cast<WORD>(row->valueId) : 0;
}

class FullSampleJudges : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    ItemSetRaw(ctx, kJudgesFullSampleOrientation, 1);
    ItemSetRaw(ctx, kJudgesFullSamplePaperSize, 9);      // A4
    ItemSetRaw(ctx, kJudgesFullSampleOutPaperSize, 9);   // printed on A4: P is 9
    ItemSetRaw(ctx, kJudgesFullSampleDefaultSource, 1);  // tray 1
  }
  int64_t raw(WORD id) { return static_cast<int64_t>(ItemGetRaw(ctx, id, nullptr)); }
  DrvContext* ctx = nullptr;
};

TEST_F(FullSampleJudges, SameSizeTray1DecidesTheTrayRules) {
  const OptionNode* source = MdlFindOptionNode(kJudgesFullSampleDefaultSource, ctx);
  ASSERT_NE(source, nullptr);
  const WORD tray1 = valueId("DMDEFAULTSOURCE_1");
  const WORD message = CtxFindMessageByName(ctx, "ZLD_Tray1PaperMessage")->id;
  // Tray 1 holds A4: ZLD_SameSizeTray1 is 1, Tray1Missing 0, no mismatch.
  ItemSetRaw(ctx, kJudgesFullSampleTray1Paper, 9);
  EXPECT_EQ(RuleIsExcluded(source, tray1, ctx), 0);
  EXPECT_NE(RuleFindFeatureAlert(source, ctx), message);
  EXPECT_EQ(RuleRunNodeTransact(source, ctx), 0);
  EXPECT_EQ(raw(kJudgesFullSampleDefaultSource), 1) << "FixFeed did not fire";
  // Tray 1 holds A3: the mismatch excludes tray 1, alerts, and FixFeed
  // turns to automatic selection.
  ItemSetRaw(ctx, kJudgesFullSampleTray1Paper, 8);
  EXPECT_EQ(RuleIsExcluded(source, tray1, ctx), 1);
  EXPECT_EQ(RuleFindFeatureAlert(source, ctx), message);
  EXPECT_EQ(RuleRunNodeTransact(source, ctx), 0);
  EXPECT_EQ(raw(kJudgesFullSampleDefaultSource), 7);
}

TEST_F(FullSampleJudges, ResolutionOverCheckAppliesTheLockAndRecomputesThePaper) {
  const OptionNode* resolution = MdlFindOptionNode(kResolution, ctx);
  ASSERT_NE(resolution, nullptr);
  const WORD dpi1200 = valueId("RDMDSTRESOLUTIONW_1200");
  // Locked at code 4 (1200 dpi); the job asks 600.
  ItemSetRaw(ctx, kJudgesFullSampleResolutionLockBit, 1);
  ItemSetRaw(ctx, kJudgesFullSampleLockedResolution, 4);
  ItemSetRaw(ctx, kResolution, 600);
  ItemSetRaw(ctx, kJudgesFullSamplePrintQuality, 600);
  // Reading ZLD_ResolutionOverCheck (mode 1) writes the locked 1200 into R
  // and recomputes the paper items at 1200; A4 at 1200 fits the limits, so
  // there is no limit: the check is 1 and ResolutionTooHigh does not hold.
  EXPECT_EQ(RuleIsExcluded(resolution, dpi1200, ctx), 0);
  EXPECT_EQ(raw(kResolution), 1200);
  EXPECT_EQ(raw(kJudgesFullSamplePrintQuality), 1200);
  const int64_t source[] = {14031, 9921, 13635, 9525, 198, 198};
  for (WORD i = 0; i < 6; ++i) EXPECT_EQ(raw(static_cast<WORD>(40 + i)), source[i]) << 40 + i;
  const int64_t output[] = {14031, 9921, 13635, 9525, 198, 198};
  for (WORD i = 0; i < 6; ++i) EXPECT_EQ(raw(static_cast<WORD>(47 + i)), output[i]) << 47 + i;
  // Without the lock R stays as the job set it, and the items follow it.
  ItemSetRaw(ctx, kJudgesFullSampleResolutionLockBit, 0);
  ItemSetRaw(ctx, kResolution, 600);
  EXPECT_EQ(RuleIsExcluded(resolution, dpi1200, ctx), 0);
  EXPECT_EQ(raw(kResolution), 600);
  EXPECT_EQ(raw(40), 7016);
  EXPECT_EQ(raw(41), 4961);
}

}  // namespace
