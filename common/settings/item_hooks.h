// The computed hook items 1302-1461: values the feature modules' hooks give
// when a rule reads them.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;

// The value of hook item `id` now: 1334-1349 from the colour-matching
// module, 1446-1461 from the job-type module; 0 for every other id.
//   ctx  in: the context
//   id   in: the item identifier
uint32_t ItemComputeHookValue(DrvContext* ctx, WORD id);
