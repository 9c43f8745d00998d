// Draws a printed page of a ZELT stream into pixels, as the printer would:
// the page's records read back through the stream decoder and played, in
// order, onto a white page. Vector pages draw their state, path, rectangle,
// span, image and text records; raster pages assemble their bands.
//
// The page is drawn at its own resolution, band by band, through the
// platform engine's painters (paths, clips, brushes, blits), and each
// output pixel is the average of the page pixels it covers, so a page at
// 100 dpi keeps its thin lines as grey rather than dropping them.
//
// Device-font text is drawn with the faces the platform's providers open:
// the face the font record names when it is the platform's synthetic font,
// else DejaVu (Sans, Serif or Sans Mono by the name and the pitch) through
// the FreeType provider when it is registered, else the synthetic font;
// a character none of them has is drawn as a box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stream_decoder.h"
#include "stream_images.h"

namespace zelt::render {

struct Options {
  uint32_t dpi = 100;  // output pixels per inch; at most the page's own
  // Page pixels (width x height at the page's resolution) the renderer takes
  // on; a larger page is refused.
  uint64_t maxPagePixels = uint64_t(1) << 31;
};

// What was drawn besides the pixels.
struct Report {
  uint32_t pageDpi = 0;      // the page's resolution across
  bool raster = false;       // a raster page (its bands assembled)
  size_t records = 0;        // records played
  size_t skipped = 0;        // records drawn as nothing (bad sizes, unknown references)
  std::string firstSkipped;  // "offset N: reason" of the first of them
  std::string fonts;         // the faces device text was drawn with, "name=face" comma separated
};

// Averages the pixels of a page into pixels at a lower resolution: each
// output pixel the mean of the page pixels it covers. Rows may be added band
// by band, in any order, each once.
class Reducer {
 public:
  // A page of `width` x `height` pixels at `dpiX` x `dpiY`, reduced to `dpi`
  // (at most either).
  Reducer(uint32_t width, uint32_t height, uint32_t dpiX, uint32_t dpiY, uint32_t dpi);
  // Row `pageY`: `width` pixels of 1 byte (grey) or 3 (red, green, blue; or
  // blue, green, red when `bgr`, as 24-bit engine bitmaps hold them).
  void addRow(uint32_t pageY, const uint8_t* pixels, int bytesPerPixel, bool bgr);
  // The averaged pixels, RGB.
  stream::Pixels result() const;

 private:
  uint32_t width_ = 0, height_ = 0, dpiY_ = 0, dpi_ = 0;
  std::vector<uint32_t> column_;     // page x -> output x
  std::vector<uint32_t> columnsOf_;  // output x -> page columns it covers
  std::vector<uint64_t> sums_;       // red, green, blue per output pixel
  std::vector<uint32_t> counts_;
  std::vector<uint32_t> whiteRows_;  // output row -> white page rows added to it
};

// Draws page `page` (0-based) of `d` (decoded with the records' bytes
// kept) into `out` as RGB at `options.dpi`. False with the reason when the
// page does not exist, did not end in the stream, or is too large, or the
// dpi is above the page's own.
bool renderPage(const stream::Decoded& d, size_t page, const Options& options, stream::Pixels* out, Report* report,
                std::string* why);

}  // namespace zelt::render
