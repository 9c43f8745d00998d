// Warnings that setup services show for other parts of the driver.
#pragma once

#include "settings/context.h"

// Shows a warning box whose message is string `id` of the language library
// formatted with `text` as its one argument, captioned with the printer name.
//   ctx    in: the context (language library, printer name)
//   owner  in: owner window, NULL for the active window
//   id     in: string resource identifier
//   text   in: the argument ("%s" of the string)
// Returns the box's answer; 0 when its buffers cannot be allocated.
int SetupShowWarningWithText(DrvContext* ctx, HWND owner, UINT id, const WCHAR* text);
