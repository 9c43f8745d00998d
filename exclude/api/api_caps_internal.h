// The capability handlers' shared operations: the model's numeric ranges,
// the list operations and the name cells. None stores an error code or
// opens the printer; lists follow the two-call protocol (a NULL out counts).
#pragma once

#include <cstdint>

#include "api/api_caps.h"
#include "api/api_tables.h"
#include "settings/context.h"
#include "settings/item_format.h"

// ---- The query handlers of the capability rows (by family) -----------------------------------
ApiCapsHandler ApiCapsAlways, ApiCapsDescribed, ApiCapsSelectable, ApiCapsMarginLimit, ApiCapsScaleLimit,
    ApiCapsColourLimit, ApiCapsPaperExtent, ApiCapsAdjustment, ApiCapsFlag, ApiCapsCountedList, ApiCapsValueNames,
    ApiCapsPapers, ApiCapsEnabledList, ApiCapsEnabledNames, ApiCapsComposite;

// ---- Build flags (a test seam: the constant is 2 in this build) ------------------------------------
void ApiCapsSetBuildFlags(DWORD flags);
DWORD ApiCapsBuildFlags(void);

// ---- Model ranges -----------------------------------------------------------------------------
// The numeric range of a setting's option node. Both NULL, no node, not
// Numeric or no numeric block: 0; else the asked limits written and 1.
int ExcGetNumericRange(DrvContext* ctx, WORD settingId, int32_t* minimum, int32_t* maximum);
// rdmScaleH and rdmScaleV: the low 16 bits of their minimums / maximums
// (horizontal, vertical). Both NULL or a setting without a range: 0.
int ExcGetScaleRange(DrvContext* ctx, int16_t* minimum, int16_t* maximum);
// (rdmMarginOdd, rdmMarginEven) and (rdmCreepMarginInside,
// rdmCreepMarginOutside): as ExcGetShiftMarginRange.
int ExcGetBindingMarginRange(DrvContext* ctx, int32_t* aMin, int32_t* aMax, int32_t* bMin, int32_t* bMax);
int ExcGetCreepMarginRange(DrvContext* ctx, int32_t* aMin, int32_t* aMax, int32_t* bMin, int32_t* bMax);

// ---- Listers ------------------------------------------------------------------------------------
// A code lister writes u16 stored values; a text lister UTF-16 cells of
// `cellUnits`. Both answer the count, -1 on failure.
using ApiCodeLister = int(DrvContext* ctx, WORD* out, WORD settingId);
using ApiTextLister = int(DrvContext* ctx, WCHAR* out, int cellUnits, WORD settingId);
// ApiListValueCodes / ApiListValueTexts in mode 0.
int ApiListValueCodesAll(DrvContext* ctx, WORD* out, WORD settingId);
int ApiListValueTextsAll(DrvContext* ctx, WCHAR* out, int cellUnits, WORD settingId);

// ---- List operations ------------------------------------------------------------------------------
// The choosable values of a list setting (rdmOutputTrayID: the printer
// default 0 first). Count, 0 none choosable, -1 failure.
int32_t ApiCountValues(DrvContext* ctx, uint32_t id, uint32_t* out, WORD settingId);
// Names (cells of `width` bytes) of the ApiCountValues list of a setting.
int32_t ApiListValueNames(DrvContext* ctx, uint32_t id, char* out, WORD settingId, int width, ApiCodeLister* codes,
                          ApiTextLister* texts);
int32_t ApiWidenValueCodes(DrvContext* ctx, uint32_t id, uint32_t* out, WORD settingId, ApiCodeLister* codes);
int32_t ApiListAnsiNames(DrvContext* ctx, uint32_t id, char* out, int width, WORD settingId, ApiTextLister* texts);
// The values of a list setting the exclusion rules leave, in model order.
int32_t ExcListEnabledValues(DrvContext* ctx, uint32_t* out, WORD settingId);
int32_t ApiListEnabledValues(DrvContext* ctx, uint32_t id, uint32_t* out, WORD settingId);
// Names for ExcListEnabledValues of a setting: mode 1 the value's own
// string, mode 0 through the name-substitution rows.
int32_t ApiListEnabledValueNames(DrvContext* ctx, uint32_t id, char* out, WORD settingId, int width, int mode);
// The resolution codes of the rules (one entry when the model has no list).
int32_t ExcGetResolutionCodes(DrvContext* ctx, uint32_t* out);

// ---- Name cells -------------------------------------------------------------------------------
// Converts `text` to ANSI into a cell of `width` bytes. Returns 1 when it
// fits whole; else the cell holds the longest leading part that ends on a
// character boundary within width - 1 bytes and a NUL, and 0.
int ApiPutAnsiCell(char* cell, int width, const WCHAR* text);
// Copies an ANSI text of at most `limit` bytes (a stored item, maybe not
// terminated) into a cell, cut on a character boundary within width - 1
// bytes, NUL inside.
void ApiCopyAnsiCell(char* cell, int width, const BYTE* text, size_t limit);
// An ANSI text item's bytes and size in the working buffer; NULL when the
// item is missing or not a text.
const BYTE* ApiAnsiItemBytes(DrvContext* ctx, WORD itemId, size_t* size);

// ---- Handler helpers ------------------------------------------------------------------------------
// The handle a context belongs to (0 when none).
ApiHandle ApiHandleOfContext(DrvContext* ctx);
// The setting of the rdmAdjustMode swap of 61, 281, 282.
struct ApiAdjustModeHold {
  explicit ApiAdjustModeHold(DrvContext* ctx);
  ~ApiAdjustModeHold();
  DrvContext* ctx;
  bool swapped;
};

// The name-substitution rows {mapped value id, string id}, ended by a zero
// row (57 rows and the zero row): the value texts' own rows. And the
// watermark kinds.
using CapsNameSubstitutionRow = ValueStringRemap;
inline const ValueStringRemap (&CapsNameSubstitution)[58] = kValueStringRemap;
extern const uint32_t WatermarkKindList[4];

