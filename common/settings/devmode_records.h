// Creation of a context's DEVMODE buffer.
#pragma once

#include "settings/context.h"

// A new buffer for a context being built in devmode mode 0-3, defaulted;
// NULL for a NULL context or when the block cannot be allocated.
DevmodeBuffer* DmCreateDefaultRecord(DrvContext* ctx, WORD mode);
