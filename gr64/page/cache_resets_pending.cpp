// Stand-in: no font is cached yet, so the page start resets the drawing
// state alone.
#include "page/device_caches.h"
#include "pdev/gr_pdev.h"
#include "text/glyph_cache.h"

void GrInvalidateStateCaches(GrPdev* pdev) { GrResetDrawingState(pdev); }

void GrClearGlyphCache(GrPdev* pdev) { GrGlyphCacheClear(pdev); }
