// The shared bidirectional state ini: results of a device query that could
// not reach printer data wait in the printer's section of "TV00C171.ini" in
// the shared data folder until a caller who may write printer data comes.
#pragma once

#include "settings/context.h"

// Whether bidirectional results wait for the context's printer.
//   ctx  in: the context (printer section name, shared data folder)
// Returns 1 when "BidiFlag" of the printer's section is non-zero, else 0
// (also without a folder or when memory runs out).
int BidiSharedIniFlagSet(DrvContext* ctx);
// Brings the waiting results into the context's settings.
// Returns the result of the settings-file load (1 merged).
int BidiMergeSharedIni(DrvContext* ctx);
// Deletes the printer's section of the shared state ini. Returns 1.
int BidiClearSharedIni(DrvContext* ctx);
