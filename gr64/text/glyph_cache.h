// The per-page glyph cache: which glyph bitmaps already went to the printer
// on this page, under which font identifier, cache generation, character
// and glyph-index kind. Entries come from the device's pool.
#pragma once

#include <cstdint>

#include "zplat/wintypes.h"

struct GrPdev;

struct GrGlyphCacheEntry {
  uint32_t fontId;             // the FONTOBJ's iUniq
  uint16_t generation;         // the cache generation when the glyph went out
  uint16_t character;          // the string's code unit (a glyph index for index strings)
  GrGlyphCacheEntry* next;     // the next entry of the same bucket
  GrGlyphCacheEntry* older;    // the entry added before this one: a clear frees newest first,
                               // which the pool's singly linked list unlinks at its head
  uint8_t glyphIndexKind;      // 2 character codes, 3 glyph indexes
};

constexpr uint32_t kGrGlyphBucketMask = 0x3FF;

// The bucket of a key: (font identifier + generation + character) & 0x3FF.
uint32_t GrGlyphCacheHash(const GrPdev* pdev, uint32_t fontId, uint16_t generation, uint16_t character);

// 1 when an entry with all four key parts equal is in `bucket`, else 0
// (also for a bucket above 1023 or a NULL device).
int GrGlyphCacheFind(const GrPdev* pdev, uint32_t bucket, uint32_t fontId, uint16_t generation, uint16_t character,
                     uint8_t glyphIndexKind);

// Appends an entry to the end of `bucket`'s chain.
// Result: the entry, or NULL for a bucket above 1023, a NULL device or when
// the pool has no memory.
GrGlyphCacheEntry* GrGlyphCacheAdd(GrPdev* pdev, uint32_t bucket, uint32_t fontId, uint16_t generation,
                                   uint16_t character, uint8_t glyphIndexKind);

// Frees every entry, empties every bucket and moves the generation on by
// one (wrapping at 65,536), so that nothing cached before can match again.
// Result: 1 (0 for a NULL device).
int GrGlyphCacheClear(GrPdev* pdev);
