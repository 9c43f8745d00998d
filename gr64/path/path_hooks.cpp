// The path hooks: strokes, fills and stroke-and-fills become the state
// records they need and one path record, or go back to the engine when the
// path is longer than the printer takes.
#include "path/path_record.h"
#include "pdev/gr_pdev.h"
#include "pdev/later_hooks.h"
#include "state/drawing_mix.h"
#include "state/state_cache.h"

namespace {

// Answers GDI's path calls by setting device state first and sending the geometry last. Each hook
// passes PathPdev, which turns away a surface without a valid device and lets GrDrawingGate end
// the call early. StrokeCore, FillCore or the combined sequence in DrvStrokeAndFillPath then sets
// brush, transparency, ROP, clip and fill, plus the pen where there is a stroke. One GrFillState
// runs through a sequence: GrSetMix starts it, its background mode feeds the transparency step,
// and the colours are added before GrSetFill. A step that fails ends the hook before its path
// record.
constexpr BOOL kDdiError = -1;
// GDI puts this value in iSolidColor when a brush is not a solid colour, so it must never be used
// as a colour.
constexpr ULONG kPatternColour = 0xFFFFFFFF;

// The brush of a call: the realized brush when the mix reads it, else the
// device's solid brush in the mix's colour. NULL when it cannot be had.
GrRealizedBrush* BrushFor(GrPdev* pdev, SURFOBJ* pso, BRUSHOBJ* pbo, POINTL* origin, GrMixUse use) {
  // The caller's brush is not touched on this branch, so pbo may be null whenever the mix does not
  // read it.
  if (use != GrMixUse::Brush) return GrSolidBrush(pdev, GrMixColour(use));
  return GrGetRealizedBrush(pdev, pso, pbo, origin);
}

// Dereferences the brush, so call it only after the null check on what BrushFor returned.
DWORD HostIcm(const GrRealizedBrush* brush) { return brush->hostIcm ? 1 : 0; }

// Ends a hook after the path: the record, or FALSE for an empty or failed
// one.
BOOL SendPath(GrPdev* pdev, PATHOBJ* path, BYTE kind) {
  const BYTE* r = nullptr;
  // The path code must not be passed through: kGrPathInvalid is -1, the same value as kDdiError,
  // and would reach GDI as a different answer.
  return GrEmitPathRecord(pdev, path, kind, &r) == kGrPathSent ? TRUE : FALSE;
}

// The clip step of every hook: 1 go on, else *result is the hook's answer.
bool ClipStep(GrPdev* pdev, CLIPOBJ* pco, BOOL* result) {
  const int clip = GrUpdateClip(pdev, pco);
  if (clip == kGrClipFailed) {
    *result = FALSE;
    return false;
  }
  // An empty clip hides the whole drawing, so the hook reports success without sending a path.
  if (clip == kGrClipEmpty) {
    *result = TRUE;
    return false;
  }
  return true;
}

// Strokes with a solid colour only. The colour comes from the pen brush when the mix reads it,
// otherwise from the mix, and it goes into both the pen state and the fill state's foreground.
BOOL StrokeCore(GrPdev* pdev, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                POINTL* origin, LINEATTRS* la, MIX mix) {
  const GrMixUse use = GrForegroundUse(mix);
  if (use == GrMixUse::Nothing) return TRUE;
  DWORD colour;
  if (use == GrMixUse::Brush) {
    // Refused before any state is set, so the device state is still as the caller left it.
    if (!pbo || pbo->iSolidColor == kPatternColour) return FALSE;  // a pattern pen
    colour = pbo->iSolidColor;
  } else {
    colour = GrMixColour(use);
  }
  if (!la || !ppo) return FALSE;
  GrPenState pen;
  int geometric = 0;
  if (!GrConvertLineAttrs(pdev, la, colour, pxo, &pen, &geometric)) return FALSE;
  if (!GrSetPenState(pdev, &pen)) return FALSE;
  GrRealizedBrush* brush = BrushFor(pdev, pso, pbo, origin, use);
  // A missing brush answers DDI_ERROR with a last error set, while the other state steps that fail
  // answer a plain FALSE.
  if (!brush || !GrSetBrush(pdev, brush)) {
    EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return kDdiError;
  }
  GrFillState fill{};
  // Must come before the transparency step, which reads the background mode from this structure.
  GrSetMix(pdev, mix, &fill, 0);
  if (!GrSetTransparency(pdev, static_cast<BYTE>(fill.backgroundMode))) return FALSE;
  if (!GrSetRop(pdev, GrMapMixToRop(mix & 0xFF))) return FALSE;
  BOOL result;
  if (!ClipStep(pdev, pco, &result)) return result;
  fill.foregroundColour = colour;
  fill.backgroundColour = 0xFFFFFF;
  fill.penColour = 0;
  fill.penColourFlag = 0;
  fill.useKind = 1;
  fill.hostIcm = HostIcm(brush);
  if (!GrSetFill(pdev, &fill)) return FALSE;
  // Only a geometric line on a path over the curve limit goes to the engine. A line that is not
  // geometric is sent as a record however many curves the path has.
  if (GrCanSendPath(pdev, ppo) || !geometric) return SendPath(pdev, ppo, kGrPathStroke);
  return EngStrokePath(pso, ppo, pco, pxo, pbo, origin, la, mix);
}

BOOL FillCore(GrPdev* pdev, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* origin, MIX mix,
              FLONG options) {
  const GrMixUse use = GrForegroundUse(mix);
  if (use == GrMixUse::Nothing) return TRUE;
  if (!ppo) return FALSE;
  GrRealizedBrush* brush = BrushFor(pdev, pso, pbo, origin, use);
  if (!brush || !GrSetBrush(pdev, brush)) {
    EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return kDdiError;
  }
  GrFillState fill{};
  GrSetMix(pdev, mix, &fill, 0);
  fill.foregroundColour = brush->foregroundColour;
  fill.backgroundColour = brush->backgroundColour;
  fill.useKind = 0;
  fill.hostIcm = HostIcm(brush);
  if (!GrSetFill(pdev, &fill)) return FALSE;
  // A colour brush is sent as opaque whatever the mix's background says; only the transparency
  // state is overridden, and fill.backgroundMode keeps its value.
  const WORD mode = brush->kind == kGrBrushColour ? kGrBackgroundOpaque : fill.backgroundMode;
  if (!GrSetTransparency(pdev, static_cast<BYTE>(mode))) return FALSE;
  if (!GrSetRop(pdev, GrMapMixToRop(mix & 0xFF))) return FALSE;
  BOOL result;
  if (!ClipStep(pdev, pco, &result)) return result;
  // The fill mode is compared for equality, so any options value other than exactly FP_WINDINGMODE
  // fills as alternate.
  if (GrCanSendPath(pdev, ppo))
    return SendPath(pdev, ppo, options == FP_WINDINGMODE ? kGrPathFillWinding : kGrPathFillAlternate);
  return EngFillPath(pso, ppo, pco, pbo, origin, mix, options);
}

// Draws the two halves as separate calls, fill first so that the stroke lies on top of it. The
// single mix serves both halves.
BOOL FillThenStroke(GrPdev* pdev, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* stroke,
                    LINEATTRS* la, BRUSHOBJ* fillBrush, POINTL* origin, MIX mix, FLONG options) {
  const BOOL filled = FillCore(pdev, pso, ppo, pco, fillBrush, origin, mix, options);
  const BOOL stroked = StrokeCore(pdev, pso, ppo, pco, pxo, stroke, origin, la, mix);
  // Compared with TRUE because a half can answer kDdiError, which is nonzero and would pass a
  // plain truth test.
  return filled == TRUE && stroked == TRUE ? TRUE : FALSE;
}

// The record check of the path hooks: a foreign device answers DDI_ERROR.
GrPdev* PathPdev(SURFOBJ* pso, BOOL* result, bool* done) {
  GrPdev* pdev = GrCheckPdev(GrPdevOfSurface(pso));
  if (!pdev) {
    *result = kDdiError;
    *done = true;
    return nullptr;
  }
  *result = GrDrawingGate(pdev, done);
  return pdev;
}

}  // namespace

// Leaves `done` true when the hook must stop with the returned answer. The disabled test comes
// first, so a device with drawing disabled answers TRUE even after its output has failed. The
// device must not be null.
BOOL GrDrawingGate(const GrPdev* pdev, bool* done) {
  *done = true;
  if (pdev->drawingDisabled) return TRUE;
  if (pdev->stateFlags & kGrOutputFailed) return FALSE;
  *done = false;
  return TRUE;
}

BOOL WINAPI DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                          POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  bool done = false;
  BOOL result;
  GrPdev* pdev = PathPdev(pso, &result, &done);
  if (done) return result;
  return StrokeCore(pdev, pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
}

BOOL WINAPI DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                        FLONG flOptions) {
  bool done = false;
  BOOL result;
  GrPdev* pdev = PathPdev(pso, &result, &done);
  if (done) return result;
  return FillCore(pdev, pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
}

// Sends one combined record when both brushes are solid or the mix needs no brush. A pattern in
// either brush splits the call through FillThenStroke.
BOOL WINAPI DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                 LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                 FLONG flOptions) {
  bool done = false;
  BOOL result;
  GrPdev* pdev = PathPdev(pso, &result, &done);
  if (done) return result;
  const GrMixUse use = GrForegroundUse(mixFill);
  if (use == GrMixUse::Nothing) return TRUE;
  if (!ppo || !plineattrs) return FALSE;
  DWORD strokeColour = GrMixColour(use);
  if (use == GrMixUse::Brush) {
    if (!pboStroke || !pboFill) return FALSE;
    if (pboFill->iSolidColor == kPatternColour || pboStroke->iSolidColor == kPatternColour)
      return FillThenStroke(pdev, pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill,
                            flOptions);
    strokeColour = pboStroke->iSolidColor;
  }
  GrPenState pen;
  int geometric = 0;
  if (!GrConvertLineAttrs(pdev, plineattrs, strokeColour, pxo, &pen, &geometric)) return FALSE;
  // Splitting helps here because the halves part ways: FillCore gives the long path to the engine,
  // while StrokeCore still sends a line that is not geometric as a record. A geometric line stays
  // in this sequence and ends in EngStrokeAndFillPath.
  if (!GrCanSendPath(pdev, ppo) && !geometric)
    return FillThenStroke(pdev, pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill,
                          flOptions);
  if (!GrSetPenState(pdev, &pen)) return FALSE;
  GrRealizedBrush* brush = BrushFor(pdev, pso, pboFill, pptlBrushOrg, use);
  if (!brush || !GrSetBrush(pdev, brush)) {
    EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return kDdiError;
  }
  GrFillState fill{};
  GrSetMix(pdev, mixFill, &fill, 1);
  const WORD mode = brush->kind == kGrBrushColour ? kGrBackgroundOpaque : fill.backgroundMode;
  if (!GrSetTransparency(pdev, static_cast<BYTE>(mode))) return FALSE;
  if (!GrSetRop(pdev, GrMapMixToRop(mixFill & 0xFF))) return FALSE;
  if (!ClipStep(pdev, pco, &result)) return result;
  fill.foregroundColour = brush->foregroundColour;
  fill.backgroundColour = brush->backgroundColour;
  // The foreground belongs to the fill brush here, so the stroke colour travels in the pen field
  // with its flag set; StrokeCore puts it in the foreground instead.
  fill.penColour = strokeColour;
  fill.penColourFlag = 1;
  fill.useKind = 3;
  fill.hostIcm = HostIcm(brush);
  if (!GrSetFill(pdev, &fill)) return FALSE;
  if (GrCanSendPath(pdev, ppo))
    return SendPath(pdev, ppo, flOptions == FP_WINDINGMODE ? kGrPathFillStrokeWinding : kGrPathFillStrokeAlternate);
  return EngStrokeAndFillPath(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions);
}
