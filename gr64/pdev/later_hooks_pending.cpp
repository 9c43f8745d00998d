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

BOOL WINAPI DrvTextOut(SURFOBJ* pso, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                       MIX) {
  return NotYet(GrPdevOfSurface(pso), FALSE);
}
