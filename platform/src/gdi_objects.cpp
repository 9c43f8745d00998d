// The objects the engine hands to a driver's drawing hooks (paths, clips,
// brushes, colour translations, transforms), their services, and the host's
// builders of them.
//
// Each object is the first member of an engine record kept in a table; a
// service looks the pointer up before it reads anything, so a pointer the
// engine did not hand out is refused rather than followed. Colour
// translations are the exception: their service reads only the documented
// fields, so a translation a caller built by hand works too.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "gdi_internal.h"
#include "zplat/gdi_host.h"
#include "zplat/host.h"
#include "zplat/winddi.h"

namespace zplat::gdi::detail {

namespace {

// Guards the tables and the clip counter, not the records: find lets go of it before the record is
// read, so an object must not be deleted while another thread still uses it.
std::mutex g_mu;
// One table per record type, so a brush pointer is not found among the clips. It is allocated and
// not destroyed, so deleters that run during static destruction still find it.
template <class R>
std::unordered_map<const void*, R*>& table() {
  static auto* m = new std::unordered_map<const void*, R*>;
  return *m;
}
// Takes g_mu, which is not recursive, so it must not be called with that lock held.
template <class R>
R* find(const void* p) {
  if (!p) return nullptr;
  std::lock_guard<std::mutex> lk(g_mu);
  auto& t = table<R>();
  auto it = t.find(p);
  return it == t.end() ? nullptr : it->second;
}
// The key is the record's address, which equals the address of its public first member. Moving
// that member from first place would make every look-up fail.
template <class R>
void enroll(R* r) {
  std::lock_guard<std::mutex> lk(g_mu);
  table<R>()[r] = r;
}
// True for one caller only: if two threads delete the same object, the erase succeeds once, and
// the deleters free the record only on that success.
template <class R>
bool withdraw(const void* p) {
  std::lock_guard<std::mutex> lk(g_mu);
  return table<R>().erase(p) != 0;
}

ULONG g_clipUniq = 0;

// Pixel coordinates a path point can carry: 28.4 holds 2^27 pixels.
constexpr LONG kFixLimit = (1 << 27) - 1;
// The limit keeps the shifted value inside 32 bits: 200,000,000 pixels become 134,217,727, which
// is 2,147,483,632 in 28.4 units.
FIX clampFix(LONG pixels) { return toFix(std::clamp<LONG>(pixels, -kFixLimit, kFixLimit)); }

// One row per hatch style, its bytes running from the top line down. hatchBrush checks the style
// against HS_DDI_MAX before it indexes here.
const BYTE kHatch[HS_DDI_MAX][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // HS_HORIZONTAL
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // HS_DIAGCROSS
};

// Flattens the clip into the rectangle list that CLIPOBJ_bEnum hands out and rewinds its cursor,
// since an old position means nothing in a new list. A trivial clip leaves the list empty.
void rebuildOrder(ClipRecord* r, ULONG dir) {
  r->order.clear();
  r->cursor = 0;
  if (r->co.iDComplexity == DC_TRIVIAL) return;
  if (r->co.iDComplexity == DC_RECT) {
    const RECTL& b = r->co.rclBounds;
    if (b.left < b.right && b.top < b.bottom) r->order.push_back(b);
    return;
  }
  // Any direction not named here, CD_ANY among them, runs rightward and down.
  const bool up = dir == CD_RIGHTUP || dir == CD_LEFTUP;
  const bool leftward = dir == CD_LEFTDOWN || dir == CD_LEFTUP;
  const size_t nb = r->bands.size();
  for (size_t i = 0; i < nb; ++i) {
    const Band& b = r->bands[up ? nb - 1 - i : i];
    // xs holds left and right edges in pairs: {0, 10, 20, 30} is two rectangles, and a leftward
    // walk gives 20..30 before 0..10.
    const size_t np = b.xs.size() / 2;
    for (size_t j = 0; j < np; ++j) {
      const size_t k = leftward ? np - 1 - j : j;
      r->order.push_back(RECTL{b.xs[2 * k], b.top, b.xs[2 * k + 1], b.bottom});
    }
  }
}

}  // namespace

ClipRecord* findClip(const CLIPOBJ* pco) { return find<ClipRecord>(pco); }
PathRecord* findPath(const PATHOBJ* ppo) { return find<PathRecord>(ppo); }
BrushRecord* findBrush(const BRUSHOBJ* pbo) { return find<BrushRecord>(pbo); }
XformRecord* findXform(const XFORMOBJ* pxo) { return find<XformRecord>(pxo); }

ULONG freshClipUniq() {
  std::lock_guard<std::mutex> lk(g_mu);
  // Zero is skipped when the counter wraps, because drivers take an iUniq of 0 to mean that the
  // clip must not be cached.
  if (++g_clipUniq == 0) ++g_clipUniq;
  return g_clipUniq;
}

// Takes over both vectors. Each batch's first and count must lie within points, which is not
// checked here. The result is null when allocation fails, and otherwise is freed through
// EngDeletePath.
PATHOBJ* makePath(std::vector<PathBatch> batches, std::vector<POINTFIX> points) {
  if (zplat::faults::hit("alloc")) return nullptr;
  auto* r = new (std::nothrow) PathRecord;
  if (!r) return nullptr;
  r->batches = std::move(batches);
  r->points = std::move(points);
  ULONG curves = 0;
  bool beziers = false;
  for (const PathBatch& b : r->batches) {
    // The first point of a batch that begins a subpath is its start, not a segment: a rectangle's
    // 5 points count 4 lines, and a start plus one Bezier gives (4 - 1) / 3 = 1. The count test
    // keeps an empty batch from wrapping below zero.
    ULONG segPoints = b.count - ((b.flags & PD_BEGINSUBPATH) && b.count ? 1 : 0);
    if (b.flags & PD_BEZIERS) {
      beziers = true;
      curves += segPoints / 3;
    } else {
      curves += segPoints;
    }
  }
  bool integers = true;
  if (!r->points.empty()) {
    // Held in 64 bits so that adding 1 for the exclusive edge cannot overflow when a point sits at
    // INT32_MAX.
    int64_t l = r->points[0].x, t = r->points[0].y, rr = l, bt = t;
    FIX fraction = 0;
    for (const POINTFIX& p : r->points) {
      l = std::min<int64_t>(l, p.x);
      t = std::min<int64_t>(t, p.y);
      rr = std::max<int64_t>(rr, p.x);
      bt = std::max<int64_t>(bt, p.y);
      // The low four bits are the fraction of a 28.4 value: 0x18 is 1.5 and leaves 8 here. One
      // fractional coordinate anywhere clears PO_ALL_INTEGERS.
      fraction |= (p.x | p.y) & 15;
    }
    integers = fraction == 0;
    // Bottom-right exclusive, held inside a FIX.
    r->bounds = RECTFX{static_cast<FIX>(l), static_cast<FIX>(t), static_cast<FIX>(std::min<int64_t>(rr + 1, INT32_MAX)),
                       static_cast<FIX>(std::min<int64_t>(bt + 1, INT32_MAX))};
  }
  r->po.cCurves = curves;
  r->po.fl = (beziers ? PO_BEZIERS : 0) | (integers ? PO_ALL_INTEGERS : 0);
  // Enrolled last, so a look-up cannot find a half-filled record.
  enroll(r);
  return &r->po;
}

// Cuts the plane at each top and bottom edge and merges the columns within each strip. Rectangles
// (0,0,10,10) and (5,5,15,15) give bands 0..5 with {0,10}, 5..10 with {0,15} and 10..15 with
// {5,15}. The bands come out disjoint and top-down, their spans sorted and apart.
std::vector<Band> bandsFromRects(const std::vector<RECTL>& rects) {
  std::vector<RECTL> rs;
  std::vector<LONG> ys;
  for (const RECTL& r : rects) {
    if (r.left >= r.right || r.top >= r.bottom) continue;
    rs.push_back(r);
    ys.push_back(r.top);
    ys.push_back(r.bottom);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<Band> bands;
  std::vector<std::pair<LONG, LONG>> iv;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    // No edge lies strictly between y0 and y1, so a rectangle either spans the whole strip or
    // misses it.
    const LONG y0 = ys[i], y1 = ys[i + 1];
    iv.clear();
    for (const RECTL& r : rs)
      if (r.top <= y0 && r.bottom >= y1) iv.emplace_back(r.left, r.right);
    // A gap between rectangles makes no band, so neighbouring bands need not touch.
    if (iv.empty()) continue;
    std::sort(iv.begin(), iv.end());
    Band b;
    b.top = y0;
    b.bottom = y1;
    for (const auto& [l, rr] : iv) {
      // Sorted by left edge, a span can only join the last one. Touching spans merge too: 0..10
      // and 10..20 become 0..20. The max keeps the wider end when one span lies inside another.
      if (!b.xs.empty() && l <= b.xs.back()) {
        b.xs.back() = std::max(b.xs.back(), rr);
      } else {
        b.xs.push_back(l);
        b.xs.push_back(rr);
      }
    }
    // Strips that touch and have the same columns become one band, so two stacked rectangles of
    // equal width enumerate as one.
    if (!bands.empty() && bands.back().bottom == y0 && bands.back().xs == b.xs)
      bands.back().bottom = y1;
    else
      bands.push_back(std::move(b));
  }
  return bands;
}

// Expects bands as bandsFromRects makes them: top-down, disjoint, with sorted spans. Anything else
// would give wrong bounds and a wrong enumeration order.
CLIPOBJ* makeRegionClip(std::vector<Band> bands, ULONG iUniq) {
  if (zplat::faults::hit("alloc")) return nullptr;
  auto* r = new (std::nothrow) ClipRecord;
  if (!r) return nullptr;
  r->bands = std::move(bands);
  r->co.iUniq = iUniq;
  // Stays DC_COMPLEX even for one rectangle or none, so rebuildOrder and clipRegion read the bands
  // rather than rclBounds.
  r->co.iDComplexity = DC_COMPLEX;
  r->co.iFComplexity = FC_COMPLEX;
  r->co.iMode = TC_RECTANGLES;
  RECTL u{0, 0, 0, 0};
  bool any = false;
  for (const Band& b : r->bands) {
    if (b.xs.empty()) continue;
    const LONG l = b.xs.front(), rr = b.xs.back();
    // The first band seeds the bounds. Merging it with the zero rectangle would stretch a region
    // at 100..200 back to 0. A region without spans keeps zero bounds.
    if (!any) {
      u = RECTL{l, b.top, rr, b.bottom};
      any = true;
    } else {
      u.left = std::min(u.left, l);
      u.right = std::max(u.right, rr);
      u.top = std::min(u.top, b.top);
      u.bottom = std::max(u.bottom, b.bottom);
    }
  }
  size_t n = 0;
  for (const Band& b : r->bands) n += b.xs.size() / 2;
  // One rectangle gives FC_RECT and two to four give FC_RECT4. None, or more than four, leaves
  // FC_COMPLEX.
  if (n <= 4 && n > 0) r->co.iFComplexity = n == 1 ? FC_RECT : FC_RECT4;
  r->co.rclBounds = u;
  // Fills the list at once, so CLIPOBJ_bEnum works even before a CLIPOBJ_cEnumStart.
  rebuildOrder(r, CD_ANY);
  enroll(r);
  return &r->co;
}

void deleteClip(CLIPOBJ* pco) {
  ClipRecord* r = findClip(pco);
  // A null pointer, a clip built by hand or one already deleted falls out here without being
  // touched.
  if (!r || !withdraw<ClipRecord>(pco)) return;
  delete r;
}

}  // namespace zplat::gdi::detail

using namespace zplat::gdi::detail;

// ---- Paths -------------------------------------------------------------------------

ZPLAT_API void WINAPI PATHOBJ_vEnumStart(PATHOBJ* ppo) {
  // Needed before a second walk, as PATHOBJ_bEnum moves the cursor on and does not rewind it.
  if (PathRecord* r = findPath(ppo)) r->cursor = 0;
}

// TRUE means that more batches follow, not that this call gave one: a path of one batch fills ppd
// and returns FALSE. Callers must use the data before they test the result. A call past the end
// gives a count of 0.
ZPLAT_API BOOL WINAPI PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
  PathRecord* r = findPath(ppo);
  if (!ppd) return FALSE;
  ppd->flags = 0;
  ppd->count = 0;
  ppd->pptfx = nullptr;
  if (!r || r->cursor >= r->batches.size()) return FALSE;
  const PathBatch& b = r->batches[r->cursor++];
  ppd->flags = b.flags;
  ppd->count = b.count;
  // Points into the record's own storage, so it is valid only until the path is deleted.
  ppd->pptfx = b.count ? r->points.data() + b.first : nullptr;
  return r->cursor < r->batches.size() ? TRUE : FALSE;
}

ZPLAT_API void WINAPI PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx) {
  if (!prectfx) return;
  *prectfx = RECTFX{0, 0, 0, 0};
  PathRecord* r = findPath(ppo);
  if (r) *prectfx = r->bounds;
}

ZPLAT_API void WINAPI EngDeletePath(PATHOBJ* ppo) {
  PathRecord* r = findPath(ppo);
  if (!r || !withdraw<PathRecord>(ppo)) return;
  delete r;
}

// ---- Clips -------------------------------------------------------------------------

ZPLAT_API ULONG WINAPI CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL /*bAll*/, ULONG iType, ULONG iDirection,
                                          ULONG cLimit) {
  ClipRecord* r = findClip(pco);
  if (!r || iType != CT_RECTANGLES) return 0xFFFFFFFF;
  // Rebuilt before the limit test, so the clip can still be walked with CLIPOBJ_bEnum after the
  // limit made this call answer 0xFFFFFFFF.
  rebuildOrder(r, iDirection);
  const size_t n = r->order.size();
  // A limit of 0 means none. Five rectangles with a limit of 4 answer 0xFFFFFFFF, and with a limit
  // of 5 they answer 5.
  if (cLimit != 0 && n > cLimit) return 0xFFFFFFFF;
  // Capped one below the failure value, so a count is never mistaken for it.
  return static_cast<ULONG>(std::min<size_t>(n, 0xFFFFFFFE));
}

ZPLAT_API BOOL WINAPI CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
  ClipRecord* r = findClip(pco);
  constexpr size_t head = offsetof(ENUMRECTS, arcl);
  // The buffer must hold at least one rectangle, or a caller looping until FALSE would make no
  // progress.
  if (!r || !pul || cj < head + sizeof(RECTL)) return FALSE;
  // With a 4-byte count and 16-byte rectangles, a 68-byte buffer has room for (68 - 4) / 16 = 4.
  const size_t room = (cj - head) / sizeof(RECTL);
  const size_t left = r->order.size() - std::min(r->cursor, r->order.size());
  const size_t n = std::min(room, left);
  BYTE* out = reinterpret_cast<BYTE*>(pul);
  const ULONG c = static_cast<ULONG>(n);
  std::memcpy(out, &c, sizeof c);
  if (n) std::memcpy(out + head, r->order.data() + r->cursor, n * sizeof(RECTL));
  r->cursor += n;
  // FALSE comes together with the last rectangles, so the caller must handle the buffer before it
  // stops.
  return r->cursor < r->order.size() ? TRUE : FALSE;
}

ZPLAT_API PATHOBJ* WINAPI CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
  ClipRecord* r = findClip(pco);
  // Clips built by hand are not in the table and get null here, though clipRegion would read them.
  // An empty region gives a path without batches, not null.
  if (!r || r->co.iDComplexity == DC_TRIVIAL) return nullptr;
  // Reads the bands or bounds, not the enumeration list, so a walk in progress keeps its place.
  // Each call builds a new path, which the caller deletes.
  std::vector<RECTL> rects = zplat::gdi::clipRegion(pco);
  std::vector<PathBatch> batches;
  std::vector<POINTFIX> points;
  batches.reserve(rects.size());
  points.reserve(rects.size() * 5);
  for (const RECTL& rc : rects) {
    const FIX l = clampFix(rc.left), t = clampFix(rc.top), rr = clampFix(rc.right), b = clampFix(rc.bottom);
    // points.size() is read before the five pushes, so it is the index of this figure's first
    // point. The fifth point repeats the first.
    batches.push_back(PathBatch{PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, points.size(), 5});
    points.push_back(POINTFIX{l, t});
    points.push_back(POINTFIX{rr, t});
    points.push_back(POINTFIX{rr, b});
    points.push_back(POINTFIX{l, b});
    points.push_back(POINTFIX{l, t});
  }
  return makePath(std::move(batches), std::move(points));
}

// ---- Brushes ---------------------------------------------------------------------------

ZPLAT_API PVOID WINAPI BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
  BrushRecord* r = findBrush(pbo);
  if (!r || r->kind == BrushKind::solid) return nullptr;
  if (r->realized) return r->bo.pvRbrush;
  // Set before the driver is called: a failed realization is not tried again, and a nested call
  // from inside the hook returns pvRbrush instead of recursing.
  r->realized = true;
  // A hook set on the brush itself wins over the one of the target surface's device.
  PFN_DrvRealizeBrush realize = r->realize;
  if (!realize) {
    DeviceFacts facts;
    if (r->target && deviceFacts(r->target, &facts)) realize = facts.hooks.realizeBrush;
  }
  if (!realize) return nullptr;
  ++r->realizeCalls;
  // HS_DDI_MAX is one past the last hatch style and tells the driver that the brush is not a
  // hatch.
  const ULONG iHatch = r->kind == BrushKind::hatch ? r->hatch : HS_DDI_MAX;
  if (!realize(&r->bo, r->target, r->pattern, nullptr, r->xlate, iHatch)) {
    // Only the pointer is dropped. Blocks the hook allocated stay on the record's list and are
    // freed with the brush.
    r->bo.pvRbrush = nullptr;
    return nullptr;
  }
  if (!r->bo.pvRbrush && !r->blocks.empty()) r->bo.pvRbrush = r->blocks.back();
  return r->bo.pvRbrush;
}

// Gives zeroed memory that the brush owns. A second call moves pvRbrush to the new block and keeps
// the old one until the brush is deleted, so a driver must not free either.
ZPLAT_API PVOID WINAPI BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
  BrushRecord* r = findBrush(pbo);
  if (!r || zplat::faults::hit("alloc")) return nullptr;
  void* p = std::calloc(1, cj ? cj : 1);
  if (!p) return nullptr;
  r->blocks.push_back(p);
  r->bo.pvRbrush = p;
  return p;
}

ZPLAT_API ULONG WINAPI BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) {
  BrushRecord* r = findBrush(pbo);
  // Hatch and pattern brushes store 0xFFFFFFFF as their colour, so they answer the same as an
  // unknown brush.
  return r ? r->bo.iSolidColor : 0xFFFFFFFF;
}

// ---- Colour translations and transforms ----------------------------------------------------

ZPLAT_API ULONG WINAPI XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
  if (!pxlo || !(pxlo->flXlate & XO_TABLE) || !pxlo->pulXlate) return iColor;
  // An index past the table gives 0. With the two entries {back, fore}, 0 gives back, 1 gives fore
  // and 2 gives 0.
  return iColor < pxlo->cEntries ? pxlo->pulXlate[iColor] : 0;
}

ZPLAT_API ULONG WINAPI XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform) {
  XformRecord* r = findXform(pxo);
  if (!r) return DDI_ERROR;
  if (pxform) *pxform = r->m;
  return r->kind;
}

// ---- The host's builders -------------------------------------------------------------------

namespace zplat::gdi {

void ObjectDeleter::operator()(PATHOBJ* p) const { EngDeletePath(p); }
void ObjectDeleter::operator()(CLIPOBJ* p) const { detail::deleteClip(p); }
void ObjectDeleter::operator()(BRUSHOBJ* p) const {
  BrushRecord* r = findBrush(p);
  // The table decides whether the brush is freed, so a brush that was not enrolled would leak its
  // record and blocks.
  if (!r || !detail::withdraw<BrushRecord>(p)) return;
  for (void* b : r->blocks) std::free(b);
  // The pattern of a hatch brush is this surface's own SURFOBJ and ends with it. patternBrush sets
  // neither hatchSurface nor xlateOwned, so the caller's objects are left alone.
  if (r->hatchSurface) EngDeleteSurface(r->hatchSurface);
  if (r->xlateOwned) (*this)(r->xlateOwned);
  delete r;
}
void ObjectDeleter::operator()(XLATEOBJ* p) const {
  auto* r = detail::find<XlateRecord>(p);
  if (!r || !detail::withdraw<XlateRecord>(p)) return;
  delete r;
}
void ObjectDeleter::operator()(XFORMOBJ* p) const {
  XformRecord* r = findXform(p);
  if (!r || !detail::withdraw<XformRecord>(p)) return;
  delete r;
}

// Starts a figure at lastStart_ if none is open, so a lineTo after close() continues from the
// closed figure's first point. The pointer holds only until the next item is added.
PathBuilder::Item* PathBuilder::openFigure() {
  if (!open_) {
    Item it;
    it.points.push_back(lastStart_);
    items_.push_back(std::move(it));
    open_ = true;
  }
  return &items_.back();
}

// Always starts a new item, so two moves in a row leave a figure of one point, which create()
// still emits.
PathBuilder& PathBuilder::moveTo(POINTFIX p) {
  open_ = false;
  lastStart_ = p;
  openFigure();
  return *this;
}

PathBuilder& PathBuilder::lineTo(POINTFIX p) {
  Item* f = openFigure();
  f->points.push_back(p);
  // One entry per segment: 0 takes one point and 1 takes three. create() steps through the points
  // by these entries, so both lists must grow together.
  f->kinds.push_back(0);
  return *this;
}

PathBuilder& PathBuilder::bezierTo(POINTFIX c1, POINTFIX c2, POINTFIX end) {
  Item* f = openFigure();
  f->points.push_back(c1);
  f->points.push_back(c2);
  f->points.push_back(end);
  f->kinds.push_back(1);
  return *this;
}

PathBuilder& PathBuilder::close() {
  if (open_) {
    items_.back().closed = true;
    open_ = false;
    lastStart_ = items_.back().points.front();
  }
  return *this;
}

PathBuilder& PathBuilder::rawBatch(FLONG flags, const std::vector<POINTFIX>& points) {
  // Ends the open figure without moving lastStart_, so a lineTo after a raw batch starts from the
  // last moveTo or closed figure, not from the raw points.
  open_ = false;
  Item it;
  it.raw = true;
  it.flags = flags;
  it.points = points;
  items_.push_back(std::move(it));
  return *this;
}

// Splits each figure into batches of one segment kind. A start, two lines and a Bezier give a
// batch of 3 points that begins the subpath, then one of 3 that carries PD_BEZIERS and ends it.
PathPtr PathBuilder::create() const {
  std::vector<PathBatch> batches;
  std::vector<POINTFIX> points;
  for (const Item& it : items_) {
    if (it.raw) {
      batches.push_back(PathBatch{it.flags, points.size(), static_cast<ULONG>(it.points.size())});
      points.insert(points.end(), it.points.begin(), it.points.end());
      continue;
    }
    PathBatch cur{PD_BEGINSUBPATH, points.size(), 1};
    points.push_back(it.points[0]);
    int curKind = -1;  // no segment in the batch yet
    size_t at = 1;
    for (BYTE kind : it.kinds) {
      const ULONG n = kind ? 3 : 1;
      // A batch_ of 0 means no limit. With 4, five lines give a batch of the start and 3 points,
      // then one of 2. Each batch takes at least one segment even if that exceeds the limit, so a
      // Bezier is not cut apart.
      const bool full = batch_ && curKind >= 0 && cur.count + n > batch_;
      if ((curKind >= 0 && curKind != kind) || full) {
        batches.push_back(cur);
        // A continuing batch does not repeat the last point: its segments start where the previous
        // batch ended.
        cur = PathBatch{0, points.size(), 0};
        curKind = -1;
      }
      for (ULONG i = 0; i < n; ++i) points.push_back(it.points[at + i]);
      at += n;
      cur.count += n;
      curKind = kind;
      if (kind) cur.flags |= PD_BEZIERS;
    }
    cur.flags |= PD_ENDSUBPATH | (it.closed ? PD_CLOSEFIGURE : 0);
    batches.push_back(cur);
  }
  return PathPtr(makePath(std::move(batches), std::move(points)));
}

ClipPtr clipTrivial() {
  if (zplat::faults::hit("alloc")) return nullptr;
  auto* r = new ClipRecord;
  r->co.iDComplexity = DC_TRIVIAL;
  r->co.iFComplexity = FC_RECT;
  r->co.iMode = TC_RECTANGLES;
  detail::enroll(r);
  return ClipPtr(&r->co);
}

ClipPtr clipRect(const RECTL& rect, ULONG iUniq) {
  if (zplat::faults::hit("alloc")) return nullptr;
  auto* r = new ClipRecord;
  r->co.iUniq = iUniq;
  r->co.iDComplexity = DC_RECT;
  r->co.iFComplexity = FC_RECT;
  r->co.iMode = TC_RECTANGLES;
  r->co.rclBounds = rect;
  // An empty rectangle keeps its bounds as given but gets no band, so it enumerates nothing.
  if (rect.left < rect.right && rect.top < rect.bottom) {
    Band b;
    b.top = rect.top;
    b.bottom = rect.bottom;
    b.xs = {rect.left, rect.right};
    r->bands.push_back(std::move(b));
  }
  rebuildOrder(r, CD_ANY);
  detail::enroll(r);
  return ClipPtr(&r->co);
}

// The result is DC_COMPLEX even for a single rectangle. Use clipRect for a DC_RECT clip.
ClipPtr clipRects(const std::vector<RECTL>& rects, ULONG iUniq) {
  return ClipPtr(makeRegionClip(bandsFromRects(rects), iUniq));
}

std::vector<RECTL> clipRegion(CLIPOBJ* pco) {
  std::vector<RECTL> out;
  ClipRecord* r = findClip(pco);
  if (!r) {
    // A clip built by hand: its documented fields say all there is.
    if (pco && pco->iDComplexity == DC_RECT) out.push_back(pco->rclBounds);
    return out;
  }
  // An empty result here means no clipping, while for an empty region it means nothing is visible.
  // Callers must look at iDComplexity to tell them apart.
  if (r->co.iDComplexity == DC_TRIVIAL) return out;
  if (r->co.iDComplexity == DC_RECT) {
    const RECTL& b = r->co.rclBounds;
    if (b.left < b.right && b.top < b.bottom) out.push_back(b);
    return out;
  }
  for (const Band& b : r->bands)
    for (size_t k = 0; k + 1 < b.xs.size(); k += 2) out.push_back(RECTL{b.xs[k], b.top, b.xs[k + 1], b.bottom});
  return out;
}

BrushPtr solidBrush(ULONG color, FLONG flColorType) {
  if (zplat::faults::hit("alloc")) return nullptr;
  auto* r = new BrushRecord;
  r->bo.iSolidColor = color;
  r->bo.flColorType = flColorType;
  detail::enroll(r);
  return BrushPtr(&r->bo);
}

BrushPtr hatchBrush(ULONG iHatch, ULONG fore, ULONG back, FLONG flColorType) {
  if (zplat::faults::hit("alloc")) return nullptr;
  auto* r = new BrushRecord;
  r->kind = BrushKind::hatch;
  r->hatch = iHatch;
  r->bo.iSolidColor = 0xFFFFFFFF;
  r->bo.flColorType = flColorType;
  // Must precede the BrushPtr, whose deleter frees only enrolled records. From then on the early
  // returns release everything built so far.
  detail::enroll(r);
  BrushPtr brush(&r->bo);
  // Indexed by the pattern's bit: a 0 bit takes back and a 1 bit takes fore.
  XlatePtr x = xlateTable({back, fore});
  if (!x) return nullptr;
  r->xlateOwned = x.release();
  r->xlate = r->xlateOwned;
  if (iHatch < HS_DDI_MAX) {
    // Rows of 4 bytes, top-down: the pattern's bits as the style table gives them.
    BYTE bits[8 * 4] = {};
    for (int y = 0; y < 8; ++y) bits[y * 4] = kHatch[iHatch][y];
    HBITMAP bm = EngCreateBitmap(SIZEL{8, 8}, 4, BMF_1BPP, BMF_TOPDOWN, nullptr);
    if (!bm) return nullptr;
    r->hatchSurface = reinterpret_cast<HSURF>(bm);
    SURFOBJ* so = EngLockSurface(r->hatchSurface);
    std::memcpy(so->pvBits, bits, sizeof bits);
    EngUnlockSurface(so);
    r->pattern = so;  // the record's SURFOBJ lives as long as the surface
  }
  return brush;
}

// Borrows the pattern and the translation: both must outlive the brush, which does not free them.
BrushPtr patternBrush(SURFOBJ* pattern, XLATEOBJ* pxlo, FLONG flColorType) {
  if (zplat::faults::hit("alloc")) return nullptr;
  auto* r = new BrushRecord;
  r->kind = BrushKind::pattern;
  r->pattern = pattern;
  r->xlate = pxlo;
  r->bo.iSolidColor = 0xFFFFFFFF;
  r->bo.flColorType = flColorType;
  detail::enroll(r);
  return BrushPtr(&r->bo);
}

// Call this before the first BRUSHOBJ_pvGetRbrush, as a brush already realized is not realized
// again for a new target. A null hook keeps the one set earlier.
bool setBrushTarget(BRUSHOBJ* pbo, SURFOBJ* target, PFN_DrvRealizeBrush realize) {
  BrushRecord* r = findBrush(pbo);
  if (!r) return false;
  r->target = target;
  if (realize) r->realize = realize;
  return true;
}

int brushRealizeCalls(BRUSHOBJ* pbo) {
  BrushRecord* r = findBrush(pbo);
  return r ? r->realizeCalls : -1;
}

XlatePtr xlateTable(const std::vector<ULONG>& entries, FLONG flags, USHORT iSrcType, USHORT iDstType) {
  if (zplat::faults::hit("alloc")) return nullptr;
  auto* r = new XlateRecord;
  r->table = entries;
  // XO_TRIVIAL is masked out of the caller's flags, as it would contradict the table. xlateTrivial
  // masks XO_TABLE likewise.
  r->xo.flXlate = XO_TABLE | (flags & ~static_cast<FLONG>(XO_TRIVIAL));
  r->xo.iSrcType = iSrcType;
  r->xo.iDstType = iDstType;
  r->xo.cEntries = static_cast<ULONG>(r->table.size());
  // Points into the record's own copy, so the caller's vector may go. An empty table gives null,
  // and XLATEOBJ_iXlate then returns colours unchanged.
  r->xo.pulXlate = r->table.empty() ? nullptr : r->table.data();
  detail::enroll(r);
  return XlatePtr(&r->xo);
}

XlatePtr xlateTrivial(FLONG flags) {
  if (zplat::faults::hit("alloc")) return nullptr;
  auto* r = new XlateRecord;
  r->xo.flXlate = XO_TRIVIAL | (flags & ~static_cast<FLONG>(XO_TABLE));
  detail::enroll(r);
  return XlatePtr(&r->xo);
}

XformPtr xform(const XFORML& m) {
  if (zplat::faults::hit("alloc")) return nullptr;
  auto* r = new XformRecord;
  r->m = m;
  // Compared exactly, so a scale of 1.0001 is not unit. A unit matrix moved by 3 is GX_OFFSET, a
  // scale of 2 is GX_SCALE whether moved or not, and a rotation by 45 degrees is GX_GENERAL.
  const bool unit = m.eM11 == 1.0f && m.eM22 == 1.0f && m.eM12 == 0.0f && m.eM21 == 0.0f;
  const bool moved = m.eDx != 0.0f || m.eDy != 0.0f;
  if (unit && !moved)
    r->kind = GX_IDENTITY;
  else if (unit)
    r->kind = GX_OFFSET;
  else if (m.eM12 == 0.0f && m.eM21 == 0.0f)
    r->kind = GX_SCALE;
  else
    r->kind = GX_GENERAL;
  detail::enroll(r);
  return XformPtr(&r->xo);
}

XformPtr xformIdentity() { return xform(XFORML{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}); }

LineAttrs cosmeticLine(const std::vector<LONG>& style, FLONG flags) {
  LineAttrs a;
  a.la.fl = flags & ~static_cast<FLONG>(LA_GEOMETRIC);
  if (!style.empty()) a.la.fl |= LA_STYLED;
  // A cosmetic width is a whole number in the union's l member, while geometricLine writes e.
  // LA_GEOMETRIC tells a reader which one holds.
  a.la.elWidth.l = 1;
  for (LONG v : style) {
    FLOAT_LONG e;
    e.l = v;
    a.style.push_back(e);
  }
  a.la.cstyle = static_cast<ULONG>(a.style.size());
  // Taken after the last push_back, since growing the vector may move its storage.
  a.la.pstyle = a.style.empty() ? nullptr : a.style.data();
  return a;
}

LineAttrs geometricLine(FLOATL width, ULONG iJoin, ULONG iEndCap, FLOATL miterLimit, const std::vector<FLOATL>& style,
                        FLONG flags) {
  LineAttrs a;
  // Forced on here, as the width and style lengths below are stored as floats.
  a.la.fl = flags | LA_GEOMETRIC;
  if (!style.empty()) a.la.fl |= LA_STYLED;
  a.la.iJoin = iJoin;
  a.la.iEndCap = iEndCap;
  a.la.elWidth.e = width;
  a.la.eMiterLimit = miterLimit;
  for (FLOATL v : style) {
    FLOAT_LONG e;
    e.e = v;
    a.style.push_back(e);
  }
  a.la.cstyle = static_cast<ULONG>(a.style.size());
  a.la.pstyle = a.style.empty() ? nullptr : a.style.data();
  return a;
}

}  // namespace zplat::gdi
