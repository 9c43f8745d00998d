// Where a string object puts its glyphs and its background rectangle, for
// every direction, fixed advances, turned and sheared transforms and a
// transform whose reach is not finite, pinned as numbers: the layout is
// what the driver writes into the stream, so it must not move by a pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "zplat/font_host.h"

using namespace zplat::font;

namespace {

struct LayoutCase {
  const char* name;
  Xform xform;
  StringSpec spec;
  const char* want;  // "x,y ..." of each glyph, then "| left top right bottom"
};

std::string layoutOf(const Xform& xform, const StringSpec& spec) {
  FontSpec fs;
  fs.face = openFace("synthetic");
  fs.xform = xform;
  FONTOBJ* fo = createFontObject(fs);
  if (!fo) return "no font object";
  STROBJ* so = createStringObject(fo, spec);
  std::string out;
  if (!so) {
    out = "no string object";
  } else {
    for (ULONG i = 0; i < so->cGlyphs; ++i)
      out += std::to_string(so->pgp[i].ptl.x) + "," + std::to_string(so->pgp[i].ptl.y) + " ";
    const RECTL& r = so->rclBkGround;
    out += "| " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
  }
  destroyStringObject(so);
  destroyFontObject(fo);
  return out;
}

StringSpec text(std::u16string t, POINTL origin, LONG fixed = 0, bool vertical = false, bool reversed = false) {
  StringSpec s;
  s.text = std::move(t);
  s.origin = origin;
  s.fixedAdvance = fixed;
  s.vertical = vertical;
  s.reversed = reversed;
  return s;
}

}  // namespace

TEST(StringLayout, GlyphPositionsAndBackgroundArePinned) {
  const Xform upright = scaledXform(20, 1000);
  const Xform turned = scaledXform(20, 1000, 30);
  const Xform mirroredBack = scaledXform(23.5, 1000, 200, true);
  Xform sheared = upright;
  sheared.m21 = 0.007;
  Xform endless = upright;
  endless.m21 = std::numeric_limits<double>::infinity();
  const LayoutCase cases[] = {
      {"upright", upright, text(u"HELLO Wq", {100, 200}),
       "100,200 112,200 124,200 136,200 148,200 160,200 172,200 184,200 | 100 184 196 204"},
      {"reversed", upright, text(u"HELLO Wq", {100, 200}, 0, false, true),
       "100,200 88,200 76,200 64,200 52,200 40,200 28,200 16,200 | 4 184 100 204"},
      {"vertical", upright, text(u"HELLO Wq", {100, 200}, 0, true),
       "100,200 100,212 100,224 100,236 100,248 100,260 100,272 100,284 | 100 184 100 300"},
      {"vertical reversed", upright, text(u"HELLO Wq", {100, 200}, 0, true, true),
       "100,200 100,188 100,176 100,164 100,152 100,140 100,128 100,116 | 100 88 100 204"},
      {"fixed", upright, text(u"HELLO Wq", {100, 200}, 30),
       "100,200 0,0 0,0 0,0 0,0 0,0 0,0 0,0 | 100 184 340 204"},
      {"fixed vertical reversed", upright, text(u"HELLO Wq", {100, 200}, 30, true, true),
       "100,200 0,0 0,0 0,0 0,0 0,0 0,0 0,0 | 100 -56 100 204"},
      {"turned", turned, text(u"HELLO Wq", {-50, 7}),
       "-50,7 -40,1 -29,-5 -19,-11 -9,-17 2,-23 12,-29 23,-35 | -58 -55 36 11"},
      {"turned vertical", turned, text(u"HELLO Wq", {-50, 7}, 0, true),
       "-50,7 -50,19 -50,31 -50,43 -50,55 -50,67 -50,79 -50,91 | -58 -7 -48 107"},
      {"mirrored and turned back", mirroredBack, text(u"HELLO Wq", {1000, 1000}),
       "1000,1000 1013,995 1027,990 1040,986 1053,981 1066,976 1080,971 1093,966 | 998 956 1113 1018"},
      {"sheared", sheared, text(u"HELLO Wq", {3, 4}),
       "3,4 15,4 27,4 39,4 51,4 63,4 75,4 87,4 | -3 -12 101 8"},
      {"reach not finite", endless, text(u"HELLO", {100, 200}),
       "100,200 112,200 124,200 136,200 148,200 | 0 184 0 204"},
      {"empty", upright, text(u"", {5, 6}),
       "| 5 6 5 6"},
  };
  for (const LayoutCase& c : cases) EXPECT_EQ(layoutOf(c.xform, c.spec), c.want) << c.name;
}

// A string that runs past the end of the coordinate range keeps its later
// glyphs at that end, and its background starts where the string does.
TEST(StringLayout, GlyphsPastTheCoordinateRangeStopAtItsEnd) {
  const Xform upright = scaledXform(20, 1000);
  for (const LONG x : {LONG{2147483620}, LONG{-2147483620}}) {
    const bool reversed = x < 0;
    const std::string got = layoutOf(upright, text(u"HELLO Wq", {x, 100}, 0, false, reversed));
    const std::string end = reversed ? "-2147483648" : "2147483647";
    const std::string start = std::to_string(x);
    EXPECT_EQ(got.rfind(start + ",100 ", 0), 0u) << got;
    EXPECT_NE(got.find(" " + end + ",100 " + end + ",100 | "), std::string::npos) << got;
    // The rectangle lies on the string's side of the range.
    const std::string box = got.substr(got.find("| ") + 2);
    EXPECT_EQ(box.rfind((reversed ? end : start) + " ", 0), 0u) << got;
    EXPECT_NE(box.find(" " + (reversed ? start : end) + " "), std::string::npos) << got;
  }
}
