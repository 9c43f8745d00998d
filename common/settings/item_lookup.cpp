// Finding a context's items by identifier and by symbol.
//
// By symbol: the item table of a finished build (ItemRegisterTable) is
// indexed at its first lookup, each symbol to the first row carrying it; a
// table whose symbols are row for row those of the first table indexed from
// the same definitions shares that one's index. An item's symbol stays what
// it was at that lookup; a row found without the symbol it was indexed
// under sends the lookup the long way. Tables made any other way (and a
// build's own lookups) are walked.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "settings/context.h"
#include "settings/item.h"
#include "settings/item_copy.h"
#include "settings/key_index.h"
#include "settings/name_tables.h"

namespace {

// Position of the first record whose identifier does not follow its
// predecessor's: where the 10001 range starts in the table. Process-wide,
// written once with the same value by every context; 0 until a scan finds
// a break, so a table without one is scanned again next time.
std::atomic<int> g_rangeBreak{0};

int rangeBreak(const ContextItem* rows, WORD count) {
  int b = g_rangeBreak.load(std::memory_order_relaxed);
  if (b != 0) return b;
  for (int i = 1; i < count; ++i) {
    if (rows[i].id != rows[i - 1].id + 1) {
      g_rangeBreak.store(i, std::memory_order_relaxed);
      return i;
    }
  }
  return 0;
}

// The search for an identifier the position shortcut did not find: the
// ends, a binary search over the ascending records, then a scan backwards
// in case a table is out of order.
ContextItem* searchItem(ContextItem* rows, WORD count, WORD id) {
  if (rows[0].id == id) return &rows[0];
  if (rows[count - 1].id == id) return &rows[count - 1];
  int lo = 0, hi = count - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    if (rows[mid].id == id) return &rows[mid];
    if (rows[mid].id < id)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  for (int i = count - 1; i >= 0; --i)
    if (rows[i].id == id) return &rows[i];
  return nullptr;
}

// Each symbol of an item table to the row + 1 of its first carrier, with
// the symbol column it was made from.
struct SymbolRows {
  std::vector<WORD> column;
  KeyIndex<WORD> first;
  explicit SymbolRows(std::vector<WORD> symbols) : column(std::move(symbols)), first(column.size()) {
    for (size_t i = 0; i < column.size(); ++i)
      if (column[i]) first.addFirst(column[i], static_cast<WORD>(i + 1));
  }
};

struct Registered {
  const void* defs;               // the definitions the table was copied from
  const SymbolRows* rows;         // NULL until the first lookup
  std::unique_ptr<SymbolRows> own;  // when its symbols are not the template's
};

std::mutex g_tablesLock;
std::unordered_map<const TableRef*, Registered> g_tables;
// One index per definition table, made once: every copy shares it.
std::unordered_map<const void*, std::unique_ptr<SymbolRows>> g_templates;
// Moves whenever a table is registered or forgotten: a thread's remembered
// answer holds only while it stays.
std::atomic<uint64_t> g_tablesStamp{1};

std::vector<WORD> symbolColumn(const ContextItem* rows, WORD count) {
  std::vector<WORD> column(count);
  for (WORD i = 0; i < count; ++i) column[i] = static_cast<WORD>(rows[i].symbol);
  return column;
}

bool sameColumn(const std::vector<WORD>& column, const ContextItem* rows, WORD count) {
  if (column.size() != count) return false;
  for (WORD i = 0; i < count; ++i)
    if (column[i] != static_cast<WORD>(rows[i].symbol)) return false;
  return true;
}

// The index of a registered table (made at its first lookup), or NULL.
const SymbolRows* indexLocked(const TableRef* table) {
  auto at = g_tables.find(table);
  if (at == g_tables.end()) return nullptr;
  Registered& r = at->second;
  if (r.rows) return r.rows;
  const auto* rows = TableRows<const ContextItem>(table);
  const WORD count = rows ? table->count : 0;
  // The first table indexed for a definition table gives the shared index;
  // a table whose symbols differ anywhere gets its own.
  std::unique_ptr<SymbolRows>& shared = g_templates[r.defs];
  if (shared && sameColumn(shared->column, rows, count)) return r.rows = shared.get();
  auto made = std::make_unique<SymbolRows>(symbolColumn(rows, count));
  if (!shared) {
    shared = std::move(made);
    return r.rows = shared.get();
  }
  r.own = std::move(made);
  return r.rows = r.own.get();
}

const SymbolRows* symbolIndex(const TableRef* table) {
  struct Remembered {
    const TableRef* table = nullptr;
    uint64_t stamp = 0;
    const SymbolRows* rows = nullptr;
  };
  thread_local Remembered last;
  const uint64_t stamp = g_tablesStamp.load(std::memory_order_acquire);
  if (last.table == table && last.stamp == stamp) return last.rows;
  try {
    std::lock_guard<std::mutex> guard(g_tablesLock);
    const SymbolRows* rows = indexLocked(table);
    last = Remembered{table, g_tablesStamp.load(std::memory_order_relaxed), rows};
    return rows;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The shared symbol table's first row of each symbol, made once.
const KeyIndex<const SymbolDef*>& sharedSymbolRows() {
  static const KeyIndex<const SymbolDef*> index = [] {
    const TableRef* table = NameSymbolTable();
    const SymbolDef* rows = TableRows<const SymbolDef>(table);
    KeyIndex<const SymbolDef*> made(rows ? table->count : 0);
    for (WORD i = 0; rows && i < table->count; ++i) made.addFirst(rows[i].symbol, &rows[i]);
    return made;
  }();
  return index;
}

// The item the first symbol row of `symbol` names.
ContextItem* fromSymbolRows(DrvContext* ctx, WORD symbol) {
  const SymbolDef* row = nullptr;
  if (ctx->symbols && ctx->symbols == NameSymbolTable()) {
    sharedSymbolRows().find(symbol, &row);
  } else {
    const SymbolDef* symbols = TableRows<const SymbolDef>(ctx->symbols);
    for (WORD i = 0; symbols && i < ctx->symbols->count && !row; ++i)
      if (symbols[i].symbol == symbol) row = &symbols[i];
  }
  return row && row->itemId ? ItemFind(ctx, row->itemId) : nullptr;
}

}  // namespace

void ItemRegisterTable(const TableRef* table, const void* defs) {
  if (!table) return;
  try {
    std::lock_guard<std::mutex> guard(g_tablesLock);
    g_tables[table] = Registered{defs, nullptr, nullptr};
    g_tablesStamp.fetch_add(1, std::memory_order_release);
  } catch (const std::bad_alloc&) {
    // Unregistered, the table is walked.
  }
}

void ItemForgetTable(const TableRef* table) {
  if (!table) return;
  std::lock_guard<std::mutex> guard(g_tablesLock);
  g_tables.erase(table);
  g_tablesStamp.fetch_add(1, std::memory_order_release);
}

ContextItem* ItemFind(DrvContext* ctx, WORD id) {
  if (!ctx || !ctx->items || id == 0) return nullptr;
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  WORD count = ctx->items->count;
  if (!rows || count == 0) return nullptr;
  long pos = id > 10000 ? long(id) - 10000 + rangeBreak(rows, count) - 1 : long(id) - 1;
  // The shortcut only holds for a dense table; the found record must carry
  // the identifier, else an id past the first range (or a sparse table)
  // would answer with some other item.
  if (pos >= 0 && pos < count && rows[pos].id == id) return &rows[pos];
  return searchItem(rows, count, id);
}

ContextItem* ItemFindByControl(DrvContext* ctx, WORD symbol) {
  // Symbol 0 means "no model link", not a symbol: it must not pick the
  // first unlinked item.
  if (!ctx || !ctx->items || symbol == 0) return nullptr;
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  const WORD count = rows ? ctx->items->count : 0;
  if (const SymbolRows* index = symbolIndex(ctx->items)) {
    WORD at = 0;
    if (!index->first.find(symbol, &at)) return fromSymbolRows(ctx, symbol);
    if (at <= count && static_cast<WORD>(rows[at - 1].symbol) == symbol) return &rows[at - 1];
  }
  for (WORD i = 0; i < count; ++i)
    if (static_cast<WORD>(rows[i].symbol) == symbol) return &rows[i];
  return fromSymbolRows(ctx, symbol);
}

const WCHAR* ItemGetName(DrvContext* ctx, WORD id) {
  ContextItem* item = ItemFind(ctx, id);
  return item && item->valueInfo ? item->valueInfo->name : nullptr;
}

int ItemIsTraySetting(WORD id) {
  switch (id) {
    case 13:
    case 123:
    case 125:
    case 127:
    case 342:
    case 346:
    case 408:
    case 938:
    case 943:
    case 1017:
    case 1018:
    case 1019:
    case 1023:
    case 1025:
    case 1026:
    case 1027:
    case 1028:
    case 1029:
    case 1151:
    case 1155:
    case 1159:
    case 1163:
    case 1167:
    case 1171:
    case 1175:
    case 1179:
    case 1183:
    case 1187:
    case 10276:
    case 10277:
    case 10278:
    case 10279:
    case 10280:
    case 10288:
      return 1;
    default:
      return 0;
  }
}

void ItemCopyFromDef(ContextItem* out, const ItemDef* def, ItemValueInfo* info) {
  if (!out) return;
  *out = ContextItem{};
  if (!def || !info) return;
  out->id = def->id;
  out->symbol = def->symbol;
  out->descriptor = def->descriptor;
  out->offset = def->offset;
  out->storageKind = def->storageKind;
  out->iniSection = def->iniSection;
  out->key = def->key;
  out->specialKind = def->specialKind;
  out->state = def->defaultState & 0x3FF;
  info->valueList = def->valueList;
  info->name = def->name;
  out->valueInfo = info;
  out->attributes = 0;
}
