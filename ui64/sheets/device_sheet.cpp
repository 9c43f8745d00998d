// The device property sheet: DrvDevicePropertySheets' callback reasons and
// PrinterProperties, which shows it.
#include "device/bidi_access.h"
#include "device/bidi_shared_ini.h"
#include "device/job_control.h"
#include "device/outside_libraries.h"
#include "features/sheet_host.h"
#include "settings/charsets.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/page_lookup.h"
#include "settings/sys_env.h"
#include "setup/setup_files.h"
#include "setup/setup_presets.h"
#include "setup/setup_queue.h"
#include "sheets/sheet_entry.h"
#include "storage/devmode_storage.h"
#include "storage/locks.h"
#include "storage/settings_file.h"
#include "storage/sheet_commit.h"

// Runs the printer's property sheet as a series of callbacks that share one context. INIT builds
// the context and parks it in UserData, later reasons fetch it from there, and DESTROY commits the
// settings if the sheet was confirmed and then releases it. Each callback also opens its own queue
// record and closes it on the way out. UiPrinterProperties starts the same sequence by handing the
// callback declared here to the common property sheet.
extern "C" LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);

namespace {

constexpr WORD kItemNetworkKey = 1143;      // wdmAuthenticationNetworkKey
constexpr WORD kItemAuthMode = 10354;       // rdmPrnFuncAuthenticationMode
constexpr WORD kItemAuthSecureMode = 10355;  // rdmPrnFuncAuthenticationSecureMode
constexpr WORD kPageAdvanced = 4019;
constexpr WORD kControlNetworkKey = 2988;

// Must run before the preset refresh in BuildDeviceContext, which reads the no-permission flag set
// here. Call source and property type are both 1 for the device sheet.
void SetEnvironment(DrvContext* ctx, const DEVICEPROPERTYHEADER* header) {
  CtxSetOSKind(ctx, SysIsNt5OrLater() ? 2 : 1);
  CtxSetCallSrc(ctx, 1);
  CtxSetPropertyType(ctx, 1);
  CtxSetNoPermission(ctx, (header->Flags & DPS_NOPERMISSION) ? 1 : 0);
  CtxSetJBInstalled(ctx, PdataIsCompanionInstalled(2, ctx) ? 1 : 0);
  CtxSetPLInstalled(ctx, PdataIsCompanionInstalled(8, ctx) ? 1 : 0);
  PdataProbeUserCodeProvider(ctx);
}

// INIT: builds the sheet's context. NULL when it cannot (the caller then
// runs the epilogue and fails).
DrvContext* BuildDeviceContext(UiQueue* q, const DEVICEPROPERTYHEADER* header) {
  DrvContext* ctx = CtxCreateWithDriver(q->printer, q->printer, nullptr, kKindGeneral, q->info, q->driver);
  if (!ctx) return nullptr;
  if (!ctx->image) {
    CtxReleaseMode(ctx, 5);
    return nullptr;
  }
  UiCheckStoredDevmode(ctx);
  // A renamed queue is brought up to date first and its user installation checked afterwards; any
  // answer but 1 abandons the context.
  if (q->nameChanged) {
    SetupHandleRename(ctx);
    if (SetupCheckUserInstall(ctx->printer, 1, q->info, q->driver) != 1) {
      CtxRelease(ctx);
      return nullptr;
    }
  }
  UiApplyDisplayLanguage(ctx);
  CtxSetTSE(ctx, SysIsTerminalServerForDriver(q->printer, q->driver) ? 1 : 0);
  CtxSetAdmin(ctx, SysIsAdmin(ctx) ? 1 : 0);
  if (CtxGetServerClientMode(ctx) != 1 && BidiSharedIniFlagSet(ctx)) BidiMergeSharedIni(ctx);
  FmRecord<kFmEventBidiRun> query{};
  CtxBroadcastEvent(ctx, kFmEventBidiRun, &query);
  SetEnvironment(ctx, header);
  // Reads the same item group, 0x2000, that CommitConfirmed writes back.
  if (TblIsSwitchOn(ctx, 0, nullptr)) JcReadItemsOnce(ctx, 0x2000);
  if (!CtxGetNoPermission(ctx) && !CtxGetBiDirect(ctx)) SetupRefreshDefaultPresets(ctx, 2);
  // There is no caller DEVMODE for a device sheet, hence the null. A failed merge releases the
  // context here, so the caller must not touch it again.
  if (!DmMergeIncoming(ctx, nullptr, 0x400000A)) {
    CtxRelease(ctx);
    return nullptr;
  }
  return ctx;
}

// DESTROY of a confirmed sheet: the job texts, the printer's settings and
// the batch copies, then the result reported.
void CommitConfirmed(DrvContext* ctx, PROPSHEETUI_INFO* info) {
  if (TblIsSwitchOn(ctx, 0, nullptr)) {
    const int mask = ItemGetAuthEntryMask(ctx, 4);
    JcOpenSession(ctx);
    // Bit 4 of the mask decides whether the entered network key is kept. Otherwise its text is
    // replaced before the write, since writing first would send out the old key, and the control
    // on the page is then cleared to match.
    if (mask & 4) {
      JcWriteItems(ctx, 0x2000);
    } else {
      ItemSetText(ctx, ItemFind(ctx, kItemNetworkKey), u"");
      JcWriteItems(ctx, 0x2000);
      ctx->work->scratch[0] = 0;
      DlgSetPageControlText(ctx, kPageAdvanced, kControlNetworkKey, ctx->work->scratch);
    }
    // An authentication mode of 0 also resets the dependent secure mode. This has to precede
    // PdataApplyPrinterSheet, which applies the printer's settings.
    if (ItemGetRaw(ctx, kItemAuthMode, nullptr) == 0) ItemSetRaw(ctx, kItemAuthSecureMode, 0);
    JcCloseSession(ctx);
  }
  PdataApplyPrinterSheet(ctx);
  UiSaveDeviceSetupCopies(ctx);
  SetupRefreshDefaultPresets(ctx, 1);
  // The shared ini is cleared only after the settings have been applied, and only with write
  // access.
  if (BidiProbeWriteAccess(ctx)) BidiClearSharedIni(ctx);
  UiReportSheetResult(info, 1);
}

}  // namespace

LONG UiDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
  if (!info || !info->lParamInit) return -1;
  auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit);
  // Prologue, reason and epilogue read the same queue records, folders and
  // ini places over and over: once each per callback, until a write.
  SysReadPass pass;
  UiQueue q;
  const WORD reason = info->Reason;
  UiQueueOpen(&q, header->hPrinter, reason != PROPSHEETUI_REASON_DESTROY);
  // DESTROY skips the user check, so a refusal cannot keep an existing sheet from being committed
  // and released.
  if (reason != PROPSHEETUI_REASON_DESTROY && !UiQueueCheckUser(&q)) {
    UiQueueClose(&q);
    return -1;
  }
  DrvContext* ctx = nullptr;
  if (reason != PROPSHEETUI_REASON_INIT) {
    ctx = reinterpret_cast<DrvContext*>(info->UserData);
    if (!ctx) {
      // Only the directory-service clean-up: a callback without a sheet of
      // ours purges no job codes.
      if (q.lacksDs) SetupPurgeCsrEntries(q.printer, q.info);
      q.lacksDs = q.clientSide = 0;
      UiQueueClose(&q);
      return -1;
    }
  } else {
    ctx = BuildDeviceContext(&q, header);
    if (!ctx) {
      UiQueueClose(&q);
      return -1;
    }
    // Later callbacks find the context only through this field; a failed INIT returns before
    // setting it.
    info->UserData = reinterpret_cast<ULONG_PTR>(ctx);
  }

  // Asks the spooler to refresh the printer's published directory data. It runs for each reason
  // that has a context, and its result is ignored, so a refusal does not stop the sheet.
  PRINTER_INFO_7W publish{nullptr, DSPRINT_UPDATE};
  SetPrinterW(ctx->printer, 7, reinterpret_cast<LPBYTE>(&publish), 0);

  LONG result = 1;
  WorkRecord* w = ctx->work;
  switch (reason) {
    case PROPSHEETUI_REASON_INIT:
      UiCreateHelpMenu(ctx);
      SetupApplyLocaleCountry(ctx);
      CtxSetCallSrc(ctx, 1);
      CtxSetPropertyType(ctx, 1);
      CtxSetNoPermission(ctx, (header->Flags & DPS_NOPERMISSION) ? 1 : 0);
      // The inverse of the context's flag: DPS_NOPERMISSION gives NoPermission 1 and
      // writePermission 0.
      w->writePermission = (header->Flags & DPS_NOPERMISSION) ? 0 : 1;
      UiBindSheet(ctx, info, 2);
      DlgAddSheetPages(ctx, 2);
      // DESTROY repeats this condition to close the tint block page; change both together.
      if (TblIsFeatureBit(8) && TblIsSwitchOn(ctx, 3, nullptr)) PlugOpenTintBlockPage(ctx);
      break;
    case PROPSHEETUI_REASON_DESTROY:
      // DESTROY opened the queue with 0 above; if that left no printer info, it is opened again
      // with 1 before the commit.
      if (!q.info) UiQueueOpen(&q, q.printer, 1);
      if (TblIsFeatureBit(8) && TblIsSwitchOn(ctx, 3, nullptr)) PlugCloseTintBlock(ctx);
      if (w->lastModalResult == 1)
        CommitConfirmed(ctx, info);
      else
        info->Result = 0;
      // Runs for confirmed and cancelled sheets alike, and must come last because the commit still
      // uses the context.
      UiReleaseSheet(ctx, info);
      break;
    default:
      result = UiAnswerCommonReason(info, lParam, header->pszPrinterName);
      break;
  }
  UiQueueClose(&q);
  return result;
}

BOOL UiPrinterProperties(HWND window, HANDLE printer) {
  DEVICEPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = printer;
  DWORD value = 1;
  // Tries a real write of printer data to learn the caller's rights; failure opens the sheet with
  // the no-permission flag. The variable is then reused to receive the sheet's result.
  if (!PdataWritePermission(printer, &value, sizeof value)) header.Flags |= DPS_NOPERMISSION;
  // The callbacks receive this stack header as lParamInit, so it must outlive the sheet; the call
  // returns once the sheet has closed.
  UiCallCommonPropertySheet(window, DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&header), &value);
  return value > 0 ? TRUE : FALSE;
}
