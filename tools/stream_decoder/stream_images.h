// The pixels a ZELT stream prints: image records decoded into grey or RGB
// rows, raster pages assembled from their bands, and PNG files of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stream_decoder.h"

namespace zelt::stream {

// An image record's rows as pixels: one byte of grey or three of red,
// green, blue per pixel, top row first, no padding.
struct Pixels {
  uint32_t width = 0;
  uint32_t height = 0;
  bool grey = true;
  std::vector<uint8_t> bytes;
};

// The image record `r` (`length` bytes, already checked by the decoder)
// decoded: its palette applied (a 1-, 4- or 8-bit image without palette is
// the grey ramp: 0 black, the top value white; grey-converted rows are
// grey). Grey unless a palette holds a colour that is not grey, or the rows
// are 24-bit. False with the reason when the rows do not fit the record.
bool decodeImage(const uint8_t* r, uint64_t length, Pixels* out, std::string* why);

// CRC-32 (the PNG and zip polynomial) of `n` bytes, continuing from `crc`.
uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0);

// A PNG file of the pixels: 8-bit grey or 8-bit RGB, no interlace, the
// rows deflated by zlib. Empty when zlib fails (out of memory).
std::vector<uint8_t> pngFile(const Pixels& px);

// One printed page: the index of its page-start record among the decoded
// items, its size, and the image records on it (item indexes).
struct PageImages {
  size_t pageStart = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool raster = false;  // an image carries the raster bit (a band)
  bool ended = false;   // its page-end record was decoded
  std::vector<size_t> images;
};
// The pages of a decoded stream (decoded with the records' bytes kept).
std::vector<PageImages> pagesOf(const Decoded& d);

// A raster page assembled: a white page of the page-start size, each band
// drawn at its destination (pixels outside the page dropped). Grey when
// every band is grey. False with the reason when a band cannot be decoded.
bool assemblePage(const Decoded& d, const PageImages& page, Pixels* out, std::string* why);

}  // namespace zelt::stream
