// Paper geometry: the source paper items 40-45 and 85, the output paper items
// 47-52 with 596/597, and the finishing extents, from a paper code or a custom
// size. Lengths in the items are dots at the destination resolution; custom
// sizes are held at 1200 dpi.
#include <utility>

#include "settings/exclusion_builds.h"
#include "settings/devmode_public.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/ctx_services.h"
#include "settings/public_model.h"
#include "settings/units.h"
#include "settings/step_trace.h"
#include "settings/validation.h"
#include "storage/devmode_storage.h"
#include "storage/library_storage.h"
#include "storage/user_lists.h"

namespace {
constexpr DWORD kFreeShortOverDots = 154771;  // about 3,276 mm: beyond the i16 0.1-mm fields
constexpr DWORD kSizeBits = DM_PAPERLENGTH | DM_PAPERWIDTH;

// A margin larger than half the paper would wrap the u32 items and hand the
// graphics library a page of four billion dots: clamp the difference at 0.
void setClamped(DrvContext* ctx, WORD id, int64_t value) {
  ItemSetRaw(ctx, id, static_cast<uint64_t>(value < 0 ? 0 : value > 0xFFFFFFFF ? 0xFFFFFFFF : value));
}

// A dpi of 0 or a preset code would make every conversion meaningless.
DWORD usableDpi(int32_t dpi, DrvContext* ctx) {
  if (dpi > 0) return static_cast<DWORD>(dpi);
  int32_t w = ItemGetDstResolutionW(ctx);
  return w > 0 ? static_cast<DWORD>(w) : 600;
}

void writeSourceItems(DrvContext* ctx, DWORD lengthDots, DWORD widthDots, const PaperArea& a) {
  ItemSetRaw(ctx, kItemSrcPaperLengthDot, lengthDots);
  ItemSetRaw(ctx, kItemSrcPaperLengthDot + 1, widthDots);
  setClamped(ctx, kItemSrcPaperLengthDot + 2, int64_t(lengthDots) - 2 * int64_t(a.top));
  setClamped(ctx, kItemSrcPaperLengthDot + 3, int64_t(widthDots) - 2 * int64_t(a.left));
  setClamped(ctx, kItemSrcPaperLengthDot + 4, a.left);
  setClamped(ctx, kItemSrcPaperLengthDot + 5, a.top);
}

}  // namespace

DWORD DmClampCustomDots(DrvContext* ctx, WORD limitItem, DWORD dots) {
  int32_t minimum = 0, maximum = 0;
  if (!ItemGetFreeSizeLimits(ctx, limitItem, &minimum, &maximum)) return dots;
  int32_t shown = ItemGetInDisplayUnits(ctx, 0, static_cast<int32_t>(dots > 0x7FFFFFFF ? 0x7FFFFFFF : dots));
  if (shown < minimum) return static_cast<DWORD>(ItemSetFromDisplayUnits(ctx, 0, minimum));
  if (shown > maximum) return static_cast<DWORD>(ItemSetFromDisplayUnits(ctx, 0, maximum));
  return dots;
}

void DmSetSourceItemsFromCustomSize(DEVMODEW* record, DrvContext* ctx) {
  if (!record || !ctx || !ctx->devmode) return;
  DWORD dpi = usableDpi(ItemGetPrintQuality(ctx), ctx);
  PaperArea area;
  DmGetModelPrintableArea(ctx, kItemPaperSizeId, DMPAPER_USER, &area);
  // The custom size from a caller gets the limits a slot gets.
  DWORD l = DmClampCustomDots(ctx, kItemFreeSizeLength,
                              ItemDisplayToDots(kUnitTenthMm, static_cast<DWORD>(record->dmPaperLength > 0 ? record->dmPaperLength : 0), kBaseDpi));
  DWORD w = DmClampCustomDots(ctx, kItemFreeSizeWidth,
                              ItemDisplayToDots(kUnitTenthMm, static_cast<DWORD>(record->dmPaperWidth > 0 ? record->dmPaperWidth : 0), kBaseDpi));
  writeSourceItems(ctx, ItemMulDiv(l, kBaseDpi, dpi), ItemMulDiv(w, kBaseDpi, dpi), area);
}

namespace {

// The source paper items by the library's build (a SettingsBuildSet value).
DWORD sourcePaperItems(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record, int swapLandscape, int builds) {
  if (!ctx || !ctx->devmode || !record) return 0;
  // The graphics library turns a landscape custom size whoever asks.
  if (builds == kSettingsBuildGraphics) swapLandscape = 1;
  PaperArea area;
  int found = DmGetModelPrintableArea(ctx, itemId, paper, &area);
  ItemSetRaw(ctx, kItemFreeShortOver, 0);
  if (DmIsCustomPaper(paper, ctx)) {
    UlistLoadCustomSizes(ctx);
    int slot = UlistFormToSlot(paper, ctx);
    UlistCacheCurrentCustomPaper(ctx, paper, slot);
    UlistCacheToSourceItems(ctx, slot);
    DWORD dpi = usableDpi(ItemGetDstResolutionW(ctx), ctx);
    DWORD w = 0, l = 0;
    int32_t tray = 0;
    UlistGetCustomSlot(ctx, slot, &w, &l, &tray);
    w = DmClampCustomDots(ctx, kItemFreeSizeWidth, w);
    l = DmClampCustomDots(ctx, kItemFreeSizeLength, l);
    if (swapLandscape && record->dmOrientation == DMORIENT_LANDSCAPE) {
      DWORD t = w;
      w = l;
      l = t;
    }
    bool tooLarge = l > kFreeShortOverDots || w > kFreeShortOverDots;
    ItemSetRaw(ctx, kItemFreeShortOver, tooLarge ? 1 : 0);
    writeSourceItems(ctx, ItemMulDiv(l, kBaseDpi, dpi), ItemMulDiv(w, kBaseDpi, dpi), area);
    // The exclusion library turns only the source items: its DEVMODE keeps
    // the custom length and width in portrait order.
    if (builds == kSettingsBuildExclude && swapLandscape && record->dmOrientation == DMORIENT_LANDSCAPE) std::swap(w, l);
    if (tooLarge) {
      // The i16 fields cannot carry the size.
      record->dmPaperLength = 0;
      record->dmPaperWidth = 0;
      record->dmFields &= ~kSizeBits;
    } else {
      FmRecord<kFmEventCustomSizeOut> param{record, 0};
      CtxBroadcastEvent(ctx, kFmEventCustomSizeOut, &param);
      if (!param.handled) {
        record->dmPaperLength = static_cast<short>(ItemDotsToDisplay(kUnitTenthMm, l, kBaseDpi));
        record->dmPaperWidth = static_cast<short>(ItemDotsToDisplay(kUnitTenthMm, w, kBaseDpi));
      }
      record->dmFields |= kSizeBits;
    }
  } else {
    int accepted = DmIsModelForm(ctx, paper);
    if (!accepted || !found) return static_cast<DWORD>(accepted);
    ItemSetRaw(ctx, kItemSrcPaperLengthDot, static_cast<DWORD>(area.length > 0 ? area.length : 0));
    ItemSetRaw(ctx, kItemSrcPaperLengthDot + 1, static_cast<DWORD>(area.width > 0 ? area.width : 0));
    setClamped(ctx, kItemSrcPaperLengthDot + 2, int64_t(area.bottom) - area.top);
    setClamped(ctx, kItemSrcPaperLengthDot + 3, int64_t(area.right) - area.left);
    setClamped(ctx, kItemSrcPaperLengthDot + 4, area.left);
    setClamped(ctx, kItemSrcPaperLengthDot + 5, area.top);
    int32_t length = 0, width = 0;
    if (DmGetModelPaperExtent(ctx, paper, record->dmOrientation, &length, &width)) {
      record->dmPaperLength = static_cast<short>(length);
      record->dmPaperWidth = static_cast<short>(width);
    }
    record->dmFields &= ~kSizeBits;
  }
  record->dmFields |= DM_PAPERSIZE;
  return record->dmFields;
}

}  // namespace

DWORD DmSourcePaperItems(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record, int swapLandscape) {
  return sourcePaperItems(paper, itemId, ctx, record, swapLandscape, SettingsBuilds());
}

DWORD ExcApplyPaperSize(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record, WORD mode) {
  return sourcePaperItems(paper, itemId, ctx, record, mode == 1, kSettingsBuildExclude);
}

void DmSetSourcePaperItems(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record) {
  DmSourcePaperItems(paper, itemId, ctx, record, 0);
}
void DmSetSourcePaperItemsOriented(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record) {
  DmSourcePaperItems(paper, itemId, ctx, record, 1);
}
void DmApplyPaperSizeChange(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record, int landscapeAllowed) {
  DmSourcePaperItems(paper, itemId, ctx, record, landscapeAllowed == 1);
}
DWORD DmApplyPaperSize(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record, WORD mode) {
  return DmSourcePaperItems(paper, itemId, ctx, record, mode == 1);
}

void DmSetFinishingExtents(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return;
  int32_t length = 0, width = 0;
  if (DmGetModelBodyExtent(ctx, &length, &width)) {
    setClamped(ctx, kItemBodyPrintLengthMM, length);
    setClamped(ctx, kItemBodyPrintLengthMM + 1, width);
  }
  if (DmGetModelBindExtent(ctx, &length, &width)) {
    setClamped(ctx, kItemBodyPrintLengthMM + 2, length);
    setClamped(ctx, kItemBodyPrintLengthMM + 3, width);
  }
  for (int i = 1; i <= 7; ++i) {
    int32_t value = 0;
    if (DmGetModelAdjustPosition(ctx, i, &value)) ItemSetRaw(ctx, static_cast<WORD>(kItemBodyPrintLengthMM + 3 + i), static_cast<uint32_t>(value));
  }
}

namespace {
// `graphics` runs the graphics library's build: a same-as-source output
// always copies the source items (and takes a custom source's slot into the
// free-size items), and a custom destination turns with its slot's own
// orientation.
void outputPaper(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record, int swapLandscape, bool graphics) {
  int32_t length = 0, width = 0;
  if (DmGetModelOutputExtent(ctx, &length, &width)) {
    setClamped(ctx, kItemDstPaperLengthMM, length);
    setClamped(ctx, kItemDstPaperLengthMM + 1, width);
  }
  if (graphics && paper == kSameAsSourcePaperCode) {
    for (WORD i = 0; i < 6; ++i)
      ItemSetRaw(ctx, static_cast<WORD>(kItemDstPaperLengthDot + i), ItemGetRaw(ctx, static_cast<WORD>(kItemSrcPaperLengthDot + i), nullptr));
    const int source = static_cast<int16_t>(ItemGetRaw(ctx, kItemPaperSizeId, nullptr));
    if (DmIsCustomPaper(source, ctx)) {
      UlistLoadCustomSizes(ctx);
      int slot = UlistFormToSlot(source, ctx);
      UlistCacheCurrentCustomPaper(ctx, source, slot);
      UlistCacheToItems(ctx, slot);
    }
    return;
  }
  if (paper == kSameAsSourcePaperCode) {
    paper = static_cast<int16_t>(ItemGetRaw(ctx, kItemPaperSizeId, nullptr));
    if (DmIsCustomPaper(paper, ctx)) {
      for (WORD i = 0; i < 6; ++i)
        ItemSetRaw(ctx, static_cast<WORD>(kItemDstPaperLengthDot + i), ItemGetRaw(ctx, static_cast<WORD>(kItemSrcPaperLengthDot + i), nullptr));
      return;
    }
  }
  ContextItem* out = ItemFind(ctx, itemId);
  WORD listItem = out && ItemIsListedValue(ctx, out, static_cast<uint64_t>(static_cast<uint32_t>(paper))) ? itemId : WORD(kItemPaperSizeId);
  PaperArea area;
  int found = DmGetModelPrintableArea(ctx, listItem, paper, &area);
  if (DmIsCustomPaper(paper, ctx)) {
    UlistLoadCustomSizes(ctx);
    int slot = UlistFormToSlot(paper, ctx);
    UlistCacheCurrentCustomPaper(ctx, paper, slot);
    UlistCacheToSourceItems(ctx, slot);
    DWORD x = usableDpi(ItemGetDstResolutionW(ctx), ctx);
    int32_t yRaw = ItemGetDstResolutionH(ctx);
    DWORD y = yRaw > 0 ? static_cast<DWORD>(yRaw) : x;
    DWORD w = 0, l = 0;
    int32_t tray = 0;
    UlistGetCustomSlot(ctx, slot, &w, &l, &tray);
    const CustomSizeSlot* cached = graphics ? UlistGetCacheSlot(ctx, slot) : nullptr;
    if (graphics ? (cached && cached->orientation == DMORIENT_LANDSCAPE)
                 : (swapLandscape && record->dmOrientation == DMORIENT_LANDSCAPE)) {
      DWORD t = w;
      w = l;
      l = t;
    }
    DWORD ld = ItemMulDiv(l, kBaseDpi, y), wd = ItemMulDiv(w, kBaseDpi, x);
    ItemSetRaw(ctx, kItemDstPaperLengthDot, ld);
    ItemSetRaw(ctx, kItemDstPaperLengthDot + 1, wd);
    setClamped(ctx, kItemDstPaperLengthDot + 2, int64_t(ld) - 2 * int64_t(area.top));
    setClamped(ctx, kItemDstPaperLengthDot + 3, int64_t(wd) - 2 * int64_t(area.left));
  } else {
    if (!DmIsModelForm(ctx, paper) || !found) return;
    setClamped(ctx, kItemDstPaperLengthDot, area.length);
    setClamped(ctx, kItemDstPaperLengthDot + 1, area.width);
    setClamped(ctx, kItemDstPaperLengthDot + 2, int64_t(area.bottom) - area.top);
    setClamped(ctx, kItemDstPaperLengthDot + 3, int64_t(area.right) - area.left);
  }
  setClamped(ctx, kItemDstPaperLengthDot + 4, area.left);
  setClamped(ctx, kItemDstPaperLengthDot + 5, area.top);
}
}  // namespace

void DmOutputPaperItems(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record, int swapLandscape) {
  if (!ctx || !ctx->devmode || !record) return;
  outputPaper(paper, itemId, ctx, record, swapLandscape, SettingsBuilds() == kSettingsBuildGraphics);
  DmSetFinishingExtents(ctx);
}
void DmSetOutputPaperItems(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record) {
  DmNoteStep("DmSetOutputPaperItems");
  DmOutputPaperItems(paper, itemId, ctx, record, 0);
}
void DmSetOutputPaperItemsOriented(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record) {
  DmOutputPaperItems(paper, itemId, ctx, record, 1);
}
void DmDeriveDestinationPaper(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record, int landscapeAllowed) {
  DmOutputPaperItems(paper, itemId, ctx, record, landscapeAllowed == 1);
}
void GrDeriveDestinationPaper(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record) {
  if (!ctx || !ctx->devmode || !record) return;
  outputPaper(paper, itemId, ctx, record, 0, true);
  DmSetFinishingExtents(ctx);
}
void GrApplyPaperSizeChange(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record) {
  DmSourcePaperItems(paper, itemId, ctx, record, 1);
}

int DmGetCustomPaperTray(DrvContext* ctx, int paper, int mode) {
  if (!ctx || !ctx->devmode || !DmIsCustomPaperCode(paper)) return 0;
  int slot = UlistFormToSlot(paper, ctx);
  UlistCacheCurrentCustomPaper(ctx, paper, slot);
  DWORD w = 0, l = 0;
  int32_t tray = 0;
  UlistGetCustomSlot(ctx, slot, &w, &l, &tray);
  switch (mode & 0xFF) {
    case 0:
      return tray;
    case 1:
      // A size stored without a tray (0, as every size of a fresh queue)
      // names no source: writing it would leave the job a bin no printer
      // has, so the source stays as the user chose it.
      if (tray) ItemSetRaw(ctx, kItemDefaultSourceId, static_cast<uint32_t>(tray));
      return 1;
    default:
      return 0;
  }
}
int DmCustomPaperTray(DrvContext* ctx, int paper, int apply) { return DmGetCustomPaperTray(ctx, paper, apply); }

int DmIsSameAsSource(int paper) { return paper == 1024 ? 1 : 0; }

int DmIsCustomPaperCode(int paper) { return paper == 256 || paper == 448 || (paper >= 384 && paper <= 393); }

int DmIsCustomPaper(int paper, DrvContext* ctx) {
  // The forms of the custom-size list: the ten user sizes, then 256 and 448.
  const CustomFormMapRow* map = UlistGetCustomFormMap();
  const int count = UlistGetCustomFormCount(ctx);
  for (int i = 0; map && i < count; ++i)
    if (map[i].form != 0 && map[i].form == paper) return 1;
  return 0;
}
