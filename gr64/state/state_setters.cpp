// The state setters: each sends its record only when the value differs from
// the last one sent on the page, and keeps the cache unchanged when the
// record cannot be reserved (so the next call tries again).
#include "pdev/gr_pdev.h"
#include "state/state_cache.h"

void GrResetDrawingState(GrPdev* pdev) {
  pdev->sent.valid = 0;
  GrClipCacheInvalidate(pdev);
}

int GrSetRop(GrPdev* pdev, BYTE rop3) {
  if ((pdev->sent.valid & kGrSentRop) && pdev->sent.rop3 == rop3) return 1;
  if (!GrEmitRop(&pdev->stream, rop3)) return 0;
  pdev->sent.rop3 = rop3;
  pdev->sent.valid |= kGrSentRop;
  return 1;
}

int GrSetTransparency(GrPdev* pdev, BYTE mode) {
  if ((pdev->sent.valid & kGrSentBackground) && pdev->sent.backgroundMode == mode) return 1;
  if (!GrEmitTransparency(&pdev->stream, mode)) return 0;
  pdev->sent.backgroundMode = mode;
  pdev->sent.valid |= kGrSentBackground;
  return 1;
}

int GrSetPenState(GrPdev* pdev, const GrPenState* pen) {
  GrStateCache& s = pdev->sent;
  const bool valid = (s.valid & kGrSentPen) != 0;
  const uint8_t offset = static_cast<uint8_t>(pen->dashOffset);
  const uint8_t cap = static_cast<uint8_t>(pen->cap);
  const uint8_t join = static_cast<uint8_t>(pen->join);
  // Each record is cached as soon as it is out, so a failure part-way
  // resends only what the printer has not got.
  if (!valid || s.penWidth != pen->width || s.penPattern != pen->dashPattern || s.penStep != pen->dashStep) {
    if (!GrEmitPenRecord(&pdev->stream, pen->width, pen->dashPattern, pen->dashStep)) return 0;
    s.penWidth = pen->width;
    s.penPattern = pen->dashPattern;
    s.penStep = pen->dashStep;
  }
  if (!valid || s.penOffset != offset) {
    if (!GrEmitDashOffset(&pdev->stream, offset)) {
      s.valid &= ~kGrSentPen;
      return 0;
    }
    s.penOffset = offset;
  }
  if (!valid || s.penCap != cap) {
    if (!GrEmitLineCap(&pdev->stream, cap)) {
      s.valid &= ~kGrSentPen;
      return 0;
    }
    s.penCap = cap;
  }
  if (!valid || s.penJoin != join || s.penMiter != pen->miter256) {
    if (!GrEmitLineJoin(&pdev->stream, join, pen->miter256)) {
      s.valid &= ~kGrSentPen;
      return 0;
    }
    s.penJoin = join;
    s.penMiter = pen->miter256;
  }
  s.valid |= kGrSentPen;
  return 1;
}

int GrSetBrush(GrPdev* pdev, const GrRealizedBrush* brush) {
  if (!brush) return 0;
  GrStateCache& s = pdev->sent;
  const bool solidSent = (s.valid & kGrSentBrush) && s.brushKind == kGrBrushSolid;
  if (brush->kind != kGrBrushSolid || !solidSent) {
    if (!GrEmitPattern(&pdev->stream, brush)) return 0;
  }
  s.brushKind = brush->kind;
  s.brushOriginX = brush->originX;
  s.brushOriginY = brush->originY;
  s.valid |= kGrSentBrush;
  return 1;
}

int GrSetFill(GrPdev* pdev, const GrFillState* given) {
  GrFillState fill = *given;
  fill.foregroundColour = GrSwapRedBlue(fill.foregroundColour);
  fill.backgroundColour = GrSwapRedBlue(fill.backgroundColour);
  if (fill.penColour) fill.penColour = GrSwapRedBlue(fill.penColour);
  GrStateCache& s = pdev->sent;
  // The record carries the host-ICM flag (0x80), so a change of it alone
  // is a change the printer must hear of.
  if ((s.valid & kGrSentFill) && s.fillUse == fill.useKind && s.fillBackgroundMode == fill.backgroundMode &&
      s.fillPenFlag == fill.penColourFlag && s.fillBackground == fill.backgroundColour &&
      s.fillForeground == fill.foregroundColour && (!fill.penColourFlag || s.fillPen == fill.penColour) &&
      (s.fillHostIcm != 0) == (fill.hostIcm != 0))
    return 1;
  if (!GrEmitFill(&pdev->stream, &fill)) return 0;
  s.fillUse = fill.useKind;
  s.fillBackgroundMode = fill.backgroundMode;
  s.fillPenFlag = fill.penColourFlag;
  s.fillBackground = fill.backgroundColour;
  s.fillForeground = fill.foregroundColour;
  s.fillPen = fill.penColour;
  s.fillHostIcm = fill.hostIcm;
  s.valid |= kGrSentFill;
  return 1;
}

BYTE GrMapMixToRop(ULONG mix) {
  if (mix == 1) return 0xFF;   // R2_BLACK: the printer's convention
  if (mix == 16) return 0x00;  // R2_WHITE
  if (mix >= 2 && mix <= 15) return static_cast<BYTE>((mix - 1) * 0x11);
  return 0xCC;
}

int GrSetMix(GrPdev* pdev, MIX mix, GrFillState* fill, int penFlag) {
  (void)pdev;
  fill->foregroundMix = static_cast<BYTE>(mix & 0xFF);
  fill->backgroundMode = ((mix >> 8) & 0xFF) == 11 ? kGrBackgroundTransparent : kGrBackgroundOpaque;
  fill->penColourFlag = penFlag ? 1 : 0;
  return 1;
}

GrRealizedBrush* GrSolidBrush(GrPdev* pdev, DWORD colour) {
  GrRealizedBrush* b = &pdev->solidBrush;
  b->kind = kGrBrushSolid;
  b->originX = 0;
  b->originY = 0;
  b->foregroundColour = colour;
  b->backgroundColour = 0xFFFFFF;
  b->bitsPerPixel = 0;
  b->patternSide = 0;
  b->hostIcm = 0;
  return b;
}
