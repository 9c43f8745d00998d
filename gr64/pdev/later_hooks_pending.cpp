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

PIFIMETRICS WINAPI DrvQueryFont(DHPDEV dhpdev, ULONG_PTR, ULONG, ULONG_PTR*) {
  return NotYet(dhpdev, static_cast<PIFIMETRICS>(nullptr));
}
LONG WINAPI DrvQueryFontData(DHPDEV dhpdev, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, PVOID, ULONG) {
  return NotYet(dhpdev, LONG{-1});  // FD_ERROR
}
PVOID WINAPI DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG, ULONG, ULONG_PTR*) {
  return NotYet(dhpdev, static_cast<PVOID>(nullptr));
}
BOOL WINAPI DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ*, ULONG, HGLYPH*, PVOID, ULONG) {
  return NotYet(dhpdev, FALSE);
}
BOOL WINAPI DrvTextOut(SURFOBJ* pso, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                       MIX) {
  return NotYet(GrPdevOfSurface(pso), FALSE);
}
