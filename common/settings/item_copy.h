// The per-item copy a context build makes of the static item table.
#pragma once

#include "settings/item.h"

// Fills a context item from its definition: the first seven members, the
// special kind, bits 0-9 of the default state word as the state, attribute
// word 0, and `info` (owned by the caller's table; filled here with the
// definition's value list and name) as its value information. With a NULL
// `info` the record is left zero, as a build leaves an item whose value
// information could not be allocated.
void ItemCopyFromDef(ContextItem* out, const ItemDef* def, ItemValueInfo* info);

// An item table a build copied, for ItemFindByControl's index: registered
// when the build has succeeded (`defs`, the definitions its rows came from,
// tells tables that may share one index), forgotten before it is freed.
// The index is made at the table's first lookup by symbol after that; the
// rows' symbols must not change after it.
void ItemRegisterTable(const TableRef* table, const void* defs);
void ItemForgetTable(const TableRef* table);
