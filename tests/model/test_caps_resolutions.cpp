// The resolution codes by dpi, over the resolution table (codes in table
// order: 6 200, 1 300, 2 400, 3 600, 4 1200, 5 2400, 17-19 600, 33 150,
// 34-35 300, 36 600, 37 1200, 20-23 600).
#include <gtest/gtest.h>

#include "model/caps_resolutions.h"

namespace {

TEST(CapsResolutions, CodesByDpiInTableOrder) {
  EXPECT_EQ(CapsGetResolutionCode(600), 3);
  EXPECT_EQ(CapsGetResolutionCode(150), 33);
  EXPECT_EQ(CapsGetResolutionCode(123), 0);
  const WORD chain[] = {3, 17, 18, 19, 36, 20, 21, 22, 23, 0};
  for (size_t i = 0; i + 1 < sizeof chain / sizeof chain[0]; ++i)
    EXPECT_EQ(CapsGetNextResolutionCode(600, chain[i]), chain[i + 1]) << chain[i];
  EXPECT_EQ(CapsGetNextResolutionCode(1200, 4), 37);
  EXPECT_EQ(CapsGetNextResolutionCode(600, 7), 0);   // a code without a row
  EXPECT_EQ(CapsGetNextResolutionCode(600, 0), 0);
  EXPECT_EQ(CapsFindResolutionCodeXY(300, 300), 1);
  EXPECT_EQ(CapsFindResolutionCodeXY(300, 0), 0);
  EXPECT_EQ(CapsFindResolutionCodeXY(300, 600), 0);
}

}  // namespace
