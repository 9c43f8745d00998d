// The blit hooks: rectangles filled with a brush, and bitmaps copied,
// stretched or masked onto the page.
#include "image/band_image.h"
#include "path/path_record.h"
#include "pdev/gr_pdev.h"
#include "pdev/later_hooks.h"
#include "state/drawing_mix.h"
#include "state/state_cache.h"

namespace {

constexpr ROP4 kLeaveAlone = 0xAAAA;
constexpr ROP4 kMaskedWhereOne = 0xAACC;
constexpr ROP4 kMaskedWhereZero = 0xCCAA;
constexpr ROP4 kSourceCopy4 = 0xCCCC;
constexpr BYTE kSourceCopy = 0xCC;
constexpr BYTE kDestInvert = 0x55;

// A ROP3 reads the pattern when its result changes with the pattern bit.
bool UsesPattern(BYTE rop3) { return ((rop3 >> 4) ^ rop3) & 0x0F; }
bool UsesPattern4(ROP4 rop4) { return UsesPattern(BYTE(rop4)) || UsesPattern(BYTE(rop4 >> 8)); }

// The ROP2 of a pattern-only ROP3 (0x00 -> 1 ... 0xFF -> 16), else 0.
ULONG Rop2Of(BYTE rop3) {
  static constexpr BYTE kPatternOnly[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                            0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
  for (ULONG i = 0; i < 16; ++i)
    if (kPatternOnly[i] == rop3) return i + 1;
  return 0;
}

}  // namespace

MIX GrRop4ToMix(ROP4 rop4) { return Rop2Of(BYTE(rop4)) | Rop2Of(BYTE(rop4 >> 8)) << 8; }

namespace {

// The ROP the printer gets for a bitmap: the low byte, but 0xCCAA without a
// mask is a plain source copy.
BYTE BitmapRop(ROP4 rop4, SURFOBJ* mask) {
  if (rop4 == kMaskedWhereZero && !mask) return kSourceCopy;
  return BYTE(rop4);
}

// The state of a bitmap operation: background mode, brush, fill and ROP.
// 0 when a record or the brush could not be sent.
// DrvBitBlt sends brush, background mode, ROP, fill; DrvStretchBltROP
// background mode, brush, fill, ROP (`stretchOrder`).
int BitmapState(GrPdev* pdev, SURFOBJ* target, BRUSHOBJ* pbo, POINTL* origin, ROP4 rop4, SURFOBJ* mask,
                bool stretchOrder) {
  GrFillState fill{};
  fill.backgroundMode = BYTE(rop4 >> 8) == 0xAA ? kGrBackgroundTransparent : kGrBackgroundOpaque;
  fill.foregroundColour = 0xFFFFFF;
  fill.backgroundColour = 0xFFFFFF;
  fill.useKind = 4;
  if (stretchOrder && !GrSetTransparency(pdev, BYTE(fill.backgroundMode))) return 0;
  // A ROP that does not read the pattern may come with an undefined brush.
  if (pbo && UsesPattern4(rop4)) {
    GrRealizedBrush* brush = GrGetRealizedBrush(pdev, target, pbo, origin);
    if (!brush || !GrSetBrush(pdev, brush)) return 0;
    fill.foregroundColour = brush->foregroundColour;
    fill.backgroundColour = brush->backgroundColour;
    fill.hostIcm = brush->hostIcm ? 1 : 0;
  }
  if (stretchOrder) return GrSetFill(pdev, &fill) && GrSetRop(pdev, BitmapRop(rop4, mask));
  return GrSetTransparency(pdev, BYTE(fill.backgroundMode)) && GrSetRop(pdev, BitmapRop(rop4, mask)) &&
         GrSetFill(pdev, &fill);
}

// 1 to go on after the clip; else *result holds the hook's answer.
bool ClipStep(GrPdev* pdev, CLIPOBJ* pco, BOOL* result) {
  const int clip = GrUpdateClip(pdev, pco);
  if (clip == kGrClipFailed) {
    *result = FALSE;
    return false;
  }
  if (clip == kGrClipEmpty) {
    *result = TRUE;
    return false;
  }
  return true;
}

BOOL BrushFill(GrPdev* pdev, SURFOBJ* target, CLIPOBJ* pco, RECTL* rect, BRUSHOBJ* pbo, POINTL* origin, ROP4 rop4) {
  const BYTE fg = BYTE(rop4);
  GrRealizedBrush* brush;
  if (fg == 0x00 || fg == 0xFF)
    brush = GrSolidBrush(pdev, fg == 0x00 ? 0x000000 : 0xFFFFFF);
  else if (fg == kDestInvert || !UsesPattern4(rop4))
    brush = GrSolidBrush(pdev, 0xFFFFFF);
  else
    brush = GrGetRealizedBrush(pdev, target, pbo, origin);
  if (!brush || !GrSetBrush(pdev, brush)) return FALSE;
  const MIX mix = GrRop4ToMix(rop4);
  GrFillState fill{};
  GrSetMix(pdev, mix, &fill, 0);
  fill.foregroundColour = brush->foregroundColour;
  fill.backgroundColour = brush->backgroundColour;
  fill.useKind = 0;
  fill.hostIcm = brush->hostIcm ? 1 : 0;
  if (!GrSetFill(pdev, &fill) || !GrSetTransparency(pdev, BYTE(fill.backgroundMode)) ||
      !GrSetRop(pdev, GrMapMixToRop(mix & 0xFF)))
    return FALSE;
  if (pdev->pathCurveLimit && pco && pco->iDComplexity == DC_COMPLEX) {
    PATHOBJ* path = CLIPOBJ_ppoGetPath(pco);
    if (path) {
      int spans = kGrSpansNone;
      bool tried = false;
      if (!GrCanSendPath(pdev, path)) {
        tried = true;
        if (GrUpdateClip(pdev, nullptr) == kGrClipFailed) {
          EngDeletePath(path);
          return FALSE;
        }
        spans = GrBuildSpanRegion(&pdev->stream, pco, rect);
      }
      EngDeletePath(path);
      if (tried && spans == kGrSpansSent) return TRUE;
      // A region whose first part went out cannot fall back to a plain
      // rectangle: that would fill outside the clip.
      if (tried && spans == kGrSpansFailed) return FALSE;
    }
  }
  BOOL result;
  if (!ClipStep(pdev, pco, &result)) return result;
  return GrEmitRectangle(&pdev->stream, rect, nullptr, 1) ? TRUE : FALSE;
}

// The record check and gate of the blit hooks.
GrPdev* BlitPdev(SURFOBJ* so, BOOL* result, bool* done) {
  GrPdev* pdev = GrCheckPdev(GrPdevOfSurface(so));
  if (!pdev) {
    *result = FALSE;
    *done = true;
    return nullptr;
  }
  *result = GrDrawingGate(pdev, done);
  return pdev;
}

bool EngineBitmap(const SURFOBJ* so) { return so && so->iType == STYPE_BITMAP; }

COLORADJUSTMENT DefaultAdjustment() {
  COLORADJUSTMENT ca{};
  ca.caSize = sizeof(COLORADJUSTMENT);
  ca.caRedGamma = ca.caGreenGamma = ca.caBlueGamma = 10000;
  ca.caReferenceWhite = 10000;
  return ca;
}

bool MonochromeHalftone(const GrPdev* pdev) { return pdev->colourProcess == 1 && pdev->colour == 1; }

}  // namespace

BOOL WINAPI DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                      ROP4 rop4) {
  bool done = false;
  BOOL result;
  GrPdev* pdev = BlitPdev(psoTrg, &result, &done);
  if (done) return result;
  if (pdev->rasterMode)
    return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  if (rop4 == kLeaveAlone) return TRUE;
  if (!prclTrg) return FALSE;
  const BYTE fg = BYTE(rop4);
  if (psoSrc && fg != 0x00 && fg != 0xFF) {
    if (!BitmapState(pdev, psoTrg, pbo, pptlBrush, rop4, psoMask, false)) return FALSE;
    if (!ClipStep(pdev, pco, &result)) return result;
    return GrBitBltCore(pdev, pxlo, psoSrc, prclTrg, pptlSrc, psoMask, pptlMask, rop4) ? TRUE : FALSE;
  }
  return BrushFill(pdev, psoTrg, pco, prclTrg, pbo, pptlBrush, rop4);
}

BOOL WINAPI DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                          COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                          ULONG iMode) {
  bool done = false;
  BOOL result;
  GrPdev* pdev = BlitPdev(psoDest, &result, &done);
  if (done) return result;
  if (pdev->rasterMode)
    return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                         MonochromeHalftone(pdev) ? HALFTONE : iMode);
  if (!EngineBitmap(psoSrc)) return FALSE;
  if (pdev->monoVectorSurface && MonochromeHalftone(pdev)) {
    COLORADJUSTMENT ca = DefaultAdjustment();
    return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca ? pca : &ca, pptlHTOrg, prclDest, prclSrc,
                         pptlMask, HALFTONE);
  }
  if (!ClipStep(pdev, pco, &result)) return result;
  if (!GrSetRop(pdev, kSourceCopy)) return FALSE;
  // DrvStretchBlt's mask copies the source where the mask is 1 (its page
  // calls that 0xCCAA); in the engine's ROP4 convention, where the low byte
  // applies under mask bits of 1, that is 0xAACC.
  return GrStretchBltCore(pdev, pxlo, psoSrc, pca, pptlHTOrg, prclDest, prclSrc, psoMask, pptlMask,
                          psoMask ? kMaskedWhereOne : kSourceCopy4)
             ? TRUE
             : FALSE;
}

BOOL WINAPI DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                             COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                             POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  (void)iMode;
  bool done = false;
  BOOL result;
  GrPdev* pdev = BlitPdev(psoDest, &result, &done);
  if (done) return result;
  if (!EngineBitmap(psoSrc)) return FALSE;
  if (!BitmapState(pdev, psoDest, pbo, nullptr, rop4, psoMask, true)) return FALSE;
  if (!ClipStep(pdev, pco, &result)) return result;
  return GrStretchBltCore(pdev, pxlo, psoSrc, pca, pptlHTOrg, prclDest, prclSrc, psoMask, pptlMask, rop4) ? TRUE
                                                                                                           : FALSE;
}

BOOL WINAPI DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                        POINTL* pptlSrc) {
  // A copy from the device reads nothing back: the printer's page cannot
  // be read, so the destination becomes white.
  if (psoSrc && !EngineBitmap(psoSrc)) {
    if (!GrCheckPdev(GrPdevOfSurface(psoSrc))) return FALSE;
    return psoDest && prclDest ? EngEraseSurface(psoDest, prclDest, 0xFFFFFFFF) : FALSE;
  }
  bool done = false;
  BOOL result;
  GrPdev* pdev = BlitPdev(psoDest, &result, &done);
  if (done) return result;
  if (!psoSrc || !prclDest) return FALSE;
  if (pdev->rasterMode) return EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
  if (psoDest->iType != STYPE_DEVICE) return FALSE;
  if (!GrSetRop(pdev, kSourceCopy)) return FALSE;
  if (!ClipStep(pdev, pco, &result)) return result;
  return GrCopyBitsCore(pdev, pxlo, psoSrc, pptlSrc, prclDest);
}

ULONG WINAPI DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*) { return DCR_HALFTONE; }
