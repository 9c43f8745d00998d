// Printer events, driver upgrades and the print check: the spooler's calls
// that install, refresh or forget a queue's state.
#include "device/job_control.h"
#include "features/ui_queue_scope.h"
#include "features/ui_spooler.h"
#include "features/ui_spooler_common.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "setup/setup_batch.h"
#include "setup/setup_cleanup.h"
#include "setup/setup_install.h"
#include "setup/setup_internal.h"
#include "setup/setup_user.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/profile.h"

using namespace ui_detail;
using setup_detail::InstallFlagScope;
using setup_detail::MutexScope;

namespace {

constexpr WORD kItemUserCode = 203;

// Deletes stored job-control items in one store session.
void ClearStoredItems(DrvContext* ctx, const DWORD* items, size_t count, bool clearUserCode) {
  // One session spans the whole batch, so a new clearing step belongs between the open and the
  // close, and an early return would leave the session open.
  JcOpenSession(ctx);
  // The user code is a context item, not a stored job-control number, so it is looked up by id and
  // emptied separately; a context without the item is passed over.
  if (clearUserCode)
    if (ContextItem* item = ItemFind(ctx, kItemUserCode)) ItemSetText(ctx, item, u"");
  for (size_t i = 0; i < count; ++i) JcClearStoredItem(ctx, items[i]);
  JcCloseSession(ctx);
}

// Installs a connected queue for the user in stages: initialise, stamp, copy the lists, refresh,
// copy the batch lists. A failed stage only sets the answer to FALSE instead of returning, because
// the clean-up at the end has to run either way.
BOOL AddConnection(const WCHAR* name) {
  SpoolerSelf self;
  OpenQueue q;
  const ACCESS_MASK accesses[] = {PRINTER_ALL_ACCESS, PRINTER_READ, 0};
  if (!q.Open(name, accesses)) return FALSE;
  BOOL answer = TRUE;
  {
    // The inner block ends the install flag scope and the mutex before the stamp; the clean-up
    // below takes the mutex again for itself.
    InstallFlagScope installing;
    MutexScope m;
    if (!SetupInitialisePrinter(q.printer, nullptr, kInstallConnection, q.info, q.driver)) answer = FALSE;
  }
  // Runs even when the initialisation failed, unlike in Initialize, where a failure skips the
  // stamp.
  if (!SetupStampInstall(q.printer, 1, 0, q.info, q.driver)) answer = FALSE;
  if (answer) {
    answer = SetupCopyListsToUser(q.printer) && SetupRefreshFromShared(q.printer, 1, q.info, q.driver) ? TRUE : FALSE;
    // Here 1 is the failing result, the reverse of the calls above, which fail with zero.
    if (answer && SetupCopyBatchLists(q.printer, q.info, q.driver) == 1) answer = FALSE;
  }
  if (SysIsVistaOrLater()) {
    MutexScope m;
    SetupCleanup(q.printer, q.info, 0, kCleanupConnection);
  }
  return answer;
}

// Forgets the user's state for a removed connection. The answer is TRUE on every path, even when
// the queue cannot be opened or no context can be built.
BOOL DeleteConnection(const WCHAR* name) {
  SpoolerSelf self;
  OpenQueue q;
  const ACCESS_MASK accesses[] = {PRINTER_ALL_ACCESS, SERVER_ALL_ACCESS, PRINTER_ACCESS_USE, 0};
  if (!q.Open(name, accesses)) return TRUE;
  if (DrvContext* ctx = CtxCreate(q.printer, q.printer, nullptr, kKindGeneral)) {
    const DWORD items[] = {2, 3, 4, 5, 8, 9, 10};
    ClearStoredItems(ctx, items, sizeof items / sizeof items[0], true);
    const WCHAR* ini = SfileGetPrinterIniPath(ctx);
    const WCHAR* section = PdataGetPrinterName(ctx);
    // Both the ini path and the section name must be non-empty before anything is written, and the
    // context is released only after their last use.
    if (ini && ini[0] && section && section[0]) {
      SetupMarkBatchInstallDone(ini, section, 0);
      ProfWriteString(section, u"DrvInstVersion", u"", ini);
    }
    CtxRelease(ctx);
  }
  return TRUE;
}

BOOL Initialize(const WCHAR* name) {
  OpenQueue q;
  const ACCESS_MASK accesses[] = {PRINTER_ALL_ACCESS, 0};
  if (!q.Open(name, accesses)) return FALSE;
  SpoolerSelf self;
  InstallFlagScope installing;
  BOOL answer = TRUE;
  // Installs only when the batch install is not marked done and the queue has no batch section;
  // otherwise the answer stays TRUE and only the clean-up is left.
  if (!SetupIsBatchInstallDone(q.printer) && !SetupHasBatchSection(q.printer)) {
    {
      MutexScope m;
      if (!SetupInitialisePrinter(q.printer, nullptr, kInstallReinit, q.info, q.driver)) answer = FALSE;
    }
    // Zeroed by hand before the stamp, as `installing` stays in scope until the function returns.
    SetupInstallInProgress = 0;
    if (answer && !SetupStampInstall(q.printer, 1, 0, q.info, q.driver)) answer = FALSE;
  }
  if (SysIsVistaOrLater()) {
    MutexScope m;
    SetupCleanup(q.printer, q.info, 0, kCleanupInitialize);
  }
  return answer;
}

// Like DeleteConnection it always answers TRUE, but it clears a different set of items and leaves
// the user code and the ini alone.
BOOL DeletePrinter(const WCHAR* name) {
  OpenQueue q;
  const ACCESS_MASK accesses[] = {PRINTER_ALL_ACCESS, SERVER_ALL_ACCESS, PRINTER_ACCESS_USE, 0};
  if (!q.Open(name, accesses)) return TRUE;
  SpoolerSelf self;
  if (DrvContext* ctx = CtxCreate(q.printer, q.printer, nullptr, kKindGeneral)) {
    const DWORD items[] = {256, 257, 258};
    ClearStoredItems(ctx, items, sizeof items / sizeof items[0], false);
    CtxRelease(ctx);
  }
  return TRUE;
}

}  // namespace

// A queue that cannot be opened also gives 0, so 0 alone does not prove that the queue is local.
int UiIsConnectionByName(const WCHAR* printerName) {
  HANDLE printer = OpenWithAccess(printerName, PRINTER_READ);
  if (!printer) return 0;
  const int connection = SysIsPrinterConnectionH(printer);
  ClosePrinter(printer);
  return connection;
}

BOOL UiPrinterEvent(const WCHAR* printerName, INT event, DWORD, LPARAM) {
  switch (event) {
    case PRINTER_EVENT_ADD_CONNECTION:
      return AddConnection(printerName);
    case PRINTER_EVENT_DELETE_CONNECTION:
      return DeleteConnection(printerName);
    case PRINTER_EVENT_INITIALIZE:
      return Initialize(printerName);
    case PRINTER_EVENT_DELETE:
      return DeletePrinter(printerName);
    default:
      // Events without a handler count as success.
      return TRUE;
  }
}

BOOL UiUpgradePrinter(DWORD level, BYTE* data) {
  auto* upgrade = reinterpret_cast<DRIVER_UPGRADE_INFO_1*>(data);
  OpenQueue q;
  const ACCESS_MASK all[] = {PRINTER_ALL_ACCESS, 0};
  // The order of the tests matters: the level and the pointer are checked before pPrinterName is
  // read. A failed open reports the same invalid-parameter error.
  if (level != 1 || !upgrade || !q.Open(upgrade->pPrinterName, all)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BOOL answer = FALSE;
  // TRUE needs all three: a per-user check of exactly 1, a context, and a successful identity
  // write. The clean-up below does not depend on them.
  if (SetupCheckUserInstall(q.printer, 1, q.info, q.driver) == 1) {
    if (DrvContext* ctx = CtxCreateWithDriver(q.printer, q.printer, nullptr, kKindGeneral, q.info, q.driver)) {
      answer = PdataWriteIdentity(q.printer, ctx) ? TRUE : FALSE;
      CtxRelease(ctx);
    }
  }
  if (SysIsVistaOrLater()) {
    MutexScope m;
    SetupCleanup(q.printer, q.info, 0, kCleanupUpgrade);
  }
  return answer;
}

BOOL UiDevQueryPrintEx(DEVQUERYPRINT_INFO* info) {
  if (!info) return FALSE;
  if (!info->pDevMode) return TRUE;
  // No form lookup and no error text: the check never rejects a job, so
  // nothing it could find would change the answer.
  info->cchNeeded = 0;
  // From here on the scope's destructor runs the queue epilogue on return; the two early returns
  // above come before it and owe the queue nothing.
  UiQueueScope q(info->hPrinter);
  BOOL answer = TRUE;
  // Any result other than 1 skips the merge and leaves the answer TRUE; after a 1, the answer
  // depends on the context and the merge.
  if (SetupCheckUserInstall(info->hPrinter, 1, q->info, q->driver) == 1) {
    DrvContext* ctx = CtxCreateWithDriver(info->hPrinter, info->hPrinter, nullptr, kKindGeneral, q->info,
                                          q->driver);
    answer = FALSE;
    if (ctx) {
      const DEVMODEW* dm = info->pDevMode;
      // The record's length comes from its own header: a dmSize of 220 with a dmDriverExtra of
      // 1016 gives 1236 bytes.
      const size_t own = size_t(dm->dmSize) + dm->dmDriverExtra;
      answer = DmMergeIncomingN(ctx, dm, own, 0x8000008) ? TRUE : FALSE;
      CtxReleaseMode(ctx, 0);
    }
  }
  return answer;
}
