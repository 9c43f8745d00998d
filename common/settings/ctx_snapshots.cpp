// The snapshot stack of the working DEVMODE buffer, and copies of the item
// table, through which dialogs and operations undo what they changed.
//
// Ownership of the variable tables. The buffer's four pointer slots (items
// 10005, 10007, 10009, 10011) point at heap tables owned by whichever buffer
// holds them. A push gives the new level its own copies; a restore frees the
// working tables and hands the level's copies to the working buffer; a pop
// without restore frees the level's copies. No table is ever reachable from
// two places, so replacing and freeing a working table between push and pop
// can neither leave a dangling pointer nor be freed twice.
//
// The font-substitution table kept for rollback (work record
// firstSubstTable/firstSubstCount) is the table a dialog detached from the
// working buffer when it installed a new one. The level's own copy is the
// rollback now, so every pop of a level frees the kept table and forgets it
// (unless the working buffer points at it again: then the buffer owns it).
#include <cstring>

#include "settings/ctx_services.h"

namespace {

struct VarTableKind {
  WORD item;        // the pointer-slot item
  size_t countAt;   // byte of its signed 16-bit row count
  size_t rowBytes;
};

constexpr VarTableKind kVarTables[4] = {
    {kItemFontTable, 1248, 128},      // FontSubstEntry rows
    {kItemDeviceFont, 1256, 68},      // DeviceFontEntry rows
    {kItemOptionFont, 1264, 68},
    {kItemInstOptionFont, 1272, 68},
};

int16_t RowCount(const DevmodeBuffer* dm, size_t at) {
  BYTE b[2];
  std::memcpy(b, dm->bytes + at, 2);
  return static_cast<int16_t>(b[0] | b[1] << 8);
}

// Frees the four tables a buffer's slots point at and empties the slots. A
// block named by two slots is freed once.
void FreeVarTables(DevmodeBuffer* dm) {
  void* freed[4] = {};
  for (int i = 0; i < 4; ++i) {
    void* t = DmGetVarTable(dm, kVarTables[i].item);
    bool seen = false;
    for (int j = 0; j < i; ++j) seen = seen || (t && freed[j] == t);
    if (t && !seen) SysFreeBlock(t);
    freed[i] = t;
    DmSetVarTable(dm, kVarTables[i].item, nullptr);
  }
}

bool ReferencesTable(const DevmodeBuffer* dm, const void* table) {
  for (const VarTableKind& k : kVarTables)
    if (DmGetVarTable(dm, k.item) == table) return true;
  return false;
}

// Copies of the working buffer's four tables into `out`. A slot without a
// table or with a count of 0 or less gets none. Returns false (with nothing
// left allocated) when memory runs out.
bool CopyVarTables(const DevmodeBuffer* dm, void* out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = nullptr;
  for (int i = 0; i < 4; ++i) {
    const void* src = DmGetVarTable(dm, kVarTables[i].item);
    int16_t rows = RowCount(dm, kVarTables[i].countAt);
    if (!src || rows <= 0) continue;
    size_t bytes = static_cast<size_t>(rows) * kVarTables[i].rowBytes;
    out[i] = SysAllocZero(bytes);
    if (!out[i]) {
      for (int j = 0; j < i; ++j) SysFreeBlock(out[j]);
      for (int j = 0; j < 4; ++j) out[j] = nullptr;
      return false;
    }
    std::memcpy(out[i], src, bytes);
  }
  return true;
}

// Frees the rollback copy of the substitution table unless the working
// buffer points at it again (then the buffer owns it).
void DropKeptSubstTable(DrvContext* ctx) {
  WorkRecord* work = ctx->work;
  if (work->firstSubstTable && !(ctx->devmode && ReferencesTable(ctx->devmode, work->firstSubstTable)))
    SysFreeBlock(work->firstSubstTable);
  work->firstSubstTable = nullptr;
  work->firstSubstCount = 0;
}

int DepthOf(const WorkRecord* work) {
  int depth = work->snapshotDepth;
  return depth < 0 || depth > kSnapshotLevels ? -1 : depth;
}

void ClearItemChangeStates(DrvContext* ctx) {
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  if (!rows) return;
  for (WORD i = 0; i < ctx->items->count; ++i) rows[i].state &= ~kItemStateChangeMask;
}

}  // namespace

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
  void* tables[4];
  if (!CopyVarTables(ctx->devmode, tables)) return 0;

  std::memcpy(level, ctx->devmode, sizeof(DevmodeBuffer));
  for (int i = 0; i < 4; ++i) DmSetVarTable(level, kVarTables[i].item, tables[i]);

  // Slot 0 is the newest: the held levels move one slot down.
  for (int i = depth; i > 0; --i) {
    work->snapshots[i] = work->snapshots[i - 1];
    work->snapshotChangeFlags[i] = work->snapshotChangeFlags[i - 1];
  }
  work->snapshots[0] = level;
  work->snapshotChangeFlags[0] = work->changeFlags;
  work->snapshotDepth = depth + 1;
  return CtxBroadcastEvent(ctx, kFmEventSnapshotPushed, nullptr);
}

int CtxPopSnapshot(DrvContext* ctx, int restore) {
  if (!ctx || !ctx->work) return 0;
  WorkRecord* work = ctx->work;
  int depth = DepthOf(work);
  if (depth <= 0) return 0;

  DevmodeBuffer* level = work->snapshots[0];
  DWORD levelFlags = work->snapshotChangeFlags[0];
  // Settled before the working tables are touched: should the working buffer
  // hold the kept table again, freeing its tables must be that table's only
  // release.
  DropKeptSubstTable(ctx);
  bool restored = false;
  if (restore && ctx->devmode && level) {
    FreeVarTables(ctx->devmode);
    // The working buffer takes over the level's table copies with the bytes.
    std::memcpy(ctx->devmode, level, sizeof(DevmodeBuffer));
    for (const VarTableKind& k : kVarTables) DmSetVarTable(level, k.item, nullptr);
    work->changeFlags = levelFlags;
    work->dirty = 0;
    ClearItemChangeStates(ctx);
    restored = true;
  } else if (level) {
    FreeVarTables(level);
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
  int depth = DepthOf(work);
  for (int i = 0; i < kSnapshotLevels; ++i) {
    // Only held levels own tables; a free buffer's slots are stale copies.
    if (work->snapshots[i] && i < depth) FreeVarTables(work->snapshots[i]);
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
