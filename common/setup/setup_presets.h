// The default-preset refresh that the printer-sheet commit asks of setup.
#pragma once

#include "settings/context.h"

// Rebuilds the preset list from the default preset set once per queue.
//   ctx   in-out: the context
//   mode  in: 0 ask the user first, 1 without asking (the printer-sheet
//         commit), 2 nothing once the pack installation is done
// Returns 1; 0 only when the build gate is off.
int SetupRefreshDefaultPresets(DrvContext* ctx, int mode);
