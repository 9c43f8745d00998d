// Small drawings of the owner-drawn controls: the button face, text
// measurement, filled boxes, and the hot spots of the printer pictures.
#include <mutex>
#include <string>
#include <vector>

#include "pictures/pictures.h"
#include "settings/res_strings.h"

const HotSpotRow* DlgFindHotSpot(DrvContext* ctx, RECT* out, POINT point, const HotSpotRow* table) {
  const HotSpotRow* row = TblHitHotSpot(ctx, table, point.x, point.y);
  if (row && out) {
    // The rectangle as the hit test moved it by the shifts that apply.
    RECT r{row->left, row->top, row->right, row->bottom};
    for (const HotSpotShift* s = row->shifts; s && s->item != 0; ++s) {
      if (ItemGetRaw(ctx, s->item, nullptr) != 1) continue;
      OffsetRect(&r, s->dx, s->dy);
    }
    *out = r;
  }
  return row;
}

void DlgMeasureText(HDC dc, const WCHAR* text, SIZE* out) {
  if (!out) return;
  *out = SIZE{0, 0};
  if (!dc) return;
  if (text) {
    int n = 0;
    while (text[n]) ++n;
    GetTextExtentPoint32W(dc, text, n, out);
    return;
  }
  TEXTMETRICW tm{};
  if (GetTextMetricsW(dc, &tm)) *out = SIZE{tm.tmAveCharWidth, tm.tmHeight};
}

void DlgFillBox(HDC dc, const RECT* rect, COLORREF colour) {
  if (!dc || !rect) return;
  HBRUSH brush = CreateSolidBrush(colour);
  if (!brush) return;
  FillRect(dc, rect, brush);
  DeleteObject(brush);
}

int DlgIsSameHandle(const void*, const void* a, const void* b) { return a == b ? 1 : 0; }

namespace {

// The pens of a face's edge lines, one colour after another: each new pen
// goes in as the one before comes out, and the DC's own pen is given back
// at the end. A pen that cannot be made leaves the DC's own pen to draw.
class EdgePens {
 public:
  explicit EdgePens(HDC dc) : dc_(dc) {}
  ~EdgePens() { giveBack(); }
  EdgePens(const EdgePens&) = delete;
  EdgePens& operator=(const EdgePens&) = delete;

  void use(COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    if (!pen) {
      giveBack();
      return;
    }
    HGDIOBJ out = SelectObject(dc_, pen);
    if (!out) {
      DeleteObject(pen);
      return;
    }
    if (held_) DeleteObject(held_);
    else own_ = out;
    held_ = pen;
  }

 private:
  void giveBack() {
    if (!held_) return;
    SelectObject(dc_, own_);
    DeleteObject(held_);
    held_ = nullptr;
  }
  HDC dc_;
  HGDIOBJ own_ = nullptr;
  HPEN held_ = nullptr;
};

// The pixels a one-pixel pen line from `a` to `b` draws, its last left
// out, as the rectangle they make: every edge line is level or upright.
RECT lineRect(POINT a, POINT b) {
  if (a.y == b.y) return a.x < b.x ? RECT{a.x, a.y, b.x, a.y + 1} : RECT{b.x + 1, a.y, a.x + 1, a.y + 1};
  return a.y < b.y ? RECT{a.x, a.y, a.x + 1, b.y} : RECT{a.x, b.y + 1, a.x + 1, a.y + 1};
}

// A face's edge lines, each a line of two segments from its first point to
// its last, drawn in order in one system colour each.
struct EdgeLine {
  int colour;  // COLOR_ index
  POINT p[3];
};

// The lines of the 3D edge: each pair's upper-left line then its
// lower-right one, outer pair first.
void edgeLines(const RECT& outer, const int (&colours)[4], EdgeLine (&out)[4]) {
  RECT r = outer;
  for (int pair = 0; pair < 2; ++pair) {
    out[2 * pair] = {colours[2 * pair], {{r.left, r.bottom - 2}, {r.left, r.top}, {r.right - 2, r.top}}};
    out[2 * pair + 1] = {colours[2 * pair + 1],
                         {{r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top}}};
    InflateRect(&r, -1, -1);
  }
}

// The face's two edge pairs, outer then inner; the current position is
// left where the last line ends, as drawing them line by line leaves it.
// Under the plain copy ROP2 a pen line is the span it covers, filled by the
// system colour's brush; any other ROP2 mixes, so the lines go through pens.
// The face's brush is in the DC on entry and `own` on return.
void edges(HDC dc, RECT& r, const int (&colours)[4], HGDIOBJ own) {
  EdgeLine lines[4];
  edgeLines(r, colours, lines);
  // A face four pixels or more each way has lines that share no pixel, so
  // their order is free: the line of the face's own colour goes first,
  // while the face's brush is still in, sparing two selections.
  const bool apart = r.right - r.left >= 4 && r.bottom - r.top >= 4;
  InflateRect(&r, -1, -1);
  const int rop2 = SetROP2(dc, R2_COPYPEN);
  if (rop2 == R2_COPYPEN) {
    int selected = COLOR_BTNFACE;
    auto draw = [&](const EdgeLine& l) {
      if (l.colour != selected) {
        SelectObject(dc, GetSysColorBrush(l.colour));
        selected = l.colour;
      }
      for (int i = 0; i < 2; ++i) {
        const RECT span = lineRect(l.p[i], l.p[i + 1]);
        if (span.right > span.left && span.bottom > span.top)
          PatBlt(dc, span.left, span.top, span.right - span.left, span.bottom - span.top, PATCOPY);
      }
    };
    if (apart)
      for (const EdgeLine& l : lines)
        if (l.colour == COLOR_BTNFACE) draw(l);
    for (const EdgeLine& l : lines)
      if (!apart || l.colour != COLOR_BTNFACE) draw(l);
    SelectObject(dc, own);
  } else {
    SelectObject(dc, own);
    if (rop2) SetROP2(dc, rop2);
    EdgePens pens(dc);
    for (const EdgeLine& l : lines) {
      pens.use(GetSysColor(l.colour));
      Polyline(dc, l.p, 3);
    }
  }
  MoveToEx(dc, r.right - 1, r.top, nullptr);
}

// The raised or sunken face within `r`: the face brush's rectangle outlined
// by the DC's pen, then the edges. On return `r` is one pixel in and the
// DC's brush is its own again.
void drawFace(HDC dc, RECT& r, int pressed) {
  static constexpr int kRaised[4] = {COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_BTNFACE, COLOR_BTNSHADOW};
  static constexpr int kSunken[4] = {COLOR_BTNSHADOW, COLOR_BTNFACE, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT};
  HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_BTNFACE));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  edges(dc, r, pressed ? kSunken : kRaised, oldBrush);
}

// Faces drawn before, for the process: the bars of every page draw the same
// few faces (arrows and thumbs share one size) sheet after sheet, and a face
// copied is a small part of a face drawn. A face's pixels follow from its
// size, whether it is pressed, the system colours of its face and edges and
// the DC's pen (its outline still shows at the top-right corner) and from
// nothing else when the ROP2 is the plain copy and the pen is solid and one
// pixel wide: every pixel of its rectangle is then written without
// reading the target, and none outside it. The look is the key; the kept
// bitmap is selected into one kept DC at a time, so copies hold the lock.
struct FaceLook {
  int width;
  int height;
  int pressed;
  LOGPEN pen;
  COLORREF colours[4];  // face, highlight, dark shadow, shadow
  bool operator==(const FaceLook& o) const {
    return width == o.width && height == o.height && pressed == o.pressed && pen.lopnStyle == o.pen.lopnStyle &&
           pen.lopnWidth.x == o.pen.lopnWidth.x && pen.lopnColor == o.pen.lopnColor &&
           colours[0] == o.colours[0] && colours[1] == o.colours[1] && colours[2] == o.colours[2] &&
           colours[3] == o.colours[3];
  }
};
struct KeptFace {
  FaceLook look;
  HBITMAP bitmap;
};
constexpr size_t kKeptFacesMax = 16;
// Larger faces (a push button's) are drawn each time: few, and large to keep.
constexpr int kKeptFaceSide = 64;
std::mutex g_faceLock;
struct KeptFaces {
  std::vector<KeptFace> faces;
  HDC dc = nullptr;
  HGDIOBJ dcOwn = nullptr;  // the DC's own bitmap, back in before a face is deleted
  HBITMAP selected = nullptr;
};
KeptFaces& keptFaces() {
  // An object, not a heap block: a library freed and loaded again must not
  // leave its earlier faces behind unreachable.
  static KeptFaces kept;
  return kept;
}

// Under g_faceLock.
void dropKeptFaces(KeptFaces& k) {
  if (k.dc && k.selected) SelectObject(k.dc, k.dcOwn);
  k.selected = nullptr;
  for (KeptFace& f : k.faces) DeleteObject(f.bitmap);
  k.faces.clear();
}

// Copies the face of `look` to (x, y) of `dc`, drawn into a kept bitmap
// first when it is not kept yet; false when it cannot be (nothing drawn).
// Under g_faceLock.
bool copyKeptFace(HDC dc, int x, int y, const FaceLook& look, HGDIOBJ pen) {
  KeptFaces& k = keptFaces();
  const KeptFace* face = nullptr;
  for (const KeptFace& f : k.faces)
    if (f.look == look) {
      face = &f;
      break;
    }
  if (!face) {
    if (!k.dc) {
      k.dc = CreateCompatibleDC(dc);
      if (!k.dc) return false;
    }
    HBITMAP bitmap = CreateCompatibleBitmap(dc, look.width, look.height);
    if (!bitmap) return false;
    if (k.faces.size() >= kKeptFacesMax) dropKeptFaces(k);
    HGDIOBJ own = SelectObject(k.dc, bitmap);
    if (!own) {
      DeleteObject(bitmap);
      return false;
    }
    if (!k.selected) k.dcOwn = own;
    k.selected = bitmap;
    // Drawn as on the target: its pen, the plain copy.
    HGDIOBJ ownPen = SelectObject(k.dc, pen);
    SetROP2(k.dc, R2_COPYPEN);
    RECT r{0, 0, look.width, look.height};
    drawFace(k.dc, r, look.pressed);
    SelectObject(k.dc, ownPen);
    k.faces.push_back(KeptFace{look, bitmap});
    face = &k.faces.back();
  } else if (k.selected != face->bitmap) {
    HGDIOBJ own = SelectObject(k.dc, face->bitmap);
    if (!own) return false;
    if (!k.selected) k.dcOwn = own;
    k.selected = face->bitmap;
  }
  return BitBlt(dc, x, y, look.width, look.height, k.dc, 0, 0, SRCCOPY) != 0;
}

// The face within `r` from the kept faces, `r` left one pixel in as
// drawFace leaves it; false when this face is drawn in place instead.
bool keptFace(HDC dc, RECT& r, int pressed) {
  FaceLook look{};
  look.width = r.right - r.left;
  look.height = r.bottom - r.top;
  if (look.width < 4 || look.height < 4 || look.width > kKeptFaceSide || look.height > kKeptFaceSide) return false;
  const int rop2 = SetROP2(dc, R2_COPYPEN);
  if (rop2 != R2_COPYPEN) {
    if (rop2) SetROP2(dc, rop2);
    return false;
  }
  HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
  if (!pen || GetObjectW(pen, sizeof look.pen, &look.pen) != sizeof look.pen || look.pen.lopnStyle != PS_SOLID ||
      look.pen.lopnWidth.x != 1)
    return false;
  look.pressed = pressed ? 1 : 0;
  look.colours[0] = GetSysColor(COLOR_BTNFACE);
  look.colours[1] = GetSysColor(COLOR_BTNHIGHLIGHT);
  look.colours[2] = GetSysColor(COLOR_3DDKSHADOW);
  look.colours[3] = GetSysColor(COLOR_BTNSHADOW);
  {
    std::lock_guard<std::mutex> held(g_faceLock);
    if (!copyKeptFace(dc, r.left, r.top, look, pen)) return false;
  }
  InflateRect(&r, -1, -1);
  MoveToEx(dc, r.right - 1, r.top, nullptr);
  return true;
}

}  // namespace

void DlgFreeKeptFaces() {
  std::lock_guard<std::mutex> held(g_faceLock);
  KeptFaces& k = keptFaces();
  dropKeptFaces(k);
  if (k.dc) DeleteDC(k.dc);
  k.dc = nullptr;
  k.faces.shrink_to_fit();
}

int DlgDrawButtonFace(DrvContext* ctx, PageDef*, ControlDef*, HWND window, HDC dc, const RECT* rect, UINT style,
                      int pressed, int focused) {
  if (!dc || !rect) return 0;
  RECT r = *rect;
  if (focused) InflateRect(&r, -1, -1);
  if ((style & 0xF) == 2) {
    if (!keptFace(dc, r, pressed)) drawFace(dc, r, pressed);
  } else {
    HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_BTNFACE));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldBrush);
  }
  if (!window) return 0;
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
  WCHAR caption[257] = {};
  const WORD hint = ctx && ctx->work ? ctx->work->hintStringId : 0xFFFF;
  if (hint == 0) {
    caption[0] = caption[1] = caption[2] = u'.';
  } else if (hint != 0xFFFF) {
    ResLoadString(ctx, hint, caption, 256, 1);
  }
  int length = 0;
  while (caption[length]) ++length;
  SIZE extent{};
  GetTextExtentPoint32W(dc, caption, length, &extent);
  RECT text = r;
  text.top = r.top + ((r.bottom - r.top) - extent.cy) / 2;
  text.bottom = text.top + extent.cy;
  SetBkMode(dc, TRANSPARENT);
  if (length == 1 && (caption[0] == u'<' || caption[0] == u'>')) {
    // A filled triangle as high as the rectangle is wide, pointing the
    // caption's way.
    const int w = r.right - r.left, midY = (r.top + r.bottom) / 2;
    POINT tri[3];
    if (caption[0] == u'<')
      tri[0] = POINT{r.left, midY}, tri[1] = POINT{r.right, midY - w / 2}, tri[2] = POINT{r.right, midY + w / 2};
    else
      tri[0] = POINT{r.right, midY}, tri[1] = POINT{r.left, midY - w / 2}, tri[2] = POINT{r.left, midY + w / 2};
    HBRUSH fill = GetSysColorBrush(COLOR_MENUTEXT);
    HPEN pen = CreatePen(PS_SOLID, 1, GetTextColor(dc));
    HGDIOBJ ob = SelectObject(dc, fill), op = SelectObject(dc, pen);
    Polygon(dc, tri, 3);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(pen);
  } else if (length) {
    if (!IsWindowEnabled(window)) {
      const COLORREF old = SetTextColor(dc, 0xFFFFFF);
      RECT moved = text;
      OffsetRect(&moved, 1, 1);
      DrawTextW(dc, caption, length, &moved, DT_CENTER | DT_WORDBREAK);
      SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      DrawTextW(dc, caption, length, &text, DT_CENTER | DT_WORDBREAK);
      SetTextColor(dc, old);
    } else {
      DrawTextW(dc, caption, length, &text, DT_CENTER | DT_WORDBREAK);
    }
  }
  if (focused) {
    InflateRect(&r, -2, -2);
    DrawFocusRect(dc, &r);
  }
  SelectObject(dc, oldFont);
  return extent.cx;
}
