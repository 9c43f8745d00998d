// The engine's text services for a graphics driver: what a FONTOBJ and a
// STROBJ answer (documented names, values and semantics).
//
// Deviations and choices of this platform, beside the documented contract:
// - FONTOBJ_cGetGlyphs translates one glyph per call (as documented) and its
//   data stays valid until the next call on the same font object.
// - GLYPHBITS rows are (cx + 7) / 8 bytes, top row first, most significant
//   bit leftmost, unused bits 0; ptlOrigin is the bitmap's top-left corner
//   relative to the glyph position (y down). A glyph without ink is a 1 x 1
//   blank bitmap at origin (0, 0).
// - FO_PATHOBJ outlines are 28.4 device units relative to the glyph origin
//   (y down), one closed figure per contour, quadratic contours raised to
//   cubic Beziers.
// - When STROBJ.ulCharInc is not 0 only the string's first glyph position is
//   valid (documented); the others are given as (0, 0).
// - pwszOrg holds one UTF-16 unit per glyph; a surrogate unit, paired or
//   not, maps to the missing glyph (glyph handle 0).
#pragma once

#include "zplat/winddi.h"

// FONTOBJ.flFontType.
#define FO_TYPE_RASTER 0x00000001L
#define FO_TYPE_DEVICE 0x00000002L
#define FO_TYPE_TRUETYPE 0x00000004L
#define FO_TYPE_OPENTYPE 0x00000008L
#define FO_SIM_BOLD 0x00002000L
#define FO_SIM_ITALIC 0x00004000L
#define FO_EM_HEIGHT 0x00008000L
#define FO_GRAY16 0x00010000L
#define FO_NOGRAY16 0x00020000L
#define FO_NOHINTS 0x00040000L
#define FO_NO_CHOICE 0x00080000L
#define FO_VERT_FACE 0x00800000L
#define FO_DBCS_FONT 0x01000000L

// STROBJ.flAccel.
#define SO_FLAG_DEFAULT_PLACEMENT 0x00000001L
#define SO_HORIZONTAL 0x00000002L
#define SO_VERTICAL 0x00000004L
#define SO_REVERSED 0x00000008L
#define SO_ZERO_BEARINGS 0x00000010L
#define SO_CHAR_INC_EQUAL_BM_BASE 0x00000020L
#define SO_MAXEXT_EQUAL_BM_SIDE 0x00000040L
#define SO_DO_NOT_SUBSTITUTE_DEVICE_FONT 0x00000080L
#define SO_GLYPHINDEX_TEXTOUT 0x00000100L
#define SO_ESC_NOT_ORIENT 0x00000200L
#define SO_DXDY 0x00000400L
#define SO_CHARACTER_EXTRA 0x00000800L
#define SO_BREAK_EXTRA 0x00001000L

// IFIMETRICS.flInfo bits the platform sets.
#define FM_INFO_TECH_TRUETYPE 0x00000001L
#define FM_INFO_TECH_BITMAP 0x00000002L
#define FM_INFO_TECH_STROKE 0x00000004L
#define FM_INFO_TECH_OUTLINE_NOT_TRUETYPE 0x00000008L
#define FM_INFO_ARB_XFORMS 0x00000010L
#define FM_INFO_1BPP 0x00000020L
#define FM_INFO_INTEGER_WIDTH 0x00000200L
#define FM_INFO_CONSTANT_WIDTH 0x00001000L
#define FM_INFO_RETURNS_OUTLINES 0x00040000L
#define FM_INFO_RETURNS_STROKES 0x00080000L
#define FM_INFO_RETURNS_BITMAPS 0x00100000L

// An enumeration that could not be carried out (STROBJ_bEnum).
#define DDI_ERROR 0xFFFFFFFF

// Device-font queries (DrvQueryFontTree, DrvQueryAdvanceWidths,
// DrvQueryFontData).
#define QFT_LIGATURES 100L
#define QFT_KERNPAIRS 101L
#define QFT_GLYPHSET 102L
#define QAW_GETWIDTHS 0
#define QAW_GETEASYWIDTHS 1
#define FD_ERROR 0xFFFFFFFF

typedef struct _FD_KERNINGPAIR {
  WCHAR wcFirst;
  WCHAR wcSecond;
  FWORD fwdKern;
} FD_KERNINGPAIR;
#ifdef __cplusplus
static_assert(sizeof(FD_KERNINGPAIR) == 6);
#endif

// The font's IFIMETRICS (names at byte offsets from its start), or NULL for
// an object the engine does not hold.
ZPLAT_API IFIMETRICS* WINAPI FONTOBJ_pifi(FONTOBJ* pfo);
// The notional-to-device transform (both spaces y down), or NULL for a
// raster font or an object the engine does not hold.
ZPLAT_API XFORMOBJ* WINAPI FONTOBJ_pxoGetXform(FONTOBJ* pfo);
// Translates one glyph handle into its GLYPHDATA (*ppvGlyph) with the
// GLYPHBITS (FO_GLYPHBITS) or PATHOBJ (FO_PATHOBJ) of the glyph.
// Result: 1, or 0 (last error set) for a bad object, mode, handle or
// pointer, or when the glyph cannot be rendered.
ZPLAT_API ULONG WINAPI FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg,
                                          PVOID* ppvGlyph);
// Enumerates the string's glyphs in batches: *pc glyphs at *ppgpos.
// Result: TRUE when more batches follow, FALSE with the last batch,
// DDI_ERROR (last error set) when the glyphs cannot be enumerated.
ZPLAT_API BOOL WINAPI STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos);
// Restarts the enumeration at the string's first glyph.
ZPLAT_API void WINAPI STROBJ_vEnumStart(STROBJ* pstro);

// The engine's text drawing on a bitmap surface: the opaque rectangle in
// pboOpaque (when given and not empty), each glyph's bitmap as a mask in
// pboFore with the foreground mix (only set pixels are drawn), then the
// extra rectangles up to the first empty one in pboFore, all through the
// clip. A glyph the font cannot render is skipped; with a fixed advance
// glyph i stands at the first glyph plus i x ulCharInc (along y for
// vertical strings, backwards for SO_REVERSED).
// Result: TRUE, or FALSE for a missing surface, string or font, a device
// surface, or an enumeration that fails.
ZPLAT_API BOOL WINAPI EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                 RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                 MIX mix);
