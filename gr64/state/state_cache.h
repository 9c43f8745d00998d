// The graphics state every drawing hook shares: the last state sent on the
// current page, the clip cache, and the setters that send a state record
// only when its value differs from the last one sent.
//
// Every page start invalidates the caches (GrResetDrawingState), so that a
// page's first use of each state sends its record. A setter that cannot
// reserve its record leaves its cache as it was, so the record is tried
// again by the next call.
#pragma once

#include <cstdint>

#include "state/graphics_state.h"
#include "zplat/zplat.h"

struct GrPdev;

// One valid bit per cached state, cleared at each page start.
constexpr uint32_t kGrSentRop = 0x1;
constexpr uint32_t kGrSentBackground = 0x2;
constexpr uint32_t kGrSentPen = 0x4;
constexpr uint32_t kGrSentBrush = 0x8;
constexpr uint32_t kGrSentFill = 0x10;

struct GrStateCache {
  uint32_t valid;
  BYTE rop3;
  BYTE backgroundMode;
  // Pen.
  uint16_t penWidth;
  uint32_t penPattern;
  uint32_t penStep;
  uint8_t penCap;
  uint8_t penJoin;
  uint8_t penOffset;
  uint32_t penMiter;
  // Brush: the kind last sent; the origin is kept but sends nothing.
  uint16_t brushKind;
  int16_t brushOriginX;
  int16_t brushOriginY;
  // Fill (colours red-low, as sent).
  uint16_t fillBackgroundMode;
  uint16_t fillPenFlag;
  uint32_t fillBackground;
  uint32_t fillForeground;
  uint32_t fillPen;
  uint16_t fillUse;
  uint32_t fillHostIcm;
};

// Clip kinds of the cache.
constexpr uint32_t kGrClipNone = 0;
constexpr uint32_t kGrClipRect = 1;
constexpr uint32_t kGrClipComplex = 3;

// The clip last sent: a pool block of the device.
struct GrClipCache {
  uint32_t valid;
  uint32_t clipId;       // the CLIPOBJ's iUniq
  const BYTE* marker;    // non-zero: the record sent
  uint32_t kind;         // kept across pages
  RECTL rect;
};

// GrUpdateClip's answers.
constexpr int kGrClipFailed = -1;  // no clip record could be sent: draw nothing
constexpr int kGrClipUnchanged = 0;
constexpr int kGrClipSent = 1;
constexpr int kGrClipEmpty = 2;  // the clip holds no area: draw nothing, succeed

// One call's pen, built from GDI's line attributes.
struct GrPenState {
  uint16_t reserved;
  uint16_t dashStep;    // dots per pattern step, 0 for a solid line
  uint16_t join;        // 0 round, 1 bevel, 2 miter
  uint16_t cap;         // 0 round, 1 butt, 2 square
  uint16_t width;       // dots, 1 to 65,535
  uint16_t dashOffset;  // pattern steps
  uint32_t miter256;    // miter limit x 256
  uint32_t dashPattern; // 32 steps, first in the top bit; 0xFFFFFFFF solid
  uint32_t colour;      // the pen's engine colour
};

// ---- Clip cache ------------------------------------------------------------------
// Allocates the device's clip cache from its pool (valid 0, kind none).
// 0 when memory is short.
int GrClipCacheCreate(GrPdev* pdev);
// Marks the cached clip as not sent on this page (the kind stays).
void GrClipCacheInvalidate(GrPdev* pdev);
void GrClipCacheFree(GrPdev* pdev);

// ---- Page start --------------------------------------------------------------------
// Invalidates the pen, ROP, background-mode, brush and fill caches and the
// clip cache's valid flag: the page's first drawing sends every state again.
void GrResetDrawingState(GrPdev* pdev);

// ---- Setters (1 sent or unchanged, 0 when the record could not be reserved) ----------
// 0x31 when the ROP3 differs from the last one sent.
int GrSetRop(GrPdev* pdev, BYTE rop3);
// 0x32 when the background mode (1 transparent, 2 opaque) differs.
int GrSetTransparency(GrPdev* pdev, BYTE mode);
// 0x33 when width, pattern or step differ; 0x34 when the 8-bit offset
// differs; 0x35 when the cap differs; 0x36 when join or miter limit differ.
int GrSetPenState(GrPdev* pdev, const GrPenState* pen);
// 0x40: every time for a pattern, and for a solid brush only when the last
// brush sent was not solid. NULL: 0.
int GrSetBrush(GrPdev* pdev, const GrRealizedBrush* brush);
// 0x30 when use kind, background mode, pen-colour flag, host-ICM flag or a
// colour differs (the pen colour only with the pen flag). The colours are
// engine colours (blue low); they are turned red-low here.
int GrSetFill(GrPdev* pdev, const GrFillState* fill);

// ---- State values --------------------------------------------------------------------
// The ROP3 of a GDI mix code (ROP2): 2-15 give (mix - 1) x 0x11, R2_BLACK
// 0xFF, R2_WHITE 0x00, 0 and codes above 16 0xCC.
BYTE GrMapMixToRop(ULONG mix);
// The mix of a pattern-only ROP4: the ROP2 codes (1-16) of its low and high
// bytes, 0 for a byte that reads the source or is not pattern-only.
MIX GrRop4ToMix(ROP4 rop4);
// Fills the mix part of `fill`: foreground mix, background mode (1 when the
// background mix is R2_NOP, else 2) and the pen-colour flag. Always 1.
int GrSetMix(GrPdev* pdev, MIX mix, GrFillState* fill, int penFlag);
// Exchanges the low and high bytes of a 24-bit colour.
inline DWORD GrSwapRedBlue(DWORD c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
// The transform's scale x 256 for line widths: -1 identity (or no
// transform), 0 for unequal x and y factors or a rotation or shear, else
// (|m11 x 256| + |m22 x 256|) / 2.
int32_t GrTransformScale(XFORMOBJ* transform);
// The pen for one call. `geometric` receives 1 for a geometric line.
// Result 1, or 0 when the line cannot be drawn by the printer (a geometric
// line under an unequal or general transform, or a wide or unsupported
// dash): the caller then returns FALSE.
int GrConvertLineAttrs(GrPdev* pdev, const LINEATTRS* attrs, DWORD colour, XFORMOBJ* transform, GrPenState* pen,
                       int* geometric);
// The driver's brush for `brush`: the device's solid brush for a solid
// colour, the realized pattern otherwise (NULL when it cannot be realized
// or no brush is given). The origin's low 8 bits go into the brush.
GrRealizedBrush* GrGetRealizedBrush(GrPdev* pdev, SURFOBJ* surface, BRUSHOBJ* brush, POINTL* origin);
// The device's solid brush set to `colour` (engine colour) on white.
GrRealizedBrush* GrSolidBrush(GrPdev* pdev, DWORD colour);

// ---- Clip ------------------------------------------------------------------------------
// Brings the printer's clip in line with `clip` (NULL: no clip): one of the
// kGrClip* answers above.
int GrUpdateClip(GrPdev* pdev, CLIPOBJ* clip);
