// The shared state ini "TV00C171.ini": where the results of a device query
// wait when the user who asked may not write printer data.
#include <cstdio>

#include "device/bidi_install_state.h"
#include "device/bidi_shared_ini.h"
#include "device/bidi_state.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "setup/setup_files.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "zplat/change_stamp.h"
#include "zplat/readpass_stamp.h"

namespace {

constexpr size_t kPathUnits = 260;  // a 520-byte buffer
constexpr int kAbsent = 7;          // the read default that means "no key"
// The lock items: they come from printer data only, never from a file a
// user may write.
constexpr WORD kLockItemFirst = 10386;
constexpr WORD kLockItemLast = 10434;

// The ini's path and the printer's section; empty path when no shared
// folder can be had.
struct SharedIni {
  WCHAR* path = static_cast<WCHAR*>(SysAllocZero(kPathUnits * sizeof(WCHAR)));
  const WCHAR* section = nullptr;
  explicit SharedIni(DrvContext* ctx) {
    if (!path || !ctx || !ctx->work) return;
    section = ctx->work->printerSection;
    SetupMakeSharedDataPath(path, kPathUnits, u"TV00C171.ini", ctx);
    if (!(path[0] && path[1] == u':')) path[0] = 0;
  }
  ~SharedIni() { SysFreeBlock(path); }
  SharedIni(const SharedIni&) = delete;
  SharedIni& operator=(const SharedIni&) = delete;
  bool allocated() const { return path != nullptr; }
  bool usable() const { return path && path[0] && section; }
  int get(const WCHAR* key, int def) const { return usable() ? int(ProfGetInt(section, key, def, path)) : def; }
  int put(const WCHAR* key, const WCHAR* value) const {
    return usable() && ProfWriteString(section, key, value, path) ? 1 : 0;
  }
};

// The two flags of the printer's section as read with each default,
// kept per thread under the ini path's change stamp. A sheet's callbacks
// are read passes of their own and ask them a dozen times while nothing in
// the shared data folder changes; a change there, by this process or
// another, gives another stamp by the next pass (a write of this process at
// once), and the answers are read again. Without a stamp (outside a pass,
// no watch) every question reads the ini.
enum KeptRead { kFlagHas, kFlagSet, kExFlagHas, kExFlagSet, kKeptReads };
struct KeptFlags {
  ULONGLONG stamp = 0;  // 0: nothing kept
  ULONGLONG pass = 0;   // the read pass the stamp was last found current in
  WCHAR path[kPathUnits] = {};
  WCHAR section[kPrinterNameUnits] = {};
  int value[kKeptReads] = {};
  bool known[kKeptReads] = {};
};
thread_local KeptFlags t_kept;

bool SameUnits(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// Copies `from` whole into `to` of `units`; false when it does not fit.
bool CopyWhole(WCHAR* to, size_t units, const WCHAR* from) {
  size_t n = 0;
  while (from[n])
    if (++n >= units) return false;
  for (size_t i = 0; i <= n; ++i) to[i] = from[i];
  return true;
}

// One flag as SharedIni::get reads it, from the kept answers while the
// stamp holds.
int KeptGet(const SharedIni& ini, KeptRead read) {
  const bool ex = read == kExFlagHas || read == kExFlagSet;
  const WCHAR* key = ex ? u"BidiExFlag" : u"BidiFlag";
  const int def = read == kFlagHas || read == kExFlagHas ? kAbsent : 0;
  if (!ini.usable()) return def;
  KeptFlags& k = t_kept;
  const ULONGLONG pass = zplat_ReadPassStamp();
  const bool place = k.stamp != 0 && SameUnits(k.path, ini.path) && SameUnits(k.section, ini.section);
  // One pass reads the ini alike throughout (its stamp moves at any write
  // of this process): the change stamp is asked once in it.
  bool current = place && pass != 0 && k.pass == pass;
  ULONGLONG stamp = k.stamp;
  if (!current) {
    // Taken before the read: a change during it gives the next look
    // another stamp.
    stamp = zplat_PathChangeStamp(ini.path, FALSE);
    current = place && stamp != 0 && stamp == k.stamp;
  }
  if (current) {
    k.pass = pass;
    if (k.known[read]) return k.value[read];
  }
  const int value = ini.get(key, def);
  if (stamp == 0) return value;
  if (!current) {
    k = KeptFlags{};
    if (!CopyWhole(k.path, kPathUnits, ini.path) || !CopyWhole(k.section, kPrinterNameUnits, ini.section)) {
      k = KeptFlags{};
      return value;
    }
    k.stamp = stamp;
    k.pass = pass;
  }
  k.value[read] = value;
  k.known[read] = true;
  return value;
}

// This thread's own writes drop the kept answers at once, whatever the
// stamp says next.
void ForgetKept() { t_kept.stamp = 0; }

int writeDecimal(DrvContext* ctx, const WCHAR* key, DWORD value) {
  ForgetKept();
  SharedIni ini(ctx);
  if (!ini.allocated()) return 0;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u", unsigned(value));
  WCHAR text[16] = {};
  for (int i = 0; digits[i]; ++i) text[i] = WCHAR(digits[i]);
  ini.put(key, text);
  return 1;
}

// The lock items' raw values, kept across a load from a user-writable file.
struct LockValues {
  uint64_t values[kLockItemLast - kLockItemFirst + 1];
  void take(DrvContext* ctx) {
    for (WORD id = kLockItemFirst; id <= kLockItemLast; ++id) values[id - kLockItemFirst] = ItemGetRaw(ctx, id, nullptr);
  }
  void putBack(DrvContext* ctx) const {
    for (WORD id = kLockItemFirst; id <= kLockItemLast; ++id) {
      ContextItem* item = ItemFind(ctx, id);
      if (item && ItemReadValue(ctx, item) != values[id - kLockItemFirst])
        ItemWriteValueQuiet(ctx, item, values[id - kLockItemFirst]);
    }
  }
};

// The settings mutex for one operation on the shared ini: another process's
// save, merge or hand-over of the same section never runs in between.
struct SettingsLock {
  DrvContext* ctx;
  explicit SettingsLock(DrvContext* c) : ctx(c) { SysAcquireSettingsMutex(ctx); }
  ~SettingsLock() { SysReleaseSettingsMutex(ctx); }
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;
};

}  // namespace

int BidiSharedIniHasFlag(DrvContext* ctx) {
  SharedIni ini(ctx);
  return KeptGet(ini, kFlagHas) != kAbsent ? 1 : 0;
}
int BidiSharedIniHasExFlag(DrvContext* ctx) {
  SharedIni ini(ctx);
  return KeptGet(ini, kExFlagHas) != kAbsent ? 1 : 0;
}
int BidiSharedIniFlagSet(DrvContext* ctx) {
  SharedIni ini(ctx);
  return KeptGet(ini, kFlagSet) != 0 ? 1 : 0;
}
int BidiSharedIniExFlagSet(DrvContext* ctx) {
  SharedIni ini(ctx);
  return KeptGet(ini, kExFlagSet) != 0 ? 1 : 0;
}

int BidiWriteSharedFlag(DrvContext* ctx, int flag) { return writeDecimal(ctx, u"BidiFlag", flag ? 1 : 0); }
int BidiWriteSharedExFlag(DrvContext* ctx, int flag) { return writeDecimal(ctx, u"BidiExFlag", flag ? 1 : 0); }
int BidiWriteSharedFunc(DrvContext* ctx, DWORD value) { return writeDecimal(ctx, u"BidiFunc", value & 0xFF); }

int BidiLoadSharedFunc(DrvContext* ctx) {
  SharedIni ini(ctx);
  if (!ini.allocated() || !ctx || !ctx->devmode) return 0;
  CtxSetBidiFunc(ctx, DWORD(ini.get(u"BidiFunc", 0)) & 0xFF);
  return 1;
}

int BidiSaveSharedIni(DrvContext* ctx) {
  SharedIni ini(ctx);
  if (!ini.allocated() || !ini.usable()) return 0;
  // The settings replace the whole section, flags included, and the flags
  // follow: a merge between the two would take the new settings with the
  // old flag byte, and a hand-over would delete them unseen.
  SettingsLock lock(ctx);
  ForgetKept();
  const int saved = SfileSave(ctx->printer, ini.path, kSfilePrinterSide, ctx);
  // A result claimed without its settings would stop every later sheet from
  // asking the printer again.
  BidiWriteSharedFlag(ctx, saved ? 1 : 0);
  BidiWriteSharedFunc(ctx, CtxGetBidiFunc(ctx));
  BidiWriteSharedExFlag(ctx, 1);
  return saved;
}

int BidiMergeSharedIni(DrvContext* ctx) {
  SharedIni ini(ctx);
  if (!ini.allocated() || !ini.usable() || !ctx->devmode) return 0;
  // The settings and the flag byte of one save.
  SettingsLock lock(ctx);
  LockValues locks;
  locks.take(ctx);
  // The driver's own file: nothing in it is worth a message box.
  const int loaded = SfileLoad(ctx->printer, ini.path, kSfilePrinterSide | kSfileQuiet, ctx);
  locks.putBack(ctx);
  BidiLoadSharedFunc(ctx);
  return loaded;
}

int BidiMergeIniFile(const WCHAR* iniPath, DrvContext* ctx) {
  if (!iniPath || !ctx || !ctx->work || !ctx->devmode) return 0;
  // A file the driver fetched for itself, read while nobody watches (an
  // installation, a sheet opening): a refused one is the caller's to judge,
  // not a message box.
  const int loaded = SfileLoad(ctx->printer, iniPath, kSfilePrinterSide | kSfileQuiet, ctx);
  CtxSetBidiFunc(ctx, ProfGetInt(ctx->work->printerSection, u"BidiFunc", 0, iniPath) & 0xFF);
  return loaded;
}
