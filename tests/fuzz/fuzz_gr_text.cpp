// The text hook in bitmap mode on a vector device, with the synthetic font:
// strings of any characters (surrogates, private use, glyph indexes, the
// missing glyph), fixed and proportional placement, reversed and vertical
// runs, batches of the enumeration, escapement, mirror, fonts that must not
// be cached, "EUDC" faces, positions near the ends of the 32-bit range,
// allocation failures and page ends between calls. What the printer relies
// on must hold: every cache reference (0x53 with 0x40) names a character
// whose bitmap went out earlier on the page under the same font record, and
// every record is whole, with zero padding.
//
// Input: per call a 10-byte head (flags, font, size, fault, length, x, y),
// then the characters, one byte each (mapped onto a small alphabet with a
// few special units).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "draw_kit.h"
#include "page/device_caches.h"
#include "zplat/font_host.h"
#include "zplat/gdi_host.h"
#include "zplat/host.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t left;
  uint8_t u8() {
    if (!left) return 0;
    --left;
    return *p++;
  }
};

constexpr char16_t kSpecial[] = {0xD800, 0xDC00, 0xE000, 0xF8FF, 0x0000, 0xFFFF, 0x20, 0x3000};

char16_t unitOf(uint8_t b, bool indexes) {
  if (indexes) return b == 0xFF ? 0xFFFF : char16_t(b % 64);
  if (b >= 0xF8) return kSpecial[b - 0xF8];
  return char16_t(u'!' + b % 90);
}

size_t lengthOf(const uint8_t* p) {
  switch (p[0]) {
    case 0x30: return p[1];
    case 0x31: case 0x32: case 0x34: case 0x35: case 0x37: return 4;
    case 0x33: case 0x36: return 8;
    case 0x40: return size_t(GrGet16(p + 4)) + 8;
    case 0x50: case 0x56: return GrGet16(p + 14);
    default: return GrGet32(p + 4);
  }
}

// Walks one page's records; `sent` holds (font record, character, index
// flag) of every bitmap the page has carried so far.
void checkRecords(const std::vector<uint8_t>& s, std::string* font,
                  std::set<std::tuple<std::string, uint16_t, uint8_t>>* sent) {
  for (size_t at = 0; at < s.size();) {
    const uint8_t* p = &s[at];
    const size_t len = lengthOf(p);
    if (len < 4 || len % 4 || at + len > s.size()) __builtin_trap();
    const uint8_t op = p[0], flags = p[2];
    if (op == 0x50 || op == 0x56) {
      *font = std::string(reinterpret_cast<const char*>(p), len);
    } else if (op == 0x53 || op == 0x54 || op == 0x57) {
      const bool download = op == 0x54;
      const uint16_t c = GrGet16(p + (download ? 24 : 60));
      const uint8_t kind = flags & 0x0C;
      if (op == 0x53 && (flags & 0x40)) {
        if (len != 64 || !sent->count({*font, c, kind})) __builtin_trap();
      } else {
        const size_t head = download ? 28 : 64;
        const uint32_t count = GrGet32(p + (download ? 8 : 52));
        if (len != head + ((uint64_t(count) + 3) & ~uint64_t(3))) __builtin_trap();
        for (size_t i = head + count; i < len; ++i)
          if (p[i]) __builtin_trap();
        if (op != 0x57) sent->insert({*font, c, kind});
      }
    } else if (op == 0x55) {
      const uint32_t n = GrGet16(p + 32);
      if (len != 36 + ((6 * n + 3) & ~3u)) __builtin_trap();
    }
    at += len;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zelt::test::DrawDevice dev(SIZEL{2000, 2000});
  dev.pdev->textAsBitmaps = 1;
  dev.pdev->osVersion.dwMajorVersion = 6;
  zplat::gdi::DrawHooks hooks = dev.hooks();
  hooks.textOut = DrvTextOut;
  auto fore = zplat::gdi::solidBrush(0);
  auto back = zplat::gdi::solidBrush(0xFFFFFF);
  std::string font;
  std::set<std::tuple<std::string, uint16_t, uint8_t>> sent;
  Reader in{data, size};
  for (int call = 0; call < 6 && in.left >= 10; ++call) {
    const uint8_t flags = in.u8(), fontByte = in.u8(), sizeByte = in.u8(), fault = in.u8(), length = in.u8();
    const uint8_t xb = in.u8(), yb = in.u8(), extra = in.u8(), batch = in.u8(), place = in.u8();
    zplat::gdi::TextCall c;
    c.emPixels = 4 + sizeByte % 60;
    c.escapement = (flags & 0x03) == 1 ? 90 : (flags & 0x03) == 2 ? 30 : 0;
    c.mirror = flags & 0x04;
    c.string.vertical = flags & 0x08;
    c.string.reversed = flags & 0x10;
    c.string.glyphIndexes = flags & 0x20;
    c.simulations = (flags & 0x40) ? FO_SIM_BOLD : 0;
    if (flags & 0x80) c.faceName = u"EUDC";
    c.fsType = (fontByte & 0x10) ? 4 : 0;
    // One identity per realization (size, turn, mirror, simulation, names,
    // embedding), as the engine gives; 0 must not be cached.
    c.iUniq = fontByte % 4 == 0 ? 0
                                : 1 + ((sizeByte % 60) | (flags & 0x07) << 6 | (flags & 0xC0) << 3 |
                                       (fontByte & 0x13) << 11);
    dev.pdev->localFontGlyphs = (fontByte & 0x20) ? 1 : 0;
    dev.pdev->textAsBitmaps = (fontByte & 0x40) ? 0 : 1;
    // Positions near the ends of the range as well as on the page.
    static const LONG kFar[] = {0, 100, 1900, -50, INT32_MAX - 100, INT32_MIN + 100, 40000, -40000};
    c.string.origin = {LONG(kFar[xb % 8] + (xb >> 3)), LONG(kFar[yb % 8] + (yb >> 3))};
    c.string.fixedAdvance = (place & 3) == 1 ? LONG(place >> 2) : (place & 3) == 2 ? 70000 : 0;
    c.string.positionsInStrobj = (batch & 0x80) == 0;
    c.string.batch = batch & 0x0F;
    c.string.failBatch = (batch & 0x70) == 0x70 ? 2 : 0;
    c.string.withText = (extra & 0x80) == 0 || (extra & 0x40);
    if (extra & 1) c.opaque = {c.string.origin.x, c.string.origin.y, c.string.origin.x + 20, c.string.origin.y + 5};
    if (extra & 2) c.extra = {{0, 0, 10, 1}};
    for (uint8_t i = 0; i < length && in.left; ++i) c.string.text.push_back(unitOf(in.u8(), c.string.glyphIndexes));
    if (fault) zplat::faults::arm("alloc", fault % 32, 1);
    (void)zplat::gdi::drawText(&hooks, dev.surface, c, nullptr, fore.get(), back.get(),
                               MIX(R2_NOP << 8 | R2_COPYPEN));
    zplat::faults::clear();
    if (dev.pdev->stateFlags & kGrOutputFailed) break;
    checkRecords(dev.records(), &font, &sent);
    if (flags & 0x40 && extra & 0x20) {
      // A page end: the printer forgets the page's glyphs and fonts.
      GrClearGlyphCache(dev.pdev);
      GrInvalidateStateCaches(dev.pdev);
      sent.clear();
      font.clear();
    }
  }
  return 0;
}
