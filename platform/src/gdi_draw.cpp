// The simulator's drawing calls: the driver's hook when the surface asked
// for it, else the engine, as GDI chooses for a device surface.
#include "gdi_internal.h"
#include "zplat/gdi_host.h"
#include "zplat/winddi.h"
#include "zplat/winddi_font.h"

namespace zplat::gdi {

namespace {

// Sends each drawing call to the driver's hook when both the hook table and that entry are set,
// and otherwise to the Eng function of the same purpose with the same arguments. Calls that carry
// a brush first tie it to the target surface, so the hook and the engine both see a brush bound to
// the surface being drawn on. Text takes a longer path: drawText opens a face, builds a font
// object and a string object from the TextCall, draws, and destroys both again. movedText makes a
// shifted copy of such a call for drawing at another position.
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
  // This call carries no brush, so there is nothing to bind before the choice.
  if (hooks && hooks->stretchBlt)
    return hooks->stretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                             iMode);
  return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
}

BOOL drawStretchBltROP(const DrawHooks* hooks, SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                       XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                       POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  // The raster operation may use the brush, which is bound to the destination, since that is where
  // its colours end up.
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
  // Stroke and fill may use different brushes, and either may be null; if both are the same
  // object, the second call just sets the same target again.
  bind(pboStroke, pso);
  bind(pboFill, pso);
  if (hooks && hooks->strokeAndFillPath)
    return hooks->strokeAndFillPath(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill,
                                    flOptions);
  return EngStrokeAndFillPath(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions);
}

namespace {

// Adds in 64 bits and clamps to the LONG range, so a coordinate near the limit sticks there
// instead of wrapping: 2147483640 moved by 10 gives 2147483647.
LONG moved(LONG v, LONG d) {
  const int64_t r = int64_t(v) + d;
  return LONG(r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : r);
}

RECTL movedRect(const RECTL& r, LONG dx, LONG dy) {
  return RECTL{moved(r.left, dx), moved(r.top, dy), moved(r.right, dx), moved(r.bottom, dy)};
}

}  // namespace

TextCall movedText(const TextCall& call, LONG dx, LONG dy) {
  TextCall m = call;
  m.string.origin = POINTL{moved(call.string.origin.x, dx), moved(call.string.origin.y, dy)};
  // Equal edges mean that there is no opaque rectangle, the same test drawText makes, so such a
  // value is carried over as it stands.
  if (call.opaque.left != call.opaque.right && call.opaque.top != call.opaque.bottom)
    m.opaque = movedRect(call.opaque, dx, dy);
  // These are the caller's rectangles alone; the closing empty one is added later by drawText, so
  // it is never shifted.
  for (RECTL& r : m.extra) r = movedRect(r, dx, dy);
  return m;
}

// Returns FALSE with a message in error, if given, when no face or object can be made; a drawing
// call that fails returns its own result and leaves error alone.
BOOL drawText(const DrawHooks* hooks, SURFOBJ* pso, const TextCall& call, CLIPOBJ* pco, BRUSHOBJ* fore,
              BRUSHOBJ* opaque, MIX mix, std::string* error) {
  std::string why;
  std::shared_ptr<font::Face> face =
      call.font ? font::logicalFontFace(*call.font) : font::openFace(call.fontFile, &why);
  if (!face) {
    // The reason is filled in only by openFace; when a logical font was asked for, it is empty and
    // the general message is used.
    if (error) *error = why.empty() ? "no provider reads " + call.fontFile : why;
    return FALSE;
  }
  font::FontSpec spec;
  spec.face = face;
  spec.font = call.font;
  // The em size is divided by this face's own units, so the same emPixels gives the same em height
  // whether a face has 1000 or 2048 units.
  spec.xform = font::scaledXform(call.emPixels, face->info().unitsPerEm, call.escapement, call.mirror);
  spec.simulations = call.simulations;
  spec.raster = call.raster;
  spec.familyName = call.familyName;
  spec.faceName = call.faceName;
  spec.fsType = call.fsType;
  spec.iUniq = call.iUniq;
  FONTOBJ* pfo = font::createFontObject(spec);
  STROBJ* pstro = pfo ? font::createStringObject(pfo, call.string) : nullptr;
  // Without a font object no string object is tried, so this one test catches both failures.
  if (!pstro) {
    if (error) *error = "the font or string object cannot be made";
    font::destroyFontObject(pfo);
    return FALSE;
  }
  // The extra rectangles end with an empty one.
  std::vector<RECTL> extra = call.extra;
  // The callee gets a pointer without a count and finds the end by this entry; with no rectangles
  // at all it gets null instead.
  if (!extra.empty()) extra.push_back(RECTL{0, 0, 0, 0});
  RECTL opaqueRect = call.opaque;
  // The background needs both a brush and a rectangle with some area; if either is lacking, both
  // are passed as null, so the callee never sees one without the other.
  const bool withOpaque = opaque && opaqueRect.left != opaqueRect.right && opaqueRect.top != opaqueRect.bottom;
  bind(fore, pso);
  if (withOpaque) bind(opaque, pso);
  RECTL* prclExtra = extra.empty() ? nullptr : extra.data();
  RECTL* prclOpaque = withOpaque ? &opaqueRect : nullptr;
  BRUSHOBJ* pboOpaque = withOpaque ? opaque : nullptr;
  const BOOL r = hooks && hooks->textOut
                     ? hooks->textOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, fore, pboOpaque, nullptr, mix)
                     : EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, fore, pboOpaque, nullptr, mix);
  // The string object was made from the font object, so it goes first; the result is kept in r
  // until both are gone.
  font::destroyStringObject(pstro);
  font::destroyFontObject(pfo);
  return r;
}

}  // namespace zplat::gdi
