// The glyph records of a stream as `zeltctl stream show` lists them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stream_decoder.h"

// One glyph bitmap of a 0x53, 0x54 or 0x57 record.
struct GlyphBitmapView {
  uint16_t character = 0;
  int32_t left = 0, top = 0;  // the bitmap corner on the page (0x53 / 0x57)
  int32_t width = 0, height = 0;
  bool reference = false;     // a cache reference: no bitmap follows
  bool decoded = false;
  uint64_t raw = 0;           // the rows' bytes
  uint64_t sent = 0;          // the bitmap's bytes in the record, padding included
  std::vector<uint8_t> rows;  // (width + 7) / 8 bytes each, top row first
};

// Reads the bitmap of a glyph record (its bytes kept by the decoder).
// Result: true for a glyph record whose bitmap decoded or that is a
// reference; false for another record, or with `why` set when the bitmap
// cannot be read (the sizes are still filled in).
bool glyphBitmapOf(const zelt::stream::Item& item, GlyphBitmapView* out, std::string* why);

// The bitmap in '#' (set) and '.' (clear), one line per row, indented.
void printGlyphPicture(const GlyphBitmapView& glyph);

// One page's glyph figures.
struct GlyphTally {
  uint64_t downloads = 0, references = 0, bitmaps = 0, raw = 0, sent = 0;
  void add(const zelt::stream::Item& item);
  bool any() const { return downloads || references || bitmaps; }
  // "page N glyphs: downloads=D references=R bitmaps=B raw=X sent=Y"
  std::string line(int page) const;
};

// Writes DIR/page-N-glyphs.png for each page with bitmap glyphs: the
// glyphs in black at their corners on white, cropped to their bounding box
// (0x53 and 0x57 bitmaps, 0x54 downloads placed by 0x55 runs, references
// resolved by the last font select and the character). `lines` receives per
// page "page N glyph picture png=FILE at=LEFT,TOP", or "" for a page
// without glyphs.
// Result: true, or false with the first reason (a picture too large, a
// file that cannot be written); the other pages are still written.
bool writeGlyphPictures(const zelt::stream::Decoded& d, const std::string& dir, std::vector<std::string>* lines,
                        std::string* why);
