// Pattern reading shared by brush realization.
#pragma once

#include "image/bitmap_view.h"
#include "zplat/zplat.h"

struct GrPdev;

// Of an 8 x 8 24-bit pattern: 1 with the first pixel's colour and the
// first different one (0 when there is none) when it holds at most two
// colours, else 0.
int GrPatternTwoColours(const GrBitmapView& view, ULONG* first, ULONG* second);
// An 8- or 24-bit pattern stretched by the engine to 4, 8, 16 or 32
// pixels a side (by its width) and repeated into 32 x 32 blue, green, red
// pixels at `bits`. 0 when declined (the temporary bitmap or the stretch
// failed).
int GrStretchPatternTo32(GrPdev* pdev, SURFOBJ* pattern, const GrBitmapView& view, XLATEOBJ* xlate, BYTE* bits);
