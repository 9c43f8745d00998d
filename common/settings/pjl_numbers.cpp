// Scaled numbers of PJL lines.
#include "settings/pjl_numbers.h"

#include <cstdio>

namespace {

// 128 bits: a 32-bit value times two 32-bit factors cannot overflow it.
using Wide = __int128;

int32_t Low32(Wide v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

int32_t Scale(int32_t value, Wide numerator, Wide denominator) {
  if (denominator == 0) return value;
  return Low32(Wide{value} * numerator / denominator);
}

}  // namespace

int32_t PjlScaleNumber(int32_t value, uint32_t multiplier, uint32_t divisor) {
  return divisor ? Scale(value, multiplier, divisor) : value;
}

int32_t PjlScaleToResolution(int32_t value, uint32_t multiplier, uint32_t divisor, int32_t resolution) {
  Wide numerator = 1, denominator = 1;
  if (divisor) numerator *= multiplier, denominator *= divisor;
  if (resolution) numerator *= resolution, denominator *= 1200;
  return Scale(value, numerator, denominator);
}

int32_t PjlScaleFromResolution(int32_t value, uint32_t multiplier, uint32_t divisor, int32_t resolution) {
  Wide numerator = 1, denominator = 1;
  if (multiplier) numerator *= divisor, denominator *= multiplier;
  if (resolution) numerator *= 1200, denominator *= resolution;
  return Scale(value, numerator, denominator);
}

size_t PjlFormatNumber(int32_t value, char* out) {
  const int n = std::snprintf(out, 12, "%d", value);
  return n > 0 ? static_cast<size_t>(n) : 0;
}
