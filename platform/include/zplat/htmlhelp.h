// HTML Help: the built-in module "hhctrl.ocx" (the HTML Help control) whose
// export by ordinal 15 is HtmlHelpW. Nothing is shown; every call is
// recorded (zplat::ui::helpCalls, zplat/host.h). Callers bind it at run time
// (LoadLibraryW of the control's InprocServer32 path or of "hhctrl.ocx",
// then GetProcAddress by ordinal 15), as on Windows.
#pragma once

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"

#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_FINDER 0x0000
#define HH_DISPLAY_TOC 0x0001
#define HH_DISPLAY_INDEX 0x0002
#define HH_DISPLAY_SEARCH 0x0003
#define HH_HELP_CONTEXT 0x000F
#define HH_CLOSE_ALL 0x0012

typedef HWND(WINAPI* PFN_HTMLHELPW)(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);

// The class id of the HTML Help control, whose
// HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 default value names its file.
#define ZPLAT_HHCTRL_CLSID_KEY u"CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32"

// The built-in's entry (export ordinal 15 and name "HtmlHelpW"): the help
// window's handle, a token of ours (non-NULL) for HH_DISPLAY_TOPIC with a
// help file; NULL otherwise.
ZPLAT_API HWND WINAPI HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);
