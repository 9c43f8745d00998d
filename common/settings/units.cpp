// Lengths between dots and the two display units, and their decimal text.
// The conversions split a * c / b into c * (a / b) + c * (a % b) / b so the
// product stays inside 32 bits; every division truncates.
#include "settings/units.h"

#include "settings/context.h"
#include "settings/item_predicates.h"
#include "zplat/fmt.h"

DWORD ItemDotsToTenthMm(DWORD dots, DWORD dpi) {
  if (dpi == 0) return 0;
  return (dots / dpi) * 254 + ((dots % dpi) * 254) / dpi;
}

DWORD ItemDotsToHundredthInch(DWORD dots, DWORD dpi) {
  DWORD per = dpi / 100;
  return per ? dots / per : 0;
}

DWORD ItemDotsFromTenthMm(DWORD tenthMm, DWORD dpi) {
  if (dpi == 0) return 0;
  return dpi * (tenthMm / 254) + (dpi * (tenthMm % 254)) / 254;
}

DWORD ItemDotsFromHundredthInch(DWORD hundredthInch, DWORD dpi) { return hundredthInch * (dpi / 100); }

DWORD ItemMulDiv(DWORD a, DWORD b, DWORD c) {
  if (b == 0 || c == 0) return 0;
  return c * (a / b) + (c * (a % b)) / b;
}

DWORD ItemDisplayToDots(unsigned unitCode, DWORD value, DWORD dpi) {
  bool metric = unitCode & kUnitTenthMm;
  if (!metric && !(unitCode & kUnitHundredthInch)) return 0;
  DWORD n = metric ? ItemDotsFromTenthMm(value, kBaseDpi) : ItemDotsFromHundredthInch(value, kBaseDpi);
  // Down to an even base count that shows as no more than the value.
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
  bool metric = unitCode & kUnitTenthMm;
  if (!metric && !(unitCode & kUnitHundredthInch)) return 0;
  DWORD c = ItemMulDiv(dots, dpi, kBaseDpi);
  DWORD i = metric ? ItemDotsToTenthMm(c, kBaseDpi) : ItemDotsToHundredthInch(c, kBaseDpi);
  // Up to the smallest display value whose base dots reach c.
  while (i < 0xFFFFFFFFu) {
    DWORD forward = metric ? ItemDotsFromTenthMm(i, kBaseDpi) : ItemDotsFromHundredthInch(i, kBaseDpi);
    if (forward >= c) break;
    ++i;
  }
  return i;
}

int ItemIsMetricUnit(DrvContext* ctx) { return ItemGetRaw(ctx, 171, nullptr) == 0 ? 1 : 0; }  // rdmDspUnit

int32_t ItemGetInDisplayUnits(DrvContext* ctx, WORD id, int32_t dots) {
  if (id != 0) dots = static_cast<int32_t>(ItemGet(ctx, id, nullptr));
  unsigned code = ItemIsMetricUnit(ctx) ? kUnitTenthMm : kUnitHundredthInch;
  DWORD magnitude = dots < 0 ? 0u - static_cast<DWORD>(dots) : static_cast<DWORD>(dots);
  DWORD shown = ItemDotsToDisplay(code, magnitude, kBaseDpi);
  return dots < 0 ? -static_cast<int32_t>(shown) : static_cast<int32_t>(shown);
}

int32_t ItemSetFromDisplayUnits(DrvContext* ctx, WORD id, int32_t value) {
  unsigned code = ItemIsMetricUnit(ctx) ? kUnitTenthMm : kUnitHundredthInch;
  DWORD magnitude = value < 0 ? 0u - static_cast<DWORD>(value) : static_cast<DWORD>(value);
  DWORD n = ItemDisplayToDots(code, magnitude, kBaseDpi);
  int32_t dots = value < 0 ? -static_cast<int32_t>(n) : static_cast<int32_t>(n);
  if (id != 0) ItemSet(ctx, id, static_cast<uint32_t>(dots));
  return dots;
}

void ItemFormatDecimal(WCHAR* buffer, size_t capacity, DWORD scale, int32_t value, DrvContext* ctx) {
  if (!buffer || capacity == 0) return;
  bool minus = false;
  int64_t v = value;
  if (CtxGetSignedAdjustControl(ctx) != 0 && v < 0) {
    minus = true;
    v = -v;
  }
  int decimals = 0;
  for (DWORD s = scale; s > 1; s /= 10) ++decimals;
  size_t at = 0;
  if (minus && capacity > 1) buffer[at++] = u'-';
  WCHAR* out = buffer + at;
  size_t room = capacity - at;
  // Without a minus the value is shown as the callers pass it (they pass no
  // negative value then): the fraction as an unsigned number.
  switch (decimals) {
    case 1:
      swprintf(out, room, u"%lld.%01u", v / 10, static_cast<uint32_t>(v % 10));
      break;
    case 2:
      swprintf(out, room, u"%lld.%02u", v / 100, static_cast<uint32_t>(v % 100));
      break;
    case 3:
      swprintf(out, room, u"%lld.%03u", v / 1000, static_cast<uint32_t>(v % 1000));
      break;
    case 4:
      swprintf(out, room, u"%lld.%04u", v / 10000, static_cast<uint32_t>(v % 10000));
      break;
    default:
      swprintf(out, room, u"%lld", v);
      break;
  }
  if (ItemUsesDecimalComma(ctx)) ItemToDecimalComma(out);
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
