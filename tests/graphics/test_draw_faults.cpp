// Allocation failing at each allocation in turn while a page is drawn: no
// crash, no temporary bitmap left behind, and the record stream decodes to
// its end with no partial record.
#include <gtest/gtest.h>

#include "draw_kit.h"
#include "page_script.h"
#include "stream_decoder.h"
#include "zplat/host.h"

using zelt::test::DrawDevice;
using zelt::test::HexOf;
namespace gdi = zplat::gdi;

namespace {

// The page's drawing: every record family and the temporary bitmaps.
struct Scene {
  gdi::PathPtr path = gdi::PathBuilder()
                          .moveTo(gdi::fixPoint(10, 10))
                          .bezierTo(gdi::fixPoint(40, 0), gdi::fixPoint(60, 80), gdi::fixPoint(90, 50))
                          .lineTo(gdi::fixPoint(20, 70))
                          .close()
                          .moveTo(gdi::fixPoint(100, 100))
                          .lineTo(gdi::fixPoint(150, 120))
                          .create();
  gdi::BrushPtr hatch = gdi::hatchBrush(HS_DIAGCROSS, 0x0000FF, 0xFFFFFF);
  gdi::BrushPtr solid = gdi::solidBrush(0x00FF00);
  gdi::ClipPtr clip = gdi::clipRects({RECTL{0, 0, 50, 50}, RECTL{60, 10, 90, 40}}, 11);
  gdi::LineAttrs dashed = gdi::cosmeticLine({3, 1}, LA_STYLED);
  // Large enough that its records need pool blocks beyond the embedded one.
  gdi::Bitmap photo{gdi::BitmapSpec{BMF_24BPP, 160, 120, false}};
  gdi::Bitmap mask{gdi::BitmapSpec{BMF_1BPP, 160, 120, true}};
  gdi::Bitmap grey{gdi::BitmapSpec{BMF_4BPP, 30, 20, true}};

  Scene() {
    photo.fill(0x336699);
    mask.fill(1);
    grey.fill(5);
  }

  void draw(DrawDevice& d) {
    gdi::DrawHooks h = d.hooks();
    RECTL r{5, 5, 95, 95};
    RECTL whole{0, 0, 160, 120};
    RECTL mirrored{300, 300, 140, 180};
    RECTL shrunk{0, 0, 80, 60};
    POINTL at{0, 0};
    gdi::drawFillPath(&h, d.surface, path.get(), clip.get(), hatch.get(), nullptr, 0x0D0D, FP_WINDINGMODE);
    gdi::drawStrokePath(&h, d.surface, path.get(), nullptr, nullptr, solid.get(), nullptr, dashed.get(), 0x0D0D);
    gdi::drawBitBlt(&h, d.surface, nullptr, nullptr, clip.get(), nullptr, &r, nullptr, nullptr, hatch.get(), nullptr,
                    0xF0F0);
    gdi::drawStretchBlt(&h, d.surface, photo.so(), mask.so(), nullptr, nullptr, nullptr, nullptr, &mirrored, &whole,
                        &at, COLORONCOLOR);
    gdi::drawStretchBlt(&h, d.surface, photo.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &shrunk, &whole,
                        nullptr, COLORONCOLOR);
    RECTL copy{400, 400, 430, 420};
    gdi::drawCopyBits(&h, d.surface, grey.so(), nullptr, nullptr, &copy, &at);
  }
};

bool Decodes(const std::vector<uint8_t>& records) {
  std::vector<uint8_t> frame(8 + records.size());
  frame[0] = 0xF5;
  GrPut32(frame.data() + 4, static_cast<uint32_t>(records.size()));
  if (!records.empty()) std::memcpy(frame.data() + 8, records.data(), records.size());
  return zelt::stream::decodeStream(frame.data(), frame.size()).ok;
}

}  // namespace

TEST(DrawFaults, TheSceneDrawsEveryRecordFamily) {
  Scene scene;
  DrawDevice d(SIZEL{1000, 1000});
  d.pdev->pathCurveLimit = 1;
  d.pdev->pageFits = 1;
  zplat::faults::arm("alloc", 1000000, 1);
  scene.draw(d);
  const int allocations = zplat::faults::calls("alloc");
  zplat::faults::clear();
  std::vector<uint8_t> records = d.records();
  std::string ops;
  for (size_t at = 0; at + 8 <= records.size();) {
    ops += HexOf({records[at]}) + " ";
    const uint8_t op = records[at];
    uint32_t n = op == 0x30 ? records[at + 1] : op == 0x40 ? GrGet16(&records[at + 4]) + 8
               : (op >= 0x31 && op <= 0x37) ? (op == 0x33 || op == 0x36 ? 8 : 4) : GrGet32(&records[at + 4]);
    at += n;
  }
  // Fill: brush, fill, background, ROP, the clip path, the path; stroke:
  // pen, brush, clip reset, fill, one record per figure; blit: pattern,
  // fill, the clip again, the rectangle; masked mirrored stretch: clip
  // reset, ROP 0xEE, mask, ROP 0x88, image; the shrunk photo at ROP 0xCC;
  // the 4-bit copy.
  EXPECT_EQ(ops, "40 30 32 31 12 11 33 34 35 36 40 37 30 11 11 40 30 12 10 37 31 20 31 20 31 20 20 ");
  EXPECT_GE(allocations, 8);
}

TEST(DrawFaults, EveryAllocationFailingInTurn) {
  int k = 0;
  for (; k < 400; ++k) {
    Scene scene;  // afresh: a brush remembers its realization
    DrawDevice d(SIZEL{1000, 1000});
    d.pdev->pathCurveLimit = 1;
    d.pdev->pageFits = 1;
    d.pdev->pageStarted = 1;
    const size_t surfaces = gdi::liveSurfaces();
    zplat::faults::arm("alloc", k, 1);
    scene.draw(d);
    const bool hit = zplat::faults::calls("alloc") > k;
    zplat::faults::clear();
    EXPECT_TRUE(Decodes(d.records())) << "fault at allocation " << k;
    // No temporary bitmap is left behind.
    EXPECT_EQ(gdi::liveSurfaces(), surfaces) << "fault at allocation " << k;
    if (!hit) break;
  }
  EXPECT_LT(k, 400);
  EXPECT_GE(k, 8);  // pool blocks, temporary bitmaps, the realized brush
}

// The bundled vector page with every allocation failing in turn (the
// script's own objects, the driver's pool blocks, realized brushes and
// temporary bitmaps): no crash, no temporary bitmap left, and the record
// stream decodes to its end with no partial record.
TEST(DrawFaults, VectorTestPageWithEveryAllocationFailingInTurn) {
  zelt::script::Program program;
  std::string why;
  ASSERT_TRUE(zelt::script::parseScript(zelt::script::vectorTestPage(), ".", &program, &why)) << why;
  int k = 0;
  for (; k < 5000; ++k) {
    DrawDevice d(SIZEL{4760, 6815});
    d.pdev->pageStarted = 1;
    const gdi::DrawHooks hooks = d.hooks();
    const size_t surfaces = gdi::liveSurfaces();
    zplat::faults::arm("alloc", k, 1);
    std::vector<zelt::script::CallResult> results;
    zelt::script::playPage(program, 0, zelt::script::Target{d.surface, &hooks, POINTL{0, 0}}, &results, &why);
    const bool hit = zplat::faults::calls("alloc") > k;
    zplat::faults::clear();
    const std::vector<uint8_t> records = d.records();
    ASSERT_TRUE(Decodes(records)) << "fault at allocation " << k;
    EXPECT_EQ(gdi::liveSurfaces(), surfaces) << "fault at allocation " << k;
    if (!hit) {
      // The clean run: every call answered TRUE.
      for (const auto& r : results) EXPECT_EQ(r.value, TRUE) << "line " << r.line;
      break;
    }
  }
  EXPECT_LT(k, 5000);
  EXPECT_GE(k, 30);
}
