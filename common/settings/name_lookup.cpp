// Lookups in the shared name tables (symbols, value names, bit-field names,
// messages). The first match in table order wins. Names may come from
// model-description files, so a name argument is read only up to a bound and
// must end inside it.
//
// The model compiler looks a name up for nearly every statement, so the
// lookups by name of symbols, value names and bit-field names go through a
// hash index of each static table, built once; the others scan.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "settings/context.h"
#include "settings/name_tables.h"

namespace {

// An open-addressing hash of one static table's names: each slot holds a
// row number plus one (0: empty), and the first row of equal names is the
// one kept, so the first match in table order is found. Static storage:
// building it allocates nothing that could fail.
constexpr size_t kMaxIndexedRows = 8192;
constexpr size_t kIndexSlots = 2 * kMaxIndexedRows;  // a power of two, at most half full
static_assert((kIndexSlots & (kIndexSlots - 1)) == 0);
struct NameIndex {
  std::array<WORD, kIndexSlots> slots{};
  bool usable = false;  // false: the table is larger than the index, scan it
};

size_t hashName(const char* name) {
  uint32_t h = 2166136261u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) h = (h ^ *p) * 16777619u;
  return h & (kIndexSlots - 1);
}

template <class Row>
void buildIndex(const TableRef* table, NameIndex& index) {
  const Row* rows = TableRows<const Row>(table);
  if (!rows || table->count > kMaxIndexedRows) return;
  for (WORD i = 0; i < table->count; ++i) {
    if (!rows[i].name) continue;
    size_t slot = hashName(rows[i].name);
    bool seen = false;
    for (; index.slots[slot] != 0; slot = (slot + 1) & (kIndexSlots - 1))
      if (std::strcmp(rows[index.slots[slot] - 1].name, rows[i].name) == 0) {
        seen = true;
        break;
      }
    if (!seen) index.slots[slot] = static_cast<WORD>(i + 1);
  }
  index.usable = true;
}

// The first row named `name` through the index; -1 when none. `name` is
// known to end within the bound.
template <class Row>
int findIndexed(const TableRef* table, const NameIndex& index, const char* name) {
  const Row* rows = TableRows<const Row>(table);
  for (size_t slot = hashName(name); index.slots[slot] != 0; slot = (slot + 1) & (kIndexSlots - 1))
    if (std::strcmp(rows[index.slots[slot] - 1].name, name) == 0) return index.slots[slot] - 1;
  return -1;
}

// 1 when `name` ends within the bound a table name can have.
bool boundedName(const char* name) { return name && strnlen(name, kMaxTableNameLength + 1) <= kMaxTableNameLength; }

struct Indexes {
  NameIndex symbols, valueNames, bitNames;
};
const Indexes& indexes() {
  static Indexes idx;
  static std::once_flag once;
  std::call_once(once, [] {
    const DrvContext* t = CtxGetTemplate();
    buildIndex<SymbolDef>(t->symbols, idx.symbols);
    buildIndex<ValueNameDef>(t->valueNames, idx.valueNames);
    buildIndex<ValueNameDef>(t->bitNames, idx.bitNames);
  });
  return idx;
}

const TableRef* TemplateSymbols() { return CtxGetTemplate()->symbols; }

const ValueNameDef* findValue(const TableRef* table, WORD itemId, WORD valueId) {
  const ValueNameDef* rows = TableRows<const ValueNameDef>(table);
  for (WORD i = 0; rows && i < table->count; ++i)
    if (rows[i].itemId == itemId && static_cast<WORD>(rows[i].valueId) == valueId) return &rows[i];
  return nullptr;
}

const ValueNameDef* findValueByName(const TableRef* table, const NameIndex& index, const char* name) {
  const ValueNameDef* rows = TableRows<const ValueNameDef>(table);
  if (!rows) return nullptr;
  if (index.usable) {
    int row = findIndexed<ValueNameDef>(table, index, name);
    return row < 0 ? nullptr : &rows[row];
  }
  for (WORD i = 0; i < table->count; ++i)
    if (TblNameEquals(rows[i].name, name)) return &rows[i];
  return nullptr;
}

const TableRef* messagesOf(const DrvContext* ctx) { return (ctx ? ctx : CtxGetTemplate())->messages; }

}  // namespace

int TblNameEquals(const char* tableName, const char* arg) {
  if (!tableName || !arg) return 0;
  for (size_t i = 0; i <= kMaxTableNameLength; ++i) {
    if (tableName[i] != arg[i]) return 0;
    if (arg[i] == '\0') return 1;
  }
  // Both ran on past the bound without ending: never a match.
  return 0;
}

const SymbolDef* TblFindSymbolById(DWORD symbol) {
  const TableRef* table = TemplateSymbols();
  const SymbolDef* rows = TableRows<const SymbolDef>(table);
  WORD wanted = static_cast<WORD>(symbol);
  for (WORD i = 0; rows && i < table->count; ++i)
    if (rows[i].symbol == wanted) return &rows[i];
  return nullptr;
}

const SymbolDef* TblFindSymbolByName(const char* name) {
  const TableRef* table = TemplateSymbols();
  const SymbolDef* rows = TableRows<const SymbolDef>(table);
  if (!boundedName(name) || !rows) return nullptr;
  if (const NameIndex& index = indexes().symbols; index.usable) {
    int row = findIndexed<SymbolDef>(table, index, name);
    return row < 0 ? nullptr : &rows[row];
  }
  for (WORD i = 0; i < table->count; ++i)
    if (TblNameEquals(rows[i].name, name)) return &rows[i];
  return nullptr;
}

const ValueNameDef* TblFindValueName(DWORD itemId, DWORD valueId) {
  const DrvContext* t = CtxGetTemplate();
  WORD item = static_cast<WORD>(itemId), value = static_cast<WORD>(valueId);
  if (const ValueNameDef* row = findValue(t->valueNames, item, value)) return row;
  return findValue(t->bitNames, item, value);
}

const ValueNameDef* TblFindValueNameByName(const char* name) {
  if (!boundedName(name)) return nullptr;
  const DrvContext* t = CtxGetTemplate();
  const Indexes& idx = indexes();
  if (const ValueNameDef* row = findValueByName(t->valueNames, idx.valueNames, name)) return row;
  return findValueByName(t->bitNames, idx.bitNames, name);
}

const MessageDef* CtxFindMessageById(const DrvContext* ctx, DWORD id) {
  const TableRef* table = messagesOf(ctx);
  const MessageDef* rows = TableRows<const MessageDef>(table);
  for (WORD i = 0; rows && i < table->count; ++i)
    if (rows[i].id == static_cast<WORD>(id)) return &rows[i];
  return nullptr;
}

const MessageDef* CtxFindMessageByName(const DrvContext* ctx, const char* name) {
  const TableRef* table = messagesOf(ctx);
  const MessageDef* rows = TableRows<const MessageDef>(table);
  for (WORD i = 0; name && rows && i < table->count; ++i)
    if (TblNameEquals(rows[i].name, name)) return &rows[i];
  return nullptr;
}

int CtxGetMessageCount(const DrvContext* ctx) {
  const TableRef* table = messagesOf(ctx);
  return table && table->rows ? table->count : 0;
}

const MessageDef* CtxMessageAt(const DrvContext* ctx, int index) {
  // The index often comes from a loop over a count taken elsewhere; outside
  // the table it names no row.
  if (index < 0 || index >= CtxGetMessageCount(ctx)) return nullptr;
  return &TableRows<const MessageDef>(messagesOf(ctx))[index];
}
