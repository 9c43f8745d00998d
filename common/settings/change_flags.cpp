// The change-flag word, the load status and the signed-adjustment control
// of a context's work record.
#include "settings/context.h"
#include "settings/item_predicates.h"

DWORD CtxAddChangeFlags(DrvContext* ctx, DWORD flags) {
  if (!ctx || !ctx->work) return 0;
  WorkRecord* w = ctx->work;
  if (flags == 0) {
    // Adding nothing is how callers reset the word.
    w->changeFlags = 0;
    return 0;
  }
  // A class that brings a number replaces the previous number.
  if (flags & kChangeNumberMask) w->changeFlags &= ~kChangeNumberMask;
  w->changeFlags |= flags;
  return w->changeFlags;
}

DWORD CtxGetChangeFlags(DrvContext* ctx) { return ctx && ctx->work ? ctx->work->changeFlags : 0; }

void CtxClearChangeFlags(DrvContext* ctx, DWORD mask) {
  if (!ctx || !ctx->work) return;
  WorkRecord* w = ctx->work;
  w->changeFlags &= ~mask;
  // These classes are consumed once: a snapshot restored later must not
  // raise them again. Every level is cleared; idle levels hold no meaning.
  if (mask & kChangeSnapshotMask) {
    for (int i = 0; i < kSnapshotLevels; ++i) w->snapshotChangeFlags[i] &= ~(mask & kChangeSnapshotMask);
  }
}

BOOL CtxSetLoadStatus(DrvContext* ctx, DWORD status) {
  if (!ctx || !ctx->work || status > kLoadStatusMax) return FALSE;
  ctx->work->loadStatus = status;
  return TRUE;
}

DWORD CtxGetLoadStatus(DrvContext* ctx) { return ctx && ctx->work ? ctx->work->loadStatus : 0; }

void CtxNoteSignedAdjustControl(DrvContext* ctx, const ControlDef* control) {
  if (!ctx || !ctx->work || !control || !control->item) return;
  uint64_t id = control->item->id;
  if (id == 701 || id == 702 || id == 708) ctx->work->signedAdjustItem = static_cast<WORD>(id);
}

void CtxClearSignedAdjustControl(DrvContext* ctx) {
  if (ctx && ctx->work) ctx->work->signedAdjustItem = 0;
}

WORD CtxGetSignedAdjustControl(DrvContext* ctx) { return ctx && ctx->work ? ctx->work->signedAdjustItem : 0; }
