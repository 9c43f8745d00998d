// The description of one call's font as the text hook builds it and the
// font-select records send it.
#pragma once

#include <cstdint>

#include "zplat/winddi.h"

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

struct GrPdev;

// One call's text metrics, from the font's transform and IFI metrics, in
// device pixels.
struct GrTextMetrics {
  WORD emWidth;         // the em along the baseline (saturated to 16 bits)
  WORD emHeight;        // the em across it
  WORD averageWidth;
  WORD internalLeading; // max(0, ascent + descent - em height), saturated
  WORD escapement;      // degrees 0-359, counter-clockwise
  LONG ascent;
  LONG descent;
  BOOL mirrored;        // the transform mirrors
};

// Works out the metrics of a call.
//   transform: in, the font's notional-to-device transform; ifi: in, the
//   font's metrics; out: out.
// Result: 1, or 0 when the transform is missing or has an entry that is not
// a finite number (the text call fails).
int GrComputeTextMetrics(XFORMOBJ* transform, const IFIMETRICS* ifi, GrTextMetrics* out);

// The record for device text and glyph outlines: kind 2 (by name) or 4
// (outlines) from the embedding flags, the mirror, the names (EUDC, the
// full-width DFG prefix, the Japanese word for external characters,
// temporary fonts), glyph indexes and private-use characters; sends it as
// 0x50 unless the device's font cache holds the same font and glyph-index
// kind.
//   pdev: in-out (stream, font cache); string, font, ifi, metrics: in;
//   out: out, cleared and filled.
// Result: 1, or 0 when the font-select record could not be reserved.
int GrBuildFontRecord(GrPdev* pdev, STROBJ* string, FONTOBJ* font, const IFIMETRICS* ifi,
                      const GrTextMetrics* metrics, GrFontRecord* out);

// The record for glyph bitmaps: kind 5, or 2 for the printer's own
// Japanese faces; sent as 0x56 (kind 5) or 0x50 (kind 2) under the same
// font cache. Arguments and result as GrBuildFontRecord.
int GrBuildFontRecordBitmap(GrPdev* pdev, STROBJ* string, FONTOBJ* font, const IFIMETRICS* ifi,
                            const GrTextMetrics* metrics, GrFontRecord* out);

// Forgets the font last sent, so the next text call sends its record.
void GrInvalidateFontCache(GrPdev* pdev);
