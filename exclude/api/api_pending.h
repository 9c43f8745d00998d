// Stand-ins for the application interface's services the exclusion exports
// call before that interface lands (listed in PENDING.md).
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;

// Reads one item of the job-control store for a printer.
//   buffer  out: the item's text (at least 12 units for item 1)
// Returns 1 when the store gave the item, else 0. For now: the text a test
// set with ApiJcPendingSetItem (0 when none), whatever the printer and item.
int ApiJcReadItem(HANDLE printer, uint32_t item, uint32_t flag, WCHAR* buffer);
// Sets the text ApiJcReadItem answers (NULL: none). At most 11 units are
// kept, as the store's item 1 holds.
void ApiJcPendingSetItem(const WCHAR* text);

// Fills `out` (DmDevmodeSize bytes) as mode 1 of ZELTDrvGetDevmode does for
// a handle's context. For now: the context's working DEVMODE as it is.
// Returns 0, or -1 without a context.
int32_t ApiFillDriverDevmode(DrvContext* ctx, BYTE* out);
