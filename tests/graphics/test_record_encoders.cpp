// The record encoders beyond the sample job: arguments that do not fit
// their fields give no record and leave the buffer as it was; the pattern
// and font records' rules.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "stream/le_bytes.h"
#include "stream/record_layout.h"
#include "stream_kit.h"

using zelt::test::StreamKit;

namespace {

std::vector<uint8_t> bytesOf(const BYTE* r, size_t n) { return std::vector<uint8_t>(r, r + n); }

// A brush with `bytes` of pattern bits after its fields.
struct Brush {
  std::vector<uint8_t> storage;
  explicit Brush(WORD kind, WORD bits, WORD side, size_t bytes = 64 * 64 * 3)
      : storage(sizeof(GrRealizedBrush) + bytes, 0) {
    GrRealizedBrush* b = get();
    b->kind = kind;
    b->bitsPerPixel = bits;
    b->patternSide = side;
    for (size_t i = 0; i < bytes; ++i) storage[kGrBrushBitsOffset + i] = static_cast<uint8_t>(i);
  }
  GrRealizedBrush* get() { return reinterpret_cast<GrRealizedBrush*>(storage.data()); }
};

}  // namespace

TEST(RecordEncoders, ArgumentsBeyondTheirFieldsGiveNoRecord) {
  RECTL box{0, 0, 1, 1};
  WCHAR chars[2] = {u'a', u'b'};
  SHORT adv[2] = {1, 2};
  BYTE bits[8] = {};
  SIZEL size{8, 1};
  Brush odd(kGrBrushColour, 8, 32);      // a colour pattern of 8 bits per pixel
  Brush hatch(1, 1, 32);                 // a kind the printer has no record for
  Brush huge(kGrBrushColour, 24, 160);   // 76,800 pattern bytes: past the u16 count
  Brush uneven(kGrBrushMono, 1, 13);     // 21 pattern bytes: the next record would lose its alignment
  const std::vector<std::pair<const char*, std::function<BYTE*(GrOutputStream*)>>> refused = {
      {"pen width", [&](GrOutputStream* s) { return GrEmitPenRecord(s, 0x10000, 0xFFFFFFFF, 0); }},
      {"dash step", [&](GrOutputStream* s) { return GrEmitPenRecord(s, 1, 0xFFFFFFFF, 256); }},
      {"dash offset", [&](GrOutputStream* s) { return GrEmitDashOffset(s, 256); }},
      {"page dpi", [&](GrOutputStream* s) { return GrEmitPageStart(s, 1, 1, 70000, 600); }},
      {"run count", [&](GrOutputStream* s) { return GrEmitGlyphRun(s, &box, 0, 0, chars, adv, 0x10000, 1); }},
      {"run advances", [&](GrOutputStream* s) { return GrEmitGlyphRun(s, &box, 0, 0, chars, adv, 2, 3); }},
      {"position count", [&](GrOutputStream* s) { return GrEmitPositionRun(s, &box, 0, 0, 0, nullptr, 0x10000); }},
      {"bitmap padded < data", [&](GrOutputStream* s) {
         return GrEmitGlyphBitmap(s, TRUE, &box, 0, 0, 0, 0, 0, 0, &size, bits, 4, 8, 0);
       }},
      {"download padded < data", [&](GrOutputStream* s) { return GrEmitGlyphDownload(s, 0, 0, &size, bits, 4, 8, 0); }},
      {"download without bytes", [&](GrOutputStream* s) { return GrEmitGlyphDownload(s, 0, 0, &size, bits, 4, 0, 0); }},
      {"download without bitmap", [&](GrOutputStream* s) { return GrEmitGlyphDownload(s, 0, 0, &size, nullptr, 4, 4, 0); }},
      {"outline past u32", [&](GrOutputStream* s) { return GrEmitGlyphOutline(s, &box, 0, 0, 0, bits, 0xFFFFFFF0u); }},
      {"pattern pixel size", [&](GrOutputStream* s) { return GrEmitPattern(s, odd.get()); }},
      {"pattern kind", [&](GrOutputStream* s) { return GrEmitPattern(s, hatch.get()); }},
      {"pattern bytes", [&](GrOutputStream* s) { return GrEmitPattern(s, huge.get()); }},
      {"pattern bytes unaligned", [&](GrOutputStream* s) { return GrEmitPattern(s, uneven.get()); }},
  };
  for (const auto& [what, emit] : refused) {
    StreamKit kit;
    ASSERT_NE(GrEmitClipNone(kit.stream), nullptr);
    EXPECT_EQ(emit(kit.stream), nullptr) << what;
    EXPECT_EQ(kit.stream->recordCount, 1u) << what;
    EXPECT_EQ(kit.stream->bytesBuffered, 4u) << what;
    EXPECT_EQ(kit.usedInCurrent(), 4u) << what;
  }
}

TEST(RecordEncoders, PatternRecords) {
  struct Case {
    WORD kind, bits, side;
    DWORD hostIcm;
    uint8_t flags, sideByte;
    uint32_t count;
  };
  const Case cases[] = {
      {kGrBrushMono, 1, 32, 0, 0x80, 32, 128},
      {kGrBrushColour, 1, 16, 1, 0xC0, 16, 32},      // a colour brush of one bit is sent as one-bit
      {kGrBrushColour, 24, 64, 0, 0x81, 64, 12288},
      {kGrBrushMono, 1, 8, 0, 0x80, 0, 8},           // a side the printer does not name
      {kGrBrushSolid, 24, 32, 1, 0x40, 32, 0},
  };
  for (const Case& c : cases) {
    StreamKit kit;
    Brush brush(c.kind, c.bits, c.side);
    brush.get()->hostIcm = c.hostIcm;
    BYTE* r = GrEmitPattern(kit.stream, brush.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(bytesOf(r, 6), (std::vector<uint8_t>{0x40, c.flags, c.sideByte, 1, static_cast<uint8_t>(c.count),
                                                   static_cast<uint8_t>(c.count >> 8)}));
    EXPECT_EQ(bytesOf(r + 6, c.count), bytesOf(&brush.storage[kGrBrushBitsOffset], c.count));
    EXPECT_EQ(r[6 + c.count], 0);
    EXPECT_EQ(r[7 + c.count], 0);
    EXPECT_EQ(kit.usedInCurrent(), c.count + 8);
  }
}

TEST(RecordEncoders, FontNameLengthCountsWholeUnits) {
  struct Case {
    const char* name;
    uint32_t length;     // of the 0x50 record
    uint32_t lengthEx;   // of the 0x56 record
  };
  const Case cases[] = {{"Arial", 32, 40}, {"Arial1", 32, 40}, {"", 28, 36}, {"ABCDEFG", 36, 44}};
  for (const Case& c : cases) {
    StreamKit kit;
    GrFontRecord font{};
    font.kind = 4;
    std::strcpy(font.faceName, c.name);
    BYTE* r = GrEmitFontSelect(kit.stream, &font);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(GrGet16(r + grFont::kLength16), c.length) << c.name;
    EXPECT_EQ(GrGet16(r + grFont::kStyle), 0x2200u);  // kind 4, and not a device font
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r + grFont::kName)), c.name);
    BYTE* ex = GrEmitFontSelectEx(kit.stream, &font);
    ASSERT_NE(ex, nullptr);
    EXPECT_EQ(GrGet16(ex + grFont::kLength16), c.lengthEx) << c.name;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ex + grFont::kNameEx)), c.name);
  }
  // A name that fills its whole field still ends in a zero inside the record.
  StreamKit kit;
  GrFontRecord font{};
  std::memset(font.faceName, 'W', sizeof font.faceName);
  BYTE* r = GrEmitFontSelect(kit.stream, &font);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(GrGet16(r + grFont::kLength16), 288u);
  EXPECT_EQ(r[grFont::kName + 260], 0);
}
