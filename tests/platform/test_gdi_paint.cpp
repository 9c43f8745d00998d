// The user interface's drawing: memory DCs over 32-bit bitmaps, ROP3s, DIBs,
// palettes, clipping, paths, arcs and text boxes, read back as pixels.
#include <gtest/gtest.h>

#include <cstring>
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
