#include "settings/kept_rows.h"

#include "settings/item.h"

// Rows and value information hold no padding, so they compare as bytes.
static_assert(sizeof(ContextItem) == 11 * 8 && sizeof(ItemValueInfo) == 16);

namespace {

// The kept form: the rows, then every row's value information, then one
// word naming the block the rows' addresses point into. When the rows were
// laid out as a build lays them out (row i's information at position i of
// one block), that block's address is kept and every kept row keeps its
// address; otherwise the word is zero and every kept address is cleared.
// A context whose block sits where the kept one did (the allocator hands a
// rebuilt context the same block) then compares as one run of bytes.
size_t keptSize(size_t n) { return n * (sizeof(ContextItem) + sizeof(ItemValueInfo)) + sizeof(uintptr_t); }

ItemValueInfo* keptBase(const std::vector<BYTE>& kept) {
  uintptr_t base;
  std::memcpy(&base, kept.data() + kept.size() - sizeof base, sizeof base);
  return reinterpret_cast<ItemValueInfo*>(base);
}

// Rows [0, n) point at infos + i; infos null is never a layout.
bool buildLayout(const ContextItem* rows, size_t n, const ItemValueInfo* infos) {
  if (!infos) return false;
  for (size_t i = 0; i < n; ++i)
    if (rows[i].valueInfo != infos + i) return false;
  return true;
}

}  // namespace

std::vector<BYTE> CtxKeptRows(const DrvContext* ctx) {
  const auto* rows = static_cast<const ContextItem*>(ctx->items->rows);
  const size_t n = ctx->items->count;
  std::vector<BYTE> out(keptSize(n));
  ItemValueInfo* base = n && buildLayout(rows, n, rows[0].valueInfo) ? rows[0].valueInfo : nullptr;
  auto* keptRows = reinterpret_cast<ContextItem*>(out.data());
  auto* keptInfos = reinterpret_cast<ItemValueInfo*>(out.data() + n * sizeof(ContextItem));
  for (size_t i = 0; i < n; ++i) {
    ContextItem row = rows[i];
    keptInfos[i] = row.valueInfo ? *row.valueInfo : ItemValueInfo{};
    row.valueInfo = base ? base + i : nullptr;
    std::memcpy(&keptRows[i], &row, sizeof row);
  }
  const auto word = reinterpret_cast<uintptr_t>(base);
  std::memcpy(out.data() + out.size() - sizeof word, &word, sizeof word);
  return out;
}

// The context's rows against their kept form, on every build. A context
// whose rows point where the kept ones do compares as one run of rows and
// one block of value information. Otherwise, when the value information is
// laid out as a build lays it out, each row's address word is set to the
// kept one for the compare and put back after it; else row by row.
bool CtxSameKeptRows(const std::vector<BYTE>& kept, const DrvContext* ctx) {
  auto* rows = static_cast<ContextItem*>(ctx->items->rows);
  const size_t n = ctx->items->count;
  if (kept.size() != keptSize(n)) return false;
  if (n == 0) return true;
  const BYTE* keptInfos = kept.data() + n * sizeof(ContextItem);
  ItemValueInfo* const was = keptBase(kept);
  ItemValueInfo* infos = rows[0].valueInfo;
  auto keptAddress = [was](size_t i) { return was ? was + i : nullptr; };
  bool build;
  if (was && infos == was) {
    // Equal rows with the kept addresses prove the build's layout.
    if (std::memcmp(rows, kept.data(), n * sizeof(ContextItem)) == 0)
      return std::memcmp(infos, keptInfos, n * sizeof(ItemValueInfo)) == 0;
    build = buildLayout(rows, n, infos);
  } else {
    // The layout is checked and the addresses swapped in the same pass.
    size_t swapped = 0;
    if (infos)
      for (; swapped < n && rows[swapped].valueInfo == infos + swapped; ++swapped)
        rows[swapped].valueInfo = keptAddress(swapped);
    build = infos && swapped == n;
    const bool same = build && std::memcmp(rows, kept.data(), n * sizeof(ContextItem)) == 0;
    for (size_t i = 0; i < swapped; ++i) rows[i].valueInfo = infos + i;
    if (same) return std::memcmp(infos, keptInfos, n * sizeof(ItemValueInfo)) == 0;
  }
  // Rows laid out as a build lays them out that differ in bytes differ.
  if (build) return false;
  for (size_t i = 0; i < n; ++i) {
    ContextItem row = rows[i];
    const ItemValueInfo info = row.valueInfo ? *row.valueInfo : ItemValueInfo{};
    row.valueInfo = keptAddress(i);
    if (std::memcmp(&row, kept.data() + i * sizeof(ContextItem), sizeof row) != 0) return false;
    if (std::memcmp(&info, keptInfos + i * sizeof(ItemValueInfo), sizeof info) != 0) return false;
  }
  return true;
}
