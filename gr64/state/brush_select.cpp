// The driver's brush for a call: the device's solid brush for a solid
// colour, the pattern the engine realized through DrvRealizeBrush
// otherwise.
#include "pdev/gr_pdev.h"
#include "state/state_cache.h"

namespace {
constexpr ULONG kPatternColour = 0xFFFFFFFF;
}

GrRealizedBrush* GrGetRealizedBrush(GrPdev* pdev, SURFOBJ* surface, BRUSHOBJ* brush, POINTL* origin) {
  (void)surface;
  if (!brush) return nullptr;
  GrRealizedBrush* b;
  if (brush->iSolidColor == kPatternColour) {
    b = static_cast<GrRealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
    if (!b) return nullptr;
    b->originX = static_cast<SHORT>(origin ? origin->x & 0xFF : 0);
    b->originY = static_cast<SHORT>(origin ? origin->y & 0xFF : 0);
  } else {
    b = GrSolidBrush(pdev, brush->iSolidColor);
  }
  b->hostIcm = (brush->flColorType & BR_HOST_ICM) ? 1 : 0;
  return b;
}
