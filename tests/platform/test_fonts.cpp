// The platform's font objects over its synthetic font: glyph bitmaps as
// known bytes, the FONTOBJ and STROBJ services and their documented
// contracts (iUniq, simulations, IFIMETRICS names, the transform, batches,
// DDI_ERROR, ulCharInc, surrogates), and the realizations logical fonts keep.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "zplat/font_host.h"
#include "zplat/zplat.h"

using namespace zplat::font;

namespace {

struct Font {
  FONTOBJ* fo;
  explicit Font(FontSpec spec = {}) {
    if (!spec.face && !spec.font) spec.face = openFace("synthetic");
    if (spec.xform.m11 == 1 && spec.xform.m22 == 1) spec.xform = scaledXform(20, 1000);
    fo = createFontObject(spec);
  }
  ~Font() { destroyFontObject(fo); }
};

std::vector<uint8_t> rowsOf(const GLYPHBITS* gb) {
  size_t n = size_t(gb->sizlBitmap.cx + 7) / 8 * size_t(gb->sizlBitmap.cy);
  return std::vector<uint8_t>(gb->aj, gb->aj + n);
}

const GLYPHBITS* bitsOf(FONTOBJ* fo, HGLYPH hg) {
  PVOID data = nullptr;
  if (FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &hg, &data) != 1) return nullptr;
  return static_cast<GLYPHDATA*>(data)->gdf.pgb;
}

std::u16string nameAt(IFIMETRICS* ifi, PTRDIFF offset) {
  return std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<BYTE*>(ifi) + offset));
}

}  // namespace

// The synthetic 'H' at 20 pixels per em: 2-pixel cells, the bitmap's corner
// one pixel right of the glyph position and 14 rows above it.
TEST(SyntheticFont, GlyphBitmapsAreKnownBytes) {
  Font font;
  auto face = openFace("synthetic");
  const GLYPHBITS* h = bitsOf(font.fo, face->glyphIndex(U'H'));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->ptlOrigin.x, 1);
  EXPECT_EQ(h->ptlOrigin.y, -14);
  EXPECT_EQ(h->sizlBitmap.cx, 10);
  EXPECT_EQ(h->sizlBitmap.cy, 14);
  std::vector<uint8_t> want;
  for (int r = 0; r < 14; ++r) {
    bool bar = r / 2 == 3;
    want.push_back(bar ? 0xFF : 0xC0);
    want.push_back(0xC0);
  }
  EXPECT_EQ(rowsOf(h), want);
  // The space has no ink: 1 x 1 blank at the glyph position.
  const GLYPHBITS* space = bitsOf(font.fo, face->glyphIndex(U' '));
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->sizlBitmap.cx, 1);
  EXPECT_EQ(space->sizlBitmap.cy, 1);
  EXPECT_EQ(space->ptlOrigin.x, 0);
  EXPECT_EQ(space->aj[0], 0);
  // The missing glyph is a hollow box: its middle row is ink, gap, ink.
  const GLYPHBITS* box = bitsOf(font.fo, 0);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->sizlBitmap.cx, 10);
  EXPECT_EQ(rowsOf(box)[2 * 7], 0xC0);
  // Slanted strokes fill through the scanline filler; every glyph has its
  // unused bits clear.
  for (ULONG g = 0; g < face->glyphCount(); ++g) {
    const GLYPHBITS* gb = bitsOf(font.fo, g);
    ASSERT_NE(gb, nullptr) << g;
    LONG cx = gb->sizlBitmap.cx;
    size_t stride = size_t(cx + 7) / 8;
    uint8_t unused = uint8_t(0xFF >> (cx % 8 ? cx % 8 : 8));
    for (LONG y = 0; y < gb->sizlBitmap.cy; ++y) EXPECT_EQ(gb->aj[y * stride + stride - 1] & unused, 0) << g;
  }
  // Other characters are the missing glyph.
  EXPECT_EQ(face->glyphIndex(U'\x263A'), 0u);
}

// Lower case and the two private-use characters have shapes of their own,
// after every glyph the font had before: the indexes of digits, upper case
// and signs stay as they were (what earlier streams and goldens hold).
TEST(SyntheticFont, LowerCaseAndPrivateUseHaveTheirOwnGlyphs) {
  Font font;
  auto face = openFace("synthetic");
  const std::pair<char32_t, ULONG> kept[] = {{U'0', 2}, {U'A', 12}, {U'Z', 37}, {U')', 50}, {U'/', 51}, {U'>', 54}};
  for (auto [c, index] : kept) EXPECT_EQ(face->glyphIndex(c), index) << uint32_t(c);
  EXPECT_EQ(face->glyphIndex(U'a'), 55u);
  EXPECT_EQ(face->glyphIndex(U'z'), 80u);
  EXPECT_EQ(face->glyphIndex(U'\uE000'), 81u);
  EXPECT_EQ(face->glyphIndex(U'\uE001'), 82u);
  EXPECT_EQ(face->glyphCount(), 83u);
  EXPECT_EQ(face->glyphIndex(U'\uE002'), 0u);
  // 'x' is not 'X'; an x-height letter starts four rows (two cells) lower
  // than a capital; 'g' hangs two cells below the baseline.
  const GLYPHBITS* upper = bitsOf(font.fo, face->glyphIndex(U'X'));
  ASSERT_NE(upper, nullptr);
  const std::vector<uint8_t> upperRows = rowsOf(upper);
  const LONG upperTop = upper->ptlOrigin.y;
  const GLYPHBITS* lower = bitsOf(font.fo, face->glyphIndex(U'x'));
  ASSERT_NE(lower, nullptr);
  EXPECT_NE(rowsOf(lower), upperRows);
  EXPECT_EQ(lower->ptlOrigin.y, upperTop + 4);
  const GLYPHBITS* g = bitsOf(font.fo, face->glyphIndex(U'g'));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->ptlOrigin.y + g->sizlBitmap.cy, 4) << "two cells below the baseline";
  for (char32_t c = U'a'; c <= U'z'; ++c) {
    const GLYPHBITS* b = bitsOf(font.fo, face->glyphIndex(c));
    ASSERT_NE(b, nullptr);
    EXPECT_GT(b->sizlBitmap.cy, 1) << "ink for " << char(c);
  }
}

TEST(SyntheticFont, TransformsTurnAndMirror) {
  Xform up = scaledXform(20, 1000), left = scaledXform(20, 1000, 90), mirror = scaledXform(20, 1000, 0, true);
  EXPECT_DOUBLE_EQ(up.m11, 0.02);
  EXPECT_EQ(up.m12, 0);
  EXPECT_EQ(left.m11, 0);
  EXPECT_DOUBLE_EQ(left.m12, -0.02);
  EXPECT_DOUBLE_EQ(left.m21, 0.02);
  EXPECT_DOUBLE_EQ(mirror.m11, -0.02);
  auto face = openFace("synthetic");
  GlyphBitmap upright, turned;
  ASSERT_TRUE(face->bitmap(face->glyphIndex(U'L'), up, &upright));
  ASSERT_TRUE(face->bitmap(face->glyphIndex(U'L'), left, &turned));
  // Turned a quarter counter-clockwise: width and height swap, and the
  // glyph now lies above and to the left of its position... going up.
  EXPECT_EQ(turned.size.cx, upright.size.cy);
  EXPECT_EQ(turned.size.cy, upright.size.cx);
  EXPECT_LT(turned.origin.y, 0);
  FixPoint adv;
  ASSERT_TRUE(face->advance(1, left, &adv));
  EXPECT_EQ(adv.x, 0);
  EXPECT_EQ(adv.y, -12 * 16);  // 600 units up the page
}

TEST(FontObject, IdentityTypeAndMetrics) {
  Font a, b;
  EXPECT_NE(a.fo->iUniq, 0u);
  EXPECT_NE(a.fo->iUniq, b.fo->iUniq);
  EXPECT_EQ(a.fo->flFontType, ULONG(FO_TYPE_TRUETYPE));
  FontSpec spec;
  spec.iUniq = 0;
  spec.simulations = FO_SIM_BOLD | FO_SIM_ITALIC;
  spec.faceName = u"EUDC";
  spec.fsType = 2;
  Font c(spec);
  EXPECT_EQ(c.fo->iUniq, 0u);
  EXPECT_EQ(c.fo->flFontType, ULONG(FO_TYPE_TRUETYPE | FO_SIM_BOLD | FO_SIM_ITALIC));
  IFIMETRICS* ifi = FONTOBJ_pifi(c.fo);
  ASSERT_NE(ifi, nullptr);
  EXPECT_EQ(nameAt(ifi, ifi->dpwszFaceName), u"EUDC");
  EXPECT_EQ(nameAt(ifi, ifi->dpwszFamilyName), u"ZELT Synthetic");
  EXPECT_EQ(nameAt(ifi, ifi->dpwszStyleName), u"Regular");
  EXPECT_GE(ifi->cjThis, sizeof(IFIMETRICS) + 2 * 5);
  EXPECT_EQ(ifi->fsType, 2);
  EXPECT_EQ(ifi->fwdUnitsPerEm, 1000);
  EXPECT_EQ(ifi->fwdWinAscender, 800);
  EXPECT_EQ(ifi->fwdWinDescender, 200);
  // Bold simulation widens by a pixel; italic slants.
  auto face = openFace("synthetic");
  HGLYPH i = face->glyphIndex(U'I');
  const GLYPHBITS* plain = bitsOf(a.fo, i);
  LONG plainWidth = plain->sizlBitmap.cx;
  const GLYPHBITS* bold = bitsOf(c.fo, i);
  EXPECT_GT(bold->sizlBitmap.cx, plainWidth + 1);
  // The transform: notional to device, none for a raster font.
  Xform x;
  ASSERT_TRUE(xformOf(FONTOBJ_pxoGetXform(a.fo), &x));
  EXPECT_FLOAT_EQ(float(x.m11), 0.02f);
  FontSpec raster;
  raster.raster = true;
  Font r(raster);
  EXPECT_EQ(FONTOBJ_pxoGetXform(r.fo), nullptr);
  EXPECT_EQ(r.fo->flFontType & FO_TYPE_RASTER, ULONG(FO_TYPE_RASTER));
}

TEST(FontObject, BadRequestsAnswerZero) {
  Font font;
  HGLYPH hg = 5;
  PVOID data = nullptr;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(nullptr, FO_GLYPHBITS, 1, &hg, &data), 0u);
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font.fo, 7, 1, &hg, &data), 0u);
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font.fo, FO_GLYPHBITS, 1, nullptr, &data), 0u);
  hg = 0xFFFF;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font.fo, FO_GLYPHBITS, 1, &hg, &data), 0u);
  FONTOBJ stranger{};
  EXPECT_EQ(FONTOBJ_pifi(&stranger), nullptr);
  EXPECT_EQ(FONTOBJ_pxoGetXform(&stranger), nullptr);
}

// pgp given: one batch, FALSE. pgp NULL: batches of the chosen size, TRUE
// while more follow; DDI_ERROR when the enumeration fails; a restart.
TEST(StringObject, EnumeratesInBatches) {
  Font font;
  StringSpec spec;
  spec.text = u"HELLO";
  spec.origin = {100, 200};
  STROBJ* whole = createStringObject(font.fo, spec);
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(whole->pgp, nullptr);
  ULONG c = 0;
  GLYPHPOS* gp = nullptr;
  EXPECT_EQ(STROBJ_bEnum(whole, &c, &gp), FALSE);
  EXPECT_EQ(c, 5u);
  EXPECT_EQ(gp[0].ptl.x, 100);
  EXPECT_EQ(gp[1].ptl.x, 112);  // 600 units at 0.02
  EXPECT_EQ(gp[4].ptl.y, 200);
  EXPECT_EQ(whole->flAccel & (SO_HORIZONTAL | SO_FLAG_DEFAULT_PLACEMENT), ULONG(SO_HORIZONTAL | SO_FLAG_DEFAULT_PLACEMENT));
  EXPECT_EQ(whole->ulCharInc, 0u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(whole->pwszOrg), 5), u"HELLO");
  EXPECT_LE(whole->rclBkGround.left, 100);
  EXPECT_GE(whole->rclBkGround.right, 160);
  EXPECT_EQ(whole->rclBkGround.top, 200 - 16);
  EXPECT_EQ(whole->rclBkGround.bottom, 200 + 4);
  ASSERT_NE(gp[0].pgdf, nullptr);
  EXPECT_EQ(gp[0].pgdf->pgb->sizlBitmap.cx, 10);
  destroyStringObject(whole);

  spec.positionsInStrobj = false;
  spec.batch = 2;
  STROBJ* batched = createStringObject(font.fo, spec);
  EXPECT_EQ(batched->pgp, nullptr);
  std::vector<BOOL> answers;
  std::vector<ULONG> counts;
  for (int i = 0; i < 3; ++i) {
    answers.push_back(STROBJ_bEnum(batched, &c, &gp));
    counts.push_back(c);
  }
  EXPECT_EQ(answers, (std::vector<BOOL>{TRUE, TRUE, FALSE}));
  EXPECT_EQ(counts, (std::vector<ULONG>{2, 2, 1}));
  EXPECT_EQ(gp[0].ptl.x, 100 + 4 * 12);
  STROBJ_vEnumStart(batched);
  EXPECT_EQ(STROBJ_bEnum(batched, &c, &gp), TRUE);
  EXPECT_EQ(gp[0].ptl.x, 100);
  destroyStringObject(batched);

  spec.failBatch = 2;
  STROBJ* failing = createStringObject(font.fo, spec);
  EXPECT_EQ(STROBJ_bEnum(failing, &c, &gp), TRUE);
  EXPECT_EQ(STROBJ_bEnum(failing, &c, &gp), BOOL(DDI_ERROR));
  destroyStringObject(failing);
  EXPECT_EQ(STROBJ_bEnum(nullptr, &c, &gp), BOOL(DDI_ERROR));
}

// A fixed advance: only the first position is valid (the others are 0);
// reversed and vertical runs step the other way; surrogates are the
// missing glyph; glyph-index strings keep their indexes.
TEST(StringObject, FixedAdvanceSurrogatesAndIndexes) {
  Font font;
  StringSpec spec;
  spec.text = u"A\xD83D\xDE00Z";
  spec.origin = {500, 300};
  spec.fixedAdvance = 30;
  spec.reversed = true;
  spec.vertical = true;
  STROBJ* s = createStringObject(font.fo, spec);
  EXPECT_EQ(s->ulCharInc, 30u);
  EXPECT_EQ(s->flAccel & (SO_VERTICAL | SO_REVERSED), ULONG(SO_VERTICAL | SO_REVERSED));
  EXPECT_EQ(s->pgp[0].ptl.x, 500);
  EXPECT_EQ(s->pgp[0].ptl.y, 300);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(s->pgp[i].ptl.x, 0);
  EXPECT_EQ(s->pgp[1].hg, 0u);
  EXPECT_EQ(s->pgp[2].hg, 0u);
  EXPECT_NE(s->pgp[3].hg, 0u);
  EXPECT_LE(s->rclBkGround.top, 300 - 3 * 30);  // steps up the page
  destroyStringObject(s);

  StringSpec idx;
  idx.text = std::u16string{char16_t(7), char16_t(0xFFFF)};
  idx.glyphIndexes = true;
  idx.withText = false;
  STROBJ* g = createStringObject(font.fo, idx);
  EXPECT_EQ(g->flAccel & SO_GLYPHINDEX_TEXTOUT, ULONG(SO_GLYPHINDEX_TEXTOUT));
  EXPECT_EQ(g->pgp[0].hg, 7u);
  EXPECT_EQ(g->pgp[1].hg, 0xFFFFu);
  EXPECT_EQ(g->pgp[1].pgdf, nullptr);  // no such glyph
  EXPECT_EQ(g->pwszOrg, nullptr);
  destroyStringObject(g);
}

TEST(FontProviders, UnknownFilesNameTheReason) {
  std::string why;
  EXPECT_EQ(openFace("/no/such/font.ttf", &why), nullptr);
  EXPECT_FALSE(why.empty());
  EXPECT_NE(openFace("synthetic"), nullptr);
}

// FO_PATHOBJ: the glyph's outline as an engine path, one closed figure per
// contour in 28.4 relative to the glyph position, the same figures the face
// gives; its cCurves counts the lines and Beziers. XFORMOBJ_iGetXform reads
// the font's transform as any other.
TEST(FontObject, OutlinesAsEnginePaths) {
  Font font;
  auto face = openFace("synthetic");
  HGLYPH hg = face->glyphIndex(U'A');
  Outline want;
  ASSERT_TRUE(face->outline(hg, scaledXform(20, 1000), &want));
  PVOID data = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(font.fo, FO_PATHOBJ, 1, &hg, &data), 1u);
  PATHOBJ* path = static_cast<GLYPHDATA*>(data)->gdf.ppo;
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->cCurves, want.curves());
  size_t figure = 0, point = 0;
  PATHOBJ_vEnumStart(path);
  BOOL more = TRUE;
  while (more) {
    PATHDATA pd{};
    more = PATHOBJ_bEnum(path, &pd);
    ULONG i = 0;
    ASSERT_LT(figure, want.figures.size());
    const Figure& f = want.figures[figure];
    if (pd.flags & PD_BEGINSUBPATH) {
      EXPECT_EQ(pd.pptfx[0].x, f.start.x);
      EXPECT_EQ(pd.pptfx[0].y, f.start.y);
      point = 0;
      i = 1;
    }
    for (; i < pd.count; ++point) {
      ASSERT_LT(point, f.segments.size());
      const Segment& s = f.segments[point];
      EXPECT_EQ(s.bezier, (pd.flags & PD_BEZIERS) != 0);
      EXPECT_EQ(pd.pptfx[i].x, s.p[0].x);
      EXPECT_EQ(pd.pptfx[i].y, s.p[0].y);
      i += s.bezier ? 3 : 1;
    }
    if (pd.flags & PD_ENDSUBPATH) {
      EXPECT_TRUE(pd.flags & PD_CLOSEFIGURE);
      EXPECT_EQ(point, f.segments.size());
      ++figure;
    }
  }
  EXPECT_EQ(figure, want.figures.size());
  XFORML m{};
  EXPECT_EQ(XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font.fo), &m), ULONG(GX_SCALE));
  EXPECT_FLOAT_EQ(m.eM22, 0.02f);
  hg = 0xFFFF;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(font.fo, FO_PATHOBJ, 1, &hg, &data), 0u);
}

namespace {

// A string's glyph bitmaps and positions, as a driver reads them.
struct Drawn {
  std::vector<std::vector<uint8_t>> bits;
  std::vector<POINTL> at;
  bool operator==(const Drawn& o) const {
    if (bits != o.bits || at.size() != o.at.size()) return false;
    for (size_t i = 0; i < at.size(); ++i)
      if (at[i].x != o.at[i].x || at[i].y != o.at[i].y) return false;
    return true;
  }
};

Drawn draw(FONTOBJ* fo, const std::u16string& text) {
  StringSpec s;
  s.text = text;
  s.origin = {10, 40};
  STROBJ* so = createStringObject(fo, s);
  Drawn d;
  if (!so) return d;
  for (ULONG i = 0; i < so->cGlyphs; ++i) {
    d.at.push_back(so->pgp[i].ptl);
    d.bits.push_back(so->pgp[i].pgdf ? rowsOf(so->pgp[i].pgdf->pgb) : std::vector<uint8_t>{});
  }
  destroyStringObject(so);
  return d;
}

FontSpec selecting(const std::shared_ptr<LogicalFont>& font, double em, FLONG simulations = 0) {
  FontSpec spec;
  spec.font = font;
  spec.xform = scaledXform(em, 1000);
  spec.simulations = simulations;
  return spec;
}

}  // namespace

// A glyph is asked of the face once per realization: a later font object of
// the same logical font, transform and simulation draws it without a load,
// with the bytes and positions a font object of its own gets.
TEST(LogicalFont, SecondDrawingLoadsNothing) {
  auto font = createLogicalFont("synthetic");
  ASSERT_NE(font, nullptr);
  const uint64_t before = realizationCounts().glyphLoads;
  Drawn first;
  {
    Font a(selecting(font, 20));
    first = draw(a.fo, u"HELLO HELLO");
  }
  EXPECT_EQ(realizationCounts().glyphLoads - before, 5u);  // H E L O and the space
  const uint64_t loaded = realizationCounts().glyphLoads;
  {
    Font b(selecting(font, 20));
    EXPECT_TRUE(draw(b.fo, u"HELLO HELLO") == first);
    HGLYPH h = logicalFontFace(*font)->glyphIndex(U'H');
    EXPECT_NE(bitsOf(b.fo, h), nullptr);
  }
  EXPECT_EQ(realizationCounts().glyphLoads, loaded);
  Font own(FontSpec{});
  EXPECT_TRUE(draw(own.fo, u"HELLO HELLO") == first);
  // Another size and the bold simulation are realizations of their own.
  const uint64_t again = realizationCounts().glyphLoads;
  {
    Font bigger(selecting(font, 30));
    Font bold(selecting(font, 20, FO_SIM_BOLD));
    draw(bigger.fo, u"H");
    EXPECT_FALSE(draw(bold.fo, u"H") == draw(own.fo, u"H"));
  }
  EXPECT_EQ(realizationCounts().glyphLoads - again, 2u);
}

// A realization lives while its logical font does or a font object still
// selects it; deleting the font and the last object frees its glyphs. A font
// keeps at most kMaxRealizations of them.
TEST(LogicalFont, DeletingTheFontFreesItsRealizations) {
  const RealizationCounts base = realizationCounts();
  auto font = createLogicalFont("synthetic");
  ASSERT_NE(font, nullptr);
  auto* held = new Font(selecting(font, 20));
  const Drawn drawn = draw(held->fo, u"ABC");
  EXPECT_EQ(realizationCounts().realizations, base.realizations + 1);
  EXPECT_EQ(realizationCounts().glyphs, base.glyphs + 3);
  font.reset();  // deleted while an object still selects its realization
  EXPECT_EQ(realizationCounts().glyphs, base.glyphs + 3);
  EXPECT_TRUE(draw(held->fo, u"ABC") == drawn);
  delete held;
  EXPECT_EQ(realizationCounts().realizations, base.realizations);
  EXPECT_EQ(realizationCounts().glyphs, base.glyphs);

  font = createLogicalFont("synthetic");
  for (int em = 10; em < 10 + 3 * int(kMaxRealizations); ++em) {
    Font f(selecting(font, em));
    draw(f.fo, u"X");
  }
  EXPECT_EQ(realizationCounts().realizations, base.realizations + kMaxRealizations);
  font.reset();
  EXPECT_EQ(realizationCounts().realizations, base.realizations);
  EXPECT_EQ(realizationCounts().glyphs, base.glyphs);
}

// Threads drawing in one logical font share its realization and get the
// bytes one thread alone gets.
TEST(LogicalFont, ThreadsShareARealization) {
  auto font = createLogicalFont("synthetic");
  ASSERT_NE(font, nullptr);
  Font alone(FontSpec{});
  const Drawn expected = draw(alone.fo, u"THE QUICK BROWN FOX 0123456789");
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        Font f(selecting(font, 20));
        if (!(draw(f.fo, u"THE QUICK BROWN FOX 0123456789") == expected)) ++wrong;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}
