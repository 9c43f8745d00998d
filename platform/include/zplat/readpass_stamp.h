// The stamp of a read pass, for callers that keep conclusions of their own.
#pragma once

#include "zplat/wintypes.h"

// ---- Extension: a read pass's stamp ------------------------------------------
// Not a Windows call. The stamp of this thread's open read pass
// (zplat_BeginReadPass): 0 when none is open; otherwise a number no other
// pass or thread ever gets, which changes whenever this process has written
// since or the pass restarted after a wait (as the pass's own reuse ends). A
// caller may keep what it concluded from the pass's reads while the stamp
// stays the same.
ZPLAT_API ULONGLONG WINAPI zplat_ReadPassStamp(void);
