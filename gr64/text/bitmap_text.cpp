#include "text/bitmap_text.h"

#include <cstring>

#include "pdev/gr_pdev.h"
#include "pdev/gr_pool.h"
#include "stream/gr_stream.h"
#include "text/glyph_cache.h"
#include "text/glyph_coder.h"
#include "zplat/winbase.h"

namespace {

constexpr BYTE kFlagIndexes = 0x04;
constexpr BYTE kFlagCharacters = 0x08;
constexpr BYTE kFlagCached = 0x40;
constexpr uint32_t kMaxRunEntries = 0xFFFF;

BYTE textFlags(const GrFontRecord* font) { return font->glyphIndexKind == 3 ? kFlagIndexes : kFlagCharacters; }
BYTE indexKind(const GrFontRecord* font) { return font->glyphIndexKind == 3 ? 3 : 2; }

LONG clampLong(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(v);
}

uint64_t roundUp4(uint64_t v) { return (v + 3) & ~uint64_t(3); }

// A bitmap's sizes, computed in 64 bits. Empty or negative sizes, and
// bitmaps whose padded length does not fit the records' 32-bit fields,
// count as no bitmap: the glyph is skipped rather than failing the string.
struct Shape {
  uint64_t bytesPerRow;
  uint64_t rows;
  uint64_t raw;
  uint64_t padded;
};

bool shapeOf(const GLYPHBITS* bits, Shape* s) {
  if (!bits || bits->sizlBitmap.cx <= 0 || bits->sizlBitmap.cy <= 0) return false;
  s->bytesPerRow = (uint64_t(bits->sizlBitmap.cx) + 7) / 8;
  s->rows = uint64_t(bits->sizlBitmap.cy);
  s->raw = s->bytesPerRow * s->rows;
  s->padded = roundUp4(s->raw);
  // The record adds its head to the padded bitmap within a u32 length.
  return s->padded <= UINT32_MAX - 64;
}

// The work buffer of one glyph: the coded form when it is shorter than the
// padded rows, else the rows. Result: false when no buffer could be had.
struct Coded {
  BYTE* bytes = nullptr;
  uint32_t length = 0;
  BYTE kind = kGrGlyphRaw;
};

bool codeGlyph(GrPdev* pdev, const GLYPHBITS* bits, const Shape& s, Coded* c) {
  c->bytes = static_cast<BYTE*>(GrPoolAlloc(pdev->pool, s.padded));
  if (!c->bytes) {
    // Entries of the cache are the pool memory this page can give back.
    GrGlyphCacheClear(pdev);
    c->bytes = static_cast<BYTE*>(GrPoolAlloc(pdev->pool, s.padded));
    if (!c->bytes) return false;
  }
  std::memset(c->bytes, 0, s.padded);
  LONG n = GrCompressGlyphBits(pdev, bits->aj, c->bytes, s.padded, s.rows, s.bytesPerRow);
  if (n > 0) {
    c->length = static_cast<uint32_t>(n);
    c->kind = kGrGlyphCoded;
  } else {
    std::memcpy(c->bytes, bits->aj, s.raw);
    c->length = static_cast<uint32_t>(s.raw);
    c->kind = kGrGlyphRaw;
  }
  return true;
}

struct Key {
  uint32_t bucket;
  uint32_t fontId;
  uint16_t generation;
  uint16_t character;
  uint8_t kind;
};

Key keyOf(const GrPdev* pdev, const GrFontRecord* font, WCHAR character) {
  Key k{0, font->fontId, pdev->glyphGeneration, character, indexKind(font)};
  k.bucket = GrGlyphCacheHash(pdev, k.fontId, k.generation, k.character);
  return k;
}

bool cached(const GrPdev* pdev, const Key& k) {
  return GrGlyphCacheFind(pdev, k.bucket, k.fontId, k.generation, k.character, k.kind) != 0;
}

GrGlyphCacheEntry* remember(GrPdev* pdev, const Key& k) {
  return GrGlyphCacheAdd(pdev, k.bucket, k.fontId, k.generation, k.character, k.kind);
}

bool namedEudc(const GrFontRecord* font) {
  return std::strncmp(font->familyName, "EUDC", sizeof font->familyName) == 0 ||
         std::strncmp(font->faceName, "EUDC", sizeof font->faceName) == 0;
}

// The outcome of the download pass.
enum class Download { kDone, kFailed, kAborted };

}  // namespace

int GrEmitGlyphBitmaps(GrPdev* pdev, const GrBitmapText* text, const GrFontRecord* font, BOOL useCache) {
  BYTE flags = textFlags(font);
  for (ULONG i = 0; i < text->source.count; ++i) {
    GrTextGlyph g{};
    if (!text->source.fetch(text->source.self, i, &g)) return 0;
    Shape s;
    if (!shapeOf(g.bits, &s)) continue;
    int64_t left = int64_t(g.position.x) + g.bits->ptlOrigin.x;
    int64_t top = int64_t(g.position.y) + g.bits->ptlOrigin.y;
    RECTL bounds{clampLong(left), clampLong(top), clampLong(left + g.bits->sizlBitmap.cx),
                 clampLong(top + g.bits->sizlBitmap.cy)};
    LONG x = clampLong(int64_t(g.position.x) - text->ascentShift.x);
    LONG y = clampLong(int64_t(g.position.y) - text->ascentShift.y);
    Key key{};
    if (useCache) {
      key = keyOf(pdev, font, g.character);
      if (cached(pdev, key)) {
        if (!GrEmitGlyphBitmap(&pdev->stream, TRUE, &bounds, flags | kFlagCached, g.character, x, y, bounds.left,
                               bounds.top, &g.bits->sizlBitmap, nullptr, 0, 0, kGrGlyphRaw))
          return 0;
        continue;
      }
    }
    Coded c;
    if (!codeGlyph(pdev, g.bits, s, &c)) return 0;
    // The record's length follows the data length rounded to 4.
    GrDrawRecord* r = GrEmitGlyphBitmap(&pdev->stream, useCache, &bounds, flags, g.character, x, y, bounds.left,
                                        bounds.top, &g.bits->sizlBitmap, c.bytes, uint32_t(roundUp4(c.length)),
                                        c.length, c.kind);
    GrPoolFree(pdev->pool, c.bytes);
    if (!r) return 0;
    // A clear changed the generation: the glyph goes in under the new one,
    // which is what a later lookup asks for.
    if (useCache && !remember(pdev, keyOf(pdev, font, g.character))) GrGlyphCacheClear(pdev);
  }
  return 1;
}

int GrEmitPositionedGlyphs(GrPdev* pdev, const GrBitmapText* text, const GrFontRecord* font) {
  ULONG count = text->source.count;
  if (count == 0) return 1;
  BYTE flags = textFlags(font);
  // Each glyph's bitmap corner, carried over from the one before for a
  // glyph without bitmap (the background's corner before the first), and
  // its character: the run is built without asking the engine again.
  struct Corner {
    int64_t x, y;
  };
  uint64_t cornerBytes = uint64_t(count) * sizeof(Corner);
  uint64_t charBytes = roundUp4(uint64_t(count) * sizeof(WCHAR));
  uint64_t entryBytes = roundUp4(uint64_t(count < kMaxRunEntries ? count : kMaxRunEntries) * sizeof(GrPositionEntry));
  auto* corners = static_cast<Corner*>(GrPoolAlloc(pdev->pool, cornerBytes + charBytes + entryBytes));
  if (!corners) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto* chars = reinterpret_cast<WCHAR*>(reinterpret_cast<BYTE*>(corners) + cornerBytes);
  auto* entries = reinterpret_cast<GrPositionEntry*>(reinterpret_cast<BYTE*>(chars) + charBytes);

  // One pass downloads what the page lacks and notes the corners, so the
  // engine renders each glyph once.
  Download outcome = Download::kDone;
  Corner previous{text->background.left, text->background.top};
  for (ULONG i = 0; i < count && outcome == Download::kDone; ++i) {
    GrTextGlyph g{};
    if (!text->source.fetch(text->source.self, i, &g)) {
      outcome = Download::kAborted;
      break;
    }
    chars[i] = g.character;
    Shape s;
    if (!shapeOf(g.bits, &s)) {
      corners[i] = previous;
      continue;
    }
    previous = corners[i] = {int64_t(g.position.x) + g.bits->ptlOrigin.x, int64_t(g.position.y) + g.bits->ptlOrigin.y};
    Key key = keyOf(pdev, font, g.character);
    if (cached(pdev, key)) continue;
    Coded c;
    if (!codeGlyph(pdev, g.bits, s, &c)) {
      outcome = Download::kFailed;
      break;
    }
    GrDrawRecord* r = GrEmitGlyphDownload(&pdev->stream, flags, g.character, &g.bits->sizlBitmap, c.bytes,
                                          uint32_t(roundUp4(c.length)), c.length, c.kind);
    GrPoolFree(pdev->pool, c.bytes);
    if (!r || !remember(pdev, keyOf(pdev, font, g.character))) outcome = Download::kFailed;
  }
  if (outcome != Download::kDone) {
    GrPoolFree(pdev->pool, corners);
    if (outcome == Download::kAborted) return 0;
    GrGlyphCacheClear(pdev);
    return GrEmitGlyphBitmaps(pdev, text, font, FALSE);
  }

  // Steps beyond 16 bits would wrap in the run; such a string goes per glyph.
  for (ULONG i = 1; i < count; ++i) {
    int64_t dx = corners[i].x - corners[i - 1].x, dy = corners[i].y - corners[i - 1].y;
    if (dx < INT16_MIN || dx > INT16_MAX || dy < INT16_MIN || dy > INT16_MAX) {
      GrPoolFree(pdev->pool, corners);
      return GrEmitGlyphBitmaps(pdev, text, font, TRUE);
    }
  }

  // A run holds at most 65,535 entries; longer strings take several, each
  // starting at its own first glyph.
  int result = 1;
  for (ULONG first = 0; first < count && result; first += kMaxRunEntries) {
    ULONG n = count - first < kMaxRunEntries ? count - first : kMaxRunEntries;
    for (ULONG k = 0; k < n; ++k) {
      ULONG i = first + k;
      entries[k].character = chars[i];
      entries[k].dx = k ? SHORT(corners[i].x - corners[i - 1].x) : 0;
      entries[k].dy = k ? SHORT(corners[i].y - corners[i - 1].y) : 0;
    }
    if (!GrEmitPositionRun(&pdev->stream, &text->background, flags, clampLong(corners[first].x),
                           clampLong(corners[first].y), entries, n))
      result = 0;
  }
  GrPoolFree(pdev->pool, corners);
  return result;
}

int GrEmitBitmapText(GrPdev* pdev, const GrBitmapText* text, const GrFontRecord* font) {
  if (!pdev || !text || !font || !text->source.fetch) return 0;
  // A font whose realization may not be cached (iUniq 0) shares its
  // identifier with every other such font: caching it would print the
  // wrong glyphs.
  if (namedEudc(font) || text->mirrored || font->fontId == 0) return GrEmitGlyphBitmaps(pdev, text, font, FALSE);
  if (font->escapement != 0 || text->vertical) return GrEmitGlyphBitmaps(pdev, text, font, TRUE);
  return GrEmitPositionedGlyphs(pdev, text, font);
}
