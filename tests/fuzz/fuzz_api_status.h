// The status exports' steps of the export-sequence target: a get or a set
// on the real rows (no item handlers yet) or on fixture rows whose
// handlers change their main setting to another allowed value, add a
// chapter start, change the job type, and fail before or after their writes
// or in their verify as the record's bytes say. Records are exactly 32
// bytes (the common layout), the changed bitmap exactly the length of the
// version in effect.
// Invariants: no sanitizer report; after each failed set the handle's first
// 1,236 DEVMODE bytes, its work settings and its whole chapter table are as
// before; a set answers -1, 0 or the item's structure version.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/api_services.h"
#include "api/api_status.h"
#include "api/api_tables.h"
#include "api_items_kit.h"
#include "features/fm_chapters.h"
#include "settings/item.h"

extern "C" {
int32_t ZELTDrvSetStatus(uint32_t handle, uint32_t id, void* record, uint8_t* changed, int32_t mode);
int32_t ZELTDrvGetStatus(uint32_t handle, uint32_t id, void* record, uint32_t version);
}

namespace fuzz_status {

inline uint32_t u32At(const void* record, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + at, 4);
  return v;
}

// Record byte 8: 1 add a chapter start, 2 fail after the writes, 4 change
// the job type, 8 fail the verify, 16 fail before any write. Byte 4 picks
// the new value.
inline int32_t set(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const uint32_t flags = u32At(record, 8);
  if (flags & 16) return -1;
  const StatusItemDef* row = ApiFindStatusItem(id);
  if (row && row->mainSetting) {
    WORD codes[256];
    const int32_t n = ApiListValueCodes(ctx, codes, row->mainSetting, 1);
    const uint32_t pick = u32At(record, 4);
    ItemSetRaw(ctx, row->mainSetting, n > 0 ? codes[pick % uint32_t(n)] : pick % 9 + 1);
  }
  if (flags & 1) {
    ChapterEntry* table = FmChapTable(ctx);
    const int32_t used = FmChapUsedCount(ctx);
    if (table && used < FmChapLimit(ctx)) {
      table[used] = {int16_t(used ? table[used - 1].page + 1 : 1), 1, 1, 0, {}};
      ItemSetRaw(ctx, 1016, uint64_t(used + 1));
    }
  }
  if (flags & 4) ItemSetRaw(ctx, 209, u32At(record, 12) % 6);  // rdmPrnMethod
  return (flags & 2) ? 0 : 1;
}
inline int32_t verify(DrvContext*, uint32_t, void* record, BYTE*, uint32_t) { return (u32At(record, 8) & 8) ? 0 : 1; }
inline int32_t get(DrvContext* ctx, uint32_t id, void* record, uint32_t) {
  if (!record) return 32;
  const StatusItemDef* row = ApiFindStatusItem(id);
  const uint32_t v = row ? uint32_t(ItemGetRaw(ctx, row->mainSetting, nullptr)) : 0;
  std::memcpy(static_cast<uint8_t*>(record) + 4, &v, 4);
  return 32;
}

// The shared rows with handlers on items of the common record.
struct Rows {
  std::vector<StatusItemDef> low, high;
  ApiItemTables tables{};
  Rows() {
    const ApiItemTables* t = ApiSharedItemTables();
    low.assign(t->statusLow, t->statusLow + t->statusLowCount);
    high.assign(t->statusHigh, t->statusHigh + t->statusHighCount);
    struct Pick {
      uint32_t id;
      WORD main;
      WORD related[3];
    } picks[] = {{3, 54, {54, 58, 0}},   {9, 12, {12, 19, 0}},  {14, 92, {92, 91, 0}}, {15, 94, {94, 58, 0}},
                 {19, 119, {119, 0, 0}}, {20, 121, {121, 63, 0}}, {21, 120, {120, 62, 0}}, {40, 138, {138, 0, 0}},
                 {67, 0, {69, 0, 0}},    {262, 176, {176, 179, 0}}, {266, 94, {94, 0, 0}}};
    for (const Pick& p : picks) {
      StatusItemDef& r = p.id >= 257 ? high[p.id - 257] : low[p.id - 1];
      r.mainSetting = p.main;
      r.set = set;
      r.verify = verify;
      r.get = get;
      std::memset(r.related, 0, sizeof r.related);
      std::memcpy(r.related, p.related, sizeof p.related);
    }
    tables = *t;
    tables.statusLow = low.data();
    tables.statusHigh = high.data();
  }
};

inline std::string regions(DrvContext* ctx) {
  std::string r(reinterpret_cast<const char*>(ctx->devmode->bytes), 1236);
  if (const BYTE* w = ExcWorkBlock(ctx)) r.append(reinterpret_cast<const char*>(w), kExcWorkBlockSize);
  if (ctx->work->chapterTable)
    r.append(static_cast<const char*>(ctx->work->chapterTable), size_t(ctx->work->chapterCapacity) * sizeof(ChapterEntry));
  return r;
}

// Ids the steps pick from: the fixture ids, ids of rows without handlers,
// and ids outside every range.
constexpr uint32_t kIds[] = {3, 9, 14, 15, 19, 20, 21, 40, 67, 262, 266, 2, 37, 70, 258, 0, 600, 0xFFFFFFFFu};

// One step: the fixture rows or the real ones, then a get or a set.
template <typename Reader>
void step(Reader& in, uint32_t h, bool live, bool fixture) {
  static Rows rows;
  zelt::test::setApiItemTables(fixture ? &rows.tables : nullptr);
  const uint8_t what = in.byte();
  const uint32_t id = kIds[in.byte() % (sizeof kIds / sizeof kIds[0])];
  auto* record = static_cast<uint8_t*>(std::malloc(32));
  for (int i = 0; i < 32; ++i) record[i] = in.byte();
  // The version the record names: mostly 0-3.
  if (!(what & 0x40)) record[1] = record[2] = record[3] = 0, record[0] &= 3;
  if (what & 1) {
    const uint32_t version = (what & 0x20) ? uint32_t(in.i32()) : uint32_t(in.byte() % 4);
    ZELTDrvGetStatus(h, id, (what & 2) ? nullptr : record, version);
  } else {
    const uint32_t bytes = ApiChangedBitmapBytes();
    auto* bitmap = (what & 2) ? nullptr : static_cast<uint8_t*>(std::malloc(bytes));
    const int32_t mode = (what & 0x10) ? in.i32() : int32_t(in.byte() % 3);
    DrvContext* ctx = live ? ApiHandleFind(h) : nullptr;
    const std::string before = ctx ? regions(ctx) : std::string();
    const int32_t r = ZELTDrvSetStatus(h, id, (what & 4) ? nullptr : record, bitmap, mode);
    if (r < -1 || r > 3) std::abort();
    if (r == -1 && ctx && regions(ctx) != before) std::abort();
    std::free(bitmap);
  }
  std::free(record);
  zelt::test::setApiItemTables(nullptr);
}

}  // namespace fuzz_status
