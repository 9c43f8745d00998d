// Stand-in: the copy core until brushes, blits and images land: one image
// record of the whole source bitmap (1-bit with a black and white palette,
// or 24-bit), enough for the bands of a raster page.
#include "image/band_image.h"
#include "pdev/gr_pdev.h"

namespace {

constexpr BYTE kBlackWhite[6] = {0, 0, 0, 0xFF, 0xFF, 0xFF};
constexpr DWORD kFormat1Bit = 0;
constexpr DWORD kFormat24Bit = 4;

}  // namespace

BOOL GrCopyBitsCore(GrPdev* pdev, XLATEOBJ* xlate, SURFOBJ* source, const POINTL* sourcePoint, const RECTL* dest) {
  (void)xlate;
  (void)sourcePoint;
  const bool oneBit = source->iBitmapFormat == BMF_1BPP;
  const LONG width = dest->right - dest->left;
  const LONG height = dest->bottom - dest->top;
  return GrEmitImage(&pdev->stream, dest->left, dest->top, width, height, 0, 0,
                     static_cast<uint32_t>(source->sizlBitmap.cx), static_cast<uint32_t>(source->sizlBitmap.cy),
                     oneBit ? kFormat1Bit : kFormat24Bit, static_cast<const BYTE*>(source->pvScan0),
                     oneBit ? kBlackWhite : nullptr, source->lDelta < 0) != nullptr
             ? TRUE
             : FALSE;
}
