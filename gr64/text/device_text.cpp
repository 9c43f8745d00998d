/*
 * Sends a string as text the printer draws itself, picking the most compact record that can hold
 * its layout. Fixed-advance default placement needs no positions and goes out as runs with one
 * shared advance. Otherwise an array of positions is taken from the pool and tested: upright
 * glyphs on one line become runs with an advance per glyph, and the rest fall back to a record per
 * glyph. Coordinates are mostly worked out in 64 bits and clamped, and a failed record ends the
 * call with 0.
 */
#include "text/device_text.h"

#include <cstring>

#include "pdev/gr_pdev.h"
#include "pdev/gr_pool.h"
#include "stream/gr_stream.h"
#include "text/angles.h"
#include "text/glyph_source.h"
#include "zplat/winbase.h"

namespace {

constexpr uint32_t kMaxRunGlyphs = 0xFFFF;  // the run's u16 character count

LONG clampLong(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(v);
}

bool fitsShort(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// With both direction flags set the string counts as horizontal.
bool verticalString(const STROBJ* s) { return (s->flAccel & SO_VERTICAL) && !(s->flAccel & SO_HORIZONTAL); }

// Every glyph's position, in a pool array the caller frees.
// Result: the array, or NULL (ERROR_NOT_ENOUGH_MEMORY when it could not be
// had; the string could not be enumerated otherwise).
POINTL* positionsOf(GrPdev* pdev, STROBJ* string) {
  auto* at = static_cast<POINTL*>(GrPoolAlloc(pdev->pool, uint64_t(string->cGlyphs) * sizeof(POINTL)));
  if (!at) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (string->pgp && !string->ulCharInc) {
    // Every position is in the string object as it is: nothing to enumerate
    // or step.
    for (ULONG i = 0; i < string->cGlyphs; ++i) at[i] = string->pgp[i].ptl;
    return at;
  }
  GrStrobjSource src;
  GrStrobjGlyphSource(&src, string, nullptr);
  for (ULONG i = 0; i < string->cGlyphs; ++i) {
    HGLYPH hg = 0;
    // The last error is left as the enumeration set it; only the array is given back.
    if (!GrStrobjPosition(&src, i, &at[i], &hg)) {
      GrPoolFree(pdev->pool, at);
      return nullptr;
    }
  }
  return at;
}

// Fixed-advance default placement: runs with one advance for all, from the
// background's corner.
int fixedRuns(GrPdev* pdev, STROBJ* string, int64_t advance) {
  const bool vertical = verticalString(string);
  const SHORT one = static_cast<SHORT>(advance);
  for (ULONG first = 0; first < string->cGlyphs; first += kMaxRunGlyphs) {
    const ULONG n = string->cGlyphs - first < kMaxRunGlyphs ? string->cGlyphs - first : kMaxRunGlyphs;
    // A later run starts where the earlier ones end: with an advance of 20, glyph 65,535 lies
    // 1,310,700 from the corner.
    const int64_t shift = int64_t(first) * advance;
    const LONG x = clampLong(int64_t(string->rclBkGround.left) + (vertical ? 0 : shift));
    const LONG y = clampLong(int64_t(string->rclBkGround.top) + (vertical ? shift : 0));
    if (!GrEmitGlyphRun(&pdev->stream, &string->rclBkGround, x, y, string->pwszOrg + first, &one, n, 1)) return 0;
  }
  return 1;
}

}  // namespace

int GrEmitPositionedChars(GrPdev* pdev, STROBJ* string, const GrTextMetrics* metrics, const GrFontRecord* record,
                          const POINTL* positions) {
  POINTL* own = nullptr;
  if (!positions) {
    // Returns before a zero-byte array would be requested.
    if (!string->cGlyphs) return 1;
    own = positionsOf(pdev, string);
    if (!own) return 0;
    positions = own;
  }
  // The shift by 14 takes out the scale of the sine and cosine: a cosine of 16384 with an ascent
  // of 40 gives dy 40.
  const int64_t dx = (int64_t(metrics->ascent) * GrIntSin(record->escapement)) >> 14;
  const int64_t dy = (int64_t(metrics->ascent) * GrIntCos(record->escapement)) >> 14;
  int result = 1;
  for (ULONG i = 0; i < string->cGlyphs && result; ++i) {
    const int64_t x = int64_t(positions[i].x) - dx, y = int64_t(positions[i].y) - dy;
    const RECTL bounds{clampLong(x), clampLong(y), clampLong(x + metrics->emWidth), clampLong(y + metrics->emHeight)};
    if (!GrEmitGlyphPosition(&pdev->stream, &bounds, bounds.left, bounds.top, string->pwszOrg[i])) result = 0;
  }
  if (own) GrPoolFree(pdev->pool, own);
  return result;
}

int GrEmitDeviceText(GrPdev* pdev, FONTOBJ* font, STROBJ* string, const GrTextMetrics* metrics,
                     const GrFontRecord* record) {
  (void)font;
  if (!string->pwszOrg) return 0;
  if (string->cGlyphs == 0) return 1;
  if ((string->flAccel & SO_FLAG_DEFAULT_PLACEMENT) && string->ulCharInc) {
    const int64_t advance =
        (string->flAccel & SO_REVERSED) ? -int64_t(string->ulCharInc) : int64_t(string->ulCharInc);
    // An advance beyond 16 bits would wrap in the run.
    if (fitsShort(advance)) return fixedRuns(pdev, string, advance);
    return GrEmitPositionedChars(pdev, string, metrics, record, nullptr);
  }
  POINTL* at = positionsOf(pdev, string);
  if (!at) return 0;
  int result;
  const bool vertical = verticalString(string);
  // A rotated string, or one with neither direction flag, skips the scan and goes out per glyph.
  bool oneLine = record->escapement == 0 && (string->flAccel & (SO_HORIZONTAL | SO_VERTICAL));
  for (ULONG i = 1; i < string->cGlyphs && oneLine; ++i) {
    const int64_t along = vertical ? int64_t(at[i].y) - at[i - 1].y : int64_t(at[i].x) - at[i - 1].x;
    const bool sameLine = vertical ? at[i].x == at[i - 1].x : at[i].y == at[i - 1].y;
    // This test makes the narrowing to SHORT below lossless: one step of 40000 sends the whole
    // string per glyph.
    oneLine = sameLine && fitsShort(along);
  }
  if (!oneLine) {
    result = GrEmitPositionedChars(pdev, string, metrics, record, at);
    GrPoolFree(pdev->pool, at);
    return result;
  }
  // Sized for the largest run once, then refilled for each run.
  auto* advances = static_cast<SHORT*>(GrPoolAlloc(pdev->pool, uint64_t(kMaxRunGlyphs) * sizeof(SHORT)));
  if (!advances) {
    GrPoolFree(pdev->pool, at);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  result = 1;
  for (ULONG first = 0; first < string->cGlyphs && result; first += kMaxRunGlyphs) {
    const ULONG n = string->cGlyphs - first < kMaxRunGlyphs ? string->cGlyphs - first : kMaxRunGlyphs;
    for (ULONG k = 0; k < n; ++k) {
      const ULONG i = first + k;
      // The last glyph of a run gets 0, since the next run carries its own start; this also keeps
      // the read of at[i + 1] inside the array. Positions 100, 112, 130 give 12, 18, 0.
      advances[k] = k + 1 < n ? static_cast<SHORT>(vertical ? at[i + 1].y - at[i].y : at[i + 1].x - at[i].x) : 0;
    }
    // With escapement 0 the ascent shift is purely vertical, so x stays as it is.
    const LONG y = clampLong(int64_t(at[first].y) - metrics->ascent);
    if (!GrEmitGlyphRun(&pdev->stream, &string->rclBkGround, at[first].x, y, string->pwszOrg + first, advances, n,
                        n))
      result = 0;
  }
  // Freed in reverse order of allocation, which suits a pool list that unlinks at its head.
  GrPoolFree(pdev->pool, advances);
  GrPoolFree(pdev->pool, at);
  return result;
}
