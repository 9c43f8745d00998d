// The bidirectional query's sessions: binding the maker's library, opening
// the device, the model check, and the query forms the sheets and the quick
// settings call.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "device/bidi_access.h"
#include "device/bidi_install_state.h"
#include "device/bidi_query.h"
#include "device/bidi_shared_ini.h"
#include "device/bidi_state.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "setup/setup_wait.h"
#include "setup/setup_warning.h"
#include "storage/data_folders.h"
#include "storage/profile.h"

namespace {

constexpr WCHAR kLibraryName[] = u"tv4man64.dll";
constexpr char kEntryName[] = "TorvaInitializeBidiApiV2W";
constexpr DWORD kModelUnits = 33;  // the device's model name and a list entry
constexpr UINT kWaitString = 7001;
constexpr UINT kFailedString = 7002;
constexpr WORD kItemSystemVersion = 10271;
constexpr WORD kItemEmulationVersion = 10272;
constexpr size_t kVersionBytes = 16;

// The block the library's entry fills. Each run copies its slots right
// after the fill, under this lock, and calls only its copy: a run on
// another thread (another queue, another library) may refill the block or
// unload its own library at any time.
BidiOps g_block;
std::mutex g_blockLock;

// A bound library: its module (kept loaded by this binding) and its slots.
struct Binding {
  HMODULE module = nullptr;
  BidiOps ops = {};
  Binding() = default;
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;
  ~Binding() {
    if (module) FreeLibrary(module);
  }
};

// Loads "tv4man64.dll" from the driver folder and binds it. False when the
// library or its entry is missing (the last error says why).
bool bind(DrvContext* ctx, Binding& b) {
  const WCHAR* folder = SfileGetDriverDir(ctx);
  if (!folder || !folder[0]) return false;
  WCHAR path[MAX_PATH];
  size_t n = 0;
  while (folder[n]) ++n;
  const size_t name = sizeof kLibraryName / sizeof(WCHAR);
  if (n + name > MAX_PATH) return false;
  std::memcpy(path, folder, n * sizeof(WCHAR));
  std::memcpy(path + n, kLibraryName, name * sizeof(WCHAR));
  b.module = LoadLibraryW(path);
  if (!b.module) return false;
  auto entry = reinterpret_cast<BidiInitializeFn>(GetProcAddress(b.module, kEntryName));
  if (!entry) return false;
  std::lock_guard<std::mutex> lock(g_blockLock);
  entry(&g_block);
  b.ops = g_block;
  return true;
}

bool slotsPresent(const BidiOps& ops) {
  return ops.openDevice && ops.closeDevice && ops.openQuery && ops.openCategory && ops.modelName && ops.getItem &&
         ops.getCategoryItem;
}

// The context's printer name as the library wants it.
const WCHAR* printerName(DrvContext* ctx) {
  const WCHAR* name = PdataGetPrinterName(ctx);
  return name && name[0] ? name : nullptr;
}

bool sameText(const WCHAR* a, const WCHAR* b) {
  size_t i = 0;
  for (; a[i] && a[i] == b[i]; ++i) {
  }
  return a[i] == b[i];
}

// "bIsBIDISupportForZELT..." of the language section of the per-printer ini.
int perPrinterSwitch(DrvContext* ctx, const WCHAR* key) {
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  if (!ini || !ini[0] || ini[1] != u':') return 0;
  const WCHAR* section = SfileGetLanguageCode(ctx);
  if (!section) return 0;
  return ProfGetInt(section, key, 1, ini) == 1 ? 1 : 0;
}

// The model check against the defaults ini's "Models%d" lists, or its
// "Models" entry when there is no list.
bool modelMatches(DrvContext* ctx, const WCHAR* ini, const WCHAR* driver, const WCHAR* model, const WCHAR* expected) {
  const bool checkOn = BidiIsModelCheckOn(ctx) != 0;
  WCHAR section[16];
  WCHAR entry[kModelUnits];
  // A list longer than this is not a list a person wrote.
  for (int i = 1; i <= 9999; ++i) {
    const char* digits = nullptr;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%d", i);
    digits = buf;
    size_t k = 0;
    for (const char* p = "Models"; *p; ++p) section[k++] = WCHAR(*p);
    for (const char* p = digits; *p; ++p) section[k++] = WCHAR(*p);
    section[k] = 0;
    entry[0] = 0;
    ProfGetString(section, driver, u"", entry, kModelUnits, ini);
    if (!entry[0]) {
      if (i > 1) return false;
      break;
    }
    if (checkOn && sameText(model, entry)) return true;
  }
  return !checkOn || sameText(model, expected);
}

// The printer's driver name, from the printer-information cache (filled
// from the spooler when it is empty).
const WCHAR* driverNameOf(DrvContext* ctx) {
  if (!ctx->work->driverName[0]) {
    if (auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(ctx->printer, 2))) {
      SysCachePrinterInfo(info, ctx);
      SysFreeBlock(info);
    }
  }
  return ctx->work->driverName;
}

}  // namespace

int BidiIsSupported(DrvContext* ctx) { return perPrinterSwitch(ctx, u"bIsBIDISupportForZELT"); }
int BidiIsModelCheckOn(DrvContext* ctx) { return perPrinterSwitch(ctx, u"bIsBIDISupportForZELTModel"); }

int BidiProbeLibrary(DrvContext* ctx, WORD) {
  if (!ctx || !ctx->work) return 0;
  const WCHAR* name = printerName(ctx);
  if (!name) return 0;
  Binding b;
  if (!bind(ctx, b) || !b.ops.openDevice || !b.ops.closeDevice) return 0;
  HANDLE device = nullptr;
  DWORD ready = 0;
  const BOOL ok = b.ops.openDevice(name, &device, &ready);
  // The probe is where a device that does not open first shows: the hook
  // reads the last error before the close can change it.
  if (!ok || !ready) BidiNoteFailedSlot(ctx, &b.ops);
  if (device) b.ops.closeDevice(device);
  return ok && ready ? 1 : 0;
}

int BidiRunSession(BYTE, WORD flags, DrvContext* ctx) {
  if (!ctx || !ctx->work || !ctx->devmode) return 0;
  auto* model = static_cast<WCHAR*>(SysAllocZero(kModelUnits * sizeof(WCHAR)));
  if (!model) return 0;
  int result = 0;
  HANDLE device = nullptr;
  Binding b;
  do {
    const WCHAR* driver = driverNameOf(ctx);
    const WCHAR* defaults = SfileGetDefaultsIniPath(ctx);
    if (!driver[0] || !defaults || !defaults[0]) break;
    WCHAR ini[MAX_PATH];
    std::memcpy(ini, defaults, sizeof ini);
    ini[MAX_PATH - 1] = 0;
    WCHAR expected[kModelUnits] = {};
    ProfGetString(u"Models", driver, u"", expected, kModelUnits, ini);
    if (!expected[0]) break;
    const WCHAR* name = printerName(ctx);
    if (!name || !bind(ctx, b) || !slotsPresent(b.ops)) break;
    DWORD ready = 0;
    if (!b.ops.openDevice(name, &device, &ready) || !ready) {
      BidiNoteFailedSlot(ctx, &b.ops);
      break;
    }
    if (!b.ops.modelName(device, 0, model, kModelUnits)) {
      BidiNoteFailedSlot(ctx, &b.ops);
      break;
    }
    // The name ends inside its buffer whatever the library wrote.
    model[kModelUnits - 1] = 0;
    if (!modelMatches(ctx, ini, driver, model, expected)) break;
    DWORD kind = kBidiKindVersion;
    if (!(flags & kBidiVersionOnly)) {
      kind = kBidiKindFull;
      if (TblIsSwitchOn(ctx, 5, nullptr) && TblIsFeatureBit(12) && TblIsFeatureBit(11) && CtxHasModelFlag(ctx, 1))
        kind |= kBidiKindCustomMedia;
    }
    HANDLE query = nullptr;
    ULONG_PTR ignored = 0;
    if (!b.ops.openQuery(device, &query, kind, &ignored)) {
      BidiNoteFailedSlot(ctx, &b.ops);
      if (BidiLastError(&b.ops) != kBidiErrorAlreadyOpen) break;
    }
    result = flags & kBidiVersionOnly ? BidiReadVersionSet(&b.ops, device, query, ctx)
                                      : BidiReadFullSet(&b.ops, device, query, ctx);
  } while (false);
  if (device) b.ops.closeDevice(device);
  SysFreeBlock(model);
  return result;
}

namespace {

// The two version items cleared after a failed query (steps 2 and 6).
struct VersionBlanks {
  char* system = static_cast<char*>(SysAllocZero(kVersionBytes));
  char* emulation = static_cast<char*>(SysAllocZero(kVersionBytes));
  ~VersionBlanks() {
    SysFreeBlock(system);
    SysFreeBlock(emulation);
  }
  bool ok() const { return system && emulation; }
  void apply(DrvContext* ctx) {
    ItemWriteValue(ctx, ItemFind(ctx, kItemSystemVersion), reinterpret_cast<uintptr_t>(system));
    ItemWriteValue(ctx, ItemFind(ctx, kItemEmulationVersion), reinterpret_cast<uintptr_t>(emulation));
  }
};

// Step 4: the probe, then the session with its wait dialog.
int runWithProbe(DrvContext* ctx, HWND owner, WORD flags, bool dialog) {
  if (!SysIsBidiEnabled(ctx) || BidiProbeLibrary(ctx, flags) != 1) return -1;
  HWND wait = dialog ? SetupShowWaitDialog(ctx, owner, kWaitString) : nullptr;
  int result = BidiRunSession(0, flags, ctx);
  if (dialog) SetupCloseWaitDialog(owner, wait);
  return result;
}

}  // namespace

int BidiQuery(DrvContext* ctx, HWND owner, WORD flags) {
  if (!ctx || !ctx->work || !ctx->devmode) return 0;
  // A print server's copy already holds what the printer would say.
  if ((TblIsFeatureBit(0) || TblIsFeatureBit(7)) && SrvGetConnectionState(ctx) == 1) return 1;
  VersionBlanks blanks;
  if (!blanks.ok()) return 0;
  if (!BidiIsSupported(ctx)) {
    CtxSetBiDirect(ctx, 0);
    return 1;
  }
  int result = runWithProbe(ctx, owner, flags, (flags & kBidiWaitDialog) != 0);
  if (result == 1) {
    BidiPrinterFlagPut(ctx->printer, 1);
    BidiPrinterFuncPut(ctx->printer, static_cast<BYTE>(CtxGetBidiFunc(ctx)));
    CtxSetBiDirect(ctx, 1);
    if (BidiProbeWriteAccess(ctx))
      BidiClearSharedIni(ctx);
    else if (CtxGetServerClientMode(ctx) != 1)
      BidiSaveSharedIni(ctx);
  } else {
    result = 0;
    CtxSetBiDirect(ctx, 0);
  }
  if (result == 0) blanks.apply(ctx);
  return result;
}

int BidiQueryWithDialog(DrvContext* ctx, HWND owner) { return BidiQuery(ctx, owner, kBidiWaitDialog); }

int BidiQueryQuiet(DrvContext* ctx) { return BidiQuery(ctx, nullptr, kBidiQuiet); }

WORD BidiQueryOptions(DrvContext* ctx, HWND owner) {
  if (!ctx || !ctx->work || !ctx->devmode) return 0;
  VersionBlanks blanks;
  if (!blanks.ok()) return 0;
  if (!BidiIsSupported(ctx)) return 1;
  int result = runWithProbe(ctx, owner, kBidiVersionOnly, true);
  if (result != 1) {
    blanks.apply(ctx);
    return 0;
  }
  return 1;
}

void BidiShowQueryFailed(DrvContext* ctx, HWND owner) { SetupShowWarning(ctx, owner, kFailedString); }
