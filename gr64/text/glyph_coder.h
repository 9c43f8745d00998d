// The glyph coder: the run-length form (compression kind 2) in which glyph
// bitmaps travel in the glyph records, so that the printer can rebuild them.
//
// A coded glyph is a sequence of tokens:
//
//   byte  bits  meaning
//   T     7     1 repeat, 0 literal
//         3-6   Z: zero bytes that come before this token's bytes (15: extended)
//         0-2   N: the length code (7: extended)
//   [Z extension bytes when Z field = 15: each 255 adds 255 and goes on, the
//    first byte below 255 adds its value and ends; Z = 15 + their sum]
//   [N extension bytes when N field = 7, in the same way, after Z's]
//   repeat: one data byte, occurring N + 2 times
//   literal: N + 1 data bytes, copied
//
// Zero bytes at the end of a bitmap are not coded; the reader fills the
// bitmap up to its raw length with zeros.
#pragma once

#include <cstdint>

#include "zplat/wintypes.h"

struct GrPdev;

constexpr BYTE kGrGlyphRaw = 0;    // compression kind: the rows as they are
constexpr BYTE kGrGlyphCoded = 2;  // compression kind: the coder's tokens

// Codes `rawLength` bytes of `bitmap` into `out`.
//   bitmap: in, the raw rows; rawLength: in, their byte count;
//   out: out, room for `capacity` bytes; nothing is written at or past
//   out + capacity.
// Result: the coded length (0 for an all-zero bitmap), or -1 when the coding
// would need more than `capacity` bytes (an exact fit is coded) or the raw
// length is above 0x7FFFFFFF. A capacity above 0x7FFFFFFF counts as that;
// a NULL `out` has no room; a NULL `bitmap` codes to 0 bytes.
LONG GrCompressGlyph(const BYTE* bitmap, uint64_t rawLength, BYTE* out, uint64_t capacity);

// The driver's form of GrCompressGlyph over `rows` rows of `bytesPerRow`
// bytes (the raw length is computed in 64 bits).
//   pdev: in, the device (unused by the coding; NULL is allowed).
// Result: the coded length, or 0 when it would not fit or the bitmap is
// blank; in both cases the caller sends the rows raw.
LONG GrCompressGlyphBits(GrPdev* pdev, const BYTE* bitmap, BYTE* out, uint64_t capacity, uint64_t rows,
                         uint64_t bytesPerRow);
