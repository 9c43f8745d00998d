// Services of the control kinds, page refresh, tooltips, sub-dialogs and
// help that the dialog procedure calls.
#pragma once

#include "settings/context.h"
#include "settings/page_def.h"
#include "control_kinds.h"

// ---- Control kinds (control_kinds.h) and hit tests ----------------------------------
// The last visible control of `page` (table order) whose window holds the
// client point (x, y) of the page; NULL when none.
ControlDef* CtlHitTest(DrvContext* ctx, PageDef* page, int x, int y);
// Completes the context's copy of the page and control tables once.
void DlgInitFlagTables(DrvContext* ctx);

// ---- Option changes and page refresh -------------------------------------------------
void DlgRefreshPage(DrvContext* ctx, PageDef* page, int full);
// Sets (set 1) and checks an option change; non-zero when refused.
int DlgChangeOption(DrvContext* ctx, PageDef* page, ControlDef* control, uint64_t value, int set);
void DlgRunTransacts(DrvContext* ctx, PageDef* page, const void* node, WORD command);
int DlgShowAlertPrompt(DrvContext* ctx, const void* alert, HWND window);
// Shows the node's fired alert, if any, and runs the chosen action; the
// prompt's answer, 0 when no alert fired.
int DlgRunNodeAlert(DrvContext* ctx, PageDef* page, const void* node);

// ---- Tooltips, help and sub-dialogs --------------------------------------------------
void DlgUpdateTooltip(DrvContext* ctx, ControlDef* control, HWND window, int x, int y);
void DlgPaintTooltip(DrvContext* ctx);
int DlgShowControlHelp(DrvContext* ctx, HWND window, HWND control, UINT msg);
INT_PTR DlgRunSubDialog(DrvContext* ctx, int mode, WORD pageId, HWND parent);
// 1 for the file-dialog kinds (page flags 0x100-0x8000), never ended with
// EndDialog.
int DlgIsFileDialogPage(const PageDef* page);
// 1 when `path` opens for reading.
int DlgFileExists(const WCHAR* path);
// 1 when the last four characters of `path` match the page's filter.
int DlgExtensionMatches(const PageDef* page, const WCHAR* path);
// 1 and the open file when `path` is a Windows bitmap with a 40-byte
// information header; else 0 with the file closed.
int DlgOpenBmpFile(const WCHAR* path, HANDLE* file);

// ---- Other subsystems ---------------------------------------------------------------
// Saves the printer's default section (the lock-default settings).
int SetupSaveDefaultSection(DrvContext* ctx);
// The chapter table's one allocator: `entries` entries of 38 bytes and a
// header entry, zero-filled; NULL when memory is short.
void* FmChapAllocTable(DWORD entries);
