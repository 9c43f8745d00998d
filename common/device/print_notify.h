// The print-notification probe: whether the printer can tell the user when
// a job completes or fails ("QWPNInf.dll" in the system folder), and
// whether the user wants it.
#pragma once

#include "settings/context.h"

// Asks the library and stores its answers: rdmSupportFunc2SelectJobComplete
// (562) and rdmSupportFunc2SelectJobErr (563) from the capability flags
// (bits 0 and 1); unless bit 0 of `options` is set, rdmFunc2SelectJobComplete
// (530) and rdmFunc2SelectJobErr (531) from the value flags. A missing
// library or export, a path or printer name that does not fit, or a failing
// capability call sets 562 and 563 to 0; a failing value call keeps 530 and
// 531. Nothing is reported to the caller.
void NotifQueryPrinter(DrvContext* ctx, DWORD options);

// Stores `value` raw into item `id` (the bidirectional query's setter).
// Returns the item store's answer (0 for no such item).
uint64_t BidiSetItemValue(WORD id, uint64_t value, DrvContext* ctx);
