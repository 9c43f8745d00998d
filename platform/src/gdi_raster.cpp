// The engine's drawing on bitmaps: block transfers with ROP4, stretching,
// copies, erasing, and path filling and stroking.
//
// Every operation works out first which destination pixels it may touch:
// the destination rectangle, cut to the surface and to the clip region, and
// only pixels whose source (and mask) position lies inside its surface are
// read. A surface whose description does not hold together is refused before
// a byte is written.
//
// Pixels are values in their surface's format (palette index, 5-5-5 value,
// or 0x00RRGGBB with blue in the low byte). Between formats a value goes
// through the translation's table when there is one (XO_TABLE, indexed
// sources), else through its colour: an indexed format without a table is a
// grey ramp (index i of n is grey i x 255 / (n - 1)), and a colour becomes an
// index by its grey level Y = (306 R + 601 G + 117 B) >> 10, the nearest
// step of the ramp.
//
// On a device surface (no bits) the engine draws through the driver: a path
// becomes a region that reaches DrvBitBlt as a complex clip, and a stretch
// is rendered into a temporary bitmap handed to DrvCopyBits.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "gdi_internal.h"
#include "zplat/gdi_host.h"
#include "zplat/winddi.h"
#include "zplat/winddi_font.h"

namespace {

using namespace zplat::gdi::detail;

// ---- Colours ------------------------------------------------------------------------

ULONG valueMask(int bpp) {
  switch (bpp) {
    case 1: return 0x1;
    case 4: return 0xF;
    case 8: return 0xFF;
    case 16: return 0x7FFF;
    case 24: return 0xFFFFFF;
    default: return 0xFFFFFFFF;
  }
}

ULONG toRgb(int bpp, ULONG v) {
  if (bpp <= 8) {
    const ULONG n = 1u << bpp;
    const ULONG g = (v & (n - 1)) * 255 / (n - 1);
    return g * 0x010101u;
  }
  if (bpp == 16) {
    const ULONG r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    return ((r * 255 / 31) << 16) | ((g * 255 / 31) << 8) | (b * 255 / 31);
  }
  return v & 0xFFFFFF;
}

ULONG greyOf(ULONG rgb) {
  const ULONG r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return (306 * r + 601 * g + 117 * b) >> 10;
}

ULONG fromRgb(int bpp, ULONG rgb) {
  if (bpp <= 8) {
    const ULONG n = 1u << bpp;
    return (greyOf(rgb) * (n - 1) + 127) / 255;
  }
  if (bpp == 16) {
    const ULONG r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
  }
  return rgb & 0xFFFFFF;
}

bool hasTable(const XLATEOBJ* x) { return x && (x->flXlate & XO_TABLE) && x->pulXlate; }

// A source value in the destination's format.
struct Converter {
  int srcBpp = 0;
  int dstBpp = 0;
  const XLATEOBJ* xlate = nullptr;
  ULONG operator()(ULONG v) const {
    if (hasTable(xlate) && srcBpp <= 8) return XLATEOBJ_iXlate(const_cast<XLATEOBJ*>(xlate), v) & valueMask(dstBpp);
    if (srcBpp == dstBpp) return v & valueMask(dstBpp);
    return fromRgb(dstBpp, toRgb(srcBpp, v));
  }
  // The source value as a colour (for halftoning).
  ULONG rgb(ULONG v) const {
    if (hasTable(xlate) && srcBpp <= 8) return XLATEOBJ_iXlate(const_cast<XLATEOBJ*>(xlate), v) & 0xFFFFFF;
    return toRgb(srcBpp, v);
  }
};

// ---- ROPs -----------------------------------------------------------------------------

// Bit i of a ROP3 is the result for pattern, source and destination bits
// (P << 2 | S << 1 | D) = i.
inline ULONG rop3(BYTE rop, ULONG P, ULONG S, ULONG D) {
  ULONG r = 0;
  if (rop & 0x01) r |= ~P & ~S & ~D;
  if (rop & 0x02) r |= ~P & ~S & D;
  if (rop & 0x04) r |= ~P & S & ~D;
  if (rop & 0x08) r |= ~P & S & D;
  if (rop & 0x10) r |= P & ~S & ~D;
  if (rop & 0x20) r |= P & ~S & D;
  if (rop & 0x40) r |= P & S & ~D;
  if (rop & 0x80) r |= P & S & D;
  return r;
}
bool usesSource(BYTE rop) { return ((rop >> 2) & 0x33) != (rop & 0x33); }
bool usesPattern(BYTE rop) { return ((rop >> 4) & 0x0F) != (rop & 0x0F); }

// The pattern-only ROP3 of each mix code R2_BLACK .. R2_WHITE.
const BYTE kMixRop[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                          0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
// A mix code outside 1-16 draws as R2_COPYPEN.
BYTE mixRop(ULONG r2) { return (r2 >= 1 && r2 <= 16) ? kMixRop[r2 - 1] : 0xF0; }
ROP4 mixRop4(MIX mix) {
  const BYTE fg = mixRop(mix & 0xFF);
  const ULONG back = (mix >> 8) & 0xFF;
  const BYTE bg = (back >= 1 && back <= 16) ? kMixRop[back - 1] : fg;
  return static_cast<ROP4>(bg) << 8 | fg;
}

// ---- Clips --------------------------------------------------------------------------

struct Clip {
  int kind = DC_TRIVIAL;
  RECTL bounds{};
  const std::vector<Band>* bands = nullptr;
  // Appends the parts of columns [x0, x1) of row y that the clip keeps.
  void spans(LONG y, LONG x0, LONG x1, std::vector<std::pair<LONG, LONG>>& out) const {
    out.clear();
    if (x0 >= x1) return;
    if (kind == DC_TRIVIAL) {
      out.emplace_back(x0, x1);
      return;
    }
    if (kind == DC_RECT) {
      if (y < bounds.top || y >= bounds.bottom) return;
      const LONG a = std::max(x0, bounds.left), b = std::min(x1, bounds.right);
      if (a < b) out.emplace_back(a, b);
      return;
    }
    auto it = std::upper_bound(bands->begin(), bands->end(), y,
                               [](LONG yy, const Band& b) { return yy < b.bottom; });
    if (it == bands->end() || y < it->top) return;
    for (size_t k = 0; k + 1 < it->xs.size(); k += 2) {
      const LONG a = std::max(x0, it->xs[k]), b = std::min(x1, it->xs[k + 1]);
      if (a < b) out.emplace_back(a, b);
    }
  }
};

bool clipOf(CLIPOBJ* pco, Clip* out) {
  *out = Clip{};
  if (!pco) return true;
  ClipRecord* r = findClip(pco);
  const BYTE kind = pco->iDComplexity;
  if (kind == DC_TRIVIAL) return true;
  if (kind == DC_RECT) {
    out->kind = DC_RECT;
    out->bounds = pco->rclBounds;
    return true;
  }
  if (kind != DC_COMPLEX || !r) return false;  // a complex clip the engine does not know
  out->kind = DC_COMPLEX;
  out->bands = &r->bands;
  out->bounds = pco->rclBounds;
  return true;
}

// ---- Rectangles -------------------------------------------------------------------------

RECTL ordered(const RECTL& r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}
RECTL intersect(const RECTL& a, const RECTL& b) {
  RECTL r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) r = RECTL{0, 0, 0, 0};
  return r;
}
bool emptyRect(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// The destination area an operation may touch: surface and clip bounds.
RECTL reach(const View& dst, const Clip& clip, const RECTL& want) {
  RECTL r = intersect(ordered(want), RECTL{0, 0, dst.cx, dst.cy});
  if (clip.kind != DC_TRIVIAL) r = intersect(r, ordered(clip.bounds));
  return r;
}

// ---- Brushes ----------------------------------------------------------------------------

struct Brush {
  bool none = true;
  bool solid = true;
  ULONG color = 0;
  View pat;
  Converter conv;
  bool direct = false;  // hatch: the translation's two entries are destination values
  ULONG entries[2] = {0, 0};
  POINTL org{0, 0};
  ULONG at(LONG x, LONG y) const {
    if (solid) return color;
    int64_t px = (static_cast<int64_t>(x) - org.x) % pat.cx;
    int64_t py = (static_cast<int64_t>(y) - org.y) % pat.cy;
    if (px < 0) px += pat.cx;
    if (py < 0) py += pat.cy;
    const ULONG v = readPixel(pat, static_cast<LONG>(px), static_cast<LONG>(py));
    return direct ? entries[v & 1] : conv(v);
  }
};

bool brushOf(BRUSHOBJ* pbo, const POINTL* org, const View& dst, Brush* out) {
  *out = Brush{};
  if (!pbo) return true;
  out->none = false;
  const ULONG mask = valueMask(dst.bpp);
  BrushRecord* r = findBrush(pbo);
  if (pbo->iSolidColor != 0xFFFFFFFF) {
    out->color = pbo->iSolidColor & mask;
    return true;
  }
  if (!r || !r->pattern || !viewOf(r->pattern, &out->pat)) return false;
  out->solid = false;
  if (org) out->org = *org;
  if (r->kind == BrushKind::hatch) {
    out->direct = true;
    out->entries[0] = XLATEOBJ_iXlate(r->xlate, 0) & mask;
    out->entries[1] = XLATEOBJ_iXlate(r->xlate, 1) & mask;
  } else {
    out->conv = Converter{out->pat.bpp, dst.bpp, r->xlate};
  }
  return true;
}

// ---- Halftoning ---------------------------------------------------------------------------

// The dither cell: the pixels of an n x n cell ranked by the 16 x 16 Bayer
// matrix's value at the same position (for n a power of two this is the
// n x n Bayer matrix itself).
struct Halftone {
  int n = 0;
  std::vector<int> rank;  // n x n, row by row
  POINTL org{0, 0};
  void build(int side, POINTL origin) {
    n = side;
    org = origin;
    int bayer[16][16];
    bayer[0][0] = 0;
    for (int size = 1; size < 16; size *= 2)
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          const int v = 4 * bayer[y][x];
          bayer[y][x] = v;
          bayer[y][x + size] = v + 2;
          bayer[y + size][x] = v + 3;
          bayer[y + size][x + size] = v + 1;
        }
    std::vector<int> cells(n * n);
    for (int i = 0; i < n * n; ++i) cells[i] = i;
    std::sort(cells.begin(), cells.end(),
              [&](int a, int b) { return bayer[a / n][a % n] < bayer[b / n][b % n]; });
    rank.assign(n * n, 0);
    for (int k = 0; k < n * n; ++k) rank[cells[k]] = k;
  }
  // 1 (white) when the grey level reaches the cell position's threshold:
  // (rank + 1) x 255 <= grey x n x n.
  ULONG at(LONG x, LONG y, ULONG grey) const {
    int64_t cx = (static_cast<int64_t>(x) - org.x) % n, cy = (static_cast<int64_t>(y) - org.y) % n;
    if (cx < 0) cx += n;
    if (cy < 0) cy += n;
    const int k = rank[cy * n + cx];
    return static_cast<int64_t>(k + 1) * 255 <= static_cast<int64_t>(grey) * n * n ? 1u : 0u;
  }
};

// ---- Constant spans --------------------------------------------------------------------

// Columns [x0, x1) of row y set to one value, a byte run at a time where the
// format allows.
void fillSpan(const View& v, LONG y, LONG x0, LONG x1, ULONG value) {
  if (x0 >= x1) return;
  BYTE* row = rowOf(v, y);
  switch (v.bpp) {
    case 1: {
      while (x0 < x1 && (x0 & 7)) writePixel(v, x0++, y, value);
      const LONG bytes = (x1 - x0) / 8;
      if (bytes > 0) std::memset(row + x0 / 8, (value & 1) ? 0xFF : 0x00, static_cast<size_t>(bytes));
      x0 += bytes * 8;
      while (x0 < x1) writePixel(v, x0++, y, value);
      return;
    }
    case 4: {
      if (x0 & 1) writePixel(v, x0++, y, value);
      const LONG bytes = (x1 - x0) / 2;
      if (bytes > 0) std::memset(row + x0 / 2, static_cast<int>((value & 0xF) * 0x11), static_cast<size_t>(bytes));
      x0 += bytes * 2;
      if (x0 < x1) writePixel(v, x0, y, value);
      return;
    }
    case 8: std::memset(row + x0, static_cast<int>(value & 0xFF), static_cast<size_t>(x1 - x0)); return;
    default: {
      const int n = v.bpp / 8;
      BYTE* p = row + static_cast<int64_t>(x0) * n;
      writePixel(v, x0, y, value);
      // Double the written run until the span is full.
      size_t done = static_cast<size_t>(n), total = static_cast<size_t>(x1 - x0) * n;
      while (done < total) {
        const size_t c = std::min(done, total - done);
        std::memcpy(p + done, p, c);
        done += c;
      }
      return;
    }
  }
}

// The value a ROP gives everywhere, when it reads neither the source nor
// the destination and the pattern is one colour (or not read).
bool constantRop(BYTE rop, const Brush& brush, ULONG dmask, ULONG* value) {
  if (usesSource(rop) || ((rop >> 1) & 0x55) != (rop & 0x55)) return false;
  if (usesPattern(rop) && !brush.solid) return false;
  *value = rop3(rop, brush.color, 0, 0) & dmask;
  return true;
}

// ---- The blit kernel ------------------------------------------------------------------------

// Source, mask and their positions for each destination column and row
// (-1: outside its surface, the pixel is not drawn / the mask reads 0).
struct Blit {
  View dst;
  Clip clip;
  RECTL area{};  // destination pixels that may be touched
  bool hasSrc = false;
  View src;
  Converter conv;
  std::vector<LONG> srcCol, srcRow;  // indexed from area.left / area.top
  bool hasMask = false;
  View mask;
  std::vector<LONG> maskCol, maskRow;
  Brush brush;
  ROP4 rop4 = 0xCCCC;
  const Halftone* halftone = nullptr;
  // Source columns one to one: column x reads x + shift, valid on [validLeft, validRight).
  bool straight = false;
  int64_t shift = 0;
  LONG validLeft = 0, validRight = 0;
};

void run(Blit& b) {
  const BYTE fg = static_cast<BYTE>(b.rop4 & 0xFF), bg = static_cast<BYTE>((b.rop4 >> 8) & 0xFF);
  const bool masked = b.hasMask && fg != bg;
  const ULONG dmask = valueMask(b.dst.bpp);
  std::vector<std::pair<LONG, LONG>> spans;
  // Plain copies of whole bytes go row by row.
  const bool fast = b.hasSrc && !masked && fg == 0xCC && !b.halftone && b.src.bpp == b.dst.bpp &&
                    b.dst.bpp >= 8 && !(hasTable(b.conv.xlate) && b.src.bpp <= 8);
  const int bytesPer = b.dst.bpp / 8;
  ULONG constant = 0;
  const bool flat = !masked && constantRop(fg, b.brush, dmask, &constant);
  for (LONG y = b.area.top; y < b.area.bottom; ++y) {
    const LONG sy = b.hasSrc ? b.srcRow[y - b.area.top] : 0;
    const LONG my = masked ? b.maskRow[y - b.area.top] : 0;
    b.clip.spans(y, b.area.left, b.area.right, spans);
    for (const auto& [x0, x1] : spans) {
      if (flat) {
        fillSpan(b.dst, y, x0, x1, constant);
        continue;
      }
      if (fast && sy >= 0 && b.straight) {
        const LONG a = std::max(x0, b.validLeft), e = std::min(x1, b.validRight);
        if (a < e)
          std::memmove(rowOf(b.dst, y) + static_cast<int64_t>(a) * bytesPer,
                       rowOf(b.src, sy) + (static_cast<int64_t>(a) + b.shift) * bytesPer,
                       static_cast<size_t>(e - a) * bytesPer);
        continue;
      }
      if (fast && sy >= 0) {
        // Copy each run of consecutive valid source columns.
        LONG x = x0;
        while (x < x1) {
          while (x < x1 && b.srcCol[x - b.area.left] < 0) ++x;
          LONG e = x;
          while (e < x1 && b.srcCol[e - b.area.left] >= 0 &&
                 b.srcCol[e - b.area.left] == b.srcCol[x - b.area.left] + (e - x))
            ++e;
          if (e > x)
            std::memmove(rowOf(b.dst, y) + static_cast<int64_t>(x) * bytesPer,
                         rowOf(b.src, sy) + static_cast<int64_t>(b.srcCol[x - b.area.left]) * bytesPer,
                         static_cast<size_t>(e - x) * bytesPer);
          x = e;
        }
        continue;
      }
      for (LONG x = x0; x < x1; ++x) {
        BYTE rop = fg;
        if (masked) {
          const LONG mx = b.maskCol[x - b.area.left];
          const ULONG m = (mx >= 0 && my >= 0) ? readPixel(b.mask, mx, my) : 0;
          rop = m ? fg : bg;
        }
        if (rop == 0xAA) continue;
        ULONG S = 0;
        if (usesSource(rop)) {
          if (!b.hasSrc) continue;
          const LONG sx = b.srcCol[x - b.area.left];
          if (sx < 0 || sy < 0) continue;
          const ULONG v = readPixel(b.src, sx, sy);
          S = b.halftone ? b.halftone->at(x, y, greyOf(b.conv.rgb(v))) : b.conv(v);
        }
        const ULONG P = usesPattern(rop) ? b.brush.at(x, y) : 0;
        const ULONG D = readPixel(b.dst, x, y);
        writePixel(b.dst, x, y, rop3(rop, P, S, D) & dmask);
      }
    }
  }
}

// Rows of a source that is also the destination are read from a copy, so
// that the transfer sees the source as it was.
struct Snapshot {
  std::vector<BYTE> bytes;
};
void detach(Blit& b, Snapshot& snap) {
  if (!b.hasSrc || b.src.scan0 != b.dst.scan0) return;
  const LONG rows = b.src.cy;
  snap.bytes.resize(static_cast<size_t>(b.src.rowBytes) * rows);
  for (LONG y = 0; y < rows; ++y)
    std::memcpy(snap.bytes.data() + static_cast<size_t>(b.src.rowBytes) * y, rowOf(b.src, y),
                static_cast<size_t>(b.src.rowBytes));
  b.src.scan0 = snap.bytes.data();
  b.src.delta = b.src.rowBytes;
}

// One-to-one positions: destination column x reads column base + (x - from),
// when inside [0, limit).
void mapStraight(std::vector<LONG>& out, LONG a, LONG e, LONG from, int64_t base, LONG limit) {
  out.resize(static_cast<size_t>(e - a));
  for (LONG x = a; x < e; ++x) {
    const int64_t s = base + (static_cast<int64_t>(x) - from);
    out[x - a] = (s >= 0 && s < limit) ? static_cast<LONG>(s) : -1;
  }
}

// Nearest-sample positions of a stretch: destination pixel i (counted from
// the destination rectangle's first pixel) reads source pixel
// k = floor((2i + 1) x sw / (2 x dw)) of the source rectangle, counted from
// its first pixel, or from its last when the two rectangles run opposite
// ways (a mirror).
void mapStretch(std::vector<LONG>& out, LONG a, LONG e, LONG d0, int64_t dw, LONG s0, LONG s1, bool mirror,
                LONG limit) {
  const int64_t sw = static_cast<int64_t>(s1) - s0;
  out.resize(static_cast<size_t>(e - a));
  for (LONG x = a; x < e; ++x) {
    const __int128 i = static_cast<int64_t>(x) - d0;
    const int64_t k = static_cast<int64_t>((2 * i + 1) * sw / (2 * static_cast<__int128>(dw)));
    const int64_t s = mirror ? static_cast<int64_t>(s1) - 1 - k : s0 + k;
    out[x - a] = (s >= 0 && s < limit) ? static_cast<LONG>(s) : -1;
  }
}

bool isDevice(const SURFOBJ* so) { return so && !so->pvBits; }

// Calls back into a driver nest only so deep: a driver that hands the
// engine its own device surface again cannot recurse without end.
thread_local int t_depth = 0;
struct DepthGuard {
  bool ok;
  DepthGuard() : ok(++t_depth <= 4) {}
  ~DepthGuard() { --t_depth; }
};

// ---- Stretching -------------------------------------------------------------------------

BOOL stretch(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, POINTL* pptlHTOrg,
             RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, POINTL* pptlBrush,
             ROP4 rop4);

BOOL stretchToDevice(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                     POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode,
                     BRUSHOBJ* pbo, ROP4 rop4) {
  // The device cannot be read: the stretch is rendered into a white
  // temporary bitmap of the surface's format over the reachable part of the
  // destination, which DrvCopyBits then places.
  DeviceFacts facts;
  if (!deviceFacts(psoDest, &facts) || !facts.hooks.copyBits || !prclDest) return FALSE;
  Clip clip;
  if (!clipOf(pco, &clip)) return FALSE;
  RECTL area = intersect(ordered(*prclDest), RECTL{0, 0, psoDest->sizlBitmap.cx, psoDest->sizlBitmap.cy});
  if (clip.kind != DC_TRIVIAL) area = intersect(area, ordered(clip.bounds));
  if (emptyRect(area)) return TRUE;
  ULONG format = psoDest->iBitmapFormat;
  if (bitsPerPixel(format) == 0) format = BMF_24BPP;
  HBITMAP bm = EngCreateBitmap(SIZEL{area.right - area.left, area.bottom - area.top}, 0, format, BMF_TOPDOWN,
                               nullptr);
  if (!bm) return FALSE;
  SURFOBJ* tmp = EngLockSurface(reinterpret_cast<HSURF>(bm));
  tmp->hdev = psoDest->hdev;  // the device's halftone cell applies
  View tv;
  viewOf(tmp, &tv);
  const ULONG white = fromRgb(tv.bpp, 0xFFFFFF);
  for (LONG y = 0; y < tv.cy; ++y) fillSpan(tv, y, 0, tv.cx, white);
  // The destination rectangle moved into the temporary bitmap, mirroring kept.
  RECTL d = *prclDest;
  d.left -= area.left;
  d.right -= area.left;
  d.top -= area.top;
  d.bottom -= area.top;
  POINTL ht = pptlHTOrg ? *pptlHTOrg : POINTL{0, 0};
  ht.x -= area.left;
  ht.y -= area.top;
  POINTL brushOrg{-area.left, -area.top};
  BOOL ok = stretch(tmp, psoSrc, psoMask, nullptr, pxlo, &ht, &d, prclSrc, pptlMask, iMode, pbo, &brushOrg, rop4);
  if (ok) {
    POINTL zero{0, 0};
    DepthGuard guard;
    ok = guard.ok && facts.hooks.copyBits(psoDest, tmp, pco, nullptr, &area, &zero);
  }
  EngUnlockSurface(tmp);
  EngDeleteSurface(reinterpret_cast<HSURF>(bm));
  return ok ? TRUE : FALSE;
}

BOOL stretch(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, POINTL* pptlHTOrg,
             RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, POINTL* pptlBrush,
             ROP4 rop4) {
  if (!psoDest || !prclDest || !prclSrc) return FALSE;
  if (isDevice(psoDest))
    return stretchToDevice(psoDest, psoSrc, psoMask, pco, pxlo, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode, pbo,
                           rop4);
  Blit b;
  b.rop4 = rop4;
  if (!viewOf(psoDest, &b.dst) || !clipOf(pco, &b.clip)) return FALSE;
  const BYTE fg = static_cast<BYTE>(rop4), bg = static_cast<BYTE>(rop4 >> 8);
  const bool needSrc = usesSource(fg) || usesSource(bg);
  if (needSrc && (!psoSrc || !viewOf(psoSrc, &b.src))) return FALSE;
  if (psoMask && fg != bg && !viewOf(psoMask, &b.mask)) return FALSE;
  if ((usesPattern(fg) || usesPattern(bg)) && !pbo) return FALSE;
  if (!brushOf(pbo, pptlBrush, b.dst, &b.brush)) return FALSE;
  const RECTL d = ordered(*prclDest), s = ordered(*prclSrc);
  const int64_t dw = static_cast<int64_t>(d.right) - d.left, dh = static_cast<int64_t>(d.bottom) - d.top;
  const int64_t sw = static_cast<int64_t>(s.right) - s.left, sh = static_cast<int64_t>(s.bottom) - s.top;
  if (dw == 0 || dh == 0 || (needSrc && (sw == 0 || sh == 0))) return TRUE;
  b.area = reach(b.dst, b.clip, d);
  if (emptyRect(b.area)) return TRUE;
  const bool mirrorX = (prclDest->left > prclDest->right) != (prclSrc->left > prclSrc->right);
  const bool mirrorY = (prclDest->top > prclDest->bottom) != (prclSrc->top > prclSrc->bottom);
  // Positions in the source rectangle, whatever surface they fall in.
  std::vector<LONG> colIn, rowIn;
  mapStretch(colIn, b.area.left, b.area.right, d.left, dw, s.left, s.right, mirrorX, INT32_MAX);
  mapStretch(rowIn, b.area.top, b.area.bottom, d.top, dh, s.top, s.bottom, mirrorY, INT32_MAX);
  auto within = [](const std::vector<LONG>& in, int64_t shift, LONG limit, std::vector<LONG>& out) {
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      const int64_t v = in[i] < 0 ? -1 : static_cast<int64_t>(in[i]) + shift;
      out[i] = (v >= 0 && v < limit) ? static_cast<LONG>(v) : -1;
    }
  };
  if (needSrc) {
    b.hasSrc = true;
    b.conv = Converter{b.src.bpp, b.dst.bpp, pxlo};
    within(colIn, 0, b.src.cx, b.srcCol);
    within(rowIn, 0, b.src.cy, b.srcRow);
  }
  if (psoMask && fg != bg) {
    // The mask lies over the source rectangle, pptlMask at its first pixel.
    const POINTL m = pptlMask ? *pptlMask : POINTL{0, 0};
    b.hasMask = true;
    within(colIn, static_cast<int64_t>(m.x) - s.left, b.mask.cx, b.maskCol);
    within(rowIn, static_cast<int64_t>(m.y) - s.top, b.mask.cy, b.maskRow);
  }
  Halftone ht;
  if (iMode == HALFTONE && b.dst.bpp == 1) {
    DeviceFacts facts;
    ULONG size = HT_PATSIZE_DEFAULT;
    if (deviceFacts(psoDest, &facts)) size = facts.htPatternSize;
    ht.build(zplat::gdi::halftoneCellSide(size), pptlHTOrg ? *pptlHTOrg : POINTL{0, 0});
    b.halftone = &ht;
  }
  Snapshot snap;
  detach(b, snap);
  run(b);
  return TRUE;
}

// ---- Paths ----------------------------------------------------------------------------------

struct Pt {
  double x, y;
};
struct Figure {
  std::vector<Pt> pts;  // flattened
  bool closed = false;
};

void flattenBezier(std::vector<Pt>& out, Pt p0, Pt p1, Pt p2, Pt p3) {
  // Segments enough to keep within 1/8 pixel of the curve.
  const double ax = p0.x - 2 * p1.x + p2.x, ay = p0.y - 2 * p1.y + p2.y;
  const double bx = p1.x - 2 * p2.x + p3.x, by = p1.y - 2 * p2.y + p3.y;
  const double dd = std::sqrt(std::max(ax * ax + ay * ay, bx * bx + by * by));
  int n = static_cast<int>(std::ceil(std::sqrt(dd * 0.75 / 0.125)));
  n = std::clamp(n, 1, 1024);
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
    out.push_back(Pt{a * p0.x + b * p1.x + c * p2.x + e * p3.x, a * p0.y + b * p1.y + c * p2.y + e * p3.y});
  }
}

// The path's figures, Beziers flattened, in pixels; false for a path that
// does not hold together (points before a figure's begin, a begin inside an
// open figure, a Bezier batch whose points are not whole curves).
bool figuresOf(PATHOBJ* ppo, std::vector<Figure>* out) {
  PathRecord* r = findPath(ppo);
  if (!r) return false;
  out->clear();
  bool open = false;
  for (const PathBatch& b : r->batches) {
    const POINTFIX* p = r->points.data() + b.first;
    ULONG n = b.count;
    if (b.flags & PD_BEGINSUBPATH) {
      if (open || n == 0) return false;
      out->push_back(Figure{});
      out->back().pts.push_back(Pt{p[0].x / 16.0, p[0].y / 16.0});
      open = true;
      ++p;
      --n;
    } else if (!open) {
      if (n == 0 && !(b.flags & PD_ENDSUBPATH)) continue;
      return false;
    }
    Figure& f = out->back();
    if (b.flags & PD_BEZIERS) {
      if (n % 3) return false;
      for (ULONG i = 0; i < n; i += 3) {
        const Pt p0 = f.pts.back();
        flattenBezier(f.pts, p0, Pt{p[i].x / 16.0, p[i].y / 16.0}, Pt{p[i + 1].x / 16.0, p[i + 1].y / 16.0},
                      Pt{p[i + 2].x / 16.0, p[i + 2].y / 16.0});
      }
    } else {
      for (ULONG i = 0; i < n; ++i) f.pts.push_back(Pt{p[i].x / 16.0, p[i].y / 16.0});
    }
    if (b.flags & PD_ENDSUBPATH) {
      f.closed = (b.flags & PD_CLOSEFIGURE) != 0;
      open = false;
    }
  }
  return true;
}

// Covered pixels, row by row: spans [x0, x1) per row from `top`.
struct Coverage {
  LONG top = 0;
  std::vector<std::vector<std::pair<LONG, LONG>>> rows;
};

struct Edge {
  double x0, y0, x1, y1;
  int dir;
};

// Scan conversion: a pixel is inside when its centre is (alternate: an odd
// number of crossings to its left; winding: a non-zero sum of directions).
// Every figure is taken as closed.
void scanFill(const std::vector<std::vector<Pt>>& polys, bool winding, const RECTL& area, Coverage* cov) {
  cov->top = area.top;
  cov->rows.assign(static_cast<size_t>(std::max<LONG>(0, area.bottom - area.top)), {});
  if (emptyRect(area)) return;
  std::vector<Edge> edges;
  for (const auto& poly : polys) {
    const size_t n = poly.size();
    if (n < 2) continue;
    for (size_t i = 0; i < n; ++i) {
      const Pt a = poly[i], c = poly[(i + 1) % n];
      if (a.y == c.y) continue;
      if (a.y < c.y)
        edges.push_back(Edge{a.x, a.y, c.x, c.y, 1});
      else
        edges.push_back(Edge{c.x, c.y, a.x, a.y, -1});
    }
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  std::vector<const Edge*> active;
  std::vector<std::pair<double, int>> xs;
  size_t next = 0;
  for (LONG y = area.top; y < area.bottom; ++y) {
    const double yc = y + 0.5;
    while (next < edges.size() && edges[next].y0 <= yc) active.push_back(&edges[next++]);
    active.erase(std::remove_if(active.begin(), active.end(), [&](const Edge* e) { return e->y1 <= yc; }),
                 active.end());
    xs.clear();
    for (const Edge* e : active) {
      if (e->y0 > yc) continue;
      const double t = (yc - e->y0) / (e->y1 - e->y0);
      xs.emplace_back(e->x0 + t * (e->x1 - e->x0), e->dir);
    }
    if (xs.empty()) continue;
    std::sort(xs.begin(), xs.end());
    auto& row = cov->rows[y - area.top];
    int sum = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      sum += winding ? xs[i].second : 1;
      const bool inside = winding ? sum != 0 : (sum & 1);
      if (!inside) continue;
      const double a = std::ceil(xs[i].first - 0.5), e = std::ceil(xs[i + 1].first - 0.5);
      const LONG l = static_cast<LONG>(std::clamp<double>(a, area.left, area.right));
      const LONG r = static_cast<LONG>(std::clamp<double>(e, area.left, area.right));
      if (l >= r) continue;
      if (!row.empty() && row.back().second >= l)
        row.back().second = std::max(row.back().second, r);
      else
        row.emplace_back(l, r);
    }
  }
}

// Style entries beyond this many are not read: a longer style is taken as
// its first entries.
constexpr ULONG kStyleEntries = 65536;

// Cosmetic lines: one pixel wide, each segment from its first pixel up to
// but not including its last (so joined segments draw their shared pixel
// once); styled lines draw every other pixel (LA_ALTERNATE) or the style's
// dashes and gaps counted in pixels.
void cosmetic(const std::vector<Figure>& figs, const LINEATTRS* la, const RECTL& area, Coverage* cov) {
  cov->top = area.top;
  cov->rows.assign(static_cast<size_t>(std::max<LONG>(0, area.bottom - area.top)), {});
  if (emptyRect(area)) return;
  std::vector<std::vector<LONG>> hits(cov->rows.size());
  const bool alternate = la && (la->fl & LA_ALTERNATE);
  std::vector<int64_t> style;
  if (la && la->pstyle && la->cstyle && !alternate)
    for (ULONG i = 0; i < la->cstyle && i < kStyleEntries; ++i) style.push_back(std::max<int64_t>(0, la->pstyle[i].l));
  int64_t total = 0;
  for (int64_t v : style) total += v;
  if (total == 0) style.clear();
  const bool startGap = la && (la->fl & LA_STARTGAP);
  auto drawn = [&](int64_t s) {
    if (alternate) return (s & 1) == 0;
    if (style.empty()) return true;
    int64_t at = s % total;
    for (size_t i = 0; i < style.size(); ++i) {
      if (at < style[i]) return ((i & 1) == 0) != startGap;
      at -= style[i];
    }
    return true;
  };
  auto plot = [&](int64_t x, int64_t y, int64_t at) {
    if (drawn(at) && y >= area.top && y < area.bottom && x >= area.left && x < area.right)
      hits[static_cast<size_t>(y - area.top)].push_back(static_cast<LONG>(x));
  };
  auto roundPx = [](double v) { return static_cast<int64_t>(std::floor(v + 0.5)); };
  for (const Figure& f : figs) {
    int64_t step = 0;
    std::vector<Pt> pts = f.pts;
    if (f.closed && pts.size() > 1) pts.push_back(pts.front());
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      const int64_t x0 = roundPx(pts[i].x), y0 = roundPx(pts[i].y);
      const int64_t x1 = roundPx(pts[i + 1].x), y1 = roundPx(pts[i + 1].y);
      const int64_t adx = std::llabs(x1 - x0), ady = std::llabs(y1 - y0);
      const int64_t len = std::max(adx, ady);  // pixels drawn: all but the last
      if (len == 0) continue;
      // Pixel i lies i steps along the major axis, its minor coordinate the
      // ideal line's rounded; only the steps that can reach the area are
      // walked.
      const bool xMajor = adx >= ady;
      const int64_t m0 = xMajor ? x0 : y0, dm = xMajor ? x1 - x0 : y1 - y0;
      const int64_t n0 = xMajor ? y0 : x0, dn = xMajor ? y1 - y0 : x1 - x0;
      const int64_t lo = xMajor ? area.left : area.top, hi = xMajor ? area.right : area.bottom;
      int64_t i0 = 0, i1 = len;
      if (dm > 0) {
        i0 = std::max<int64_t>(i0, lo - m0);
        i1 = std::min<int64_t>(i1, hi - m0);
      } else {
        i0 = std::max<int64_t>(i0, m0 - hi + 1);
        i1 = std::min<int64_t>(i1, m0 - lo + 1);
      }
      for (int64_t k = i0; k < i1; ++k) {
        const int64_t major = m0 + (dm > 0 ? k : -k);
        const int64_t minor = n0 + static_cast<int64_t>(std::floor(static_cast<double>(k) * dn / len + 0.5));
        if (xMajor)
          plot(major, minor, step + k);
        else
          plot(minor, major, step + k);
      }
      step += len;
    }
  }
  for (size_t r = 0; r < hits.size(); ++r) {
    auto& h = hits[r];
    if (h.empty()) continue;
    std::sort(h.begin(), h.end());
    h.erase(std::unique(h.begin(), h.end()), h.end());
    auto& row = cov->rows[r];
    for (LONG x : h) {
      if (!row.empty() && row.back().second == x)
        ++row.back().second;
      else
        row.emplace_back(x, x + 1);
    }
  }
}

void orient(std::vector<Pt>& poly) {
  double area = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const Pt a = poly[i], b = poly[(i + 1) % poly.size()];
    area += a.x * b.y - b.x * a.y;
  }
  if (area < 0) std::reverse(poly.begin(), poly.end());
}

std::vector<Pt> circle(Pt c, double r) {
  const int n = std::clamp(static_cast<int>(std::ceil(2 * M_PI * r / 1.5)), 8, 256);
  std::vector<Pt> p(n);
  for (int i = 0; i < n; ++i)
    p[i] = Pt{c.x + r * std::cos(2 * M_PI * i / n), c.y + r * std::sin(2 * M_PI * i / n)};
  return p;
}

// A wide line's outline: one quadrilateral per segment, the joins between
// segments and the caps at the ends of open lines, each as its own polygon
// turned the same way, so that filling them all with the winding rule gives
// their union.
void wideOutline(const std::vector<Pt>& in, bool closed, double w, ULONG join, ULONG cap, double miter,
                 std::vector<std::vector<Pt>>& polys) {
  std::vector<Pt> pts;
  for (const Pt& p : in)
    if (pts.empty() || std::hypot(p.x - pts.back().x, p.y - pts.back().y) > 1e-9) pts.push_back(p);
  if (closed && pts.size() > 2 && std::hypot(pts.front().x - pts.back().x, pts.front().y - pts.back().y) <= 1e-9)
    pts.pop_back();
  const double h = w / 2;
  auto add = [&](std::vector<Pt> poly) {
    orient(poly);
    polys.push_back(std::move(poly));
  };
  if (pts.size() == 1) {
    if (closed) return;
    if (cap == ENDCAP_ROUND) add(circle(pts[0], h));
    if (cap == ENDCAP_SQUARE)
      add({{pts[0].x - h, pts[0].y - h}, {pts[0].x + h, pts[0].y - h}, {pts[0].x + h, pts[0].y + h},
           {pts[0].x - h, pts[0].y + h}});
    return;
  }
  if (pts.size() < 2) return;
  const size_t n = pts.size();
  const size_t segs = closed ? n : n - 1;
  auto dirOf = [&](size_t i) {
    const Pt a = pts[i % n], b = pts[(i + 1) % n];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    return Pt{(b.x - a.x) / len, (b.y - a.y) / len};
  };
  for (size_t i = 0; i < segs; ++i) {
    const Pt a = pts[i], b = pts[(i + 1) % n], d = dirOf(i), nn{-d.y * h, d.x * h};
    add({{a.x + nn.x, a.y + nn.y}, {b.x + nn.x, b.y + nn.y}, {b.x - nn.x, b.y - nn.y}, {a.x - nn.x, a.y - nn.y}});
  }
  // Joins at the vertices where two segments meet.
  const size_t first = closed ? 0 : 1, last = closed ? n : n - 1;
  for (size_t v = first; v < last; ++v) {
    const Pt p = pts[v];
    const Pt d0 = dirOf((v + n - 1) % n), d1 = dirOf(v);
    // A straight continuation needs no join: the segments' ends meet.
    if (std::fabs(d0.x * d1.y - d0.y * d1.x) < 1e-12 && d0.x * d1.x + d0.y * d1.y > 0) continue;
    if (join == JOIN_ROUND) {
      add(circle(p, h));
      continue;
    }
    const double cross = d0.x * d1.y - d0.y * d1.x;
    const double s = cross > 0 ? -1 : 1;  // the outer side of the turn
    const Pt n0{-d0.y * s, d0.x * s}, n1{-d1.y * s, d1.x * s};
    const Pt a{p.x + n0.x * h, p.y + n0.y * h}, b{p.x + n1.x * h, p.y + n1.y * h};
    const double dot = n0.x * n1.x + n0.y * n1.y;
    const double cosTurn = -(d0.x * d1.x + d0.y * d1.y);  // cosine of the angle between the segments
    const double sinHalf = std::sqrt(std::max(0.0, (1 - cosTurn) / 2));
    if (join == JOIN_MITER && 1 + dot > 1e-9 && sinHalf > 0 && 1 / sinHalf <= miter) {
      const Pt m{p.x + (n0.x + n1.x) * h / (1 + dot), p.y + (n0.y + n1.y) * h / (1 + dot)};
      add({p, a, m, b});
    } else {
      add({p, a, b});
    }
  }
  if (closed) return;
  for (int end = 0; end < 2; ++end) {
    const Pt p = end ? pts[n - 1] : pts[0];
    Pt d = end ? dirOf(n - 2) : dirOf(0);
    if (!end) d = Pt{-d.x, -d.y};  // outward
    if (cap == ENDCAP_ROUND) {
      add(circle(p, h));
    } else if (cap == ENDCAP_SQUARE) {
      const Pt nn{-d.y * h, d.x * h}, e{d.x * h, d.y * h};
      add({{p.x + nn.x, p.y + nn.y}, {p.x + nn.x + e.x, p.y + nn.y + e.y}, {p.x - nn.x + e.x, p.y - nn.y + e.y},
           {p.x - nn.x, p.y - nn.y}});
    }
  }
}

// A geometric style's dashes along a line: lengths in pixels, drawn and
// skipped in turn (skipped first with LA_STARTGAP).
std::vector<std::vector<Pt>> dashes(const std::vector<Pt>& pts, bool closed, const std::vector<double>& style,
                                    bool startGap) {
  std::vector<Pt> line = pts;
  if (closed && line.size() > 1) line.push_back(line.front());
  std::vector<std::vector<Pt>> out;
  size_t k = 0;
  int64_t turns = 0;
  double left = style[0];
  bool on = !startGap;
  if (on) out.push_back({line.front()});
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    Pt a = line[i];
    const Pt b = line[i + 1];
    double len = std::hypot(b.x - a.x, b.y - a.y);
    while (len > left) {
      const double t = left / len;
      a = Pt{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
      len -= left;
      if (on) out.back().push_back(a);
      if (++turns > 4000000) return out;  // dashes beyond this many are dropped
      on = !on;
      if (on) {
        if (out.size() > 1000000) return out;
        out.push_back({a});
      }
      k = (k + 1) % style.size();
      left = style[k];
    }
    left -= len;
    if (on) out.back().push_back(b);
  }
  return out;
}

// The device width of a geometric pen: the width scaled by the transform's
// area factor (a circle pen under an unequal scale is taken as the circle of
// the same area). 0 for a width or transform that is not a number.
double penWidth(const LINEATTRS* la, XFORMOBJ* pxo, double* scale) {
  double s = 1;
  if (XformRecord* x = pxo ? findXform(pxo) : nullptr) {
    s = std::sqrt(std::fabs(static_cast<double>(x->m.eM11) * x->m.eM22 - static_cast<double>(x->m.eM12) * x->m.eM21));
  }
  *scale = s;
  const double w = static_cast<double>(la->elWidth.e) * s;
  if (!std::isfinite(w) || !std::isfinite(s)) return 0;
  return std::clamp(w, 1.0, 1e6);
}

// The pixels a path operation covers: filled figures, or the stroke.
bool cover(PATHOBJ* ppo, bool fill, bool winding, XFORMOBJ* pxo, const LINEATTRS* la, const RECTL& area,
           Coverage* cov) {
  std::vector<Figure> figs;
  if (!figuresOf(ppo, &figs)) return false;
  if (fill) {
    std::vector<std::vector<Pt>> polys;
    for (const Figure& f : figs) polys.push_back(f.pts);
    scanFill(polys, winding, area, cov);
    return true;
  }
  if (!la) return false;
  if (!(la->fl & LA_GEOMETRIC)) {
    cosmetic(figs, la, area, cov);
    return true;
  }
  double scale = 1;
  const double w = penWidth(la, pxo, &scale);
  if (w <= 0) return false;
  double miter = la->eMiterLimit;
  if (!(miter >= 1)) miter = 1;  // NaN too
  std::vector<double> style;
  double total = 0;
  if (la->pstyle && la->cstyle) {
    for (ULONG i = 0; i < la->cstyle && i < kStyleEntries; ++i) {
      double v = static_cast<double>(la->pstyle[i].e) * scale;
      if (!std::isfinite(v) || v < 0) v = 0;
      style.push_back(v);
      total += v;
    }
  }
  std::vector<std::vector<Pt>> polys;
  for (const Figure& f : figs) {
    if (total >= 1 && f.pts.size() > 1) {
      for (const auto& d : dashes(f.pts, f.closed, style, (la->fl & LA_STARTGAP) != 0))
        wideOutline(d, false, w, la->iJoin, la->iEndCap, miter, polys);
    } else {
      wideOutline(f.pts, f.closed, w, la->iJoin, la->iEndCap, miter, polys);
    }
  }
  scanFill(polys, true, area, cov);
  return true;
}

// Paints covered pixels (cut by the clip) with the brush under the mix's
// foreground ROP.
void paint(const View& dst, const Clip& clip, const Coverage& cov, const Brush& brush, MIX mix) {
  const BYTE rop = mixRop(mix & 0xFF);
  if (rop == 0xAA) return;
  const ULONG dmask = valueMask(dst.bpp);
  ULONG constant = 0;
  const bool flat = constantRop(rop, brush, dmask, &constant);
  std::vector<std::pair<LONG, LONG>> kept;
  for (size_t r = 0; r < cov.rows.size(); ++r) {
    const LONG y = cov.top + static_cast<LONG>(r);
    for (const auto& [a, e] : cov.rows[r]) {
      clip.spans(y, a, e, kept);
      for (const auto& [x0, x1] : kept)
        if (flat) {
          fillSpan(dst, y, x0, x1, constant);
        } else {
          for (LONG x = x0; x < x1; ++x) {
            const ULONG P = usesPattern(rop) ? brush.at(x, y) : 0;
            writePixel(dst, x, y, rop3(rop, P, 0, readPixel(dst, x, y)) & dmask);
          }
        }
    }
  }
}

// The covered pixels, cut by the clip, as a region in bands; its bounds.
std::vector<Band> regionOf(const Clip& clip, const Coverage& cov, RECTL* bounds) {
  std::vector<Band> bands;
  std::vector<std::pair<LONG, LONG>> kept;
  *bounds = RECTL{0, 0, 0, 0};
  bool any = false;
  for (size_t r = 0; r < cov.rows.size(); ++r) {
    const LONG y = cov.top + static_cast<LONG>(r);
    Band b;
    b.top = y;
    b.bottom = y + 1;
    for (const auto& [a, e] : cov.rows[r]) {
      clip.spans(y, a, e, kept);
      for (const auto& [x0, x1] : kept) {
        if (!b.xs.empty() && b.xs.back() >= x0) {
          b.xs.back() = std::max(b.xs.back(), x1);
        } else {
          b.xs.push_back(x0);
          b.xs.push_back(x1);
        }
      }
    }
    if (b.xs.empty()) continue;
    if (!any) {
      *bounds = RECTL{b.xs.front(), y, b.xs.back(), y + 1};
      any = true;
    } else {
      bounds->left = std::min(bounds->left, b.xs.front());
      bounds->right = std::max(bounds->right, b.xs.back());
      bounds->bottom = y + 1;
    }
    if (!bands.empty() && bands.back().bottom == y && bands.back().xs == b.xs)
      bands.back().bottom = y + 1;
    else
      bands.push_back(std::move(b));
  }
  return bands;
}

// One path operation on a surface: painted on a bitmap, or handed to the
// driver's DrvBitBlt as a complex clip of a fresh identity on a device.
BOOL pathOp(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
            const LINEATTRS* la, MIX mix, bool fill, bool winding) {
  if (!pso || !ppo) return FALSE;
  Clip clip;
  if (!clipOf(pco, &clip)) return FALSE;
  const bool device = isDevice(pso);
  View dst;
  if (!device && !viewOf(pso, &dst)) return FALSE;
  if (device) {
    if (pso->sizlBitmap.cx <= 0 || pso->sizlBitmap.cy <= 0) return FALSE;
    dst.cx = pso->sizlBitmap.cx;
    dst.cy = pso->sizlBitmap.cy;
  }
  const BYTE rop = mixRop(mix & 0xFF);
  if (usesPattern(rop) && !pbo) return FALSE;
  Brush brush;
  if (!device && !brushOf(pbo, pptlBrushOrg, dst, &brush)) return FALSE;
  RECTL area = reach(dst, clip, RECTL{0, 0, dst.cx, dst.cy});
  // Rows beyond the path's own bounds hold nothing.
  if (PathRecord* r = findPath(ppo); r && !r->points.empty()) {
    RECTFX b;
    PATHOBJ_vGetBounds(ppo, &b);
    double pad = 1;
    if (la && (la->fl & LA_GEOMETRIC)) {
      double scale = 1;
      pad += penWidth(la, pxo, &scale) * std::max(1.0, static_cast<double>(la->eMiterLimit) > 0 &&
                                                           std::isfinite(la->eMiterLimit)
                                                       ? std::min<double>(la->eMiterLimit, 1e3)
                                                       : 1.0);
    }
    const double top = std::floor(b.yTop / 16.0 - pad), bottom = std::ceil(b.yBottom / 16.0 + pad);
    const double left = std::floor(b.xLeft / 16.0 - pad), right = std::ceil(b.xRight / 16.0 + pad);
    RECTL pb{static_cast<LONG>(std::clamp<double>(left, INT32_MIN, INT32_MAX)),
             static_cast<LONG>(std::clamp<double>(top, INT32_MIN, INT32_MAX)),
             static_cast<LONG>(std::clamp<double>(right, INT32_MIN, INT32_MAX)),
             static_cast<LONG>(std::clamp<double>(bottom, INT32_MIN, INT32_MAX))};
    area = intersect(area, pb);
  }
  Coverage cov;
  if (!cover(ppo, fill, winding, pxo, la, area, &cov)) return FALSE;
  if (!device) {
    paint(dst, clip, cov, brush, mix);
    return TRUE;
  }
  DeviceFacts facts;
  if (!deviceFacts(pso, &facts) || !facts.hooks.bitBlt) return FALSE;
  RECTL bounds;
  std::vector<Band> bands = regionOf(clip, cov, &bounds);
  if (bands.empty()) return TRUE;  // nothing covered: nothing to draw
  CLIPOBJ* region = makeRegionClip(std::move(bands), freshClipUniq());
  if (!region) return FALSE;
  BOOL ok = FALSE;
  {
    DepthGuard guard;
    if (guard.ok)
      ok = facts.hooks.bitBlt(pso, nullptr, nullptr, region, nullptr, &bounds, nullptr, nullptr, pbo, pptlBrushOrg,
                              mixRop4(mix));
  }
  deleteClip(region);
  return ok ? TRUE : FALSE;
}

}  // namespace

ZPLAT_API BOOL WINAPI EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                                ROP4 rop4) {
  if (!psoTrg || !prclTrg) return FALSE;
  rop4 &= 0xFFFF;
  Blit b;
  b.rop4 = rop4;
  if (!viewOf(psoTrg, &b.dst) || !clipOf(pco, &b.clip)) return FALSE;
  const BYTE fg = static_cast<BYTE>(rop4), bg = static_cast<BYTE>(rop4 >> 8);
  const bool needSrc = usesSource(fg) || usesSource(bg);
  if (needSrc && (!psoSrc || !pptlSrc || !viewOf(psoSrc, &b.src))) return FALSE;
  // Without a mask every pixel takes the foreground ROP.
  if (psoMask && fg != bg && !viewOf(psoMask, &b.mask)) return FALSE;
  if ((usesPattern(fg) || usesPattern(bg)) && !pbo) return FALSE;
  if (!brushOf(pbo, pptlBrush, b.dst, &b.brush)) return FALSE;
  const RECTL t = ordered(*prclTrg);
  b.area = reach(b.dst, b.clip, t);
  if (emptyRect(b.area)) return TRUE;
  if (needSrc) {
    b.hasSrc = true;
    b.conv = Converter{b.src.bpp, b.dst.bpp, pxlo};
    mapStraight(b.srcCol, b.area.left, b.area.right, t.left, pptlSrc->x, b.src.cx);
    mapStraight(b.srcRow, b.area.top, b.area.bottom, t.top, pptlSrc->y, b.src.cy);
    b.straight = true;
    b.shift = static_cast<int64_t>(pptlSrc->x) - t.left;
    b.validLeft = static_cast<LONG>(std::clamp<int64_t>(-b.shift, b.area.left, b.area.right));
    b.validRight = static_cast<LONG>(std::clamp<int64_t>(b.src.cx - b.shift, b.validLeft, b.area.right));
  }
  if (psoMask && fg != bg) {
    const POINTL m = pptlMask ? *pptlMask : POINTL{0, 0};
    b.hasMask = true;
    mapStraight(b.maskCol, b.area.left, b.area.right, t.left, m.x, b.mask.cx);
    mapStraight(b.maskRow, b.area.top, b.area.bottom, t.top, m.y, b.mask.cy);
  }
  Snapshot snap;
  detach(b, snap);
  run(b);
  return TRUE;
}

// The mask, when given, is read over the source rectangle: where it is 1 the
// source is copied and where it is 0 the destination stays, which is the
// ROP4 0xAACC in EngBitBlt's byte order.
ZPLAT_API BOOL WINAPI EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                    XLATEOBJ* pxlo, COLORADJUSTMENT* /*pca*/, POINTL* pptlHTOrg, RECTL* prclDest,
                                    RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
  return stretch(psoDest, psoSrc, psoMask, pco, pxlo, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode, nullptr,
                 nullptr, psoMask ? 0xAACC : 0xCCCC);
}

ZPLAT_API BOOL WINAPI EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                       XLATEOBJ* pxlo, COLORADJUSTMENT* /*pca*/, POINTL* pptlHTOrg, RECTL* prclDest,
                                       RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  return stretch(psoDest, psoSrc, psoMask, pco, pxlo, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode, pbo, nullptr,
                 static_cast<ROP4>(rop4 & 0xFFFF));
}

ZPLAT_API BOOL WINAPI EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                                  POINTL* pptlSrc) {
  if (!psoDest || !psoSrc || !prclDest || !pptlSrc) return FALSE;
  if (isDevice(psoSrc)) return FALSE;  // a device's pixels cannot be read
  if (isDevice(psoDest)) {
    DeviceFacts facts;
    if (!deviceFacts(psoDest, &facts) || !facts.hooks.copyBits) return FALSE;
    DepthGuard guard;
    return guard.ok && facts.hooks.copyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc) ? TRUE : FALSE;
  }
  return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
}

ZPLAT_API BOOL WINAPI EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
  View v;
  if (!prcl || !viewOf(pso, &v)) return FALSE;
  const RECTL r = intersect(ordered(*prcl), RECTL{0, 0, v.cx, v.cy});
  const ULONG value = iColor & valueMask(v.bpp);
  for (LONG y = r.top; y < r.bottom; ++y) fillSpan(v, y, r.left, r.right, value);
  return TRUE;
}

ZPLAT_API BOOL WINAPI EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                  MIX mix, FLONG flOptions) {
  return pathOp(pso, ppo, pco, nullptr, pbo, pptlBrushOrg, nullptr, mix, true, (flOptions & FP_WINDINGMODE) != 0);
}

ZPLAT_API BOOL WINAPI EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                    POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  if (!plineattrs) return FALSE;
  return pathOp(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix, false, false);
}

ZPLAT_API BOOL WINAPI EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                           BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                           POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions) {
  if (!plineattrs) return FALSE;
  if (!EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions)) return FALSE;
  return EngStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, mixFill);
}

// ---- Text ---------------------------------------------------------------------------------

namespace {

LONG clampToLong(int64_t v) {
  return static_cast<LONG>(std::clamp<int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// Draws one glyph bitmap at its corner: the bitmap is the mask of a blit in
// the foreground brush, so only its set pixels are drawn, through the clip.
bool drawGlyph(SURFOBJ* pso, CLIPOBJ* pco, const GLYPHBITS* gb, POINTL at, BRUSHOBJ* pbo, POINTL* org, ROP4 rop4) {
  const LONG cx = gb->sizlBitmap.cx, cy = gb->sizlBitmap.cy;
  if (cx <= 0 || cy <= 0) return true;  // nothing to draw
  const LONG stride = static_cast<LONG>((static_cast<int64_t>(cx) + 7) / 8);
  HBITMAP hbm = EngCreateBitmap(SIZEL{cx, cy}, stride, BMF_1BPP, BMF_TOPDOWN,
                                const_cast<BYTE*>(static_cast<const BYTE*>(gb->aj)));
  if (!hbm) return false;
  SURFOBJ* mask = EngLockSurface(reinterpret_cast<HSURF>(hbm));
  bool ok = mask != nullptr;
  if (ok) {
    const int64_t left = static_cast<int64_t>(at.x) + gb->ptlOrigin.x;
    const int64_t top = static_cast<int64_t>(at.y) + gb->ptlOrigin.y;
    RECTL dst{clampToLong(left), clampToLong(top), clampToLong(left + cx), clampToLong(top + cy)};
    POINTL maskOrigin{0, 0};
    ok = EngBitBlt(pso, nullptr, mask, pco, nullptr, &dst, nullptr, &maskOrigin, pbo, org, rop4) == TRUE;
    EngUnlockSurface(mask);
  }
  EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
  return ok;
}

}  // namespace

ZPLAT_API BOOL WINAPI EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                 RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  if (!pso || !pstro || !pfo) return FALSE;
  POINTL zero{0, 0};
  POINTL* org = pptlOrg ? pptlOrg : &zero;
  if (prclOpaque && pboOpaque && prclOpaque->left != prclOpaque->right && prclOpaque->top != prclOpaque->bottom &&
      !EngBitBlt(pso, nullptr, nullptr, pco, nullptr, prclOpaque, nullptr, nullptr, pboOpaque, org, 0xF0F0))
    return FALSE;
  const BYTE fg = mixRop(mix & 0xFF);
  // Where the glyph's bit is 0 the destination stays (0xAA).
  const ROP4 glyphRop = static_cast<ROP4>(0xAA00 | fg);
  const bool vertical = (pstro->flAccel & SO_VERTICAL) && !(pstro->flAccel & SO_HORIZONTAL);
  const int64_t step = (pstro->flAccel & SO_REVERSED) ? -int64_t(pstro->ulCharInc) : int64_t(pstro->ulCharInc);
  STROBJ_vEnumStart(pstro);
  ULONG index = 0;
  POINTL first{0, 0};
  BOOL more = TRUE;
  while (more == TRUE) {
    ULONG count = 0;
    GLYPHPOS* gp = nullptr;
    if (pstro->pgp) {
      count = pstro->cGlyphs;
      gp = pstro->pgp;
      more = FALSE;
    } else {
      more = STROBJ_bEnum(pstro, &count, &gp);
      if (static_cast<ULONG>(more) == DDI_ERROR || (count && !gp)) return FALSE;
    }
    for (ULONG i = 0; i < count; ++i, ++index) {
      if (index == 0) first = gp[i].ptl;
      POINTL at = gp[i].ptl;
      // With a fixed advance only the first position is given.
      if (pstro->ulCharInc) {
        at = first;
        const int64_t d = static_cast<int64_t>(index) * step;
        if (vertical)
          at.y = clampToLong(first.y + d);
        else
          at.x = clampToLong(first.x + d);
      }
      HGLYPH hg = gp[i].hg;
      PVOID data = nullptr;
      if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, &data) != 1 || !data) continue;  // no bitmap: skipped
      const GLYPHBITS* gb = static_cast<GLYPHDATA*>(data)->gdf.pgb;
      if (gb && !drawGlyph(pso, pco, gb, at, pboFore, org, glyphRop)) return FALSE;
    }
  }
  if (prclExtra) {
    for (RECTL* r = prclExtra; r->left != r->right && r->top != r->bottom; ++r)
      if (!EngBitBlt(pso, nullptr, nullptr, pco, nullptr, r, nullptr, nullptr, pboFore, org, mixRop4(mix & 0xFF)))
        return FALSE;
  }
  return TRUE;
}
