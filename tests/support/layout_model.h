// The features the layout, finishing, header-and-footer and copy-protect
// status items name, as model-description text to append to the full
// sample (which describes few of them). Used by the status-item tests and
// the benchmark of the items that test fonts.
#pragma once

#include <string>

namespace zelt::test {

// The features of the layout and finishing items. Lengths are 1200-dpi
// dots; the perfect-binding adjustments allow +-600 dots (+-12.7 mm).
inline const char* kLayoutFeatures = R"(
*OpenUI *ZLD_rdmFuncSelectScale: Boolean
*DefaultZLD_rdmFuncSelectScale: False
*CloseUI: *ZLD_rdmFuncSelectScale
*OpenUI *ZLD_rdmScaleType: Numeric
*NumericValue: "0 0 0 3 0 0"
*CloseUI: *ZLD_rdmScaleType
*OpenUI *ZLD_rdmScaleCentering: Boolean
*DefaultZLD_rdmScaleCentering: False
*CloseUI: *ZLD_rdmScaleCentering
*OpenUI *ZLD_rdmNUPPOSTKind: Numeric
*NumericValue: "0 1 0 11 0 0"
*CloseUI: *ZLD_rdmNUPPOSTKind
*OpenUI *ZLD_rdmFuncSelectMargin: Boolean
*DefaultZLD_rdmFuncSelectMargin: False
*CloseUI: *ZLD_rdmFuncSelectMargin
*OpenUI *ZLD_rdmShiftDir: PickOne
*DefaultZLD_rdmShiftDir: RDMSHIFTDIR_0
*ZLD_rdmShiftDir RDMSHIFTDIR_0: ""
*ZLD_rdmShiftDir RDMSHIFTDIR_1: ""
*ZLD_rdmShiftDir RDMSHIFTDIR_2: ""
*CloseUI: *ZLD_rdmShiftDir
*OpenUI *ZLD_rdmShiftMarginX: Numeric
*NumericValue: "0 0 -2400 2400 0 0"
*CloseUI: *ZLD_rdmShiftMarginX
*OpenUI *ZLD_rdmShiftMarginY: Numeric
*NumericValue: "0 0 -2400 2400 0 0"
*CloseUI: *ZLD_rdmShiftMarginY
*OpenUI *ZLD_rdmFuncSelectSort: Boolean
*DefaultZLD_rdmFuncSelectSort: False
*CloseUI: *ZLD_rdmFuncSelectSort
*OpenUI *ZLD_rdmFunc2SelectEdgeCorner: Boolean
*DefaultZLD_rdmFunc2SelectEdgeCorner: False
*CloseUI: *ZLD_rdmFunc2SelectEdgeCorner
*OpenUI *ZLD_rdmCornerPosi: PickOne
*DefaultZLD_rdmCornerPosi: RDMCORNERPOSI_0
*ZLD_rdmCornerPosi RDMCORNERPOSI_0: ""
*ZLD_rdmCornerPosi RDMCORNERPOSI_1: ""
*ZLD_rdmCornerPosi RDMCORNERPOSI_2: ""
*CloseUI: *ZLD_rdmCornerPosi
*OpenUI *ZLD_rdmFuncSelectCrops: Boolean
*DefaultZLD_rdmFuncSelectCrops: False
*CloseUI: *ZLD_rdmFuncSelectCrops
*OpenUI *ZLD_rdmFuncSelectCropsFirst: Boolean
*DefaultZLD_rdmFuncSelectCropsFirst: False
*CloseUI: *ZLD_rdmFuncSelectCropsFirst
*OpenUI *ZLD_rdmCreepMarginInside: Numeric
*NumericValue: "0 0 0 2400 0 0"
*CloseUI: *ZLD_rdmCreepMarginInside
*OpenUI *ZLD_rdmCreepMarginOutside: Numeric
*NumericValue: "0 0 0 2400 0 0"
*CloseUI: *ZLD_rdmCreepMarginOutside
*OpenUI *ZLD_rdmFunc2SelectPageSeparation: Boolean
*DefaultZLD_rdmFunc2SelectPageSeparation: False
*CloseUI: *ZLD_rdmFunc2SelectPageSeparation
*OpenUI *ZLD_rdmFunc2SelectFolding: Boolean
*DefaultZLD_rdmFunc2SelectFolding: False
*CloseUI: *ZLD_rdmFunc2SelectFolding
*OpenUI *ZLD_rdmFunc2SelectFoldingPunch: Boolean
*DefaultZLD_rdmFunc2SelectFoldingPunch: False
*CloseUI: *ZLD_rdmFunc2SelectFoldingPunch
*OpenUI *ZLD_rdmFunc2SelectFoldingCorner: Boolean
*DefaultZLD_rdmFunc2SelectFoldingCorner: False
*CloseUI: *ZLD_rdmFunc2SelectFoldingCorner
*OpenUI *ZLD_rdmFunc2SelectFoldingStamp: Boolean
*DefaultZLD_rdmFunc2SelectFoldingStamp: False
*CloseUI: *ZLD_rdmFunc2SelectFoldingStamp
*OpenUI *ZLD_rdmFoldingType: PickOne
*DefaultZLD_rdmFoldingType: RDMFOLDINGTYPE_1
*ZLD_rdmFoldingType RDMFOLDINGTYPE_1: ""
*ZLD_rdmFoldingType RDMFOLDINGTYPE_5: ""
*ZLD_rdmFoldingType RDMFOLDINGTYPE_6: ""
*CloseUI: *ZLD_rdmFoldingType
*OpenUI *ZLD_rdmFoldingLongFanType: Numeric
*NumericValue: "0 0 0 3 0 0"
*CloseUI: *ZLD_rdmFoldingLongFanType
*OpenUI *ZLD_rdmFoldingCustomType: Numeric
*NumericValue: "0 0 0 3 0 0"
*CloseUI: *ZLD_rdmFoldingCustomType
*OpenUI *ZLD_rdmFunc2SelectPerfectBind: Boolean
*DefaultZLD_rdmFunc2SelectPerfectBind: False
*CloseUI: *ZLD_rdmFunc2SelectPerfectBind
*OpenUI *ZLD_rdmBodyPrint: Numeric
*NumericValue: "0 0 0 300 0 0"
*CloseUI: *ZLD_rdmBodyPrint
*OpenUI *ZLD_rdmPerfectBindPos: PickOne
*DefaultZLD_rdmPerfectBindPos: RDMPERFECTBINDPOS_0
*ZLD_rdmPerfectBindPos RDMPERFECTBINDPOS_0: ""
*ZLD_rdmPerfectBindPos RDMPERFECTBINDPOS_1: ""
*CloseUI: *ZLD_rdmPerfectBindPos
*OpenUI *ZLD_rdmPerfectBindOpt: Numeric
*NumericValue: "0 1 1 4 0 0"
*CloseUI: *ZLD_rdmPerfectBindOpt
*OpenUI *ZLD_rdmPfectBindFinSize: Numeric
*NumericValue: "0 0 0 300 0 0"
*CloseUI: *ZLD_rdmPfectBindFinSize
*OpenUI *ZLD_rdmPerfectBindTray: Numeric
*NumericValue: "0 0 0 10 0 0"
*CloseUI: *ZLD_rdmPerfectBindTray
*OpenUI *ZLD_rdmAjstPosVer: Numeric
*NumericValue: "0 0 -600 600 0 0"
*CloseUI: *ZLD_rdmAjstPosVer
*OpenUI *ZLD_rdmAjstPosHor: Numeric
*NumericValue: "0 0 -600 600 0 0"
*CloseUI: *ZLD_rdmAjstPosHor
*OpenUI *ZLD_rdmCutPosHead: Numeric
*NumericValue: "0 0 0 2400 0 0"
*CloseUI: *ZLD_rdmCutPosHead
*OpenUI *ZLD_rdmCutPosTail: Numeric
*NumericValue: "0 0 0 2400 0 0"
*CloseUI: *ZLD_rdmCutPosTail
*OpenUI *ZLD_rdmCutPosFore: Numeric
*NumericValue: "0 0 0 2400 0 0"
*CloseUI: *ZLD_rdmCutPosFore
*OpenUI *ZLD_rdmCutPosWidth: Numeric
*NumericValue: "0 0 0 2400 0 0"
*CloseUI: *ZLD_rdmCutPosWidth
*OpenUI *ZLD_rdmCutPosAdjst: Numeric
*NumericValue: "0 0 -600 600 0 0"
*CloseUI: *ZLD_rdmCutPosAdjst
*% The margin function is disabled while pages are separated; a two-up
*% choice of three pages becomes one page per sheet.
*Judge 900=PagesSeparated: ZLD_rdmFunc2SelectPageSeparation == 1
*Judge 901=ThreeUp: ZLD_rdmNUPType == RDMNUPTYPE_3
*Action 900=OneUp: { { ZLD_rdmNUPType RDMNUPTYPE_1 } }
*Transact 900=ThreeUpToOne: { { ThreeUp OneUp } }
*Exclusive: {
 { ZLD_rdmFuncSelectMargin NULL PagesSeparated NULL NULL NULL NULL NULL }
 { ZLD_rdmFuncSelectNup NULL NULL NULL NULL ThreeUpToOne NULL NULL }
}
)";

// The header-and-footer features.
inline const char* kHeaderFooterFeatures = R"(
*OpenUI *ZLD_rdmHFFuncSelectDate: Boolean
*DefaultZLD_rdmHFFuncSelectDate: False
*CloseUI: *ZLD_rdmHFFuncSelectDate
*OpenUI *ZLD_rdmHFDatePosi: PickOne
*DefaultZLD_rdmHFDatePosi: RDMHFDATEPOSI_0
*ZLD_rdmHFDatePosi RDMHFDATEPOSI_0: ""
*ZLD_rdmHFDatePosi RDMHFDATEPOSI_1: ""
*CloseUI: *ZLD_rdmHFDatePosi
*OpenUI *ZLD_rdmHFDateForm: Numeric
*NumericValue: "0 0 0 3 0 0"
*CloseUI: *ZLD_rdmHFDateForm
*OpenUI *ZLD_rdmHFPagePosi: PickOne
*DefaultZLD_rdmHFPagePosi: RDMHFPAGEPOSI_0
*ZLD_rdmHFPagePosi RDMHFPAGEPOSI_0: ""
*ZLD_rdmHFPagePosi RDMHFPAGEPOSI_2: ""
*CloseUI: *ZLD_rdmHFPagePosi
*OpenUI *ZLD_rdmHFPageForm: PickOne
*DefaultZLD_rdmHFPageForm: RDMHFPAGEFORM_0
*ZLD_rdmHFPageForm RDMHFPAGEFORM_0: ""
*ZLD_rdmHFPageForm RDMHFPAGEFORM_2: ""
*CloseUI: *ZLD_rdmHFPageForm
*OpenUI *ZLD_rdmHFStrPosi: PickOne
*DefaultZLD_rdmHFStrPosi: RDMHFSTRPOSI_0
*ZLD_rdmHFStrPosi RDMHFSTRPOSI_0: ""
*ZLD_rdmHFStrPosi RDMHFSTRPOSI_3: ""
*CloseUI: *ZLD_rdmHFStrPosi
*OpenUI *ZLD_rdmHFStrForm: Numeric
*NumericValue: "0 0 0 2 0 0"
*CloseUI: *ZLD_rdmHFStrForm
*OpenUI *ZLD_rdmHFFontPoint: Numeric
*NumericValue: "0 10 6 72 0 0"
*CloseUI: *ZLD_rdmHFFontPoint
*OpenUI *ZLD_rdmHFFuncSelectOrder: Boolean
*DefaultZLD_rdmHFFuncSelectOrder: False
*CloseUI: *ZLD_rdmHFFuncSelectOrder
)";

// The copy-protect switch: without it the model offers no copy protection
// (capability 84 answers 0).
inline const char* kCopyProtectSwitch = R"(
*OpenUI *ZLD_rdmFuncSelectCopyProtect: Boolean
*DefaultZLD_rdmFuncSelectCopyProtect: False
*CloseUI: *ZLD_rdmFuncSelectCopyProtect
)";

inline const char* kCopyProtectFeatures = R"(
*OpenUI *ZLD_rdmCopyProtectFuncSelectCopyGuard: Boolean
*DefaultZLD_rdmCopyProtectFuncSelectCopyGuard: False
*CloseUI: *ZLD_rdmCopyProtectFuncSelectCopyGuard
*OpenUI *ZLD_rdmCopyProtectColor: PickOne
*DefaultZLD_rdmCopyProtectColor: RDMCOPYPROTECTCOLOR_0
*ZLD_rdmCopyProtectColor RDMCOPYPROTECTCOLOR_0: ""
*ZLD_rdmCopyProtectColor RDMCOPYPROTECTCOLOR_1: ""
*CloseUI: *ZLD_rdmCopyProtectColor
*OpenUI *ZLD_rdmCopyProtectDensity: PickOne
*DefaultZLD_rdmCopyProtectDensity: RDMCOPYPROTECTDENSITY_0
*ZLD_rdmCopyProtectDensity RDMCOPYPROTECTDENSITY_0: ""
*ZLD_rdmCopyProtectDensity RDMCOPYPROTECTDENSITY_2: ""
*CloseUI: *ZLD_rdmCopyProtectDensity
*OpenUI *ZLD_rdmCopyProtectTileMask: Numeric
*NumericValue: "0 0 0 8 0 0"
*CloseUI: *ZLD_rdmCopyProtectTileMask
*OpenUI *ZLD_rdmCopyProtectFontStyle: PickOne
*DefaultZLD_rdmCopyProtectFontStyle: RDMCOPYPROTECTFONTSTYLE_0
*ZLD_rdmCopyProtectFontStyle RDMCOPYPROTECTFONTSTYLE_0: ""
*ZLD_rdmCopyProtectFontStyle RDMCOPYPROTECTFONTSTYLE_1: ""
*CloseUI: *ZLD_rdmCopyProtectFontStyle
*OpenUI *ZLD_rdmCopyProtectFontPoint: Numeric
*NumericValue: "0 20 10 100 0 0"
*CloseUI: *ZLD_rdmCopyProtectFontPoint
*OpenUI *ZLD_rdmCopyProtectAngle: Numeric
*NumericValue: "0 0 0 90 0 0"
*CloseUI: *ZLD_rdmCopyProtectAngle
*OpenUI *ZLD_rdmCopyProtectLinePitch: Numeric
*NumericValue: "0 50 10 200 0 0"
*CloseUI: *ZLD_rdmCopyProtectLinePitch
)";

// Positions 0-8 (the list), or any of 0-64 (a model offering 64).
inline const char* kCopyProtectPositions = R"(
*OpenUI *ZLD_rdmCopyProtectPosi: PickOne
*DefaultZLD_rdmCopyProtectPosi: RDMCOPYPROTECTPOSI_0
*ZLD_rdmCopyProtectPosi RDMCOPYPROTECTPOSI_0: ""
*ZLD_rdmCopyProtectPosi RDMCOPYPROTECTPOSI_2: ""
*ZLD_rdmCopyProtectPosi RDMCOPYPROTECTPOSI_8: ""
*CloseUI: *ZLD_rdmCopyProtectPosi
)";
inline const char* kCopyProtectPositions64 = R"(
*OpenUI *ZLD_rdmCopyProtectPosi: Numeric
*NumericValue: "0 0 0 64 0 0"
*CloseUI: *ZLD_rdmCopyProtectPosi
)";

// The text to append to the full sample: every feature above, without
// the copy-protect switch (no copy protection: capability 84 answers 0)
// or with positions 0-64 (a model offering 64 as a position of its own).
inline std::string layoutModelFeatures(bool withoutCopyProtect = false, bool position64 = false) {
  std::string text = kLayoutFeatures;
  text += kHeaderFooterFeatures;
  if (!withoutCopyProtect) text += kCopyProtectSwitch;
  text += kCopyProtectFeatures;
  text += position64 ? kCopyProtectPositions64 : kCopyProtectPositions;
  return text;
}

}  // namespace zelt::test
