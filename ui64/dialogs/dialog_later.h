// Services of the control kinds, page refresh, tooltips, sub-dialogs and
// help that the dialog procedure calls.
#pragma once

#include "settings/context.h"
#include "settings/page_def.h"
#include "control_kinds.h"
#include "dialogs/dialog_change.h"

// Completes the context's copy of the page and control tables once.
void DlgInitFlagTables(DrvContext* ctx);


// ---- Tooltips, help and sub-dialogs --------------------------------------------------
int DlgShowControlHelp(DrvContext* ctx, HWND window, HWND control, UINT msg);
INT_PTR DlgRunSubDialog(DrvContext* ctx, int mode, WORD pageId, HWND parent);
// 1 for the file-dialog kinds (page flags 0x100-0x8000), never ended with
// EndDialog.
int DlgIsFileDialogPage(const PageDef* page);
// 1 when `path` opens for reading.
int DlgFileExists(const WCHAR* path);
// 1 when the last four characters of `path` match the page's filter.
int DlgExtensionMatches(const PageDef* page, const WCHAR* path);

// ---- Other subsystems ---------------------------------------------------------------
// Saves the printer's default section (the lock-default settings).
int SetupSaveDefaultSection(DrvContext* ctx);
// The chapter table's allocator: FmChapAllocTable (features/fm_chapters.h).
#include "features/fm_chapters.h"
