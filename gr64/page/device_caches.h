// What the page hooks and a device reset ask of the drawing state: the
// page's graphics-state caches, the glyph cache and the colour-matching
// handles.
#pragma once

struct GrPdev;

// Forgets every graphics state sent (clip, pen, ROP, background, brush,
// fill, font), so that the page's first use of each sends it again.
void GrInvalidateStateCaches(GrPdev* pdev);
// Empties the device's glyph cache.
void GrClearGlyphCache(GrPdev* pdev);
// Hands the colour-matching transform and profile from `from` to `to`.
void GrCopyIcmHandles(GrPdev* to, GrPdev* from);
