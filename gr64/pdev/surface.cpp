// The drawing surface and, in raster mode, the banding loop.
#include <cstring>

#include "image/band_image.h"
#include "image/scanline.h"
#include "page/page_control.h"
#include "pdev/gr_pdev.h"

namespace {

// About 300 KB of 1-bit rows per band; the 24-bit band keeps the row count.
constexpr int64_t kBandBytes = 307200;
constexpr BYTE kRopSrcCopy = 0xCC;

bool OneBitSurface(const GrPdev* pdev) {
  const bool mono = pdev->colourProcess == 1 && pdev->colour == 1;
  return pdev->rasterMode ? mono : mono && pdev->monoVectorSurface;
}

void FillWhite(SURFOBJ* so) {
  if (so->pvBits && so->cjBits) std::memset(so->pvBits, 0xFF, so->cjBits);
}

}  // namespace

int32_t GrBandHeight(int32_t width, int32_t height) {
  const int64_t rowBytes = (int64_t{width} + 31) / 32 * 4;
  int64_t rows = kBandBytes / rowBytes / 32 * 32 + 32;
  if (rows > height) rows = height;
  return static_cast<int32_t>(rows);
}

HSURF WINAPI DrvEnableSurface(DHPDEV dhpdev) {
  GrPdev* pdev = GrCheckPdev(dhpdev);
  if (!pdev) return nullptr;
  const int32_t w = pdev->surfaceWidth;
  const int32_t h = pdev->surfaceHeight;
  // A size of 0 or below would make no surface the engine could draw on.
  if (w <= 0 || h <= 0) return nullptr;
  const ULONG format = OneBitSurface(pdev) ? BMF_1BPP : BMF_24BPP;
  HSURF surface;
  FLONG hooks;
  if (pdev->rasterMode) {
    const int32_t bandHeight = GrBandHeight(w, h);
    const int64_t stride = GrGetScanlineBytes(w, format);
    if (stride > 0x7FFFFFFF) return nullptr;
    surface = reinterpret_cast<HSURF>(
        EngCreateBitmap(SIZEL{w, bandHeight}, static_cast<LONG>(stride), format, BMF_TOPDOWN, nullptr));
    if (!surface) return nullptr;
    if (!EngMarkBandingSurface(surface)) {
      EngDeleteSurface(surface);
      return nullptr;
    }
    hooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT;
  } else {
    surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), SIZEL{w, h}, format);
    if (!surface) return nullptr;
    hooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
            HOOK_STROKEANDFILLPATH | HOOK_COPYBITS | HOOK_STRETCHBLTROP;
    if (pdev->noStretchBltRop) hooks &= ~static_cast<FLONG>(HOOK_STRETCHBLTROP);
  }
  pdev->surface = surface;
  if (!EngAssociateSurface(surface, pdev->engineDevice, hooks)) {
    EngDeleteSurface(surface);
    pdev->surface = nullptr;
    return nullptr;
  }
  return surface;
}

void WINAPI DrvDisableSurface(DHPDEV dhpdev) {
  auto* pdev = reinterpret_cast<GrPdev*>(dhpdev);
  if (!GrIsValidPdev(pdev)) return;
  if (pdev->surface) EngDeleteSurface(pdev->surface);
  pdev->surface = nullptr;
}

BOOL WINAPI DrvStartBanding(SURFOBJ* pso, POINTL* pptl) {
  GrPdev* pdev = GrCheckPdev(GrPdevOfSurface(pso));
  if (!pdev || !pptl) {
    if (pdev) EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pdev->emfSpool && !pdev->pageStarted) {
    if (!DrvStartPage(pso)) return FALSE;
    pdev->pageStarted = 0;
  }
  *pptl = POINTL{0, 0};
  pdev->bandOrigin = POINT{0, 0};
  pdev->bandCount = 0;
  if (GrUpdateClip(pdev, nullptr) == -1) return FALSE;
  if (!GrSetRop(pdev, kRopSrcCopy)) return FALSE;
  FillWhite(pso);
  return TRUE;
}

BOOL WINAPI DrvNextBand(SURFOBJ* pso, POINTL* pptl) {
  GrPdev* pdev = GrCheckPdev(GrPdevOfSurface(pso));
  if (!pdev || !pptl) {
    if (pdev) EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ++pdev->bandCount;
  const POINT at = pdev->bandOrigin;
  const RECTL band{at.x, at.y, at.x + pso->sizlBitmap.cx, at.y + pso->sizlBitmap.cy};
  POINT next;
  // A page whose height is a whole number of bands gets one more, white,
  // band below it: kept, since printers take the page from its records.
  if (int64_t{pdev->surfaceHeight} < int64_t{at.y} + pso->sizlBitmap.cy)
    next = POINT{-1, -1};
  else
    next = POINT{at.x, at.y + pso->sizlBitmap.cy};
  // A band that could not be sent would leave a blank stripe on a page that
  // still reports success.
  const POINTL origin{0, 0};
  if (!GrCopyBitsCore(pdev, nullptr, pso, &origin, &band)) return FALSE;
  FillWhite(pso);
  pdev->bandOrigin = next;
  *pptl = next;
  if (next.x == -1) return DrvSendPage(pso);
  return TRUE;
}
