// Bitmap text over a device of its own and a list of glyph bitmaps: the
// mode each string takes, what the cache saves within a page and forgets
// at a clear, and the fall-backs when memory or records run out.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "glyph_decoder.h"
#include "pdev/gr_pdev.h"
#include "stream/le_bytes.h"
#include "stream/stream_bare_device.h"
#include "stream_kit.h"
#include "text/bitmap_text.h"
#include "text/glyph_cache.h"
#include "text/glyph_coder.h"
#include "zplat/host.h"

namespace {

// A glyph bitmap in the engine's layout.
struct Bits {
  std::vector<uint8_t> storage;
  Bits(LONG ox, LONG oy, LONG cx, LONG cy, uint8_t seed) {
    uint64_t raw = cx > 0 && cy > 0 ? (uint64_t(cx) + 7) / 8 * uint64_t(cy) : 0;
    if (raw > (1u << 20)) raw = 0;  // sizes that must never be read
    storage.assign(sizeof(GLYPHBITS) + raw, 0);
    auto* g = get();
    g->ptlOrigin = {ox, oy};
    g->sizlBitmap = {cx, cy};
    for (uint64_t i = 0; i < raw; ++i) g->aj[i] = (i / 3 % 2) ? uint8_t(seed + i) : 0;
  }
  GLYPHBITS* get() { return reinterpret_cast<GLYPHBITS*>(storage.data()); }
};

// A string as a list: positions, characters and bitmaps (NULL: none).
struct ListSource {
  std::vector<GrTextGlyph> glyphs;
  ULONG failAt = ~0u;
  std::vector<ULONG> fetched;
  static int fetch(void* self, ULONG index, GrTextGlyph* out) {
    auto* s = static_cast<ListSource*>(self);
    s->fetched.push_back(index);
    if (index == s->failAt || index >= s->glyphs.size()) return 0;
    *out = s->glyphs[index];
    return 1;
  }
};

using Record = zelt::test::BufferedRecord;

struct TextKit {
  GrPool* pool = GrPoolCreate();
  GrPdev* pdev = GrPendingDeviceCreate(pool);
  std::map<char16_t, Bits> glyphBits;
  GrFontRecord font{};

  TextKit() {
    font.fontId = 7;
    font.glyphIndexKind = 2;
    std::strcpy(font.faceName, "Sans");
    std::strcpy(font.familyName, "Sans");
  }
  ~TextKit() { GrPoolDestroy(pool); }

  Bits& bitsOf(char16_t c) {
    auto it = glyphBits.find(c);
    if (it == glyphBits.end()) it = glyphBits.emplace(c, Bits(1, -10, 9 + c % 5, 12, uint8_t(c))).first;
    return it->second;
  }
  // A horizontal string from (x, y) with an advance of 12.
  ListSource line(const std::u16string& s, LONG x = 100, LONG y = 200, LONG advance = 12) {
    ListSource src;
    for (size_t i = 0; i < s.size(); ++i)
      src.glyphs.push_back({{x + LONG(i) * advance, y}, s[i], s[i] == u' ' ? nullptr : bitsOf(s[i]).get()});
    return src;
  }
  int send(ListSource& src, BOOL mirrored = FALSE, BOOL vertical = FALSE) {
    GrBitmapText text{{ListSource::fetch, &src, ULONG(src.glyphs.size())}, {90, 180, 900, 210}, {0, 0}, mirrored,
                      vertical};
    return GrEmitBitmapText(pdev, &text, &font);
  }
  // The records buffered since the last call.
  std::vector<Record> take() { return zelt::test::TakeBufferedRecords(pdev); }
};

std::vector<uint8_t> ops(const std::vector<Record>& rs) {
  std::vector<uint8_t> r;
  for (const auto& x : rs) r.push_back(x.op);
  return r;
}

// The bitmap a glyph record or download carries, decoded.
std::vector<uint8_t> bitmapOf(const Record& r) {
  bool download = r.op == 0x54;
  size_t data = download ? 28 : 64;
  uint32_t count = r.u32(download ? 8 : 52);
  uint8_t kind = r.bytes[download ? 26 : 62];
  int32_t cx = r.i32(download ? 12 : 44), cy = r.i32(download ? 16 : 48);
  size_t raw = size_t(cx + 7) / 8 * size_t(cy);
  EXPECT_EQ(r.bytes.size(), data + ((count + 3) & ~3u));
  for (size_t i = data + count; i < r.bytes.size(); ++i) EXPECT_EQ(r.bytes[i], 0) << "padding";
  if (kind == 0) {
    EXPECT_EQ(count, raw);
    return std::vector<uint8_t>(r.bytes.begin() + data, r.bytes.begin() + data + count);
  }
  std::vector<uint8_t> out(raw);
  EXPECT_EQ(kind, 2);
  EXPECT_TRUE(zelt::stream::decodeGlyphBits(r.bytes.data() + data, count, out.data(), raw));
  return out;
}

std::vector<uint8_t> rowsOf(Bits& b) {
  auto* g = b.get();
  size_t raw = size_t(g->sizlBitmap.cx + 7) / 8 * size_t(g->sizlBitmap.cy);
  return std::vector<uint8_t>(g->aj, g->aj + raw);
}

}  // namespace

// The same line on two pages: on each, one download per distinct glyph
// and one run whose first step is (0, 0).
TEST(BitmapText, HorizontalLineDownloadsOncePerPage) {
  TextKit kit;
  for (int page = 0; page < 2; ++page) {
    auto src = kit.line(u"HELLO");
    ASSERT_EQ(kit.send(src), 1);
    auto rs = kit.take();
    ASSERT_EQ(ops(rs), (std::vector<uint8_t>{0x54, 0x54, 0x54, 0x54, 0x55})) << page;
    EXPECT_EQ(bitmapOf(rs[2]), rowsOf(kit.bitsOf(u'L')));
    const Record& run = rs.back();
    EXPECT_EQ(run.u16(32), 5);
    EXPECT_EQ(run.i32(24), 101);  // the first glyph's bitmap corner
    EXPECT_EQ(run.i32(28), 190);
    const char16_t text[] = u"HELLO";
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(int16_t(run.u16(36 + 6 * i)), i ? 12 : 0);
      EXPECT_EQ(run.u16(36 + 6 * i + 2), 0);
      EXPECT_EQ(run.u16(36 + 6 * i + 4), text[i]);
    }
    // A second string on the page refers to what is there.
    auto again = kit.line(u"HOLE");
    ASSERT_EQ(kit.send(again), 1);
    EXPECT_EQ(ops(kit.take()), (std::vector<uint8_t>{0x55}));
    uint16_t generation = kit.pdev->glyphGeneration;
    GrGlyphCacheClear(kit.pdev);  // the page end
    EXPECT_EQ(kit.pdev->glyphGeneration, uint16_t(generation + 1));
    EXPECT_EQ(kit.pdev->glyphNewest, nullptr);
  }
}

// Rotated and vertical text: a bitmap the first time, a reference after.
TEST(BitmapText, RotatedTextRefersToGlyphsSentOnThePage) {
  for (int vertical = 0; vertical < 2; ++vertical) {
    TextKit kit;
    kit.font.escapement = vertical ? 0 : 90;
    auto src = kit.line(u"AA");
    GrBitmapText text{{ListSource::fetch, &src, 2}, {0, 0, 10, 10}, {-3, 4}, FALSE, vertical};
    ASSERT_EQ(GrEmitBitmapText(kit.pdev, &text, &kit.font), 1);
    auto rs = kit.take();
    ASSERT_EQ(ops(rs), (std::vector<uint8_t>{0x53, 0x53}));
    EXPECT_EQ(rs[0].flags(), 0x08);
    EXPECT_EQ(rs[0].u32(32), 64u);
    EXPECT_EQ(bitmapOf(rs[0]), rowsOf(kit.bitsOf(u'A')));
    EXPECT_EQ(rs[1].flags(), 0x48);
    EXPECT_EQ(rs[1].bytes.size(), 64u);
    EXPECT_EQ(rs[1].u32(32), 0u);  // no bitmap offset, byte count or compression
    EXPECT_EQ(rs[1].u32(52), 0u);
    EXPECT_EQ(rs[1].bytes[62], 0);
    // Position: the glyph's less the ascent shift; bounds and corner from the origin.
    EXPECT_EQ(rs[1].i32(24), 112 + 3);
    EXPECT_EQ(rs[1].i32(28), 200 - 4);
    EXPECT_EQ(rs[1].i32(8), 113);
    EXPECT_EQ(rs[1].i32(12), 190);
    EXPECT_EQ(rs[1].i32(36), 113);
    EXPECT_EQ(rs[1].i32(44), kit.bitsOf(u'A').get()->sizlBitmap.cx);
    // The next page sends the bitmap again.
    GrGlyphCacheClear(kit.pdev);
    auto next = kit.line(u"A");
    GrBitmapText one{{ListSource::fetch, &next, 1}, {0, 0, 10, 10}, {0, 0}, FALSE, vertical};
    ASSERT_EQ(GrEmitBitmapText(kit.pdev, &one, &kit.font), 1);
    rs = kit.take();
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].flags(), 0x08);
  }
}

// "EUDC" faces, mirrored transforms and fonts that must not be cached
// (iUniq 0) send every glyph with its bitmap, uncached.
TEST(BitmapText, UncachedFontsSendOnly0x57) {
  struct Case {
    const char* face;
    const char* family;
    uint32_t fontId;
    BOOL mirrored;
  } cases[] = {{"EUDC", "Sans", 7, FALSE}, {"Sans", "EUDC", 7, FALSE}, {"Sans", "Sans", 0, FALSE},
               {"Sans", "Sans", 7, TRUE}};
  for (const auto& c : cases) {
    TextKit kit;
    std::strcpy(kit.font.faceName, c.face);
    std::strcpy(kit.font.familyName, c.family);
    kit.font.fontId = c.fontId;
    kit.font.glyphIndexKind = 3;
    for (int round = 0; round < 2; ++round) {
      auto src = kit.line(u"ABA");
      ASSERT_EQ(kit.send(src, c.mirrored), 1);
      auto rs = kit.take();
      ASSERT_EQ(ops(rs), (std::vector<uint8_t>{0x57, 0x57, 0x57})) << c.face << c.fontId;
      for (auto& r : rs) EXPECT_EQ(r.flags(), 0x04);
    }
    EXPECT_EQ(kit.pdev->glyphNewest, nullptr);
  }
}

// Keys that share a bucket are all found later in the page.
TEST(BitmapText, CollidingKeysAreAllFound) {
  TextKit kit;
  kit.font.escapement = 30;
  const std::u16string chars = {u'\x41', u'\x441', u'\x841'};
  uint32_t bucket = GrGlyphCacheHash(kit.pdev, 7, 0, 0x41);
  for (char16_t c : chars) EXPECT_EQ(GrGlyphCacheHash(kit.pdev, 7, 0, c), bucket);
  auto first = kit.line(chars);
  ASSERT_EQ(kit.send(first), 1);
  for (auto& r : kit.take()) EXPECT_EQ(r.flags(), 0x08);
  auto second = kit.line(chars + chars);
  ASSERT_EQ(kit.send(second), 1);
  auto rs = kit.take();
  ASSERT_EQ(rs.size(), 6u);
  for (auto& r : rs) EXPECT_EQ(r.flags(), 0x48);
  // Another glyph-index kind is another key.
  EXPECT_EQ(GrGlyphCacheFind(kit.pdev, bucket, 7, 0, 0x441, 2), 1);
  EXPECT_EQ(GrGlyphCacheFind(kit.pdev, bucket, 7, 0, 0x441, 3), 0);
  EXPECT_EQ(GrGlyphCacheFind(kit.pdev, bucket, 7, 1, 0x441, 2), 0);
  EXPECT_EQ(GrGlyphCacheAdd(kit.pdev, 1024, 7, 0, 1, 2), nullptr);
}

// Glyphs without a usable bitmap are skipped: no size, negative sizes,
// sizes whose padded length leaves the 32-bit fields. A space (1 x 1
// blank) goes raw; 65,535 x 1 goes.
TEST(BitmapText, UnusableBitmapsAreSkipped) {
  TextKit kit;
  kit.font.escapement = 45;
  Bits none(0, 0, 0, 0, 1), negative(0, 0, -5, 3, 1), huge(0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 1), blank(0, 0, 1, 1, 0),
      wide(0, 0, 65535, 1, 9);
  std::memset(blank.get()->aj, 0, 1);
  ListSource src;
  for (Bits* b : {&none, &negative, &huge, &blank, &wide}) src.glyphs.push_back({{5, 5}, u'x', b->get()});
  src.glyphs[3].character = u' ';
  src.glyphs[4].character = u'w';
  ASSERT_EQ(kit.send(src), 1);
  auto rs = kit.take();
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(rs[0].bytes[62], 0);  // blank: raw
  EXPECT_EQ(rs[0].u32(52), 1u);
  EXPECT_EQ(rs[0].bytes.size(), 68u);
  EXPECT_EQ(bitmapOf(rs[1]), rowsOf(wide));
}

// Positions: a first glyph without bitmap starts the run at the background's
// corner and moves nothing; the steps are corner to corner.
TEST(BitmapText, RunStepsFromCornerToCorner) {
  TextKit kit;
  auto src = kit.line(u" AB C");
  src.glyphs[2].position.y += 3;
  ASSERT_EQ(kit.send(src), 1);
  auto rs = kit.take();
  ASSERT_EQ(ops(rs), (std::vector<uint8_t>{0x54, 0x54, 0x54, 0x55}));
  const Record& run = rs.back();
  EXPECT_EQ(run.i32(24), 90);
  EXPECT_EQ(run.i32(28), 180);
  EXPECT_EQ(run.i32(8), 90);
  EXPECT_EQ(run.i32(20), 210);
  std::vector<std::tuple<int, int, int>> steps;
  for (int i = 0; i < 5; ++i)
    steps.emplace_back(int16_t(run.u16(36 + 6 * i)), int16_t(run.u16(38 + 6 * i)), run.u16(40 + 6 * i));
  EXPECT_EQ(steps, (std::vector<std::tuple<int, int, int>>{
                       {0, 0, ' '}, {112 + 1 - 90, 190 - 180, 'A'}, {12, 3, 'B'}, {0, 0, ' '}, {24, -3, 'C'}}));
}

// Steps beyond 16 bits send the string per glyph rather than wrapping;
// positions near the ends of the 32-bit range do not overflow.
TEST(BitmapText, StepsBeyondSixteenBitsGoPerGlyph) {
  TextKit kit;
  auto src = kit.line(u"AB", 0, 0, 40000);
  ASSERT_EQ(kit.send(src), 1);
  EXPECT_EQ(ops(kit.take()), (std::vector<uint8_t>{0x54, 0x54, 0x53, 0x53}));
  auto far = kit.line(u"AB", INT32_MAX - 5, INT32_MIN + 2, 1);
  kit.font.escapement = 10;
  ASSERT_EQ(kit.send(far), 1);
  auto rs = kit.take();
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(rs[0].i32(16), INT32_MAX);  // right saturates
  EXPECT_EQ(rs[0].i32(12), INT32_MIN);  // top saturates
}

// More than 65,535 glyphs: consecutive runs, each from its own first glyph.
TEST(BitmapText, LongStringsTakeSeveralRuns) {
  TextKit kit;
  std::u16string s(70000, u'I');
  auto src = kit.line(s, 0, 0, 0);
  for (size_t i = 0; i < s.size(); ++i) src.glyphs[i].position.x = LONG(i % 1000);
  ASSERT_EQ(kit.send(src), 1);
  auto rs = kit.take();
  ASSERT_EQ(ops(rs), (std::vector<uint8_t>{0x54, 0x55, 0x55}));
  EXPECT_EQ(rs[1].u16(32), 65535);
  EXPECT_EQ(rs[2].u16(32), 70000 - 65535);
  EXPECT_EQ(rs[2].i32(24), 65535 % 1000 + 1);
  EXPECT_EQ(rs[2].u16(36), 0);
}

// An enumeration that fails ends the call with 0, in every mode.
TEST(BitmapText, FailedEnumerationFailsTheCall) {
  for (int escapement : {0, 90}) {
    TextKit kit;
    kit.font.escapement = WORD(escapement);
    auto src = kit.line(u"ABCD");
    src.failAt = 2;
    EXPECT_EQ(kit.send(src), 0);
  }
  TextKit kit;
  auto empty = kit.line(u"");
  EXPECT_EQ(kit.send(empty), 1);
  EXPECT_TRUE(kit.take().empty());
}

// Allocation failing at each step: no crash, and whatever went out keeps
// the promise the printer relies on — a reference (0x40) or a run names a
// glyph whose bitmap went out earlier on the page under the same key.
TEST(BitmapText, EveryAllocationFailureKeepsReferencesSound) {
  for (int escapement : {0, 90}) {
    for (int k = 0; k < 40; ++k) {
      TextKit kit;
      kit.font.escapement = WORD(escapement);
      auto warm = kit.line(u"AB");
      ASSERT_EQ(kit.send(warm), 1);
      auto src = kit.line(u"ABCDCBA");
      zplat::faults::arm("alloc", k, 1);
      int result = kit.send(src);
      bool hit = zplat::faults::calls("alloc") > k;
      zplat::faults::clear();
      auto rs = kit.take();
      std::set<char16_t> sent;
      for (const auto& r : rs) {
        if (r.op == 0x54 || (r.op == 0x53 && !(r.flags() & 0x40))) sent.insert(r.u16(r.op == 0x54 ? 24 : 60));
        if (r.op == 0x53 && (r.flags() & 0x40)) {
          EXPECT_TRUE(sent.count(r.u16(60))) << k;
        }
        if (r.op == 0x55) {
          for (uint32_t i = 0; i < r.u16(32); ++i) EXPECT_TRUE(sent.count(r.u16(40 + 6 * i))) << k;
        }
      }
      if (!hit) {
        EXPECT_EQ(result, 1);
        break;
      }
      if (result) {
        EXPECT_FALSE(rs.empty()) << k;
      }
    }
  }
}
