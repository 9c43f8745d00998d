// The build switches, feature bits and fixed tables of this build, and the
// model flags of a context.
#include <gtest/gtest.h>

#include "hand_context.h"
#include "settings/ctx_services.h"

namespace {

TEST(BuildSwitches, SwitchesZeroToFiveAreOn) {
  const struct {
    WORD sw;
    int on;
  } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 0}, {7, 0}, {0xFFFF, 0}};
  for (const auto& c : cases) EXPECT_EQ(TblIsSwitchOn(nullptr, c.sw, nullptr), c.on) << c.sw;
}

TEST(BuildSwitches, FeatureBitsMatchThisBuild) {
  const unsigned on[] = {7,  8,  10, 11, 12, 13, 14, 15, 16, 20, 23, 64, 70, 72, 73, 74, 77, 80, 88,
                         96, 98, 113, 118, 120, 121, 122, 125};
  const unsigned off[] = {0, 1, 2, 3, 4, 6, 9, 17, 18, 29, 31, 32, 63, 65, 71, 75, 79, 97, 112, 119, 123, 127,
                          128, 1000};
  for (unsigned b : on) EXPECT_EQ(TblIsFeatureBit(b), 1) << b;
  for (unsigned b : off) EXPECT_EQ(TblIsFeatureBit(b), 0) << b;
  int count = 0;
  for (unsigned b = 0; b < 128; ++b) count += TblIsFeatureBit(b);
  EXPECT_EQ(count, 11 + 30);  // eleven below 64, thirty from 64 on
  EXPECT_EQ(TblHasFeature15(), 1);
}

TEST(BuildSwitches, FixedTables) {
  EXPECT_EQ(TblUserCodeStoreOn(), 0);
  EXPECT_EQ(TblCommonFeaturesOn(), 1);
  EXPECT_EQ(TblFixedSwitchOn(), 0);
  const int expected[] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0};  // indexes 0-9
  for (int i = 0; i < 10; ++i) EXPECT_EQ(TblFixedFeatureOn(i), expected[i]) << i;
  EXPECT_EQ(TblFixedFeatureOn(-1), 0);
}

TEST(BuildSwitches, ModelFlagsAnswerAnyBitOfTheMask) {
  zelt::test::HandContext hc;
  hc.work().modelFlags = 0x5;
  EXPECT_EQ(CtxHasModelFlag(hc.ctx, 0x1), 1);
  EXPECT_EQ(CtxHasModelFlag(hc.ctx, 0x6), 1);
  EXPECT_EQ(CtxHasModelFlag(hc.ctx, 0x2), 0);
  EXPECT_EQ(CtxHasModelFlag(hc.ctx, 0), 0);
  EXPECT_EQ(CtxHasModelFlag(nullptr, 0x1), 0);
}

TEST(BuildSwitches, CustomFunctionOutsideItsRangeIsZero) {
  for (WORD id : {0, 1503, 1536, 10005}) EXPECT_EQ(ItemGetCustomFunc(nullptr, id), 0u) << id;
}

}  // namespace
