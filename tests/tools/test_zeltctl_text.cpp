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
#include "zeltctl_run.h"
#include "zplat/gdi_host.h"
#include "zplat/zplat.h"

using zelt::test::run;

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The page's drawing records, each line of the listing followed by the
// record's bytes in hex.
std::string pageListing(const std::string& stream) {
  std::vector<uint8_t> records;
  size_t at = 0;
  while (at + 8 <= stream.size()) {
    const auto* head = reinterpret_cast<const uint8_t*>(stream.data() + at);
    const uint32_t n = GrGet32(head + 4);
    if (head[0] == 0xF5) records.insert(records.end(), head + 8, head + 8 + n);
    at += 8 + size_t(n);
  }
  std::vector<uint8_t> frame(8, 0);
  frame[0] = 0xF5;
  GrPut32(frame.data() + 4, static_cast<uint32_t>(records.size()));
  frame.insert(frame.end(), records.begin(), records.end());
  const auto d = zelt::stream::decodeStream(frame.data(), frame.size(), true);
  std::string out;
  char b[4];
  for (const auto& item : d.items) {
    out += zelt::stream::formatItem(item) + "\n";
    if (item.kind != zelt::stream::Item::kRecord) continue;
    for (size_t i = 0; i < item.bytes.size(); i += 16) {
      out += " ";
      for (size_t j = i; j < item.bytes.size() && j < i + 16; ++j) {
        std::snprintf(b, sizeof b, " %02X", item.bytes[j]);
        out += b;
      }
      out += "\n";
    }
  }
  if (!d.ok) out += "malformed at " + std::to_string(d.errorOffset) + ": " + d.reason + "\n";
  return out;
}

std::string firstDifference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool ha = static_cast<bool>(std::getline(a, la)), hb = static_cast<bool>(std::getline(b, lb));
    if (!ha && !hb) return "";
    if (ha && hb && la == lb) continue;
    return "line " + std::to_string(line) + "\n  golden: " + (ha ? la : "(end)") + "\n  now:    " + (hb ? lb : "(end)");
  }
}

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
    const std::string now = pageListing(readAll(out));
    const std::string path = std::string(ZELT_TOOLS_DATA) + "/text-page-" + mode + ".txt";
    if (std::getenv("ZELT_WRITE_GOLDEN")) std::ofstream(path, std::ios::binary) << now;
    const std::string golden = readAll(path);
    EXPECT_TRUE(now == golden) << "the text page's records changed:\n" << firstDifference(golden, now);
  }
}

// In raster mode the bands carry what the engine draws for the same script.
TEST_F(ZeltctlText, RasterPageEqualsTheEnginesRendering) {
  const std::string out = file("raster.zelt");
  auto r = run("print Q1 -o " + out + " --test-page text --font synthetic --size 12 --set rdmImagePrint=1");
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string bytes = readAll(out);
  const auto d = zelt::stream::decodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
  ASSERT_TRUE(d.ok) << d.reason;
  const auto pages = zelt::stream::pagesOf(d);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_TRUE(pages[0].raster);
  zelt::stream::Pixels printed;
  std::string why;
  ASSERT_TRUE(zelt::stream::assemblePage(d, pages[0], &printed, &why)) << why;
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
  EXPECT_EQ(readAll(dir + "/page-1-glyphs.png").substr(0, 8), "\x89PNG\r\n\x1A\n");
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
