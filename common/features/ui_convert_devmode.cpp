// DrvConvertDevMode: the spooler's conversions and the driver default of a
// queue, with the installation a first default or an upgraded driver asks.
#include <cstring>

#include "device/job_control.h"
#include "device/print_notify.h"
#include "device/server_sync.h"
#include "features/ui_spooler.h"
#include "features/ui_spooler_common.h"
#include "model/model_defaults.h"
#include "settings/devmode_buffer.h"
#include "settings/devmode_convert.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "setup/setup_batch.h"
#include "setup/setup_cleanup.h"
#include "setup/setup_install.h"
#include "setup/setup_internal.h"
#include "setup/setup_user.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/locks.h"
#include "storage/sheet_commit.h"
#include "storage/storage_classes.h"
#include "storage/user_lists.h"

using namespace ui_detail;
using setup_detail::InstallFlagScope;
using setup_detail::MutexScope;

namespace {

constexpr WORD kItemCustomFunc1 = 1505;

bool ContainsClient(const WCHAR* name) {
  for (const WCHAR* p = name; p && *p; ++p)
    if (_wcsnicmp(p, u"\\Client", 7) == 0) return true;
  return false;
}

// The driver default of a queue.
int DriverDefault(OpenQueue& q, const WCHAR* printerName, DEVMODEW* out) {
  const ACCESS_MASK read[] = {PRINTER_READ, 0};
  if (!q.Open(printerName, read) || !q.info) return 0;
  if (!SysInfoHasServer(q.info)) {
    const ACCESS_MASK all[] = {PRINTER_ALL_ACCESS, 0};
    if (!q.Open(printerName, all) || !q.info) return 0;
  }
  InstallFlagScope installing;
  const bool connection = SysInfoHasServer(q.info) != 0;
  if (connection || (SetupIsBatchInstallDone(q.printer) && PdataHasPrinterDevmode(q.printer))) {
    DrvContext* ctx = CtxCreateEx(q.printer, q.printer, nullptr, 0x1B00, kKindGeneral, q.info, q.driver);
    if (!ctx) return 0;
    DmResetToDefaults(ctx);
    // The installation's display defaults (unit, locale, paper) stay part
    // of the queue's default: a reinstall stores what the first one did.
    SetupApplyInstalledDisplayDefaults(PdataGetPrinterName(ctx), ctx);
    std::memcpy(out, ctx->devmode->bytes, kDmDevmodeSize);
    CtxRelease(ctx);
    return 1;
  }
  {
    MutexScope m;
    if (!SetupInitialisePrinter(q.printer, out, kInstallFirst, q.info, q.driver)) return 0;
  }
  SetupInstallInProgress = 0;
  DWORD status = 0;
  if (DrvContext* ctx = CtxCreateEx(q.printer, q.printer, nullptr, 0x300, kKindGeneral, q.info, q.driver)) {
    alignas(8) BYTE fetched[kDmDevmodeSize] = {};
    auto* server = reinterpret_cast<DEVMODEW*>(fetched);
    // A block from the server is used only when it is a DEVMODE of this
    // driver; otherwise the installation's default stays.
    if (SrvFetchDevmode(ctx, fetched, &status) && UiIsDriverDevmode(server)) {
      const int c = SfileCompareDevmodeVersion(server);
      if (c == 1) {
        DWORD size = kDmDevmodeSize;
        if (DmConvertForSpooler(printerName, server, reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes), &size,
                                CDM_CONVERT) == 1) {
          SfileUpgradeDevmode(server, ctx);
          DmMergeIncoming(ctx, nullptr, 0x4000008);
          std::memcpy(out, ctx->devmode->bytes, kDmDevmodeSize);
        }
      } else if (c != 2) {
        std::memcpy(out, fetched, kDmDevmodeSize);
      }
    }
    CtxReleaseMode(ctx, 5);
  }
  const int mode = (ContainsClient(printerName) || status == 17) ? 0 : 2;
  return SetupStampInstall(q.printer, 1, mode, q.info, q.driver);
}

// How the spooler's record compares with the driver's version, read only
// within the sizes the record declares: one too short to carry a version
// counts as the driver's own.
int InputVersion(const DEVMODEW* in) {
  if (!in || size_t(in->dmSize) + in->dmDriverExtra < kDmPrivateVersionAt + sizeof(DWORD)) return 0;
  return SfileCompareDevmodeVersion(in);
}

// The upgrade of a DEVMODE the spooler converts: the queue follows its
// driver's new version once.
//   out  in-out: the converted record when it is a whole one of this
//        driver (1,236 bytes declared), else NULL
int Upgrade(OpenQueue& q, const WCHAR* printerName, const DEVMODEW* in, DEVMODEW* out) {
  const int c = InputVersion(in);
  const ACCESS_MASK read[] = {PRINTER_READ, 0};
  const ACCESS_MASK all[] = {PRINTER_ALL_ACCESS, 0};
  if (!q.Open(printerName, UiIsConnectionByName(printerName) ? read : all)) return 0;
  WCHAR ini[260] = {};
  if (!SfileBuildPrinterIniPathEx(ini, nullptr, 0, q.printer, q.info) || !setup_detail::FileExists(ini)) return 1;
  InstallFlagScope installing;
  DrvContext* ctx = CtxCreateEx(q.printer, q.printer, nullptr, 0x300, kKindGeneral, q.info, q.driver);
  if (!ctx) return 0;
  JcInitStore(ctx);
  PdataWritePrinterName(q.printer, q.info);
  const WCHAR* name = q.info ? q.info->pPrinterName : printerName;
  const bool batch = SetupHasBatchSettings(name) || SetupHasBatchSettingsIn(name, q.printer);
  const bool connection = SysInfoHasServer(q.info) != 0;
  DWORD type = 2;
  int ok = 1;
  if (batch) {
    ok = SetupInitialisePrinter(q.printer, out, kInstallBatch, q.info, q.driver);
    type = 3;
  } else if (c == 1) {
    if (!connection) SetupRefreshModelRegistry(ctx);
    if (out) std::memcpy(ctx->devmode->bytes, out, kDmDevmodeSize);
    SetupInstallDefaultFiles(ctx, 0x1000);
    UlistLoadModuleIniSettings(ctx);
    ItemSetRaw(ctx, kItemCustomFunc1, MdlGetDefaultValue(kItemCustomFunc1, ctx));
    PdataSaveClass(q.printer, ctx, 2, 0x80000004);
    SfileUpgradeDevmode(in, ctx);
    NotifQueryPrinter(ctx, 1);
    DmMergeIncoming(ctx, nullptr, 0x4000008);
    SetupRefreshUserLists(q.printer, ctx);
    if (out) std::memcpy(out, ctx->devmode->bytes, kDmDevmodeSize);
    SetupCopyDefaultUserLists(q.printer, q.printer, 1, ctx, q.info, q.driver);
    SfileSecureSharedData(ctx);
    if (ItemGetRaw(ctx, 10386, nullptr) != 0 && ItemIsDefaultLocked(ctx)) SetupRefreshDefaultSection(ctx);
  } else if (c == 2) {
    ok = SetupInitialisePrinter(q.printer, out, kInstallReinit, q.info, q.driver);
    if (ok && out) {
      DmResetToDefaults(ctx);
      SetupApplyInstalledDisplayDefaults(PdataGetPrinterName(ctx), ctx);
      NotifQueryPrinter(ctx, 0);
      std::memcpy(out, ctx->devmode->bytes, kDmDevmodeSize);
    }
    type = 1;
  } else {
    if (!connection) SetupRefreshModelRegistry(ctx);
    SetupInstallDefaultFiles(ctx, 0x1000);
    SetupCopyDefaultUserLists(q.printer, q.printer, 1, ctx, q.info, q.driver);
    ItemSetRaw(ctx, kItemCustomFunc1, MdlGetDefaultValue(kItemCustomFunc1, ctx));
    PdataSaveClass(q.printer, ctx, 2, 0x80000004);
    SfileSecureSharedData(ctx);
  }
  SetupInstallInProgress = 0;
  if (ok) ok = SetupStampInstall(q.printer, type, 0, q.info, q.driver);
  CtxReleaseMode(ctx, 5);
  return ok;
}

}  // namespace

int UiIsDriverDevmode(const DEVMODEW* dm) {
  return dm && dm->dmSize == kDmPublicSize && dm->dmDriverExtra == kDmPrivateSize && DmCheckPrivateFull(dm) != 0
             ? 1
             : 0;
}

BOOL UiConvertDevMode(const WCHAR* printerName, const DEVMODEW* in, DEVMODEW* out, LONG* needed, DWORD mode) {
  if (!needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD size = *needed < 0 ? 0 : DWORD(*needed);
  const int conversion = DmConvertForSpooler(printerName, in, out, &size, mode);
  *needed = LONG(size);
  if (conversion == 0) return FALSE;
  if (conversion == 2 && mode != CDM_DRIVER_DEFAULT) return FALSE;
  if (conversion == 1 && mode != CDM_CONVERT) return TRUE;
  OpenQueue q;
  // The upgrade reads and writes the caller's record only when it declares
  // the whole of ours; a smaller one keeps what the conversion wrote.
  DEVMODEW* whole =
      out && size >= kDmDevmodeSize && size_t(out->dmSize) + out->dmDriverExtra >= kDmDevmodeSize ? out : nullptr;
  const int result = conversion == 2 ? DriverDefault(q, printerName, out) : Upgrade(q, printerName, in, whole);
  if (q.printer && SysIsVistaOrLater()) {
    if (SetupLacksDsPrinterName(q.printer)) {
      MutexScope m;
      SetupCleanup(q.printer, q.info, 0, kCleanupConvert);
    } else if (SetupIsCsrQueue(q.printer, q.info)) {
      SetupPurgeJobCodes(q.printer, q.info);
    }
  }
  return result == 1 ? TRUE : FALSE;
}
