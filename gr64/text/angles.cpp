/*
 * Computes integer angles and lengths without keeping state. Sine and cosine fold an angle into
 * one quadrant of a shared table; the arc tangent reduces a vector to a ratio of at most 1 and
 * bisects a tangent table.
 */
#include "text/angles.h"

#include <cmath>

#include "zplat/zplat.h"

namespace {
#include "text/angle_tables.inc"

// Odd quadrants read the table backwards, and quadrants 2 and 3 negate: 210 degrees is q = 2, r =
// 30, giving -table[30].
int32_t sineOf(int64_t q, int64_t r) {
  int32_t v = kGrSineTable[(q & 1) ? 90 - r : r];
  return (q & 2) ? -v : v;
}
}  // namespace

int32_t GrIntSin(int32_t degrees) {
  int64_t n = degrees % 360;
  if (n < 0) n += 360;
  return sineOf(n / 90, n % 90);
}

int32_t GrIntCos(int32_t degrees) {
  int64_t n = degrees % 360;
  if (n < 0) n += 360;
  return sineOf(n / 90 + 1, n % 90);
}

int32_t GrTanSearch(int32_t t) {
  // Invariant: table[lo] < t (or lo = 0), table[hi] >= t (or hi = 450).
  int32_t lo = 0, hi = 450;
  if (kGrTangentTable[0] >= t) return 0;
  while (hi - lo > 1) {
    int32_t mid = (lo + hi) / 2;
    if (kGrTangentTable[mid] < t)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

int32_t GrIntAtan2(int16_t x16, int16_t y16) {
  int32_t x = x16, y = y16;
  // Answering the axes first keeps both legs nonzero for the divisions below.
  if (y == 0) return x < 0 ? 180 : 0;
  if (x == 0) return y < 0 ? -90 : 90;
  int32_t base, a, o;
  if (x > 0 && y > 0) {
    base = 0, a = x, o = y;
  } else if (x < 0 && y > 0) {
    base = 90, a = y, o = -x;
  } else if (x > 0) {
    base = -90, a = -y, o = x;
  } else {
    base = -180, a = -x, o = -y;
  }
  if (a == o) return base + 45;
  // Scaling up keeps small legs precise; a leg of 32,768 cannot be scaled
  // and would otherwise turn into 0.
  int32_t k = 32767 / a < 32767 / o ? 32767 / a : 32767 / o;
  if (k < 1) k = 1;
  a *= k;
  o *= k;
  int32_t smaller = a < o ? a : o, larger = a < o ? o : a;
  int32_t m = GrTanSearch(MulDiv(smaller, 32767, larger));
  // m counts tenths of a degree; when o is longer the complement is taken, so m = 200 gives 70.
  return a >= o ? base + (m + 5) / 10 : base + (900 - m + 5) / 10;
}

int64_t GrIntHypot(int64_t a, int64_t b) {
  // |a|, |b| up to 2^31 keep the sum of squares inside 64 bits unsigned.
  uint64_t ua = a < 0 ? uint64_t(0) - uint64_t(a) : uint64_t(a);
  uint64_t ub = b < 0 ? uint64_t(0) - uint64_t(b) : uint64_t(b);
  if (ua == 0) return int64_t(ub);
  if (ub == 0) return int64_t(ua);
  const uint64_t limit = uint64_t(1) << 31;
  if (ua > limit || ub > limit) return INT64_MAX;
  uint64_t s = ua * ua + ub * ub;
  // The floating root is only a first guess; the loops step it to the exact ceiling, so s = 2
  // gives 2.
  auto r = uint64_t(std::sqrt(static_cast<long double>(s)));
  while (r * r < s) ++r;
  while (r > 0 && (r - 1) * (r - 1) >= s) --r;
  return int64_t(r);
}

int32_t GrScaleFloat(float f, int32_t n) {
  float v = f * static_cast<float>(n);
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}
