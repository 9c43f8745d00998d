// The device-font query hooks. The device reports no device fonts, so
// there is never a font to answer for: each hook says so in the way its
// caller expects.
#include "pdev/gr_pdev.h"
#include "pdev/later_hooks.h"

namespace {
// The kerning-pair list of a font without pairs: its zero terminator only.
const FD_KERNINGPAIR kNoKerningPairs[1] = {{0, 0, 0}};
}  // namespace

PIFIMETRICS WINAPI DrvQueryFont(DHPDEV, ULONG_PTR, ULONG, ULONG_PTR* pid) {
  if (pid) *pid = 0;
  EngSetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

PVOID WINAPI DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG, ULONG iMode, ULONG_PTR* pid) {
  if (pid) *pid = 0;
  if (!GrCheckPdev(dhpdev)) return nullptr;
  if (iMode == QFT_KERNPAIRS) return const_cast<FD_KERNINGPAIR*>(kNoKerningPairs);
  if (iMode == QFT_GLYPHSET) return nullptr;
  EngSetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

LONG WINAPI DrvQueryFontData(DHPDEV, FONTOBJ*, ULONG, HGLYPH, GLYPHDATA*, PVOID, ULONG) {
  EngSetLastError(ERROR_INVALID_PARAMETER);
  return static_cast<LONG>(FD_ERROR);
}

BOOL WINAPI DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ*, ULONG iMode, HGLYPH*, PVOID, ULONG cGlyphs) {
  if (!GrCheckPdev(dhpdev)) return FALSE;
  if ((iMode == QAW_GETWIDTHS || iMode == QAW_GETEASYWIDTHS) && cGlyphs == 0) return TRUE;
  EngSetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
