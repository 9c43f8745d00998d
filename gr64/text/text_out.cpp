// The text hook. In raster mode the engine draws the text into the band;
// in vector mode the call becomes the clip and colour state, the opaque and
// extra rectangles, a font record when the font changed, and the string as
// device text, glyph outlines or glyph bitmaps.
#include "pdev/gr_pdev.h"
#include "pdev/later_hooks.h"
#include "state/drawing_mix.h"
#include "state/state_cache.h"
#include "text/angles.h"
#include "text/bitmap_text.h"
#include "text/device_text.h"
#include "text/font_record.h"
#include "text/glyph_source.h"

namespace {

constexpr ULONG kPatternColour = 0xFFFFFFFF;
constexpr BYTE kFilledRect = 1;

bool emptyRect(const RECTL* r) { return r->left == r->right || r->top == r->bottom; }

// The fill state of text and of its opaque rectangle: a pattern brush draws
// opaque in its two colours (white when it cannot be realized), a solid one
// transparent in its colour.
GrRealizedBrush* textFill(GrPdev* pdev, SURFOBJ* pso, BRUSHOBJ* pbo, POINTL* org, MIX mix, GrFillState* fill) {
  *fill = GrFillState{};
  GrSetMix(pdev, mix, fill, 0);
  GrRealizedBrush* brush = GrGetRealizedBrush(pdev, pso, pbo, org);
  if (pbo->iSolidColor == kPatternColour) {
    fill->backgroundMode = kGrBackgroundOpaque;
    fill->foregroundColour = brush ? brush->foregroundColour : 0xFFFFFF;
    fill->backgroundColour = brush ? brush->backgroundColour : 0xFFFFFF;
  } else {
    fill->backgroundMode = kGrBackgroundTransparent;
    fill->foregroundColour = pbo->iSolidColor;
    fill->backgroundColour = 0xFFFFFF;
  }
  fill->penColour = 0;
  fill->penColourFlag = 0;
  fill->useKind = kGrUseText;
  fill->hostIcm = brush && brush->hostIcm ? 1 : 0;
  return brush;
}

bool sendFill(GrPdev* pdev, const GrFillState& fill, MIX mix) {
  return GrSetFill(pdev, &fill) && GrSetTransparency(pdev, static_cast<BYTE>(fill.backgroundMode)) &&
         GrSetRop(pdev, GrMapMixToRop(mix & 0xFF));
}

bool bitmapTextOn(const GrPdev* pdev) {
  return pdev->textAsBitmaps && pdev->printMethod != 5 && !pdev->appUseFlag && !pdev->devmodeCopyJudge;
}

BOOL vectorText(GrPdev* pdev, SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix,
                const IFIMETRICS* ifi) {
  // Everything that can refuse the call is looked at before a record goes
  // out, so a refused call leaves nothing of itself in the stream.
  if (!pstro->pwszOrg) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  GrTextMetrics metrics;
  if (!GrComputeTextMetrics(FONTOBJ_pxoGetXform(pfo), ifi, &metrics)) return FALSE;
  if (!pboFore) return FALSE;

  const int clip = GrUpdateClip(pdev, pco);
  if (clip == kGrClipFailed) return FALSE;
  if (clip == kGrClipEmpty) return TRUE;

  GrFillState fill;
  if (pboOpaque && prclOpaque && !emptyRect(prclOpaque)) {
    // The opaque brush colours the fill state; it is not sent as a pattern.
    textFill(pdev, pso, pboOpaque, pptlOrg, mix, &fill);
    if (!sendFill(pdev, fill, mix) || !GrEmitRectangle(&pdev->stream, prclOpaque, nullptr, kFilledRect)) return FALSE;
  }
  GrRealizedBrush* brush = textFill(pdev, pso, pboFore, pptlOrg, mix, &fill);
  if (!brush || !GrSetBrush(pdev, brush)) return FALSE;
  if (!sendFill(pdev, fill, mix)) return FALSE;

  GrFontRecord record;
  if (bitmapTextOn(pdev)) {
    if (!GrBuildFontRecordBitmap(pdev, pstro, pfo, ifi, &metrics, &record)) return FALSE;
    if (record.kind == 2) {
      if (!GrEmitDeviceText(pdev, pfo, pstro, &metrics, &record)) return FALSE;
    } else {
      GrStrobjSource src;
      GrBitmapText text{};
      text.source = GrStrobjGlyphSource(&src, pstro, pfo);
      text.background = pstro->rclBkGround;
      text.ascentShift = POINTL{
          static_cast<LONG>((int64_t(metrics.ascent) * GrIntSin(metrics.escapement)) >> 14),
          static_cast<LONG>((int64_t(metrics.ascent) * GrIntCos(metrics.escapement)) >> 14)};
      text.mirrored = metrics.mirrored;
      text.vertical = (pstro->flAccel & SO_VERTICAL) ? TRUE : FALSE;
      if (!GrEmitBitmapText(pdev, &text, &record)) return FALSE;
    }
  } else {
    if (!GrBuildFontRecord(pdev, pstro, pfo, ifi, &metrics, &record)) return FALSE;
    const int sent = record.kind == 2 ? GrEmitDeviceText(pdev, pfo, pstro, &metrics, &record)
                                      : GrEmitGlyphOutlines(pdev, pfo, pstro);
    if (!sent) return FALSE;
  }

  if (prclExtra)
    for (const RECTL* r = prclExtra; !emptyRect(r); ++r)
      if (!GrEmitRectangle(&pdev->stream, r, nullptr, kFilledRect)) return FALSE;
  return TRUE;
}

}  // namespace

BOOL WINAPI DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                       BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  if (!pso || !pstro || !pfo) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  GrPdev* pdev = GrCheckPdev(GrPdevOfSurface(pso));
  if (!pdev) return FALSE;
  const IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
  if (!ifi) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool done = false;
  const BOOL gate = GrDrawingGate(pdev, &done);
  if (done) return gate;
  if (pdev->rasterMode) {
    POINTL zero{0, 0};
    return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg ? pptlOrg : &zero,
                      mix);
  }
  return vectorText(pdev, pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix, ifi);
}
