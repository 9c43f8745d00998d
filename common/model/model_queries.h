// What the printer model offers, read from the context's relocated model
// image: option nodes, types, defaults and value lists, printable areas and
// paper extents, the paper of a size, adjustment positions and copies of the
// font lists.
//
// Nodes and values are opaque handles into the image (const OptionNode*,
// const OptionValue*); their fields are read with the byte-copy accessors of
// image_layout.h at the offsets of model_records.h. Every query answers "not
// described" (NULL, 0, or -1 for MdlCountValues) when the option has no
// node, the context has no image or a value is missing.
#pragma once

#include <cstdint>

#include "model/image_layout.h"
#include "settings/devmode_fonts.h"
#include "settings/context.h"

// ---- Node fields ---------------------------------------------------------------------
inline const BYTE* MdlBytes(const void* record) { return static_cast<const BYTE*>(record); }
inline const OptionNode* MdlNodeNext(const OptionNode* n) {
  return reinterpret_cast<const OptionNode*>(ImgPtr(n, 0));
}
inline const RuleNode* MdlNodeRules(const OptionNode* n) { return reinterpret_cast<const RuleNode*>(ImgPtr(n, 16)); }
inline const BYTE* MdlNodeValues(const OptionNode* n) { return ImgPtr(n, 24); }
inline WORD MdlNodeFeatureKey(const OptionNode* n) { return ImgU16(n, 32); }
inline WORD MdlNodeVariant(const OptionNode* n) { return ImgU16(n, 34); }
inline WORD MdlNodeOptionId(const OptionNode* n) { return ImgU16(n, 36); }
inline WORD MdlNodeTypeFlags(const OptionNode* n) { return ImgU16(n, 38); }
inline WORD MdlNodeDefaultIndex(const OptionNode* n) { return ImgU16(n, 40); }
// The record layout of a node's values follows its exact value kind (type
// flags without Identity and TypeUnknown): a Boolean, Numeric or String
// block for exactly those kinds, a PageValue chain for exactly PickPage, and
// a chain of values (next, value id first) for every other kind.
inline WORD MdlNodeKind(const OptionNode* n) { return MdlValueKind(MdlNodeTypeFlags(n)); }
inline bool MdlNodeHasValueChain(const OptionNode* n) {
  const WORD kind = MdlNodeKind(n);
  return kind != kUiBoolean && kind != kUiNumeric && kind != kUiString;
}
// Values of a list: next, value id (u64, 16 bits used).
inline const BYTE* MdlValueNext(const BYTE* v) { return ImgPtr(v, 0); }
inline WORD MdlValueId(const BYTE* v) { return static_cast<WORD>(ImgU64(v, 8)); }
// The first node of the image's node list; NULL without an image.
const OptionNode* MdlFirstNode(DrvContext* ctx);

// ---- Nodes -------------------------------------------------------------------------------
const OptionNode* MdlFindOptionSlot(WORD optionId, DrvContext* ctx);
// The node of an option; for 340 and 341 the definition selectable for
// free-size input (wdmInputFreeSizeType taken as 1 for the judges, the
// setting left exactly as it was).
const OptionNode* MdlFindOptionNode(WORD optionId, DrvContext* ctx);
// flags: 1 the exclusion judge, 2 the state judge must give 0.
const OptionNode* MdlFindOptionNodeByJudges(WORD optionId, DrvContext* ctx, unsigned flags);
const OptionNode* MdlFindNodeByKey(WORD featureKey, DrvContext* ctx);
// Whether the model describes a setting: 1 when MdlFindOptionNode finds a
// node for it, else 0. One function for the graphics and exclusion
// libraries.
//   ctx        in: the context (its model image)
//   ignored    in: not used
//   settingId  in: the setting (option) identifier
int ExcSettingHasNode(DrvContext* ctx, void* ignored, WORD settingId);

// ---- Type, default, values -------------------------------------------------------------
constexpr WORD kMdlTypeMask = 0xCFFF;
WORD MdlGetOptionType(WORD optionId, DrvContext* ctx);
WORD MdlGetOptionTypeRaw(WORD optionId, DrvContext* ctx);
// The zeltgr build: the low byte of the type flags only.
WORD GrMdlGetOptionType(WORD optionId, DrvContext* ctx);
// The model default of an option: a value id for list types, the number for
// Boolean and Numeric, the default value id for String. 0 without a node.
DWORD MdlGetDefaultValue(WORD optionId, DrvContext* ctx);
// The same from the header of an image (relocated, or being built).
DWORD MdlHeaderDefaultValue(WORD optionId, const ModelImage* header);
// One bit per option id (65,536 bits, SysFreeBlock): set where the node the
// id finds in `header` without judges (its slot, else the first listed
// node of that id) has follow-up changes. NULL when memory is short.
uint64_t* MdlBuildTransactIds(const ModelImage* header);
// One bit per option id (65,536 bits, SysFreeBlock): set where the node the
// id finds in `header` without judges (its slot, else the first listed
// node of that id) exists. NULL when memory is short.
uint64_t* MdlBuildDescribedIds(const ModelImage* header);
// The value list (or parameter block) of an option; NULL when not described.
//   defaultIndex  out, optional: written for list types only
const BYTE* MdlGetValueList(WORD optionId, DrvContext* ctx, WORD* defaultIndex);
// -1 not described; 0 Boolean, Numeric and String; else the entries.
int32_t MdlCountValues(WORD optionId, DrvContext* ctx);
int32_t MdlCountList(const BYTE* list);

// ---- Paper geometry ------------------------------------------------------------------------
// Sizes are {cx width, cy length}.
// The page value (paper size at 24/28, printable areas at 32) of `valueId`
// in the paper feature's list; NULL when the feature is not PickPage or has
// no such value.
const BYTE* MdlFindPaperValue(DrvContext* ctx, WORD valueId);
int MdlGetPrintableArea(DrvContext* ctx, RECT* rect, SIZE* size, WORD paperValueId);
int MdlGetPaperExtent(DrvContext* ctx, SIZE* out, WORD optionId);
int MdlGetPaperSizeExtent(DrvContext* ctx, SIZE* out);
int MdlGetSelectedPaperExtent(DrvContext* ctx, SIZE* out);
int MdlGetOutputPaperExtent(DrvContext* ctx, SIZE* out);
int MdlGetBodyPaperExtent(DrvContext* ctx, SIZE* out);
int MdlGetBindPaperExtent(DrvContext* ctx, SIZE* out);
int MdlGetCurrentCustomExtent(DrvContext* ctx, SIZE* out, int paper);
int MdlGetOutputCustomExtent(DrvContext* ctx, SIZE* out, int paper);
int MdlGetCustomPaperExtent(DrvContext* ctx, SIZE* out, int paper, int current);
int DmGetPaperExtent(DrvContext* ctx, SIZE* out, int paper, int current);
int MdlGetCustomSlotExtent(DrvContext* ctx, SIZE* out, int paper);
int MdlGetFreeSizeExtent(DrvContext* ctx, SIZE* out, int paper);
// The paper code whose model size matches {width, length} (0.1 mm, taken as
// signed 16-bit), either way round, within 1.7 mm larger when tolerant.
WORD MdlFindPaperBySize(DrvContext* ctx, int32_t width, int32_t length, int tolerant);
// Adjustment position `kind` 1-7 in 0.1 mm, rounded so that it converts
// back to no less (no more, when negative) than the stored dots.
int32_t MdlGetAdjustPosition(DrvContext* ctx, int kind);
// The rounding of MdlGetAdjustPosition for stored 1200-dpi dots `d`.
int32_t MdlRoundDotsToTenthMm(int32_t d);

// The per-library builds of the custom extents, as variant bits:
//   kExtentNoLandscapeSwap   (current paper) the DEVMODE's own width and
//                            length are never exchanged for landscape
//   kExtentSwapBySlotOrient  (output paper) exchanged when the slot's own
//                            orientation, wdmFreeSizeOrient, is 2
// ExcGetPaperExtent takes the first, GrGetCustomPaperExtent both;
// GrGetFreeSizeExtent is the slot extent exchanged when wdmFreeSizeOrient is 2.
enum : unsigned {
  kExtentNoLandscapeSwap = 0x1,
  kExtentSwapBySlotOrient = 0x2,
};
int MdlGetCustomPaperExtentEx(DrvContext* ctx, SIZE* out, int paper, int current, unsigned variant);
int ExcGetPaperExtent(DrvContext* ctx, SIZE* out, int paper, int current);
int GrGetCustomPaperExtent(DrvContext* ctx, SIZE* out, int paper, int current);
int GrGetFreeSizeExtent(DrvContext* ctx, SIZE* out, int paper);

// ---- Font lists ------------------------------------------------------------------------------
// A device font or cartridge as callers get it: id and a 32-unit name.
struct DeviceFontInfo {
  int32_t id;
  WCHAR name[32];
};
static_assert(sizeof(DeviceFontInfo) == 68);
// New arrays the caller frees (SysFreeBlock); NULL when there is nothing.
DeviceFontInfo* MdlCopyDeviceFonts(DrvContext* ctx, int32_t* count);
DeviceFontInfo* MdlCopyFontCartridges(DrvContext* ctx, int32_t* count);
FontSubstEntry* MdlCopyFontSubstTable(DrvContext* ctx, int32_t* count);
