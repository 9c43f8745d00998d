// Between the build, the cache and the destruction of contexts.
#pragma once

#include "settings/context.h"

// Destroys a context and everything it owns; `mode` 1-3 (and any value but
// 0, 4 and 5) leaves the font tables behind the variable-table items to
// their new owner. Safe on a half-built context: only owned members are
// freed, never the template's static tables.
void CtxDestroy(DrvContext* ctx, WORD mode);

// How many contexts this library has destroyed (tests count evictions).
long CtxDestroyedCount(void);

// The age rule of the caches: older than 500 ms, measured as an unsigned
// difference so that it holds across the 49.7-day tick wrap.
inline bool CtxCacheStale(DWORD now, DWORD tick) { return static_cast<DWORD>(now - tick) > 500; }
