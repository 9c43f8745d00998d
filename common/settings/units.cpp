// Lengths between dots and the two display units, and their decimal text.
//
// Each conversion is a product-then-quotient a * c / b, every division
// truncating. The split form c * (a / b) + c * (a % b) / b gives exactly
// floor(a * c / b) while its products fit 32 bits; computing the quotient in
// 64 bits gives that same result everywhere, and a result beyond 32 bits
// saturates instead of wrapping into a small, plausible-looking length.
#include "settings/units.h"

#include <climits>

#include "features/fm_size_range.h"
#include "model/model_numeric.h"
#include "settings/context.h"
#include "settings/item_predicates.h"
#include "zplat/fmt.h"

namespace {

constexpr DWORD kTenthMmPerInch = 254;

DWORD saturate(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(v); }

int32_t saturateSigned(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// |v| without overflowing at INT32_MIN.
DWORD magnitude(int32_t v) { return v < 0 ? 0u - static_cast<DWORD>(v) : static_cast<DWORD>(v); }

// sign * m as a 32-bit length, saturated.
int32_t withSign(bool negative, DWORD m) {
  int64_t v = static_cast<int64_t>(m);
  return saturateSigned(negative ? -v : v);
}

bool isMetricCode(unsigned code) { return (code & kUnitTenthMm) != 0; }
bool isKnownCode(unsigned code) { return (code & (kUnitTenthMm | kUnitHundredthInch)) != 0; }

}  // namespace

DWORD ItemDotsToTenthMm(DWORD dots, DWORD dpi) {
  if (dpi == 0) return 0;
  return saturate(static_cast<uint64_t>(dots) * kTenthMmPerInch / dpi);
}

DWORD ItemDotsToHundredthInch(DWORD dots, DWORD dpi) {
  // Below 100 dpi the divisor dpi / 100 is 0: no conversion.
  DWORD per = dpi / 100;
  return per ? dots / per : 0;
}

DWORD ItemDotsFromTenthMm(DWORD tenthMm, DWORD dpi) {
  if (dpi == 0) return 0;
  return saturate(static_cast<uint64_t>(dpi) * tenthMm / kTenthMmPerInch);
}

DWORD ItemDotsFromHundredthInch(DWORD hundredthInch, DWORD dpi) {
  return saturate(static_cast<uint64_t>(hundredthInch) * (dpi / 100));
}

DWORD ItemMulDiv(DWORD a, DWORD b, DWORD c) {
  if (b == 0 || c == 0) return 0;
  return saturate(static_cast<uint64_t>(a) * c / b);
}

int32_t ItemInchUnitsToTenthMm(int32_t value, int32_t unitsPerInch) {
  if (unitsPerInch == 0) return 0;
  // 64-bit division truncates toward zero like the split form.
  return saturateSigned(static_cast<int64_t>(value) * kTenthMmPerInch / unitsPerInch);
}

int32_t ItemTenthMmToInchUnits(int32_t value, int32_t unitsPerInch) {
  if (unitsPerInch == 0) return 0;
  return saturateSigned(static_cast<int64_t>(value) * unitsPerInch / static_cast<int64_t>(kTenthMmPerInch));
}

DWORD ItemDisplayToDots(unsigned unitCode, DWORD value, DWORD dpi) {
  if (!isKnownCode(unitCode)) return 0;
  bool metric = isMetricCode(unitCode);
  DWORD n = metric ? ItemDotsFromTenthMm(value, kBaseDpi) : ItemDotsFromHundredthInch(value, kBaseDpi);
  // Down to an even base count that shows as no more than the value; the
  // truncating forward conversion never overshoots, so this takes at most a
  // step or two.
  while (n > 0) {
    DWORD back = metric ? ItemDotsToTenthMm(n, kBaseDpi) : ItemDotsToHundredthInch(n, kBaseDpi);
    if (back > value || (n & 1))
      --n;
    else
      break;
  }
  return ItemMulDiv(n, kBaseDpi, dpi);
}

DWORD ItemDotsToDisplay(unsigned unitCode, DWORD dots, DWORD dpi) {
  if (!isKnownCode(unitCode)) return 0;
  uint64_t c = ItemMulDiv(dots, dpi, kBaseDpi);
  // The smallest display value i whose base dots reach c: the forward
  // conversion floor(i * 1200 / 254) (metric) or i * 12 (inch) is at least
  // the integer c exactly when i * 1200 >= c * 254 (or i * 12 >= c), so i is
  // a ceiling division. Counting i upwards until it got there, as a loop
  // would, wraps the 32-bit product near the top of the range and never
  // ends.
  uint64_t i = isMetricCode(unitCode) ? (c * kTenthMmPerInch + kBaseDpi - 1) / kBaseDpi
                                      : (c + kBaseDpi / 100 - 1) / (kBaseDpi / 100);
  return saturate(i);
}

int ItemIsMetricUnit(DrvContext* ctx) { return ItemGetRaw(ctx, 171, nullptr) == 0 ? 1 : 0; }  // rdmDspUnit

int32_t ItemGetInDisplayUnits(DrvContext* ctx, WORD id, int32_t dots) {
  if (id != 0) dots = static_cast<int32_t>(ItemGet(ctx, id, nullptr));
  unsigned code = ItemIsMetricUnit(ctx) ? kUnitTenthMm : kUnitHundredthInch;
  return withSign(dots < 0, ItemDotsToDisplay(code, magnitude(dots), kBaseDpi));
}

int32_t ItemSetFromDisplayUnits(DrvContext* ctx, WORD id, int32_t value) {
  unsigned code = ItemIsMetricUnit(ctx) ? kUnitTenthMm : kUnitHundredthInch;
  int32_t dots = withSign(value < 0, ItemDisplayToDots(code, magnitude(value), kBaseDpi));
  if (id != 0) ItemSet(ctx, id, static_cast<uint32_t>(dots));
  return dots;
}

namespace {

// The display-unit value of `dots`, moved one step inward when it converts
// back outside the limit: a maximum down, a minimum up.
int32_t limitInDisplayUnits(DrvContext* ctx, int32_t dots, bool isMaximum) {
  int32_t m = ItemGetInDisplayUnits(ctx, 0, dots);
  int32_t back = ItemSetFromDisplayUnits(ctx, 0, m);
  if (isMaximum && back > dots) --m;
  if (!isMaximum && back < dots) ++m;
  return m;
}

}  // namespace

int ItemGetFreeSizeLimits(DrvContext* ctx, WORD id, int32_t* minimum, int32_t* maximum) {
  unsigned minMember, maxMember;
  if (id == kItemFreeSizeWidth) {
    minMember = kMdlCustomMinWidth;
    maxMember = kMdlCustomMaxWidth;
  } else if (id == kItemFreeSizeLength) {
    minMember = kMdlCustomMinLength;
    maxMember = kMdlCustomMaxLength;
  } else {
    return 0;
  }
  if (!ctx || !ctx->model) return 0;
  const ModelRecord* model = ctx->model;
  // The members are 32-bit numbers in 8-byte cells.
  int32_t minDots = static_cast<int32_t>(static_cast<uint32_t>(MdlNumber(model, minMember)));
  int32_t maxDots = static_cast<int32_t>(static_cast<uint32_t>(MdlNumber(model, maxMember)));
  if (maximum) *maximum = limitInDisplayUnits(ctx, maxDots, true);
  if (minimum) *minimum = limitInDisplayUnits(ctx, minDots, false);
  return 1;
}

void ItemGetControlRange(DrvContext* ctx, const ControlDef* control, int32_t* minimum, int32_t* maximum) {
  if (!ctx || !control || !minimum || !maximum) return;
  int32_t maxDots = 0, minDots = 0;
  // The custom-size module's range is already inside the tray's limits.
  if (FmSizeGetControlRange(ctx, control, &maxDots, &minDots)) {
    *maximum = ItemGetInDisplayUnits(ctx, 0, maxDots);
    *minimum = ItemGetInDisplayUnits(ctx, 0, minDots);
    return;
  }
  if (MdlNodeNumericRange(control->node, &minDots, &maxDots)) {
    *maximum = limitInDisplayUnits(ctx, maxDots, true);
    *minimum = limitInDisplayUnits(ctx, minDots, false);
  }
}

size_t ItemFormatDecimal(WCHAR* buffer, size_t capacity, DWORD scale, int32_t value, DrvContext* ctx) {
  if (!buffer || capacity == 0) return 0;
  // The sign is written apart from the digits, so that the fraction is the
  // magnitude's and a negative value reads the same whether or not a
  // signed-adjustment control shows it. The magnitude of INT32_MIN needs 64
  // bits.
  bool minus = value < 0;
  uint64_t v = magnitude(value);
  int decimals = 0;
  for (DWORD s = scale; s > 1; s /= 10) ++decimals;
  size_t at = 0;
  if (minus) {
    if (capacity < 2) {
      // No room for anything but the terminator; a lone digit without its
      // minus would show another value.
      buffer[0] = 0;
      return 0;
    }
    buffer[at++] = u'-';
  }
  WCHAR* out = buffer + at;
  size_t room = capacity - at;
  switch (decimals) {
    case 1:
      swprintf(out, room, u"%llu.%01u", v / 10, static_cast<uint32_t>(v % 10));
      break;
    case 2:
      swprintf(out, room, u"%llu.%02u", v / 100, static_cast<uint32_t>(v % 100));
      break;
    case 3:
      swprintf(out, room, u"%llu.%03u", v / 1000, static_cast<uint32_t>(v % 1000));
      break;
    case 4:
      swprintf(out, room, u"%llu.%04u", v / 10000, static_cast<uint32_t>(v % 10000));
      break;
    default:
      swprintf(out, room, u"%llu", v);
      break;
  }
  if (ItemUsesDecimalComma(ctx)) ItemToDecimalComma(out);
  size_t n = 0;
  while (buffer[n]) ++n;
  return n;
}

void ItemToDecimalComma(WCHAR* text) {
  if (!text || !text[0]) return;
  size_t n = 0;
  while (text[n]) ++n;
  for (size_t i = n; i-- > 0;) {
    if (text[i] == u'(') break;
    if (text[i] == u'.') text[i] = u',';
  }
}
