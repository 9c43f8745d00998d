// The paper a job is printed on: the output-paper setting, resolved through
// the automatic fit to the region's default paper.
#include "settings/fit_paper.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/lookup_tables.h"

namespace {

enum : WORD {
  kItemPaperSize = 8,          // dmPaperSize
  kItemOutPaperSize = 46,      // rdmOutPaperSize
  kItemFuncSelectScale = 55,   // rdmFuncSelectScale
  kItemScaleType = 87,         // rdmScaleType
  kItemPrnMethod = 209,        // rdmPrnMethod
  kItemFrontFunc = 348,        // rdmFrontFunc
  kItemExtOutput2A4Fit = 383,  // rdmExtOutput2A4Fit
};

constexpr int32_t kOutAsSource = 1024;  // output on the source paper
constexpr int32_t kOutFitLast = 1028;   // 1025-1028: the default fit paper
constexpr uint64_t kFrontFuncFit = 0x8;
constexpr uint64_t kScaleFitToPaper = 2;

// i16 items read sign-extended to 32 bits.
int32_t RawI32(DrvContext* ctx, WORD id) { return static_cast<int32_t>(ItemGetRaw(ctx, id, nullptr)); }

}  // namespace

int ItemUsesAutoFitPaper(DrvContext* ctx) {
  if (!ctx) return 0;
  if (!(ItemGetRaw(ctx, kItemFrontFunc, nullptr) & kFrontFuncFit)) return 0;
  if (ItemGetRaw(ctx, kItemExtOutput2A4Fit, nullptr) == 0) return 0;
  int32_t out = RawI32(ctx, kItemOutPaperSize);
  if (out < kOutAsSource || out > kOutFitLast) return 0;
  uint64_t method = ItemGetRaw(ctx, kItemPrnMethod, nullptr);
  if (method == 5 || method == 7) return 0;
  // A free scale is the user's own fit; only "fit to paper" (2) lets the
  // automatic fit through.
  if (ItemGetRaw(ctx, kItemFuncSelectScale, nullptr) != 0 && ItemGetRaw(ctx, kItemScaleType, nullptr) != kScaleFitToPaper)
    return 0;
  int32_t paper = RawI32(ctx, kItemPaperSize);
  if (ItemGetDefaultFitPaper(ctx) == paper) return 0;
  return ItemIsPaperInRegionList(ctx, paper);
}

int32_t ItemGetEffectiveOutputPaper(DrvContext* ctx) {
  if (!ctx) return 0;
  int32_t out = RawI32(ctx, kItemOutPaperSize);
  if (out == kOutAsSource) {
    if (!ItemUsesAutoFitPaper(ctx)) return RawI32(ctx, kItemPaperSize);
    return ItemGetDefaultFitPaper(ctx);
  }
  if (out > kOutAsSource && out <= kOutFitLast) return ItemGetDefaultFitPaper(ctx);
  return out;
}
