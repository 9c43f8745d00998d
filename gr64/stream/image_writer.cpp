// The image record: the head with the palette, then the rows, written in
// chunks of at most 1 MB so that a large image never needs one block of its
// own size and a flush may fall between chunks; or row by row when even a
// chunk cannot be had; or whole, as the device asks.
//
// Every writer reads the caller's rows from the top row by its own stride,
// never assuming contiguous rows, and every writer sets 0x20 whenever no
// palette follows.
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <tmmintrin.h>
#define GR_GREY_SSSE3 1
#endif

#include "stream/gr_stream.h"
#include "stream/le_bytes.h"
#include "stream/record_layout.h"

namespace {

// What the writer sends for one image.
struct ImageShape {
  uint32_t bitsPerPixel = 0;
  uint64_t sourceRowBytes = 0;  // one row of the caller's bitmap
  uint64_t rowBytes = 0;        // one row as sent
  uint32_t paletteBytes = 0;
  uint32_t headBytes = 0;       // the head's reservation
  uint64_t length = 0;          // the whole record
  BYTE format = 0;
  bool grey = false;
  bool shifted = false;  // 1-bit rows after a 6-byte palette start 2 bytes early
};

uint32_t bitsOf(uint32_t code) {
  switch (code) {
    case 0: return 1;
    case 1: return 4;
    case 2: return 8;
    case 4: return 24;
    default: return 0;
  }
}

uint32_t paletteOf(uint32_t code) {
  switch (code) {
    case 0: return 6;
    case 1: return 48;
    case 2: return 768;
    default: return 0;
  }
}

uint64_t rowBytesOf(uint64_t width, uint32_t bits) { return (width * bits + 31) / 32 * 4; }

// False when the image cannot be sent: an unknown format, no row bytes, or
// a length beyond the record's field.
bool shapeOf(const GrImageDesc& d, bool grey, ImageShape* s) {
  uint32_t code = d.formatWord & 0x0F;
  s->bitsPerPixel = bitsOf(code);
  s->sourceRowBytes = rowBytesOf(d.sourceWidth, s->bitsPerPixel);
  s->grey = grey;
  s->format = static_cast<BYTE>(d.formatWord);
  if (grey) {
    s->format = static_cast<BYTE>((s->format & 0xF0) | grImage::kGrey | 2);
    s->rowBytes = rowBytesOf(d.sourceWidth, 8);
  } else {
    s->rowBytes = s->sourceRowBytes;
    s->paletteBytes = d.palette ? paletteOf(code) : 0;
  }
  if (s->paletteBytes == 0) s->format |= grImage::kNoPalette;
  s->shifted = code == 0 && s->paletteBytes == 6;
  s->headBytes = grImage::HeadBytes(s->paletteBytes);
  s->length = (s->headBytes + s->rowBytes * d.rowCount + 3) & ~uint64_t(3);
  return s->bitsPerPixel != 0 && s->length <= UINT32_MAX;
}

// The grey rule reads the caller's format word as given: exactly the 24-bit
// code, nothing else set.
bool greyOf(const GrImageDesc& d, const GrStreamDeviceFacts& facts) {
  return d.formatWord == 4 && facts.greyImages;
}

void fillHead(BYTE* r, const ImageShape& s, const GrImageDesc& d, bool raster) {
  std::memset(r, 0, s.headBytes);
  r[grr::kOp] = grr::kImage;
  r[grImage::kFormatHigh] = static_cast<BYTE>(d.formatWord >> 16);
  r[grImage::kFormat] = s.format;
  r[grImage::kFormatMid] = static_cast<BYTE>((d.formatWord >> 8) | (raster ? 0x04 : 0));
  GrPut32(r + grr::kLength32, static_cast<uint32_t>(s.length));
  GrPut32(r + grImage::kLeft, static_cast<uint32_t>(d.left));
  GrPut32(r + grImage::kTop, static_cast<uint32_t>(d.top));
  // Sums of 32-bit fields wrap as the printer's 32-bit fields would.
  GrPut32(r + grImage::kRight, static_cast<uint32_t>(d.left) + static_cast<uint32_t>(d.width));
  GrPut32(r + grImage::kBottom, static_cast<uint32_t>(d.top) + static_cast<uint32_t>(d.height));
  GrPut32(r + grImage::kSourceX, static_cast<uint32_t>(d.sourceX));
  GrPut32(r + grImage::kSourceY, static_cast<uint32_t>(d.sourceY));
  GrPut32(r + grImage::kSourceWidth, d.sourceWidth);
  GrPut32(r + grImage::kRows, d.rowCount);
  GrPut32(r + grImage::kOriginX, static_cast<uint32_t>(d.left));
  GrPut32(r + grImage::kOriginY, static_cast<uint32_t>(d.top));
  GrPut32(r + grImage::kWidth, static_cast<uint32_t>(d.width));
  GrPut32(r + grImage::kHeight, static_cast<uint32_t>(d.height));
  if (s.paletteBytes) std::memcpy(r + grImage::kPalette, d.palette, s.paletteBytes);
}

const BYTE* rowAt(const GrImageDesc& d, uint64_t index) {
  return d.bits + static_cast<int64_t>(index) * d.stride;
}

// The three weighted components of every byte value, so that a grey pixel
// costs three loads and two adds.
struct GreyTables {
  uint32_t red[256], green[256], blue[256];
  GreyTables() {
    for (uint32_t v = 0; v < 256; ++v) {
      red[v] = v * 306u;
      green[v] = v * 601u;
      blue[v] = v * 117u;
    }
  }
};
const GreyTables kGrey;

// Pixels [from, width) of a row, one at a time.
void greyPixels(BYTE* out, const BYTE* in, uint32_t from, uint32_t width) {
  in += uint64_t{from} * 3;
  for (uint32_t x = from; x < width; ++x, in += 3)
    out[x] = static_cast<BYTE>((kGrey.blue[in[0]] + kGrey.green[in[1]] + kGrey.red[in[2]]) >> 10);
}

#ifdef GR_GREY_SSSE3
// Sixteen pixels a step: each 16-byte load holds four whole pixels, which
// one shuffle spreads into (blue, green) word pairs and another into red
// doublewords; two multiply-adds give the same sums as the tables, so the
// bytes are identical. Loads read 4 bytes past their 12, so the last
// pixels of the row go one at a time and no load passes the row's end.
__attribute__((target("ssse3"))) uint32_t greyPixelsSsse3(BYTE* out, const BYTE* in, uint32_t width) {
  const __m128i blueGreen = _mm_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
  const __m128i red = _mm_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
  const __m128i blueGreenWeights = _mm_setr_epi16(117, 601, 117, 601, 117, 601, 117, 601);
  const __m128i redWeights = _mm_setr_epi16(306, 0, 306, 0, 306, 0, 306, 0);
  uint32_t x = 0;
  for (; x + 18 <= width; x += 16) {
    __m128i grey[4];
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * (uint64_t{x} + 4 * k)));
      const __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi8(v, blueGreen), blueGreenWeights),
                                        _mm_madd_epi16(_mm_shuffle_epi8(v, red), redWeights));
      grey[k] = _mm_srli_epi32(sum, 10);
    }
    const __m128i words = _mm_packs_epi32(grey[0], grey[1]), words2 = _mm_packs_epi32(grey[2], grey[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(words, words2));
  }
  return x;
}

// Asked once; the library may be loaded before the runtime looked.
const bool kHasSsse3 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

void greyRow(BYTE* out, const BYTE* in, uint32_t width, uint64_t outBytes) {
  uint32_t done = 0;
#ifdef GR_GREY_SSSE3
  if (kHasSsse3) done = greyPixelsSsse3(out, in, width);
#endif
  greyPixels(out, in, done, width);
  std::memset(out + width, 0, static_cast<size_t>(outBytes - width));
}

// Row `row` as sent, at `out` (rowBytes bytes). In the shifted form a row's
// slot holds its bytes from the third on and the next row's first two.
void putRow(BYTE* out, const ImageShape& s, const GrImageDesc& d, uint64_t row) {
  if (d.readRow) {
    d.readRow(d.readContext, row, out);
    return;
  }
  const BYTE* in = rowAt(d, row);
  if (s.grey) {
    greyRow(out, in, d.sourceWidth, s.rowBytes);
  } else if (s.shifted) {
    std::memcpy(out, in + 2, static_cast<size_t>(s.rowBytes - 2));
    if (row + 1 < d.rowCount)
      std::memcpy(out + s.rowBytes - 2, rowAt(d, row + 1), 2);
    else
      std::memset(out + s.rowBytes - 2, 0, 2);
  } else {
    std::memcpy(out, in, static_cast<size_t>(s.rowBytes));
  }
}

// The head of the chunked and row writers, with the first row's first two
// bytes at its end in the shifted form.
BYTE* reserveHead(GrOutputStream* stream, const ImageShape& s, const GrImageDesc& d, bool raster) {
  BYTE* head = GrReserveRecord(stream, s.headBytes);
  if (!head) return nullptr;
  fillHead(head, s, d, raster);
  if (s.shifted && d.rowCount && d.bits) std::memcpy(head + s.headBytes - 2, d.bits, 2);
  return head;
}

}  // namespace

uint64_t GrImageRecordLength(const GrOutputStream* stream, const GrImageDesc* d) {
  GrStreamDeviceFacts facts;
  GrPdevStreamFacts(stream->owner, &facts);
  ImageShape s;
  if (!shapeOf(*d, !facts.plainImages && greyOf(*d, facts), &s) || s.rowBytes == 0) return 0;
  return s.length;
}

GrDrawRecord* GrEmitImageDesc(GrOutputStream* stream, const GrImageDesc* image) {
  const GrImageDesc& d = *image;
  GrStreamDeviceFacts facts;
  GrPdevStreamFacts(stream->owner, &facts);
  if (facts.plainImages) return GrEmitImagePlainDesc(stream, image);
  ImageShape s;
  if (!shapeOf(d, greyOf(d, facts), &s)) return nullptr;
  if (s.sourceRowBytes == 0) return nullptr;
  if (d.rowCount && !d.bits && !d.readRow) return nullptr;

  GrRecordMark mark = GrMarkRecord(stream);
  BYTE* head = reserveHead(stream, s, d, facts.rasterMode);
  if (!head) return nullptr;
  uint64_t perChunk = kGrImageChunkBytes / s.rowBytes;
  if (perChunk == 0) perChunk = 1;
  for (uint64_t row = 0; row < d.rowCount;) {
    uint64_t rows = d.rowCount - row < perChunk ? d.rowCount - row : perChunk;
    BYTE* out = GrReserveRecord(stream, static_cast<uint32_t>(rows * s.rowBytes));
    if (!out) {
      GrAbandonRecord(stream, &mark);
      return nullptr;
    }
    for (uint64_t end = row + rows; row < end; ++row, out += s.rowBytes) putRow(out, s, d, row);
  }
  return head;
}

GrDrawRecord* GrEmitImageRows(GrOutputStream* stream, const GrImageDesc* image) {
  const GrImageDesc& d = *image;
  GrStreamDeviceFacts facts;
  GrPdevStreamFacts(stream->owner, &facts);
  // The plain-or-grey choice of the chunked writer, so that both give the
  // same bytes.
  const bool grey = !facts.plainImages && greyOf(d, facts);
  ImageShape s;
  if (!shapeOf(d, grey, &s)) return nullptr;
  if (s.sourceRowBytes == 0) return nullptr;
  if (d.rowCount && !d.bits && !d.readRow) return nullptr;
  GrRecordMark mark = GrMarkRecord(stream);
  BYTE* head = reserveHead(stream, s, d, facts.rasterMode);
  if (!head) return nullptr;
  for (uint64_t row = 0; row < d.rowCount; ++row) {
    BYTE* out = GrReserveRecord(stream, static_cast<uint32_t>(s.rowBytes));
    if (!out) {
      // The one rollback of an abandoned record: nothing of it stays, and
      // no byte follows a broken record.
      GrAbandonRecord(stream, &mark);
      return nullptr;
    }
    putRow(out, s, d, row);
  }
  return head;
}

GrDrawRecord* GrEmitImagePlainDesc(GrOutputStream* stream, const GrImageDesc* image) {
  const GrImageDesc& d = *image;
  GrStreamDeviceFacts facts;
  GrPdevStreamFacts(stream->owner, &facts);
  ImageShape s;
  if (!shapeOf(d, false, &s)) return nullptr;
  if (s.rowBytes && d.rowCount && !d.bits && !d.readRow) return nullptr;
  BYTE* r = GrReserveRecord(stream, static_cast<uint32_t>(s.length));
  if (!r) return nullptr;
  fillHead(r, s, d, facts.rasterMode);
  // Rows follow the palette without a gap, as in the chunked writer.
  BYTE* out = r + grImage::kPalette + s.paletteBytes;
  for (uint64_t row = 0; row < d.rowCount && s.rowBytes; ++row, out += s.rowBytes) {
    if (d.readRow)
      d.readRow(d.readContext, row, out);
    else
      std::memcpy(out, rowAt(d, row), static_cast<size_t>(s.rowBytes));
  }
  std::memset(out, 0, static_cast<size_t>(r + s.length - out));
  return r;
}

namespace {

GrImageDesc descOf(LONG left, LONG top, LONG width, LONG height, LONG sourceX, LONG sourceY, uint32_t sourceWidth,
                   uint32_t rowCount, DWORD formatWord, const BYTE* bits, const BYTE* palette, BOOL bottomUp) {
  const int64_t rowBytes = static_cast<int64_t>(rowBytesOf(sourceWidth, bitsOf(formatWord & 0x0F)));
  return GrImageDesc{left,     top,       width, height, sourceX, sourceY, sourceWidth,
                     rowCount, formatWord, bits, bottomUp ? -rowBytes : rowBytes, palette};
}

}  // namespace

GrDrawRecord* GrEmitImage(GrOutputStream* stream, LONG left, LONG top, LONG width, LONG height, LONG sourceX,
                          LONG sourceY, uint32_t sourceWidth, uint32_t rowCount, DWORD formatWord,
                          const BYTE* bits, const BYTE* palette, BOOL bottomUp) {
  const GrImageDesc d =
      descOf(left, top, width, height, sourceX, sourceY, sourceWidth, rowCount, formatWord, bits, palette, bottomUp);
  return GrEmitImageDesc(stream, &d);
}

GrDrawRecord* GrEmitImagePlain(GrOutputStream* stream, LONG left, LONG top, LONG width, LONG height,
                               LONG sourceX, LONG sourceY, uint32_t sourceWidth, uint32_t rowCount,
                               DWORD formatWord, const BYTE* bits, const BYTE* palette, BOOL bottomUp) {
  const GrImageDesc d =
      descOf(left, top, width, height, sourceX, sourceY, sourceWidth, rowCount, formatWord, bits, palette, bottomUp);
  return GrEmitImagePlainDesc(stream, &d);
}
