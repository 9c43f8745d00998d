// Page scripts of several pages: a page is played on its own, with the
// objects the pages before it defined, as the last definition of each name
// before the line left it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "page_script.h"
#include "zplat/gdi_host.h"

namespace {

// The colour (0xRRGGBB) at (x, y) of page `page` of `script`, played on a
// white 24-bit bitmap by the engine alone.
ULONG colourAt(const zelt::script::Program& program, size_t page, LONG x, LONG y) {
  zplat::gdi::Bitmap bitmap(zplat::gdi::BitmapSpec{BMF_24BPP, 64, 16, true});
  EXPECT_TRUE(bitmap.ok());
  bitmap.fill(0xFFFFFF);
  std::string why;
  std::vector<zelt::script::CallResult> results;
  EXPECT_TRUE(zelt::script::playPage(program, page, zelt::script::Target{bitmap.so(), nullptr, POINTL{0, 0}},
                                     &results, &why))
      << why;
  for (const auto& r : results) EXPECT_EQ(r.value, TRUE) << "line " << r.line;
  const SURFOBJ* so = bitmap.so();
  const BYTE* p = static_cast<const BYTE*>(so->pvScan0) + int64_t(y) * so->lDelta + 3 * x;
  return ULONG(p[2]) << 16 | ULONG(p[1]) << 8 | p[0];
}

// Boxes 10 pixels wide along the top, the n-th at x = 10 n.
std::string box(int n) {
  const int l = 10 * n, r = l + 10;
  return "path box" + std::to_string(n) + " M " + std::to_string(l) + " 0 L " + std::to_string(r) + " 0 L " +
         std::to_string(r) + " 10 L " + std::to_string(l) + " 10 Z\n";
}

TEST(PageScript, ALaterPageDrawsWithTheNamesAsThePagesBeforeItLeftThem) {
  const std::string script = box(0) + box(1) + box(2) + box(3) +
                             // page 1: b is red, then green; the pattern is made of the yellow tile, and the
                             // tile then turns cyan
                             "brush b solid 0xFF0000\n"
                             "fill box0 brush=b\n"
                             "brush b solid 0x00FF00\n"
                             "fill box1 brush=b\n"
                             "bitmap tile new 24 8 8 fill=0xFFFF00\n"
                             "brush pat pattern tile\n"
                             "bitmap tile new 24 8 8 fill=0x00FFFF\n"
                             "brush direct pattern tile\n"
                             "page\n"
                             // page 2: b as page 1 left it, then blue; box0 is moved
                             "fill box0 brush=b\n"
                             "brush b solid 0x0000FF\n"
                             "path box0 M 40 0 L 50 0 L 50 10 L 40 10 Z\n"
                             "fill box1 brush=b\n"
                             "page\n"
                             // page 3: what page 2 left; the two patterns keep their tiles
                             "fill box0 brush=b\n"
                             "fill box2 brush=pat\n"
                             "fill box3 brush=direct\n";
  zelt::script::Program program;
  std::string why;
  ASSERT_TRUE(zelt::script::parseScript(script, ".", &program, &why)) << why;
  ASSERT_EQ(program.pages.size(), 3u);
  struct Case {
    size_t page;
    LONG x;
    ULONG colour;
  };
  const Case cases[] = {
      {0, 5, 0xFF0000},  {0, 15, 0x00FF00}, {0, 25, 0xFFFFFF},
      {1, 5, 0x00FF00},  {1, 15, 0x0000FF}, {1, 45, 0xFFFFFF},
      {2, 5, 0xFFFFFF},  {2, 45, 0x0000FF}, {2, 25, 0xFFFF00}, {2, 35, 0x00FFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(colourAt(program, c.page, c.x, 5), c.colour) << "page " << c.page + 1 << " x " << c.x;
}

// A page whose drawing names an object only a later page defines stops
// with that line, as it did when the script was checked.
TEST(PageScript, AScriptIsCheckedInTheOrderOfItsLines) {
  struct Case {
    const char* script;
    const char* why;
  };
  const Case cases[] = {
      {"brush b solid 0x000000\npage\nfill p brush=b\npath p M 0 0 L 1 1 Z\n", "line 3: no path named 'p'"},
      {"brush b solid 0x000000\npage\nbrush b solid 0x00\nfill x brush=b\nwhat\n", "line 5: unknown command 'what'"},
      {"pen p cosmetic\n\n# only a comment\npath q M 0 0 L 1\n", "line 4: path item 'L' (M X Y, L X Y, C X1 Y1 X2 Y2 X3 Y3 or Z with numbers) is not valid"},
      {"text 1 2 a size=5 size=6 brush=b\n", "line 1: option 'size' given twice"},
      {"page 1\n", "line 1: page takes 0 arguments, not 1"},
  };
  for (const Case& c : cases) {
    zelt::script::Program program;
    std::string why;
    EXPECT_FALSE(zelt::script::parseScript(c.script, ".", &program, &why)) << c.script;
    EXPECT_EQ(why, c.why) << c.script;
  }
}

}  // namespace

// The numbers of a page script: plain decimals are read without the C
// library's general reader, and must give exactly what it gives (a size or
// a coordinate one unit off moves every glyph of a page).
namespace zelt::script {
bool toInt(std::string_view s, int64_t lo, int64_t hi, int64_t* out);
bool toDouble(std::string_view s, double lo, double hi, double* out);
}  // namespace zelt::script

TEST(ScriptNumbers, PlainDecimalsReadAsTheCLibraryReadsThem) {
  const char* words[] = {"0", "-0", "007", "+5", "-12", "58.33", "0.1", "-0.30000000000000004", "5.", ".5", "1.5.2",
                         "1e3", "0x1F", "-", "", " 4", "4 ", "123456789012345678", "1234567890123456789",
                         "99999999999999999999", "9007199254740993", "0.000000000000000000001", "1.7976931348623157",
                         "2.2250738585072014", "12345678901234567890.123", "inf", "nan", "1,5", "--1", "-.5"};
  for (const char* w : words) {
    int64_t i = -7;
    const bool gotInt = zelt::script::toInt(w, INT64_MIN, INT64_MAX, &i);
    errno = 0;
    char* end = nullptr;
    const long long wantInt = std::strtoll(w, &end, std::strncmp(w, "0x", 2) == 0 ? 16 : 10);
    const bool intOk = *w && *w != ' ' && !errno && !*end;
    EXPECT_EQ(gotInt, intOk) << w;
    if (intOk) {
      EXPECT_EQ(i, wantInt) << w;
    }

    double d = -7;
    const bool gotDouble = zelt::script::toDouble(w, -1e300, 1e300, &d);
    errno = 0;
    const double wantDouble = std::strtod(w, &end);
    const bool doubleOk = *w && *w != ' ' && !errno && !*end && std::isfinite(wantDouble);
    EXPECT_EQ(gotDouble, doubleOk) << w;
    if (doubleOk) {
      EXPECT_EQ(std::memcmp(&d, &wantDouble, sizeof d), 0) << w;  // -0 stays -0
    }
  }
  // The range is the caller's, inclusive, on both paths.
  int64_t i = 0;
  EXPECT_TRUE(zelt::script::toInt("10", 0, 10, &i));
  EXPECT_FALSE(zelt::script::toInt("11", 0, 10, &i));
  EXPECT_FALSE(zelt::script::toInt("-1", 0, 10, &i));
  double d = 0;
  EXPECT_TRUE(zelt::script::toDouble("2.5", 0, 2.5, &d));
  EXPECT_FALSE(zelt::script::toDouble("2.50001", 0, 2.5, &d));
}
