// The modeless "please wait" dialog shown while the driver talks to the
// printer.
#pragma once

#include "settings/context.h"

// Shows dialog 4006 of the language resource library, owned by the window
// that is active now, with the printer name as caption and string
// `stringId` (values substituted) in its static 5005.
//   ctx       in-out: context (its scratch text receives the string)
//   caller    in: not used; the active window owns the dialog and no window
//             is disabled
//   stringId  in: the string to show
// Returns the dialog window, NULL when the library, its template or the
// context is missing. The caller closes it on every path.
HWND SetupShowWaitDialog(DrvContext* ctx, HWND caller, UINT stringId);

// Destroys the wait dialog; the first argument is not used. A NULL dialog
// does nothing.
void SetupCloseWaitDialog(HWND caller, HWND dialog);
