// Setup's path services for the administrator's files: the driver folder's
// copy of a file and the expansion of the system-drive and system-root
// macros in a path an administrator wrote.
#pragma once

#include <cstddef>

#include "settings/context.h"
#include "zplat/zplat.h"

// The folder of the queue's driver file followed by `name`.
//   buffer   out: `size` units; left as it was when the driver information
//            cannot be read, an argument is missing or the whole does not fit
//   name     in: file name
//   printer  in: printer handle
// Returns `buffer`.
WCHAR* SetupMakeDriverPath(WCHAR* buffer, size_t size, const WCHAR* name, HANDLE printer);
// Makes an administrator's path absolute.
//   path  in-out: a terminated path in `size` units; a path with a drive
//         letter stays, one beginning with "%SYSTEMDRIVE%" or "%SYSTEMROOT%"
//         (any case, shorter than 260 units) has the macro replaced
//   size  in: capacity of path in units
//   ctx   in: context (not used)
// Returns 1 when the path is usable afterwards; 0 for every other path (a
// UNC or relative path, an expansion that does not fit: emptied then) and
// for a missing argument.
int SetupExpandRootMacro(WCHAR* path, size_t size, DrvContext* ctx);
