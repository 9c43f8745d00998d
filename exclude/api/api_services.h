// The application interface's shared operations: the DEVMODE steps the
// exports and the status handlers share, the setting tests, the
// job-control store access and the file-name checks. None of the tests
// stores an error code or opens the printer.
#pragma once

#include <cstdint>

#include "api/api_state.h"
#include "settings/context.h"

struct OptionNode;

// ---- Capability facts asked directly ---------------------------------------------------
// The exclusion judge of a feature key's rule record (value 0: the whole
// feature): 1 excluded, 0 not, -1 when the key has no rule record.
int ExcIsFeatureExcluded(WORD featureKey, WORD valueId, DrvContext* ctx);
// The limits of rdmShiftMarginX (a) and rdmShiftMarginY (b): each pointer
// may be NULL; a setting with an asked limit must have a numeric range.
// Returns 1, or 0 when all four are NULL or an asked setting has no range.
int ExcGetShiftMarginRange(DrvContext* ctx, int32_t* aMin, int32_t* aMax, int32_t* bMin, int32_t* bMax);

// ---- DEVMODE steps (shared with the status handlers) ------------------------------------
// Capability 34 at enable: when the model gives rdmShiftMarginY no range,
// rdmShiftDir and rdmShiftMarginX take their model defaults.
void ApiSetShiftMarginDefaults(DrvContext* ctx);
// rdmShiftDir to its model default; rdmShiftMarginX through
// rdmHFFuncSelectString (96-102), rdmFunc2SelectEdgeCorner,
// rdmFuncSelectCrops, rdmFuncSelectCropsFirst, rdmCreepMarginInside and
// rdmCreepMarginOutside to 0.
void ApiResetMarginItems(DrvContext* ctx);
// rdmOSKind := 2 (Windows NT 5 or later).
void ApiSetOsKind(DrvContext* ctx);
void ApiPrepareDevmodeMode(DrvContext* ctx, int32_t mode);
// The transacts of rdmDstResolutionBoth's node with wdmCtrlWorkPrompt at 1.
void ApiRunResolutionTransact(DrvContext* ctx);
// Merges `devmode` (or the working DEVMODE's own copy) keeping the held
// finishing types; 0 when the merge refused the DEVMODE (nothing changed).
int ApiMergeKeepFinishing(DrvContext* ctx, const DEVMODEW* devmode);
int ApiMergeDevmode(DrvContext* ctx, const DEVMODEW* devmode);
int ApiNeedsFixedResolution(DrvContext* ctx);
int ApiCheckPaperFits(DrvContext* ctx);
void ApiFillDevmodeFromDefaultTrays(DrvContext* ctx);
// A value of the saved copy at the constant section bases 0, 1,236, 6,500.
uint32_t ApiReadSavedValue(const ContextItem* item, const DevmodeBuffer* saved);
// Runs mode 1 of the DEVMODE export on a context (the handle's, or the
// exclusion export's own) and copies the 1,236 bytes to `out` when given.
// Returns 1236, or -1 when the printer settings cannot be had.
int32_t ApiFillDriverDevmode(DrvContext* ctx, BYTE* out);

// ---- Setting tests ---------------------------------------------------------------------
const OptionNode* ApiFindSettingNode(WORD settingId, DrvContext* ctx);
int ApiIsSettingOffered(DrvContext* ctx, WORD settingId);
int ApiIsSettingOnPage(DrvContext* ctx, WORD settingId, DWORD pageId);
int ApiIsSettingSelectable(DrvContext* ctx, WORD settingId, WORD valueId, uint32_t bits);
int ApiIsPageControlUsable(DrvContext* ctx, DWORD pageId, WORD controlId, uint32_t bits);
// 1 excluded (also a value without a rule item), 0 not, -1 no rules.
int ExcIsOptionExcluded(WORD settingId, WORD valueId, DrvContext* ctx);
uint32_t ApiFindValueId(DrvContext* ctx, WORD settingId, int32_t stored);
int32_t ApiListValueCodes(DrvContext* ctx, WORD* out, WORD settingId, uint32_t mode);
int32_t ApiListValueTexts(DrvContext* ctx, WCHAR* out, int32_t cellUnits, WORD settingId, uint32_t mode);
int ApiIsTerminalServer(DrvContext* ctx);
int ApiIsTerminalServerNonAdmin(DrvContext* ctx);
int ApiUserMacroActive(DrvContext* ctx);
int ApiPaperJudgeFails(DrvContext* ctx);
int ApiTryAlertMessage(DrvContext* ctx, WORD settingId, WORD messageId, uint64_t value, int tryValue);
int ApiIsFontInstalled(DrvContext* ctx, const char* faceName);
int ApiCheckFileType(DrvContext* ctx, int32_t kind, const char* path);
int ExcIsAbsolutePath(const WCHAR* path);
int ApiProbeWritablePath(const char* path, char* out);
int ApiTextHasChar(const char* text, char ch);
BYTE* ApiSaveDevmode(DrvContext* ctx);
void ApiRestoreDevmode(DrvContext* ctx, BYTE* copy, int restore);
constexpr size_t kExcWorkBlockSize = 4184;
BYTE* ExcWorkBlock(DrvContext* ctx);
BYTE* ApiSaveWorkBlock(DrvContext* ctx);
void ApiRestoreWorkBlock(DrvContext* ctx, BYTE* copy, int restore);

// ---- Job-control store and file names ------------------------------------------------
uint32_t ApiReadJobItems(DrvContext* ctx, uint32_t mask);
uint32_t ApiWriteJobItem(DrvContext* ctx, uint32_t bit);
// One item read straight from the store. The buffer must hold the item's
// expected size (item 1, 3, 4, 7, 8: 18 bytes; 2, 5: 34; 6: 130; others 2);
// it changes only on success. Returns 1 when the store gave the item.
int ApiJcReadItem(HANDLE printer, uint32_t item, uint32_t flag, WCHAR* buffer);
uint32_t ApiJcExpectedBytes(uint32_t item);
int ApiCheckFileNameChars(const char* text, WORD allowBackslash);
int ApiCheckPathChars(const char* path);
const char* ApiBaseName(const char* text);
const char* ApiFileExtension(const char* text);
int ApiIsRpoFileName(const char* path);
int ApiDuplexTypeHasMargins(uint32_t duplexType);
