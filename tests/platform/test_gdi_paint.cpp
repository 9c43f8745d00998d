// The user interface's drawing: memory DCs over 32-bit bitmaps, ROP3s, DIBs,
// palettes, clipping, paths, arcs and text boxes, read back as pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "mem_canvas.h"
#include "zplat/paint_host.h"
#include "zplat/zplat.h"

namespace {

using zplat::paint::Image;

using Mem = zelt::test::MemCanvas;

TEST(GdiPaint, EveryRop3WorksBitwiseOnPatternSourceAndTarget) {
  struct Case {
    DWORD rop;
    uint32_t want;  // for P = 0xF0F0F0, S = 0xCCCCCC, D = 0xAAAAAA
  } cases[] = {
      {SRCCOPY, 0xCCCCCC},   {SRCAND, 0x888888},     {SRCPAINT, 0xEEEEEE}, {MERGEPAINT, 0xBBBBBB},
      {0x00A000C9, 0xA0A0A0}, {0x00FA0089, 0xFAFAFA}, {DSTINVERT, 0x555555}, {0x00E20746, 0xE2E2E2},
      {BLACKNESS, 0},         {WHITENESS, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    Mem src(4, 4, 0xCCCCCC), dst(4, 4, 0xAAAAAA);
    HBRUSH brush = CreateSolidBrush(0xF0F0F0);
    HGDIOBJ oldBrush = SelectObject(dst.dc, brush);
    ASSERT_TRUE(BitBlt(dst.dc, 1, 1, 2, 2, src.dc, 0, 0, c.rop));
    SelectObject(dst.dc, oldBrush);
    DeleteObject(brush);
    Image i = dst.image();
    EXPECT_EQ(i.at(1, 1), c.want) << std::hex << c.rop;
    EXPECT_EQ(i.at(0, 0), 0xAAAAAAu) << "outside the rectangle";
  }
}

// The source-and-target operations and the inversion go two pixels at a
// time: an odd width leaves one over, done alone.
TEST(GdiPaint, SpanOperationsMatchEachPixelOnOddWidths) {
  const uint32_t src[5] = {0x0F0F0F, 0x123456, 0xFFFFFF, 0x000000, 0xA5A5A5};
  const uint32_t dst[5] = {0xF0F0F0, 0x654321, 0x00FF00, 0xFFFFFF, 0x5A5A5A};
  struct Case {
    DWORD rop;
    uint32_t (*op)(uint32_t s, uint32_t d);
  } cases[] = {
      {SRCAND, [](uint32_t s, uint32_t d) { return s & d; }},
      {SRCPAINT, [](uint32_t s, uint32_t d) { return s | d; }},
      {SRCINVERT, [](uint32_t s, uint32_t d) { return s ^ d; }},
      {0x00220326, [](uint32_t s, uint32_t d) { return d & ~s & 0xFFFFFF; }},
  };
  for (int width : {1, 4, 5}) {
    for (const Case& c : cases) {
      Mem from(5, 1), to(5, 1);
      for (int x = 0; x < 5; ++x) {
        SetPixel(from.dc, x, 0, RGB(src[x] >> 16, src[x] >> 8 & 0xFF, src[x] & 0xFF));
        SetPixel(to.dc, x, 0, RGB(dst[x] >> 16, dst[x] >> 8 & 0xFF, dst[x] & 0xFF));
      }
      ASSERT_TRUE(BitBlt(to.dc, 0, 0, width, 1, from.dc, 0, 0, c.rop));
      const Image i = to.image();
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(i.at(x, 0), x < width ? c.op(src[x], dst[x]) : dst[x]) << std::hex << c.rop << " width " << width;
    }
    Mem m(5, 1);
    for (int x = 0; x < 5; ++x) SetPixel(m.dc, x, 0, RGB(dst[x] >> 16, dst[x] >> 8 & 0xFF, dst[x] & 0xFF));
    ASSERT_TRUE(PatBlt(m.dc, 0, 0, width, 1, DSTINVERT));
    const Image i = m.image();
    for (int x = 0; x < 5; ++x) EXPECT_EQ(i.at(x, 0), x < width ? ~dst[x] & 0xFFFFFF : dst[x]) << "width " << width;
  }
}

TEST(GdiPaint, DibsOfEveryDepthDecodeThroughTheirColourTables) {
  // A 2 x 2 4-bit bottom-up DIB: bottom row entries 1 2, top row 3 0.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colours[16];
  } bmi{};
  bmi.h = {40, 2, 2, 1, 4, BI_RGB, 0, 0, 0, 4, 0};
  bmi.colours[0] = {0, 0, 0xFF, 0};     // red
  bmi.colours[1] = {0xFF, 0, 0, 0};     // blue
  bmi.colours[2] = {0, 0xFF, 0, 0};     // green
  bmi.colours[3] = {0xFF, 0xFF, 0xFF, 0};
  const uint8_t bits[8] = {0x12, 0, 0, 0, 0x30, 0, 0, 0};
  Mem m(2, 2);
  ASSERT_EQ(SetDIBitsToDevice(m.dc, 0, 0, 2, 2, 0, 0, 0, 2, bits, reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS), 2);
  Image i = m.image();
  EXPECT_EQ(i.at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(i.at(1, 0), 0xFF0000u);
  EXPECT_EQ(i.at(0, 1), 0x0000FFu);
  EXPECT_EQ(i.at(1, 1), 0x00FF00u);
  HBITMAP b = CreateDIBitmap(m.dc, &bmi.h, CBM_INIT, bits, reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS);
  BITMAP info{};
  ASSERT_EQ(GetObjectW(b, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 2);
  EXPECT_EQ(info.bmBitsPixel, 32);
  EXPECT_TRUE(DeleteObject(b));
}

// One top-down row of two pixels at each depth: indices past a short colour
// table are black, bit fields scale to 0..255 whatever their width.
TEST(GdiPaint, EveryDepthAndBitFieldDecodes) {
  struct Case {
    WORD bpp;
    DWORD compression, used;
    uint32_t table[3];  // colours (0x00RRGGBB) or masks
    uint8_t row[8];
    uint32_t want[2];
  } cases[] = {
      {1, BI_RGB, 2, {0xFF0000, 0x0000FF}, {0x40}, {0xFF0000, 0x0000FF}},
      {4, BI_RGB, 2, {0xFF0000, 0x0000FF}, {0x12}, {0x0000FF, 0}},
      {8, BI_RGB, 3, {0xFF0000, 0x0000FF, 0x00FF00}, {2, 200}, {0x00FF00, 0}},
      {16, BI_RGB, 0, {}, {0x00, 0x7C, 0x10, 0x02}, {0xFF0000, 0x008383}},
      {16, BI_BITFIELDS, 0, {0xF800, 0x07E0, 0x001F}, {0xE0, 0x07, 0x21, 0x08}, {0x00FF00, 0x080408}},
      {24, BI_RGB, 0, {}, {0x01, 0x02, 0x03, 0xAA, 0xBB, 0xCC}, {0x030201, 0xCCBBAA}},
      {32, BI_RGB, 0, {}, {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0xFF}, {0x345678, 0}},
      {32, BI_BITFIELDS, 0, {0xFF000000, 0x00FF0000, 0x0000FF00}, {0x44, 0x33, 0x22, 0x11}, {0x112233, 0}},
  };
  for (const Case& c : cases) {
    struct {
      BITMAPINFOHEADER h;
      uint32_t table[3];
    } bmi{};
    bmi.h = {40, 2, -1, 1, c.bpp, c.compression, 0, 0, 0, c.used, 0};
    std::memcpy(bmi.table, c.table, sizeof bmi.table);
    Mem m(2, 1, 0x123456);
    ASSERT_EQ(StretchDIBits(m.dc, 0, 0, 2, 1, 0, 0, 2, 1, c.row, reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS,
                            SRCCOPY),
              1)
        << c.bpp;
    const Image i = m.image();
    EXPECT_EQ(i.at(0, 0), c.want[0]) << c.bpp << " bits, compression " << c.compression;
    EXPECT_EQ(i.at(1, 0), c.want[1]) << c.bpp << " bits, compression " << c.compression;
  }
}

TEST(GdiPaint, StretchSamplesTheNearestPixelAndMirrors) {
  Mem src(2, 1), dst(4, 1);
  SetPixel(src.dc, 0, 0, 0x0000FF);
  SetPixel(src.dc, 1, 0, 0x00FF00);
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(GetPixel(dst.dc, 1, 0), 0x0000FFu);
  EXPECT_EQ(GetPixel(dst.dc, 2, 0), 0x00FF00u);
  ASSERT_TRUE(StretchBlt(dst.dc, 3, 0, -4, 1, src.dc, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(GetPixel(dst.dc, 0, 0), 0x00FF00u);
}

TEST(GdiPaint, ClipExclusionAndIntersectionLimitEveryDrawing) {
  Mem m(10, 10);
  EXPECT_EQ(IntersectClipRect(m.dc, 2, 2, 8, 8), SIMPLEREGION);
  EXPECT_EQ(ExcludeClipRect(m.dc, 4, 4, 6, 6), COMPLEXREGION);
  ASSERT_TRUE(PatBlt(m.dc, 0, 0, 10, 10, BLACKNESS));
  Image i = m.image();
  EXPECT_EQ(i.at(1, 1), 0xFFFFFFu);
  EXPECT_EQ(i.at(2, 2), 0u);
  EXPECT_EQ(i.at(4, 4), 0xFFFFFFu);
  EXPECT_EQ(i.at(7, 7), 0u);
  EXPECT_EQ(i.at(8, 8), 0xFFFFFFu);
  SelectClipRgn(m.dc, nullptr);
  ASSERT_TRUE(PatBlt(m.dc, 0, 0, 10, 10, BLACKNESS));
  EXPECT_EQ(m.image().at(4, 4), 0u);
}

TEST(GdiPaint, PalettesMatterOnlyOnAPaletteDisplay) {
  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(GetNearestColor(display, 0xFF3333), 0xFF3333u);
  EXPECT_EQ(GetDeviceCaps(display, RASTERCAPS) & RC_PALETTE, 0);
  zplat::paint::setPaletteDisplay(true);
  EXPECT_NE(GetNearestColor(display, 0xFF3333), 0xFF3333u);
  EXPECT_EQ(GetDeviceCaps(display, RASTERCAPS) & RC_PALETTE, RC_PALETTE);
  struct {
    WORD version, count;
    PALETTEENTRY e[1];
  } pal{0x300, 1, {{0x33, 0x33, 0xFF, 0}}};
  HPALETTE p = CreatePalette(reinterpret_cast<LOGPALETTE*>(&pal));
  HPALETTE old = SelectPalette(display, p, FALSE);
  EXPECT_EQ(RealizePalette(display), 1u);
  EXPECT_EQ(GetNearestColor(display, 0xFF3333), 0xFF3333u) << "the realised entry is exact";
  SelectPalette(display, old, FALSE);
  EXPECT_TRUE(DeleteObject(p));
  zplat::paint::setPaletteDisplay(false);
  EXPECT_TRUE(DeleteDC(display));
}

TEST(GdiPaint, PathsStrokeWhatWasAddedAndArcsCloseOnEqualRadials) {
  Mem m(40, 40);
  ASSERT_TRUE(BeginPath(m.dc));
  Rectangle(m.dc, 5, 5, 15, 15);
  ASSERT_TRUE(EndPath(m.dc));
  EXPECT_EQ(m.image().at(5, 5), 0xFFFFFFu) << "nothing drawn before the stroke";
  ASSERT_TRUE(StrokePath(m.dc));
  EXPECT_EQ(m.image().at(5, 5), 0u);
  EXPECT_EQ(m.image().at(10, 10), 0xFFFFFFu);
  EXPECT_FALSE(StrokePath(m.dc)) << "the path is used up";
  Mem a(40, 40);
  ASSERT_TRUE(Arc(a.dc, 0, 0, 40, 40, 40, 20, 40, 20));
  RECT ink = zplat::paint::inkBounds(a.image(), 0xFFFFFF);
  EXPECT_EQ(ink.left, 0);
  EXPECT_EQ(ink.top, 0);
  EXPECT_GE(ink.right, 38);
  EXPECT_GE(ink.bottom, 38);
}

TEST(GdiPaint, TextFollowsEscapementAndMetricsAreFixed) {
  Mem m(100, 100);
  LOGFONTW lf{};
  lf.lfHeight = -20;
  lf.lfItalic = 1;
  HFONT f = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(m.dc, f);
  SIZE sz{};
  ASSERT_TRUE(GetTextExtentPoint32W(m.dc, u"AB", 2, &sz));
  EXPECT_EQ(sz.cy, 20);
  EXPECT_EQ(sz.cx, 2 * (10 - 3));
  ABC abc[2];
  ASSERT_TRUE(GetCharABCWidthsW(m.dc, u'A', u'B', abc));
  EXPECT_EQ(abc[0].abcB, 10u);
  EXPECT_EQ(abc[1].abcC, -3);
  SetBkMode(m.dc, TRANSPARENT);
  ASSERT_TRUE(TextOutW(m.dc, 10, 10, u"AAAA", 4));
  RECT flat = zplat::paint::inkBounds(m.image(), 0xFFFFFF);
  EXPECT_GT(flat.right - flat.left, flat.bottom - flat.top) << "horizontal text is wide";
  SelectObject(m.dc, old);
  DeleteObject(f);

  Mem turned(100, 100);
  lf.lfEscapement = 900;
  f = CreateFontIndirectW(&lf);
  old = SelectObject(turned.dc, f);
  SetBkMode(turned.dc, TRANSPARENT);
  ASSERT_TRUE(TextOutW(turned.dc, 10, 90, u"AAAA", 4));
  RECT up = zplat::paint::inkBounds(turned.image(), 0xFFFFFF);
  EXPECT_GT(up.bottom - up.top, up.right - up.left) << "text at 90 degrees runs upwards";
  EXPECT_LT(up.bottom, 91);
  SelectObject(turned.dc, old);
  DeleteObject(f);
}

TEST(GdiPaint, DrawTextCutsWithAnEllipsisAndMeasures) {
  Mem m(200, 40);
  RECT r{0, 0, 30, 20};
  RECT calc = r;
  DrawTextW(m.dc, u"abcdefghij", -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_GT(calc.right, 30);
  SetBkMode(m.dc, TRANSPARENT);
  DrawTextW(m.dc, u"abcdefghij", -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  RECT ink = zplat::paint::inkBounds(m.image(), 0xFFFFFF);
  EXPECT_LE(ink.right, 30) << "the text stays inside its rectangle";
}

TEST(GdiPaint, ObjectsAreGivenBackAndSelectedOnesStay) {
  const size_t objects = zplat::paint::liveObjects(), dcs = zplat::paint::liveDcs();
  {
    Mem m(3, 3);
    HBITMAP other = CreateCompatibleBitmap(m.dc, 2, 2);
    HDC second = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(second, m.bmp), nullptr) << "a bitmap lives in one DC at a time";
    EXPECT_FALSE(DeleteObject(m.bmp)) << "still selected";
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_TRUE(DeleteObject(other));
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_NE(GetStockObject(WHITE_BRUSH), nullptr);
  }
  EXPECT_EQ(zplat::paint::liveObjects(), objects);
  EXPECT_EQ(zplat::paint::liveDcs(), dcs);
}

TEST(GdiPaint, TheThemeLibraryLoadsOnlyWhenInstalledAndComctlIsSix) {
  EXPECT_EQ(LoadLibraryW(u"UxTheme.DLL"), nullptr);
  zplat::paint::installTheme(true);
  HMODULE ux = LoadLibraryW(u"UxTheme.DLL");
  ASSERT_NE(ux, nullptr);
  auto active = reinterpret_cast<BOOL(WINAPI*)(void)>(GetProcAddress(ux, "IsThemeActive"));
  ASSERT_NE(active, nullptr);
  EXPECT_TRUE(active());
  FreeLibrary(ux);
  zplat::paint::installTheme(false);
  HMODULE cc = LoadLibraryW(u"comctl32.dll");
  ASSERT_NE(cc, nullptr);
  auto version = reinterpret_cast<HRESULT(WINAPI*)(DLLVERSIONINFO*)>(GetProcAddress(cc, "DllGetVersion"));
  ASSERT_NE(version, nullptr);
  DLLVERSIONINFO v{sizeof v, 0, 0, 0, 0};
  EXPECT_EQ(version(&v), S_OK);
  EXPECT_EQ(v.dwMajorVersion * 100 + v.dwMinorVersion, 600u);
  FreeLibrary(cc);
}

}  // namespace

// A pixel model of the pens, brushes and fills, against which every drawing
// below is checked pixel for pixel: a 20 x 20 canvas of varied pixels, a
// clip of several rectangles, and each ROP2 as its truth table.
struct Model {
  static constexpr int kSize = 20;
  std::vector<uint32_t> px = std::vector<uint32_t>(kSize * kSize);
  // While clipped: `keep` less `cut`, a region of several rectangles.
  bool clipped = false;
  RECT keep{2, 1, 18, 15}, cut{9, 1, 11, 6};
  int rop2 = R2_COPYPEN;
  Model() {
    for (int i = 0; i < kSize * kSize; ++i) px[static_cast<size_t>(i)] = (static_cast<uint32_t>(i) * 0x9E3779u) & 0xFFFFFF;
  }
  void put(int x, int y, uint32_t pen) {
    auto in = [&](const RECT& c) { return x >= c.left && x < c.right && y >= c.top && y < c.bottom; };
    if (x < 0 || y < 0 || x >= kSize || y >= kSize || (clipped && (!in(keep) || in(cut)))) return;
    uint32_t& d = px[static_cast<size_t>(y * kSize + x)];
    uint32_t out = 0;
    for (int bit = 0; bit < 24; ++bit)
      if ((rop2 - 1) >> ((pen >> bit & 1) * 2 + (d >> bit & 1)) & 1) out |= 1u << bit;
    d = out;
  }
  // An upright or level segment, its last pixel left out; a wide pen puts
  // a square at each pixel of the walk.
  void segment(POINT a, POINT b, uint32_t pen, int width = 1) {
    const int sx = (b.x > a.x) - (b.x < a.x), sy = (b.y > a.y) - (b.y < a.y);
    const int h = (width - 1) / 2;
    for (POINT p = a; p.x != b.x || p.y != b.y; p.x += sx, p.y += sy)
      for (int yy = p.y - h; yy < p.y - h + width; ++yy)
        for (int xx = p.x - h; xx < p.x - h + width; ++xx) put(xx, yy, pen);
  }
  void box(RECT r, uint32_t pen) {
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) put(x, y, pen);
  }
};

// Draws on a canvas of the model's pixels and clip, and compares every pixel
// with the model after `model` drew the same.
template <class Draw, class Expect>
void expectModel(const char* what, Model m, int rop2, Draw draw, Expect model) {
  Mem c(Model::kSize, Model::kSize);
  for (int y = 0; y < Model::kSize; ++y)
    for (int x = 0; x < Model::kSize; ++x) {
      const uint32_t v = m.px[static_cast<size_t>(y * Model::kSize + x)];
      SetPixel(c.dc, x, y, RGB(v >> 16, v >> 8 & 0xFF, v & 0xFF));
    }
  if (m.clipped) {
    IntersectClipRect(c.dc, m.keep.left, m.keep.top, m.keep.right, m.keep.bottom);
    ASSERT_EQ(ExcludeClipRect(c.dc, m.cut.left, m.cut.top, m.cut.right, m.cut.bottom), COMPLEXREGION);
  }
  m.rop2 = rop2;
  SetROP2(c.dc, rop2);
  draw(c.dc);
  model(m);
  const Image got = c.image();
  for (int y = 0; y < Model::kSize; ++y)
    for (int x = 0; x < Model::kSize; ++x)
      ASSERT_EQ(got.at(x, y), m.px[static_cast<size_t>(y * Model::kSize + x)])
          << what << ", ROP2 " << rop2 << (m.clipped ? ", clipped" : "") << ", pixel " << x << "," << y;
}

TEST(GdiPaint, PensBrushesAndFillsMatchThePixelModelUnderEveryClipAndRop2) {
  Model plain, clipped;
  clipped.clipped = true;
  struct Line {
    POINT a, b;
    int width;
  } lines[] = {
      {{1, 3}, {17, 3}, 1},   {{17, 4}, {1, 4}, 1},     {{5, 0}, {5, 19}, 1},   {{6, 19}, {6, 0}, 1},
      {{-9, 2}, {40, 2}, 1},  {{3, -30}, {3, 25}, 1},   {{-5, -1}, {30, -1}, 1}, {{25, 3}, {25, 9}, 1},
      {{4, 4}, {4, 4}, 1},    {{2, 8}, {16, 8}, 3},     {{9, 16}, {9, 2}, 2},
  };
  struct Box {
    int l, t, r, b;
  } boxes[] = {{3, 3, 12, 10}, {12, 10, 3, 3}, {-4, -4, 8, 30}, {15, 2, 40, 7}, {5, 5, 6, 6}, {7, 7, 7, 12},
               // Two pixels each way (sides of one pixel), one and two wide, an outline all off the canvas.
               {3, 14, 5, 16}, {10, 12, 11, 19}, {13, 11, 15, 19}, {1, 16, 19, 17}, {-3, -2, 25, 23}};
  for (const Model* base : {&plain, &clipped})
    for (int rop2 : {R2_COPYPEN, R2_XORPEN, R2_NOT, R2_MASKPEN, R2_MERGENOTPEN, R2_BLACK}) {
      for (const Line& l : lines) {
        expectModel(
            "a line", *base, rop2,
            [&](HDC dc) {
              HPEN pen = CreatePen(PS_SOLID, l.width, RGB(0x12, 0x34, 0x56));
              HGDIOBJ old = SelectObject(dc, pen);
              MoveToEx(dc, l.a.x, l.a.y, nullptr);
              LineTo(dc, l.b.x, l.b.y);
              SelectObject(dc, old);
              DeleteObject(pen);
            },
            [&](Model& m) { m.segment(l.a, l.b, 0x123456, l.width); });
      }
      for (const Box& b : boxes) {
        expectModel(
            "a rectangle", *base, rop2,
            [&](HDC dc) {
              HBRUSH brush = CreateSolidBrush(RGB(0xA0, 0x0F, 0x33));
              HGDIOBJ old = SelectObject(dc, brush);
              Rectangle(dc, b.l, b.t, b.r, b.b);
              SelectObject(dc, old);
              DeleteObject(brush);
            },
            [&](Model& m) {
              const LONG l = std::min(b.l, b.r), r = std::max(b.l, b.r), t = std::min(b.t, b.b), bt = std::max(b.t, b.b);
              m.box(RECT{l, t, r, bt}, 0xA00F33);
              m.segment({l, t}, {l, bt - 1}, 0);
              m.segment({l, bt - 1}, {r - 1, bt - 1}, 0);
              m.segment({r - 1, bt - 1}, {r - 1, t}, 0);
              m.segment({r - 1, t}, {l, t}, 0);
            });
        // FillRect copies whatever the ROP2.
        expectModel(
            "a filled rectangle", *base, rop2,
            [&](HDC dc) {
              RECT r{b.l, b.t, b.r, b.b};
              FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
            },
            [&](Model& m) {
              const int keep = m.rop2;
              m.rop2 = R2_COPYPEN;
              m.box(RECT{b.l, b.t, b.r, b.b}, 0x808080);
              m.rop2 = keep;
            });
      }
    }
}

// Text cells and upright rectangles take their spans from one row; the same
// boxes with a figure that is no rectangle go through the scan of every
// row. Both must give the same pixels, overlapping cells included (the
// alternate rule leaves their overlap out).
TEST(GdiPaint, BoxesFillAsTheGeneralScanFillsThem) {
  LOGFONTW lf{};
  lf.lfHeight = -13;
  lf.lfItalic = 1;  // cells narrower than their boxes: neighbours overlap
  const INT dx[] = {4, 9, -3, 12, 1, 7};
  for (bool clipped : {false, true}) {
    auto canvas = [&](Mem& m) {
      if (clipped) {
        IntersectClipRect(m.dc, 2, 2, 70, 30);
        ExcludeClipRect(m.dc, 20, 0, 30, 12);
      }
      HFONT f = CreateFontIndirectW(&lf);
      SelectObject(m.dc, f);
      SetBkMode(m.dc, TRANSPARENT);
      return f;
    };
    for (int run = 0; run < 3; ++run) {
      Mem fast(80, 32), general(80, 32);
      HFONT f1 = canvas(fast), f2 = canvas(general);
      auto draw = [&](HDC dc) {
        if (run == 0) TextOutW(dc, -3, 4, u"MiW.lWa", 7);
        if (run == 1) ExtTextOutW(dc, 5, 6, 0, nullptr, u"abcdef", 6, dx);
        if (run == 2) {
          const POINT box[] = {{60, 25}, {60, 3}, {8, 3}, {8, 25}};
          Polygon(dc, box, 4);
        }
      };
      // Text is copied in the text colour (black); the rectangle goes by
      // the ROP2 and the brush.
      for (HDC dc : {fast.dc, general.dc}) {
        SetROP2(dc, run < 2 ? R2_COPYPEN : R2_XORPEN);
        SelectObject(dc, GetStockObject(run < 2 ? BLACK_BRUSH : GRAY_BRUSH));
      }
      if (run < 2) {
        // The text's own fill, and its boxes as a path filled by the brush.
        draw(fast.dc);
        BeginPath(general.dc);
        draw(general.dc);
      } else {
        BeginPath(fast.dc);
        draw(fast.dc);
        EndPath(fast.dc);
        FillPath(fast.dc);
        BeginPath(general.dc);
        draw(general.dc);
      }
      // A line of a figure, far to the right: no rectangle, no pixels.
      MoveToEx(general.dc, 500, -100, nullptr);
      LineTo(general.dc, 500, 100);
      EndPath(general.dc);
      FillPath(general.dc);
      const Image a = fast.image(), b = general.image();
      EXPECT_EQ(a.pixels, b.pixels) << "run " << run << (clipped ? " clipped" : "");
      EXPECT_NE(zplat::paint::inkBounds(a, 0xFFFFFF).right, 0) << "run " << run;
      SelectObject(fast.dc, GetStockObject(DEFAULT_GUI_FONT));
      SelectObject(general.dc, GetStockObject(DEFAULT_GUI_FONT));
      DeleteObject(f1);
      DeleteObject(f2);
    }
  }
}

// A run's boxes are gathered in buffers kept from one run to the next: a
// short run after a long one, with and without its background, draws just
// what it draws alone on a thread that never drew text.
TEST(GdiPaint, AShortRunAfterALongOneDrawsOnlyItsOwnBoxes) {
  auto run = [](bool opaque, bool longFirst) {
    Mem m(120, 24);
    SetBkMode(m.dc, opaque ? OPAQUE : TRANSPARENT);
    SetBkColor(m.dc, RGB(0, 0, 255));
    if (longFirst) {
      ExtTextOutW(m.dc, 0, 2, 0, nullptr, u"WWWWWWWWWWWWWWWW", 16, nullptr);
      PatBlt(m.dc, 0, 0, 120, 24, WHITENESS);
    }
    ExtTextOutW(m.dc, 4, 2, 0, nullptr, u"Wi", 2, nullptr);
    return m.image().pixels;
  };
  for (bool opaque : {false, true}) {
    std::vector<uint32_t> alone;
    std::thread([&] { alone = run(opaque, false); }).join();
    EXPECT_EQ(run(opaque, true), alone) << (opaque ? "opaque" : "transparent");
    EXPECT_NE(std::count(alone.begin(), alone.end(), 0xFFFFFFu), static_cast<long>(alone.size()));
  }
}

// A window's first full fill stands for its pixels; they still answer as
// drawn, and a window grown afterwards keeps them with the face beside.
TEST(GdiPaint, AWindowFilledWholeFirstKeepsItsColourWhenItGrows) {
  HWND w = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 30, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  HDC dc = GetDC(w);
  IntersectClipRect(dc, 0, 0, 30, 20);
  RECT all{-5, -5, 100, 100};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
  EXPECT_EQ(GetPixel(dc, 29, 19), 0x404040u);
  ReleaseDC(w, dc);
  ASSERT_TRUE(SetWindowPos(w, nullptr, 0, 0, 40, 25, SWP_NOZORDER | SWP_NOMOVE));
  dc = GetDC(w);
  ReleaseDC(w, dc);
  Image i;
  ASSERT_TRUE(zplat::paint::windowImage(w, &i));
  ASSERT_EQ(i.width, 40);
  EXPECT_EQ(i.at(0, 0), 0x404040u);
  EXPECT_EQ(i.at(29, 19), 0x404040u);
  EXPECT_EQ(i.at(30, 0), 0xF0F0F0u) << "the new part is the face";
  EXPECT_EQ(i.at(0, 20), 0xF0F0F0u);
  DestroyWindow(w);
}

TEST(GdiPaint, AWindowsSurfaceGoesWithTheWindowAndItsChildren) {
  HWND parent = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 2, 2, 10, 10, parent, nullptr, nullptr,
                               nullptr);
  ASSERT_TRUE(parent && child);
  RECT all{0, 0, 40, 30};
  for (HWND w : {parent, child}) {
    HDC dc = GetDC(w);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(w, dc);
  }
  Image i;
  ASSERT_TRUE(zplat::paint::windowImage(parent, &i));
  ASSERT_TRUE(zplat::paint::windowImage(child, &i));
  // A DC still held when the window goes draws nowhere once it has gone.
  HDC held = GetDC(child);
  EXPECT_TRUE(DestroyWindow(parent));
  EXPECT_FALSE(zplat::paint::windowImage(parent, &i));
  EXPECT_FALSE(zplat::paint::windowImage(child, &i));
  FillRect(held, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ReleaseDC(child, held);
}

// Windows made after others have gone start as the face, whether the one
// gone was drawn on or still had a DC held when it went; a drawing through
// that held DC reaches no window made since.
TEST(GdiPaint, AWindowMadeAfterOthersWentStartsAsTheFace) {
  auto make = [] {
    return CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 12, 8, nullptr, nullptr, nullptr, nullptr);
  };
  RECT all{0, 0, 12, 8};
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    HWND drawn = make(), heldOne = make();
    ASSERT_TRUE(drawn && heldOne);
    HDC dc = GetDC(drawn);
    FillRect(dc, &all, black);
    ReleaseDC(drawn, dc);
    HDC held = GetDC(heldOne);
    FillRect(held, &all, black);
    DestroyWindow(drawn);
    DestroyWindow(heldOne);
    HWND fresh = make();
    ASSERT_TRUE(fresh);
    dc = GetDC(fresh);
    ReleaseDC(fresh, dc);
    FillRect(held, &all, black);
    ReleaseDC(heldOne, held);
    Image i;
    ASSERT_TRUE(zplat::paint::windowImage(fresh, &i));
    ASSERT_EQ(i.width, 12);
    EXPECT_EQ(std::count(i.pixels.begin(), i.pixels.end(), 0xF0F0F0u), 12 * 8);
    DestroyWindow(fresh);
  }
}

// A compatible bitmap has no pixels until it is drawn on or read, and a
// copy over all of it takes them from the source: whatever the order, it
// reads as a black bitmap drawn on, partly or whole, by the copy.
TEST(GdiPaint, ACompatibleBitmapReadsBlackUntilDrawnAndACopyOverItTakesTheSource) {
  HWND w = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 6, 4, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  Mem drawn(6, 4, 0x123456);
  SetPixel(drawn.dc, 5, 3, 0x0000FF);
  struct Case {
    const char* name;
    bool fromWindow;   // the window's surface, not drawn on yet, or the drawn bitmap
    int x, y, cx, cy;  // the copy into a fresh 6 x 4 bitmap (cx 0: none)
    bool clipped;      // the target's DC clipped to its left half first
  };
  const Case cases[] = {
      {"read before any drawing", false, 0, 0, 0, 0, false},
      {"a copy over all of it", false, 0, 0, 6, 4, false},
      {"a copy over part of it", false, 1, 1, 6, 4, false},
      {"a copy over all of it, clipped", false, 0, 0, 6, 4, true},
      {"a window not drawn on, over all of it", true, 0, 0, 6, 4, false},
      {"a window not drawn on, over part of it", true, 2, 0, 6, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HDC src = c.fromWindow ? GetDC(w) : drawn.dc;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 6, 4);
    HGDIOBJ old = SelectObject(dc, bmp);
    if (c.clipped) IntersectClipRect(dc, 0, 0, 3, 4);
    if (c.cx) {
      ASSERT_TRUE(BitBlt(dc, c.x, c.y, c.cx, c.cy, src, 0, 0, SRCCOPY));
    }
    // Each pixel as the copy puts it there, black elsewhere.
    Image source;
    ASSERT_TRUE(c.fromWindow ? zplat::paint::windowImage(w, &source) : zplat::paint::dcImage(drawn.dc, &source));
    Image got;
    ASSERT_TRUE(zplat::paint::bitmapImage(bmp, &got));
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 6; ++x) {
        const bool reached = c.cx && x >= c.x && y >= c.y && (!c.clipped || x < 3);
        EXPECT_EQ(got.at(x, y), reached ? source.at(x - c.x, y - c.y) : 0u) << x << "," << y;
      }
    }
    if (c.fromWindow) ReleaseDC(w, src);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  // A copy of a bitmap onto itself reads what was there.
  HBITMAP self = CreateCompatibleBitmap(drawn.dc, 6, 4);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, self);
  ASSERT_TRUE(BitBlt(dc, 0, 0, 6, 4, dc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(dc, 5, 3), 0u);
  SelectObject(dc, old);
  DeleteObject(self);
  DeleteDC(dc);
  DestroyWindow(w);
}

// The source-and-target operations go four pixels at a time, then two, then
// one: every width up to two rounds of four matches each pixel alone.
TEST(GdiPaint, SourceOperationsMatchEachPixelAtEveryWidthOfTheirStrides) {
  const DWORD rops[] = {SRCAND, SRCPAINT, SRCINVERT, 0x00220326};
  auto op = [](DWORD rop, uint32_t s, uint32_t d) -> uint32_t {
    switch (rop) {
      case SRCAND: return s & d;
      case SRCPAINT: return s | d;
      case SRCINVERT: return s ^ d;
      default: return d & ~s & 0xFFFFFF;
    }
  };
  for (int width = 1; width <= 9; ++width) {
    for (DWORD rop : rops) {
      Mem from(9, 1), to(9, 1);
      uint32_t src[9], dst[9];
      for (int x = 0; x < 9; ++x) {
        src[x] = (0x3C5A96u * (x + 1)) & 0xFFFFFF;
        dst[x] = (0xA5C3E1u ^ (0x010203u * x)) & 0xFFFFFF;
        SetPixel(from.dc, x, 0, RGB(src[x] >> 16, src[x] >> 8 & 0xFF, src[x] & 0xFF));
        SetPixel(to.dc, x, 0, RGB(dst[x] >> 16, dst[x] >> 8 & 0xFF, dst[x] & 0xFF));
      }
      ASSERT_TRUE(BitBlt(to.dc, 0, 0, width, 1, from.dc, 0, 0, rop));
      const Image i = to.image();
      for (int x = 0; x < 9; ++x)
        EXPECT_EQ(i.at(x, 0), x < width ? op(rop, src[x], dst[x]) : dst[x]) << std::hex << rop << " width " << width;
    }
  }
}

namespace {

COLORREF colourOfPixel(uint32_t px) { return RGB(px >> 16, px >> 8 & 0xFF, px & 0xFF); }

// One row of `n` pixels set from `px`.
void setRow(HDC dc, const uint32_t* px, int n) {
  for (int x = 0; x < n; ++x) SetPixel(dc, x, 0, colourOfPixel(px[x]));
}

}  // namespace

// A transparent layer drawn in one masked copy leaves the pixels an AND of
// the key mask and an OR of the bitmap black at the key leave, at every
// width of the copy's strides and under a clip.
TEST(GdiPaint, AMaskedCopyOfAKeyedBitmapMatchesAnAndOfTheMaskAndAnOrOfTheBitmap) {
  for (int width = 1; width <= 11; ++width) {
    for (bool clipped : {false, true}) {
      uint32_t src[11], dst[11], key[11], masked[11];
      for (int x = 0; x < 11; ++x) {
        src[x] = (0x3C5A96u * (x + 1)) & 0xFFFFFF;
        dst[x] = (0xA5C3E1u ^ (0x010203u * x)) & 0xFFFFFF;
        key[x] = (x * 7) % 3 == 0 ? 0xFFFFFF : 0;
        masked[x] = src[x] & ~key[x] & 0xFFFFFF;
      }
      Mem bits(11, 1), mask(11, 1), twoSteps(11, 1), oneStep(11, 1);
      setRow(bits.dc, masked, 11);
      setRow(mask.dc, key, 11);
      setRow(twoSteps.dc, dst, 11);
      setRow(oneStep.dc, dst, 11);
      if (clipped) {
        IntersectClipRect(twoSteps.dc, 1, 0, 9, 1);
        IntersectClipRect(oneStep.dc, 1, 0, 9, 1);
      }
      // The source starts one pixel in, as a layer cut to its box does.
      const int n = std::min(width, 10);
      ASSERT_TRUE(BitBlt(twoSteps.dc, 0, 0, n, 1, mask.dc, 1, 0, SRCAND));
      ASSERT_TRUE(BitBlt(twoSteps.dc, 0, 0, n, 1, bits.dc, 1, 0, SRCPAINT));
      ASSERT_TRUE(MaskBlt(oneStep.dc, 0, 0, n, 1, bits.dc, 1, 0, mask.bmp, 1, 0, MAKEROP4(0x00AA0029, SRCCOPY)));
      const Image want = twoSteps.image(), got = oneStep.image();
      for (int x = 0; x < 11; ++x)
        EXPECT_EQ(got.at(x, 0), want.at(x, 0)) << "width " << width << " clipped " << clipped << " x " << x;
    }
  }
}

// Any other pair of ROP3s goes pixel by pixel: a mask pixel that is not
// black takes the foreground ROP3, a black one or a place past the mask's
// edges the background one; a missing mask is a plain copy by the
// foreground; a source that is the target is read as it was.
TEST(GdiPaint, AMaskedCopyChoosesTheRopOfEachPixelByItsMaskBit) {
  const uint32_t src[6] = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x0F0F0F};
  const uint32_t dst[6] = {0x0A0B0C, 0xF0F0F0, 0x123456, 0x654321, 0x00FF00, 0xFF0000};
  const uint32_t key[6] = {0, 0x010000, 0, 0xFFFFFF, 0x000001, 0};
  const uint32_t brush = 0x336699;
  struct Case {
    DWORD rop;
    int maskX;  // the mask's column of the first pixel
    bool noMask;
    bool selfSource;
  };
  const Case cases[] = {
      {MAKEROP4(SRCPAINT, SRCAND), 0, false, false},
      {MAKEROP4(PATCOPY, SRCINVERT), 0, false, false},
      {MAKEROP4(0x00AA0029, SRCCOPY), 3, false, false},  // three pixels past the mask's edge
      {MAKEROP4(0x00AA0029, SRCCOPY), 0, false, true},
      {MAKEROP4(SRCINVERT, SRCCOPY), 0, true, false},
  };
  auto rop = [&](BYTE code, uint32_t s, uint32_t d) {
    switch (code) {
      case 0xEE: return s | d;
      case 0x88: return s & d;
      case 0xF0: return brush;
      case 0x66: return s ^ d;
      case 0xAA: return d;
      default: return s;
    }
  };
  for (const Case& c : cases) {
    Mem from(6, 1), mask(6, 1), to(6, 1);
    setRow(from.dc, src, 6);
    setRow(mask.dc, key, 6);
    setRow(to.dc, dst, 6);
    HBRUSH b = CreateSolidBrush(colourOfPixel(brush));
    HGDIOBJ oldBrush = SelectObject(to.dc, b);
    ASSERT_TRUE(MaskBlt(to.dc, 0, 0, 6, 1, c.selfSource ? to.dc : from.dc, 0, 0, c.noMask ? nullptr : mask.bmp, c.maskX,
                        0, c.rop));
    SelectObject(to.dc, oldBrush);
    DeleteObject(b);
    const Image got = to.image();
    for (int x = 0; x < 6; ++x) {
      const int mx = c.maskX + x;
      const bool set = c.noMask || (mx < 6 && key[mx] != 0);
      const BYTE code = static_cast<BYTE>(set ? c.rop >> 16 : c.rop >> 24);
      const uint32_t s = c.selfSource ? dst[x] : src[x];
      EXPECT_EQ(got.at(x, 0), rop(code, s, dst[x])) << std::hex << c.rop << " x " << x;
    }
  }
  Mem to(2, 1);
  EXPECT_FALSE(MaskBlt(to.dc, 0, 0, 2, 1, to.dc, 0, 0, reinterpret_cast<HBITMAP>(to.dc), 0, 0, SRCCOPY))
      << "a mask that is no bitmap";
}

namespace {

// A DC made after another was given back, as a paint does with each
// window's DC, starts with none of the old one's state, and the old handle
// stays dead.
void expectFreshDc(HDC dc, const RECT& whole) {
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_EQ(SetBkColor(dc, 0), 0xFFFFFFu);
  EXPECT_EQ(SetTextColor(dc, 0), 0u);
  EXPECT_EQ(SetBkMode(dc, OPAQUE), OPAQUE);
  EXPECT_EQ(SetROP2(dc, R2_COPYPEN), R2_COPYPEN);
  RECT box{};
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_TRUE(box.left == whole.left && box.top == whole.top && box.right == whole.right && box.bottom == whole.bottom);
  POINT at{-1, -1};
  MoveToEx(dc, 0, 0, &at);
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 0);
  EXPECT_FALSE(EndPath(dc)) << "no path is open";
  EXPECT_EQ(SaveDC(dc), 1) << "nothing saved before";
}

void dirty(HDC dc, HPEN pen, HBRUSH brush) {
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  SetBkColor(dc, 0x123456);
  SetTextColor(dc, 0x654321);
  SetBkMode(dc, TRANSPARENT);
  SetROP2(dc, R2_XORPEN);
  IntersectClipRect(dc, 1, 1, 2, 2);
  SaveDC(dc);
  SaveDC(dc);
  MoveToEx(dc, 3, 3, nullptr);
  BeginPath(dc);
  Rectangle(dc, 0, 0, 2, 2);
}

}  // namespace

TEST(GdiPaint, ADcMadeAfterOneGivenBackStartsFreshUnderANewHandle) {
  HWND w = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 8, 6, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  HPEN pen = CreatePen(PS_SOLID, 1, 0x0000FF);
  HBRUSH brush = CreateSolidBrush(0x00FF00);
  for (bool window : {false, true}) {
    SCOPED_TRACE(window ? "window DC" : "memory DC");
    // More rounds than entries are kept, so that entries are both reused
    // and dropped.
    HDC before = nullptr;
    for (int round = 0; round < 40; ++round) {
      HDC dc = window ? GetDC(w) : CreateCompatibleDC(nullptr);
      ASSERT_TRUE(dc);
      EXPECT_NE(dc, before);
      if (before) {
        EXPECT_FALSE(SelectObject(before, brush)) << "a DC given back stays dead";
      }
      HBITMAP bmp = window ? nullptr : CreateCompatibleBitmap(dc, 8, 6);
      HGDIOBJ old = bmp ? SelectObject(dc, bmp) : nullptr;
      expectFreshDc(dc, RECT{0, 0, 8, 6});
      dirty(dc, pen, brush);
      if (bmp) {
        SelectObject(dc, old);
        DeleteObject(bmp);
      }
      if (window) {
        EXPECT_EQ(ReleaseDC(w, dc), 1);
      } else {
        EXPECT_TRUE(DeleteDC(dc));
      }
      before = dc;
    }
  }
  DeleteObject(pen);
  DeleteObject(brush);
  DestroyWindow(w);
}

// DCs given back in any order, the newest or one among others, leave every
// other DC answering with its own state, the memo of the last DC looked up
// included, and the ones given back dead.
TEST(GdiPaint, DcsGivenBackInAnyOrderLeaveTheOthersTheirOwn) {
  const std::vector<std::vector<int>> orders = {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {2, 0, 4, 1, 3}, {1, 3, 0, 4, 2}};
  for (const auto& order : orders) {
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2] << order[3] << order[4]);
    HDC dcs[5] = {};
    COLORREF colours[5] = {};
    for (int i = 0; i < 5; ++i) {
      dcs[i] = CreateCompatibleDC(nullptr);
      ASSERT_TRUE(dcs[i]);
      colours[i] = RGB(10 * i + 1, 2, 3);
      SetTextColor(dcs[i], colours[i]);
    }
    bool gone[5] = {};
    for (int k : order) {
      SetTextColor(dcs[k], colours[k]);  // the memo now names the one given back
      ASSERT_TRUE(DeleteDC(dcs[k]));
      gone[k] = true;
      EXPECT_FALSE(DeleteDC(dcs[k])) << "given back once";
      for (int i = 0; i < 5; ++i) {
        if (gone[i]) {
          EXPECT_EQ(GetTextColor(dcs[i]), CLR_INVALID) << i;
        } else {
          EXPECT_EQ(GetTextColor(dcs[i]), colours[i]) << i;
        }
      }
      HDC fresh = CreateCompatibleDC(nullptr);
      EXPECT_EQ(GetTextColor(fresh), 0u) << "a new DC starts with none of another's state";
      DeleteDC(fresh);
    }
  }
}

// A fill goes thirty-two pixels to a round, then four, then one: every
// length across those rounds, from any start, sets exactly its own pixels.
TEST(GdiPaint, FillsOfEveryLengthSetOnlyTheirPixels) {
  constexpr int kW = 76;
  for (int from : {0, 1, 3}) {
    for (int length = 0; length + from <= kW; ++length) {
      SCOPED_TRACE(testing::Message() << "from " << from << ", length " << length);
      Mem m(kW, 3, 0x404040);
      ASSERT_TRUE(PatBlt(m.dc, from, 0, length, 1, WHITENESS));
      HBRUSH brush = CreateSolidBrush(0x0000FF);
      RECT r{from, 1, from + length, 2};
      FillRect(m.dc, &r, brush);
      DeleteObject(brush);
      Image i = m.image();
      for (int x = 0; x < kW; ++x) {
        const bool inside = x >= from && x < from + length;
        ASSERT_EQ(i.at(x, 0), inside ? 0xFFFFFFu : 0x404040u) << x;
        ASSERT_EQ(i.at(x, 1), inside ? 0xFF0000u : 0x404040u) << x;
        ASSERT_EQ(i.at(x, 2), 0x404040u) << x;
      }
    }
  }
}

// Threads drawing at once each see only their own drawing: the drawing
// lock keeps the shared object and DC tables whole while DCs, bitmaps and
// brushes are made, drawn with and given back on every thread, and a
// drawing call that takes the lock again within itself (FillRect) does not
// wait on itself.
TEST(GdiPaint, ThreadsDrawingAtOnceSeeOnlyTheirOwnPixels) {
  constexpr int kThreads = 4, kRounds = 200;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &wrong] {
      for (int round = 0; round < kRounds; ++round) {
        const COLORREF colour = RGB(t * 40, round % 256, 7);
        Mem m(9, 4, 0x404040);
        HBRUSH brush = CreateSolidBrush(colour);
        RECT r{1, 1, 8, 3};
        FillRect(m.dc, &r, brush);
        DeleteObject(brush);
        const Image i = m.image();
        const uint32_t want = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
        if (i.at(4, 2) != want || i.at(0, 0) != 0x404040u) ++wrong[static_cast<size_t>(t)];
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

// Text drawn over an opaque box onto a window whose pixels are not made yet
// (only measured so far) comes out as on pixels already made, for a box
// over all of it or a part, clipped or not, with text or none.
TEST(GdiPaint, OpaqueTextOnAFreshWindowMatchesTextOnMadePixels) {
  struct Case {
    RECT box;
    bool clipped;
    UINT chars;
  };
  const Case cases[] = {{{0, 0, 30, 20}, false, 3}, {{-4, -4, 40, 30}, false, 3}, {{2, 3, 25, 15}, false, 3},
                        {{-4, -4, 40, 30}, true, 3}, {{0, 0, 30, 20}, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.box.left << "," << c.box.top << " clipped " << c.clipped);
    HWND w = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 30, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    HDC dc = GetDC(w);
    Mem want(30, 20, 0xF0F0F0);
    SetPixel(want.dc, 0, 0, 0xF0F0F0);  // made before the box
    for (HDC d : {dc, want.dc}) {
      TEXTMETRICW tm{};
      SIZE extent{};
      EXPECT_TRUE(GetTextMetricsW(d, &tm));
      EXPECT_TRUE(GetTextExtentPoint32W(d, u"abc", 3, &extent));
      SetBkColor(d, RGB(0x20, 0x40, 0x60));
      SetTextColor(d, RGB(0xFF, 0, 0));
      if (c.clipped) IntersectClipRect(d, 5, 2, 22, 18);
      EXPECT_TRUE(ExtTextOutW(d, 3, 2, ETO_OPAQUE | ETO_CLIPPED, &c.box, u"abc", c.chars, nullptr));
    }
    ReleaseDC(w, dc);
    Image got;
    ASSERT_TRUE(zplat::paint::windowImage(w, &got));
    EXPECT_EQ(got.pixels, want.image().pixels);
    EXPECT_NE(std::count(got.pixels.begin(), got.pixels.end(), 0x204060u), 0);
    DestroyWindow(w);
  }
}

// Upright text puts each character's cell over the rows from a quarter of
// the ascent (rounded to the nearest row) down to the ascent, across its
// black width (B) from the pen (cells that overlap, as italic ones do, cancel
// where they meet: the alternate rule); a turn of a whole circle is upright
// too.
TEST(GdiPaint, UprightCellsLieWhereTheMetricsPutThem) {
  struct Case {
    int height, escapement, x, y;
    bool italic, spaced;
  };
  // Ascents of 11, 10 and 5: quarters of 2.75, 2.5 and 1.25.
  const Case cases[] = {{-13, 0, 2, 3, false, false}, {-12, 0, -7, 1, true, false}, {-6, 0, 4, 9, false, true},
                        {-13, 3600, 2, 3, true, true},  {-12, -3600, 3, 4, false, true}};
  const char16_t text[] = u"Wa i.M\tlx";
  const INT dx[] = {9, 4, 3, 1, 6, 12, 2, 5, 7};
  const int n = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "height " << c.height << " turn " << c.escapement << " at " << c.x << ","
                                    << c.y << (c.spaced ? " spaced" : ""));
    Mem m(96, 24);
    LOGFONTW lf{};
    lf.lfHeight = c.height;
    lf.lfEscapement = c.escapement;
    lf.lfItalic = c.italic;
    HFONT f = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(m.dc, f);
    SetBkMode(m.dc, TRANSPARENT);
    ASSERT_TRUE(ExtTextOutW(m.dc, c.x, c.y, 0, nullptr, text, n, c.spaced ? dx : nullptr));
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(m.dc, &tm));
    std::vector<uint32_t> want(96 * 24, 0xFFFFFF);
    const long top = std::lround(c.y + tm.tmAscent / 4.0), bottom = c.y + tm.tmAscent;
    int pen = c.x;
    for (int i = 0; i < n; ++i) {
      ABC abc{};
      ASSERT_TRUE(GetCharABCWidthsW(m.dc, text[i], text[i], &abc));
      const int left = pen + abc.abcA, right = left + static_cast<int>(abc.abcB);
      if (text[i] != u' ' && text[i] != u'\t')
        for (long y = std::max(top, 0L); y < std::min(bottom, 24L); ++y)
          for (int x = std::max(left, 0); x < std::min(right, 96); ++x) want[static_cast<size_t>(y) * 96 + x] ^= 0xFFFFFF;
      pen += c.spaced ? dx[i] : abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
    }
    EXPECT_EQ(m.image().pixels, want);
    EXPECT_NE(std::count(want.begin(), want.end(), 0u), 0);
    SelectObject(m.dc, old);
    DeleteObject(f);
  }
}
