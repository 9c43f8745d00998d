// Kernel-object handles shared by every kind of object the layer hands out
// (files, searches, file mappings, ...).
#pragma once

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"

// Closes any handle of the table. A search handle from FindFirstFileW is
// refused with ERROR_INVALID_HANDLE (use FindClose). Deviation: the pseudo
// handles and INVALID_HANDLE_VALUE fail with ERROR_INVALID_HANDLE; Windows
// raises an exception under a debugger and otherwise does the same.
ZPLAT_API BOOL WINAPI CloseHandle(HANDLE hObject);
