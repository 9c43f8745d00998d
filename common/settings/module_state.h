// The library's own module handle, kept from process attach to detach.
#pragma once

#include "zplat/zplat.h"

// Called by the library's entry point on process attach (keeps the module
// handle, empties the context caches, creates the cache locks) and detach
// (frees cached contexts unless the process is exiting, closes the settings
// mutex, deletes the locks).
//   processExit  in: non-zero when the entry point's reserved argument is
//                not NULL, that is, the process is ending
void DrvModuleAttach(HMODULE hModule);
void DrvModuleDetach(int processExit);

// The module handle of the library this copy of the shared code lives in
// (NULL outside attach..detach).
HMODULE DrvModuleHandle(void);
