// Bitmap text from any glyph list: sizes (empty, negative, huge, wide),
// origins and positions anywhere in the 32-bit range, repeated characters,
// several fonts, escapement, vertical and mirrored strings, allocation
// failures and page ends between strings. What the printer relies on must
// hold: every cache reference (0x53 with 0x40) names a glyph whose bitmap
// went out earlier on the page under the same key, every bitmap record
// decodes to the glyph's rows, and padding is zero.
//
// Input: per string a 12-byte head (glyph count, font, flags, fault,
// position), then per glyph 8 bytes (character, size, origin, step).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "glyph_decoder.h"
#include "pdev/gr_pdev.h"
#include "stream/le_bytes.h"
#include "stream/stream_bare_device.h"
#include "text/bitmap_text.h"
#include "text/glyph_cache.h"
#include "zplat/host.h"

namespace {

struct Source {
  std::vector<GrTextGlyph> glyphs;
  static int fetch(void* self, ULONG i, GrTextGlyph* out) {
    auto* s = static_cast<Source*>(self);
    if (i >= s->glyphs.size()) return 0;
    *out = s->glyphs[i];
    return 1;
  }
};

struct Reader {
  const uint8_t* p;
  size_t left;
  uint8_t u8() {
    if (!left) return 0;
    --left;
    return *p++;
  }
  uint16_t u16() { return uint16_t(u8() | u8() << 8); }
};

// The glyph bitmaps of one input, by character and shape: the same
// character always gets the same rows within a font, as a real font gives.
struct Glyphs {
  std::map<std::tuple<uint32_t, uint16_t>, std::vector<uint64_t>> store;
  GLYPHBITS* get(uint32_t font, uint16_t c, LONG cx, LONG cy, LONG ox, LONG oy) {
    auto key = std::make_tuple(font, c);
    auto it = store.find(key);
    if (it == store.end()) {
      uint64_t raw = cx > 0 && cy > 0 ? (uint64_t(cx) + 7) / 8 * uint64_t(cy) : 0;
      if (raw > 65536) raw = 0;  // such sizes are refused before any row is read
      std::vector<uint64_t> mem((offsetof(GLYPHBITS, aj) + raw + 7) / 8 + 1, 0);
      auto* gb = reinterpret_cast<GLYPHBITS*>(mem.data());
      gb->ptlOrigin = {ox, oy};
      gb->sizlBitmap = {cx, cy};
      for (uint64_t i = 0; i < raw; ++i) gb->aj[i] = uint8_t((c * 31 + i * 7) % 5 ? (c + i) : 0);
      it = store.emplace(key, std::move(mem)).first;
    }
    return reinterpret_cast<GLYPHBITS*>(it->second.data());
  }
};

void checkPage(GrPdev* pdev, std::set<std::tuple<uint32_t, uint16_t, uint8_t>>& sent, uint32_t fontId, uint8_t kind,
               Glyphs& glyphs) {
  for (GrCommandBlock* b = pdev->stream.head; b; b = b->next) {
    const BYTE* p = reinterpret_cast<const BYTE*>(b + 1);
    while (p < b->position) {
      uint32_t len = GrGet32(p + 4);
      if (len < 4 || len % 4 || p + len > b->position) __builtin_trap();
      uint8_t op = p[0], flags = p[2];
      if (op == 0x53 || op == 0x57 || op == 0x54) {
        bool download = op == 0x54;
        uint16_t c = GrGet16(p + (download ? 24 : 60));
        bool reference = op == 0x53 && (flags & 0x40);
        if (reference) {
          if (!sent.count({fontId, c, kind}) || len != 64) __builtin_trap();
        } else {
          size_t data = download ? 28 : 64;
          uint32_t count = GrGet32(p + (download ? 8 : 52));
          int32_t cx = GrGetI32(p + (download ? 12 : 44)), cy = GrGetI32(p + (download ? 16 : 48));
          size_t raw = size_t(cx + 7) / 8 * size_t(cy);
          if (len != data + ((count + 3) & ~3u)) __builtin_trap();
          for (size_t i = data + count; i < len; ++i)
            if (p[i]) __builtin_trap();
          std::vector<uint8_t> rows(raw);
          if (p[download ? 26 : 62] == 2) {
            if (!zelt::stream::decodeGlyphBits(p + data, count, rows.data(), raw)) __builtin_trap();
          } else {
            if (count != raw) __builtin_trap();
            std::memcpy(rows.data(), p + data, raw);
          }
          GLYPHBITS* gb = glyphs.get(fontId, c, 0, 0, 0, 0);
          if (std::memcmp(rows.data(), gb->aj, raw) != 0) __builtin_trap();
          if (op != 0x57) sent.insert({fontId, c, kind});
        }
      } else if (op == 0x55) {
        uint32_t n = GrGet16(p + 32);
        if (len != 36 + ((6 * n + 3) & ~3u) || n == 0) __builtin_trap();
      }
      p += len;
    }
  }
  GrFreeExtraBlocks(&pdev->stream);
  GrResetCommandBuffer(&pdev->stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GrPool* pool = GrPoolCreate();
  GrPdev* pdev = GrPendingDeviceCreate(pool);
  Glyphs glyphs;
  std::set<std::tuple<uint32_t, uint16_t, uint8_t>> sent;
  Reader in{data, size};
  for (int string = 0; string < 8 && in.left >= 12; ++string) {
    uint16_t count = in.u16() % 300;
    uint8_t font = in.u8() % 4, flags = in.u8(), fault = in.u8(), pageEnd = in.u8();
    LONG x = LONG(int32_t(in.u16() << 16 | in.u16())), y = LONG(int16_t(in.u16()));
    GrFontRecord rec{};
    rec.fontId = font;  // 0: a font that must not be cached
    rec.glyphIndexKind = (flags & 1) ? 3 : 2;
    rec.escapement = (flags & 2) ? 90 : 0;
    std::strcpy(rec.faceName, (flags & 4) ? "EUDC" : "Face");
    Source src;
    for (uint16_t i = 0; i < count && in.left >= 8; ++i) {
      uint16_t c = in.u16() % 64;
      uint8_t shape = in.u8();
      LONG cx = shape == 0 ? 0 : shape == 1 ? -3 : shape == 2 ? 0x40000000 : shape == 3 ? 65535 : 1 + shape % 40;
      LONG cy = shape == 2 ? 0x40000000 : shape == 3 ? 1 : 1 + (shape / 7) % 40;
      LONG ox = int8_t(in.u8()), oy = int8_t(in.u8());
      int16_t step = int16_t(in.u16());
      uint8_t missing = in.u8();
      x = LONG(int64_t(x) + step);
      GLYPHBITS* gb = glyphs.get(font, c, cx, cy, ox, oy);
      src.glyphs.push_back({{x, y}, c, (missing % 9 == 0) ? nullptr : gb});
    }
    auto clamp = [](int64_t v) { return LONG(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); };
    RECTL background{x, clamp(int64_t(y) - 40), clamp(int64_t(x) + 40), clamp(int64_t(y) + 10)};
    GrBitmapText text{{Source::fetch, &src, ULONG(src.glyphs.size())}, background,
                      {0, 0}, (flags & 8) != 0, (flags & 16) != 0};
    if (fault) zplat::faults::arm("alloc", fault % 16, 1);
    (void)GrEmitBitmapText(pdev, &text, &rec);
    zplat::faults::clear();
    checkPage(pdev, sent, font, rec.glyphIndexKind == 3 ? 3 : 2, glyphs);
    if (pageEnd & 1) {
      GrGlyphCacheClear(pdev);
      sent.clear();
    }
  }
  GrPoolDestroy(pool);
  return 0;
}
