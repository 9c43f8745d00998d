// The shared static name tables a context points at (never copied or
// freed): symbols, value names, bit-field names and messages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/table_ref.h"
#include "zplat/zplat.h"

// One symbol (16 bytes): the item it names (0 for none), its number 1-2012
// and its ANSI "ZLD_" name.
struct SymbolDef {
  WORD itemId;
  WORD symbol;
  const char* name;
};
static_assert(sizeof(SymbolDef) == 16 && offsetof(SymbolDef, name) == 8);

const TableRef* NameSymbolTable(void);
const TableRef* NameValueNameTable(void);
const TableRef* NameBitFieldTable(void);
const TableRef* NameMessageTable(void);

// One value name or bit-field name (32 bytes):
//   off  member    meaning
//     0  itemId    the item the name belongs to
//     2  symbol    that item's symbol number (0 when it has none)
//     4  valueId   the value identifier (bit-field rows: the bit number)
//     8  usable    1 usable, 0 named but refused by its users
//    12  zero1     0
//    16  name      ANSI name ("RDMJOBBINDER_OFF", "BF_rdmFuncSelect_3")
//    24  stored    the stored value (bit-field rows: the bit's mask)
//    28  zero2     0
struct ValueNameDef {
  WORD itemId;
  WORD symbol;
  int32_t valueId;
  int32_t usable;
  int32_t zero1;
  const char* name;
  int32_t stored;
  int32_t zero2;
};
static_assert(sizeof(ValueNameDef) == 32 && offsetof(ValueNameDef, name) == 16 && offsetof(ValueNameDef, stored) == 24);

// One named message (24 bytes): its id 482-543 (also its symbol number),
// the string resource of its text and its ANSI "ZLD_" name.
struct MessageDef {
  WORD id;
  WORD stringId;
  const char* name;
  uint64_t reserved;
};
static_assert(sizeof(MessageDef) == 24 && offsetof(MessageDef, name) == 8);

struct DrvContext;

// Longest name a lookup by name compares, terminator excluded. Names come
// from model-description files: an argument that runs on past this bound
// matches nothing, not even on its first kMaxTableNameLength characters.
constexpr size_t kMaxTableNameLength = 255;

// The symbol row with number `symbol` (low 16 bits compared); NULL when none.
const SymbolDef* TblFindSymbolById(DWORD symbol);
// The symbol row whose name equals `name` exactly (case-sensitive); NULL for
// NULL, an unknown name or one longer than kMaxTableNameLength.
const SymbolDef* TblFindSymbolByName(const char* name);
// The value-name row of item `itemId` with value identifier `valueId` (low 16
// bits of both compared), else the bit-field-name row, else NULL. Rows whose
// usable flag is 0 are returned too: their users refuse them.
const ValueNameDef* TblFindValueName(DWORD itemId, DWORD valueId);
// The value-name row named `name` exactly, else the bit-field-name row, else
// NULL (NULL and over-long names find nothing).
const ValueNameDef* TblFindValueNameByName(const char* name);

// Messages of `ctx`, or of the template when `ctx` is NULL.
//   CtxFindMessageById: the row with id `id` (low 16 bits), else NULL.
//   CtxFindMessageByName: the row named `name` exactly, else NULL.
//   CtxGetMessageCount: the number of rows (0 without a table).
//   CtxMessageAt: the index-th row; NULL for index < 0 or >= the count.
const MessageDef* CtxFindMessageById(const DrvContext* ctx, DWORD id);
const MessageDef* CtxFindMessageByName(const DrvContext* ctx, const char* name);
int CtxGetMessageCount(const DrvContext* ctx);
const MessageDef* CtxMessageAt(const DrvContext* ctx, int index);

// 1 when `arg` equals the trusted, terminated `tableName` exactly, reading at
// most kMaxTableNameLength + 1 characters of `arg`; 0 otherwise or for NULL.
int TblNameEquals(const char* tableName, const char* arg);

// The symbol numbers of the 80 property-sheet pages, in page-table order.
constexpr WORD kPageSymbolFirst = 544;
constexpr WORD kPageSymbolLast = 623;
