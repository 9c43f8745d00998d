// The image record: the head with the palette, then the rows, written in
// chunks of at most 1 MB so that a large image never needs one block of its
// own size and a flush may fall between chunks.
#include <cstring>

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
bool shapeOf(uint32_t sourceWidth, uint32_t rowCount, DWORD formatWord, const BYTE* palette, bool grey,
             ImageShape* s) {
  uint32_t code = formatWord & 0x0F;
  s->bitsPerPixel = bitsOf(code);
  s->sourceRowBytes = rowBytesOf(sourceWidth, s->bitsPerPixel);
  s->grey = grey;
  s->format = static_cast<BYTE>(formatWord);
  if (grey) {
    s->format = static_cast<BYTE>((s->format & 0xF0) | grImage::kGrey | grImage::kNoPalette | 2);
    s->rowBytes = rowBytesOf(sourceWidth, 8);
  } else {
    s->rowBytes = s->sourceRowBytes;
    s->paletteBytes = palette ? paletteOf(code) : 0;
  }
  s->shifted = code == 0 && s->paletteBytes == 6;
  s->headBytes = grImage::HeadBytes(s->paletteBytes);
  s->length = (s->headBytes + s->rowBytes * rowCount + 3) & ~uint64_t(3);
  return s->bitsPerPixel != 0 && s->length <= UINT32_MAX;
}

void fillHead(BYTE* r, const ImageShape& s, DWORD formatWord, bool raster, LONG left, LONG top, LONG width,
              LONG height, LONG sourceX, LONG sourceY, uint32_t sourceWidth, uint32_t rowCount,
              const BYTE* palette) {
  std::memset(r, 0, s.headBytes);
  r[grr::kOp] = grr::kImage;
  r[grImage::kFormatHigh] = static_cast<BYTE>(formatWord >> 16);
  r[grImage::kFormat] = s.format;
  r[grImage::kFormatMid] = static_cast<BYTE>((formatWord >> 8) | (raster ? 0x04 : 0));
  GrPut32(r + grr::kLength32, static_cast<uint32_t>(s.length));
  GrPut32(r + grImage::kLeft, static_cast<uint32_t>(left));
  GrPut32(r + grImage::kTop, static_cast<uint32_t>(top));
  // Sums of 32-bit fields wrap as the printer's 32-bit fields would.
  GrPut32(r + grImage::kRight, static_cast<uint32_t>(left) + static_cast<uint32_t>(width));
  GrPut32(r + grImage::kBottom, static_cast<uint32_t>(top) + static_cast<uint32_t>(height));
  GrPut32(r + grImage::kSourceX, static_cast<uint32_t>(sourceX));
  GrPut32(r + grImage::kSourceY, static_cast<uint32_t>(sourceY));
  GrPut32(r + grImage::kSourceWidth, sourceWidth);
  GrPut32(r + grImage::kRows, rowCount);
  GrPut32(r + grImage::kOriginX, static_cast<uint32_t>(left));
  GrPut32(r + grImage::kOriginY, static_cast<uint32_t>(top));
  GrPut32(r + grImage::kWidth, static_cast<uint32_t>(width));
  GrPut32(r + grImage::kHeight, static_cast<uint32_t>(height));
  if (s.paletteBytes) std::memcpy(r + grImage::kPalette, palette, s.paletteBytes);
}

const BYTE* rowAt(const BYTE* bits, uint64_t index, uint64_t rowBytes, bool bottomUp) {
  return bottomUp ? bits - index * rowBytes : bits + index * rowBytes;
}

void greyRow(BYTE* out, const BYTE* in, uint32_t width, uint64_t outBytes) {
  for (uint32_t x = 0; x < width; ++x, in += 3) out[x] = GrGreyOf(in);
  std::memset(out + width, 0, static_cast<size_t>(outBytes - width));
}

}  // namespace

GrDrawRecord* GrEmitImage(GrOutputStream* stream, LONG left, LONG top, LONG width, LONG height, LONG sourceX,
                          LONG sourceY, uint32_t sourceWidth, uint32_t rowCount, DWORD formatWord,
                          const BYTE* bits, const BYTE* palette, BOOL bottomUp) {
  GrStreamDeviceFacts facts;
  GrPdevStreamFacts(stream->owner, &facts);
  if (facts.plainImages)
    return GrEmitImagePlain(stream, left, top, width, height, sourceX, sourceY, sourceWidth, rowCount, formatWord,
                            bits, palette, bottomUp);
  ImageShape s;
  if (!shapeOf(sourceWidth, rowCount, formatWord, palette, formatWord == 4 && facts.greyImages, &s)) return nullptr;
  if (s.sourceRowBytes == 0) return nullptr;
  if (rowCount && !bits) return nullptr;

  GrRecordMark mark = GrMarkRecord(stream);
  BYTE* head = GrReserveRecord(stream, s.headBytes);
  if (!head) return nullptr;
  fillHead(head, s, formatWord, facts.rasterMode, left, top, width, height, sourceX, sourceY, sourceWidth,
           rowCount, palette);
  // The first row's first two bytes end the head; with no rows they stay 0.
  if (s.shifted && rowCount) std::memcpy(head + s.headBytes - 2, bits, 2);

  uint64_t perChunk = kGrImageChunkBytes / s.rowBytes;
  if (perChunk == 0) perChunk = 1;
  for (uint64_t row = 0; row < rowCount;) {
    uint64_t rows = rowCount - row < perChunk ? rowCount - row : perChunk;
    BYTE* out = GrReserveRecord(stream, static_cast<uint32_t>(rows * s.rowBytes));
    if (!out) {
      GrAbandonRecord(stream, &mark);
      return nullptr;
    }
    for (uint64_t end = row + rows; row < end; ++row, out += s.rowBytes) {
      const BYTE* in = rowAt(bits, row, s.sourceRowBytes, bottomUp);
      if (s.grey) {
        greyRow(out, in, sourceWidth, s.rowBytes);
      } else if (s.shifted) {
        std::memcpy(out, in + 2, static_cast<size_t>(s.rowBytes - 2));
        if (row + 1 < rowCount)
          std::memcpy(out + s.rowBytes - 2, rowAt(bits, row + 1, s.sourceRowBytes, bottomUp), 2);
        else
          std::memset(out + s.rowBytes - 2, 0, 2);
      } else {
        std::memcpy(out, in, static_cast<size_t>(s.rowBytes));
      }
    }
  }
  return head;
}

GrDrawRecord* GrEmitImagePlain(GrOutputStream* stream, LONG left, LONG top, LONG width, LONG height,
                               LONG sourceX, LONG sourceY, uint32_t sourceWidth, uint32_t rowCount,
                               DWORD formatWord, const BYTE* bits, const BYTE* palette, BOOL bottomUp) {
  GrStreamDeviceFacts facts;
  GrPdevStreamFacts(stream->owner, &facts);
  ImageShape s;
  if (!shapeOf(sourceWidth, rowCount, formatWord, palette, false, &s)) return nullptr;
  if (s.rowBytes && rowCount && !bits) return nullptr;
  BYTE* r = GrReserveRecord(stream, static_cast<uint32_t>(s.length));
  if (!r) return nullptr;
  fillHead(r, s, formatWord, facts.rasterMode, left, top, width, height, sourceX, sourceY, sourceWidth, rowCount,
           palette);
  // Rows follow the palette without a gap, as in the chunked writer.
  BYTE* out = r + grImage::kPalette + s.paletteBytes;
  for (uint64_t row = 0; row < rowCount && s.rowBytes; ++row, out += s.rowBytes)
    std::memcpy(out, rowAt(bits, row, s.rowBytes, bottomUp), static_cast<size_t>(s.rowBytes));
  std::memset(out, 0, static_cast<size_t>(r + s.length - out));
  return r;
}
