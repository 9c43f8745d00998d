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
