// Windows, window classes and message boxes, as far as the driver uses them
// outside its dialogs: finding top-level windows by class, walking child
// windows, looking a class's procedure up and restoring it, and message
// boxes answered by a responder.
//
// Deviations from Windows: there is no message queue here yet; SendMessageW
// calls the window procedure directly. MessageBoxW never draws anything: the
// process's responder answers (see zplat/host.h: setMessageBoxResponder);
// without one the box takes its default button.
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
