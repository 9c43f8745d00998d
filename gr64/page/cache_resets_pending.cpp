// Stand-in: the state caches kept today are the last-sent ROP and
// background and the clip cache; no glyph is cached yet, so there is
// nothing to empty.
#include "page/device_caches.h"
#include "pdev/gr_pdev.h"

void GrInvalidateStateCaches(GrPdev* pdev) {
  pdev->sent.valid = 0;
  if (pdev->clipCache) pdev->clipCache->valid = 0;
}

void GrClearGlyphCache(GrPdev* pdev) { (void)pdev; }
