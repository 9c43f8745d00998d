// The clip the printer holds: a rectangle is recognised by its bounds, a
// complex clip by the engine's identifier, so an unchanged clip is never
// sent twice on a page.
#include "path/path_record.h"
#include "pdev/gr_pdev.h"
#include "state/state_cache.h"

int GrClipCacheCreate(GrPdev* pdev) {
  auto* cache = static_cast<GrClipCache*>(GrPoolAlloc(pdev->pool, sizeof(GrClipCache)));
  if (!cache) return 0;
  *cache = GrClipCache{};
  pdev->clipCache = cache;
  return 1;
}

void GrClipCacheInvalidate(GrPdev* pdev) {
  if (pdev->clipCache) pdev->clipCache->valid = 0;
}

void GrClipCacheFree(GrPdev* pdev) {
  if (!pdev->clipCache) return;
  GrPoolFree(pdev->pool, pdev->clipCache);
  pdev->clipCache = nullptr;
}

namespace {

void Store(GrClipCache* cache, uint32_t kind, const CLIPOBJ* clip, const BYTE* marker) {
  cache->valid = 1;
  cache->clipId = clip->iUniq;
  cache->marker = marker;
  cache->kind = kind;
  cache->rect = clip->rclBounds;
}

bool SameRect(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

int GrUpdateClip(GrPdev* pdev, CLIPOBJ* clip) {
  GrClipCache* cache = pdev->clipCache;
  if (!clip || clip->iDComplexity == DC_TRIVIAL) {
    if (cache && cache->kind == kGrClipNone) return kGrClipUnchanged;
    if (!GrEmitClipNone(&pdev->stream)) return kGrClipFailed;
    if (cache) cache->kind = kGrClipNone;
    return kGrClipUnchanged;
  }
  const RECTL& b = clip->rclBounds;
  if (clip->iDComplexity == DC_RECT) {
    if (b.left >= b.right || b.top >= b.bottom) return kGrClipEmpty;
    if (cache && cache->valid && cache->kind == kGrClipRect && SameRect(cache->rect, b)) return kGrClipUnchanged;
    // A clip the printer did not get would let the drawing spill over the
    // old clip, so a failed record fails the drawing.
    const BYTE* r = GrEmitRectangle(&pdev->stream, &b, nullptr, 5);
    if (!r) return kGrClipFailed;
    if (cache) Store(cache, kGrClipRect, clip, r);
    return kGrClipSent;
  }
  if (clip->iDComplexity != DC_COMPLEX) return kGrClipFailed;
  if (clip->iUniq != 0 && cache && cache->valid && cache->kind == kGrClipComplex && cache->clipId == clip->iUniq)
    return kGrClipUnchanged;
  PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
  if (!path) return kGrClipFailed;
  const BYTE* r = nullptr;
  const int result = GrEmitPathRecord(pdev, path, kGrPathClip, &r);
  EngDeletePath(path);
  if (result == kGrPathEmpty) return kGrClipEmpty;
  if (result != kGrPathSent) return kGrClipFailed;
  if (cache) Store(cache, kGrClipComplex, clip, r);
  return kGrClipSent;
}
