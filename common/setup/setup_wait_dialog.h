// The modeless wait dialog shown while the driver asks the printer.
#pragma once

#include "settings/context.h"

// Shows template 4006 of the language library over the active window with
// the printer name as its caption and string `id` in control 5005.
//   caller  in: not used (the owner is the active window)
// Returns the dialog; NULL when it could not be made.
HWND SetupShowWaitDialog(DrvContext* ctx, HWND caller, UINT id);
// Destroys a dialog of SetupShowWaitDialog (NULL is ignored).
//   caller  in: not used
void SetupCloseWaitDialog(HWND caller, HWND dialog);
