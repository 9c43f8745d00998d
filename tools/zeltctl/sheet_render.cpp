// Drawing the sheet as a person sees it (sheet_render.h). Every control is
// drawn from what its messages answer (text, check, selection, position,
// enabled, shown, focus) in the look of the system's common controls; a
// window that painted pixels of its own (the driver's pictures, owner-drawn
// items) is copied from its surface. One drawing, two canvases: pixels
// through the platform's own drawing calls (text in the dialog's font,
// which zeltctl maps to DejaVu Sans), and SVG elements at the same places.
#include "sheet_render.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "stream_images.h"
#include "zeltctl.h"
#include "zplat/paint_host.h"

// Documented style bits the drawing reads that the platform's headers do
// not name (no control of the platform acts on them).
#ifndef BS_LEFTTEXT
#define BS_LEFTTEXT 0x00000020L
#endif
#ifndef BS_MULTILINE
// Read by buttonKinds for check boxes and radio buttons, whose labels wrap when it is set. A push
// button's text is laid out on one line whatever this bit says.
#define BS_MULTILINE 0x00002000L
#endif
#ifndef SS_CENTER
// This and the static styles down to SS_ETCHEDVERT are values of one type field, not separate
// bits. staticKinds masks the style with SS_TYPEMASK and compares for equality; testing them with
// & would mix them up, since 0x7 contains 0x1, 0x2 and 0x5.
#define SS_CENTER 0x00000001L
#endif
#ifndef SS_RIGHT
#define SS_RIGHT 0x00000002L
#endif
#ifndef SS_GRAYRECT
#define SS_GRAYRECT 0x00000005L
#endif
#ifndef SS_WHITERECT
#define SS_WHITERECT 0x00000006L
#endif
#ifndef SS_BLACKFRAME
#define SS_BLACKFRAME 0x00000007L
#endif
#ifndef SS_GRAYFRAME
#define SS_GRAYFRAME 0x00000008L
#endif
#ifndef SS_WHITEFRAME
#define SS_WHITEFRAME 0x00000009L
#endif
#ifndef SS_ETCHEDHORZ
#define SS_ETCHEDHORZ 0x00000010L
#endif
#ifndef SS_ETCHEDVERT
#define SS_ETCHEDVERT 0x00000011L
#endif
#ifndef SS_CENTERIMAGE
// Unlike the types above, this is a bit of its own outside the type mask, so it combines with a
// text type and is tested with &.
#define SS_CENTERIMAGE 0x00000200L
#endif
#ifndef ES_CENTER
// The edit alignments are tested as bits in editKind, centre before right; with neither set the
// text starts at the left.
#define ES_CENTER 0x0001L
#endif
#ifndef ES_RIGHT
#define ES_RIGHT 0x0002L
#endif

namespace {

using zplat::paint::Image;

// ---- Colours of the system's controls (COLORREF, 0x00BBGGRR) ---------------------------
constexpr COLORREF rgb(int r, int g, int b) { return static_cast<COLORREF>(r | g << 8 | b << 16); }
constexpr COLORREF kBlack = rgb(0, 0, 0);
constexpr COLORREF kWhite = rgb(255, 255, 255);
constexpr COLORREF kBorder = rgb(0x70, 0x70, 0x70);       // the window's outer edge
constexpr COLORREF kFieldEdge = rgb(0x7A, 0x7A, 0x7A);    // edits, combos, lists
constexpr COLORREF kButtonFill = rgb(0xE1, 0xE1, 0xE1);
constexpr COLORREF kButtonEdge = rgb(0xAD, 0xAD, 0xAD);
constexpr COLORREF kDisabledFill = rgb(0xCC, 0xCC, 0xCC);
constexpr COLORREF kDisabledEdge = rgb(0xBF, 0xBF, 0xBF);
constexpr COLORREF kGroupEdge = rgb(0xDC, 0xDC, 0xDC);
constexpr COLORREF kTabEdge = rgb(0xD9, 0xD9, 0xD9);
// Packs to 0x00D77800: red sits in the low byte and blue in the third. hex() unpacks the same
// order, so SVG gets #0078d7.
constexpr COLORREF kAccent = rgb(0x00, 0x78, 0xD7);       // default button, focus, selection
constexpr COLORREF kMark = rgb(0x33, 0x33, 0x33);         // check marks, radio dots, arrows
constexpr COLORREF kTrack = rgb(0xE7, 0xEA, 0xEA);
constexpr COLORREF kScrollFill = rgb(0xF0, 0xF0, 0xF0);
constexpr COLORREF kScrollThumb = rgb(0xCD, 0xCD, 0xCD);
constexpr COLORREF kArrow = rgb(0x60, 0x60, 0x60);

// Asked of the system at each call instead of being a constant, so panels, disabled fields and the
// gap behind a group box's caption all take the same current colour.
COLORREF faceColour() { return GetSysColor(COLOR_BTNFACE); }
COLORREF greyText() { return GetSysColor(COLOR_GRAYTEXT); }

// ---- Text ----------------------------------------------------------------------------
// A font as a window uses it, with what the drawing needs of it.
struct TextFont {
  // Null is allowed and stands for DEFAULT_GUI_FONT: textFont, textWidth and PixelCanvas::text
  // make the same substitution, so measured and drawn text agree.
  HFONT font = nullptr;  // not owned: the window's, or the canvas's own
  // Ascent is the distance from the top of the line to its baseline. Layout works with line tops,
  // while an SVG text element is placed by its baseline, so SvgCanvas::text adds it.
  int ascent = 0, height = 0;
  int em = 11;           // pixels per em, for SVG
  bool bold = false;
};

// A memory DC the text is measured in.
HDC measureDc() {
  // Made on first use and kept for the rest of the run. textFont and textWidth share it and put
  // the former font back before they return, because a font still selected in a DC cannot be
  // deleted and drawFrame deletes the one it makes.
  static HDC dc = CreateCompatibleDC(nullptr);
  return dc;
}

// Selects the font into the measuring DC to read its metrics. The result keeps the handle without
// owning it, so the font has to outlive the TextFont.
TextFont textFont(HFONT font) {
  TextFont f;
  f.font = font;
  HDC dc = measureDc();
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  f.ascent = tm.tmAscent;
  f.height = tm.tmHeight;
  LOGFONTW lf{};
  // A negative lfHeight is the em height itself, so -12 gives 12. With a positive height or no
  // font at all, the em is taken as four fifths of the cell height: 15 gives 12. The floor of 1
  // keeps the SVG font size above zero.
  if (font && GetObjectW(font, sizeof lf, &lf) && lf.lfHeight < 0) f.em = -lf.lfHeight;
  else f.em = std::max(1, tm.tmHeight * 4 / 5);
  f.bold = tm.tmWeight >= FW_BOLD;
  return f;
}

// The length is passed along, so the view needs no terminator and may be a piece of a longer
// string.
int textWidth(const TextFont& f, std::u16string_view s) {
  if (s.empty()) return 0;
  HDC dc = measureDc();
  HGDIOBJ old = SelectObject(dc, f.font ? static_cast<HGDIOBJ>(f.font) : GetStockObject(DEFAULT_GUI_FONT));
  SIZE sz{};
  GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &sz);
  SelectObject(dc, old);
  return sz.cx;
}

// A label as the user reads it: the '&' of a mnemonic dropped ("&&" is one).
std::u16string shownText(const std::u16string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Steps over the '&' and lets the push below take the next character untested. That is how
    // "&&" yields a single '&': "&Save" becomes "Save", "A && B" becomes "A & B", and a lone '&'
    // at the very end is dropped by the next branch.
    if (s[i] == u'&' && i + 1 < s.size()) ++i;
    else if (s[i] == u'&') continue;
    out.push_back(s[i] == u'\t' ? u' ' : s[i]);
  }
  return out;
}

// Lines of `s` broken at spaces to fit `width` (a word longer than the
// width stands alone on its line), and at its own line breaks.
std::vector<std::u16string> wrapped(const TextFont& f, const std::u16string& s, int width) {
  std::vector<std::u16string> lines;
  std::u16string line;
  size_t i = 0;
  // Runs one step past the last character so that the end of the text closes a line just as a line
  // break does. Empty text therefore gives one empty line, and text ending in a break gives an
  // empty last line.
  while (i <= s.size()) {
    if (i == s.size() || s[i] == u'\n') {
      // Text with "\r\n" breaks leaves the '\r' at the end of the collected line; it would
      // otherwise be measured and drawn.
      if (!line.empty() && line.back() == u'\r') line.pop_back();
      lines.push_back(line);
      line.clear();
      ++i;
      continue;
    }
    // At a space, looks ahead to the end of the next word and measures the line with the space and
    // that word added. If it is too wide, the line is closed and the space swallowed. With room
    // for three characters, "ab cd" measures five at the space, so "ab" is closed and "cd" starts
    // the next line. A space at the start of a line is kept, as there is nothing to break off.
    if (s[i] == u' ' && !line.empty()) {
      size_t end = s.find_first_of(u" \n", i + 1);
      if (end == std::u16string::npos) end = s.size();
      if (textWidth(f, line + s.substr(i, end - i)) > width) {
        lines.push_back(line);
        line.clear();
        ++i;
        continue;
      }
    }
    // Ordinary characters are added without measuring. Breaks are decided at spaces alone, so a
    // word too long for the width runs on and is cut by the caller's clip.
    line.push_back(s[i]);
    ++i;
  }
  return lines;
}

// A line cut to `width` with "..." at its end.
std::u16string ellipsed(const TextFont& f, std::u16string s, int width) {
  // Text that fits comes back unchanged. Otherwise characters are dropped from the end until the
  // rest fits together with the dots; if not even the dots fit, they are returned alone and left
  // to the clip.
  if (textWidth(f, s) <= width) return s;
  while (!s.empty() && textWidth(f, s + u"...") > width) s.pop_back();
  return s + u"...";
}

std::u16string windowText(HWND h) {
  const int n = GetWindowTextLengthW(h);
  // One unit more than the length, for the terminator GetWindowTextW writes; the resize below
  // takes it off again. The max keeps a negative length from turning into a huge size.
  std::u16string s(static_cast<size_t>(std::max(n, 0)) + 1, u'\0');
  GetWindowTextW(h, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(n, 0)));
  return s;
}

// Lower-cased because window class names ignore case, while kindOf and drawChildren compare with
// lower-case literals.
std::string className(HWND h) {
  WCHAR buffer[64] = {};
  GetClassNameW(h, buffer, 64);
  std::string out = narrow(buffer);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// ---- Canvases ------------------------------------------------------------------------
class Canvas {
 public:
  // SheetRender owns the canvas through a pointer to this base, so the derived destructor, which
  // releases PixelCanvas's GDI objects, is reached through here.
  virtual ~Canvas() = default;
  // Where (0, 0) of the drawing calls lies on the canvas.
  POINT origin{0, 0};
  // Coordinates in these calls are relative to origin, and each canvas adds it through at(). Right
  // and bottom edges are exclusive, as in GDI: a fill from 0 to 10 covers pixels 0 to 9.
  virtual void fill(RECT r, COLORREF c) = 0;
  virtual void frame(RECT r, COLORREF c) = 0;
  // A dotted frame, as the focus is shown.
  virtual void dots(RECT r, COLORREF c) = 0;
  // In pixels the end point itself is not drawn, as with LineTo, so a horizontal line from r.left
  // to r.right covers exactly the width of r.
  virtual void line(POINT a, POINT b, COLORREF c, int width) = 0;
  virtual void polygon(const std::vector<POINT>& points, COLORREF c) = 0;
  virtual void ellipse(RECT r, COLORREF fill, COLORREF edge) = 0;
  // One line of text, its top-left corner at (x, y), cut to `clip`.
  virtual void text(int x, int y, const std::u16string& s, const TextFont& f, COLORREF c, RECT clip) = 0;
  // Pixels in `r` (the image's own size).
  virtual void image(RECT r, const Image& pixels) = 0;
  // A group of elements for one window (SVG only).
  virtual void begin(const std::string&) {}
  // Closes the group of the matching begin. Both do nothing by default, so drawing code can call
  // them without asking which canvas it has, but on SVG an unpaired call leaves the markup
  // unbalanced.
  virtual void end() {}

 protected:
  // The single place where origin is applied. An implementation must call it exactly once per
  // coordinate, or drawings made inside a window frame shift.
  RECT at(RECT r) const { return RECT{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y}; }
  POINT at(POINT p) const { return POINT{p.x + origin.x, p.y + origin.y}; }
};

// Draws into a bitmap selected in a memory DC for the canvas's whole life; pixels() reads the
// result back. Pens, brushes and fonts are selected per call and the former object restored before
// deletion.
class PixelCanvas final : public Canvas {
 public:
  PixelCanvas(int w, int h) {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, w, h);
    old_ = SelectObject(dc_, bitmap_);
    // Text is drawn over what is already there; in opaque mode each string would paint a box in
    // the DC's background colour behind it.
    SetBkMode(dc_, TRANSPARENT);
  }
  ~PixelCanvas() override {
    // The bitmap has to leave the DC before it can be deleted, so the one the DC was created with
    // goes back in first.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  bool pixels(Image* out) { return zplat::paint::dcImage(dc_, out); }

  void fill(RECT r, COLORREF c) override {
    HBRUSH b = CreateSolidBrush(c);
    const RECT q = at(r);
    FillRect(dc_, &q, b);
    DeleteObject(b);
  }
  void frame(RECT r, COLORREF c) override {
    HBRUSH b = CreateSolidBrush(c);
    const RECT q = at(r);
    FrameRect(dc_, &q, b);
    DeleteObject(b);
  }
  void dots(RECT r, COLORREF c) override {
    const RECT q = at(r);
    // Sets every second pixel along the top and bottom edges: from 10 to 15 that is 10, 12 and 14.
    // The far edges lie at bottom - 1 and right - 1 because the rectangle is exclusive.
    for (LONG x = q.left; x < q.right; x += 2) SetPixel(dc_, x, q.top, c), SetPixel(dc_, x, q.bottom - 1, c);
    for (LONG y = q.top; y < q.bottom; y += 2) SetPixel(dc_, q.left, y, c), SetPixel(dc_, q.right - 1, y, c);
  }
  void line(POINT a, POINT b, COLORREF c, int width) override {
    HPEN pen = CreatePen(PS_SOLID, width, c);
    HGDIOBJ old = SelectObject(dc_, pen);
    const POINT p = at(a), q = at(b);
    MoveToEx(dc_, p.x, p.y, nullptr);
    LineTo(dc_, q.x, q.y);
    SelectObject(dc_, old);
    DeleteObject(pen);
  }
  void polygon(const std::vector<POINT>& points, COLORREF c) override {
    std::vector<POINT> q;
    for (POINT p : points) q.push_back(at(p));
    HBRUSH b = CreateSolidBrush(c);
    // Polygon outlines with the pen and fills with the brush. A pen of the same colour makes the
    // outline part of the solid shape.
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ ob = SelectObject(dc_, b), op = SelectObject(dc_, pen);
    Polygon(dc_, q.data(), static_cast<int>(q.size()));
    SelectObject(dc_, ob), SelectObject(dc_, op);
    DeleteObject(b), DeleteObject(pen);
  }
  void ellipse(RECT r, COLORREF fill, COLORREF edge) override {
    const RECT q = at(r);
    HBRUSH b = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, edge);
    HGDIOBJ ob = SelectObject(dc_, b), op = SelectObject(dc_, pen);
    Ellipse(dc_, q.left, q.top, q.right, q.bottom);
    SelectObject(dc_, ob), SelectObject(dc_, op);
    DeleteObject(b), DeleteObject(pen);
  }
  void text(int x, int y, const std::u16string& s, const TextFont& f, COLORREF c, RECT clip) override {
    if (s.empty()) return;
    const POINT p = at(POINT{x, y});
    const RECT q = at(clip);
    HGDIOBJ old = SelectObject(dc_, f.font ? static_cast<HGDIOBJ>(f.font) : GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(dc_, c);
    // ETO_CLIPPED without ETO_OPAQUE: the rectangle cuts the text but is not filled, so the
    // background drawn earlier stays.
    ExtTextOutW(dc_, p.x, p.y, ETO_CLIPPED, &q, s.data(), static_cast<UINT>(s.size()), nullptr);
    SelectObject(dc_, old);
  }
  void image(RECT r, const Image& pixels) override {
    // An empty picture, such as cropped() returns when nothing overlaps, draws nothing.
    if (pixels.width <= 0 || pixels.height <= 0) return;
    const RECT q = at(r);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = pixels.width;
    bi.bmiHeader.biHeight = -pixels.height;  // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    // Only the left and top of the rectangle count. The image lands at its own size without
    // scaling, so callers crop it beforehand where it must not run over.
    SetDIBitsToDevice(dc_, q.left, q.top, static_cast<DWORD>(pixels.width), static_cast<DWORD>(pixels.height), 0, 0, 0,
                      static_cast<UINT>(pixels.height), pixels.pixels.data(), &bi, DIB_RGB_COLORS);
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

// Exactly eight bytes are needed: '#', six digits and the terminator. The low byte is printed
// first because COLORREF keeps red there.
std::string hex(COLORREF c) {
  char b[8];
  std::snprintf(b, sizeof b, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return b;
}

// Looks at each input character once and appends its entity to a separate string, so the '&' of an
// entity just written is not escaped again. Needed because window texts are free text inside the
// markup.
std::string xml(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// Takes three bytes as a 24-bit number and writes it as four 6-bit digits. Empty input gives an
// empty string.
std::string base64(const std::vector<uint8_t>& bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size rather than i < size - 2, which would wrap around for fewer than two
  // bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    out += abc[v >> 18], out += abc[(v >> 12) & 63], out += abc[(v >> 6) & 63], out += abc[v & 63];
  }
  // One byte left over gives two digits and "==", two give three digits and "=". The byte 0x4D
  // becomes 0x4D0000, whose top digits are 19 and 16, so the output is "TQ==".
  if (i + 1 == bytes.size()) {
    const uint32_t v = bytes[i] << 16;
    out += abc[v >> 18], out += abc[(v >> 12) & 63], out += "==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8;
    out += abc[v >> 18], out += abc[(v >> 12) & 63], out += abc[(v >> 6) & 63], out += '=';
  }
  return out;
}

// Image pixels hold red in bits 16 to 23 and blue in the low byte, the reverse of COLORREF, so
// they must not be passed through hex(). Bits 24 to 31 are dropped. An empty result means failure,
// and both callers test for it.
std::vector<uint8_t> pngOf(const Image& image) {
  zelt::stream::Pixels px;
  px.width = static_cast<uint32_t>(image.width);
  px.height = static_cast<uint32_t>(image.height);
  px.grey = false;
  px.bytes.reserve(image.pixels.size() * 3);
  for (uint32_t v : image.pixels) {
    px.bytes.push_back(static_cast<uint8_t>(v >> 16));
    px.bytes.push_back(static_cast<uint8_t>(v >> 8));
    px.bytes.push_back(static_cast<uint8_t>(v));
  }
  return zelt::stream::pngFile(px);
}

// Collects the elements as text in drawing order, which is also SVG's stacking order. SheetRender
// puts the enclosing svg element around it at the end.
class SvgCanvas final : public Canvas {
 public:
  std::string out;
  // Numbers the clip paths k1, k2 and so on across the whole picture. Ids must be unique within an
  // SVG document, so the counter is not reset per window.
  int clips = 0;

  static std::string box(RECT r) {
    return "x=\"" + std::to_string(r.left) + "\" y=\"" + std::to_string(r.top) + "\" width=\"" +
           std::to_string(r.right - r.left) + "\" height=\"" + std::to_string(r.bottom - r.top) + "\"";
  }
  void fill(RECT r, COLORREF c) override {
    // An empty rectangle is left out; a negative width or height is an error in SVG.
    if (r.right > r.left && r.bottom > r.top) out += indent() + "<rect " + box(at(r)) + " fill=\"" + hex(c) + "\"/>\n";
  }
  void frame(RECT r, COLORREF c) override {
    // Half-pixel offsets with sizes one smaller keep the one-unit stroke inside the rectangle: a
    // frame of 10 by 5 at the origin becomes x 0.5, y 0.5, width 9, height 4.
    const RECT q = at(r);
    // The stroke runs along the middle of the frame's outermost pixels.
    out += indent() + "<rect x=\"" + std::to_string(q.left) + ".5\" y=\"" + std::to_string(q.top) + ".5\" width=\"" +
           std::to_string(q.right - q.left - 1) + "\" height=\"" + std::to_string(q.bottom - q.top - 1) +
           "\" fill=\"none\" stroke=\"" + hex(c) + "\"/>\n";
  }
  void dots(RECT r, COLORREF c) override {
    const RECT q = at(r);
    out += indent() + "<rect class=\"focus\" x=\"" + std::to_string(q.left) + ".5\" y=\"" + std::to_string(q.top) +
           ".5\" width=\"" + std::to_string(q.right - q.left - 1) + "\" height=\"" +
           std::to_string(q.bottom - q.top - 1) + "\" fill=\"none\" stroke=\"" + hex(c) +
           "\" stroke-dasharray=\"1 1\"/>\n";
  }
  void line(POINT a, POINT b, COLORREF c, int width) override {
    const POINT p = at(a), q = at(b);
    out += indent() + "<line x1=\"" + std::to_string(p.x) + "\" y1=\"" + std::to_string(p.y) + "\" x2=\"" +
           std::to_string(q.x) + "\" y2=\"" + std::to_string(q.y) + "\" stroke=\"" + hex(c) + "\" stroke-width=\"" +
           std::to_string(width) + "\"/>\n";
  }
  void polygon(const std::vector<POINT>& points, COLORREF c) override {
    std::string pts;
    for (POINT p : points) {
      const POINT q = at(p);
      pts += (pts.empty() ? "" : " ") + std::to_string(q.x) + "," + std::to_string(q.y);
    }
    out += indent() + "<polygon points=\"" + pts + "\" fill=\"" + hex(c) + "\"/>\n";
  }
  void ellipse(RECT r, COLORREF fill, COLORREF edge) override {
    const RECT q = at(r);
    // The radii are half a unit smaller than the box so that the edge stroke stays inside it: a 13
    // by 13 box has its centre at 6.5 and a radius of 6.
    const double rx = (q.right - q.left) / 2.0, ry = (q.bottom - q.top) / 2.0;
    char b[200];
    std::snprintf(b, sizeof b, "<ellipse cx=\"%g\" cy=\"%g\" rx=\"%g\" ry=\"%g\" fill=\"%s\" stroke=\"%s\"/>\n",
                  q.left + rx, q.top + ry, rx - 0.5, ry - 0.5, hex(fill).c_str(), hex(edge).c_str());
    out += indent() + b;
  }
  void text(int x, int y, const std::u16string& s, const TextFont& f, COLORREF c, RECT clip) override {
    if (s.empty()) return;
    const POINT p = at(POINT{x, y});
    const RECT q = at(clip);
    // Each text gets a clip path of its own, written just before it, since SVG text is not cut at
    // a rectangle by itself. The rectangle and the text are both in canvas coordinates, with
    // origin already added.
    const std::string id = "k" + std::to_string(++clips);
    out += indent() + "<clipPath id=\"" + id + "\"><rect " + box(q) + "/></clipPath><text x=\"" +
           std::to_string(p.x) + "\" y=\"" + std::to_string(p.y + f.ascent) + "\" font-size=\"" +
           std::to_string(f.em) + "\"" + (f.bold ? " font-weight=\"bold\"" : "") + " fill=\"" + hex(c) +
           "\" clip-path=\"url(#" + id + ")\">" + xml(narrow(s)) + "</text>\n";
  }
  void image(RECT r, const Image& pixels) override {
    // The picture is embedded as a data URI, so the SVG needs no files beside it. If compression
    // fails, the image is left out and the rest of the drawing goes on.
    const std::vector<uint8_t> png = pngOf(pixels);
    if (png.empty()) return;
    // The element's size comes from the pixels, not from r, so that a differently sized rectangle
    // does not stretch them.
    const RECT q = at(RECT{r.left, r.top, r.left + pixels.width, r.top + pixels.height});
    out += indent() + "<image " + box(q) + " href=\"data:image/png;base64," + base64(png) + "\"/>\n";
  }
  void begin(const std::string& attributes) override {
    // The attributes are written as given, without escaping. Callers build them from numbers and
    // fixed words; text from a window would have to go through xml() first.
    out += indent() + "<g " + attributes + ">\n";
    ++depth_;
  }
  void end() override {
    --depth_;
    out += indent() + "</g>\n";
  }

 private:
  // Starts at 1 because the elements end up inside SheetRender's svg element. It drives the
  // two-space indentation alone.
  int depth_ = 1;
  std::string indent() const { return std::string(static_cast<size_t>(depth_) * 2, ' '); }
};

// ---- Windows -------------------------------------------------------------------------
struct Drawing {
  Canvas& canvas;
  // Read by comboKind, which uses openCombo to decide whose list is drawn dropped down.
  const SheetRenderOptions& options;
  // Taken once from GetFocus when the drawing starts, so all controls are compared with the same
  // window even though messages are sent in between.
  HWND focus = nullptr;
  // Raised by drawControl and drawTabs, and handed to the caller as SheetPicture::windows.
  int windows = 0;
};

RECT clientRect(HWND h) {
  // Zeroed first, so a failed call gives an empty rectangle. The left and top of a client
  // rectangle are zero, which makes right and bottom its width and height.
  RECT r{};
  GetClientRect(h, &r);
  return r;
}

// Where `c` lies in `root`'s client area.
RECT placeIn(HWND root, HWND c) {
  RECT r{};
  GetWindowRect(c, &r);
  // From screen to root's client coordinates. A RECT has the layout of two POINTs, hence the cast
  // and the count of 2.
  MapWindowPoints(nullptr, root, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The pixels a window painted itself, or false when it painted none (its
// surface one colour throughout, or never made).
bool ownPixels(HWND h, Image* out) {
  // On false, out may still hold the one-coloured surface, so callers go by the result and not by
  // whether out is empty.
  if (!zplat::paint::windowImage(h, out) || out->pixels.empty()) return false;
  for (uint32_t p : out->pixels)
    if (p != out->pixels[0]) return true;
  return false;
}

// `image` cut to `r` (in the image's own coordinates).
Image cropped(const Image& image, RECT r) {
  // Clamping first lets callers ask for more than the surface has. For a 50 by 20 image, a request
  // from -5 to 60 across becomes 0 to 50.
  r.left = std::max<LONG>(r.left, 0), r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, image.width), r.bottom = std::min<LONG>(r.bottom, image.height);
  Image out;
  if (r.right <= r.left || r.bottom <= r.top) return out;
  out.width = r.right - r.left;
  out.height = r.bottom - r.top;
  out.pixels.reserve(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x) out.pixels.push_back(image.at(x, y));
  return out;
}

// The text of item `i` of a list or combo box.
std::u16string itemText(HWND h, bool combo, LRESULT i) {
  const LRESULT n = SendMessageW(h, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
  // Negative is the control's error answer for a bad index. Past 4096 units the item is shown
  // empty instead of having a buffer sized from the answer.
  if (n < 0 || n > 4096) return u"";
  // The get-text message writes a terminator after the n units, so the buffer has one more and is
  // cut back afterwards.
  std::u16string s(static_cast<size_t>(n) + 1, u'\0');
  SendMessageW(h, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(n));
  return s;
}

// One item of an owner-drawn list or combo box, drawn by its owner into a
// bitmap of its own as the control would ask for it.
bool ownerDrawnItem(HWND control, bool combo, LRESULT index, bool selected, int w, int h, Image* out) {
  // Owner-drawn items are painted by the control's parent, which receives WM_DRAWITEM, so without
  // a parent there is nobody to ask. listItem falls back to the item's text when this returns
  // false.
  HWND parent = GetParent(control);
  if (!parent || w <= 0 || h <= 0) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT r{0, 0, w, h};
  // Lays down the window colour first, so places the owner leaves alone show the usual field
  // background.
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  const UINT id = static_cast<UINT>(GetDlgCtrlID(control));
  DRAWITEMSTRUCT dis{combo ? static_cast<UINT>(ODT_COMBOBOX) : static_cast<UINT>(ODT_LISTBOX),
                     id,
                     static_cast<UINT>(index),
                     ODA_DRAWENTIRE,
                     selected ? static_cast<UINT>(ODS_SELECTED) : 0u,
                     control,
                     dc,
                     r,
                     static_cast<ULONG_PTR>(SendMessageW(control, combo ? CB_GETITEMDATA : LB_GETITEMDATA,
                                                         static_cast<WPARAM>(index), 0))};
  // The message is sent, not posted: the structure lives on this stack and the bitmap is read back
  // straight afterwards.
  SendMessageW(parent, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&dis));
  const bool ok = zplat::paint::dcImage(dc, out);
  // Undone in reverse order. The font belongs to the control and is only deselected; the bitmap is
  // ours and must be out of the DC before it is deleted.
  if (oldFont) SelectObject(dc, oldFont);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return ok;
}

void arrowDown(Canvas& c, int cx, int cy, COLORREF colour) {
  // A chevron as the system's drop buttons show it.
  c.line(POINT{cx - 4, cy - 2}, POINT{cx, cy + 2}, colour, 1);
  // Repeats the stroke one pixel to the right to thicken it. The pair below mirrors both strokes
  // for the other arm.
  c.line(POINT{cx - 3, cy - 2}, POINT{cx + 1, cy + 2}, colour, 1);
  c.line(POINT{cx + 4, cy - 2}, POINT{cx, cy + 2}, colour, 1);
  c.line(POINT{cx + 3, cy - 2}, POINT{cx - 1, cy + 2}, colour, 1);
}

void triangle(Canvas& c, int cx, int cy, int dir, COLORREF colour) {
  // dir: 0 up, 1 down, 2 left, 3 right; a small solid triangle.
  std::vector<POINT> p;
  // The centre is (cx, cy) in all four shapes. For an up arrow at (8, 8) the corners are (5, 10),
  // (12, 10) and (8, 6).
  if (dir == 0) p = {{cx - 3, cy + 2}, {cx + 4, cy + 2}, {cx, cy - 2}};
  if (dir == 1) p = {{cx - 3, cy - 1}, {cx + 4, cy - 1}, {cx, cy + 3}};
  if (dir == 2) p = {{cx + 2, cy - 4}, {cx + 2, cy + 4}, {cx - 2, cy}};
  if (dir == 3) p = {{cx - 1, cy - 4}, {cx - 1, cy + 4}, {cx + 3, cy}};
  c.polygon(p, colour);
}

// Text lines in `r` as a static or button lays them out.
void labelIn(Canvas& c, RECT r, const std::u16string& raw, const TextFont& f, COLORREF colour, int align /*0 l 1 c 2 r*/,
             bool wrap, bool vcentre) {
  // Mnemonics are removed before measuring, so that the dropped '&' takes no part in wrapping,
  // shortening or centring.
  const std::u16string s = shownText(raw);
  const int width = r.right - r.left;
  std::vector<std::u16string> lines = wrap ? wrapped(f, s, width) : std::vector<std::u16string>{ellipsed(f, s, width)};
  const int lineHeight = std::max(f.height, 1);
  int y = r.top;
  // Centres the block of lines as a whole: two lines of 13 in a box 40 high start 7 below its top.
  // A block taller than the box starts above it and is cut evenly at both ends by the clip.
  if (vcentre) y = r.top + (r.bottom - r.top - lineHeight * static_cast<int>(lines.size())) / 2;
  for (const std::u16string& line : lines) {
    // Later lines would lie wholly below the box. A line that starts inside and runs over is still
    // drawn and cut by the clip.
    if (y >= r.bottom) break;
    const int w = textWidth(f, line);
    const int x = align == 1 ? r.left + (width - w) / 2 : align == 2 ? r.right - w : r.left;
    c.text(x, y, line, f, colour, r);
    y += lineHeight;
  }
}

void pushButton(Drawing& d, RECT r, const std::u16string& text, const TextFont& f, bool enabled, bool isDefault,
                bool focused, bool pressed) {
  Canvas& c = d.canvas;
  // Disabled wins over pressed. The edge below follows the same order, so a disabled default
  // button shows no accent.
  c.fill(r, !enabled ? kDisabledFill : pressed ? rgb(0xCC, 0xE4, 0xF7) : kButtonFill);
  c.frame(r, !enabled ? kDisabledEdge : (isDefault || focused) ? kAccent : kButtonEdge);
  // A second frame one pixel further in makes the accent edge two pixels thick for the default or
  // focused button.
  if (enabled && (isDefault || focused)) c.frame(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kAccent);
  labelIn(c, RECT{r.left + 3, r.top + 1, r.right - 3, r.bottom - 1}, text, f, enabled ? kBlack : greyText(), 1, false,
          true);
  if (focused) c.dots(RECT{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3}, kBlack);
}

void checkMark(Canvas& c, RECT box, COLORREF colour) {
  // The offsets are meant for the 13-pixel box of buttonKinds: a short stroke down to (5, 9), then
  // a long one up to (11, 3), each repeated one pixel lower for thickness.
  const int x = box.left, y = box.top;
  // Two strokes, two pixels thick.
  c.line(POINT{x + 2, y + 6}, POINT{x + 5, y + 9}, colour, 1);
  c.line(POINT{x + 2, y + 7}, POINT{x + 5, y + 10}, colour, 1);
  c.line(POINT{x + 5, y + 9}, POINT{x + 11, y + 3}, colour, 1);
  c.line(POINT{x + 5, y + 10}, POINT{x + 11, y + 4}, colour, 1);
}

void buttonKinds(Drawing& d, HWND h, RECT r, const TextFont& f) {
  Canvas& c = d.canvas;
  const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
  const LONG_PTR type = style & BS_TYPEMASK;
  const bool enabled = IsWindowEnabled(h);
  const bool focused = d.focus == h;
  const std::u16string text = windowText(h);
  const COLORREF ink = enabled ? kBlack : greyText();
  if (type == BS_GROUPBOX) {
    // The frame's top edge runs through the middle of the caption line, so the caption sits on the
    // edge and not under it.
    const int mid = r.top + f.height / 2;
    c.frame(RECT{r.left, mid, r.right, r.bottom}, kGroupEdge);
    const std::u16string caption = shownText(text);
    if (!caption.empty()) {
      const int w = std::min<int>(textWidth(f, caption), r.right - r.left - 16);
      // Wipes the frame's edge behind the caption, two pixels beyond the text on either side: the
      // gap runs from left + 6 to left + 10 + w, the text from left + 8 to left + 8 + w. It must
      // come after the frame and before the text.
      c.fill(RECT{r.left + 6, r.top, r.left + 10 + w, r.top + f.height}, faceColour());
      c.text(r.left + 8, r.top, caption, f, enabled ? rgb(0, 0x33, 0x99) : greyText(),
             RECT{r.left + 8, r.top, r.left + 8 + w, r.top + f.height});
    }
    return;
  }
  const bool check = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
  const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  // Whatever is not a group box, check box or radio button is drawn as a push button. That
  // includes an owner-drawn button whose owner painted nothing; one that was painted has been
  // copied by drawControl and does not come here.
  if (!check && !radio) {
    const bool pressed = (SendMessageW(h, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    pushButton(d, r, text, f, enabled, type == BS_DEFPUSHBUTTON, focused, pressed);
    return;
  }
  const LRESULT state = SendMessageW(h, BM_GETCHECK, 0, 0);
  const int size = 13;
  // Centres the 13-pixel mark in the control's height: a control 20 high leaves 3 above it.
  const int top = r.top + (r.bottom - r.top - size) / 2;
  const bool leftText = (style & BS_LEFTTEXT) != 0;
  // With BS_LEFTTEXT the mark stands at the right edge and the label takes the room to its left,
  // aligned against it. Four pixels are kept between the two in either case.
  const RECT box = leftText ? RECT{r.right - size, top, r.right, top + size} : RECT{r.left, top, r.left + size, top + size};
  const COLORREF edge = enabled ? kMark : kDisabledEdge;
  if (radio) {
    c.ellipse(box, kWhite, edge);
    if (state == BST_CHECKED) c.ellipse(RECT{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, edge, edge);
  } else {
    c.fill(box, kWhite);
    c.frame(box, edge);
    if (state == BST_CHECKED) checkMark(c, box, edge);
    // The third state is a solid 7 by 7 square in the 13-pixel box instead of a tick.
    if (state == BST_INDETERMINATE) c.fill(RECT{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, edge);
  }
  const RECT label = leftText ? RECT{r.left, r.top, r.right - size - 4, r.bottom} : RECT{r.left + size + 4, r.top, r.right, r.bottom};
  const std::u16string shown = shownText(text);
  labelIn(c, label, text, f, ink, leftText ? 2 : 0, (style & BS_MULTILINE) != 0, true);
  // The focus frame goes around the text, not the box, so a control without a label shows none.
  if (focused && !shown.empty()) {
    const int w = std::min<int>(textWidth(f, shown), label.right - label.left);
    const int ty = r.top + (r.bottom - r.top - f.height) / 2;
    c.dots(RECT{label.left - 1, ty - 1, label.left + w + 1, ty + f.height + 1}, kBlack);
  }
}

void staticKinds(Drawing& d, HWND h, RECT r, const TextFont& f) {
  Canvas& c = d.canvas;
  const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
  const LONG_PTR type = style & SS_TYPEMASK;
  const bool enabled = IsWindowEnabled(h);
  // Lines, frames and rectangles are settled by type and return early; what falls through to the
  // end is drawn as text.
  if (type == SS_ETCHEDHORZ) {
    c.line(POINT{r.left, r.top}, POINT{r.right, r.top}, kGroupEdge, 1);
    c.line(POINT{r.left, r.top + 1}, POINT{r.right, r.top + 1}, kWhite, 1);
    return;
  }
  if (type == SS_ETCHEDVERT) {
    c.line(POINT{r.left, r.top}, POINT{r.left, r.bottom}, kGroupEdge, 1);
    return;
  }
  if (type == SS_ETCHEDFRAME || type == SS_GRAYFRAME || type == SS_BLACKFRAME || type == SS_WHITEFRAME) {
    c.frame(r, type == SS_BLACKFRAME ? kBlack : type == SS_WHITEFRAME ? kWhite : kGroupEdge);
    return;
  }
  if (type == SS_BLACKRECT || type == SS_GRAYRECT || type == SS_WHITERECT) {
    c.fill(r, type == SS_BLACKRECT ? kBlack : type == SS_WHITERECT ? kWhite : rgb(0x80, 0x80, 0x80));
    return;
  }
  if (type == SS_BITMAP || type == SS_ICON || type == SS_OWNERDRAW) {
    // A picture the driver did not paint (yet): its place, lightly framed.
    c.frame(r, kGroupEdge);
    return;
  }
  const int align = type == SS_CENTER ? 1 : type == SS_RIGHT ? 2 : 0;
  // Left, centred and right-aligned texts wrap to the control's width. The remaining text types
  // stay on one line and are shortened with dots.
  const bool wrap = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
  labelIn(c, r, windowText(h), f, enabled ? kBlack : greyText(), align, wrap, (style & SS_CENTERIMAGE) != 0);
}

void editKind(Drawing& d, HWND h, RECT r, const TextFont& f) {
  Canvas& c = d.canvas;
  const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
  const bool enabled = IsWindowEnabled(h);
  const bool readOnly = (style & ES_READONLY) != 0;
  c.fill(r, enabled && !readOnly ? kWhite : faceColour());
  c.frame(r, d.focus == h ? kAccent : enabled ? kFieldEdge : kDisabledEdge);
  std::u16string text = windowText(h);
  // Replaced before anything is measured or drawn, so the password reaches neither the pixels nor
  // the SVG text. The number of dots still shows its length.
  if (style & ES_PASSWORD) text.assign(text.size(), u'\u25CF');
  const RECT inner{r.left + 3, r.top + 1, r.right - 3, r.bottom - 1};
  const int align = (style & ES_CENTER) ? 1 : (style & ES_RIGHT) ? 2 : 0;
  if (style & ES_MULTILINE) {
    labelIn(c, RECT{inner.left, inner.top + 1, inner.right, inner.bottom}, text, f,
            enabled ? kBlack : greyText(), align, true, false);
    return;
  }
  // Measured at full length and not shortened: an edit field cuts its text at the edge without
  // dots, which the clip to the inner rectangle does.
  const int w = textWidth(f, text);
  const int x = align == 1 ? inner.left + (inner.right - inner.left - w) / 2
                : align == 2 ? inner.right - w : inner.left;
  c.text(x, r.top + (r.bottom - r.top - f.height) / 2, text, f, enabled ? kBlack : greyText(), inner);
}

// The field of a combo box or an item of a list: an owner's drawing when
// the control is owner-drawn, else its text.
void listItem(Drawing& d, HWND h, bool combo, LRESULT index, RECT r, const TextFont& f, bool selected, bool enabled) {
  Canvas& c = d.canvas;
  const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
  const bool ownerDrawn = combo ? (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0
                                : (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
  Image item;
  // An index below zero means no item, and the owner is not asked to draw one. If the owner's
  // drawing cannot be had, the code goes on to the item's text.
  if (ownerDrawn && index >= 0 &&
      ownerDrawnItem(h, combo, index, selected, r.right - r.left, r.bottom - r.top, &item)) {
    c.image(r, item);
    return;
  }
  if (index < 0) {
    // Nothing chosen: a focused field shows only its focus.
    if (selected) c.dots(r, kBlack);
    return;
  }
  // The selection bar comes before the text, which turns white on it unless the control is
  // disabled.
  if (selected) c.fill(r, enabled ? kAccent : kDisabledFill);
  const std::u16string text = itemText(h, combo, index);
  c.text(r.left + 2, r.top + (r.bottom - r.top - f.height) / 2, ellipsed(f, text, r.right - r.left - 4), f,
         !enabled ? greyText() : selected ? kWhite : kBlack, r);
}

void comboKind(Drawing& d, HWND h, RECT r, const TextFont& f) {
  Canvas& c = d.canvas;
  const bool enabled = IsWindowEnabled(h);
  const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
  // The lower bound of the font's height plus 2 also covers an error answer, which is negative,
  // and so keeps the row arithmetic below positive.
  const int itemHeight = std::max<int>(static_cast<int>(SendMessageW(h, CB_GETITEMHEIGHT, 0, 0)), f.height + 2);
  // The closed field: an item's height and its edges, no more than the
  // window.
  const int fieldHeight = std::min<int>(r.bottom - r.top, std::max(itemHeight + 6, f.height + 8));
  // A drop-down combo's window may be taller than its closed field, so the field is worked out
  // from the item height: items of 16 with a font 13 high give max(22, 21) = 22.
  const RECT field{r.left, r.top, r.right, r.top + fieldHeight};
  // The low two bits hold the combo's type as a number from 1 to 3, so they are masked and
  // compared instead of tested singly.
  const bool dropList = (style & 3) == CBS_DROPDOWNLIST;
  c.fill(field, !enabled ? faceColour() : dropList ? kWhite : kWhite);
  c.frame(field, d.focus == h ? kAccent : enabled ? kFieldEdge : kDisabledEdge);
  const int button = 17;
  arrowDown(c, field.right - button / 2 - 1, field.top + fieldHeight / 2, enabled ? kArrow : kDisabledEdge);
  const LRESULT sel = SendMessageW(h, CB_GETCURSEL, 0, 0);
  const RECT inside{field.left + 2, field.top + 2, field.right - button - 1, field.bottom - 2};
  // Both drop-down types show the chosen item. If nothing is chosen, an editable one may still
  // hold typed text, which is then read from the window itself.
  if ((style & 3) == CBS_DROPDOWNLIST || (style & 3) == CBS_DROPDOWN) {
    listItem(d, h, true, sel, inside, f, d.focus == h && enabled, enabled);
    if (sel < 0 && (style & 3) == CBS_DROPDOWN)
      c.text(inside.left + 1, inside.top + (inside.bottom - inside.top - f.height) / 2, windowText(h), f,
             enabled ? kBlack : greyText(), inside);
  }
  if (d.options.openCombo != GetDlgCtrlID(h)) return;
  // The list dropped below the field, as far as its items go (at most 30
  // rows, as the system shows them).
  const LRESULT n = SendMessageW(h, CB_GETCOUNT, 0, 0);
  // At least one row, so that an empty combo still drops a visible box. The loop below tests n as
  // well, because that row has no item to draw.
  const int rows = static_cast<int>(std::clamp<LRESULT>(n, 1, 30));
  // Rows plus one pixel of edge above and below: three items of 16 make a list 50 high. It lies
  // outside the control's own rectangle.
  const RECT list{field.left, field.bottom, field.right, field.bottom + rows * itemHeight + 2};
  c.fill(list, kWhite);
  c.frame(list, rgb(0x64, 0x64, 0x64));
  for (int i = 0; i < rows && i < n; ++i) {
    const RECT row{list.left + 1, list.top + 1 + i * itemHeight, list.right - 1, list.top + 1 + (i + 1) * itemHeight};
    listItem(d, h, true, i, row, f, i == sel, true);
  }
}

void listKind(Drawing& d, HWND h, RECT r, const TextFont& f) {
  Canvas& c = d.canvas;
  const bool enabled = IsWindowEnabled(h);
  c.fill(r, kWhite);
  c.frame(r, d.focus == h ? kAccent : enabled ? rgb(0x82, 0x87, 0x90) : kDisabledEdge);
  // At least 1, because the height is divided by below and an error answer would be negative.
  const int itemHeight = std::max<int>(static_cast<int>(SendMessageW(h, LB_GETITEMHEIGHT, 0, 0)), 1);
  const LRESULT n = SendMessageW(h, LB_GETCOUNT, 0, 0);
  const LRESULT top = std::max<LRESULT>(SendMessageW(h, LB_GETTOPINDEX, 0, 0), 0);
  const LRESULT sel = SendMessageW(h, LB_GETCURSEL, 0, 0);
  const RECT inside{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  // Counts whole rows only, which decides whether a scroll bar is needed. The drawing loop also
  // shows a last row that fits in part, its bottom limited to the list's.
  const int rows = (inside.bottom - inside.top) / itemHeight;
  const bool scroll = n > rows;
  const RECT items{inside.left, inside.top, scroll ? inside.right - 17 : inside.right, inside.bottom};
  for (LRESULT i = top; i < n && (i - top) * itemHeight < inside.bottom - inside.top; ++i) {
    const LONG y = inside.top + static_cast<LONG>((i - top) * itemHeight);
    // LB_GETCURSEL covers lists with a single selection, LB_GETSEL asks about each item for those
    // with several. An error answer is -1, hence the test for greater than zero.
    const bool selected = i == sel || SendMessageW(h, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0;
    listItem(d, h, false, i, RECT{items.left, y, items.right, std::min<LONG>(y + itemHeight, items.bottom)}, f, selected,
             enabled);
  }
  if (scroll) {
    // A vertical scroll bar, its thumb as long as the share of items shown.
    const RECT bar{items.right, inside.top, inside.right, inside.bottom};
    c.fill(bar, kScrollFill);
    triangle(c, (bar.left + bar.right) / 2, bar.top + 8, 0, kArrow);
    triangle(c, (bar.left + bar.right) / 2, bar.bottom - 8, 1, kArrow);
    // 34 is two arrow buttons of 17 pixels, the same width the bar itself takes from the items.
    const int track = bar.bottom - bar.top - 34;
    if (track > 8 && n > 0) {
      // With a track of 100, 5 rows visible and 20 items, the thumb is 25 long. At the last top
      // index, 15, the offset is 75 * 15 / 15 = 75, so the thumb ends exactly at the end of the
      // track.
      const int len = std::max(8, static_cast<int>(track * rows / n));
      const int at = static_cast<int>((track - len) * top / std::max<LRESULT>(n - rows, 1));
      c.fill(RECT{bar.left + 2, bar.top + 17 + at, bar.right - 2, bar.top + 17 + at + len}, kScrollThumb);
    }
  }
}

void scrollKind(Drawing& d, HWND h, RECT r) {
  Canvas& c = d.canvas;
  const bool vertical = (GetWindowLongPtrW(h, GWL_STYLE) & SBS_VERT) != 0;
  c.fill(r, kScrollFill);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  // The structure is zeroed beforehand, so a control that does not answer gives a range of one
  // step, and the thumb fills the track.
  SendMessageW(h, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si));
  const COLORREF ink = IsWindowEnabled(h) ? kArrow : kDisabledEdge;
  const int span = vertical ? r.bottom - r.top : r.right - r.left;
  const int thick = vertical ? r.right - r.left : r.bottom - r.top;
  // Arrows are as long as the bar is thick, but share the length in halves when the bar is too
  // short for that, leaving a track of at most one pixel and no thumb.
  const int arrow = std::min(thick, span / 2);
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  if (vertical) {
    triangle(c, cx, r.top + arrow / 2, 0, ink);
    triangle(c, cx, r.bottom - arrow / 2, 1, ink);
  } else {
    triangle(c, r.left + arrow / 2, cy, 2, ink);
    triangle(c, r.right - arrow / 2, cy, 3, ink);
  }
  const int track = span - 2 * arrow;
  // Both ends of a scroll range count, so 0 to 99 is 100 steps.
  const int range = si.nMax - si.nMin + 1;
  if (track <= 4 || range <= 0) return;
  const int page = si.nPage > 0 ? static_cast<int>(si.nPage) : 1;
  // The thumb's share of the track is the page's share of the range: 200 * 25 / 100 = 50. It is
  // kept at least as long as the bar is thick; taking the smaller of thickness and track keeps the
  // lower bound of the clamp from passing the upper. The product is formed in 64 bits because
  // ranges can be large.
  const int len = std::clamp(static_cast<int>(static_cast<long long>(track) * page / range), std::min(thick, track), track);
  const int steps = std::max(range - page, 1);
  // The last reachable position is range minus page. With a range of 100 and a page of 25,
  // position 75 puts the thumb at 150 of a 200 track, flush with its end. A position outside the
  // range is clamped.
  const int at = static_cast<int>(static_cast<long long>(track - len) * std::clamp(si.nPos - si.nMin, 0, steps) / steps);
  if (vertical)
    c.fill(RECT{r.left + 2, r.top + arrow + at, r.right - 2, r.top + arrow + at + len}, kScrollThumb);
  else
    c.fill(RECT{r.left + arrow + at, r.top + 2, r.left + arrow + at + len, r.bottom - 2}, kScrollThumb);
}

void trackbarKind(Drawing& d, HWND h, RECT r) {
  Canvas& c = d.canvas;
  const LONG lo = static_cast<LONG>(SendMessageW(h, TBM_GETRANGEMIN, 0, 0));
  const LONG hi = static_cast<LONG>(SendMessageW(h, TBM_GETRANGEMAX, 0, 0));
  const LONG pos = static_cast<LONG>(SendMessageW(h, TBM_GETPOS, 0, 0));
  const int cy = r.top + (r.bottom - r.top) / 2;
  const RECT channel{r.left + 8, cy - 2, r.right - 8, cy + 2};
  c.fill(channel, kTrack);
  c.frame(channel, rgb(0xD6, 0xD6, 0xD6));
  const int span = channel.right - channel.left;
  // Position 3 in a range of 0 to 10 over a channel of 100 lands 30 from its left. An empty range
  // would divide by zero, so the thumb then stays at the left end.
  const int x = channel.left + (hi > lo ? static_cast<int>(static_cast<long long>(span) * (pos - lo) / (hi - lo)) : 0);
  c.fill(RECT{x - 5, cy - 10, x + 6, cy + 10}, IsWindowEnabled(h) ? kAccent : kDisabledFill);
  if (d.focus == h) c.dots(r, kBlack);
}

void updownKind(Drawing& d, HWND h, RECT r) {
  Canvas& c = d.canvas;
  const COLORREF ink = IsWindowEnabled(h) ? kArrow : kDisabledEdge;
  // Splits the height into an upper half with the up arrow and a lower one with the down arrow; an
  // odd pixel goes to the lower half.
  const int mid = r.top + (r.bottom - r.top) / 2;
  for (const RECT& half : {RECT{r.left, r.top, r.right, mid}, RECT{r.left, mid, r.right, r.bottom}}) {
    c.fill(half, kButtonFill);
    c.frame(half, kButtonEdge);
  }
  triangle(c, (r.left + r.right) / 2, r.top + (mid - r.top) / 2, 0, ink);
  triangle(c, (r.left + r.right) / 2, mid + (r.bottom - mid) / 2, 1, ink);
}

// Draws an item and its siblings, each followed by its children one level deeper. y is shared by
// all levels of the recursion, so a child's rows push down the siblings after it; reaching the
// bottom of the box ends every level.
void treeItems(Drawing& d, HWND h, HTREEITEM item, int depth, RECT box, int* y, const TextFont& f) {
  HTREEITEM caret = reinterpret_cast<HTREEITEM>(SendMessageW(h, TVM_GETNEXTITEM, TVGN_CARET, 0));
  for (; item && *y < box.bottom; item = reinterpret_cast<HTREEITEM>(
                                      SendMessageW(h, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    WCHAR text[256] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = 256;
    SendMessageW(h, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    // Each level is indented by 16 pixels. The text starts two pixels further in, and the
    // selection bar covers the text with two pixels on each side rather than the full row.
    const int x = box.left + 4 + depth * 16;
    const std::u16string s = text;
    const RECT row{x, *y, std::min<LONG>(box.right, x + textWidth(f, s) + 4), *y + f.height + 2};
    if (item == caret) d.canvas.fill(row, kAccent);
    d.canvas.text(x + 2, *y + 1, s, f, item == caret ? kWhite : kBlack, RECT{box.left, *y, box.right, row.bottom});
    *y += f.height + 2;
    HTREEITEM child =
        reinterpret_cast<HTREEITEM>(SendMessageW(h, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
    if (child) treeItems(d, h, child, depth + 1, box, y, f);
  }
}

void treeKind(Drawing& d, HWND h, RECT r, const TextFont& f) {
  d.canvas.fill(r, kWhite);
  d.canvas.frame(r, d.focus == h ? kAccent : rgb(0x82, 0x87, 0x90));
  int y = r.top + 2;
  treeItems(d, h, reinterpret_cast<HTREEITEM>(SendMessageW(h, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0,
            RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, &y, f);
}

// An owner-drawn list's or list view's items in vector form, as the paint
// record has them (zplat/paint_host.h): fills, opaque text boxes, the texts
// as text, focus frames, and where a bitmap landed the item's own pixels
// there, the group naming the bitmaps' numbers. `client` is where the
// control's client area lies on the canvas. False when no item of the
// control has been drawn on its window.
bool drawnItemsAsText(Drawing& d, HWND h, RECT client, const Image& own, const TextFont& f) {
  const auto items = zplat::paint::drawnItems(h);
  // Looks for a record of this window before anything is emitted. On false the canvas is
  // untouched, and the caller can fall back to the control's pixels.
  bool any = false;
  for (const auto& item : items)
    for (const auto& rec : item.records) any = any || rec.window == h;
  if (!any) return false;
  Canvas& c = d.canvas;
  // Records are in the control's client coordinates; this shifts them to where the client area
  // lies in the drawing.
  auto moved = [&](RECT r) { return RECT{r.left + client.left, r.top + client.top, r.right + client.left, r.bottom + client.top}; };
  for (const auto& item : items) {
    std::string ids;
    for (int b : item.bitmaps) ids += (ids.empty() ? "" : " ") + std::to_string(b);
    c.begin("class=\"item\" data-item=\"" + std::to_string(item.item) + "\"" +
            (ids.empty() ? std::string() : " data-bitmaps=\"" + ids + "\""));
    for (const auto& rec : item.records) {
      if (rec.window != h) continue;  // an owner's own memory drawing
      switch (rec.kind) {
        case zplat::paint::PaintRecord::Fill: c.fill(moved(rec.rect), rec.backColour); break;
        case zplat::paint::PaintRecord::Focus: c.dots(moved(rec.rect), kBlack); break;
        case zplat::paint::PaintRecord::Blit: c.image(moved(rec.rect), cropped(own, rec.rect)); break;
        case zplat::paint::PaintRecord::Text: {
          // A text record may come without a rectangle. Then there is nothing to fill, and the
          // clip is the whole client area, as it also is when ETO_CLIPPED is not set.
          const bool boxed = rec.rect.right > rec.rect.left && rec.rect.bottom > rec.rect.top;
          if (boxed && (rec.options & ETO_OPAQUE)) c.fill(moved(rec.rect), rec.backColour);
          const RECT clip = boxed && (rec.options & ETO_CLIPPED) ? moved(rec.rect) : client;
          c.text(rec.x + client.left, rec.y + client.top, rec.text, f, rec.textColour, clip);
          break;
        }
        case zplat::paint::PaintRecord::Bitmap: break;  // named on the group
      }
    }
    c.end();
  }
  return true;
}

// A list view: its header strip with the column titles, then its rows:
// an owner's as the paint record has them in SVG, else its own pixels.
void listViewKind(Drawing& d, HWND h, RECT r, const TextFont& f, bool painted, const Image& own) {
  Canvas& c = d.canvas;
  c.fill(r, kWhite);
  c.frame(r, d.focus == h ? kAccent : rgb(0x82, 0x87, 0x90));
  const RECT client{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  // Only SVG gains from the paint records. On the pixel canvas the painted surface is already
  // exact, so the code goes straight on to copying it.
  const bool vector = dynamic_cast<SvgCanvas*>(&c) != nullptr;
  if (vector && drawnItemsAsText(d, h, client, own, f)) {
    // The header is the control's own: drawn from its columns.
    const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
    // Column titles exist only in report view, and there too the style can switch them off.
    if ((style & LVS_TYPEMASK) == LVS_REPORT && !(style & LVS_NOCOLUMNHEADER)) {
      const RECT strip{client.left, client.top, client.right, client.top + 20};
      c.fill(strip, faceColour());
      int x = client.left;
      for (int i = 0;; ++i) {
        WCHAR title[64] = {};
        LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH};
        col.pszText = title;
        col.cchTextMax = 64;
        // The columns are not counted beforehand: the first index the control does not know ends
        // the loop.
        if (!SendMessageW(h, LVM_GETCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col))) break;
        // The cell starts 4 pixels inside the column, ends 2 before its edge and stops at the
        // strip, so a long title is cut before it reaches the next one.
        const RECT cell{x + 4, strip.top, std::min<LONG>(x + col.cx - 2, strip.right), strip.bottom};
        c.text(cell.left, strip.top + (20 - f.height) / 2, title, f, kBlack, cell);
        x += col.cx;
      }
    }
    return;
  }
  // The surface covers the client area without the one-pixel frame, so it is cropped to the
  // control's size less 2 and placed inside. With nothing painted, the list stays an empty white
  // box.
  if (painted) c.image(client, cropped(own, RECT{0, 0, r.right - r.left - 2, r.bottom - r.top - 2}));
}

// The word returned selects the drawing routine in drawControl and is written as the SVG group's
// class, so renaming one changes the output as well. drawChildren relies on "frame" to put group
// boxes first. cls must be lower-case, as className returns it.
std::string kindOf(HWND h, const std::string& cls) {
  const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
  if (cls == "button") {
    const LONG_PTR t = style & BS_TYPEMASK;
    if (t == BS_GROUPBOX) return "frame";
    if (t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE) return "check";
    if (t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON) return "radio";
    return "button";
  }
  if (cls == "edit") return "edit";
  if (cls == "combobox") return "combo";
  if (cls == "listbox") return "list";
  if (cls == "scrollbar") return "scrollbar";
  if (cls == "msctls_trackbar32") return "trackbar";
  if (cls == "msctls_updown32") return "spin";
  if (cls == "systreeview32") return "tree";
  if (cls == "syslistview32") return "listview";
  if (cls == "systabcontrol32") return "tabs";
  if (cls == "static") {
    const LONG_PTR t = style & SS_TYPEMASK;
    if (t == SS_BITMAP || t == SS_ICON || t == SS_OWNERDRAW) return "picture";
    return "static";
  }
  return "window";
}

// Declared ahead because drawControl and drawChildren call each other down the window tree.
void drawChildren(Drawing& d, HWND parent, POINT at, HWND shownPage);

// Draws control `h` with its top-left corner at `r`'s (canvas coordinates
// of the drawing calls).
void drawControl(Drawing& d, HWND h, RECT r, HWND shownPage) {
  const std::string cls = className(h);
  const std::string kind = kindOf(h, cls);
  // data-box gives left, top, width and height as the drawing calls take them, before origin is
  // added; for controls of a page in SVG these are page coordinates.
  std::string attributes = "id=\"c" + std::to_string(GetDlgCtrlID(h)) + "\" class=\"" + kind + "\" data-box=\"" +
                           std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) +
                           " " + std::to_string(r.bottom - r.top) + "\"";
  if (kind == "check" || kind == "radio") attributes += " data-state=\"" + std::to_string(SendMessageW(h, BM_GETCHECK, 0, 0)) + "\"";
  if (!IsWindowEnabled(h)) attributes += " data-disabled=\"1\"";
  if (d.focus == h) attributes += " data-focus=\"1\"";
  d.canvas.begin(attributes);
  // Counted here whether or not the control leaves anything to see.
  ++d.windows;
  const TextFont f = textFont(reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
  Image own;
  // Fetched before a routine is chosen, because pixels of the control's own take precedence over
  // drawing it from its messages. Combo boxes and list views come first below, as they handle
  // their surface differently.
  const bool painted = ownPixels(h, &own);
  if (kind == "combo") {
    comboKind(d, h, r, f);
  } else if (kind == "listview") {
    listViewKind(d, h, r, f, painted, own);
  } else if (kind == "list" && painted) {
    // The owner drew the items into the list's own pixels: inside its frame
    // (in SVG, as text where the paint record has them).
    d.canvas.fill(r, kWhite);
    d.canvas.frame(r, d.focus == h ? kAccent : rgb(0x82, 0x87, 0x90));
    const RECT client{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (!(dynamic_cast<SvgCanvas*>(&d.canvas) && drawnItemsAsText(d, h, client, own, f)))
      d.canvas.image(client, cropped(own, RECT{0, 0, r.right - r.left - 2, r.bottom - r.top - 2}));
  } else if (painted) {
    d.canvas.image(r, own);
  } else if (kind == "frame" || kind == "check" || kind == "radio" || kind == "button") {
    buttonKinds(d, h, r, f);
  } else if (kind == "static" || kind == "picture") {
    staticKinds(d, h, r, f);
  } else if (kind == "edit") {
    editKind(d, h, r, f);
  } else if (kind == "list") {
    listKind(d, h, r, f);
  } else if (kind == "scrollbar") {
    scrollKind(d, h, r);
  } else if (kind == "trackbar") {
    trackbarKind(d, h, r);
  } else if (kind == "spin") {
    updownKind(d, h, r);
  } else if (kind == "tree") {
    treeKind(d, h, r, f);
  } else if (GetWindow(h, GW_CHILD) == nullptr) {
    // A window of unknown kind gets a light outline, but not when it has children: then it is a
    // mere container, and what it holds is drawn below.
    d.canvas.frame(r, kGroupEdge);
  }
  d.canvas.end();
  // The group is closed first, so in SVG child windows follow their parent as siblings instead of
  // nesting in it. A combo's children are left out, since comboKind has already drawn the field
  // and its text.
  if (kind != "combo") drawChildren(d, h, POINT{r.left, r.top}, shownPage);
}

// The tab strip of a sheet and the panel under it; `selected` is the
// page drawn.
void drawTabs(Drawing& d, HWND tabs, RECT r, int selected) {
  Canvas& c = d.canvas;
  d.canvas.begin("id=\"tabs\" class=\"tabs\"");
  ++d.windows;
  const TextFont f = textFont(reinterpret_cast<HFONT>(SendMessageW(tabs, WM_GETFONT, 0, 0)));
  const int strip = std::max(21, f.height + 8);
  // The panel starts one pixel up into the strip, so its top edge and the bottom edges of the tabs
  // fall on the same row.
  const RECT panel{r.left, r.top + strip - 1, r.right, r.bottom};
  c.fill(panel, faceColour());
  c.frame(panel, kTabEdge);
  const int n = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  int x = r.left + 2;
  // The selected tab is only noted in the loop and drawn afterwards, because it overlaps its
  // neighbours by two pixels and must cover their edges.
  RECT chosen{};
  std::u16string chosenText;
  for (int i = 0; i < n; ++i) {
    WCHAR text[256] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    const std::u16string s = shownText(text);
    const int w = textWidth(f, s) + 12;
    const RECT tab{x, r.top + 2, x + w, r.top + strip};
    if (i == selected) {
      chosen = tab;
      chosenText = s;
    } else {
      c.fill(tab, faceColour());
      c.frame(RECT{tab.left, tab.top, tab.right, tab.bottom}, kTabEdge);
      c.text(tab.left + 6, tab.top + (tab.bottom - tab.top - f.height) / 2, s, f, kBlack, tab);
    }
    // One pixel less than the width, so that neighbouring tabs share an edge instead of showing a
    // double line.
    x += w - 1;
  }
  // Still empty when selected matches no tab, as with -1; the strip is then drawn without a raised
  // one.
  if (chosen.right > chosen.left) {
    // The selected tab stands two pixels taller, open into the panel.
    const RECT tab{chosen.left - 2, r.top, chosen.right + 2, chosen.bottom + 1};
    c.fill(tab, kWhite);
    c.frame(RECT{tab.left, tab.top, tab.right, tab.bottom}, kTabEdge);
    // The two rows wiped here are the panel's top edge and the tab's own bottom edge, which makes
    // the tab open into the panel. The white fill after it stops above them.
    c.fill(RECT{tab.left + 1, tab.bottom - 2, tab.right - 1, tab.bottom}, faceColour());
    c.fill(RECT{tab.left + 1, tab.top + 1, tab.right - 1, tab.bottom - 2}, kWhite);
    c.text(chosen.left + 6, tab.top + (tab.bottom - tab.top - f.height) / 2, chosenText, f, kBlack, tab);
  }
  d.canvas.end();
}

// The children of `parent`, its client origin at `at`: group boxes first
// (they frame the others), then the rest from the bottom of the z-order
// up, so that a control made earlier lies on top as the system shows it.
void drawChildren(Drawing& d, HWND parent, POINT at, HWND shownPage) {
  std::vector<HWND> kids;
  // Siblings come from the top of the z-order downwards, so walking the vector backwards paints
  // the lowest first.
  for (HWND k = GetWindow(parent, GW_CHILD); k; k = GetWindow(k, GW_HWNDNEXT)) kids.push_back(k);
  std::vector<HWND> order;
  for (HWND k : kids)
    if (kindOf(k, className(k)) == "frame") order.push_back(k);
  // The shown page is held back here and appended below, so that it is painted last, over the tab
  // control.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (kindOf(*it, className(*it)) != "frame" && *it != shownPage) order.push_back(*it);
  // A sheet's page lies over its tab control's panel (a page whose
  // template asked for a popup is the sheet's owned window, not its child).
  if (shownPage && GetParent(shownPage) == parent) order.push_back(shownPage);
  for (HWND k : order) {
    // The page drawn is shown whatever page is current; the others not.
    const bool page = shownPage && GetParent(k) == parent && className(k) == "#32770";
    // With a page to show, dialog-class children of the sheet are its pages, and all but that one
    // are skipped whatever their visibility. Other windows are drawn when they are visible.
    if (page ? k != shownPage : !IsWindowVisible(k)) continue;
    RECT r = placeIn(parent, k);
    OffsetRect(&r, at.x, at.y);
    if (page) {
      // SVG: the page's controls in page coordinates under the group's
      // move; pixels: moved by hand.
      const bool vector = dynamic_cast<SvgCanvas*>(&d.canvas) != nullptr;
      // In SVG the group's translate takes over origin and the page's place, so origin is set to
      // zero for the children or they would be moved twice. With origin (1, 30) and a page at (10,
      // 40) the move is (11, 70). PixelCanvas ignores begin, so there origin stays and the page's
      // place is passed down instead.
      const POINT saved = d.canvas.origin;
      d.canvas.begin("id=\"page\" transform=\"translate(" + std::to_string(r.left + saved.x) + "," +
                     std::to_string(r.top + saved.y) + ")\"");
      if (vector) d.canvas.origin = POINT{0, 0};
      // Passes no shown page, so dialogs inside the page are treated like any other window.
      drawChildren(d, k, vector ? POINT{0, 0} : POINT{r.left, r.top}, nullptr);
      d.canvas.origin = saved;
      d.canvas.end();
      continue;
    }
    if (className(k) == "systabcontrol32" && shownPage) {
      int selected = -1;
      HWND sheet = GetParent(shownPage);
      // Finds the tab to raise by comparing the sheet's page windows with the page drawn, not with
      // its current page. An id of zero marks the end of the pages; a missing window does not, so
      // the loop tests the id.
      for (WPARAM i = 0;; ++i) {
        HWND p = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_INDEXTOHWND, i, 0));
        const int id = static_cast<int>(SendMessageW(sheet, PSM_INDEXTOID, i, 0));
        if (!id) break;
        if (p == shownPage) selected = static_cast<int>(i);
      }
      drawTabs(d, k, r, selected);
      continue;
    }
    drawControl(d, k, r, shownPage);
  }
}

// The title bar and edge of a top-level window around its client area.
constexpr int kTitle = 30;
// w and h are the size of the whole picture. Must run while origin is still (0, 0), because its
// coordinates count from the picture's corner and not from the client area.
void drawFrame(Drawing& d, HWND top, int w, int h) {
  Canvas& c = d.canvas;
  c.begin("id=\"frame\" class=\"frame\"");
  c.fill(RECT{0, 0, w, h}, kWhite);
  c.frame(RECT{0, 0, w, h}, kBorder);
  LOGFONTW lf{};
  // Negative, so it is the em height, and textFont passes on 12 as the SVG font size.
  lf.lfHeight = -12;
  lf.lfWeight = FW_NORMAL;
  // The size includes the literal's terminator, so the face name ends properly.
  std::memcpy(lf.lfFaceName, u"Segoe UI", sizeof u"Segoe UI");
  HFONT font = CreateFontIndirectW(&lf);
  const TextFont f = textFont(font);
  // The 50 pixels at the right are kept clear for the close button's cross, and the title is
  // shortened to the rest.
  const RECT title{8, 1, w - 50, kTitle};
  c.text(title.left, (kTitle - f.height) / 2, ellipsed(f, windowText(top), title.right - title.left), f, kBlack, title);
  // The close button's cross.
  const int cx = w - 24, cy = kTitle / 2;
  c.line(POINT{cx - 5, cy - 5}, POINT{cx + 6, cy + 6}, kBlack, 1);
  c.line(POINT{cx + 5, cy - 5}, POINT{cx - 6, cy + 6}, kBlack, 1);
  // Possible at this point because the measuring DC and the canvas have both put their former
  // fonts back; f must not be used after it.
  DeleteObject(font);
  c.end();
}

// UpdateWindow sends the paint message directly instead of waiting for the message loop, so the
// surfaces are current when this returns. Parents are painted before their children.
void repaintTree(HWND w) {
  InvalidateRect(w, nullptr, TRUE);
  UpdateWindow(w);
  for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) repaintTree(c);
}

}  // namespace

// Draws one control when controlId is set, otherwise the sheet with page root inside it, or root
// as a window of its own. A control that is not found returns false and leaves why alone; why is
// written when the pixels cannot be read back or compressed.
bool SheetRender(HWND sheet, HWND root, int controlId, bool svg, const SheetRenderOptions& options, SheetPicture* out,
                 std::string* why) {
  HWND control = controlId ? GetDlgItem(root, controlId) : nullptr;
  if (controlId && !control) return false;
  // A page of the sheet (its child, whatever style its template gave it)
  // is drawn inside the sheet; anything else (a dialog of the driver over
  // a page) as a window of its own.
  const bool page = !controlId && sheet && root != sheet && GetParent(root) == sheet;
  // For a page, the window framed and repainted is the sheet, and root is handed on to
  // drawChildren as the page to show.
  HWND top = controlId ? nullptr : page ? sheet : root;
  // The driver paints its pictures when asked to.
  repaintTree(controlId ? control : top);
  // Measured after the repaint. A control is drawn at the size of its client area, without title
  // bar or edge.
  RECT inner = clientRect(controlId ? control : top);
  const int frame = controlId ? 0 : 1, title = controlId ? 0 : kTitle;
  // A client area of 400 by 300 gives a picture of 402 by 331: one pixel of edge at the left,
  // right and bottom, and the 30-pixel title on top. The minimum of 1 avoids a bitmap of no size.
  const int w = std::max<LONG>(inner.right, 1) + 2 * frame, h = std::max<LONG>(inner.bottom, 1) + title + frame;
  std::unique_ptr<Canvas> canvas;
  PixelCanvas* pixels = nullptr;
  SvgCanvas* vector = nullptr;
  if (svg) {
    auto v = std::make_unique<SvgCanvas>();
    // The plain pointers keep the concrete type, since the common interface offers no way to fetch
    // the result. They stay valid because the canvas lives to the end of the function; exactly one
    // of the two is set.
    vector = v.get();
    canvas = std::move(v);
  } else {
    auto p = std::make_unique<PixelCanvas>(w, h);
    pixels = p.get();
    canvas = std::move(p);
  }
  Drawing d{*canvas, options, GetFocus()};
  if (controlId) {
    canvas->fill(RECT{0, 0, w, h}, faceColour());
    drawControl(d, control, RECT{0, 0, w, h}, nullptr);
  } else {
    drawFrame(d, top, w, h);
    // From here on coordinates count from the client area's corner, which lies inside the edge and
    // under the title.
    canvas->origin = POINT{frame, title};
    canvas->fill(RECT{0, 0, inner.right, inner.bottom}, faceColour());
    if (!page) {
      // A dialog's own painting under its controls.
      Image own;
      // Comes after the background fill and before the children, so the dialog's painting covers
      // the one and lies under the other.
      if (ownPixels(top, &own)) canvas->image(RECT{0, 0, own.width, own.height}, own);
    }
    drawChildren(d, top, POINT{0, 0}, page ? root : nullptr);
    canvas->origin = POINT{0, 0};
  }
  // Set before the output is produced, so the count is filled in even when the pixel picture then
  // fails.
  out->windows = d.windows;
  if (vector) {
    out->svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
               std::to_string(h) + "\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n" + vector->out + "</svg>\n";
    return true;
  }
  Image image;
  if (!pixels->pixels(&image)) {
    *why = "the picture could not be read back";
    return false;
  }
  out->png = pngOf(image);
  if (out->png.empty()) {
    *why = "out of memory compressing the picture";
    return false;
  }
  return true;
}
