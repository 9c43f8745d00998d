// Internal: the objects and device contexts of the user-interface drawing
// (zplat/wingdi_paint.h), shared by its files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "ui_internal.h"
#include "zplat/wingdi.h"
#include "zplat/winuser.h"

namespace zplat::paint {

// An allocator whose new elements are left unset: a pixel buffer is filled
// or copied over whole once it is made, so zeroing it first would be work
// thrown away. A value asked for (n copies of v, assign) is still written.
template <class T>
struct LeftUnset : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = LeftUnset<U>;
  };
  LeftUnset() = default;
  template <class U>
  LeftUnset(const LeftUnset<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
using Pixels = std::vector<uint32_t, LeftUnset<uint32_t>>;

// 0x00RRGGBB pixels, rows top first.
struct Surface {
  Surface() = default;
  // A surface whose pixels are not made yet (no buffer at all until then).
  Surface(int width, int height, uint32_t colour) : w(width), h(height), px(), unmade(true), fill(colour) {}
  int w = 1;
  int h = 1;
  Pixels px = Pixels(1, 0);
  // A window's surface not drawn into yet: px is empty and stands for w x h
  // pixels of `fill`, made at the first drawing or look at them.
  bool unmade = false;
  uint32_t fill = 0;
  // A destroyed window's surface, still held by a DC not yet released: it
  // takes no more drawing.
  bool gone = false;
  uint32_t* row(int y) { return px.data() + static_cast<size_t>(y) * static_cast<size_t>(w); }
  // A bitmap loaded from bytes decoded before: while unmade, the pixels
  // stand for these kept ones (w x h), copied in at the first drawing or
  // look at them; the kept decode itself is never written.
  std::shared_ptr<const Pixels> shared;
};

enum class Kind { Bitmap, Brush, Pen, Font, Palette, Region };

struct Object {
  Kind kind = Kind::Brush;
  bool stock = false;
  // Bitmap.
  std::shared_ptr<Surface> surface;
  HDC selectedIn = nullptr;
  // Brush (nullBrush: draws nothing) and pen.
  bool nullBrush = false;
  COLORREF colour = 0;
  int penStyle = PS_SOLID;
  int penWidth = 1;
  // Font.
  LOGFONTW font{};
  // Palette.
  std::vector<PALETTEENTRY> entries;
  // Region.
  RECT rect{};
};

struct Figure {
  std::vector<POINT> points;
  bool closed = false;
};

struct DcState {
  HBITMAP bitmap = nullptr;
  HBRUSH brush = nullptr;
  HPEN pen = nullptr;
  HFONT font = nullptr;
  HPALETTE palette = nullptr;
  COLORREF text = 0;
  COLORREF bk = 0x00FFFFFF;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int stretchMode = BLACKONWHITE;
  POINT current{};
  bool clipped = false;
  std::vector<RECT> clip;  // disjoint, in surface pixels, while clipped
};

enum class DcType { Memory, Window, Display };

struct Dc {
  DcType type = DcType::Memory;
  HWND window = nullptr;
  // A window DC's surface, held from the DC's making so that each drawing
  // need not look the window up.
  std::shared_ptr<Surface> windowSurface;
  DcState st;
  std::vector<DcState> saved;
  bool inPath = false;
  bool pathDone = false;
  std::vector<Figure> path;
};

// The one lock of the drawing objects; never held while the window
// system's lock is taken (window sizes are read before it is). Recursive,
// and taken by nearly every drawing call with nobody else waiting: the same
// kind of lock as the window system's (a compare-and-swap and the owner's
// test), its own instance.
using PaintLock = zplat::uisys::UiLock;
using PaintGuard = std::lock_guard<PaintLock>;
PaintLock& lock();
Object* object(HGDIOBJ h, Kind kind);
Dc* dc(HDC h);
// The surface a DC draws on (a window's is sized to its client area when
// the DC is made).
Surface* surfaceOf(Dc& d);
// The same surface for its size only: a window's pixels stay unmade.
Surface* shapeOf(Dc& d);
// Makes a window's (or a compatible bitmap's) pixels at their first use.
Surface* made(Surface* s);
// The same for a drawing that writes every pixel next: no fill first.
Surface* madeToOverwrite(Surface* s);
HGDIOBJ addObject(Object o);

// A window DC (GetDC, BeginPaint): registered with the window's size.
HDC makeWindowDc(HWND window, int width, int height);
bool releaseWindowDc(HDC h);
// The surfaces of windows destroyed together, under one hold of the lock
// (forgetWindow for each).
void forgetWindows(const HWND* windows, size_t count);
// A device bitmap from a packed DIB (info header, colour table, bits);
// NULL when the DIB is not one decodeDib reads.
HBITMAP bitmapFromPackedDib(const void* dib, size_t size);

// Spans of one clipped drawing: calls `fn(row, left, right)` for each run
// of pixels [left, right) of `r` (surface coordinates, right and bottom
// excluded) the clip lets through, `row` being the start of its row. Each
// pixel comes once: the clip's rectangles are disjoint.
template <class F>
void forEachSpan(Dc& d, Surface& s, RECT r, F fn);
// The same pixel by pixel: `fn(x, y, pixel&)`.
template <class F>
void forEachPixel(Dc& d, Surface& s, RECT r, F fn);

// `n` pixels of `v` from `p`, four to a store, eight stores to a round. A fill is stores alone: a
// copy of filled pixels onto the rest reads them back, and a long copy
// becomes a string move (rep movsb), which callgrind counts byte by byte.
inline void fillPixels(uint32_t* p, size_t n, uint32_t v) {
  using Quad = uint32_t __attribute__((vector_size(16)));
  const Quad q = {v, v, v, v};
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    uint32_t* at = p + i;
    std::memcpy(at, &q, sizeof q);
    std::memcpy(at + 4, &q, sizeof q);
    std::memcpy(at + 8, &q, sizeof q);
    std::memcpy(at + 12, &q, sizeof q);
    std::memcpy(at + 16, &q, sizeof q);
    std::memcpy(at + 20, &q, sizeof q);
    std::memcpy(at + 24, &q, sizeof q);
    std::memcpy(at + 28, &q, sizeof q);
  }
  for (; i + 4 <= n; i += 4) std::memcpy(p + i, &q, sizeof q);
  for (; i < n; ++i) p[i] = v;
}

uint32_t toPixel(COLORREF c);
COLORREF toColour(uint32_t px);
COLORREF brushColour(HBRUSH b, bool& isNull);
// Applies the DC's ROP2 of a pen or brush colour to one pixel.
uint32_t mix(int rop2, uint32_t pen, uint32_t dst);

// Drawing helpers of gdi_paint_draw.cpp used by the blits' file.
void fillRectPixels(Dc& d, Surface& s, const RECT& r, uint32_t px);
// The same on a surface whose pixels may not be made yet (from shapeOf).
void fillSurfaceRect(Dc& d, Surface& s, const RECT& r, uint32_t px);
bool inClip(const Dc& d, const Surface& s, int x, int y);

}  // namespace zplat::paint

namespace zplat::paint {
template <class F>
void forEachSpan(Dc& d, Surface& s, RECT r, F fn) {
  auto cut = [&](RECT c) {
    c.left = std::max<LONG>(std::max(c.left, r.left), 0);
    c.top = std::max<LONG>(std::max(c.top, r.top), 0);
    c.right = std::min<LONG>(std::min(c.right, r.right), s.w);
    c.bottom = std::min<LONG>(std::min(c.bottom, r.bottom), s.h);
    if (c.left >= c.right) return;
    for (LONG y = c.top; y < c.bottom; ++y) fn(s.row(y), c.left, c.right);
  };
  if (!d.st.clipped) {
    cut(RECT{0, 0, s.w, s.h});
    return;
  }
  for (const RECT& c : d.st.clip) cut(c);
}

template <class F>
void forEachPixel(Dc& d, Surface& s, RECT r, F fn) {
  auto cut = [&](RECT c) {
    c.left = std::max(c.left, r.left);
    c.top = std::max(c.top, r.top);
    c.right = std::min(c.right, r.right);
    c.bottom = std::min(c.bottom, r.bottom);
    c.left = std::max<LONG>(c.left, 0);
    c.top = std::max<LONG>(c.top, 0);
    c.right = std::min<LONG>(c.right, s.w);
    c.bottom = std::min<LONG>(c.bottom, s.h);
    for (LONG y = c.top; y < c.bottom; ++y) {
      uint32_t* row = s.row(y);
      for (LONG x = c.left; x < c.right; ++x) fn(static_cast<int>(x), static_cast<int>(y), row[x]);
    }
  };
  if (!d.st.clipped) {
    cut(RECT{0, 0, s.w, s.h});
    return;
  }
  for (const RECT& c : d.st.clip) cut(c);
}
}  // namespace zplat::paint

namespace zplat::paint {
// A font of the drawing functions whose face name the host mapped to a font
// file (paint_host.h mapFont): pixel metrics worked out once, each
// character's glyph loaded from the face at its first use and kept.
struct MappedGlyph {
  int advance = 0;          // pixels along the baseline
  int a = 0, b = 0, c = 0;  // ABC widths, pixels
  // The glyph's pixels under the font's turn and slant: `rows` of
  // (cx + 7) / 8 bytes, most significant bit leftmost, the origin relative
  // to the pen's point on the baseline (y down).
  POINTL origin{0, 0};
  SIZEL size{0, 0};
  std::vector<uint8_t> rows;
};

class MappedFont {
 public:
  int height = 0, ascent = 0, avg = 1, maxWidth = 1;
  bool bold = false, italic = false;
  double angle = 0;  // radians, counter-clockwise
  virtual ~MappedFont() = default;
  // The glyph of `c` (the face's missing glyph when it has none). The
  // reference stays valid while the font lives.
  virtual const MappedGlyph& glyph(char16_t c) = 0;
};

// The mapped font `lf` draws with, or NULL when no mapping takes its face
// (its text is then drawn as boxes).
std::shared_ptr<MappedFont> mappedFont(const LOGFONTW& lf);
}  // namespace zplat::paint
