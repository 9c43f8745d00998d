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
// row number plus one in its low 16 bits (0: empty) and the high 16 bits of
// the name's hash above them, so a probe compares text only where the tags
// agree: a name of no row (a judge's name, say, tried as a symbol first)
// costs no string compare at all. The first row of equal names is the one
// kept, so the first match in table order is found. Static storage:
// building it allocates nothing that could fail.
constexpr size_t kMaxIndexedRows = 8192;
constexpr size_t kIndexSlots = 2 * kMaxIndexedRows;  // a power of two, at most half full
static_assert((kIndexSlots & (kIndexSlots - 1)) == 0 && kMaxIndexedRows < 0x10000);
struct NameIndex {
  std::array<uint32_t, kIndexSlots> slots{};
  bool usable = false;  // false: the table is larger than the index, scan it
};

uint32_t Tag(uint32_t h) { return h & 0xFFFF0000u; }
uint32_t RowOf(uint32_t slot) { return (slot & 0xFFFFu) - 1; }

// The hash of a name read up to the bound a table name can have, eight
// bytes at a time (the names of the tables run to twenty bytes and more);
// false when the name runs on past the bound.
bool hashBounded(const char* name, uint32_t* hash) {
  const size_t length = strnlen(name, kMaxTableNameLength + 1);
  if (length > kMaxTableNameLength) return false;
  uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, name + i, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  if (i < length) {
    uint64_t word = 0;
    std::memcpy(&word, name + i, length - i);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
  }
  h ^= h >> 29;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 32;
  *hash = static_cast<uint32_t>(h);
  return true;
}

template <class Row>
void buildIndex(const TableRef* table, NameIndex& index) {
  const Row* rows = TableRows<const Row>(table);
  if (!rows || table->count > kMaxIndexedRows) return;
  for (WORD i = 0; i < table->count; ++i) {
    uint32_t h = 0;
    // A table name past the bound can never be matched: it gets no slot.
    if (!rows[i].name || !hashBounded(rows[i].name, &h)) continue;
    size_t slot = h & (kIndexSlots - 1);
    bool seen = false;
    for (; index.slots[slot] != 0; slot = (slot + 1) & (kIndexSlots - 1))
      if (Tag(index.slots[slot]) == Tag(h) && std::strcmp(rows[RowOf(index.slots[slot])].name, rows[i].name) == 0) {
        seen = true;
        break;
      }
    if (!seen) index.slots[slot] = Tag(h) | (uint32_t(i) + 1);
  }
  index.usable = true;
}

// The first row named `name` (hash `h`) through the index; -1 when none.
template <class Row>
int findIndexed(const TableRef* table, const NameIndex& index, const char* name, uint32_t h) {
  const Row* rows = TableRows<const Row>(table);
  for (size_t slot = h & (kIndexSlots - 1); index.slots[slot] != 0; slot = (slot + 1) & (kIndexSlots - 1))
    if (Tag(index.slots[slot]) == Tag(h) && std::strcmp(rows[RowOf(index.slots[slot])].name, name) == 0)
      return static_cast<int>(RowOf(index.slots[slot]));
  return -1;
}

// The same kind of index over a value table's (item, value) pairs, the
// value taken as 16 bits as the lookup compares it: the sheet asks for the
// name row of each offered value.
uint32_t pairHash(WORD itemId, WORD valueId) {
  uint32_t h = (uint32_t(itemId) << 16 | valueId) * 0x9E3779B1u;
  return h ^ (h >> 15);
}

void buildPairIndex(const TableRef* table, NameIndex& index) {
  const ValueNameDef* rows = TableRows<const ValueNameDef>(table);
  if (!rows || table->count > kMaxIndexedRows) return;
  for (WORD i = 0; i < table->count; ++i) {
    const WORD value = static_cast<WORD>(rows[i].valueId);
    const uint32_t h = pairHash(rows[i].itemId, value);
    size_t slot = h & (kIndexSlots - 1);
    bool seen = false;
    for (; index.slots[slot] != 0; slot = (slot + 1) & (kIndexSlots - 1)) {
      const ValueNameDef& kept = rows[RowOf(index.slots[slot])];
      if (kept.itemId == rows[i].itemId && static_cast<WORD>(kept.valueId) == value) {
        seen = true;
        break;
      }
    }
    if (!seen) index.slots[slot] = Tag(h) | (uint32_t(i) + 1);
  }
  index.usable = true;
}

struct Indexes {
  NameIndex symbols, valueNames, bitNames;
  NameIndex valuePairs, bitPairs;
};
const Indexes& indexes() {
  static Indexes idx;
  static std::once_flag once;
  std::call_once(once, [] {
    const DrvContext* t = CtxGetTemplate();
    buildIndex<SymbolDef>(t->symbols, idx.symbols);
    buildIndex<ValueNameDef>(t->valueNames, idx.valueNames);
    buildIndex<ValueNameDef>(t->bitNames, idx.bitNames);
    buildPairIndex(t->valueNames, idx.valuePairs);
    buildPairIndex(t->bitNames, idx.bitPairs);
  });
  return idx;
}

const TableRef* TemplateSymbols() { return CtxGetTemplate()->symbols; }

const ValueNameDef* findValue(const TableRef* table, const NameIndex& index, WORD itemId, WORD valueId) {
  const ValueNameDef* rows = TableRows<const ValueNameDef>(table);
  if (rows && index.usable) {
    const uint32_t h = pairHash(itemId, valueId);
    for (size_t slot = h & (kIndexSlots - 1); index.slots[slot] != 0; slot = (slot + 1) & (kIndexSlots - 1)) {
      const ValueNameDef& row = rows[RowOf(index.slots[slot])];
      if (Tag(index.slots[slot]) == Tag(h) && row.itemId == itemId && static_cast<WORD>(row.valueId) == valueId)
        return &row;
    }
    return nullptr;
  }
  for (WORD i = 0; rows && i < table->count; ++i)
    if (rows[i].itemId == itemId && static_cast<WORD>(rows[i].valueId) == valueId) return &rows[i];
  return nullptr;
}

const ValueNameDef* findValueByName(const TableRef* table, const NameIndex& index, const char* name, uint32_t h) {
  const ValueNameDef* rows = TableRows<const ValueNameDef>(table);
  if (!rows) return nullptr;
  if (index.usable) {
    int row = findIndexed<ValueNameDef>(table, index, name, h);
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
  uint32_t h = 0;
  if (!name || !hashBounded(name, &h) || !rows) return nullptr;
  if (const NameIndex& index = indexes().symbols; index.usable) {
    int row = findIndexed<SymbolDef>(table, index, name, h);
    return row < 0 ? nullptr : &rows[row];
  }
  for (WORD i = 0; i < table->count; ++i)
    if (TblNameEquals(rows[i].name, name)) return &rows[i];
  return nullptr;
}

const ValueNameDef* TblFindValueName(DWORD itemId, DWORD valueId) {
  const DrvContext* t = CtxGetTemplate();
  WORD item = static_cast<WORD>(itemId), value = static_cast<WORD>(valueId);
  const Indexes& idx = indexes();
  if (const ValueNameDef* row = findValue(t->valueNames, idx.valuePairs, item, value)) return row;
  return findValue(t->bitNames, idx.bitPairs, item, value);
}

const ValueNameDef* TblFindValueNameByName(const char* name) {
  uint32_t h = 0;
  if (!name || !hashBounded(name, &h)) return nullptr;
  const DrvContext* t = CtxGetTemplate();
  const Indexes& idx = indexes();
  if (const ValueNameDef* row = findValueByName(t->valueNames, idx.valueNames, name, h)) return row;
  return findValueByName(t->bitNames, idx.bitNames, name, h);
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
