/*
 * Turns an outline in sixteenths of a pixel into a cropped one-bit bitmap. Curves are flattened
 * into one edge list, then each pixel row's centre line is cut by those edges. The sorted
 * crossings and a running winding count mark pixels in a scratch map of one byte per pixel, and
 * its inked rectangle is packed into bits.
 */
#include "font_fill.h"

#include <algorithm>
#include <cstdlib>

namespace zplat::font {

namespace {

struct Edge {
  int64_t x0, y0, x1, y1;
};

void addLine(std::vector<Edge>& edges, FixPoint a, FixPoint b) {
  // Horizontal edges cross no row centre and would make the crossing's divisor zero.
  if (a.y != b.y) edges.push_back({a.x, a.y, b.x, b.y});
}

// Halves a cubic until its control points lie within a pixel of its chord.
void addBezier(std::vector<Edge>& edges, FixPoint p0, FixPoint p1, FixPoint p2, FixPoint p3, int depth) {
  auto flat = [](FixPoint a, FixPoint c, FixPoint b) {
    // Distance of c from the chord's midpoint region, coarse and integer.
    int64_t mx = (int64_t(a.x) + b.x) / 2, my = (int64_t(a.y) + b.y) / 2;
    // Both offsets together may reach 16, one pixel. A long straight curve still splits: chord 0
    // to 192 with a control at 64 is 32 off.
    return std::llabs(c.x - mx) + std::llabs(c.y - my) <= 16;
  };
  // The depth limit caps one curve at 1024 lines.
  if (depth >= 10 || (flat(p0, p1, p3) && flat(p0, p2, p3))) {
    addLine(edges, p0, p3);
    return;
  }
  auto mid = [](FixPoint a, FixPoint b) { return FixPoint{FIX((int64_t(a.x) + b.x) >> 1), FIX((int64_t(a.y) + b.y) >> 1)}; };
  FixPoint a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
  FixPoint d = mid(a, b), e = mid(b, c), m = mid(d, e);
  addBezier(edges, p0, a, d, m, depth + 1);
  addBezier(edges, m, e, c, p3, depth + 1);
}

// floor(a / b) for b > 0.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

void fillOutline(const Outline& outline, GlyphBitmap* out) {
  std::vector<Edge> edges;
  int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
  auto see = [&](FixPoint p) {
    // Control points count too: a curve stays within their hull, so these bounds hold it.
    minX = std::min<int64_t>(minX, p.x);
    maxX = std::max<int64_t>(maxX, p.x);
    minY = std::min<int64_t>(minY, p.y);
    maxY = std::max<int64_t>(maxY, p.y);
  };
  for (const Figure& f : outline.figures) {
    FixPoint at = f.start;
    see(at);
    for (const Segment& s : f.segments) {
      if (s.bezier) {
        addBezier(edges, at, s.p[0], s.p[1], s.p[2], 0);
        see(s.p[0]);
        see(s.p[1]);
        see(s.p[2]);
        at = s.p[2];
      } else {
        addLine(edges, at, s.p[0]);
        see(s.p[0]);
        at = s.p[0];
      }
    }
    addLine(edges, at, f.start);  // every figure is closed
  }
  // Set first, so that each early return below leaves the blank bitmap.
  out->origin = {0, 0};
  out->size = {1, 1};
  out->rows.assign(1, 0);
  if (edges.empty()) return;

  // Pixel rows and columns whose centres the bounds can hold.
  int64_t px0 = floorDiv(minX, 16), px1 = floorDiv(maxX, 16) + 1;
  int64_t py0 = floorDiv(minY, 16), py1 = floorDiv(maxY, 16) + 1;
  // This also bounds the scratch map to 16384 * 16384 bytes.
  if (px1 - px0 > 16384 || py1 - py0 > 16384) return;  // beyond any glyph: left blank
  int64_t width = px1 - px0, height = py1 - py0;
  std::vector<uint8_t> ink(size_t(width * height), 0);
  struct Crossing {
    int64_t x;
    int dir;
  };
  std::vector<Crossing> xs;
  for (int64_t py = py0; py < py1; ++py) {
    int64_t yc = py * 16 + 8;
    xs.clear();
    for (const Edge& e : edges) {
      int64_t lo = std::min(e.y0, e.y1), hi = std::max(e.y0, e.y1);
      // Half-open, so a vertex shared by two edges counts once where the outline passes through,
      // and twice or not at all at a peak; the winding still ends at zero.
      if (yc < lo || yc >= hi) continue;
      int64_t num = (yc - e.y0) * (e.x1 - e.x0), den = e.y1 - e.y0;
      if (den < 0) {
        num = -num;
        den = -den;
      }
      int64_t x = e.x0 + floorDiv(num, den);
      xs.push_back({x, e.y1 > e.y0 ? 1 : -1});
    }
    std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    int winding = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      winding += xs[i].dir;
      if (winding == 0) continue;
      // Pixels whose centre 16 px + 8 lies in [xa, xb).
      int64_t from = floorDiv(xs[i].x - 8 + 15, 16), to = floorDiv(xs[i + 1].x - 8 + 15, 16);
      // Both ends round up to the next centre: x = 8 gives pixel 0, x = 9 gives pixel 1, so
      // adjoining spans share no pixel.
      for (int64_t px = std::max(from, px0); px < std::min(to, px1); ++px) ink[size_t((py - py0) * width + px - px0)] = 1;
    }
  }
  int64_t l = width, r = -1, t = height, b = -1;
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x)
      if (ink[size_t(y * width + x)]) {
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        b = std::max(b, y);
      }
  if (r < 0) return;
  LONG cx = LONG(r - l + 1), cy = LONG(b - t + 1);
  size_t stride = (size_t(cx) + 7) / 8;
  out->origin = {LONG(px0 + l), LONG(py0 + t)};
  out->size = {cx, cy};
  out->rows.assign(stride * size_t(cy), 0);
  // The leftmost pixel is the high bit: x = 10 sets 0x20 in the row's byte 1.
  for (LONG y = 0; y < cy; ++y)
    for (LONG x = 0; x < cx; ++x)
      if (ink[size_t((t + y) * width + l + x)]) out->rows[size_t(y) * stride + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
}

}  // namespace zplat::font
