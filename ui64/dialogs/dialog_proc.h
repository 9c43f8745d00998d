// The generic dialog procedure of every page and dialog, the property-sheet
// page wrapper, and the page life cycle around them.
#pragma once

#include "settings/context.h"
#include "settings/page_def.h"
#include "zplat/zplat.h"

// Private messages and commands of the dialog framework.
enum : UINT {
  kMsgAlertPrompt = WM_APP + 1,  // a deferred conflict prompt; lParam the rule alert
  kMsgLayout = WM_APP + 6,       // the deferred layout
  kMsgPresetRefused = WM_APP + 7,  // offered to the hook chain when a preset save was refused
  // Opens dialog wParam of the page table over the page or dialog that gets
  // it, as a control of it would (the sub-dialog runner, mode 4): a host's
  // automation (zeltctl sheet's `dialog`) reaches the driver's own dialogs
  // this way. A page id that is no dialog, the receiver itself or a dialog
  // already open does nothing; the result is the runner's, or -2.
  kMsgOpenDialog = WM_APP + 9,
};
enum : WORD {
  kCmdSaveNewPreset = 11111,
  kCmdOverwritePreset = 22222,
  kCmdContextHelp = 20004,
  kCmdPressOk = 32771,
};
// Change-flag bits of the preset buttons.
enum : DWORD {
  kChangeSaveRequest = 0x10000000,
  kChangeSavePending = 0x800000,
  kChangeCustomSizes = 0x4000000,
  kChangeExtraNew = 0x80000000,
  kChangeExtraOverwrite = 0x40000000,
};

// The dialog procedure of modal dialogs (lParam of WM_INITDIALOG: the
// context) and, through DlgSheetPageProc, of sheet pages.
INT_PTR CALLBACK DlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// The procedure CreatePropertySheetPageW gets: at WM_INITDIALOG (lParam the
// page record, whose lParam is the context) it names the page, adds the
// preset buttons beside OK and hides the page's children until the layout.
INT_PTR CALLBACK DlgSheetPageProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// Prepares the dialog machinery once per context: the chapter table, flag
// tables, control binding, cursors and brushes, preset texts, watermark and
// quality, then a settings snapshot.
//   page  in: the page whose binding tells whether it ran (NULL: the first)
// Returns the snapshot push's result, or the page's control count when
// nothing had to be done.
int DlgInitPageOnce(DrvContext* ctx, PageDef* page);
// The deferred layout: scales the children into the client area when one
// reaches beyond it (never enlarging), shows the children that are not
// table controls, enables the page and refreshes it fully.
void DlgLayoutPage(DrvContext* ctx, HWND window);

// 1 when any setting carries a change mark (state bits 0-1); clears them.
int DlgAnyItemMarked(DrvContext* ctx);
void DlgClearItemMarks(DrvContext* ctx);
// The first item row at or after `from` that carries a change mark; -1 for
// none (and for no context or items).
int DlgNextMarkedRow(DrvContext* ctx, int from);
// Clears the follow-up guard on PSN_APPLY, PSN_RESET, the ending commands
// (IDOK, IDCANCEL, IDYES, IDNO, IDCLOSE) or with `force`.
void DlgClearFollowUpGuard(DrvContext* ctx, UINT msg, WPARAM wParam, LPARAM lParam, int force);
// The notification code of a WM_COMMAND (its wParam's high word).
WORD DlgNotifyCode(WPARAM wParam);

// The number of chapter-table entries a context gets and their size.
constexpr DWORD kChapterEntries = 512;
constexpr DWORD kChapterEntryBytes = 38;
