// Version negotiation and the handle's life: the version check, enable,
// init, disable and the last error.
#include <cstring>

#include "api/api_exports.h"
#include "api/api_caps.h"
#include "api/api_services.h"
#include "api/api_tables.h"
#include "api/status_files.h"
#include "features/fm_chapters.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "session/exc_session_ops.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/exclusion_builds.h"
#include "settings/item.h"
#include "settings/item_queries.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/user_lists.h"

namespace {

constexpr WORD kItemLoadShare = 227;        // rdmLoadShare
constexpr WORD kItemPresetNo = 37;          // rdmPresetNo
constexpr WORD kItemWmKind = 117;           // rdmWmKind
constexpr WORD kItemWmCharName = 951;       // wdmWmCharName
constexpr WORD kPresetPage = 1001;
constexpr UINT kQualitySlotNameString = 922;
constexpr int kQualitySlot = 128;
constexpr int kWatermarkSlot = 256;

// The six load-share rows as every handle starts them.
constexpr LoadShareRow kLoadShareStart[kLoadShareRows] = {{0, 0, 0}, {0, 16, 0}, {1, 1, 0},
                                                          {1, 17, 0}, {2, 2, 0}, {3, 18, 0}};

WORD loadShareValueId(uint32_t type) {
  switch (type) {
    case 0: return 2669;
    case 1: return 2670;
    case 2: return 2671;
    case 16: return 2672;
    case 17: return 2673;
    case 18: return 2674;
    default: return 0;
  }
}

// The handle's load-share rows: a value the printer's rules allow enables
// its row. Nothing sets a row back.
void ApiEnableLoadShareValues(DrvContext* ctx, ApiState* state) {
  for (LoadShareRow& row : state->loadShare)
    if (ExcIsOptionExcluded(kItemLoadShare, loadShareValueId(row.valueType), ctx) == 0) row.enabled = 1;
}

// Frees what enable built for a context, then the context itself.
void releaseHandleContext(DrvContext* ctx) {
  if (!ctx) return;
  if (ApiState* state = ApiDetachState(ctx)) {
    SysFreeBlock(state->availability);
    SysFreeBlock(state->savedQuality);
    SysFreeBlock(state);
  }
  ExcReleaseContext(ctx);
}

// Quality slot 128: slot 0's path with the character before its last point
// made 'y', and its name. Never names a file of the user's list: the rule
// maps "...y.rsq" onto itself. Returns 0 only when the text buffer cannot
// be had.
int prepareQualitySlot(DrvContext* ctx) {
  const WCHAR* section = UlistGetSection(ctx);
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  WCHAR key[32], path[kUlistPathUnits + 1] = {};
  UlistFormatQualityKey(key, 0, 0);
  const DWORD n = ProfGetString(section, key, u"", path, kUlistPathUnits + 1, ini);
  // A value that fills the whole 260 units may have been cut: not used.
  if (n == 0 || n >= kUlistPathUnits) return 1;
  int point = -1;
  for (DWORD i = 0; i < n; ++i)
    if (path[i] == u'.') point = static_cast<int>(i);
  if (point <= 0) return 1;
  path[point - 1] = u'y';
  // Each listed set's file: slot 128 must be none of them.
  const int count = UlistGetQualityCount(ctx);
  for (int i = 0; i < count; ++i) {
    WCHAR other[kUlistPathUnits + 1] = {};
    UlistFormatQualityKey(key, i, 0);
    ProfGetString(section, key, u"", other, kUlistPathUnits + 1, ini);
    if (other[0] && lstrcmpiW(other, path) == 0) return 1;
  }
  auto* name = static_cast<WCHAR*>(SysAllocZero(260 * sizeof(WCHAR)));
  if (!name) return 0;
  UlistFormatQualityKey(key, kQualitySlot, 0);
  ProfWriteString(section, key, path, ini);
  ResLoadString(ctx, kQualitySlotNameString, name, 260, 1);
  WCHAR nameKey[40];
  std::memcpy(nameKey, key, sizeof key);
  size_t k = 0;
  while (nameKey[k]) ++k;
  std::memcpy(nameKey + k, u"Name", 5 * sizeof(WCHAR));
  ProfWriteString(section, nameKey, name, ini);
  SysFreeBlock(name);
  return 1;
}

void prepareStampSlot(DrvContext* ctx) {
  if (ApiStampSlotExists(ctx)) return;
  const int depth = ctx->work->snapshotDepth;
  CtxPushSnapshot(ctx);
  const bool pushed = ctx->work->snapshotDepth > depth;
  UlistLoadWatermarkByIndex(ctx, 0);
  ItemSetText(ctx, ItemFind(ctx, kItemWmCharName), u"");
  UlistSaveWatermarkByIndex(ctx, kWatermarkSlot);
  if (pushed) CtxPopSnapshot(ctx, 1);
}

// The preset control of page 1001 gets its model node, so the status gates
// find the preset setting through its page.
void ApiBindPresetControl(DrvContext* ctx) {
  const ItemPageControl* row = TblFindItemPageControl(kItemPresetNo);
  if (!row) return;
  PageDef* page = CtxFindPage(ctx, row->page ? row->page : kPresetPage);
  ControlDef* control = page ? CtxFindControlByDlgId(ctx, page, row->control) : nullptr;
  if (control) control->node = const_cast<OptionNode*>(MdlFindNodeByKey2(control->symbol, ctx));
}

// The chapter table of the handle, from the chapter module's one allocator:
// kChapterCapacity entries whatever wdmChapterMax says, the capacity beside
// it. A table the build made is kept, cleared, for the load that follows.
int prepareChapterTable(DrvContext* ctx) {
  WorkRecord* w = ctx->work;
  if (w->chapterTable && w->chapterCapacity >= DWORD(kChapterCapacity)) {
    std::memset(w->chapterTable, 0, (size_t(kChapterCapacity) + 1) * sizeof(ChapterEntry));
  } else {
    SysFreeBlock(w->chapterTable);
    w->chapterTable = FmChapAllocTable(kChapterCapacity);
    w->chapterCapacity = w->chapterTable ? kChapterCapacity : 0;
    if (!w->chapterTable) return 0;
  }
  w->chapterLoaded = 0;
  UlistLoadModuleIniSettings(ctx);
  return 1;
}

// Builds the handle on an open printer. Returns the new handle, 0 on any
// failure (everything built released).
ApiHandle ApiEnableHandle(const WCHAR* wide, HANDLE printer) {
  // The printer's DEVMODE round trip: a size of 0 or less fails the enable.
  const LONG size = DocumentPropertiesW(nullptr, printer, const_cast<WCHAR*>(wide), nullptr, nullptr, 0);
  if (size <= 0) return 0;
  void* dm = SysAllocZero(static_cast<size_t>(size));
  if (!dm) return 0;
  DocumentPropertiesW(nullptr, printer, const_cast<WCHAR*>(wide), static_cast<DEVMODEW*>(dm), nullptr,
                      DM_OUT_BUFFER);
  SysFreeBlock(dm);

  DrvContext* ctx = CtxCreate(printer, printer, nullptr, kKindApplication);
  if (!ctx || !ctx->work || !ctx->devmode) {
    if (ctx) ExcReleaseContext(ctx);
    return 0;
  }
  ApiSetShiftMarginDefaults(ctx);
  // The colour-balance macro follows the resolution, before the quality
  // snapshot is taken. A stored record can
  // hold it unset; the first set's re-derivation of the public fields would
  // then change it and report the colour macros (262) changed by that set.
  if (const int32_t quality = ItemGetPrintQuality(ctx); quality > 0) DmSetBalanceMacro(static_cast<DWORD>(quality), ctx);

  auto* state = static_cast<ApiState*>(SysAllocZero(sizeof(ApiState)));
  if (!state) {
    releaseHandleContext(ctx);
    return 0;
  }
  if (!ApiAttachState(ctx, state)) {
    SysFreeBlock(state);
    ExcReleaseContext(ctx);
    return 0;
  }
  std::memcpy(state->printerName, wide, kApiNameUnits * sizeof(WCHAR));
  state->connection = SysIsVistaOrLater() && SysIsPrinterConnectionH(printer) ? 1 : 0;
  std::memcpy(state->loadShare, kLoadShareStart, sizeof kLoadShareStart);

  const int32_t before = ApiVersionInEffect();
  ApiSetVersionInEffect(ApiHighestVersion());
  const uint32_t rows = ApiStatusIdLimit(1);
  ApiSetVersionInEffect(before);
  state->availabilityRows = rows;
  if (rows) {
    state->availability =
        static_cast<ApiAvailability*>(SysAllocZero(size_t(rows) * kApiAvailabilityEntries * sizeof(ApiAvailability)));
  }
  state->savedQuality = static_cast<DevmodeBuffer*>(SysAllocZero(DmBufferSize()));
  if ((rows && !state->availability) || !state->savedQuality) {
    releaseHandleContext(ctx);
    return 0;
  }
  std::memcpy(state->savedQuality, ctx->devmode, DmBufferSize());
  state->lastError = 0;

  if (!prepareChapterTable(ctx)) {
    releaseHandleContext(ctx);
    return 0;
  }
  ExcResetDevmodeDefaults(ctx);
  ApiSetOsKind(ctx);
  if (!prepareQualitySlot(ctx)) {
    releaseHandleContext(ctx);
    return 0;
  }
  prepareStampSlot(ctx);
  ApiBindPresetControl(ctx);
  ApiEnableLoadShareValues(ctx, state);

  const ApiHandle handle = ApiHandleAdd(ctx);
  if (!handle) {
    releaseHandleContext(ctx);
    return 0;
  }
  state->handle = handle;
  // No printer handle is kept between calls.
  ctx->printer = nullptr;
  ctx->owner = nullptr;
  return handle;
}

}  // namespace

// Watermark slot 256 exists when its section holds a non-empty rdmWmKind.
// Watermark sections keep each setting under its item name (the item has
// no key of its own).
int ApiStampSlotExists(DrvContext* ctx) {
  const WCHAR* key = ItemGetName(ctx, kItemWmKind);
  if (!key || !key[0]) return 0;
  WCHAR section[300] = {}, value[16] = {};
  if (!UlistFormatWatermarkSection(section, kWatermarkSlot, nullptr, ctx)) return 0;
  ProfGetString(section, key, u"", value, 16, SfileGetPrinterIniPath(ctx));
  return value[0] ? 1 : 0;
}

int32_t ApiCheckVersion(const char* printer) {
  if (!printer || !printer[0]) return 0;
  int32_t v = ApiReadModelIniInt(printer, u"ZELTAPI", u"ZELTAPIVer");
  if (v == -1) v = 3;
  if (v > 20) v = 20;
  ApiSetHighestVersion(v);
  if (v <= 3) ApiSetVersionInEffect(v);
  return v;
}

ApiHandle ApiEnable(const char* printer) {
  WCHAR wide[kApiNameUnits];
  if (!printer || !printer[0]) return 0;
  const int32_t before = ApiVersionInEffect();
  ApiCheckVersion(printer);
  ApiSetVersionInEffect(ApiHighestVersion());
  ApiBuildSupportBitmaps();
  ApiSetVersionInEffect(before);
  // Checked after the version read, as the order of the steps has it; a
  // name that does not fit opens nothing.
  if (!ApiWideName(printer, wide)) return 0;
  HANDLE h = nullptr;
  if (!OpenPrinterW(wide, &h, nullptr) || !h) return 0;
  const ApiHandle handle = ApiEnableHandle(wide, h);
  ClosePrinter(h);
  // Enable leaves the version in effect as it found it, whatever happened.
  ApiSetVersionInEffect(before);
  return handle;
}

int32_t ApiInit(ApiHandle handle, const ApiInitInfo* info) {
  if (!ApiHandleFind(handle)) return 0;
  if (!info) {
    ApiSetLastError(handle, kApiErrNullRecord);
    return 0;
  }
  int32_t v = ApiHighestVersion();
  if (info->callerVersion < v) v = info->callerVersion;
  ApiSetVersionInEffect(v);
  return 1;
}

int32_t ApiDisable(ApiHandle handle) {
  DrvContext* ctx = ApiHandleFind(handle);
  if (!ctx) return 1;
  ApiCapsForgetHandle(handle);
  ApiHandleRemove(handle);
  releaseHandleContext(ctx);
  return 1;
}

int32_t ApiGetLastError(ApiHandle handle) {
  ApiState* state = ApiStateOfHandle(handle);
  if (!state || ApiVersionInEffect() < 9) return -1;
  return static_cast<int32_t>(state->lastError);
}
