// Brushes realized for the printer: hatches and patterns become 32 x 32
// patterns, two-colour ones at 1 bit per pixel, the rest at 24 bits.
//
// Patterns are read through a checked view of the pattern surface (its own
// lDelta from pvScan0) and tiled from the pattern's top row whatever the
// surface's orientation; only the pixels the 32 x 32 tile needs are read,
// so a huge pattern costs no more than a small one.
#include <cstring>

#include "image/bitmap_view.h"
#include "image/brush_realize.h"
#include "image/temp_bitmap.h"
#include "pdev/gr_pdev.h"
#include "pdev/later_hooks.h"

namespace {

constexpr int kSide = 32;
constexpr uint32_t kMonoBytes = kSide * kSide / 8;    // 128
constexpr uint32_t kColourBytes = kSide * kSide * 3;  // 3,072
constexpr ULONG kHatchStyles = 6;                     // HS_DDI_MAX

// clang-format off
constexpr BYTE kHatch[kHatchStyles][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // HS_HORIZONTAL
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // HS_DIAGCROSS
};
// clang-format on

GrRealizedBrush* Allocate(BRUSHOBJ* pbo, WORD kind, WORD bits, DWORD fg, DWORD bg) {
  const ULONG size = static_cast<ULONG>(kGrBrushBitsOffset) + (kind == kGrBrushMono ? kMonoBytes : kColourBytes);
  auto* b = static_cast<GrRealizedBrush*>(BRUSHOBJ_pvAllocRbrush(pbo, size));
  if (!b) return nullptr;
  std::memset(b, 0, size);
  b->kind = kind;
  b->bitsPerPixel = bits;
  b->patternSide = kSide;
  b->foregroundColour = fg;
  b->backgroundColour = bg;
  return b;
}

BYTE* BitsOf(GrRealizedBrush* b) { return reinterpret_cast<BYTE*>(b) + kGrBrushBitsOffset; }

void SetBit(BYTE* bits, int x, int y) { bits[y * 4 + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8)); }

// The engine colour (blue low) of a pattern pixel value.
ULONG ColourOf(const GrBitmapView& v, ULONG value, XLATEOBJ* xlate) {
  switch (v.bitsPerPixel) {
    case 1:
    case 4:
    case 8: {
      if (xlate) return GrXlateEntry(xlate, value);
      // No translation: the device's own levels, a grey ramp.
      const ULONG levels = (1u << v.bitsPerPixel) - 1;
      const ULONG g = value * 255 / levels;
      return g | g << 8 | g << 16;
    }
    case 16: {
      // 5-5-5: c x 255 / 31 keeps full intensity white.
      const ULONG r = (value >> 10) & 0x1F, g = (value >> 5) & 0x1F, b = value & 0x1F;
      return (b * 255 / 31) | (g * 255 / 31) << 8 | (r * 255 / 31) << 16;
    }
    default: return value & 0xFFFFFF;  // 24 and 32 bits: blue, green, red bytes
  }
}

void PutBgr(BYTE* p, ULONG c) {
  p[0] = static_cast<BYTE>(c);
  p[1] = static_cast<BYTE>(c >> 8);
  p[2] = static_cast<BYTE>(c >> 16);
}

// Two-colour 1-bit patterns: an 8 x 8 pattern doubled into 16 x 16 and
// repeated, any other size repeated as it is; bit 1 where the pixel is 0.
void MonoFromOneBit(const GrBitmapView& v, BYTE* bits) {
  const bool eight = v.width == 8 && v.height == 8;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int64_t sx = eight ? (x % 16) / 2 : x % v.width;
      const int64_t sy = eight ? (y % 16) / 2 : y % v.height;
      if (GrReadPixel(v, sx, sy) == 0) SetBit(bits, x, y);
    }
}

// A tile of any pattern of the view, each pixel through ColourOf.
void ColourTile(const GrBitmapView& v, XLATEOBJ* xlate, BYTE* bits) {
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      PutBgr(bits + (y * kSide + x) * 3, ColourOf(v, GrReadPixel(v, x % v.width, y % v.height), xlate));
}

}  // namespace

int GrPatternTwoColours(const GrBitmapView& v, ULONG* first, ULONG* second) {
  if (v.bitsPerPixel != 24 || v.width < 8 || v.height < 8) return 0;
  const ULONG a = GrReadPixel(v, 0, 0);
  ULONG b = a;
  bool haveB = false;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const ULONG c = GrReadPixel(v, x, y);
      if (c == a) continue;
      if (!haveB) {
        b = c;
        haveB = true;
      } else if (c != b) {
        return 0;
      }
    }
  *first = a;
  *second = haveB ? b : 0;
  return 1;
}

int GrStretchPatternTo32(GrPdev* pdev, SURFOBJ* pattern, const GrBitmapView& v, XLATEOBJ* xlate, BYTE* bits) {
  const int side = v.width <= 2 ? 4 : v.width <= 4 ? 8 : v.width <= 10 ? 16 : 32;
  GrTempBitmap tile;
  if (!GrCreateTempBitmap(pdev, side, side, BMF_24BPP, &tile)) return 0;
  RECTL dest{0, 0, side, side};
  RECTL src{0, 0, static_cast<LONG>(v.width), static_cast<LONG>(v.height)};
  int ok = EngStretchBlt(tile.so, pattern, nullptr, nullptr, v.bitsPerPixel == 8 ? xlate : nullptr, nullptr, nullptr,
                         &dest, &src, nullptr, COLORONCOLOR)
               ? 1
               : 0;
  GrBitmapView t;
  if (ok && GrViewBitmap(tile.so, &t)) {
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) PutBgr(bits + (y * kSide + x) * 3, GrReadPixel(t, x % side, y % side));
  } else {
    ok = 0;
  }
  GrDeleteTempBitmap(&tile);
  return ok;
}

BOOL WINAPI DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                            XLATEOBJ* pxlo, ULONG iHatch) {
  (void)psoMask;
  GrPdev* pdev = GrCheckPdev(GrPdevOfSurface(psoTarget));
  if (!pdev || !pbo) return FALSE;
  const bool twoEntries = GrXlateHasTable(pxlo, 2);
  GrRealizedBrush* b = nullptr;
  if (iHatch < kHatchStyles) {
    // A hatch without a translation of two entries is black on white.
    b = Allocate(pbo, kGrBrushMono, 1, twoEntries ? GrXlateEntry(pxlo, 1) : 0x000000,
                 twoEntries ? GrXlateEntry(pxlo, 0) : 0xFFFFFF);
    if (!b) return FALSE;
    BYTE* bits = BitsOf(b);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        if (kHatch[iHatch][y / 4] & (0x80 >> (x / 4))) SetBit(bits, x, y);
    pbo->pvRbrush = b;
    return TRUE;
  }
  GrBitmapView v;
  if (!psoPattern || !GrViewBitmap(psoPattern, &v)) return FALSE;
  ULONG first = 0, second = 0;
  if (v.bitsPerPixel == 1) {
    b = Allocate(pbo, kGrBrushMono, 1, twoEntries ? GrXlateEntry(pxlo, 0) : 0x000000,
                 twoEntries ? GrXlateEntry(pxlo, 1) : 0xFFFFFF);
    if (!b) return FALSE;
    MonoFromOneBit(v, BitsOf(b));
  } else if (v.bitsPerPixel == 24 && v.width == 8 && v.height == 8 && GrPatternTwoColours(v, &first, &second)) {
    b = Allocate(pbo, kGrBrushMono, 1, first, second);
    if (!b) return FALSE;
    BYTE* bits = BitsOf(b);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        if (GrReadPixel(v, (x % 16) / 2, (y % 16) / 2) == first) SetBit(bits, x, y);
  } else {
    b = Allocate(pbo, kGrBrushColour, 24, 0x000000, 0xFFFFFF);
    if (!b) return FALSE;
    BYTE* bits = BitsOf(b);
    const bool eight = v.width == 8 && v.height == 8;
    const bool stretch = (v.bitsPerPixel == 8 || v.bitsPerPixel == 24) && !eight;
    if (!stretch || !GrStretchPatternTo32(pdev, psoPattern, v, pxlo, bits)) ColourTile(v, pxlo, bits);
  }
  pbo->pvRbrush = b;
  return TRUE;
}
