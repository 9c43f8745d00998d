// zeltctl print --test-page text and stream show's glyphs: the text page's
// record stream with the synthetic font against its reviewed goldens (vector
// and bitmap mode), the raster page equal pixel for pixel to the engine's
// own rendering, the glyph listing and picture, and bad options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "page_script.h"
#include "stream/le_bytes.h"
#include "stream_decoder.h"
#include "stream_images.h"
#include "page_records.h"
#include "zeltctl_run.h"
#include "zplat/font_host.h"
#include "zplat/freetype_font.h"
#include "zplat/gdi_host.h"
#include "zplat/zplat.h"

using namespace zelt::test;

namespace {

class ZeltctlText : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run(std::string("printer add Q1 --replace --model ") + ZELT_MODELS_DIR + "/zelt-small.zmd").code, 0);
  }
  static std::string file(const std::string& name) { return zplat::rootDir() + "/" + name; }
};

// The text page in the synthetic font at 12 pt (100 pixels per em at
// 600 dpi), byte for byte against the reviewed goldens: device text, glyph
// outlines and positioned characters in vector mode; downloads, runs,
// per-glyph records with references and uncached records in bitmap mode
// (tests/tools/data/text-page-*.txt; ZELT_WRITE_GOLDEN=1 rewrites them).
TEST_F(ZeltctlText, TestPageRecordsMatchTheGoldens) {
  for (const char* mode : {"vector", "bitmap"}) {
    SCOPED_TRACE(mode);
    const std::string out = file(std::string(mode) + ".zelt");
    auto r = run("print Q1 -o " + out + " --test-page text --font synthetic --size 12 --eudc on --bitmap-text " +
                 (std::string(mode) == "bitmap" ? "on" : "off"));
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("-> FALSE"), std::string::npos) << r.out;
    const std::string now = recordListing(pageRecords(fileText(out)));
    const std::string path = std::string(ZELT_TOOLS_DATA) + "/text-page-" + mode + ".txt";
    if (std::getenv("ZELT_WRITE_GOLDEN")) std::ofstream(path, std::ios::binary) << now;
    const std::string golden = fileText(path);
    EXPECT_TRUE(now == golden) << "the text page's records changed:\n" << listingDiff(golden, now);
  }
}

// In raster mode the bands carry what the engine draws for the same script.
TEST_F(ZeltctlText, RasterPageEqualsTheEnginesRendering) {
  const std::string out = file("raster.zelt");
  auto r = run("print Q1 -o " + out + " --test-page text --font synthetic --size 12 --set rdmImagePrint=1");
  ASSERT_EQ(r.code, 0) << r.out;
  zelt::stream::Pixels printed;
  ASSERT_TRUE(rasterPage(fileText(out), &printed));
  std::string why;
  zelt::script::Program program;
  ASSERT_TRUE(zelt::script::parseScript(zelt::script::textTestPage("synthetic", 100), ".", &program, &why)) << why;
  zplat::gdi::Bitmap page(zplat::gdi::BitmapSpec{BMF_24BPP, LONG(printed.width), LONG(printed.height), true});
  ASSERT_TRUE(page.ok());
  page.fill(0xFFFFFF);
  ASSERT_TRUE(zelt::script::playPage(program, 0, zelt::script::Target{page.so(), nullptr, POINTL{0, 0}}, nullptr, &why))
      << why;
  int64_t differ = 0, ink = 0;
  for (LONG y = 0; y < LONG(printed.height); ++y)
    for (LONG x = 0; x < LONG(printed.width); ++x) {
      const ULONG v = zplat::gdi::getPixel(page.so(), x, y);
      const ULONG grey = ((v >> 16 & 0xFF) * 306 + (v >> 8 & 0xFF) * 601 + (v & 0xFF) * 117) >> 10;
      const uint8_t got = printed.grey ? printed.bytes[size_t(y) * printed.width + x] : 0;
      differ += got != grey;
      ink += grey == 0;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(ink, 10000);
}

// The text page keeps its lines apart and draws no missing-glyph box where
// it means a character: each text call of the page is drawn alone by the
// engine, in the synthetic font and in DejaVu Sans (the default), and the
// ink boxes of calls on different lines never meet. The private-use line
// names its characters and draws them in the synthetic font, which has
// them; the glyph-index line asks for index 0, the missing glyph, on
// purpose and is left out of that check.
TEST_F(ZeltctlText, TestPageLinesDoNotOverlapAndThePrivateUseLineHasItsGlyphs) {
  ASSERT_TRUE(zplat::font::registerFreeType());
  const double em = 24;
  for (const std::string& font : {std::string("synthetic"), zplat::font::dejaVuFile("sans")}) {
    SCOPED_TRACE(font);
    const std::string page = zelt::script::textTestPage(font, em);
    std::vector<std::string> head, texts;
    for (size_t at = 0; at < page.size();) {
      const size_t end = page.find('\n', at);
      const std::string line = page.substr(at, end - at);
      at = end == std::string::npos ? page.size() : end + 1;
      (line.rfind("text ", 0) == 0 ? texts : head).push_back(line);
    }
    ASSERT_GE(texts.size(), 15u);
    struct Box {
      LONG left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
      size_t call;
    };
    std::vector<Box> boxes;
    const LONG width = LONG(40 * em), height = LONG(60 * em);
    for (size_t i = 0; i < texts.size(); ++i) {
      const std::string& text = texts[i];
      if (text.find("\\uE000") != std::string::npos) {
        EXPECT_NE(text.find(" font=synthetic "), std::string::npos) << text;
        for (char16_t c : {u'\uE000', u'\uE001'})
          EXPECT_NE(zplat::font::openFace("synthetic")->glyphIndex(c), 0u) << "a missing-glyph box";
      }
      std::string script;
      for (const std::string& h : head) script += h + "\n";
      script += text + "\n";
      zelt::script::Program program;
      std::string why;
      ASSERT_TRUE(zelt::script::parseScript(script, ".", &program, &why)) << why;
      zplat::gdi::Bitmap bitmap(zplat::gdi::BitmapSpec{BMF_24BPP, width, height, true});
      ASSERT_TRUE(bitmap.ok());
      bitmap.fill(0xFFFFFF);
      ASSERT_TRUE(
          zelt::script::playPage(program, 0, zelt::script::Target{bitmap.so(), nullptr, POINTL{0, 0}}, nullptr, &why))
          << why;
      Box b;
      b.call = i;
      for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
          if (zplat::gdi::getPixel(bitmap.so(), x, y) != 0xFFFFFF) {
            b.left = std::min(b.left, x), b.top = std::min(b.top, y);
            b.right = std::max(b.right, x), b.bottom = std::max(b.bottom, y);
          }
      ASSERT_GE(b.right, 0) << "no ink: " << text;
      EXPECT_LT(b.right, width - 1) << "past the page's clip: " << text;
      EXPECT_LT(b.bottom, height - 1) << "past the page's clip: " << text;
      boxes.push_back(b);
    }
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        const Box& a = boxes[i];
        const Box& b = boxes[j];
        const bool meet = a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
        EXPECT_FALSE(meet) << texts[a.call] << "\n  meets\n" << texts[b.call];
      }
  }
}

// stream show --glyphs draws each bitmap; the page ends with its figures;
// --images writes the page's glyph picture.
TEST_F(ZeltctlText, GlyphListingAndPicture) {
  const std::string out = file("glyphs.zelt"), dir = file("pngs");
  ASSERT_EQ(run("print Q1 -o " + out + " --test-page text --font synthetic --size 4 --bitmap-text on").code, 0);
  auto show = run("stream show " + out + " --glyphs --images " + dir);
  ASSERT_EQ(show.code, 0) << show.out;
  EXPECT_NE(show.out.find("\n  ###"), std::string::npos);
  EXPECT_NE(show.out.find("\npage 1 glyphs: downloads="), std::string::npos) << show.out;
  EXPECT_NE(show.out.find(" references="), std::string::npos);
  EXPECT_NE(show.out.find("\npage 1 glyph picture png=" + dir + "/page-1-glyphs.png at="), std::string::npos);
  EXPECT_EQ(fileText(dir + "/page-1-glyphs.png").substr(0, 8), "\x89PNG\r\n\x1A\n");
}

TEST_F(ZeltctlText, BadOptions) {
  const std::string out = file("bad.zelt");
  struct Case {
    std::string args;
    int code;
    const char* says;
  } cases[] = {
      {"--test-page text --size 0", 2, "--size takes points"},
      {"--test-page text --bitmap-text maybe", 2, "take on or off"},
      {"--test-page vector --font synthetic", 2, "go with --test-page text"},
      {"--test-page text --font /no/such.ttf", 1, "font '/no/such.ttf'"},
  };
  for (const Case& c : cases) {
    auto r = run("print Q1 -o " + out + " " + c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
}

}  // namespace
