// The header every table a context points to begins with.
#pragma once

#include <cstddef>

#include "zplat/zplat.h"

// {u16 row count, pointer to the rows}. Contexts point at TableRefs of their
// own copies (items, pages) or at the shared static ones (symbols, value
// names, bit-field names, messages); the model record's model list is one too.
struct TableRef {
  WORD count;
  void* rows;
};
static_assert(sizeof(TableRef) == 16 && offsetof(TableRef, rows) == 8);

template <class Row>
inline Row* TableRows(const TableRef* t) {
  return t ? static_cast<Row*>(t->rows) : nullptr;
}
