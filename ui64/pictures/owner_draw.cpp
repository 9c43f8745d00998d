// Small drawings of the owner-drawn controls: the button face, text
// measurement, filled boxes, and the hot spots of the printer pictures.
#include <string>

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

}  // namespace

int DlgDrawButtonFace(DrvContext* ctx, PageDef*, ControlDef*, HWND window, HDC dc, const RECT* rect, UINT style,
                      int pressed, int focused) {
  if (!dc || !rect) return 0;
  RECT r = *rect;
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  HGDIOBJ oldBrush = SelectObject(dc, face);
  if (focused) InflateRect(&r, -1, -1);
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  if ((style & 0xF) == 2) {
    static constexpr int kRaised[4] = {COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_BTNFACE, COLOR_BTNSHADOW};
    static constexpr int kSunken[4] = {COLOR_BTNSHADOW, COLOR_BTNFACE, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT};
    edges(dc, r, pressed ? kSunken : kRaised, oldBrush);
  } else {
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
