// One setting item into the queue's printer data, under its key or its name.
// Numbers go by their width, little-endian; a bit item as a 32-bit 0 or 1; a
// text over its whole item size, bytes after the terminator included.
#include "settings/context.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "storage/settings_file.h"
#include "storage/store_views.h"

namespace {

constexpr WORD kItemLogging = 10275;  // rdmLogging: the one REG_DWORD value

int written(DWORD rc) {
  if (rc != ERROR_SUCCESS) return 0;
  StoreViewsWritten(1, nullptr);
  return 1;
}

}  // namespace

int PdataWriteItem(HANDLE printer, DrvContext* ctx, ContextItem* item) {
  if (!item || !item->key || !item->key[0]) return 1;
  if (!ctx) return 0;
  const unsigned type = ItemType(item);
  const DWORD regType = item->id == kItemLogging ? REG_DWORD : REG_BINARY;
  if (ItemIsTextType(type)) {
    const BYTE* field = ItemFieldPtr(ctx, item);
    if (!field) return 1;  // nothing to write
    return written(SetPrinterDataW(printer, const_cast<LPWSTR>(item->key), regType, const_cast<BYTE*>(field),
                                   ItemSize(item)));
  }
  BYTE data[4] = {};
  size_t bytes = 4;
  const uint64_t raw = ItemReadValue(ctx, item);
  if (type == 1 || type == 4) {
    bytes = 1;
  } else if (type == 2 || type == 5) {
    bytes = 2;
  }
  // The low `bytes` bytes of the little-endian word are the value's.
  DmWrite32(data, static_cast<DWORD>(ItemIsBitType(type) ? (raw ? 1 : 0) : raw));
  return written(SetPrinterDataW(printer, const_cast<LPWSTR>(item->key), regType, data, static_cast<DWORD>(bytes)));
}

int PdataWriteItemByName(HANDLE printer, DrvContext* ctx, ContextItem* item) {
  if (!ctx || !item) return 0;
  const WCHAR* name = ItemGetName(ctx, static_cast<WORD>(item->id));
  if (!name || !name[0]) return 0;
  const WCHAR* key = item->key;
  item->key = name;  // borrowed for this one write
  int result = PdataWriteItem(printer, ctx, item);
  item->key = key;
  return result;
}
