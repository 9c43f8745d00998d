// The user interface's text in real letters: a face mapped to a font file
// draws that file's glyphs and measures by them; unmapped, text stays one
// box per character.
#include <gtest/gtest.h>

#include <string>

#include "zplat/freetype_font.h"
#include "zplat/paint_host.h"
#include "zplat/zplat.h"

namespace {

using zplat::paint::Image;

class GdiPaintGlyphs : public testing::Test {
 protected:
  void SetUp() override {
    zplat::ui::reset();
    ASSERT_TRUE(zplat::font::registerFreeType());
    sans = zplat::font::dejaVuFile("sans");
    ASSERT_FALSE(sans.empty());
  }
  void TearDown() override {
    zplat::paint::clearFontMap();
    zplat::ui::reset();
  }
  std::string sans;
};

HFONT makeFont(int height, const char16_t* face, int weight = FW_NORMAL) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

// "O" at 40 pixels into a window: with the face mapped its middle is the
// letter's hole, its sides ink; unmapped it is a box, ink throughout.
TEST_F(GdiPaintGlyphs, TextIntoAWindowDrawsGlyphShapes) {
  HWND w = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 80, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  HFONT font = makeFont(-40, u"MS Shell Dlg");
  auto drawO = [&](RECT* ink) {
    HDC dc = GetDC(w);
    RECT all{0, 0, 200, 80};
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    EXPECT_TRUE(TextOutW(dc, 10, 10, u"O", 1));
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    Image image;
    EXPECT_TRUE(zplat::paint::windowImage(w, &image));
    *ink = zplat::paint::inkBounds(image, 0xFFFFFF);
    return image;
  };
  std::string why;
  ASSERT_TRUE(zplat::paint::mapFont(u"", sans, &why)) << why;
  RECT ink{};
  Image glyph = drawO(&ink);
  ASSERT_GT(ink.right - ink.left, 15);
  ASSERT_GT(ink.bottom - ink.top, 20);
  const int midX = (ink.left + ink.right) / 2, midY = (ink.top + ink.bottom) / 2;
  EXPECT_EQ(glyph.at(midX, midY), 0xFFFFFFu) << "the O's hole";
  EXPECT_EQ(glyph.at(ink.left + 1, midY), 0u) << "the O's left side";
  EXPECT_EQ(glyph.at(ink.right - 2, midY), 0u) << "the O's right side";
  // Cap height about 0.73 em, the top below the reference point.
  EXPECT_GE(ink.top, 10);
  EXPECT_NEAR(ink.bottom - ink.top, 30, 3);

  zplat::paint::clearFontMap();
  Image box = drawO(&ink);
  EXPECT_EQ(box.at((ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2), 0u) << "a box is ink throughout";
  DeleteObject(font);
  DestroyWindow(w);
}

// Measuring agrees with drawing: the extent is the advances' sum, the
// metrics are the face's, a narrow letter is narrower than a wide one, and
// DrawTextW's ink lies within what DT_CALCRECT answered.
TEST_F(GdiPaintGlyphs, MeasuresAreTheFacesAndHoldTheInk) {
  ASSERT_TRUE(zplat::paint::mapFont(u"", sans));
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 300, 60);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  RECT all{0, 0, 300, 60};
  FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
  HFONT font = makeFont(-11, u"MS Shell Dlg");
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  // DejaVu Sans: ascender 0.928, descender 0.236 of the em.
  EXPECT_EQ(tm.tmAscent, 11);
  EXPECT_EQ(tm.tmHeight, 14);
  SIZE i{}, m{}, word{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"i", 1, &i));
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"M", 1, &m));
  EXPECT_LT(i.cx, m.cx);
  ABC abc[5] = {};
  ASSERT_TRUE(GetCharABCWidthsW(dc, u'a', u'e', abc));
  int sum = 0;
  for (const ABC& a : abc) sum += a.abcA + static_cast<int>(a.abcB) + a.abcC;
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"abcde", 5, &word));
  EXPECT_EQ(word.cx, sum);
  EXPECT_EQ(word.cy, tm.tmHeight);
  RECT calc{20, 20, 300, 60};
  DrawTextW(dc, u"Paper size", -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SetBkMode(dc, TRANSPARENT);
  RECT box{20, 20, 300, 60};
  DrawTextW(dc, u"Paper size", -1, &box, DT_SINGLELINE | DT_NOPREFIX);
  Image image;
  ASSERT_TRUE(zplat::paint::dcImage(dc, &image));
  const RECT ink = zplat::paint::inkBounds(image, 0xFFFFFF);
  EXPECT_GE(ink.left, calc.left);
  EXPECT_LE(ink.right, calc.right + 1);
  EXPECT_GE(ink.top, calc.top);
  EXPECT_LE(ink.bottom, calc.bottom);
  EXPECT_GT(ink.right - ink.left, (calc.right - calc.left) * 3 / 4);
  SelectObject(dc, old);
  DeleteObject(font);
  SelectObject(dc, oldBmp);
  DeleteObject(bmp);
  DeleteDC(dc);
}

// A face of its own mapping wins over the mapping of every face; a file no
// provider opens is refused and changes nothing.
TEST_F(GdiPaintGlyphs, AFacesOwnMappingWinsAndABadFileChangesNothing) {
  const std::string mono = zplat::font::dejaVuFile("mono");
  ASSERT_FALSE(mono.empty());
  ASSERT_TRUE(zplat::paint::mapFont(u"", sans));
  ASSERT_TRUE(zplat::paint::mapFont(u"courier new", mono));
  std::string why;
  EXPECT_FALSE(zplat::paint::mapFont(u"MS Shell Dlg", "/no/such/font.ttf", &why));
  EXPECT_FALSE(why.empty());
  HDC dc = CreateCompatibleDC(nullptr);
  auto width = [&](const char16_t* face, const char16_t* text) {
    HFONT f = makeFont(-20, face);
    HGDIOBJ old = SelectObject(dc, f);
    SIZE sz{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(std::char_traits<char16_t>::length(text)), &sz);
    SelectObject(dc, old);
    DeleteObject(f);
    return sz.cx;
  };
  // Every letter of the fixed-pitch face is as wide as every other.
  EXPECT_EQ(width(u"Courier New", u"iiii"), width(u"Courier New", u"MMMM"));
  EXPECT_LT(width(u"MS Shell Dlg", u"iiii"), width(u"MS Shell Dlg", u"MMMM"));
  DeleteDC(dc);
}

}  // namespace
