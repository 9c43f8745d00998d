// Row sizes of engine bitmaps.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

// Bytes of one row of `width` pixels in `format`: 4, 8, 16 and 24 bits per
// pixel for BMF_4BPP ... BMF_24BPP, 1 for BMF_1BPP and any other code,
// rounded up to whole bytes and then to a multiple of 4; BMF_32BPP is
// width x 4. In 64 bits, so a wide row cannot wrap.
int64_t GrGetScanlineBytes(int64_t width, ULONG format);
