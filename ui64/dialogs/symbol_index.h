// The settings of a context by symbol, as ItemFindByControl answers them,
// indexed in one pass: the page preparation asks for over a thousand
// controls' settings and ItemFindByControl walks the whole item table for
// each.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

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

// ItemFindByControl for every symbol: the first item carrying the symbol,
// else the item the first symbol row names (NULL when that row names none).
// Symbol 0 is no symbol. The items are indexed in one pass, straight by
// symbol number; a symbol no item carries is looked up in the symbol rows
// when first asked (the shared symbol table's first rows are indexed once
// per process: it is constant) and its answer kept. Valid while the
// context's item table and symbols stay as they were when it was built
// (items may change their values, storage and marks, not their symbols).
class ItemsBySymbol {
 public:
  // A symbol and the row + 1 of the first item carrying it.
  struct First {
    WORD symbol;
    WORD slot;
  };

  explicit ItemsBySymbol(DrvContext* ctx) : ItemsBySymbol(ctx, nullptr, 0) {}
  // With `firsts` (count rows) the first item of every symbol the items
  // carry, in symbol order as firsts() gave them for an item table whose
  // symbols were the same row for row: the items are not walked, and a
  // symbol is looked for in `firsts` when first asked (a preparation with a
  // bind plan asks for a few dozen of the two thousand). The caller answers
  // for the sameness and keeps `firsts` while the index lives.
  ItemsBySymbol(DrvContext* ctx, const First* firsts, size_t count) : ctx_(ctx) {
    rows_ = ctx && ctx->items ? TableRows<ContextItem>(ctx->items) : nullptr;
    const WORD itemCount = rows_ ? ctx->items->count : 0;
    // The slots are the thread's, told apart per index by a stamp, so that
    // no index clears them; one made while another lives on the thread, or
    // for a table whose row + 1 would reach kNone, asks the items instead.
    Slots& slots = threadSlots();
    if (slots.busy || itemCount >= kNone || !slots.stamps || !slots.values) {
      slow_ = true;
      return;
    }
    slots.busy = true;
    slots_ = &slots;
    if (++slots.stamp == 0) {
      std::fill_n(slots.stamps.get(), 0x10000, 0u);
      slots.stamp = 1;
    }
    if (firsts) {
      firsts_ = firsts;
      firstCount_ = count;
    } else {
      for (WORD i = 0; i < itemCount; ++i)
        if (const auto symbol = static_cast<WORD>(rows_[i].symbol); symbol && !known(symbol))
          set(symbol, static_cast<WORD>(i + 1));
    }
    // Without an item table ItemFindByControl answers nothing at all.
    if (!ctx || !ctx->items || !ctx->symbols) return;
    if (ctx->symbols == NameSymbolTable()) {
      symbols_ = &sharedSymbolRows();
    } else {
      own_ = std::make_unique<FirstByKey<const SymbolDef>>(ctx->symbols->count);
      addRows(*own_, ctx->symbols);
      symbols_ = own_.get();
    }
  }
  ~ItemsBySymbol() {
    if (slots_) slots_->busy = false;
  }
  ItemsBySymbol(const ItemsBySymbol&) = delete;
  ItemsBySymbol& operator=(const ItemsBySymbol&) = delete;

  // The first item of every symbol the items carry, in symbol order;
  // empty for an index that asks the items.
  std::vector<First> firsts() const {
    if (firsts_) return std::vector<First>(firsts_, firsts_ + firstCount_);
    std::vector<First> out;
    const WORD itemCount = rows_ ? ctx_->items->count : 0;
    for (WORD i = 0; slots_ && i < itemCount; ++i)
      if (const auto symbol = static_cast<WORD>(rows_[i].symbol); symbol && slots_->values[symbol] == i + 1)
        out.push_back({symbol, static_cast<WORD>(i + 1)});
    std::sort(out.begin(), out.end(), [](const First& a, const First& b) { return a.symbol < b.symbol; });
    return out;
  }
  bool asksTheItems() const { return slow_; }
  // Whether `symbol` is answered with no item whatever the items'
  // identifiers: symbol 0, or no item carries it and no symbol row names
  // an item for it.
  bool answersNoneByTheRows(WORD symbol) const {
    if (!symbol) return true;
    if (slow_ || !symbols_) return false;
    if (!known(symbol) && inFirsts(symbol)) return false;
    if (known(symbol) && slots_->values[symbol] != kNone) return false;
    const SymbolDef* row = symbols_->find(symbol);
    return !row || !row->itemId;
  }

  ContextItem* find(WORD symbol) {
    if (!symbol) return nullptr;
    if (slow_) return ItemFindByControl(ctx_, symbol);
    fromFirsts(symbol);
    if (known(symbol)) {
      const WORD slot = slots_->values[symbol];
      return slot == kNone ? nullptr : &rows_[slot - 1];
    }
    const SymbolDef* row = symbols_ ? symbols_->find(symbol) : nullptr;
    ContextItem* item = row && row->itemId ? ItemFind(ctx_, row->itemId) : nullptr;
    // ItemFind answers a row of the same table.
    if (row) set(symbol, item ? static_cast<WORD>(item - rows_ + 1) : kNone);
    return item;
  }

 private:
  static constexpr WORD kNone = 0xFFFF;  // a symbol answered with no item
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  // Taken zeroed from the allocator (fresh pages need no clearing) rather
  // than cleared here: the first sheet of a process pays for it.
  struct Slots {
    std::unique_ptr<uint32_t[], Free> stamps{static_cast<uint32_t*>(std::calloc(0x10000, sizeof(uint32_t)))};
    std::unique_ptr<WORD[], Free> values{static_cast<WORD*>(std::malloc(0x10000 * sizeof(WORD)))};
    uint32_t stamp = 0;
    bool busy = false;
  };
  static Slots& threadSlots() {
    thread_local Slots slots;
    return slots;
  }
  bool known(WORD symbol) const { return slots_ && slots_->stamps[symbol] == slots_->stamp; }
  // The row of `firsts` that names `symbol`, or NULL.
  const First* inFirsts(WORD symbol) const {
    if (!firsts_) return nullptr;
    const First* end = firsts_ + firstCount_;
    const First* at = std::lower_bound(firsts_, end, symbol, [](const First& f, WORD s) { return f.symbol < s; });
    return at != end && at->symbol == symbol ? at : nullptr;
  }
  // A symbol `firsts` names, into the slots when first asked.
  void fromFirsts(WORD symbol) {
    if (known(symbol)) return;
    if (const First* at = inFirsts(symbol)) set(symbol, at->slot);
  }
  void set(WORD symbol, WORD value) {
    slots_->stamps[symbol] = slots_->stamp;
    slots_->values[symbol] = value;
  }
  static void addRows(FirstByKey<const SymbolDef>& index, const TableRef* table) {
    const SymbolDef* rows = TableRows<const SymbolDef>(table);
    for (WORD i = 0; rows && i < table->count; ++i)
      if (rows[i].symbol) index.addFirst(rows[i].symbol, &rows[i]);
  }
  static const FirstByKey<const SymbolDef>& sharedSymbolRows() {
    static const FirstByKey<const SymbolDef> index = [] {
      const TableRef* table = NameSymbolTable();
      FirstByKey<const SymbolDef> built(table ? table->count : 0);
      if (table) addRows(built, table);
      return built;
    }();
    return index;
  }

  DrvContext* ctx_;
  ContextItem* rows_ = nullptr;
  bool slow_ = false;
  Slots* slots_ = nullptr;  // by symbol, while known: row + 1 or kNone
  const First* firsts_ = nullptr;  // the carried symbols not yet in the slots
  size_t firstCount_ = 0;
  std::unique_ptr<FirstByKey<const SymbolDef>> own_;
  const FirstByKey<const SymbolDef>* symbols_ = nullptr;
};

// DlgInitFlagTables with the settings looked up in `bySymbol`, an index of the
// same context.
void DlgInitFlagTables(DrvContext* ctx, ItemsBySymbol& bySymbol);
