// The stream decoder on malformed input: each fault gives the offset of
// its first bad byte and a reason; the items before it stay.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "stream_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The head is 8 bytes: the type, three reserved zeros and the payload size, low byte first.
// Payload byte k of a stream's first frame is therefore at stream offset 8 + k, which the expected
// offsets below count on. The length written is always the payload's own, so cases with a wrong
// length or a cut head spell out their bytes by hand.
Bytes frame(uint8_t type, const Bytes& payload) {
  Bytes b = {type, 0, 0, 0};
  uint32_t n = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(n >> (8 * i)));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

TEST(StreamDecoder, MalformedInputGivesTheOffsetAndReason) {
  // A complete 4-byte record. Put before a bad one, it moves that one from offset 8 to 12 and adds
  // one item to those that stay.
  const Bytes clip = {0x37, 0, 0, 0};
  struct Case {
    const char* what;
    Bytes bytes;
    uint64_t offset;
    std::string reason;  // a part of it
    size_t itemsBefore;
  };
  // Offsets count from the start of the stream and point at the field at fault, not always at the
  // start of its frame or record. In "length past the end" the first frame takes 9 bytes, so the
  // second head's length field is at 9 + 4 = 13. In "font name without a zero" the record starts
  // at 8 and its name at +24, giving 32. A frame counts as an item itself, so a fault in its first
  // record leaves 1.
  const Case cases[] = {
      {"head cut short", cat({frame(0xF0, {}), {0xF5, 0, 0}}), 8, "frame head cut short: 3 of 8", 1},
      {"length past the end", cat({frame(0xF3, {'@'}), {0xF5, 0, 0, 0, 9, 0, 0, 0, 0x37}}), 13,
       "frame length 9 runs past the end of the stream (1 bytes left)", 2},
      {"unknown frame", frame(0xF2, {}), 0, "unknown frame type 0xF2", 0},
      {"raw passthrough", Bytes{'%', '!', 'P', 'S', 0, 0, 0, 0}, 0, "unknown frame type 0x25", 0},
      {"reserved head bytes", Bytes{0xF5, 1, 0, 0, 0, 0, 0, 0}, 1, "reserved bytes", 0},
      {"a body frame with a payload", frame(0xF0, {1}), 4, "always empty", 0},
      {"unknown op", frame(0xF5, {0x99, 0, 0, 0}), 8, "unknown op 0x99", 1},
      {"zero record length", frame(0xF5, {0x20, 0, 0, 0, 0, 0, 0, 0}), 12, "image record length 0", 1},
      {"record length not a multiple of 4", frame(0xF5, {0x51, 0, 0, 0, 37, 0, 0, 0}), 12, "glyph record length 37", 1},
      {"record past the frames", cat({frame(0xF5, cat({clip, {0x20, 0, 0, 0, 200, 0, 0, 0}})), frame(0xF1, {})}), 12,
       "record cut short: 8 bytes", 2},
      {"record past the end", frame(0xF5, {0x33, 0, 1, 0}), 8, "record cut short", 1},
      {"fill colours against length", frame(0xF5, {0x30, 8, 0x19, 0, 1, 2, 3, 0}), 9,
       "does not hold the 3 colours", 1},
      {"rectangle kind against length", frame(0xF5, Bytes{0x10, 0, 5, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       12, "kind 5 needs length 24", 1},
      {"font name without a zero", frame(0xF5, Bytes{0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 28, 0, 0, 0, 0, 0,
                                                      0, 0, 0, 0, 'A', 'B', 'C', 'D'}),
       32, "no zero", 1},
      {"glyph run count against length", frame(0xF5, Bytes{0x52, 0, 0x80, 0, 36, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}),
       40, "5 characters need length 56", 1},
  };
  // Checked without a list of the records (as zeltctl print checks), each
  // fault is found at the same byte for the same reason.
  zelt::stream::DecodeOptions checked;
  checked.listRecords = false;
  for (const Case& c : cases) {
    zelt::stream::Decoded d = zelt::stream::decodeStream(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(d.ok) << c.what;
    EXPECT_EQ(d.errorOffset, c.offset) << c.what << ": " << d.reason;
    EXPECT_NE(d.reason.find(c.reason), std::string::npos) << c.what << ": " << d.reason;
    EXPECT_EQ(d.items.size(), c.itemsBefore) << c.what;
    // The item count of this run is not compared, since leaving out the records changes it. The
    // reasons must be equal as a whole here, where the table holds only a part of each.
    const zelt::stream::Decoded q = zelt::stream::decodeStream(c.bytes.data(), c.bytes.size(), checked);
    EXPECT_FALSE(q.ok) << c.what;
    EXPECT_EQ(q.errorOffset, d.errorOffset) << c.what;
    EXPECT_EQ(q.reason, d.reason) << c.what;
  }
}

TEST(StreamDecoder, LengthRulesOfEachOp) {
  // Records whose length comes from another field than +4.
  const Bytes records = {
      0x30, 12, 0x09, 0, 1, 2, 3, 4, 5, 6, 0, 0,  // fill: u8 at +1
      0x40, 0x80, 0, 1, 4, 0, 9, 9, 9, 9, 0, 0,   // pattern: 4 bytes + 8
      0x31, 0xCC, 0, 0, 0x61, 0, 0, 0,             // fixed sizes
  };
  // The four records take 12 + 12 + 4 + 4 = 32 bytes and start at 8, 20, 32 and 36. A length
  // misread in one of them would shift the offsets of those after it.
  Bytes bytes = frame(0xF5, records);
  zelt::stream::Decoded d = zelt::stream::decodeStream(bytes.data(), bytes.size());
  ASSERT_TRUE(d.ok) << d.reason;
  std::vector<std::string> lines;
  for (const auto& item : d.items) lines.push_back(zelt::stream::formatItem(item));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "0 frame 0xF5 len 32",
                       "8 record 0x30 fill len 12 flags=0x09 fg=010203 bg=040506",
                       "20 record 0x40 pattern len 12 flags=0x80 side=0 count=4 bytes=09090909",
                       "32 record 0x31 rop len 4 rop=0xCC",
                       "36 record 0x61 page-end len 4",
                   }));
}

TEST(StreamDecoder, EmptyInputAndPjlLines) {
  // A null pointer is accepted with size 0: a stream without frames is well formed.
  EXPECT_TRUE(zelt::stream::decodeStream(nullptr, 0).ok);
  // The second line has no line end, so the end of the payload must close it; its control byte is
  // shown as an escape.
  Bytes bytes = frame(0xF3, {'A', '\r', '\n', 'B', 0x01});
  zelt::stream::Decoded d = zelt::stream::decodeStream(bytes.data(), bytes.size());
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.items.size(), 3u);
  EXPECT_EQ(zelt::stream::formatItem(d.items[1]), "pjl A");
  EXPECT_EQ(zelt::stream::formatItem(d.items[2]), "pjl B\\x01");
}

// A DEVMODE frame shows the copy's device name and sizes once it holds the
// public head; a shorter one only its length.
TEST(StreamDecoder, DevmodeFrameByDeviceAndSize) {
  // 1236 is 220 + 1016, the two sizes set below. The zero fill also ends the name.
  Bytes dm(1236, 0);
  const char16_t name[] = u"ZELT \"S\"\u00e9";
  for (size_t i = 0; name[i]; ++i) {
    dm[2 * i] = static_cast<uint8_t>(name[i]);
    // UTF-16 with the low byte first, so the last character is stored as E9 00.
    dm[2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
  }
  dm[68] = 220;               // dmSize
  dm[70] = 1016 & 0xFF;       // dmDriverExtra
  dm[71] = 1016 >> 8;
  // The second payload stops one byte before the end of dmDriverExtra, which takes bytes 70 and
  // 71, so no field of it may be shown.
  const Bytes bytes = cat({frame(0xF7, dm), frame(0xF7, Bytes(71, 0x41))});
  zelt::stream::Decoded d = zelt::stream::decodeStream(bytes.data(), bytes.size());
  ASSERT_TRUE(d.ok) << d.reason;
  ASSERT_EQ(d.items.size(), 2u);
  EXPECT_EQ(zelt::stream::formatItem(d.items[0]),
            "0 frame 0xF7 len 1236 device=\"ZELT \\u0022S\\u0022\\u00E9\" dmSize=220 dmDriverExtra=1016");
  // The first frame takes 8 + 1236 bytes, so this one starts at 1244.
  EXPECT_EQ(zelt::stream::formatItem(d.items[1]), "1244 frame 0xF7 len 71");
}
