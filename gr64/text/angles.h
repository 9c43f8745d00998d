// Integer angles and lengths for text metrics: sine and cosine in degrees
// (x 16384), a whole-degree arc tangent from a tangent table (x 32767), an
// exact integer hypotenuse and a saturating float scaling. The tables come
// from tools/gen_angles (angle_tables.inc).
#pragma once

#include <cstdint>

// sin(degrees) x 16384 from the 91-value table; any whole number of
// degrees (negative ones count from 360).
int32_t GrIntSin(int32_t degrees);
// cos(degrees) x 16384: the sine of degrees + 90.
int32_t GrIntCos(int32_t degrees);

// The angle of (x, y) in whole degrees, -180..180: 0 along +x, 90 along +y.
// A leg of 32,768 (x or y = -32,768) keeps its precision instead of
// scaling to nothing.
int32_t GrIntAtan2(int16_t x, int16_t y);

// The largest index below 450 whose tangent-table value is below `t`, 0
// when none is (bisection).
int32_t GrTanSearch(int32_t t);

// The smallest r with r x r >= a x a + b x b, in 64 bits (|a| or |b| when
// the other is 0).
int64_t GrIntHypot(int64_t a, int64_t b);

// (int)(f x (float)n), truncated towards zero; saturates at the ends of the
// 32-bit range; NaN gives 0.
int32_t GrScaleFloat(float f, int32_t n);
