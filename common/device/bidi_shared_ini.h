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
// Whether the printer's section of the shared state ini has a "BidiFlag"
// key at all. Returns 1 or 0 (0 also without a folder).
int BidiSharedIniHasFlag(DrvContext* ctx);
// Whether bit 0 of the printer-data value "BidiFlag" (a binary number) is
// set. Returns 1 or 0 (0 when the value is missing or empty).
int BidiPrinterFlagSet(DrvContext* ctx);

// Where the stored bidirectional flag is kept for a context.
enum BidiFlagSource : int {
  kBidiFlagFromPrinterData = 0,  // bit 0 of the printer-data value "BidiFlag"
  kBidiFlagFromSharedIni = 1,    // "BidiFlag" of the printer's section of the shared ini
};
// The stored bidirectional flag, never asked of the printer: a client of a
// print server, or a printer whose section of the shared state ini holds no
// flag, takes bit 0 of the printer-data flag; otherwise the ini's flag
// decides. The one rule of the graphics and exclusion libraries.
//   source  out, optional: a BidiFlagSource value
// Returns 1 when the flag is set, else 0.
int BidiStoredFlag(DrvContext* ctx, int* source);
// The graphics library's bidirectional switch from the stored flag
// (BidiStoredFlag). Sets rdmBiDirect to 1 or 0.
void GrSetBiDirectFromStoredFlag(DrvContext* ctx);
