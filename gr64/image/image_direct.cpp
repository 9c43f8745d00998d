// Images sent without a temporary bitmap: a 24-bit part copied straight
// from the source, and the memory fallback that sends a source at its own
// resolution row by row.
#include "image/band_image.h"
#include "image/bitmap_view.h"
#include "image/temp_bitmap.h"
#include "pdev/gr_pdev.h"
#include "stream/gr_stream.h"

namespace {

// Sent with both 24-bit and 32-bit sources, and with 8-bit ones that come without a palette of
// their own.
constexpr DWORD kNoPalette = 0x20;
constexpr DWORD kFormat24 = 4;
constexpr DWORD kFormat8 = 2;
constexpr uint64_t kMostScaledBytes = 0xA00000;

// Callers widen both edges to 64 bits before subtracting, so the difference of two LONGs cannot
// overflow here.
int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

// A 32-bit source's rows as 24-bit rows, every `step`th pixel of every
// `step`th row from the part's corner.
struct Rows32 {
  // Borrowed, not owned: the view must outlive the emit call that reads through it.
  const GrBitmapView* view;
  int64_t left, top, step;
  uint32_t width;
  // Output row length including its padding, which Read32 has to fill completely.
  uint64_t rowBytes;
};

// Row callback for GrEmitImageRows. `row` counts output rows, so with step 2 output row 3 comes
// from source row top + 6. The fourth byte of each source pixel is dropped.
void Read32(void* context, uint64_t row, BYTE* out) {
  const auto* r = static_cast<const Rows32*>(context);
  const BYTE* in = r->view->row(r->top + int64_t(row) * r->step) + r->left * 4;
  for (uint32_t x = 0; x < r->width; ++x, in += 4 * r->step, out += 3) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
  }
  // Zeroes the padding: a width of 5 gives 15 colour bytes and one zero up to a row of 16.
  for (uint64_t pad = uint64_t(r->width) * 3; pad < r->rowBytes; ++pad) *out++ = 0;
}

}  // namespace

const BYTE* GrEmitDirectImage24(GrPdev* pdev, SURFOBJ* source, const POINTL* sourcePoint, const RECTL* dest) {
  GrBitmapView v;
  if (!dest || !sourcePoint || !GrViewBitmap(source, &v) || v.bitsPerPixel != 24) return nullptr;
  // The corner is the smaller edge on each axis, so a destination with swapped edges is placed
  // correctly but the image is not mirrored.
  const int64_t x = dest->left < dest->right ? dest->left : dest->right;
  const int64_t y = dest->top < dest->bottom ? dest->top : dest->bottom;
  const int64_t w = Abs(int64_t(dest->right) - dest->left), h = Abs(int64_t(dest->bottom) - dest->top);
  const int64_t sx = sourcePoint->x, sy = sourcePoint->y;
  // Only a source that holds the whole requested part.
  if (w <= 0 || h <= 0 || sx < 0 || sy < 0 || sx + w > v.width || sy + h > v.height) return nullptr;
  // The destination size doubles as the source size, so this path never scales. The data pointer
  // starts at the part's first pixel, three bytes per column, and the source's own delta leads
  // from row to row.
  const GrImageDesc d{LONG(x), LONG(y), LONG(w), LONG(h), 0, 0, uint32_t(w), uint32_t(h),
                      kFormat24 | kNoPalette, v.row(sy) + sx * 3, v.delta, nullptr};
  return GrEmitImageDesc(&pdev->stream, &d);
}

const BYTE* GrEmitScaledImage(GrPdev* pdev, SURFOBJ* source, const RECTL* sourceRect, const RECTL* dest,
                              XLATEOBJ* xlate, int greyPalette) {
  GrBitmapView v;
  if (!sourceRect || !dest || !GrViewBitmap(source, &v)) return nullptr;
  const int64_t sl = sourceRect->left, st = sourceRect->top;
  const int64_t sw = int64_t(sourceRect->right) - sl, sh = int64_t(sourceRect->bottom) - st;
  if (sl < 0 || st < 0 || sw <= 0 || sh <= 0 || sl + sw > v.width || st + sh > v.height) return nullptr;
  const int64_t x = dest->left < dest->right ? dest->left : dest->right;
  const int64_t y = dest->top < dest->bottom ? dest->top : dest->bottom;
  const int64_t dw = Abs(int64_t(dest->right) - dest->left), dh = Abs(int64_t(dest->bottom) - dest->top);
  GrOutputStream* stream = &pdev->stream;
  if (v.bitsPerPixel == 24) {
    const GrImageDesc d{LONG(x), LONG(y), LONG(dw), LONG(dh), 0, 0, uint32_t(sw), uint32_t(sh),
                        kFormat24 | kNoPalette, v.row(st) + sl * 3, v.delta, nullptr};
    return GrEmitImageRows(stream, &d);
  }
  if (v.bitsPerPixel == 8) {
    BYTE* palette = nullptr;
    // Without a translation, or when a grey palette is asked for, no table is built and the
    // descriptor carries kNoPalette instead.
    if (xlate && !greyPalette) {
      palette = static_cast<BYTE*>(GrPoolAlloc(pdev->pool, 768));
      if (!palette) return nullptr;
      for (ULONG i = 0; i < 256; ++i) {
        const ULONG c = GrXlateEntry(xlate, i);
        // The translated colour is split low byte first into three bytes per entry, 768 for 256
        // entries.
        palette[3 * i] = BYTE(c);
        palette[3 * i + 1] = BYTE(c >> 8);
        palette[3 * i + 2] = BYTE(c >> 16);
      }
    }
    const GrImageDesc d{LONG(x), LONG(y), LONG(dw), LONG(dh), 0, 0, uint32_t(sw), uint32_t(sh),
                        kFormat8 | (palette ? 0 : kNoPalette), v.row(st) + sl, v.delta, palette};
    const BYTE* r = GrEmitImageRows(stream, &d);
    // The descriptor only points at the palette, so it is freed after the rows have been emitted.
    if (palette) GrPoolFree(pdev->pool, palette);
    return r;
  }
  if (v.bitsPerPixel != 32) return nullptr;
  // A large or shrunk 32-bit source goes at half resolution.
  const bool half = (dw < sw && dh < sh) || uint64_t(sw) * uint64_t(sh) * 3 > kMostScaledBytes;
  // Halving needs both sides to shrink, or more than 10485760 bytes at three per pixel: 2000 x
  // 2000 makes 12000000 and goes as 1000 x 1000.
  const int64_t step = half ? 2 : 1;
  // An odd last column or row is dropped: 5 columns become 2, read from columns 0 and 2. A side of
  // one pixel halves to 0 and is refused below.
  const int64_t w = sw / step, h = sh / step;
  if (w <= 0 || h <= 0) return nullptr;
  // The row length is rounded up to 4 bytes: width 5 gives (120 + 31) / 32 * 4 = 16.
  Rows32 rows{&v, sl, st, step, uint32_t(w), (uint64_t(w) * 24 + 31) / 32 * 4};
  GrImageDesc d{LONG(x), LONG(y), LONG(dw), LONG(dh), 0, 0, uint32_t(w), uint32_t(h),
                kFormat24 | kNoPalette | (half ? kGrImageReduced : 0), nullptr, 0, nullptr};
  // The context is a local that points at another local, so the callback may run only while this
  // call lasts.
  d.readRow = Read32;
  d.readContext = &rows;
  return GrEmitImageRows(stream, &d);
}
