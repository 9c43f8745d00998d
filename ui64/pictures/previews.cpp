// The watermark and copy-protect previews: miniatures of the printed
// result drawn into the page of the page picture being composed.
#include <algorithm>
#include <array>
#include <cmath>

#include "pictures/pictures.h"
#include "settings/item.h"
#include "model/model_queries.h"

namespace {

// Draws scaled-down watermark and copy-protect marks over the page already composed off screen for
// a picture control. Both entry points read their settings as raw item values, place the page with
// pageArea and draw on a PreviewSurface of the page's size. Text goes through makeFont, measure
// and a Layout, and is drawn with the Ink that prepareInk sets up; finishInk must follow, to tint
// the drawing and free its sheet. The surface is then copied back into the composition, so without
// a compositionDc both return 0.
PictureWork* work(DrvContext* ctx) { return ctx && ctx->work ? &ctx->work->pictures : nullptr; }

// sin and cos of 0-359 degrees, x 100 and rounded; the cos table follows
// the sin table.
const std::array<int16_t, 720>& rotation() {
  // Built once, on the first call. Hundredths keep the rotation in whole numbers: the sine of 45
  // degrees, 0.7071, is stored as 71.
  static const std::array<int16_t, 720> table = [] {
    std::array<int16_t, 720> t{};
    for (int a = 0; a < 360; ++a) {
      t[a] = static_cast<int16_t>(std::lround(100.0 * std::sin(a * M_PI / 180.0)));
      t[360 + a] = static_cast<int16_t>(std::lround(100.0 * std::cos(a * M_PI / 180.0)));
    }
    return t;
  }();
  return table;
}

// Turns p about (0, 0) by a degrees, clockwise on screen because y grows downwards: (10, 0) by 90
// gives (0, 10). The angle indexes the table directly, so it must lie in 0 to 359; the preview
// functions reduce it with % 360.
POINT rotate(POINT p, int a) {
  const int s = rotation()[a], c = rotation()[360 + a];
  return POINT{(c * p.x - s * p.y) / 100, (s * p.x + c * p.y) / 100};
}

// The low 32 bits are read as signed before widening, so 0xFFFFFFFF comes out as -1, not
// 4294967295.
int64_t raw(DrvContext* ctx, WORD id) { return static_cast<int64_t>(static_cast<int32_t>(ItemGetRaw(ctx, id, nullptr))); }

// Colour codes: every channel at the density level, then the code's
// channels at 255.
COLORREF codeColour(int64_t code, int level) {
  // A higher density reaches here as a lower level: code 1 gives pale red (255, 128, 128) at level
  // 128 and pure red at level 0. Codes outside 1 to 6 give a grey of the level itself.
  int r = level, g = level, b = level;
  switch (code) {
    case 1: r = 255; break;
    case 2: g = 255; break;
    case 3: b = 255; break;
    case 4: g = b = 255; break;
    case 5: r = b = 255; break;
    case 6: r = g = 255; break;
    default: break;
  }
  return RGB(r, g, b);
}

// The box's place by a position code inside a W x H page.
POINT placed(int64_t code, int W, int H, int bw, int bh) {
  // Code 0 is the centre: a box 40 wide on a page 100 wide starts at 50 - 20 = 30. A code not
  // listed, 1 included, means the top left. A box larger than the page can get negative
  // coordinates and is then cut at the edges.
  switch (code) {
    case 0: return POINT{W / 2 - bw / 2, H / 2 - bh / 2};
    case 2: return POINT{W / 2 - bw / 2, 0};
    case 4: return POINT{W - bw, 0};
    case 8: return POINT{0, H - bh};
    case 16: return POINT{W / 2 - bw / 2, H - bh};
    case 32: return POINT{W - bw, H - bh};
    default: return POINT{0, 0};
  }
}

// A text box after turning, relative to the top left of the area it covers. The corners follow the
// outline, so joining them in order draws the frame; origin is where TextOutW must start. Callers
// add the place on the page to both.
struct Layout {
  POINT corners[4];
  POINT origin;
  int width = 0;
  int height = 0;
};

// The font of a preview: the parent window's, with the face, size, angle
// and style of the settings. False when the paper or resolution is 0 (both
// are divisors).
bool makeFont(DrvContext* ctx, ControlDef* control, WORD faceItem, int64_t points, int64_t angle, int64_t style,
              LOGFONTW& lf) {
  const int64_t w = raw(ctx, 48), l = raw(ctx, 47), dpi = raw(ctx, 38);
  const int64_t shortSide = std::min(w, l);
  // The whole quotient must be at least 1, because the height below is divided by it.
  if (shortSide <= 0 || dpi <= 0 || shortSide / dpi == 0) return false;
  lf = LOGFONTW{};
  HWND parent = control && control->window ? GetParent(control->window) : nullptr;
  if (HFONT f = parent ? reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0)) : nullptr)
    GetObjectW(f, sizeof lf, &lf);
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfPitchAndFamily = 0;
  ItemGetTextN(ctx, ItemFind(ctx, faceItem), lf.lfFaceName, LF_FACESIZE);
  const int64_t pts = std::clamp<int64_t>(points, -100000, 100000);
  // Scales the size down to the miniature: 72 points with a short side of 5000 at resolution 600
  // give 50 / (5000 / 600) = 50 / 8 = 6.
  int64_t height = static_cast<int64_t>(MulDiv(static_cast<int>(pts), 50, 72)) / (shortSide / dpi);
  // A remainder keeps its sign in C++, so 360 is added before the second one: -45 becomes 315.
  const int64_t degrees = ((angle % 360) + 360) % 360;
  // Tiny and negative results are raised to 2, or to 3 for turned text. A height of 0 would make
  // GDI pick its default size.
  if (height <= 2 && degrees != 0) height = 3;
  else if (height <= 1) height = 2;
  lf.lfHeight = static_cast<LONG>(std::min<int64_t>(height, 4096));
  // GDI counts tenths of a degree, anticlockwise. Orientation must equal escapement in the default
  // graphics mode.
  lf.lfEscapement = static_cast<LONG>(degrees * 10);
  lf.lfOrientation = lf.lfEscapement;
  lf.lfWeight = (style == 1 || style == 3) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (style == 2 || style == 3) ? 1 : 0;
  return true;
}

// The text's width and height as the previews measure it: the extent, or
// the ABC sum when that is wider.
bool measure(HDC dc, const WCHAR* text, int n, int& w, int& h) {
  SIZE sz{};
  if (!GetTextExtentPoint32W(dc, text, n, &sz) || sz.cx == 0 || sz.cy == 0) return false;
  w = sz.cx;
  h = sz.cy;
  int sum = 0;
  for (int i = 0; i < n; ++i) {
    ABC abc{};
    // The call fails for fonts that are not TrueType; such characters add nothing and the plain
    // extent stands.
    if (!GetCharABCWidthsW(dc, text[i], text[i], &abc)) continue;
    sum += abc.abcA + static_cast<int>(abc.abcB) + abc.abcC;
    // A negative A or C is ink reaching outside the character's advance. At the ends of the text
    // it is added back: a single character with -2, 10 and 1 sums to 9 and becomes 11.
    if (i == 0 && abc.abcA < 0) sum -= abc.abcA;
    if (i == n - 1 && abc.abcC < 0) sum -= abc.abcC;
  }
  w = std::max(w, sum);
  return true;
}

// Turns the box and the text's start together, then shifts them so that the smallest x and y are
// 0. With w 40, h 10, a 90 and start (1, 5), x runs from -10 to 0, so 10 is added: the area is 10
// x 40 and the text starts at (5, 1).
Layout rectangular(int w, int h, POINT textOrigin, int a) {
  Layout out;
  POINT pts[5] = {{0, 0}, {0, h}, {w, h}, {w, 0}, textOrigin};
  LONG minX = 0, minY = 0;
  for (int i = 0; i < 5; ++i) {
    pts[i] = rotate(pts[i], a);
    minX = i ? std::min(minX, pts[i].x) : pts[i].x;
    minY = i ? std::min(minY, pts[i].y) : pts[i].y;
  }
  for (POINT& p : pts) {
    p.x -= minX;
    p.y -= minY;
    out.width = std::max<int>(out.width, p.x);
    out.height = std::max<int>(out.height, p.y);
  }
  std::copy(pts, pts + 4, out.corners);
  out.origin = pts[4];
  return out;
}

Layout circular(int w, int h, int a) {
  Layout out;
  // The box turns about the centre of this square, so the circle keeps its size at any angle. A 40
  // x 16 box gives a side of 52 and starts at (6, 18); unturned text starts at (7, 23).
  const int s = std::max(w, h) + 12;
  const POINT c{s / 2, s / 2};
  const POINT start{s / 2 - w / 2, s / 2 - h / 2};
  POINT pts[5] = {{start.x, start.y}, {start.x, start.y + h}, {start.x + w, start.y + h}, {start.x + w, start.y},
                  {start.x + 1, start.y + 5}};
  for (POINT& p : pts) {
    POINT off = rotate(POINT{p.x - c.x, p.y - c.y}, a);
    p = POINT{off.x + c.x, off.y + c.y};
  }
  std::copy(pts, pts + 4, out.corners);
  out.origin = pts[4];
  out.width = out.height = s;
  return out;
}

// The page's place in the composition.
RECT pageArea(const RECT& box, int W, int H, bool watermark) {
  // For a watermark page of 98 x 138 in a box from 0 to 200 on both axes, the corner is (100 - 49
  // - 1, 100 - 69 - 2) = (50, 29).
  const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  int left, top;
  if (watermark) {
    left = cx - W / 2 - 1;
    top = W < H ? cy - H / 2 - 2 : cy - H / 2 - 3;
  } else {
    left = cx - W / 2 - 2;
    top = W < H ? cy - H / 2 - 2 : cy - H / 2 - 1;
  }
  return RECT{left, top, left + W, top + H};
}

// A memory DC with a W x H bitmap compatible with the composition, kept in
// the work record's preview-bitmap field while it draws.
struct PreviewSurface {
  DrvContext* ctx;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  PreviewSurface(DrvContext* c, HDC comp, int W, int H) : ctx(c) {
    PictureWork* pic = work(ctx);
    dc = CreateCompatibleDC(comp);
    // Made from the composition's DC: a new memory DC holds a monochrome bitmap, and one
    // compatible with it would have no colours.
    HBITMAP bmp = dc ? CreateCompatibleBitmap(comp, W, H) : nullptr;
    if (!bmp) {
      if (dc) DeleteDC(dc);
      dc = nullptr;
      return;
    }
    // The field owns its bitmap, so a leftover one is deleted before it is replaced. Two surfaces
    // of one context must not be alive together.
    if (pic->previewBitmap) DeleteObject(pic->previewBitmap);
    pic->previewBitmap = bmp;
    old = SelectObject(dc, bmp);
  }
  ~PreviewSurface() {
    PictureWork* pic = work(ctx);
    if (!dc) return;
    // The bitmap has to leave the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    if (pic->previewBitmap) DeleteObject(pic->previewBitmap);
    pic->previewBitmap = nullptr;
  }
};

struct Ink {
  HDC target;      // where the text goes: the page copy, or a white sheet
  HDC sheet = nullptr;
  HGDIOBJ sheetOld = nullptr;
  COLORREF colour;
  bool tint = false;  // drawn in black on the sheet, tinted at the end
};

// Chooses where the text is drawn: the page itself when the DC shows the
// colour exactly, else a white W x H sheet in black.
void prepareInk(HDC page, int W, int H, COLORREF colour, Ink& ink) {
  // Direct drawing is set up first, so it also holds when the sheet cannot be created.
  ink.target = page;
  ink.colour = colour;
  // Text comes out in the nearest solid colour, whereas a brush can be dithered. An inexact colour
  // is therefore applied later, through a brush.
  if (GetNearestColor(page, colour) == colour) return;
  ink.sheet = CreateCompatibleDC(page);
  HBITMAP bmp = ink.sheet ? CreateCompatibleBitmap(page, W, H) : nullptr;
  if (!bmp) {
    if (ink.sheet) DeleteDC(ink.sheet);
    ink.sheet = nullptr;
    return;
  }
  ink.sheetOld = SelectObject(ink.sheet, bmp);
  PatBlt(ink.sheet, 0, 0, W, H, WHITENESS);
  ink.target = ink.sheet;
  ink.colour = 0;
  ink.tint = true;
}

// Tints a black drawing into the page with the wanted colour and frees the
// sheet.
void finishInk(HDC page, int W, int H, bool opaque, COLORREF colour, Ink& ink) {
  if (!ink.sheet) return;
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ oldPage = SelectObject(page, brush), oldSheet = SelectObject(ink.sheet, brush);
  // Black ink cuts a black hole in the page. The inverted sheet, ANDed with the brush, holds the
  // colour on black, and ORing it fills the hole while the rest of the page stays.
  if (opaque) {
    BitBlt(page, 0, 0, W, H, ink.sheet, 0, 0, SRCAND);
    PatBlt(ink.sheet, 0, 0, W, H, DSTINVERT);
    PatBlt(ink.sheet, 0, 0, W, H, 0x00A000C9);
    BitBlt(page, 0, 0, W, H, ink.sheet, 0, 0, SRCPAINT);
  } else {
    // ORing the brush colours the black ink and leaves white paper white; the AND then carries it
    // onto the page, which is still white in this case.
    PatBlt(ink.sheet, 0, 0, W, H, 0x00FA0089);
    BitBlt(page, 0, 0, W, H, ink.sheet, 0, 0, SRCAND);
  }
  SelectObject(page, oldPage);
  SelectObject(ink.sheet, oldSheet);
  DeleteObject(brush);
  HGDIOBJ bmp = SelectObject(ink.sheet, ink.sheetOld);
  DeleteDC(ink.sheet);
  DeleteObject(bmp);
  ink.sheet = nullptr;
}

int textOf(DrvContext* ctx, WORD item, WCHAR* buffer, size_t capacity) {
  // Ended first, so a read that writes nothing counts as empty text.
  buffer[0] = 0;
  ItemGetTextN(ctx, ItemFind(ctx, item), buffer, capacity);
  int n = 0;
  while (n < static_cast<int>(capacity) - 1 && buffer[n]) ++n;
  return n;
}

}  // namespace

int DlgPaintWatermarkPreview(DrvContext* ctx, ControlDef* control, int pageWidth, int pageHeight, HDC,
                             const RECT* box) {
  PictureWork* pic = work(ctx);
  if (!pic || !control || !box || !pic->compositionDc) return 0;
  if (KindDataType(control->kindData) != 8 || raw(ctx, 60) == 0) return 0;
  const auto* kd = static_cast<const KindDataPreview*>(control->kindData);
  // The entries are item ids, and 0 means the control has no such item: text 0, face 1, style 2,
  // effect 3, colour 4, density 5, angle 6, points 7, bitmap path 8, scale 9, position 10, tiling
  // 11, opaque 12.
  const WORD* e = kd->entries;  // e[0] is word 1
  const int W = pageWidth - 2, H = pageHeight - 2;
  if (W <= 0 || H <= 0) return 0;
  HDC comp = pic->compositionDc;
  const RECT page = pageArea(*box, W, H, true);
  const bool opaque = e[12] && raw(ctx, e[12]) != 0;
  PreviewSurface mem(ctx, comp, W, H);
  if (!mem.dc) return 0;
  // An opaque mark is drawn over a copy of the page and replaces it. Otherwise it is drawn on
  // white, which the final SRCAND turns into "page unchanged".
  if (opaque) BitBlt(mem.dc, 0, 0, W, H, comp, page.left, page.top, SRCCOPY);
  else PatBlt(mem.dc, 0, 0, W, H, WHITENESS);
  bool drawn = false;
  const int64_t kind = raw(ctx, 117);
  const bool tile = e[11] && raw(ctx, e[11]) == 1;
  const int64_t position = e[10] ? raw(ctx, e[10]) : 0;
  if (kind == 1) {
    const int64_t density = std::clamp<int64_t>(e[5] ? raw(ctx, e[5]) : 0, 0, 100);
    const COLORREF colour = codeColour(e[4] ? raw(ctx, e[4]) : 0, MulDiv(255, static_cast<int>(100 - density), 100));
    WCHAR text[1025];
    const int n = e[0] ? textOf(ctx, e[0], text, 1025) : 0;
    LOGFONTW lf;
    if (n > 0 && makeFont(ctx, control, e[1], e[7] ? raw(ctx, e[7]) : 0, e[6] ? raw(ctx, e[6]) : 0,
                          e[2] ? raw(ctx, e[2]) : 0, lf)) {
      Ink ink{};
      prepareInk(mem.dc, W, H, colour, ink);
      HDC dc = ink.target;
      HFONT font = CreateFontIndirectW(&lf);
      HPEN pen = CreatePen(PS_SOLID, 1, ink.colour);
      HGDIOBJ oldFont = SelectObject(dc, font), oldPen = SelectObject(dc, pen);
      HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
      SetTextColor(dc, ink.colour);
      SetBkMode(dc, TRANSPARENT);
      const int64_t effect = e[3] ? raw(ctx, e[3]) : 0;
      int w = 0, h = 0;
      if (font && measure(dc, text, n, w, h)) {
        // Leaves 1 pixel at the sides and 5 above and below, matching the start point (1, 5).
        w += 2;
        h += 10;
        // Layouts turn clockwise and fonts anticlockwise: an escapement of 450 becomes 315.
        const int a = static_cast<int>((360 - lf.lfEscapement / 10) % 360);
        const Layout lay = effect == 2 ? circular(w, h, a) : rectangular(w, h, POINT{1, 5}, a);
        // Effect 3 collects the glyph outlines in a path, stroked once after the last copy. The
        // transparent background mode keeps the text's background box out of it.
        if (effect == 3) BeginPath(dc);
        auto one = [&](int x, int y) {
          TextOutW(dc, x + lay.origin.x, y + lay.origin.y, text, n);
          if (effect == 1) {
            MoveToEx(dc, x + lay.corners[0].x, y + lay.corners[0].y, nullptr);
            // The index wraps to corner 0, which closes the frame.
            for (int i = 1; i <= 4; ++i) LineTo(dc, x + lay.corners[i % 4].x, y + lay.corners[i % 4].y);
          } else if (effect == 2) {
            const int mx = x + lay.width, my = y + lay.height / 2;
            // Equal start and end points make Arc draw the whole ellipse.
            Arc(dc, x, y, x + lay.width, y + lay.height, mx, my, mx, my);
          }
        };
        if (tile) {
          // Each step moves at least one pixel, whatever the box.
          for (int y = 0; y < H; y += std::max(lay.height + 1, 1))
            for (int x = 0; x < W; x += std::max(lay.width + 1, 1)) one(x, y);
        } else {
          const POINT at = placed(position, W, H, lay.width, lay.height);
          one(at.x, at.y);
        }
        if (effect == 3) {
          EndPath(dc);
          StrokePath(dc);
        }
        drawn = true;
      }
      // Must come before finishInk, which may delete the DC these objects are selected into.
      SelectObject(dc, oldFont);
      SelectObject(dc, oldPen);
      SelectObject(dc, oldBrush);
      if (font) DeleteObject(font);
      DeleteObject(pen);
      finishInk(mem.dc, W, H, opaque, colour, ink);
    }
  } else if (kind == 2 && e[8]) {
    WCHAR path[MAX_PATH + 1];
    textOf(ctx, e[8], path, MAX_PATH + 1);
    int bw = 0, bh = 0;
    HBITMAP bmp = DlgLoadBmpFile(path, &bw, &bh);
    const int64_t w0 = raw(ctx, 48), l0 = raw(ctx, 47), dpi = raw(ctx, 38);
    const int64_t shortSide = std::min(w0, l0);
    if (bmp && shortSide > 0 && dpi > 0) {
      const int64_t scale = std::clamp<int64_t>(e[9] ? raw(ctx, e[9]) : 100, 0, 100000);
      // 800 pixels at scale 50, resolution 600 and short side 5000 give 400 * 6 * 50 / 5000 = 24.
      // The resolution counts in whole hundreds.
      int64_t w = (bw * scale / 100) * (dpi / 100) * 50 / shortSide;
      int64_t h = (bh * scale / 100) * (dpi / 100) * 50 / shortSide;
      // The lower limit also keeps the tiling loops moving, since they step by w and h.
      w = std::clamp<int64_t>(w, 1, 4 * int64_t{W});
      h = std::clamp<int64_t>(h, 1, 4 * int64_t{H});
      HDC src = CreateCompatibleDC(mem.dc);
      HGDIOBJ srcOld = src ? SelectObject(src, bmp) : nullptr;
      if (src) {
        if (tile) {
          for (int64_t y = 0; y < H; y += h)
            for (int64_t x = 0; x < W; x += w)
              StretchBlt(mem.dc, static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h),
                         src, 0, 0, bw, bh, SRCCOPY);
        } else {
          const POINT at = placed(position, W, H, static_cast<int>(w), static_cast<int>(h));
          StretchBlt(mem.dc, at.x, at.y, static_cast<int>(w), static_cast<int>(h), src, 0, 0, bw, bh, SRCCOPY);
        }
        SelectObject(src, srcOld);
        DeleteDC(src);
        drawn = true;
      }
    }
    if (bmp) DeleteObject(bmp);
  }
  // Runs even when nothing was drawn; both modes then leave the page as it was.
  BitBlt(comp, page.left, page.top, W, H, mem.dc, 0, 0, opaque ? SRCCOPY : SRCAND);
  return drawn ? 1 : 0;
}

int DlgPaintCopyProtectPreview(DrvContext* ctx, ControlDef* control, int pageWidth, int pageHeight, HDC,
                               const RECT* box) {
  PictureWork* pic = work(ctx);
  if (!pic || !control || !box || !pic->compositionDc) return 0;
  if (control->controlId != 2931 && control->controlId != 2943) return 0;
  if (raw(ctx, 79) == 0) return 0;
  const int W = pageWidth - 2, H = pageHeight - 2;
  if (W <= 0 || H <= 0) return 0;
  HDC comp = pic->compositionDc;
  const RECT page = pageArea(*box, W, H, false);
  PreviewSurface mem(ctx, comp, W, H);
  if (!mem.dc) return 0;
  BitBlt(mem.dc, 0, 0, W, H, comp, page.left, page.top, SRCCOPY);
  const bool copied = control->controlId == 2943;
  const bool guard = raw(ctx, 515) != 0;
  int64_t density = raw(ctx, 513);
  // Control 2943 with item 515 set ignores the stored density and shows the default one.
  if (copied && guard) {
    // The model's default, as the stored value.
    ContextItem* item = ItemFind(ctx, 513);
    uint64_t def = MdlGetDefaultValue(513, ctx);
    if (item && item->valueInfo && item->valueInfo->valueList) def = ItemUnmapValue(ctx, item, def);
    density = static_cast<int32_t>(def);
  }
  density = std::clamp<int64_t>(density, 0, 5);
  // Density 5 gives level 0, 2 gives 153 and 0 gives 255, where every colour code is white.
  const COLORREF colour = codeColour(raw(ctx, 512), MulDiv(255, static_cast<int>(5 - density), 5));
  Ink ink{};
  prepareInk(mem.dc, W, H, colour, ink);
  HDC dc = ink.target;
  auto fillPage = [&] {
    HBRUSH b = CreateSolidBrush(ink.colour);
    RECT all{0, 0, W, H};
    FillRect(dc, &all, b);
    DeleteObject(b);
  };
  bool drawn = false;
  if (!copied) {
    fillPage();
    drawn = true;
  } else {
    if (guard) fillPage();
    WCHAR text[1025];
    const int n = textOf(ctx, 524, text, 1025);
    LOGFONTW lf;
    if (n > 0 && makeFont(ctx, control, 525, raw(ctx, 527), raw(ctx, 528), raw(ctx, 526), lf)) {
      const bool outline = raw(ctx, 517) != 0, repeat = raw(ctx, 519) == 1, reverse = raw(ctx, 520) == 1;
      HFONT font = CreateFontIndirectW(&lf);
      LOGFONTW turnedLf = lf;
      // Half a turn, kept within 0 to 3599: 450 becomes 2250 and 2700 becomes 900.
      turnedLf.lfEscapement = lf.lfEscapement >= 1800 ? lf.lfEscapement - 1800 : lf.lfEscapement + 1800;
      turnedLf.lfOrientation = turnedLf.lfEscapement;
      HFONT turned = reverse ? CreateFontIndirectW(&turnedLf) : nullptr;
      HPEN pen = CreatePen(PS_SOLID, 1, ink.colour);
      HGDIOBJ oldFont = SelectObject(dc, font), oldPen = SelectObject(dc, pen);
      SetTextColor(dc, ink.colour);
      SetBkMode(dc, TRANSPARENT);
      int w = 0, h = 0;
      if (font && measure(dc, text, n, w, h)) {
        const Layout normal = rectangular(w, h, POINT{0, 0}, static_cast<int>((360 - lf.lfEscapement / 10) % 360));
        const Layout back = rectangular(w, h, POINT{0, 0}, static_cast<int>((360 - turnedLf.lfEscapement / 10) % 360));
        if (outline) BeginPath(dc);
        if (repeat) {
          // A negative or tiny pitch still moves each row down by a pixel.
          const int64_t pitch = raw(ctx, 529) / 70;
          int row = 1;
          for (int64_t y = 0; y < H; y += std::max<int64_t>(pitch + normal.height, 1), ++row) {
            // Rows count from 1, so the second, fourth and so on are turned. Without the turned
            // font they are drawn the normal way.
            if (reverse && turned && row % 2 == 0) {
              SelectObject(dc, turned);
              // Fills from the right edge. The turned box mirrors the normal one, so subtracting
              // normal.origin.x puts its right side at x: for level text 40 wide, x = 100 covers
              // 60 to 100.
              for (int64_t x = W; x > 0; x -= back.width + 1)
                TextOutW(dc, static_cast<int>(x - normal.origin.x), static_cast<int>(y + back.origin.y), text, n);
              SelectObject(dc, font);
            } else {
              for (int64_t x = 0; x < W; x += normal.width + 1)
                TextOutW(dc, static_cast<int>(x + normal.origin.x), static_cast<int>(y + normal.origin.y), text, n);
            }
          }
        } else {
          const POINT at = placed(raw(ctx, 523), W, H, normal.width, normal.height);
          TextOutW(dc, at.x + normal.origin.x, at.y + normal.origin.y, text, n);
        }
        if (outline) {
          EndPath(dc);
          StrokePath(dc);
        }
        drawn = true;
      }
      SelectObject(dc, oldFont);
      SelectObject(dc, oldPen);
      if (font) DeleteObject(font);
      if (turned) DeleteObject(turned);
      DeleteObject(pen);
    }
  }
  // Takes the wanted colour, not ink.colour, which is black when a sheet is used. Opaque mode fits
  // because the surface began as a copy of the page.
  finishInk(mem.dc, W, H, true, colour, ink);
  BitBlt(comp, page.left, page.top, W, H, mem.dc, 0, 0, SRCCOPY);
  return drawn ? 1 : 0;
}
