// The all-capabilities record of capability 0x80000001 and its release by
// 0x80000002.
//
// Placement: ZELTDrvGetCaps answers the record's address as an i32, so the
// record lies below 2 GB, where that answer is positive and names one
// address however the application widens it. Records are slots of 64 KB
// regions that VirtualAlloc makes at chosen bases below 2 GB; a region is
// reused while it has a free slot, and one emptied region is kept for the
// next record. The lists the record points to are ordinary blocks.
//
// Release: only a record 0x80000001 returned and 0x80000002 has not freed
// yet is freed; the live records are a process-wide set, used under the
// settings mutex ZELTDrvGetCaps holds. A record outlives its handle.
#include <cstring>
#include <unordered_set>
#include <vector>

#include "../public/zeltdrv_caps_record.h"
#include "api/api_caps_internal.h"
#include "api/api_tables.h"
#include "settings/ctx_services.h"

namespace {

#include "api/api_caps_record.inc"

constexpr size_t kRecordBytes = sizeof(ZELTDRV_ALL_CAPS);
constexpr uintptr_t kRegionBytes = 64 * 1024;
constexpr uint32_t kSlotsPerRegion = static_cast<uint32_t>(kRegionBytes / kRecordBytes);
constexpr uintptr_t kFirstBase = 0x20000000;  // 512 MB
constexpr uintptr_t kLimit = 0x7FFF0000;      // below 2 GB, below a sanitizer's shadow

struct Region {
  BYTE* base;
  uint64_t used;  // one bit per slot
};
static_assert(kSlotsPerRegion <= 64);

std::vector<Region>& regions() {
  static auto* r = new std::vector<Region>;  // outlives every static
  return *r;
}
std::unordered_set<uintptr_t>& live() {
  static auto* s = new std::unordered_set<uintptr_t>;
  return *s;
}
uintptr_t g_nextBase = kFirstBase;

// A new region at the first free base from the last one tried; NULL when
// none is left below the limit or the allocation fails.
BYTE* newRegion() {
  for (int wrapped = 0; wrapped < 2; ++wrapped) {
    for (; g_nextBase + kRegionBytes <= kLimit; g_nextBase += kRegionBytes) {
      void* got = VirtualAlloc(reinterpret_cast<void*>(g_nextBase), kRegionBytes, MEM_RESERVE | MEM_COMMIT,
                               PAGE_READWRITE);
      if (got) {
        g_nextBase += kRegionBytes;
        return static_cast<BYTE*>(got);
      }
      if (GetLastError() != ERROR_INVALID_ADDRESS) return nullptr;
    }
    g_nextBase = kFirstBase;
  }
  return nullptr;
}

BYTE* takeSlot() {
  auto& rs = regions();
  for (Region& r : rs)
    for (uint32_t i = 0; i < kSlotsPerRegion; ++i)
      if (!(r.used & (uint64_t(1) << i))) {
        r.used |= uint64_t(1) << i;
        BYTE* slot = r.base + size_t(i) * kRecordBytes;
        std::memset(slot, 0, kRecordBytes);
        return slot;
      }
  BYTE* base = newRegion();
  if (!base) return nullptr;
  try {
    rs.push_back({base, 1});
  } catch (...) {
    VirtualFree(base, 0, MEM_RELEASE);
    return nullptr;
  }
  return base;
}

void giveSlot(BYTE* slot) {
  auto& rs = regions();
  for (size_t k = 0; k < rs.size(); ++k) {
    Region& r = rs[k];
    const uintptr_t at = reinterpret_cast<uintptr_t>(slot) - reinterpret_cast<uintptr_t>(r.base);
    if (slot < r.base || at >= kSlotsPerRegion * kRecordBytes) continue;
    r.used &= ~(uint64_t(1) << (at / kRecordBytes));
    // Keep one empty region for the next record; give back the others.
    size_t empty = 0;
    for (const Region& o : rs) empty += o.used == 0;
    if (r.used == 0 && empty > 1) {
      VirtualFree(r.base, 0, MEM_RELEASE);
      rs.erase(rs.begin() + static_cast<std::ptrdiff_t>(k));
    }
    return;
  }
}

uint64_t readU64(const BYTE* record, size_t at) {
  uint64_t v;
  std::memcpy(&v, record + at, 8);
  return v;
}
void writeU64(BYTE* record, size_t at, uint64_t v) { std::memcpy(record + at, &v, 8); }
void writeI32(BYTE* record, size_t at, int32_t v) { std::memcpy(record + at, &v, 4); }

// Frees everything a record points to, then the record's slot.
void releaseRecord(BYTE* record) {
  for (uint32_t i = 0; i < kCapsRecordFieldCount; ++i) {
    const CapsRecordField& f = kCapsRecordFields[i];
    if (f.kind == kCapsRecordBitmap) SysFreeBlock(reinterpret_cast<void*>(readU64(record, f.offset)));
    if (f.kind == kCapsRecordList) SysFreeBlock(reinterpret_cast<void*>(readU64(record, f.pointerAt)));
  }
  giveSlot(record);
}

const CapsRecordField* fieldOf(uint32_t cap) {
  for (uint32_t i = 0; i < kCapsRecordFieldCount; ++i)
    if (kCapsRecordFields[i].cap == cap) return &kCapsRecordFields[i];
  return nullptr;
}

bool marked(const BYTE* bitmap, int32_t length, uint32_t status) {
  const uint32_t bit = status >= 257 ? 256 + (status - 257) : status - 1;
  if (static_cast<int32_t>(bit >> 3) >= length) return false;
  return (bitmap[bit >> 3] & (0x80u >> (bit & 7))) != 0;
}

// The capability that decides whether the rest of its block is asked.
bool opensBlock(uint32_t cap) { return cap == 31 || cap == 34 || cap == 112 || cap == 128; }

// Fills one field; false when the record fails.
bool fillField(ApiHandle handle, BYTE* record, const CapsRecordField& f, bool mustHaveEntries, int32_t* answer) {
  switch (f.kind) {
    case kCapsRecordSingle: {
      // Capability 145 is asked through the export's own path: it takes the
      // settings mutex once more on this thread.
      const int32_t v = f.cap == 145 ? ApiGetCaps(handle, f.cap, nullptr) : ApiGetCapsDispatch(handle, f.cap, nullptr);
      writeI32(record, f.offset, v);
      *answer = v;
      return true;
    }
    case kCapsRecordPair16:
    case kCapsRecordPair32: {
      BYTE scratch[8] = {};
      ApiGetCapsDispatch(handle, f.cap, scratch);
      std::memcpy(record + f.offset, scratch, f.kind == kCapsRecordPair16 ? 4 : 8);
      return true;
    }
    case kCapsRecordList: {
      const int32_t n = ApiGetCapsDispatch(handle, f.cap, nullptr);
      if (n == 0) return !mustHaveEntries;
      if (n < 0) {
        // A driver of type 1 offers no emulation list (error 3): its
        // fields stay 0 and the record stands.
        DrvContext* ctx = ApiHandleFind(handle);
        return f.cap == 45 && ctx && ctx->model && MdlNumber(ctx->model, kMdlDriverType) == 1;
      }
      void* entries = SysAllocZero(static_cast<size_t>(n) * f.entryBytes);
      if (!entries) return false;
      const int32_t got = ApiGetCapsDispatchUpTo(handle, f.cap, entries, n);
      if (got < 1) {
        SysFreeBlock(entries);
        return false;
      }
      writeI32(record, f.offset, got);
      writeU64(record, f.pointerAt, reinterpret_cast<uint64_t>(entries));
      return true;
    }
    default:
      return false;
  }
}

bool fillRecord(ApiHandle handle, BYTE* record) {
  const int32_t length = ApiGetCapsDispatch(handle, 0, nullptr);
  if (length <= 0) return false;
  auto* bitmap = static_cast<BYTE*>(SysAllocZero(static_cast<size_t>(length)));
  if (!bitmap) return false;
  if (ApiGetCapsDispatch(handle, 0, bitmap) < 1) {
    SysFreeBlock(bitmap);
    return false;
  }
  writeU64(record, 0, reinterpret_cast<uint64_t>(bitmap));
  const int32_t version = ApiVersionInEffect();
  uint32_t closedStatus = 0;  // a block whose opening capability answered 0
  for (uint32_t i = 0; i < kCapsRecordStepCount; ++i) {
    const CapsRecordStep& step = kCapsRecordSteps[i];
    if (static_cast<int32_t>(step.version) > version || !marked(bitmap, length, step.status)) continue;
    if (closedStatus == step.status) continue;
    closedStatus = 0;
    const CapsRecordField* f = fieldOf(step.cap);
    if (!f) return false;
    int32_t answer = 0;
    // Watermark ids and names are asked only when watermarks can be
    // chosen, and then each must list at least the scratch slot.
    if (!fillField(handle, record, *f, step.status == 17 && step.cap != 31, &answer)) return false;
    if (opensBlock(step.cap) && answer == 0) closedStatus = step.status;
  }
  return true;
}

}  // namespace

uint32_t ApiGetAllCapabilities(ApiHandle handle, uint32_t, void*) {
  if (!handle) return 0;
  BYTE* record = takeSlot();
  if (!record) return 0;
  bool entered = false;
  try {
    entered = live().insert(reinterpret_cast<uintptr_t>(record)).second;
  } catch (...) {
  }
  if (!entered) {
    giveSlot(record);
    return 0;
  }
  if (!fillRecord(handle, record)) {
    live().erase(reinterpret_cast<uintptr_t>(record));
    releaseRecord(record);
    ApiSetLastError(handle, kApiErrGeneral);
    return 0;
  }
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record));
}

int32_t ApiFreeAllCapabilities(ApiHandle, uint32_t, void* record) {
  if (!record) return 1;
  auto it = live().find(reinterpret_cast<uintptr_t>(record));
  if (it == live().end()) return -1;
  live().erase(it);
  releaseRecord(static_cast<BYTE*>(record));
  return 1;
}

int ApiLiveRecordCount(void) { return static_cast<int>(live().size()); }

const CapsRecordField* ApiCapsRecordFields(uint32_t* count) {
  if (count) *count = kCapsRecordFieldCount;
  return kCapsRecordFields;
}
