// A checked view of an engine bitmap's rows: every pixel read of the
// drawing hooks goes through one, stepping by the surface's own lDelta
// from pvScan0, so that no read leaves the surface's bits.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct GrBitmapView {
  const BYTE* scan0;     // the top row
  int64_t delta;         // bytes to the next row down (negative bottom-up)
  int64_t width;
  int64_t height;
  ULONG format;          // BMF_1BPP ... BMF_32BPP
  uint32_t bitsPerPixel;
  uint64_t rowBytes;     // bytes a row's pixels take (not rounded to 4)
  const BYTE* row(int64_t y) const { return scan0 + y * delta; }
};

// Bits per pixel of a bitmap format of the raster engine (1, 4, 8, 16, 24,
// 32), 0 for any other (RLE, JPEG, PNG, unknown).
uint32_t GrBitsPerPixel(ULONG format);
// Fills `view` and answers true when `so` is a bitmap of a known format and
// positive size whose every row lies within its bits (pvScan0 inside
// pvBits .. pvBits + cjBits, |lDelta| at least the row's bytes). A surface
// without bits, or any size that does not fit, gives false.
bool GrViewBitmap(const SURFOBJ* so, GrBitmapView* view);
// The engine colour of pixel (x, y): the raw index for 1, 4 and 8 bits, a
// 5-5-5 word for 16 bits, blue-green-red bytes for 24 and 32 bits.
ULONG GrReadPixel(const GrBitmapView& view, int64_t x, int64_t y);
