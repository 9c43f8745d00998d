// The variable tables of a context (the font-substitution table and the
// three device-font lists) and the font queries over them.
//
// Four items hold tables too variable for the buffer:
//   item   name               rows              count item (i16, byte)
//   10005  rdmFontTable       FontSubstEntry    10004 rdmFontTableNum (1248)
//   10007  rdmDeviceFont      DeviceFontEntry   10006 rdmDeviceFontNum (1256)
//   10009  rdmOptionFont      DeviceFontEntry   10008 rdmOptionFontNum (1264)
//   10011  rdmInstOptionFont  DeviceFontEntry   10010 rdmInstOptionFontNum (1272)
//
// Ownership. Each table is owned by its context (WorkRecord::varTables,
// with the rows its block holds); the baseline's copies are owned beside it
// (WorkRecord::baselineTables). The buffers' 8-byte pointer slots from byte
// 1584 only mirror the owned pointers, for readers of the slot: a byte copy
// of a buffer (snapshots, the lock-default copy, a DEVMODE handed out)
// never owns what its slots point at. Replacing a table releases the one it
// replaces, except the substitution table DmSetFontSubstTable keeps for
// rollback. A row count read from a buffer is used only as a value in
// 0..rows held (a negative count is 0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/devmode_buffer.h"
#include "zplat/zplat.h"

struct DrvContext;

constexpr size_t kFontNameUnits = 32;

// One row of the substitution table: a TrueType face and the device font
// that replaces it. Either name may fill its 32 units without a terminator.
struct FontSubstEntry {
  WCHAR trueTypeFace[kFontNameUnits];  // 0
  WCHAR deviceFont[kFontNameUnits];    // 64
};
static_assert(sizeof(FontSubstEntry) == 128);
static_assert(offsetof(FontSubstEntry, deviceFont) == 64);

// One row of a device-font list: 4 bytes of the font's own data, then its
// name (32 units, maybe unterminated).
struct DeviceFontEntry {
  BYTE data[4];                // 0
  WCHAR name[kFontNameUnits];  // 4
};
static_assert(sizeof(DeviceFontEntry) == 68);
static_assert(offsetof(DeviceFontEntry, name) == 4);

// ---- Slots and ownership ---------------------------------------------------
// 0-3 for 10005, 10007, 10009, 10011; -1 for any other id.
int DmVarTableIndex(unsigned id);
// Address of the pointer slot of a variable-table item in a buffer.
//   dm  in: the buffer
//   id  in: 10005, 10007, 10009 or 10011
// Returns the slot's address, NULL for another id or a NULL buffer.
BYTE* DmGetVarSlot(DevmodeBuffer* dm, unsigned id);
// The row size of a variable table (128 or 68 bytes); 0 for another id.
size_t DmVarTableRowBytes(unsigned id);

// The context's own table of a variable-table item.
//   rows  out, optional: the rows its block holds
// Returns the table, NULL when none (or another id).
void* CtxGetVarTable(DrvContext* ctx, unsigned id, int32_t* rows);
// Makes `table` the context's table of the item, releasing the one it
// replaces, and mirrors it into the working buffer's slot.
//   table  in: a block from SysAllocZero (taken over), or NULL
//   rows   in: the rows it holds; negative: from the block's size
// Returns 1; 0 (nothing changed, nothing taken) for another id, a context
// without a work record, a value that is no driver block, or a table the
// context already owns elsewhere (in another slot, the baseline or the
// rollback): one block, one owner.
int CtxSetVarTable(DrvContext* ctx, unsigned id, void* table, int32_t rows);
// Gives up the context's table of the item without freeing it (the caller
// owns it now); the slot becomes NULL.
//   rows  out, optional: the rows it holds
void* CtxTakeVarTable(DrvContext* ctx, unsigned id, int32_t* rows);
// Frees all four working tables.
void CtxFreeVarTables(DrvContext* ctx);
// Writes the owned pointers into the working buffer's slots; call after
// bytes were copied over the buffer.
void CtxSyncVarSlots(DrvContext* ctx);
// The row count of the item's table as read from the working buffer,
// bounded to 0..rows held.
int32_t CtxVarTableRows(DrvContext* ctx, unsigned id);
// The baseline's own table: as CtxSetVarTable / CtxGetVarTable for the
// baseline buffer.
int CtxSetBaselineVarTable(DrvContext* ctx, unsigned id, void* table, int32_t rows);
void* CtxGetBaselineVarTable(DrvContext* ctx, unsigned id, int32_t* rows);
// 1 when the context owns `table` anywhere (working, baseline, rollback).
int CtxOwnsVarTable(DrvContext* ctx, const void* table);

// ---- Font queries --------------------------------------------------------------
// rdmDeviceFontNum + rdmOptionFontNum, each bounded to its table's rows.
int32_t DmDeviceFontCount(DrvContext* ctx);
// The name of the index-th font of the device-font list followed by the
// option-font list, as a terminated copy (at most 32 units).
//   name  out: kFontNameUnits + 1 units; "" past the end or without fonts
// Returns `name`.
WCHAR* DmGetDeviceFontName(DrvContext* ctx, int32_t index, WCHAR* name);
// The device font the substitution table assigns to a TrueType face (the
// first 32 units compared exactly); otherwise the first device font, or ""
// without fonts.
//   face  in: the TrueType face (terminated or 32 units)
//   name  out: kFontNameUnits + 1 units, the terminated device font name
// Returns `name`.
WCHAR* DmFindFontSubst(DrvContext* ctx, const WCHAR* face, WCHAR* name);
// Replaces the substitution table, or reloads the default one. The first
// call after a snapshot settled keeps the table in force for rollback
// (a snapshot pop restores or frees it); a later call frees the table the
// call before installed.
//   count  in: rows of `table` (stored in rdmFontTableNum)
//   table  in: a block from SysAllocZero, taken over; NULL: load the
//          default table from printer data
// Returns 1, or 0 for a NULL context or when the default table failed to
// load.
int DmSetFontSubstTable(DrvContext* ctx, int32_t count, void* table);

// Loads the default substitution table from printer data into the context
// (storage/font_tables.h). Returns 1, 0 on failure.
int FtblLoadDefaultSubstTable(HANDLE printer, DrvContext* ctx);
