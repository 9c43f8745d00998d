// The preparation of one queue for use: its own context, the data-folder
// overrides, the installation programs, the display defaults, the default
// files and lists, the job-control identity, the model registry file, the
// bidi and print-server state and the printer-data identity.
#include <atomic>
#include <cstring>

#include "device/bidi_shared_ini.h"
#include "device/job_control.h"
#include "device/job_settings.h"
#include "device/print_notify.h"
#include "device/server_sync.h"
#include "model/model_defaults.h"
#include "settings/ctx_services.h"
#include "settings/host_services.h"
#include "settings/devmode_buffer.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "setup/setup_batch.h"
#include "setup/setup_install.h"
#include "setup/setup_internal.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/font_tables.h"
#include "storage/locks.h"
#include "storage/profile.h"
#include "storage/storage_classes.h"

using namespace setup_detail;

namespace {

constexpr WORD kItemCustomFunc1 = 1505;
constexpr WORD kItemHidden2Func7 = 454;
constexpr WORD kItemLockInfo = 10386;
constexpr DWORD kJobIdentityMask = 1792;  // PDL name, driver version, language number
constexpr DWORD kJobOwnerMask = 158;      // owner, job password, user ID, document name, stored password
constexpr DWORD kJobSettingsMask = 14495;

void ZeroBidiState(HANDLE printer) {
  const DWORD zero = 0;
  const BYTE func = 0;
  PdataWriteTyped(printer, &zero, sizeof zero, REG_BINARY, u"BidiFlag");
  PdataWriteTyped(printer, &zero, sizeof zero, REG_BINARY, u"BidiExFlag");
  PdataWriteTyped(printer, &func, sizeof func, REG_BINARY, u"BidiFunc");
}

std::atomic<DWORD> g_kindsRun{0};

}  // namespace

int SetupDefaultDataDirIsLeftover(void) {
  WCHAR machine[kPathUnits + 1] = {};
  if (!PdataReadDriverKey(u"_ZELTDirectory", machine, kPathUnits * sizeof(WCHAR))) return 0;
  machine[kPathUnits] = 0;
  if (!machine[0]) return 0;
  WCHAR fallback[kPathUnits] = {};
  if (!SfileGetDefaultDataDir(fallback, kPathUnits)) return 0;
  size_t a = static_cast<size_t>(lstrlenW(machine));
  size_t b = static_cast<size_t>(lstrlenW(fallback));
  while (a > 0 && machine[a - 1] == u'\\') machine[--a] = 0;
  while (b > 0 && fallback[b - 1] == u'\\') fallback[--b] = 0;
  return SameText(machine, fallback) ? 0 : 1;
}

DWORD SetupKindsRun(int reset) { return reset ? g_kindsRun.exchange(0) : g_kindsRun.load(); }

int SetupInitialisePrinter(HANDLE printer, DEVMODEW* out, int kindIn, const PRINTER_INFO_2W* info,
                           const DRIVER_INFO_3W* driver) {
  if (kindIn >= 0 && kindIn < 32) g_kindsRun.fetch_or(DWORD(1) << kindIn);
  const bool refresh = kindIn == kInstallRefresh;
  const bool firstUse = kindIn == kInstallFirstUse;
  int kind = (refresh || firstUse) ? kInstallConnection : kindIn;
  WORD flags = static_cast<WORD>(((kind == 1 || kind == 3) ? 3 : 1) | 0x300);
  if (kind == kInstallBatch) flags |= 0x400;
  DrvContext* ctx = CtxCreateEx(printer, printer, nullptr, flags, kKindGeneral, info, driver);
  if (!ctx) return 0;
  if (kind == kInstallBatch) kind = kInstallFirst;
  const bool connectionKind = kind == kInstallConnection;
  const bool deviceKind = kind == 0 || kind == 1 || kind == 3 || kind == 4;

  WCHAR section[kNameUnits];
  const WCHAR* name = PdataGetPrinterName(ctx);
  lstrcpynW(section, name ? name : u"", kNameUnits);
  SetupApplyDataDirectoryFromDefaults(printer, section, ctx, info);
  SetupApplyDataDirectoryFromBatch(printer, section, info);
  const bool nt5 = SysIsNt5OrLater() != 0;
  if (nt5) SfileCreateSharedDataDirCtx(ctx);

  ItemSetRaw(ctx, kItemCustomFunc1, MdlGetDefaultValue(kItemCustomFunc1, ctx));
  PdataSaveClass(printer, ctx, 2, 0);

  if (nt5 && (ItemGetRaw(ctx, kItemCustomFunc1, nullptr) != 0 || ItemGetRaw(ctx, kItemHidden2Func7, nullptr) != 0)) {
    WCHAR client[kPathUnits];
    const bool clientFolder = connectionKind && !refresh &&
                              PdataResolveDataDirValueCtx(printer, u"_ZELTDirectoryClient", client, kPathUnits);
    // The default folder is removed only when the machine keeps its data in
    // another folder: an empty machine value means the default folder is
    // the live one, and a client folder alone says nothing about it.
    if ((kind == kInstallFirst || clientFolder) && SetupDefaultDataDirIsLeftover()) SfileRemoveDefaultDataDir();
  }
  if (kind == 3 || kind == 4) DmResetToDefaults(ctx);
  bool batch = SetupHasBatchSettings(section) != 0;
  SetupRunExpandPrograms(ctx);
  CtxSetOSKind(ctx, nt5 ? 2 : 1);
  if (!connectionKind) PdataWriteHelpFileName(ctx);
  SetupInitDisplayDefaults(section, ctx);
  SetupCopyDefaultUserLists(printer, printer, 0, ctx, info, driver);
  if (!connectionKind) {
    PdataWritePrinterName(printer, info);
    PdataWriteDriverName(printer, info);
    FtblEnsureDefaultSubstTable(printer, ctx);
  }
  BidiClearSharedIni(ctx);

  if (SetupInstallDefaultFiles(ctx, 0)) {
    // The identity items reach the store in a pass of their own: no session
    // is open here, and a write into none would store nothing.
    JcRun(ctx, kJcRunResetFlags, 0);
    JcWriteItemsOnce(ctx, kJobIdentityMask);
    if (connectionKind && !refresh) {
      JcOpenSession(ctx);
      JcWriteItemsOf(ctx, kJobOwnerMask, 1);
      JcCloseSession(ctx);
    }
    const bool session = SetupHasBatchKeys(ctx) != 0;
    if (session) JcOpenSession(ctx);
    if (!SetupApplyBatchSettings(ctx) || !SetupRunBatchInstall(ctx, refresh ? 1 : 0)) {
      SetupImportDefaultRst(ctx, kindIn);
      batch = false;
    }
    SetupSeedPrinterIni(ctx, 0, nullptr);
    const WCHAR* iniPath = SfileGetPrinterIniPath(ctx);
    WCHAR ini[kPathUnits];
    lstrcpynW(ini, iniPath ? iniPath : u"", kPathUnits);
    if (batch && ini[0]) ProfWriteString(section, u"PackInstallDone", u"1", ini);
    if (connectionKind && !refresh && ini[0]) ProfWriteString(section, u"DrvInstVersion", DriverVersionText(), ini);
    if (deviceKind) {
      if (!SysIsPrinterConnection(ctx)) SetupWriteModelRegistry(ctx);
    } else {
      // A module that answers 1 has the model registered as for the
      // device kinds.
      FmRecord<kFmEventInstallKind> event{static_cast<uint64_t>(kindIn), 0};
      CtxBroadcastEvent(ctx, kFmEventInstallKind, &event);
      if (event.answer == 1) SetupWriteModelRegistry(ctx);
    }
    if (session) JcCloseSession(ctx);
  }
  SetupRepairUserLists(ctx);
  CtxBroadcastEvent(ctx, kFmEventInstallEnded, nullptr);
  if (deviceKind) {
    NotifQueryPrinter(ctx, 0);
    JcClearJobSettings(ctx, kJobSettingsMask);
    if (SrvGetConnectionState(ctx) == 1) {
      FtblSaveFromModel(printer, ctx);
    } else {
      PdataSaveClass(printer, ctx, 2, 0);
      FtblSaveFromModel(printer, ctx);
    }
    if (ItemGetRaw(ctx, kItemLockInfo, nullptr) != 0 && ItemIsDefaultLocked(ctx)) LockWriteDefaultBlock(printer, ctx);
    PdataWriteIdentity(printer, ctx);
    ZeroBidiState(printer);
    const DWORD one = 1;
    PdataWriteTyped(printer, &one, sizeof one, REG_DWORD, u"RCapability");
  }
  if (!refresh) {
    if (!connectionKind) PdataWriteLogFileName(1, ctx);
    else PdataEnsureLogSettings(ctx);
  }
  if ((kind == 0 || kind == 3 || kind == 4) && out && ctx->devmode) {
    DmSetEnvironmentFlags(ctx);
    std::memcpy(out, ctx->devmode->bytes, kDmDevmodeSize);
  }
  SfileSecureSharedData(ctx);
  if (!refresh) {
    if (kind == 1) {
      CtxRunServerSync(7, nullptr, ctx);
    } else if (connectionKind && !firstUse) {
      // A build for the older service (bit 0 without 7) synchronises the
      // connection here, with the service's basic synchronisation.
      if (TblIsFeatureBit(7)) {
        if (SrvGetConnectionState(ctx) == 1) SrvRefreshConnection(ctx);
      } else {
        CtxRunServerSync(0, nullptr, ctx);
      }
    }
  }
  if (connectionKind && !refresh && SysIsPrinterConnection(ctx)) {
    LockLoadValues(printer, ctx);
    CtxBroadcastEvent(ctx, kFmEventLocksChanging, nullptr);
    CtxBroadcastEvent(ctx, kFmEventLocksChanged, nullptr);
  }
  // The marker is the installation's last write: a crash before it makes
  // the next driver default install again, and a finished installation
  // never runs twice, with or without a batch default set.
  if (!connectionKind) {
    const DWORD one = 1;
    PdataWriteTyped(printer, &one, sizeof one, REG_DWORD, u"BatchInstallDone");
  }
  CtxReleaseMode(ctx, 5);
  return 1;
}
