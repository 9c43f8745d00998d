// The graphics state layer: each state record goes out once per page and
// again after a page start, pens from line attributes (the dash examples),
// the mix and ROP tables. Expected bytes are worked out by hand from the
// record layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "draw_kit.h"
#include "state/state_cache.h"

using zelt::test::DrawDevice;
using zelt::test::Hex;
using zelt::test::HexOf;

namespace {

GrPenState SolidPen() {
  GrPenState pen{};
  pen.width = 1;
  pen.dashPattern = 0xFFFFFFFF;
  pen.miter256 = 2560;
  return pen;
}

LINEATTRS Styled(FLONG fl, std::vector<FLOAT_LONG>& style) {
  LINEATTRS a{};
  a.fl = fl;
  a.eMiterLimit = 10.0f;
  a.cstyle = static_cast<ULONG>(style.size());
  a.pstyle = style.data();
  return a;
}

std::vector<FLOAT_LONG> Longs(std::initializer_list<LONG> v) {
  std::vector<FLOAT_LONG> out;
  for (LONG l : v) {
    FLOAT_LONG f;
    f.l = l;
    out.push_back(f);
  }
  return out;
}

}  // namespace

TEST(State, PenRecordsGoOutOncePerPageAndOnlyWhatChanged) {
  DrawDevice d;
  GrPenState pen = SolidPen();
  pen.dashStep = 1;
  pen.dashPattern = 0xFFFFFF00;
  ASSERT_TRUE(GrSetPenState(d.pdev, &pen));
  EXPECT_EQ(HexOf(d.records()), HexOf(Hex("33 01 01 00 | 00 FF FF FF"    // pen: step 1, width 1, pattern
                                          "34 00 00 00"                  // dash offset 0
                                          "35 00 00 00"                  // cap round
                                          "36 00 00 00 | 00 0A 00 00")));  // join round, miter 10 x 256
  ASSERT_TRUE(GrSetPenState(d.pdev, &pen));
  EXPECT_TRUE(d.records().empty());
  pen.cap = 2;
  ASSERT_TRUE(GrSetPenState(d.pdev, &pen));
  EXPECT_EQ(HexOf(d.records()), HexOf(Hex("35 02 00 00")));
  pen.join = 2;
  pen.miter256 = 1024;
  pen.dashOffset = 0x105;  // compared and sent as 8 bits
  ASSERT_TRUE(GrSetPenState(d.pdev, &pen));
  EXPECT_EQ(HexOf(d.records()), HexOf(Hex("34 05 00 00 | 36 02 00 00 | 00 04 00 00")));
  d.newPage();
  ASSERT_TRUE(GrSetPenState(d.pdev, &pen));
  EXPECT_EQ(d.records().size(), 24u);
}

TEST(State, RopBackgroundAndFillRecordsOnChangeOnly) {
  DrawDevice d;
  GrFillState fill{};
  fill.backgroundMode = 2;
  fill.foregroundColour = 0x0000FF;  // engine colour, blue low: blue
  fill.backgroundColour = 0xFFFFFF;
  fill.penColour = 0x00FF00;
  fill.penColourFlag = 1;
  fill.useKind = 3;
  ASSERT_TRUE(GrSetRop(d.pdev, 0xF0));
  ASSERT_TRUE(GrSetTransparency(d.pdev, 1));
  ASSERT_TRUE(GrSetFill(d.pdev, &fill));
  EXPECT_EQ(HexOf(d.records()), HexOf(Hex("31 CC 00 00"      // PATCOPY goes as SRCCOPY
                                          "32 01 00 00"      // transparent
                                          "30 10 19 00"      // 16 bytes: foreground, background, pen
                                          "00 00 FF FF | FF FF 00 FF | 00 00 00 00")));
  ASSERT_TRUE(GrSetRop(d.pdev, 0xF0));
  ASSERT_TRUE(GrSetTransparency(d.pdev, 1));
  ASSERT_TRUE(GrSetFill(d.pdev, &fill));
  EXPECT_TRUE(d.records().empty());
  // The record carries the host-ICM flag, so a change of it alone resends.
  fill.hostIcm = 1;
  ASSERT_TRUE(GrSetFill(d.pdev, &fill));
  EXPECT_EQ(HexOf(d.records()), HexOf(Hex("30 10 99 00 | 00 00 FF FF | FF FF 00 FF | 00 00 00 00")));
  // A pen colour without its flag is not compared.
  fill.penColourFlag = 0;
  fill.penColour = 0x123456;
  ASSERT_TRUE(GrSetFill(d.pdev, &fill));
  fill.penColour = 0x654321;
  ASSERT_TRUE(GrSetFill(d.pdev, &fill));
  EXPECT_EQ(HexOf(d.records()), HexOf(Hex("30 0C 89 00 | 00 00 FF FF | FF FF 00 00")));
  d.newPage();
  ASSERT_TRUE(GrSetRop(d.pdev, 0xF0));
  ASSERT_TRUE(GrSetTransparency(d.pdev, 1));
  ASSERT_TRUE(GrSetFill(d.pdev, &fill));
  EXPECT_EQ(d.records().size(), 4u + 4u + 12u);
}

TEST(State, SolidBrushOnceThenPatternsEveryTime) {
  DrawDevice d;
  ASSERT_TRUE(GrSetBrush(d.pdev, GrSolidBrush(d.pdev, 0x112233)));
  EXPECT_EQ(HexOf(d.records()), HexOf(Hex("40 00 00 01 | 00 00 00 00")));
  ASSERT_TRUE(GrSetBrush(d.pdev, GrSolidBrush(d.pdev, 0x445566)));
  EXPECT_TRUE(d.records().empty());
  std::vector<uint8_t> storage(sizeof(GrRealizedBrush) + 128, 0xA5);
  auto* mono = reinterpret_cast<GrRealizedBrush*>(storage.data());
  *mono = GrRealizedBrush{};
  mono->kind = kGrBrushMono;
  mono->bitsPerPixel = 1;
  mono->patternSide = 32;
  ASSERT_TRUE(GrSetBrush(d.pdev, mono));
  ASSERT_TRUE(GrSetBrush(d.pdev, mono));
  EXPECT_EQ(d.records().size(), 2u * (128 + 8));
  // After a pattern, a solid brush goes out again.
  ASSERT_TRUE(GrSetBrush(d.pdev, GrSolidBrush(d.pdev, 0)));
  EXPECT_EQ(d.records().size(), 8u);
  EXPECT_FALSE(GrSetBrush(d.pdev, nullptr));
}

TEST(State, MixesMapToRop3InThePrintersConvention) {
  const BYTE expected[18] = {0xCC, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                             0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x00, 0xCC};
  for (ULONG mix = 0; mix < 18; ++mix) EXPECT_EQ(GrMapMixToRop(mix), expected[mix]) << "mix " << mix;
  struct {
    ROP4 rop4;
    MIX mix;
  } rows[] = {
      {0x0000, 0x0101},  // BLACKNESS: R2_BLACK both
      {0xFFFF, 0x1010},  // WHITENESS: R2_WHITE
      {0xF0F0, 0x0D0D},  // PATCOPY: R2_COPYPEN
      {0x5555, 0x0606},  // DSTINVERT: R2_NOT
      {0xAAF0, 0x0B0D},  // pattern over a kept background: R2_NOP behind
      {0xCCCC, 0x0000},  // SRCCOPY reads the source: no ROP2
      {0x5A5A, 0x0707},  // PATINVERT: R2_XORPEN
  };
  for (const auto& r : rows) EXPECT_EQ(GrRop4ToMix(r.rop4), r.mix) << std::hex << r.rop4;
  GrFillState fill{};
  DrawDevice d;
  GrSetMix(d.pdev, 0x0B0D, &fill, 1);
  EXPECT_EQ(fill.foregroundMix, 0x0D);
  EXPECT_EQ(fill.backgroundMode, 1);
  EXPECT_EQ(fill.penColourFlag, 1);
  GrSetMix(d.pdev, 0x0D0D, &fill, 0);
  EXPECT_EQ(fill.backgroundMode, 2);
}

TEST(State, CosmeticDashExamples) {
  DrawDevice d;  // 600 dpi: a style unit is 12 dots
  struct {
    std::initializer_list<LONG> style;
    FLONG fl;
    uint16_t step;
    uint32_t pattern;
    uint16_t offset;
  } rows[] = {
      {{3, 1}, LA_STYLED, 1, 0xFFFFFF00, 0},     // 24 drawn, 8 blank
      {{1, 1}, LA_STYLED, 1, 0xFFF80000, 0},     // 13 drawn, 19 blank
      {{1, 2, 3}, LA_STYLED, 2, 0xFC00FFFF, 0},  // 6 drawn, 10 blank, 16 drawn
      {{5}, LA_STYLED, 0, 0xFFFFFFFF, 0},        // one entry: solid
      {{0, 0}, LA_STYLED, 0, 0xFFFFFFFF, 0},     // sum 0: solid
      // A start gap of 1 unit, then {3, 1}: offset 1 x 32 / 48 = 0.
      {{1, 3, 1}, LA_STYLED | LA_STARTGAP, 1, 0xFFFFFF00, 0},
      {{24, 3, 1}, LA_STYLED | LA_STARTGAP, 1, 0xFFFFFF00, 16},
  };
  for (const auto& r : rows) {
    std::vector<FLOAT_LONG> style = Longs(r.style);
    LINEATTRS a = Styled(r.fl, style);
    GrPenState pen;
    int geometric = -1;
    ASSERT_TRUE(GrConvertLineAttrs(d.pdev, &a, 0x123456, nullptr, &pen, &geometric));
    EXPECT_EQ(geometric, 0);
    EXPECT_EQ(pen.width, 1);
    EXPECT_EQ(pen.dashStep, r.step) << HexOf({BYTE(r.style.size())});
    EXPECT_EQ(pen.dashPattern, r.pattern) << std::hex << pen.dashPattern;
    EXPECT_EQ(pen.dashOffset, r.offset);
    EXPECT_EQ(pen.miter256, 2560u);
    EXPECT_EQ(pen.colour, 0x123456u);
  }
}

TEST(State, GeometricWidthsMitersAndHostileAttributes) {
  DrawDevice d;
  auto widthOf = [&](FLOAT_LONG w, float miter, uint16_t* width, uint32_t* miter256) {
    LINEATTRS a{};
    a.fl = LA_GEOMETRIC;
    a.iJoin = JOIN_MITER;
    a.iEndCap = ENDCAP_BUTT;
    a.elWidth = w;
    a.eMiterLimit = miter;
    GrPenState pen;
    int geometric = 0;
    int ok = GrConvertLineAttrs(d.pdev, &a, 0, nullptr, &pen, &geometric);
    *width = pen.width;
    *miter256 = pen.miter256;
    EXPECT_EQ(geometric, 1);
    EXPECT_EQ(pen.join, 2);
    EXPECT_EQ(pen.cap, 1);
    return ok;
  };
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    FLOAT_LONG width;
    float miter;
    uint16_t expectWidth;
    uint32_t expectMiter;
  } rows[4];
  rows[0].width.e = 0.5f;  // below 1, and its bits are no small integer: 1
  rows[0].miter = 4.0f;
  rows[0].expectWidth = 1;
  rows[0].expectMiter = 1024;
  rows[1].width.l = 3;  // a denormal: the caller's integer 3
  rows[1].miter = nan;  // NaN: the lower bound
  rows[1].expectWidth = 3;
  rows[1].expectMiter = 256;
  rows[2].width.e = inf;  // saturates to the field
  rows[2].miter = inf;
  rows[2].expectWidth = 0xFFFF;
  rows[2].expectMiter = 32767u * 256;
  rows[3].width.e = nan;
  rows[3].miter = -5.0f;
  rows[3].expectWidth = 1;
  rows[3].expectMiter = 256;
  for (const auto& r : rows) {
    uint16_t w;
    uint32_t m;
    ASSERT_TRUE(widthOf(r.width, r.miter, &w, &m));
    EXPECT_EQ(w, r.expectWidth);
    EXPECT_EQ(m, r.expectMiter);
  }
  // A geometric styled line wider than 1 dot is not drawn by the printer.
  std::vector<FLOAT_LONG> style(2);
  style[0].e = 3;
  style[1].e = 1;
  LINEATTRS a = Styled(LA_GEOMETRIC, style);
  a.elWidth.e = 4;
  GrPenState pen;
  int geometric;
  EXPECT_FALSE(GrConvertLineAttrs(d.pdev, &a, 0, nullptr, &pen, &geometric));
  // Millions of style entries: no overflow, a solid cosmetic line.
  std::vector<FLOAT_LONG> many = Longs({1, 1, 1});
  LINEATTRS huge = Styled(LA_STYLED, many);
  huge.cstyle = 5000000;
  ASSERT_TRUE(GrConvertLineAttrs(d.pdev, &huge, 0, nullptr, &pen, &geometric));
  EXPECT_EQ(pen.dashPattern, 0xFFFFFFFFu);
  EXPECT_EQ(pen.dashStep, 0);
}
