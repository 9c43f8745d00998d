// Finding a context's items by identifier and by symbol.
#include <atomic>

#include "settings/context.h"
#include "settings/item.h"
#include "settings/item_copy.h"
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

}  // namespace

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
  for (WORD i = 0; rows && i < ctx->items->count; ++i)
    if (static_cast<WORD>(rows[i].symbol) == symbol) return &rows[i];
  const SymbolDef* symbols = TableRows<const SymbolDef>(ctx->symbols);
  for (WORD i = 0; symbols && i < ctx->symbols->count; ++i) {
    if (symbols[i].symbol == symbol) return symbols[i].itemId ? ItemFind(ctx, symbols[i].itemId) : nullptr;
  }
  return nullptr;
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
