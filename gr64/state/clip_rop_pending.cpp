// Stand-in: the clip and ROP state until the vector paths land. The ROP is
// cached per page; of the clips only "no clip" is sent (a 0x37 record when
// a clip is set), every other clip fails.
#include "pdev/gr_pdev.h"
#include "state/state_cache.h"

int GrClipCacheCreate(GrPdev* pdev) {
  auto* cache = static_cast<GrClipCache*>(GrPoolAlloc(pdev->pool, sizeof(GrClipCache)));
  if (!cache) return 0;
  *cache = GrClipCache{};
  pdev->clipCache = cache;
  return 1;
}

void GrClipCacheFree(GrPdev* pdev) {
  if (!pdev->clipCache) return;
  GrPoolFree(pdev->pool, pdev->clipCache);
  pdev->clipCache = nullptr;
}

int GrSetRop(GrPdev* pdev, BYTE rop3) {
  if ((pdev->sent.valid & kGrSentRop) && pdev->sent.rop3 == rop3) return 1;
  if (!GrEmitRop(&pdev->stream, rop3)) return 0;
  pdev->sent.rop3 = rop3;
  pdev->sent.valid |= kGrSentRop;
  return 1;
}

int GrUpdateClip(GrPdev* pdev, CLIPOBJ* clip) {
  if (clip && clip->iDComplexity != 0) return -1;  // DC_TRIVIAL only
  GrClipCache* cache = pdev->clipCache;
  if (!cache || cache->kind == kGrClipNone) return 0;
  if (!GrEmitClipNone(&pdev->stream)) return -1;
  cache->kind = kGrClipNone;
  return 0;
}
