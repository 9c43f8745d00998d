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
//   empty. When nothing can ever arrive (no script action left, no timer due
//   under the fake clock) GetMessageW returns -1 with ERROR_TIMEOUT and the
//   host's stall handler is told; modal loops then end (ours).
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

// ---- Messages, styles and codes --------------------------------------------
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_PASTE 0x0302
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define HTTRANSPARENT (-1)
#define HTCLIENT 1
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F1 0x70

#define ERROR_INVALID_INDEX 1413L
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

#define WS_POPUP 0x80000000L
#define WS_MINIMIZE 0x20000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_CLIENTEDGE 0x00000200L

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_SHOWNA 8
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define RDW_INVALIDATE 0x0001
#define RDW_ERASE 0x0004
#define RDW_UPDATENOW 0x0100
#define RDW_ALLCHILDREN 0x0080

// Dialogs.
#define DWLP_DLGPROC 8
#define DWLP_USER 16
#define DLGWINDOWEXTRA 48
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOFAILCREATE 0x10L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_SHELLFONT (DS_SETFONT | 0x0008L)
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B
#define IDCLOSE 8
#define IDHELP 9

// Buttons.
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_USERBUTTON 0x00000008L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_OWNERDRAW 0x0000000BL
#define BS_TYPEMASK 0x0000000FL
#define BS_ICON 0x00000040L
#define BS_BITMAP 0x00000080L
#define BS_NOTIFY 0x00004000L
#define BN_CLICKED 0
#define BN_DOUBLECLICKED 5
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008

// Statics.
#define SS_LEFT 0x00000000L
#define SS_ICON 0x00000003L
#define SS_BLACKRECT 0x00000004L
#define SS_ETCHEDFRAME 0x00000012L
#define SS_OWNERDRAW 0x0000000DL
#define SS_BITMAP 0x0000000EL
#define SS_TYPEMASK 0x0000001FL
#define SS_NOTIFY 0x00000100L
#define STN_CLICKED 0
#define STN_DBLCLK 1
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2

// Edits.
#define ES_MULTILINE 0x0004L
#define ES_PASSWORD 0x0020L
#define ES_AUTOHSCROLL 0x0080L
#define ES_READONLY 0x0800L
#define ES_NUMBER 0x2000L
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_SETREADONLY 0x00CF
#define EM_GETLIMITTEXT 0x00D5

// List boxes.
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_OWNERDRAWFIXED 0x0010L
#define LBS_OWNERDRAWVARIABLE 0x0020L
#define LBS_HASSTRINGS 0x0040L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_EXTENDEDSEL 0x0800L
#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2

// Combo boxes.
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_OWNERDRAWFIXED 0x0010L
#define CBS_OWNERDRAWVARIABLE 0x0020L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158

// Owner draw.
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010

// Menus, help, system metrics and colours, icons and cursors.
#define MF_STRING 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_CHECKED 0x00000008L
#define MF_POPUP 0x00000010L
#define MF_SEPARATOR 0x00000800L
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define TPM_LEFTALIGN 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L
#define HELP_CONTEXT 0x0001L
#define HELP_QUIT 0x0002L
#define HELP_CONTEXTMENU 0x000AL
#define HELP_WM_HELP 0x000CL
#define HELPINFO_WINDOW 0x0001
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_BTNFACE 15
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_HELP MAKEINTRESOURCEW(32651)
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_ERROR MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_WARNING MAKEINTRESOURCEW(32515)
#define IDI_INFORMATION MAKEINTRESOURCEW(32516)
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)(((WORD)(l)) | (((DWORD)(WORD)(h)) << 16)))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)(((WORD)(l)) | (((DWORD)(WORD)(h)) << 16)))
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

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
