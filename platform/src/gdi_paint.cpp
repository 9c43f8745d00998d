// The user interface's drawing objects and device contexts over 32-bit
// surfaces: bitmaps, brushes, pens, fonts, palettes and rectangle regions;
// memory, window and display DCs; clipping; the raster operations and DIBs.
// Lines, shapes, paths and text are in gdi_paint_draw.cpp.
#include <algorithm>
#include <cstring>
#include <map>

#include "paint_record.h"
#include "gdi_paint_internal.h"
#include "ui_internal.h"
#include "zplat/host.h"
#include "zplat/paint_host.h"
#include "zplat/winbase.h"

namespace zplat::paint {

namespace {

std::map<HGDIOBJ, Object>& objects() {
  static std::map<HGDIOBJ, Object> m;
  return m;
}
// The live DCs in handle order. Handles only grow and are never given
// again, so a new DC goes at the back, and most DCs live briefly (a
// paint's), so the one given back is mostly the last: a vector spares the
// tree's node work and rebalancing on each. Each record has storage of its
// own, so a Dc* (the memo below, a caller's within one locked call) stays
// put while other DCs come and go.
struct DcSlot {
  HDC h;
  std::unique_ptr<Dc> d;
};
[[gnu::always_inline]] inline std::vector<DcSlot>& dcs() {
  static std::vector<DcSlot> v;
  return v;
}
std::vector<DcSlot>::iterator findDc(HDC h) {
  auto& v = dcs();
  // A DC given back is most often the newest (a paint's).
  if (!v.empty() && v.back().h == h) return v.end() - 1;
  const auto key = reinterpret_cast<uintptr_t>(h);
  auto it = std::lower_bound(v.begin(), v.end(), key,
                             [](const DcSlot& s, uintptr_t k) { return reinterpret_cast<uintptr_t>(s.h) < k; });
  return it != v.end() && it->h == h ? it : v.end();
}
// Handles of their own ranges, never reused, apart from the window system's
// tokens (icons, window DCs of the draw log).
uintptr_t g_nextObject = 0x20000000;
uintptr_t g_nextDc = 0x30000000;
bool g_paletteDisplay = false;
bool g_themeInstalled = false;
bool g_themeActive = true;

HGDIOBJ g_stock[20] = {};
HGDIOBJ g_defaultBitmap = nullptr;

// The 20 static colours of a palette display.
const COLORREF kStatic[20] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                              0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF,
                              0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

void makeStock() {
  if (g_stock[WHITE_BRUSH]) return;
  auto brush = [](COLORREF c, bool null) {
    Object o;
    o.kind = Kind::Brush;
    o.stock = true;
    o.colour = c;
    o.nullBrush = null;
    return addObject(o);
  };
  auto pen = [](COLORREF c, int style) {
    Object o;
    o.kind = Kind::Pen;
    o.stock = true;
    o.colour = c;
    o.penStyle = style;
    return addObject(o);
  };
  g_stock[WHITE_BRUSH] = brush(0xFFFFFF, false);
  g_stock[LTGRAY_BRUSH] = brush(0xC0C0C0, false);
  g_stock[GRAY_BRUSH] = brush(0x808080, false);
  g_stock[DKGRAY_BRUSH] = brush(0x404040, false);
  g_stock[BLACK_BRUSH] = brush(0, false);
  g_stock[NULL_BRUSH] = brush(0, true);
  g_stock[WHITE_PEN] = pen(0xFFFFFF, PS_SOLID);
  g_stock[BLACK_PEN] = pen(0, PS_SOLID);
  g_stock[NULL_PEN] = pen(0, PS_NULL);
  Object f;
  f.kind = Kind::Font;
  f.stock = true;
  f.font.lfHeight = -11;
  f.font.lfWeight = FW_NORMAL;
  f.font.lfCharSet = DEFAULT_CHARSET;
  const char16_t face[] = u"MS Shell Dlg";
  std::memcpy(f.font.lfFaceName, face, sizeof face);
  g_stock[DEFAULT_GUI_FONT] = addObject(f);
  f.font.lfHeight = 16;
  f.font.lfWeight = FW_BOLD;
  g_stock[SYSTEM_FONT] = addObject(f);
  Object p;
  p.kind = Kind::Palette;
  p.stock = true;
  for (COLORREF c : kStatic) p.entries.push_back({GetRValue(c), GetGValue(c), GetBValue(c), 0});
  g_stock[DEFAULT_PALETTE] = addObject(p);
  Object b;
  b.kind = Kind::Bitmap;
  b.stock = true;
  b.surface = std::make_shared<Surface>();
  g_defaultBitmap = addObject(b);  // the 1 x 1 bitmap of a new memory DC
}

HGDIOBJ stockObject(int i) {
  makeStock();
  return i >= 0 && i < 20 ? g_stock[i] : nullptr;
}

// The records of DCs given back, kept for the next DCs made: a paint takes
// a window DC and gives it back, and reusing a record spares an allocation
// and a free each time. The handles stay new.
constexpr size_t kSpareDcEntries = 16;
[[gnu::always_inline]] inline std::vector<std::unique_ptr<Dc>>& spareDcEntries() {
  static std::vector<std::unique_ptr<Dc>> v;
  return v;
}

// The DC last looked up, as most drawing calls in a row go to one DC. DC
// handles are never given again, so the memo holds until its DC is dropped
// (under the lock, as every look-up is).
HDC g_lastDcHandle = nullptr;
Dc* g_lastDc = nullptr;

void dropDc(std::vector<DcSlot>::iterator it) {
  if (it->h == g_lastDcHandle) g_lastDcHandle = nullptr, g_lastDc = nullptr;
  std::unique_ptr<Dc> d = std::move(it->d);
  dcs().erase(it);
  auto& spare = spareDcEntries();
  if (spare.size() >= kSpareDcEntries) return;
  // What the DC held goes now; the storage of its lists stays for reuse.
  d->windowSurface.reset();
  spare.push_back(std::move(d));
}

// Every field startDc sets: a field added to DcState or Dc must be set
// there too, or a reused record would hand its old value to the next DC.
static_assert(sizeof(DcState) == 96 && sizeof(Dc) == 184, "startDc sets every field of a DC");

// A new DC's state, over the record of one given back (whose fields may
// all have been changed) or a new one. Field by field: the lists keep
// their storage, and no whole state is built to be copied over.
void startDc(Dc& d, DcType type, HWND window, std::shared_ptr<Surface>&& surface) {
  d.type = type;
  d.window = window;
  d.windowSurface = std::move(surface);
  DcState& s = d.st;
  s.bitmap = static_cast<HBITMAP>(g_defaultBitmap);
  s.brush = static_cast<HBRUSH>(g_stock[WHITE_BRUSH]);
  s.pen = static_cast<HPEN>(g_stock[BLACK_PEN]);
  s.font = static_cast<HFONT>(g_stock[DEFAULT_GUI_FONT]);
  s.palette = static_cast<HPALETTE>(g_stock[DEFAULT_PALETTE]);
  s.text = 0;
  s.bk = 0x00FFFFFF;
  s.bkMode = OPAQUE;
  s.rop2 = R2_COPYPEN;
  s.stretchMode = BLACKONWHITE;
  s.current = POINT{};
  s.clipped = false;
  s.clip.clear();
  d.saved.clear();
  d.inPath = false;
  d.pathDone = false;
  d.path.clear();
}

HDC newDc(DcType type, HWND window, std::shared_ptr<Surface>&& surface = nullptr) {
  // The stock objects are made once; the test here spares the call after.
  if (!g_stock[WHITE_BRUSH]) [[unlikely]]
    makeStock();
  auto h = reinterpret_cast<HDC>(g_nextDc);
  g_nextDc += 4;
  auto& spare = spareDcEntries();
  std::unique_ptr<Dc> d;
  if (spare.empty()) {
    d = std::make_unique<Dc>();
  } else {
    d = std::move(spare.back());
    spare.pop_back();
  }
  startDc(*d, type, window, std::move(surface));
  // Handles only grow, so a new DC goes at the back.
  dcs().push_back(DcSlot{h, std::move(d)});
  return h;
}

[[gnu::always_inline]] inline std::map<HWND, std::shared_ptr<Surface>>& windowSurfaces() {
  static std::map<HWND, std::shared_ptr<Surface>> m;
  return m;
}
// The entries of destroyed windows whose surface nobody else held, for the
// next windows made: a sheet's controls come and go, and an entry reused
// spares the allocations of a map node and of a surface. The pixels went to
// the spare buffers.
constexpr size_t kSpareWindowEntries = 64;
[[gnu::always_inline]] inline std::vector<std::map<HWND, std::shared_ptr<Surface>>::node_type>& spareWindowEntries() {
  static std::vector<std::map<HWND, std::shared_ptr<Surface>>::node_type> v;
  return v;
}
Surface& displaySurface() {
  static Surface s;
  return s;
}

// Pixel buffers of destroyed windows by size, for the next window of that
// size: dialogs come and go with the same controls. Bounded in bytes.
constexpr size_t kSpareLimit = size_t{32} << 20;
size_t g_spareBytes = 0;
std::map<size_t, std::vector<Pixels>>& spareBuffers() {
  static std::map<size_t, std::vector<Pixels>> m;
  return m;
}

void keepSpareBuffer(Pixels&& px) {
  const size_t bytes = px.size() * sizeof(uint32_t);
  if (px.empty() || bytes > kSpareLimit - g_spareBytes) return;
  g_spareBytes += bytes;
  spareBuffers()[px.size()].push_back(std::move(px));
}

// A buffer of `n` pixels of colour `fill`, filled once; without `fill`
// its pixels are left as they come (the caller writes every one).
Pixels takeSpareBuffer(size_t n, const uint32_t* fill) {
  auto it = spareBuffers().find(n);
  if (it == spareBuffers().end()) {
    Pixels px(n);
    if (fill) fillPixels(px.data(), n, *fill);
    return px;
  }
  Pixels px = std::move(it->second.back());
  it->second.pop_back();
  if (it->second.empty()) spareBuffers().erase(it);
  g_spareBytes -= n * sizeof(uint32_t);
  if (fill) fillPixels(px.data(), px.size(), *fill);
  return px;
}

void resize(Surface& s, int w, int h, uint32_t fill) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (s.w == w && s.h == h && !s.px.empty()) return;
  Pixels px(static_cast<size_t>(w) * static_cast<size_t>(h));
  fillPixels(px.data(), px.size(), fill);
  for (int y = 0; y < std::min(h, s.h); ++y)
    std::memcpy(px.data() + static_cast<size_t>(y) * w, s.px.data() + static_cast<size_t>(y) * s.w,
                static_cast<size_t>(std::min(w, s.w)) * sizeof(uint32_t));
  s.w = w;
  s.h = h;
  s.px.swap(px);
}

// ---- Regions of disjoint rectangles --------------------------------------------------
bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT meet(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
// Whether `r` and the DC's clip let a drawing reach every pixel of `s`.
bool covers(const Dc& d, const Surface& s, const RECT& r) {
  auto whole = [&](const RECT& c) { return c.left <= 0 && c.top <= 0 && c.right >= s.w && c.bottom >= s.h; };
  return whole(r) && (!d.st.clipped || std::any_of(d.st.clip.begin(), d.st.clip.end(), whole));
}
std::vector<RECT>& clipOf(Dc& d, Surface& s) {
  if (!d.st.clipped) {
    d.st.clipped = true;
    d.st.clip.assign(1, RECT{0, 0, s.w, s.h});
  }
  return d.st.clip;
}
// Where a clip change builds the new clip, under lock(): swapped with the
// DC's, it keeps the old one's storage for the next change, so that clipping
// round each control of a page allocates nothing.
std::vector<RECT>& clipScratch() {
  static auto* v = new std::vector<RECT>;  // never destroyed: DCs may be clipped at exit
  v->clear();
  return *v;
}
int regionKind(const Dc& d) {
  if (!d.st.clipped) return SIMPLEREGION;
  if (d.st.clip.empty()) return NULLREGION;
  return d.st.clip.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// ---- Colours -----------------------------------------------------------------------------
COLORREF nearestOf(const Dc* d, COLORREF c) {
  c &= 0xFFFFFF;
  if (!g_paletteDisplay) return c;
  std::vector<COLORREF> set(std::begin(kStatic), std::end(kStatic));
  if (d) {
    if (Object* p = object(d->st.palette, Kind::Palette))
      for (const PALETTEENTRY& e : p->entries) set.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
  }
  COLORREF best = 0;
  long bestD = -1;
  for (COLORREF s : set) {
    long dr = static_cast<long>(GetRValue(s)) - GetRValue(c), dg = static_cast<long>(GetGValue(s)) - GetGValue(c),
         db = static_cast<long>(GetBValue(s)) - GetBValue(c);
    long dist = dr * dr + dg * dg + db * db;
    if (bestD < 0 || dist < bestD) best = s, bestD = dist;
  }
  return best;
}

// ---- DIBs -----------------------------------------------------------------------------------
uint32_t rd32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Decodes an uncompressed DIB whose rows lie at `bits` (`bitsSize` bytes
// there; SIZE_MAX when the caller vouches for them). `palette` serves
// DIB_PAL_COLORS. False for anything it does not read.
bool decodeDib(const BITMAPINFO* bmi, const void* bits, size_t bitsSize, UINT usage, const Object* palette,
               Surface& out) {
  if (!bmi || !bits) return false;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  if (h.biSize < 40 || h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 32768 || h.biHeight > 32768 ||
      h.biHeight < -32768)
    return false;
  const int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32))) return false;
  const int w = h.biWidth, ht = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  const bool topDown = h.biHeight < 0;
  const uint8_t* table = reinterpret_cast<const uint8_t*>(bmi) + h.biSize;
  uint32_t colours = bpp <= 8 ? (h.biClrUsed && h.biClrUsed < (1u << bpp) ? h.biClrUsed : (1u << bpp)) : 0;
  std::vector<uint32_t> lut(colours);
  for (uint32_t i = 0; i < colours; ++i) {
    if (usage == DIB_PAL_COLORS) {
      uint16_t idx = static_cast<uint16_t>(table[i * 2] | table[i * 2 + 1] << 8);
      if (palette && idx < palette->entries.size()) {
        const PALETTEENTRY& e = palette->entries[idx];
        lut[i] = static_cast<uint32_t>(e.peRed) << 16 | e.peGreen << 8 | e.peBlue;
      }
    } else {
      lut[i] = rd32(table + i * 4) & 0xFFFFFF;
    }
  }
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  if (h.biCompression == BI_BITFIELDS)
    for (int i = 0; i < 3; ++i) masks[i] = rd32(table + i * 4);
  const size_t stride = (static_cast<size_t>(w) * bpp + 31) / 32 * 4;
  if (bitsSize != SIZE_MAX && stride * static_cast<size_t>(ht) > bitsSize) return false;
  out.w = w;
  out.h = ht;
  // Every pixel of every row is written below: no fill first.
  out.px.clear();
  out.px.resize(static_cast<size_t>(w) * ht);
  // Each bit field's shift and largest value, worked out once: a value is
  // its field scaled to 0..255.
  struct Field {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t operator()(uint32_t v) const { return mask ? ((v >> shift) & mask) * 255 / mask : 0; }
  } fields[3];
  for (int i = 0; i < 3; ++i) {
    uint32_t m = masks[i];
    int shift = 0;
    while (m && !(m & 1)) m >>= 1, ++shift;
    fields[i] = Field{m, shift};
  }
  // Indexed pixels through a full table: an index past the colour table
  // is black.
  std::vector<uint32_t> full(bpp <= 8 ? (size_t{1} << bpp) : 0, 0);
  for (uint32_t i = 0; i < colours && i < full.size(); ++i) full[i] = lut[i];
  const auto* base = static_cast<const uint8_t*>(bits);
  for (int y = 0; y < ht; ++y) {
    const uint8_t* src = base + stride * static_cast<size_t>(topDown ? y : ht - 1 - y);
    uint32_t* dst = out.row(y);
    switch (bpp) {
      case 1:
        for (int x = 0; x < w; ++x) dst[x] = full[(src[x / 8] >> (7 - x % 8)) & 1];
        break;
      case 4:
        for (int x = 0; x < w; ++x) dst[x] = full[(src[x / 2] >> (x % 2 ? 0 : 4)) & 15];
        break;
      case 8:
        for (int x = 0; x < w; ++x) dst[x] = full[src[x]];
        break;
      case 16:
        for (int x = 0; x < w; ++x) {
          const uint32_t p = src[x * 2] | src[x * 2 + 1] << 8;
          dst[x] = fields[0](p) << 16 | fields[1](p) << 8 | fields[2](p);
        }
        break;
      case 24:
        for (int x = 0; x < w; ++x) dst[x] = src[x * 3] | src[x * 3 + 1] << 8 | src[x * 3 + 2] << 16;
        break;
      case 32:
        for (int x = 0; x < w; ++x) {
          const uint32_t p = rd32(src + x * 4);
          dst[x] = fields[0](p) << 16 | fields[1](p) << 8 | fields[2](p);
        }
        break;
    }
  }
  return true;
}

// ---- Raster operations ----------------------------------------------------------------------
// Two pixels' colour bits side by side in 64 bits.
constexpr uint64_t kPairMask = 0x00FFFFFF00FFFFFFull;

// to[i] = op(to[i], from[i]) for `n` pixels, four at a time, then two: a
// bitwise operation works on pixels packed side by side as on each alone.
template <class Op>
void pairwise(uint32_t* to, const uint32_t* from, size_t n, Op op) {
  using Quad = uint64_t __attribute__((vector_size(16)));
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Quad a, b;
    std::memcpy(&a, to + i, sizeof a);
    std::memcpy(&b, from + i, sizeof b);
    a = op(a, b);
    std::memcpy(to + i, &a, sizeof a);
  }
  for (; i + 2 <= n; i += 2) {
    uint64_t a, b;
    std::memcpy(&a, to + i, sizeof a);
    std::memcpy(&b, from + i, sizeof b);
    a = op(a, b);
    std::memcpy(to + i, &a, sizeof a);
  }
  for (; i < n; ++i) to[i] = static_cast<uint32_t>(op(uint64_t{to[i]}, uint64_t{from[i]}));
}

uint32_t rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  switch (code) {
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
    case 0xCC: return s;
    case 0xF0: return p;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x55: return ~d & 0xFFFFFF;
    case 0x33: return ~s & 0xFFFFFF;
    case 0xBB: return (~s | d) & 0xFFFFFF;
    case 0xA0: return p & d;
    case 0xFA: return p | d;
    default: break;
  }
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (code >> i & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r & 0xFFFFFF;
}
bool usesSource(uint8_t code) { return ((code >> 2) ^ code) & 0x33; }
bool usesPattern(uint8_t code) { return ((code >> 4) ^ code) & 0x0F; }

// Copies `src` (a w x h picture, or a sampled one) onto the DC through a
// ROP3. `sample(dx, dy, px&)` gives the source pixel for a destination
// pixel offset; false leaves the pixel as it is.
template <class Sample>
bool blit(HDC hdc, RECT dst, DWORD rop, Sample sample) {
  Dc* d = dc(hdc);
  if (!d) return false;
  Surface* s = surfaceOf(*d);
  if (!s) return false;
  const uint8_t code = static_cast<uint8_t>(rop >> 16);
  uint32_t pattern = 0;
  if (usesPattern(code)) {
    bool isNull = false;
    pattern = toPixel(brushColour(d->st.brush, isNull));
    if (isNull) pattern = 0;
  }
  forEachPixel(*d, *s, dst, [&](int x, int y, uint32_t& px) {
    uint32_t src = 0;
    if (!sample(x - dst.left, y - dst.top, src)) return;
    px = rop3(code, pattern, src, px);
  });
  return true;
}

}  // namespace

// ---- Shared internals -----------------------------------------------------------------------
// Made before any drawing: constant-initialized, so no call pays for a
// first-use check.
constinit PaintLock g_paintLock;
PaintLock& lock() { return g_paintLock; }

Object* object(HGDIOBJ h, Kind kind) {
  auto it = objects().find(h);
  return it == objects().end() || it->second.kind != kind ? nullptr : &it->second;
}

Dc* dc(HDC h) {
  if (h && h == g_lastDcHandle) return g_lastDc;
  auto it = findDc(h);
  if (it == dcs().end()) return nullptr;
  g_lastDcHandle = h;
  g_lastDc = it->d.get();
  return g_lastDc;
}

// A window's pixels at their first use: a buffer of a destroyed window of
// the same size, already in memory, spares the page faults of a fresh one.
Surface* made(Surface* s) {
  if (s && s->unmade) {
    const size_t n = static_cast<size_t>(s->w) * static_cast<size_t>(s->h);
    if (s->shared) {
      s->px = takeSpareBuffer(n, nullptr);
      std::memcpy(s->px.data(), s->shared->data(), n * sizeof(uint32_t));
      s->shared.reset();
    } else {
      s->px = takeSpareBuffer(n, &s->fill);
    }
    s->unmade = false;
  }
  return s;
}

// The same for a drawing about to write every pixel: no fill first.
Surface* madeToOverwrite(Surface* s) {
  if (s && s->unmade) {
    s->px = takeSpareBuffer(static_cast<size_t>(s->w) * static_cast<size_t>(s->h), nullptr);
    s->shared.reset();
    s->unmade = false;
  }
  return s;
}

Surface* surfaceOf(Dc& d) { return made(shapeOf(d)); }

Surface* shapeOf(Dc& d) {
  switch (d.type) {
    case DcType::Window: return d.windowSurface && !d.windowSurface->gone ? d.windowSurface.get() : nullptr;
    case DcType::Display: return &displaySurface();
    case DcType::Memory: {
      Object* b = object(d.st.bitmap, Kind::Bitmap);
      return b ? b->surface.get() : nullptr;
    }
  }
  return nullptr;
}

HGDIOBJ addObject(Object o) {
  auto h = reinterpret_cast<HGDIOBJ>(g_nextObject);
  g_nextObject += 4;
  objects()[h] = std::move(o);
  return h;
}

uint32_t toPixel(COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }
COLORREF toColour(uint32_t px) { return (px & 0xFF) << 16 | (px & 0xFF00) | (px >> 16 & 0xFF); }

COLORREF brushColour(HBRUSH b, bool& isNull) {
  isNull = false;
  const auto v = reinterpret_cast<uintptr_t>(b);
  if (v >= 0x7B000 && v <= 0x7B000 + 30 * 4 && v % 4 == 0) return GetSysColor(static_cast<int>((v - 0x7B000) / 4));
  // A COLOR_ index + 1 in place of a brush (the class brush convention).
  if (v >= 1 && v <= 31) return GetSysColor(static_cast<int>(v - 1));
  Object* o = object(b, Kind::Brush);
  if (!o) {
    isNull = true;
    return 0;
  }
  isNull = o->nullBrush;
  return o->colour;
}

uint32_t mix(int rop2, uint32_t pen, uint32_t dst) {
  switch (rop2) {
    case R2_BLACK: return 0;
    case R2_WHITE: return 0xFFFFFF;
    case R2_NOT: return ~dst & 0xFFFFFF;
    case R2_XORPEN: return (pen ^ dst) & 0xFFFFFF;
    default: {
      // The ROP2 as the truth table of pen and destination bits.
      const int code = rop2 - 1;
      if (code < 0 || code > 15) return pen;
      uint32_t r = 0;
      for (int i = 0; i < 4; ++i)
        if (code >> i & 1) r |= ((i & 2) ? pen : ~pen) & ((i & 1) ? dst : ~dst);
      return r & 0xFFFFFF;
    }
  }
}

void fillRectPixels(Dc& d, Surface& s, const RECT& r, uint32_t px) {
  // Every row is stores alone: a copy of the row above reads the pixels back
  // and costs a call, more than the stores it saves.
  auto cut = [&](const RECT& c) {
    const LONG left = std::max<LONG>(std::max(c.left, r.left), 0), top = std::max<LONG>(std::max(c.top, r.top), 0);
    const LONG right = std::min<LONG>(std::min(c.right, r.right), s.w);
    const LONG bottom = std::min<LONG>(std::min(c.bottom, r.bottom), s.h);
    if (left >= right || top >= bottom) return;
    const size_t width = static_cast<size_t>(right - left), stride = static_cast<size_t>(s.w);
    uint32_t* p = s.row(top) + left;
    // An upright line (a face's edge, an outline's side) is one store a row,
    // walked down its column.
    if (width == 1) {
      for (LONG y = top; y < bottom; ++y, p += stride) *p = px;
      return;
    }
    for (LONG y = top; y < bottom; ++y, p += stride) {
      // A narrow span (an edge) is a few plain stores.
      if (width <= 8) std::fill(p, p + width, px);
      else fillPixels(p, width, px);
    }
  };
  if (!d.st.clipped) {
    cut(RECT{0, 0, s.w, s.h});
    return;
  }
  for (const RECT& c : d.st.clip) cut(c);
}

void fillSurfaceRect(Dc& d, Surface& s, const RECT& r, uint32_t px) {
  auto whole = [&](const RECT& c) { return c.left <= 0 && c.top <= 0 && c.right >= s.w && c.bottom >= s.h; };
  // A window's pixels not made yet, all covered: they stand for the new
  // colour in place of being made and filled twice.
  if (s.unmade && whole(r) &&
      (!d.st.clipped || std::any_of(d.st.clip.begin(), d.st.clip.end(), whole))) {
    s.fill = px;
    s.shared.reset();
    return;
  }
  fillRectPixels(d, *made(&s), r, px);
}

bool inClip(const Dc& d, const Surface& s, int x, int y) {
  if (x < 0 || y < 0 || x >= s.w || y >= s.h) return false;
  if (!d.st.clipped) return true;
  for (const RECT& c : d.st.clip)
    if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) return true;
  return false;
}

// Every field makeWindowDc sets on a kept surface: a field added to
// Surface must be set there too.
static_assert(sizeof(Surface) == 64, "makeWindowDc sets every field of a kept surface");

HDC makeWindowDc(HWND window, int width, int height) {
  PaintGuard lk(lock());
  auto& surfaces = windowSurfaces();
  auto at = surfaces.lower_bound(window);
  if (at == surfaces.end() || at->first != window) {
    // Most paints draw nothing (a dialog's or a frame's default paint): the
    // pixels are made when something draws or looks at them.
    const int w = std::max(width, 1), h = std::max(height, 1);
    const uint32_t face = toPixel(GetSysColor(COLOR_BTNFACE));
    auto& spare = spareWindowEntries();
    if (spare.empty()) {
      at = surfaces.emplace_hint(at, window, std::make_shared<Surface>(w, h, face));
    } else {
      auto entry = std::move(spare.back());
      spare.pop_back();
      entry.key() = window;
      // The kept surface is set as a new one in place. Its pixels went to
      // the spare buffers when its window did; a buffer they did not take
      // is let go here, as a new surface has none.
      Surface& s = *entry.mapped();
      s.w = w;
      s.h = h;
      if (s.px.capacity()) Pixels().swap(s.px);
      s.unmade = true;
      s.fill = face;
      s.gone = false;
      s.shared.reset();
      at = surfaces.insert(at, std::move(entry));
    }
    return newDc(DcType::Window, window, std::shared_ptr<Surface>(at->second));
  }
  auto& slot = at->second;
  if (const uint32_t face = toPixel(GetSysColor(COLOR_BTNFACE));
             slot->unmade && (slot->fill == face || (slot->w == std::max(width, 1) && slot->h == std::max(height, 1)))) {
    slot->w = std::max(width, 1);
    slot->h = std::max(height, 1);
  } else {
    // Pixels of another colour keep their place; the new part is the face.
    resize(*made(slot.get()), width, height, face);
  }
  return newDc(DcType::Window, window, std::shared_ptr<Surface>(slot));
}

bool releaseWindowDc(HDC h) {
  PaintGuard lk(lock());
  auto it = findDc(h);
  if (it == dcs().end() || it->d->type != DcType::Window) return false;
  dropDc(it);
  return true;
}

namespace {
// Resource bitmaps already decoded, newest first. Each is kept with a copy of
// the packed DIB it came from and serves a later load only while the bytes
// at that place are still those: a library freed and another mapped there,
// a file read anew or bytes written in place decode afresh. A cold sheet
// loads the same library image again; its bitmap is often only selected
// and never read (its masks are kept by the driver), so a load shares the
// kept pixels and copies them at its first drawing or look at them.
struct KeptDib {
  const uint8_t* at;
  std::vector<uint8_t> bytes;
  int w;
  int h;
  std::shared_ptr<const Pixels> pixels;
};
constexpr size_t kKeptDibs = 32;
constexpr size_t kKeptDibBytes = size_t{1} << 20;  // larger DIBs are not kept
constexpr size_t kKeptBytes = size_t{8} << 20;     // bytes and pixels of all kept
size_t g_keptBytes = 0;

size_t keptSize(const KeptDib& k) { return k.bytes.size() + k.pixels->size() * sizeof(uint32_t); }

std::vector<KeptDib>& keptDibs() {
  static std::vector<KeptDib> v;
  return v;
}

// A bitmap surface standing for the kept pixels until it is first used.
void shareKept(const KeptDib& k, Surface& out) {
  out.w = k.w;
  out.h = k.h;
  out.px = Pixels();
  out.unmade = true;
  out.shared = k.pixels;
}

// The decoded pixels kept for the DIB at `p`, shared into `out`; false when
// none are kept for these bytes. Under the lock.
bool fromKept(const uint8_t* p, size_t size, Surface& out) {
  auto& kept = keptDibs();
  for (size_t i = 0; i < kept.size(); ++i) {
    KeptDib& k = kept[i];
    if (k.at != p || k.bytes.size() != size) continue;
    if (std::memcmp(k.bytes.data(), p, size) != 0) {
      g_keptBytes -= keptSize(k);
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
      return false;
    }
    shareKept(k, out);
    if (i) std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i), kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return true;
  }
  return false;
}

// Keeps the decode of the DIB at `p` and leaves `decoded` sharing it (its
// pixels move into the kept entry). Under the lock.
void keep(const uint8_t* p, size_t size, Surface& decoded) {
  const size_t bytes = size + decoded.px.size() * sizeof(uint32_t);
  if (size > kKeptDibBytes || bytes > kKeptBytes) return;
  auto& kept = keptDibs();
  // The oldest go first, until both the count and the bytes fit.
  while (!kept.empty() && (kept.size() >= kKeptDibs || g_keptBytes + bytes > kKeptBytes)) {
    g_keptBytes -= keptSize(kept.back());
    kept.pop_back();
  }
  KeptDib k{p, std::vector<uint8_t>(p, p + size), decoded.w, decoded.h,
            std::make_shared<const Pixels>(std::move(decoded.px))};
  shareKept(k, decoded);
  kept.insert(kept.begin(), std::move(k));
  g_keptBytes += bytes;
}
}  // namespace

HBITMAP bitmapFromPackedDib(const void* dib, size_t size) {
  if (!dib || size < 40) return nullptr;
  const auto* p = static_cast<const uint8_t*>(dib);
  {
    PaintGuard lk(lock());
    auto s = std::make_shared<Surface>();
    if (fromKept(p, size, *s)) {
      Object o;
      o.kind = Kind::Bitmap;
      o.surface = std::move(s);
      return static_cast<HBITMAP>(addObject(std::move(o)));
    }
  }
  BITMAPINFOHEADER h;
  std::memcpy(&h, p, sizeof h);
  if (h.biSize < 40 || h.biSize > size) return nullptr;
  size_t table = 0;
  if (h.biBitCount <= 8) table = 4 * static_cast<size_t>(h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount));
  if (h.biCompression == BI_BITFIELDS && h.biSize == 40) table = 12;
  if (h.biSize + table > size) return nullptr;
  auto s = std::make_shared<Surface>();
  if (!decodeDib(reinterpret_cast<const BITMAPINFO*>(p), p + h.biSize + table, size - h.biSize - table, DIB_RGB_COLORS,
                 nullptr, *s))
    return nullptr;
  PaintGuard lk(lock());
  keep(p, size, *s);
  Object o;
  o.kind = Kind::Bitmap;
  o.surface = std::move(s);
  return static_cast<HBITMAP>(addObject(std::move(o)));
}

// ---- Host side ----------------------------------------------------------------------------------
void setPaletteDisplay(bool on) {
  PaintGuard lk(lock());
  g_paletteDisplay = on;
}
bool paletteDisplay() { return g_paletteDisplay; }
void installTheme(bool installed, bool active) {
  PaintGuard lk(lock());
  g_themeInstalled = installed;
  g_themeActive = active;
}
bool themeInstalled() { return g_themeInstalled; }
bool themeActive() { return g_themeActive; }

namespace {
bool imageOf(const Surface* s, Image* out) {
  if (!s || !out) return false;
  out->width = s->w;
  out->height = s->h;
  out->pixels.assign(s->px.begin(), s->px.end());
  return true;
}
}  // namespace

bool bitmapImage(HBITMAP bitmap, Image* out) {
  PaintGuard lk(lock());
  Object* b = object(bitmap, Kind::Bitmap);
  return imageOf(b ? made(b->surface.get()) : nullptr, out);
}

bool dcImage(HDC hdc, Image* out) {
  PaintGuard lk(lock());
  Dc* d = dc(hdc);
  return imageOf(d ? surfaceOf(*d) : nullptr, out);
}

bool windowImage(HWND window, Image* out) {
  PaintGuard lk(lock());
  auto it = windowSurfaces().find(window);
  return imageOf(it == windowSurfaces().end() ? nullptr : made(it->second.get()), out);
}

void forgetWindows(const HWND* windows, size_t count) {
  PaintGuard lk(lock());
  auto& surfaces = windowSurfaces();
  for (size_t i = 0; i < count; ++i) {
    auto it = surfaces.find(windows[i]);
    if (it == surfaces.end()) continue;
    it->second->gone = true;
    if (it->second.use_count() == 1) {
      if (!it->second->unmade) keepSpareBuffer(std::move(it->second->px));
      // Nobody else holds the surface: its entry serves the next window made.
      if (auto& spare = spareWindowEntries(); spare.size() < kSpareWindowEntries) {
        spare.push_back(surfaces.extract(it));
        continue;
      }
    }
    surfaces.erase(it);
  }
}

void forgetWindow(HWND window) { forgetWindows(&window, 1); }

size_t liveObjects() {
  PaintGuard lk(lock());
  size_t n = 0;
  for (auto& [h, o] : objects()) n += o.stock ? 0 : 1;
  return n;
}

size_t liveDcs() {
  PaintGuard lk(lock());
  size_t n = 0;
  for (const DcSlot& slot : dcs()) n += slot.d->type == DcType::Window ? 0 : 1;
  return n;
}

RECT inkBounds(const Image& image, uint32_t background) {
  RECT r{image.width, image.height, 0, 0};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.at(x, y) != background) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
  if (r.right <= r.left) r = RECT{0, 0, 0, 0};
  return r;
}

HDC makeDisplayDc() {
  PaintGuard lk(lock());
  return newDc(DcType::Display, nullptr);
}

bool deletePaintDc(HDC hdc) {
  PaintGuard lk(lock());
  auto it = findDc(hdc);
  if (it == dcs().end() || it->d->type == DcType::Window) return false;
  if (Object* b = object(it->d->st.bitmap, Kind::Bitmap)) b->selectedIn = nullptr;
  dropDc(it);
  return true;
}

}  // namespace zplat::paint

namespace zplat::uisys {
// The window a DC given by GetDC or BeginPaint draws on; null for any other
// DC and once it is given back.
HWND windowOfDc(HDC h) {
  zplat::paint::PaintGuard lk(zplat::paint::lock());
  const zplat::paint::Dc* d = zplat::paint::dc(h);
  return d && d->type == zplat::paint::DcType::Window ? d->window : nullptr;
}
}  // namespace zplat::uisys

using namespace zplat::paint;
using Guard = PaintGuard;

namespace {
template <class T>
T fail(T value, DWORD error = ERROR_INVALID_HANDLE) {
  SetLastError(error);
  return value;
}
bool allocFails() { return zplat::faults::hit("alloc"); }
// A bitmap of black pixels. A later made one (`later`) has no buffer until
// something draws on it or reads it: a scratch bitmap often goes unused, or
// is covered whole by its first copy.
HBITMAP newBitmap(int w, int h, bool later = false) {
  if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > (int64_t{1} << 26)) return fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER);
  if (allocFails()) return fail<HBITMAP>(nullptr, ERROR_NOT_ENOUGH_MEMORY);
  Object o;
  o.kind = Kind::Bitmap;
  if (later) {
    o.surface = std::make_shared<Surface>(w, h, 0u);
  } else {
    o.surface = std::make_shared<Surface>();
    o.surface->w = w;
    o.surface->h = h;
    o.surface->px.assign(static_cast<size_t>(w) * h, 0);
  }
  return static_cast<HBITMAP>(addObject(std::move(o)));
}
}  // namespace

extern "C" {

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  Guard g(lock());
  if (hdc && !dc(hdc)) return fail<HBITMAP>(nullptr);
  return newBitmap(cx, cy, true);
}

HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
  Guard g(lock());
  if (nPlanes == 0 || nBitCount == 0) return fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER);
  HBITMAP h = newBitmap(nWidth, nHeight);
  if (!h || !lpBits) return h;
  Surface& s = *object(h, Kind::Bitmap)->surface;
  const auto* p = static_cast<const uint8_t*>(lpBits);
  const size_t stride = (static_cast<size_t>(nWidth) * nBitCount + 15) / 16 * 2;
  for (int y = 0; y < nHeight; ++y) {
    const uint8_t* r = p + stride * y;
    for (int x = 0; x < nWidth; ++x) {
      uint32_t v = 0;
      if (nBitCount == 1) v = (r[x / 8] >> (7 - x % 8) & 1) ? 0xFFFFFF : 0;
      else if (nBitCount == 8) v = r[x] * 0x010101u;
      else if (nBitCount == 24) v = r[x * 3] | r[x * 3 + 1] << 8 | r[x * 3 + 2] << 16;
      else if (nBitCount == 32) v = (r[x * 4] | r[x * 4 + 1] << 8 | r[x * 4 + 2] << 16);
      s.row(y)[x] = v;
    }
  }
  return h;
}

HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                              const BITMAPINFO* pbmi, UINT iUsage) {
  Guard g(lock());
  if (!pbmih) return fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER);
  Dc* d = hdc ? dc(hdc) : nullptr;
  const int h = pbmih->biHeight < 0 ? -pbmih->biHeight : pbmih->biHeight;
  HBITMAP bmp = newBitmap(pbmih->biWidth, h);
  if (!bmp || !(flInit & CBM_INIT)) return bmp;
  Surface s;
  if (!decodeDib(pbmi, pjBits, SIZE_MAX, iUsage, d ? object(d->st.palette, Kind::Palette) : nullptr, s)) {
    objects().erase(bmp);
    return fail<HBITMAP>(nullptr, ERROR_INVALID_PARAMETER);
  }
  Surface& t = *object(bmp, Kind::Bitmap)->surface;
  for (int y = 0; y < std::min(s.h, t.h); ++y)
    for (int x = 0; x < std::min(s.w, t.w); ++x) t.row(y)[x] = s.row(y)[x];
  return bmp;
}


HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return fail<HBRUSH>(nullptr, ERROR_INVALID_PARAMETER);
  Guard g(lock());
  if (allocFails()) return fail<HBRUSH>(nullptr, ERROR_NOT_ENOUGH_MEMORY);
  Object o;
  o.kind = Kind::Brush;
  o.colour = lb->lbColor & 0xFFFFFF;
  o.nullBrush = lb->lbStyle == BS_NULL;
  return static_cast<HBRUSH>(addObject(o));
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  const LOGBRUSH solid{BS_SOLID, color, 0};
  return CreateBrushIndirect(&solid);
}

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
  Guard g(lock());
  if (allocFails()) return fail<HPEN>(nullptr, ERROR_NOT_ENOUGH_MEMORY);
  Object o;
  o.kind = Kind::Pen;
  o.penStyle = iStyle;
  o.penWidth = std::max(cWidth, 1);
  o.colour = color & 0xFFFFFF;
  return static_cast<HPEN>(addObject(o));
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
  if (!lplf) return fail<HFONT>(nullptr, ERROR_INVALID_PARAMETER);
  Guard g(lock());
  if (allocFails()) return fail<HFONT>(nullptr, ERROR_NOT_ENOUGH_MEMORY);
  Object o;
  o.kind = Kind::Font;
  o.font = *lplf;
  return static_cast<HFONT>(addObject(o));
}

HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal) {
  if (!plpal || plpal->palVersion != 0x300 || plpal->palNumEntries == 0)
    return fail<HPALETTE>(nullptr, ERROR_INVALID_PARAMETER);
  Guard g(lock());
  if (allocFails()) return fail<HPALETTE>(nullptr, ERROR_NOT_ENOUGH_MEMORY);
  Object o;
  o.kind = Kind::Palette;
  o.entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
  return static_cast<HPALETTE>(addObject(o));
}

UINT WINAPI SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, const PALETTEENTRY* pe) {
  Guard g(lock());
  Object* p = object(hpal, Kind::Palette);
  if (!p || !pe || p->stock) return fail<UINT>(0);
  UINT n = 0;
  for (; n < cEntries && iStart + n < p->entries.size(); ++n) p->entries[iStart + n] = pe[n];
  return n;
}

UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pe) {
  Guard g(lock());
  Object* p = object(hpal, Kind::Palette);
  if (!p) return fail<UINT>(0);
  if (!pe) return static_cast<UINT>(p->entries.size());
  UINT n = 0;
  for (; n < cEntries && iStart + n < p->entries.size(); ++n) pe[n] = p->entries[iStart + n];
  return n;
}

HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2) {
  Guard g(lock());
  if (allocFails()) return fail<HRGN>(nullptr, ERROR_NOT_ENOUGH_MEMORY);
  Object o;
  o.kind = Kind::Region;
  o.rect = RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  return static_cast<HRGN>(addObject(o));
}

HGDIOBJ WINAPI GetStockObject(int i) {
  Guard g(lock());
  return stockObject(i);
}

int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv) {
  Guard g(lock());
  auto it = objects().find(h);
  if (it == objects().end()) return fail(0);
  Object& o = it->second;
  auto put = [&](const void* v, int size) {
    if (!pv) return size;
    if (c < size) return fail(0, ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(pv, v, static_cast<size_t>(size));
    return size;
  };
  switch (o.kind) {
    case Kind::Bitmap: {
      BITMAP b{0, o.surface->w, o.surface->h, o.surface->w * 4, 1, 32, nullptr};
      return put(&b, sizeof b);
    }
    case Kind::Font: return put(&o.font, sizeof o.font);
    case Kind::Pen: {
      LOGPEN p{static_cast<UINT>(o.penStyle), POINT{o.penWidth, 0}, o.colour};
      return put(&p, sizeof p);
    }
    case Kind::Brush: {
      LOGBRUSH b{o.nullBrush ? static_cast<UINT>(BS_NULL) : static_cast<UINT>(BS_SOLID), o.colour, 0};
      return put(&b, sizeof b);
    }
    case Kind::Palette: {
      WORD n = static_cast<WORD>(o.entries.size());
      return put(&n, sizeof n);
    }
    case Kind::Region: return fail(0, ERROR_INVALID_PARAMETER);
  }
  return 0;
}

DWORD WINAPI GetObjectType(HGDIOBJ h) {
  Guard g(lock());
  if (Dc* d = dc(static_cast<HDC>(h))) return d->type == DcType::Memory ? OBJ_MEMDC : OBJ_DC;
  auto it = objects().find(h);
  if (it == objects().end()) return 0;
  switch (it->second.kind) {
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Pen: return OBJ_PEN;
    case Kind::Font: return OBJ_FONT;
    case Kind::Palette: return OBJ_PAL;
    case Kind::Region: return OBJ_REGION;
  }
  return 0;
}

// Brushes, pens, fonts, bitmaps, palettes and regions. A stock object
// answers TRUE and stays; an object still selected into a DC stays and
// answers FALSE (ours: Windows leaves that case undefined); the system
// colour brushes are the system's (FALSE, doc).
BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  Guard g(lock());
  auto it = objects().find(ho);
  if (it == objects().end()) return FALSE;
  if (it->second.stock) return TRUE;
  if (it->second.kind == Kind::Bitmap && it->second.selectedIn) return FALSE;
  for (const DcSlot& slot : dcs()) {
    const DcState& s = slot.d->st;
    if (s.brush == ho || s.pen == ho || s.font == ho || s.palette == ho) return FALSE;
  }
  objects().erase(it);
  forgetBitmapId(ho);
  return TRUE;
}

HDC WINAPI CreateCompatibleDC(HDC hdc) {
  Guard g(lock());
  if (hdc && !dc(hdc)) return fail<HDC>(nullptr);
  if (allocFails()) return fail<HDC>(nullptr, ERROR_NOT_ENOUGH_MEMORY);
  return newDc(DcType::Memory, nullptr);
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  Guard g(lock());
  Dc* d = dc(hdc);
  if (!d) return fail<HGDIOBJ>(nullptr);
  if (reinterpret_cast<uintptr_t>(h) >= 0x7B000 && reinterpret_cast<uintptr_t>(h) <= 0x7B000 + 30 * 4) {
    HGDIOBJ old = d->st.brush;
    d->st.brush = static_cast<HBRUSH>(h);
    return old;
  }
  auto it = objects().find(h);
  if (it == objects().end()) return fail<HGDIOBJ>(nullptr);
  Object& o = it->second;
  switch (o.kind) {
    case Kind::Bitmap: {
      if (d->type != DcType::Memory) return fail<HGDIOBJ>(nullptr, ERROR_INVALID_PARAMETER);
      if (o.selectedIn && o.selectedIn != hdc && !o.stock) return fail<HGDIOBJ>(nullptr, ERROR_INVALID_PARAMETER);
      HGDIOBJ old = d->st.bitmap;
      if (Object* ob = object(old, Kind::Bitmap)) ob->selectedIn = nullptr;
      if (!o.stock) o.selectedIn = hdc;
      d->st.bitmap = static_cast<HBITMAP>(h);
      d->st.clipped = false;  // a new surface: the clip starts whole
      d->st.clip.clear();
      if (drawingItem()) noteBitmapSelected(nullptr, h);
      return old;
    }
    case Kind::Brush: {
      HGDIOBJ old = d->st.brush;
      d->st.brush = static_cast<HBRUSH>(h);
      return old;
    }
    case Kind::Pen: {
      HGDIOBJ old = d->st.pen;
      d->st.pen = static_cast<HPEN>(h);
      return old;
    }
    case Kind::Font: {
      HGDIOBJ old = d->st.font;
      d->st.font = static_cast<HFONT>(h);
      return old;
    }
    case Kind::Region:
      SelectClipRgn(hdc, static_cast<HRGN>(h));
      return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(SIMPLEREGION));
    case Kind::Palette: return fail<HGDIOBJ>(nullptr, ERROR_INVALID_PARAMETER);
  }
  return nullptr;
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
  Guard g(lock());
  Dc* d = dc(hdc);
  if (!d) return fail<HGDIOBJ>(nullptr);
  switch (type) {
    case OBJ_BITMAP: return d->st.bitmap;
    case OBJ_BRUSH: return d->st.brush;
    case OBJ_PEN: return d->st.pen;
    case OBJ_FONT: return d->st.font;
    case OBJ_PAL: return d->st.palette;
    default: return fail<HGDIOBJ>(nullptr, ERROR_INVALID_PARAMETER);
  }
}

int WINAPI SaveDC(HDC hdc) {
  Guard g(lock());
  Dc* d = dc(hdc);
  if (!d) return fail(0);
  d->saved.push_back(d->st);
  return static_cast<int>(d->saved.size());
}

BOOL WINAPI RestoreDC(HDC hdc, int n) {
  Guard g(lock());
  Dc* d = dc(hdc);
  if (!d) return fail(FALSE);
  const int depth = static_cast<int>(d->saved.size());
  const int level = n < 0 ? depth + n + 1 : n;
  if (level < 1 || level > depth) return fail(FALSE, ERROR_INVALID_PARAMETER);
  DcState s = d->saved[static_cast<size_t>(level - 1)];
  d->saved.resize(static_cast<size_t>(level - 1));
  if (s.bitmap != d->st.bitmap) {
    if (Object* ob = object(d->st.bitmap, Kind::Bitmap)) ob->selectedIn = nullptr;
    if (Object* nb = object(s.bitmap, Kind::Bitmap); nb && !nb->stock) nb->selectedIn = hdc;
  }
  d->st = std::move(s);
  return TRUE;
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
  Guard g(lock());
  Dc* d = dc(hdc);
  if (!d) return 0;
  Surface* s = shapeOf(*d);
  switch (index) {
    case HORZRES: return s ? s->w : 0;
    case VERTRES: return s ? s->h : 0;
    case BITSPIXEL: return g_paletteDisplay ? 8 : 32;
    case PLANES: return 1;
    case NUMCOLORS: return g_paletteDisplay ? 20 : -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case RASTERCAPS: return g_paletteDisplay ? RC_PALETTE : 0;
    case SIZEPALETTE: return g_paletteDisplay ? 256 : 0;
    default: return 0;
  }
}

#define ZPLAT_DC_FIELD(Set, Get, Type, field, bad)   \
  Type WINAPI Set(HDC hdc, Type v) {                 \
    Guard g(lock());                                 \
    Dc* d = dc(hdc);                                 \
    if (!d) return fail<Type>(bad);                  \
    Type old = d->st.field;                          \
    d->st.field = v;                                 \
    return old;                                      \
  }                                                  \
  Type WINAPI Get(HDC hdc) {                         \
    Guard g(lock());                                 \
    Dc* d = dc(hdc);                                 \
    return d ? d->st.field : fail<Type>(bad);        \
  }
ZPLAT_DC_FIELD(SetTextColor, GetTextColor, COLORREF, text, CLR_INVALID)
ZPLAT_DC_FIELD(SetBkColor, GetBkColor, COLORREF, bk, CLR_INVALID)
ZPLAT_DC_FIELD(SetBkMode, GetBkMode, int, bkMode, 0)
#undef ZPLAT_DC_FIELD

int WINAPI SetROP2(HDC hdc, int rop2) {
  Guard g(lock());
  Dc* d = dc(hdc);
  if (!d || rop2 < 1 || rop2 > 16) return fail(0, ERROR_INVALID_PARAMETER);
  int old = d->st.rop2;
  d->st.rop2 = rop2;
  return old;
}

int WINAPI SetStretchBltMode(HDC hdc, int mode) {
  Guard g(lock());
  Dc* d = dc(hdc);
  if (!d || mode < 1 || mode > 4) return fail(0, ERROR_INVALID_PARAMETER);
  int old = d->st.stretchMode;
  d->st.stretchMode = mode;
  return old;
}

HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL) {
  Guard g(lock());
  Dc* d = dc(hdc);
  if (!d || !object(hPal, Kind::Palette)) return fail<HPALETTE>(nullptr);
  HPALETTE old = d->st.palette;
  d->st.palette = hPal;
  return old;
}

UINT WINAPI RealizePalette(HDC hdc) {
  Guard g(lock());
  Dc* d = dc(hdc);
  if (!d) return fail<UINT>(0xFFFFFFFF);
  Object* p = object(d->st.palette, Kind::Palette);
  return g_paletteDisplay && p ? static_cast<UINT>(p->entries.size()) : 0;
}

COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color) {
  Guard g(lock());
  Dc* d = dc(hdc);
  if (!d) return fail<COLORREF>(CLR_INVALID);
  return nearestOf(d, color);
}

// ---- Clipping -----------------------------------------------------------------------------------
int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  Guard g(lock());
  Dc* d = dc(hdc);
  Surface* s = d ? shapeOf(*d) : nullptr;
  if (!s) return fail(ERROR);
  const RECT cut{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  std::vector<RECT>& out = clipScratch();
  for (const RECT& r : clipOf(*d, *s)) {
    RECT m = meet(r, cut);
    if (empty(m)) {
      out.push_back(r);
      continue;
    }
    // What is left of r: a band above, one below, and the sides between.
    if (r.top < m.top) out.push_back(RECT{r.left, r.top, r.right, m.top});
    if (m.bottom < r.bottom) out.push_back(RECT{r.left, m.bottom, r.right, r.bottom});
    if (r.left < m.left) out.push_back(RECT{r.left, m.top, m.left, m.bottom});
    if (m.right < r.right) out.push_back(RECT{m.right, m.top, r.right, m.bottom});
  }
  d->st.clip.swap(out);
  return regionKind(*d);
}

int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  Guard g(lock());
  Dc* d = dc(hdc);
  Surface* s = d ? shapeOf(*d) : nullptr;
  if (!s) return fail(ERROR);
  const RECT cut{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  std::vector<RECT>& out = clipScratch();
  for (const RECT& r : clipOf(*d, *s)) {
    RECT m = meet(r, cut);
    if (!empty(m)) out.push_back(m);
  }
  d->st.clip.swap(out);
  return regionKind(*d);
}

int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) {
  Guard g(lock());
  Dc* d = dc(hdc);
  if (!d) return fail(ERROR);
  d->st.clipped = false;
  d->st.clip.clear();
  if (!hrgn) return SIMPLEREGION;
  Object* r = object(hrgn, Kind::Region);
  if (!r) return fail(ERROR);
  return IntersectClipRect(hdc, r->rect.left, r->rect.top, r->rect.right, r->rect.bottom);
}

int WINAPI GetClipBox(HDC hdc, LPRECT lprect) {
  Guard g(lock());
  Dc* d = dc(hdc);
  Surface* s = d ? shapeOf(*d) : nullptr;
  if (!s || !lprect) return fail(ERROR);
  if (!d->st.clipped) {
    *lprect = RECT{0, 0, s->w, s->h};
    return SIMPLEREGION;
  }
  RECT b{0, 0, 0, 0};
  bool any = false;
  for (const RECT& r : d->st.clip) {
    if (empty(r)) continue;
    b = any ? RECT{std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right),
                   std::max(b.bottom, r.bottom)}
            : r;
    any = true;
  }
  *lprect = b;
  return regionKind(*d);
}

// ---- Raster operations -------------------------------------------------------------------------
BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  Guard g(lock());
  const uint8_t code = static_cast<uint8_t>(rop >> 16);
  if (!dc(hdc)) return fail(FALSE);
  if (const Dc* target = dc(hdc); target->type == DcType::Window) noteBlit(target->window, RECT{x, y, x + cx, y + cy});
  if (!usesSource(code)) return blit(hdc, RECT{x, y, x + cx, y + cy}, rop, [](int, int, uint32_t&) { return true; });
  Dc* sd = dc(hdcSrc);
  Dc* dd = dc(hdc);
  Surface* ds = shapeOf(*dd);
  if (Surface* shape = sd ? shapeOf(*sd) : nullptr; code == 0xCC && ds && ds->unmade && shape && shape != ds &&
                                                   covers(*dd, *ds, RECT{x, y, x + cx, y + cy}) &&
                                                   covers(*dd, *ds, RECT{x - x1, y - y1, x - x1 + shape->w, y - y1 + shape->h})) {
    // A copy over every pixel of a target not made yet: a source not made
    // either stands for its colour, else the target's buffer is made for
    // the copy without a fill first.
    if (shape->unmade && !shape->shared) {
      ds->fill = shape->fill;
      ds->shared.reset();
      return TRUE;
    }
    madeToOverwrite(ds);
  }
  Surface* ss = sd ? surfaceOf(*sd) : nullptr;
  if (!ss) return fail(FALSE);
  ds = made(ds);
  if (ds && ds != ss && !usesPattern(code)) {
    // Source and target only: whole spans at a time, a copy by memcpy and
    // the masking operations of transparent drawing in tight loops.
    auto copyRect = [&](RECT c) {
      c = meet(c, RECT{x, y, x + cx, y + cy});
      c = meet(c, RECT{0, 0, ds->w, ds->h});
      // Where the source has pixels.
      c = meet(c, RECT{x - x1, y - y1, x - x1 + ss->w, y - y1 + ss->h});
      if (c.right <= c.left || c.bottom <= c.top) return;
      const size_t n = static_cast<size_t>(c.right - c.left);
      // Row starts stepped by the strides, worked out once: the copies below
      // could write anything the loop would read again.
      const size_t toStride = static_cast<size_t>(ds->w), fromStride = static_cast<size_t>(ss->w);
      uint32_t* to = ds->row(c.top) + c.left;
      const uint32_t* from = ss->row(c.top - y + y1) + (c.left - x + x1);
      uint32_t* const end = to + static_cast<size_t>(c.bottom - c.top) * toStride;
      auto rows = [&](auto span) {
        for (; to != end; to += toStride, from += fromStride) span(to, from);
      };
      switch (code) {
        case 0xCC:
          if (n <= 32) {
            // A short row (a control's face) as a few moves of four pixels:
            // a call of memcpy costs more than the row.
            rows([n](uint32_t* t, const uint32_t* f) {
              using Quad = uint32_t __attribute__((vector_size(16)));
              size_t i = 0;
              for (; i + 4 <= n; i += 4) {
                Quad q;
                std::memcpy(&q, f + i, sizeof q);
                std::memcpy(t + i, &q, sizeof q);
              }
              for (; i < n; ++i) t[i] = f[i];
            });
          } else {
            // Row by row, not the whole block when the strides match: each
            // row stays a vector copy, not a string move.
            rows([n](uint32_t* t, const uint32_t* f) { std::memcpy(t, f, n * sizeof(uint32_t)); });
          }
          break;
        case 0x88: rows([n](uint32_t* t, const uint32_t* f) { pairwise(t, f, n, [](auto a, auto b) { return a & b; }); }); break;
        case 0xEE: rows([n](uint32_t* t, const uint32_t* f) { pairwise(t, f, n, [](auto a, auto b) { return a | b; }); }); break;
        case 0x66: rows([n](uint32_t* t, const uint32_t* f) { pairwise(t, f, n, [](auto a, auto b) { return a ^ b; }); }); break;
        case 0x22:
          rows([n](uint32_t* t, const uint32_t* f) {
            pairwise(t, f, n, [](auto a, auto b) { return a & ~b & kPairMask; });
          });
          break;
        default:
          rows([n, code](uint32_t* t, const uint32_t* f) {
            for (size_t i = 0; i < n; ++i) t[i] = rop3(code, 0, f[i], t[i]);
          });
          break;
      }
    };
    if (!dd->st.clipped) copyRect(RECT{0, 0, ds->w, ds->h});
    else
      for (const RECT& c : dd->st.clip) copyRect(c);
    return TRUE;
  }
  // A source that is also the target is read as it was before the call.
  Surface copy;
  const Surface* src = ss;
  if (ss == surfaceOf(*dc(hdc))) {
    copy = *ss;
    src = &copy;
  }
  return blit(hdc, RECT{x, y, x + cx, y + cy}, rop, [&](int dx, int dy, uint32_t& px) {
    const int sx = x1 + dx, sy = y1 + dy;
    if (sx < 0 || sy < 0 || sx >= src->w || sy >= src->h) return false;
    px = src->px[static_cast<size_t>(sy) * src->w + sx];
    return true;
  });
}

// A transparent picture's draw (the target kept where the mask is set, the
// picture elsewhere) goes in one pass over the rows; any other pair of
// ROP3s pixel by pixel.
BOOL WINAPI MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc, int xSrc, int ySrc,
                    HBITMAP hbmMask, int xMask, int yMask, DWORD rop) {
  if (!hbmMask) return BitBlt(hdcDest, xDest, yDest, width, height, hdcSrc, xSrc, ySrc, rop & 0x00FFFFFF);
  Guard g(lock());
  const uint8_t fore = static_cast<uint8_t>(rop >> 16), back = static_cast<uint8_t>(rop >> 24);
  Dc* dd = dc(hdcDest);
  Object* mb = object(hbmMask, Kind::Bitmap);
  if (dd && dd->type == DcType::Window) noteBlit(dd->window, RECT{xDest, yDest, xDest + width, yDest + height});
  Surface* ds = dd ? surfaceOf(*dd) : nullptr;
  Surface* ms = mb ? made(mb->surface.get()) : nullptr;
  if (!ds || !ms) return fail(FALSE);
  const bool withSource = usesSource(fore) || usesSource(back);
  Dc* sd = withSource ? dc(hdcSrc) : nullptr;
  Surface* ss = sd ? surfaceOf(*sd) : nullptr;
  if (withSource && !ss) return fail(FALSE);
  const RECT dst{xDest, yDest, xDest + width, yDest + height};
  if (fore == 0xAA && back == 0xCC && ss != ds && ms != ds && width > 0 && height > 0 && xMask >= 0 && yMask >= 0 &&
      xMask + width <= ms->w && yMask + height <= ms->h) {
    // Each pixel is the target's where the mask is set, else the source's.
    using Quad = uint32_t __attribute__((vector_size(16)));
    auto copyRect = [&](RECT c) {
      c = meet(meet(c, dst), RECT{0, 0, ds->w, ds->h});
      c = meet(c, RECT{xDest - xSrc, yDest - ySrc, xDest - xSrc + ss->w, yDest - ySrc + ss->h});
      const size_t n = static_cast<size_t>(std::max<LONG>(c.right - c.left, 0));
      for (LONG row = c.top; row < c.bottom && n; ++row) {
        uint32_t* to = ds->row(row) + c.left;
        const uint32_t* from = ss->row(row - yDest + ySrc) + (c.left - xDest + xSrc);
        const uint32_t* keep = ms->row(row - yDest + yMask) + (c.left - xDest + xMask);
        size_t i = 0;
        for (; i + 4 <= n; i += 4) {
          Quad a, b, k;
          std::memcpy(&a, to + i, sizeof a);
          std::memcpy(&b, from + i, sizeof b);
          std::memcpy(&k, keep + i, sizeof k);
          const Quad set = reinterpret_cast<Quad>(k != 0);
          a = (a & set) | (b & ~set);
          std::memcpy(to + i, &a, sizeof a);
        }
        for (; i < n; ++i) to[i] = keep[i] ? to[i] : from[i];
      }
    };
    if (!dd->st.clipped) copyRect(RECT{0, 0, ds->w, ds->h});
    else
      for (const RECT& c : dd->st.clip) copyRect(c);
    return TRUE;
  }
  // A source or mask that is also the target is read as it was.
  Surface sourceCopy, maskCopy;
  const Surface* src = ss;
  if (ss && ss == ds) sourceCopy = *ss, src = &sourceCopy;
  const Surface* mask = ms;
  if (ms == ds) maskCopy = *ms, mask = &maskCopy;
  uint32_t pattern = 0;
  if (usesPattern(fore) || usesPattern(back)) {
    bool isNull = false;
    pattern = toPixel(brushColour(dd->st.brush, isNull));
    if (isNull) pattern = 0;
  }
  forEachPixel(*dd, *ds, dst, [&](int px, int py, uint32_t& to) {
    const int mx = xMask + px - xDest, my = yMask + py - yDest;
    const bool set = mx >= 0 && my >= 0 && mx < mask->w && my < mask->h &&
                     mask->px[static_cast<size_t>(my) * mask->w + mx] != 0;
    const uint8_t code = set ? fore : back;
    uint32_t from = 0;
    if (usesSource(code)) {
      const int sx = xSrc + px - xDest, sy = ySrc + py - yDest;
      if (sx < 0 || sy < 0 || sx >= src->w || sy >= src->h) return;
      from = src->px[static_cast<size_t>(sy) * src->w + sx];
    }
    to = rop3(code, pattern, from, to);
  });
  return TRUE;
}

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, DWORD rop) {
  Guard g(lock());
  Dc* sd = dc(hdcSrc);
  Surface* ss = sd ? surfaceOf(*sd) : nullptr;
  if (!dc(hdcDest) || !ss) return fail(FALSE);
  if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0) return TRUE;
  // The same size both ways is a plain blit.
  if (wDest == wSrc && hDest == hSrc && wDest > 0 && hDest > 0)
    return BitBlt(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, rop);
  if (const Dc* target = dc(hdcDest); target->type == DcType::Window)
    noteBlit(target->window, RECT{std::min(xDest, xDest + wDest), std::min(yDest, yDest + hDest),
                                  std::max(xDest, xDest + wDest), std::max(yDest, yDest + hDest)});
  // A source that is also the target is read as it was before the call.
  Surface own;
  if (ss == surfaceOf(*dc(hdcDest))) own = *ss;
  const Surface& copy = ss == surfaceOf(*dc(hdcDest)) ? own : *ss;
  // Mirrors: a negative extent on exactly one side flips the sampling.
  const bool flipX = (wDest < 0) != (wSrc < 0), flipY = (hDest < 0) != (hSrc < 0);
  RECT dst{std::min(xDest, xDest + wDest), std::min(yDest, yDest + hDest), std::max(xDest, xDest + wDest),
           std::max(yDest, yDest + hDest)};
  const int sx0 = std::min(xSrc, xSrc + wSrc), sy0 = std::min(ySrc, ySrc + hSrc);
  const int64_t sw = std::abs(wSrc), sh = std::abs(hSrc), dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  // The source column and row of each destination column and row, worked
  // out once (-1: outside the source).
  if (dw > (int64_t{1} << 16) || dh > (int64_t{1} << 16)) return fail(FALSE, ERROR_INVALID_PARAMETER);
  std::vector<int> cols(static_cast<size_t>(dw)), rows(static_cast<size_t>(dh));
  for (int64_t i = 0; i < dw; ++i) {
    int64_t k = (2 * i + 1) * sw / (2 * dw);
    if (flipX) k = sw - 1 - k;
    const int64_t sx = sx0 + k;
    cols[static_cast<size_t>(i)] = sx < 0 || sx >= copy.w ? -1 : static_cast<int>(sx);
  }
  for (int64_t i = 0; i < dh; ++i) {
    int64_t k = (2 * i + 1) * sh / (2 * dh);
    if (flipY) k = sh - 1 - k;
    const int64_t sy = sy0 + k;
    rows[static_cast<size_t>(i)] = sy < 0 || sy >= copy.h ? -1 : static_cast<int>(sy);
  }
  const uint8_t code = static_cast<uint8_t>(rop >> 16);
  Dc* dd = dc(hdcDest);
  Surface* ds = surfaceOf(*dd);
  if (code == 0xCC && ds) {
    // A plain stretched copy: row by row through the sampling tables.
    auto copyRect = [&](RECT c) {
      c = meet(meet(c, dst), RECT{0, 0, ds->w, ds->h});
      for (LONG y = c.top; y < c.bottom; ++y) {
        const int sy = rows[static_cast<size_t>(y - dst.top)];
        if (sy < 0) continue;
        uint32_t* to = ds->row(y);
        const uint32_t* from = copy.px.data() + static_cast<size_t>(sy) * copy.w;
        for (LONG x = c.left; x < c.right; ++x) {
          const int sx = cols[static_cast<size_t>(x - dst.left)];
          if (sx >= 0) to[x] = from[sx];
        }
      }
    };
    if (!dd->st.clipped) copyRect(RECT{0, 0, ds->w, ds->h});
    else
      for (const RECT& c : dd->st.clip) copyRect(c);
    return TRUE;
  }
  return blit(hdcDest, dst, rop, [&](int dx, int dy, uint32_t& px) {
    const int sx = cols[static_cast<size_t>(dx)], sy = rows[static_cast<size_t>(dy)];
    if (sx < 0 || sy < 0) return false;
    px = copy.px[static_cast<size_t>(sy) * copy.w + static_cast<size_t>(sx)];
    return true;
  });
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  Guard g(lock());
  Dc* d = dc(hdc);
  if (!d) return fail(FALSE);
  if (usesSource(static_cast<uint8_t>(rop >> 16))) return fail(FALSE, ERROR_INVALID_PARAMETER);
  RECT r{std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h)};
  const uint8_t code = static_cast<uint8_t>(rop >> 16);
  if (Surface* shape = shapeOf(*d); shape && code == 0xF0) {
    // The brush's colour alone (a null brush's pattern reads 0): a fill of
    // whole spans, as a one-pixel edge line of a control's face is.
    bool isNull = false;
    const uint32_t pattern = toPixel(brushColour(d->st.brush, isNull));
    fillSurfaceRect(*d, *shape, r, isNull ? 0u : pattern);
    return TRUE;
  }
  Surface* s = surfaceOf(*d);
  if (s && (code == 0x00 || code == 0xFF || code == 0x55)) {
    // Black, white and inverting: whole spans, no pattern to read.
    auto span = [&](RECT c) {
      c = meet(meet(c, r), RECT{0, 0, s->w, s->h});
      for (LONG row = c.top; row < c.bottom; ++row) {
        uint32_t* p = s->row(row);
        if (code == 0x55)
          pairwise(p + c.left, p + c.left, static_cast<size_t>(std::max<LONG>(c.right - c.left, 0)),
                   [](auto a, auto) { return ~a & kPairMask; });
        else
          fillPixels(p + c.left, static_cast<size_t>(std::max<LONG>(c.right - c.left, 0)), code ? 0xFFFFFFu : 0u);
      }
    };
    if (!d->st.clipped) span(RECT{0, 0, s->w, s->h});
    else
      for (const RECT& c : d->st.clip) span(c);
    return TRUE;
  }
  return blit(hdc, r, rop, [](int, int, uint32_t&) { return true; });
}

int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                         int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                         DWORD rop) {
  Guard g(lock());
  Dc* d = dc(hdc);
  if (!d) return fail(0);
  Surface s;
  if (!decodeDib(lpbmi, lpBits, SIZE_MAX, iUsage, object(d->st.palette, Kind::Palette), s))
    return fail(0, ERROR_INVALID_PARAMETER);
  // Source rectangles of a bottom-up DIB count from its bottom row.
  const int top = lpbmi->bmiHeader.biHeight > 0 ? s.h - ySrc - SrcHeight : ySrc;
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bmp = newBitmap(s.w, s.h);
  if (!mem || !bmp) {
    if (mem) DeleteDC(mem);
    if (bmp) DeleteObject(bmp);
    return fail(0, ERROR_NOT_ENOUGH_MEMORY);
  }
  object(bmp, Kind::Bitmap)->surface->px = std::move(s.px);
  HGDIOBJ old = SelectObject(mem, bmp);
  BOOL ok = StretchBlt(hdc, xDest, yDest, DestWidth, DestHeight, mem, xSrc, top, SrcWidth, SrcHeight, rop);
  SelectObject(mem, old);
  DeleteObject(bmp);
  zplat::paint::deletePaintDc(mem);
  return ok ? std::abs(SrcHeight) : 0;
}

int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                             UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse) {
  if (StartScan != 0 || !lpbmi) return fail(0, ERROR_INVALID_PARAMETER);
  const LONG height = lpbmi->bmiHeader.biHeight < 0 ? -lpbmi->bmiHeader.biHeight : lpbmi->bmiHeader.biHeight;
  if (cLines < static_cast<UINT>(height)) return fail(0, ERROR_INVALID_PARAMETER);
  int n = StretchDIBits(hdc, xDest, yDest, static_cast<int>(w), static_cast<int>(h), xSrc, ySrc, static_cast<int>(w),
                        static_cast<int>(h), lpvBits, lpbmi, ColorUse, SRCCOPY);
  return n ? static_cast<int>(height) : 0;
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  Guard g(lock());
  Dc* d = dc(hdc);
  Surface* s = d ? surfaceOf(*d) : nullptr;
  if (!s || !inClip(*d, *s, x, y)) return CLR_INVALID;
  return toColour(s->row(y)[x]);
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
  Guard g(lock());
  Dc* d = dc(hdc);
  Surface* s = d ? surfaceOf(*d) : nullptr;
  if (!s || !inClip(*d, *s, x, y)) return CLR_INVALID;
  s->row(y)[x] = toPixel(color);
  return color & 0xFFFFFF;
}

// ---- Themes and common controls --------------------------------------------------------------------
HTHEME WINAPI OpenThemeData(HWND, LPCWSTR pszClassList) {
  if (!g_themeInstalled || !pszClassList) return nullptr;
  std::u16string cls(pszClassList);
  for (auto& c : cls)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  if (cls != u"TAB") return nullptr;
  return reinterpret_cast<HTHEME>(uintptr_t{0x7E7A0});
}

HRESULT WINAPI CloseThemeData(HTHEME hTheme) { return hTheme ? S_OK : E_INVALIDARG; }

HRESULT WINAPI DrawThemeBackground(HTHEME hTheme, HDC hdc, int iPartId, int, const RECT* pRect, const RECT* pClip) {
  if (!hTheme || !pRect || iPartId != 9) return E_INVALIDARG;
  Guard g(lock());
  Dc* d = dc(hdc);
  Surface* s = d ? surfaceOf(*d) : nullptr;
  if (!s) return E_INVALIDARG;
  RECT r = *pRect;
  if (pClip) r = meet(r, *pClip);
  const int h = std::max<LONG>(pRect->bottom - pRect->top, 1);
  forEachPixel(*d, *s, r, [&](int, int y, uint32_t& px) {
    const uint32_t v = 0xFC - static_cast<uint32_t>((y - pRect->top) * 8 / h);
    px = v * 0x010101u;
  });
  return S_OK;
}

BOOL WINAPI IsThemeActive(void) { return g_themeInstalled && g_themeActive; }

HRESULT WINAPI ZplatComctlDllGetVersion(DLLVERSIONINFO* pdvi) {
  if (!pdvi || pdvi->cbSize < sizeof(DLLVERSIONINFO)) return E_INVALIDARG;
  pdvi->dwMajorVersion = 6;
  pdvi->dwMinorVersion = 0;
  pdvi->dwBuildNumber = 7601;
  pdvi->dwPlatformID = 2;
  return S_OK;
}

}  // extern "C"
