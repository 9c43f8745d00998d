/*
 * Turns the image records of a decoded stream into pixels, pages and PNG bytes. pagesOf groups
 * record indices by page, assemblePage decodes those records through decodeImage and lays them on
 * a white page, and pngFile packs pixels into a PNG. Pages refer to records by index, so
 * assemblePage must get the same unchanged Decoded that pagesOf walked. Both work on the items'
 * kept bytes, so the stream has to be decoded with its records listed and their bytes kept.
 */
#include "stream_images.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "stream/le_bytes.h"
#include "stream/record_layout.h"
#include "zlib.h"

namespace zelt::stream {
namespace {

constexpr uint8_t kRasterBit = 0x04;  // byte +3 of an image: a band of a rendered page

// Pixels of a page or image are kept within a size a PNG can hold and the
// tool's memory allows.
constexpr uint64_t kMaxPixels = uint64_t(1) << 30;

// PNG stores its integers high byte first, unlike the little-endian records read here.
void putBe32(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x >> 24));
  v.push_back(uint8_t(x >> 16));
  v.push_back(uint8_t(x >> 8));
  v.push_back(uint8_t(x));
}

// The length counts the data alone, while the CRC covers the four type letters and the data, hence
// the start noted in `at` after the length.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  putBe32(out, static_cast<uint32_t>(data.size()));
  const size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBe32(out, crc32(&out[at], out.size() - at));
}

}  // namespace

// Built at compile time: a table made on first use would sit on the heap,
// and the allocation-fault tests count every live heap byte.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // The reflected CRC-32 polynomial that PNG and zlib use, taking the lowest bit first.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}();

// The inversion on entry and exit cancels between calls, so passing an earlier result as `crc`
// carries the sum on over the next bytes.
uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Checks head, format, pixel count and row extent before it touches `out`, so a false return
// leaves `out` as it was and sets `why`.
bool decodeImage(const uint8_t* r, uint64_t length, Pixels* out, std::string* why) {
  if (length < grImage::kPalette) {
    *why = "an image record of " + std::to_string(length) + " bytes has no whole head";
    return false;
  }
  const uint8_t format = r[grImage::kFormat];
  const uint32_t code = format & 0x0F;
  const int bits = code == 0 ? 1 : code == 1 ? 4 : code == 2 ? 8 : code == 4 ? 24 : 0;
  if (!bits) {
    *why = "image format code " + std::to_string(code) + " is none of 0, 1, 2 and 4";
    return false;
  }
  // Both are 32-bit values held in 64 bits, so their product below can't wrap before it meets the
  // limit.
  const uint64_t width = GrGet32(r + grImage::kSourceWidth);
  const uint64_t rows = GrGet32(r + grImage::kRows);
  const bool palette = !(format & grImage::kNoPalette) && bits <= 8;
  const uint64_t entries = palette ? (uint64_t(1) << bits) : 0;
  // Rows are padded to whole 4-byte units: 10 pixels at 1 bit take 4 bytes, 5 pixels at 24 bits
  // take 16 for 15 used.
  const uint64_t rowBytes = (width * bits + 31) / 32 * 4;
  const uint64_t rowsAt = grImage::kPalette + entries * 3;
  if (width * rows > kMaxPixels) {
    *why = "image of " + std::to_string(width) + " x " + std::to_string(rows) + " pixels is too large to draw";
    return false;
  }
  // The first test must come first: it keeps length - rowsAt from wrapping below zero.
  if (rowsAt > length || rowBytes * rows > length - rowsAt) {
    *why = std::to_string(rows) + " rows of " + std::to_string(rowBytes) + " bytes run past the record's " +
           std::to_string(length) + " bytes";
    return false;
  }
  // Entry colours as red, green, blue (the record holds blue, green, red).
  std::vector<uint8_t> pal(256 * 3);
  // Stays true when there is no palette, as the ramp built instead is grey.
  bool greyPalette = true;
  const uint32_t top = bits <= 8 ? (1u << bits) - 1 : 0;
  for (uint32_t i = 0; bits <= 8 && i <= top; ++i) {
    uint8_t* e = &pal[i * 3];
    if (palette) {
      const uint8_t* src = r + grImage::kPalette + 3 * i;
      e[0] = src[2];
      e[1] = src[1];
      e[2] = src[0];
      greyPalette = greyPalette && e[0] == e[1] && e[1] == e[2];
    } else {
      // An even ramp from black to white: at 4 bits the step is 17, so entry 5 becomes 85; at 1
      // bit the entries are 0 and 255.
      e[0] = e[1] = e[2] = static_cast<uint8_t>(i * 255 / top);
    }
  }
  out->width = static_cast<uint32_t>(width);
  out->height = static_cast<uint32_t>(rows);
  // A 24-bit image counts as colour even if all its pixels happen to be grey.
  out->grey = bits <= 8 && greyPalette;
  const int channels = out->grey ? 1 : 3;
  out->bytes.assign(width * rows * channels, 0);
  for (uint64_t y = 0; y < rows; ++y) {
    const uint8_t* row = r + rowsAt + y * rowBytes;
    uint8_t* dst = &out->bytes[y * width * channels];
    for (uint64_t x = 0; x < width; ++x) {
      if (bits == 24) {
        dst[3 * x] = row[3 * x + 2];
        dst[3 * x + 1] = row[3 * x + 1];
        dst[3 * x + 2] = row[3 * x];
        continue;
      }
      uint32_t v;
      if (bits == 8) {
        v = row[x];
      } else if (bits == 4) {
        // The left pixel of each pair sits in the high four bits.
        v = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
      } else {
        // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
        v = (row[x / 8] >> (7 - x % 8)) & 1;
      }
      if (channels == 1) {
        // One channel is enough here, since a grey palette has equal red, green and blue.
        dst[x] = pal[v * 3];
      } else {
        std::memcpy(dst + 3 * x, &pal[v * 3], 3);
      }
    }
  }
  return true;
}

// Expects `bytes` to hold width * height pixels of one or three channels, as `grey` says. Returns
// an empty vector if compression fails.
std::vector<uint8_t> pngFile(const Pixels& px) {
  static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> out(kSignature, kSignature + 8);
  std::vector<uint8_t> ihdr;
  putBe32(ihdr, px.width);
  putBe32(ihdr, px.height);
  ihdr.push_back(8);                // bit depth
  ihdr.push_back(px.grey ? 0 : 2);  // grey or RGB
  ihdr.push_back(0);                // deflate
  ihdr.push_back(0);                // adaptive filters (each row: none)
  ihdr.push_back(0);                // no interlace
  chunk(out, "IHDR", ihdr);
  // The filtered rows: a 0 (no filter) before each row.
  const size_t rowBytes = size_t(px.width) * (px.grey ? 1 : 3);
  std::vector<uint8_t> raw;
  raw.reserve((rowBytes + 1) * px.height);
  for (uint32_t y = 0; y < px.height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), px.bytes.begin() + long(y * rowBytes), px.bytes.begin() + long((y + 1) * rowBytes));
  }
  // Deflated at zlib's default level: a page is mostly white, so a raster
  // page of tens of megabytes of rows shrinks to a few hundred kilobytes.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> z(size);
  // `size` goes in as the buffer's capacity and comes back as the compressed length, which the
  // resize then trims to.
  if (compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK) return {};
  z.resize(size);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

// Walks the items in order, opening a page at each start record and adding images to the latest
// one. Images before the first page start are dropped, as are start and image records with too few
// bytes.
std::vector<PageImages> pagesOf(const Decoded& d) {
  std::vector<PageImages> pages;
  for (size_t i = 0; i < d.items.size(); ++i) {
    const Item& it = d.items[i];
    if (it.kind != Item::kRecord) continue;
    if (it.type == grr::kPageStartRec && it.bytes.size() >= 16) {
      PageImages p;
      p.pageStart = i;
      p.width = GrGet32(it.bytes.data() + grState::kPageWidth);
      p.height = GrGet32(it.bytes.data() + grState::kPageHeight);
      pages.push_back(p);
    } else if (it.type == grr::kImage && !pages.empty() && it.bytes.size() >= grImage::kPalette) {
      pages.back().images.push_back(i);
      // One image with the bit set marks the whole page as raster.
      if (it.bytes[grImage::kFormatMid] & kRasterBit) pages.back().raster = true;
    } else if (it.type == grr::kPageEndRec && !pages.empty()) {
      pages.back().ended = true;
    }
  }
  return pages;
}

bool assemblePage(const Decoded& d, const PageImages& page, Pixels* out, std::string* why) {
  if (uint64_t(page.width) * page.height > kMaxPixels) {
    *why = "page of " + std::to_string(page.width) + " x " + std::to_string(page.height) + " is too large to draw";
    return false;
  }
  // All images are decoded before the page is allocated, because one colour image makes the whole
  // page three channels.
  std::vector<Pixels> bands;
  bool grey = true;
  for (size_t index : page.images) {
    Pixels px;
    const Item& it = d.items[index];
    if (!decodeImage(it.bytes.data(), it.bytes.size(), &px, why)) {
      *why = "image at offset " + std::to_string(it.offset) + ": " + *why;
      return false;
    }
    grey = grey && px.grey;
    bands.push_back(std::move(px));
  }
  out->width = page.width;
  out->height = page.height;
  out->grey = grey;
  const int channels = grey ? 1 : 3;
  // White in either layout, so whatever no image covers stays blank paper.
  out->bytes.assign(uint64_t(page.width) * page.height * channels, 0xFF);
  for (size_t k = 0; k < bands.size(); ++k) {
    const Pixels& b = bands[k];
    const uint8_t* r = d.items[page.images[k]].bytes.data();
    // Widened to 64 bits so that the differences and negations of 32-bit coordinates below can't
    // overflow.
    const int64_t left = GrGetI32(r + grImage::kLeft), top = GrGetI32(r + grImage::kTop);
    const int64_t sx = GrGetI32(r + grImage::kSourceX), sy = GrGetI32(r + grImage::kSourceY);
    const int64_t w = int64_t(GrGetI32(r + grImage::kRight)) - left;
    const int64_t h = int64_t(GrGetI32(r + grImage::kBottom)) - top;
    // Bands are drawn pixel for pixel, within the page and the band.
    const int64_t x0 = std::max<int64_t>({0, -left, -sx}), y0 = std::max<int64_t>({0, -top, -sy});
    // With a page 100 wide, left -10, right 50, source x 0 and a band 60 wide, x runs from 10 to
    // 59 and fills page columns 0 to 49. If nothing overlaps, the end is not above the start and
    // the loop draws nothing.
    const int64_t x1 = std::min<int64_t>({w, int64_t(page.width) - left, int64_t(b.width) - sx});
    const int64_t y1 = std::min<int64_t>({h, int64_t(page.height) - top, int64_t(b.height) - sy});
    for (int64_t y = y0; y < y1; ++y) {
      for (int64_t x = x0; x < x1; ++x) {
        // Images are drawn in record order, so a later one overwrites an earlier one where they
        // overlap.
        uint8_t* dst = &out->bytes[(uint64_t(top + y) * page.width + uint64_t(left + x)) * channels];
        const uint8_t* src = &b.bytes[(uint64_t(sy + y) * b.width + uint64_t(sx + x)) * (b.grey ? 1 : 3)];
        if (channels == 1) {
          dst[0] = src[0];
        } else if (b.grey) {
          dst[0] = dst[1] = dst[2] = src[0];
        } else {
          std::memcpy(dst, src, 3);
        }
      }
    }
  }
  return true;
}

}  // namespace zelt::stream
