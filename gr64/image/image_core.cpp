// The image core shared by the blit hooks and the raster bands.
#include <cstring>
#include <utility>

#include "image/band_image.h"
#include "image/bitmap_view.h"
#include "image/temp_bitmap.h"
#include "pdev/gr_pdev.h"
#include "stream/gr_stream.h"

namespace {

constexpr ROP4 kMaskedWhereOne = 0xAACC;
constexpr ROP4 kMaskedWhereZero = 0xCCAA;
constexpr ROP4 kSourceCopy = 0xCCCC;
// Source XOR destination: drawn onto an all-white bitmap it stores the inverse of the source,
// which is how MaskPass turns a mask's zeros white.
constexpr ROP4 kInvertSource = 0x6666;
// 0xEE ORs the source with the page, so white paints white and black changes nothing. 0x88 ANDs
// them, so white changes nothing and the image shows in full on the area just whitened.
constexpr BYTE kRopMaskWhite = 0xEE;
constexpr BYTE kRopMaskAnd = 0x88;

// The image format code of an engine format; -1 for formats sent through a
// 24-bit temporary bitmap.
int FormatCode(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 0;
    case BMF_4BPP: return 1;
    case BMF_8BPP: return 2;
    case BMF_24BPP: return 4;
    default: return -1;
  }
}

// A 16-bit source is the case that changes format here; the other formats of a valid view keep
// their own in the temporary bitmap.
ULONG TempFormat(ULONG format) { return FormatCode(format) < 0 ? BMF_24BPP : format; }

uint32_t PaletteEntries(int code) { return code == 0 ? 2 : code == 1 ? 16 : code == 2 ? 256 : 0; }

// The grey rule: a translation of exactly 2, 16 or 256 entries that is the
// linear grey ramp (or no translation at all: the device's own levels) lets
// the image go without palette.
bool GreyPalette(XLATEOBJ* xlate, int code) {
  const uint32_t n = PaletteEntries(code);
  // Formats without a palette answer false here, but SendView asks only when there are entries to
  // send.
  if (!n) return false;
  if (!xlate) return true;
  if (!(xlate->flXlate & XO_TABLE) || xlate->cEntries != n || !xlate->pulXlate) return false;
  for (uint32_t i = 0; i < n; ++i) {
    // The integer ramp must match exactly: with 16 entries, entry 5 is 5 * 255 / 15 = 85, so it
    // has to be 0x555555.
    const ULONG g = i * 255 / (n - 1);
    if ((xlate->pulXlate[i] & 0xFFFFFF) != (g | g << 8 | g << 16)) return false;
  }
  return true;
}

DWORD HostIcmFlag(const XLATEOBJ* xlate) { return xlate && (xlate->flXlate & XO_HOST_ICM) ? kGrImageHostIcm : 0; }

// Sends the view's part as one image record: grey rule, palette, then the
// chunked writer or, when that rolled its record back, the row writer.
int SendView(GrPdev* pdev, const GrBitmapView& v, XLATEOBJ* xlate, bool translated, DWORD flags, LONG x, LONG y,
             LONG w, LONG h, LONG sourceX, LONG sourceY) {
  const int code = FormatCode(v.format);
  if (code < 0) return 0;
  BYTE* palette = nullptr;
  const uint32_t entries = PaletteEntries(code);
  // A bitmap the engine already translated into its own format carries
  // device colours: its palette is the grey ramp of the device's levels.
  if (entries && !(translated ? true : GreyPalette(xlate, code))) {
    // Three bytes an entry, lowest colour byte first. The buffer belongs to this call and must
    // outlive both writers, since the descriptor only points to it.
    palette = static_cast<BYTE*>(GrPoolAlloc(pdev->pool, entries * 3));
    if (!palette) return 0;
    for (uint32_t i = 0; i < entries; ++i) {
      const ULONG c = GrXlateEntry(xlate, i);
      palette[3 * i] = static_cast<BYTE>(c);
      palette[3 * i + 1] = static_cast<BYTE>(c >> 8);
      palette[3 * i + 2] = static_cast<BYTE>(c >> 16);
    }
  }
  // w and h are the size on the page, while v.width and v.height are the bitmap's own. The two may
  // differ, which is how a reduced bitmap still covers the whole destination. The stride keeps its
  // sign, so bottom-up bitmaps need no copy.
  const GrImageDesc d{x, y, w, h, sourceX, sourceY, static_cast<uint32_t>(v.width), static_cast<uint32_t>(v.height),
                      static_cast<DWORD>(code) | flags, v.scan0, v.delta, palette};
  int ok = GrEmitImageDesc(&pdev->stream, &d) ? 1 : 0;
  // Only a record that left nothing behind may be tried again row by row;
  // one whose part already went out has marked the output failed.
  if (!ok && !(pdev->stateFlags & kGrOutputFailed)) ok = GrEmitImageRows(&pdev->stream, &d) ? 1 : 0;
  if (palette) GrPoolFree(pdev->pool, palette);
  return ok;
}

// White for every format: all bits set.
bool MakeWhite(SURFOBJ* so) {
  RECTL all{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
  return EngEraseSurface(so, &all, 0xFFFFFFFF) != FALSE;
}

// Any other ROP4 ignores the mask, even when one is given.
bool MaskApplies(SURFOBJ* mask, ROP4 rop4) {
  return mask && (rop4 == kMaskedWhereOne || rop4 == kMaskedWhereZero);
}

// The mask pass: the mask goes out as a 1-bit image where the source will
// be drawn white, between ROP 0xEE and ROP 0x88, so that the image after it
// lands only there.
int MaskPass(GrPdev* pdev, SURFOBJ* mask, POINTL* maskPoint, ROP4 rop4, int64_t cx, int64_t cy, LONG x, LONG y,
             LONG w, LONG h) {
  GrTempBitmap m;
  // The copy is in the mask's own pixels, cx by cy, and is stretched to w by h only by the image
  // record.
  if (!GrCreateTempBitmap(pdev, cx, cy, BMF_1BPP, &m)) return 0;
  int ok = 0;
  RECTL all{0, 0, static_cast<LONG>(cx), static_cast<LONG>(cy)};
  POINTL at = maskPoint ? *maskPoint : POINTL{0, 0};
  GrBitmapView v;
  // The order of this chain matters. The bitmap must be white before the inverting copy, ROP 0xEE
  // must be set before the mask image goes out, and ROP 0x88 must follow it, because it stays set
  // for the source image that the caller sends next.
  if (MakeWhite(m.so) &&
      EngBitBlt(m.so, mask, nullptr, nullptr, nullptr, &all, &at, nullptr, nullptr, nullptr,
                rop4 == kMaskedWhereOne ? kSourceCopy : kInvertSource) &&
      GrViewBitmap(m.so, &v) && GrSetRop(pdev, kRopMaskWhite) &&
      SendView(pdev, v, nullptr, false, 0, x, y, w, h, 0, 0) && GrSetRop(pdev, kRopMaskAnd))
    ok = 1;
  GrDeleteTempBitmap(&m);
  return ok;
}

int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

int GrStretchBltCore(GrPdev* pdev, XLATEOBJ* xlate, SURFOBJ* source, COLORADJUSTMENT* adjustment,
                     POINTL* halftoneOrigin, const RECTL* dest, const RECTL* sourceRect, SURFOBJ* mask,
                     POINTL* maskPoint, ROP4 rop4) {
  GrBitmapView sv;
  if (!dest || !sourceRect || !GrViewBitmap(source, &sv)) return 0;
  // The source part, each edge within the bitmap; a reversed source mirrors
  // as a reversed destination does.
  int64_t sl = sourceRect->left, sr = sourceRect->right, st = sourceRect->top, sb = sourceRect->bottom;
  // Each reversed pair of edges toggles the flag, so a source and a destination both reversed on
  // the same axis cancel out and nothing is mirrored.
  bool mirrorX = dest->right < dest->left, mirrorY = dest->bottom < dest->top;
  if (sl > sr) {
    std::swap(sl, sr);
    mirrorX = !mirrorX;
  }
  if (st > sb) {
    std::swap(st, sb);
    mirrorY = !mirrorY;
  }
  auto within = [](int64_t v, int64_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
  // Only the source edges are clamped; the destination keeps its size. A range of -10 to 50 on a
  // bitmap 40 wide becomes 0 to 40.
  sl = within(sl, sv.width);
  sr = within(sr, sv.width);
  st = within(st, sv.height);
  sb = within(sb, sv.height);
  const int64_t sw = sr - sl, sh = sb - st;
  const int64_t x = dest->left < dest->right ? dest->left : dest->right;
  const int64_t y = dest->top < dest->bottom ? dest->top : dest->bottom;
  // Widened before subtracting, because the distance between two LONG edges can exceed a LONG.
  // Sizes beyond INT32_MAX are refused below, before the casts back to LONG.
  const int64_t dw = Abs(int64_t(dest->right) - dest->left), dh = Abs(int64_t(dest->bottom) - dest->top);
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return 1;
  if (dw > INT32_MAX || dh > INT32_MAX) return 0;

  const bool masked = MaskApplies(mask, rop4);
  // Shrinking on one axis is enough to reduce, and the temporary bitmap then takes the
  // destination's size on both. A 24-bit 1200 x 900 source drawn at 300 x 225 thus sends a
  // sixteenth of its pixels.
  const bool reduce = pdev->pageFits && (pdev->sent.valid & kGrSentRop) && pdev->sent.rop3 == 0xCC &&
                      (sv.bitsPerPixel == 24 || sv.bitsPerPixel == 32) && (dw < sw || dh < sh);
  const bool whole = sl == 0 && st == 0 && sw == sv.width && sh == sv.height;
  // The source's own rows can go out only when the entire bitmap is drawn, unmirrored, unmasked
  // and unreduced, in a format that has a code.
  const bool temp = FormatCode(sv.format) < 0 || !whole || mirrorX || mirrorY || masked || reduce;
  const DWORD hostIcm = HostIcmFlag(xlate);
  // Must precede the source image, which relies on the whitened area and on the ROP that this pass
  // leaves set.
  if (masked && !MaskPass(pdev, mask, maskPoint, rop4, sw, sh, LONG(x), LONG(y), LONG(dw), LONG(dh))) return 0;
  if (!temp) return SendView(pdev, sv, xlate, false, hostIcm, LONG(x), LONG(y), LONG(dw), LONG(dh), 0, 0);

  const ULONG format = TempFormat(sv.format);
  int64_t tw = reduce ? dw : sw, th = reduce ? dh : sh;
  GrTempBitmap t;
  DWORD flags = hostIcm;
  if (!GrCreateTempBitmap(pdev, tw, th, format, &t)) {
    // Without a temporary bitmap, an unmasked 8-, 24- or 32-bit part is sent row by row straight
    // from the source, and that result is final. Masked images and the other depths need the
    // engine's drawing, so they retry with a smaller bitmap instead.
    if ((sv.bitsPerPixel == 8 || sv.bitsPerPixel == 24 || sv.bitsPerPixel == 32) && !masked) {
      RECTL part{LONG(sl), LONG(st), LONG(sr), LONG(sb)};
      return GrEmitScaledImage(pdev, source, &part, dest, xlate, GreyPalette(xlate, FormatCode(sv.format))) ? 1 : 0;
    }
    const int64_t w0 = tw, h0 = th;
    bool made = false;
    // Each divisor applies to the first size, not to the previous try: 1000 x 500 is tried as 500
    // x 250, 333 x 166, 250 x 125 and 200 x 100. A side that reaches 0 ends the attempt, so a
    // one-pixel line is never reduced.
    for (int div = 2; div <= 5 && !made; ++div) {
      tw = w0 / div;
      th = h0 / div;
      if (tw <= 0 || th <= 0) return 0;
      made = GrCreateTempBitmap(pdev, tw, th, format, &t);
    }
    if (!made) return 0;
    flags |= kGrImageReduced;
  }
  RECTL into{0, 0, LONG(tw), LONG(th)};
  // The engine does the mirroring, through swapped target edges; the source edges were put in
  // order above, so the flip happens once.
  if (mirrorX) std::swap(into.left, into.right);
  if (mirrorY) std::swap(into.top, into.bottom);
  RECTL from{LONG(sl), LONG(st), LONG(sr), LONG(sb)};
  // Colours are translated once. If the format changes, the engine applies xlate while drawing;
  // otherwise the raw indexes are kept and SendView puts the translation into the palette.
  XLATEOBJ* pass = format != sv.format ? xlate : nullptr;
  bool drawn;
  if (masked) {
    // Pixels the mask leaves out must stay white, since under ROP 0x88 white leaves the page as it
    // is.
    drawn = MakeWhite(t.so) && EngStretchBltROP(t.so, source, mask, nullptr, pass, adjustment, halftoneOrigin, &into,
                                                &from, maskPoint, COLORONCOLOR, nullptr, rop4);
  } else {
    drawn = EngStretchBlt(t.so, source, nullptr, nullptr, pass, adjustment, halftoneOrigin, &into, &from, nullptr,
                          COLORONCOLOR) != FALSE;
  }
  GrBitmapView tv;
  int ok = 0;
  if (drawn && GrViewBitmap(t.so, &tv))
    ok = SendView(pdev, tv, xlate, pass != nullptr, flags, LONG(x), LONG(y), LONG(dw), LONG(dh), 0, 0);
  GrDeleteTempBitmap(&t);
  return ok;
}

int GrBitBltCore(GrPdev* pdev, XLATEOBJ* xlate, SURFOBJ* source, const RECTL* dest, POINTL* sourcePoint,
                 SURFOBJ* mask, POINTL* maskPoint, ROP4 rop4) {
  GrBitmapView sv;
  // Unlike the other two cores, this one requires a source point and fails without it.
  if (!dest || !sourcePoint || !GrViewBitmap(source, &sv)) return 0;
  const int64_t x = dest->left < dest->right ? dest->left : dest->right;
  const int64_t y = dest->top < dest->bottom ? dest->top : dest->bottom;
  const int64_t dw = Abs(int64_t(dest->right) - dest->left), dh = Abs(int64_t(dest->bottom) - dest->top);
  if (dw <= 0 || dh <= 0) return 1;
  if (dw > INT32_MAX || dh > INT32_MAX) return 0;
  const bool masked = MaskApplies(mask, rop4);
  const DWORD flags = kGrImageFromBitBlt | HostIcmFlag(xlate);
  // Nothing is scaled in a block transfer, so the mask is read at the destination's size, which is
  // also the source part's size.
  if (masked && !MaskPass(pdev, mask, maskPoint, rop4, dw, dh, LONG(x), LONG(y), LONG(dw), LONG(dh))) return 0;
  const bool temp = FormatCode(sv.format) < 0 || dw != sv.width || dh != sv.height || masked;
  // Only this direct path hands the source point to the record. Below, the engine applies it while
  // copying, so the temporary bitmap is sent from (0, 0).
  if (!temp)
    return SendView(pdev, sv, xlate, false, flags, LONG(x), LONG(y), LONG(dw), LONG(dh), sourcePoint->x,
                    sourcePoint->y);
  const ULONG format = TempFormat(sv.format);
  GrTempBitmap t;
  // There is no smaller retry here: without the full-size bitmap the call fails.
  if (!GrCreateTempBitmap(pdev, dw, dh, format, &t)) return 0;
  RECTL into{0, 0, LONG(dw), LONG(dh)};
  XLATEOBJ* pass = format != sv.format ? xlate : nullptr;
  bool drawn;
  if (masked)
    drawn = MakeWhite(t.so) &&
            EngBitBlt(t.so, source, mask, nullptr, pass, &into, sourcePoint, maskPoint, nullptr, nullptr, rop4);
  else
    drawn = EngBitBlt(t.so, source, nullptr, nullptr, pass, &into, sourcePoint, nullptr, nullptr, nullptr,
                      kSourceCopy) != FALSE;
  GrBitmapView tv;
  int ok = 0;
  if (drawn && GrViewBitmap(t.so, &tv))
    ok = SendView(pdev, tv, xlate, pass != nullptr, flags, LONG(x), LONG(y), LONG(dw), LONG(dh), 0, 0);
  GrDeleteTempBitmap(&t);
  return ok;
}

BOOL GrCopyBitsCore(GrPdev* pdev, XLATEOBJ* xlate, SURFOBJ* source, const POINTL* sourcePoint, const RECTL* dest) {
  GrBitmapView sv;
  if (!dest || !GrViewBitmap(source, &sv)) return FALSE;
  const POINTL at = sourcePoint ? *sourcePoint : POINTL{0, 0};
  const int64_t x = dest->left < dest->right ? dest->left : dest->right;
  const int64_t y = dest->top < dest->bottom ? dest->top : dest->bottom;
  const int64_t dw = Abs(int64_t(dest->right) - dest->left), dh = Abs(int64_t(dest->bottom) - dest->top);
  if (dw <= 0 || dh <= 0) return TRUE;
  if (dw > INT32_MAX || dh > INT32_MAX) return FALSE;
  const bool sameSize = dw == sv.width && dh == sv.height;
  // A NULL answer is not final: the copy goes on through a temporary bitmap, unless the attempt
  // marked the output failed, which is tested before that bitmap is made.
  if (!sameSize && sv.bitsPerPixel == 24 && GrEmitDirectImage24(pdev, source, &at, dest)) return TRUE;
  if (sameSize && FormatCode(sv.format) >= 0)
    return SendView(pdev, sv, xlate, false, HostIcmFlag(xlate), LONG(x), LONG(y), LONG(dw), LONG(dh), 0, 0) ? TRUE
                                                                                                             : FALSE;
  if (pdev->stateFlags & kGrOutputFailed) return FALSE;
  // Cuts the part at the source's right and bottom edges: width 100, at.x 30 and dw 90 give 70. A
  // point on or past the edge gives 0 or less and ends below as an empty copy.
  const int64_t tw = dw < sv.width - at.x ? dw : sv.width - at.x;
  const int64_t th = dh < sv.height - at.y ? dh : sv.height - at.y;
  if (at.x < 0 || at.y < 0 || tw <= 0 || th <= 0) return TRUE;  // nothing of the source to copy
  const ULONG format = TempFormat(sv.format);
  GrTempBitmap t;
  if (!GrCreateTempBitmap(pdev, tw, th, format, &t)) return FALSE;
  RECTL into{0, 0, LONG(tw), LONG(th)};
  // A local copy, because the caller's point is const and the engine call takes a non-const
  // pointer.
  POINTL from = at;
  XLATEOBJ* pass = format != sv.format ? xlate : nullptr;
  GrBitmapView tv;
  int ok = 0;
  if (EngCopyBits(t.so, source, nullptr, pass, &into, &from) && GrViewBitmap(t.so, &tv))
    ok = SendView(pdev, tv, xlate, pass != nullptr, HostIcmFlag(xlate), LONG(x), LONG(y), LONG(dw), LONG(dh), 0, 0);
  GrDeleteTempBitmap(&t);
  return ok ? TRUE : FALSE;
}
