// The common property sheet UI: the built-in module "compstui.dll" and its
// entry CommonPropertySheetUIW, which printer interface libraries use to
// show their property sheets.
//
// CommonPropertySheetUIW(owner, fn, lParam, pResult), as documented:
//   1. fn(INIT, lParam): the function adds its pages through the
//      PROPSHEETUI_INFO's pfnComPropSheet (CPSFUNC_ADD_HPROPSHEETPAGE). An
//      answer below 1 ends the call: DESTROY (lParam 0), then
//      ERR_CPSUI_GETLASTERROR.
//   2. No page added (a page whose template cannot be found is left out):
//      DESTROY (lParam 0), then ERR_CPSUI_NO_PROPSHEETPAGE.
//   3. fn(GET_INFO_HEADER, &header): title, flags (PSUIHDRF_NOAPPLYNOW hides
//      Apply), instance and icon.
//   4. A modal sheet: a tab per page, OK, Cancel, Apply and Help; the owner
//      is disabled while it runs. Pages are created when first shown.
//      OK: PSN_KILLACTIVE to the current page (TRUE keeps the sheet), then
//      PSN_APPLY (lParam TRUE) to every created page in creation order;
//      PSNRET_INVALID_NOCHANGEPAGE stops there and keeps the sheet on the
//      current page, PSNRET_INVALID stops and shows the page that refused.
//      Apply: the same with lParam FALSE, the sheet stays. Cancel: PSN_RESET
//      to every created page.
//   5. fn(DESTROY, 1 when OK or Cancel ended the sheet, else 0).
//   6. *pResult := the PROPSHEETUI_INFO's Result; the answer is CPSUI_OK or
//      CPSUI_CANCEL.
// CPSFUNC_SET_RESULT calls fn with SET_RESULT and a SETRESULT_INFO
// {lParam1, lParam2}, also while fn runs for another reason (the info's
// Reason is restored afterwards), and answers the number of functions called.
// A sheet whose script ran out (zplat/host.h) ends as if cancelled.
#pragma once

#include "zplat/prsht.h"

typedef LONG_PTR(CALLBACK* PFNCOMPROPSHEET)(HANDLE hComPropSheet, UINT Function, LPARAM lParam1, LPARAM lParam2);

// 48 bytes: 0 cbSize, 2 Version, 4 Flags, 6 Reason, 8 hComPropSheet,
// 16 pfnComPropSheet, 24 lParamInit, 32 UserData, 40 Result.
typedef struct _PROPSHEETUI_INFO {
  WORD cbSize;
  WORD Version;
  WORD Flags;
  WORD Reason;
  HANDLE hComPropSheet;
  PFNCOMPROPSHEET pfnComPropSheet;
  LPARAM lParamInit;
  ULONG_PTR UserData;
  ULONG_PTR Result;
} PROPSHEETUI_INFO, *PPROPSHEETUI_INFO;

typedef LONG(CALLBACK* PFNPROPSHEETUI)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);

typedef struct _PROPSHEETUI_INFO_HEADER {
  WORD cbSize;
  WORD Flags;
  LPWSTR pTitle;
  HWND hWndParent;
  HINSTANCE hInst;
  union {
    HICON hIcon;
    ULONG_PTR IconID;
  };
} PROPSHEETUI_INFO_HEADER, *PPROPSHEETUI_INFO_HEADER;

typedef struct _SETRESULT_INFO {
  WORD cbSize;
  WORD wReserved;
  HANDLE hSetResult;
  LRESULT Result;
} SETRESULT_INFO, *PSETRESULT_INFO;

#ifdef __cplusplus
static_assert(sizeof(PROPSHEETUI_INFO) == 48 && offsetof(PROPSHEETUI_INFO, Result) == 40);
static_assert(sizeof(PROPSHEETUI_INFO_HEADER) == 40 && sizeof(SETRESULT_INFO) == 24);
#endif

ZPLAT_API LONG WINAPI CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                             LPDWORD pResult);
