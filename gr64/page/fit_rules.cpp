// The job-time output-paper rules. A job whose output paper is one of the
// special fit codes (1024-1028) prints on the region's fit paper; the slot
// of each rule keeps the user's own choice so that the first page's DEVMODE
// copy shows the printer what the user chose, not what the rule made of it.
#include "page/job_settings.h"
#include "settings/context.h"
#include "settings/devmode_public.h"
#include "settings/fit_paper.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/lookup_tables.h"

namespace {

constexpr WORD kItemPaperSize = 8, kItemOutPaperSize = 46, kItemSelectScale = 55, kItemSelectNup = 56,
               kItemSelectDuplex = 58, kItemScaleType = 87, kItemDuplexType = 94;
constexpr int32_t kFitFirst = 1024, kFitLast = 1028;
constexpr DWORD kScaleOn = 1, kScaleFitToPaper = 2, kScaleToPaper = 1;

bool usable(DrvContext* ctx) { return ctx && ctx->work && ctx->devmode; }

int32_t raw(DrvContext* ctx, WORD id) { return static_cast<int32_t>(ItemGetRaw(ctx, id, nullptr)); }

bool inFitRange(DrvContext* ctx) {
  const int32_t out = raw(ctx, kItemOutPaperSize);
  return out >= kFitFirst && out <= kFitLast;
}

// Duplex printing of a kind other than the plain ones (types 1-3) lays out
// its own pages, so the rules leave its scaling alone.
bool specialDuplex(DrvContext* ctx) {
  if (!raw(ctx, kItemSelectDuplex)) return false;
  const int32_t type = raw(ctx, kItemDuplexType);
  return type != 1 && type != 2 && type != 3;
}

// The fit paper as the output paper, with its dependent output-paper items.
void fitOutputPaper(DrvContext* ctx) {
  const int32_t paper = ItemGetDefaultFitPaper(ctx);
  ItemSetRaw(ctx, kItemOutPaperSize, static_cast<uint64_t>(static_cast<uint32_t>(paper)));
  DmSetOutputPaperItems(paper, kItemOutPaperSize, ctx, reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes));
}

void saveSlot(DrvContext* ctx, FitSlot* slot, DWORD save) {
  if (!save) {
    slot->saved = 0;
    return;
  }
  slot->outPaperSize = static_cast<DWORD>(raw(ctx, kItemOutPaperSize));
  slot->selectScale = static_cast<DWORD>(raw(ctx, kItemSelectScale));
  slot->scaleType = static_cast<DWORD>(raw(ctx, kItemScaleType));
  slot->saved = 1;
}

void restoreSlot(DrvContext* ctx, const FitSlot& slot) {
  if (!slot.saved) return;
  ItemSetRaw(ctx, kItemOutPaperSize, slot.outPaperSize);
  ItemSetRaw(ctx, kItemSelectScale, slot.selectScale);
  ItemSetRaw(ctx, kItemScaleType, slot.scaleType);
}

}  // namespace

void GrSaveFitSlotA(DrvContext* ctx, DWORD save) {
  if (usable(ctx)) saveSlot(ctx, &ctx->work->fitSlotA, save);
}
void GrSaveFitSlotB(DrvContext* ctx, DWORD save) {
  if (usable(ctx)) saveSlot(ctx, &ctx->work->fitSlotB, save);
}
void GrRestoreFitSlotA(DrvContext* ctx) {
  if (usable(ctx)) restoreSlot(ctx, ctx->work->fitSlotA);
}
void GrRestoreFitSlotB(DrvContext* ctx) {
  if (usable(ctx)) restoreSlot(ctx, ctx->work->fitSlotB);
}
DWORD GrGetFitSlotAFlag(DrvContext* ctx) { return ctx && ctx->work ? ctx->work->fitSlotA.saved : 0; }
DWORD GrGetFitSlotBFlag(DrvContext* ctx) { return ctx && ctx->work ? ctx->work->fitSlotB.saved : 0; }
void GrSetFitSlotAFlag(DrvContext* ctx, DWORD value) {
  if (ctx && ctx->work) ctx->work->fitSlotA.saved = value;
}
void GrSetFitSlotBFlag(DrvContext* ctx, DWORD value) {
  if (ctx && ctx->work) ctx->work->fitSlotB.saved = value;
}

void GrFitRuleA(DrvContext* ctx) {
  if (!usable(ctx) || !inFitRange(ctx)) return;
  if (!ItemUsesAutoFitPaper(ctx)) {
    GrSaveFitSlotA(ctx, 0);
    return;
  }
  GrSaveFitSlotA(ctx, 1);
  fitOutputPaper(ctx);
  if (raw(ctx, kItemSelectNup) == 0 && !specialDuplex(ctx)) {
    ItemSetRaw(ctx, kItemSelectScale, kScaleOn);
    ItemSetRaw(ctx, kItemScaleType, kScaleFitToPaper);
  }
}

void GrFitRuleB(DrvContext* ctx) {
  if (!usable(ctx) || !inFitRange(ctx)) return;
  if (ItemUsesAutoFitPaper(ctx)) {
    GrSaveFitSlotB(ctx, 0);
    return;
  }
  GrSaveFitSlotB(ctx, 1);
  if (!ItemIsPaperInRegionList(ctx, raw(ctx, kItemPaperSize))) return;
  fitOutputPaper(ctx);
  // A scale the user set (other than fit to paper) is the user's own.
  const bool ownScale = raw(ctx, kItemSelectScale) && raw(ctx, kItemScaleType) != static_cast<int32_t>(kScaleFitToPaper);
  if (raw(ctx, kItemSelectNup) == 0 && !specialDuplex(ctx) && !ownScale) {
    ItemSetRaw(ctx, kItemSelectScale, kScaleOn);
    ItemSetRaw(ctx, kItemScaleType, kScaleToPaper);
  }
}
