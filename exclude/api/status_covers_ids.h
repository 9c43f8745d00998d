// The setting ids of the cover, back-cover and inserted-sheet status items,
// shared by their handlers and their tests.
#pragma once

#include "zplat/wintypes.h"

namespace covers_ids {

enum : WORD {
  kFuncSelectDuplex = 58,
  kFuncSelectMark = 64,
  kFuncSelectCover = 65,
  kFuncSelectBack = 66,
  kFuncSelectChapter = 69,
  kFuncSelectReverseCover = 70,
  kDuplexType = 94,
  kMarkPaperType = 122,
  kMPInputTray = 123,
  kCoverType = 124,
  kCoverInputTray = 125,
  kBackCoverType = 126,
  kBackCoverInputTray = 127,
  kReverseCoverOutside = 387,
  kCoverMediaType = 404,
  kBackCoverMediaType = 405,
  kMPInputMediaType = 406,
  kChapterMediaType = 407,
  kReverseCoverInputTray = 408,
  kReverseCoverMediaType = 409,
  kReverseCoverType = 410,
};

}  // namespace covers_ids
