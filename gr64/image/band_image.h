// Bitmaps sent as image records.
#pragma once

#include "zplat/zplat.h"

struct GrPdev;

// Sends the part of `source` at `sourcePoint` as image records covering
// `dest` (also every band of a raster page, source point (0, 0)).
// FALSE when a record could not be written.
BOOL GrCopyBitsCore(GrPdev* pdev, XLATEOBJ* xlate, SURFOBJ* source, const POINTL* sourcePoint, const RECTL* dest);
