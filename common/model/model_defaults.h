// The model description's default value of an option.
#pragma once

#include "settings/context.h"

// The default of option (item) `optionId` by its model node: a value
// identifier for lists, the number for Boolean and Numeric options.
// Returns 0 without a node, a list or a context.
DWORD MdlGetDefaultValue(WORD optionId, DrvContext* ctx);
