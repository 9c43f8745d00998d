// Release and destruction of contexts.
#include <atomic>

#include "device/job_control.h"
#include "features/res_libraries.h"
#include "model/rules.h"
#include "model/what_if.h"
#include "settings/exclusion_builds.h"
#include "settings/ctx_internal.h"
#include "settings/ctx_services.h"
#include "settings/devmode_fonts.h"
#include "settings/item_copy.h"
#include "storage/library_storage.h"
#include "storage/storage_classes.h"

namespace {
std::atomic<long> g_destroyed{0};

void freeTable(TableRef* t) {
  if (!t) return;
  SysFreeBlock(t->rows);
  SysFreeBlock(t);
}
// Identity texts (user code, passwords, network key) live in these copies:
// they are cleared before their blocks go back to the heap.
void wipeDevmode(DevmodeBuffer* buffer) {
  if (buffer) SysWipeMemory(buffer, sizeof(DevmodeBuffer));
}

// A job-control library left loaded by a caller goes with the context, so a
// cached or destroyed context never keeps a store open.
void releaseJobControl(DrvContext* ctx) {
  if (!ctx->work || !ctx->work->jobControlBinding.module) return;
  JcCloseStore(ctx);
  JcUnloadLibrary(&ctx->work->jobControlBinding, ctx);
}
}  // namespace

long CtxDestroyedCount(void) { return g_destroyed.load(); }

int CtxFreeBaselineTables(DrvContext* ctx) {
  if (!ctx || !ctx->work || !ctx->work->baseline) return 0;
  for (WORD id : {kItemDeviceFont, kItemOptionFont, kItemFontTable, kItemInstOptionFont})
    CtxSetBaselineVarTable(ctx, id, nullptr, 0);
  return 1;
}

void CtxDestroy(DrvContext* ctx, WORD mode) {
  if (!ctx) return;
  WorkRecord* w = ctx->work;
  if (w) {
    releaseJobControl(ctx);
    CtxFreeBaselineTables(ctx);
    wipeDevmode(w->baseline);
    wipeDevmode(w->lockDefault);
    SysFreeBlock(w->baseline);
    w->baseline = nullptr;
    SysFreeBlock(w->lockDefault);
    w->lockDefault = nullptr;
    RuleFreeWhatIfSave(ctx);
  }
  // Modes 1-3 hand the font tables to a new owner; 0, 4 and 5 free them,
  // and with them the installed-option font table, which nobody else frees
  // (the context owns all four, with or without a buffer).
  if (mode == 0 || mode == 4 || mode == 5) {
    PdataFreeVariableTables(ctx);
    CtxFreeVarTables(ctx);
  }
  ResFreeResourceDlls(ctx);
  RuleFreeEvalStack(ctx);
  if (ctx->items) {
    // The value information of all items is one block, owned by the table.
    auto* rows = TableRows<ContextItem>(ctx->items);
    if (rows && ctx->items->count) SysFreeBlock(rows[0].valueInfo);
    ItemForgetTable(ctx->items);
    freeTable(ctx->items);
    ctx->items = nullptr;
  }
  if (ctx->pages) {
    // The pages' control arrays live in the table's own block.
    freeTable(ctx->pages);
    ctx->pages = nullptr;
  }
  SysFreeBlock(ctx->model);
  ctx->model = nullptr;
  if (w) {
    // The snapshots and the module list go while the devmode still exists:
    // modules hear event 2 with the context whole.
    CtxDestroyModules(ctx);
    CtxFreeSnapshots(ctx);
  }
  wipeDevmode(ctx->devmode);
  SysFreeBlock(ctx->devmode);
  ctx->devmode = nullptr;
  if (w) {
    // A composition or preview bitmap a paint left behind.
    PictureWork& pic = w->pictures;
    if (pic.compositionDc) {
      HGDIOBJ made = SelectObject(pic.compositionDc, pic.compositionOld);
      DeleteDC(pic.compositionDc);
      if (made) DeleteObject(made);
    }
    if (pic.previewBitmap) DeleteObject(pic.previewBitmap);
    pic = PictureWork{};
    // The dialog framework's two brushes.
    for (HGDIOBJ& brush : w->gdiObjects) {
      if (brush) DeleteObject(brush);
      brush = nullptr;
    }
    SysFreeBlock(w->driverInfo);
    SysFreeBlock(w->printerInfo);
    SysFreeBlock(w);
    ctx->work = nullptr;
  }
  SysFreeBlock(ctx);
  g_destroyed.fetch_add(1);
}

namespace {
void freeShared(DrvContext* ctx, WORD mode) {
  if (!ctx) return;
  releaseJobControl(ctx);
  // Destroyed outside the cache locks: the context itself when it cannot be
  // cached, or the older one it evicted.
  if (DrvContext* back = CtxCacheOffer(ctx, mode)) CtxDestroy(back, mode);
}
}  // namespace

void CtxFree(DrvContext* ctx, WORD mode) {
  if (SettingsBuilds() == kSettingsBuildExclude) {
    ExcReleaseContext(ctx, mode);
    return;
  }
  freeShared(ctx, mode);
}

void ExcReleaseContext(DrvContext* ctx, WORD mode) {
  if (!ctx) return;
  freeShared(ctx, mode);
  CtxCacheFlush(1);
}

void GrCtxFree(DrvContext* ctx, WORD mode) { CtxFree(ctx, mode); }

void CtxRelease(DrvContext* ctx) { CtxFree(ctx, 0); }

void CtxReleaseMode(DrvContext* ctx, WORD mode) { CtxFree(ctx, mode); }
