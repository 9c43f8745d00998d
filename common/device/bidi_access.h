// Whether this caller may write the queue's printer data.
#pragma once

#include "settings/context.h"

// Reads the printer-data value "BidiFlag" and writes it back unchanged.
//   ctx  in: the context (its printer handle)
// Returns 1 when both succeeded (the printer data is writable for the
// caller), else 0 (also when the value does not exist).
int BidiProbeWriteAccess(DrvContext* ctx);
