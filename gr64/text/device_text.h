// Text the printer draws itself: device text (kind 2: the characters in a
// font the printer holds, as one glyph run or one positioned character per
// glyph) and glyph outlines (kind 4: each glyph's outline path in a
// positioned-character record).
#pragma once

#include <cstdint>

#include "text/font_record.h"
#include "zplat/winddi.h"

struct GrPdev;

// Sends `string` as device text: one 0x52 run with a single advance for
// fixed-advance default placement, one 0x52 run with an advance per glyph
// for upright horizontal or vertical text on one line, else one 0x51 per
// glyph (GrEmitPositionedChars). Advances that do not fit 16 bits send the
// string per glyph; more than 65,535 glyphs go out as consecutive runs,
// each starting at its own first glyph. An empty string sends nothing.
//   pdev: in-out; font: in, the FONTOBJ; string: in; metrics: in (em sizes,
//   ascent); record: in, the font record (escapement).
// Result: 1, or 0 when a record cannot be reserved, the position array
// cannot be had (ERROR_NOT_ENOUGH_MEMORY) or the string cannot be
// enumerated.
int GrEmitDeviceText(GrPdev* pdev, FONTOBJ* font, STROBJ* string, const GrTextMetrics* metrics,
                     const GrFontRecord* record);

// One 0x51 record per glyph at its position moved up by the ascent along
// the escapement, bounds one em square from there.
//   positions: in, one per glyph, or NULL to take them from the string.
// Result as GrEmitDeviceText.
int GrEmitPositionedChars(GrPdev* pdev, STROBJ* string, const GrTextMetrics* metrics, const GrFontRecord* record,
                          const POINTL* positions);

// Sends each glyph's outline (FONTOBJ_cGetGlyphs with FO_PATHOBJ) in a 0x51
// record, bounds from the outline's bounds at the glyph's position and
// points relative to the bounds' top-left corner. A glyph without points
// sends nothing.
// Result: 1, or 0 when an outline cannot be had or does not hold together,
// memory runs out, or a record cannot be reserved.
int GrEmitGlyphOutlines(GrPdev* pdev, FONTOBJ* font, STROBJ* string);

// Writes `path` in the outline layout: u32 value count (3 per figure, 3 per
// line, 7 per Bezier, 1 more for several figures), then per figure u32
// segment count, start point and segments ({u32 0, x, y} or {u32 1, x1, y1,
// x2, y2, x3, y3}), every point moved by (dx, dy) (28.4).
//   buffer: out, `capacity` bytes, or NULL to measure; closed: out, 1 when a
//   figure is closed.
// Result: the byte length (0 for a path without points), or -1 when the
// path does not hold together or would pass `capacity`; nothing is written
// at or past buffer + capacity.
int64_t GrBuildGlyphOutline(PATHOBJ* path, int* closed, BYTE* buffer, uint64_t capacity, int64_t dx, int64_t dy);
