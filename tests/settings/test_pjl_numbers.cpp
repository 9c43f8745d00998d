// Scaled numbers shared by the job header and the exclusion lines.
#include <gtest/gtest.h>

#include <climits>

#include "settings/pjl_numbers.h"

namespace {

TEST(PjlNumbers, ZeroFactorsDoNotScaleAndNothingOverflows) {
  EXPECT_EQ(PjlScaleNumber(250, 1, 10), 25);
  EXPECT_EQ(PjlScaleNumber(250, 7, 0), 250);  // divisor 0: no scaling
  EXPECT_EQ(PjlScaleNumber(-7, 1, 2), -3);    // toward zero
  // 2^31 - 1 times 65,535 does not overflow; the low 32 bits come back.
  EXPECT_EQ(PjlScaleNumber(INT_MAX, 65535, 1), static_cast<int32_t>(static_cast<uint32_t>(int64_t{INT_MAX} * 65535)));
  EXPECT_EQ(PjlScaleToResolution(100, 3, 2, 600), 75);
  EXPECT_EQ(PjlScaleToResolution(100, 3, 0, 600), 50);   // divisor 0: the resolution alone
  EXPECT_EQ(PjlScaleToResolution(100, 3, 2, 0), 150);    // resolution 0: the factors alone
  EXPECT_EQ(PjlScaleToResolution(100, 3, 0, 0), 100);
  EXPECT_EQ(PjlScaleToResolution(INT_MIN, 65535, 1, INT_MAX),
            static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(
                static_cast<__int128>(INT_MIN) * 65535 * INT_MAX / 1200))));
  EXPECT_EQ(PjlScaleFromResolution(75, 3, 2, 600), 100);
  EXPECT_EQ(PjlScaleFromResolution(150, 3, 2, 0), 100);
  EXPECT_EQ(PjlScaleFromResolution(150, 0, 2, 600), 300);  // multiplier 0: the resolution alone
  char text[12];
  EXPECT_EQ(PjlFormatNumber(INT_MIN, text), 11u);
  EXPECT_STREQ(text, "-2147483648");
}

}  // namespace
