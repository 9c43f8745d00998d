// Status items of paper and output: the input paper size with its custom
// size (7), the output paper size (8), the output rotation (28), the load
// share (61), the index-paper output (62) and the tray information (63).
//
// Lengths in the records are in the display unit (rdmDspUnit 0: 0.1 mm,
// else 0.01 inch). The public DEVMODE's dmPaperWidth and dmPaperLength stay
// 0.1 mm whatever the display unit: under inch display they take the dots
// converted to the nearest 0.1 mm.
#pragma once

#include <cstdint>

#include "api/api_tables.h"

struct DrvContext;

// 1 when width and length are both non-zero and inside the custom-paper
// extents, bounds included; `width` and `length` in 0.1 mm. Below
// interface version 16 the extents are the 16-bit ones of capabilities 13
// and 14 and a value must be a 16-bit one; from 16 on, the 32-bit extents
// of capabilities 124 and 125.
int ApiCustomSizeInRange(DrvContext* ctx, int32_t width, int32_t length);

// The tray table of item 63: entry i is a raw tray value whose paper,
// orientation, media and lock settings are 10175 + i, 10143 + i, 10207 + i
// and 10239 + i; 0 for an entry that names no tray.
constexpr int kStatusTrayEntries = 32;
const uint32_t* ApiStatusTrayTable(void);

ApiStatusSetHandler ApiStatusPaperSet, ApiStatusPaperVerify;
ApiStatusGetHandler ApiStatusPaperGet;
ApiStatusSetHandler ApiStatusOutputPaperSet, ApiStatusOutputPaperVerify;
ApiStatusGetHandler ApiStatusOutputPaperGet;
ApiStatusSetHandler ApiStatusRotationSet, ApiStatusRotationVerify;
ApiStatusGetHandler ApiStatusRotationGet;
ApiStatusSetHandler ApiStatusLoadShareSet, ApiStatusLoadShareVerify;
ApiStatusGetHandler ApiStatusLoadShareGet;
ApiStatusSetHandler ApiStatusIndexPaperSet, ApiStatusIndexPaperVerify;
ApiStatusGetHandler ApiStatusIndexPaperGet;
ApiStatusGetHandler ApiStatusTrayInfoGet;
