// The platform's own small scanline filler for glyph outlines: what turns
// the synthetic font's figures (and any provider's outline) into GLYPHBITS
// rows, in integers only, so its bytes are the same on every machine.
#pragma once

#include "zplat/font_host.h"

namespace zplat::font {

// Fills `outline` (nonzero winding; a pixel is ink when its centre is
// inside) into `out`, cropped to the ink. No ink gives the 1 x 1 blank
// bitmap at (0, 0). Beziers are flattened by halving.
void fillOutline(const Outline& outline, GlyphBitmap* out);

// Rounds v / 2^shift to the nearest integer, halves away from zero. Inline:
// every glyph position of a string takes two.
inline int64_t roundShift(int64_t v, int shift) {
  const int64_t half = int64_t(1) << (shift - 1);
  return v >= 0 ? (v + half) >> shift : -((-v + half) >> shift);
}

}  // namespace zplat::font
