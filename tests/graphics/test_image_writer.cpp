// The image writer: the shifted one-bit rows, grey conversion, the plain
// writer, chunking, and what a failure leaves.
#include <gtest/gtest.h>

#include <vector>

#include "stream/le_bytes.h"
#include "stream/record_layout.h"
#include "stream_decoder.h"
#include "stream_kit.h"
#include "zplat/host.h"

using zelt::test::StreamKit;

namespace {

// The record stream of everything flushed so far (drawing frame payloads).
std::vector<uint8_t> recordBytes(StreamKit& kit) {
  EXPECT_TRUE(GrFlushCommandBuffer(kit.stream));
  std::vector<uint8_t> out;
  const auto& b = kit.recorder.bytes;
  for (size_t at = 0; at + 8 <= b.size();) {
    uint32_t n = GrGet32(&b[at + 4]);
    out.insert(out.end(), b.begin() + static_cast<long>(at + 8), b.begin() + static_cast<long>(at + 8 + n));
    at += 8 + n;
  }
  return out;
}

std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 13 + i / 251);
  return v;
}

}  // namespace

TEST(ImageWriter, OneBitRowsWithAPaletteStartTwoBytesEarly) {
  StreamKit kit;
  const uint32_t rows = 3, rowBytes = 216;  // 1,728 dots
  std::vector<uint8_t> bits = pattern(rowBytes * rows);
  const BYTE palette[6] = {0, 0, 0, 0xFF, 0xFF, 0xFF};
  ASSERT_NE(GrEmitImage(kit.stream, 0, 0, 1728, 3, 0, 0, 1728, rows, 0, bits.data(), palette, FALSE), nullptr);
  std::vector<uint8_t> r = recordBytes(kit);
  ASSERT_EQ(r.size(), 64u + rowBytes * rows);
  EXPECT_EQ(GrGet32(&r[4]), 64u + rowBytes * rows);
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 56, r.begin() + 62), std::vector<uint8_t>(palette, palette + 6));
  // From +62 on: the rows back to back, then two zero bytes.
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 62, r.end() - 2), bits);
  EXPECT_EQ(r[r.size() - 2], 0);
  EXPECT_EQ(r[r.size() - 1], 0);
}

TEST(ImageWriter, OneBitWithAPaletteAndNoRowsReadsNoRow) {
  StreamKit kit;
  const BYTE palette[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_NE(GrEmitImage(kit.stream, 0, 0, 8, 0, 0, 0, 8, 0, 0, nullptr, palette, FALSE), nullptr);
  std::vector<uint8_t> r = recordBytes(kit);
  ASSERT_EQ(r.size(), 64u);
  EXPECT_EQ(r[62], 0);
  EXPECT_EQ(r[63], 0);
}

TEST(ImageWriter, GreyOnMonochromeAndPlainWithPrintMethod5) {
  const uint32_t width = 3, rows = 2, rowBytes = 12;  // 9 bytes of pixels, 3 of padding
  const BYTE bits[rowBytes * rows] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9,
                                      10, 20, 30, 255, 255, 255, 0, 0, 0, 9, 9, 9};
  GrStreamDeviceFacts grey{};
  grey.greyImages = TRUE;
  StreamKit mono(grey);
  ASSERT_NE(GrEmitImage(mono.stream, 0, 0, 3, 2, 0, 0, width, rows, 4, bits, nullptr, FALSE), nullptr);
  std::vector<uint8_t> g = recordBytes(mono);
  ASSERT_EQ(g.size(), 56u + 4 * rows);
  EXPECT_EQ(g[grImage::kFormat], 0x32);
  const uint8_t red = (255 * 306) >> 10, green = (255 * 601) >> 10, blue = (255 * 117) >> 10;
  const uint8_t mixed = (30 * 306 + 20 * 601 + 10 * 117) >> 10;
  EXPECT_EQ(std::vector<uint8_t>(g.begin() + 56, g.end()),
            (std::vector<uint8_t>{red, green, blue, 0, mixed, 255, 0, 0}));

  // Another format word, or print method 5, keeps the 24-bit rows.
  grey.plainImages = TRUE;
  StreamKit plain(grey);
  ASSERT_NE(GrEmitImage(plain.stream, 0, 0, 3, 2, 0, 0, width, rows, 4, bits, nullptr, FALSE), nullptr);
  std::vector<uint8_t> p = recordBytes(plain);
  EXPECT_EQ(p[grImage::kFormat], 0x24);  // no palette follows
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 56, p.end()), std::vector<uint8_t>(bits, bits + sizeof bits));
}

// Rows of every width around the 16-pixel steps of the wide grey path,
// with every byte value, give exactly (306 R + 601 G + 117 B) >> 10 per
// pixel and zero padding, and read nothing past a row of a tight stride.
TEST(ImageWriter, GreyRowsOfEveryWidthMatchTheFormula) {
  GrStreamDeviceFacts grey{};
  grey.greyImages = TRUE;
  for (uint32_t width : {1u, 15u, 16u, 17u, 18u, 19u, 33u, 34u, 35u, 49u, 50u, 100u}) {
    SCOPED_TRACE(width);
    const uint32_t rows = 3, stride = width * 3;  // rows packed: a read past a row reads the next
    std::vector<uint8_t> bits = pattern(size_t(stride) * rows);
    StreamKit kit(grey);
    GrImageDesc d{};
    d.width = LONG(width);
    d.height = LONG(rows);
    d.sourceWidth = width;
    d.rowCount = rows;
    d.formatWord = 4;
    d.bits = bits.data();
    d.stride = stride;
    ASSERT_NE(GrEmitImageDesc(kit.stream, &d), nullptr);
    const std::vector<uint8_t> g = recordBytes(kit);
    const uint32_t rowBytes = (width + 3) / 4 * 4;
    ASSERT_EQ(g.size(), 56u + rowBytes * rows);
    std::vector<uint8_t> want;
    for (uint32_t y = 0; y < rows; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = &bits[y * stride + 3 * x];
        want.push_back(static_cast<uint8_t>((p[2] * 306u + p[1] * 601u + p[0] * 117u) >> 10));
      }
      want.resize(want.size() + rowBytes - width, 0);
    }
    EXPECT_EQ(std::vector<uint8_t>(g.begin() + 56, g.end()), want);
  }
}

TEST(ImageWriter, RasterBandsAreMarked) {
  GrStreamDeviceFacts raster{};
  raster.rasterMode = TRUE;
  StreamKit kit(raster);
  const BYTE row[4] = {0xFF, 0, 0, 0};
  BYTE* r = GrEmitImage(kit.stream, 0, 0, 8, 1, 0, 0, 8, 1, 0x020800, row, nullptr, FALSE);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[grImage::kFormatHigh], 0x02);
  EXPECT_EQ(r[grImage::kFormatMid], 0x0C);
}

TEST(ImageWriter, ZeroWidthGivesNoRecordButThePlainWriterWritesTheHead) {
  StreamKit kit;
  EXPECT_EQ(GrEmitImage(kit.stream, 0, 0, 0, 4, 0, 0, 0, 4, 4, nullptr, nullptr, FALSE), nullptr);
  EXPECT_EQ(kit.stream->bytesBuffered, 0u);
  BYTE* r = GrEmitImagePlain(kit.stream, 0, 0, 0, 4, 0, 0, 0, 4, 4, nullptr, nullptr, FALSE);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(GrGet32(r + 4), 56u);
  EXPECT_EQ(GrGet32(r + grImage::kRows), 4u);
}

TEST(ImageWriter, ChunkedRowsMatchThePlainWriter) {
  // A 24-bit band of 4,960 x 512, bottom-up: 70 rows a chunk, across
  // blocks, the same bytes as one plain reservation.
  const uint32_t width = 4960, rows = 512, rowBytes = 14880;
  std::vector<uint8_t> bits = pattern(size_t(rowBytes) * rows);
  const BYTE* top = bits.data() + size_t(rowBytes) * (rows - 1);
  StreamKit chunked, plain;
  ASSERT_NE(GrEmitImage(chunked.stream, 0, 0, width, rows, 0, 0, width, rows, 4, top, nullptr, TRUE), nullptr);
  ASSERT_NE(GrEmitImagePlain(plain.stream, 0, 0, width, rows, 0, 0, width, rows, 4, top, nullptr, TRUE), nullptr);
  std::vector<uint8_t> a = recordBytes(chunked), b = recordBytes(plain);
  ASSERT_EQ(a.size(), 56u + size_t(rowBytes) * rows);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(std::equal(a.begin() + 56, a.begin() + 56 + rowBytes, top));
  // The same for one-bit rows behind a palette, whose rows shift.
  std::vector<uint8_t> mono = pattern(216 * 9);
  const BYTE palette[6] = {0, 0, 0, 0xFF, 0xFF, 0xFF};
  StreamKit c2, p2;
  ASSERT_NE(GrEmitImage(c2.stream, 0, 0, 1728, 9, 0, 0, 1728, 9, 0, mono.data(), palette, FALSE), nullptr);
  ASSERT_NE(GrEmitImagePlain(p2.stream, 0, 0, 1728, 9, 0, 0, 1728, 9, 0, mono.data(), palette, FALSE), nullptr);
  EXPECT_TRUE(recordBytes(c2) == recordBytes(p2));
}

TEST(ImageWriter, AFailedChunkLeavesNoPartOfTheRecord) {
  // Fail each allocation in turn while a 3 MB image goes into a buffer that
  // already holds a record: either the whole image is buffered or nothing.
  const uint32_t rowBytes = 4096, rows = 768;
  std::vector<uint8_t> bits(size_t(rowBytes) * rows, 0x5A);
  int rolledBack = 0, marked = 0;
  for (int k = 0; k < 6; ++k) {
    StreamKit kit;
    ASSERT_NE(GrEmitClipNone(kit.stream), nullptr);
    zplat::faults::arm("alloc", k, 1);
    BYTE* r = GrEmitImage(kit.stream, 0, 0, 32768, rows, 0, 0, 32768, rows, 0, bits.data(), nullptr, FALSE);
    zplat::faults::clear();
    if (r) continue;
    if (kit.recorder.calls.empty()) {
      // Nothing was flushed: the buffer is as before the image.
      EXPECT_EQ(kit.stream->bytesBuffered, 4u) << k;
      EXPECT_EQ(kit.stream->recordCount, 1u) << k;
      EXPECT_EQ(kit.stream->first.head.next, nullptr) << k;
      EXPECT_FALSE(kit.outputFailed()) << k;
      ++rolledBack;
    } else {
      // Part of the image already went: the device stops sending.
      EXPECT_TRUE(kit.outputFailed()) << k;
      ++marked;
    }
  }
  EXPECT_GT(rolledBack, 0);
  EXPECT_GT(marked, 0);
}

TEST(ImageWriter, RefusesWhatItCannotDescribe) {
  StreamKit kit;
  BYTE row[4] = {};
  EXPECT_EQ(GrEmitImage(kit.stream, 0, 0, 1, 1, 0, 0, 1, 1, 3, row, nullptr, FALSE), nullptr);  // no such format
  // 65,536 rows of 65,536 bytes: past the u32 length.
  EXPECT_EQ(GrEmitImage(kit.stream, 0, 0, 1, 1, 0, 0, 65536 * 8, 65536, 0, row, nullptr, FALSE), nullptr);
  EXPECT_EQ(GrEmitImagePlain(kit.stream, 0, 0, 1, 1, 0, 0, 65536 * 8, 65536, 0, row, nullptr, FALSE), nullptr);
  EXPECT_EQ(kit.stream->bytesBuffered, 0u);
}
