// The engine's drawing on bitmaps, and through a driver on a device surface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_root.h"
#include "zplat/gdi_host.h"
#include "zplat/zplat.h"

namespace {

namespace gdi = zplat::gdi;
using gdi::fixPoint;

// Checks the GDI engine calls pixel by pixel: a test builds small surfaces, brushes, clips or
// paths with the gdi helpers, calls an Eng function, then compares pixels with a hand-worked
// picture or formula. The later tests put fake driver functions in the way; these draw nothing and
// write their arguments into the shared g_dev, which a test must reset before its first call.
// Format loops use valueA and valueB as ink and background, so the same expectations serve from 1
// to 32 bits per pixel. Locked surfaces, devices and font objects are released by hand at the end
// of a test, while bitmaps, brushes, clips and paths go with their scope.
class GdiRaster : public ::testing::Test {
 protected:
  // Runs before each test, so a root or an injected fault left by one test does not reach the
  // next.
  void SetUp() override {
    zelt::test::useFreshRoot();
    zplat::faults::clear();
  }
};

// The bitmap as rows of characters: '.' for `zero`, '#' for anything else.
std::string picture(SURFOBJ* so, ULONG zero = 0) {
  // A row takes cx + 1 characters because of its newline, so row y starts at y * (cx + 1). The
  // substr calls in the tests rely on that.
  std::string out;
  for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
    for (LONG x = 0; x < so->sizlBitmap.cx; ++x) out += gdi::getPixel(so, x, y) == zero ? '.' : '#';
    out += '\n';
  }
  return out;
}

// Copies the raw buffer from pvBits and cjBits alone. The result therefore stays comparable while
// a test spoils lDelta, pvScan0 or the size of the same surface.
std::vector<BYTE> bytesOf(SURFOBJ* so) {
  const BYTE* p = static_cast<const BYTE*>(so->pvBits);
  return std::vector<BYTE>(p, p + so->cjBits);
}

// Listed by rising depth. A format added here also needs its own value in valueA and valueB, or it
// falls into their last branch.
const ULONG kFormats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};

// Two distinct non-zero values of each format.
ULONG valueA(ULONG f) { return f == BMF_1BPP ? 1 : f == BMF_4BPP ? 0x9 : f == BMF_8BPP ? 0x5C : f == BMF_16BPP ? 0x1234 : 0x00A1B2C3; }
// Each value is the complement of valueA within the format's colour bits: 0x5C and 0xA3 fill 0xFF,
// 0x1234 and 0x6DCB fill the 15 bits 0x7FFF. At 1 bit per pixel this gives 0, which looks the same
// as a cleared pixel.
ULONG valueB(ULONG f) { return f == BMF_1BPP ? 0 : f == BMF_4BPP ? 0x6 : f == BMF_8BPP ? 0xA3 : f == BMF_16BPP ? 0x6DCB : 0x005E4D3C; }

TEST_F(GdiRaster, MaskedBlitTakesTheLowByteWhereTheMaskIsOne) {
  // 0xAACC: source where the mask is 1, destination kept where it is 0;
  // 0xCCAA the other way round. Both orientations, every format.
  for (ULONG f : kFormats) {
    for (bool topDown : {true, false}) {
      for (ROP4 rop : {ROP4{0xAACC}, ROP4{0xCCAA}}) {
        SCOPED_TRACE(testing::Message() << "format " << f << (topDown ? " top-down" : " bottom-up") << " rop "
                                        << std::hex << rop);
        // The source runs the opposite way from the destination and the mask, so one blit has to
        // step through memory upwards and downwards at once.
        gdi::Bitmap dst({f, 6, 3, topDown});
        gdi::Bitmap src({f, 6, 3, !topDown});
        gdi::Bitmap mask({BMF_1BPP, 6, 3, topDown});
        dst.fill(valueB(f));
        src.fill(valueA(f));
        // A checkerboard, so neighbouring pixels take different bytes of the ROP4 and a decision
        // made once for a whole byte or row would show.
        for (LONG y = 0; y < 3; ++y)
          for (LONG x = 0; x < 6; ++x) gdi::setPixel(mask.so(), x, y, (x + y) & 1);
        // Columns 0 and 5 lie outside the rectangle and must keep valueB. At the lower depths they
        // can share a byte with pixels that are written.
        RECTL r{1, 0, 5, 3};
        POINTL sp{1, 0}, mp{0, 0};
        ASSERT_TRUE(EngBitBlt(dst.so(), src.so(), mask.so(), nullptr, nullptr, &r, &sp, &mp, nullptr, nullptr, rop));
        for (LONG y = 0; y < 3; ++y)
          for (LONG x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 5;
            // The mask is read from its own point (0, 0), so its column is x - 1. At x 2, y 0 it
            // is column 1, where (1 + 0) & 1 is 1: 0xAACC copies the source there and 0xCCAA keeps
            // the destination.
            const bool maskOne = inside && ((x - 1 + y) & 1);
            const bool copied = inside && (rop == 0xAACC ? maskOne : !maskOne);
            EXPECT_EQ(gdi::getPixel(dst.so(), x, y), copied ? valueA(f) : valueB(f)) << x << "," << y;
          }
      }
    }
  }
}

// The three constants hold the eight combinations of pattern, source and destination bits, one per
// bit position. A single pixel thus works through the whole truth table of a ROP.
TEST_F(GdiRaster, Rop3Table) {
  // Pattern 0xF0, source 0xCC, destination 0xAA bits: the result is the ROP itself.
  struct Case {
    ROP4 rop;
    ULONG want;
  };
  // No mask is passed, so both bytes of each ROP4 are the same. Worked by hand, 0x66 is source XOR
  // destination, 0xCC ^ 0xAA, and 0xB8 is ((0xAA ^ 0xF0) & 0xCC) ^ 0xF0.
  const Case cases[] = {{0xCCCC, 0xCC}, {0xF0F0, 0xF0}, {0x5555, 0x55}, {0x0000, 0x00}, {0xFFFF, 0xFF},
                        {0x6666, 0x66}, {0x8888, 0x88}, {0xEEEE, 0xEE}, {0x5A5A, 0x5A}, {0xB8B8, 0xB8}};
  for (const Case& c : cases) {
    gdi::Bitmap dst({BMF_8BPP, 2, 1});
    gdi::Bitmap src({BMF_8BPP, 2, 1});
    dst.fill(0xAA);
    src.fill(0xCC);
    gdi::BrushPtr brush = gdi::solidBrush(0xF0);
    RECTL r{0, 0, 2, 1};
    POINTL sp{0, 0};
    ASSERT_TRUE(EngBitBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, &r, &sp, nullptr, brush.get(), nullptr, c.rop));
    EXPECT_EQ(gdi::getPixel(dst.so(), 1, 0), c.want) << std::hex << c.rop;
  }
}

TEST_F(GdiRaster, ClipLimitsEveryWrite) {
  gdi::Bitmap dst({BMF_8BPP, 8, 4});
  // Two separate rectangles that share only row 1: columns 1-2 on rows 0-1 and columns 5-6 on rows
  // 1-3. Filling their bounding box instead would show in the gap between them.
  gdi::ClipPtr clip = gdi::clipRects({{1, 0, 3, 2}, {5, 1, 7, 4}}, 3);
  gdi::BrushPtr brush = gdi::solidBrush(7);
  RECTL r{-5, -5, 50, 50};  // far past the surface: cut to it
  ASSERT_TRUE(EngBitBlt(dst.so(), nullptr, nullptr, clip.get(), nullptr, &r, nullptr, nullptr, brush.get(), nullptr, 0xF0F0));
  EXPECT_EQ(picture(dst.so()),
            ".##.....\n"
            ".##..##.\n"
            ".....##.\n"
            ".....##.\n");
  // This clip reaches below the bitmap, so the fill must be cut by the clip and by the surface:
  // only columns 0-1 of row 3 remain.
  gdi::ClipPtr rect = gdi::clipRect({0, 3, 2, 9});
  ASSERT_TRUE(EngBitBlt(dst.so(), nullptr, nullptr, rect.get(), nullptr, &r, nullptr, nullptr, brush.get(), nullptr, 0xF0F0));
  // Skips three rows of nine characters. The pixels at columns 5-6 are left from the first fill,
  // since this test never clears the bitmap.
  EXPECT_EQ(picture(dst.so()).substr(27), "##...##.\n");
}

TEST_F(GdiRaster, PatternBrushesTileFromTheOrigin) {
  gdi::Bitmap dst({BMF_24BPP, 6, 2});
  gdi::BrushPtr hatch = gdi::hatchBrush(HS_VERTICAL, 0x0000FF, 0xFFFFFF);
  RECTL r{0, 0, 6, 2};
  // The hatch's line is its column 4: pattern column (x - origin) mod 8.
  POINTL org{-3, 0};
  ASSERT_TRUE(EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, hatch.get(), &org, 0xF0F0));
  // With the origin at -3 the pattern column is (x + 3) mod 8, which is 4 only at x 1 within these
  // six columns. The sign of the origin matters here: added instead of subtracted, it would put
  // the line at x 7, outside the bitmap.
  for (LONG y = 0; y < 2; ++y)
    for (LONG x = 0; x < 6; ++x) EXPECT_EQ(gdi::getPixel(dst.so(), x, y), x == 1 ? 0x0000FFu : 0xFFFFFFu) << x;

  // A pattern bitmap with its translation, both orientations read top row first.
  for (bool topDown : {true, false}) {
    // Only the pixel at column 1 of the top row is set. If a bottom-up pattern were read in memory
    // order, the green would land on row 1 and the check at (1, 1) would fail.
    gdi::Bitmap pat({BMF_1BPP, 2, 2, topDown});
    gdi::setPixel(pat.so(), 1, 0, 1);
    // The pattern's pixels are indexes into this table: 0 becomes black and 1 becomes green before
    // the brush reaches the 24-bit surface.
    gdi::XlatePtr x = gdi::xlateTable({0x000000, 0x00FF00});
    gdi::BrushPtr brush = gdi::patternBrush(pat.so(), x.get());
    gdi::Bitmap out({BMF_24BPP, 4, 2});
    RECTL all{0, 0, 4, 2};
    ASSERT_TRUE(EngBitBlt(out.so(), nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, brush.get(), nullptr, 0xF0F0));
    EXPECT_EQ(gdi::getPixel(out.so(), 1, 0), 0x00FF00u);
    // Column 3 is pattern column 3 mod 2 = 1, so this pixel proves that the pattern repeats.
    EXPECT_EQ(gdi::getPixel(out.so(), 3, 0), 0x00FF00u);
    EXPECT_EQ(gdi::getPixel(out.so(), 2, 0), 0u);
    EXPECT_EQ(gdi::getPixel(out.so(), 1, 1), 0u);
  }
}

TEST_F(GdiRaster, CopyBitsTranslatesBetweenFormats) {
  gdi::Bitmap src({BMF_1BPP, 4, 1});
  gdi::setPixel(src.so(), 1, 0, 1);
  gdi::setPixel(src.so(), 3, 0, 1);
  gdi::Bitmap dst({BMF_24BPP, 4, 1});
  // Index 0 gets a colour too, so a copy that skipped the translation of zero pixels would leave
  // black at column 0.
  gdi::XlatePtr x = gdi::xlateTable({0x0000FF, 0x00FF00});
  RECTL r{0, 0, 4, 1};
  POINTL sp{0, 0};
  ASSERT_TRUE(EngCopyBits(dst.so(), src.so(), nullptr, x.get(), &r, &sp));
  EXPECT_EQ(gdi::getPixel(dst.so(), 0, 0), 0x0000FFu);
  EXPECT_EQ(gdi::getPixel(dst.so(), 1, 0), 0x00FF00u);
  // Without a translation an index is a grey step and a colour its grey level.
  ASSERT_TRUE(EngCopyBits(dst.so(), src.so(), nullptr, nullptr, &r, &sp));
  EXPECT_EQ(gdi::getPixel(dst.so(), 0, 0), 0u);
  EXPECT_EQ(gdi::getPixel(dst.so(), 1, 0), 0xFFFFFFu);
  gdi::Bitmap grey({BMF_8BPP, 4, 1});
  // Puts a middle grey between the extremes. The row is now black, white, 0x808080, white, and the
  // copies below read it.
  gdi::setPixel(dst.so(), 2, 0, 0x808080);
  ASSERT_TRUE(EngCopyBits(grey.so(), dst.so(), nullptr, nullptr, &r, &sp));
  EXPECT_EQ(gdi::getPixel(grey.so(), 1, 0), 255u);
  EXPECT_EQ(gdi::getPixel(grey.so(), 2, 0), 128u);
  gdi::Bitmap w16({BMF_16BPP, 4, 1});
  ASSERT_TRUE(EngCopyBits(w16.so(), dst.so(), nullptr, nullptr, &r, &sp));
  // White fills five bits in each of the three channels, which makes 0x7FFF and leaves the top bit
  // clear.
  EXPECT_EQ(gdi::getPixel(w16.so(), 1, 0), 0x7FFFu);
  // A source point near the edge copies only what the source has.
  gdi::Bitmap small({BMF_8BPP, 4, 1});
  small.fill(9);
  // Source columns 2 and 3 go to destination columns 0 and 1. Column 2 would need source column 4,
  // which does not exist, so it keeps the 9 and the call still succeeds.
  POINTL late{2, 0};
  ASSERT_TRUE(EngCopyBits(small.so(), grey.so(), nullptr, nullptr, &r, &late));
  EXPECT_EQ(gdi::getPixel(small.so(), 0, 0), 128u);
  EXPECT_EQ(gdi::getPixel(small.so(), 1, 0), 255u);
  EXPECT_EQ(gdi::getPixel(small.so(), 2, 0), 9u);
}

// Columns 0-4 move one to the right within the same bitmap, from 1 2 3 4 5 6 to 1 1 2 3 4 5. A
// plain left-to-right loop would read pixels it had just written and spread the first 1 over the
// whole row.
TEST_F(GdiRaster, OverlappingCopyReadsTheSourceAsItWas) {
  gdi::Bitmap bm({BMF_8BPP, 6, 1});
  for (LONG x = 0; x < 6; ++x) gdi::setPixel(bm.so(), x, 0, x + 1);
  RECTL r{1, 0, 6, 1};
  POINTL sp{0, 0};
  ASSERT_TRUE(EngCopyBits(bm.so(), bm.so(), nullptr, nullptr, &r, &sp));
  for (LONG x = 1; x < 6; ++x) EXPECT_EQ(gdi::getPixel(bm.so(), x, 0), static_cast<ULONG>(x));
}

TEST_F(GdiRaster, StretchNearestSampleAndMirrors) {
  gdi::Bitmap src({BMF_8BPP, 4, 1});
  // The source values start at 1, so a 0 in a result can only mean a column that was not drawn.
  for (LONG x = 0; x < 4; ++x) gdi::setPixel(src.so(), x, 0, x + 1);
  struct Case {
    // A rectangle whose left is greater than its right asks for mirroring on that axis.
    RECTL dst, src;
    std::vector<ULONG> want;  // destination columns 0..7
  };
  // Destination column i of n takes source column floor((2i + 1) * m / 2n), with m the source
  // width: the sample lies under the middle of the pixel. For 3 from 4 this gives 0, 2, 3 and so
  // the values 1, 3, 4. In the last case the source starts at column 2, and columns 3-5 would need
  // source columns 4 and 5.
  const Case cases[] = {
      {{0, 0, 4, 1}, {0, 0, 4, 1}, {1, 2, 3, 4, 0, 0, 0, 0}},
      {{4, 0, 0, 1}, {0, 0, 4, 1}, {4, 3, 2, 1, 0, 0, 0, 0}},  // mirrored destination
      {{0, 0, 4, 1}, {4, 0, 0, 1}, {4, 3, 2, 1, 0, 0, 0, 0}},  // mirrored source
      {{4, 0, 0, 1}, {4, 0, 0, 1}, {1, 2, 3, 4, 0, 0, 0, 0}},  // both: no mirror
      {{0, 0, 8, 1}, {0, 0, 4, 1}, {1, 1, 2, 2, 3, 3, 4, 4}},
      {{0, 0, 2, 1}, {0, 0, 4, 1}, {2, 4, 0, 0, 0, 0, 0, 0}},  // k = floor((2i + 1) x 4 / 4)
      {{0, 0, 3, 1}, {0, 0, 4, 1}, {1, 3, 4, 0, 0, 0, 0, 0}},  // k = floor((2i + 1) x 4 / 6)
      {{0, 0, 6, 1}, {2, 0, 6, 1}, {3, 4, 4, 0, 0, 0, 0, 0}},  // source past its bitmap: not drawn
  };
  for (const Case& c : cases) {
    gdi::Bitmap dst({BMF_8BPP, 8, 1});
    // The calls take pointers to non-const rectangles, so the constant table is copied first.
    RECTL d = c.dst, s = c.src;
    ASSERT_TRUE(EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
    std::vector<ULONG> got;
    for (LONG x = 0; x < 8; ++x) got.push_back(gdi::getPixel(dst.so(), x, 0));
    EXPECT_EQ(got, c.want) << d.left << ".." << d.right << " from " << s.left << ".." << s.right;
  }
}

// Both axes are swapped and doubled at once, with source and destination stored in opposite row
// order.
TEST_F(GdiRaster, StretchMirrorsInEveryFormat) {
  for (ULONG f : kFormats) {
    for (bool topDown : {true, false}) {
      SCOPED_TRACE(testing::Message() << "format " << f << (topDown ? " top-down" : " bottom-up"));
      // Source columns A B B B over rows A / B; mirrored both ways into twice the size.
      gdi::Bitmap src({f, 4, 2, topDown});
      src.fill(valueB(f));
      gdi::setPixel(src.so(), 0, 0, valueA(f));
      gdi::setPixel(src.so(), 0, 1, valueA(f));
      // This third A makes the two source rows differ. Without it a missing vertical mirror would
      // give the same picture.
      gdi::setPixel(src.so(), 3, 1, valueA(f));
      gdi::Bitmap dst({f, 8, 4, !topDown});
      // The destination runs from (8, 4) back to (0, 0), which swaps left with right and top with
      // bottom.
      RECTL d{8, 4, 0, 0}, s{0, 0, 4, 2};
      ASSERT_TRUE(EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
      for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 8; ++x) {
          // Undoes the doubling and then the mirror: x 0 and 1 read source column 3, x 6 and 7
          // read column 0. Pixel (0, 0) therefore shows source (3, 1).
          const LONG sx = 3 - x / 2, sy = 1 - y / 2;
          EXPECT_EQ(gdi::getPixel(dst.so(), x, y), gdi::getPixel(src.so(), sx, sy)) << x << "," << y;
        }
    }
  }
}

TEST_F(GdiRaster, StretchMaskCopiesWhereTheMaskIsOne) {
  gdi::Bitmap src({BMF_24BPP, 2, 2});
  src.fill(0x112233);
  gdi::Bitmap mask({BMF_1BPP, 2, 2});
  // The mask is stretched along with the source. Its one set pixel at (1, 0) grows to columns 2-3
  // of rows 0-1.
  gdi::setPixel(mask.so(), 1, 0, 1);
  gdi::Bitmap dst({BMF_24BPP, 4, 4});
  dst.fill(0xFFFFFF);
  RECTL d{0, 0, 4, 4}, s{0, 0, 2, 2};
  POINTL mp{0, 0};
  ASSERT_TRUE(EngStretchBlt(dst.so(), src.so(), mask.so(), nullptr, nullptr, nullptr, nullptr, &d, &s, &mp, COLORONCOLOR));
  EXPECT_EQ(picture(dst.so(), 0xFFFFFF),
            "..##\n"
            "..##\n"
            "....\n"
            "....\n");
  // EngStretchBltROP takes the ROP4 in EngBitBlt's order.
  dst.fill(0xFFFFFF);
  // Here the low byte 0xAA keeps the destination where the mask is one, and the high byte 0xCC
  // copies the source elsewhere. The picture is the exact opposite of the first one.
  ASSERT_TRUE(EngStretchBltROP(dst.so(), src.so(), mask.so(), nullptr, nullptr, nullptr, nullptr, &d, &s, &mp, COLORONCOLOR,
                               nullptr, 0xCCAA));
  EXPECT_EQ(picture(dst.so(), 0xFFFFFF),
            "##..\n"
            "##..\n"
            "####\n"
            "####\n");
}

// Works from counts and repetition instead of a fixed picture, so the order of the thresholds
// inside a cell stays free except for the first.
TEST_F(GdiRaster, HalftoneCellFollowsThePatternSizeAndOrigin) {
  for (ULONG size : {ULONG{HT_PATSIZE_2x2}, ULONG{HT_PATSIZE_4x4_M}, ULONG{HT_PATSIZE_6x6}, ULONG{HT_PATSIZE_8x8_M}}) {
    const int n = gdi::halftoneCellSide(size);
    SCOPED_TRACE(n);
    HDEV dev = gdi::createDevice();
    gdi::setDeviceHalftone(dev, size);
    gdi::Bitmap src({BMF_8BPP, 1, 1});
    gdi::setPixel(src.so(), 0, 0, 100);  // grey 100 of 255
    gdi::Bitmap dst({BMF_1BPP, 24, 24});
    // The pattern size is set on the device, so the bitmap is tied to that device for the stretch
    // to find it.
    ASSERT_TRUE(EngAssociateSurface(dst.handle(), dev, 0));
    RECTL d{0, 0, 24, 24}, s{0, 0, 1, 1};
    // An origin away from (0, 0), with different x and y, so ignoring it or swapping its parts
    // would move the first threshold.
    POINTL org{1, 2};
    ASSERT_TRUE(EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, &org, &d, &s, nullptr, HALFTONE));
    // Each cell holds floor(100 x n x n / 255) white pixels, and the picture
    // repeats every n pixels from the origin.
    int white = 0;
    // The window starts at (4, 4), not on a cell edge. Because the picture repeats every n pixels,
    // an n by n window anywhere holds the same number: 1 for n 2, 6 for n 4, 14 for n 6 and 25 for
    // n 8.
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) white += gdi::getPixel(dst.so(), 4 + x, 4 + y);
    EXPECT_EQ(white, 100 * n * n / 255);
    // Compares each pixel with the one a full cell to its right and the one a full cell below it,
    // staying inside the 24 by 24 bitmap.
    for (LONG y = 0; y + n < 24; ++y)
      for (LONG x = 0; x + n < 24; ++x) {
        ASSERT_EQ(gdi::getPixel(dst.so(), x, y), gdi::getPixel(dst.so(), x + n, y));
        ASSERT_EQ(gdi::getPixel(dst.so(), x, y), gdi::getPixel(dst.so(), x, y + n));
      }
    // The cell's first threshold (rank 0: the lightest grey turns it white)
    // sits at the origin.
    gdi::setPixel(src.so(), 0, 0, 12);
    ASSERT_TRUE(EngStretchBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, nullptr, &org, &d, &s, nullptr, HALFTONE));
    // Looks one cell on from the origin (1, 2). Grey 12 gives 12 * 36 = 432 for n 6, enough for
    // one white pixel, but 12 * 16 = 192 for n 4, which is below 255 and leaves the cell black.
    EXPECT_EQ(gdi::getPixel(dst.so(), 1 + n, 2 + n), 12 * n * n >= 255 ? 1u : 0u);
    EXPECT_EQ(gdi::getPixel(dst.so(), 2 + n, 2 + n), 0u);
    gdi::deleteDevice(dev);
  }
}

// The squares turn the same way, so points in the inner one have winding number 2: the winding
// rule fills them and the alternate rule leaves a hole. Reversing one square would make the two
// modes agree.
gdi::PathPtr nestedSquares() {
  // Outer 0..10 and inner 3..7, both clockwise.
  gdi::PathBuilder b;
  b.moveTo(fixPoint(0, 0)).lineTo(fixPoint(10, 0)).lineTo(fixPoint(10, 10)).lineTo(fixPoint(0, 10)).close();
  b.moveTo(fixPoint(3, 3)).lineTo(fixPoint(7, 3)).lineTo(fixPoint(7, 7)).lineTo(fixPoint(3, 7)).close();
  return b.create();
}

TEST_F(GdiRaster, FillAlternateAndWinding) {
  gdi::PathPtr p = nestedSquares();
  for (ULONG f : kFormats) {
    gdi::BrushPtr colour = gdi::solidBrush(valueA(f));
    for (FLONG mode : {FLONG{FP_ALTERNATEMODE}, FLONG{FP_WINDINGMODE}}) {
      SCOPED_TRACE(testing::Message() << "format " << f << " mode " << mode);
      // The mode also picks the row order: winding fills a top-down bitmap and alternate a
      // bottom-up one.
      gdi::Bitmap bm({f, 12, 12, mode == FP_WINDINGMODE});
      ASSERT_TRUE(EngFillPath(bm.so(), p.get(), nullptr, colour.get(), nullptr, R2_COPYPEN, mode));
      int count = 0;
      for (LONG y = 0; y < 12; ++y)
        for (LONG x = 0; x < 12; ++x) count += gdi::getPixel(bm.so(), x, y) == valueA(f);
      // The outer square covers 10 x 10 pixels. Alternate mode leaves out the inner 4 x 4, which
      // makes 84.
      EXPECT_EQ(count, mode == FP_WINDINGMODE ? 100 : 100 - 16);
      EXPECT_EQ(gdi::getPixel(bm.so(), 5, 5), mode == FP_WINDINGMODE ? valueA(f) : 0u);
      EXPECT_EQ(gdi::getPixel(bm.so(), 10, 5), 0u);  // right edge excluded
    }
  }
  gdi::BrushPtr brush = gdi::solidBrush(1);
  // Beziers are flattened: a curve bulging to the right fills past its chord.
  gdi::PathBuilder b;
  // At its middle the curve reaches x = (2 + 3 * 10 + 3 * 10 + 2) / 8 = 8 at y 5. Pixel 7 on that
  // row is therefore inside and pixel 9 outside, and pixel 1 lies left of the closing chord at x
  // 2.
  b.moveTo(fixPoint(2, 0)).bezierTo(fixPoint(10, 0), fixPoint(10, 10), fixPoint(2, 10)).close();
  gdi::PathPtr curve = b.create();
  gdi::Bitmap bm({BMF_8BPP, 12, 12});
  ASSERT_TRUE(EngFillPath(bm.so(), curve.get(), nullptr, brush.get(), nullptr, R2_COPYPEN, FP_ALTERNATEMODE));
  EXPECT_EQ(gdi::getPixel(bm.so(), 7, 5), 1u);
  EXPECT_EQ(gdi::getPixel(bm.so(), 9, 5), 0u);
  EXPECT_EQ(gdi::getPixel(bm.so(), 1, 5), 0u);
}

TEST_F(GdiRaster, WideLineCapsAndJoins) {
  // A horizontal line from x 4 to 12 at y 8, 4 pixels wide.
  gdi::PathBuilder b;
  b.moveTo(POINTFIX{gdi::toFix(4), gdi::toFix(8)}).lineTo(POINTFIX{gdi::toFix(12), gdi::toFix(8)});
  gdi::PathPtr p = b.create();
  gdi::BrushPtr brush = gdi::solidBrush(1);
  struct Case {
    ULONG cap;
    LONG left, right;  // covered columns on the centre rows
    bool corner;       // the cap's corner pixel (left - 0, top row) covered
  };
  // Square and round caps add half the width, 2 pixels, at each end: 4-12 becomes 2-14. A butt cap
  // stops at the end points.
  const Case cases[] = {{ENDCAP_BUTT, 4, 12, true}, {ENDCAP_SQUARE, 2, 14, true}, {ENDCAP_ROUND, 2, 14, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    gdi::Bitmap bm({BMF_8BPP, 16, 16});
    gdi::LineAttrs la = gdi::geometricLine(4.0f, JOIN_ROUND, c.cap);
    ASSERT_TRUE(EngStrokePath(bm.so(), p.get(), nullptr, nullptr, brush.get(), nullptr, la.get(), R2_COPYPEN));
    // Rows 7 and 8 lie on either side of the centre line at y 8, where a round cap reaches its
    // full length.
    for (LONG y = 7; y < 9; ++y)
      for (LONG x = 0; x < 16; ++x) {
        EXPECT_EQ(gdi::getPixel(bm.so(), x, y), (x >= c.left && x < c.right) ? 1u : 0u) << x << "," << y;
      }
    EXPECT_EQ(gdi::getPixel(bm.so(), 8, 5), 0u);   // 2 pixels above the centre line: outside
    EXPECT_EQ(gdi::getPixel(bm.so(), 8, 6), 1u);
    EXPECT_EQ(gdi::getPixel(bm.so(), 8, 9), 1u);
    EXPECT_EQ(gdi::getPixel(bm.so(), 8, 10), 0u);
    // For the round cap this is pixel (2, 6), more than 2 pixels from the line's end at (4, 8) and
    // so outside the half circle.
    EXPECT_EQ(gdi::getPixel(bm.so(), c.left, 6), c.corner ? 1u : 0u);
  }
  // A right-angle corner: the miter fills the outer corner, the bevel cuts it.
  gdi::PathBuilder corner;
  // The line goes right and then down, so the outer side of the turn is the upper right, with its
  // tip at (12, 6).
  corner.moveTo(fixPoint(2, 8)).lineTo(fixPoint(10, 8)).lineTo(fixPoint(10, 16));
  gdi::PathPtr cp = corner.create();
  for (ULONG join : {ULONG{JOIN_MITER}, ULONG{JOIN_BEVEL}}) {
    gdi::Bitmap bm({BMF_8BPP, 16, 16});
    gdi::LineAttrs la = gdi::geometricLine(4.0f, join, ENDCAP_BUTT);
    ASSERT_TRUE(EngStrokePath(bm.so(), cp.get(), nullptr, nullptr, brush.get(), nullptr, la.get(), R2_COPYPEN));
    // The bevel runs from (10, 6) to (12, 8) and leaves this pixel out; the miter extends both
    // edges to the tip and covers it.
    EXPECT_EQ(gdi::getPixel(bm.so(), 11, 6), join == JOIN_MITER ? 1u : 0u) << join;
    // A pixel on the inner side of the turn, where the two legs overlap. The join must not change
    // it.
    EXPECT_EQ(gdi::getPixel(bm.so(), 9, 9), 1u);
  }
}

TEST_F(GdiRaster, CosmeticLines) {
  gdi::PathBuilder b;
  b.moveTo(fixPoint(0, 0)).lineTo(fixPoint(5, 0)).lineTo(fixPoint(5, 3));
  gdi::PathPtr p = b.create();
  gdi::BrushPtr brush = gdi::solidBrush(1);
  gdi::Bitmap bm({BMF_1BPP, 8, 4});
  gdi::LineAttrs la = gdi::cosmeticLine();
  ASSERT_TRUE(EngStrokePath(bm.so(), p.get(), nullptr, nullptr, brush.get(), nullptr, la.get(), R2_COPYPEN));
  // The corner at (5, 0) ends the first segment and starts the second. Only the end of the whole
  // figure, (5, 3), stays empty.
  EXPECT_EQ(picture(bm.so()),
            "######..\n"
            ".....#..\n"
            ".....#..\n"
            "........\n");  // the last pixel of an open line is not drawn
  // XOR twice leaves nothing: every pixel is drawn once.
  ASSERT_TRUE(EngStrokePath(bm.so(), p.get(), nullptr, nullptr, brush.get(), nullptr, la.get(), R2_XORPEN));
  // The XOR pass runs over the picture just drawn. A corner pixel drawn by both segments would
  // flip twice and stay set.
  EXPECT_EQ(picture(bm.so()), "........\n........\n........\n........\n");
  gdi::LineAttrs alt = gdi::cosmeticLine({}, LA_ALTERNATE);
  ASSERT_TRUE(EngStrokePath(bm.so(), p.get(), nullptr, nullptr, brush.get(), nullptr, alt.get(), R2_COPYPEN));
  // Starting on the cleared bitmap, the alternate style sets every second pixel from the first
  // one: columns 0, 2 and 4 of the top row.
  EXPECT_EQ(picture(bm.so()).substr(0, 9), "#.#.#...\n");
}

TEST_F(GdiRaster, BadSurfacesWriteNothing) {
  gdi::Bitmap dst({BMF_24BPP, 5, 4});
  gdi::Bitmap src({BMF_24BPP, 5, 4});
  src.fill(0x123456);
  gdi::BrushPtr brush = gdi::solidBrush(0xFF);
  gdi::PathPtr path = nestedSquares();
  // A copy of the surface's header, put back after each broken variant so that only one field is
  // wrong at a time.
  const SURFOBJ keep = *dst.so();
  // Runs the drawing calls against one broken setup and expects each to fail with the
  // destination's bytes unchanged. With sourceOnly the target itself is valid, so the erase and
  // the fill are left out: they use no source and would rightly draw.
  auto tryAll = [&](SURFOBJ* target, const char* what, bool sourceOnly = false) {
    SCOPED_TRACE(what);
    const std::vector<BYTE> before = bytesOf(dst.so());
    RECTL r{0, 0, 5, 4};
    POINTL sp{0, 0};
    EXPECT_FALSE(EngBitBlt(target, src.so(), nullptr, nullptr, nullptr, &r, &sp, nullptr, nullptr, nullptr, 0xCCCC));
    EXPECT_FALSE(EngCopyBits(target, src.so(), nullptr, nullptr, &r, &sp));
    EXPECT_FALSE(EngStretchBlt(target, src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &r, &r, nullptr, COLORONCOLOR));
    if (!sourceOnly) {
      EXPECT_FALSE(EngEraseSurface(target, &r, 0));
      EXPECT_FALSE(EngFillPath(target, path.get(), nullptr, brush.get(), nullptr, R2_COPYPEN, FP_ALTERNATEMODE));
    }
    // The changed header fields do not enter into bytesOf, so this compares the same memory before
    // and after, row padding included.
    EXPECT_EQ(bytesOf(dst.so()), before);
  };
  dst.so()->lDelta = 14;  // below the row's 15 bytes
  tryAll(dst.so(), "lDelta below the row");
  *dst.so() = keep;
  // One byte past the buffer: the address is easy to form, but no row can start there.
  dst.so()->pvScan0 = static_cast<BYTE*>(dst.so()->pvBits) + dst.so()->cjBits;
  tryAll(dst.so(), "pvScan0 past the bits");
  *dst.so() = keep;
  dst.so()->sizlBitmap.cx = -5;
  tryAll(dst.so(), "negative width");
  *dst.so() = keep;
  dst.so()->sizlBitmap.cy = 5;  // one row more than the bits
  tryAll(dst.so(), "rows past the bits");
  *dst.so() = keep;
  // A broken source fails the copy too.
  const SURFOBJ srcKeep = *src.so();
  // pvScan0 stays on the first row while the step changes sign, so the second row already falls
  // outside the buffer.
  src.so()->lDelta = -src.so()->lDelta;
  tryAll(dst.so(), "source rows outside its bits", true);
  *src.so() = srcKeep;
  // Empty rectangles draw nothing and succeed.
  RECTL none{3, 3, 3, 9};
  POINTL sp{0, 0};
  EXPECT_TRUE(EngBitBlt(dst.so(), src.so(), nullptr, nullptr, nullptr, &none, &sp, nullptr, nullptr, nullptr, 0xCCCC));
  // Hostile paths are refused.
  gdi::PathBuilder bad;
  // The first batch carries no PD_BEGINSUBPATH, so its point belongs to no figure.
  bad.rawBatch(0, {fixPoint(1, 1)});
  EXPECT_FALSE(EngFillPath(dst.so(), bad.create().get(), nullptr, brush.get(), nullptr, R2_COPYPEN, 0));
  gdi::PathBuilder odd;
  // After the start point a Bezier figure needs its points in threes. Three points in all leave
  // only two for the curve.
  odd.rawBatch(PD_BEGINSUBPATH | PD_BEZIERS | PD_ENDSUBPATH, {fixPoint(0, 0), fixPoint(1, 1), fixPoint(2, 2)});
  EXPECT_FALSE(EngFillPath(dst.so(), odd.create().get(), nullptr, brush.get(), nullptr, R2_COPYPEN, 0));
  gdi::PathBuilder twice;
  // The second batch opens a new figure although the first one was never ended.
  twice.rawBatch(PD_BEGINSUBPATH, {fixPoint(0, 0), fixPoint(1, 1)}).rawBatch(PD_BEGINSUBPATH, {fixPoint(0, 0)});
  EXPECT_FALSE(EngFillPath(dst.so(), twice.create().get(), nullptr, brush.get(), nullptr, R2_COPYPEN, 0));
}

// ---- Through a driver ------------------------------------------------------------------------

struct DeviceLog {
  int bitBlts = 0;
  int copyBits = 0;
  // One entry per DrvBitBlt call, with 0 for a call without a clip. The same index in uniqs, rops
  // and regions means the same call.
  std::vector<ULONG> uniqs;
  std::vector<ROP4> rops;
  std::vector<std::vector<RECTL>> regions;
  // Holds the last call only. 0xFF stands for no clip object at all.
  BYTE complexity = 0;
  ULONG copyFormat = 0;
  RECTL copyRect{};
  std::vector<ULONG> copyRow;
};
// Global because the driver functions receive no context argument through which a test could pass
// its own log.
DeviceLog g_dev;

// Reports success without touching a pixel. A test can therefore tell from an unchanged bitmap
// that the engine did not draw as well.
BOOL WINAPI fakeBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ* pco, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*,
                       ROP4 rop4) {
  ++g_dev.bitBlts;
  g_dev.uniqs.push_back(pco ? pco->iUniq : 0);
  g_dev.rops.push_back(rop4);
  g_dev.complexity = pco ? pco->iDComplexity : 0xFF;
  g_dev.regions.push_back(gdi::clipRegion(pco));
  return TRUE;
}

BOOL WINAPI fakeCopyBits(SURFOBJ*, SURFOBJ* psoSrc, CLIPOBJ*, XLATEOBJ*, RECTL* prclDest, POINTL*) {
  ++g_dev.copyBits;
  g_dev.copyFormat = psoSrc->iBitmapFormat;
  g_dev.copyRect = *prclDest;
  g_dev.copyRow.clear();
  // Reads the pixels during the call, since the source may be a bitmap that the engine made just
  // for it. Only row 0 is kept.
  for (LONG x = 0; x < psoSrc->sizlBitmap.cx; ++x) g_dev.copyRow.push_back(gdi::getPixel(psoSrc, x, 0));
  return TRUE;
}

TEST_F(GdiRaster, DeviceFillsReachDrvBitBltAsComplexClips) {
  g_dev = DeviceLog{};
  HDEV dev = gdi::createDevice();
  gdi::DeviceHooks hooks;
  hooks.bitBlt = fakeBitBlt;
  hooks.copyBits = fakeCopyBits;
  gdi::setDeviceHooks(dev, hooks);
  // The device handle is only a marker: the fakes ignore the destination, so nothing here follows
  // it.
  HSURF surf = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(1), SIZEL{20, 20}, BMF_24BPP);
  ASSERT_TRUE(EngAssociateSurface(surf, dev, 0));
  SURFOBJ* so = EngLockSurface(surf);
  gdi::PathPtr p = nestedSquares();
  gdi::BrushPtr brush = gdi::solidBrush(0);
  gdi::ClipPtr clip = gdi::clipRect({0, 0, 20, 5});
  // The clip ends at row 5, halfway through the hole, and the mix differs between its low byte
  // (foreground) and its high byte (background).
  ASSERT_TRUE(EngFillPath(so, p.get(), clip.get(), brush.get(), nullptr, R2_NOTCOPYPEN | (R2_NOP << 8), FP_ALTERNATEMODE));
  ASSERT_TRUE(EngFillPath(so, p.get(), nullptr, brush.get(), nullptr, R2_COPYPEN, FP_WINDINGMODE));
  ASSERT_EQ(g_dev.bitBlts, 2);
  EXPECT_EQ(g_dev.complexity, DC_COMPLEX);
  // A driver may cache what it derived from a clip under its iUniq, and 0 marks a clip that must
  // not be cached. A repeated non-zero value could bring back an old region.
  EXPECT_NE(g_dev.uniqs[0], 0u);
  EXPECT_NE(g_dev.uniqs[1], 0u);
  EXPECT_NE(g_dev.uniqs[0], g_dev.uniqs[1]);  // a fresh identity each time
  // Foreground R2_NOTCOPYPEN is the ROP 0x0F and background R2_NOP is 0xAA, which keeps the
  // destination.
  EXPECT_EQ(g_dev.rops[0], 0xAA0Fu);
  // The mix had no background byte, so the foreground's 0xF0 serves for both halves.
  EXPECT_EQ(g_dev.rops[1], 0xF0F0u);
  // The region is the fill cut by the clip: rows 0-2 whole, rows 3-4 around the hole.
  const std::vector<RECTL>& r0 = g_dev.regions[0];
  // The rectangles come from top to bottom and then left to right: 0-10 on rows 0-2, then 0-3 and
  // 7-10 on rows 3-4.
  ASSERT_EQ(r0.size(), 3u);
  EXPECT_EQ(r0[0].top, 0);
  EXPECT_EQ(r0[0].bottom, 3);
  EXPECT_EQ(r0[1].right, 3);
  EXPECT_EQ(r0[2].left, 7);
  EXPECT_EQ(r0[2].bottom, 5);
  // The winding fill has no hole, so its region is one square.
  ASSERT_EQ(g_dev.regions[1].size(), 1u);
  EXPECT_EQ(g_dev.regions[1][0].right, 10);
  EXPECT_EQ(g_dev.regions[1][0].bottom, 10);

  // A HALFTONE stretch renders into a bitmap of the surface's format for DrvCopyBits.
  gdi::Bitmap src({BMF_8BPP, 2, 1});
  gdi::setPixel(src.so(), 1, 0, 255);
  RECTL d{4, 2, 8, 3}, s{0, 0, 2, 1};
  ASSERT_TRUE(EngStretchBlt(so, src.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, HALFTONE));
  EXPECT_EQ(g_dev.copyBits, 1);
  EXPECT_EQ(g_dev.copyFormat, static_cast<ULONG>(BMF_24BPP));
  EXPECT_EQ(g_dev.copyRect.left, 4);
  EXPECT_EQ(g_dev.copyRect.right, 8);
  // Black and white come out the same under any halftone threshold, so the row can be stated
  // exactly. It has four entries, as wide as the destination rectangle and not as the 20-pixel
  // surface.
  EXPECT_EQ(g_dev.copyRow, (std::vector<ULONG>{0, 0, 0xFFFFFF, 0xFFFFFF}));
  // The engine cannot read or write a device's pixels itself.
  RECTL r{0, 0, 4, 4};
  EXPECT_FALSE(EngBitBlt(so, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush.get(), nullptr, 0xF0F0));
  // Taken down in reverse order of creation: the lock, the surface, then the device it was tied
  // to.
  EngUnlockSurface(so);
  EngDeleteSurface(surf);
  gdi::deleteDevice(dev);
}

TEST_F(GdiRaster, DrawingCallsUseTheHookOrTheEngine) {
  g_dev = DeviceLog{};
  gdi::Bitmap bm({BMF_24BPP, 4, 4});
  gdi::BrushPtr brush = gdi::solidBrush(0x00FF00);
  RECTL r{0, 0, 2, 2};
  gdi::DrawHooks hooks;
  hooks.bitBlt = fakeBitBlt;
  ASSERT_TRUE(gdi::drawBitBlt(&hooks, bm.so(), nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush.get(), nullptr, 0xF0F0));
  EXPECT_EQ(g_dev.bitBlts, 1);
  // Still zero: the hook took the call, and the engine did not draw besides.
  EXPECT_EQ(gdi::getPixel(bm.so(), 0, 0), 0u);
  ASSERT_TRUE(gdi::drawBitBlt(nullptr, bm.so(), nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush.get(), nullptr, 0xF0F0));
  // The count stays at 1, so with null hooks the engine drew by itself.
  EXPECT_EQ(g_dev.bitBlts, 1);
  EXPECT_EQ(gdi::getPixel(bm.so(), 1, 1), 0x00FF00u);
  gdi::PathPtr p = nestedSquares();
  gdi::Bitmap page({BMF_1BPP, 12, 12});
  gdi::BrushPtr one = gdi::solidBrush(1);
  ASSERT_TRUE(gdi::drawFillPath(nullptr, page.so(), p.get(), nullptr, one.get(), nullptr, R2_COPYPEN, FP_WINDINGMODE));
  EXPECT_EQ(gdi::getPixel(page.so(), 9, 9), 1u);
}

TEST_F(GdiRaster, EraseSurface) {
  gdi::Bitmap bm({BMF_4BPP, 5, 3, false});
  // Cut to columns 3-4 and rows 1-2. At 4 bits per pixel columns 2 and 3 share a byte, so the
  // erase must write half of it and keep the other half.
  RECTL r{3, 1, 9, 9};
  ASSERT_TRUE(EngEraseSurface(bm.so(), &r, 0xC));
  EXPECT_EQ(picture(bm.so()), ".....\n...##\n...##\n");
  EXPECT_EQ(gdi::getPixel(bm.so(), 4, 2), 0xCu);
}

}  // namespace

namespace {

// EngTextOut: each glyph's set bits in the foreground brush at the glyph
// position plus the bitmap origin, the opaque rectangle under them in its
// own brush, the extra rectangles over them, all through the clip.
TEST_F(GdiRaster, TextDrawsGlyphBitsOpaqueAndExtraThroughTheClip) {
  using namespace zplat::font;
  FontSpec spec;
  spec.face = openFace("synthetic");
  spec.xform = scaledXform(10, 1000);
  FONTOBJ* fo = createFontObject(spec);
  ASSERT_NE(fo, nullptr);
  StringSpec s;
  s.text = u"HI";
  s.origin = {3, 10};
  STROBJ* so = createStringObject(fo, s);
  ASSERT_NE(so, nullptr);
  gdi::Bitmap bm({BMF_8BPP, 24, 14});
  bm.fill(0);
  auto fore = gdi::solidBrush(7);
  auto opaque = gdi::solidBrush(2);
  RECTL opaqueRect{0, 0, 24, 3};
  // The list of extra rectangles has no count; an all-zero rectangle ends it.
  RECTL extra[] = {{3, 12, 9, 13}, {0, 0, 0, 0}};
  // Cuts off columns 20-23, which the opaque rectangle would otherwise cover.
  auto clip = gdi::clipRect({0, 0, 20, 14});
  ASSERT_EQ(EngTextOut(bm.so(), so, fo, clip.get(), extra, &opaqueRect, fore.get(), opaque.get(), nullptr,
                       R2_COPYPEN),
            TRUE);
  // What the glyphs' bitmaps say, drawn by hand.
  std::vector<ULONG> want(24 * 14, 0);
  // The expected picture is painted in drawing order, opaque first, then glyphs, then the extra
  // rectangle, so that later ink replaces earlier ink.
  for (LONG y = 0; y < 3; ++y)
    for (LONG x = 0; x < 20; ++x) want[size_t(y * 24 + x)] = 2;
  for (ULONG i = 0; i < so->cGlyphs; ++i) {
    HGLYPH hg = so->pgp[i].hg;
    PVOID data = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &hg, &data), 1u);
    const GLYPHBITS* gb = static_cast<GLYPHDATA*>(data)->gdf.pgb;
    // Glyph rows are packed to whole bytes, with no padding to 32 bits: a glyph 9 pixels wide
    // takes 2 bytes a row.
    const LONG row = (gb->sizlBitmap.cx + 7) / 8;
    for (LONG y = 0; y < gb->sizlBitmap.cy; ++y)
      for (LONG x = 0; x < gb->sizlBitmap.cx; ++x)
        if (gb->aj[y * row + x / 8] & (0x80 >> (x % 8))) {
          // The leftmost pixel is the top bit of its byte. ptlOrigin leads from the glyph's
          // position to the bitmap's corner and may be negative.
          const LONG px = so->pgp[i].ptl.x + gb->ptlOrigin.x + x, py = so->pgp[i].ptl.y + gb->ptlOrigin.y + y;
          // Applies the clip and the bitmap edge by hand, since a glyph may reach past either.
          if (px >= 0 && px < 20 && py >= 0 && py < 14) want[size_t(py * 24 + px)] = 7;
        }
  }
  // The extra rectangle takes the foreground brush, not the opaque one.
  for (LONG x = 3; x < 9; ++x) want[size_t(12 * 24 + x)] = 7;
  int ink = 0;
  for (LONG y = 0; y < 14; ++y)
    for (LONG x = 0; x < 24; ++x) {
      EXPECT_EQ(gdi::getPixel(bm.so(), x, y), want[size_t(y * 24 + x)]) << x << "," << y;
      ink += want[size_t(y * 24 + x)] == 7;
    }
  // The extra rectangle gives only 6 of these pixels, so at least 9 must come from glyphs. Without
  // this check a font of blank glyphs would pass.
  EXPECT_GT(ink, 14);
  // The string object was made from the font object, so it goes first.
  destroyStringObject(so);
  destroyFontObject(fo);
  EXPECT_EQ(EngTextOut(bm.so(), nullptr, fo, nullptr, nullptr, nullptr, fore.get(), nullptr, nullptr, R2_COPYPEN),
            FALSE);
}

}  // namespace
