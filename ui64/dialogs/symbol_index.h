// The settings of a context by symbol, as ItemFindByControl answers them,
// indexed in one pass: the page preparation asks for over a thousand
// controls' settings and ItemFindByControl walks the whole item table for
// each.
#pragma once

#include <cstddef>
#include <vector>

#include "settings/context.h"
#include "settings/item.h"
#include "settings/name_tables.h"

// A map from a 16-bit key to the first pointer recorded for it, open
// addressing over a power-of-two table.
template <typename T>
class FirstByKey {
 public:
  explicit FirstByKey(size_t expected) {
    size_t n = 16;
    while (n < expected * 2) n <<= 1;
    slots_.assign(n, Slot{});
  }
  // Records `value` for `key` unless the key already has one.
  void addFirst(WORD key, T* value) {
    Slot& s = slot(key);
    if (s.used) return;
    s = Slot{key, true, value};
  }
  bool has(WORD key) { return slot(key).used; }
  // The value recorded for `key`; NULL when none was.
  T* find(WORD key) {
    Slot& s = slot(key);
    return s.used ? s.value : nullptr;
  }

 private:
  struct Slot {
    WORD key = 0;
    bool used = false;
    T* value = nullptr;
  };
  Slot& slot(WORD key) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = (key * 40503u) & mask;; i = (i + 1) & mask)
      if (!slots_[i].used || slots_[i].key == key) return slots_[i];
  }
  std::vector<Slot> slots_;
};

// ItemFindByControl for every symbol at once: the first item carrying the
// symbol, else the item the first symbol row names (NULL when that row
// names none). Symbol 0 is no symbol. Valid while the context's item table
// and symbols stay as they were when it was built (items may change their
// values, storage and marks, not their symbols).
class ItemsBySymbol {
 public:
  explicit ItemsBySymbol(DrvContext* ctx)
      : map_(static_cast<size_t>(ctx && ctx->items ? ctx->items->count : 0) +
             (ctx && ctx->symbols ? ctx->symbols->count : 0)) {
    ContextItem* rows = ctx && ctx->items ? TableRows<ContextItem>(ctx->items) : nullptr;
    const WORD itemCount = rows ? ctx->items->count : 0;
    for (WORD i = 0; i < itemCount; ++i)
      if (const auto symbol = static_cast<WORD>(rows[i].symbol)) map_.addFirst(symbol, &rows[i]);
    // Without an item table ItemFindByControl answers nothing at all.
    if (!ctx || !ctx->items) return;
    const SymbolDef* symbols = TableRows<const SymbolDef>(ctx->symbols);
    const WORD symbolCount = symbols ? ctx->symbols->count : 0;
    for (WORD i = 0; i < symbolCount; ++i) {
      const WORD symbol = symbols[i].symbol;
      if (symbol && !map_.has(symbol))
        map_.addFirst(symbol, symbols[i].itemId ? ItemFind(ctx, symbols[i].itemId) : nullptr);
    }
  }
  ContextItem* find(WORD symbol) { return symbol ? map_.find(symbol) : nullptr; }

 private:
  FirstByKey<ContextItem> map_;
};

// DlgInitFlagTables with the settings looked up in `bySymbol`, an index of the
// same context.
void DlgInitFlagTables(DrvContext* ctx, ItemsBySymbol& bySymbol);
