// The engine's font and string objects: FONTOBJ and STROBJ as the host
// makes them for a text hook, and their services.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "font_fill.h"
#include "gdi_internal.h"
#include "zplat/font_host.h"
#include "zplat/winbase.h"

namespace zplat::font {
namespace {

constexpr uint32_t kFontMagic = 0x464F4E54;    // 'FONT'
constexpr uint32_t kStringMagic = 0x5354524F;  // 'STRO'

// A glyph as its realization keeps it: GLYPHDATA and GLYPHBITS when the face
// renders it, and its advance under the realization's transform. Kept for
// the object's life (the documented contract only promises until the next
// call).
struct RenderedGlyph {
  GLYPHDATA data{};
  std::vector<uint64_t> bits;  // GLYPHBITS storage, 8-aligned
  FixPoint advance{};          // {0, 0} when the face has none
  bool drawable = false;       // the face rendered a bitmap
  GLYPHBITS* gb() { return reinterpret_cast<GLYPHBITS*>(bits.data()); }
};

std::atomic<uint64_t> g_glyphLoads{0};
std::atomic<size_t> g_realizations{0};
std::atomic<size_t> g_realizedGlyphs{0};

// A face as the font objects over it share it. The lock serialises the
// face's calls (a face keeps its scaler's size and transform between calls)
// and the glyph tables of its realizations.
struct SharedFace {
  std::mutex mu;
  std::shared_ptr<Face> face;
  // The glyphs of the first 256 characters, as the face gave them (kUnknown:
  // not asked yet): text is mostly these, and a face's character map is a
  // search.
  static constexpr ULONG kUnknown = ~ULONG(0);
  std::array<ULONG, 256> latin;
  SharedFace() { latin.fill(kUnknown); }
  // The glyph of `c`. Called with `mu` held.
  ULONG glyphIndex(char16_t c) {
    if (c >= latin.size()) return face->glyphIndex(c);
    if (latin[c] == kUnknown) latin[c] = face->glyphIndex(c);
    return latin[c];
  }
};

// One transform and simulation of a face, with the glyphs loaded for it.
// Font objects select it (hold it); a logical font keeps it between them.
struct Realization {
  std::shared_ptr<SharedFace> shared;
  Xform xform;   // advances
  Xform render;  // bitmaps (the italic simulation's slant)
  bool bold = false;
  std::unordered_map<ULONG, RenderedGlyph> glyphs;  // under shared->mu; never erased while alive
  // The entries of the first kDirect glyph handles, found without a hash
  // (made with the first entry, counted in `bytes`).
  static constexpr ULONG kDirect = 1024;
  std::vector<RenderedGlyph*> direct;
  size_t bytes = 0;                                 // what `glyphs` holds, against kMaxRealizedBytes
  Realization() { ++g_realizations; }
  Realization(const Realization&) = delete;
  Realization& operator=(const Realization&) = delete;
  ~Realization() {
    --g_realizations;
    g_realizedGlyphs -= glyphs.size();
  }
  bool is(const Xform& x, const Xform& r, bool b) const {
    return bold == b && same(xform, x) && same(render, r);
  }
  static bool same(const Xform& a, const Xform& b) {
    return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22;
  }
};

}  // namespace

class LogicalFont {
 public:
  std::shared_ptr<SharedFace> shared;
  // Most recently selected first, at most kMaxRealizations; under shared->mu.
  std::vector<std::shared_ptr<Realization>> realizations;
};

namespace {

struct FontObject {
  FONTOBJ fo{};  // first: the handle handed out
  uint32_t magic = kFontMagic;
  std::shared_ptr<Face> face;
  Xform xform;       // the realization's transform
  Xform render;      // with the italic simulation's slant
  bool raster = false;
  // The engine's transform object FONTOBJ_pxoGetXform hands out, so that
  // XFORMOBJ_iGetXform reads it as any other.
  zplat::gdi::XformPtr xo;
  std::vector<uint64_t> ifi;  // IFIMETRICS and its names, 8-aligned
  std::shared_ptr<Realization> real;
  // Glyphs past the realization's bound, kept for this object's life.
  std::unordered_map<ULONG, RenderedGlyph> own;
  // The outline of the last FO_PATHOBJ call: valid until the next call, as
  // documented, so only one is held.
  zplat::gdi::PathPtr outline;
  GLYPHDATA outlineData{};
  std::mutex& faceLock() { return real->shared->mu; }
};

struct StringObject {
  STROBJ so{};  // first
  uint32_t magic = kStringMagic;
  FontObject* font = nullptr;
  std::u16string text;
  std::vector<GLYPHPOS> positions;  // as the driver sees them
  std::vector<GLYPHDEF> defs;
  ULONG next = 0;
  ULONG batchesGiven = 0;
  ULONG batch = 0;
  ULONG failBatch = 0;
  bool inStrobj = true;
};

std::mutex g_mu;
std::unordered_set<const void*>& liveObjects() {
  static auto* s = new std::unordered_set<const void*>;  // outlives every static
  return *s;
}
std::atomic<ULONG> g_nextUniq{1};

bool isLive(const void* p) {
  std::lock_guard<std::mutex> lock(g_mu);
  return liveObjects().count(p) != 0;
}

FontObject* fontOf(FONTOBJ* pfo) {
  auto* f = reinterpret_cast<FontObject*>(pfo);
  return pfo && isLive(f) && f->magic == kFontMagic ? f : nullptr;
}

StringObject* stringOf(STROBJ* pstro) {
  auto* s = reinterpret_cast<StringObject*>(pstro);
  return pstro && isLive(s) && s->magic == kStringMagic ? s : nullptr;
}

FWORD fword(int v) { return FWORD(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// IFIMETRICS with the family, style, face and unique names after it.
void buildIfi(FontObject* f, const FontSpec& spec) {
  const FaceInfo& fi = f->face->info();
  std::u16string family = spec.familyName.empty() ? fi.family : spec.familyName;
  std::u16string face = spec.faceName.empty() ? fi.face : spec.faceName;
  std::u16string unique = family + u" " + fi.style;
  const std::u16string* names[4] = {&family, &fi.style, &face, &unique};
  size_t bytes = sizeof(IFIMETRICS);
  PTRDIFF offsets[4];
  for (int i = 0; i < 4; ++i) {
    offsets[i] = PTRDIFF(bytes);
    bytes += (names[i]->size() + 1) * sizeof(WCHAR);
  }
  bytes = (bytes + 7) & ~size_t(7);
  f->ifi.assign(bytes / 8, 0);
  auto* base = reinterpret_cast<BYTE*>(f->ifi.data());
  auto* ifi = reinterpret_cast<IFIMETRICS*>(base);
  ifi->cjThis = ULONG(bytes);
  ifi->dpwszFamilyName = offsets[0];
  ifi->dpwszStyleName = offsets[1];
  ifi->dpwszFaceName = offsets[2];
  ifi->dpwszUniqueName = offsets[3];
  for (int i = 0; i < 4; ++i) std::memcpy(base + offsets[i], names[i]->c_str(), (names[i]->size() + 1) * sizeof(WCHAR));
  ifi->jWinCharSet = fi.charSet;
  ifi->jWinPitchAndFamily = fi.pitchAndFamily;
  ifi->usWinWeight = USHORT(fi.weight);
  ifi->flInfo = FM_INFO_TECH_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_1BPP | FM_INFO_RETURNS_OUTLINES |
                FM_INFO_RETURNS_BITMAPS | (fi.fixedPitch ? FM_INFO_CONSTANT_WIDTH : 0);
  ifi->fsSelection = USHORT((fi.italic ? 0x0001 : 0) | (fi.weight >= 700 ? 0x0020 : 0) |
                            (!fi.italic && fi.weight < 700 ? 0x0040 : 0));
  ifi->fsType = USHORT(spec.fsType >= 0 ? spec.fsType : fi.fsType);
  ifi->fwdUnitsPerEm = fword(fi.unitsPerEm);
  ifi->fwdLowestPPEm = 1;
  ifi->fwdWinAscender = fword(fi.ascender);
  ifi->fwdWinDescender = fword(fi.descender);
  ifi->fwdMacAscender = fword(fi.ascender);
  ifi->fwdMacDescender = fword(-fi.descender);
  ifi->fwdMacLineGap = fword(fi.lineGap);
  ifi->fwdTypoAscender = fword(fi.ascender);
  ifi->fwdTypoDescender = fword(-fi.descender);
  ifi->fwdTypoLineGap = fword(fi.lineGap);
  ifi->fwdAveCharWidth = fword(fi.averageWidth);
  ifi->fwdMaxCharInc = fword(fi.maxAdvance);
  ifi->fwdCapHeight = fword(fi.ascender * 7 / 10);
  ifi->fwdXHeight = fword(fi.ascender / 2);
  ifi->fwdUnderscoreSize = fword(fi.unitsPerEm / 20);
  ifi->fwdUnderscorePosition = fword(-fi.unitsPerEm / 10);
  ifi->fwdStrikeoutSize = fword(fi.unitsPerEm / 20);
  ifi->fwdStrikeoutPosition = fword(fi.ascender / 3);
  ifi->chFirstChar = BYTE(fi.firstChar < 0x100 ? fi.firstChar : 0x20);
  ifi->chLastChar = BYTE(fi.lastChar < 0x100 ? fi.lastChar : 0xFF);
  ifi->chDefaultChar = BYTE(fi.defaultChar < 0x100 ? fi.defaultChar : 0x20);
  ifi->chBreakChar = BYTE(fi.breakChar < 0x100 ? fi.breakChar : 0x20);
  ifi->wcFirstChar = fi.firstChar;
  ifi->wcLastChar = fi.lastChar;
  ifi->wcDefaultChar = fi.defaultChar;
  ifi->wcBreakChar = fi.breakChar;
  ifi->ptlBaseline = {1, 0};
  ifi->ptlAspect = {1, 1};
  ifi->ptlCaret = {0, 1};
  ifi->rclFontBox = {0, fi.ascender, fi.maxAdvance, -fi.descender};
}

// Bold simulation: each row ORed with itself one pixel to the right, so the
// bitmap grows by one column.
void embolden(GlyphBitmap* g) {
  if (g->size.cx <= 0 || g->size.cy <= 0) return;
  bool ink = false;
  for (BYTE b : g->rows) ink |= b != 0;
  if (!ink) return;
  LONG cx = g->size.cx + 1;
  size_t from = (size_t(g->size.cx) + 7) / 8, to = (size_t(cx) + 7) / 8;
  std::vector<BYTE> rows(to * size_t(g->size.cy), 0);
  for (LONG y = 0; y < g->size.cy; ++y) {
    for (LONG x = 0; x < g->size.cx; ++x) {
      if (!(g->rows[size_t(y) * from + size_t(x) / 8] & (0x80 >> (x % 8)))) continue;
      rows[size_t(y) * to + size_t(x) / 8] |= BYTE(0x80 >> (x % 8));
      rows[size_t(y) * to + size_t(x + 1) / 8] |= BYTE(0x80 >> ((x + 1) % 8));
    }
  }
  g->rows.swap(rows);
  g->size.cx = cx;
}

// The glyph from the object's realization, or loaded from the face now:
// the bitmap under the rendering transform and the advance under the
// realization's, each asked once per realization. NULL for a handle past
// the face's glyphs. Called with the face's lock held.
RenderedGlyph* glyphLocked(FontObject* f, ULONG hg) {
  Realization& real = *f->real;
  if (hg < real.direct.size() && real.direct[hg]) return real.direct[hg];
  if (auto it = real.glyphs.find(hg); it != real.glyphs.end()) return &it->second;
  if (auto it = f->own.find(hg); it != f->own.end()) return &it->second;
  if (hg >= f->face->glyphCount()) return nullptr;
  ++g_glyphLoads;
  RenderedGlyph r;
  GlyphBitmap g;
  if (f->face->bitmap(hg, f->render, &g)) {
    if (real.bold) embolden(&g);
    r.drawable = true;
    size_t head = offsetof(GLYPHBITS, aj);
    r.bits.assign((head + g.rows.size() + 7) / 8 + 1, 0);
    GLYPHBITS* gb = r.gb();
    gb->ptlOrigin = g.origin;
    gb->sizlBitmap = g.size;
    std::memcpy(gb->aj, g.rows.data(), g.rows.size());
  }
  if (!f->face->advance(hg, f->xform, &r.advance)) r.advance = {};
  if (r.drawable) {
    r.data.hg = hg;
    r.data.fxD = FIX(std::lround(std::hypot(double(r.advance.x), double(r.advance.y))));
    r.data.fxA = 0;
    r.data.fxAB = r.data.fxD;
    r.data.rclInk = {g.origin.x, g.origin.y, g.origin.x + g.size.cx, g.origin.y + g.size.cy};
    r.data.fxInkTop = -g.origin.y * 16;
    r.data.fxInkBottom = -(g.origin.y + g.size.cy) * 16;
  }
  // Past the bound the object keeps the glyph itself, so that a realization
  // a long-lived font keeps cannot grow without end.
  size_t cost = sizeof(RenderedGlyph) + r.bits.size() * sizeof(uint64_t);
  if (real.direct.empty()) cost += Realization::kDirect * sizeof(RenderedGlyph*);
  const bool shared = real.bytes + cost <= kMaxRealizedBytes;
  auto& table = shared ? real.glyphs : f->own;
  auto placed = table.emplace(hg, std::move(r)).first;
  if (shared) {
    real.bytes += cost;
    ++g_realizedGlyphs;
    if (real.direct.empty()) real.direct.assign(Realization::kDirect, nullptr);
    if (hg < real.direct.size()) real.direct[hg] = &placed->second;
  }
  if (placed->second.drawable) placed->second.data.gdf.pgb = placed->second.gb();
  return &placed->second;
}

RenderedGlyph* rendered(FontObject* f, ULONG hg) {
  std::lock_guard<std::mutex> lock(f->faceLock());
  RenderedGlyph* r = glyphLocked(f, hg);
  return r && r->drawable ? r : nullptr;
}

// The realization of `font` for the transforms and simulation: the one it
// keeps, or a new one that it keeps from now on (the least recently
// selected one past the bound goes, once no object selects it).
std::shared_ptr<Realization> realizationOf(LogicalFont& font, const Xform& xform, const Xform& render, bool bold) {
  std::lock_guard<std::mutex> lock(font.shared->mu);
  auto& list = font.realizations;
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i]->is(xform, render, bold)) continue;
    std::rotate(list.begin(), list.begin() + PTRDIFF(i), list.begin() + PTRDIFF(i) + 1);
    return list.front();
  }
  auto r = std::make_shared<Realization>();
  r->shared = font.shared;
  r->xform = xform;
  r->render = render;
  r->bold = bold;
  list.insert(list.begin(), r);
  if (list.size() > kMaxRealizations) list.pop_back();
  return r;
}

// A pen position as a device coordinate. A string running past the end of
// the coordinate range stops at it: a cast would wrap its later glyphs to
// the far side, and the background rectangle would span the whole range.
LONG roundFix(int64_t fix) {
  const int64_t v = roundShift(fix, 4);
  return LONG(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

// A layout value as a whole number: a transform that is not finite (a
// caller's NaN or infinity) lays out at 0, and far values stop where the
// positions' arithmetic still holds.
int64_t wholeOf(double v) {
  constexpr double kFar = double(int64_t(1) << 40);
  if (!std::isfinite(v)) return 0;
  return int64_t(v < -kFar ? -kFar : v > kFar ? kFar : v);
}

// The glyph's outline as an engine path: per figure a first batch with
// PD_BEGINSUBPATH and the start point, one batch per run of lines or of
// Beziers, and PD_ENDSUBPATH | PD_CLOSEFIGURE on the last (a figure
// without segments is its start point alone). Replaces the last outline.
PATHOBJ* outlinePath(FontObject* f, ULONG hg) {
  f->outline.reset();
  f->outlineData = GLYPHDATA{};
  std::lock_guard<std::mutex> lock(f->faceLock());
  Outline o;
  if (hg >= f->face->glyphCount() || !f->face->outline(hg, f->render, &o)) return nullptr;
  std::vector<zplat::gdi::detail::PathBatch> batches;
  std::vector<POINTFIX> points;
  for (const Figure& fig : o.figures) {
    zplat::gdi::detail::PathBatch cur{PD_BEGINSUBPATH, points.size(), 1};
    points.push_back(POINTFIX{fig.start.x, fig.start.y});
    int kind = -1;
    for (const Segment& seg : fig.segments) {
      const int k = seg.bezier ? 1 : 0;
      if (kind >= 0 && k != kind) {
        batches.push_back(cur);
        cur = zplat::gdi::detail::PathBatch{0, points.size(), 0};
      }
      if (k) cur.flags |= PD_BEZIERS;
      kind = k;
      for (int i = 0; i < (k ? 3 : 1); ++i) points.push_back(POINTFIX{seg.p[i].x, seg.p[i].y});
      cur.count += k ? 3 : 1;
    }
    cur.flags |= PD_ENDSUBPATH | PD_CLOSEFIGURE;
    batches.push_back(cur);
  }
  PATHOBJ* path = zplat::gdi::detail::makePath(std::move(batches), std::move(points));
  if (!path) return nullptr;
  f->outline.reset(path);
  f->outlineData.hg = hg;
  f->outlineData.gdf.ppo = path;
  FixPoint adv{};
  if (f->face->advance(hg, f->xform, &adv)) f->outlineData.fxD = FIX(std::lround(std::hypot(double(adv.x), double(adv.y))));
  f->outlineData.fxAB = f->outlineData.fxD;
  return path;
}

}  // namespace

std::shared_ptr<LogicalFont> createLogicalFont(const std::string& file, std::string* why) {
  std::shared_ptr<Face> face = openFace(file, why);
  if (!face) return nullptr;
  auto font = std::make_shared<LogicalFont>();
  font->shared = std::make_shared<SharedFace>();
  font->shared->face = std::move(face);
  return font;
}

std::shared_ptr<Face> logicalFontFace(const LogicalFont& font) { return font.shared->face; }

RealizationCounts realizationCounts() {
  RealizationCounts c;
  c.glyphLoads = g_glyphLoads.load();
  c.realizations = g_realizations.load();
  c.glyphs = g_realizedGlyphs.load();
  return c;
}

FONTOBJ* createFontObject(const FontSpec& spec) {
  std::shared_ptr<Face> face = spec.font ? spec.font->shared->face : spec.face;
  if (!face || (spec.font && spec.face && spec.face != face)) return nullptr;
  auto* f = new FontObject;
  f->face = face;
  f->xform = spec.xform;
  f->render = spec.xform;
  if (spec.simulations & FO_SIM_ITALIC) {
    // A slant of about 11 degrees: x leans right as y goes up (y is down).
    f->render.m11 = spec.xform.m11;
    f->render.m12 = spec.xform.m12;
    f->render.m21 = spec.xform.m21 - 0.2 * spec.xform.m11;
    f->render.m22 = spec.xform.m22 - 0.2 * spec.xform.m12;
  }
  f->raster = spec.raster;
  const bool bold = (spec.simulations & FO_SIM_BOLD) != 0;
  if (spec.font) {
    f->real = realizationOf(*spec.font, f->xform, f->render, bold);
  } else {
    auto shared = std::make_shared<SharedFace>();
    shared->face = face;
    f->real = std::make_shared<Realization>();
    f->real->shared = std::move(shared);
    f->real->xform = f->xform;
    f->real->render = f->render;
    f->real->bold = bold;
  }
  f->fo.iUniq = spec.iUniq >= 0 ? ULONG(spec.iUniq) : g_nextUniq.fetch_add(1);
  if (spec.iUniq < 0 && f->fo.iUniq == 0) f->fo.iUniq = g_nextUniq.fetch_add(1);
  f->fo.flFontType = (spec.raster ? FO_TYPE_RASTER : FO_TYPE_TRUETYPE) | (spec.simulations & (FO_SIM_BOLD | FO_SIM_ITALIC));
  f->fo.iTTUniq = f->fo.iUniq;
  const FaceInfo& fi = face->info();
  f->fo.cxMax = ULONG(std::lround(std::fabs(fi.maxAdvance * std::hypot(spec.xform.m11, spec.xform.m12)))) + 1;
  f->xo = zplat::gdi::xform(XFORML{FLOATL(spec.xform.m11), FLOATL(spec.xform.m12), FLOATL(spec.xform.m21),
                                    FLOATL(spec.xform.m22), 0.0f, 0.0f});
  if (!f->xo) {
    delete f;
    return nullptr;
  }
  buildIfi(f, spec);
  std::lock_guard<std::mutex> lock(g_mu);
  liveObjects().insert(f);
  return &f->fo;
}

void destroyFontObject(FONTOBJ* pfo) {
  FontObject* f = fontOf(pfo);
  if (!f) return;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    liveObjects().erase(f);
  }
  delete f;
}

bool xformOf(const XFORMOBJ* pxo, Xform* out) {
  XFORML m{};
  if (XFORMOBJ_iGetXform(const_cast<XFORMOBJ*>(pxo), &m) == DDI_ERROR) return false;
  *out = {m.eM11, m.eM12, m.eM21, m.eM22};
  return true;
}

STROBJ* createStringObject(FONTOBJ* pfo, const StringSpec& spec) {
  FontObject* f = fontOf(pfo);
  if (!f) return nullptr;
  auto* s = new StringObject;
  s->font = f;
  s->text = spec.text;
  s->batch = spec.batch;
  s->failBatch = spec.failBatch;
  s->inStrobj = spec.positionsInStrobj;
  ULONG count = ULONG(spec.text.size());
  s->positions.resize(count);
  s->defs.resize(count);
  const FaceInfo& fi = f->face->info();
  const Xform& m = f->xform;
  int64_t x16 = int64_t(spec.origin.x) * 16, y16 = int64_t(spec.origin.y) * 16;
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  // The glyph cells' extremes, finite corners only; odd*: a corner was not.
  double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
  bool oddX = false, oddY = false;
  int sign = spec.reversed ? -1 : 1;
  // A glyph's cell has four corners: its pen position p and p + advance,
  // each plus the reach above and below the baseline, which is the same for
  // every glyph of the string. A sum rounds in order (a <= b gives
  // a + c <= b + c), so the string's least corner is the least p or
  // p + advance plus a reach: the loop keeps only those extremes, and the
  // reaches are added once after it, giving the very corners the glyphs
  // have.
  const double ascentX = -fi.ascender * m.m21, ascentY = -fi.ascender * m.m22;
  const double descentX = fi.descender * m.m21, descentY = fi.descender * m.m22;
  double penLoX = HUGE_VAL, penHiX = -HUGE_VAL, endLoX = HUGE_VAL, endHiX = -HUGE_VAL;
  double penLoY = HUGE_VAL, penHiY = -HUGE_VAL, endLoY = HUGE_VAL, endHiY = -HUGE_VAL;
  auto keep = [](double v, double& lo, double& hi) {
    lo = v < lo ? v : lo;
    hi = hi < v ? v : hi;
  };
  std::unique_lock<std::mutex> faceLock(f->faceLock());
  for (ULONG i = 0; i < count; ++i) {
    char16_t unit = spec.text[i];
    ULONG hg;
    if (spec.glyphIndexes)
      hg = unit;
    else if (unit >= 0xD800 && unit <= 0xDFFF)
      hg = 0;  // one unit per glyph: a surrogate is the missing glyph
    else
      hg = f->real->shared->glyphIndex(unit);
    GLYPHPOS& gp = s->positions[i];
    gp.hg = hg;
    gp.ptl = {roundFix(x16), roundFix(y16)};
    // Most glyphs are in the realization's direct table: found here, without
    // the call.
    const std::vector<RenderedGlyph*>& direct = f->real->direct;
    RenderedGlyph* r = hg < direct.size() && direct[hg] ? direct[hg] : glyphLocked(f, hg);
    const bool drawable = r && r->drawable;
    s->defs[i].pgb = drawable ? r->gb() : nullptr;
    gp.pgdf = drawable ? &s->defs[i] : nullptr;
    FixPoint adv{};
    if (r) adv = r->advance;
    else if (!f->face->advance(hg, m, &adv)) adv = {};
    // The step to the next glyph in 1/16 pixel, and as pixels for the cell.
    // Advances in 1/16 pixel and fixed advances in pixels step by whole
    // sixteenths (no rounding to make); a vertical line of proportional
    // glyphs steps by the advance's length, rounded.
    int64_t stepX = 0, stepY = 0;
    double advX, advY;
    if (spec.fixedAdvance > 0) {
      (spec.vertical ? stepY : stepX) = int64_t(sign) * spec.fixedAdvance * 16;
      advX = double(stepX) / 16.0;
      advY = double(stepY) / 16.0;
    } else if (!spec.vertical) {
      stepX = int64_t(sign) * adv.x;
      stepY = int64_t(sign) * adv.y;
      advX = double(stepX) / 16.0;
      advY = double(stepY) / 16.0;
    } else {
      advX = 0;
      advY = sign * std::hypot(double(adv.x), double(adv.y)) / 16.0;
      if (advY != 0) stepY = wholeOf(std::round(advY * 16));
    }
    const double px = double(gp.ptl.x), py = double(gp.ptl.y);
    keep(px, penLoX, penHiX);
    keep(px + advX, endLoX, endHiX);
    keep(py, penLoY, penHiY);
    keep(py + advY, endLoY, endHiY);
    x16 += stepX;
    y16 += stepY;
  }
  faceLock.unlock();
  // The corners at the extremes; one that is not finite (a caller's
  // transform) is left out, as it is for every glyph.
  auto corners = [](double lo1, double lo2, double hi1, double hi2, double reach, double* lo, double* hi,
                    bool* odd) {
    if (!std::isfinite(reach)) {
      *odd = true;
      return;
    }
    *lo = std::min(*lo, std::min(lo1 + reach, lo2 + reach));
    *hi = std::max(*hi, std::max(hi1 + reach, hi2 + reach));
  };
  if (count) {
    corners(penLoX, endLoX, penHiX, endHiX, ascentX, &minX, &maxX, &oddX);
    corners(penLoX, endLoX, penHiX, endHiX, descentX, &minX, &maxX, &oddX);
    corners(penLoY, endLoY, penHiY, endHiY, ascentY, &minY, &maxY, &oddY);
    corners(penLoY, endLoY, penHiY, endHiY, descentY, &minY, &maxY, &oddY);
  }
  // floor, ceil and wholeOf keep order, so the extremes are rounded once; a
  // value that is not finite lays out at 0, as wholeOf says.
  if (minX <= maxX) {
    left = wholeOf(std::floor(minX));
    right = wholeOf(std::ceil(maxX));
  }
  if (minY <= maxY) {
    top = wholeOf(std::floor(minY));
    bottom = wholeOf(std::ceil(maxY));
  }
  if (oddX) {
    left = std::min<int64_t>(left, 0);
    right = std::max<int64_t>(right, 0);
  }
  if (oddY) {
    top = std::min<int64_t>(top, 0);
    bottom = std::max<int64_t>(bottom, 0);
  }
  auto clamp = [](int64_t v) { return LONG(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); };
  if (count) s->so.rclBkGround = {clamp(left), clamp(top), clamp(right), clamp(bottom)};
  else s->so.rclBkGround = {spec.origin.x, spec.origin.y, spec.origin.x, spec.origin.y};
  s->so.cGlyphs = count;
  s->so.ulCharInc = spec.fixedAdvance > 0 ? ULONG(spec.fixedAdvance) : 0;
  s->so.flAccel = SO_FLAG_DEFAULT_PLACEMENT | (spec.vertical ? SO_VERTICAL : SO_HORIZONTAL) |
                  (spec.reversed ? SO_REVERSED : 0) | (spec.glyphIndexes ? SO_GLYPHINDEX_TEXTOUT : 0);
  // With a fixed advance only the string's first position is valid.
  if (s->so.ulCharInc)
    for (ULONG i = 1; i < count; ++i) s->positions[i].ptl = {0, 0};
  s->so.pgp = spec.positionsInStrobj && count ? s->positions.data() : nullptr;
  s->so.pwszOrg = spec.withText ? reinterpret_cast<LPWSTR>(s->text.data()) : nullptr;
  std::lock_guard<std::mutex> lock(g_mu);
  liveObjects().insert(s);
  return &s->so;
}

void destroyStringObject(STROBJ* pstro) {
  StringObject* s = stringOf(pstro);
  if (!s) return;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    liveObjects().erase(s);
  }
  delete s;
}

size_t liveFontObjects() {
  std::lock_guard<std::mutex> lock(g_mu);
  return liveObjects().size();
}

}  // namespace zplat::font

using zplat::font::fontOf;
using zplat::font::rendered;
using zplat::font::outlinePath;
using zplat::font::stringOf;

IFIMETRICS* WINAPI FONTOBJ_pifi(FONTOBJ* pfo) {
  auto* f = fontOf(pfo);
  return f ? reinterpret_cast<IFIMETRICS*>(f->ifi.data()) : nullptr;
}

XFORMOBJ* WINAPI FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
  auto* f = fontOf(pfo);
  if (!f || f->raster) return nullptr;
  return f->xo.get();
}

ULONG WINAPI FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
  (void)cGlyph;  // one glyph per call, as documented
  auto* f = fontOf(pfo);
  if (!f || !phg || !ppvGlyph || (iMode != FO_GLYPHBITS && iMode != FO_PATHOBJ)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (iMode == FO_PATHOBJ) {
    PATHOBJ* path = zplat::font::outlinePath(f, *phg);
    if (!path) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    *ppvGlyph = &f->outlineData;
    return 1;
  }
  auto* r = rendered(f, *phg);
  if (!r) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  *ppvGlyph = &r->data;
  return 1;
}

BOOL WINAPI STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos) {
  auto* s = stringOf(pstro);
  if (!s || !pc || !ppgpos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return BOOL(DDI_ERROR);
  }
  ULONG count = ULONG(s->positions.size());
  ++s->batchesGiven;
  if (s->failBatch && s->batchesGiven == s->failBatch) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return BOOL(DDI_ERROR);
  }
  if (s->inStrobj || s->batch == 0) {
    *pc = count;
    *ppgpos = count ? s->positions.data() : nullptr;
    s->next = count;
    return FALSE;
  }
  ULONG n = count - s->next < s->batch ? count - s->next : s->batch;
  *pc = n;
  *ppgpos = n ? s->positions.data() + s->next : nullptr;
  s->next += n;
  return s->next < count ? TRUE : FALSE;
}

void WINAPI STROBJ_vEnumStart(STROBJ* pstro) {
  auto* s = stringOf(pstro);
  if (!s) return;
  s->next = 0;
  s->batchesGiven = 0;
}
