// The glyph coder on any bitmap and capacity, checked by the independent
// decoder; the same bytes as coded data into the decoder.
//
// Input: u16 cx, u8 cy, u16 capacity selector, then the rows (missing
// bytes are zero).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "glyph_decoder.h"
#include "text/glyph_coder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  size_t cx = 1 + ((data[0] | data[1] << 8) % 1024);
  size_t cy = 1 + data[2];
  size_t rawLength = (cx + 7) / 8 * cy;
  size_t padded = (rawLength + 3) & ~size_t(3);
  size_t capacity = (data[3] | data[4] << 8) % (padded + 17);
  data += 5;
  size -= 5;

  std::vector<uint8_t> raw(rawLength, 0);
  std::memcpy(raw.data(), data, size < rawLength ? size : rawLength);

  // The unlimited coding: a literal costs at most its token and extension
  // bytes beyond the data, so twice the raw length always holds it.
  std::vector<uint8_t> full(2 * rawLength + 16);
  LONG unlimited = GrCompressGlyph(raw.data(), rawLength, full.data(), full.size());
  if (unlimited < 0) __builtin_trap();
  std::vector<uint8_t> again(full.size());
  if (GrCompressGlyph(raw.data(), rawLength, again.data(), again.size()) != unlimited ||
      std::memcmp(again.data(), full.data(), size_t(unlimited)) != 0)
    __builtin_trap();

  std::vector<uint8_t> back(rawLength, 0xA5);
  if (!zelt::stream::decodeGlyphBits(full.data(), size_t(unlimited), back.data(), rawLength)) __builtin_trap();
  if (back != raw) __builtin_trap();

  // Exactly sized: ASan reports any byte written past it.
  uint8_t* exact = capacity ? new uint8_t[capacity] : nullptr;
  LONG limited = GrCompressGlyph(raw.data(), rawLength, exact, capacity);
  if (limited == -1) {
    if (size_t(unlimited) <= capacity) __builtin_trap();
  } else if (limited != unlimited || size_t(limited) > capacity ||
             (limited && std::memcmp(exact, full.data(), size_t(limited)) != 0)) {
    __builtin_trap();
  }
  delete[] exact;

  // The input itself as coded data into an exactly sized bitmap.
  uint8_t* out = new uint8_t[rawLength];
  (void)zelt::stream::decodeGlyphBits(data, size, out, rawLength);
  delete[] out;
  return 0;
}
