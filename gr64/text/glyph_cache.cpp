/*
 * Remembers which glyphs were sent, in hash buckets of linked chains hanging off the device. Each
 * entry is also on a second list by age, which lets a clear reach them all without walking the
 * buckets. Callers hash the key first and pass the same bucket to find and add.
 */
#include "text/glyph_cache.h"

#include "pdev/gr_pdev.h"
#include "pdev/gr_pool.h"

uint32_t GrGlyphCacheHash(const GrPdev* pdev, uint32_t fontId, uint16_t generation, uint16_t character) {
  (void)pdev;
  // Font 0x500, generation 2 and character 0x41 sum to 0x543, bucket 0x143. Different keys can
  // share a bucket, so a find compares the full key.
  return (fontId + generation + character) & kGrGlyphBucketMask;
}

int GrGlyphCacheFind(const GrPdev* pdev, uint32_t bucket, uint32_t fontId, uint16_t generation, uint16_t character,
                     uint8_t glyphIndexKind) {
  if (!pdev || bucket >= kGrGlyphBuckets) return 0;
  for (const GrGlyphCacheEntry* e = pdev->glyphBuckets[bucket]; e; e = e->next) {
    if (e->fontId == fontId && e->generation == generation && e->character == character &&
        e->glyphIndexKind == glyphIndexKind)
      return 1;
  }
  return 0;
}

GrGlyphCacheEntry* GrGlyphCacheAdd(GrPdev* pdev, uint32_t bucket, uint32_t fontId, uint16_t generation,
                                   uint16_t character, uint8_t glyphIndexKind) {
  // Equal keys are not looked for here; a find has to come first to avoid duplicates.
  if (!pdev || bucket >= kGrGlyphBuckets) return nullptr;
  auto* entry = static_cast<GrGlyphCacheEntry*>(GrPoolAlloc(pdev->pool, sizeof(GrGlyphCacheEntry)));
  if (!entry) return nullptr;
  entry->fontId = fontId;
  entry->generation = generation;
  entry->character = character;
  entry->glyphIndexKind = glyphIndexKind;
  entry->next = nullptr;
  entry->older = pdev->glyphNewest;
  pdev->glyphNewest = entry;
  GrGlyphCacheEntry** link = &pdev->glyphBuckets[bucket];
  while (*link) link = &(*link)->next;
  *link = entry;
  return entry;
}

int GrGlyphCacheClear(GrPdev* pdev) {
  if (!pdev) return 0;
  GrGlyphCacheEntry* e = pdev->glyphNewest;
  while (e) {
    // Read before the free, as the entry is gone afterwards.
    GrGlyphCacheEntry* older = e->older;
    GrPoolFree(pdev->pool, e);
    e = older;
  }
  pdev->glyphNewest = nullptr;
  for (auto& head : pdev->glyphBuckets) head = nullptr;
  pdev->glyphGeneration = static_cast<uint16_t>(pdev->glyphGeneration + 1);
  return 1;
}
