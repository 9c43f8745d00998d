// Ownership of a context's four variable tables. The context owns each
// table beside its buffers (WorkRecord::varTables, ::baselineTables) with
// the rows the block holds; a buffer's pointer slot is only a mirror of the
// owned pointer. So a byte copy of a buffer, which copies the slots, can
// never make a second owner, and a row count taken from a buffer (written
// by anyone, even read from printer data) is bounded by the real table.
#include <cstring>

#include "settings/context.h"
#include "settings/devmode_fonts.h"

namespace {

void writeSlot(DevmodeBuffer* dm, int index, void* table) { DmSetVarTable(dm, kDmVarTableItems[index], table); }

// The bytes of a driver block; 0 for anything else (the last error stays).
size_t blockBytes(void* table) {
  DWORD error = GetLastError();
  size_t bytes = GlobalSize(table);
  SetLastError(error);
  return bytes;
}

// The rows a table holds: the caller's count, bounded by the block's size.
int32_t rowsHeld(void* table, int32_t rows, size_t rowBytes) {
  if (!table) return 0;
  size_t fit = blockBytes(table) / rowBytes;
  if (fit > INT32_MAX) fit = INT32_MAX;
  return rows < 0 || size_t(rows) > fit ? static_cast<int32_t>(fit) : rows;
}

// Installs `table` in an owner entry, freeing the table it replaces, and
// mirrors it into `dm`'s slot.
int install(DrvContext* ctx, VarTableOwner* owners, DevmodeBuffer* dm, unsigned id, void* table, int32_t rows) {
  int i = DmVarTableIndex(id);
  if (i < 0) return 0;
  VarTableOwner& own = owners[i];
  // Only a driver block can be owned (and freed); a number written to the
  // item is refused, as is a block with another owner in this context.
  if (table && table != own.table && (blockBytes(table) == 0 || CtxOwnsVarTable(ctx, table))) return 0;
  void* old = own.table;
  own.table = table;
  own.rows = rowsHeld(table, rows, DmVarTableRowBytes(id));
  if (old != table) SysFreeBlock(old);
  writeSlot(dm, i, table);
  return 1;
}

}  // namespace

int DmVarTableIndex(unsigned id) { return DmVarSlotIndex(id); }

size_t DmVarTableRowBytes(unsigned id) {
  return id == kItemFontTable ? sizeof(FontSubstEntry) : DmVarSlotIndex(id) >= 0 ? sizeof(DeviceFontEntry) : 0;
}

BYTE* DmGetVarSlot(DevmodeBuffer* dm, unsigned id) {
  int i = DmVarTableIndex(id);
  return dm && i >= 0 ? dm->bytes + kDmVarSlotAt + 8 * size_t(i) : nullptr;
}

int CtxOwnsVarTable(DrvContext* ctx, const void* table) {
  if (!ctx || !ctx->work || !table) return 0;
  const WorkRecord* w = ctx->work;
  for (int i = 0; i < 4; ++i)
    if (w->varTables[i].table == table || w->baselineTables[i].table == table) return 1;
  return w->firstSubstHeld && w->firstSubstTable == table ? 1 : 0;
}

void* CtxGetVarTable(DrvContext* ctx, unsigned id, int32_t* rows) {
  int i = DmVarTableIndex(id);
  const VarTableOwner* own = ctx && ctx->work && i >= 0 ? &ctx->work->varTables[i] : nullptr;
  if (rows) *rows = own ? own->rows : 0;
  return own ? own->table : nullptr;
}

int CtxSetVarTable(DrvContext* ctx, unsigned id, void* table, int32_t rows) {
  if (!ctx || !ctx->work) return 0;
  return install(ctx, ctx->work->varTables, ctx->devmode, id, table, rows);
}

void* CtxTakeVarTable(DrvContext* ctx, unsigned id, int32_t* rows) {
  int i = DmVarTableIndex(id);
  if (rows) *rows = 0;
  if (!ctx || !ctx->work || i < 0) return nullptr;
  VarTableOwner& own = ctx->work->varTables[i];
  void* table = own.table;
  if (rows) *rows = own.rows;
  own.table = nullptr;
  own.rows = 0;
  writeSlot(ctx->devmode, i, nullptr);
  return table;
}

void CtxFreeVarTables(DrvContext* ctx) {
  for (unsigned id : kDmVarTableItems) CtxSetVarTable(ctx, id, nullptr, 0);
}

void CtxSyncVarSlots(DrvContext* ctx) {
  if (!ctx || !ctx->work) return;
  for (int i = 0; i < 4; ++i) writeSlot(ctx->devmode, i, ctx->work->varTables[i].table);
}

int32_t CtxVarTableRows(DrvContext* ctx, unsigned id) {
  int i = DmVarTableIndex(id);
  if (!ctx || !ctx->work || !ctx->devmode || i < 0) return 0;
  const VarTableOwner& own = ctx->work->varTables[i];
  if (!own.table) return 0;
  int32_t n = DmGetVarTableCount(ctx->devmode, id);
  if (n < 0) return 0;
  return n > own.rows ? own.rows : n;
}

int CtxSetBaselineVarTable(DrvContext* ctx, unsigned id, void* table, int32_t rows) {
  if (!ctx || !ctx->work) return 0;
  return install(ctx, ctx->work->baselineTables, ctx->work->baseline, id, table, rows);
}

void* CtxGetBaselineVarTable(DrvContext* ctx, unsigned id, int32_t* rows) {
  int i = DmVarTableIndex(id);
  const VarTableOwner* own = ctx && ctx->work && i >= 0 ? &ctx->work->baselineTables[i] : nullptr;
  if (rows) *rows = own ? own->rows : 0;
  return own ? own->table : nullptr;
}
