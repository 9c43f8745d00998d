// Line attributes to the printer's pen: width, join, cap, miter limit and a
// 32-step dash pattern.
//
// Every size is worked in 64 bits and clamped to its field, and every float
// conversion saturates (NaN takes the lower bound), so that hostile line
// attributes give a sound pen or a refusal, never a wrapped value.
#include <cmath>
#include <cstring>

#include "pdev/gr_pdev.h"
#include "state/state_cache.h"

namespace {

constexpr int kSteps = 32;
constexpr uint32_t kSolid = 0xFFFFFFFF;
constexpr uint32_t kDefaultMiter = 2560;
// Entries beyond this many cannot fit 32 steps of at least one each; the
// work array is bounded by it (plus the repetitions of step 9).
constexpr uint64_t kMostEntries = 64;

int64_t Saturate(double v, int64_t lo, int64_t hi) {
  if (std::isnan(v) || v <= static_cast<double>(lo)) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<int64_t>(v);  // truncates toward zero
}

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The geometric width as a whole number. A float below 1 whose bits form a
// small integer is a denormal that a caller filled as an integer: only then
// are the bits taken as the width; any other width below 1 is 1.
int64_t GeometricWidth(const FLOAT_LONG& w) {
  int64_t v = Saturate(w.e, 0, INT32_MAX);
  if (v == 0 && w.l > 0 && w.l < 0x00800000) v = w.l;
  return v < 1 ? 1 : v;
}

// Builds the 32 steps from lengths that sum to at most 32 (step 10).
uint32_t BuildPattern(const int64_t* len, uint64_t n, int64_t reps, int64_t rem) {
  uint32_t word = 0;
  int filled = 0;
  bool lastBit = true;
  auto put = [&](bool bit, int64_t count) {
    for (int64_t i = 0; i < count && filled < kSteps; ++i, ++filled) word = (word << 1) | (bit ? 1u : 0u);
    lastBit = bit;
  };
  for (uint64_t k = 0; k < n; k += 2) {
    put(true, len[k] * reps + (rem > 0 ? 1 : 0));
    if (rem > 0) --rem;
    if (k + 1 < n) {
      put(false, len[k + 1] * reps + (rem > 0 ? 1 : 0));
      if (rem > 0) --rem;
    }
  }
  while (rem > 0 && filled < kSteps) {
    put(lastBit, 1);
    --rem;
  }
  // Steps still missing repeat the last one, so a short pattern keeps its
  // first dash in the top bits.
  while (filled < kSteps) put(lastBit, 1);
  return word;
}

// The dash of a styled line of width 1 (steps 2-10): 2 with the dash in
// `pen`, 1 when the line is drawn solid, 0 when it cannot be drawn.
int Dash(GrPdev* pdev, const LINEATTRS* a, bool geometric, int32_t scale, GrPenState* pen) {
  uint64_t n = a->cstyle;
  const FLOAT_LONG* style = a->pstyle;
  if (n <= 1) return 1;
  const int64_t unit = (pdev->resolution ? pdev->resolution : 600) / 50;
  int64_t start = 0;
  if (a->fl & LA_STARTGAP) {
    start = geometric ? (Saturate(style[0].e, INT32_MIN, INT32_MAX) & 0xFF) : (style[0].l & 0xFF);
    ++style;
    --n;
    if (n <= 1) return 1;
  }
  // More entries than steps cannot all get one step: a geometric line
  // fails, a cosmetic one is drawn solid (what step 8 would decide, reached
  // without a work array of the caller's count).
  if (n > kMostEntries) return geometric ? 0 : 1;
  int64_t len[kMostEntries * kSteps];
  int64_t sum = 0;
  for (uint64_t i = 0; i < n; ++i) {
    int64_t v;
    if (geometric) {
      v = Saturate(style[i].e, 0, INT32_MAX);
      if (scale > 0) v = (v * scale) >> 8;
    } else {
      v = Clamp(style[i].l, 0, INT32_MAX) * unit;
    }
    len[i] = v;
    sum += v;
  }
  if (sum == 0) return 1;
  pen->dashOffset = static_cast<uint16_t>(Clamp(start * kSteps / sum, 0, 0xFF));
  for (uint64_t i = 0; i < n; ++i) {
    if (len[i] != 0) continue;
    len[i] = i + 1 < n ? len[i + 1] : (i > 0 ? len[i - 1] : 0);
  }
  sum = 0;
  for (uint64_t i = 0; i < n; ++i) sum += len[i];
  if (sum == 0) return 1;
  int64_t step = 1;
  if (sum > kSteps) {
    step = sum / kSteps;
    if (step > 255) {
      if (geometric) return 0;
      step = 255;
    }
    int64_t total = 0;
    for (uint64_t i = 0; i < n; ++i) {
      int64_t v = (len[i] * kSteps / sum) % 256;
      len[i] = v < 1 ? 1 : v;
      total += len[i];
    }
    if (total > kSteps) return geometric ? 0 : 1;
    for (uint64_t i = 0; total < kSteps && i < n; ++i, ++total) ++len[i];
    int64_t others = 0;
    for (uint64_t i = 0; i + 1 < n; ++i) others += len[i];
    len[n - 1] = (kSteps - others) % 256;
    sum = kSteps;
  }
  int64_t reps = kSteps / sum;
  int64_t rem = kSteps % sum;
  if (reps > 1) {
    const uint64_t m = n * static_cast<uint64_t>(reps);
    for (uint64_t i = n; i < m; ++i) len[i] = len[i % n];
    for (uint64_t i = 0; i < m; ++i) len[i] += rem / static_cast<int64_t>(m) + (i < uint64_t(rem) % m ? 1 : 0);
    n = m;
    reps = 1;
    rem = 0;
  }
  pen->dashStep = static_cast<uint16_t>(step);
  pen->dashPattern = BuildPattern(len, n, reps, rem);
  return 2;
}

}  // namespace

int32_t GrTransformScale(XFORMOBJ* transform) {
  if (!transform) return -1;
  XFORML m{};
  const ULONG kind = XFORMOBJ_iGetXform(transform, &m);
  if (kind == GX_IDENTITY) return -1;
  // A rotation or shear has no single scale: the formula below would thin
  // a 45-degree line by 29 %.
  if (kind == GX_GENERAL) return 0;
  const int64_t x8 = Saturate(double(m.eM11) * 8.0, INT32_MIN, INT32_MAX);
  const int64_t y8 = Saturate(double(m.eM22) * 8.0, INT32_MIN, INT32_MAX);
  if (kind == GX_SCALE && x8 != y8) return 0;
  const int64_t x = Saturate(double(m.eM11) * 256.0, INT32_MIN, INT32_MAX);
  const int64_t y = Saturate(double(m.eM22) * 256.0, INT32_MIN, INT32_MAX);
  return static_cast<int32_t>(((x < 0 ? -x : x) + (y < 0 ? -y : y)) / 2);
}

int GrConvertLineAttrs(GrPdev* pdev, const LINEATTRS* a, DWORD colour, XFORMOBJ* transform, GrPenState* pen,
                       int* geometricOut) {
  std::memset(pen, 0, sizeof *pen);
  pen->dashPattern = kSolid;
  pen->colour = colour;
  const bool geometric = (a->fl & LA_GEOMETRIC) != 0;
  *geometricOut = geometric ? 1 : 0;
  int32_t scale = -1;
  int64_t width = 1;
  if (geometric) {
    // A geometric line without a transform is taken at the identity.
    scale = GrTransformScale(transform);
    if (scale == 0) return 0;
    const int64_t w = GeometricWidth(a->elWidth);
    width = scale == -1 ? w : (w * scale) >> 8;
    width = Clamp(width, 1, 0xFFFF);
    switch (a->iJoin) {
      case JOIN_BEVEL: pen->join = 1; break;
      case JOIN_MITER: pen->join = 2; break;
      default: pen->join = 0; break;
    }
    switch (a->iEndCap) {
      case ENDCAP_SQUARE: pen->cap = 2; break;
      case ENDCAP_BUTT: pen->cap = 1; break;
      default: pen->cap = 0; break;
    }
  }
  pen->width = static_cast<uint16_t>(width);
  const bool styled = (a->fl & LA_STYLED) != 0;
  if (geometric || styled) {
    double m = a->eMiterLimit;
    if (std::isnan(m) || m < 1.0) m = 1.0;
    if (m > 32767.0) m = 32767.0;
    pen->miter256 = static_cast<uint32_t>(m * 256.0);
  } else {
    pen->miter256 = kDefaultMiter;
  }
  if (!(geometric || styled) || !a->pstyle || a->cstyle == 0) return 1;
  if (width != 1) return 0;
  GrPenState dashed = *pen;
  const int dash = Dash(pdev, a, geometric, scale, &dashed);
  if (dash == 2) *pen = dashed;
  return dash != 0 ? 1 : 0;
}
