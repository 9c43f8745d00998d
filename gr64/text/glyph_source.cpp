/*
 * Serves a string's glyphs by index: where each stands, its character and the font's bitmap for
 * it. Positions come from the string's own array when it has one, otherwise from engine batches,
 * of which only the latest is kept, so an index below that batch restarts the enumeration. The
 * source struct carries this state between calls. With a fixed advance, index 0 must be asked for
 * first, since positions are counted from it.
 */
#include "text/glyph_source.h"

#include "zplat/zplat.h"

namespace {

LONG clampLong(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(v);
}

// The GLYPHPOS of string index `index`, enumerating as far as needed.
const GLYPHPOS* positionOf(GrStrobjSource* s, ULONG index) {
  STROBJ* so = s->string;
  if (index >= so->cGlyphs) return nullptr;
  if (so->pgp) return &so->pgp[index];
  if (!s->started || index < s->batchStart) {
    // A second pass (a failed download re-sends the string) starts over.
    STROBJ_vEnumStart(so);
    s->batch = nullptr;
    s->batchStart = s->batchCount = 0;
    s->more = TRUE;
    s->started = TRUE;
  }
  // Steps over batches until one holds the index: with two batches of 10, index 12 ends with
  // batchStart 10 and entry 2.
  while (index >= s->batchStart + s->batchCount) {
    if (!s->more) return nullptr;
    ULONG count = 0;
    GLYPHPOS* gp = nullptr;
    // DDI_ERROR is not FALSE: read as "more" it would loop on bad data.
    BOOL r = STROBJ_bEnum(so, &count, &gp);
    if (static_cast<ULONG>(r) == DDI_ERROR || (count && !gp)) {
      s->more = FALSE;
      // With no count and no more batches, later calls at or past batchStart fail without asking
      // the engine again.
      s->batchCount = 0;
      return nullptr;
    }
    s->batchStart += s->batchCount;
    s->batchCount = count;
    s->batch = gp;
    s->more = r == TRUE;
    if (!count && !s->more) return nullptr;
  }
  return &s->batch[index - s->batchStart];
}

int fetch(void* self, ULONG index, GrTextGlyph* out) {
  auto* s = static_cast<GrStrobjSource*>(self);
  STROBJ* so = s->string;
  if (!so->pwszOrg) return 0;
  HGLYPH hg = 0;
  if (!GrStrobjPosition(s, index, &out->position, &hg)) return 0;
  out->character = so->pwszOrg[index];
  PVOID data = nullptr;
  // A missing bitmap leaves bits null but still returns 1; only a missing position or text fails
  // the fetch.
  out->bits = FONTOBJ_cGetGlyphs(s->font, FO_GLYPHBITS, 1, &hg, &data) == 1 && data
                  ? static_cast<GLYPHDATA*>(data)->gdf.pgb
                  : nullptr;
  return 1;
}

}  // namespace

int GrStrobjPosition(GrStrobjSource* s, ULONG index, POINTL* at, HGLYPH* hg) {
  STROBJ* so = s->string;
  const GLYPHPOS* gp = positionOf(s, index);
  if (!gp) return 0;
  if (index == 0) {
    s->first = gp->ptl;
    s->haveFirst = TRUE;
  }
  *at = gp->ptl;
  if (so->ulCharInc) {
    // Only the first position is valid: glyph i is i steps from it.
    if (!s->haveFirst) return 0;
    // Index 3 with ulCharInc 20 gives 60, or -60 when reversed; 64 bits keep the product exact
    // until clampLong.
    int64_t step = int64_t(index) * so->ulCharInc;
    if (so->flAccel & SO_REVERSED) step = -step;
    bool vertical = (so->flAccel & SO_VERTICAL) != 0 && !(so->flAccel & SO_HORIZONTAL);
    *at = s->first;
    if (vertical)
      at->y = clampLong(int64_t(at->y) + step);
    else
      at->x = clampLong(int64_t(at->x) + step);
  }
  *hg = gp->hg;
  return 1;
}

GrGlyphSource GrStrobjGlyphSource(GrStrobjSource* source, STROBJ* string, FONTOBJ* font) {
  *source = GrStrobjSource{string, font, nullptr, 0, 0, TRUE, FALSE, {0, 0}, FALSE};
  return GrGlyphSource{fetch, source, string ? string->cGlyphs : 0};
}
