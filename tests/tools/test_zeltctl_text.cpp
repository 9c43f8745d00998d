// zeltctl print --test-page text and stream show's glyphs: the text page's
// record stream with the synthetic font against its reviewed goldens (vector
// and bitmap mode), the raster page equal pixel for pixel to the engine's
// own rendering, the glyph listing and picture, and bad options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "page_script.h"
#include "stream/le_bytes.h"
#include "stream_decoder.h"
#include "stream_images.h"
#include "page_records.h"
#include "zeltctl_run.h"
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
