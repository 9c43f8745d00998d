// A context built by hand around an item table, for tests and benches of the
// item store that must not depend on the full context build: the items, a
// working DEVMODE buffer with its section bases, a work record, a baseline
// and a lock-default buffer. Header-only; link the shared code.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "settings/context.h"
#include "settings/devmode_fonts.h"
#include "settings/item.h"
#include "settings/item_copy.h"
#include "settings/name_tables.h"

namespace zelt::test {

// Writes the three section bases (0, 1236, 6500) into a buffer's header.
inline void writeSectionBases(DevmodeBuffer* dm) {
  const WORD bases[4] = {0, 0, static_cast<WORD>(kDmSection2Base), static_cast<WORD>(kDmSection3Base)};
  for (unsigned s = 1; s <= 3; ++s) {
    dm->bytes[kDmSectionBaseAt[s]] = static_cast<BYTE>(bases[s] & 0xFF);
    dm->bytes[kDmSectionBaseAt[s] + 1] = static_cast<BYTE>(bases[s] >> 8);
  }
}

class ItemContext {
 public:
  // Copies `rows` (default: the library's static item table).
  explicit ItemContext(const ItemDef* rows = nullptr, WORD count = 0) {
    if (!rows) rows = ItemStaticTable(&count);
    items_.resize(count);
    infos_.resize(count);
    for (WORD i = 0; i < count; ++i) ItemCopyFromDef(&items_[i], &rows[i], &infos_[i]);
    itemRef_.count = count;
    itemRef_.rows = items_.data();
    devmode_ = std::make_unique<DevmodeBuffer>();
    baseline_ = std::make_unique<DevmodeBuffer>();
    lockDefault_ = std::make_unique<DevmodeBuffer>();
    work_ = std::make_unique<WorkRecord>();
    for (DevmodeBuffer* dm : {devmode_.get(), baseline_.get(), lockDefault_.get()}) writeSectionBases(dm);
    work_->baseline = baseline_.get();
    work_->lockDefault = lockDefault_.get();
    ctx_.items = &itemRef_;
    ctx_.devmode = devmode_.get();
    ctx_.work = work_.get();
  }
  // The variable tables written through the item store are the context's.
  ~ItemContext() {
    CtxFreeVarTables(&ctx_);
    CtxFreeBaselineTables(&ctx_);
  }
  ItemContext(const ItemContext&) = delete;
  ItemContext& operator=(const ItemContext&) = delete;

  DrvContext* get() { return &ctx_; }
  DevmodeBuffer* devmode() { return devmode_.get(); }
  DevmodeBuffer* baseline() { return baseline_.get(); }
  WorkRecord* work() { return work_.get(); }
  std::vector<ContextItem>& items() { return items_; }

  // Points the context at a symbol table / page table of the caller's.
  void setSymbols(const SymbolDef* rows, WORD count) {
    symbolRef_.count = count;
    symbolRef_.rows = const_cast<SymbolDef*>(rows);
    ctx_.symbols = &symbolRef_;
  }
  void setPages(PageDef* rows, WORD count) {
    pageRef_.count = count;
    pageRef_.rows = rows;
    ctx_.pages = &pageRef_;
  }

 private:
  DrvContext ctx_{};
  TableRef itemRef_{}, symbolRef_{}, pageRef_{};
  std::vector<ContextItem> items_;
  std::vector<ItemValueInfo> infos_;
  std::unique_ptr<DevmodeBuffer> devmode_, baseline_, lockDefault_;
  std::unique_ptr<WorkRecord> work_;
};

}  // namespace zelt::test
