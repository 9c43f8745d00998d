// The integer angle and length routines: the tables' known values, the
// quadrants of the arc tangent, the exact root and the saturating scale.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text/angles.h"

TEST(Angles, SineAndCosineFromTheTable) {
  const std::pair<int, int> sines[] = {{0, 0},    {1, 286},    {2, 572},    {30, 8192},  {45, 11585},
                                       {60, 14189}, {90, 16384}, {120, 14189}, {180, 0},   {210, -8192},
                                       {270, -16384}, {359, -286}, {360, 0},  {450, 16384}, {-90, -16384}};
  for (auto [deg, v] : sines) EXPECT_EQ(GrIntSin(deg), v) << deg;
  EXPECT_EQ(GrIntCos(0), 16384);
  EXPECT_EQ(GrIntCos(90), 0);
  EXPECT_EQ(GrIntCos(60), 8192);
  EXPECT_EQ(GrIntCos(180), -16384);
  EXPECT_EQ(GrIntCos(300), 8192);
  // Every whole degree within one of the true value.
  for (int d = 0; d < 720; ++d) {
    EXPECT_NEAR(GrIntSin(d), std::sin(d * M_PI / 180) * 16384, 1.0) << d;
    EXPECT_NEAR(GrIntCos(d), std::cos(d * M_PI / 180) * 16384, 1.0) << d;
  }
}

TEST(Angles, ArcTangentQuadrants) {
  struct Case {
    int x, y, degrees;
  } cases[] = {{1, 1, 45},     {-1, -1, -135}, {0, -5, -90},   {-3, 0, 180},   {5, 0, 0},      {0, 0, 0},
               {0, 7, 90},     {1000, 577, 30}, {-577, 1000, 120}, {577, -1000, -60}, {-1000, -577, -150},
               {5000, 0, 0},   {-32768, 1, 180}, {1, -32768, -90}, {-32768, -32768, -135}, {32767, 1, 0}};
  for (const auto& c : cases) EXPECT_EQ(GrIntAtan2(int16_t(c.x), int16_t(c.y)), c.degrees) << c.x << "," << c.y;
  // The table search: the largest index whose value is below t.
  EXPECT_EQ(GrTanSearch(0), 0);
  EXPECT_EQ(GrTanSearch(1), 0);
  EXPECT_EQ(GrTanSearch(18918), 299);
  EXPECT_EQ(GrTanSearch(18919), 300);
  EXPECT_EQ(GrTanSearch(40000), 449);
  // Every whole angle comes back from its own vector, to within a degree.
  for (int d = -179; d <= 180; ++d) {
    auto x = int16_t(std::lround(std::cos(d * M_PI / 180) * 10000));
    auto y = int16_t(std::lround(std::sin(d * M_PI / 180) * 10000));
    EXPECT_NEAR(GrIntAtan2(x, y), d, 1) << d;
  }
}

TEST(Angles, HypotIsTheExactCeilingRoot) {
  EXPECT_EQ(GrIntHypot(3, 4), 5);
  EXPECT_EQ(GrIntHypot(1, 1), 2);
  EXPECT_EQ(GrIntHypot(0, -7), 7);
  EXPECT_EQ(GrIntHypot(-9, 0), 9);
  EXPECT_EQ(GrIntHypot(0, 0), 0);
  EXPECT_EQ(GrIntHypot(46341, 46341), 65537);  // squares past 2^31, the sum past 2^32
  const int64_t big = 2147483647;
  int64_t r = GrIntHypot(big, big);
  EXPECT_GE(__int128(r) * r, __int128(big) * big * 2);
  EXPECT_LT(__int128(r - 1) * (r - 1), __int128(big) * big * 2);
  EXPECT_EQ(GrIntHypot(INT32_MIN, INT32_MIN), 3037000500);
}

TEST(Angles, ScaleFloatTruncatesAndSaturates) {
  EXPECT_EQ(GrScaleFloat(1.5f, 5000), 7500);
  EXPECT_EQ(GrScaleFloat(-0.99999f, 1), 0);
  EXPECT_EQ(GrScaleFloat(0.7071f, 5000), 3535);
  EXPECT_EQ(GrScaleFloat(1e6f, 5000), INT32_MAX);
  EXPECT_EQ(GrScaleFloat(-1e6f, 5000), INT32_MIN);
  EXPECT_EQ(GrScaleFloat(std::numeric_limits<float>::infinity(), 1), INT32_MAX);
  EXPECT_EQ(GrScaleFloat(std::numeric_limits<float>::quiet_NaN(), 5000), 0);
}
