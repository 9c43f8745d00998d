// Property-sheet pages and their notifications, as the common property sheet
// UI ("compstui.dll", zplat/compstui.h) hosts them.
//
// CreatePropertySheetPageW copies the caller's record (dwSize bytes, so data
// appended after the 96-byte version-3 record travels too); that copy is what
// the page's WM_INITDIALOG receives as lParam. A page's dialog is created the
// first time the sheet shows it.
#pragma once

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"
#include "zplat/winuser.h"

typedef struct _PROPSHEETPAGEW* LPPROPSHEETPAGEW;
typedef UINT(CALLBACK* LPFNPSPCALLBACKW)(HWND hwnd, UINT uMsg, LPPROPSHEETPAGEW ppsp);

// Version 3 (96 bytes on a 64-bit host):
//   0 dwSize  4 dwFlags  8 hInstance  16 pszTemplate / pResource
//   24 hIcon / pszIcon  32 pszTitle  40 pfnDlgProc  48 lParam
//   56 pfnCallback  64 pcRefParent  72 pszHeaderTitle  80 pszHeaderSubTitle
//   88 hActCtx
typedef struct _PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  union {
    LPCWSTR pszTemplate;
    LPCDLGTEMPLATEW pResource;
  };
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKW pfnCallback;
  UINT* pcRefParent;
  LPCWSTR pszHeaderTitle;
  LPCWSTR pszHeaderSubTitle;
  HANDLE hActCtx;
} PROPSHEETPAGEW, PROPSHEETPAGEW_V3;
typedef const PROPSHEETPAGEW* LPCPROPSHEETPAGEW;

#ifdef __cplusplus
static_assert(sizeof(PROPSHEETPAGEW) == 96 && offsetof(PROPSHEETPAGEW, lParam) == 48);
#endif

typedef struct _PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
} PSHNOTIFY, *LPPSHNOTIFY;

// The sheet's own child windows.

// NULL for a null record, a dwSize below PROPSHEETPAGEW_V1_SIZE or above
// 65,536, or a record without a template (ERROR_INVALID_PARAMETER).
ZPLAT_API HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW constPropSheetPagePointer);
// Destroys a page that no sheet took (a sheet destroys its own pages).
ZPLAT_API BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage);
