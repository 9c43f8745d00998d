// The resolution rows of the device capabilities: which x and y resolution
// a resolution code of rdmDstResolutionBoth stands for.
#pragma once

#include <cstdint>

#include "settings/lookup_tables.h"  // ResolutionEntry

// The row of the static resolution table for `code`.
//   code  in: a resolution code as the settings hold it (any 32-bit value)
// Returns the row {code, x dpi, y dpi}; NULL for code 0, a code outside
// 1-65535 and a code without a row (7 among them).
const ResolutionEntry* CapsFindResolutionEntry(int32_t code);
// The code of the first row with both resolutions; 0 when either is 0 or
// no row has them.
WORD CapsFindResolutionCodeXY(int32_t xdpi, int32_t ydpi);
// The code of the first row whose x resolution is `xdpi`; 0 when none.
WORD CapsGetResolutionCode(int32_t xdpi);
// The code of the first row after the row of `code` whose x resolution is
// `xdpi`; 0 when none (or when `code` has no row).
WORD CapsGetNextResolutionCode(int32_t xdpi, int32_t code);
