// The setting ids of the colour, resolution and colour-macro status items,
// shared by their handlers and their tests.
#pragma once

#include "zplat/wintypes.h"

namespace colour_ids {

enum : WORD {
  kResolutionW = 38,
  kFuncSelectTonerSave = 68,
  kAdjustMode = 128,
  kAdjustObject = 129,
  kColorMatching = 130,
  kColorMatchingMode = 133,
  kColorMode = 134,
  kPlaneCyan = 144,
  kPlaneMagenta = 145,
  kPlaneYellow = 146,
  kPlaneBlack = 147,
  kResolutionBoth = 152,
  kUseUserMacro = 176,
  kPrintMacro = 177,
  kBalanceMacro = 178,
  kUserPrintMacro = 179,
  kTonerSave = 200,
  kMediaType = 54,
  kUIStart = 1009,
};

}  // namespace colour_ids
