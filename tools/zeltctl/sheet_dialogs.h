// Opening a dialog of the driver's page table for `sheet render`.
#pragma once

#include <string>

#include "zplat/zplat.h"

struct DrvContext;

struct SheetDialog {
  HWND window = nullptr;
  DrvContext* ctx = nullptr;  // the sheet's context (the page's)
  WORD savedPage = 0;         // its current page before the dialog
};

// Makes dialog `pageId` over the sheet page `page` with the page's own
// dialog procedure and context, shows it and runs its first messages.
//   out  the dialog, to be closed with SheetCloseDialog
// Returns false (nothing made) when the page has no driver procedure or
// context or the template does not load.
bool SheetOpenDialog(HWND page, int pageId, SheetDialog* out);
// Destroys the dialog and gives the context its current page back.
void SheetCloseDialog(SheetDialog* dialog);

// The page-table id of the driver's dialog `window` (a top-level dialog has
// no control id of its own: the driver's context, kept in the window, knows
// which of its pages the window shows), or 0 for any other window.
int SheetDialogId(HWND window);

// `sheet`'s `dialog ID`: asks the driver's page or dialog `target` (the
// shown page of the sheet, or the driver's dialog on top) to open dialog
// `pageId` of its page table the way a control of it would, through the
// library's own sub-dialog runner (snapshot, kept or rolled back at its
// close, the opener refreshed). The request is posted, so the dialog runs
// its modal loop once the script's step has returned.
//   ctx  zeltctl's own context of the queue: the page table to check against
// Returns "" once asked, else why the dialog cannot be opened.
std::string SheetAskDialog(DrvContext* ctx, HWND target, int pageId);
