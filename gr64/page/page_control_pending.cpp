// Stand-in: pages without their PJL frames and page records until
// document and page control land. A page start opens the page and clears
// the page's state caches; sending the page flushes the command buffer.
#include "page/page_control.h"
#include "pdev/gr_pdev.h"

BOOL WINAPI DrvStartPage(SURFOBJ* pso) {
  GrPdev* pdev = GrCheckPdev(GrPdevOfSurface(pso));
  if (!pdev) return FALSE;
  pdev->stateFlags |= kGrPageOpen;
  pdev->pageStarted = 1;
  ++pdev->pageCount;
  GrResetDrawingState(pdev);
  return TRUE;
}

BOOL WINAPI DrvSendPage(SURFOBJ* pso) {
  GrPdev* pdev = GrCheckPdev(GrPdevOfSurface(pso));
  if (!pdev) return FALSE;
  pdev->stateFlags &= ~kGrPageOpen;
  const int flushed = GrFlushCommandBuffer(&pdev->stream);
  return flushed && !(pdev->stateFlags & kGrOutputFailed) ? TRUE : FALSE;
}
