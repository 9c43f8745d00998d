// What a GDI mix asks of the brush: most foreground mixes draw with it, but
// R2_BLACK, R2_WHITE and R2_NOT never read it (the engine may then hand an
// undefined BRUSHOBJ), and R2_NOP draws nothing.
#pragma once

#include "zplat/zplat.h"

struct GrPdev;

// Foreground ROP2 codes the drawing hooks treat apart.
constexpr ULONG kGrR2Black = 1;
constexpr ULONG kGrR2Not = 6;
constexpr ULONG kGrR2Nop = 11;
constexpr ULONG kGrR2White = 16;

enum class GrMixUse { Brush, Black, White, Nothing };

inline GrMixUse GrForegroundUse(MIX mix) {
  switch (mix & 0xFF) {
    case kGrR2Black: return GrMixUse::Black;
    case kGrR2White:
    case kGrR2Not: return GrMixUse::White;
    case kGrR2Nop: return GrMixUse::Nothing;
    default: return GrMixUse::Brush;
  }
}

// The engine colour of a mix that does not read the brush.
inline DWORD GrMixColour(GrMixUse use) { return use == GrMixUse::Black ? 0x000000 : 0xFFFFFF; }

// The drawing hooks' first steps after the record check: TRUE at once while
// drawing is disabled, FALSE once a write to the printer has failed. Sets
// *done and the hook's answer when the hook is to return.
BOOL GrDrawingGate(const GrPdev* pdev, bool* done);
