// The handle table, the versions, the last error, the printer of one call
// and the model ini's readers.
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "api/api_state.h"
#include "api/api_tables.h"
#include "settings/ctx_services.h"
#include "settings/sys_env.h"
#include "storage/file_ops.h"

namespace {

// Keeps the interface's process-wide state behind one recursive lock: the two version numbers, the
// map from handle to context and the map from context to ApiState. A call's handle leads to its
// context and from there to the state, which holds the last error and the printer name used to
// lend the context an open printer. The model ini readers build their path from a printer's driver
// folder. Apart from ApiBoundaryLock nothing here takes the lock, so callers must hold it around
// the other functions; a thread already holding it may take it again.
std::recursive_mutex& boundary() {
  static std::recursive_mutex lock;
  return lock;
}

int32_t g_inEffect = 3;
int32_t g_highest = 20;
uint32_t g_nextHandle = 0;
// Handle value -> context. Looked up by value on every call.
std::unordered_map<ApiHandle, DrvContext*>& table() {
  static std::unordered_map<ApiHandle, DrvContext*> t;
  return t;
}

}  // namespace

ApiBoundaryLock::ApiBoundaryLock() { boundary().lock(); }
ApiBoundaryLock::~ApiBoundaryLock() { boundary().unlock(); }

int32_t ApiVersionInEffect(void) { return g_inEffect; }
int32_t ApiHighestVersion(void) { return g_highest; }
void ApiSetVersionInEffect(int32_t v) { g_inEffect = v; }
void ApiSetHighestVersion(int32_t v) { g_highest = v; }

// Handles, their states and the handle counter are left alone, so open handles stay valid across a
// reset.
void ApiResetProcessState(void) {
  g_inEffect = 3;
  g_highest = 20;
  ApiResetSupportBitmaps();
}

ApiHandle ApiHandleAdd(DrvContext* ctx) {
  auto& t = table();
  // A value is not reused before the counter wraps, and a live one never.
  for (;;) {
    ++g_nextHandle;
    // Zero means failure here and no context in ApiHandleFind. After 4294967295 the increment
    // wraps to 0, and this skips on to 1.
    if (g_nextHandle == 0) continue;
    if (!t.count(g_nextHandle)) break;
  }
  try {
    t.emplace(g_nextHandle, ctx);
  } catch (...) {
    return 0;
  }
  return g_nextHandle;
}

DrvContext* ApiHandleFind(ApiHandle handle) {
  if (handle == 0) return nullptr;
  auto& t = table();
  auto it = t.find(handle);
  return it == t.end() ? nullptr : it->second;
}

// Drops only the handle's entry. The state entry goes separately through ApiDetachState, and
// neither call frees the object behind it.
void ApiHandleRemove(ApiHandle handle) { table().erase(handle); }

int ApiHandleCount(void) { return static_cast<int>(table().size()); }

namespace {
// Context -> its handle's state. Beside the context rather than inside its
// work record: only this library's handles have one.
std::unordered_map<const DrvContext*, ApiState*>& states() {
  static std::unordered_map<const DrvContext*, ApiState*> s;
  return s;
}
}  // namespace

int ApiAttachState(DrvContext* ctx, ApiState* state) {
  try {
    // A second attach for the same context replaces the pointer and does not free the earlier
    // state.
    states()[ctx] = state;
  } catch (...) {
    return 0;
  }
  return 1;
}

ApiState* ApiDetachState(DrvContext* ctx) {
  auto& s = states();
  auto it = s.find(ctx);
  if (it == s.end()) return nullptr;
  ApiState* state = it->second;
  s.erase(it);
  return state;
}

ApiState* ApiStateOf(DrvContext* ctx) {
  if (!ctx) return nullptr;
  auto& s = states();
  auto it = s.find(ctx);
  return it == s.end() ? nullptr : it->second;
}

ApiState* ApiStateOfHandle(ApiHandle handle) { return ApiStateOf(ApiHandleFind(handle)); }

int ApiSetLastError(ApiHandle handle, uint32_t code) {
  ApiState* state = ApiStateOfHandle(handle);
  // Below version 9 no code is stored and the previous one stays. At the starting version 3 this
  // returns 0 even for a valid handle.
  if (!state || g_inEffect < 9) return 0;
  state->lastError = code;
  return 1;
}

int ApiSetContextError(DrvContext* ctx, uint32_t code) {
  ApiState* state = ApiStateOf(ctx);
  return state ? ApiSetLastError(state->handle, code) : 0;
}

int ApiOpenPrinter(DrvContext* ctx, ApiPrinterOpen* open, PRINTER_DEFAULTSW* defaults) {
  ApiState* state = ApiStateOf(ctx);
  if (!open || !state || !state->printerName[0]) return 0;
  HANDLE h = nullptr;
  // On failure `open` is not written, so a caller that closes regardless must have cleared its
  // printer field first.
  if (!OpenPrinterW(state->printerName, &h, defaults) || !h) return 0;
  open->printer = h;
  // The context's own handles are kept for ApiClosePrinter to put back; each successful open needs
  // that call.
  open->savedPrinter = ctx->printer;
  open->savedOwner = ctx->owner;
  ctx->printer = h;
  ctx->owner = h;
  return 1;
}

void ApiClosePrinter(DrvContext* ctx, ApiPrinterOpen* open) {
  if (!open || !open->printer) return;
  ClosePrinter(open->printer);
  if (ctx) {
    ctx->printer = open->savedPrinter;
    ctx->owner = open->savedOwner;
  }
  // Clearing the field turns a second close into a no-op.
  open->printer = nullptr;
}

bool ApiWideName(const char* printer, WCHAR* wide) {
  if (!printer || !printer[0]) return false;
  std::memset(wide, 0, kApiNameUnits * sizeof(WCHAR));
  const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, printer, -1, wide, kApiNameUnits);
  // The count includes the terminator, so one character gives 2. A failed conversion gives 0, and
  // the first test then keeps wide[-1] from being read.
  return n > 1 && wide[n - 1] == 0;
}

int ApiGetModelIniPath(HANDLE printer, WCHAR* path) {
  path[0] = 0;
  const ModelRecord* model = MdlStaticRecord();
  const WCHAR* name = model ? MdlText(model, kMdlDefaultsIniName) : nullptr;
  // Success with an empty path means the model names no ini file; callers must test the path as
  // well as the result.
  if (!name || !name[0]) return 1;
  size_t nameUnits = 0;
  while (name[nameUnits]) ++nameUnits;
  if (nameUnits >= kApiNameUnits) return 0;
  if (nameUnits >= 2 && name[1] == u':') {
    std::memcpy(path, name, (nameUnits + 1) * sizeof(WCHAR));
    return 1;
  }
  size_t folder = 0;
  auto* info = static_cast<DRIVER_INFO_3W*>(SysGetDriverInfo(printer, 3));
  if (info && info->pDriverPath) {
    const WCHAR* file = SfileFindFileName(info->pDriverPath);
    // The folder length includes the last backslash: for C:\d\x.dll, with the name starting at x,
    // it is 5.
    folder = static_cast<size_t>(file - info->pDriverPath);
    // Equality fails too, because the terminator needs a unit: folder 30 and name 10 take 41.
    if (folder + nameUnits >= kApiNameUnits) {
      SysFreeBlock(info);
      return 0;
    }
    std::memcpy(path, info->pDriverPath, folder * sizeof(WCHAR));
  }
  // Freed only after the copy, since pDriverPath belongs to this block.
  SysFreeBlock(info);
  std::memcpy(path + folder, name, (nameUnits + 1) * sizeof(WCHAR));
  return 1;
}

int32_t ApiReadModelIniInt(const char* printer, const WCHAR* section, const WCHAR* key) {
  WCHAR wide[kApiNameUnits];
  if (!ApiWideName(printer, wide)) return -1;
  HANDLE h = nullptr;
  if (!OpenPrinterW(wide, &h, nullptr) || !h) return -1;
  WCHAR path[kApiNameUnits];
  const int ok = ApiGetModelIniPath(h, path);
  ClosePrinter(h);
  if (!ok || !path[0]) return -1;
  // A missing key gives -1, the same answer as a printer that cannot be opened or a model without
  // an ini file.
  return static_cast<int32_t>(GetPrivateProfileIntW(section, key, -1, path));
}

int ApiTestFuncBits(DrvContext* ctx, uint32_t mask) {
  if (!ctx) return 0;
  WCHAR path[kApiNameUnits];
  if (!ApiGetModelIniPath(ctx->printer, path) || !path[0]) return 0;
  const uint32_t bits = GetPrivateProfileIntW(u"ZELTAPI", u"ZELTAPIFunc1", 0, path);
  // One shared bit is enough: bits 4 with mask 6 gives 1. A missing key reads as 0, so the
  // function counts as off.
  return (bits & mask) ? 1 : 0;
}
