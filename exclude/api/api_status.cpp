// The status exports' bodies: lookup, version handshake, the gates that
// refuse a change before it is made, the snapshots and the rollback.
#include "api/api_status.h"

#include <cstring>

#include "api/api_services.h"
#include "api/status_jobid.h"
#include "features/fm_chapters.h"
#include "features/fm_presets.h"
#include "model/rules.h"
#include "settings/ctx_services.h"
#include "settings/devmode_buffer.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/public_model.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/storage_classes.h"
#include "storage/user_lists.h"

namespace {

constexpr WORD kItemFuncSelectMargin = 67;  // rdmFuncSelectMargin
constexpr WORD kItemSortType = 119;         // rdmSortType
constexpr WORD kItemPrnMethod = 209;        // rdmPrnMethod

DWORD g_buildFlags = TblBuildFlags;

bool inList(uint32_t id, std::initializer_list<uint32_t> ids) {
  for (uint32_t v : ids)
    if (v == id) return true;
  return false;
}

// The colour-quality items the macro gates look at.
bool colourQualityItem(uint32_t id) {
  return id == 34 || id == 35 || (id >= 38 && id <= 43) || id == 46 || id == 49 || id == 257 ||
         (id >= 265 && id <= 269);
}

bool answersYes(int32_t answer) { return answer != -1 && answer != 0; }

// The three copies one set takes before it changes anything.
struct SetSnapshots {
  BYTE* devmode = nullptr;
  BYTE* work = nullptr;
  ChapterEntry* chapters = nullptr;
  DWORD chapterEntries = 0;

  bool take(DrvContext* ctx) {
    devmode = ApiSaveDevmode(ctx);
    work = ApiSaveWorkBlock(ctx);
    WorkRecord* w = ctx->work;
    if (w && w->chapterTable && w->chapterCapacity) {
      chapterEntries = w->chapterCapacity;
      chapters = static_cast<ChapterEntry*>(SysAllocUnfilled(size_t(chapterEntries) * sizeof(ChapterEntry)));
      if (chapters) std::memcpy(chapters, w->chapterTable, size_t(chapterEntries) * sizeof(ChapterEntry));
    }
    return devmode && work && chapters;
  }
  // Copies all three back (the table the snapshot came from is still the
  // context's: nothing in a set replaces it).
  void restore(DrvContext* ctx) const {
    if (devmode && ctx->devmode) std::memcpy(ctx->devmode->bytes, devmode, kDmDevmodeSize);
    if (BYTE* block = ExcWorkBlock(ctx); block && work) std::memcpy(block, work, kExcWorkBlockSize);
    WorkRecord* w = ctx->work;
    if (chapters && w && w->chapterTable && w->chapterCapacity >= chapterEntries)
      std::memcpy(w->chapterTable, chapters, size_t(chapterEntries) * sizeof(ChapterEntry));
  }
  // The copies hold the job's passwords and keys like the settings do:
  // nothing of them is left in freed memory.
  ~SetSnapshots() {
    SysWipeMemory(devmode, devmode ? kDmDevmodeSize : 0);
    SysWipeMemory(work, work ? kExcWorkBlockSize : 0);
    SysWipeMemory(chapters, chapters ? size_t(chapterEntries) * sizeof(ChapterEntry) : 0);
    SysFreeBlock(devmode);
    SysFreeBlock(work);
    SysFreeBlock(chapters);
  }
};

// Steps 10-15: the code of the first gate that refuses, 0 when all pass.
uint32_t runGates(DrvContext* ctx, const StatusItemDef* row, uint32_t id, const void* record) {
  // Offered gate.
  if (inList(id, {5, 35, 39, 42, 43, 46, 48, 51, 79, 80, 81}) && !ApiIsSettingOffered(ctx, row->mainSetting))
    return kApiErrNotSupported;
  // Build-flag gate (the build's word leaves it open).
  if (ApiStatusBuildFlags() & 1) {
    if (id == 1 && ApiIsTerminalServer(ctx)) return kApiErrTerminalServer;
    if ((id == 34 || id == 35) && answersYes(ApiStatusAskCapability(ctx, 270)) && ApiIsTerminalServerNonAdmin(ctx))
      return kApiErrTerminalServer;
    if (((id >= 38 && id <= 43) || id == 46 || id == 49 || id == 257 || (id >= 265 && id <= 269)) &&
        ApiIsTerminalServerNonAdmin(ctx))
      return kApiErrTerminalServer;
  }
  // Terminal-server gate of the job-action items.
  if (((id >= 29 && id <= 33) || (id >= 76 && id <= 78)) && ApiIsTerminalServer(ctx)) return kApiErrTerminalServer;
  // Colour-macro gate.
  if (colourQualityItem(id) && answersYes(ApiStatusAskCapability(ctx, 270)) && !ApiUserMacroActive(ctx))
    return kApiErrColourMacro;
  // Version gate.
  if ((id == 70 || id == 71) && ApiVersionInEffect() < 15) return kApiErrNotSupported;
  // Rules gate.
  if (!row->mainSetting) return 0;
  const OptionNode* node = ApiFindSettingNode(row->mainSetting, ctx);
  if (!node) return 0;
  const bool excluded = RuleIsExcluded(node, 0, ctx) == 1;
  const bool disabled = RuleGetControlState(node, 0, ctx) == 1;
  if (!excluded && !disabled) return 0;
  if (id == 19 && !excluded) {
    uint32_t sortSwitch = 0;
    std::memcpy(&sortSwitch, static_cast<const BYTE*>(record) + 28, 4);
    const OptionNode* sort = ApiFindSettingNode(kItemSortType, ctx);
    const bool sortFree = sort && RuleIsExcluded(sort, 0, ctx) != 1 && RuleGetControlState(sort, 0, ctx) != 1;
    return sortSwitch != 0 && sortFree ? 0u : uint32_t(kApiErrRefused);
  }
  if (id == 28 && !excluded) return 0;
  if (id >= 265 && id <= 269) return 0;
  if (id == 15 && ItemIsDuplexLocked(ctx)) return 0;
  if (id == 14 && ItemIsNupKindLocked(ctx)) return 0;
  return kApiErrRefused;
}

// Rollback after step 6: the three regions, the bitmap, and what the next
// set's reload would read back from the per-printer ini.
void rollBack(DrvContext* ctx, const SetSnapshots& snap, BYTE* changed, bool handlerCalled, bool prnMethodStored,
              uint32_t jobKeys) {
  snap.restore(ctx);
  if (changed) std::memset(changed, 0, ApiChangedBitmapBytes());
  if (!handlerCalled && !prnMethodStored) return;
  if (handlerCalled) ExcSaveWorkItems(ctx);
  // The job type's own ini keys (method, overlay path, shared printer data)
  // go back as the restored settings hold them.
  ApiJobTypeStoreKeys(ctx, jobKeys);
  if (prnMethodStored && !(jobKeys & kJobTypeKeyMethod))
    PdataSaveItem(ctx->printer, ctx, ItemFind(ctx, kItemPrnMethod), SfileGetPrinterIniPath(ctx));
  // The stores may touch the settings they write (the chapter store settles
  // wdmChapterNum on the first empty entry): the regions come back whole.
  snap.restore(ctx);
}

}  // namespace

DWORD ApiStatusBuildFlags(void) { return g_buildFlags; }
void ApiSetStatusBuildFlags(DWORD flags) { g_buildFlags = flags == 0xFFFFFFFFu ? TblBuildFlags : flags; }

uint32_t ApiChangedBitmapBytes(void) { return ApiTableVersion() < 6 ? 32u : 64u; }

int32_t ApiCompareSetVersion(uint32_t, const void* record, uint32_t itemVersion, int32_t mode) {
  if (!record) return 2;
  uint32_t version = 0;
  std::memcpy(&version, record, 4);
  if (version <= itemVersion) return 0;
  return mode == 2 ? 2 : 1;
}

int32_t ApiCompareGetVersion(uint32_t, uint32_t itemVersion, uint32_t asked) {
  if (asked == 0 || asked == itemVersion) return 0;
  return asked < itemVersion ? 1 : 2;
}

int ExcSaveWorkItems(DrvContext* ctx) {
  if (!ctx) return 0;
  return PdataSaveClass(ctx->printer, ctx, 3, kPdataByName);
}

int32_t ApiSetStatus(ApiHandle handle, uint32_t id, void* record, BYTE* changed, int32_t mode) {
  DrvContext* ctx = ApiHandleFind(handle);
  if (!ctx) return -1;
  if (!ApiIsIdSupported(1, id)) {
    ApiSetLastError(handle, kApiErrNotSupported);
    return -1;
  }
  const StatusItemDef* row = ApiFindStatusItem(id);
  uint32_t refusal = 0;
  if (!row) refusal = kApiErrGeneral;
  else if (!row->enabled) refusal = kApiErrNotSupported;
  else if (!record) refusal = kApiErrNullRecord;
  else if (!row->set) refusal = kApiErrGeneral;
  if (refusal) {
    ApiSetLastError(handle, refusal);
    return -1;
  }

  // One call is one operation: the spooler's records, the ini files' places
  // and the printer data are checked once for it (a wait for the settings
  // mutex and every write of this process check again), not at each of the
  // class loads, merges and opens the set makes.
  SysReadPass pass;
  ApiPrinterOpen open;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!ApiOpenPrinter(ctx, &open, &all) && !ApiOpenPrinter(ctx, &open, nullptr)) {
    ApiSetLastError(handle, kApiErrGeneral);
    return -1;
  }
  ApiState* state = ApiStateOf(ctx);

  const int32_t handshake = ApiCompareSetVersion(id, record, row->structVersion, mode);
  if (handshake == 2) {
    ApiClosePrinter(ctx, &open);
    return static_cast<int32_t>(row->structVersion);
  }

  // No copy, no change: a set that could not be undone is not begun.
  SetSnapshots snap;
  if (!snap.take(ctx)) {
    if (changed) std::memset(changed, 0, ApiChangedBitmapBytes());
    ApiSetLastError(handle, kApiErrGeneral);
    ApiClosePrinter(ctx, &open);
    return -1;
  }
  const bool marginsNoted = (id == 14 || id == 15) && ItemGetRaw(ctx, kItemFuncSelectMargin, nullptr) != 0;

  PdataLoadClasses(ctx, 1);
  // The class load stores "ChapterMax" into its one byte as it is (600
  // would become 88): the limits are read again, clamped.
  UlistLoadChapterLimits(ctx);
  ApiRefreshAvailability(ctx);

  bool handlerCalled = false;
  int prnMethodStored = 0;
  uint32_t failure = runGates(ctx, row, id, record);
  if (!failure) {
    const uint32_t remembered = state ? state->lastError : 0;
    ApiSetLastError(handle, kApiErrRefused);
    handlerCalled = true;
    ApiJobTypeTakeSavedKeys(ctx);
    if (row->set(ctx, id, record, changed, static_cast<uint32_t>(mode)) != 1) {
      // The handler's own code stands (7 when it stored none).
      failure = state ? state->lastError : kApiErrRefused;
      if (!failure) failure = kApiErrRefused;
    } else {
      if (state) state->lastError = remembered;
      if (!ApiApplyConsequences(ctx, row, record, changed, &prnMethodStored)) {
        failure = kApiErrGeneral;
      } else {
        if (changed && ApiStatusAskCapability(ctx, 34) == 0) changed[(18 - 1) >> 3] &= ~BYTE(0x80u >> ((18 - 1) & 7));
        if (row->verify && row->verify(ctx, id, record, changed, static_cast<uint32_t>(mode)) != 1)
          failure = kApiErrRefused;
      }
    }
  }

  int32_t result = -1;
  if (failure) {
    ApiSetLastError(handle, failure);
    rollBack(ctx, snap, changed, handlerCalled, prnMethodStored != 0, ApiJobTypeTakeSavedKeys(ctx));
  } else {
    ApiJobTypeTakeSavedKeys(ctx);
    if (marginsNoted && ItemGetRaw(ctx, kItemFuncSelectMargin, nullptr) == 0) ApiResetMarginItems(ctx);
    result = handshake == 1 ? static_cast<int32_t>(row->structVersion) : 0;
    // The settings no longer match a stored preset.
    if (id != 50 && id != 56) FmPresetSetNumber(ctx, -1);
  }
  ApiClosePrinter(ctx, &open);
  return result;
}

int32_t ApiGetStatus(ApiHandle handle, uint32_t id, void* record, uint32_t version) {
  DrvContext* ctx = ApiHandleFind(handle);
  if (!ctx) return -1;
  if (!ApiIsIdSupported(1, id)) {
    ApiSetLastError(handle, kApiErrNotSupported);
    return -1;
  }
  const StatusItemDef* row = ApiFindStatusItem(id);
  if (!row || !row->enabled) {
    ApiSetLastError(handle, row ? kApiErrNotSupported : kApiErrGeneral);
    return -1;
  }
  if (!row->get) return -1;

  // One operation, as a set is.
  SysReadPass pass;
  ApiPrinterOpen open;
  if (!ApiOpenPrinter(ctx, &open, nullptr)) {
    ApiSetLastError(handle, kApiErrGeneral);
    return -1;
  }
  ApiState* state = ApiStateOf(ctx);
  const uint32_t remembered = state ? state->lastError : 0;
  ApiSetLastError(handle, kApiErrGeneral);

  int32_t result = -1;
  const int32_t compare = ApiCompareGetVersion(id, row->structVersion, version);
  if (compare == 2) {
    ApiSetLastError(handle, kApiErrNewerVersion);
  } else {
    result = row->get(ctx, id, record, version);
    if (record) {
      const uint32_t used = compare == 1 ? version : row->structVersion;
      std::memcpy(record, &used, 4);
    }
    if (result != -1 && state) state->lastError = remembered;
  }
  ApiClosePrinter(ctx, &open);
  return result;
}
