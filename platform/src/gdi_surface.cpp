// Reading and writing a surface's pixels, and the host's bitmaps.
//
// A SURFOBJ is checked once before its bits are touched: the rows it
// describes (pvScan0 stepping by lDelta, sizlBitmap rows of the format's
// bytes) must all lie inside pvBits .. pvBits + cjBits. A caller may have
// changed any of those fields, so nothing is assumed about contiguous rows.
#include <cstdint>
#include <cstring>

#include "gdi_internal.h"
#include "zplat/gdi_host.h"
#include "zplat/winddi.h"

namespace zplat::gdi::detail {

bool viewOf(const SURFOBJ* so, View* out) {
  if (!so || !so->pvBits || !so->pvScan0) return false;
  const int bpp = bitsPerPixel(so->iBitmapFormat);
  if (bpp == 0 || so->sizlBitmap.cx <= 0 || so->sizlBitmap.cy <= 0) return false;
  const int64_t rowBytes = (static_cast<int64_t>(so->sizlBitmap.cx) * bpp + 7) / 8;
  const int64_t delta = so->lDelta;
  if ((delta < 0 ? -delta : delta) < rowBytes) return false;
  const auto bits = reinterpret_cast<uintptr_t>(so->pvBits);
  const auto scan0 = reinterpret_cast<uintptr_t>(so->pvScan0);
  if (scan0 < bits) return false;
  const uint64_t first = scan0 - bits;  // byte offset of row 0
  const int64_t last = static_cast<int64_t>(first) + static_cast<int64_t>(so->sizlBitmap.cy - 1) * delta;
  const int64_t limit = static_cast<int64_t>(so->cjBits) - rowBytes;  // the last offset a row may start at
  if (limit < 0 || first > static_cast<uint64_t>(limit) || last < 0 || last > limit) return false;
  out->scan0 = static_cast<BYTE*>(so->pvScan0);
  out->delta = delta;
  out->cx = so->sizlBitmap.cx;
  out->cy = so->sizlBitmap.cy;
  out->bpp = bpp;
  out->format = so->iBitmapFormat;
  out->rowBytes = rowBytes;
  return true;
}

}  // namespace zplat::gdi::detail

namespace zplat::gdi {

using detail::View;

bool surfaceUsable(const SURFOBJ* so) {
  View v;
  return detail::viewOf(so, &v);
}

ULONG getPixel(const SURFOBJ* so, LONG x, LONG y) {
  View v;
  if (!detail::viewOf(so, &v) || x < 0 || y < 0 || x >= v.cx || y >= v.cy) return 0;
  return detail::readPixel(v, x, y);
}

bool setPixel(SURFOBJ* so, LONG x, LONG y, ULONG value) {
  View v;
  if (!detail::viewOf(so, &v) || x < 0 || y < 0 || x >= v.cx || y >= v.cy) return false;
  detail::writePixel(v, x, y, value);
  return true;
}

Bitmap::Bitmap(const BitmapSpec& spec) {
  HBITMAP bm = EngCreateBitmap(SIZEL{spec.cx, spec.cy}, spec.stride, spec.format,
                               spec.topDown ? BMF_TOPDOWN : 0, nullptr);
  if (!bm) return;
  h_ = reinterpret_cast<HSURF>(bm);
  so_ = EngLockSurface(h_);
}

Bitmap::~Bitmap() {
  if (so_) EngUnlockSurface(so_);
  if (h_) EngDeleteSurface(h_);
}

void Bitmap::fill(ULONG value) {
  View v;
  if (!detail::viewOf(so_, &v)) return;
  for (LONG y = 0; y < v.cy; ++y)
    for (LONG x = 0; x < v.cx; ++x) detail::writePixel(v, x, y, value);
}

}  // namespace zplat::gdi
