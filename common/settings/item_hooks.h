// The computed hook items 1302-1461: values the feature modules' hooks give
// when a rule reads them.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;

// The value of hook item `id` (1302-1461) now; 0 for other ids.
uint32_t ItemComputeHookValue(DrvContext* ctx, WORD id);
