// Sub-dialogs of the property pages: the runner (modal dialogs, nested
// sheets and file dialogs, with a settings snapshot around each), the file
// dialogs' preparation, hook and folder memory, and context help.
// DlgRunSubDialog, DlgShowControlHelp, DlgIsFileDialogPage, DlgFileExists
// and DlgExtensionMatches are declared in dialogs/dialog_later.h.
#pragma once

#include "settings/context.h"
#include "settings/page_def.h"
#include "zplat/zplat.h"

// File actions the hook leaves for the runner (WorkRecord::fileAction).
enum : int32_t { kFileActionNone = 0, kFileActionSave = 5001, kFileActionLoad = 5002, kFileActionDelete = 5003 };

// The file-dialog block: the platform record and its four buffers of 1,025
// units, in this order, in one zero-filled allocation.
//   offset size
//   0      152   OPENFILENAMEW
//   152    2050  file name
//   2202   2050  initial folder
//   4252   2050  title
//   6302   2050  filter (name, pattern, ..., empty)
constexpr size_t kFileBufferUnits = 1025;
struct FileDialogBlock {
  OPENFILENAMEW ofn;
  WCHAR file[kFileBufferUnits];
  WCHAR folder[kFileBufferUnits];
  WCHAR title[kFileBufferUnits];
  WCHAR filter[kFileBufferUnits];
};
static_assert(sizeof(FileDialogBlock) == 8352 && offsetof(FileDialogBlock, file) == 152 &&
              offsetof(FileDialogBlock, filter) == 6302);

// The page's filter pattern: "*.rst", "*.rpo" (pages 1037, 0x800, 0x1000),
// "*.bmp" (0x400), "*.rcm" or "*.*" (0x4000, by the selection of the type
// combo box 1136 of the page's window). Static text; never NULL.
const WCHAR* DlgFileDialogFilter(const PageDef* page);
// The per-printer ini key that remembers the kind's folder; NULL for kinds
// without one (0x800, 0x8000).
const WCHAR* DlgFolderKeyName(const PageDef* page);
// Writes the folder part of `path` (a backslash after a drive letter kept)
// under the kind's key of the printer section; nothing without a key.
void DlgRememberFolder(DrvContext* ctx, const PageDef* page, const WCHAR* path);
// The kind's remembered folder into `out` (260 units). Returns its length.
DWORD DlgRecallFolder(DrvContext* ctx, const PageDef* page, WCHAR* out);
// Fills the block's record for the page's kind: flags, names, filter, title,
// initial folder (the spool-folder kind reads and seeds its stored folder).
void DlgPrepareFileDialog(DrvContext* ctx, const PageDef* page, FileDialogBlock* block);
// Runs the platform dialog of the kind and keeps what it chose (the kind's
// remembered file, folder and the last-file buffer). Returns the platform's
// result (1 chosen, 0 cancelled or failed).
int DlgShowFileDialog(DrvContext* ctx, const PageDef* page, FileDialogBlock* block);
// The hook procedure of the file dialogs (1 handled, 0 let the platform
// proceed).
UINT_PTR CALLBACK DlgFileDialogHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// 1 when `path` is the same file (volume serial and file index) as one of
// the printer's listed preset or quality files. Writes nothing.
int DlgIsSettingsFileInUse(DrvContext* ctx, const WCHAR* path);

// HTML Help through the control bound at first use (the registered
// InprocServer32 of the HTML Help class, else "hhctrl.ocx" by name; export
// ordinal 15). A failed bind is remembered: every later call answers NULL at
// once.
HWND DlgHtmlHelp(HWND caller, const WCHAR* file, UINT command, DWORD_PTR data);
// Forgets the binding and its failure (tests start from an unbound state).
void DlgResetHtmlHelp();

