// The simulator's drawing calls: the driver's hook when the surface asked
// for it, else the engine, as GDI chooses for a device surface.
#include "gdi_internal.h"
#include "zplat/gdi_host.h"
#include "zplat/winddi.h"

namespace zplat::gdi {

namespace {

void bind(BRUSHOBJ* pbo, SURFOBJ* target) {
  if (pbo) setBrushTarget(pbo, target);
}

}  // namespace

BOOL drawBitBlt(const DrawHooks* hooks, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                ROP4 rop4) {
  bind(pbo, psoTrg);
  if (hooks && hooks->bitBlt)
    return hooks->bitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL drawStretchBlt(const DrawHooks* hooks, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                    XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                    POINTL* pptlMask, ULONG iMode) {
  if (hooks && hooks->stretchBlt)
    return hooks->stretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                             iMode);
  return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
}

BOOL drawStretchBltROP(const DrawHooks* hooks, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                       XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                       POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  bind(pbo, psoDest);
  if (hooks && hooks->stretchBltRop)
    return hooks->stretchBltRop(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                                iMode, pbo, rop4);
  return EngStretchBltROP(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode,
                          pbo, rop4);
}

BOOL drawCopyBits(const DrawHooks* hooks, SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                  RECTL* prclDest, POINTL* pptlSrc) {
  if (hooks && hooks->copyBits) return hooks->copyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
  return EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
}

BOOL drawFillPath(const DrawHooks* hooks, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                  POINTL* pptlBrushOrg, MIX mix, FLONG flOptions) {
  bind(pbo, pso);
  if (hooks && hooks->fillPath) return hooks->fillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
  return EngFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
}

BOOL drawStrokePath(const DrawHooks* hooks, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                    POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  bind(pbo, pso);
  if (hooks && hooks->strokePath) return hooks->strokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
  return EngStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
}

BOOL drawStrokeAndFillPath(const DrawHooks* hooks, SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                           BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg,
                           MIX mixFill, FLONG flOptions) {
  bind(pboStroke, pso);
  bind(pboFill, pso);
  if (hooks && hooks->strokeAndFillPath)
    return hooks->strokeAndFillPath(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill,
                                    flOptions);
  return EngStrokeAndFillPath(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions);
}

}  // namespace zplat::gdi
