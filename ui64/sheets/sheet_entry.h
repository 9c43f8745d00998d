// The bodies of the property-sheet entry points of zeltui and the services
// they share: the queue prologue and epilogue, the checks every new context
// gets, the common property sheet UI and the sheet's pages.
#pragma once

#include "features/ui_queue_scope.h"
#include "settings/context.h"
#include "zplat/zplat.h"
#include "zplat/winddiui.h"

// ---- Steps every sheet body shares ----------------------------------------------
// Resets a stored DEVMODE that is not this driver's 1,236 bytes, and
// upgrades or resets a private part that fails the full check.
void UiCheckStoredDevmode(DrvContext* ctx);
// Applies the display language the install ini names for the printer.
void UiApplyDisplayLanguage(DrvContext* ctx);
// Builds the context-help menu of a sheet (HTML Help models); destroys it.
void UiCreateHelpMenu(DrvContext* ctx);
void UiDestroyHelpMenu(DrvContext* ctx);
// CoInitialize for HTML Help; CoUninitialize when this sheet initialised.
void UiComInit(DrvContext* ctx);
void UiComUninit(DrvContext* ctx);

// Shows a sheet through "compstui.dll"'s CommonPropertySheetUIW.
//   parent  in: owner window
//   fn      in: the sheet function (DrvDocumentPropertySheets ...)
//   lParam  in: its header
//   result  out: the sheet's result; left unwritten when the UI is missing
// Returns CommonPropertySheetUIW's answer, -1 when the library or its entry
// is missing.
LONG UiCallCommonPropertySheet(HWND parent, PFNPROPSHEETUI fn, LPARAM lParam, DWORD* result);
// The same, telling whether the sheet UI was there (`found` 1) whatever
// the sheet answered.
LONG UiCallCommonPropertySheetFound(HWND parent, PFNPROPSHEETUI fn, LPARAM lParam, DWORD* result, int* found);

// Creates one page per row of the context's page table that belongs to the
// sheet (`pageFlag` 1 document, 2 device) and that the model does not hide,
// and hands each to the sheet callback. Returns the number the sheet took.
int DlgAddSheetPages(DrvContext* ctx, WORD pageFlag);

// ---- What both sheets do at their callback reasons ------------------------------
// INIT: the sheet's fields of the work record (callback and handle of the
// sheet UI, commit-ran flag cleared, `kind` 1 document, 2 device).
void UiBindSheet(DrvContext* ctx, const PROPSHEETUI_INFO* info, WORD kind);
// The reasons both sheets answer alike: GET_INFO_HEADER (no Apply button,
// `title` as the sheet's title, the common icon), SET_RESULT, GET_ICON and
// unknown reasons. Returns the result word (-1 for GET_ICON, else 1).
LONG UiAnswerCommonReason(PROPSHEETUI_INFO* info, LPARAM lParam, LPWSTR title);
// A sheet ends with a result for its caller: `Result` := `result`, and a
// positive one is told to the sheet UI (CPSFUNC_SET_RESULT, OK).
void UiReportSheetResult(PROPSHEETUI_INFO* info, ULONG_PTR result);
// The batch copies of the printer's settings, when the administrator asked
// for the device setup to be kept.
void UiSaveDeviceSetupCopies(DrvContext* ctx);
// The end of DESTROY: the help menu, the context handed back to the cache.
void UiReleaseSheet(DrvContext* ctx, PROPSHEETUI_INFO* info);
// 1 when a stored document setting differs from what the last OK commit of
// this sheet stored (or that commit could not store one); 0 when writing
// the document classes again would write the same bytes.
int UiDocumentSettingsChangedSinceCommit(DrvContext* ctx);

// ---- Entry-point bodies ------------------------------------------------------------
LONG UiDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam);
LONG UiDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam);
BOOL UiPrinterProperties(HWND window, HANDLE printer);
LONG UiDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in, DWORD mode);
LONG UiAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in);
// The document request without a sheet: the caller's DEVMODE merged and
// returned. Returns 1,236 (size asked), 1, or -1.
LONG UiDocumentPropertiesNoUi(DOCUMENTPROPERTYHEADER* header, const PRINTER_INFO_2W* info,
                              const DRIVER_INFO_3W* driver, int nameChanged);
// The document sheet for an application's request; the sheet's result (0
// when it ended before setting one), -1 when the sheet UI is missing.
LONG UiShowDocumentSheet(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in, DWORD mode,
                         const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);

// The module handle given to the sheet UI as the icon's module.
HMODULE UiModuleHandle(void);
