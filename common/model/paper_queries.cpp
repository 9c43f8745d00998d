// Paper geometry from the model: printable areas, paper extents in 0.1 mm,
// custom-size extents, the paper of a size and the adjustment positions.
#include <climits>

#include "model/model_queries.h"
#include "settings/devmode_buffer.h"
#include "settings/devmode_public.h"
#include "settings/item.h"
#include "settings/units.h"
#include "settings/validation.h"
#include "storage/devmode_storage.h"

namespace {

enum : WORD {
  kItemOrientation = 7,
  kItemPaperSize = 8,
  kItemResolution = 38,  // rdmDstResolutionW
  kItemOutPaperSize = 46,
  kItemSelectFreeShortOver = 85,
  kItemBodyPrint = 697,
  kItemBindFinSize = 707,
  kItemFreeWidth = 936,
  kItemFreeLength = 937,
  kItemFreeSizeOrient = 939,
};

// PageValue and PageAreaEntry fields.
constexpr uint64_t kPaperWidth = 24, kPaperLength = 28, kPaperAreas = 32;

// The paper feature's node; only a PickPage node holds paper sizes and
// printable areas (any other kind describes no paper geometry).
const OptionNode* paperNode(DrvContext* ctx) {
  const OptionNode* node = MdlFindOptionNode(kItemPaperSize, ctx);
  return node && MdlNodeKind(node) == kUiPickPage ? node : nullptr;
}

const BYTE* findValue(const OptionNode* node, WORD valueId) {
  for (const BYTE* v = node ? MdlNodeValues(node) : nullptr; v; v = MdlValueNext(v))
    if (MdlValueId(v) == valueId) return v;
  return nullptr;
}

// The setting bound to the paper-size feature; NULL when none is.
ContextItem* paperSetting(DrvContext* ctx, const OptionNode* node) {
  return node ? ItemFindByControl(ctx, MdlNodeFeatureKey(node)) : nullptr;
}

bool conditionHolds(DrvContext* ctx, const BYTE* area) {
  const WORD key = ImgU16(area, 12);
  if (!key) return true;
  ContextItem* item = ItemFindByControl(ctx, key);
  return item && static_cast<WORD>(ItemGetMappedValue(ctx, item)) == ImgU16(area, 14);
}

void put(SIZE* out, int32_t width, int32_t length) {
  if (!out) return;
  out->cx = width;
  out->cy = length;
}

DWORD toTenthMm(DWORD dots) { return ItemDotsToDisplay(kUnitTenthMm, dots, 1200); }

const DEVMODEW* publicPart(DrvContext* ctx) {
  return ctx && ctx->devmode ? reinterpret_cast<const DEVMODEW*>(ctx->devmode->bytes) : nullptr;
}

// Loads the slot of `paper` and gives the free-size items, in 0.1 mm.
void loadedSlotExtent(DrvContext* ctx, int paper, DWORD* width, DWORD* length) {
  UlistLoadCustomSizeByIndex(ctx, UlistFormToSlot(paper, ctx));
  *width = toTenthMm(static_cast<DWORD>(ItemGetRaw(ctx, kItemFreeWidth, nullptr)));
  *length = toTenthMm(static_cast<DWORD>(ItemGetRaw(ctx, kItemFreeLength, nullptr)));
}

void cachedSlotExtent(DrvContext* ctx, int paper, DWORD* width, DWORD* length) {
  const int slot = UlistFormToSlot(paper, ctx);
  UlistCacheCurrentCustomPaper(ctx, paper, slot);
  DWORD w = 0, l = 0;
  UlistGetCachedSlotSize(ctx, slot, &w, &l);
  *width = toTenthMm(w);
  *length = toTenthMm(l);
}

bool slotLandscape(DrvContext* ctx) { return ItemGetRaw(ctx, kItemFreeSizeOrient, nullptr) == 2; }
bool landscape(DrvContext* ctx) { return static_cast<int16_t>(ItemGetRaw(ctx, kItemOrientation, nullptr)) == 2; }

}  // namespace

const BYTE* MdlFindPaperValue(DrvContext* ctx, WORD valueId) { return findValue(paperNode(ctx), valueId); }

int MdlGetPrintableArea(DrvContext* ctx, RECT* rect, SIZE* size, WORD paperValueId) {
  const OptionNode* node = paperNode(ctx);
  if (!node) return 0;
  const WORD resolution = static_cast<WORD>(ItemGet(ctx, kItemResolution, nullptr));
  const WORD orientation = static_cast<WORD>(ItemGet(ctx, kItemOrientation, nullptr));
  const BYTE* value = findValue(node, paperValueId);
  if (!value) return 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (const BYTE* a = ImgPtr(value, kPaperAreas); a; a = ImgPtr(a, 0)) {
      if (ImgU16(a, 8) != resolution || (pass == 0 && ImgU16(a, 10) != orientation) || !conditionHolds(ctx, a))
        continue;
      const int32_t x = ImgI32(a, 16), y = ImgI32(a, 20), w = ImgI32(a, 24), h = ImgI32(a, 28);
      const int32_t pw = ImgI32(a, 32), pl = ImgI32(a, 36);
      // The second pass takes an entry of the other orientation, turned.
      if (pass == 0) {
        if (rect) *rect = RECT{x, y, x + w, y + h};
        put(size, pw, pl);
      } else {
        if (rect) *rect = RECT{y, x, y + h, x + w};
        put(size, pl, pw);
      }
      return 1;
    }
  }
  return 0;
}

int MdlGetPaperExtent(DrvContext* ctx, SIZE* out, WORD optionId) {
  const OptionNode* node = paperNode(ctx);
  if (!node) return 0;
  WORD valueId;
  if (optionId) {
    valueId = static_cast<WORD>(ItemGet(ctx, optionId, nullptr));
  } else {
    ContextItem* paper = paperSetting(ctx, node);
    if (!paper) return 0;
    valueId = static_cast<WORD>(ItemGetMappedValue(ctx, paper));
  }
  const BYTE* value = findValue(node, valueId);
  if (!value) return 0;
  const int32_t w = ImgI32(value, kPaperWidth), l = ImgI32(value, kPaperLength);
  if (landscape(ctx))
    put(out, l, w);
  else
    put(out, w, l);
  return 1;
}

int MdlGetPaperSizeExtent(DrvContext* ctx, SIZE* out) {
  const OptionNode* node = paperNode(ctx);
  ContextItem* paper = paperSetting(ctx, node);
  if (!paper) return 0;
  const int code = static_cast<int16_t>(ItemReadValue(ctx, paper));
  if (DmIsCustomPaperCode(code)) return MdlGetCurrentCustomExtent(ctx, out, code);
  return MdlGetPaperExtent(ctx, out, 0);
}

int MdlGetSelectedPaperExtent(DrvContext* ctx, SIZE* out) { return MdlGetPaperSizeExtent(ctx, out); }

int MdlGetOutputPaperExtent(DrvContext* ctx, SIZE* out) {
  const int code = static_cast<int16_t>(ItemGetRaw(ctx, kItemOutPaperSize, nullptr));
  if (DmIsSameAsSource(code)) return MdlGetPaperSizeExtent(ctx, out);
  if (DmIsCustomPaperCode(code)) return MdlGetOutputCustomExtent(ctx, out, code);
  // A query: the paper is put back and the context is not marked changed.
  ContextItem* paper = ItemFind(ctx, kItemPaperSize);
  const uint64_t saved = ItemReadValue(ctx, paper);
  ItemWriteValueQuiet(ctx, paper, static_cast<uint64_t>(static_cast<int64_t>(code)));
  const int found = MdlGetPaperSizeExtent(ctx, out);
  ItemWriteValueQuiet(ctx, paper, saved);
  return found;
}

int MdlGetCustomPaperExtentEx(DrvContext* ctx, SIZE* out, int paper, int current, unsigned variant) {
  DWORD width = 0, length = 0;
  if (current) {
    const DEVMODEW* dm = publicPart(ctx);
    bool swap = landscape(ctx);
    if (dm && (dm->dmFields & DM_PAPERSIZE) && dm->dmPaperSize != 256) {
      const int slot = UlistFormToSlot(paper, ctx);
      UlistCacheCurrentCustomPaper(ctx, paper, slot);
      UlistLoadCustomSizeByIndex(ctx, slot);
      width = toTenthMm(static_cast<DWORD>(ItemGetRaw(ctx, kItemFreeWidth, nullptr)));
      length = toTenthMm(static_cast<DWORD>(ItemGetRaw(ctx, kItemFreeLength, nullptr)));
    } else if (ItemGetRaw(ctx, kItemSelectFreeShortOver, nullptr) == 1) {
      cachedSlotExtent(ctx, paper, &width, &length);
    } else {
      width = dm ? static_cast<DWORD>(static_cast<int32_t>(dm->dmPaperWidth)) : 0;
      length = dm ? static_cast<DWORD>(static_cast<int32_t>(dm->dmPaperLength)) : 0;
      if (variant & kExtentNoLandscapeSwap) swap = false;
    }
    if (swap) {
      const DWORD t = width;
      width = length;
      length = t;
    }
  } else {
    if (paper == 448)
      cachedSlotExtent(ctx, paper, &width, &length);
    else
      loadedSlotExtent(ctx, paper, &width, &length);
    if ((variant & kExtentSwapBySlotOrient) && slotLandscape(ctx)) {
      const DWORD t = width;
      width = length;
      length = t;
    }
  }
  put(out, static_cast<int32_t>(width), static_cast<int32_t>(length));
  return 1;
}

int MdlGetCustomPaperExtent(DrvContext* ctx, SIZE* out, int paper, int current) {
  return MdlGetCustomPaperExtentEx(ctx, out, paper, current, 0);
}
int DmGetPaperExtent(DrvContext* ctx, SIZE* out, int paper, int current) {
  return MdlGetCustomPaperExtent(ctx, out, paper, current);
}
int ExcGetPaperExtent(DrvContext* ctx, SIZE* out, int paper, int current) {
  return MdlGetCustomPaperExtentEx(ctx, out, paper, current, kExtentNoLandscapeSwap);
}
int GrGetCustomPaperExtent(DrvContext* ctx, SIZE* out, int paper, int current) {
  return MdlGetCustomPaperExtentEx(ctx, out, paper, current, kExtentNoLandscapeSwap | kExtentSwapBySlotOrient);
}
int MdlGetCurrentCustomExtent(DrvContext* ctx, SIZE* out, int paper) {
  return MdlGetCustomPaperExtent(ctx, out, paper, 1);
}
int MdlGetOutputCustomExtent(DrvContext* ctx, SIZE* out, int paper) {
  return MdlGetCustomPaperExtent(ctx, out, paper, 0);
}

int MdlGetCustomSlotExtent(DrvContext* ctx, SIZE* out, int paper) {
  DWORD width = 0, length = 0;
  if (paper != 448) loadedSlotExtent(ctx, paper, &width, &length);
  put(out, static_cast<int32_t>(width), static_cast<int32_t>(length));
  return 1;
}
int MdlGetFreeSizeExtent(DrvContext* ctx, SIZE* out, int paper) { return MdlGetCustomSlotExtent(ctx, out, paper); }
int GrGetFreeSizeExtent(DrvContext* ctx, SIZE* out, int paper) {
  SIZE s{};
  MdlGetCustomSlotExtent(ctx, &s, paper);
  if (slotLandscape(ctx)) s = SIZE{s.cy, s.cx};
  if (out) *out = s;
  return 1;
}

int MdlGetBodyPaperExtent(DrvContext* ctx, SIZE* out) {
  const int code = static_cast<int16_t>(ItemGetRaw(ctx, kItemBodyPrint, nullptr));
  if (!DmIsCustomPaperCode(code)) return 0;
  MdlGetCustomSlotExtent(ctx, out, code);
  return 1;
}

int MdlGetBindPaperExtent(DrvContext* ctx, SIZE* out) {
  const int code = static_cast<int16_t>(ItemGetRaw(ctx, kItemBindFinSize, nullptr));
  if (!DmIsCustomPaperCode(code)) return 0;
  MdlGetCustomSlotExtent(ctx, out, code);
  return 1;
}

WORD MdlFindPaperBySize(DrvContext* ctx, int32_t width, int32_t length, int tolerant) {
  const OptionNode* node = paperNode(ctx);
  ContextItem* paper = paperSetting(ctx, node);
  if (!paper) return 0;
  const int32_t W = static_cast<int16_t>(width), L = static_cast<int16_t>(length);
  const int32_t t = tolerant ? 17 : 0;
  auto fits = [t](int32_t have, int32_t want) {
    return static_cast<int64_t>(have) <= want && want <= static_cast<int64_t>(have) + t;
  };
  for (const BYTE* v = MdlNodeValues(node); v; v = MdlValueNext(v)) {
    const int32_t w = ImgI32(v, kPaperWidth), l = ImgI32(v, kPaperLength);
    if (!((fits(w, W) && fits(l, L)) || (fits(w, L) && fits(l, W)))) continue;
    const int code = static_cast<int16_t>(ItemUnmapValue(ctx, paper, MdlValueId(v)));
    if (ItemCheckValue(kItemOutPaperSize, code, ctx) != 1) continue;
    if (code == 256 || (code >= 384 && code <= 393)) continue;
    return static_cast<WORD>(code);
  }
  return 0;
}

int32_t MdlRoundDotsToTenthMm(int32_t d) {
  int32_t n = ItemInchUnitsToTenthMm(d, 1200);
  if (d >= 0) {
    while (n < INT32_MAX && ItemTenthMmToInchUnits(n, 1200) < d) ++n;
  } else {
    while (n < 0 && n > INT32_MIN && ItemTenthMmToInchUnits(n, 1200) > d) --n;
  }
  return n;
}

int32_t MdlGetAdjustPosition(DrvContext* ctx, int kind) {
  static const WORD kItems[] = {701, 702, 703, 704, 705, 706, 708};
  const WORD id = kind >= 1 && kind <= 7 ? kItems[kind - 1] : 0;
  return MdlRoundDotsToTenthMm(static_cast<int16_t>(ItemGetRaw(ctx, id, nullptr)));
}
