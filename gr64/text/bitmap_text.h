// Bitmap text: how one string of glyph bitmaps goes to the printer.
//
//   uncached     one 0x57 record with its bitmap per glyph ("EUDC" faces,
//                mirrored transforms, fonts whose realization may not be
//                cached: iUniq 0)
//   per glyph    one 0x53 record per glyph, with its bitmap the first time
//                on the page and as a reference (flag 0x40) afterwards
//                (escapement or vertical text)
//   positioned   0x54 downloads of the glyphs not yet sent on the page,
//                then one 0x55 run of bitmap-corner steps (upright text)
//
// The modes take their glyphs from a source, so that the text hook feeds
// them from its STROBJ and FONTOBJ and tests from a list.
#pragma once

#include <cstdint>

#include "text/font_record.h"
#include "zplat/winddi.h"

struct GrPdev;

// One glyph of the string as the modes need it.
struct GrTextGlyph {
  POINTL position;        // the glyph's position on the device
  WCHAR character;        // the string's code unit (a glyph index for index strings)
  const GLYPHBITS* bits;  // the bitmap, NULL when the engine gives none; valid until the next fetch
};

// Where the glyphs come from. `fetch` may be asked for any index in any
// order (a failed download sends the string again from its start).
struct GrGlyphSource {
  // Fills `out` with glyph `index` (0-based over the string).
  // Result: 1, or 0 when the string cannot be enumerated (the call fails).
  int (*fetch)(void* self, ULONG index, GrTextGlyph* out);
  void* self;
  ULONG count;  // glyphs in the string
};

// One string of bitmap text.
struct GrBitmapText {
  GrGlyphSource source;
  RECTL background;     // the string's background rectangle (rclBkGround)
  POINTL ascentShift;   // ((ascent x sin escapement) >> 14, (ascent x cos escapement) >> 14),
                        // taken from each glyph's position in the glyph records
  BOOL mirrored;        // the font transform mirrors
  BOOL vertical;        // SO_VERTICAL
};

// Chooses the sending mode for one string and sends it.
//   pdev: in-out, the device (its stream and glyph cache); text: in, the
//   string; font: in, the font record (font identifier, names, escapement,
//   glyph-index kind).
// Result: 1, or 0 when a record could not be reserved, memory ran out
// beyond the fall-backs, or the string could not be enumerated.
int GrEmitBitmapText(GrPdev* pdev, const GrBitmapText* text, const GrFontRecord* font);

// One glyph record per glyph: 0x53 with the cache (`useCache`), 0x57
// without. Results as GrEmitBitmapText.
int GrEmitGlyphBitmaps(GrPdev* pdev, const GrBitmapText* text, const GrFontRecord* font, BOOL useCache);

// 0x54 downloads of the string's glyphs not in the cache, then its 0x55
// runs. A failed download clears the cache and sends the string uncached;
// steps that do not fit 16 bits send it per glyph.
// Results as GrEmitBitmapText (ERROR_NOT_ENOUGH_MEMORY when the run's
// entries cannot be had).
int GrEmitPositionedGlyphs(GrPdev* pdev, const GrBitmapText* text, const GrFontRecord* font);
