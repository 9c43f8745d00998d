// Setup's path builders for files in the system folder and the driver folder.
#pragma once

#include <cstddef>

#include "zplat/zplat.h"

// The system folder, a backslash and `name` into `buffer`.
//   buffer out: `size` units; emptied when the whole does not fit
// Returns `buffer`.
WCHAR* SetupMakeSystemPath(WCHAR* buffer, size_t size, const WCHAR* name);

// The folder of the printer's driver file followed by `name`.
//   buffer  out: `size` units; left as it was when no driver information is
//           available, emptied when the whole would not fit
//   printer in: printer handle, used when `driver` is NULL
//   driver  in: cached level-3 driver information, or NULL to read it
// Returns `buffer`.
WCHAR* SetupMakeDriverPathFrom(WCHAR* buffer, size_t size, const WCHAR* name, HANDLE printer,
                               const DRIVER_INFO_3W* driver);
