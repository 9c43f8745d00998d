// Opening a dialog of the driver's page table for `sheet render`.
#pragma once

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
