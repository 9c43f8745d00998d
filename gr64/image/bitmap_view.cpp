/*
 * Checks an engine surface once and then reads its pixels by coordinate. GrViewBitmap takes the
 * pixel depth from GrBitsPerPixel, proves with wide arithmetic that each row lies within cjBits,
 * and only then fills the view. GrReadPixel checks neither the view nor x and y, so callers must
 * pass a filled view and coordinates inside its width and height.
 */
#include "image/bitmap_view.h"

uint32_t GrBitsPerPixel(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

bool GrViewBitmap(const SURFOBJ* so, GrBitmapView* v) {
  if (!so || !so->pvBits || !so->pvScan0) return false;
  const uint32_t bpp = GrBitsPerPixel(so->iBitmapFormat);
  if (!bpp || so->sizlBitmap.cx <= 0 || so->sizlBitmap.cy <= 0) return false;
  const int64_t w = so->sizlBitmap.cx, h = so->sizlBitmap.cy;
  const uint64_t rowBytes = (uint64_t(w) * bpp + 7) / 8;
  const int64_t delta = so->lDelta;
  const uint64_t step = delta < 0 ? uint64_t(-delta) : uint64_t(delta);
  // A single row never steps, so its lDelta may hold anything; with more rows a shorter step would
  // make them overlap.
  if (h > 1 && step < rowBytes) return false;
  const auto* bits = static_cast<const BYTE*>(so->pvBits);
  const auto* scan0 = static_cast<const BYTE*>(so->pvScan0);
  if (scan0 < bits) return false;
  const uint64_t first = uint64_t(scan0 - bits);
  const uint64_t size = so->cjBits;
  // The first and the last row, whichever way the rows run, and a row's
  // bytes after the lower of them, must all lie within cjBits.
  const __int128 last = __int128(first) + __int128(h - 1) * delta;
  // Three bottom-up rows of 4 bytes with lDelta -4 and cjBits 12: first is 8, last is 0, and 8 + 4
  // just fits.
  const __int128 low = last < __int128(first) ? last : __int128(first);
  const __int128 high = last < __int128(first) ? __int128(first) : last;
  if (low < 0 || high + __int128(rowBytes) > __int128(size)) return false;
  *v = GrBitmapView{scan0, delta, w, h, so->iBitmapFormat, bpp, rowBytes};
  return true;
}

ULONG GrReadPixel(const GrBitmapView& v, int64_t x, int64_t y) {
  const BYTE* r = v.row(y);
  switch (v.bitsPerPixel) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
    case 1: return (r[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (r[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
    case 8: return r[x];
    case 16: return ULONG(r[2 * x]) | ULONG(r[2 * x + 1]) << 8;
    case 24: return ULONG(r[3 * x]) | ULONG(r[3 * x + 1]) << 8 | ULONG(r[3 * x + 2]) << 16;
    // The fourth byte is dropped, so 24- and 32-bit pixels give comparable values.
    case 32: return ULONG(r[4 * x]) | ULONG(r[4 * x + 1]) << 8 | ULONG(r[4 * x + 2]) << 16;
    default: return 0;
  }
}
