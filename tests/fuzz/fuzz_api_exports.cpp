// The application interface's exports, linked from the exclusion library's
// code, driven by arbitrary bytes on two fixture queues of the full sample
// and a name no queue has. Each step takes a few bytes: an opcode, a handle
// choice (0, a live handle, a disabled one, a random value) and the i32
// version or mode that follows; a mode-8 DEVMODE is one handed out before
// with its sizes taken from the input, in a buffer of exactly its declared
// size.
// Invariants:
// - no sanitizer report;
// - a stale or made-up handle changes nothing: every live handle's working
//   DEVMODE is as before;
// - ZELTDrvGetLastError is -1 below version 9, else an ApiError code;
// - each DEVMODE handed out passes the private-part check;
// - a capability list fills as many entries as its sizing call counted,
//   into a buffer of exactly that size, each name cell with a NUL inside;
// - an all-capabilities record is freed once: a second free, an address
//   inside it or a foreign one frees nothing.
#include <algorithm>
// - the status steps' own (fuzz_api_status.h).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/api_caps.h"
#include "api/api_exports.h"
#include "api/api_services.h"
#include "fixture_queue.h"
#include "fuzz_api_status.h"
#include "model_context.h"
#include "model/model_image.h"
#include "settings/devmode_records.h"
#include "storage/library_storage.h"
#include "test_library.h"
#include "test_root.h"

extern "C" {
int32_t ZELTDrvCheckAPIVer(const char* printer);
uint32_t ZELTDrvEnable(const char* printer);
int32_t ZELTDrvInit(uint32_t handle, const void* info);
int32_t ZELTDrvDisable(uint32_t handle);
int32_t ZELTDrvGetLastError(uint32_t handle);
int32_t ZELTDrvGetDevmode(uint32_t handle, int32_t mode, void* out);
int32_t ZELTDrvGetDevmodeEx(uint32_t handle, int32_t mode, void* out, const void* devmode);
int32_t ZELTDrvSaveQualityData(uint32_t handle);
int32_t ZELTDrvRestoreQualityData(uint32_t handle);
int32_t ZELTDrvGetCaps(uint32_t handle, uint32_t capability, void* buffer);
}

namespace {

const char* const kNames[3] = {"F1", "F2", "No Such Printer"};

void setUpOnce() {
  static const bool done = [] {
    zelt::test::useFreshRoot();
    zelt::test::setSettingsBuilds(kSettingsBuildExclude);
    zelt::test::setStorageWriters(kStorageWritersExclude);
    static std::string model = zelt::test::sampleText("zelt-full.zmd");
    MdlSetMissingModelText(model.data(), static_cast<uint32_t>(model.size()));
    for (const char16_t* q : {u"F1", u"F2"})
      if (!zelt::test::addFixtureQueue(q, std::string(), nullptr)) std::abort();
    return true;
  }();
  (void)done;
}

bool knownError(int32_t e) {
  return (e >= 0 && e <= 15 && e != 4) || e == 100 || e == 200 || e == 201 || e == 202 || e == 1000 || e == 1001 ||
         e == 1002;
}

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  bool more() const { return at < size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  int32_t i32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(byte()) << (8 * i);
    return static_cast<int32_t>(v);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpOnce();
  Reader in{data, size};
  std::vector<uint32_t> live, dead;
  std::vector<BYTE> handed;  // the last DEVMODE handed out
  std::vector<uint32_t> records, freed;  // all-capabilities records
  for (int steps = 0; in.more() && steps < 24; ++steps) {
    const uint8_t op = in.byte() % 13;
    const uint8_t pick = in.byte();
    uint32_t h = 0;
    bool stale = false;
    switch (pick % 4) {
      case 1:
        if (!live.empty()) h = live[pick / 4 % live.size()];
        break;
      case 2:
        if (!dead.empty()) h = dead[pick / 4 % dead.size()];
        stale = true;
        break;
      case 3:
        h = static_cast<uint32_t>(in.i32());
        stale = true;
        for (uint32_t l : live) stale = stale && l != h;
        break;
      default:
        stale = true;
        break;
    }
    // A stale handle must leave every live handle's settings alone.
    std::vector<std::vector<BYTE>> before;
    if (stale)
      for (uint32_t l : live) {
        DrvContext* ctx = ApiHandleFind(l);
        before.emplace_back(ctx->devmode->bytes, ctx->devmode->bytes + 1236);
      }
    std::vector<BYTE> out(1236, 0);
    const bool withOut = pick & 0x80;
    int32_t r = 0;
    switch (op) {
      case 0:
        ZELTDrvCheckAPIVer(kNames[pick % 3]);
        break;
      case 1:
        if (live.size() < 3) {
          const uint32_t n = ZELTDrvEnable(kNames[pick % 3]);
          if (n) live.push_back(n);
        }
        break;
      case 2: {
        const ApiInitInfo info{0, in.i32()};
        ZELTDrvInit(h, (pick & 0x40) ? nullptr : &info);
        break;
      }
      case 3:
        if (!stale) {
          ZELTDrvDisable(h);
          std::erase(live, h);
          dead.push_back(h);
        } else {
          ZELTDrvDisable(h);
        }
        break;
      case 4:
        // Modes 2 and 0x10 reach the whole defaulting and the device; kept
        // to the cheap bits on most steps.
        r = ZELTDrvGetDevmode(h, in.i32() & ((pick & 0x20) ? -1 : 0x6D), withOut ? out.data() : nullptr);
        break;
      case 5: {
        const int32_t mode = (pick & 0x20) ? in.i32() : 8;
        if (handed.size() >= 72 && (pick & 0x40)) {
          // The handed-out DEVMODE with sizes from the input, in a buffer of
          // exactly the size it declares.
          std::vector<BYTE> dm = handed;
          const uint16_t s = in.byte() | uint16_t(in.byte() & 0x07) << 8;
          const uint16_t e = in.byte() | uint16_t(in.byte() & 0x07) << 8;
          std::memcpy(dm.data() + 68, &s, 2);
          std::memcpy(dm.data() + 70, &e, 2);
          dm.resize(std::max<size_t>(size_t(s) + e, 72));
          r = ZELTDrvGetDevmodeEx(h, mode, withOut ? out.data() : nullptr, dm.data());
        } else {
          r = ZELTDrvGetDevmodeEx(h, mode, withOut ? out.data() : nullptr, (pick & 0x10) ? nullptr : handed.data());
        }
        break;
      }
      case 6:
        ZELTDrvSaveQualityData(h);
        break;
      case 7:
        ZELTDrvRestoreQualityData(h);
        break;
      case 9: {
        // A capability by the two-call protocol: ids of the ranges, the
        // bitmap and the extension ids, or any 32-bit value.
        static const uint32_t kExtra[] = {0, 0x30000, 0x40000, 0x50000, 600, 0x80000003u, 0xFFFFFFFFu};
        uint32_t id = 0;
        const uint8_t kind = in.byte();
        if (kind < 150) id = 1 + kind % 145;
        else if (kind < 200) id = 257 + kind % 26;
        else if (kind < 240) id = kExtra[kind % 7];
        else id = static_cast<uint32_t>(in.i32());
        if (id == 0x80000001u || id == 0x80000002u) id = 0;
        const int32_t n = ZELTDrvGetCaps(h, id, nullptr);
        const ApiCapsShape* shape = ApiFindCapsShape(id);
        size_t bytes = id == 0 ? 64 : shape ? shape->entryBytes : 0;
        const bool list = shape && (shape->layout == kCapsValues || shape->layout == kCapsCells ||
                                    shape->layout == kCapsSizes);
        if (list) bytes = n > 0 ? size_t(n) * shape->entryBytes : 0;
        if (!bytes || (id == 0 && n <= 0)) break;
        if (id == 0) bytes = size_t(n);
        std::vector<BYTE> buffer(bytes, 0);
        const int32_t filled = ZELTDrvGetCaps(h, id, buffer.data());
        if (list && filled != n && filled != -1) std::abort();
        if (list && shape->layout == kCapsCells)
          for (int32_t i = 0; i < filled; ++i)
            if (!std::memchr(buffer.data() + size_t(i) * shape->entryBytes, 0, shape->entryBytes)) std::abort();
        break;
      }
      case 10: {
        // Records: a new one, or a free of a live, freed, inner or foreign
        // address.
        if (!(pick & 0x40)) {
          // A record is made or refused (0); only a handle that is none
          // answers -1.
          const int32_t r = ZELTDrvGetCaps(h, 0x80000001u, nullptr);
          if (r < 0 && h && !stale) std::abort();
          if (r > 0) records.push_back(static_cast<uint32_t>(r));
          break;
        }
        const uint8_t which = in.byte() % 4;
        int foreign = 0;
        if (which == 0 && !records.empty()) {
          const uint32_t r = records.back();
          records.pop_back();
          if (ZELTDrvGetCaps(h, 0x80000002u, reinterpret_cast<void*>(uintptr_t(r))) != 1) std::abort();
          freed.push_back(r);
        } else if (which == 1 && !freed.empty()) {
          // A freed address is refused, unless a new record took its slot.
          const uint32_t r = freed.back();
          auto again = std::find(records.begin(), records.end(), r);
          const int32_t want = again == records.end() ? -1 : 1;
          if (ZELTDrvGetCaps(h, 0x80000002u, reinterpret_cast<void*>(uintptr_t(r))) != want) std::abort();
          if (again != records.end()) records.erase(again);
        } else if (which == 2 && !records.empty()) {
          if (ZELTDrvGetCaps(h, 0x80000002u, reinterpret_cast<void*>(uintptr_t(records.back()) + 8)) != -1) std::abort();
        } else if (ZELTDrvGetCaps(h, 0x80000002u, &foreign) != -1) {
          std::abort();
        }
        break;
      }
      case 11:
      case 12:
        fuzz_status::step(in, h, !stale && h != 0, op == 12);
        break;
      default: {
        const int32_t e = ZELTDrvGetLastError(h);
        if (ApiVersionInEffect() < 9 || stale || !h) {
          if (e != -1) std::abort();
        } else if (!knownError(e)) {
          std::abort();
        }
        break;
      }
    }
    if ((op == 4 || op == 5) && r == 1236 && withOut) {
      if (!DmCheckPrivateFull(reinterpret_cast<const DEVMODEW*>(out.data()))) std::abort();
      handed = out;
    }
    if (stale)
      for (size_t i = 0; i < before.size(); ++i) {
        DrvContext* ctx = ApiHandleFind(live[i]);
        if (std::memcmp(ctx->devmode->bytes, before[i].data(), 1236) != 0) std::abort();
      }
  }
  for (uint32_t r : records)
    if (ZELTDrvGetCaps(0, 0x80000002u, reinterpret_cast<void*>(uintptr_t(r))) != 1) std::abort();
  if (ApiLiveRecordCount() != 0) std::abort();
  for (uint32_t l : live) ZELTDrvDisable(l);
  ApiResetProcessState();
  return 0;
}
