// The paper-dependent items after a paper change: the source and output
// paper items with the scale of a fit, and the custom-size slot of a custom
// paper.
#include "settings/devmode_public.h"
#include "settings/fit_paper.h"
#include "settings/item_predicates.h"
#include "storage/devmode_storage.h"

namespace {

constexpr WORD kItemPaperSize = 8;          // dmPaperSize
constexpr WORD kItemSrcLength = 40;         // rdmSrcPaperLengthDot
constexpr WORD kItemSrcWidth = 41;          // rdmSrcPaperWidthDot
constexpr WORD kItemOutPaperSize = 46;      // rdmOutPaperSize
constexpr WORD kItemDstLength = 47;         // rdmDstPaperLengthDot
constexpr WORD kItemDstWidth = 48;          // rdmDstPaperWidthDot
constexpr WORD kItemFuncSelectScale = 55;   // rdmFuncSelectScale
constexpr WORD kItemScaleType = 87;         // rdmScaleType
constexpr WORD kItemScaleH = 89;            // rdmScaleH
constexpr WORD kItemScaleV = 90;            // rdmScaleV
constexpr int32_t kSameAsSource = 1024;
constexpr int32_t kFitFirst = 1025, kFitLast = 1028;
constexpr int32_t kCustomSlotFirst = 384, kCustomSlotLast = 393;

int32_t raw(DrvContext* ctx, WORD id) { return static_cast<int32_t>(ItemGetRaw(ctx, id, nullptr)); }
int32_t mapped(DrvContext* ctx, WORD id) { return static_cast<int32_t>(ItemGet(ctx, id, nullptr)); }

void syncFit(DrvContext* ctx) {
  auto* record = ctx->devmode ? reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes) : nullptr;
  if (!record) return;
  const int32_t outCode = raw(ctx, kItemOutPaperSize);
  const bool fromFit = outCode >= kFitFirst && outCode <= kFitLast;
  const int32_t outPaper = fromFit ? ItemGetDefaultFitPaper(ctx) : outCode;
  DmSetSourcePaperItems(raw(ctx, kItemPaperSize), kItemPaperSize, ctx, record);
  DmSetOutputPaperItems(outPaper, kItemOutPaperSize, ctx, record);

  const bool freeScale = raw(ctx, kItemFuncSelectScale) != 0;
  const int32_t scaleType = raw(ctx, kItemScaleType);
  if (fromFit || (raw(ctx, kItemFuncSelectScale) == 1 && scaleType == 2)) {
    const int32_t srcWidth = mapped(ctx, kItemSrcWidth), srcLength = mapped(ctx, kItemSrcLength);
    // A source without a size has no ratio: CalcMulDiv would give -1, which
    // the 16-bit scale items would keep as 65535. The scale stays as it was.
    if (srcWidth <= 0 || srcLength <= 0) return;
    const int32_t byWidth = CalcMulDiv(mapped(ctx, kItemDstWidth), 100, srcWidth);
    const int32_t byLength = CalcMulDiv(mapped(ctx, kItemDstLength), 100, srcLength);
    const int32_t scale = byWidth < byLength ? byWidth : byLength;
    ItemSet(ctx, kItemScaleH, static_cast<uint64_t>(scale));
    ItemSet(ctx, kItemScaleV, static_cast<uint64_t>(scale));
  } else if (outCode == kSameAsSource && !(freeScale && scaleType != 2)) {
    ItemSetRaw(ctx, kItemScaleH, 100);
    ItemSetRaw(ctx, kItemScaleV, 100);
  }
}

void loadCustomSlot(DrvContext* ctx, WORD paperItem) {
  const int32_t paper = raw(ctx, paperItem);
  if (paper >= kCustomSlotFirst && paper <= kCustomSlotLast) UlistLoadCustomSizeByIndex(ctx, paper - kCustomSlotFirst);
}

}  // namespace

void ItemSyncPaperItems(DrvContext* ctx, WORD kind) {
  if (!ctx) return;
  switch (kind) {
    case 1:
      syncFit(ctx);
      break;
    case 3:
      loadCustomSlot(ctx, kItemPaperSize);
      break;
    case 4:
      loadCustomSlot(ctx, kItemOutPaperSize);
      break;
    default:
      break;
  }
}
