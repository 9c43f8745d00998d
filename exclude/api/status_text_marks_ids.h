// The setting ids of the header and footer, and copy-protect pattern status
// items, shared by their handlers and their tests.
#pragma once

#include "zplat/wintypes.h"

namespace text_mark_ids {

enum : WORD {
  kFuncSelectMargin = 67,
  kFuncSelectCopyProtect = 79,
  kHFDate = 100,
  kHFPage = 101,
  kHFString = 102,
  kHFOrder = 103,
  kHFDatePosi = 108,
  kHFDateForm = 109,
  kHFPagePosi = 110,
  kHFPageForm = 111,
  kHFStrPosi = 112,
  kHFStrForm = 113,
  kHFText = 114,
  kHFFontName = 115,
  kHFFontPoint = 116,
  kCpColour = 512,
  kCpDensity = 513,
  kCpSwitchPattern = 514,
  kCpCopyGuard = 515,
  kCpMaskPattern = 516,
  kCpOutline = 517,
  kCpWhiteBackground = 518,
  kCpRepeat = 519,
  kCpReverse = 520,
  kCpTileMask = 522,
  kCpPosition = 523,
  kCpText = 524,
  kCpFontName = 525,
  kCpFontStyle = 526,
  kCpFontPoint = 527,
  kCpAngle = 528,
  kCpLinePitch = 529,
};

}  // namespace text_mark_ids
