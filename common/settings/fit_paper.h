// The default fit paper of the context's region.
#pragma once

#include <cstdint>

#include "features/fm_codes.h"
#include "zplat/zplat.h"

struct DrvContext;

// Event 54 (kFmEventFitPaper) asks which paper of the default fit pair to
// use: its FmAnswerEvent starts at 0; a module that answers 1 chooses the
// small paper (Letter or A4), anything else the large one (Tabloid or A3).

// Whether the context's region uses the Letter/Tabloid pair: rdmDriverType
// and rdmLocaleID both non-zero, inverted when rdmHiddenFunc16 reads 1.
//   ctx  in: the context (NULL reads every item as 0)
// Returns 1 for Letter/Tabloid, 0 for A4/A3.
int ItemUsesLetterPapers(DrvContext* ctx);

// The DEVMODE paper code the region fits output to: 1 Letter or 3 Tabloid in
// a Letter region, 9 A4 or 8 A3 in an A4 region; the feature modules choose
// the small or large paper of the pair (event 54).
//   ctx  in: the context
// Returns the paper code.
int32_t ItemGetDefaultFitPaper(DrvContext* ctx);
