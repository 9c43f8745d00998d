// The judge items 743-934: settings whose value a judge computes from the
// context when a rule reads them.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;

// The value of judge item `id` (743-934) now; 0 for other ids.
uint32_t JudgeEvaluateItem(DrvContext* ctx, WORD id);
