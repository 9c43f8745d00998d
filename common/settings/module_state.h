// The library's own module handle, kept from process attach to detach.
#pragma once

#include "zplat/zplat.h"

// Called by the library's entry point on process attach and detach.
void DrvModuleAttach(HMODULE hModule);
void DrvModuleDetach(void);

// The module handle of the library this copy of the shared code lives in
// (NULL outside attach..detach).
HMODULE DrvModuleHandle(void);
