// Windows, messages, dialogs, controls, menus and message boxes: a headless
// window system. Nothing is drawn; every window keeps its rectangle, text,
// style, visibility and update region, and user input comes from a host-side
// script (zplat/host.h, namespace zplat::ui).
//
// Observed behaviour reproduced here (beyond the documentation) is marked
// "(observed)"; choices of our own are marked "(ours)".
//
// Deviations from Windows:
// - Each thread has its own message queue and focus; a window belongs to the
//   thread that created it and PostMessageW queues on that thread. Sending to
//   a window of another thread calls its procedure on the caller's thread.
// - GetMessageW / PeekMessageW take, in this order: posted messages, queued
//   scripted input, WM_PAINT for windows with a non-empty update region, then
//   WM_TIMER for timers due by the machine's clock (GetTickCount, the fake
//   clock in tests). The next script action runs only when all of those are
//   empty. A wait (GetMessageW, WaitMessage, a modal loop) with nothing else
//   left moves the clock on to the thread's next timer: the fake clock jumps,
//   the real one is slept on. When nothing can ever arrive (no script action
//   and no timer left, or 200 jumps in a row with nothing but timers)
//   GetMessageW returns -1 with ERROR_TIMEOUT and the host's stall handler
//   is told; modal loops then end (ours).
// - Mouse input goes to the window holding the capture; retrieved input sets
//   the key state (GetKeyState). SetCapture and ReleaseCapture send
//   WM_CAPTURECHANGED to the window that loses the capture.
// - A message box disables its owner's top-level window and, before its
//   responder answers, dispatches the thread's posted messages and paints
//   (not input, timers or script actions), as its own modal loop would.
// - Windows have no non-client area: the client rectangle is the window
//   rectangle moved to (0,0). Update regions are kept as their bounding
//   rectangle.
// - A dispatched WM_PAINT whose window is still invalid afterwards is
//   validated, so a procedure that never paints cannot spin the loop (ours).
// - MessageBoxW, TrackPopupMenu and WinHelpW never show anything: the
//   process's responders answer (zplat/host.h).
// - Dialog units become pixels by one fixed base, that of an 8-point
//   "MS Shell Dlg" at 96 DPI: 6 pixels across and 13 down per 4 x 8 units
//   (x * 6 / 4, y * 13 / 8), whatever font the template names.
// - DC handles are tokens of this window system: drawing calls on them go to
//   the draw log (zplat::ui::drawLog), not to pixels.
#pragma once

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef WORD ATOM;

typedef struct tagWNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXW, *PWNDCLASSEXW, *LPWNDCLASSEXW;

#ifdef __cplusplus
static_assert(sizeof(WNDCLASSEXW) == 80);
#endif

// Classes. System classes ("Button", "Edit", "Static", "ComboBox",
// "ListBox", "ScrollBar", "#32770") exist from the start, registered with
// hInstance NULL.
ZPLAT_API ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpwcx);
ZPLAT_API BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
ZPLAT_API BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx);

// Windows.
ZPLAT_API HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                                      int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                      HINSTANCE hInstance, LPVOID lpParam);
ZPLAT_API BOOL WINAPI DestroyWindow(HWND hWnd);
ZPLAT_API BOOL WINAPI IsWindow(HWND hWnd);
ZPLAT_API HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);
ZPLAT_API HWND WINAPI GetWindow(HWND hWnd, UINT uCmd);
ZPLAT_API HWND WINAPI GetParent(HWND hWnd);
ZPLAT_API int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
ZPLAT_API LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
ZPLAT_API LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
ZPLAT_API HWND WINAPI GetActiveWindow(void);
ZPLAT_API HWND WINAPI SetActiveWindow(HWND hWnd);
ZPLAT_API HWND WINAPI GetFocus(void);
ZPLAT_API HWND WINAPI SetFocus(HWND hWnd);
ZPLAT_API HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
ZPLAT_API LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
ZPLAT_API LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
ZPLAT_API LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// Message boxes.
ZPLAT_API int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

// Codes and styles are in zplat/wincodes.h (windows section).

// ---- Records ---------------------------------------------------------------
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
  DWORD lPrivate;
} MSG, *PMSG, *LPMSG;

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

typedef struct tagMEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *PMEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;

typedef struct tagDRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
} DRAWITEMSTRUCT, *PDRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;

typedef struct tagNMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
} NMHDR, *LPNMHDR;

typedef struct tagHELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
} HELPINFO, *LPHELPINFO;

typedef struct tagCREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

// The dialog template header Windows defines for DIALOG (not DIALOGEX)
// resources; templates reach the dialog functions as raw bytes, of which only
// the extended layout is read here (docs/resources.md).
typedef struct DLGTEMPLATE_ DLGTEMPLATE;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;

#ifdef __cplusplus
static_assert(sizeof(MSG) == 48 && sizeof(PAINTSTRUCT) == 72);
static_assert(sizeof(MEASUREITEMSTRUCT) == 32 && sizeof(DRAWITEMSTRUCT) == 64);
static_assert(sizeof(NMHDR) == 24 && sizeof(HELPINFO) == 40 && sizeof(CREATESTRUCTW) == 80);
#endif

// ---- Messages and the queue ------------------------------------------------
// Posts to the queue of the window's thread (NULL: the caller's thread, as a
// thread message). FALSE with ERROR_INVALID_WINDOW_HANDLE for a dead window.
ZPLAT_API BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
ZPLAT_API void WINAPI PostQuitMessage(int nExitCode);
// Takes the next message of the caller's thread (order: see the top of this
// header). 0 for WM_QUIT, -1 when nothing can ever arrive (ERROR_TIMEOUT).
ZPLAT_API BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
// As GetMessageW without waiting: FALSE when nothing matches now. A filtered
// call or PM_NOREMOVE never runs a script action (ours: a handler peeking for
// one message must not see user input happen inside it).
ZPLAT_API BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
ZPLAT_API BOOL WINAPI TranslateMessage(const MSG* lpMsg);
ZPLAT_API LRESULT WINAPI DispatchMessageW(const MSG* lpMsg);
// Enter and Escape become IDOK (or the default button) and IDCANCEL commands
// of the dialog; other messages are not the dialog's (FALSE).
ZPLAT_API BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg);
ZPLAT_API UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
ZPLAT_API BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent);
ZPLAT_API DWORD WINAPI GetMessagePos(void);
ZPLAT_API LONG WINAPI GetMessageTime(void);

// ---- Window state ----------------------------------------------------------
ZPLAT_API BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
ZPLAT_API BOOL WINAPI IsWindowVisible(HWND hWnd);
ZPLAT_API BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
ZPLAT_API BOOL WINAPI IsWindowEnabled(HWND hWnd);
ZPLAT_API BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd);
ZPLAT_API BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
ZPLAT_API BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
ZPLAT_API BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
ZPLAT_API BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
ZPLAT_API BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint);
ZPLAT_API BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint);
ZPLAT_API int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
ZPLAT_API HWND WINAPI GetTopWindow(HWND hWnd);
ZPLAT_API HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point);
ZPLAT_API HWND WINAPI WindowFromPoint(POINT Point);
ZPLAT_API BOOL WINAPI GetCursorPos(LPPOINT lpPoint);
ZPLAT_API BOOL WINAPI SetCursorPos(int X, int Y);
ZPLAT_API HWND WINAPI SetCapture(HWND hWnd);
ZPLAT_API HWND WINAPI GetCapture(void);
ZPLAT_API BOOL WINAPI ReleaseCapture(void);
// Waits until the thread's queue holds a message (see GetMessageW for what a
// wait does in the headless window system); FALSE when nothing ever will.
ZPLAT_API BOOL WINAPI WaitMessage(void);
// Key and button state as the thread's input messages left it: bit 15 down,
// bit 0 toggled (GetKeyState); GetAsyncKeyState answers bit 15 the same way.
ZPLAT_API SHORT WINAPI GetKeyState(int nVirtKey);
ZPLAT_API SHORT WINAPI GetAsyncKeyState(int vKey);
// The screen is 1024 x 768; scroll-bar arrows and thumbs are 17 pixels (96 DPI).
ZPLAT_API int WINAPI GetSystemMetrics(int nIndex);
ZPLAT_API BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString);
ZPLAT_API int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
ZPLAT_API int WINAPI GetWindowTextLengthW(HWND hWnd);
ZPLAT_API BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
ZPLAT_API BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect);
ZPLAT_API BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
ZPLAT_API BOOL WINAPI UpdateWindow(HWND hWnd);
ZPLAT_API BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags);
ZPLAT_API HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent);

// ---- Painting, DCs, icons, cursors, bitmaps, colours -----------------------
// A DC of a window (GetDC, BeginPaint) is a token of this window system;
// drawing on it is recorded in the draw log.
ZPLAT_API HDC WINAPI GetDC(HWND hWnd);
ZPLAT_API int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
// rcPaint is the update region's bounding rectangle, empty when nothing was
// invalidated (a posted WM_PAINT; observed); the window is validated.
ZPLAT_API HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
ZPLAT_API BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
ZPLAT_API BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
ZPLAT_API int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
// Colours are COLORREF values (0x00BBGGRR).
ZPLAT_API DWORD WINAPI GetSysColor(int nIndex);
ZPLAT_API HBRUSH WINAPI GetSysColorBrush(int nIndex);
// Solid brushes of the window system: tokens that remember their colour,
// given back by DeleteObject (FALSE for anything else, a system brush
// included, doc). Nothing is painted with them yet.
ZPLAT_API HBRUSH WINAPI CreateSolidBrush(COLORREF color);
ZPLAT_API BOOL WINAPI DeleteObject(HGDIOBJ ho);
ZPLAT_API BOOL WINAPI PtInRect(const RECT* lprc, POINT pt);
ZPLAT_API BOOL WINAPI IsRectEmpty(const RECT* lprc);
// Icons, cursors and bitmaps of a module's resources (RT_GROUP_ICON with its
// RT_ICON entries, RT_GROUP_CURSOR with RT_CURSOR, RT_BITMAP as a packed DIB,
// each checked before use); hInstance NULL: the system's IDI_ / IDC_ ones
// (no system bitmaps). Loading the same resource again gives the same handle
// (shared, as LoadIcon's are). A missing or malformed resource: NULL with
// ERROR_RESOURCE_NAME_NOT_FOUND or ERROR_INVALID_DATA.
ZPLAT_API HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
ZPLAT_API HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
ZPLAT_API HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
ZPLAT_API BOOL WINAPI DestroyIcon(HICON hIcon);
ZPLAT_API BOOL WINAPI DestroyCursor(HCURSOR hCursor);
ZPLAT_API HCURSOR WINAPI SetCursor(HCURSOR hCursor);
ZPLAT_API HCURSOR WINAPI GetCursor(void);

// ---- Dialogs ---------------------------------------------------------------
// Creation order: the dialog window; each control in template order (an
// owner-drawn list or combo box sends WM_MEASUREITEM to the dialog as it is
// created); WM_SETFONT to the dialog and each control when the template has
// DS_SETFONT; WM_INITDIALOG (lParam = dwInitParam; a TRUE answer focuses the
// first visible, enabled WS_TABSTOP control); shown when WS_VISIBLE.
// lpDialogFunc may be NULL: the dialog then runs on the default handling
// alone (observed). A template that is not a valid extended template, or a
// control of an unregistered class without DS_NOFAILCREATE: NULL.
ZPLAT_API HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                         DLGPROC lpDialogFunc, LPARAM dwInitParam);
ZPLAT_API HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                                 DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Modal: the owner is disabled while the dialog runs and enabled again
// after; the loop runs until EndDialog, which takes effect once the handler
// that called it has returned. -1 when the dialog cannot be created or the
// script ran out while it waited.
ZPLAT_API INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                         DLGPROC lpDialogFunc, LPARAM dwInitParam);
ZPLAT_API INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                                 DLGPROC lpDialogFunc, LPARAM dwInitParam);
ZPLAT_API BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
ZPLAT_API LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
ZPLAT_API LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
ZPLAT_API BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
ZPLAT_API UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
ZPLAT_API BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
ZPLAT_API UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);
ZPLAT_API int WINAPI GetDlgCtrlID(HWND hWnd);
ZPLAT_API BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect);
ZPLAT_API LONG WINAPI GetDialogBaseUnits(void);

// ---- Menus and help --------------------------------------------------------
ZPLAT_API HMENU WINAPI CreatePopupMenu(void);
ZPLAT_API HMENU WINAPI CreateMenu(void);
ZPLAT_API BOOL WINAPI DestroyMenu(HMENU hMenu);
ZPLAT_API BOOL WINAPI AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
ZPLAT_API int WINAPI GetMenuItemCount(HMENU hMenu);
ZPLAT_API UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos);
// The menu responder (zplat/host.h) picks an item. With TPM_RETURNCMD the
// item's id is returned (0: none); otherwise a chosen item is posted to
// hWnd as WM_COMMAND unless TPM_NONOTIFY, and the result is TRUE.
ZPLAT_API BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                                     const RECT* prcRect);
// The help responder answers (the built-in one: TRUE); nothing is shown.
ZPLAT_API BOOL WINAPI WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);

// ---- More controls: scroll bars, trackbars, tabs, trees, the clipboard -----
// "ScrollBar" (SBS_VERT or horizontal) keeps its range, position, page and
// arrow state; a press on an arrow or the track sends WM_HSCROLL/WM_VSCROLL
// (line or page code, repeated while held under the clock's timer, then
// SB_ENDSCROLL); a drag of the thumb sends SB_THUMBTRACK for each move and
// SB_THUMBPOSITION on release (doc). SBM_ messages notify nobody.
// "msctls_trackbar32" (range 0-100 at first), "SysTabControl32" (a click
// selects a tab: TCN_SELCHANGING, then TCN_SELCHANGE unless the parent
// answered TRUE), "SysTreeView32" (items read back through TVM_GETITEMW and
// TVM_GETNEXTITEM).
typedef struct tagSCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;
typedef struct tagTCITEMW {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
} TCITEMW, *LPTCITEMW;
typedef struct _TREEITEM* HTREEITEM;
#define TVI_ROOT ((HTREEITEM)(ULONG_PTR)-0x10000)
#define TVI_FIRST ((HTREEITEM)(ULONG_PTR)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(ULONG_PTR)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(ULONG_PTR)-0x0FFFD)
typedef struct tagTVITEMW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
} TVITEMW, *LPTVITEMW;
typedef struct tagTVITEMEXW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
  int iIntegral;
  UINT uStateEx;
  HWND hwnd;
  int iExpandedImage;
  int iReserved;
} TVITEMEXW, *LPTVITEMEXW;
typedef struct tagTVINSERTSTRUCTW {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  union {
    TVITEMEXW itemex;
    TVITEMW item;
  };
} TVINSERTSTRUCTW, *LPTVINSERTSTRUCTW;
// "SysListView32": report view (LVS_REPORT) with columns, items with text
// per column, an lParam and the selected and focused states; owner-drawn
// rows with LVS_OWNERDRAWFIXED (WM_MEASUREITEM once, then WM_DRAWITEM with
// ODT_LISTVIEW per row, itemData = the item's lParam). Every change of an
// item's state, by the user or by LVM_SETITEMSTATE / LVM_SETITEMW, asks the
// parent with LVN_ITEMCHANGING (TRUE keeps the old state) and then tells it
// with LVN_ITEMCHANGED (doc). A click or the "choose" of the script selects
// and focuses a row.
typedef struct tagLVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
  int iGroupId;
  UINT cColumns;
  UINT* puColumns;
  int* piColFmt;
  int iGroup;
} LVITEMW, *LPLVITEMW;
typedef struct tagLVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
  int cxMin;
  int cxDefault;
  int cxIdeal;
} LVCOLUMNW, *LPLVCOLUMNW;
typedef struct tagNMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW;
#ifdef __cplusplus
static_assert(sizeof(SCROLLINFO) == 28 && sizeof(TCITEMW) == 40);
static_assert(sizeof(LVITEMW) == 88 && sizeof(LVCOLUMNW) == 56 && sizeof(NMLISTVIEW) == 64);
static_assert(sizeof(TVITEMW) == 56 && sizeof(TVITEMEXW) == 80 && sizeof(TVINSERTSTRUCTW) == 96);
#endif
// The clipboard: one per process, opened by one window at a time. Text set
// as CF_TEXT is also offered as CF_UNICODETEXT and the other way round
// (converted through the ANSI code page, doc). SetClipboardData takes the
// HGLOBAL over.
ZPLAT_API BOOL WINAPI OpenClipboard(HWND hWndNewOwner);
ZPLAT_API BOOL WINAPI CloseClipboard(void);
ZPLAT_API BOOL WINAPI EmptyClipboard(void);
ZPLAT_API HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem);
ZPLAT_API HANDLE WINAPI GetClipboardData(UINT uFormat);
ZPLAT_API BOOL WINAPI IsClipboardFormatAvailable(UINT format);
// ---- end of more controls ----
