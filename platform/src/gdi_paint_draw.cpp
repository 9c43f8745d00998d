// Lines, shapes, paths and text of the user interface's drawing
// (zplat/wingdi_paint.h). Shapes become polygons, filled at pixel centres by
// the alternate rule; pens draw from each segment's first pixel up to, not
// including, its last. Text is one box per character cell, or the glyphs of
// the face the host mapped the font's face to (gdi_paint_fonts.cpp).
#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "paint_record.h"
#include "gdi_paint_internal.h"
#include "zplat/winbase.h"

namespace zplat::paint {
namespace {

using Guard = PaintGuard;

struct PointF {
  double x, y;
};

// Closed polygons held end to end in one buffer, so that a text run of many
// small boxes costs no allocation per character: polygon k is
// pts[start(k), ends[k]).
struct Polygons {
  std::vector<PointF> pts;
  std::vector<size_t> ends;
  size_t size() const { return ends.size(); }
  size_t start(size_t k) const { return k ? ends[k - 1] : 0; }
  size_t count(size_t k) const { return ends[k] - start(k); }
  const PointF* at(size_t k) const { return pts.data() + start(k); }
  void clear() { pts.clear(), ends.clear(); }
  void add(const POINT* p, size_t n) {
    for (size_t i = 0; i < n; ++i) pts.push_back({static_cast<double>(p[i].x), static_cast<double>(p[i].y)});
    ends.push_back(pts.size());
  }
  void add(std::initializer_list<PointF> p) {
    pts.insert(pts.end(), p);
    ends.push_back(pts.size());
  }
};

// Buffers reused by each fill on this thread (a fill calls out to nothing
// that fills again).
struct FillScratch {
  std::vector<std::pair<double, double>> rows;
  std::vector<int64_t> edges;
  std::vector<double> xs;
};
FillScratch& fillScratch() {
  thread_local FillScratch f;
  return f;
}

// True when every polygon is a rectangle of whole pixels, upright, all
// over the same rows and not far off: `edges` then holds the x of each
// one's two upright sides (a row between its top and bottom crosses
// exactly these).
bool boxesOverSameRows(const Polygons& polys, std::vector<int64_t>& edges) {
  constexpr double kReach = double(int64_t{1} << 30);
  const PointF* first = nullptr;
  for (size_t k = 0; k < polys.size(); ++k) {
    if (polys.count(k) != 4) return false;
    const std::span<const PointF> p(polys.at(k), 4);
    // Within the reach a whole number is one that survives a round trip
    // through an integer (a conversion each way, cheaper than floor).
    auto whole = [](double v) { return static_cast<double>(static_cast<int64_t>(v)) == v; };
    for (const PointF& q : p)
      if (!(std::fabs(q.x) < kReach && std::fabs(q.y) < kReach) || !whole(q.x) || !whole(q.y)) return false;
    // Sides 0-1 and 2-3 upright, or 1-2 and 3-0.
    const bool upright01 = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
    const bool upright12 = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
    if (!upright01 && !upright12) return false;
    if (first && (std::min(p[0].y, p[2].y) != std::min(first[0].y, first[2].y) ||
                  std::max(p[0].y, p[2].y) != std::max(first[0].y, first[2].y)))
      return false;
    if (!first) first = polys.at(k);
    edges.push_back(static_cast<int64_t>(upright01 ? p[0].x : p[1].x));
    edges.push_back(static_cast<int64_t>(upright01 ? p[2].x : p[3].x));
  }
  return first != nullptr;
}

// Fills a set of closed polygons (alternate rule) with `px` through the
// ROP2, each pixel once.
void fillPolygons(Dc& d, Surface& s, const Polygons& polys, uint32_t px, int rop2) {
  double minY = 1e18, maxY = -1e18;
  FillScratch& scratch = fillScratch();
  // Each polygon's rows, so that a scan line looks only at the polygons
  // it crosses (a text run is many small boxes).
  std::vector<std::pair<double, double>>& rows = scratch.rows;
  rows.assign(polys.size(), {1e18, -1e18});
  for (size_t k = 0; k < polys.size(); ++k)
    for (const PointF& q : std::span<const PointF>(polys.at(k), polys.count(k))) {
      rows[k].first = std::min(rows[k].first, q.y), rows[k].second = std::max(rows[k].second, q.y);
      minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
    }
  if (minY > maxY) return;
  const int y0 = std::max(0, static_cast<int>(std::floor(minY))), y1 = std::min(s.h - 1, static_cast<int>(std::ceil(maxY)));
  std::vector<double>& xs = scratch.xs;
  // Pixels [from, to) of row y, within the clip, through the ROP2.
  auto span = [&](int y, int from, int to) {
    auto run = [&](int a, int b) {
      uint32_t* row = s.row(y);
      if (rop2 == R2_COPYPEN) {
        if (a < b) fillPixels(row + a, static_cast<size_t>(b - a), px);
      } else
        for (int x = a; x < b; ++x) row[x] = mix(rop2, px, row[x]);
    };
    if (!d.st.clipped) {
      run(from, to);
      return;
    }
    // The clip is a region of disjoint rectangles: each pixel once.
    for (const RECT& c : d.st.clip)
      if (y >= c.top && y < c.bottom) run(std::max<int>(from, c.left), std::min<int>(to, c.right));
  };
  std::vector<int64_t>& edges = scratch.edges;
  edges.clear();
  if (boxesOverSameRows(polys, edges)) {
    // Every row crosses the same upright edges: its spans are worked out
    // once, as the scan below would find them on each row.
    std::sort(edges.begin(), edges.end());
    const int top = static_cast<int>(std::max<int64_t>(0, static_cast<int64_t>(minY)));
    const int bottom = static_cast<int>(std::min<int64_t>(s.h, static_cast<int64_t>(maxY)));
    for (int y = top; y < bottom; ++y)
      for (size_t i = 0; i + 1 < edges.size(); i += 2) {
        const int from = static_cast<int>(std::max<int64_t>(0, edges[i]));
        const int to = static_cast<int>(std::min<int64_t>(s.w, edges[i + 1]));
        if (from < to) span(y, from, to);
      }
    return;
  }
  for (int y = y0; y <= y1; ++y) {
    const double cy = y + 0.5;
    xs.clear();
    for (size_t k = 0; k < polys.size(); ++k) {
      if (cy < rows[k].first || cy > rows[k].second) continue;
      const PointF* p = polys.at(k);
      const size_t n = polys.count(k);
      for (size_t i = 0; i < n; ++i) {
        const PointF& a = p[i];
        const PointF& b = p[(i + 1) % n];
        if ((a.y <= cy && b.y > cy) || (b.y <= cy && a.y > cy)) xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
      }
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      // Pixels whose centre lies inside [xs[i], xs[i + 1]).
      const int from = std::max(0, static_cast<int>(std::ceil(xs[i] - 0.5)));
      const int to = std::min(s.w, static_cast<int>(std::ceil(xs[i + 1] - 0.5)));
      if (from < to) span(y, from, to);
    }
  }
}

bool penOf(Dc& d, uint32_t& px, int& width) {
  Object* p = object(d.st.pen, Kind::Pen);
  if (!p || p->penStyle == PS_NULL) return false;
  px = toPixel(p->colour);
  width = p->penWidth;
  return true;
}

bool brushOf(Dc& d, uint32_t& px) {
  bool isNull = false;
  COLORREF c = brushColour(d.st.brush, isNull);
  px = toPixel(c);
  return !isNull;
}

void plot(Dc& d, Surface& s, int x, int y, uint32_t px, int width) {
  const int half = (width - 1) / 2;
  for (int yy = y - half; yy < y - half + width; ++yy)
    for (int xx = x - half; xx < x - half + width; ++xx)
      if (inClip(d, s, xx, yy)) s.row(yy)[xx] = mix(d.st.rop2, px, s.row(yy)[xx]);
}

// Pixels [r) through the ROP2: a plain copy fills whole spans.
void mixRect(Dc& d, Surface& s, const RECT& r, uint32_t px) {
  const int rop2 = d.st.rop2;
  if (rop2 == R2_COPYPEN) {
    fillRectPixels(d, s, r, px);
    return;
  }
  forEachSpan(d, s, r, [&](uint32_t* row, LONG from, LONG to) {
    for (LONG x = from; x < to; ++x) row[x] = mix(rop2, px, row[x]);
  });
}

// [from, to) cut to the reach of a surface `size` pixels long, as LONGs.
LONG within(int64_t v, int size) { return static_cast<LONG>(std::clamp<int64_t>(v, -1, int64_t{size} + 1)); }

// One pen segment, its last pixel left out (Bresenham).
void segment(Dc& d, Surface& s, POINT a, POINT b, uint32_t px, int width) {
  int64_t x0 = a.x, y0 = a.y;
  const int64_t x1 = b.x, y1 = b.y;
  const int64_t dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int64_t err = dx + dy;
  // Far-off coordinates are walked only over the surface's reach.
  int64_t budget = 4 * (static_cast<int64_t>(s.w) + s.h) + std::max(dx, -dy) + 1;
  if (std::max(dx, -dy) > (int64_t{1} << 20)) return;
  if (width == 1 && (dx == 0 || dy == 0)) {
    // A thin level or upright segment is one span of the pixels the walk
    // below would plot, each once: from the first up to, not including, the
    // last.
    const int64_t lo = dy == 0 ? (x0 < x1 ? x0 : x1 + 1) : (y0 < y1 ? y0 : y1 + 1);
    const int64_t hi = dy == 0 ? (x0 < x1 ? x1 : x0 + 1) : (y0 < y1 ? y1 : y0 + 1);
    if (dy == 0)
      mixRect(d, s, RECT{within(lo, s.w), within(y0, s.h), within(hi, s.w), within(y0 + 1, s.h)}, px);
    else
      mixRect(d, s, RECT{within(x0, s.w), within(lo, s.h), within(x0 + 1, s.w), within(hi, s.h)}, px);
    return;
  }
  while ((x0 != x1 || y0 != y1) && budget-- > 0) {
    plot(d, s, static_cast<int>(x0), static_cast<int>(y0), px, width);
    const int64_t e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

void strokePoints(Dc& d, Surface& s, const POINT* points, size_t n, bool closed) {
  uint32_t px;
  int width;
  if (!penOf(d, px, width) || n == 0) return;
  for (size_t i = 0; i + 1 < n; ++i) segment(d, s, points[i], points[i + 1], px, width);
  if (closed && n > 1) segment(d, s, points[n - 1], points[0], px, width);
}

void strokeFigure(Dc& d, Surface& s, const Figure& f) {
  strokePoints(d, s, f.points.data(), f.points.size(), f.closed);
}

Polygons toF(const std::vector<POINT>& pts) {
  Polygons out;
  out.add(pts.data(), pts.size());
  return out;
}

// Points of an ellipse in the box, counter-clockwise (as seen on screen)
// from angle a0 to a1 (radians, 0 at the right middle).
std::vector<POINT> ellipsePoints(RECT box, double a0, double a1) {
  const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  const double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
  while (a1 <= a0) a1 += 2 * M_PI;
  const int steps = std::max(8, static_cast<int>(std::min(512.0, (rx + ry) * (a1 - a0) / 2)));
  std::vector<POINT> out;
  for (int i = 0; i <= steps; ++i) {
    const double a = a0 + (a1 - a0) * i / steps;
    out.push_back(POINT{static_cast<LONG>(std::lround(cx + rx * std::cos(a))),
                        static_cast<LONG>(std::lround(cy - ry * std::sin(a)))});
  }
  return out;
}

// Adds a figure to the path, or draws it: outline with the pen, inside with
// the brush when `fill`.
void shape(Dc& d, Surface& s, const std::vector<POINT>& pts, bool closed, bool fill) {
  if (d.inPath) {
    d.path.push_back(Figure{pts, closed});
    return;
  }
  uint32_t bpx;
  if (fill && closed && brushOf(d, bpx)) fillPolygons(d, s, toF(pts), bpx, d.st.rop2);
  strokePoints(d, s, pts.data(), pts.size(), closed);
}

// ---- Fonts --------------------------------------------------------------------------------
struct Metrics {
  int height, ascent, avg;
  bool bold, italic;
  double angle;  // radians, counter-clockwise
  // The face's glyphs when the host mapped the font's face; else boxes.
  std::shared_ptr<MappedFont> mapped;
};

Metrics metricsOf(Dc& d) {
  Object* f = object(d.st.font, Kind::Font);
  LOGFONTW lf = f ? f->font : LOGFONTW{};
  Metrics m{};
  if ((m.mapped = mappedFont(lf))) {
    m.height = m.mapped->height;
    m.ascent = m.mapped->ascent;
    m.avg = m.mapped->avg;
    m.bold = m.mapped->bold;
    m.italic = m.mapped->italic;
    m.angle = m.mapped->angle;
    return m;
  }
  m.height = lf.lfHeight == 0 ? 16 : static_cast<int>(std::min<int64_t>(std::llabs(lf.lfHeight), 4096));
  m.ascent = m.height - m.height / 5;
  m.avg = std::max(1, m.height / 2);
  m.bold = lf.lfWeight >= 600;
  m.italic = lf.lfItalic != 0;
  m.angle = (lf.lfEscapement % 3600) * M_PI / 1800.0;
  return m;
}

ABC abcOf(const Metrics& m, char16_t c) {
  if (m.mapped) {
    const MappedGlyph& g = m.mapped->glyph(c);
    return ABC{g.a, static_cast<UINT>(g.b), g.c};
  }
  int b = m.avg;
  if (c == u'i' || c == u'l' || c == u'.' || c == u',' || c == u'\'') b = std::max(1, m.avg / 2);
  if (c == u'M' || c == u'W') b = m.avg + m.avg / 2;
  if (m.bold) ++b;
  ABC abc{0, static_cast<UINT>(b), m.italic ? -(m.height / 6) : 0};
  return abc;
}

int advanceOf(const Metrics& m, char16_t c) {
  if (m.mapped) return m.mapped->glyph(c).advance;
  ABC a = abcOf(m, c);
  return a.abcA + static_cast<int>(a.abcB) + a.abcC;
}

int extentOf(const Metrics& m, std::u16string_view text) {
  int w = 0;
  for (char16_t c : text) w += advanceOf(m, c);
  return w;
}

// The cell boxes of a text run at (x, y), rotated about (x, y).
template <class Box>
void textBoxes(const Metrics& m, int x, int y, std::u16string_view text, const INT* dx, Box box) {
  const double t = m.ascent / 4.0, b = m.ascent;
  const double c = std::cos(m.angle), s = std::sin(m.angle);
  // Upright text (nearly all of it) skips the turn: with cos 1 and sin 0 a
  // corner is lround(x + u) across, where u, a sum of whole advances, is a
  // whole number already, and lround(y + v) down, the same top and bottom
  // for every cell and so rounded once here. (A run this short keeps the
  // pen well within a double's exact whole numbers.)
  const bool upright = m.angle == 0 && text.size() <= (size_t{1} << 20);
  const LONG top = static_cast<LONG>(std::lround(y + t)), bottom = static_cast<LONG>(std::lround(y + b));
  auto at = [&](double u, double v, LONG row) {
    if (upright) return POINT{static_cast<LONG>(x + static_cast<int64_t>(u)), row};
    return POINT{static_cast<LONG>(std::lround(x + u * c + v * s)), static_cast<LONG>(std::lround(y - u * s + v * c))};
  };
  double pen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const ABC a = abcOf(m, text[i]);
    if (text[i] != u' ' && text[i] != u'\t') {
      const double l = pen + a.abcA, r = l + a.abcB;
      const POINT q[4] = {at(l, t, top), at(l, b, bottom), at(r, b, bottom), at(r, t, top)};
      box(q);
    }
    pen += dx ? dx[i] : advanceOf(m, text[i]);
  }
}

// A mapped font's glyphs: each one's pixels from the pen's point on the
// baseline, the pen moved along the turned baseline.
void drawGlyphs(Dc& d, Surface& s, const Metrics& m, int x, int y, std::u16string_view text, const INT* dx) {
  const uint32_t px = toPixel(d.st.text);
  const double c = std::cos(m.angle), sn = std::sin(m.angle);
  double pen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const MappedGlyph& g = m.mapped->glyph(text[i]);
    const LONG ox = static_cast<LONG>(std::lround(x + pen * c + m.ascent * sn)) + g.origin.x;
    const LONG oy = static_cast<LONG>(std::lround(y - pen * sn + m.ascent * c)) + g.origin.y;
    const size_t pitch = (static_cast<size_t>(g.size.cx) + 7) / 8;
    for (LONG row = 0; row < g.size.cy; ++row) {
      const LONG py = oy + row;
      if (py < 0 || py >= s.h) continue;
      const uint8_t* bits = &g.rows[static_cast<size_t>(row) * pitch];
      for (LONG col = 0; col < g.size.cx; ++col) {
        if (!(bits[col >> 3] & (0x80 >> (col & 7)))) continue;
        const LONG pxx = ox + col;
        if (inClip(d, s, pxx, py)) s.row(py)[pxx] = px;
      }
    }
    pen += dx ? dx[i] : g.advance;
  }
}

void drawText(Dc& d, Surface& s, int x, int y, std::u16string_view text, const INT* dx) {
  const Metrics m = metricsOf(d);
  if (d.inPath) {
    textBoxes(m, x, y, text, dx, [&](const POINT* q) { d.path.push_back(Figure{std::vector<POINT>(q, q + 4), true}); });
    return;
  }
  if (d.st.bkMode == OPAQUE && !text.empty()) {
    int w = 0;
    for (size_t i = 0; i < text.size(); ++i) w += dx ? dx[i] : advanceOf(m, text[i]);
    const double c = std::cos(m.angle), sn = std::sin(m.angle);
    auto at = [&](double u, double v) { return PointF{x + u * c + v * sn, y - u * sn + v * c}; };
    thread_local Polygons back;
    back.clear();
    back.add({at(0, 0), at(0, m.height), at(w, m.height), at(w, 0)});
    fillPolygons(d, s, back, toPixel(d.st.bk), R2_COPYPEN);
  }
  if (m.mapped) return drawGlyphs(d, s, m, x, y, text, dx);
  thread_local Polygons polys;
  polys.clear();
  textBoxes(m, x, y, text, dx, [&](const POINT* q) { polys.add(q, 4); });
  fillPolygons(d, s, polys, toPixel(d.st.text), R2_COPYPEN);
}

std::u16string_view textOf(LPCWSTR p, int c) {
  if (!p) return {};
  if (c < 0) return std::u16string_view(p);
  return std::u16string_view(p, static_cast<size_t>(c));
}

}  // namespace
}  // namespace zplat::paint

using namespace zplat::paint;

namespace {
using Guard = PaintGuard;

// The DC and its surface, under the lock; both null for a bad handle (the
// last error is set).
struct Target {
  Guard g{lock()};
  Dc* d = nullptr;
  Surface* s = nullptr;
  explicit Target(HDC h) {
    d = dc(h);
    s = d ? surfaceOf(*d) : nullptr;
    if (!s) SetLastError(ERROR_INVALID_HANDLE);
  }
  explicit operator bool() const { return s != nullptr; }
};

// The same for a call that only measures: the surface is looked at for its
// being, and a window's pixels are not made for it (a drawing that follows
// may cover them whole and spare their first fill).
struct Measured {
  Guard g{lock()};
  Dc* d = nullptr;
  explicit Measured(HDC h) {
    d = dc(h);
    if (!d || !shapeOf(*d)) {
      d = nullptr;
      SetLastError(ERROR_INVALID_HANDLE);
    }
  }
  explicit operator bool() const { return d != nullptr; }
};
}  // namespace

extern "C" {

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
  Target t(hdc);
  if (!t) return FALSE;
  if (lppt) *lppt = t.d->st.current;
  t.d->st.current = POINT{x, y};
  if (t.d->inPath) t.d->path.push_back(Figure{{POINT{x, y}}, false});
  return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  Target t(hdc);
  if (!t) return FALSE;
  const POINT from = t.d->st.current, to{x, y};
  t.d->st.current = to;
  if (t.d->inPath) {
    if (t.d->path.empty() || t.d->path.back().closed) t.d->path.push_back(Figure{{from}, false});
    t.d->path.back().points.push_back(to);
    return TRUE;
  }
  uint32_t px;
  int width;
  if (penOf(*t.d, px, width)) segment(*t.d, *t.s, from, to, px, width);
  return TRUE;
}

BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt) {
  Target t(hdc);
  if (!t || !apt || cpt < 2) return FALSE;
  shape(*t.d, *t.s, std::vector<POINT>(apt, apt + cpt), false, false);
  return TRUE;
}

BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) {
  Target t(hdc);
  if (!t || !apt || cpt < 2) return FALSE;
  shape(*t.d, *t.s, std::vector<POINT>(apt, apt + cpt), true, true);
  return TRUE;
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  Target t(hdc);
  if (!t) return FALSE;
  const int l = std::min(left, right), r = std::max(left, right), tp = std::min(top, bottom), b = std::max(top, bottom);
  if (t.d->inPath) {
    t.d->path.push_back(Figure{{POINT{l, tp}, POINT{l, b}, POINT{r, b}, POINT{r, tp}}, true});
    return TRUE;
  }
  // The outline inside the rectangle: right and bottom edges excluded.
  const POINT outline[] = {{l, tp}, {l, b - 1}, {r - 1, b - 1}, {r - 1, tp}};
  uint32_t bpx, px;
  int width;
  const int64_t w = int64_t{r} - l, h = int64_t{b} - tp;
  if (penOf(*t.d, px, width) && width == 1 && w >= 2 && h >= 2 && w <= (int64_t{1} << 20) &&
      h <= (int64_t{1} << 20)) {
    // A thin pen's outline of a box at least two pixels each way is four
    // sides that do not meet, the pixels the four segments below would
    // draw: left down, bottom rightwards, right up, top leftwards, each
    // without its last pixel. Under a plain copy the outline covers the
    // brush's outer ring, so the brush fills only inside it.
    Surface& s = *t.s;
    if (brushOf(*t.d, bpx))
      mixRect(*t.d, s, t.d->st.rop2 == R2_COPYPEN ? RECT{l + 1, tp + 1, r - 1, b - 1} : RECT{l, tp, r, b}, bpx);
    const int64_t L = l, T = tp, R = r, B = b;
    const RECT sides[] = {
        {within(L, s.w), within(T, s.h), within(L + 1, s.w), within(B - 1, s.h)},
        {within(L, s.w), within(B - 1, s.h), within(R - 1, s.w), within(B, s.h)},
        {within(R - 1, s.w), within(T + 1, s.h), within(R, s.w), within(B, s.h)},
        {within(L + 1, s.w), within(T, s.h), within(R, s.w), within(T + 1, s.h)},
    };
    for (const RECT& side : sides) mixRect(*t.d, s, side, px);
    return TRUE;
  }
  if (brushOf(*t.d, bpx)) mixRect(*t.d, *t.s, RECT{l, tp, r, b}, bpx);
  strokePoints(*t.d, *t.s, outline, 4, true);
  return TRUE;
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  Target t(hdc);
  if (!t) return FALSE;
  shape(*t.d, *t.s, ellipsePoints(RECT{left, top, right - 1, bottom - 1}, 0, 2 * M_PI), true, true);
  return TRUE;
}

BOOL WINAPI Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  Target t(hdc);
  if (!t) return FALSE;
  const double cx = (x1 + x2) / 2.0, cy = (y1 + y2) / 2.0;
  double a0 = std::atan2(cy - y3, x3 - cx), a1 = std::atan2(cy - y4, x4 - cx);
  if (a1 <= a0) a1 += 2 * M_PI;
  if (x3 == x4 && y3 == y4) a1 = a0 + 2 * M_PI;
  shape(*t.d, *t.s, ellipsePoints(RECT{x1, y1, x2 - 1, y2 - 1}, a0, a1), false, false);
  return TRUE;
}

BOOL WINAPI BeginPath(HDC hdc) {
  Target t(hdc);
  if (!t) return FALSE;
  t.d->inPath = true;
  t.d->pathDone = false;
  t.d->path.clear();
  return TRUE;
}

BOOL WINAPI EndPath(HDC hdc) {
  Target t(hdc);
  if (!t || !t.d->inPath) return FALSE;
  t.d->inPath = false;
  t.d->pathDone = true;
  return TRUE;
}

BOOL WINAPI AbortPath(HDC hdc) {
  Target t(hdc);
  if (!t) return FALSE;
  t.d->inPath = t.d->pathDone = false;
  t.d->path.clear();
  return TRUE;
}

namespace {
BOOL finishPath(HDC hdc, bool fill, bool stroke) {
  Target t(hdc);
  if (!t || !t.d->pathDone) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<Figure> figures;
  figures.swap(t.d->path);
  t.d->pathDone = false;
  uint32_t bpx;
  if (fill && brushOf(*t.d, bpx)) {
    Polygons polys;
    for (const Figure& f : figures) polys.add(f.points.data(), f.points.size());
    fillPolygons(*t.d, *t.s, polys, bpx, t.d->st.rop2);
  }
  if (stroke)
    for (const Figure& f : figures) strokeFigure(*t.d, *t.s, f);
  return TRUE;
}
}  // namespace

BOOL WINAPI StrokePath(HDC hdc) { return finishPath(hdc, false, true); }
BOOL WINAPI FillPath(HDC hdc) { return finishPath(hdc, true, false); }
BOOL WINAPI StrokeAndFillPath(HDC hdc) { return finishPath(hdc, true, true); }

BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) {
  Measured t(hdc);
  if (!t || !tm) return FALSE;
  const Metrics m = metricsOf(*t.d);
  *tm = TEXTMETRICW{};
  tm->tmHeight = m.height;
  tm->tmAscent = m.ascent;
  tm->tmDescent = m.height - m.ascent;
  tm->tmAveCharWidth = m.mapped ? m.avg : m.avg + (m.bold ? 1 : 0);
  tm->tmMaxCharWidth = m.mapped ? m.mapped->maxWidth : m.avg + m.avg / 2 + (m.bold ? 1 : 0);
  tm->tmWeight = m.bold ? FW_BOLD : FW_NORMAL;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = u'?';
  tm->tmBreakChar = u' ';
  tm->tmItalic = m.italic ? 1 : 0;
  tm->tmCharSet = DEFAULT_CHARSET;
  return TRUE;
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR s, int c, LPSIZE sz) {
  Measured t(hdc);
  if (!t || !sz || c < 0 || (!s && c > 0)) return FALSE;
  const Metrics m = metricsOf(*t.d);
  sz->cx = extentOf(m, textOf(s, c));
  sz->cy = m.height;
  return TRUE;
}

BOOL WINAPI GetCharABCWidthsW(HDC hdc, UINT first, UINT last, LPABC abc) {
  Measured t(hdc);
  if (!t || !abc || last < first) return FALSE;
  const Metrics m = metricsOf(*t.d);
  for (UINT c = first; c <= last; ++c) abc[c - first] = abcOf(m, static_cast<char16_t>(c));
  return TRUE;
}

BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR s, int c) {
  Target t(hdc);
  if (!t || c < 0 || (!s && c > 0)) return FALSE;
  drawText(*t.d, *t.s, x, y, textOf(s, c), nullptr);
  return TRUE;
}

BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* r, LPCWSTR s, UINT c, const INT* dx) {
  Measured t(hdc);
  if (!t || (!s && c > 0)) return FALSE;
  // The opaque box first, on pixels not made yet: one that covers the whole
  // surface only sets the colour they stand for.
  Surface& shape = *shapeOf(*t.d);
  if ((options & ETO_OPAQUE) && r) fillSurfaceRect(*t.d, shape, *r, toPixel(t.d->st.bk));
  Surface& pixels = *made(&shape);
  const DcState saved = t.d->st;
  if ((options & ETO_CLIPPED) && r) IntersectClipRect(hdc, r->left, r->top, r->right, r->bottom);
  // The opaque rectangle already painted the background.
  if ((options & ETO_OPAQUE) && r) t.d->st.bkMode = TRANSPARENT;
  drawText(*t.d, pixels, x, y, textOf(s, static_cast<int>(c)), dx);
  t.d->st = saved;
  noteText(t.d->type == DcType::Window ? t.d->window : nullptr, x, y, r, options, textOf(s, static_cast<int>(c)),
           saved.text, saved.bk);
  return TRUE;
}

int WINAPI DrawTextW(HDC hdc, LPCWSTR text, int cch, LPRECT rc, UINT format) {
  Target t(hdc);
  if (!t || !rc || (!text && cch != 0)) return 0;
  const Metrics m = metricsOf(*t.d);
  std::u16string all(textOf(text, cch));
  if (!(format & DT_NOPREFIX)) {
    std::u16string out;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == u'&' && i + 1 < all.size()) ++i;
      else if (all[i] == u'&') continue;
      out.push_back(all[i]);
    }
    all.swap(out);
  }
  const int width = rc->right - rc->left;
  std::vector<std::u16string> lines;
  if (format & DT_SINGLELINE) {
    for (auto& ch : all)
      if (ch == u'\r' || ch == u'\n') ch = u' ';
    lines.push_back(all);
  } else {
    std::u16string line;
    size_t i = 0;
    while (i <= all.size()) {
      if (i == all.size() || all[i] == u'\n') {
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        lines.push_back(line);
        line.clear();
        ++i;
        continue;
      }
      if ((format & DT_WORDBREAK) && all[i] == u' ' && !line.empty()) {
        // The next word goes on this line only when it fits.
        size_t end = all.find_first_of(u" \n", i + 1);
        if (end == std::u16string::npos) end = all.size();
        std::u16string trial = line + all.substr(i, end - i);
        if (extentOf(m, trial) > width) {
          lines.push_back(line);
          line.clear();
          ++i;
          continue;
        }
      }
      line.push_back(all[i]);
      ++i;
    }
  }
  if (format & DT_END_ELLIPSIS) {
    for (auto& line : lines) {
      if (extentOf(m, line) <= width) continue;
      while (!line.empty() && extentOf(m, line + u"...") > width) line.pop_back();
      line += u"...";
    }
  }
  const int lineHeight = m.height;
  const int total = lineHeight * static_cast<int>(lines.size());
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (auto& line : lines) widest = std::max(widest, extentOf(m, line));
    rc->right = rc->left + widest;
    rc->bottom = rc->top + total;
    return total;
  }
  int y = rc->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = rc->top + (rc->bottom - rc->top - lineHeight) / 2;
    else if (format & DT_BOTTOM) y = rc->bottom - lineHeight;
  }
  const DcState saved = t.d->st;
  if (!(format & DT_NOCLIP)) IntersectClipRect(hdc, rc->left, rc->top, rc->right, rc->bottom);
  for (auto& line : lines) {
    const int w = extentOf(m, line);
    int x = rc->left;
    if (format & DT_CENTER) x = rc->left + (width - w) / 2;
    else if (format & DT_RIGHT) x = rc->right - w;
    drawText(*t.d, *t.s, x, y, line, nullptr);
    y += lineHeight;
  }
  t.d->st = saved;
  return total;
}

int WINAPI FrameRect(HDC hDC, const RECT* r, HBRUSH hbr) {
  Target t(hDC);
  if (!t || !r) return 0;
  bool isNull = false;
  const uint32_t px = toPixel(brushColour(hbr, isNull));
  if (isNull) return 0;
  fillRectPixels(*t.d, *t.s, RECT{r->left, r->top, r->right, r->top + 1}, px);
  fillRectPixels(*t.d, *t.s, RECT{r->left, r->bottom - 1, r->right, r->bottom}, px);
  fillRectPixels(*t.d, *t.s, RECT{r->left, r->top, r->left + 1, r->bottom}, px);
  fillRectPixels(*t.d, *t.s, RECT{r->right - 1, r->top, r->right, r->bottom}, px);
  return 1;
}

BOOL WINAPI InvertRect(HDC hDC, const RECT* r) {
  Target t(hDC);
  if (!t || !r) return FALSE;
  forEachSpan(*t.d, *t.s, *r, [](uint32_t* row, LONG from, LONG to) {
    for (LONG x = from; x < to; ++x) row[x] = ~row[x] & 0xFFFFFF;
  });
  return TRUE;
}

// A dotted frame drawn by XOR: every other pixel along the edges.
BOOL WINAPI DrawFocusRect(HDC hDC, const RECT* r) {
  Target t(hDC);
  if (!t || !r) return FALSE;
  auto dot = [&](int x, int y) {
    if ((x + y) % 2 == 0 && inClip(*t.d, *t.s, x, y)) t.s->row(y)[x] ^= 0xFFFFFF;
  };
  for (int x = r->left; x < r->right; ++x) dot(x, r->top), dot(x, r->bottom - 1);
  for (int y = r->top + 1; y < r->bottom - 1; ++y) dot(r->left, y), dot(r->right - 1, y);
  noteFocus(t.d->type == DcType::Window ? t.d->window : nullptr, *r);
  return TRUE;
}

BOOL WINAPI SetRect(LPRECT r, int l, int t, int rr, int b) {
  if (!r) return FALSE;
  *r = RECT{l, t, rr, b};
  return TRUE;
}

BOOL WINAPI OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx, r->right += dx, r->top += dy, r->bottom += dy;
  return TRUE;
}

BOOL WINAPI InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx, r->right += dx, r->top -= dy, r->bottom += dy;
  return TRUE;
}

BOOL WINAPI IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  RECT m{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (m.right <= m.left || m.bottom <= m.top) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *out = m;
  return TRUE;
}

}  // extern "C"
