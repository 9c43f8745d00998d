// Glyph outlines: each glyph's path in a positioned-character record. The
// outline is measured before its buffer is taken and every write is checked
// against the buffer, so an engine whose path is not what its cCurves says
// cannot make the writer pass the end.
#include <cstring>

#include "pdev/gr_pdev.h"
#include "pdev/gr_pool.h"
#include "stream/gr_stream.h"
#include "stream/le_bytes.h"
#include "text/device_text.h"
#include "text/glyph_source.h"
#include "zplat/winbase.h"

namespace {

LONG clampLong(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(v);
}

// Writes within [at, end), or only counts when `at` is NULL.
struct Out {
  BYTE* at;
  BYTE* end;
  uint64_t bytes = 0;
  bool put(uint32_t v) {
    if (at) {
      if (end - at < 4) return false;
      GrPut32(at, v);
      at += 4;
    }
    bytes += 4;
    return true;
  }
};

}  // namespace

int64_t GrBuildGlyphOutline(PATHOBJ* path, int* closed, BYTE* buffer, uint64_t capacity, int64_t dx, int64_t dy) {
  if (closed) *closed = 0;
  if (!path) return -1;
  Out o{buffer, buffer ? buffer + capacity : nullptr};
  // The value count and several-figures flag are known only at the end:
  // the count's field is kept and filled last.
  BYTE* countField = buffer;
  if (!o.put(0)) return -1;
  uint64_t figures = 0, values = 0;
  BYTE* segmentField = nullptr;
  uint32_t segments = 0;
  bool open = false;
  auto point = [&](const POINTFIX& p) {
    return o.put(static_cast<uint32_t>(clampLong(p.x + dx))) && o.put(static_cast<uint32_t>(clampLong(p.y + dy)));
  };
  auto endFigure = [&] {
    if (segmentField) GrPut32(segmentField, segments);
    open = false;
  };
  PATHOBJ_vEnumStart(path);
  BOOL more = TRUE;
  while (more) {
    PATHDATA pd{};
    more = PATHOBJ_bEnum(path, &pd);
    if (pd.count && !pd.pptfx) return -1;
    ULONG i = 0;
    if (pd.flags & PD_BEGINSUBPATH) {
      if (open || pd.count == 0) return -1;
      open = true;
      ++figures;
      values += 3;
      segments = 0;
      segmentField = o.at;
      if (!o.put(0) || !point(pd.pptfx[0])) return -1;
      i = 1;
    } else if (pd.count && !open) {
      return -1;  // points before a figure's start
    }
    const ULONG points = pd.count - i;
    if (pd.flags & PD_BEZIERS) {
      if (points % 3) return -1;
      for (; i < pd.count; i += 3) {
        if (!o.put(1) || !point(pd.pptfx[i]) || !point(pd.pptfx[i + 1]) || !point(pd.pptfx[i + 2])) return -1;
        ++segments;
        values += 7;
      }
    } else {
      for (; i < pd.count; ++i) {
        if (!o.put(0) || !point(pd.pptfx[i])) return -1;
        ++segments;
        values += 3;
      }
    }
    if ((pd.flags & PD_ENDSUBPATH) && open) {
      if (closed && (pd.flags & PD_CLOSEFIGURE)) *closed = 1;
      endFigure();
    }
  }
  if (open) endFigure();
  if (figures == 0) return 0;
  if (figures > 1) ++values;
  if (countField) GrPut32(countField, static_cast<uint32_t>(values));
  return static_cast<int64_t>(o.bytes);
}

int GrEmitGlyphOutlines(GrPdev* pdev, FONTOBJ* font, STROBJ* string) {
  if (!string->pwszOrg) return 0;
  GrStrobjSource src;
  GrStrobjGlyphSource(&src, string, font);
  for (ULONG i = 0; i < string->cGlyphs; ++i) {
    POINTL at{};
    HGLYPH hg = 0;
    if (!GrStrobjPosition(&src, i, &at, &hg)) return 0;
    PVOID data = nullptr;
    if (FONTOBJ_cGetGlyphs(font, FO_PATHOBJ, 1, &hg, &data) != 1 || !data) return 0;
    PATHOBJ* path = static_cast<GLYPHDATA*>(data)->gdf.ppo;
    if (!path) return 0;
    RECTFX b{};
    PATHOBJ_vGetBounds(path, &b);
    const int64_t left = (int64_t(b.xLeft) >> 4) + at.x, top = (int64_t(b.yTop) >> 4) + at.y;
    const RECTL bounds{clampLong(left), clampLong(top),
                       clampLong(left + ((int64_t(b.xRight) - b.xLeft) >> 4)),
                       clampLong(top + ((int64_t(b.yBottom) - b.yTop) >> 4))};
    // Points are relative to the glyph origin; the record's are relative to
    // the bounds' corner: point + 16 x (glyph position - corner).
    const int64_t dx = -16 * (int64_t(b.xLeft) >> 4), dy = -16 * (int64_t(b.yTop) >> 4);
    const int64_t length = GrBuildGlyphOutline(path, nullptr, nullptr, 0, dx, dy);
    if (length < 0 || length > int64_t(UINT32_MAX) - 64) return 0;
    if (length == 0) continue;  // no points: no record
    auto* buffer = static_cast<BYTE*>(GrPoolAlloc(pdev->pool, uint64_t(length)));
    if (!buffer) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    int closed = 0;
    // The engine's path must come out as measured.
    const bool same = GrBuildGlyphOutline(path, &closed, buffer, uint64_t(length), dx, dy) == length;
    const bool sent = same && GrEmitGlyphOutline(&pdev->stream, &bounds, bounds.left, bounds.top,
                                                 string->pwszOrg[i], buffer, static_cast<uint32_t>(length));
    GrPoolFree(pdev->pool, buffer);
    if (!sent) return 0;
  }
  return 1;
}
