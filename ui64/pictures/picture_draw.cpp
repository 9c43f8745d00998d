// Picture controls: placing a picture by its table row, composing the
// layers of one paint off screen, masking transparent colours, the themed
// background, and painting a control from its setting's values.
#include <cstring>
#include <mutex>
#include <vector>

#include "features/res_bitmap_cache.h"
#include "features/res_libraries.h"
#include "model/model_records.h"
#include "model/rules.h"
#include "pictures/pictures.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "zplat/module_serial.h"

namespace {

PictureWork* work(DrvContext* ctx) { return ctx && ctx->work ? &ctx->work->pictures : nullptr; }

int widthOf(const RECT& r) { return r.right - r.left; }
int heightOf(const RECT& r) { return r.bottom - r.top; }

// Joins the composition of the paint in progress: the first draw makes it
// (a copy of what the target shows in the box); every draw of the paint
// then goes into it with the box at (0, 0).
void joinComposition(DrvContext* ctx, HDC& dc, RECT& box) {
  PictureWork* pic = work(ctx);
  if (!pic || !pic->pending) return;
  if (!pic->compositionDc) {
    const int w = std::max(widthOf(box), 1), h = std::max(heightOf(box), 1);
    HDC comp = CreateCompatibleDC(dc);
    HBITMAP bmp = comp ? CreateCompatibleBitmap(dc, w, h) : nullptr;
    if (!comp || !bmp) {
      if (comp) DeleteDC(comp);
      return;  // drawn straight to the target instead
    }
    pic->compositionOld = SelectObject(comp, bmp);
    BitBlt(comp, 0, 0, w, h, dc, box.left, box.top, SRCCOPY);
    pic->compositionDc = comp;
  }
  dc = pic->compositionDc;
  box = RECT{0, 0, widthOf(box), heightOf(box)};
}

// A loaded source: its bitmap and size, and for a bitmap of the resource
// libraries its cache entry (decoded once per context) with the resource's
// DIB (for the colour table and the masks). A source that is not cached
// (a file, a named bitmap, the preview's bitmap, or an id when the cache
// cannot take it) is owned here and deleted after the draw.
struct Source {
  HBITMAP bitmap = nullptr;
  int width = 0;
  int height = 0;
  bool file = false;
  ResBitmapEntry* entry = nullptr;  // the cached entry or `own`
  ResBitmapEntry own{};
  const BYTE* dib = nullptr;  // packed DIB of a resource when whole, else null
  DWORD dibSize = 0;
  Source() = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  ~Source() {
    if (entry == &own || !entry) {
      if (bitmap) DeleteObject(bitmap);
      if (own.masked) DeleteObject(own.masked);
      if (own.keyMask) DeleteObject(own.keyMask);
    }
  }
};

bool loadSource(DrvContext* ctx, const void* source, Source& out) {
  PictureWork* pic = work(ctx);
  const auto value = reinterpret_cast<uintptr_t>(source);
  if (value == 0) {
    // The preview's bitmap: taken from the work record.
    if (!pic || !pic->previewBitmap) return false;
    out.bitmap = pic->previewBitmap;
    pic->previewBitmap = nullptr;
  } else if (value < 0x10000) {
    if (ResBitmapEntry* cached = ResCachedBitmapById(ctx, static_cast<int>(value))) {
      out.entry = cached;
      out.bitmap = cached->bitmap;
      out.width = cached->width;
      out.height = cached->height;
      out.dib = cached->dib;
      out.dibSize = cached->dibSize;
    } else {
      out.bitmap = ResLoadBitmapById(ctx, static_cast<int>(value));
      out.dib = static_cast<const BYTE*>(ResLoadBitmapResource(ctx, static_cast<int>(value), &out.dibSize));
    }
  } else {
    const auto* name = static_cast<const WCHAR*>(source);
    if (name[0] && name[1] == u':') {
      out.bitmap = DlgLoadBmpFile(name, &out.width, &out.height);
      out.file = true;
    } else {
      out.bitmap = ResLoadBitmapByName(ctx, name);
    }
  }
  if (!out.bitmap) return false;
  if (!out.entry) {
    out.entry = &out.own;
    BITMAP info{};
    if (GetObjectW(out.bitmap, sizeof info, &info)) {
      out.width = info.bmWidth;
      out.height = info.bmHeight;
    }
  }
  // A resource DIB is used only when it is whole: header, table and rows.
  if (out.dib) {
    BITMAPINFOHEADER h;
    if (out.dibSize < sizeof h) {
      out.dib = nullptr;
    } else {
      std::memcpy(&h, out.dib, sizeof h);
      const uint64_t colours = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount)) : 0;
      const uint64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
      const uint64_t stride = (static_cast<uint64_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
      if (h.biSize != 40 || h.biCompression != BI_RGB || colours > 256 ||
          40 + colours * 4 + stride * rows > out.dibSize)
        out.dib = nullptr;
    }
  }
  return true;
}

// A resource DIB of at most 8 bits, with a colour table of its own that the
// caller may rewrite.
struct PaletteDib {
  std::vector<BYTE> info;  // header + colour table
  const BYTE* bits = nullptr;
  int bitCount = 0;
  int colours = 0;
  RGBQUAD* table() { return reinterpret_cast<RGBQUAD*>(info.data() + 40); }
  const BITMAPINFO* bmi() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

bool paletteDibOf(const Source& s, PaletteDib& out) {
  if (!s.dib) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, s.dib, sizeof h);
  if (h.biBitCount > 8) return false;
  out.bitCount = h.biBitCount;
  out.colours = static_cast<int>(h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount));
  out.info.assign(s.dib, s.dib + 40 + out.colours * 4);
  out.bits = s.dib + 40 + out.colours * 4;
  return true;
}

COLORREF colourOfQuad(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }
RGBQUAD quadOf(COLORREF c) { return RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0}; }

// The transparent colour: a 4-bit picture's first pixel of its rows (its
// bottom-left one), otherwise the default key.
COLORREF transparentOf(PaletteDib& p) {
  if (p.bitCount == 4) {
    const int index = p.bits[0] >> 4;
    if (index < p.colours) return colourOfQuad(p.table()[index]);
  }
  return kPicTransparent;
}

// Draws the DIB's rows with `table` in place of its colour table.
void drawWithTable(HDC dc, int x, int y, PaletteDib& p, const std::vector<RGBQUAD>& table) {
  std::vector<BYTE> info = p.info;
  std::memcpy(info.data() + 40, table.data(), table.size() * sizeof(RGBQUAD));
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
  const int w = bmi->bmiHeader.biWidth;
  const int h = bmi->bmiHeader.biHeight < 0 ? -bmi->bmiHeader.biHeight : bmi->bmiHeader.biHeight;
  StretchDIBits(dc, x, y, w, h, 0, 0, w, h, p.bits, bmi, DIB_RGB_COLORS, SRCCOPY);
}

std::vector<RGBQUAD> maskTable(PaletteDib& p, COLORREF key, COLORREF onKey, COLORREF offKey) {
  std::vector<RGBQUAD> t(static_cast<size_t>(p.colours));
  for (int i = 0; i < p.colours; ++i) t[i] = quadOf(colourOfQuad(p.table()[i]) == key ? onKey : offKey);
  return t;
}

// What transparency needs of a source: for a palette bitmap its transparent
// colour, the bitmap with those pixels black and a mask white there and
// black elsewhere; a bitmap of more bits is combined without a mask (both
// NULL).
struct Masks {
  COLORREF key = kPicTransparent;
  HBITMAP masked = nullptr;
  HBITMAP keyMask = nullptr;
};

// Makes the masks of `s`; false when a bitmap could not be made (nothing is
// drawn). `bitmapDc` holds the source's bitmap (a bitmap is selected into
// one DC at a time).
bool makeMasks(HDC like, Source& s, HDC bitmapDc, Masks& out) {
  PaletteDib p;
  out = Masks{};
  if (!paletteDibOf(s, p)) return true;
  out.key = transparentOf(p);
  HDC a = CreateCompatibleDC(like);
  HDC b = a ? CreateCompatibleDC(like) : nullptr;
  HBITMAP masked = b ? CreateCompatibleBitmap(like, s.width, s.height) : nullptr;
  HBITMAP keyMask = masked ? CreateCompatibleBitmap(like, s.width, s.height) : nullptr;
  bool made = false;
  if (keyMask) {
    HGDIOBJ oldA = SelectObject(a, keyMask), oldB = SelectObject(b, masked);
    // Opaque pixels white, transparent ones black: the bitmap ANDed with it
    // loses its transparent colour; inverted, it keeps the target there.
    drawWithTable(a, 0, 0, p, maskTable(p, out.key, 0x000000, 0xFFFFFF));
    BitBlt(b, 0, 0, s.width, s.height, bitmapDc, 0, 0, SRCCOPY);
    BitBlt(b, 0, 0, s.width, s.height, a, 0, 0, SRCAND);
    PatBlt(a, 0, 0, s.width, s.height, DSTINVERT);
    SelectObject(a, oldA);
    SelectObject(b, oldB);
    out.masked = masked;
    out.keyMask = keyMask;
    made = true;
  } else if (masked) {
    DeleteObject(masked);
  }
  if (b) DeleteDC(b);
  if (a) DeleteDC(a);
  return made;
}

// The masks of the resource libraries' bitmaps, for the whole process: they
// follow from the library's contents alone, and every cold sheet would make
// them again for its new context. Kept under the library's resource serial
// (zplat_ModuleResourceSerial), which a changed or replaced library never
// brings again, so a kept mask is never used for other pixels. A mask is
// selected into one DC at a time: a draw holds the lock while it has the
// kept masks selected.
struct KeptMasks {
  uint64_t serial;
  int32_t id;
  Masks masks;
};
constexpr size_t kKeptMasksMax = 64;
std::recursive_mutex g_maskLock;
std::vector<KeptMasks>& keptMasks() {
  // An object, not a heap block: a library freed and loaded again must not
  // leave its earlier list behind unreachable.
  static std::vector<KeptMasks> kept;
  return kept;
}

// A DC with `bitmap` selected, given back on scope exit.
struct SelectedDc {
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  SelectedDc(HDC like, HBITMAP bitmap) {
    if (!bitmap) return;
    dc = CreateCompatibleDC(like);
    if (dc) old = SelectObject(dc, bitmap);
  }
  ~SelectedDc() {
    if (!dc) return;
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  SelectedDc(const SelectedDc&) = delete;
  SelectedDc& operator=(const SelectedDc&) = delete;
};

// A library bitmap drawn with its masks over a box of the plain background:
// the box's pixels follow from the bitmap (its library's resource serial
// and id, as for its masks), the background colour, the box's size and the
// bitmap's place in it, never from what the target showed (the background
// covers every pixel the bitmap leaves). They are composed once and copied
// after. Under g_maskLock, as the masks they are made from.
struct KeptComposite {
  uint64_t serial;
  int32_t id;
  COLORREF background;
  int width, height, x, y;
  HBITMAP bitmap;
};
constexpr size_t kKeptCompositesMax = 16;
std::vector<KeptComposite>& keptComposites() {
  static std::vector<KeptComposite> kept;
  return kept;
}

void deleteKeptComposites() {
  std::vector<KeptComposite>& kept = keptComposites();
  for (KeptComposite& k : kept) DeleteObject(k.bitmap);
  kept.clear();
}

// The bitmaps of the kept masks belong to the platform, which outlives this
// library: without this every unload would leave them there.
void deleteKeptMasks() {
  std::lock_guard<std::recursive_mutex> held(g_maskLock);
  std::vector<KeptMasks>& kept = keptMasks();
  for (KeptMasks& k : kept) {
    if (k.masks.masked) DeleteObject(k.masks.masked);
    if (k.masks.keyMask) DeleteObject(k.masks.keyMask);
  }
  kept.clear();
  kept.shrink_to_fit();
  deleteKeptComposites();
  keptComposites().shrink_to_fit();
}

// The masks of `s` for one draw into `out`, found or made on first need:
// for a bitmap of a resource library the process's kept ones (the caller
// holds g_maskLock while it uses them), for another source its entry's
// own, owned by the entry. False when they could not be made.
bool masksOf(HDC like, Source& s, HDC bitmapDc, Masks& out) {
  ResBitmapEntry* e = s.entry;
  if (e->derived) {
    out = Masks{e->key, e->masked, e->keyMask};
    return true;
  }
  const uint64_t serial = e != &s.own && e->module ? zplat_ModuleResourceSerial(e->module) : 0;
  if (serial) {
    std::vector<KeptMasks>& kept = keptMasks();
    for (const KeptMasks& k : kept) {
      if (k.serial == serial && k.id == e->id) {
        out = k.masks;
        return true;
      }
    }
    if (!makeMasks(like, s, bitmapDc, out)) return false;
    if (kept.size() >= kKeptMasksMax) {
      // No draw has a kept mask selected while this one holds the lock.
      for (KeptMasks& k : kept) {
        if (k.masks.masked) DeleteObject(k.masks.masked);
        if (k.masks.keyMask) DeleteObject(k.masks.keyMask);
      }
      kept.clear();
    }
    kept.push_back(KeptMasks{serial, e->id, out});
    return true;
  }
  if (!makeMasks(like, s, bitmapDc, out)) return false;
  e->key = out.key;
  e->masked = out.masked;
  e->keyMask = out.keyMask;
  e->derived = 1;
  return true;
}

// A transparent layer: an AND of the key mask (selected in `keyMaskDc`,
// white at the key, black elsewhere) and an OR of the bitmap in `bits`.
// With the bitmap black at the key (`masked`) the two leave the target at
// the key and the bitmap elsewhere, which the masked copy does in one pass.
void transparentCopy(HDC dc, int x, int y, int w, int h, HDC bits, bool masked, int sx, int sy, HBITMAP keyMask,
                     HDC keyMaskDc) {
  if (keyMaskDc && masked) {
    MaskBlt(dc, x, y, w, h, bits, sx, sy, keyMask, sx, sy, MAKEROP4(0x00AA0029, SRCCOPY));
    return;
  }
  if (keyMaskDc) BitBlt(dc, x, y, w, h, keyMaskDc, sx, sy, SRCAND);
  BitBlt(dc, x, y, w, h, bits, sx, sy, SRCPAINT);
}

// Copies the kept composition of `s` at (x, y) over a `w` x `h` box of
// `colour` (brush `back`) to the box on `dc`, making it on first need. False
// for a source that has no kept masks, or when it could not be made; the
// caller then draws the layer itself. The caller holds g_maskLock.
bool copyKeptComposite(HDC dc, const Source& s, HDC bits, HDC keyMaskDc, HBITMAP keyMask, HBRUSH back,
                       COLORREF colour, const RECT& box, int w, int h, int x, int y) {
  const ResBitmapEntry* e = s.entry;
  const uint64_t serial = e && e != &s.own && !e->derived && e->module ? zplat_ModuleResourceSerial(e->module) : 0;
  if (!serial) return false;
  std::vector<KeptComposite>& kept = keptComposites();
  HBITMAP bitmap = nullptr;
  for (const KeptComposite& k : kept)
    if (k.serial == serial && k.id == e->id && k.background == colour && k.width == w && k.height == h && k.x == x &&
        k.y == y) {
      bitmap = k.bitmap;
      break;
    }
  HDC made = nullptr;
  HGDIOBJ madeOld = nullptr;
  if (!bitmap) {
    made = CreateCompatibleDC(dc);
    bitmap = made ? CreateCompatibleBitmap(dc, w, h) : nullptr;
    if (!bitmap) {
      if (made) DeleteDC(made);
      return false;
    }
    // The layer as it would be drawn on the box: the background, then the
    // bitmap through its masks where it meets the box.
    madeOld = SelectObject(made, bitmap);
    HGDIOBJ brushOld = SelectObject(made, back);
    PatBlt(made, 0, 0, w, h, PATCOPY);
    SelectObject(made, brushOld);
    const RECT within{std::max(0, x), std::max(0, y), std::min(w, x + s.width), std::min(h, y + s.height)};
    transparentCopy(made, within.left, within.top, within.right - within.left, within.bottom - within.top, bits, true,
                    within.left - x, within.top - y, keyMask, keyMaskDc);
    if (kept.size() >= kKeptCompositesMax) deleteKeptComposites();
    kept.push_back(KeptComposite{serial, e->id, colour, w, h, x, y, bitmap});
  }
  if (made) {
    BitBlt(dc, box.left, box.top, w, h, made, 0, 0, SRCCOPY);
    SelectObject(made, madeOld);
    DeleteDC(made);
  } else {
    SelectedDc from(dc, bitmap);
    if (from.dc) BitBlt(dc, box.left, box.top, w, h, from.dc, 0, 0, SRCCOPY);
    else return false;
  }
  return true;
}

bool isColourMachine(DrvContext* ctx) { return ItemGetRaw(ctx, 234, nullptr) != 0; }

// The themed tab pane behind the control, when every condition holds:
// drawn into `into` (box-sized) and answered true.
bool drawThemedBackground(DrvContext* ctx, PageDef* page, ControlDef* control, HDC into, const RECT& box,
                          int printing) {
  if (!page || !control || !control->window || !page->window) return false;
  HMODULE ux = LoadLibraryW(u"UxTheme.DLL");
  if (!ux) return false;
  using Open = HTHEME(WINAPI*)(HWND, LPCWSTR);
  using Close = HRESULT(WINAPI*)(HTHEME);
  using Draw = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const RECT*);
  using Active = BOOL(WINAPI*)(void);
  auto open = reinterpret_cast<Open>(GetProcAddress(ux, "OpenThemeData"));
  auto close = reinterpret_cast<Close>(GetProcAddress(ux, "CloseThemeData"));
  auto draw = reinterpret_cast<Draw>(GetProcAddress(ux, "DrawThemeBackground"));
  auto active = reinterpret_cast<Active>(GetProcAddress(ux, "IsThemeActive"));
  bool drawn = false;
  if (open && close && draw && active) {
    HTHEME theme = open(page->window, u"Tab");
    if (theme) {
      if (!page->modalOpen && !printing && active() == 1 && SysCommonControlsVersion() >= 600 &&
          work(ctx)->background == GetSysColor(COLOR_BTNFACE)) {
        RECT pane{};
        GetClientRect(page->window, &pane);
        MapWindowPoints(page->window, control->window, reinterpret_cast<POINT*>(&pane), 2);
        RECT clip{};
        GetClientRect(control->window, &clip);
        // Into the box's own coordinates.
        OffsetRect(&pane, -box.left, -box.top);
        OffsetRect(&clip, -box.left, -box.top);
        drawn = SUCCEEDED(draw(theme, into, 9, 0, &pane, &clip));
      }
      close(theme);
    }
  }
  FreeLibrary(ux);
  return drawn;
}

// Aligns a position by a size: flags 0x20 / 0x10 on x, 0x80 / 0x40 on y.
void align(DWORD flags, int w, int h, int& x, int& y) {
  if (flags & kPicEndX) x -= w;
  else if (flags & kPicCentreX) x -= w / 2;
  if (flags & kPicEndY) y -= h;
  else if (flags & kPicCentreY) y -= h / 2;
}

}  // namespace

void DlgFreeKeptMasks() {
  deleteKeptMasks();
  // The faces go at the same unload: one call frees all the process keeps.
  DlgFreeKeptFaces();
}

HDC DlgGetPaintDC(DrvContext* ctx, HWND window) {
  PictureWork* pic = work(ctx);
  if (pic && pic->paintDc) return pic->paintDc;
  if (!window) return nullptr;
  HDC dc = GetDC(window);
  if (!dc) return nullptr;
  RECT client{};
  GetClientRect(window, &client);
  IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
  return dc;
}

void DlgReleasePaintDC(DrvContext* ctx, HWND window, HDC dc) {
  PictureWork* pic = work(ctx);
  if (!dc || (pic && dc == pic->paintDc)) return;
  ReleaseDC(window, dc);
}

void DlgResetPictureBuffer(DrvContext* ctx) {
  PictureWork* pic = work(ctx);
  if (!pic) return;
  pic->pending = 1;
  pic->stretched = 0;
}

void DlgFlushPicture(DrvContext* ctx, HWND window, const RECT* rect) {
  PictureWork* pic = work(ctx);
  if (!pic || !pic->pending) return;
  pic->pending = 0;
  HDC comp = pic->compositionDc;
  if (comp) {
    RECT to{};
    if (rect) to = *rect;
    else if (window) GetClientRect(window, &to);
    HDC dc = DlgGetPaintDC(ctx, window);
    if (dc) {
      if (pic->stretched)
        StretchBlt(dc, to.left, to.top, widthOf(to), heightOf(to), comp, 0, 0, pic->baseWidth, pic->baseHeight,
                   SRCCOPY);
      else
        BitBlt(dc, to.left, to.top, widthOf(to), heightOf(to), comp, 0, 0, SRCCOPY);
      DlgReleasePaintDC(ctx, window, dc);
    }
    HGDIOBJ made = SelectObject(comp, pic->compositionOld);
    DeleteDC(comp);
    if (made) DeleteObject(made);
  }
  pic->compositionDc = nullptr;
  pic->compositionOld = nullptr;
  pic->stretched = 0;
}

namespace {


// The colour table through the colour balance, each entry also into the
// shared palette. True when it differs from the bitmap's own.
bool balancedTable(DrvContext* ctx, HDC dc, PaletteDib& p, bool grey, std::vector<RGBQUAD>& out) {
  out.assign(static_cast<size_t>(p.colours), RGBQUAD{});
  bool changed = false;
  for (int i = 0; i < p.colours; ++i) {
    const COLORREF before = colourOfQuad(p.table()[i]);
    const COLORREF c = DlgBalanceColour(ctx, before, grey);
    out[i] = quadOf(c);
    changed = changed || c != before;
    DlgPaletteEntry(dc, i, c);
  }
  return changed;
}

}  // namespace

void DlgDrawBitmap(DrvContext* ctx, PageDef* page, ControlDef* control, HDC dc, const RECT* rect, int x, int y,
                   const void* source, DWORD flags, int printing) {
  PictureWork* pic = work(ctx);
  if (!pic || !dc || !rect) return;
  const bool grey = !isColourMachine(ctx);
  RECT box = *rect;
  joinComposition(ctx, dc, box);
  Source src;
  const bool preview = source == nullptr;
  if (!loadSource(ctx, source, src)) return;
  if (preview) {
    // The preview is centred in the box.
    x = box.left + (widthOf(box) - src.width) / 2;
    y = box.top + (heightOf(box) - src.height) / 2;
  }
  SelectedDc mem(dc, src.bitmap);
  if (!mem.dc) return;

  if (flags & kPicBase) {
    if (src.file) {
      // A file picture is stretched to the box.
      StretchBlt(dc, box.left, box.top, widthOf(box), heightOf(box), mem.dc, 0, 0, src.width, src.height, SRCCOPY);
      return;
    }
    HPALETTE targetOld = DlgPaletteEntry(dc, -1, 0);
    PaletteDib pdib;
    std::vector<RGBQUAD> balanced;
    // Palette colours pass through the balance; a neutral balance leaves
    // the decoded bitmap as it is, copied without a second decode (on a
    // palette display the rows are always drawn through the palette).
    if (paletteDibOf(src, pdib) &&
        (balancedTable(ctx, dc, pdib, grey, balanced) || DlgPaletteEntry(nullptr, 0, 0) != nullptr)) {
      drawWithTable(dc, 0, 0, pdib, balanced);
    } else {
      BitBlt(dc, 0, 0, src.width, src.height, mem.dc, 0, 0, SRCCOPY);
    }
    if (targetOld) SelectPalette(dc, targetOld, FALSE);
    pic->stretched = 1;
    pic->baseWidth = src.width;
    pic->baseHeight = src.height;
    return;
  }

  if (pic->stretched) box = RECT{0, 0, pic->baseWidth, pic->baseHeight};
  align(flags, src.width, src.height, x, y);
  // Every layer draws straight into the target (the composition during a
  // paint), limited to where the bitmap meets the box.
  const RECT within{std::max<LONG>(0, x), std::max<LONG>(0, y), std::min<LONG>(widthOf(box), x + src.width),
                    std::min<LONG>(heightOf(box), y + src.height)};
  const bool meets = within.right > within.left && within.bottom > within.top;
  const int cw = widthOf(within), ch = heightOf(within);
  const int sx = within.left - x, sy = within.top - y;           // in the bitmap
  const LONG tx = box.left + within.left, ty = box.top + within.top;  // on the target
  const bool copyOfTarget = src.file || (flags & (kPicOpaque | kPicSecondAnd | kPicAnd | kPicMergePaint));
  if (copyOfTarget) {
    // The target's pixels combined with the bitmap as it is.
    const DWORD rop = (flags & kPicOpaque) ? SRCCOPY : (flags & kPicAnd) ? SRCAND
                                                    : (flags & kPicMergePaint) ? MERGEPAINT : SRCPAINT;
    if (meets) BitBlt(dc, tx, ty, cw, ch, mem.dc, sx, sy, rop);
    return;
  }
  const bool showsTarget = (flags & kPicTransparentShowsTarget) != 0;
  if (showsTarget && !meets) return;
  // Transparent pixels show the themed tab pane or the background colour,
  // over the whole box. The pane is drawn before the masks are taken: the
  // theme is asked with no kept mask selected.
  const int bw = std::max(widthOf(box), 1), bh = std::max(heightOf(box), 1);
  HDC temp = nullptr;
  HBITMAP tempBmp = nullptr;
  HGDIOBJ tempOld = nullptr;
  bool themed = false;
  if (!showsTarget) {
    temp = CreateCompatibleDC(dc);
    tempBmp = temp ? CreateCompatibleBitmap(dc, bw, bh) : nullptr;
    tempOld = tempBmp ? SelectObject(temp, tempBmp) : nullptr;
    themed = tempBmp && drawThemedBackground(ctx, page, control, temp, box, printing);
  }
  {
    std::lock_guard<std::recursive_mutex> held(g_maskLock);
    Masks m;
    if (masksOf(dc, src, mem.dc, m)) {
      SelectedDc masked(dc, m.masked), keyMask(dc, m.keyMask);
      HDC bits = masked.dc ? masked.dc : mem.dc;
      if (showsTarget) {
        // The target stays where the bitmap is transparent.
        transparentCopy(dc, tx, ty, cw, ch, bits, masked.dc != nullptr, sx, sy, m.keyMask, keyMask.dc);
      } else if (themed) {
        if (meets && keyMask.dc) BitBlt(temp, within.left, within.top, cw, ch, keyMask.dc, sx, sy, SRCAND);
        else if (meets) PatBlt(temp, within.left, within.top, cw, ch, BLACKNESS);
        if (meets) BitBlt(temp, within.left, within.top, cw, ch, bits, sx, sy, SRCPAINT);
        BitBlt(dc, box.left, box.top, bw, bh, temp, 0, 0, SRCCOPY);
      } else {
        HBRUSH back = CreateSolidBrush(pic->background);
        RECT all{box.left, box.top, box.left + bw, box.top + bh};
        FillRect(dc, &all, back);
        if (meets && !(masked.dc && keyMask.dc && copyKeptComposite(dc, src, bits, keyMask.dc, m.keyMask, back,
                                                                   pic->background, box, bw, bh, x, y)))
          transparentCopy(dc, tx, ty, cw, ch, bits, masked.dc != nullptr, sx, sy, m.keyMask, keyMask.dc);
        DeleteObject(back);
      }
    }
  }
  if (tempOld) SelectObject(temp, tempOld);
  if (tempBmp) DeleteObject(tempBmp);
  if (temp) DeleteDC(temp);
}

void DlgDrawBalancedBitmap(DrvContext* ctx, HDC dc, const RECT* rect, int x, int y, int id, DWORD flags) {
  PictureWork* pic = work(ctx);
  if (!pic || !dc || !rect) return;
  RECT box = *rect;
  joinComposition(ctx, dc, box);
  Source src;
  if (!loadSource(ctx, reinterpret_cast<const void*>(static_cast<uintptr_t>(id & 0xFFFF)), src)) return;
  if (flags) {
    pic->stretched = 1;
    pic->baseWidth = src.width;
    pic->baseHeight = src.height;
  }
  if (pic->stretched) box = RECT{0, 0, pic->baseWidth, pic->baseHeight};
  std::lock_guard<std::recursive_mutex> held(g_maskLock);
  Masks masks;
  {
    SelectedDc own(dc, src.bitmap);
    if (!own.dc || !masksOf(dc, src, own.dc, masks)) return;
  }
  const Masks* e = &masks;
  // The bitmap's own pixels, or with the base flag its rows drawn again
  // through the balance, with the transparent ones black.
  const int w = src.width, h = src.height;
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP memBmp = mem ? CreateCompatibleBitmap(dc, w, h) : nullptr;
  if (memBmp) {
    HGDIOBJ memOld = SelectObject(mem, memBmp);
    PaletteDib pdib;
    std::vector<RGBQUAD> balanced;
    if ((flags & kPicBase) && paletteDibOf(src, pdib)) {
      balancedTable(ctx, mem, pdib, !isColourMachine(ctx), balanced);
      HPALETTE oldPal = DlgPaletteEntry(mem, -1, 0);
      drawWithTable(mem, 0, 0, pdib, balanced);
      if (oldPal) SelectPalette(mem, oldPal, FALSE);
      if (e->keyMask) {
        SelectedDc keyMask(dc, e->keyMask);
        BitBlt(mem, 0, 0, w, h, keyMask.dc, 0, 0, 0x00220326);  // DSna: the mask's white clears
      }
    } else {
      SelectedDc bits(dc, e->masked ? e->masked : src.bitmap);
      BitBlt(mem, 0, 0, w, h, bits.dc, 0, 0, SRCCOPY);
    }
    // Where the bitmap is transparent (and outside it) the target stays.
    const RECT within{std::max<LONG>(0, x), std::max<LONG>(0, y), std::min<LONG>(widthOf(box), x + w),
                      std::min<LONG>(heightOf(box), y + h)};
    if (within.right > within.left && within.bottom > within.top) {
      const int cw = widthOf(within), ch = heightOf(within), sx = within.left - x, sy = within.top - y;
      if (e->keyMask) {
        SelectedDc keyMask(dc, e->keyMask);
        BitBlt(dc, box.left + within.left, box.top + within.top, cw, ch, keyMask.dc, sx, sy, SRCAND);
      }
      BitBlt(dc, box.left + within.left, box.top + within.top, cw, ch, mem, sx, sy, SRCPAINT);
    }
    SelectObject(mem, memOld);
    DeleteObject(memBmp);
  }
  if (mem) DeleteDC(mem);
}

void DlgDrawPicture(DrvContext* ctx, PageDef* page, ControlDef* control, HWND window, const RECT* rect, int id,
                    DWORD flags, int printing) {
  PictureWork* pic = work(ctx);
  if (!pic) return;
  const COLORREF savedBackground = pic->background;
  RECT box{};
  if (window) {
    GetClientRect(window, &box);
  } else if (rect) {
    box = *rect;
    flags |= kPicCentreX | kPicCentreY;
  } else {
    return;
  }
  int x = 0, y = 0;
  const PictureBitmapRow* row = TblFindPictureBitmap(static_cast<WORD>(id));
  if (row) {
    x += row->x;
    y += row->y;
    flags |= row->flags;
  }
  if (flags & kPicBase) {
    // The bitmap's size, from the decode the draw below uses as well.
    if (const ResBitmapEntry* e = ResCachedBitmapById(ctx, id)) {
      box = RECT{0, 0, e->width, e->height};
    } else {
      DWORD size = 0;
      const void* dib = ResLoadBitmapResource(ctx, id, &size);
      BITMAPINFOHEADER h{};
      if (dib && size >= sizeof h) {
        std::memcpy(&h, dib, sizeof h);
        box = RECT{0, 0, h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight};
      }
    }
  }
  if (flags & kPicEndX) x += widthOf(box);
  else if (flags & kPicCentreX) x += widthOf(box) / 2;
  if (flags & kPicEndY) y += heightOf(box);
  else if (flags & kPicCentreY) y += heightOf(box) / 2;
  HDC dc = DlgGetPaintDC(ctx, window);
  if (!dc) return;
  DWORD mainFlags = flags;
  if (row) {
    if (row->kind == 3) pic->background = row->background;
    if (row->secondBitmap) {
      const void* second = reinterpret_cast<const void*>(static_cast<uintptr_t>(row->secondBitmap));
      if (flags & kPicSecondAnd) {
        DlgDrawBitmap(ctx, page, control, dc, &box, x, y, second, flags | kPicAnd, printing);
        mainFlags = flags | kPicTransparentShowsTarget;
      } else {
        DlgDrawBitmap(ctx, page, control, dc, &box, x, y, second, flags | kPicMergePaint, printing);
        mainFlags = flags | kPicAnd | kPicTransparentShowsTarget;
      }
    }
  }
  if (pic->balancedMark) {
    DlgDrawBalancedBitmap(ctx, dc, &box, x, y, id, mainFlags);
    pic->balancedMark = 0;
  } else {
    DlgDrawBitmap(ctx, page, control, dc, &box, x, y, reinterpret_cast<const void*>(static_cast<uintptr_t>(id & 0xFFFF)),
                  mainFlags, printing);
  }
  DlgReleasePaintDC(ctx, window, dc);
  pic->background = savedBackground;
}

namespace {

const WORD kPortraitPictures[] = {6001, 6004, 6005, 6008, 6009, 6011, 6013, 6016, 6017, 6019, 6021,
                                  6023, 6025, 6027, 6029, 6031, 6033, 6037, 6040, 6043, 6046, 7414};
const WORD kLandscapePictures[] = {6002, 6003, 6006, 6007, 6010, 6012, 6014, 6015, 6018,
                                   6020, 6022, 6024, 6026, 6028, 6030, 6032, 6034, 6035,
                                   6036, 6038, 6039, 6041, 6042, 6044, 6045, 7415};

bool listed(const WORD* first, const WORD* last, uint64_t id) {
  for (const WORD* p = first; p != last; ++p)
    if (*p == id) return true;
  return false;
}

}  // namespace

void DlgPaintPictureControl(DrvContext* ctx, PageDef* page, ControlDef* control, HDC dc, const RECT* rect) {
  PictureWork* pic = work(ctx);
  if (!pic || !control) return;
  const COLORREF savedBackground = pic->background;
  const OptionNode* node = control->node;
  if (!node || !MdlIsListType(node->typeFlags) || !node->values) return;
  const bool single = (node->typeFlags & kUiPickOne) != 0;
  const uint64_t current = single && !control->postCommand ? ItemGetMappedValue(ctx, control->item) : 0;
  DWORD flags = 0;
  if (KindDataType(control->kindData) == 1) {
    const auto* sample = static_cast<const KindDataSample*>(control->kindData);
    for (int i = 0; i < 6; ++i) pic->balance[i] = static_cast<int32_t>(ItemGetRaw(ctx, sample->entries[i], nullptr)) + 50;
    flags |= kPicBase;
  }
  if (dc) pic->paintDc = dc;
  else if (KindDataType(control->kindData) == 8) pic->background = 0xFFFFFF;
  DlgResetPictureBuffer(ctx);
  bool pageEventRaised = false;
  DWORD drawFlags = flags;
  for (const auto* v = static_cast<const OptionValue*>(node->values); v; v = v->next) {
    if (current != 0 && current != v->valueId) continue;
    FmRecord<kFmEventSampleIndex> balanced{control, static_cast<WORD>(v->valueId), 0xFFFF};
    CtxBroadcastEvent(ctx, kFmEventSampleIndex, &balanced);
    if (balanced.answer != 0xFFFF) {
      pic->balance[0] = static_cast<int32_t>(balanced.answer) + 50;
      for (int i = 1; i < 6; ++i) pic->balance[i] = 50;
      drawFlags |= kPicBase;
      pic->balancedMark = 1;
    }
    if (RuleIsExcluded(node, static_cast<WORD>(v->valueId), ctx)) continue;
    RECT box{};
    if (rect) box = *rect;
    DlgDrawPicture(ctx, page, control, dc ? nullptr : control->window, dc ? &box : nullptr,
                   static_cast<int>(v->valueId), drawFlags, 0);
    const bool portrait = listed(std::begin(kPortraitPictures), std::end(kPortraitPictures), v->valueId);
    const bool landscape = listed(std::begin(kLandscapePictures), std::end(kLandscapePictures), v->valueId);
    if (!pageEventRaised && (portrait || landscape)) {
      pageEventRaised = true;
      RECT eventBox{};
      if (rect) eventBox = RECT{0, 0, widthOf(*rect), heightOf(*rect)};
      else if (control->window) GetClientRect(control->window, &eventBox);
      const PictureBitmapRow* row = TblFindPictureBitmap(static_cast<WORD>(v->valueId));
      FmRecord<kFmEventPicturePaint> e{control, portrait ? 50 : 68, portrait ? 69 : 50, dc, &eventBox,
                                       row ? static_cast<int64_t>(row - TblPictureBitmaps()) : -1};
      CtxBroadcastEvent(ctx, kFmEventPicturePaint, &e);
    }
    if (single) break;
    drawFlags = flags | kPicTransparentShowsTarget;
  }
  if (rect) {
    DlgFlushPicture(ctx, nullptr, rect);
    pic->paintDc = nullptr;
  } else {
    DlgFlushPicture(ctx, control->window, nullptr);
  }
  pic->paintDc = dc ? nullptr : pic->paintDc;
  for (int i = 0; i < 6; ++i) pic->balance[i] = 50;
  pic->balancedMark = 0;
  pic->background = savedBackground;
}
