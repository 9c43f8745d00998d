// The description of one call's font as the text hook builds it and the
// font-select records send it.
#pragma once

#include <cstdint>

#include "zplat/wintypes.h"

constexpr int kGrFontNameBytes = 260;

struct GrFontRecord {
  BYTE italicSim;       // FO_SIM_ITALIC of the font
  BYTE boldSim;         // FO_SIM_BOLD
  BYTE kind;            // 2 device font, 4 glyph outlines, 5 glyph bitmaps
  BYTE vertical;        // 1 for vertical text
  BYTE reserved;
  BYTE charSet;
  BYTE pitchAndFamily;
  BYTE bold;            // the bold simulation again
  WORD weight;
  WORD escapement;      // degrees 0-359, counter-clockwise
  WORD emHeight;
  WORD emWidth;
  WORD averageWidth;
  char familyName[kGrFontNameBytes];  // ANSI, zero-terminated
  char faceName[kGrFontNameBytes];    // ANSI, zero-padded
  WORD internalLeading;
  WORD defaultChar;
  DWORD fontId;
  WORD cacheGeneration;
  WORD glyphIndexKind;  // 3 glyph indexes, else 2
};
