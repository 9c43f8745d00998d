// The change stamp of a path, for callers that keep what they found there
// across read passes.
#pragma once

#include "zplat/wintypes.h"

// ---- Extension: a path's change stamp ----------------------------------------
// Not a Windows call. Inside a read pass (zplat_BeginReadPass): a number
// other than 0 that comes back the same for as long as the process's change
// notices report nothing in any folder on the way to `path`, from the drive
// or share root to the folder holding it, and with `withFolder` in `path`
// itself as a folder (whose own times move when its entries change). Any
// change there, by this process or another, gives a new number by the next
// pass (the stamp moves at other news too, never the other way). 0 outside a
// read pass, for a path the notices cannot cover (a symbolic link, whose
// target may lie elsewhere), or when no watch can be had: the caller then
// looks each time. Take the stamp before the look; what
// the look found may be used again while the stamp comes back unchanged.
ZPLAT_API ULONGLONG WINAPI zplat_PathChangeStamp(LPCWSTR path, BOOL withFolder);
