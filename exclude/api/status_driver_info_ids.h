// The setting ids of the driver information status items, shared by their
// handlers and their tests.
#pragma once

#include "zplat/wintypes.h"

namespace driver_info_ids {

enum : WORD {
  kFuncSelectBack = 66,           // rdmFuncSelectBack
  kFuncSelectChapter = 69,        // rdmFuncSelectChapter
  kFuncSelectReverseCover = 70,   // rdmFuncSelectReverseCover
  kFuncSelectPunch = 62,          // rdmFuncSelectPunch
  kScaleCentering = 88,           // rdmScaleCentering
  kExtOutputIndexRotation = 197,  // rdmExtOutputIndexRotation
  kUserCode = 203,                // rdmUserCode
  kTrackId = 598,                 // rdmTrackID
  kFlagWord = 724,                // the private header's flag word
  kWmChar = 949,                  // wdmWmChar
  kWmImage = 950,                 // wdmWmImage
  kPunchHoleCommand = 743,        // PUNCHHOLE
};

}  // namespace driver_info_ids
