// The FreeType provider against FreeType itself: mono rows repacked to
// (cx + 7) / 8 bytes with unused bits clear, the origin (left, -top), and
// outlines from 26.6 (y up) to 28.4 (y down). No golden bytes: FreeType's
// renders change between releases.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "zplat/freetype_font.h"

using namespace zplat::font;

namespace {

struct RawFace {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  explicit RawFace(const std::string& file) {
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, file.c_str(), 0, &face);
  }
  ~RawFace() {
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
};

}  // namespace

TEST(FreeTypeFont, RegistersAndOpensTheDejaVuFaces) {
  ASSERT_TRUE(registerFreeType());
  for (const char* which : {"sans", "serif", "mono"}) {
    auto face = openFace(dejaVuFile(which));
    ASSERT_NE(face, nullptr) << which;
    EXPECT_EQ(face->info().family.substr(0, 6), u"DejaVu");
    EXPECT_GT(face->glyphCount(), 1000u);
    EXPECT_NE(face->glyphIndex(U'A'), 0u);
  }
  EXPECT_TRUE(openFace(dejaVuFile("mono"))->info().fixedPitch);
  std::string why;
  EXPECT_EQ(openFace("/no/such/file.ttf", &why), nullptr);
  EXPECT_NE(why.find("no registered font provider"), std::string::npos);
}

TEST(FreeTypeFont, BitmapsAreFreeTypesRowsRepacked) {
  ASSERT_TRUE(registerFreeType());
  const std::string file = dejaVuFile("sans");
  auto face = openFace(file);
  RawFace raw(file);
  // 10 pt at 300 dpi, as the engine asks for it.
  double em = 10.0 * 300 / 72;
  Xform x = scaledXform(em, face->info().unitsPerEm);
  FT_Set_Char_Size(raw.face, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72);
  int inked = 0;
  for (ULONG g = 0; g < face->glyphCount(); g += 7) {
    GlyphBitmap bm;
    ASSERT_TRUE(face->bitmap(g, x, &bm)) << g;
    ASSERT_EQ(FT_Load_Glyph(raw.face, g, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME), 0);
    const FT_Bitmap& ft = raw.face->glyph->bitmap;
    size_t stride = (size_t(bm.size.cx) + 7) / 8;
    ASSERT_EQ(bm.rows.size(), stride * size_t(bm.size.cy)) << g;
    if (ft.width == 0 || ft.rows == 0) {
      EXPECT_EQ(bm.size.cx, 1);
      EXPECT_EQ(bm.size.cy, 1);
      EXPECT_EQ(bm.rows[0], 0);
      continue;
    }
    ++inked;
    EXPECT_EQ(bm.size.cx, LONG(ft.width));
    EXPECT_EQ(bm.size.cy, LONG(ft.rows));
    EXPECT_EQ(bm.origin.x, raw.face->glyph->bitmap_left);
    EXPECT_EQ(bm.origin.y, -raw.face->glyph->bitmap_top);
    for (unsigned y = 0; y < ft.rows; ++y)
      for (unsigned px = 0; px < stride * 8; ++px) {
        bool want = px < ft.width && (ft.buffer[y * ft.pitch + px / 8] & (0x80 >> (px % 8)));
        bool got = bm.rows[y * stride + px / 8] & (0x80 >> (px % 8));
        ASSERT_EQ(got, want) << "glyph " << g << " row " << y << " pixel " << px;
      }
  }
  EXPECT_GT(inked, 100);
}

TEST(FreeTypeFont, OutlinesAreFreeTypesPointsInTwentyEightFour) {
  ASSERT_TRUE(registerFreeType());
  const std::string file = dejaVuFile("serif");
  auto face = openFace(file);
  RawFace raw(file);
  double em = 100;
  FT_Set_Char_Size(raw.face, 0, FT_F26Dot6(em * 64), 72, 72);
  for (char32_t c : {U'O', U'H', U'g', U'&'}) {
    ULONG g = face->glyphIndex(c);
    Outline o;
    ASSERT_TRUE(face->outline(g, scaledXform(em, face->info().unitsPerEm), &o));
    ASSERT_EQ(FT_Load_Glyph(raw.face, g, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING), 0);
    const FT_Outline& ft = raw.face->glyph->outline;
    ASSERT_EQ(o.figures.size(), size_t(ft.n_contours)) << char(c);
    EXPECT_EQ(o.curves(), [&] {
      ULONG n = 0;
      for (auto& f : o.figures) n += ULONG(f.segments.size());
      return n;
    }());
    // Every on-curve point of FreeType's is an end of one of ours, at a
    // quarter of its 26.6 value with y negated.
    std::set<std::pair<FIX, FIX>> ends;
    for (auto& f : o.figures) {
      ends.insert({f.start.x, f.start.y});
      for (auto& s : f.segments) ends.insert({s.p[s.bezier ? 2 : 0].x, s.p[s.bezier ? 2 : 0].y});
    }
    for (int i = 0; i < ft.n_points; ++i) {
      if (!(ft.tags[i] & 1)) continue;
      auto q = [](FT_Pos v) { return FIX(v >= 0 ? (v + 2) / 4 : -((-v + 2) / 4)); };
      EXPECT_TRUE(ends.count({q(ft.points[i].x), q(-ft.points[i].y)})) << char(c) << " point " << i;
    }
  }
}

// Turned and mirrored transforms reach FreeType with y flipped: a quarter
// turn counter-clockwise puts the letter's height along x.
TEST(FreeTypeFont, TurnedTextFollowsTheTransform) {
  ASSERT_TRUE(registerFreeType());
  auto face = openFace(dejaVuFile("sans"));
  int upem = face->info().unitsPerEm;
  ULONG l = face->glyphIndex(U'l');
  GlyphBitmap up, turned, mirrored;
  ASSERT_TRUE(face->bitmap(l, scaledXform(100, upem), &up));
  ASSERT_TRUE(face->bitmap(l, scaledXform(100, upem, 90), &turned));
  ASSERT_TRUE(face->bitmap(l, scaledXform(100, upem, 0, true), &mirrored));
  EXPECT_GT(up.size.cy, 3 * up.size.cx);
  EXPECT_GT(turned.size.cx, 3 * turned.size.cy);
  EXPECT_LT(turned.origin.y, 0);           // above the baseline ...
  EXPECT_GE(turned.origin.x, -up.size.cy);  // ... running left from the position
  EXPECT_LT(mirrored.origin.x, 0);          // left of the position
}

// A logical font over DejaVu Sans shares one face between font objects (and
// threads): the glyphs, positions and advances a string gets are those of a
// font object with a face of its own, upright and turned, and a second
// string in the same realization loads nothing.
TEST(FreeTypeFont, LogicalFontsDrawWhatAFaceOfTheirOwnDraws) {
  ASSERT_TRUE(registerFreeType());
  auto font = createLogicalFont(dejaVuFile("sans"));
  ASSERT_NE(font, nullptr);
  const std::u16string text = u"Sphinx of black quartz, judge my vow.";
  auto layout = [&](FONTOBJ* fo) {
    StringSpec s;
    s.text = text;
    s.origin = {100, 200};
    STROBJ* so = createStringObject(fo, s);
    std::vector<LONG> out;
    for (ULONG i = 0; so && i < so->cGlyphs; ++i) {
      const GLYPHPOS& gp = so->pgp[i];
      out.insert(out.end(), {gp.ptl.x, gp.ptl.y});
      if (!gp.pgdf) continue;
      const GLYPHBITS* gb = gp.pgdf->pgb;
      out.insert(out.end(), {gb->ptlOrigin.x, gb->ptlOrigin.y, gb->sizlBitmap.cx, gb->sizlBitmap.cy});
      const size_t n = size_t(gb->sizlBitmap.cx + 7) / 8 * size_t(gb->sizlBitmap.cy);
      out.insert(out.end(), gb->aj, gb->aj + n);
    }
    if (so) out.insert(out.end(), {so->rclBkGround.left, so->rclBkGround.top, so->rclBkGround.right,
                                   so->rclBkGround.bottom});
    destroyStringObject(so);
    return out;
  };
  for (double angle : {0.0, 30.0}) {
    for (FLONG sims : {FLONG(0), FLONG(FO_SIM_BOLD | FO_SIM_ITALIC)}) {
      FontSpec own;
      own.face = openFace(dejaVuFile("sans"));
      own.xform = scaledXform(58.33, 2048, angle);
      own.simulations = sims;
      FONTOBJ* alone = createFontObject(own);
      FontSpec selected = own;
      selected.face = nullptr;
      selected.font = font;
      FONTOBJ* first = createFontObject(selected);
      ASSERT_TRUE(alone && first);
      const auto expected = layout(alone);
      EXPECT_EQ(layout(first), expected) << angle << " " << sims;
      destroyFontObject(first);
      const uint64_t loads = realizationCounts().glyphLoads;
      FONTOBJ* second = createFontObject(selected);
      EXPECT_EQ(layout(second), expected);
      EXPECT_EQ(realizationCounts().glyphLoads, loads);
      destroyFontObject(second);
      destroyFontObject(alone);
    }
  }
}
