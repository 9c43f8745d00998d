// The identity of a resource library's contents, for callers that keep what
// they derive from its resources across loads.
#pragma once

#include "zplat/wintypes.h"

// ---- Extension: a resource library's serial -----------------------------------
// Not a Windows call. A number other than 0 for a loaded resource library:
// the same for every load that finds the file as an earlier load read it
// (the loader then takes that read again), and a number never given before
// when the file was read anew (its first load, or after a change to it by
// any process). What a caller derives from the library's resources may be
// kept under this number and used for any later load that brings it. 0 for
// a module without resources or an unknown handle.
ZPLAT_API ULONGLONG WINAPI zplat_ModuleResourceSerial(HMODULE hModule);
