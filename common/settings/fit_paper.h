// The default fit paper of the context's region.
#pragma once

#include <cstdint>

struct DrvContext;

// The DEVMODE paper code the region fits output to: 1 Letter or 3 Tabloid in
// a Letter region, 9 A4 or 8 A3 in an A4 region.
//   ctx  in: the context
// Returns the paper code.
int32_t ItemGetDefaultFitPaper(DrvContext* ctx);
