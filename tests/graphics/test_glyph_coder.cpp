// The glyph coder against the format's examples and rules, read back by
// the independent decoder; the download record of a coded glyph.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "glyph_decoder.h"
#include "stream_kit.h"
#include "text/glyph_coder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The unlimited coding of `raw`.
Bytes code(const Bytes& raw) {
  Bytes out(raw.size() * 2 + 16);
  LONG n = GrCompressGlyph(raw.data(), raw.size(), out.data(), out.size());
  EXPECT_GE(n, 0);
  out.resize(n < 0 ? 0 : size_t(n));
  return out;
}

Bytes decode(const Bytes& coded, size_t rawLength) {
  Bytes out(rawLength, 0xEE);
  std::string reason;
  EXPECT_TRUE(zelt::stream::decodeGlyphBits(coded.data(), coded.size(), out.data(), rawLength, &reason)) << reason;
  return out;
}

Bytes repeat(size_t n, uint8_t b) { return Bytes(n, b); }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

// The 16 x 16 glyph whose coding and download record are known bytes.
Bytes boxGlyph() {
  Bytes raw(16 * 2, 0);
  const uint16_t rows[8] = {0xFFFF, 0xFFFF, 0xC003, 0xC003, 0xC003, 0xFFFF, 0, 0};
  for (int i = 0; i < 8; ++i) {
    raw[(8 + i) * 2] = uint8_t(rows[i] >> 8);
    raw[(8 + i) * 2 + 1] = uint8_t(rows[i]);
  }
  return raw;
}

}  // namespace

TEST(GlyphCoder, KnownCodings) {
  struct Case {
    const char* name;
    Bytes raw;
    Bytes coded;
  } cases[] = {
      {"runs and literal", {0, 0, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0, 0x81, 0x42, 0, 0}, {0x93, 0x3C, 0x09, 0x81, 0x42}},
      {"run of three before a zero", {0x12, 0x34, 0x56, 0x56, 0x56, 0, 0x12}, {0x01, 0x12, 0x34, 0x81, 0x56, 0x08, 0x12}},
      {"forty equal bytes", repeat(40, 0xFF), {0x87, 0x1F, 0xFF}},
      {"twenty zeros", cat({repeat(20, 0), {0x01}}), {0x78, 0x05, 0x01}},
      {"end of input is no zero", {0x12, 0x56, 0x56, 0x56}, {0x03, 0x12, 0x56, 0x56, 0x56}},
      {"run of four ends a literal", {0x12, 0x56, 0x56, 0x56, 0x56}, {0x00, 0x12, 0x82, 0x56}},
      {"run of two stays inside", {0x12, 0x56, 0x56, 0x34}, {0x03, 0x12, 0x56, 0x56, 0x34}},
      {"nine equal bytes", repeat(9, 0x77), {0x87, 0x00, 0x77}},
      {"fourteen zeros fit the token", cat({repeat(14, 0), {0x05}}), {0x70, 0x05}},
      {"fifteen zeros extend", cat({repeat(15, 0), {0x05}}), {0x78, 0x00, 0x05}},
      {"extension of exactly 255", cat({repeat(270, 0), {0x05}}), {0x78, 0xFF, 0x00, 0x05}},
      {"blank", repeat(12, 0), {}},
      {"empty", {}, {}},
      {"16 x 16 box", boxGlyph(),
       {0xFA, 0x01, 0xFF, 0x07, 0x00, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(code(c.raw), c.coded);
    EXPECT_EQ(decode(c.coded, c.raw.size()), c.raw);
  }
}

// The capacity is checked before each byte: an exact fit is coded, one
// byte less gives -1, and nothing is written past the buffer (ASan sees
// the exactly sized heap buffers).
TEST(GlyphCoder, CapacityIsExactAndNeverOverrun) {
  const Bytes samples[] = {boxGlyph(), {0x12, 0x34, 0x56, 0x56, 0x56, 0, 0x12}, repeat(40, 0xFF),
                           cat({repeat(300, 0), {0x01, 0x02}, repeat(600, 0x44)})};
  for (const auto& raw : samples) {
    Bytes full = code(raw);
    for (size_t cap = 0; cap <= full.size(); ++cap) {
      auto out = std::make_unique<BYTE[]>(cap ? cap : 1);
      LONG n = GrCompressGlyph(raw.data(), raw.size(), cap ? out.get() : nullptr, cap);
      if (cap < full.size()) {
        EXPECT_EQ(n, -1) << cap;
        EXPECT_EQ(GrCompressGlyphBits(nullptr, raw.data(), out.get(), cap, 1, raw.size()), 0);
      } else {
        ASSERT_EQ(n, LONG(full.size()));
        EXPECT_EQ(Bytes(out.get(), out.get() + n), full);
      }
    }
  }
}

TEST(GlyphCoder, BitsFormCountsRowsAndAnswersZeroForRaw) {
  Bytes raw = boxGlyph();
  BYTE out[32];
  EXPECT_EQ(GrCompressGlyphBits(nullptr, raw.data(), out, sizeof out, 16, 2), 13);
  EXPECT_EQ(GrCompressGlyphBits(nullptr, raw.data(), out, 12, 16, 2), 0);
  Bytes blank(4, 0);
  EXPECT_EQ(GrCompressGlyphBits(nullptr, blank.data(), out, sizeof out, 1, 4), 0);
  // A raw length beyond 31 bits has no coded form.
  EXPECT_EQ(GrCompressGlyphBits(nullptr, raw.data(), out, sizeof out, 0x10000, 0x10000), 0);
}

// Random bitmaps with the structure of glyphs (zero stretches, runs, short
// literals) survive the round trip at every capacity rule.
TEST(GlyphCoder, RandomBitmapsRoundTrip) {
  std::mt19937 rng(26);
  for (int round = 0; round < 3000; ++round) {
    Bytes raw(rng() % 300);
    for (size_t i = 0; i < raw.size();) {
      size_t span = 1 + rng() % 40;
      uint8_t kind = rng() % 4, value = uint8_t(rng());
      for (size_t k = 0; k < span && i < raw.size(); ++k, ++i)
        raw[i] = kind == 0 ? 0 : kind == 1 ? value : kind == 2 ? uint8_t(rng() % 3) : uint8_t(rng());
    }
    Bytes coded = code(raw);
    ASSERT_EQ(decode(coded, raw.size()), raw) << round;
    size_t padded = (raw.size() + 3) & ~size_t(3);
    Bytes out(padded + 1);
    LONG n = GrCompressGlyph(raw.data(), raw.size(), out.data(), padded);
    EXPECT_EQ(n, coded.size() <= padded ? LONG(coded.size()) : -1);
  }
}

TEST(GlyphDecoder, RefusesTokensPastEitherEnd) {
  struct Case {
    Bytes coded;
    size_t raw;
  } cases[] = {
      {{0x87}, 64},              // N extension missing
      {{0x78}, 64},              // Z extension missing
      {{0x80}, 64},              // repeat without data byte
      {{0x03, 0x01, 0x02}, 64},  // literal short of its bytes
      {{0x87, 0x1F, 0xFF}, 39},  // forty bytes into thirty-nine
      {{0x78, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 100},
      {{0x08, 0x01}, 1},         // the zero leaves no room for the literal
  };
  for (const auto& c : cases) {
    Bytes out(c.raw);
    std::string reason;
    EXPECT_FALSE(zelt::stream::decodeGlyphBits(c.coded.data(), c.coded.size(), out.data(), out.size(), &reason));
    EXPECT_FALSE(reason.empty());
  }
}

// The download record of the coded box for U+0048: its length comes from
// the coded length rounded to 4, and the padding is zero.
TEST(GlyphCoder, DownloadRecordOfTheBox) {
  zelt::test::StreamKit kit;
  Bytes raw = boxGlyph();
  BYTE work[32];
  std::memset(work, 0xCD, sizeof work);  // the work buffer's stale bytes must not go out
  LONG n = GrCompressGlyphBits(nullptr, raw.data(), work, 32, 16, 2);
  ASSERT_EQ(n, 13);
  SIZEL size{16, 16};
  const BYTE* r = GrEmitGlyphDownload(kit.stream, 0x08, u'H', &size, work, (n + 3) & ~3, n, kGrGlyphCoded);
  ASSERT_NE(r, nullptr);
  Bytes want = {0x54, 0x00, 0x08, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00,
                0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0x00, 0x02, 0x00,
                0xFA, 0x01, 0xFF, 0x07, 0x00, 0xC0, 0x03, 0xC0, 0x03, 0xC0, 0x03, 0xFF, 0xFF, 0x00, 0x00, 0x00};
  EXPECT_EQ(Bytes(r, r + want.size()), want);
  EXPECT_EQ(kit.usedInCurrent(), want.size());
}
