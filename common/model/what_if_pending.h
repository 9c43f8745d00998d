// Test seam of the what-if stand-in.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

// Command `commandId` offers `count` (0-16) values from now on; count 0
// offers none.
void RulePendingSetCommandValues(WORD commandId, const int32_t* values, int32_t count);
