// The setting ids of the paper, custom-size, rotation and tray status items,
// shared by their handlers and their tests.
#pragma once

#include "zplat/wintypes.h"

namespace paper_ids {

enum : WORD {
  kPaperSize = 8,                  // dmPaperSize
  kPaperLength = 9,                // dmPaperLength
  kPaperWidth = 10,                // dmPaperWidth
  kDefaultSource = 13,             // dmDefaultSource
  kOutPaperSize = 46,              // rdmOutPaperSize
  kMediaType = 54,                 // rdmMediaType
  kFreeShortOver = 85,             // rdmFuncSelectFreeShortOver
  kExtOutputPaperRotation = 194,   // rdmExtOutputPaperRotation
  kExtOutputShiftPrint = 195,      // rdmExtOutputShiftPrint
  kExtOutputIndexRotation = 197,   // rdmExtOutputIndexRotation
  kLoadShare = 227,                // rdmLoadShare
  kPaperFreeWidth = 340,           // rdmPaperFreeSizeWidth
  kPaperFreeLength = 341,          // rdmPaperFreeSizeLength
  kPaperFreeOrient = 343,          // rdmPaperFreeSizeOrient
  kPrintFreeWidth = 344,           // rdmPrintFreeSizeWidth
  kPrintFreeLength = 345,          // rdmPrintFreeSizeLength
  kPrintFreeOrient = 347,          // rdmPrintFreeSizeOrient
  kRotationMode = 602,             // rdmRotationMode
  kNupLayout = 679,                // rdmNupLayout
  kBookLayout = 680,               // rdmBookLayout
  kFreeSizeWidth = 936,            // wdmFreeSizeWidth
  kFreeSizeLength = 937,           // wdmFreeSizeLength
  kFreeSizeOrient = 939,           // wdmFreeSizeOrient
  kSrcFreeSizeOrient = 944,        // wdmSrcFreeSizeOrient
  kTrayOrientBase = 10143,         // rdmTrayOrient0
  kTrayPaperBase = 10175,          // rdmTray1Paper
  kTrayMediaBase = 10207,          // rdmTray1Media
  kTrayLockBase = 10239,           // rdmTrayLock0
};

}  // namespace paper_ids
