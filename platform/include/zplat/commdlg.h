// Common dialogs: the old-style (template-based, non-Explorer) open and save
// file dialogs and their extended error.
//
// The dialog is built from the caller's template (OFN_ENABLETEMPLATE) or
// from a built-in one; either way the controls that carry the standard ids
// below do the work: the name field (edt1), the file list (lst1), the folder
// list (lst2: the drive root, then one entry per folder down to the current
// one, then the current folder's subfolders) and the type combo box (cmb1).
// Lists are read from the mapped file system. Nothing is shown: the host's
// file-dialog script (zplat/host.h, zplat::ui::queueFileDialog) acts as the
// user; a dialog that opens with no script queued is a stall (the host's
// stall handler is told) and ends as cancelled.
//
// Hook protocol (OFN_ENABLEHOOK): the hook sees every message before the
// dialog's own handling, WM_INITDIALOG with lParam = the caller's record;
// a non-zero answer means handled (the dialog does nothing more).
//
// OK, when the hook lets it through: an empty name does nothing; a name
// with '*' or '?' becomes the filter (the list follows); a name that is a
// folder (".." included) moves the dialog there; otherwise the name, made
// absolute against the current folder and given lpstrDefExt when it has no
// extension, is the result. With OFN_ALLOWMULTISELECT a name with blanks is
// several files of the current folder: lpstrFile receives the folder, a
// blank and the names separated by blanks (old-style), nFileOffset the first
// name. Deviations (ours): no FILEOKSTRING, LBSELCHSTRING or SHAREVISTRING
// messages; no short (8.3) names; no drive combo box; the process's current
// folder is never changed.
#pragma once

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"
#include "zplat/winuser.h"

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

// 152 bytes on a 64-bit host:
//     0 lStructSize   8 hwndOwner   16 hInstance   24 lpstrFilter
//    32 lpstrCustomFilter   40 nMaxCustFilter   44 nFilterIndex
//    48 lpstrFile   56 nMaxFile   64 lpstrFileTitle   72 nMaxFileTitle
//    80 lpstrInitialDir   88 lpstrTitle   96 Flags   100 nFileOffset
//   102 nFileExtension   104 lpstrDefExt   112 lCustData   120 lpfnHook
//   128 lpTemplateName   136 pvReserved   144 dwReserved   148 FlagsEx
typedef struct tagOFNW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
} OPENFILENAMEW, *LPOPENFILENAMEW;

#ifdef __cplusplus
static_assert(sizeof(OPENFILENAMEW) == 152 && offsetof(OPENFILENAMEW, Flags) == 96 &&
              offsetof(OPENFILENAMEW, lpfnHook) == 120 && offsetof(OPENFILENAMEW, FlagsEx) == 148);
#endif

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_SHAREAWARE 0x00004000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_NOLONGNAMES 0x00040000
#define OFN_EXPLORER 0x00080000

// Standard control ids of the file-dialog templates.
#define chx1 0x0410
#define pshHelp 0x040e
#define stc1 0x0440
#define stc2 0x0441
#define stc3 0x0442
#define lst1 0x0460
#define lst2 0x0461
#define cmb1 0x0470
#define cmb2 0x0471
#define edt1 0x0480

// CommDlgExtendedError codes.
#define CDERR_DIALOGFAILURE 0xFFFF
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOTEMPLATE 0x0003
#define CDERR_NOHINSTANCE 0x0004
#define CDERR_LOADSTRFAILURE 0x0005
#define CDERR_FINDRESFAILURE 0x0006
#define CDERR_LOADRESFAILURE 0x0007
#define CDERR_LOCKRESFAILURE 0x0008
#define CDERR_MEMALLOCFAILURE 0x0009
#define CDERR_MEMLOCKFAILURE 0x000A
#define CDERR_NOHOOK 0x000B
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

// TRUE when the user chose a name (OK); FALSE when cancelled or failed
// (CommDlgExtendedError then tells which: 0 for a cancel). A record whose
// lStructSize is not 152 fails with CDERR_STRUCTSIZE; lpstrFile NULL or
// nMaxFile 0 with CDERR_INITIALIZATION; a missing template with
// CDERR_FINDRESFAILURE (CDERR_NOHINSTANCE without a module); OFN_ENABLEHOOK
// without a hook with CDERR_NOHOOK; a result longer than nMaxFile - 1 with
// FNERR_BUFFERTOOSMALL (the first two bytes of lpstrFile then hold the
// size needed, in characters).
ZPLAT_API BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW lpofn);
ZPLAT_API BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW lpofn);
// The error of the calling thread's last file dialog (0: none or cancelled).
ZPLAT_API DWORD WINAPI CommDlgExtendedError(void);
