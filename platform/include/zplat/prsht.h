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

typedef int(CALLBACK* PFNPROPSHEETCALLBACK)(HWND, UINT, LPARAM);

// A property sheet run by PropertySheetW (96 bytes on a 64-bit host):
//   0 dwSize  4 dwFlags  8 hwndParent  16 hInstance  24 hIcon / pszIcon
//   32 pszCaption  40 nPages  48 nStartPage / pStartPage
//   56 ppsp / phpage  64 pfnCallback  72 hbmWatermark  80 hplWatermark
//   88 hbmHeader
typedef struct _PROPSHEETHEADERW {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszCaption;
  UINT nPages;
  union {
    UINT nStartPage;
    LPCWSTR pStartPage;
  };
  union {
    LPCPROPSHEETPAGEW ppsp;
    HPROPSHEETPAGE* phpage;
  };
  PFNPROPSHEETCALLBACK pfnCallback;
  union {
    HBITMAP hbmWatermark;
    LPCWSTR pszbmWatermark;
  };
  HANDLE hplWatermark;
  union {
    HBITMAP hbmHeader;
    LPCWSTR pszbmHeader;
  };
} PROPSHEETHEADERW, *LPPROPSHEETHEADERW;
typedef const PROPSHEETHEADERW* LPCPROPSHEETHEADERW;

#ifdef __cplusplus
static_assert(sizeof(PROPSHEETHEADERW) == 96 && offsetof(PROPSHEETHEADERW, nStartPage) == 48 &&
              offsetof(PROPSHEETHEADERW, ppsp) == 56);
#endif

#define PSH_DEFAULT 0x00000000
#define PSH_PROPTITLE 0x00000001
#define PSH_USEHICON 0x00000002
#define PSH_USEICONID 0x00000004
#define PSH_PROPSHEETPAGE 0x00000008
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_USEPSTARTPAGE 0x00000040
#define PSH_HASHELP 0x00000200
#define PSH_MODELESS 0x00000400
#define PSH_USECALLBACK 0x00000100
#define PSH_NOCONTEXTHELP 0x02000000

// The sheet's own child windows.

// NULL for a null record, a dwSize below PROPSHEETPAGEW_V1_SIZE or above
// 65,536, or a record without a template (ERROR_INVALID_PARAMETER).
ZPLAT_API HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW constPropSheetPagePointer);
// Destroys a page that no sheet took (a sheet destroys its own pages).
ZPLAT_API BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage);
// A modal property sheet of the header's pages (records with
// PSH_PROPSHEETPAGE, else page handles), owned by hwndParent and run inside
// the caller's loop like a modal dialog, so sheets nest. PSH_NOAPPLYNOW
// leaves the Apply button out; PSH_HASHELP gives the Help button, shown for
// pages with PSP_HASHELP, which sends PSN_HELP. The start page is
// nStartPage (a page name with PSH_USEPSTARTPAGE is not offered: page 0).
// Returns 1 when the sheet closed with OK (its pages were applied), 0 when
// it was cancelled or its script ran out, -1 when it could not be shown
// (no page, no page's template, PSH_MODELESS, a bad header size).
ZPLAT_API INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW lppsph);
