// The settings of a context by symbol, as ItemFindByControl answers them,
// indexed in one pass: the page preparation asks for over a thousand
// controls' settings and ItemFindByControl walks the whole item table for
// each.
#pragma once

#include <cstddef>
#include <memory>

#include "settings/context.h"
#include "settings/item.h"
#include "settings/name_tables.h"

// A map from a 16-bit key to the first pointer recorded for it, open
// addressing over a power-of-two table. Key 0 marks a free slot (key 0
// itself is kept beside the table), so only the keys are cleared when the
// table is made: a page preparation makes a table of thousands of slots,
// and the values of free slots are never read.
template <typename T>
class FirstByKey {
 public:
  explicit FirstByKey(size_t expected) {
    size_t n = 16;
    while (n < expected * 2) n <<= 1;
    keys_ = std::make_unique<WORD[]>(n);  // zero-filled
    values_ = std::make_unique_for_overwrite<T*[]>(n);
    mask_ = n - 1;
  }
  // Records `value` for `key` unless the key already has one.
  void addFirst(WORD key, T* value) {
    if (!key) {
      if (!hasZero_) hasZero_ = true, zero_ = value;
      return;
    }
    const size_t i = slot(key);
    if (keys_[i]) return;
    keys_[i] = key;
    values_[i] = value;
  }
  bool has(WORD key) const { return key ? keys_[slot(key)] != 0 : hasZero_; }
  // The value recorded for `key`; NULL when none was.
  T* find(WORD key) const {
    if (!key) return hasZero_ ? zero_ : nullptr;
    const size_t i = slot(key);
    return keys_[i] ? values_[i] : nullptr;
  }

 private:
  size_t slot(WORD key) const {
    for (size_t i = (key * 40503u) & mask_;; i = (i + 1) & mask_)
      if (!keys_[i] || keys_[i] == key) return i;
  }
  std::unique_ptr<WORD[]> keys_;
  std::unique_ptr<T*[]> values_;
  size_t mask_ = 0;
  bool hasZero_ = false;
  T* zero_ = nullptr;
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
