/*
 * Expands run-coded glyph bytes token by token: zeros first, then one repeated byte or a literal
 * run. decodeGlyphBits keeps the write position, while Reader holds the read position that the
 * extension sums also move. A failure returns at once and leaves what was already written.
 */
#include "glyph_decoder.h"

#include <cstring>

namespace zelt::stream {

namespace {

struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  std::string* reason;

  bool fail(const char* why) {
    if (reason) *reason = why;
    return false;
  }
  // Adds the extension bytes to `value`; the sum is capped by `limit` so
  // that it cannot wrap (a larger sum is malformed anyway).
  bool extension(size_t* value, size_t limit) {
    for (;;) {
      if (p == end) return fail("extension bytes run past the coded data");
      uint8_t b = *p++;
      *value += b;
      if (*value > limit) return fail("token longer than the bitmap");
      if (b != 255) return true;
    }
  }
};

}  // namespace

bool decodeGlyphBits(const uint8_t* coded, size_t codedLength, uint8_t* out, size_t rawLength, std::string* reason) {
  Reader in{coded, coded + codedLength, reason};
  size_t at = 0;
  while (in.p < in.end) {
    uint8_t t = *in.p++;
    bool repeat = (t & 0x80) != 0;
    size_t zeros = (t >> 3) & 0x0F;
    size_t code = t & 0x07;
    if (zeros == 15 && !in.extension(&zeros, rawLength)) return false;
    // Extension bytes add to the 7 already in the code: 255 then 3 gives 265, so a repeat writes
    // 267 bytes.
    if (code == 7 && !in.extension(&code, rawLength)) return false;
    size_t count = repeat ? code + 2 : code + 1;
    // Both tests subtract from the space left, so neither sum can wrap; the first must pass before
    // the second subtracts zeros.
    if (zeros > rawLength - at || count > rawLength - at - zeros) return in.fail("token longer than the bitmap");
    if (zeros) std::memset(out + at, 0, zeros);
    at += zeros;
    if (repeat) {
      if (in.p == in.end) return in.fail("repeat without its data byte");
      std::memset(out + at, *in.p++, count);
    } else {
      if (static_cast<size_t>(in.end - in.p) < count) return in.fail("literal runs past the coded data");
      std::memcpy(out + at, in.p, count);
      in.p += count;
    }
    at += count;
  }
  if (at < rawLength) std::memset(out + at, 0, rawLength - at);
  return true;
}

}  // namespace zelt::stream
