// The driver function table DrvEnableDriver returns, in its fixed order.
#include "page/page_control.h"
#include "pdev/gr_pdev.h"
#include "pdev/later_hooks.h"

// Builds the list of hooks handed to the engine, each row pairing an index constant with the
// function of the same name, so an index cannot be matched with another hook. The cast to PFN
// drops the signature, so the compiler does not compare parameter lists here. A row beyond
// kGrDriverFunctionCount fails to compile, but a missing one leaves a zeroed entry.
#define GR_ROW(name) {INDEX_##name, reinterpret_cast<PFN>(&name)}

// clang-format off
const DRVFN GrDriverFunctionTable[kGrDriverFunctionCount] = {
    GR_ROW(DrvEnablePDEV),
    GR_ROW(DrvDisablePDEV),
    GR_ROW(DrvCompletePDEV),
    GR_ROW(DrvResetPDEV),
    GR_ROW(DrvEnableSurface),
    GR_ROW(DrvDisableSurface),
    GR_ROW(DrvStartPage),
    GR_ROW(DrvSendPage),
    GR_ROW(DrvStartDoc),
    GR_ROW(DrvEndDoc),
    GR_ROW(DrvStartBanding),
    GR_ROW(DrvNextBand),
    GR_ROW(DrvBitBlt),
    GR_ROW(DrvStretchBlt),
    GR_ROW(DrvStrokePath),
    GR_ROW(DrvFillPath),
    GR_ROW(DrvStrokeAndFillPath),
    GR_ROW(DrvRealizeBrush),
    GR_ROW(DrvEscape),
    GR_ROW(DrvGetGlyphMode),
    GR_ROW(DrvDitherColor),
    GR_ROW(DrvCopyBits),
    GR_ROW(DrvQueryFont),
    GR_ROW(DrvQueryFontData),
    GR_ROW(DrvQueryFontTree),
    GR_ROW(DrvIcmCreateColorTransform),
    GR_ROW(DrvIcmDeleteColorTransform),
    GR_ROW(DrvStretchBltROP),
    GR_ROW(DrvQueryAdvanceWidths),
    GR_ROW(DrvTextOut),
};
// clang-format on
