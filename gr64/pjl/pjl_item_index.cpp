// The item of a feature statement: the item whose symbol is the statement's
// feature key, else the item the symbol table names for it. Every context
// of the library copies its item rows from one static table and shares one
// symbol table, so the first matching row and symbol are found once per
// process and kept by key; each lookup checks that the row it lands on
// still carries the key, and asks the item store otherwise.
#include <algorithm>
#include <mutex>

#include "pjl/pjl_builder.h"
#include "settings/name_tables.h"
#include "settings/table_ref.h"

namespace {

struct KeyEntry {
  WORD key;
  WORD itemRow;    // row of the context's item table, or 0xFFFF
  WORD symbolRow;  // row of the symbol table when no item carries the key
};

std::mutex g_lock;
KeyEntry* g_entries = nullptr;
uint32_t g_count = 0;
const TableRef* g_symbols = nullptr;
WORD g_itemCount = 0;

void Build(DrvContext* ctx) {
  SysFreeBlock(g_entries);
  g_entries = nullptr;
  g_count = 0;
  const ContextItem* rows = TableRows<ContextItem>(ctx->items);
  const SymbolDef* symbols = TableRows<const SymbolDef>(ctx->symbols);
  const uint32_t items = rows ? ctx->items->count : 0, named = symbols ? ctx->symbols->count : 0;
  auto* entries = static_cast<KeyEntry*>(SysAllocZero(sizeof(KeyEntry) * (items + named + 1)));
  if (!entries) return;
  uint32_t n = 0;
  for (uint32_t i = 0; i < items; ++i)
    if (static_cast<WORD>(rows[i].symbol)) entries[n++] = KeyEntry{static_cast<WORD>(rows[i].symbol), WORD(i), 0xFFFF};
  for (uint32_t i = 0; i < named; ++i)
    if (symbols[i].symbol) entries[n++] = KeyEntry{symbols[i].symbol, 0xFFFF, WORD(i)};
  // By key; item rows before symbol rows, each in table order: the first
  // entry of a key is the one the item store would find.
  std::stable_sort(entries, entries + n, [](const KeyEntry& a, const KeyEntry& b) {
    if (a.key != b.key) return a.key < b.key;
    return (a.itemRow != 0xFFFF) > (b.itemRow != 0xFFFF);
  });
  g_entries = entries;
  g_count = n;
  g_symbols = ctx->symbols;
  g_itemCount = ctx->items->count;
}

}  // namespace

ContextItem* GrPjlFindItem(DrvContext* ctx, WORD key) {
  if (!ctx || !ctx->items || !key) return nullptr;
  std::unique_lock<std::mutex> hold(g_lock);
  if (!g_entries || g_symbols != ctx->symbols || g_itemCount != ctx->items->count) Build(ctx);
  if (g_entries) {
    const KeyEntry* end = g_entries + g_count;
    const KeyEntry* at = std::lower_bound(static_cast<const KeyEntry*>(g_entries), end, key,
                                          [](const KeyEntry& e, WORD k) { return e.key < k; });
    if (at == end || at->key != key) return nullptr;
    const KeyEntry entry = *at;
    hold.unlock();
    ContextItem* rows = TableRows<ContextItem>(ctx->items);
    if (entry.itemRow != 0xFFFF && entry.itemRow < ctx->items->count && static_cast<WORD>(rows[entry.itemRow].symbol) == key)
      return &rows[entry.itemRow];
    const SymbolDef* symbols = TableRows<const SymbolDef>(ctx->symbols);
    if (entry.itemRow == 0xFFFF && symbols && entry.symbolRow < ctx->symbols->count &&
        symbols[entry.symbolRow].symbol == key)
      return symbols[entry.symbolRow].itemId ? ItemFind(ctx, symbols[entry.symbolRow].itemId) : nullptr;
  } else {
    hold.unlock();
  }
  return ItemFindByControl(ctx, key);
}

void GrPjlFreeItemIndex(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  SysFreeBlock(g_entries);
  g_entries = nullptr;
  g_count = 0;
  g_symbols = nullptr;
}
