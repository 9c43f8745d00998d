// The fixed-point reader of the number edits.
#include "number_parse.h"

namespace {

// Beyond this the value is out of 32 bits whatever follows; the
// accumulator stops growing, so it cannot overflow 64 bits either.
constexpr int64_t kPastRange = int64_t{1} << 40;

bool isDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

}  // namespace

int CtlScaleDecimals(DWORD scale) {
  int decimals = 0;
  for (DWORD s = scale; s > 1; s /= 10) ++decimals;
  return decimals;
}

int CtlParseNumberWith(const WCHAR* text, DWORD scale, WCHAR separator) {
  return CtlParseNumberChecked(text, scale, separator, nullptr);
}

int CtlParseNumberChecked(const WCHAR* text, DWORD scale, WCHAR separator, int* outOfRange) {
  if (outOfRange) *outOfRange = 0;
  if (!text) return 0;
  const int decimals = CtlScaleDecimals(scale);
  int64_t sign = 1;
  const WCHAR* p = text;
  while (*p && !isDigit(*p)) {
    if (*p == u'-') sign = -1;
    ++p;
  }
  if (!*p) return 0;
  int64_t value = 0;
  auto take = [&](WCHAR digit) {
    if (value < kPastRange) value = value * 10 + (digit - u'0');
  };
  for (; isDigit(*p); ++p) take(*p);
  int read = 0;
  if (*p == separator) {
    for (++p; isDigit(*p); ++p)
      if (read < decimals) take(*p), ++read;
  }
  for (; read < decimals; ++read)
    if (value < kPastRange) value *= 10;
  if (value > INT32_MAX) {
    if (outOfRange) *outOfRange = 1;
    return 0;
  }
  return static_cast<int>(value * sign);
}
