// The sample job through the real encoders matches, byte for byte, the
// stream written by hand from the layouts, and decodes line by line.
#include <gtest/gtest.h>

#include <algorithm>

#include "golden_text.h"
#include "live_bytes.h"
#include "stream_decoder.h"
#include "stream_sample.h"
#include "zplat/host.h"

namespace {

std::vector<uint8_t> golden() { return zelt::test::readGoldenText(std::string(ZELT_GRAPHICS_DATA) + "/golden_stream.txt"); }

// The decoded line that holds byte `offset`, to say where two streams part.
std::string lineAt(const std::vector<uint8_t>& bytes, size_t offset) {
  zelt::stream::Decoded d = zelt::stream::decodeStream(bytes.data(), bytes.size());
  std::string last = "(before the first item)";
  for (const auto& item : d.items)
    if (item.offset <= offset && item.kind != zelt::stream::Item::kPjl) last = zelt::stream::formatItem(item);
  return last;
}

}  // namespace

TEST(GoldenStream, SampleMatchesTheHandWrittenStream) {
  std::vector<uint8_t> want = golden();
  std::vector<uint8_t> got;
  std::string why;
  ASSERT_TRUE(zelt::stream::writeSample(&got, &why)) << why;
  auto diff = std::mismatch(want.begin(), want.end(), got.begin(), got.end());
  size_t at = static_cast<size_t>(diff.first - want.begin());
  ASSERT_TRUE(diff.first == want.end() && diff.second == got.end())
      << "the streams part at byte " << at << " (hand-written " << want.size() << " bytes, sample " << got.size()
      << ")\n  hand-written: " << lineAt(want, at) << "\n  sample:       " << lineAt(got, at);
}

TEST(GoldenStream, DecodesInFileOrderWithTheSpanningImage) {
  std::vector<uint8_t> bytes = golden();
  zelt::stream::Decoded d = zelt::stream::decodeStream(bytes.data(), bytes.size());
  ASSERT_TRUE(d.ok) << d.errorOffset << ": " << d.reason;
  std::vector<std::string> lines;
  for (const auto& item : d.items) lines.push_back(zelt::stream::formatItem(item));
  // The second page from its passthrough on: the image begins in one
  // drawing frame and ends two frames on, past the empty one.
  const std::vector<std::string> tail = {
      "11337 frame 0xF3 len 26",
      "pjl @PJL COMMENT passthrough",
      "11371 frame 0xF5 len 56",
      "11379 record 0x20 image len 1228856 format=0x20 high=0x00 mid=0x00 dest=0,512,32768,812 source=0,0 "
      "width=32768 rows=300 extent=0,512,32768,300 bits=1 palette=0 crc=25B05C8B",
      "11435 frame 0xF5 len 1048576",
      "1060019 frame 0xF5 len 0",
      "1060027 frame 0xF5 len 180228",
      "1240259 record 0x61 page-end len 4",
      "1240263 frame 0xF1 len 10",
      "pjl @PJL EOP",
  };
  ASSERT_GE(lines.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(tail.size()), lines.end()), tail);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "372 record 0x50 font len 32 charset=0 pitch=0x22 style=0x0008 weight=400 escapement=0 "
                      "em=20x40 leading=5 default=32 name=\"Arial\""),
            lines.end());
  EXPECT_EQ(std::count_if(d.items.begin(), d.items.end(),
                          [](const auto& i) { return i.kind == zelt::stream::Item::kRecord; }),
            34);
}

TEST(GoldenStream, WithoutImageChecksumsEveryCutDecodesAlikeLessTheCrc) {
  const std::vector<uint8_t> whole = golden();
  // The whole job; cuts inside the spanning image's head, its rows, the
  // empty frame between them and a frame head; and a byte of an image row
  // and of a record head made wrong.
  struct Case {
    const char* what;
    size_t size;
    size_t wrongAt;  // 0: none
    uint8_t wrong;
  };
  const Case cases[] = {
      {"whole", whole.size(), 0, 0},
      {"cut in the image head", 11379 + 40, 0, 0},
      {"cut in the image rows", 11435 + 8 + 5000, 0, 0},
      {"cut at the empty frame", 1060019 + 8, 0, 0},
      {"cut in a frame head", 1060027 + 3, 0, 0},
      {"image row byte changed", whole.size(), 11435 + 8 + 4096, 0x5A},
      {"page-end op changed", whole.size(), 1240259, 0x7E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(c.size));
    if (c.wrongAt) bytes[c.wrongAt] = c.wrong;
    zelt::stream::DecodeOptions quick;
    quick.imageChecksums = false;
    const zelt::stream::Decoded full = zelt::stream::decodeStream(bytes.data(), bytes.size());
    const zelt::stream::Decoded fast = zelt::stream::decodeStream(bytes.data(), bytes.size(), quick);
    EXPECT_EQ(fast.ok, full.ok);
    EXPECT_EQ(fast.errorOffset, full.errorOffset);
    EXPECT_EQ(fast.reason, full.reason);
    std::vector<std::string> want, got;
    for (const auto& item : full.items) {
      std::string line = zelt::stream::formatItem(item);
      const size_t crc = line.find(" crc=");
      if (crc != std::string::npos) line.erase(crc, 13);
      want.push_back(line);
    }
    for (const auto& item : fast.items) got.push_back(zelt::stream::formatItem(item));
    EXPECT_EQ(got, want);
  }
}

TEST(GoldenStream, AllocationFaultsFailCleanly) {
  // Fail each allocation of the sample job in turn: the job stops, nothing
  // leaks, and what went out decodes whole. (The blocks the image's flush
  // empties serve its next chunk, so no allocation falls between a flush
  // and the rest of a record here; the image writer's tests fail one there.)
  std::vector<uint8_t> out;
  std::string why;
  why.reserve(256);  // the reason text is the test's, not a leak
  ASSERT_TRUE(zelt::stream::writeSample(&out, &why));  // the platform's tables grow once
  size_t before = zelt::test::LiveBytes();
  bool succeeded = false;
  for (int k = 0; k < 200 && !succeeded; ++k) {
    zplat::faults::arm("alloc", k, 1);
    succeeded = zelt::stream::writeSample(&out, &why);
    zplat::faults::clear();
    EXPECT_EQ(zelt::test::LiveBytes(), before) << k;
    if (succeeded) break;
    zelt::stream::Decoded d = zelt::stream::decodeStream(out.data(), out.size());
    EXPECT_TRUE(d.ok) << k << ": " << d.errorOffset << ": " << d.reason;
  }
  EXPECT_TRUE(succeeded);
  EXPECT_EQ(out, golden());
}
