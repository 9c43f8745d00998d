// The acceptors the DEVMODE merge asks before it takes a public field: the
// model decides through the field's item; for a field the model does not
// describe, a fixed rule of the public DEVMODE's own codes (and the driver's
// listed extras) decides.
#include "settings/item.h"
#include "settings/public_model.h"
#include "settings/validation.h"
#include "settings/value_sets.h"

namespace {

enum : WORD {
  kItemOrientation = 7,
  kItemPaperSize = 8,
  kItemDefaultSource = 13,
  kItemPrintQuality = 14,
  kItemColor = 15,
  kItemDuplex = 16,
  kItemTTOption = 18,
  kItemICMMethod = 27,
  kItemICMIntent = 28,
  kItemMediaType = 29,
  kItemDitherType = 30,
};

// 1 and 0 from the model; -1 when the model does not describe the field.
int byModel(int answer) { return answer == 2 || answer == 3 ? -1 : answer; }

// A short public field is compared as the signed 16-bit value it holds.
int32_t shortField(int32_t value) { return static_cast<int16_t>(value); }

bool inRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

}  // namespace

int DmAcceptDefaultSource(DrvContext* ctx, int32_t value) {
  const int32_t v = shortField(value);
  const int r = byModel(ItemCheckValueSimple(kItemDefaultSource, v, ctx));
  if (r >= 0) return r;
  return inRange(v, 1, 15) || TblIsValueAllowed(kItemDefaultSource, v) ? 1 : 0;
}

int DmAcceptOrientation(DrvContext* ctx, int32_t value) {
  const int32_t v = shortField(value);
  // The fixing variant: an orientation the model refuses may be replaced by
  // the model default in the item store before the field is judged.
  const int r = byModel(ItemValidateAndFixSimple(kItemOrientation, v, ctx));
  if (r >= 0) return r;
  return inRange(v, 1, 2) ? 1 : 0;
}

int DmIsModelForm(DrvContext* ctx, int32_t paper) {
  const int r = byModel(ItemCheckValueSimple(kItemPaperSize, shortField(paper), ctx));
  return r > 0 ? 1 : 0;
}

int DmAcceptFormName(DrvContext*, const WCHAR*) { return 1; }

int DmAcceptPrintQuality(DrvContext* ctx, int32_t value) {
  const int32_t v = shortField(value);
  const int r = byModel(ItemCheckValueSimple(kItemPrintQuality, v, ctx));
  if (r >= 0) return r;
  return TblIsValueAllowed(kItemPrintQuality, v);
}

int DmAcceptColor(DrvContext* ctx, int32_t value) {
  const int32_t v = shortField(value);
  const int r = byModel(ItemCheckValueSimple(kItemColor, v, ctx));
  if (r >= 0) return r;
  return inRange(v, 1, 2) ? 1 : 0;
}

int DmAcceptDuplex(DrvContext* ctx, int32_t value) {
  const int32_t v = shortField(value);
  const int r = byModel(ItemCheckValueSimple(kItemDuplex, v, ctx));
  if (r >= 0) return r;
  return inRange(v, 1, 3) ? 1 : 0;
}

int DmAcceptTTOption(DrvContext* ctx, int32_t value) {
  const int32_t v = shortField(value);
  const int r = byModel(ItemCheckValueSimple(kItemTTOption, v, ctx));
  if (r >= 0) return r;
  return inRange(v, 1, 4) ? 1 : 0;
}

int DmAcceptICMMethod(DrvContext* ctx, int32_t value) {
  const int r = byModel(ItemCheckValueSimple(kItemICMMethod, value, ctx));
  if (r >= 0) return r;
  return inRange(value, 1, 4) || TblIsValueAllowed(kItemICMMethod, value) ? 1 : 0;
}

int DmAcceptICMIntent(DrvContext* ctx, int32_t value) {
  const int r = byModel(ItemCheckValueSimple(kItemICMIntent, value, ctx));
  if (r >= 0) return r;
  return inRange(value, 1, 2) || TblIsValueAllowed(kItemICMIntent, value) ? 1 : 0;
}

int DmAcceptMediaType(DrvContext* ctx, int32_t value) {
  const int r = byModel(ItemCheckValueSimple(kItemMediaType, value, ctx));
  if (r >= 0) return r;
  return inRange(value, 1, 3) || TblIsValueAllowed(kItemMediaType, value) ? 1 : 0;
}

int DmAcceptDitherType(DrvContext* ctx, int32_t value) {
  const int r = byModel(ItemCheckValueSimple(kItemDitherType, value, ctx));
  if (r >= 0) return r;
  return inRange(value, 1, 4) || value == 10 || TblIsValueAllowed(kItemDitherType, value) ? 1 : 0;
}

int DmIsPresetResolution(int32_t value) { return inRange(value, -4, -1) ? 1 : 0; }

int ItemCheckChoiceSimple(DrvContext* ctx, WORD id, int32_t value) {
  return ItemCheckChoiceSimple(ItemFind(ctx, id), id, value, ctx);
}
