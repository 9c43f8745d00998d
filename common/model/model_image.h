// The compiled model description as the rest of the driver reaches it.
#pragma once

#include "settings/context.h"

// The process-wide image of the context's printer, compiling and caching it
// on a miss; NULL when there is none (the context build then fails).
ModelImage* MdlGetModelImage(DrvContext* ctx);
