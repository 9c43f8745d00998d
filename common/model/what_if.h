// What-if command values: the values an application command would offer now.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;

// Lists the values application command `commandId` offers under the current
// settings.
//   ctx        in: the context
//   commandId  in: the command's setting identifier
//   capacity   in: entries `values` holds
//   values     out, optional: the values, copied when they fit
//   count      out: the number of values, set when there is at least one
// Returns 0 done (also with count 0 for an unknown command or one without
// values); 1 at least one value but `values` absent or too small (count
// set); -1 when the work array cannot be allocated.
int RuleListCommandValues(DrvContext* ctx, WORD commandId, int32_t capacity, int32_t* values, int32_t* count);
