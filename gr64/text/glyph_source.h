// The bitmap-text modes' glyph source over the engine's objects: the
// string's STROBJ (positions, in batches when pgp is NULL) and the font's
// FONTOBJ (bitmaps through FONTOBJ_cGetGlyphs).
#pragma once

#include "text/bitmap_text.h"

struct GrStrobjSource {
  STROBJ* string;
  FONTOBJ* font;
  GLYPHPOS* batch;     // the current STROBJ_bEnum batch
  ULONG batchStart;    // the string index of its first glyph
  ULONG batchCount;
  BOOL more;           // STROBJ_bEnum said more batches follow
  BOOL started;
  POINTL first;        // the string's first glyph position
  BOOL haveFirst;      // `first` was read
};

// Prepares `source` over `string` and `font` and gives the glyph source the
// modes take (count: cGlyphs).
//
// Positions: with a fixed advance (ulCharInc not 0) only the first glyph's
// position is valid, so glyph i stands at the string's first glyph plus
// i x ulCharInc (i counted over the whole string), along y for vertical
// strings and backwards for SO_REVERSED; otherwise each glyph's own.
// A fetch fails (the call ends FALSE) when STROBJ_bEnum answers DDI_ERROR
// or ends early, or pwszOrg is missing. A glyph the font cannot render has
// no bitmap and is skipped by the modes.
GrGlyphSource GrStrobjGlyphSource(GrStrobjSource* source, STROBJ* string, FONTOBJ* font);

// The position of string index `index` under the rules above, and its glyph
// handle, without asking the font for the glyph (`source` prepared by
// GrStrobjGlyphSource). Result: 1, or 0 when the string cannot be
// enumerated that far.
int GrStrobjPosition(GrStrobjSource* source, ULONG index, POINTL* at, HGLYPH* hg);
