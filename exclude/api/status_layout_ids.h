// The setting ids of the layout, margin and finishing status items, shared
// by their handlers and their tests.
#pragma once

#include "zplat/wintypes.h"

namespace layout_ids {

// Gives names to the setting numbers that the layout, margin and finishing handlers pass to the
// settings store. The enumerators are unscoped with WORD as underlying type, so they go where a
// WORD id is expected without a cast. The numbers have gaps, so a new entry needs its own value:
// one placed after kSortType without it would silently become 120.
enum : WORD {
  kFuncSelectScale = 55,
  kFuncSelectNup = 56,
  kFuncSelectDuplex = 58,
  kFuncSelectSort = 61,
  kFuncSelectMargin = 67,
  kFuncSelectCrops = 81,
  kFuncSelectCropsFirst = 82,
  kScaleType = 87,
  kScaleCentering = 88,
  kScaleH = 89,
  kScaleV = 90,
  kNupKind = 91,
  kNupType = 92,
  kNupLine = 93,
  kDuplexType = 94,
  kShiftDir = 95,
  kShiftMarginX = 96,
  kShiftMarginY = 97,
  kMarginOdd = 98,
  kMarginEven = 99,
  kSortType = 119,
  kSeparationSheet = 388,
  kSeparationCycle = 411,
  kFunc2EdgeCorner = 537,
  kFunc2PageSeparation = 539,
  kFunc2Folding = 543,
  kFoldingPunch = 544,
  kFoldingCorner = 545,
  kFoldingStamp = 546,
  kFunc2PerfectBind = 547,
  kCornerPosi = 690,
  kCreepInside = 691,
  kCreepOutside = 692,
  kFoldingType = 693,
  kFoldingLongFan = 694,
  kFoldingCustom = 695,
  kFoldingProgram = 696,
  kBodyPrint = 697,
  kPerfectBindPos = 698,
  kPerfectBindOpt = 699,
  kPerfectBindTray = 700,
  kAjstPosVer = 701,
  kAjstPosHor = 702,
  kCutPosHead = 703,
  kCutPosTail = 704,
  kCutPosFore = 705,
  kCutPosWidth = 706,
  kFinishedSize = 707,
  kCutPosAdjst = 708,
};

}  // namespace layout_ids
