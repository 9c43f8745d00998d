// Numbers written into PJL lines: a setting's value scaled by the model's
// multiplier and divisor, and for margins also by the device resolution over
// 1200 dpi. The job header and the exclusion lines share these, so one
// setting prints alike in both.
//
// A zero divisor or a zero resolution means no scaling by that factor (a
// six-number "NumericValue" leaves the divisor 0). Arithmetic is signed and
// wide enough that no factor of 16 or 32 bits can overflow it; it truncates
// toward zero; the answer is the low 32 bits taken as signed.
#pragma once

#include <cstddef>
#include <cstdint>

// value × multiplier / divisor.
int32_t PjlScaleNumber(int32_t value, uint32_t multiplier, uint32_t divisor);

// value × multiplier × resolution / (divisor × 1200): a setting in 1200-dpi
// dots written at the device's resolution. Divisor 0 drops multiplier and
// divisor, resolution 0 drops resolution and 1200.
int32_t PjlScaleToResolution(int32_t value, uint32_t multiplier, uint32_t divisor, int32_t resolution);

// The inverse: value × divisor × 1200 / (multiplier × resolution), with the
// same rule for zeros (multiplier 0 drops multiplier and divisor).
int32_t PjlScaleFromResolution(int32_t value, uint32_t multiplier, uint32_t divisor, int32_t resolution);

// The signed decimal text of `value`.
//   out  out: at least 12 bytes, terminated
// Returns the length of the text.
size_t PjlFormatNumber(int32_t value, char* out);
