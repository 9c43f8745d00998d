// What a page start forgets: every graphics state and the font sent, so
// that the page's first use of each sends it again.
#include "page/device_caches.h"
#include "pdev/gr_pdev.h"
#include "text/font_record.h"
#include "text/glyph_cache.h"

void GrInvalidateStateCaches(GrPdev* pdev) {
  GrResetDrawingState(pdev);
  GrInvalidateFontCache(pdev);
}

void GrClearGlyphCache(GrPdev* pdev) { GrGlyphCacheClear(pdev); }
