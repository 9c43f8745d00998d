#include "page_script.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unordered_map>

namespace zelt::script {
namespace gdi = zplat::gdi;

// ---- Words to values ------------------------------------------------------------

// Coordinates stay within what 28.4 points hold with room for an offset.
constexpr double kMaxCoordinate = 1 << 26;
// A bitmap of the script holds at most this many bytes, and all of a
// script's bitmaps together at most four times that.
constexpr int64_t kMaxBitmapBytes = int64_t(1) << 26;
constexpr int64_t kMaxScriptBitmapBytes = kMaxBitmapBytes * 4;
constexpr LONG kMaxBitmapSide = 60000;

// A word ended by a NUL, as the C number readers take it: in a buffer on
// the stack for the words a script has, on the heap for longer ones (a run
// of leading zeros is still a number).
class Terminated {
 public:
  explicit Terminated(std::string_view w) {
    if (w.size() < sizeof small_) {
      std::memcpy(small_, w.data(), w.size());
      small_[w.size()] = '\0';
      text_ = small_;
    } else {
      large_.assign(w);
      text_ = large_.c_str();
    }
  }
  const char* c_str() const { return text_; }

 private:
  char small_[64];
  std::string large_;
  const char* text_;
};

// A sign at most, then `digits` plain digits (and a point between two of
// them when `point`), of length 1 to `most`: what most numbers of a script
// are, read here without the C library's general reader. Its value is the
// very one that reader gives (the same exact or nearest value).
bool plainNumber(std::string_view s, size_t most, bool point) {
  size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
  if (s.size() - i < 1 || s.size() - i > most) return false;
  bool digitBefore = false, seenPoint = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      digitBefore = true;
    } else if (point && c == '.' && !seenPoint && digitBefore && i + 1 < s.size()) {
      seenPoint = true;
      digitBefore = false;
    } else {
      return false;
    }
  }
  return digitBefore;
}

bool toInt(std::string_view s, int64_t lo, int64_t hi, int64_t* out) {
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
  if (plainNumber(s, 18, false)) {  // 18 digits cannot leave the range
    int64_t v = 0;
    for (char c : s)
      if (c != '-') v = v * 10 + (c - '0');
    if (s[0] == '-') v = -v;
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
  }
  errno = 0;
  char* end = nullptr;
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const Terminated t(s);
  const long long v = std::strtoll(t.c_str(), &end, hex ? 16 : 10);
  if (errno || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}
bool toDouble(std::string_view s, double lo, double hi, double* out) {
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
  // Both readers round a decimal to the nearest double; 24 characters can
  // neither overflow nor underflow.
  if (plainNumber(s, 24, true)) {
    double v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (error == std::errc() && end == s.data() + s.size()) {
      if (v < lo || v > hi) return false;
      *out = v;
      return true;
    }
  }
  errno = 0;
  char* end = nullptr;
  const Terminated t(s);
  const double v = std::strtod(t.c_str(), &end);
  if (errno || *end || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}
// A colour: 0xRRGGBB or #RRGGBB.
bool toColour(std::string_view s, ULONG* out) {
  int64_t v = 0;
  const std::string t = !s.empty() && s[0] == '#' ? "0x" + std::string(s.substr(1)) : std::string(s);
  if (t.size() < 3 || t[0] != '0' || (t[1] != 'x' && t[1] != 'X') || !toInt(t, 0, 0xFFFFFF, &v)) return false;
  *out = static_cast<ULONG>(v);
  return true;
}
std::vector<std::string_view> splitComma(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t c = s.find(',', start);
    out.push_back(s.substr(start, c == std::string_view::npos ? std::string_view::npos : c - start));
    if (c == std::string_view::npos) break;
    start = c + 1;
  }
  return out;
}
bool toCoord(std::string_view s, LONG* out) {
  int64_t v = 0;
  if (!toInt(s, -int64_t(kMaxCoordinate), int64_t(kMaxCoordinate), &v)) return false;
  *out = static_cast<LONG>(v);
  return true;
}
bool toPoint(std::string_view s, POINTL* out) {
  const auto parts = splitComma(s);
  return parts.size() == 2 && toCoord(parts[0], &out->x) && toCoord(parts[1], &out->y);
}
bool toRect(std::string_view s, RECTL* out) {
  const auto p = splitComma(s);
  return p.size() == 4 && toCoord(p[0], &out->left) && toCoord(p[1], &out->top) && toCoord(p[2], &out->right) &&
         toCoord(p[3], &out->bottom);
}

// ---- BMP files ----------------------------------------------------------------------

uint32_t le32(const BYTE* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const BYTE* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool readBmp(const std::vector<BYTE>& b, BmpImage* out, std::string* why) {
  // BITMAPFILEHEADER (14 bytes) then at least a BITMAPINFOHEADER (40).
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
    *why = "not a BMP file (no BM head of 54 bytes)";
    return false;
  }
  const uint64_t bitsAt = le32(&b[10]);
  const uint32_t headSize = le32(&b[14]);
  if (headSize < 40 || 14 + uint64_t(headSize) > b.size()) {
    *why = "the BMP info head of " + std::to_string(headSize) + " bytes is not a BITMAPINFOHEADER the file holds";
    return false;
  }
  const int32_t width = static_cast<int32_t>(le32(&b[18]));
  const int32_t height = static_cast<int32_t>(le32(&b[22]));
  const uint16_t bpp = le16(&b[28]);
  const uint32_t compression = le32(&b[30]);
  uint32_t used = le32(&b[46]);
  if (width <= 0 || height == 0 || height == INT32_MIN || width > kMaxBitmapSide || std::abs(height) > kMaxBitmapSide) {
    *why = "BMP size " + std::to_string(width) + " x " + std::to_string(height) + " is not usable";
    return false;
  }
  ULONG format = 0;
  switch (bpp) {
    case 1: format = BMF_1BPP; break;
    case 4: format = BMF_4BPP; break;
    case 8: format = BMF_8BPP; break;
    case 16: format = BMF_16BPP; break;
    case 24: format = BMF_24BPP; break;
    case 32: format = BMF_32BPP; break;
    default:
      *why = "BMP of " + std::to_string(bpp) + " bits per pixel (1, 4, 8, 16, 24 or 32 are read)";
      return false;
  }
  if (compression == 3 && (bpp == 16 || bpp == 32)) {
    // BI_BITFIELDS: the masks follow a 40-byte head.
    if (b.size() < 14 + 40 + 12) {
      *why = "BMP bit-field masks are cut short";
      return false;
    }
    const uint32_t r = le32(&b[54]), g = le32(&b[58]), bl = le32(&b[62]);
    const bool ok = bpp == 16 ? (r == 0x7C00 && g == 0x03E0 && bl == 0x001F)
                              : (r == 0xFF0000 && g == 0x00FF00 && bl == 0x0000FF);
    if (!ok) {
      *why = "BMP bit-field masks other than 5-5-5 or 8-8-8";
      return false;
    }
  } else if (compression != 0) {
    *why = "compressed BMP (compression " + std::to_string(compression) + "; only uncompressed rows are read)";
    return false;
  }
  const bool bottomUp = height > 0;
  const int64_t cy = bottomUp ? height : -int64_t(height);
  const int64_t stride = (int64_t(width) * bpp + 31) / 32 * 4;
  if (stride * cy > kMaxBitmapBytes) {
    *why = "BMP of " + std::to_string(stride * cy) + " bytes is too large";
    return false;
  }
  if (bitsAt > b.size() || uint64_t(stride) * uint64_t(cy) > b.size() - bitsAt) {
    *why = "the BMP's rows run past the end of the file";
    return false;
  }
  out->format = format;
  out->cx = width;
  out->cy = static_cast<LONG>(cy);
  out->stride = static_cast<LONG>(stride);
  out->colours.clear();
  if (bpp <= 8) {
    const uint32_t n = 1u << bpp;
    if (used == 0 || used > n) used = n;
    const uint64_t tableAt = 14 + uint64_t(headSize);
    if (tableAt + uint64_t(used) * 4 > bitsAt) {
      *why = "the BMP's colour table runs into its rows";
      return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const BYTE* e = &b[tableAt + 4 * std::min(i, used - 1)];
      out->colours.push_back(i < used ? (ULONG(e[2]) << 16 | ULONG(e[1]) << 8 | e[0]) : 0);
    }
  }
  out->bits.resize(size_t(stride * cy));
  for (int64_t y = 0; y < cy; ++y) {
    const int64_t fileRow = bottomUp ? cy - 1 - y : y;
    std::memcpy(&out->bits[size_t(y * stride)], &b[size_t(bitsAt + fileRow * stride)], size_t(stride));
  }
  return true;
}

// ---- The player -----------------------------------------------------------------------

struct BitmapObj {
  std::unique_ptr<gdi::Bitmap> bitmap;
  gdi::XlatePtr xlate;  // its colour table for the target, or none
};
struct BrushObj {
  gdi::BrushPtr brush;
  std::shared_ptr<BitmapObj> pattern;
  gdi::XlatePtr xlate;
};

class Player {
 public:
  // `files` is the program's BMP cache while the script is checked (then
  // nothing is drawn), NULL while a page is played.
  Player(const Program& program, const Target& target, std::map<std::string, std::shared_ptr<BmpImage>>* files,
         std::map<std::string, std::shared_ptr<zplat::font::LogicalFont>>* fonts = nullptr)
      : program_(program), target_(target), files_(files), fonts_(fonts) {}

  bool checking() const { return files_ != nullptr; }
  const Target& target() const { return target_; }
  const Program& program() const { return program_; }
  std::map<std::string, std::shared_ptr<BmpImage>>* files() { return files_; }
  // The program's logical fonts while checking (where they are made), else NULL.
  std::map<std::string, std::shared_ptr<zplat::font::LogicalFont>>* fonts() { return fonts_; }

  // An engine colour for the target: a one-bit target takes the palette
  // index of the colour's grey level (0 black, 1 white), as GDI maps colours
  // to a monochrome device.
  ULONG colour(ULONG rgb) const {
    if (!target_.surface || target_.surface->iBitmapFormat != BMF_1BPP) return rgb;
    const ULONG y = ((rgb >> 16 & 0xFF) * 306 + (rgb >> 8 & 0xFF) * 601 + (rgb & 0xFF) * 117) >> 10;
    return y >= 128 ? 1 : 0;
  }
  // Page coordinates to the target's.
  LONG x(LONG v) const { return v - target_.origin.x; }
  LONG y(LONG v) const { return v - target_.origin.y; }
  RECTL rect(RECTL r) const { return RECTL{x(r.left), y(r.top), x(r.right), y(r.bottom)}; }
  FIX fx(double v) const { return static_cast<FIX>(std::lround(v * 16)) - gdi::toFix(target_.origin.x); }
  FIX fy(double v) const { return static_cast<FIX>(std::lround(v * 16)) - gdi::toFix(target_.origin.y); }

  // By name; looked up by the line's words as they lie in the text.
  std::map<std::string, gdi::PathPtr, std::less<>> paths;
  std::map<std::string, gdi::ClipPtr, std::less<>> clips;
  std::map<std::string, gdi::LineAttrs, std::less<>> pens;
  std::map<std::string, gdi::XformPtr, std::less<>> xforms;
  std::map<std::string, std::shared_ptr<gdi::XlatePtr>, std::less<>> xlates;
  std::map<std::string, std::shared_ptr<BitmapObj>, std::less<>> bitmaps;
  std::map<std::string, std::shared_ptr<BrushObj>, std::less<>> brushes;
  std::vector<CallResult> results;
  int64_t bitmapBytes = 0;  // the bytes of every bitmap made so far
  // The words of the line being played, which its statement views: kept
  // from line to line so that their blocks are reused.
  std::vector<std::string_view> words, args, flags;
  std::vector<Option> options;
  // The font of the last text line and the logical font it named: text
  // lines in a row mostly name one font, and its key need not be made again.
  struct LastFont {
    bool set = false;
    std::string file;
    double emPixels = 0, escapement = 0;  // compared bit for bit, as the key writes them
    bool mirror = false;
    FLONG simulations = 0;
    std::shared_ptr<zplat::font::LogicalFont> font;
  } lastFont;

 private:
  const Program& program_;
  Target target_;
  std::map<std::string, std::shared_ptr<BmpImage>>* files_;
  std::map<std::string, std::shared_ptr<zplat::font::LogicalFont>>* fonts_;
};

namespace {

template <class Map>
bool lookup(Map& map, const std::string& kind, std::string_view name, typename Map::mapped_type** out,
            std::string* why) {
  auto it = map.find(name);
  if (it == map.end()) {
    *why = "no " + kind + " named '" + std::string(name) + "'";
    return false;
  }
  *out = &it->second;
  return true;
}
// A line has a few options: a look along them is quicker than a tree.
const std::string_view* option(const Statement& s, std::string_view key) {
  for (const Option& o : s.options)
    if (o.key == key) return &o.value;
  return nullptr;
}
// The same for a key written in the code: its length is known, and most
// options of a line are told apart by theirs. A text line asks for sixteen
// options and seven flags.
template <size_t N>
const std::string_view* option(const Statement& s, const char (&key)[N]) {
  for (const Option& o : s.options)
    if (o.key.size() == N - 1 && std::memcmp(o.key.data(), key, N - 1) == 0) return &o.value;
  return nullptr;
}
template <size_t N>
bool hasFlag(const Statement& s, const char (&flag)[N]) {
  for (std::string_view f : s.flags)
    if (f.size() == N - 1 && std::memcmp(f.data(), flag, N - 1) == 0) return true;
  return false;
}
bool badValue(const char* what, std::string_view text, std::string* why) {
  *why = std::string(what) + " '" + std::string(text) + "' is not valid";
  return false;
}

// Options every drawing call may have.
struct Common {
  CLIPOBJ* clip = nullptr;
  BRUSHOBJ* brush = nullptr;
  XLATEOBJ* xlate = nullptr;
  bool xlateGiven = false;
  POINTL origin{0, 0};
  POINTL* originPtr = nullptr;
};
bool common(Player& p, const Statement& s, Common* c, std::string* why) {
  if (const std::string_view* v = option(s, "clip")) {
    gdi::ClipPtr* clip;
    if (!lookup(p.clips, "clip", *v, &clip, why)) return false;
    c->clip = clip->get();
  }
  if (const std::string_view* v = option(s, "brush")) {
    std::shared_ptr<BrushObj>* b;
    if (!lookup(p.brushes, "brush", *v, &b, why)) return false;
    c->brush = (*b)->brush.get();
  }
  if (const std::string_view* v = option(s, "xlate")) {
    c->xlateGiven = true;
    if (*v != "none") {
      std::shared_ptr<gdi::XlatePtr>* x;
      if (!lookup(p.xlates, "translation", *v, &x, why)) return false;
      c->xlate = (*x)->get();
    }
  }
  if (const std::string_view* v = option(s, "origin")) {
    if (!toPoint(*v, &c->origin)) return badValue("origin", *v, why);
    c->origin = POINTL{p.x(c->origin.x), p.y(c->origin.y)};
    c->originPtr = &c->origin;
  } else if (p.target().origin.x || p.target().origin.y) {
    // A band keeps the page's brush alignment.
    c->origin = POINTL{p.x(0), p.y(0)};
    c->originPtr = &c->origin;
  }
  return true;
}
bool bitmapOption(Player& p, const Statement& s, const char* key, std::shared_ptr<BitmapObj>** out, std::string* why) {
  *out = nullptr;
  const std::string_view* v = option(s, key);
  if (!v) return true;
  return lookup(p.bitmaps, "bitmap", *v, out, why);
}
bool mixOption(const Statement& s, MIX* mix, std::string* why) {
  *mix = 0x0D0D;
  if (const std::string_view* v = option(s, "mix")) {
    int64_t m = 0;
    if (!toInt(*v, 0, 0xFFFF, &m)) return badValue("mix", *v, why);
    *mix = static_cast<MIX>(m);
  }
  return true;
}
bool ropOption(const Statement& s, DWORD* rop, bool required, std::string* why) {
  const std::string_view* v = option(s, "rop");
  if (!v) {
    if (required) *why = "rop=HEX is needed";
    return !required;
  }
  int64_t r = 0;
  if (!toInt(*v, 0, 0xFFFF, &r)) return badValue("rop", *v, why);
  *rop = static_cast<DWORD>(r);
  return true;
}
bool targetRect(Player& p, const Statement& s, RECTL* r, std::string* why) {
  RECTL page{};
  if (!toCoord(s.args[0], &page.left) || !toCoord(s.args[1], &page.top) || !toCoord(s.args[2], &page.right) ||
      !toCoord(s.args[3], &page.bottom)) {
    *why = "the rectangle needs four whole numbers";
    return false;
  }
  *r = p.rect(page);
  return true;
}
void record(Player& p, const Statement& s, BOOL value) {
  p.results.push_back(CallResult{s.line, commands()[s.command].name, value});
}
// The translation a source bitmap is drawn with: the line's, else the
// bitmap's own colour table.
XLATEOBJ* sourceXlate(const Common& c, const std::shared_ptr<BitmapObj>* src) {
  if (c.xlateGiven) return c.xlate;
  return src && *src && (*src)->xlate ? (*src)->xlate.get() : nullptr;
}

// ---- Object definitions -------------------------------------------------------------------

bool playPen(Player& p, const Statement& s, std::string* why) {
  std::vector<double> style;
  if (const std::string_view* v = option(s, "style")) {
    for (std::string_view e : splitComma(*v)) {
      double d = 0;
      if (!toDouble(e, 0, 1e6, &d)) return badValue("style entry", e, why);
      style.push_back(d);
    }
  }
  FLONG flags = (hasFlag(s, "alternate") ? LA_ALTERNATE : 0) | (hasFlag(s, "startgap") ? LA_STARTGAP : 0);
  if (s.args[1] == "cosmetic") {
    if (s.args.size() != 2) {
      *why = "a cosmetic pen takes no width";
      return false;
    }
    std::vector<LONG> entries;
    for (double d : style) entries.push_back(static_cast<LONG>(d));
    p.pens[std::string(s.args[0])] = gdi::cosmeticLine(entries, flags);
    return true;
  }
  if (s.args[1] != "geometric") {
    *why = "a pen is cosmetic or geometric, not '" + std::string(s.args[1]) + "'";
    return false;
  }
  double width = 0, miter = 10;
  if (s.args.size() != 3 || !toDouble(s.args[2], 0, 65535, &width)) {
    *why = "a geometric pen needs its width (0 to 65535)";
    return false;
  }
  ULONG join = JOIN_ROUND, cap = ENDCAP_ROUND;
  if (const std::string_view* v = option(s, "join")) {
    if (*v == "round") join = JOIN_ROUND;
    else if (*v == "bevel") join = JOIN_BEVEL;
    else if (*v == "miter") join = JOIN_MITER;
    else return badValue("join", *v, why);
  }
  if (const std::string_view* v = option(s, "cap")) {
    if (*v == "round") cap = ENDCAP_ROUND;
    else if (*v == "square") cap = ENDCAP_SQUARE;
    else if (*v == "butt") cap = ENDCAP_BUTT;
    else return badValue("cap", *v, why);
  }
  if (const std::string_view* v = option(s, "miter"); v && !toDouble(*v, 0, 1e6, &miter)) return badValue("miter", *v, why);
  std::vector<FLOATL> entries;
  for (double d : style) entries.push_back(static_cast<FLOATL>(d));
  p.pens[std::string(s.args[0])] = gdi::geometricLine(static_cast<FLOATL>(width), join, cap, static_cast<FLOATL>(miter), entries, flags);
  return true;
}

bool playXform(Player& p, const Statement& s, std::string* why) {
  double m[6] = {0, 0, 0, 0, 0, 0};
  if (s.args.size() != 5 && s.args.size() != 7) {
    *why = "a transform needs M11 M12 M21 M22 and optionally DX DY";
    return false;
  }
  for (size_t i = 1; i < s.args.size(); ++i)
    if (!toDouble(s.args[i], -1e6, 1e6, &m[i - 1])) return badValue("matrix entry", s.args[i], why);
  XFORML x{};
  x.eM11 = FLOATL(m[0]);
  x.eM12 = FLOATL(m[1]);
  x.eM21 = FLOATL(m[2]);
  x.eM22 = FLOATL(m[3]);
  x.eDx = FLOATL(m[4]);
  x.eDy = FLOATL(m[5]);
  gdi::XformPtr& made = p.xforms[std::string(s.args[0])];
  made = gdi::xform(x);
  if (!made) {
    *why = "the transform could not be made";
    return false;
  }
  return true;
}

bool playXlate(Player& p, const Statement& s, std::string* why) {
  const FLONG flags = hasFlag(s, "hosticm") ? XO_HOST_ICM : 0;
  gdi::XlatePtr x;
  if (s.args.size() == 1) {
    x = gdi::xlateTrivial(flags);
  } else {
    std::vector<ULONG> entries;
    for (size_t i = 1; i < s.args.size(); ++i) {
      ULONG c = 0;
      if (!toColour(s.args[i], &c)) return badValue("colour", s.args[i], why);
      entries.push_back(p.colour(c));
    }
    x = gdi::xlateTable(entries, flags);
  }
  if (!x) {
    *why = "the translation could not be made";
    return false;
  }
  p.xlates[std::string(s.args[0])] = std::make_shared<gdi::XlatePtr>(std::move(x));
  return true;
}

int formatBits(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
  }
  return 0;
}

// A made bitmap's pixel: a fill value, checks of N pixels or a ramp.
ULONG madePixel(int bits, LONG cx, LONG cy, LONG x, LONG y, int checker, bool ramp, ULONG fill) {
  const ULONG top = bits <= 8 ? (1u << bits) - 1 : bits == 16 ? 0x7FFF : 0xFFFFFF;
  if (checker > 0) return ((x / checker + y / checker) & 1) ? top : 0;
  if (!ramp) return fill;
  const int64_t along = int64_t(x) + y, span = int64_t(cx) + cy - 1;
  if (bits <= 8) return static_cast<ULONG>(along * (top + 1) / (span + 1));
  if (bits == 16) {
    const ULONG g = static_cast<ULONG>(along * 32 / (span + 1));
    return g << 10 | g << 5 | g;
  }
  const ULONG r = static_cast<ULONG>(int64_t(x) * 255 / std::max<LONG>(cx - 1, 1));
  const ULONG g = static_cast<ULONG>(int64_t(y) * 255 / std::max<LONG>(cy - 1, 1));
  const ULONG b = static_cast<ULONG>(along * 255 / std::max<int64_t>(span - 1, 1));
  return r << 16 | g << 8 | b;
}

// The colour table of an indexed bitmap made by the script: the grey ramp,
// or distinct colours.
std::vector<ULONG> madePalette(int bits, bool colours) {
  std::vector<ULONG> t;
  const ULONG n = 1u << bits;
  for (ULONG i = 0; i < n; ++i) {
    if (colours) {
      t.push_back((i * 97 + 31) % 256 << 16 | (i * 53 + 200) % 256 << 8 | (i * 29 + 90) % 256);
    } else {
      const ULONG g = i * 255 / (n - 1);
      t.push_back(g << 16 | g << 8 | g);
    }
  }
  return t;
}

bool readFileBytes(const std::string& path, std::vector<BYTE>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff n = in.tellg();
  if (n < 0 || n > kMaxBitmapBytes + 65536) return false;
  in.seekg(0);
  out->resize(static_cast<size_t>(n));
  return n == 0 || static_cast<bool>(in.read(reinterpret_cast<char*>(out->data()), n));
}

bool playBitmap(Player& p, const Statement& s, std::string* why) {
  const std::string_view name = s.args[0];
  auto obj = std::make_shared<BitmapObj>();
  std::vector<ULONG> table;
  if (s.args[1] == "file") {
    if (s.args.size() != 3) {
      *why = "bitmap NAME file PATH";
      return false;
    }
    const std::string path = s.args[2][0] == '/' || p.program().folder.empty()
                                 ? std::string(s.args[2])
                                 : p.program().folder + "/" + std::string(s.args[2]);
    std::shared_ptr<BmpImage> img;
    if (p.files()) {
      auto& slot = (*p.files())[path];
      if (!slot) {
        std::vector<BYTE> bytes;
        if (!readFileBytes(path, &bytes)) {
          *why = "cannot read " + path;
          return false;
        }
        auto decoded = std::make_shared<BmpImage>();
        std::string reason;
        if (!readBmp(bytes, decoded.get(), &reason)) {
          *why = path + ": " + reason;
          return false;
        }
        slot = decoded;
      }
      img = slot;
    } else {
      auto it = p.program().files.find(path);
      if (it == p.program().files.end()) {
        *why = path + " was not read when the script was checked";
        return false;
      }
      img = it->second;
    }
    obj->bitmap = std::make_unique<gdi::Bitmap>(gdi::BitmapSpec{img->format, img->cx, img->cy, !hasFlag(s, "bottomup")});
    if (!obj->bitmap->ok()) {
      *why = "the bitmap could not be made";
      return false;
    }
    SURFOBJ* so = obj->bitmap->so();
    const size_t rowBytes = std::min<size_t>(size_t(img->stride), size_t(std::abs(so->lDelta)));
    for (LONG y = 0; y < img->cy; ++y)
      std::memcpy(static_cast<BYTE*>(so->pvScan0) + int64_t(y) * so->lDelta, &img->bits[size_t(y) * img->stride],
                  rowBytes);
    table = img->colours;
  } else if (s.args[1] == "new") {
    int64_t bits = 0, cx = 0, cy = 0, checker = 0, fill = 0;
    if (s.args.size() != 5 || !toInt(s.args[2], 1, 32, &bits) ||
        !toInt(s.args[3], 1, kMaxBitmapSide, &cx) || !toInt(s.args[4], 1, kMaxBitmapSide, &cy)) {
      *why = "bitmap NAME new BITS WIDTH HEIGHT";
      return false;
    }
    ULONG format = 0;
    for (ULONG f : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP})
      if (formatBits(f) == bits) format = f;
    if (!format) return badValue("bits per pixel", s.args[2], why);
    if ((cx * bits + 31) / 32 * 4 * cy > kMaxBitmapBytes) {
      *why = "the bitmap would be too large";
      return false;
    }
    if (const std::string_view* v = option(s, "checker"); v && !toInt(*v, 1, kMaxBitmapSide, &checker))
      return badValue("checker", *v, why);
    if (const std::string_view* v = option(s, "fill"); v && !toInt(*v, 0, 0xFFFFFF, &fill)) return badValue("fill", *v, why);
    bool colours = false;
    if (const std::string_view* v = option(s, "palette")) {
      if (*v == "colour") colours = true;
      else if (*v != "grey") return badValue("palette", *v, why);
    }
    obj->bitmap = std::make_unique<gdi::Bitmap>(
        gdi::BitmapSpec{format, static_cast<LONG>(cx), static_cast<LONG>(cy), !hasFlag(s, "bottomup")});
    if (!obj->bitmap->ok()) {
      *why = "the bitmap could not be made";
      return false;
    }
    if (!p.checking()) {
      const bool ramp = hasFlag(s, "ramp");
      for (LONG yy = 0; yy < cy; ++yy)
        for (LONG xx = 0; xx < cx; ++xx)
          gdi::setPixel(obj->bitmap->so(), xx, yy,
                        madePixel(int(bits), LONG(cx), LONG(cy), xx, yy, int(checker), ramp, ULONG(fill)));
    }
    if (bits <= 8) table = madePalette(int(bits), colours);
  } else {
    *why = "a bitmap is 'file PATH' or 'new BITS WIDTH HEIGHT', not '" + std::string(s.args[1]) + "'";
    return false;
  }
  const SURFOBJ* made = obj->bitmap->so();
  p.bitmapBytes += int64_t(std::abs(made->lDelta)) * made->sizlBitmap.cy;
  if (p.bitmapBytes > kMaxScriptBitmapBytes) {
    *why = "the script's bitmaps take more than " + std::to_string(kMaxScriptBitmapBytes >> 20) + " MB";
    return false;
  }
  if (!table.empty()) {
    for (ULONG& c : table) c = p.colour(c);
    obj->xlate = gdi::xlateTable(table);
    if (!obj->xlate) {
      *why = "the bitmap's translation could not be made";
      return false;
    }
  }
  p.bitmaps[std::string(name)] = obj;
  return true;
}

bool playBrush(Player& p, const Statement& s, std::string* why) {
  const FLONG flags = hasFlag(s, "hosticm") ? BR_HOST_ICM : 0;
  auto obj = std::make_shared<BrushObj>();
  const std::string_view kind = s.args[1];
  if (kind == "solid") {
    ULONG c = 0;
    if (s.args.size() != 3 || !toColour(s.args[2], &c)) {
      *why = "brush NAME solid COLOUR";
      return false;
    }
    obj->brush = gdi::solidBrush(p.colour(c), flags);
  } else if (kind == "hatch") {
    int64_t style = 0;
    ULONG fore = 0, back = 0;
    if (s.args.size() != 5 || !toInt(s.args[2], 0, 255, &style) || !toColour(s.args[3], &fore) ||
        !toColour(s.args[4], &back)) {
      *why = "brush NAME hatch STYLE FORE BACK";
      return false;
    }
    obj->brush = gdi::hatchBrush(static_cast<ULONG>(style), p.colour(fore), p.colour(back), flags);
  } else if (kind == "pattern") {
    std::shared_ptr<BitmapObj>* bmp;
    if (s.args.size() != 3 || !lookup(p.bitmaps, "bitmap", s.args[2], &bmp, why)) {
      if (s.args.size() != 3) *why = "brush NAME pattern BITMAP";
      return false;
    }
    obj->pattern = *bmp;
    XLATEOBJ* x = obj->pattern->xlate.get();
    if (const std::string_view* v = option(s, "xlate")) {
      x = nullptr;
      if (*v != "none") {
        std::shared_ptr<gdi::XlatePtr>* given;
        if (!lookup(p.xlates, "translation", *v, &given, why)) return false;
        x = given->get()->get();
      }
    }
    obj->brush = gdi::patternBrush(obj->pattern->bitmap->so(), x, flags);
  } else {
    *why = "a brush is solid, hatch or pattern, not '" + std::string(kind) + "'";
    return false;
  }
  if (!obj->brush) {
    *why = "the brush could not be made";
    return false;
  }
  p.brushes[std::string(s.args[0])] = obj;
  return true;
}

bool playClip(Player& p, const Statement& s, std::string* why) {
  int64_t id = 0;
  if (const std::string_view* v = option(s, "id"); v && !toInt(*v, 0, 0xFFFFFFFF, &id)) return badValue("id", *v, why);
  gdi::ClipPtr clip;
  const std::string_view kind = s.args[1];
  if (kind == "trivial" && s.args.size() == 2) {
    clip = gdi::clipTrivial();
  } else if (kind == "rect" && s.args.size() == 6) {
    RECTL r{};
    if (!toCoord(s.args[2], &r.left) || !toCoord(s.args[3], &r.top) || !toCoord(s.args[4], &r.right) ||
        !toCoord(s.args[5], &r.bottom)) {
      *why = "clip NAME rect LEFT TOP RIGHT BOTTOM";
      return false;
    }
    clip = gdi::clipRect(p.rect(r), static_cast<ULONG>(id));
  } else if (kind == "rects" && s.args.size() >= 3) {
    std::vector<RECTL> list;
    for (size_t i = 2; i < s.args.size(); ++i) {
      RECTL r{};
      if (!toRect(s.args[i], &r)) return badValue("rectangle", s.args[i], why);
      list.push_back(p.rect(r));
    }
    clip = gdi::clipRects(list, static_cast<ULONG>(id));
  } else {
    *why = "clip NAME trivial | rect L T R B | rects L,T,R,B ...";
    return false;
  }
  if (!clip) {
    *why = "the clip could not be made";
    return false;
  }
  p.clips[std::string(s.args[0])] = std::move(clip);
  return true;
}

bool playPath(Player& p, const Statement& s, std::string* why) {
  int64_t batch = 0;
  if (const std::string_view* v = option(s, "batch"); v && !toInt(*v, 0, 1 << 20, &batch)) return badValue("batch", *v, why);
  gdi::PathBuilder b(static_cast<ULONG>(batch));
  size_t i = 1;
  auto coords = [&](int n, double* out) {
    if (i + n > s.args.size()) return false;
    for (int k = 0; k < n; ++k)
      if (!toDouble(s.args[i + k], -kMaxCoordinate, kMaxCoordinate, &out[k])) return false;
    i += n;
    return true;
  };
  while (i < s.args.size()) {
    const std::string_view op = s.args[i++];
    double c[6];
    if (op == "M" && coords(2, c)) {
      b.moveTo(POINTFIX{p.fx(c[0]), p.fy(c[1])});
    } else if (op == "L" && coords(2, c)) {
      b.lineTo(POINTFIX{p.fx(c[0]), p.fy(c[1])});
    } else if (op == "C" && coords(6, c)) {
      b.bezierTo(POINTFIX{p.fx(c[0]), p.fy(c[1])}, POINTFIX{p.fx(c[2]), p.fy(c[3])}, POINTFIX{p.fx(c[4]), p.fy(c[5])});
    } else if (op == "Z") {
      b.close();
    } else {
      *why = "path item '" + std::string(op) + "' (M X Y, L X Y, C X1 Y1 X2 Y2 X3 Y3 or Z with numbers) is not valid";
      return false;
    }
  }
  gdi::PathPtr path = b.create();
  if (!path) {
    *why = "the path could not be made";
    return false;
  }
  p.paths[std::string(s.args[0])] = std::move(path);
  return true;
}

// ---- Drawing calls ----------------------------------------------------------------------

bool playFill(Player& p, const Statement& s, std::string* why) {
  gdi::PathPtr* path;
  Common c;
  MIX mix;
  if (!lookup(p.paths, "path", s.args[0], &path, why) || !common(p, s, &c, why) || !mixOption(s, &mix, why)) return false;
  if (!c.brush) {
    *why = "fill needs brush=NAME";
    return false;
  }
  if (p.checking()) return true;
  record(p, s,
         gdi::drawFillPath(p.target().hooks, p.target().surface, path->get(), c.clip, c.brush, c.originPtr, mix,
                           hasFlag(s, "winding") ? FP_WINDINGMODE : FP_ALTERNATEMODE));
  return true;
}

bool penAndXform(Player& p, const Statement& s, gdi::LineAttrs** pen, XFORMOBJ** xo, std::string* why) {
  const std::string_view* name = option(s, "pen");
  if (!name) {
    *why = std::string(commands()[s.command].name) + " needs pen=NAME";
    return false;
  }
  if (!lookup(p.pens, "pen", *name, pen, why)) return false;
  *xo = nullptr;
  if (const std::string_view* v = option(s, "xform")) {
    gdi::XformPtr* x;
    if (!lookup(p.xforms, "transform", *v, &x, why)) return false;
    *xo = x->get();
  }
  return true;
}

bool playStroke(Player& p, const Statement& s, std::string* why) {
  gdi::PathPtr* path;
  Common c;
  MIX mix;
  gdi::LineAttrs* pen;
  XFORMOBJ* xo;
  if (!lookup(p.paths, "path", s.args[0], &path, why) || !common(p, s, &c, why) || !mixOption(s, &mix, why) ||
      !penAndXform(p, s, &pen, &xo, why))
    return false;
  if (!c.brush) {
    *why = "stroke needs brush=NAME";
    return false;
  }
  if (p.checking()) return true;
  record(p, s,
         gdi::drawStrokePath(p.target().hooks, p.target().surface, path->get(), c.clip, xo, c.brush, c.originPtr,
                             pen->get(), mix));
  return true;
}

bool playStrokeFill(Player& p, const Statement& s, std::string* why) {
  gdi::PathPtr* path;
  Common c;
  MIX mix;
  gdi::LineAttrs* pen;
  XFORMOBJ* xo;
  if (!lookup(p.paths, "path", s.args[0], &path, why) || !common(p, s, &c, why) || !mixOption(s, &mix, why) ||
      !penAndXform(p, s, &pen, &xo, why))
    return false;
  std::shared_ptr<BrushObj>*stroke, *fill;
  const std::string_view* sn = option(s, "stroke");
  const std::string_view* fn = option(s, "fill");
  if (!sn || !fn) {
    *why = "strokefill needs stroke=BRUSH and fill=BRUSH";
    return false;
  }
  if (!lookup(p.brushes, "brush", *sn, &stroke, why) || !lookup(p.brushes, "brush", *fn, &fill, why)) return false;
  if (p.checking()) return true;
  record(p, s,
         gdi::drawStrokeAndFillPath(p.target().hooks, p.target().surface, path->get(), c.clip, xo,
                                    (*stroke)->brush.get(), pen->get(), (*fill)->brush.get(), c.originPtr, mix,
                                    hasFlag(s, "winding") ? FP_WINDINGMODE : FP_ALTERNATEMODE));
  return true;
}

bool pointOption(Player& p, const Statement& s, const char* key, POINTL* out, bool page, std::string* why) {
  const std::string_view* v = option(s, key);
  if (!v) return true;
  if (!toPoint(*v, out)) return badValue(key, *v, why);
  if (page) *out = POINTL{p.x(out->x), p.y(out->y)};
  return true;
}

bool playBitBlt(Player& p, const Statement& s, std::string* why) {
  RECTL r;
  Common c;
  DWORD rop = 0;
  std::shared_ptr<BitmapObj>*src, *mask;
  POINTL at{0, 0}, maskAt{0, 0};
  if (!targetRect(p, s, &r, why) || !common(p, s, &c, why) || !ropOption(s, &rop, true, why) ||
      !bitmapOption(p, s, "src", &src, why) || !bitmapOption(p, s, "mask", &mask, why) ||
      !pointOption(p, s, "at", &at, false, why) || !pointOption(p, s, "maskat", &maskAt, false, why))
    return false;
  if (p.checking()) return true;
  record(p, s,
         gdi::drawBitBlt(p.target().hooks, p.target().surface, src ? (*src)->bitmap->so() : nullptr,
                         mask ? (*mask)->bitmap->so() : nullptr, c.clip, sourceXlate(c, src), &r, src ? &at : nullptr,
                         mask ? &maskAt : nullptr, c.brush, c.originPtr, static_cast<ROP4>(rop)));
  return true;
}

bool stretchArgs(Player& p, const Statement& s, RECTL* r, Common* c, std::shared_ptr<BitmapObj>** src,
                 std::shared_ptr<BitmapObj>** mask, RECTL* from, POINTL* maskAt, ULONG* mode, POINTL* ht,
                 std::string* why) {
  if (!targetRect(p, s, r, why) || !common(p, s, c, why) || !bitmapOption(p, s, "src", src, why) ||
      !bitmapOption(p, s, "mask", mask, why) || !pointOption(p, s, "maskat", maskAt, false, why))
    return false;
  if (!*src) {
    *why = std::string(commands()[s.command].name) + " needs src=BITMAP";
    return false;
  }
  *from = RECTL{0, 0, (**src)->bitmap->so()->sizlBitmap.cx, (**src)->bitmap->so()->sizlBitmap.cy};
  if (const std::string_view* v = option(s, "from"); v && !toRect(*v, from)) return badValue("from", *v, why);
  *mode = COLORONCOLOR;
  if (const std::string_view* v = option(s, "mode")) {
    if (*v == "halftone") *mode = HALFTONE;
    else if (*v != "coloroncolor") return badValue("mode", *v, why);
  }
  *ht = POINTL{p.x(0), p.y(0)};
  return pointOption(p, s, "htorigin", ht, true, why);
}

bool playStretch(Player& p, const Statement& s, std::string* why) {
  RECTL r, from;
  Common c;
  std::shared_ptr<BitmapObj>*src, *mask;
  POINTL maskAt{0, 0}, ht;
  ULONG mode;
  if (!stretchArgs(p, s, &r, &c, &src, &mask, &from, &maskAt, &mode, &ht, why)) return false;
  if (p.checking()) return true;
  record(p, s,
         gdi::drawStretchBlt(p.target().hooks, p.target().surface, (*src)->bitmap->so(),
                             mask ? (*mask)->bitmap->so() : nullptr, c.clip, sourceXlate(c, src), nullptr, &ht, &r,
                             &from, mask ? &maskAt : nullptr, mode));
  return true;
}

bool playStretchRop(Player& p, const Statement& s, std::string* why) {
  RECTL r, from;
  Common c;
  std::shared_ptr<BitmapObj>*src, *mask;
  POINTL maskAt{0, 0}, ht;
  ULONG mode;
  DWORD rop = 0;
  if (!stretchArgs(p, s, &r, &c, &src, &mask, &from, &maskAt, &mode, &ht, why) || !ropOption(s, &rop, true, why))
    return false;
  if (p.checking()) return true;
  record(p, s,
         gdi::drawStretchBltROP(p.target().hooks, p.target().surface, (*src)->bitmap->so(),
                                mask ? (*mask)->bitmap->so() : nullptr, c.clip, sourceXlate(c, src), nullptr, &ht, &r,
                                &from, mask ? &maskAt : nullptr, mode, c.brush, rop));
  return true;
}

bool playCopyBits(Player& p, const Statement& s, std::string* why) {
  RECTL r;
  Common c;
  std::shared_ptr<BitmapObj>* src;
  POINTL at{0, 0};
  if (!targetRect(p, s, &r, why) || !common(p, s, &c, why) || !bitmapOption(p, s, "src", &src, why) ||
      !pointOption(p, s, "at", &at, false, why))
    return false;
  if (!src) {
    *why = "copybits needs src=BITMAP";
    return false;
  }
  if (p.checking()) return true;
  record(p, s,
         gdi::drawCopyBits(p.target().hooks, p.target().surface, (*src)->bitmap->so(), c.clip, sourceXlate(c, src), &r,
                           &at));
  return true;
}

// TEXT as UTF-16 units: "\s" a blank, "\uXXXX" any unit, "\\" a
// backslash; with `indexes`, glyph indexes separated by commas.
bool textUnits(std::string_view word, bool indexes, std::u16string* out, std::string* why) {
  out->clear();
  if (indexes) {
    for (std::string_view part : splitComma(word)) {
      int64_t v = 0;
      if (!toInt(part, 0, 0xFFFF, &v)) return badValue("glyph index", part, why);
      out->push_back(static_cast<char16_t>(v));
    }
    return true;
  }
  // At most a unit a character: the units are put in place, and the string
  // cut to them at the end.
  out->resize(word.size());
  char16_t* put = out->data();
  for (size_t i = 0; i < word.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    if (c != '\\') {
      if (c >= 0x80) return badValue("text (ASCII and \\u escapes only)", word, why);
      *put++ = c;
      continue;
    }
    if (i + 1 < word.size() && word[i + 1] == 's') {
      *put++ = u' ';
      ++i;
    } else if (i + 1 < word.size() && word[i + 1] == '\\') {
      *put++ = u'\\';
      ++i;
    } else if (i + 5 < word.size() && word[i + 1] == 'u') {
      int64_t v = 0;
      if (!toInt("0x" + std::string(word.substr(i + 2, 4)), 0, 0xFFFF, &v))
        return badValue("escape", word.substr(i, 6), why);
      *put++ = static_cast<char16_t>(v);
      i += 5;
    } else {
      return badValue("escape in", word, why);
    }
  }
  out->resize(static_cast<size_t>(put - out->data()));
  return true;
}

// Two numbers with the same bits: the same value, and the same sign of zero.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::u16string utf16(std::string_view s) { return std::u16string(s.begin(), s.end()); }

bool playText(Player& p, const Statement& s, std::string* why) {
  gdi::TextCall call;
  POINTL at{};
  if (!toCoord(s.args[0], &at.x) || !toCoord(s.args[1], &at.y)) {
    *why = "text needs X and Y as whole numbers";
    return false;
  }
  const bool indexes = hasFlag(s, "indexes");
  if (!textUnits(s.args[2], indexes, &call.string.text, why)) return false;
  Common c;
  MIX mix = 0;
  if (!common(p, s, &c, why)) return false;
  if (!c.brush) {
    *why = "text needs brush=NAME";
    return false;
  }
  if (!option(s, "mix")) {
    mix = MIX(R2_NOP << 8 | R2_COPYPEN);  // text over a transparent background
  } else if (!mixOption(s, &mix, why)) {
    return false;
  }
  BRUSHOBJ* back = nullptr;
  if (const std::string_view* v = option(s, "back")) {
    std::shared_ptr<BrushObj>* b;
    if (!lookup(p.brushes, "brush", *v, &b, why)) return false;
    back = (*b)->brush.get();
  }
  if (const std::string_view* v = option(s, "font")) call.fontFile = *v;
  call.emPixels = 40;
  if (const std::string_view* v = option(s, "size"))
    if (!toDouble(*v, 1, 100000, &call.emPixels)) return badValue("size", *v, why);
  if (const std::string_view* v = option(s, "angle"))
    if (!toDouble(*v, -3600, 3600, &call.escapement)) return badValue("angle", *v, why);
  call.mirror = hasFlag(s, "mirror");
  call.simulations = (hasFlag(s, "bold") ? FO_SIM_BOLD : 0) | (hasFlag(s, "italic") ? FO_SIM_ITALIC : 0);
  if (const std::string_view* v = option(s, "family")) call.familyName = utf16(*v);
  if (const std::string_view* v = option(s, "face")) call.faceName = utf16(*v);
  int64_t n = 0;
  if (const std::string_view* v = option(s, "fstype")) {
    if (!toInt(*v, 0, 0xFFFF, &n)) return badValue("fstype", *v, why);
    call.fsType = static_cast<int>(n);
  }
  if (const std::string_view* v = option(s, "id")) {
    if (!toInt(*v, 0, 0xFFFFFFFF, &n)) return badValue("id", *v, why);
    call.iUniq = n;
  }
  if (const std::string_view* v = option(s, "fixed")) {
    if (!toInt(*v, 1, 0xFFFFFFF, &n)) return badValue("fixed", *v, why);
    call.string.fixedAdvance = static_cast<LONG>(n);
  }
  if (const std::string_view* v = option(s, "batch")) {
    if (!toInt(*v, 1, 0xFFFF, &n)) return badValue("batch", *v, why);
    call.string.positionsInStrobj = false;
    call.string.batch = static_cast<ULONG>(n);
  }
  call.string.glyphIndexes = indexes;
  call.string.vertical = hasFlag(s, "vertical");
  call.string.reversed = hasFlag(s, "reversed");
  call.string.origin = POINTL{p.x(at.x), p.y(at.y)};
  if (const std::string_view* v = option(s, "opaque")) {
    RECTL r{};
    if (!toRect(*v, &r)) return badValue("opaque", *v, why);
    if (!back) {
      *why = "opaque=RECT needs back=BRUSH";
      return false;
    }
    call.opaque = p.rect(r);
  }
  if (const std::string_view* v = option(s, "underline")) {
    RECTL r{};
    if (!toRect(*v, &r)) return badValue("underline", *v, why);
    call.extra.push_back(p.rect(r));
  }
  Player::LastFont& last = p.lastFont;
  if (last.set && last.file == call.fontFile && sameBits(last.emPixels, call.emPixels) &&
      sameBits(last.escapement, call.escapement) && last.mirror == call.mirror &&
      last.simulations == call.simulations) {
    if (p.checking()) return true;
    call.font = last.font;
    record(p, s, gdi::drawText(p.target().hooks, p.target().surface, call, c.clip, c.brush, back, mix));
    return true;
  }
  auto remember = [&](const std::shared_ptr<zplat::font::LogicalFont>& font) {
    last.set = true;
    last.file = call.fontFile;
    last.emPixels = call.emPixels;
    last.escapement = call.escapement;
    last.mirror = call.mirror;
    last.simulations = call.simulations;
    last.font = font;
  };
  // The line's logical font: what a LOGFONT would say of it. The shortest
  // form of each number reads back as the same number, so two lines share
  // a key only when they share the font.
  char desc[96];
  char* put = desc;
  char* const end = desc + sizeof desc;
  *put++ = '|';
  put = std::to_chars(put, end, call.emPixels).ptr;
  *put++ = '|';
  put = std::to_chars(put, end, call.escapement).ptr;
  *put++ = '|';
  *put++ = call.mirror ? '1' : '0';
  *put++ = '|';
  put = std::to_chars(put, end, static_cast<unsigned long>(call.simulations)).ptr;
  std::string key;
  key.reserve(call.fontFile.size() + static_cast<size_t>(put - desc));
  key.append(call.fontFile).append(desc, put);
  if (p.checking()) {
    if (auto it = p.fonts()->find(key); it != p.fonts()->end()) {
      remember(it->second);
      return true;
    }
    // A font no provider reads stops the script before the job.
    std::string reason;
    auto font = zplat::font::createLogicalFont(call.fontFile, &reason);
    if (!font) {
      *why = "font '" + call.fontFile + "': " + (reason.empty() ? "no provider reads it" : reason);
      return false;
    }
    remember(font);
    p.fonts()->emplace(key, std::move(font));
    return true;
  }
  if (auto it = p.program().fonts.find(key); it != p.program().fonts.end()) call.font = it->second;
  remember(call.font);
  record(p, s, gdi::drawText(p.target().hooks, p.target().surface, call, c.clip, c.brush, back, mix));
  return true;
}

bool playPage(Player&, const Statement&, std::string*) { return true; }

}  // namespace

const std::vector<Command>& commands() {
  // One row per command; a new drawing call (text, say) is one more row and
  // its function.
  static const std::vector<Command> table = {
      {"page", 0, 0, "", "", false, playPage},
      {"pen", 2, 3, "style join cap miter", "alternate startgap", false, playPen},
      {"xform", 5, 7, "", "", false, playXform},
      {"xlate", 1, -1, "", "hosticm", false, playXlate},
      {"brush", 2, 5, "xlate", "hosticm", false, playBrush},
      {"clip", 2, -1, "id", "", false, playClip},
      {"path", 1, -1, "batch", "", false, playPath},
      {"bitmap", 2, 5, "checker fill palette", "ramp bottomup", false, playBitmap},
      {"fill", 1, 1, "brush clip mix origin", "winding", true, playFill},
      {"stroke", 1, 1, "pen brush clip xform mix origin", "", true, playStroke},
      {"strokefill", 1, 1, "pen stroke fill clip xform mix origin", "winding", true, playStrokeFill},
      {"bitblt", 4, 4, "rop src at mask maskat brush clip xlate origin", "", true, playBitBlt},
      {"stretch", 4, 4, "src from mask maskat mode clip xlate htorigin", "", true, playStretch},
      {"stretchrop", 4, 4, "src from mask maskat mode rop brush clip xlate htorigin", "", true, playStretchRop},
      {"copybits", 4, 4, "src at clip xlate", "", true, playCopyBits},
      {"text", 3, 3, "font size angle fixed batch family face fstype id opaque underline brush back clip mix origin",
       "mirror bold italic reversed vertical indexes", true, playText},
  };
  return table;
}

namespace {

// A reason as one printable line: bytes of a script may be anything.
std::string printable(const std::string& s) {
  std::string out;
  char b[8];
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    }
  }
  return out;
}

// A command's name, options and flags as views: every line looks them up.
struct CommandWords {
  std::string_view name;
  std::vector<std::string_view> options, flags;
};
std::vector<std::string_view> splitBlanks(const char* list) {
  std::vector<std::string_view> out;
  for (const char* p = list; *p;) {
    while (*p == ' ') ++p;
    const char* end = p;
    while (*end && *end != ' ') ++end;
    if (end > p) out.emplace_back(p, static_cast<size_t>(end - p));
    p = end;
  }
  return out;
}
const std::vector<CommandWords>& commandWords() {
  static const std::vector<CommandWords> table = [] {
    std::vector<CommandWords> t;
    for (const Command& c : commands()) t.push_back(CommandWords{c.name, splitBlanks(c.options), splitBlanks(c.flags)});
    return t;
  }();
  return table;
}
bool listed(const std::vector<std::string_view>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// The characters that part a line's words: the C locale's white space.
bool blank(char c) {
  static constexpr auto kBlank = [] {
    std::array<bool, 256> t{};
    for (unsigned char b : {' ', '\t', '\n', '\v', '\f', '\r'}) t[b] = true;
    return t;
  }();
  return kBlank[static_cast<unsigned char>(c)];
}

// Calls `f` with each word of `raw`, in order. A line of spaces alone (no
// other blank: most lines) is cut by looking for spaces with memchr, not
// byte by byte.
template <class F>
void forEachWord(std::string_view raw, F&& f) {
  const char* p = raw.data();
  const size_t n = raw.size();
  bool spacesOnly = true;
  for (char other : {'\t', '\n', '\v', '\f', '\r'})
    if (n && std::memchr(p, other, n)) spacesOnly = false;
  if (spacesOnly) {
    for (size_t i = 0; i < n;) {
      while (i < n && p[i] == ' ') ++i;
      if (i == n) break;
      const void* space = std::memchr(p + i, ' ', n - i);
      const size_t end = space ? static_cast<size_t>(static_cast<const char*>(space) - p) : n;
      f(raw.substr(i, end - i));
      i = end;
    }
    return;
  }
  for (size_t i = 0; i < n;) {
    while (i < n && blank(p[i])) ++i;
    const size_t first = i;
    while (i < n && !blank(p[i])) ++i;
    if (i > first) f(raw.substr(first, i - first));
  }
}

// The lists a line's words are cut into; a statement views them.
struct Words {
  std::vector<std::string_view>& words;
  std::vector<std::string_view>& args;
  std::vector<std::string_view>& flags;
  std::vector<Option>& options;
};

// Cuts `raw` (a line without its comment) into its command and words, the
// same way when a script is read and each time a line is played. Empty:
// false with no reason. Otherwise false with the reason the line is not
// valid, or true with `s` viewing `into`.
bool readLine(std::string_view raw, const Words& into, Statement* s, std::string* reason) {
  std::vector<std::string_view>& w = into.words;
  w.clear();
  forEachWord(raw, [&w](std::string_view word) { w.push_back(word); });
  if (w.empty()) return false;
  const std::vector<CommandWords>& table = commandWords();
  size_t index = table.size();
  for (size_t i = 0; i < table.size(); ++i)
    if (w[0] == table[i].name) index = i;
  if (index == table.size()) {
    *reason = "unknown command '" + std::string(w[0]) + "'";
    return false;
  }
  const Command& cmd = commands()[index];
  const CommandWords& named = table[index];
  into.args.clear();
  into.flags.clear();
  into.options.clear();
  for (size_t i = 1; i < w.size(); ++i) {
    const size_t eq = w[i].find('=');
    if (eq != std::string_view::npos) {
      const std::string_view key = w[i].substr(0, eq);
      if (!listed(named.options, key)) {
        *reason = std::string(cmd.name) + " takes no option '" + std::string(key) + "'";
        return false;
      }
      for (const Option& o : into.options)
        if (o.key == key) {
          *reason = "option '" + std::string(key) + "' given twice";
          return false;
        }
      into.options.push_back(Option{key, w[i].substr(eq + 1)});
    } else if (listed(named.flags, w[i])) {
      into.flags.push_back(w[i]);
    } else {
      into.args.push_back(w[i]);
    }
  }
  const int n = static_cast<int>(into.args.size());
  if (n < cmd.minArgs || (cmd.maxArgs >= 0 && n > cmd.maxArgs)) {
    *reason = std::string(cmd.name) + " takes " +
              (cmd.minArgs == cmd.maxArgs ? std::to_string(cmd.minArgs) : std::to_string(cmd.minArgs) + " or more") +
              " arguments, not " + std::to_string(n);
    return false;
  }
  s->command = index;
  s->args = into.args;
  s->flags = into.flags;
  s->options = into.options;
  return true;
}

// Cuts a line that `readLine` accepted when the script was read into the
// same statement again, knowing its command: the checks it passed then
// hold for the same bytes now.
void recutLine(std::string_view raw, size_t command, const Words& into, Statement* s) {
  const CommandWords& named = commandWords()[command];
  into.args.clear();
  into.flags.clear();
  into.options.clear();
  bool first = true;
  forEachWord(raw, [&](std::string_view word) {
    if (first) {  // the command's name
      first = false;
      return;
    }
    if (const size_t eq = word.find('='); eq != std::string_view::npos)
      into.options.push_back(Option{word.substr(0, eq), word.substr(eq + 1)});
    else if (listed(named.flags, word))
      into.flags.push_back(word);
    else
      into.args.push_back(word);
  });
  s->command = command;
  s->args = into.args;
  s->flags = into.flags;
  s->options = into.options;
}

std::string_view textOf(const Program& program) {
  return std::string_view(reinterpret_cast<const char*>(program.text.data()), program.text.size());
}

// Plays `line` of `program` with `player`: false with "line N: reason".
bool playLine(Player& player, const Program& program, const Line& line, std::string* why) {
  Statement s;
  std::string reason;
  // The line was read when the script was checked, from these same bytes.
  recutLine(textOf(program).substr(line.at, line.size), line.command,
            Words{player.words, player.args, player.flags, player.options}, &s);
  s.line = static_cast<int>(line.number);
  if (!commands()[s.command].play(player, s, &reason)) {
    *why = "line " + std::to_string(s.line) + ": " + printable(reason);
    return false;
  }
  return true;
}

// The commands whose objects no other line's definition reads: a later
// definition of the name stands for every earlier one.
bool replaceable(size_t command) {
  const std::string_view name = commands()[command].name;
  return name == "brush" || name == "pen" || name == "xform" || name == "clip" || name == "path";
}

}  // namespace

bool parseScript(std::string_view text, const std::string& folder, Program* out, std::string* why) {
  return parseScript(std::vector<BYTE>(text.begin(), text.end()), folder, out, why);
}

bool parseScript(std::vector<BYTE>&& bytes, const std::string& folder, Program* out, std::string* why) {
  if (bytes.size() >= UINT32_MAX) {
    *why = "the script is larger than 4 GB";
    return false;
  }
  Program prog;
  prog.folder = folder;
  prog.pages.emplace_back();
  prog.definitions.emplace_back();
  // A script of many pages is megabytes of lines: the program keeps the
  // bytes, and each line only as its place in them.
  prog.text = std::move(bytes);
  const std::string_view all = textOf(prog);
  std::vector<std::string_view> words, args, flags;
  std::vector<Option> options;
  const Words into{words, args, flags, options};
  // The line that last defined each name, by its command: a definition
  // again marks the earlier line as redefined from this page on.
  std::unordered_map<std::string, std::pair<size_t, size_t>> defined;  // page, line index
  std::string key, reason;
  uint32_t number = 0;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view raw = all.substr(start, end - start);
    const size_t at = start;
    start = end + 1;
    ++number;
    if (const size_t hash = raw.find('#'); hash != std::string_view::npos) raw = raw.substr(0, hash);
    Statement s;
    reason.clear();
    if (!readLine(raw, into, &s, &reason)) {
      if (reason.empty()) continue;  // no words
      *why = "line " + std::to_string(number) + ": " + printable(reason);
      return false;
    }
    if (s.command == 0) {
      prog.pages.emplace_back();
      prog.definitions.emplace_back();
      continue;
    }
    std::vector<Line>& page = prog.pages.back();
    const size_t pageIndex = prog.pages.size() - 1;
    if (!commands()[s.command].draw) {
      prog.definitions.back().push_back(static_cast<uint32_t>(page.size()));
      if (replaceable(s.command)) {
        key.assign(1, static_cast<char>(s.command)).append(s.args[0]);
        auto [it, fresh] = defined.try_emplace(key, pageIndex, page.size());
        if (!fresh) {
          prog.pages[it->second.first][it->second.second].redefinedOnPage = static_cast<uint32_t>(pageIndex);
          it->second = {pageIndex, page.size()};
        }
      }
    }
    page.push_back(Line{number, static_cast<uint32_t>(s.command), static_cast<uint32_t>(at),
                        static_cast<uint32_t>(raw.size())});
  }
  // A script ending in "page" has no empty last page.
  if (prog.pages.size() > 1 && prog.pages.back().empty()) {
    prog.pages.pop_back();
    prog.definitions.pop_back();
  }
  // Played once without drawing: names, numbers and files are checked
  // before the first page goes out. A name stays defined on later pages.
  Player checker(prog, Target{}, &prog.files, &prog.fonts);
  for (const auto& page : prog.pages)
    for (const Line& line : page)
      if (!playLine(checker, prog, line, why)) return false;
  *out = std::move(prog);
  return true;
}

bool playPage(const Program& program, size_t page, const Target& target, std::vector<CallResult>* results,
              std::string* why) {
  if (page >= program.pages.size()) {
    *why = "the script has no page " + std::to_string(page + 1);
    return false;
  }
  Player player(program, target, nullptr);
  bool ok = true;
  // The pages before this one only define its names: their definitions
  // are played, less those a later one of them replaced.
  for (size_t before = 0; ok && before < page; ++before)
    for (uint32_t index : program.definitions[before]) {
      const Line& line = program.pages[before][index];
      if (line.redefinedOnPage < page) continue;
      if (!(ok = playLine(player, program, line, why))) break;
    }
  for (size_t i = 0; ok && i < program.pages[page].size(); ++i)
    ok = playLine(player, program, program.pages[page][i], why);
  if (results) results->insert(results->end(), player.results.begin(), player.results.end());
  return ok;
}

}  // namespace zelt::script
