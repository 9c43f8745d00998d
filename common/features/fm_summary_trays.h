// The tray ordinal table as the settings summary's tray rows read it.
#pragma once

#include "zplat/zplat.h"

// The ordinal (0-31) and display string of tray value id `valueId`.
//   ordinal, display  out: the row's ordinal and display string id
// Returns 1 when the table lists the value id, else 0 (outputs untouched).
int FmSummaryTrayOrdinal(WORD valueId, int* ordinal, WORD* display);
