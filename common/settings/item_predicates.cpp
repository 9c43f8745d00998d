// Integer scaling and the display-language test shared by the settings code.
#include "settings/item_predicates.h"

#include <cstdint>

#include "settings/context.h"

int32_t CalcMulDivChecked(int32_t a, int32_t b, int32_t c, int* error) {
  if (error) *error = 0;
  if (c == 0) {
    if (error) *error = 1;
    return -1;
  }
  // |a * b| <= 2^62 fits; so does the quotient before it is clamped.
  int64_t q = int64_t(a) * int64_t(b) / int64_t(c);
  if (q > INT32_MAX || q < INT32_MIN) {
    if (error) *error = 1;
    return q > 0 ? INT32_MAX : INT32_MIN;
  }
  return static_cast<int32_t>(q);
}

int32_t CalcMulDiv(int32_t a, int32_t b, int32_t c) { return CalcMulDivChecked(a, b, c, nullptr); }

int ItemUsesDecimalComma(DrvContext* ctx) {
  uint64_t language = ItemGetRaw(ctx, 169, nullptr);  // rdmLanguageID
  return language >= 2 && language <= 15 ? 1 : 0;
}
