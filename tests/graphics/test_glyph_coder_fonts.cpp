// Every glyph of DejaVu Sans, Serif and Sans Mono at 6, 10 and 24 pt and
// 300, 600 and 1,200 dpi, coded as the driver codes it and read back by the
// independent decoder.
#include <gtest/gtest.h>

#include <vector>

#include "glyph_decoder.h"
#include "text/glyph_coder.h"
#include "zplat/freetype_font.h"

using namespace zplat::font;

class GlyphCoderFonts : public ::testing::TestWithParam<const char*> {};

TEST_P(GlyphCoderFonts, EveryGlyphRoundTrips) {
  ASSERT_TRUE(registerFreeType());
  auto face = openFace(dejaVuFile(GetParam()));
  ASSERT_NE(face, nullptr);
  uint64_t glyphs = 0, coded = 0;
  std::vector<uint8_t> out, back;
  for (int points : {6, 10, 24}) {
    for (int dpi : {300, 600, 1200}) {
      Xform x = scaledXform(points * dpi / 72.0, face->info().unitsPerEm);
      for (ULONG g = 0; g < face->glyphCount(); ++g) {
        GlyphBitmap bm;
        ASSERT_TRUE(face->bitmap(g, x, &bm)) << g;
        size_t raw = bm.rows.size(), padded = (raw + 3) & ~size_t(3);
        out.resize(2 * raw + 16);
        LONG n = GrCompressGlyph(bm.rows.data(), raw, out.data(), out.size());
        ASSERT_GE(n, 0);
        back.assign(raw, 0xA5);
        ASSERT_TRUE(zelt::stream::decodeGlyphBits(out.data(), size_t(n), back.data(), raw));
        ASSERT_EQ(back, bm.rows) << GetParam() << " " << points << " pt " << dpi << " dpi glyph " << g;
        // Against the padded length, as the driver calls it: the coded form
        // when it fits, else 0 (raw).
        std::vector<uint8_t> exact(padded);
        LONG sent = GrCompressGlyphBits(nullptr, bm.rows.data(), exact.data(), padded, uint64_t(bm.size.cy),
                                        (uint64_t(bm.size.cx) + 7) / 8);
        ASSERT_EQ(sent, size_t(n) <= padded ? n : 0) << g;
        ++glyphs;
        coded += sent > 0;
      }
    }
  }
  EXPECT_GT(glyphs, 9u * 3000);
  EXPECT_GT(coded, glyphs / 2);
}

INSTANTIATE_TEST_SUITE_P(DejaVu, GlyphCoderFonts, ::testing::Values("sans", "serif", "mono"));
