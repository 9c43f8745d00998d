// What the settings commit asks of the property-sheet host: a control's
// text on an open page.
#pragma once

#include "settings/context.h"

// Sets the text of a control on a page of the open property sheet.
//   ctx      in: the sheet's context
//   page     in: the page identifier (4019 ...)
//   control  in: the control identifier on that page
//   text     in: the new text (NULL: empty)
// Returns 1 when the page and the control have windows and the text was
// set, 0 otherwise (nothing changed).
int DlgSetPageControlText(DrvContext* ctx, WORD page, WORD control, const WCHAR* text);
