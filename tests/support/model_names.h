// Names a test writes into a model text: the "ZLD_" feature name of an item
// and the value name of one of its stored values ("" when none).
#pragma once

#include <string>

#include "settings/item.h"
#include "settings/name_tables.h"

namespace zelt::test {

inline std::string featureName(WORD id) {
  WORD count = 0;
  const ItemDef* items = ItemStaticTable(&count);
  for (WORD i = 0; i < count; ++i) {
    if (items[i].id != id) continue;
    const SymbolDef* s = TblFindSymbolById(static_cast<DWORD>(items[i].symbol));
    return s && s->name ? s->name : "";
  }
  return "";
}

inline std::string valueName(WORD id, int32_t stored) {
  const TableRef* t = NameValueNameTable();
  const auto* rows = static_cast<const ValueNameDef*>(t->rows);
  for (WORD i = 0; i < t->count; ++i)
    if (rows[i].itemId == id && rows[i].stored == stored && rows[i].name) return rows[i].name;
  return "";
}

}  // namespace zelt::test
