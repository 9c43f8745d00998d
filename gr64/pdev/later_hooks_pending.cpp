// Stand-ins: the hooks of later work check their device record as every
// hook does and then fail (ERROR_NOT_SUPPORTED), so that the engine falls
// back or the job stops rather than printing a page with parts missing.
#include "pdev/gr_pdev.h"
#include "pdev/later_hooks.h"

namespace {

// The failure after a good record; a bad record has its error set already.
template <class T>
T NotYet(void* pdev, T failure) {
  if (GrCheckPdev(pdev)) EngSetLastError(ERROR_NOT_SUPPORTED);
  return failure;
}

}  // namespace

BOOL WINAPI DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*,
                      POINTL*, ROP4) {
  return NotYet(GrPdevOfSurface(psoTrg), FALSE);
}
BOOL WINAPI DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                          RECTL*, RECTL*, POINTL*, ULONG) {
  return NotYet(GrPdevOfSurface(psoDest), FALSE);
}
BOOL WINAPI DrvStrokePath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX) {
  return NotYet(GrPdevOfSurface(pso), FALSE);
}
BOOL WINAPI DrvFillPath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
  return NotYet(GrPdevOfSurface(pso), FALSE);
}
BOOL WINAPI DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*,
                                 POINTL*, MIX, FLONG) {
  return NotYet(GrPdevOfSurface(pso), FALSE);
}
BOOL WINAPI DrvRealizeBrush(BRUSHOBJ*, SURFOBJ* psoTarget, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
  return NotYet(GrPdevOfSurface(psoTarget), FALSE);
}
ULONG WINAPI DrvDitherColor(DHPDEV dhpdev, ULONG, ULONG, ULONG*) { return NotYet(dhpdev, ULONG{0}); }
BOOL WINAPI DrvCopyBits(SURFOBJ* psoDest, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
  return NotYet(GrPdevOfSurface(psoDest), FALSE);
}
PIFIMETRICS WINAPI DrvQueryFont(DHPDEV dhpdev, ULONG_PTR, ULONG, ULONG_PTR*) {
  return NotYet(dhpdev, static_cast<PIFIMETRICS>(nullptr));
}
LONG WINAPI DrvQueryFontData(DHPDEV dhpdev, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, PVOID, ULONG) {
  return NotYet(dhpdev, LONG{-1});  // FD_ERROR
}
PVOID WINAPI DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG, ULONG, ULONG_PTR*) {
  return NotYet(dhpdev, static_cast<PVOID>(nullptr));
}
HANDLE WINAPI DrvIcmCreateColorTransform(DHPDEV dhpdev, LPLOGCOLORSPACEW, PVOID, ULONG, PVOID, ULONG, PVOID, ULONG,
                                         DWORD) {
  return NotYet(dhpdev, static_cast<HANDLE>(nullptr));
}
BOOL WINAPI DrvIcmDeleteColorTransform(DHPDEV dhpdev, HANDLE) { return NotYet(dhpdev, FALSE); }
BOOL WINAPI DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                             RECTL*, RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD) {
  return NotYet(GrPdevOfSurface(psoDest), FALSE);
}
BOOL WINAPI DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ*, ULONG, HGLYPH*, PVOID, ULONG) {
  return NotYet(dhpdev, FALSE);
}
BOOL WINAPI DrvTextOut(SURFOBJ* pso, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                       MIX) {
  return NotYet(GrPdevOfSurface(pso), FALSE);
}
