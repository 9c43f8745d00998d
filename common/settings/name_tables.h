// The shared static name tables a context points at (never copied or
// freed): symbols, value names, bit-field names and messages.
#pragma once

#include <cstddef>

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
