// The snapshot stack of the working DEVMODE buffer, and copies of the item
// table, through which dialogs and operations undo what they changed.
//
// Ownership of the variable tables. The context owns its four tables beside
// the buffer (settings/devmode_fonts.h); a level is a copy of the buffer's
// bytes and owns nothing. Its slots still hold the pointers in force at the
// push: they are compared, never followed. A restore copies the level's
// bytes back and puts the context's own pointers into the slots again.
//
// The font-substitution table kept for rollback (work record
// firstSubstTable/Count/Rows/Held) is the table DmSetFontSubstTable took out
// of service. A restore of the level that was pushed while it was in force
// (the level's slot names it) brings it back and frees the table that
// replaced it; a pop without restore frees it. Either way it is forgotten.
#include <cstring>

#include "settings/ctx_services.h"
#include "settings/devmode_fonts.h"

namespace {

void* slotValue(const DevmodeBuffer* dm, unsigned id) { return DmGetVarTable(dm, id); }

void forgetKept(WorkRecord* work) {
  work->firstSubstTable = nullptr;
  work->firstSubstCount = 0;
  work->firstSubstRows = 0;
  work->firstSubstHeld = 0;
}

// Frees the kept substitution table (never one the context owns again) and
// forgets it.
void DropKeptSubstTable(DrvContext* ctx) {
  WorkRecord* work = ctx->work;
  if (!work->firstSubstHeld) return;
  void* kept = work->firstSubstTable;
  forgetKept(work);
  if (kept && !CtxOwnsVarTable(ctx, kept)) SysFreeBlock(kept);
}

// Puts the kept table back in service: the table that replaced it is freed.
void BringBackKeptSubstTable(DrvContext* ctx) {
  WorkRecord* work = ctx->work;
  void* kept = work->firstSubstTable;
  int32_t rows = work->firstSubstRows;
  forgetKept(work);
  CtxSetVarTable(ctx, kItemFontTable, kept, rows);
}

int DepthOf(const WorkRecord* work) {
  int depth = work->snapshotDepth;
  return depth < 0 || depth > kSnapshotLevels ? -1 : depth;
}

}  // namespace

// Every restore and every page's mark clear run this over the whole table
// (two thousand rows): the count is read once, since a row's store could
// otherwise alias it, and eight rows go per step, one read-modify-write a row.
void CtxClearItemChangeStates(DrvContext* ctx) {
  if (!ctx || !ctx->items) return;
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  if (!rows) return;
  ContextItem* const end = rows + ctx->items->count;
  for (; end - rows >= 8; rows += 8) {
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) rows[k].state &= ~kItemStateChangeMask;
  }
  for (; rows != end; ++rows) rows->state &= ~kItemStateChangeMask;
}

int CtxPushSnapshot(DrvContext* ctx) {
  if (!ctx || !ctx->work || !ctx->devmode) return 0;
  WorkRecord* work = ctx->work;
  int depth = DepthOf(work);
  // A full stack refuses rather than dropping the oldest level: a caller's
  // matching pop must never restore somebody else's settings.
  if (depth < 0 || depth >= kSnapshotLevels) return 0;

  // Free buffers always sit at the slots from the depth on; the build
  // allocates the first three, deeper ones come on first reach.
  DevmodeBuffer* level = work->snapshots[depth];
  if (!level) {
    level = static_cast<DevmodeBuffer*>(SysAllocZero(sizeof(DevmodeBuffer)));
    if (!level) return 0;
    work->snapshots[depth] = level;
  }
  SysCopyMemory(level, ctx->devmode, sizeof(DevmodeBuffer));

  // Slot 0 is the newest: the held levels move one slot down.
  for (int i = depth; i > 0; --i) {
    work->snapshots[i] = work->snapshots[i - 1];
    work->snapshotChangeFlags[i] = work->snapshotChangeFlags[i - 1];
  }
  work->snapshots[0] = level;
  work->snapshotChangeFlags[0] = work->changeFlags;
  work->snapshotDepth = depth + 1;
  FmRecord<kFmEventSnapshotPushed> pushed{};
  const int heard = CtxBroadcastEvent(ctx, kFmEventSnapshotPushed, &pushed);
  if (pushed.answer) {
    // A module could not keep its copy of the level (no memory): a cancel
    // would restore the settings but not what that module holds, so the
    // push fails whole, as on a full stack, and nothing has changed.
    for (int i = 0; i < depth; ++i) {
      work->snapshots[i] = work->snapshots[i + 1];
      work->snapshotChangeFlags[i] = work->snapshotChangeFlags[i + 1];
    }
    work->snapshots[depth] = level;
    work->snapshotChangeFlags[depth] = 0;
    work->snapshotDepth = depth;
    return 0;
  }
  return heard;
}

int CtxPopSnapshot(DrvContext* ctx, int restore) {
  if (!ctx || !ctx->work) return 0;
  WorkRecord* work = ctx->work;
  int depth = DepthOf(work);
  if (depth <= 0) return 0;

  DevmodeBuffer* level = work->snapshots[0];
  DWORD levelFlags = work->snapshotChangeFlags[0];
  bool restored = false;
  if (restore && ctx->devmode && level) {
    if (work->firstSubstHeld && slotValue(level, kItemFontTable) == work->firstSubstTable)
      BringBackKeptSubstTable(ctx);
    SysCopyMemory(ctx->devmode, level, sizeof(DevmodeBuffer));
    CtxSyncVarSlots(ctx);
    work->changeFlags = levelFlags;
    work->dirty = 0;
    CtxClearItemChangeStates(ctx);
    restored = true;
  } else if (!restore) {
    DropKeptSubstTable(ctx);
  }

  for (int i = 0; i + 1 < depth; ++i) {
    work->snapshots[i] = work->snapshots[i + 1];
    work->snapshotChangeFlags[i] = work->snapshotChangeFlags[i + 1];
  }
  work->snapshots[depth - 1] = level;  // kept for the next push
  work->snapshotChangeFlags[depth - 1] = 0;
  work->snapshotDepth = depth - 1;

  // Raised once the stack is consistent again, so a module that pushes or
  // pops from its hook finds it in order.
  if (restored) CtxBroadcastEvent(ctx, kFmEventSnapshotRestored, nullptr);
  return 1;
}

int CtxSnapshotDepth(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  int depth = DepthOf(ctx->work);
  return depth < 0 ? 0 : depth;
}

void CtxFreeSnapshots(DrvContext* ctx) {
  if (!ctx || !ctx->work) return;
  WorkRecord* work = ctx->work;
  for (int i = 0; i < kSnapshotLevels; ++i) {
    // A snapshot may hold the job's identity texts.
    if (work->snapshots[i]) SysWipeMemory(work->snapshots[i], sizeof(DevmodeBuffer));
    SysFreeBlock(work->snapshots[i]);
    work->snapshots[i] = nullptr;
    work->snapshotChangeFlags[i] = 0;
  }
  work->snapshotDepth = 0;
  DropKeptSubstTable(ctx);
}

TableRef* ItemSnapshotTable(DrvContext* ctx) {
  if (!ctx || !ctx->items) return nullptr;
  const TableRef* items = ctx->items;
  auto* copy = static_cast<TableRef*>(SysAllocZero(sizeof(TableRef)));
  if (!copy) return nullptr;
  if (items->count > 0 && items->rows) {
    size_t bytes = sizeof(ContextItem) * items->count;
    copy->rows = SysAllocZero(bytes);
    if (!copy->rows) {
      SysFreeBlock(copy);
      return nullptr;
    }
    std::memcpy(copy->rows, items->rows, bytes);
    copy->count = items->count;
  }
  return copy;
}

void ItemRestoreTable(DrvContext* ctx, TableRef* snapshot) {
  if (!snapshot) return;
  if (ctx && ctx->items && ctx->items->rows && snapshot->rows) {
    WORD n = snapshot->count < ctx->items->count ? snapshot->count : ctx->items->count;
    std::memcpy(ctx->items->rows, snapshot->rows, sizeof(ContextItem) * n);
  }
  SysFreeBlock(snapshot->rows);
  SysFreeBlock(snapshot);
}
