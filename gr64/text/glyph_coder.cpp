#include "text/glyph_coder.h"

#include <cstring>

namespace {

constexpr uint64_t kMaxCoded = 0x7FFFFFFF;

// Counts zero bytes from `p` up to `end`, a word at a time where it can.
inline const BYTE* skipZeros(const BYTE* p, const BYTE* end) {
  // Most stretches between strokes are short: look at single bytes first.
  for (int i = 0; i < 4; ++i) {
    if (p == end || *p) return p;
    ++p;
  }
  while (end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if (w) break;
    p += 8;
  }
  while (p < end && *p == 0) ++p;
  return p;
}

// The output side: every byte is checked against the capacity before it is
// written, so an exactly sized buffer is never overrun.
struct Sink {
  BYTE* out;
  uint64_t used;
  uint64_t capacity;
  bool room(uint64_t n) const { return capacity - used >= n; }
};

// Room for an extension of `value` (Z - 15 or N - 7).
uint64_t extensionBytes(uint64_t value) { return value / 255 + 1; }

void putExtension(Sink& s, uint64_t value) {
  while (value >= 255) {
    s.out[s.used++] = 255;
    value -= 255;
  }
  s.out[s.used++] = static_cast<BYTE>(value);
}

// Writes one token with its data. Result: false when it does not fit.
inline bool putToken(Sink& s, bool repeat, uint64_t zeros, uint64_t code, const BYTE* data, uint64_t dataLength) {
  if (zeros < 15 && code < 7) {
    // The common token: no extension bytes and at most eight data bytes.
    if (!s.room(1 + dataLength)) return false;
    BYTE* o = s.out + s.used;
    o[0] = static_cast<BYTE>((repeat ? 0x80 : 0) | (zeros << 3) | code);
    for (uint64_t i = 0; i < dataLength; ++i) o[1 + i] = data[i];
    s.used += 1 + dataLength;
    return true;
  }
  uint64_t need = 1 + dataLength;
  if (zeros >= 15) need += extensionBytes(zeros - 15);
  if (code >= 7) need += extensionBytes(code - 7);
  if (!s.room(need)) return false;
  BYTE t = static_cast<BYTE>((repeat ? 0x80 : 0) | ((zeros >= 15 ? 15 : zeros) << 3) | (code >= 7 ? 7 : code));
  s.out[s.used++] = t;
  if (zeros >= 15) putExtension(s, zeros - 15);
  if (code >= 7) putExtension(s, code - 7);
  std::memcpy(s.out + s.used, data, dataLength);
  s.used += dataLength;
  return true;
}

}  // namespace

LONG GrCompressGlyph(const BYTE* bitmap, uint64_t rawLength, BYTE* out, uint64_t capacity) {
  // Longer bitmaps have no result that fits; the caller sends them raw.
  if (rawLength > kMaxCoded) return -1;
  if (capacity > kMaxCoded) capacity = kMaxCoded;
  if (!bitmap) return 0;
  if (!out) capacity = 0;
  Sink sink{out, 0, capacity};
  const BYTE* p = bitmap;
  const BYTE* end = bitmap + rawLength;
  for (;;) {
    const BYTE* nonZero = skipZeros(p, end);
    uint64_t zeros = static_cast<uint64_t>(nonZero - p);
    p = nonZero;
    if (p == end) break;
    BYTE b = *p;
    const BYTE* q = p + 1;
    while (q < end && *q == b) ++q;
    uint64_t run = static_cast<uint64_t>(q - p);
    if (run >= 3) {
      if (!putToken(sink, true, zeros, run - 2, p, 1)) return -1;
      p = q;
      continue;
    }
    // The literal takes bytes until a zero, the end of the input, a run of
    // four equal bytes, or a run of three followed by a zero byte (the end of
    // the input is not a zero byte). Shorter runs stay inside.
    const BYTE* lit = p + 1;
    while (lit < end) {
      BYTE c = *lit;
      if (c == 0) break;
      if (end - lit >= 4 && lit[1] == c && lit[2] == c && (lit[3] == c || lit[3] == 0)) break;
      ++lit;
    }
    uint64_t length = static_cast<uint64_t>(lit - p);
    if (!putToken(sink, false, zeros, length - 1, p, length)) return -1;
    p = lit;
  }
  return static_cast<LONG>(sink.used);
}

LONG GrCompressGlyphBits(GrPdev* pdev, const BYTE* bitmap, BYTE* out, uint64_t capacity, uint64_t rows,
                         uint64_t bytesPerRow) {
  (void)pdev;
  if (bytesPerRow && rows > kMaxCoded / bytesPerRow) return 0;
  LONG coded = GrCompressGlyph(bitmap, rows * bytesPerRow, out, capacity);
  return coded < 0 ? 0 : coded;
}
