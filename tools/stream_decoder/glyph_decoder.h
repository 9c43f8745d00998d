// Reads a run-coded glyph bitmap (compression kind 2 of the glyph records)
// back into its raw rows. Written from the format alone, not from the
// driver's coder, so that each checks the other.
//
// Tokens: a byte T (bit 7 repeat / literal, bits 3-6 the zero count Z,
// bits 0-2 the length code N), Z's extension bytes when Z = 15, N's when
// N = 7 (each 255 adds 255 and goes on, a byte below 255 adds itself and
// ends), then one data byte occurring N + 2 times (repeat) or N + 1 data
// bytes (literal). Z zero bytes go before each token's bytes; what the
// tokens leave of the raw length is zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelt::stream {

// Decodes `codedLength` bytes of `coded` into `out`, which holds exactly
// `rawLength` bytes; every byte of `out` is written (zeros after the last
// token) when the data is sound.
// Result: true, or false with `reason` set when a token runs past the coded
// bytes or would write past the raw length (then `out` is partly written).
bool decodeGlyphBits(const uint8_t* coded, size_t codedLength, uint8_t* out, size_t rawLength,
                     std::string* reason = nullptr);

}  // namespace zelt::stream
