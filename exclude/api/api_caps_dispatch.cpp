// ZELTDrvGetCaps's dispatch: the three command ids, the gates before a
// row's handler, the error bookkeeping around it, and the bound on a
// caller's list buffer.
//
// The export takes no buffer size: the caller sizes its buffer from a call
// with a NULL buffer, and a list kept in the per-printer ini (presets,
// watermarks, quality sets) may grow before the second call. So each handle
// keeps, per list, the count its last sizing call answered, and a fill that
// would write more answers -1 and writes nothing.
#include <unordered_map>

#include "api/api_caps.h"
#include "api/api_caps_internal.h"
#include "api/api_services.h"
#include "api/api_tables.h"
#include "settings/ctx_services.h"
#include "settings/sys_env.h"

namespace {

constexpr uint32_t kIdBitmap = 0;
constexpr uint32_t kIdNewRecord = 0x80000001u;
constexpr uint32_t kIdFreeRecord = 0x80000002u;
// The export's fills are bounded by the handle's sizing slots.
constexpr int32_t kCapsFromSlot = -2;

DWORD g_buildFlags = TblBuildFlags;

// Handle -> (twin list id -> count of its last sizing call). A handle value
// is not reused before the counter wraps, and disable forgets its slots.
std::unordered_map<ApiHandle, std::unordered_map<uint32_t, int32_t>>& slots() {
  static std::unordered_map<ApiHandle, std::unordered_map<uint32_t, int32_t>> s;
  return s;
}

bool isList(const ApiCapsShape* shape) {
  return shape && (shape->layout == kCapsValues || shape->layout == kCapsCells || shape->layout == kCapsSizes);
}

// Ids whose row names a lock-check setting answer 0 when it is not offered.
bool lockGateCloses(DrvContext* ctx, const CapsItemDef* row) {
  return row->lockSetting != 0 && !ApiIsSettingOffered(ctx, row->lockSetting);
}

bool terminalGateCloses(DrvContext* ctx, uint32_t id) {
  const bool gated = (id >= 49 && id <= 53) || (id >= 121 && id <= 123);
  return gated && ApiIsTerminalServer(ctx);
}

// The build-flag gate: only with bit 0 of the build flag word (clear in
// this build).
bool buildFlagGateCloses(ApiHandle handle, DrvContext* ctx, uint32_t id) {
  if (!(g_buildFlags & 1)) return false;
  if (id == 1 || id == 18) return ApiIsTerminalServer(ctx) != 0;
  if (id == 54 || id == 55) {
    const int32_t macro = ApiGetCapsDispatch(handle, 270, nullptr);
    return macro != -1 && macro != 0 && ApiIsTerminalServerNonAdmin(ctx);
  }
  const bool adminOnly = id == 30 || (id >= 60 && id <= 65) || id == 70 || id == 73 || id == 257 ||
                         (id >= 276 && id <= 282);
  return adminOnly && ApiIsTerminalServerNonAdmin(ctx);
}

}  // namespace

void ApiCapsSetBuildFlags(DWORD flags) { g_buildFlags = flags; }
DWORD ApiCapsBuildFlags(void) { return g_buildFlags; }

void ApiCapsForgetHandle(ApiHandle handle) { slots().erase(handle); }

int32_t ApiQueryCapability(ApiHandle handle, uint32_t id, void* buffer, int32_t capacity) {
  DrvContext* ctx = ApiHandleFind(handle);
  if (!ctx) return -1;
  const CapsItemDef* row = ApiFindCapsItem(id);
  if (!row || !row->enabled || !row->query) return 0;
  ApiPrinterOpen open;
  if (!ApiOpenPrinter(ctx, &open, nullptr)) {
    ApiSetLastError(handle, kApiErrGeneral);
    return -1;
  }
  int32_t result = 0;
  if (!lockGateCloses(ctx, row) && !terminalGateCloses(ctx, id) && !buildFlagGateCloses(handle, ctx, id)) {
    ApiState* state = ApiStateOf(ctx);
    const uint32_t remembered = state ? state->lastError : 0;
    ApiSetLastError(handle, kApiErrGeneral);
    const ApiCapsShape* shape = ApiFindCapsShape(id);
    if (buffer && capacity >= 0 && isList(shape)) {
      // The caller's buffer holds `capacity` entries: a list that counts
      // more now writes nothing.
      const int32_t now = row->query(ctx, id, nullptr);
      result = now > capacity ? -1 : row->query(ctx, id, buffer);
    } else {
      result = row->query(ctx, id, buffer);
    }
    if (result != -1 && state) state->lastError = remembered;
  }
  ApiClosePrinter(ctx, &open);
  return result;
}

int32_t ApiGetCapsDispatchUpTo(ApiHandle handle, uint32_t id, void* buffer, int32_t capacity) {
  // A record outlives its handle: it is freed before the handle is looked at.
  if (id == kIdFreeRecord) return ApiFreeAllCapabilities(handle, id, buffer);
  if (!ApiHandleFind(handle)) return -1;
  if (id == kIdBitmap) return ApiStatusBitmap(static_cast<BYTE*>(buffer));
  if (id == kIdNewRecord) return static_cast<int32_t>(ApiGetAllCapabilities(handle, id, buffer));
  if (!ApiIsIdSupported(0, id)) return 0;
  if (capacity != kCapsFromSlot) return ApiQueryCapability(handle, id, buffer, capacity);

  const ApiCapsShape* shape = ApiFindCapsShape(id);
  if (!isList(shape)) return ApiQueryCapability(handle, id, buffer, kCapsUnbounded);
  auto& mine = slots()[handle];
  if (!buffer) {
    const int32_t count = ApiQueryCapability(handle, id, nullptr, kCapsUnbounded);
    mine[shape->twin] = count > 0 ? count : 0;
    return count;
  }
  auto it = mine.find(shape->twin);
  // Without a sizing call the caller's buffer is taken on trust.
  return ApiQueryCapability(handle, id, buffer, it == mine.end() ? kCapsUnbounded : it->second);
}

int32_t ApiGetCapsDispatch(ApiHandle handle, uint32_t id, void* buffer) {
  return ApiGetCapsDispatchUpTo(handle, id, buffer, kCapsUnbounded);
}

int32_t ApiGetCaps(ApiHandle handle, uint32_t id, void* buffer) {
  // Capability queries of every process are serialised with each other and
  // with the settings storage; the handlers take the mutex again on this
  // thread, which counts the nested takes.
  SysAcquireSettingsMutex(nullptr);
  struct Release {
    ~Release() { SysReleaseSettingsMutex(nullptr); }
  } release;
  return ApiGetCapsDispatchUpTo(handle, id, buffer, kCapsFromSlot);
}
