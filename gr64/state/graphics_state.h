// The graphics state the drawing hooks send to the printer: the fill state
// built per call and the driver's realized brush.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zplat/wintypes.h"

// One call's colour state. Colours are red in the low byte by the time a
// state is sent (the engine's blue-low colours have been swapped).
struct GrFillState {
  BYTE foregroundMix;     // ROP2 code, the low byte of the GDI mix
  WORD backgroundMode;    // 1 transparent, 2 opaque
  DWORD backgroundColour;
  DWORD foregroundColour;
  DWORD penColour;        // stroke-and-fill only
  WORD penColourFlag;     // 1 when the pen colour is meaningful
  WORD useKind;           // 0 fill, 1 stroke, 2 text, 3 stroke and fill, 4 blit
  DWORD hostIcm;          // 1 when the host matched the colours
};

constexpr WORD kGrBackgroundTransparent = 1;
constexpr WORD kGrBackgroundOpaque = 2;
constexpr WORD kGrUseText = 2;

// The driver's brush. The pattern bits follow the fixed fields: side rows
// of side / 8 bytes (two-colour) or of side x 3 bytes blue, green, red
// (colour), top row first; a solid brush has none.
struct GrRealizedBrush {
  WORD kind;            // 0 solid, 2 two-colour pattern, 3 colour pattern
  SHORT originX;        // low 8 bits of the brush origin
  SHORT originY;
  DWORD foregroundColour;
  DWORD backgroundColour;
  WORD bitsPerPixel;    // 1 or 24
  WORD patternSide;     // 32
  DWORD hostIcm;
  BYTE bits[4];         // the first pattern bytes; the brush is allocated longer
};
constexpr size_t kGrBrushBitsOffset = offsetof(GrRealizedBrush, bits);

constexpr WORD kGrBrushSolid = 0;
constexpr WORD kGrBrushMono = 2;
constexpr WORD kGrBrushColour = 3;
