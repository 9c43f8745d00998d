// The device's answers to the engine: GDIINFO and DEVINFO.
#include <algorithm>
#include <cstring>

#include "pdev/gr_pdev.h"

namespace {

// Searched in this order.
constexpr GrCharsetCodePage kCharsetCodePages[14] = {
    {0, 1252},   {128, 932},  {129, 949},  {130, 1361}, {134, 936},  {136, 950},  {177, 1255},
    {178, 1256}, {161, 1253}, {162, 1254}, {186, 1257}, {238, 1250}, {204, 1251}, {222, 874},
};

// Dither cell size per halftone pattern size (both directions).
constexpr USHORT kDitherCells[16] = {2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14, 16, 16};

// Shared by GrFillGdiInfo and GrFillDevInfo so that the pixel depth, halftone format, dither
// format and palette agree on when the surface is one bit deep.
bool RasterMonochrome(const GrPdev* pdev) {
  return pdev->rasterMode && pdev->colourProcess == 1 && pdev->colour == 1;
}

// COLORINFO holds its values in ten-thousandths, so 12500 is a gamma of 1.25.
const COLORINFO kColorInfo = {
    {6380, 3350, 0},  {2345, 6075, 0}, {1410, 932, 0},  {2000, 2450, 0}, {5210, 2100, 0}, {4750, 5100, 0},
    {3127, 3290, 0},  12500,           12500,           12500,           585,             120,
    0,                0,               0,               10000,
};

}  // namespace

// Works from the coarser of the two resolutions: 1200 by 600 counts as 600 and gives 7, or 5 with
// `smaller`. Resolutions from 180 to 399 fall through to 5. The result is an index of a pattern
// size, not a width in pixels.
ULONG GrGetHalftoneSize(ULONG xdpi, ULONG ydpi, int smaller) {
  const ULONG r = std::min(xdpi, ydpi);
  ULONG size;
  if (r >= 2400) size = 15;
  else if (r >= 1800) size = 13;
  else if (r >= 1200) size = 11;
  else if (r >= 900) size = 9;
  else if (r >= 400) size = 7;
  else if (r < 180) size = 3;
  else size = 5;
  return smaller ? size - 2 : size;
}

// Direction 1 searches by charset and 2 by code page; another direction finds nothing. `out` is
// written only on a match, so a caller's preset value survives a miss.
int GrLookupCharsetCodePage(UINT value, GrCharsetCodePage* out, int direction) {
  for (const GrCharsetCodePage& row : kCharsetCodePages) {
    if ((direction == 1 && row.charset == value) || (direction == 2 && row.codePage == value)) {
      if (out) *out = row;
      return 1;
    }
  }
  return 0;
}

UINT GrGetAnsiCodePage(void) {
  // Starts at 0, a code page the table does not hold, so an unset answer ends as a failed lookup.
  USHORT ansi = 0;
  EngGetCurrentCodePage(nullptr, &ansi);
  return ansi;
}

// Builds the structure locally, then copies as much as the caller's buffer holds to `out` and the
// whole of it to `built`; either may be null. It also records the surface size in the device.
int GrFillGdiInfo(GrPdev* pdev, ULONG size, GDIINFO* out, GDIINFO* built) {
  GDIINFO gi;
  std::memset(&gi, 0, sizeof gi);
  const ULONG dpi = pdev->resolution;
  gi.ulVersion = 0x500;
  gi.ulTechnology = DT_RASPRINTER;
  // The source is in tenths of a millimetre: 2100 becomes 210 here and -210000 in the other
  // branch. Whole millimetres drop the remainder, so 2099 gives 209.
  if (pdev->printArea == 2) {
    gi.ulHorzSize = static_cast<ULONG>(pdev->printableTenthMm.cx / 10);
    gi.ulVertSize = static_cast<ULONG>(pdev->printableTenthMm.cy / 10);
  } else {  // micrometres, as a negative number
    gi.ulHorzSize = static_cast<ULONG>(static_cast<LONG>(int64_t{pdev->printableTenthMm.cx} * -100));
    gi.ulVertSize = static_cast<ULONG>(static_cast<LONG>(int64_t{pdev->printableTenthMm.cy} * -100));
  }
  gi.ulHorzRes = static_cast<ULONG>(pdev->printableSize.cx);
  gi.ulVertRes = static_cast<ULONG>(pdev->printableSize.cy);
  pdev->surfaceWidth = pdev->printableSize.cx;
  pdev->surfaceHeight = pdev->printableSize.cy;
  if (pdev->rasterMode) {
    if (RasterMonochrome(pdev)) {
      gi.cBitsPixel = 1, gi.cPlanes = 1, gi.ulNumColors = 2, gi.ulNumPalReg = 2;
    } else {
      gi.cBitsPixel = 8, gi.cPlanes = 3, gi.ulNumColors = 0xFFFFFF, gi.ulNumPalReg = 0xFFFFFF;
    }
  } else if (pdev->colourProcess == 1) {
    gi.cBitsPixel = 1, gi.cPlanes = 1;
    gi.ulNumColors = gi.ulNumPalReg = pdev->colour == 2 ? 8 : 2;
    // Only the palette count is raised; ulNumColors stays at 8.
    if (pdev->colour == 2) gi.ulNumPalReg = 20;
  } else {
    // Both layouts come to 24 bits a pixel, either in one plane or as three planes of 8.
    gi.cBitsPixel = pdev->colourProcess == 2 ? 24 : 8;
    gi.cPlanes = pdev->colourProcess == 2 ? 1 : 3;
    gi.ulNumColors = gi.ulNumPalReg = 0xFFFFFF;
  }
  gi.flRaster = 0;
  gi.ulLogPixelsX = gi.ulLogPixelsY = dpi;
  gi.ulAspectX = gi.ulAspectY = dpi;
  // The diagonal is the resolution times the square root of 2 in integers: 600 gives 848.
  gi.ulAspectXY = dpi * 1414 / 1000;
  gi.flTextCaps = 0x581F;
  gi.xStyleStep = gi.yStyleStep = 1;
  gi.denStyleStep = static_cast<LONG>(dpi / 25);
  gi.ptlPhysOffset = pdev->printableOrigin;
  gi.szlPhysSize = pdev->physicalSize;
  gi.ciDevice = kColorInfo;
  gi.ulDevicePelsDPI = 0;
  gi.ulPrimaryOrder = PRIMARY_ORDER_CBA;
  gi.ulHTPatternSize = GrGetHalftoneSize(dpi, dpi, 0);
  if (gi.ulHTPatternSize > 15) gi.ulHTPatternSize = 5;
  gi.flHTFlags = HT_FLAG_HAS_BLACK_DYE;
  // A vector device needs monoVectorSurface as well, so it can report one bit per pixel above and
  // still ask for 24-bit halftone output.
  const bool oneBit = pdev->rasterMode ? RasterMonochrome(pdev)
                                       : pdev->monoVectorSurface && pdev->colourProcess == 1 && pdev->colour == 1;
  gi.ulHTOutputFormat = oneBit ? HT_FORMAT_1BPP : HT_FORMAT_24BPP;
  if (out) std::memcpy(out, &gi, std::min<size_t>(size, sizeof gi));
  if (built) *built = gi;
  return 1;
}

// Replaces the device's default palette on each call. It returns 0 when the new palette cannot be
// made, and the old one is already gone by then.
int GrFillDevInfo(GrPdev* pdev, ULONG patternSize, ULONG size, DEVINFO* out) {
  DEVINFO di;
  std::memset(&di, 0, sizeof di);
  di.flGraphicsCaps = pdev->rasterMode ? (GCAPS_MONO_DITHER | GCAPS_COLOR_DITHER | GCAPS_HALFTONE)
                                       : (GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL |
                                          GCAPS_WINDINGFILL | GCAPS_HALFTONE);
  if (!pdev->emfSpool || pdev->forceRawFilter) di.flGraphicsCaps |= GCAPS_DONTJOURNAL;
  if (pdev->colour == 2 && pdev->colourMatching == 1 && pdev->icmMethod == 1) di.flGraphicsCaps |= GCAPS_ICM;

  LOGFONTW& lf = di.lfDefaultFont;
  if (!pdev->rasterMode && pdev->language == 0 && pdev->hiddenFunc4) {
    const LONG dpi = pdev->resolution;
    // At 600 dpi this is 6300 / 72 = 87 pixels, and the width is half of that, 43.
    lf.lfHeight = (dpi * 10 + dpi / 2) / 72;  // 10 points
    lf.lfWidth = lf.lfHeight / 2;
    lf.lfWeight = 400;
    lf.lfCharSet = 128;
    lf.lfOutPrecision = 1;
    lf.lfClipPrecision = 2;
    lf.lfPitchAndFamily = 0x11;
    lf.lfFaceName[0] = 0x660E;  // the Mincho face
    lf.lfFaceName[1] = 0x671D;
  }
  // Copied before the default font's charset is set below, so the variable and fixed fonts share
  // its face and size but keep charset 0.
  di.lfAnsiVarFont = lf;
  di.lfAnsiVarFont.lfCharSet = 0;
  di.lfAnsiFixFont = di.lfAnsiVarFont;
  GrCharsetCodePage pair{0, 0};
  // Overrides any charset set above: code page 932 gives 128, and one outside the table gives 0.
  lf.lfCharSet = GrLookupCharsetCodePage(GrGetAnsiCodePage(), &pair, 2) ? pair.charset : 0;

  if (pdev->defaultPalette) EngDeletePalette(pdev->defaultPalette);
  // Cleared at once so that an early return leaves no deleted handle for the next call to delete
  // again.
  pdev->defaultPalette = nullptr;
  HPALETTE palette;
  if (RasterMonochrome(pdev)) {
    // Keeps the index inside the 16-entry table: 7 gives an 8 by 8 cell, and 16 or more gives 16
    // by 16.
    const ULONG cell = patternSize < 16 ? patternSize : 15;
    di.cxDither = kDitherCells[cell];
    di.cyDither = kDitherCells[cell];
    di.iDitherFormat = BMF_1BPP;
    di.flGraphicsCaps |= GCAPS_FORCEDITHER;
    auto* entries = static_cast<ULONG*>(GrPoolAlloc(pdev->pool, 2 * sizeof(ULONG)));
    if (!entries) return 0;
    entries[0] = 0x000000;
    entries[1] = 0xFFFFFF;
    palette = EngCreatePalette(PAL_INDEXED, 2, entries, 0, 0, 0);
    GrPoolFree(pdev->pool, entries);
  } else {
    di.iDitherFormat = BMF_24BPP;
    palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  }
  if (!palette) return 0;
  di.cFonts = 0;
  di.flGraphicsCaps2 = 0;
  di.hpalDefault = palette;
  // The device keeps the handle it reports, and the next call deletes it.
  pdev->defaultPalette = palette;
  if (out) std::memcpy(out, &di, std::min<size_t>(size, sizeof di));
  return 1;
}
