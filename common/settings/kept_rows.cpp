#include "settings/kept_rows.h"

#include "settings/item.h"

// Rows and value information hold no padding, so they compare as bytes.
static_assert(sizeof(ContextItem) == 11 * 8 && sizeof(ItemValueInfo) == 16);

std::vector<BYTE> CtxKeptRows(const DrvContext* ctx) {
  const auto* rows = static_cast<const ContextItem*>(ctx->items->rows);
  const size_t n = ctx->items->count;
  std::vector<BYTE> out(n * (sizeof(ContextItem) + sizeof(ItemValueInfo)));
  auto* keptRows = reinterpret_cast<ContextItem*>(out.data());
  auto* keptInfos = reinterpret_cast<ItemValueInfo*>(out.data() + n * sizeof(ContextItem));
  for (size_t i = 0; i < n; ++i) {
    ContextItem row = rows[i];
    keptInfos[i] = row.valueInfo ? *row.valueInfo : ItemValueInfo{};
    row.valueInfo = nullptr;
    std::memcpy(&keptRows[i], &row, sizeof row);
  }
  return out;
}

// The context's rows against their kept form, on every build. When the
// value information is laid out as a build lays it out (row i's at position
// i of one block), each row's address word is cleared for the compare and
// put back after it, so the rows compare as one run and the value
// information as one block; otherwise row by row with the address skipped.
bool CtxSameKeptRows(const std::vector<BYTE>& kept, const DrvContext* ctx) {
  auto* rows = static_cast<ContextItem*>(ctx->items->rows);
  const size_t n = ctx->items->count;
  if (kept.size() != n * (sizeof(ContextItem) + sizeof(ItemValueInfo))) return false;
  if (n == 0) return true;
  const BYTE* keptInfos = kept.data() + n * sizeof(ContextItem);
  ItemValueInfo* infos = rows[0].valueInfo;
  // The layout is checked and the addresses cleared in the same pass.
  size_t cleared = 0;
  if (infos)
    while (cleared < n && rows[cleared].valueInfo == infos + cleared) rows[cleared++].valueInfo = nullptr;
  if (infos && cleared == n) {
    const bool same = std::memcmp(rows, kept.data(), n * sizeof(ContextItem)) == 0;
    for (size_t i = 0; i < n; ++i) rows[i].valueInfo = infos + i;
    return same && std::memcmp(infos, keptInfos, n * sizeof(ItemValueInfo)) == 0;
  }
  for (size_t i = 0; i < cleared; ++i) rows[i].valueInfo = infos + i;
  for (size_t i = 0; i < n; ++i) {
    ContextItem row = rows[i];
    const ItemValueInfo info = row.valueInfo ? *row.valueInfo : ItemValueInfo{};
    row.valueInfo = nullptr;
    if (std::memcmp(&row, kept.data() + i * sizeof(ContextItem), sizeof row) != 0) return false;
    if (std::memcmp(&info, keptInfos + i * sizeof(ItemValueInfo), sizeof info) != 0) return false;
  }
  return true;
}

