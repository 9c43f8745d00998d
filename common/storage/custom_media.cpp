// The custom media list in printer data: "CustomMediaDataNum" and one
// array "CustomMediaData" of max x 268-byte records, every slot stored.
// The maximum (wdmCustomMediaMaxNum) is bounded by the 16 slots of the
// slot table and the count by the maximum, so no record is read or written
// past the array or the table.
#include <algorithm>
#include <cstring>

#include "settings/ansi_text.h"
#include "settings/lookup_tables.h"
#include "storage/font_tables.h"
#include "storage/font_tables_io.h"

namespace {

constexpr WORD kItemCustomMediaMax = 1536;   // wdmCustomMediaMaxNum
constexpr WORD kItemCustomMediaCount = 1537;  // wdmCustomMediaDataNum
constexpr size_t kRecordQuotAt = 0;
constexpr size_t kRecordCharSetAt = 4;
constexpr size_t kRecordNameAt = 8;
static_assert(kRecordNameAt + kCustomMediaNameBytes == kCustomMediaRecordBytes);

int32_t bounded(int64_t v, int32_t top) { return v < 0 ? 0 : v > top ? top : static_cast<int32_t>(v); }

int32_t maxSlots(DrvContext* ctx) {
  return bounded(static_cast<int32_t>(ItemGetRaw(ctx, kItemCustomMediaMax, nullptr)), kCustomMediaMaxSlots);
}

DWORD getU32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
void putU32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// One slot's items into a record; the name is cut to end inside the field.
void fillRecord(DrvContext* ctx, const CustomMediaSlotRow& row, BYTE* record) {
  putU32(record + kRecordQuotAt, static_cast<DWORD>(ItemGetRaw(ctx, row.baseMediaItem, nullptr)));
  putU32(record + kRecordCharSetAt, static_cast<DWORD>(ItemGetRaw(ctx, row.charsetItem, nullptr)));
  ContextItem* nameItem = ItemFind(ctx, row.nameItem);
  const BYTE* field = ItemFieldPtr(ctx, nameItem);
  if (!field) return;
  size_t n = 0;
  const size_t limit = std::min<size_t>(ItemSize(nameItem), kCustomMediaNameBytes - 1);
  while (n < limit && field[n]) ++n;
  std::memcpy(record + kRecordNameAt, field, n);
}

// A stored record into one slot's items.
void applyRecord(DrvContext* ctx, const CustomMediaSlotRow& row, const BYTE* record) {
  ItemSet(ctx, row.baseMediaItem, getU32(record + kRecordQuotAt));
  // The stored name need not be terminated: it is taken within its field.
  char name[kCustomMediaNameBytes + 1] = {};
  std::memcpy(name, record + kRecordNameAt, kCustomMediaNameBytes);
  WCHAR wide[kCustomMediaNameBytes + 1];
  SysAnsiToWide(wide, name, int(kCustomMediaNameBytes + 1));
  ItemSetText(ctx, ItemFind(ctx, row.nameItem), wide);
  ItemSet(ctx, row.charsetItem, getU32(record + kRecordCharSetAt));
}

}  // namespace

void PdataResetCustomMedia(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return;
  ItemSet(ctx, kItemCustomMediaCount, static_cast<uint64_t>(maxSlots(ctx)));
  for (const CustomMediaSlotRow* row = TblCustomMediaSlots(); row->slot != 0; ++row) {
    ItemSet(ctx, row->baseMediaItem, 1);
    ItemSetText(ctx, ItemFind(ctx, row->nameItem), u"");
    ItemSet(ctx, row->charsetItem, 0);
  }
}

int PdataSaveCustomMedia(HANDLE printer, DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return 0;
  FtblMutexGuard lock(ctx);
  const int32_t max = maxSlots(ctx);
  const int32_t count = bounded(static_cast<int32_t>(ItemGetRaw(ctx, kItemCustomMediaCount, nullptr)), max);
  const DWORD bytes = DWORD(max) * DWORD(kCustomMediaRecordBytes);
  BYTE* records = bytes ? static_cast<BYTE*>(SysAllocZero(bytes)) : nullptr;
  if (bytes && !records) return 0;
  int32_t slot = 0;
  for (const CustomMediaSlotRow* row = TblCustomMediaSlots(); row->slot != 0 && slot < max; ++row, ++slot)
    fillRecord(ctx, *row, records + size_t(slot) * kCustomMediaRecordBytes);
  // Either order loads: every slot is stored, used or not. A failed write
  // ends the group.
  int ok = FtblWriteCount(printer, u"CustomMediaDataNum", DWORD(count)) == ERROR_SUCCESS &&
           FtblWriteValue(printer, u"CustomMediaData", records, bytes) == ERROR_SUCCESS;
  SysFreeBlock(records);
  return ok;
}

int PdataLoadCustomMedia(HANDLE printer, DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return 0;
  FtblMutexGuard lock(ctx);
  PdataResetCustomMedia(ctx);
  const int32_t max = maxSlots(ctx);
  DWORD stored = 0;
  if (FtblReadCount(printer, u"CustomMediaDataNum", &stored) != ERROR_SUCCESS || stored == 0 || max == 0) return 0;
  const int32_t count = bounded(stored, max);
  const DWORD bytes = DWORD(max) * DWORD(kCustomMediaRecordBytes);
  auto* records = static_cast<BYTE*>(SysAllocZero(bytes));
  if (!records) return 0;
  // A longer array fails (the reset values stay); a shorter one is read with
  // the rest zero.
  if (FtblReadValue(printer, u"CustomMediaData", records, bytes, nullptr) != ERROR_SUCCESS) {
    SysFreeBlock(records);
    return 0;
  }
  ItemSetRaw(ctx, kItemCustomMediaCount, static_cast<uint64_t>(count));
  int32_t slot = 0;
  for (const CustomMediaSlotRow* row = TblCustomMediaSlots(); row->slot != 0 && slot < count; ++row, ++slot)
    applyRecord(ctx, *row, records + size_t(slot) * kCustomMediaRecordBytes);
  SysFreeBlock(records);
  return 1;
}
