// The document property sheet (DrvDocumentPropertySheets' callback reasons),
// the document request without a sheet and the application-facing
// DrvDocumentProperties and DrvAdvancedDocumentProperties.
#include <cstring>

#include "device/bidi_shared_ini.h"
#include "device/bidi_state.h"
#include "device/job_control.h"
#include "device/print_notify.h"
#include "device/server_sync.h"
#include "settings/charsets.h"
#include "settings/ctx_services.h"
#include "settings/devmode_fonts.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_public.h"
#include "settings/devmode_records.h"
#include "settings/host_services.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "setup/setup_files.h"
#include "setup/setup_presets.h"
#include "setup/setup_queue.h"
#include "sheets/sheet_entry.h"
#include "storage/devmode_storage.h"
#include "storage/locks.h"
#include "storage/settings_file.h"
#include "storage/sheet_commit.h"
#include "storage/storage_classes.h"

extern "C" LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);

namespace {

constexpr WORD kItemCardAuth = 84;             // rdmFuncSelectCardAuthentication
constexpr WORD kItemUserName = 1141;           // wdmAuthenticationUserName
constexpr WORD kItemPassword = 1142;           // wdmAuthenticationPassword
constexpr WORD kItemAuthMode = 10354;          // rdmPrnFuncAuthenticationMode
constexpr WORD kItemSourceOptionDuplex = 10014;  // rdmSourceOptionTypeDuplex
constexpr DWORD kMergeDocument = 0x2000000, kMergeNotified = 0x2400000, kMergeNoUi = 0x22000008;
constexpr unsigned kVarTableIds[4] = {10005, 10007, 10009, 10011};

// What the caller's companions and user code told before a merge, put back
// after it.
struct Remembered {
  DWORD jb = 0, pl = 0;
  int userCode = 0;
};

// Call source and OS kind by the rules of printing preferences.
void SetCallSource(DrvContext* ctx, DWORD mode) {
  if (SysIsWin2000PreSp4()) {
    CtxSetCallSrc(ctx, 1);
    CtxSetOSKind(ctx, 2);
    return;
  }
  if (mode & DM_USER_DEFAULT) {
    CtxSetCallSrc(ctx, 1);
    if (SysIsWin2000Sp4() && !SysIsExplorerProcess()) CtxSetCallSrc(ctx, 0);
  } else {
    CtxSetCallSrc(ctx, 0);
  }
  CtxSetOSKind(ctx, SysIsNt5OrLater() ? 2 : 1);
}

Remembered SetCompanions(DrvContext* ctx) {
  Remembered r;
  r.jb = PdataIsCompanionInstalled(2, ctx) ? 1 : 0;
  r.pl = PdataIsCompanionInstalled(8, ctx) ? 1 : 0;
  CtxSetJBInstalled(ctx, r.jb);
  CtxSetPLInstalled(ctx, r.pl);
  PdataProbeUserCodeProvider(ctx);
  r.userCode = CtxGetUserCodeGet(ctx) == 1;
  return r;
}

void PutBackCompanions(DrvContext* ctx, const Remembered& r) {
  CtxSetJBInstalled(ctx, r.jb);
  CtxSetPLInstalled(ctx, r.pl);
  CtxSetUserCodeGet(ctx, r.userCode ? 1 : 0);
  CtxSetUserCodeDLL(ctx, r.userCode ? 1 : 0);
}

int BidiOn(DrvContext* ctx) {
  if (CtxGetServerClientMode(ctx) != 1 && BidiSharedIniHasFlag(ctx)) return BidiSharedIniFlagSet(ctx) ? 1 : 0;
  return BidiPrinterFlagSet(ctx) ? 1 : 0;
}

// Copies the restore copy back over the working buffer. The variable-table
// slots keep the tables the context owns now: the copy's slots may name
// tables replaced since.
void RestoreWorkingBuffer(DrvContext* ctx, const void* copy) {
  BYTE* slots[4];
  void* keep[4];
  for (int i = 0; i < 4; ++i) {
    slots[i] = DmGetVarSlot(ctx->devmode, kVarTableIds[i]);
    std::memcpy(&keep[i], slots[i], sizeof(void*));
  }
  std::memcpy(ctx->devmode, copy, kDmBufferSize);
  for (int i = 0; i < 4; ++i) std::memcpy(slots[i], &keep[i], sizeof(void*));
}

void FreeRestoreCopy(DrvContext* ctx) {
  SysFreeBlock(ctx->work->restoreCopy);
  ctx->work->restoreCopy = nullptr;
}

// INIT: builds the sheet's context; NULL on failure (nothing left behind).
DrvContext* BuildDocumentContext(UiQueue* q, DOCUMENTPROPERTYHEADER* header, int* done, int* bidiOn,
                                  void** restore) {
  DrvContext* ctx = CtxCreateWithDriver(q->printer, q->printer, nullptr, kKindGeneral, q->info, q->driver);
  if (!ctx) return nullptr;
  if (!ctx->image) {
    CtxReleaseMode(ctx, 5);
    return nullptr;
  }
  // The build's merge and companions run the job-control library several
  // times: a missing one is looked for once.
  JcMissingLibraryScope jobControl(ctx);
  UiCheckStoredDevmode(ctx);
  if (q->nameChanged) SetupHandleRename(ctx);
  if (TblIsFeatureBit(7)) SrvSyncUserLists(ctx, q->info, q->driver);
  if (q->nameChanged && SetupCheckUserInstall(ctx->printer, 1, q->info, q->driver) != 1) {
    CtxRelease(ctx);
    return nullptr;
  }
  UiApplyDisplayLanguage(ctx);
  CtxSetTSE(ctx, SysIsTerminalServerForDriver(q->printer, q->driver) ? 1 : 0);
  CtxSetAdmin(ctx, SysIsAdmin(ctx) ? 1 : 0);
  DWORD mergeFlags = kMergeDocument;
  if (TblIsSwitchOn(ctx, 1, nullptr) && CtxGetPresentUIMode(ctx) == 0) {
    NotifQueryPrinter(ctx, 1);
    mergeFlags = kMergeNotified;
  }
  if (CtxGetServerClientMode(ctx) != 1 && BidiSharedIniFlagSet(ctx)) BidiMergeSharedIni(ctx);
  BidiRestoreState(ctx, nullptr);
  *done = BidiDefaultsApplied(ctx);
  *bidiOn = BidiOn(ctx);
  if (!*done && *bidiOn) {
    BidiApplyDeviceDefaults(ctx);
    *restore = SysAllocZero(kDmBufferSize);
    if (!*restore) {
      CtxRelease(ctx);
      return nullptr;
    }
  }
  SetCallSource(ctx, header->fMode);
  CtxSetPropertyType(ctx, 0);
  CtxSetNoPermission(ctx, (header->fMode & DM_NOPERMISSION) ? 1 : 0);
  const Remembered r = SetCompanions(ctx);
  if (SysIsWin2000PreSp4()) {
    if (!CtxGetNoPermission(ctx) && PdataWriteItem(ctx->printer, ctx, ItemFind(ctx, kItemSourceOptionDuplex)))
      SetupRefreshDefaultPresets(ctx, 0);
  } else if (CtxGetCallSrc(ctx) == 1 && !CtxGetNoPermission(ctx)) {
    SetupRefreshDefaultPresets(ctx, 0);
  }
  if (!DmMergeIncoming(ctx, header->pdmIn, mergeFlags | header->fMode)) {
    SysFreeBlock(*restore);
    *restore = nullptr;
    CtxRelease(ctx);
    return nullptr;
  }
  PutBackCompanions(ctx, r);
  return ctx;
}

// The settings into the public DEVMODE and the caller's output again at
// DESTROY. The document classes were stored by the OK commit a moment ago:
// they are written again only when something changed since (or did not
// reach the file then), so one OK writes the per-printer ini once.
void ReturnDocumentDefaults(DrvContext* ctx) {
  DmApplyItemsToPublic(reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes), ctx, 3);
  PdataReturnDevmode(ctx);
  if (UiDocumentSettingsChangedSinceCommit(ctx)) PdataSaveDocumentClasses(ctx->printer, ctx);
}

void DestroyDocumentSheet(DrvContext* ctx, PROPSHEETUI_INFO* info, int done, int bidiOn) {
  WorkRecord* w = ctx->work;
  const bool restoreDue = !done && bidiOn;
  if (w->lastModalResult == 1) {
    JcOpenSession(ctx);
    if (TblIsSwitchOn(ctx, 0, nullptr)) {
      JcWriteItems(ctx, 0x9E);
      const int mask = ItemGetAuthEntryMask(ctx, 3);
      if (!(mask & 1)) {
        JcClearStoredItem(ctx, 9);
        ItemSetText(ctx, ItemFind(ctx, kItemUserName), u"");
      }
      if (!(mask & 2)) {
        ItemSetText(ctx, ItemFind(ctx, kItemPassword), u"");
        JcWriteItems(ctx, 0x1000);
      }
    } else {
      JcWriteItems(ctx, 0x389E);
    }
    JcReadItems(ctx, 1);
    JcCloseSession(ctx);
    if (w->sheetMode & (DM_UPDATE | DM_COPY)) ReturnDocumentDefaults(ctx);
    if (restoreDue) BidiMarkDefaultsApplied(ctx);
    UiSaveDeviceSetupCopies(ctx);
    UiReportSheetResult(info, 1);
  } else if (w->sheetCommitted && SysIsNt5OrLater()) {
    // An Apply already committed: the caller gets those settings.
    if (restoreDue) BidiMarkDefaultsApplied(ctx);
    UiReportSheetResult(info, 1);
  } else if (!restoreDue) {
    info->Result = 0;
  } else {
    // The printer-reported values reach the caller although the user
    // cancelled: they are the printer's, not the user's edits.
    if (w->restoreCopy) {
      RestoreWorkingBuffer(ctx, w->restoreCopy);
      FreeRestoreCopy(ctx);
      PdataApplyDocumentDefaults(ctx);
    }
    BidiMarkDefaultsApplied(ctx);
    UiReportSheetResult(info, 1);
  }
  FreeRestoreCopy(ctx);
  UiReleaseSheet(ctx, info);
}

}  // namespace

LONG UiDocumentPropertiesNoUi(DOCUMENTPROPERTYHEADER* header, const PRINTER_INFO_2W* info,
                              const DRIVER_INFO_3W* driver, int nameChanged) {
  header->cbOut = kDmDevmodeSize;
  if (header->fMode == 0 || !header->pdmOut) return kDmDevmodeSize;
  DrvContext* ctx = CtxCreateForDocument(header->hPrinter, header->hPrinter, nullptr, kKindDocument,
                                         static_cast<int32_t>(header->fMode), info, driver);
  if (!ctx) return -1;
  if (!ctx->image) {
    CtxReleaseMode(ctx, 5);
    return -1;
  }
  UiCheckStoredDevmode(ctx);
  WorkRecord* w = ctx->work;
  w->inDevmode = header->pdmIn;
  w->outDevmode = header->pdmOut;
  w->sheetMode = header->fMode;
  if (nameChanged == 1) SetupHandleRename(ctx);
  if (TblIsFeatureBit(7)) SrvSyncUserLists(ctx, info, driver);
  if (nameChanged == 1 && info && SetupCheckUserInstall(ctx->printer, 1, info, driver) != 1) {
    CtxRelease(ctx);
    return -1;
  }
  SetCallSource(ctx, header->fMode);
  CtxSetNoPermission(ctx, (header->fMode & DM_NOPERMISSION) ? 1 : 0);
  CtxSetServerClientMode(ctx, SysIsPrinterConnection(ctx) ? 1 : 0);
  const Remembered r = SetCompanions(ctx);
  if ((header->fMode & DM_MODIFY) && header->pdmIn) {
    if (!DmMergeIncoming(ctx, header->pdmIn, header->fMode | kMergeNoUi)) {
      CtxRelease(ctx);
      return -1;
    }
    PutBackCompanions(ctx, r);
  }
  if (header->fMode & (DM_UPDATE | DM_COPY)) PdataReturnDevmode(ctx);
  CtxRelease(ctx);
  return 1;
}

LONG UiDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info ? info->lParamInit : lParam);
  if (!header) return -1;
  // Prologue, reason and epilogue read the same queue records, folders and
  // ini places over and over: once each per callback, until a write.
  SysReadPass pass;
  UiQueue q;
  const bool full = info || (header->fMode && header->pdmOut);
  UiQueueOpen(&q, header->hPrinter, full);
  if (full && !UiQueueCheckUser(&q)) {
    UiQueueClose(&q);
    return -1;
  }
  if (!info) {
    const LONG r = UiDocumentPropertiesNoUi(header, q.info, q.driver, q.nameChanged);
    UiQueueClose(&q);
    return r;
  }

  const WORD reason = info->Reason;
  DrvContext* ctx = nullptr;
  int done = 1, bidiOn = 0;
  void* restore = nullptr;
  if (reason != PROPSHEETUI_REASON_INIT) {
    ctx = reinterpret_cast<DrvContext*>(info->UserData);
    if (!ctx) {
      UiQueueClose(&q);
      return -1;
    }
    // Only DESTROY acts on the stored query state; the other reasons would
    // read it (and probe the right to write printer data) for nothing.
    if (reason == PROPSHEETUI_REASON_DESTROY) {
      done = BidiDefaultsApplied(ctx);
      bidiOn = BidiOn(ctx);
    }
  } else {
    ctx = BuildDocumentContext(&q, header, &done, &bidiOn, &restore);
    if (!ctx) {
      UiQueueClose(&q);
      return -1;
    }
    info->UserData = reinterpret_cast<ULONG_PTR>(ctx);
  }

  // One callback is one operation: a missing job-control library is looked
  // for once in it, however often the reason runs the library.
  JcMissingLibraryScope jobControl(ctx);
  if ((TblBuildFlags & 2) && TblIsSwitchOn(ctx, 0, nullptr) && (header->fMode & DM_PROMPT) &&
      ItemGetRaw(ctx, kItemAuthMode, nullptr) != 0)
    ItemSetRaw(ctx, kItemCardAuth, JcIsAuthUserFlagged(ctx) ? 1 : 0);

  LONG result = 1;
  WorkRecord* w = ctx->work;
  switch (reason) {
    case PROPSHEETUI_REASON_INIT:
      UiCreateHelpMenu(ctx);
      SetupApplyLocaleCountry(ctx);
      if (!done && bidiOn) {
        BidiApplyDeviceDefaults(ctx);
        std::memcpy(restore, ctx->devmode, kDmBufferSize);
      }
      w->inDevmode = header->pdmIn;
      w->outDevmode = header->pdmOut;
      w->sheetMode = header->fMode;
      UiBindSheet(ctx, info, 1);
      w->restoreCopy = (!done && bidiOn) ? restore : nullptr;
      if (!w->restoreCopy) SysFreeBlock(restore);
      DlgAddSheetPages(ctx, 1);
      break;
    case PROPSHEETUI_REASON_DESTROY:
      DestroyDocumentSheet(ctx, info, done, bidiOn);
      break;
    default:
      result = UiAnswerCommonReason(info, lParam, header->pszPrinterName);
      break;
  }
  UiQueueClose(&q);
  return result;
}

LONG UiShowDocumentSheet(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in, DWORD mode,
                         const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver) {
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = printer;
  header.pszPrinterName = deviceName;
  header.pdmIn = in;
  header.pdmOut = out;
  header.fMode = mode;
  if (!(mode & DM_PROMPT)) return UiDocumentPropertiesNoUi(&header, info, driver, 1);
  // The sheet may end before it sets a result: the caller then reads 0.
  DWORD result = 0;
  int found = 0;
  UiCallCommonPropertySheetFound(window, DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header), &result,
                                 &found);
  if (!found) return -1;
  return static_cast<LONG>(result);
}

LONG UiDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in, DWORD mode) {
  if (mode == 0 || !out) return kDmDevmodeSize;
  UiQueue q;
  // The prologue and the epilogue each read the queue's records, folders
  // and ini places several times: once each per read pass, until a write.
  // The sheet between them runs outside both: the user's time passes there.
  {
    SysReadPass pass;
    UiQueueOpen(&q, printer, 1);
    UiQueueCheckUser(&q);  // its answer is not asked here
  }
  const LONG r = UiShowDocumentSheet(window, printer, deviceName, out, in, mode, q.info, q.driver);
  {
    SysReadPass pass;
    UiQueueClose(&q);
  }
  if (r > 0) return IDOK;
  if (r == 0) return IDCANCEL;
  return r;
}

LONG UiAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in) {
  if (!out) return kDmDevmodeSize;
  const LONG r = UiDocumentProperties(window, printer, deviceName, out, in, DM_COPY | DM_PROMPT | DM_ADVANCED);
  return r == IDOK ? 1 : 0;
}
