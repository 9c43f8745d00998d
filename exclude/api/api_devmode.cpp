// The DEVMODE export and the quality snapshots, and the steps the status
// handlers share with them.
#include <cstring>

#include "api/api_exports.h"
#include "api/api_services.h"
#include "device/bidi_install_state.h"
#include "device/bidi_shared_ini.h"
#include "device/print_notify.h"
#include "model/caps_lists.h"
#include "model/judge_resolution.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "queries/exc_queries.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_public.h"
#include "settings/public_model.h"
#include "settings/devmode_records.h"
#include "settings/exclusion_builds.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/lookup_tables.h"
#include "settings/sys_env.h"
#include "setup/setup_batch.h"
#include "setup/setup_files.h"
#include "setup/setup_install.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"
#include "storage/user_lists.h"

namespace {

// Produces the DEVMODE a caller asks for and keeps a snapshot of the quality settings. An export
// finds the context by handle, opens the printer, lets the mode bits choose between reset, fresh,
// current and merged settings, and copies the resulting bytes out. Nearly every step reads or
// writes the one working buffer, ctx->devmode, so the order of steps decides which value survives.
// Most paths end by merging the settings with a copy of themselves through ApiMergeKeepFinishing.
// The quality snapshot is a second buffer in the handle's state, written back item by item.
enum : WORD {
  kItemPaperSize = 8,             // dmPaperSize
  kItemCollate = 19,              // dmCollate
  kItemUiModeChange = 36,         // rdmUIModeChange
  kItemMachineId = 35,            // rdmMachineID
  kItemResW = 38,                 // rdmDstResolutionW
  kItemResH = 39,                 // rdmDstResolutionH
  kItemOutPaperSize = 46,         // rdmOutPaperSize
  kItemMediaType = 54,            // rdmMediaType
  kItemSelectDuplex = 58,         // rdmFuncSelectDuplex
  kItemSelectSort = 61,           // rdmFuncSelectSort
  kItemSelectPunch = 62,          // rdmFuncSelectPunch
  kItemSelectStaple = 63,         // rdmFuncSelectStaple
  kItemSelectMargin = 67,         // rdmFuncSelectMargin
  kItemSelectFold = 78,           // rdmFuncSelectFold
  kItemSelectCrops = 81,          // rdmFuncSelectCrops
  kItemSelectCropsFirst = 82,     // rdmFuncSelectCropsFirst
  kItemDuplexType = 94,           // rdmDuplexType
  kItemShiftDir = 95,             // rdmShiftDir
  kItemShiftMarginX = 96,         // rdmShiftMarginX .. rdmHFFuncSelectString 102
  kItemHFSelectString = 102,
  kItemPunchType = 120,           // rdmPunchType
  kItemStapleType = 121,          // rdmStapleType
  kItemMPInputTray = 123,         // rdmMPInputTray
  kItemCoverInputTray = 125,      // rdmCoverInputTray
  kItemBackCoverInputTray = 127,  // rdmBackCoverInputTray
  kItemAdjustMode = 128,          // rdmAdjustMode
  kItemPlaneCyan = 144,           // rdmPlaneUseCMYKCyan .. Black 147
  kItemResBoth = 152,             // rdmDstResolutionBoth
  kUseUserMacro = 176,        // rdmUseUserMacro
  kItemPrintMacro = 177,          // rdmPrintMacro
  kItemBalanceMacro = 178,        // rdmBalanceMacro
  kUserPrintMacro = 179,      // rdmUserPrintMacro
  kItemCFSupport = 293,           // rdmOutOptionSupportCFUnit
  kItemReverseCoverInputTray = 408,
  kItemFoldType = 511,            // rdmFoldType
  kItemEdgeCorner = 537,          // rdmFunc2SelectEdgeCorner
  kItemCreepInside = 691,         // rdmCreepMarginInside
  kItemCreepOutside = 692,        // rdmCreepMarginOutside
  kItemChapterTray = 1023,        // wdmChapterTray
  kItemCtrlWorkPrompt = 1039,     // wdmCtrlWorkPrompt
  kItemPrinterMemory = 10012,     // rdmPrinterMemory
  kItemCFInstalled = 10063,       // rdmOutputOptionTypeCFUnit
  kItemCoverDefTray = 10276,      // rdmCoverDefTray
  kItemMPDefTray = 10277,         // rdmMPDefTray
  kItemChapterDefTray1 = 10278,   // rdmChapterDefTray1
  kItemReverseCoverDefTray = 10288,
};

constexpr DWORD kJobItemMask = 14495;  // every job-control item but 0x20 and 0x40
// Differs from kMergeCaller only in bit 0x400000, which is set when the source is the context's
// own copy.
constexpr DWORD kMergeOwn = 0x2260000a;
constexpr DWORD kMergeCaller = 0x2220000a;
constexpr DWORD kChangeFlagPresentUi = 0x4000000;
constexpr WORD kRecomputePaperKind = 1;

// The section bases of the saved copy: constant, whatever a copy's header
// fields say (a caller's merge could have written them).
constexpr uint32_t kSectionBase[4] = {0, 0, 1236, 6500};

// The public DEVMODE lies at the start of the working buffer. Do not hold the pointer across
// freshDefaults, which frees that buffer.
DEVMODEW* publicOf(DrvContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes); }

uint64_t raw(DrvContext* ctx, WORD id) { return ItemGetRaw(ctx, id, nullptr); }
void setRaw(DrvContext* ctx, WORD id, uint64_t v) { ItemSetRaw(ctx, id, v); }

// Does nothing when the model has no node for the setting.
void runTransactsOf(DrvContext* ctx, WORD setting) {
  const OptionNode* node = MdlFindOptionNode(setting, ctx);
  if (node) RuleRunNodeTransact(node, ctx);
}

}  // namespace

// The resolution's transacts with the work prompt on.
void ApiRunResolutionTransact(DrvContext* ctx) {
  // The prompt item is 1 only while the transacts run; it ends as 0 whatever it held before.
  setRaw(ctx, kItemCtrlWorkPrompt, 1);
  runTransactsOf(ctx, kItemResBoth);
  setRaw(ctx, kItemCtrlWorkPrompt, 0);
}

namespace {

// Below version 6 a fresh-defaults request keeps the four colour planes of
// the user quality set the user macro names (32-39).
void ApiLoadUserColourPlanes(DrvContext* ctx) {
  // Macro 32 is quality set 0 and 39 is set 7, so a macro of 35 loads set 3.
  const uint64_t macro = raw(ctx, kUserPrintMacro);
  if (raw(ctx, kUseUserMacro) != 1 || macro < 32 || macro > 39) return;
  uint64_t planes[4] = {};
  const int depth = ctx->work->snapshotDepth;
  CtxPushSnapshot(ctx);
  // If the push did not deepen the stack there is nothing to pop, and loading the set would
  // overwrite the live settings for good.
  if (ctx->work->snapshotDepth <= depth) return;
  UlistLoadQualityByIndex(ctx, static_cast<int>(macro - 32));
  for (int i = 0; i < 4; ++i) planes[i] = raw(ctx, WORD(kItemPlaneCyan + i));
  // The planes are read before the pop and written after it, so they alone outlast the loaded set.
  CtxPopSnapshot(ctx, 1);
  for (int i = 0; i < 4; ++i) setRaw(ctx, WORD(kItemPlaneCyan + i), planes[i]);
}

// Mode 1's body on a context; the chapter load flag is the caller's.
void printerSettings(DrvContext* ctx, int32_t mode) {
  const bool defaultLocked = ItemIsDefaultLocked(ctx) != 0;
  // A locked default is only refreshed; the reset and reload below would replace its values.
  if (defaultLocked) {
    SetupRefreshDefaultSection(ctx);
  } else {
    DmResetToDefaults(ctx);
    ApiSetOsKind(ctx);
    ApiPrepareDevmodeMode(ctx, mode);
    PdataFreeVariableTables(ctx);
    PdataLoadAll(ctx);
  }
}

// Mode 4 passes device as false, so bit 0x10 has no effect there. With mode 0x31, device true and
// version 9, the 0x10 steps run but the printer query does not, as it needs version 10.
void extraBits(DrvContext* ctx, int32_t mode, bool device) {
  if (device && (mode & 0x10)) {
    if (BidiSharedIniFlagSet(ctx)) BidiMergeSharedIni(ctx);
    if (ExcQueryDevice(ctx)) ApiFillDevmodeFromDefaultTrays(ctx);
  }
  if ((mode & 0x20) && ApiVersionInEffect() >= 10) NotifQueryPrinter(ctx, 1);
  if ((mode & 0x40) && ApiVersionInEffect() >= 11) ExcRebuildPresetList(ctx, 0);
}

void settleMode1(DrvContext* ctx) {
  PdataLoadClasses(ctx, 3);
  PdataLoadClasses(ctx, 1);
  ApiReadJobItems(ctx, kJobItemMask);
  SetupApplyLocaleCountry(ctx);
  // Driver type 1 takes its default paper from the country: 1 is DMPAPER_LETTER and 9 is
  // DMPAPER_A4. It is set before the merge below so that the merged copy already carries it.
  if (ctx->model && MdlNumber(ctx->model, kMdlDriverType) == 1)
    setRaw(ctx, kItemPaperSize, SetupGetLocaleCountryDigit(ctx) ? 1 : 9);
  ApiMergeKeepFinishing(ctx, nullptr);
}

// Mode 2: a new default buffer replaces the working one. Made before the old
// is freed: a failure keeps the settings. Returns 0 on failure.
int freshDefaults(DrvContext* ctx, int32_t mode) {
  DevmodeBuffer* fresh = DmCreateDefaultRecord(ctx, 0);
  if (!fresh) return 0;
  // The tables go before the buffer is swapped, and PdataLoadAll fills them again only once
  // ctx->devmode points at the new one.
  PdataFreeVariableTables(ctx);
  SysFreeBlock(ctx->devmode);
  ctx->devmode = fresh;
  PdataLoadAll(ctx);
  ApiPrepareDevmodeMode(ctx, mode);
  return 1;
}

void settleMode2(DrvContext* ctx) {
  // Shift defaults come first; when the margin function is off, the reset that follows overrides
  // them with zeros, apart from the direction.
  ApiSetShiftMarginDefaults(ctx);
  if (raw(ctx, kItemSelectMargin) == 0) ApiResetMarginItems(ctx);
  ApiReadJobItems(ctx, kJobItemMask);
  CtxSetTSE(ctx, SysIsTerminalServer(ctx->printer) ? 1 : 0);
  CtxSetAdmin(ctx, SysCheckAdminAccess() ? 1 : 0);
  ApiMergeKeepFinishing(ctx, nullptr);
}

void currentSettings(DrvContext* ctx, int32_t mode) {
  ApiPrepareDevmodeMode(ctx, mode);
  extraBits(ctx, mode, false);
  if (LockCheckResolutionNode(ctx) == 1) ApiRunResolutionTransact(ctx);
  // The check also rewrites paper and quality fields, so it is more than a test. When it returns 1
  // the resolution is forced to 600 by 600.
  if (ApiNeedsFixedResolution(ctx)) {
    setRaw(ctx, kItemResW, 600);
    setRaw(ctx, kItemResH, 600);
    setRaw(ctx, kItemResBoth, 3);
    // Brings the public fields into line with the items just set, because the merge below takes
    // its source from this same buffer.
    DmApplyItemsToPublic(publicOf(ctx), ctx, 3);
  }
  ApiMergeKeepFinishing(ctx, nullptr);
  // An active user macro has its final, merged settings stored in quality slot 128.
  if (ApiUserMacroActive(ctx)) UlistSaveQualityByIndex(ctx, 128);
}

}  // namespace

// ---- Shared steps -------------------------------------------------------------------

void ApiSetOsKind(DrvContext* ctx) { CtxSetOSKind(ctx, 2); }

void ApiSetShiftMarginDefaults(DrvContext* ctx) {
  int32_t yMax = 0;
  // Only the return value matters here: non-zero leaves both shift items untouched.
  if (ExcGetShiftMarginRange(ctx, nullptr, nullptr, nullptr, &yMax)) return;
  for (WORD id : {WORD(kItemShiftDir), WORD(kItemShiftMarginX)})
    ItemSetMappedValue(ctx, ItemFind(ctx, id), MdlGetDefaultValue(id, ctx));
}

void ApiResetMarginItems(DrvContext* ctx) {
  ItemSetMappedValue(ctx, ItemFind(ctx, kItemShiftDir), MdlGetDefaultValue(kItemShiftDir, ctx));
  // Covers items 96 to 102, seven in all. The shift direction above gets the model's default
  // instead of 0.
  for (WORD id = kItemShiftMarginX; id <= kItemHFSelectString; ++id) setRaw(ctx, id, 0);
  for (WORD id : {WORD(kItemEdgeCorner), WORD(kItemSelectCrops), WORD(kItemSelectCropsFirst), WORD(kItemCreepInside),
                  WORD(kItemCreepOutside)})
    setRaw(ctx, id, 0);
}

void ApiPrepareDevmodeMode(DrvContext* ctx, int32_t mode) {
  // This loses the caller's UI mode value, which is why the exports read the item beforehand and
  // write it back at the end.
  setRaw(ctx, kItemUiModeChange, 0);
  CtxSetPresentUiModeOff(ctx);
  CtxClearChangeFlags(ctx, kChangeFlagPresentUi);
  // Bit 4 leaves the macros alone even when combined with others. Without it, bit 1 wins over bit
  // 2: mode 3 clears the user macro and never loads the colour planes.
  if (!(mode & 4)) {
    if (mode & 1) {
      setRaw(ctx, kUseUserMacro, 0);
      setRaw(ctx, kUserPrintMacro, 0);
    } else if ((mode & 2) && ApiVersionInEffect() < 6) {
      ApiLoadUserColourPlanes(ctx);
    }
  }
  ItemSyncPaperItems(ctx, kRecomputePaperKind);
}

int ApiMergeDevmode(DrvContext* ctx, const DEVMODEW* devmode) {
  BYTE* copy = nullptr;
  int merged;
  if (!devmode) {
    // The merge writes into ctx->devmode, so the context's own settings must be read from a
    // separate copy.
    copy = ApiSaveDevmode(ctx);
    merged = ExcMergeIncoming(ctx, reinterpret_cast<const DEVMODEW*>(copy), kMergeOwn);
  } else {
    merged = ExcMergeIncoming(ctx, devmode, kMergeCaller);
  }
  const DEVMODEW* from = devmode ? devmode : reinterpret_cast<const DEVMODEW*>(copy);
  if (merged && from) {
    DWORD fields = 0;
    int16_t length = 0, width = 0;
    // Bytes 72, 80 and 82 are dmFields, dmPaperLength and dmPaperWidth in DEVMODEW. Copying them
    // by memcpy asks no alignment of the caller's record.
    std::memcpy(&fields, reinterpret_cast<const BYTE*>(from) + 72, 4);
    std::memcpy(&length, reinterpret_cast<const BYTE*>(from) + 80, 2);
    std::memcpy(&width, reinterpret_cast<const BYTE*>(from) + 82, 2);
    // Both flags and both sizes are needed: a length of 2970 with a width of 0 leaves the paper as
    // the merge set it.
    if ((fields & DM_PAPERLENGTH) && (fields & DM_PAPERWIDTH) && length && width) {
      DEVMODEW* w = publicOf(ctx);
      w->dmPaperLength = length;
      w->dmPaperWidth = width;
      // Length and width now define the paper, so the size code's flag must go or the record would
      // claim both.
      w->dmFields = (w->dmFields | DM_PAPERLENGTH | DM_PAPERWIDTH) & ~DWORD(DM_PAPERSIZE);
    }
  }
  if (merged) {
    // The table ends at a row whose item is 0. The transacts run once for each media type row, and
    // not at all if there is none.
    for (const ItemControlRow* row = TblItemControls(); row && row->item; ++row)
      if (row->item == kItemMediaType) runTransactsOf(ctx, kItemMediaType);
  }
  // Restore is 0, so this only wipes and frees the copy. For a caller's record the copy is null
  // and the call does nothing.
  ApiRestoreDevmode(ctx, copy, 0);
  return merged ? 1 : 0;
}

// Merges while protecting the duplex, staple, punch and fold types. A type is put back only if its
// function's control state is 1 both before and after the merge. The two arrays are parallel:
// index 1 pairs the staple function with the staple type.
int ApiMergeKeepFinishing(DrvContext* ctx, const DEVMODEW* devmode) {
  static constexpr WORD kFunctions[4] = {kItemSelectDuplex, kItemSelectStaple, kItemSelectPunch, kItemSelectFold};
  static constexpr WORD kTypes[4] = {kItemDuplexType, kItemStapleType, kItemPunchType, kItemFoldType};
  bool held[4] = {};
  uint64_t types[4] = {};
  for (int i = 0; i < 4; ++i) {
    const OptionNode* node = ApiFindSettingNode(kFunctions[i], ctx);
    held[i] = node && RuleGetControlState(node, 0, ctx) == 1;
    if (held[i]) types[i] = raw(ctx, kTypes[i]);
  }
  // Adjust mode is off during the merge and turned on again even if the merge is refused.
  const bool adjusted = raw(ctx, kItemAdjustMode) == 1;
  if (adjusted) setRaw(ctx, kItemAdjustMode, 0);
  const int merged = ApiMergeDevmode(ctx, devmode);
  if (adjusted) setRaw(ctx, kItemAdjustMode, 1);
  for (int i = 0; i < 4; ++i) {
    if (!held[i]) continue;
    // The state is asked for again because the merge may have changed the settings the rules
    // depend on; a function no longer in state 1 keeps the merged type.
    const OptionNode* node = ApiFindSettingNode(kFunctions[i], ctx);
    if (node && RuleGetControlState(node, 0, ctx) == 1) setRaw(ctx, kTypes[i], types[i]);
  }
  // Collate is derived from the sort function on every call, overriding whatever value the merge
  // brought.
  setRaw(ctx, kItemCollate, raw(ctx, kItemSelectSort) ? 1 : 0);
  return merged;
}

// Works on the live settings: quality, source paper and output paper are updated first, since the
// two limit checks at the end take only the context.
int ApiCheckPaperFits(DrvContext* ctx) {
  DEVMODEW* w = publicOf(ctx);
  DmSetQualityFromResolution(w, ctx);
  if ((w->dmFields & DM_PAPERLENGTH) && (w->dmFields & DM_PAPERWIDTH))
    DmSetSourceItemsFromCustomSize(w, ctx);
  else
    DmSetSourcePaperItems(w->dmPaperSize, kItemPaperSize, ctx, w);
  DmSetOutputPaperItems(static_cast<int>(static_cast<int16_t>(raw(ctx, kItemOutPaperSize))), kItemOutPaperSize, ctx,
                        w);
  // At a print quality of 600 the paper passes without the limit checks; at others both the output
  // and the scaled paper must be within limits.
  if (w->dmPrintQuality == 600) return 1;
  return JudgeIsDstPaperWithinLimit(ctx) && JudgeIsScaledPaperWithinLimit(ctx) ? 1 : 0;
}

int ApiNeedsFixedResolution(DrvContext* ctx) {
  if (raw(ctx, kItemMachineId) != 130) return 0;
  // The memory size to match is 160 when the CF unit is both supported and installed, otherwise
  // 32.
  const uint64_t m = raw(ctx, kItemCFSupport) && raw(ctx, kItemCFInstalled) ? 160 : 32;
  // Paper that does not fit is enough by itself. Otherwise a duplex unit, duplex selected, exactly
  // that memory and a combined resolution of 4 must all hold.
  if (!ApiCheckPaperFits(ctx)) return 1;
  return CapsHasDuplexUnit(ctx) && raw(ctx, kItemSelectDuplex) && raw(ctx, kItemPrinterMemory) == m &&
                 raw(ctx, kItemResBoth) == 4
             ? 1
             : 0;
}

void ApiFillDevmodeFromDefaultTrays(DrvContext* ctx) {
  if (SetupHasBatchInstRst(ctx)) return;
  // The one cover default feeds both the front and the back cover tray.
  setRaw(ctx, kItemCoverInputTray, raw(ctx, kItemCoverDefTray));
  setRaw(ctx, kItemBackCoverInputTray, raw(ctx, kItemCoverDefTray));
  setRaw(ctx, kItemMPInputTray, raw(ctx, kItemMPDefTray));
  setRaw(ctx, kItemReverseCoverInputTray, raw(ctx, kItemReverseCoverDefTray));
  setRaw(ctx, kItemChapterTray, raw(ctx, kItemChapterDefTray1));
}

// Reads an item from a saved buffer, not the live one. A null argument, section 0, an unknown type
// or a value reaching past the buffer gives 0, which callers cannot tell from a stored 0.
uint32_t ApiReadSavedValue(const ContextItem* item, const DevmodeBuffer* saved) {
  if (!item || !saved) return 0;
  const unsigned section = ItemSection(item);
  if (section == 0) return 0;
  // An item at offset 10 of section 2 is read from byte 1236 + 10 = 1246.
  const size_t at = kSectionBase[section] + static_cast<size_t>(item->offset);
  const unsigned type = ItemType(item);
  auto fits = [&](size_t n) { return at + n <= sizeof(DevmodeBuffer); };
  const BYTE* p = saved->bytes + at;
  switch (type) {
    case 1:
      // Types 1 and 2 are sign-extended: a byte of 0xFF gives 0xFFFFFFFF here, but 255 as type 4.
      return fits(1) ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p[0]))) : 0;
    case 2: {
      int16_t v = 0;
      if (fits(2)) std::memcpy(&v, p, 2);
      return static_cast<uint32_t>(static_cast<int32_t>(v));
    }
    case 3:
    case 6: {
      uint32_t v = 0;
      if (fits(4)) std::memcpy(&v, p, 4);
      return v;
    }
    case 4:
      return fits(1) ? p[0] : 0;
    case 5: {
      uint16_t v = 0;
      if (fits(2)) std::memcpy(&v, p, 2);
      return v;
    }
    default:
      break;
  }
  if (ItemIsBitType(type)) {
    // The cell's bytes as far as they reach: the bit's byte is inside.
    const unsigned bit = type - 16;
    // Type 16 is bit 0. For bit 11 the value sits in byte 1 at shift 3, so two bytes must fit.
    if (!fits(bit / 8 + 1)) return 0;
    return (p[bit / 8] >> (bit % 8)) & 1u;
  }
  return 0;
}

// The caller owns the copy and must hand it to ApiRestoreDevmode, which wipes and frees it. Null
// means there was no buffer or no memory.
BYTE* ApiSaveDevmode(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return nullptr;
  auto* copy = static_cast<BYTE*>(SysAllocUnfilled(kDmDevmodeSize));
  if (copy) std::memcpy(copy, ctx->devmode->bytes, kDmDevmodeSize);
  return copy;
}

// Consumes the copy whether or not it is restored, so the pointer is dead afterwards.
void ApiRestoreDevmode(DrvContext* ctx, BYTE* copy, int restore) {
  if (!copy) return;
  if (restore && ctx && ctx->devmode) std::memcpy(ctx->devmode->bytes, copy, kDmDevmodeSize);
  // A copy holds the job's passwords as the settings do.
  SysWipeMemory(copy, kDmDevmodeSize);
  SysFreeBlock(copy);
}

BYTE* ExcWorkBlock(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return nullptr;
  // The base comes from the buffer's own header, so the whole block is checked against the buffer
  // size before a pointer is given out.
  const WORD base = DmSectionBase(ctx->devmode, 3);
  if (size_t(base) + kExcWorkBlockSize > sizeof(DevmodeBuffer)) return nullptr;
  return ctx->devmode->bytes + base;
}

BYTE* ApiSaveWorkBlock(DrvContext* ctx) {
  BYTE* block = ExcWorkBlock(ctx);
  if (!block) return nullptr;
  auto* copy = static_cast<BYTE*>(SysAllocUnfilled(kExcWorkBlockSize));
  if (copy) std::memcpy(copy, block, kExcWorkBlockSize);
  return copy;
}

void ApiRestoreWorkBlock(DrvContext* ctx, BYTE* copy, int restore) {
  if (!copy) return;
  // The block is located afresh, so the bytes land in the buffer the context holds now, even if it
  // was replaced after the save.
  BYTE* block = ExcWorkBlock(ctx);
  if (restore && block) std::memcpy(block, copy, kExcWorkBlockSize);
  SysWipeMemory(copy, kExcWorkBlockSize);
  SysFreeBlock(copy);
}

// Mode 1 without opening the printer or handling the extra bits. It resets the context's own
// settings too, even when out is null and only the size is wanted.
int32_t ApiFillDriverDevmode(DrvContext* ctx, BYTE* out) {
  if (!ctx || !ctx->devmode || !ctx->work) return -1;
  const uint64_t uiMode = raw(ctx, kItemUiModeChange);
  ctx->work->chapterLoaded = 0;
  printerSettings(ctx, 1);
  if (!ItemIsDefaultLocked(ctx)) settleMode1(ctx);
  setRaw(ctx, kItemUiModeChange, uiMode);
  if (out) std::memcpy(out, ctx->devmode->bytes, kDmDevmodeSize);
  return static_cast<int32_t>(kDmDevmodeSize);
}

// ---- The exports' bodies ------------------------------------------------------------

int32_t ApiGetDevmode(ApiHandle handle, int32_t mode, void* out) {
  DrvContext* ctx = ApiHandleFind(handle);
  if (!ctx || !ctx->devmode) return -1;
  ApiPrinterOpen open;
  if (!ApiOpenPrinter(ctx, &open, nullptr)) {
    ApiSetLastError(handle, kApiErrGeneral);
    return -1;
  }
  const uint64_t uiMode = raw(ctx, kItemUiModeChange);
  ctx->work->chapterLoaded = 0;
  int32_t result = static_cast<int32_t>(kDmDevmodeSize);
  // The lowest of bits 1, 2 and 4 decides the branch, so mode 6 acts as mode 2. A mode with none
  // of them, such as 0x20, fails with kApiErrNoMode.
  if (mode & 1) {
    ApiSetLastError(handle, kApiErrNone);
    // Read before the settings are rewritten, so settleMode1 is skipped when printerSettings took
    // its locked path.
    const bool locked = ItemIsDefaultLocked(ctx) != 0;
    printerSettings(ctx, mode);
    extraBits(ctx, mode, true);
    if (!locked) settleMode1(ctx);
  } else if (mode & 2) {
    ApiSetLastError(handle, kApiErrNone);
    if (!freshDefaults(ctx, mode)) {
      ApiSetLastError(handle, kApiErrGeneral);
      result = -1;
    } else {
      extraBits(ctx, mode, true);
      settleMode2(ctx);
    }
  } else if (mode & 4) {
    currentSettings(ctx, mode);
  } else {
    ApiSetLastError(handle, kApiErrNoMode);
    result = -1;
  }
  if (result > 0) {
    setRaw(ctx, kItemUiModeChange, uiMode);
    // out must have room for kDmDevmodeSize bytes. With null the settings still change and the
    // size is returned.
    if (out) std::memcpy(out, ctx->devmode->bytes, kDmDevmodeSize);
  }
  // Every outcome after a successful open must reach this close, so the branches set result
  // instead of returning.
  ApiClosePrinter(ctx, &open);
  return result;
}

int32_t ApiGetDevmodeEx(ApiHandle handle, int32_t mode, void* out, const void* devmode) {
  // Mode 8 must come alone; a mode without it goes to the plain export.
  if (!(mode & 8) && (mode & 7)) return ApiGetDevmode(handle, mode, out);
  DrvContext* ctx = ApiHandleFind(handle);
  if (!ctx || !ctx->devmode) return -1;
  if (mode != 8) {
    ApiSetLastError(handle, kApiErrNoMode);
    return -1;
  }
  ApiPrinterOpen open;
  if (!ApiOpenPrinter(ctx, &open, nullptr)) {
    ApiSetLastError(handle, kApiErrGeneral);
    return -1;
  }
  ctx->work->chapterLoaded = 0;
  int32_t result = static_cast<int32_t>(kDmDevmodeSize);
  if (!devmode) {
    ApiSetLastError(handle, kApiErrNullRecord);
    result = -1;
  } else if (!ApiMergeKeepFinishing(ctx, static_cast<const DEVMODEW*>(devmode))) {
    // The merge refused the record: the settings are as they were.
    ApiSetLastError(handle, kApiErrGeneral);
    result = -1;
  } else {
    // Read after the caller's record is merged, so the value kept is the one the merge left.
    const uint64_t uiMode = raw(ctx, kItemUiModeChange);
    // Mode 8 has none of bits 1, 2 and 4, so the macros stay and only the UI mode and paper items
    // are settled.
    ApiPrepareDevmodeMode(ctx, 8);
    ApiSetShiftMarginDefaults(ctx);
    if (raw(ctx, kItemSelectMargin) == 0) ApiResetMarginItems(ctx);
    ApiReadJobItems(ctx, kJobItemMask);
    ApiMergeKeepFinishing(ctx, nullptr);
    setRaw(ctx, kItemUiModeChange, uiMode);
    if (out) std::memcpy(out, ctx->devmode->bytes, kDmDevmodeSize);
  }
  ApiClosePrinter(ctx, &open);
  return result;
}

int32_t ApiSaveQuality(ApiHandle handle) {
  DrvContext* ctx = ApiHandleFind(handle);
  ApiState* state = ApiStateOf(ctx);
  if (!state || !state->savedQuality || !ctx->devmode) return 0;
  // Copies the whole buffer, unlike the exports, which hand out kDmDevmodeSize bytes. There is one
  // snapshot per handle, so each save replaces the last.
  std::memcpy(state->savedQuality, ctx->devmode, DmBufferSize());
  return 1;
}

int32_t ApiRestoreQuality(ApiHandle handle) {
  DrvContext* ctx = ApiHandleFind(handle);
  ApiState* state = ApiStateOf(ctx);
  if (!state || !state->savedQuality || !ctx->items) return 0;
  auto put = [&](ContextItem* item) {
    if (!item) return;
    // Only numbers and bits: the writer takes a text item's value as an
    // address.
    const unsigned type = ItemType(item);
    // Lets through types 1 to 6 and the bit types, the ones ApiReadSavedValue can decode.
    if (ItemIsTextType(type) || type == 0 || (type > 6 && !ItemIsBitType(type))) return;
    ItemWriteValue(ctx, item, ApiReadSavedValue(item, state->savedQuality));
  };
  // Restores only rows marked by kItemStateQuality or 0x20, so other changes made since the
  // snapshot stay.
  auto* rows = static_cast<ContextItem*>(ctx->items->rows);
  for (uint32_t i = 0; i < ctx->items->count; ++i)
    if (rows[i].state & (kItemStateQuality | 0x20)) put(&rows[i]);
  // The three macro items are written last and whatever their state flags say, so they end with
  // the saved values.
  put(ItemFind(ctx, kItemPrintMacro));
  put(ItemFind(ctx, kItemBalanceMacro));
  put(ItemFind(ctx, kUseUserMacro));
  return 1;
}
