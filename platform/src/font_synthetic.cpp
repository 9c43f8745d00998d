// The platform's synthetic font: 5 x 7 cell letters, digits and a few signs
// drawn as line outlines (row runs of cells as rectangles, slanted strokes as
// polygons), with a hollow box as the missing glyph. Lower case has its own
// shapes, on the same grid with two more rows below the baseline for the
// descenders; it and two private-use characters come after all the others,
// so every glyph index the font had before stays what it was. Everything is integer arithmetic,
// so the bitmaps are the same on every machine; goldens come from this font.
#include <cstring>

#include "font_fill.h"
#include "zplat/font_host.h"

namespace zplat::font {
namespace {

constexpr int kUnitsPerEm = 1000;
constexpr int kCell = 100;
constexpr int kAdvance = 600;
constexpr int kAscender = 800;
constexpr int kDescender = 200;

// Rows 0-6 stand on the baseline; rows 7 and 8, the descender, hang below
// it (only lower case has them: the others leave them null).
constexpr int kRows = 9;
struct Pattern {
  char32_t c;
  const char* rows[kRows];
};

// clang-format off
const Pattern kPatterns[] = {
  {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
  {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
  {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
  {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
  {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
  {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
  {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
  {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
  {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
  {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
  {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
  {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
  {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
  {'D', {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."}},
  {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
  {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
  {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
  {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
  {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
  {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
  {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
  {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
  {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
  {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
  {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
  {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
  {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
  {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
  {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
  {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
  {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
  {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
  {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
  {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
  {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
  {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
  {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
  {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
  {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
  {'_', {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
  {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
  {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
  {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
  {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
  {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
  {'\'', {"..#..", "..#..", ".#...", ".....", ".....", ".....", "....."}},
  {'"', {".#.#.", ".#.#.", ".....", ".....", ".....", ".....", "....."}},
  {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
  {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
};
// clang-format on

// Lower case: x-height of five rows, ascenders to the top row, descenders
// into rows 7 and 8.
// clang-format off
const Pattern kLower[] = {
  {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
  {'b', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "####."}},
  {'c', {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."}},
  {'d', {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"}},
  {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
  {'f', {"..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."}},
  {'g', {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
  {'h', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
  {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}},
  {'j', {"...#.", ".....", "..##.", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
  {'k', {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."}},
  {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
  {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}},
  {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
  {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
  {'p', {".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."}},
  {'q', {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", "....#"}},
  {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
  {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
  {'t', {".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."}},
  {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
  {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
  {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
  {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
  {'y', {".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
  {'z', {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"}},
};
// clang-format on
static_assert(sizeof kLower / sizeof kLower[0] == 26);

// Two characters of the private-use area, where end-user-defined characters
// live, so that text of that range prints shapes and not the missing box:
// U+E000 a diamond, U+E001 a check mark.
// clang-format off
const Pattern kPrivateUse[] = {
  {U'\uE000', {"..#..", ".###.", "#####", "#####", "#####", ".###.", "..#.."}},
  {U'\uE001', {".....", "....#", "...##", "#.##.", "###..", ".#...", "....."}},
};
// clang-format on

// Slanted strokes, as polygons in notional units (y down, baseline 0).
struct Polygon {
  char c;
  int points;
  int xy[12];
};
const Polygon kPolygons[] = {
    {'/', 4, {50, 0, 150, 0, 550, -700, 450, -700}},
    {'\\', 4, {450, 0, 550, 0, 150, -700, 50, -700}},
    {'<', 6, {500, -650, 500, -550, 200, -350, 500, -150, 500, -50, 50, -350}},
    {'>', 6, {100, -650, 100, -550, 400, -350, 100, -150, 100, -50, 550, -350}},
};

constexpr ULONG kMissing = 0;
constexpr ULONG kSpace = 1;
constexpr ULONG kFirstPattern = 2;
constexpr ULONG kFirstPolygon = kFirstPattern + sizeof kPatterns / sizeof kPatterns[0];
constexpr ULONG kFirstLower = kFirstPolygon + sizeof kPolygons / sizeof kPolygons[0];
constexpr ULONG kFirstPrivateUse = kFirstLower + sizeof kLower / sizeof kLower[0];
constexpr ULONG kGlyphs = kFirstPrivateUse + sizeof kPrivateUse / sizeof kPrivateUse[0];

// The cell pattern of `glyph`, or null for a polygon or a glyph without one.
const Pattern* patternOf(ULONG glyph) {
  if (glyph >= kFirstPattern && glyph < kFirstPolygon) return &kPatterns[glyph - kFirstPattern];
  if (glyph >= kFirstLower && glyph < kFirstPrivateUse) return &kLower[glyph - kFirstLower];
  if (glyph >= kFirstPrivateUse && glyph < kGlyphs) return &kPrivateUse[glyph - kFirstPrivateUse];
  return nullptr;
}

// A notional figure: points in notional units.
using NotionalFigure = std::vector<std::pair<int, int>>;

std::vector<NotionalFigure> figuresOf(ULONG glyph) {
  std::vector<NotionalFigure> figs;
  auto rect = [&](int l, int t, int r, int b, bool clockwise) {
    if (clockwise)
      figs.push_back({{l, t}, {r, t}, {r, b}, {l, b}});
    else
      figs.push_back({{l, t}, {l, b}, {r, b}, {r, t}});
  };
  if (glyph == kMissing) {
    rect(50, -700, 550, 0, true);
    rect(150, -600, 450, -100, false);  // the hole winds the other way
  } else if (const Pattern* pattern = patternOf(glyph)) {
    const Pattern& p = *pattern;
    for (int r = 0; r < kRows && p.rows[r]; ++r) {
      for (int c = 0; c < 5;) {
        if (p.rows[r][c] != '#') {
          ++c;
          continue;
        }
        int from = c;
        while (c < 5 && p.rows[r][c] == '#') ++c;
        rect(50 + from * kCell, -700 + r * kCell, 50 + c * kCell, -600 + r * kCell, true);
      }
    }
  } else if (glyph >= kFirstPolygon && glyph < kFirstLower) {
    const Polygon& p = kPolygons[glyph - kFirstPolygon];
    NotionalFigure f;
    for (int i = 0; i < p.points; ++i) f.push_back({p.xy[2 * i], p.xy[2 * i + 1]});
    figs.push_back(f);
  }
  return figs;
}

// The transform in 16.16 fixed point, so that the points come out the same
// everywhere.
struct FixedXform {
  int64_t m11, m12, m21, m22;
  explicit FixedXform(const Xform& x)
      : m11(clampMatrix(x.m11)), m12(clampMatrix(x.m12)), m21(clampMatrix(x.m21)), m22(clampMatrix(x.m22)) {}
  static int64_t clampMatrix(double v) {
    if (!(v == v)) return 0;
    if (v > 1e6) v = 1e6;
    if (v < -1e6) v = -1e6;
    return int64_t(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
  }
  // Notional units to 28.4 device units.
  FixPoint map(int x, int y) const {
    return {FIX(roundShift(x * m11 + y * m21, 12)), FIX(roundShift(x * m12 + y * m22, 12))};
  }
};

class SyntheticFace : public Face {
 public:
  SyntheticFace() {
    info_.family = u"ZELT Synthetic";
    info_.style = u"Regular";
    info_.face = u"ZELT Synthetic";
    info_.unitsPerEm = kUnitsPerEm;
    info_.ascender = kAscender;
    info_.descender = kDescender;
    info_.lineGap = 0;
    info_.averageWidth = kAdvance;
    info_.maxAdvance = kAdvance;
    info_.weight = 400;
    info_.fixedPitch = true;
    info_.pitchAndFamily = 0x31;  // FIXED_PITCH | FF_MODERN
    info_.defaultChar = 0x20;
  }
  const FaceInfo& info() const override { return info_; }
  ULONG glyphIndex(char32_t c) const override {
    if (c == U' ') return kSpace;
    if (c >= U'a' && c <= U'z') return kFirstLower + ULONG(c - U'a');
    for (ULONG i = 0; i < kFirstPolygon - kFirstPattern; ++i)
      if (kPatterns[i].c == c) return kFirstPattern + i;
    for (ULONG i = 0; i < kGlyphs - kFirstPrivateUse; ++i)
      if (kPrivateUse[i].c == c) return kFirstPrivateUse + i;
    for (ULONG i = 0; i < kFirstLower - kFirstPolygon; ++i)
      if (char32_t(uint8_t(kPolygons[i].c)) == c) return kFirstPolygon + i;
    return kMissing;
  }
  ULONG glyphCount() const override { return kGlyphs; }
  bool outline(ULONG glyph, const Xform& xform, Outline* out) override {
    if (glyph >= kGlyphs) return false;
    FixedXform m(xform);
    out->figures.clear();
    for (const auto& nf : figuresOf(glyph)) {
      Figure f;
      f.start = m.map(nf[0].first, nf[0].second);
      for (size_t i = 1; i < nf.size(); ++i) {
        Segment s;
        s.p[0] = m.map(nf[i].first, nf[i].second);
        f.segments.push_back(s);
      }
      out->figures.push_back(std::move(f));
    }
    return true;
  }
  bool bitmap(ULONG glyph, const Xform& xform, GlyphBitmap* out) override {
    Outline o;
    if (!outline(glyph, xform, &o)) return false;
    fillOutline(o, out);
    return true;
  }
  bool advance(ULONG glyph, const Xform& xform, FixPoint* out) override {
    if (glyph >= kGlyphs) return false;
    *out = FixedXform(xform).map(kAdvance, 0);
    return true;
  }

 private:
  FaceInfo info_;
};

}  // namespace

std::unique_ptr<Face> openSyntheticFace() { return std::make_unique<SyntheticFace>(); }

}  // namespace zplat::font
