// What the settings commit asks of the property-sheet host: a control's
// text on an open page.
#pragma once

#include "settings/context.h"

// Sets the text of a control on a page of the open property sheet.
//   ctx      in: the sheet's context
//   page     in: the page identifier (4019 ...)
//   control  in: the control identifier on that page
//   text     in: the new text (NULL: empty)
// Returns 1 when the page is open and the text was set, 0 otherwise.
int DlgSetPageControlText(DrvContext* ctx, WORD page, WORD control, const WCHAR* text);

// ---- Test hooks of the stand-in ------------------------------------------------
// Marks a page open (1) or closed (0) for DlgSetPageControlText.
void DlgPendingSetPageOpen(WORD page, int open);
// The last text set on an open page: page, control and text; count is the
// number of texts set so far.
struct DlgPendingTextCall {
  WORD page;
  WORD control;
  int count;
  WCHAR text[64];
};
const DlgPendingTextCall* DlgPendingLastText(void);
