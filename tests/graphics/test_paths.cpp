// Path hooks, clips and span regions: records worked out by hand from the
// record layouts, repeated drawing without state records, the curve limit,
// and paths whose shape is bad.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "draw_kit.h"
#include "path/path_record.h"
#include "state/state_cache.h"
#include "stream_decoder.h"
#include "zplat/host.h"

using zelt::test::DrawDevice;
using zelt::test::Hex;
using zelt::test::HexOf;
namespace gdi = zplat::gdi;

namespace {

constexpr MIX kCopyPen = 0x0D0D;

// Figure 1: (10,20) -> (30,20) -> (30,40), closed; figure 2: (50,60) -> (70,80).
gdi::PathPtr TwoFigures() {
  return gdi::PathBuilder()
      .moveTo(gdi::fixPoint(10, 20))
      .lineTo(gdi::fixPoint(30, 20))
      .lineTo(gdi::fixPoint(30, 40))
      .close()
      .moveTo(gdi::fixPoint(50, 60))
      .lineTo(gdi::fixPoint(70, 80))
      .create();
}

// The figures in 28.4: 10 -> A0, 20 -> 140, 30 -> 1E0, 40 -> 280, 50 -> 320,
// 60 -> 3C0, 70 -> 460, 80 -> 500.
const char* kFigure1 =
    "02 00 00 00 | A0 00 00 00 | 40 01 00 00"
    "00 00 00 00 | E0 01 00 00 | 40 01 00 00"
    "00 00 00 00 | E0 01 00 00 | 80 02 00 00";
const char* kFigure2 =
    "01 00 00 00 | 20 03 00 00 | C0 03 00 00"
    "00 00 00 00 | 60 04 00 00 | 00 05 00 00";
const char* kBounds = "0A 00 00 00 | 14 00 00 00 | 46 00 00 00 | 50 00 00 00";  // 10, 20, 70, 80

std::vector<uint8_t> Cat(std::initializer_list<std::string> parts) {
  std::string all;
  for (const auto& p : parts) all += p + " ";
  return Hex(all);
}

// Ops of the records in a record stream (decoded through the stream decoder).
std::vector<uint8_t> Ops(const std::vector<uint8_t>& records) {
  std::vector<uint8_t> frame(8 + records.size());
  frame[0] = 0xF5;
  GrPut32(frame.data() + 4, static_cast<uint32_t>(records.size()));
  if (!records.empty()) std::memcpy(frame.data() + 8, records.data(), records.size());
  zelt::stream::Decoded d = zelt::stream::decodeStream(frame.data(), frame.size());
  EXPECT_TRUE(d.ok) << d.reason;
  std::vector<uint8_t> ops;
  for (const auto& item : d.items)
    if (item.kind == zelt::stream::Item::kRecord) ops.push_back(item.type);
  return ops;
}

}  // namespace

TEST(Paths, TwoFigurePathFilledByHand) {
  DrawDevice d;
  gdi::PathPtr path = TwoFigures();
  gdi::BrushPtr brush = gdi::solidBrush(0x0000FF);  // blue, blue in the low byte
  ASSERT_EQ(DrvFillPath(d.surface, path.get(), nullptr, brush.get(), nullptr, kCopyPen, FP_ALTERNATEMODE), TRUE);
  EXPECT_EQ(HexOf(d.records()),
            HexOf(Cat({"40 00 00 01 | 00 00 00 00",                // solid brush
                       "30 0C 09 00 | 00 00 FF FF | FF FF 00 00",  // blue on white, opaque
                       "32 02 00 00", "31 CC 00 00",                // opaque, R2_COPYPEN
                       // lines only; fill alternate, a closed figure, two figures; 88 bytes; 16 values
                       "12 00 19 00 | 58 00 00 00", kBounds, "10 00 00 00", kFigure1, kFigure2})));
  // The same fill again: only the path.
  ASSERT_EQ(DrvFillPath(d.surface, path.get(), nullptr, brush.get(), nullptr, kCopyPen, FP_ALTERNATEMODE), TRUE);
  std::vector<uint8_t> again = d.records();
  ASSERT_EQ(again.size(), 88u);
  EXPECT_EQ(again[0], 0x12);
  // Winding: use 2.
  ASSERT_EQ(DrvFillPath(d.surface, path.get(), nullptr, brush.get(), nullptr, kCopyPen, FP_WINDINGMODE), TRUE);
  EXPECT_EQ(d.records()[2], 0x1A);
  // After a page start every state record goes out again.
  d.newPage();
  ASSERT_EQ(DrvFillPath(d.surface, path.get(), nullptr, brush.get(), nullptr, kCopyPen, FP_ALTERNATEMODE), TRUE);
  EXPECT_EQ(d.records().size(), 8u + 12u + 4u + 4u + 88u);
}

TEST(Paths, TwoFigurePathStrokedFigureByFigure) {
  DrawDevice d;
  gdi::PathPtr path = TwoFigures();
  gdi::BrushPtr brush = gdi::solidBrush(0x0000FF);
  gdi::LineAttrs line = gdi::cosmeticLine();
  ASSERT_EQ(DrvStrokePath(d.surface, path.get(), nullptr, nullptr, brush.get(), nullptr, line.get(), kCopyPen), TRUE);
  EXPECT_EQ(HexOf(d.records()),
            HexOf(Cat({"33 00 01 00 | FF FF FF FF", "34 00 00 00", "35 00 00 00", "36 00 00 00 | 00 0A 00 00",
                       "40 00 00 01 | 00 00 00 00", "32 02 00 00", "31 CC 00 00",
                       "30 0C 09 00 | 00 00 FF FF | FF FF 00 00",
                       // each figure its own record: the closed one (64 bytes, 9 values) ...
                       "12 00 08 00 | 40 00 00 00", kBounds, "09 00 00 00", kFigure1,
                       // ... and the open one (52 bytes, 6 values)
                       "12 00 00 00 | 34 00 00 00", kBounds, "06 00 00 00", kFigure2})));
  // Repeated: no state record.
  ASSERT_EQ(DrvStrokePath(d.surface, path.get(), nullptr, nullptr, brush.get(), nullptr, line.get(), kCopyPen), TRUE);
  EXPECT_EQ(Ops(d.records()), (std::vector<uint8_t>{0x12, 0x12}));
}

TEST(Paths, TwoFigurePathStrokedAndFilledByHand) {
  DrawDevice d;
  gdi::PathPtr path = TwoFigures();
  gdi::BrushPtr red = gdi::solidBrush(0xFF0000), blue = gdi::solidBrush(0x0000FF);
  gdi::LineAttrs line = gdi::cosmeticLine();
  ASSERT_EQ(DrvStrokeAndFillPath(d.surface, path.get(), nullptr, nullptr, red.get(), line.get(), blue.get(), nullptr,
                                 kCopyPen, FP_ALTERNATEMODE),
            TRUE);
  EXPECT_EQ(HexOf(d.records()),
            HexOf(Cat({// the pen: solid, width 1; cap round; join round with the default limit 10
                       "33 00 01 00 | FF FF FF FF", "34 00 00 00", "35 00 00 00", "36 00 00 00 | 00 0A 00 00",
                       "40 00 00 01 | 00 00 00 00",  // the solid fill brush
                       "32 02 00 00", "31 CC 00 00",
                       // blue on white with the red pen: three colours, flags 0x01 | 0x08 | 0x10, 16 bytes
                       "30 10 19 00 | 00 00 FF FF | FF FF FF 00 | 00 00 00 00",
                       // one record for both figures: use 3 (fill alternate and stroke), closed, several
                       "12 00 1B 00 | 58 00 00 00", kBounds, "10 00 00 00", kFigure1, kFigure2})));
  // Winding: use 4; nothing else changed, so only the path.
  ASSERT_EQ(DrvStrokeAndFillPath(d.surface, path.get(), nullptr, nullptr, red.get(), line.get(), blue.get(), nullptr,
                                 kCopyPen, FP_WINDINGMODE),
            TRUE);
  const std::vector<uint8_t> winding = d.records();
  ASSERT_EQ(winding.size(), 88u);
  EXPECT_EQ(winding[2], 0x1C);
  // Another pen colour resends the fill state alone.
  gdi::BrushPtr green = gdi::solidBrush(0x00FF00);
  ASSERT_EQ(DrvStrokeAndFillPath(d.surface, path.get(), nullptr, nullptr, green.get(), line.get(), blue.get(), nullptr,
                                 kCopyPen, FP_WINDINGMODE),
            TRUE);
  const std::vector<uint8_t> pen = d.records();
  ASSERT_EQ(pen.size(), 16u + 88u);
  EXPECT_EQ(HexOf(std::vector<uint8_t>(pen.begin(), pen.begin() + 16)),
            HexOf(Hex("30 10 19 00 | 00 00 FF FF | FF FF 00 FF | 00 00 00 00")));
}

// Long runs of lines go out four points a step: every count around the
// step gives each segment as {0, x, y} in 28.4, in order.
TEST(Paths, LineRunsOfEveryLengthKeepTheirBytes) {
  for (int lines : {1, 3, 4, 5, 7, 8, 9, 13}) {
    SCOPED_TRACE(lines);
    DrawDevice d;
    gdi::PathBuilder b;
    b.moveTo(gdi::fixPoint(1, 2));
    std::vector<uint8_t> want;
    for (int i = 1; i <= lines; ++i) {
      const POINTFIX p{gdi::toFix(i * 3) + i, -gdi::toFix(i * 5) - 7};  // fractions and negatives
      b.lineTo(p);
      for (uint32_t v : {0u, static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y)})
        for (int k = 0; k < 4; ++k) want.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    gdi::PathPtr path = b.create();
    gdi::BrushPtr brush = gdi::solidBrush(0);
    ASSERT_EQ(DrvFillPath(d.surface, path.get(), nullptr, brush.get(), nullptr, kCopyPen, FP_ALTERNATEMODE), TRUE);
    const std::vector<uint8_t> r = d.records();
    // The path record is last: its head (28), the figure's count and start (12), the segments.
    ASSERT_GE(r.size(), want.size() + 40);
    EXPECT_EQ(HexOf(std::vector<uint8_t>(r.end() - long(want.size()), r.end())), HexOf(want));
    EXPECT_EQ(GrGet32(&r[r.size() - want.size() - 12]), uint32_t(lines));
  }
}

TEST(Paths, MixesThatDoNotReadTheBrush) {
  DrawDevice d;
  gdi::PathPtr path = TwoFigures();
  // An undefined brush: these mixes must not read it.
  BRUSHOBJ garbage;
  std::memset(&garbage, 0xEE, sizeof garbage);
  EXPECT_EQ(DrvFillPath(d.surface, path.get(), nullptr, &garbage, nullptr, 0x0B0B, FP_ALTERNATEMODE), TRUE);
  EXPECT_TRUE(d.records().empty());  // R2_NOP draws nothing
  ASSERT_EQ(DrvFillPath(d.surface, path.get(), nullptr, &garbage, nullptr, 0x0101, FP_ALTERNATEMODE), TRUE);
  std::vector<uint8_t> black = d.records();
  EXPECT_EQ(HexOf(std::vector<uint8_t>(black.begin(), black.begin() + 28)),
            HexOf(Cat({"40 00 00 01 | 00 00 00 00", "30 0C 09 00 | 00 00 00 FF | FF FF 00 00", "32 02 00 00",
                       "31 FF 00 00"})));  // R2_BLACK: black, ROP 0xFF
  ASSERT_EQ(DrvFillPath(d.surface, path.get(), nullptr, &garbage, nullptr, 0x1010, FP_ALTERNATEMODE), TRUE);
  std::vector<uint8_t> white = d.records();
  EXPECT_EQ(HexOf(std::vector<uint8_t>(white.begin(), white.begin() + 16)),
            HexOf(Cat({"30 0C 09 00 | FF FF FF FF | FF FF 00 00", "31 00 00 00"})));  // R2_WHITE: white, ROP 0x00
  gdi::LineAttrs line = gdi::cosmeticLine();
  ASSERT_EQ(DrvStrokePath(d.surface, path.get(), nullptr, nullptr, &garbage, nullptr, line.get(), 0x0606), TRUE);
  EXPECT_FALSE(d.records().empty());  // R2_NOT: drawn in white
}

TEST(Paths, RectangleAndComplexClipsWithTheirId) {
  DrawDevice d;
  gdi::BrushPtr brush = gdi::solidBrush(0x000000);
  RECTL target{0, 0, 30, 10};
  gdi::ClipPtr rect = gdi::clipRect(RECTL{5, 5, 25, 15});
  ASSERT_EQ(DrvBitBlt(d.surface, nullptr, nullptr, rect.get(), nullptr, &target, nullptr, nullptr, brush.get(),
                      nullptr, 0xF0F0),
            TRUE);
  std::vector<uint8_t> first = d.records();
  const std::vector<uint8_t> rectClip = Hex("10 00 05 00 | 18 00 00 00 | 05 00 00 00 | 05 00 00 00 | 19 00 00 00 | 0F 00 00 00");
  const std::vector<uint8_t> fill = Hex("10 00 01 00 | 28 00 00 00 | 00 00 00 00 | 00 00 00 00 | 1E 00 00 00 | 0A 00 00 00"
                                        "00 00 00 00 | 00 00 00 00 | 1E 00 00 00 | 0A 00 00 00");
  ASSERT_EQ(first.size(), 8u + 12u + 4u + 4u + 24u + 40u);
  EXPECT_EQ(HexOf(std::vector<uint8_t>(first.begin() + 28, first.end())), HexOf(Cat({HexOf(rectClip), HexOf(fill)})));
  // The same rectangle again: no clip record.
  ASSERT_EQ(DrvBitBlt(d.surface, nullptr, nullptr, rect.get(), nullptr, &target, nullptr, nullptr, brush.get(),
                      nullptr, 0xF0F0),
            TRUE);
  EXPECT_EQ(HexOf(d.records()), HexOf(fill));

  // Two rectangles side by side, id 7: each a closed figure of four lines
  // from its top-left corner (0 -> 0, 10 -> A0, 20 -> 140, 30 -> 1E0).
  gdi::ClipPtr complex = gdi::clipRects({RECTL{0, 0, 10, 10}, RECTL{20, 0, 30, 10}}, 7);
  ASSERT_EQ(DrvBitBlt(d.surface, nullptr, nullptr, complex.get(), nullptr, &target, nullptr, nullptr, brush.get(),
                      nullptr, 0xF0F0),
            TRUE);
  const std::vector<uint8_t> clipPath = Hex(
      "12 00 1D 00 | 94 00 00 00"  // clip use 5, closed, several figures; 148 bytes
      "00 00 00 00 | 00 00 00 00 | 1E 00 00 00 | 0A 00 00 00 | 1F 00 00 00"  // bounds; 31 values
      "04 00 00 00 | 00 00 00 00 | 00 00 00 00"
      "00 00 00 00 | A0 00 00 00 | 00 00 00 00 | 00 00 00 00 | A0 00 00 00 | A0 00 00 00"
      "00 00 00 00 | 00 00 00 00 | A0 00 00 00 | 00 00 00 00 | 00 00 00 00 | 00 00 00 00"
      "04 00 00 00 | 40 01 00 00 | 00 00 00 00"
      "00 00 00 00 | E0 01 00 00 | 00 00 00 00 | 00 00 00 00 | E0 01 00 00 | A0 00 00 00"
      "00 00 00 00 | 40 01 00 00 | A0 00 00 00 | 00 00 00 00 | 40 01 00 00 | 00 00 00 00");
  EXPECT_EQ(HexOf(d.records()), HexOf(Cat({HexOf(clipPath), HexOf(fill)})));
  // The same id again: the clip is not sent twice.
  ASSERT_EQ(DrvBitBlt(d.surface, nullptr, nullptr, complex.get(), nullptr, &target, nullptr, nullptr, brush.get(),
                      nullptr, 0xF0F0),
            TRUE);
  EXPECT_EQ(HexOf(d.records()), HexOf(fill));
  // No clip: the reset.
  ASSERT_EQ(DrvBitBlt(d.surface, nullptr, nullptr, nullptr, nullptr, &target, nullptr, nullptr, brush.get(), nullptr,
                      0xF0F0),
            TRUE);
  EXPECT_EQ(HexOf(d.records()), HexOf(Cat({"37 00 00 00", HexOf(fill)})));
  // A complex clip of no area draws nothing and succeeds.
  gdi::ClipPtr empty = gdi::clipRects({}, 9);
  ASSERT_EQ(DrvBitBlt(d.surface, nullptr, nullptr, empty.get(), nullptr, &target, nullptr, nullptr, brush.get(),
                      nullptr, 0xF0F0),
            TRUE);
  EXPECT_TRUE(Ops(d.records()).empty());
}

TEST(Paths, SmallSpanRegionByHand) {
  DrawDevice d;
  // Rows 3 and 4: columns 2-4 both rows, 7-8 on row 3.
  gdi::ClipPtr clip = gdi::clipRects({RECTL{2, 3, 5, 5}, RECTL{7, 3, 9, 4}}, 3);
  RECTL bounds{0, 0, 100, 100};
  ASSERT_EQ(GrBuildSpanRegion(&d.pdev->stream, clip.get(), &bounds), kGrSpansSent);
  std::vector<RECTL> rects = gdi::clipRegion(clip.get());
  ASSERT_EQ(rects.size(), 3u);  // bands: {2,3,5,4} {7,3,9,4} {2,4,5,5}
  EXPECT_EQ(HexOf(d.records()),
            HexOf(Hex("13 00 0A 00 | 2C 00 00 00"  // one record; 24 + 18 bytes, rounded to 44
                      "00 00 00 00 | 00 00 00 00 | 64 00 00 00 | 64 00 00 00"
                      "03 00 02 00 | 04 00 03 00 | 07 00 08 00 | 04 00 02 00 | 04 00 00 00")));
  // Cut to the target; a target past the 16-bit range (negative too) gives
  // 32-bit spans.
  RECTL cut{3, -40000, 8, 100};
  ASSERT_EQ(GrBuildSpanRegion(&d.pdev->stream, clip.get(), &cut), kGrSpansSent);
  EXPECT_EQ(HexOf(d.records()),
            HexOf(Hex("13 00 1A 00 | 3C 00 00 00"  // 24 + 36
                      "03 00 00 00 | C0 63 FF FF | 08 00 00 00 | 64 00 00 00"
                      "03 00 00 00 | 03 00 00 00 | 04 00 00 00"
                      "03 00 00 00 | 07 00 00 00 | 07 00 00 00"
                      "04 00 00 00 | 03 00 00 00 | 04 00 00 00")));
  RECTL outside{50, 50, 60, 60};
  EXPECT_EQ(GrBuildSpanRegion(&d.pdev->stream, clip.get(), &outside), kGrSpansNone);
  EXPECT_TRUE(d.records().empty());
}

TEST(Paths, CurveLimitSendsFiveThousandAndTurnsFiveThousandAndOneIntoSpans) {
  DrawDevice d;
  d.pdev->pathCurveLimit = 1;
  gdi::BrushPtr brush = gdi::solidBrush(0x00FF00);
  // A ring 2,000 pixels high: an outer circle of `outer` segments and an
  // inner one of `inner` (each closed figure: a start and its segments).
  auto ring = [](int outer, int inner) {
    gdi::PathBuilder b;
    for (auto [segments, radius] : {std::pair{outer, 1000.0}, std::pair{inner, 500.0}}) {
      for (int i = 0; i <= segments; ++i) {
        const double a = 2 * M_PI * i / (segments + 1);
        POINTFIX p{FIX(std::lround((1500 + radius * std::cos(a)) * 16)),
                   FIX(std::lround((1500 + radius * std::sin(a)) * 16))};
        if (i == 0)
          b.moveTo(p);
        else
          b.lineTo(p);
      }
      b.close();
    }
    return b.create();
  };
  gdi::PathPtr sent = ring(2500, 2500);
  ASSERT_EQ(sent->cCurves, 5000u);
  ASSERT_EQ(DrvFillPath(d.surface, sent.get(), nullptr, brush.get(), nullptr, kCopyPen, FP_ALTERNATEMODE), TRUE);
  std::vector<uint8_t> ops = Ops(d.records());
  EXPECT_EQ(ops.back(), 0x12);

  gdi::PathPtr round = ring(2500, 2501);
  ASSERT_EQ(round->cCurves, 5001u);
  ASSERT_EQ(DrvFillPath(d.surface, round.get(), nullptr, brush.get(), nullptr, kCopyPen, FP_ALTERNATEMODE), TRUE);
  std::vector<uint8_t> records = d.records();
  ops = Ops(records);
  ASSERT_FALSE(ops.empty());
  for (uint8_t op : ops) EXPECT_TRUE(op != 0x12 && op != 0x10) << HexOf({op});
  // Over 2,000 spans: a first part, then the last (0x0C).
  ASSERT_GE(std::count(ops.begin(), ops.end(), uint8_t{0x13}), 2);
  EXPECT_EQ(records[2], 0x02);
  size_t last = 0;
  for (size_t at = 0; at < records.size(); at += GrGet32(&records[at + 4])) last = at;
  EXPECT_EQ(records[last], 0x13);
  EXPECT_EQ(records[last + 2], 0x0C);

  // A cosmetic stroke of 5,001 curves is still sent.
  gdi::LineAttrs line = gdi::cosmeticLine();
  ASSERT_EQ(DrvStrokePath(d.surface, round.get(), nullptr, nullptr, brush.get(), nullptr, line.get(), kCopyPen), TRUE);
  EXPECT_EQ(Ops(d.records()).back(), 0x12);
}

// A region whose second part cannot be reserved, after its first part was:
// no span of it stays in the stream, and DrvBitBlt answers FALSE rather
// than filling the whole rectangle.
TEST(Paths, SpanRegionFailingAfterItsFirstPart) {
  // 4,500 rows of one rectangle each: three parts of 12,024, 12,024 and
  // 3,024 bytes.
  std::vector<RECTL> rows;
  for (LONG y = 0; y < 4500; ++y) rows.push_back(RECTL{y % 7, y, 20 + y % 5, y + 1});
  RECTL target{0, 0, 40, 4500};
  // Allocations of a clean run: the span array, then a pool block for the
  // first part and one for the second (the third fits behind it).
  int allocations = 0;
  {
    DrawDevice d;
    gdi::ClipPtr clip = gdi::clipRects(rows, 9);
    zplat::faults::arm("alloc", 1000000, 1);
    ASSERT_EQ(GrBuildSpanRegion(&d.pdev->stream, clip.get(), &target), kGrSpansSent);
    allocations = zplat::faults::calls("alloc");
    zplat::faults::clear();
    EXPECT_EQ(Ops(d.records()), (std::vector<uint8_t>{0x13, 0x13, 0x13}));
  }
  ASSERT_EQ(allocations, 3);
  {
    DrawDevice d;
    gdi::ClipPtr clip = gdi::clipRects(rows, 9);
    zplat::faults::arm("alloc", allocations - 1, 1);  // the second part's block
    EXPECT_EQ(GrBuildSpanRegion(&d.pdev->stream, clip.get(), &target), kGrSpansFailed);
    zplat::faults::clear();
    EXPECT_TRUE(d.records().empty());
  }
  // Through DrvBitBlt with the curve limit: every allocation failing in
  // turn never leaves both spans and the rectangle fill, and a TRUE answer
  // always drew something. The last allocation of a clean run is the last
  // part's block: failing it answers FALSE with neither.
  int blitAllocations = 0;
  for (int k = 0; k < 400; ++k) {
    DrawDevice d;
    d.pdev->pathCurveLimit = 1;
    gdi::ClipPtr clip = gdi::clipRects(rows, 9);
    gdi::BrushPtr cross = gdi::hatchBrush(HS_CROSS, 0x0000FF, 0xFFFFFF);
    ASSERT_TRUE(gdi::setBrushTarget(cross.get(), d.surface, DrvRealizeBrush));
    zplat::faults::arm("alloc", k, 1);
    const BOOL r = DrvBitBlt(d.surface, nullptr, nullptr, clip.get(), nullptr, &target, nullptr, nullptr, cross.get(),
                             nullptr, 0xF0F0);
    const int calls = zplat::faults::calls("alloc");
    zplat::faults::clear();
    const std::vector<uint8_t> ops = Ops(d.records());
    const bool spans = std::count(ops.begin(), ops.end(), uint8_t{0x13}) > 0;
    const bool rect = std::count(ops.begin(), ops.end(), uint8_t{0x10}) > 0;
    EXPECT_FALSE(spans && rect) << "fault at allocation " << k;
    if (r == TRUE) {
      EXPECT_TRUE(spans || rect) << "fault at allocation " << k;
    }
    if (calls <= k) {
      EXPECT_EQ(r, TRUE);
      EXPECT_TRUE(spans);
      blitAllocations = calls;
      break;
    }
  }
  ASSERT_GE(blitAllocations, 3);
  DrawDevice d;
  d.pdev->pathCurveLimit = 1;
  gdi::ClipPtr clip = gdi::clipRects(rows, 9);
  gdi::BrushPtr cross = gdi::hatchBrush(HS_CROSS, 0x0000FF, 0xFFFFFF);
  ASSERT_TRUE(gdi::setBrushTarget(cross.get(), d.surface, DrvRealizeBrush));
  zplat::faults::arm("alloc", blitAllocations - 1, 1);
  EXPECT_EQ(DrvBitBlt(d.surface, nullptr, nullptr, clip.get(), nullptr, &target, nullptr, nullptr, cross.get(), nullptr,
                      0xF0F0),
            FALSE);
  zplat::faults::clear();
  const std::vector<uint8_t> ops = Ops(d.records());
  EXPECT_EQ(std::count(ops.begin(), ops.end(), uint8_t{0x13}), 0);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), uint8_t{0x10}), 0);
}

TEST(Paths, BadPathsGiveFalseAndNoPathRecord) {
  DrawDevice d;
  gdi::BrushPtr brush = gdi::solidBrush(0);
  const std::vector<POINTFIX> three = {gdi::fixPoint(1, 1), gdi::fixPoint(2, 2), gdi::fixPoint(3, 3)};
  struct Row {
    const char* what;
    gdi::PathPtr path;
  } rows[] = {
      {"points before the first figure", gdi::PathBuilder().rawBatch(PD_ENDSUBPATH, three).create()},
      {"a begin inside an open figure",
       gdi::PathBuilder().rawBatch(PD_BEGINSUBPATH, three).rawBatch(PD_BEGINSUBPATH | PD_ENDSUBPATH, three).create()},
      {"Bezier points not in threes",
       gdi::PathBuilder()
           .rawBatch(PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_BEZIERS, {gdi::fixPoint(0, 0), gdi::fixPoint(1, 1)})
           .create()},
      {"no figure", gdi::PathBuilder().create()},
  };
  for (auto& row : rows) {
    ASSERT_TRUE(row.path) << row.what;
    EXPECT_EQ(DrvFillPath(d.surface, row.path.get(), nullptr, brush.get(), nullptr, kCopyPen, FP_ALTERNATEMODE),
              FALSE)
        << row.what;
    for (uint8_t op : Ops(d.records())) EXPECT_TRUE(op != 0x11 && op != 0x12) << row.what;
  }
  // A curve count of 0 with points: the record is measured, never the count.
  gdi::PathPtr lying = TwoFigures();
  lying->cCurves = 0;
  ASSERT_EQ(DrvFillPath(d.surface, lying.get(), nullptr, brush.get(), nullptr, kCopyPen, FP_ALTERNATEMODE), TRUE);
  std::vector<uint8_t> r = d.records();
  EXPECT_EQ(Ops(r).back(), 0x12);
  // A foreign device: DDI_ERROR.
  SURFOBJ foreign{};
  EXPECT_EQ(DrvFillPath(&foreign, lying.get(), nullptr, brush.get(), nullptr, kCopyPen, FP_ALTERNATEMODE), -1);
  EXPECT_EQ(DrvStrokePath(&foreign, lying.get(), nullptr, nullptr, brush.get(), nullptr, nullptr, kCopyPen), -1);
}

TEST(Paths, GeometricPensUnderTransforms) {
  DrawDevice d;
  gdi::PathPtr path = TwoFigures();
  gdi::BrushPtr brush = gdi::solidBrush(0);
  gdi::LineAttrs wide = gdi::geometricLine(2.0f, JOIN_MITER, ENDCAP_SQUARE);
  gdi::XformPtr unequal = gdi::xform(XFORML{2.0f, 0, 0, 3.0f, 0, 0});
  EXPECT_EQ(DrvStrokePath(d.surface, path.get(), nullptr, unequal.get(), brush.get(), nullptr, wide.get(), kCopyPen),
            FALSE);
  gdi::XformPtr rotate = gdi::xform(XFORML{0.70710678f, 0.70710678f, -0.70710678f, 0.70710678f, 0, 0});
  EXPECT_EQ(DrvStrokePath(d.surface, path.get(), nullptr, rotate.get(), brush.get(), nullptr, wide.get(), kCopyPen),
            FALSE);
  gdi::XformPtr twice = gdi::xform(XFORML{2.0f, 0, 0, 2.0f, 0, 0});
  d.records();
  ASSERT_EQ(DrvStrokePath(d.surface, path.get(), nullptr, twice.get(), brush.get(), nullptr, wide.get(), kCopyPen),
            TRUE);
  std::vector<uint8_t> r = d.records();
  // Width 2 x 512 >> 8 = 4; square cap 2; miter join 2 at 10.
  EXPECT_EQ(HexOf(std::vector<uint8_t>(r.begin(), r.begin() + 24)),
            HexOf(Hex("33 00 04 00 | FF FF FF FF | 34 00 00 00 | 35 02 00 00 | 36 02 00 00 | 00 0A 00 00")));
}
