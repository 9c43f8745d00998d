// Stand-in: no font is cached yet, so the page start resets the drawing
// state alone; no glyph is cached yet, so there is nothing to empty.
#include "page/device_caches.h"
#include "pdev/gr_pdev.h"

void GrInvalidateStateCaches(GrPdev* pdev) { GrResetDrawingState(pdev); }

void GrClearGlyphCache(GrPdev* pdev) { (void)pdev; }
