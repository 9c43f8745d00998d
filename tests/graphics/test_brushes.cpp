// Brush realization: hatches and patterns as 32 x 32 patterns, from
// top-down and bottom-up pattern surfaces, with the bytes of the pattern
// record worked out by hand.
#include <gtest/gtest.h>

#include "draw_kit.h"
#include "image/bitmap_view.h"
#include "image/brush_realize.h"
#include "image/temp_bitmap.h"
#include "state/graphics_state.h"
#include "state/state_cache.h"
#include "zplat/host.h"

using zelt::test::DrawDevice;
using zelt::test::Hex;
using zelt::test::HexOf;
namespace gdi = zplat::gdi;

namespace {

// The pattern record the fill sends first, for a brush realized on `d`.
std::vector<uint8_t> PatternRecord(DrawDevice& d, BRUSHOBJ* brush) {
  gdi::PathPtr square = gdi::PathBuilder()
                            .moveTo(gdi::fixPoint(0, 0))
                            .lineTo(gdi::fixPoint(8, 0))
                            .lineTo(gdi::fixPoint(8, 8))
                            .close()
                            .create();
  gdi::DrawHooks hooks = d.hooks();
  EXPECT_EQ(gdi::drawFillPath(&hooks, d.surface, square.get(), nullptr, brush, nullptr, 0x0D0D, FP_ALTERNATEMODE),
            TRUE);
  std::vector<uint8_t> r = d.records();
  if (r.size() < 8 || r[0] != 0x40) return {};
  return std::vector<uint8_t>(r.begin(), r.begin() + GrGet16(&r[4]) + 8);
}

std::string Rows(std::initializer_list<std::pair<int, const char*>> runs) {
  std::string out;
  for (const auto& [count, row] : runs)
    for (int i = 0; i < count; ++i) out += std::string(row) + " ";
  return out;
}

// A 1-bit 8 x 8 pattern whose top row is black (index 1) and the rest 0.
gdi::Bitmap* TopRowPattern(bool topDown) {
  auto* b = new gdi::Bitmap(gdi::BitmapSpec{BMF_1BPP, 8, 8, topDown});
  b->fill(0);
  for (LONG x = 0; x < 8; ++x) gdi::setPixel(b->so(), x, 0, 1);
  return b;
}

}  // namespace

TEST(Brushes, CrossHatchScaledByFour) {
  DrawDevice d;
  gdi::BrushPtr cross = gdi::hatchBrush(HS_CROSS, 0x0000FF, 0xFFFFFF);
  // Rows 16-19 all ones, every other row ones in columns 16-19.
  const std::string expected = "40 80 20 01 | 80 00 " + Rows({{16, "00 00 F0 00"}, {4, "FF FF FF FF"}, {12, "00 00 F0 00"}}) + "00 00";
  EXPECT_EQ(HexOf(PatternRecord(d, cross.get())), HexOf(Hex(expected)));
  // Each use of a pattern sends it again; the brush is realized once.
  EXPECT_EQ(PatternRecord(d, cross.get()).size(), 136u);
  EXPECT_EQ(gdi::brushRealizeCalls(cross.get()), 1);
}

TEST(Brushes, OneBitPatternTopDownAndBottomUpGiveTheSameTile) {
  for (bool topDown : {true, false}) {
    DrawDevice d;
    std::unique_ptr<gdi::Bitmap> pattern(TopRowPattern(topDown));
    gdi::XlatePtr xlate = gdi::xlateTable({0xFFFFFF, 0x000000});
    gdi::BrushPtr brush = gdi::patternBrush(pattern->so(), xlate.get());
    // Index 1 (the top row) is background: its bits are 0 after the
    // inversion; each row doubled, the 16 rows repeated.
    const std::string expected =
        "40 80 20 01 | 80 00 " + Rows({{2, "00 00 00 00"}, {14, "FF FF FF FF"}, {2, "00 00 00 00"}, {14, "FF FF FF FF"}}) + "00 00";
    EXPECT_EQ(HexOf(PatternRecord(d, brush.get())), HexOf(Hex(expected))) << (topDown ? "top-down" : "bottom-up");
  }
}

TEST(Brushes, CheckerPatternBecomesTwoByTwoChecks) {
  DrawDevice d;
  gdi::Bitmap pattern(gdi::BitmapSpec{BMF_1BPP, 8, 8, true});
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 8; ++x) gdi::setPixel(pattern.so(), x, y, ((x + y) % 2) ? 0 : 1);  // rows AA 55 ...
  gdi::XlatePtr xlate = gdi::xlateTable({0x000000, 0xFFFFFF});
  gdi::BrushPtr brush = gdi::patternBrush(pattern.so(), xlate.get());
  const std::string expected = "40 80 20 01 | 80 00 " +
                               Rows({{2, "33 33 33 33"}, {2, "CC CC CC CC"}, {2, "33 33 33 33"}, {2, "CC CC CC CC"},
                                     {2, "33 33 33 33"}, {2, "CC CC CC CC"}, {2, "33 33 33 33"}, {2, "CC CC CC CC"},
                                     {2, "33 33 33 33"}, {2, "CC CC CC CC"}, {2, "33 33 33 33"}, {2, "CC CC CC CC"},
                                     {2, "33 33 33 33"}, {2, "CC CC CC CC"}, {2, "33 33 33 33"}, {2, "CC CC CC CC"}}) +
                               "00 00";
  EXPECT_EQ(HexOf(PatternRecord(d, brush.get())), HexOf(Hex(expected)));
}

TEST(Brushes, TwentyFourBitPatternsTwoAndThreeColours) {
  DrawDevice d;
  for (bool topDown : {true, false}) {
    gdi::Bitmap two(gdi::BitmapSpec{BMF_24BPP, 8, 8, topDown});
    two.fill(0x0000FF);
    gdi::setPixel(two.so(), 1, 0, 0x00FF00);
    gdi::BrushPtr brush = gdi::patternBrush(two.so(), nullptr);
    std::vector<uint8_t> r = PatternRecord(d, brush.get());
    ASSERT_EQ(r.size(), 136u);
    EXPECT_EQ(r[1], 0x80);  // two colours: one bit
    // Row 0: pixel 1 (doubled: pixels 2, 3) differs from the first pixel.
    EXPECT_EQ(HexOf(std::vector<uint8_t>(r.begin() + 6, r.begin() + 14)), HexOf(Hex("CF FF CF FF | CF FF CF FF")));
    EXPECT_EQ(HexOf(std::vector<uint8_t>(r.begin() + 14, r.begin() + 18)), HexOf(Hex("FF FF FF FF")));
  }
  gdi::Bitmap three(gdi::BitmapSpec{BMF_24BPP, 8, 8, false});
  three.fill(0x0000FF);
  gdi::setPixel(three.so(), 0, 0, 0x00FF00);
  gdi::setPixel(three.so(), 7, 7, 0xFF0000);
  gdi::BrushPtr brush = gdi::patternBrush(three.so(), nullptr);
  std::vector<uint8_t> r = PatternRecord(d, brush.get());
  ASSERT_EQ(r.size(), 3072u + 8);
  EXPECT_EQ(HexOf(std::vector<uint8_t>(r.begin(), r.begin() + 12)),
            HexOf(Hex("40 81 20 01 | 00 0C 00 FF | 00 FF 00 00")));  // 24-bit; pixel (0,0) green, (1,0) blue
  // Pixel (7, 7) and its repeat (15, 15): red, stored blue, green, red.
  EXPECT_EQ(HexOf(std::vector<uint8_t>(r.begin() + 6 + (7 * 32 + 7) * 3, r.begin() + 6 + (7 * 32 + 7) * 3 + 3)),
            HexOf(Hex("00 00 FF")));
  EXPECT_EQ(HexOf(std::vector<uint8_t>(r.begin() + 6 + (15 * 32 + 15) * 3, r.begin() + 6 + (15 * 32 + 15) * 3 + 3)),
            HexOf(Hex("00 00 FF")));
}

TEST(Brushes, SixteenBitWhiteStaysWhiteAndOddSizesTile) {
  DrawDevice d;
  gdi::Bitmap p16(gdi::BitmapSpec{BMF_16BPP, 3, 5, true});
  p16.fill(0x7FFF);
  gdi::setPixel(p16.so(), 2, 4, 0x001F);  // full blue
  gdi::BrushPtr brush = gdi::patternBrush(p16.so(), nullptr);
  std::vector<uint8_t> r = PatternRecord(d, brush.get());
  ASSERT_EQ(r.size(), 3080u);
  EXPECT_EQ(HexOf(std::vector<uint8_t>(r.begin() + 6, r.begin() + 9)), HexOf(Hex("FF FF FF")));
  // Pixel (2, 4) and its repeats at (5, 9), (29, 29): x mod 3, y mod 5.
  for (auto [x, y] : {std::pair{2, 4}, std::pair{5, 9}, std::pair{29, 29}})
    EXPECT_EQ(HexOf(std::vector<uint8_t>(r.begin() + 6 + (y * 32 + x) * 3, r.begin() + 9 + (y * 32 + x) * 3)),
              HexOf(Hex("FF 00 00")))
        << x << "," << y;
}

TEST(Brushes, BadPatternsAndAHugeOne) {
  DrawDevice d;
  BRUSHOBJ bo{};
  // A hatch index past the table without a pattern surface.
  EXPECT_FALSE(DrvRealizeBrush(&bo, d.surface, nullptr, nullptr, nullptr, 6));
  // Rows that leave the bits (lDelta below the row, pvScan0 outside).
  gdi::Bitmap p(gdi::BitmapSpec{BMF_24BPP, 8, 8, true});
  gdi::BrushPtr brush = gdi::patternBrush(p.so(), nullptr);
  ASSERT_TRUE(gdi::setBrushTarget(brush.get(), d.surface, DrvRealizeBrush));
  SURFOBJ bad = *p.so();
  bad.lDelta = 8;
  EXPECT_FALSE(DrvRealizeBrush(brush.get(), d.surface, &bad, nullptr, nullptr, HS_DDI_MAX));
  bad = *p.so();
  bad.pvScan0 = static_cast<BYTE*>(bad.pvBits) + bad.cjBits;
  EXPECT_FALSE(DrvRealizeBrush(brush.get(), d.surface, &bad, nullptr, nullptr, HS_DDI_MAX));
  bad = *p.so();
  bad.iBitmapFormat = BMF_8RLE;
  EXPECT_FALSE(DrvRealizeBrush(brush.get(), d.surface, &bad, nullptr, nullptr, HS_DDI_MAX));
  // A 10,000 x 10,000 1-bit pattern: only the tile's pixels are read.
  gdi::Bitmap huge(gdi::BitmapSpec{BMF_1BPP, 10000, 10000, true});
  ASSERT_TRUE(huge.ok());
  gdi::BrushPtr big = gdi::patternBrush(huge.so(), nullptr);
  EXPECT_EQ(PatternRecord(d, big.get()).size(), 136u);
}

// The one translation accessor: the table only with XO_TABLE, an index past
// cEntries 0, otherwise XLATEOBJ_iXlate; a hatch or 1-bit brush without a
// table of two entries is black on white.
TEST(Brushes, TranslationEntriesThroughOneAccessor) {
  gdi::XlatePtr table = gdi::xlateTable({0x112233, 0x445566, 0x778899});
  EXPECT_EQ(GrXlateEntry(table.get(), 0), 0x112233u);
  EXPECT_EQ(GrXlateEntry(table.get(), 2), 0x778899u);
  EXPECT_EQ(GrXlateEntry(table.get(), 3), 0u);
  EXPECT_EQ(GrXlateEntry(table.get(), 0xFFFFFFFF), 0u);
  EXPECT_TRUE(GrXlateHasTable(table.get(), 3));
  EXPECT_FALSE(GrXlateHasTable(table.get(), 4));
  gdi::XlatePtr trivial = gdi::xlateTrivial();
  EXPECT_EQ(GrXlateEntry(trivial.get(), 0xABCDEF), 0xABCDEFu);  // the colour as it is
  EXPECT_FALSE(GrXlateHasTable(trivial.get(), 1));
  EXPECT_EQ(GrXlateEntry(nullptr, 1), 0u);
  // A table named without its entries, and entries without XO_TABLE.
  XLATEOBJ bare{};
  bare.flXlate = XO_TABLE;
  bare.cEntries = 2;
  EXPECT_EQ(GrXlateEntry(&bare, 1), 0u);
  EXPECT_FALSE(GrXlateHasTable(&bare, 2));
  ULONG entries[2] = {5, 6};
  XLATEOBJ untabled{};
  untabled.cEntries = 2;
  untabled.pulXlate = entries;
  EXPECT_EQ(GrXlateEntry(&untabled, 1), 1u);
  EXPECT_FALSE(GrXlateHasTable(&untabled, 2));

  DrawDevice d;
  gdi::XlatePtr one = gdi::xlateTable({0x00FF00});
  std::unique_ptr<gdi::Bitmap> pattern(TopRowPattern(true));
  for (SURFOBJ* surface : {static_cast<SURFOBJ*>(nullptr), pattern->so()}) {
    gdi::BrushPtr brush = gdi::hatchBrush(HS_CROSS, 0, 0);
    ASSERT_TRUE(DrvRealizeBrush(brush.get(), d.surface, surface, nullptr, one.get(), surface ? HS_DDI_MAX : HS_CROSS));
    const auto* b = static_cast<const GrRealizedBrush*>(brush->pvRbrush);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind, kGrBrushMono);
    EXPECT_EQ(b->foregroundColour, 0x000000u) << (surface ? "1-bit pattern" : "hatch");
    EXPECT_EQ(b->backgroundColour, 0xFFFFFFu) << (surface ? "1-bit pattern" : "hatch");
  }
}

// 8- and 24-bit patterns that are not 8 x 8 are stretched by the engine to a
// side that follows their width (4 up to 2 pixels wide, 8 up to 4, 16 up to
// 10, else 32) and tiled into 32 x 32: each pixel the nearest sample of the
// pattern. A stretch that cannot have its temporary bitmap declines.
TEST(Brushes, StretchPatternTo32SidesByWidth) {
  DrawDevice d;
  struct Case {
    ULONG format;
    LONG cx, cy;
    int side;
  };
  const Case cases[] = {{BMF_24BPP, 2, 3, 4},  {BMF_24BPP, 4, 2, 8},   {BMF_24BPP, 10, 5, 16},
                        {BMF_24BPP, 11, 7, 32}, {BMF_8BPP, 3, 3, 8},   {BMF_8BPP, 40, 9, 32}};
  std::vector<ULONG> table(256);
  for (ULONG i = 0; i < 256; ++i) table[i] = (i * 0x010203u) & 0xFFFFFF;
  gdi::XlatePtr xlate = gdi::xlateTable(table);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cx) + "x" + std::to_string(c.cy) + (c.format == BMF_8BPP ? " 8-bit" : " 24-bit"));
    gdi::Bitmap pattern(gdi::BitmapSpec{c.format, c.cx, c.cy, false});
    for (LONG y = 0; y < c.cy; ++y)
      for (LONG x = 0; x < c.cx; ++x)
        gdi::setPixel(pattern.so(), x, y, c.format == BMF_8BPP ? ULONG(y * c.cx + x) : ULONG(0x10 * x << 16 | 0x20 * y));
    GrBitmapView v;
    ASSERT_TRUE(GrViewBitmap(pattern.so(), &v));
    std::vector<BYTE> bits(32 * 32 * 3);
    ASSERT_EQ(GrStretchPatternTo32(d.pdev, pattern.so(), v, xlate.get(), bits.data()), 1);
    int wrong = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const LONG sx = LONG((2 * (x % c.side) + 1) * c.cx / (2 * c.side));
        const LONG sy = LONG((2 * (y % c.side) + 1) * c.cy / (2 * c.side));
        ULONG want = gdi::getPixel(pattern.so(), sx, sy);
        if (c.format == BMF_8BPP) want = table[want];
        const BYTE* p = &bits[(y * 32 + x) * 3];
        const ULONG got = ULONG(p[2]) << 16 | ULONG(p[1]) << 8 | p[0];
        if (got != want && wrong++ == 0)
          ADD_FAILURE() << "pixel " << x << "," << y;
      }
    EXPECT_EQ(wrong, 0);
  }
  // No temporary bitmap: declined, and nothing is left behind.
  gdi::Bitmap pattern(gdi::BitmapSpec{BMF_24BPP, 3, 3, true});
  GrBitmapView v;
  ASSERT_TRUE(GrViewBitmap(pattern.so(), &v));
  std::vector<BYTE> bits(32 * 32 * 3);
  const size_t surfaces = gdi::liveSurfaces();
  zplat::faults::arm("alloc", 0, 1000);
  EXPECT_EQ(GrStretchPatternTo32(d.pdev, pattern.so(), v, nullptr, bits.data()), 0);
  zplat::faults::clear();
  EXPECT_EQ(gdi::liveSurfaces(), surfaces);
}
