// The image writers over an image description: the chunked, plain and
// row-by-row writers give the same bytes (the 1-bit palette shift and the
// grey conversion included), rows are read by the caller's stride, and a
// record that cannot be finished leaves nothing behind.
#include <gtest/gtest.h>

#include <vector>

#include "draw_kit.h"
#include "stream/gr_stream.h"
#include "zplat/host.h"

using zelt::test::Hex;
using zelt::test::HexOf;
using zelt::test::StreamKit;

namespace {

std::vector<uint8_t> Flushed(StreamKit& kit) {
  EXPECT_TRUE(GrFlushCommandBuffer(kit.stream));
  std::vector<uint8_t> out;
  const auto& b = kit.recorder.bytes;
  for (size_t at = 0; at + 8 <= b.size();) {
    uint32_t n = GrGet32(&b[at + 4]);
    out.insert(out.end(), b.begin() + long(at + 8), b.begin() + long(at + 8 + n));
    at += 8 + n;
  }
  kit.recorder.bytes.clear();
  return out;
}

// Three 16-pixel 1-bit rows, 8 bytes apart (4 bytes of gap each).
const BYTE kRows[24] = {0x11, 0x22, 0x33, 0x44, 0xEE, 0xEE, 0xEE, 0xEE, 0x55, 0x66, 0x77, 0x88,
                        0xEE, 0xEE, 0xEE, 0xEE, 0x99, 0xAA, 0xBB, 0xCC, 0xEE, 0xEE, 0xEE, 0xEE};
const BYTE kPalette[6] = {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF};

}  // namespace

TEST(ImageRows, ThreeRowOneBitImageByHand) {
  const GrImageDesc d{10, 20, 16, 3, 0, 0, 16, 3, 0, kRows, 8, kPalette};
  // Head of 64 (6 palette bytes + 59, rounded down to 4), rows from +62 on,
  // two zero bytes at the end: 76 bytes.
  const std::vector<uint8_t> expected = Hex(
      "20 00 00 00 | 4C 00 00 00"                              // op, format 0 with palette, length 76
      "0A 00 00 00 | 14 00 00 00 | 1A 00 00 00 | 17 00 00 00"  // 10, 20, 26, 23
      "00 00 00 00 | 00 00 00 00 | 10 00 00 00 | 03 00 00 00"  // source 0, 0; 16 wide, 3 rows
      "0A 00 00 00 | 14 00 00 00 | 10 00 00 00 | 03 00 00 00"  // 10, 20, 16 x 3
      "00 00 00 FF | FF FF 11 22 | 33 44 55 66 | 77 88 99 AA | BB CC 00 00");
  StreamKit chunked, rows, plain;
  ASSERT_NE(GrEmitImageDesc(chunked.stream, &d), nullptr);
  ASSERT_NE(GrEmitImageRows(rows.stream, &d), nullptr);
  ASSERT_NE(GrEmitImagePlainDesc(plain.stream, &d), nullptr);
  EXPECT_EQ(HexOf(Flushed(chunked)), HexOf(expected));
  EXPECT_EQ(HexOf(Flushed(rows)), HexOf(expected));
  EXPECT_EQ(HexOf(Flushed(plain)), HexOf(expected));
  // The row writer's reservations: the head, then one per row.
  EXPECT_EQ(rows.stream->recordCount, 0u);  // flushed
}

TEST(ImageRows, WithoutPaletteTheFormatSaysSo) {
  const GrImageDesc d{0, 0, 16, 3, 0, 0, 16, 3, 0, kRows, 8, nullptr};
  const std::vector<uint8_t> expected = Hex(
      "20 00 20 00 | 44 00 00 00"  // 0x20: no palette; 56 + 12 = 68
      "00 00 00 00 | 00 00 00 00 | 10 00 00 00 | 03 00 00 00"
      "00 00 00 00 | 00 00 00 00 | 10 00 00 00 | 03 00 00 00"
      "00 00 00 00 | 00 00 00 00 | 10 00 00 00 | 03 00 00 00"
      "11 22 33 44 | 55 66 77 88 | 99 AA BB CC");
  StreamKit chunked, rows;
  ASSERT_NE(GrEmitImageDesc(chunked.stream, &d), nullptr);
  ASSERT_NE(GrEmitImageRows(rows.stream, &d), nullptr);
  EXPECT_EQ(HexOf(Flushed(chunked)), HexOf(expected));
  EXPECT_EQ(HexOf(Flushed(rows)), HexOf(expected));
}

TEST(ImageRows, EveryFormatAndModeGivesTheSameBytesFromEachWriter) {
  std::vector<BYTE> bits(64 * 40);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = BYTE(i * 7 + 3);
  std::vector<BYTE> palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = BYTE(i);
  for (DWORD format : {0u, 1u, 2u, 4u, 0x84u, 0x804u}) {
    for (bool withPalette : {false, true}) {
      for (bool grey : {false, true}) {
        for (int64_t stride : {int64_t(40), int64_t(-40)}) {
          GrStreamDeviceFacts facts{};
          facts.greyImages = grey;
          const BYTE* top = stride > 0 ? bits.data() : bits.data() + 63 * 40;
          const GrImageDesc d{5, 6, 13, 64, 0, 0, 13, 64, format, top, stride,
                              withPalette ? palette.data() : nullptr};
          StreamKit chunked(facts), rows(facts);
          ASSERT_NE(GrEmitImageDesc(chunked.stream, &d), nullptr);
          ASSERT_NE(GrEmitImageRows(rows.stream, &d), nullptr);
          const std::vector<uint8_t> a = Flushed(chunked), b = Flushed(rows);
          EXPECT_EQ(a, b) << "format " << format << " palette " << withPalette << " grey " << grey;
          EXPECT_EQ(a.size() % 4, 0u);
          EXPECT_EQ(GrGet32(&a[4]), a.size());
          // The grey rule reads the format word as given: only a plain 4.
          EXPECT_EQ((a[2] & 0x10) != 0, grey && format == 4);
        }
      }
    }
  }
}

TEST(ImageRows, ARowThatCannotBeReservedLeavesNothing) {
  std::vector<BYTE> bits(4000 * 50, 0x5A);
  const GrImageDesc d{0, 0, 4000, 50, 0, 0, 4000 * 8, 50, 0, bits.data(), 4000, nullptr};
  const RECTL box{0, 0, 1, 1};
  for (int k = 0; k < 8; ++k) {
    StreamKit kit;
    ASSERT_NE(GrEmitRectangle(kit.stream, &box, nullptr, 1), nullptr);
    const uint64_t before = kit.usedInCurrent();
    // The k-th pool block of the rows cannot be had.
    zplat::faults::arm("alloc", k, 1);
    const BYTE* r = GrEmitImageRows(kit.stream, &d);
    zplat::faults::clear();
    ASSERT_EQ(r, nullptr) << k;
    EXPECT_EQ(kit.stream->current, &kit.stream->first.head);
    EXPECT_EQ(kit.usedInCurrent(), before);
    EXPECT_FALSE(kit.outputFailed());
  }
}
