// The composite list handlers: print methods, watermarks, mark-sheet
// papers, colour modes, folds, presets, authentication kinds, load-share
// codes, duplex and N-up layouts, corners, user colour macros, toner save
// levels, colour profiles and colour-matching modes.
//
// A handler that changes settings to compute a list puts them back on every
// path (the DEVMODE copy, the snapshot stack or the adjust-mode swap), so
// only capability 18's installed flags stay changed.
#include <cstring>

#include "api/api_caps_internal.h"
#include "api/api_services.h"
#include "api/api_subcommands.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/page_lookup.h"
#include "settings/validation.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/profile.h"
#include "storage/user_lists.h"

namespace {

enum : WORD {
  kPrnMethod = 209,
  kFuncSelectWaterMark = 60,
  kWmKind = 117,
  kWmId = 118,
  kWmCharName = 951,
  kWmImageName = 952,
  kMarkPaperType = 122,
  kColorMode = 134,
  kAdjustMode = 128,
  kStapleType = 121,
  kPunchType = 120,
  kFoldingUnit = 10290,
  kAuthMode = 10354,
  kAuthSecureMode = 10355,
  kFuncSelectDuplex = 58,
  kDuplexType = 94,
  kNupType = 92,
  kNupPostKind = 91,
  kCornerPosi = 690,
  kUserPrintMacro = 179,
  kUserSetName = 947,
  kFuncSelectTonerSave = 68,
  kTonerSave = 200,
  kIcmType = 131,
  kIcmIntent = 132,
  kColorMatchingMode = 133,
};
constexpr DWORD kPageEdit = 1003;
constexpr WORD kControlOverlayButton = 2407;
constexpr DWORD kPageStampChar = 1022;
constexpr WORD kControlCharTwoSided = 2878;
constexpr DWORD kPageStampImage = 1023;
constexpr WORD kControlImageTwoSided = 2879;
constexpr DWORD kPageAdvanced = 4019;
constexpr DWORD kPagePrintQuality = 1006;
constexpr DWORD kPageUserOthers = 1029;
constexpr uint32_t kScratchWatermark = 256;
constexpr uint32_t kUserMacroSlot = 160;
constexpr int kCellBytes = 64;
constexpr uint32_t kFirstProfileEntry = 200;

struct Block {
  void* p = nullptr;
  ~Block() { SysFreeBlock(p); }
};

// A settings snapshot popped with restore on leaving; `pushed` says whether
// there is one (a refused push must not pop an older level).
struct SnapshotHold {
  explicit SnapshotHold(DrvContext* c) : ctx(c) {
    const int before = CtxSnapshotDepth(ctx);
    CtxPushSnapshot(ctx);
    pushed = CtxSnapshotDepth(ctx) > before;
  }
  ~SnapshotHold() {
    if (pushed) CtxPopSnapshot(ctx, 1);
  }
  DrvContext* ctx;
  bool pushed = false;
};

// The first 1,236 bytes of the working DEVMODE put back on leaving.
struct DevmodeHold {
  explicit DevmodeHold(DrvContext* c) : ctx(c), copy(ApiSaveDevmode(c)) {}
  ~DevmodeHold() { ApiRestoreDevmode(ctx, copy, 1); }
  DrvContext* ctx;
  BYTE* copy;
};

// A temporary value of a setting: the field alone, no change marks.
void setQuiet(DrvContext* ctx, WORD id, uint64_t raw) {
  if (ContextItem* item = ItemFind(ctx, id)) ItemWriteValueQuiet(ctx, item, raw);
}

bool selectable(DrvContext* ctx, WORD setting) { return ApiIsSettingSelectable(ctx, setting, 0, 1) != 0; }
bool locksHonoured(void) { return TblIsSwitchOn(nullptr, 2, nullptr) != 0; }
bool nonAdminGate(DrvContext* ctx) { return (ApiCapsBuildFlags() & 1) && ApiIsTerminalServerNonAdmin(ctx); }

// Appends a list the exclusion rules leave at out[at]; the entries added
// (0 when the list failed).
int32_t appendEnabled(DrvContext* ctx, uint32_t* out, int32_t at, WORD setting) {
  const int32_t n = ExcListEnabledValues(ctx, out ? out + at : nullptr, setting);
  return n > 0 ? n : 0;
}

// The values of a list the rules leave, into a new block (NULL when none).
uint32_t* fetchEnabled(DrvContext* ctx, WORD setting, int32_t* count) {
  *count = ExcListEnabledValues(ctx, nullptr, setting);
  if (*count <= 0) return nullptr;
  auto* values = static_cast<uint32_t*>(SysAllocZero(sizeof(uint32_t) * static_cast<size_t>(*count)));
  if (values && ExcListEnabledValues(ctx, values, setting) != *count) {
    SysFreeBlock(values);
    values = nullptr;
  }
  if (!values) *count = -1;
  return values;
}

// Empties a stored-list text before the next entry loads: a load keeps
// the value in place when the entry stores an empty text, which would name
// the entry after the one loaded before it. The snapshot puts it back.
void clearAnsiItem(DrvContext* ctx, WORD item) {
  size_t size = 0;
  if (BYTE* field = const_cast<BYTE*>(ApiAnsiItemBytes(ctx, item, &size))) std::memset(field, 0, size);
}

// 30: the watermark kinds this printer can make now.
int32_t watermarkKinds(DrvContext* ctx, uint32_t* out) {
  if (!selectable(ctx, kFuncSelectWaterMark)) return 0;
  int32_t count = 0;
  for (uint32_t kind : WatermarkKindList) {
    if (kind == 3) {
      if (!ApiIsPageControlUsable(ctx, kPageEdit, kControlOverlayButton, 1)) continue;
      if ((ApiCapsBuildFlags() & 1) && ApiIsTerminalServer(ctx)) continue;
    }
    if (kind == 128 && (ApiVersionInEffect() < 3 || !ApiTestFuncBits(ctx, 1))) continue;
    if (out) out[count] = kind;
    ++count;
  }
  return count;
}

// 32 ids and 33 names of the stored watermarks, the scratch slot 256 first.
int32_t watermarks(DrvContext* ctx, uint32_t id, void* buffer) {
  if (!selectable(ctx, kFuncSelectWaterMark)) return 0;
  const int n = UlistGetWatermarkCount(ctx);
  if (!buffer) return n + 1;
  auto* ids = id == 32 ? static_cast<uint32_t*>(buffer) : nullptr;
  char* names = id == 33 ? static_cast<char*>(buffer) : nullptr;
  if (ids) ids[0] = kScratchWatermark;
  if (names) std::memset(names, 0, kCellBytes);
  SnapshotHold hold(ctx);
  if (!hold.pushed) return -1;
  for (int i = 0; i < n; ++i) {
    if (names) {
      clearAnsiItem(ctx, kWmCharName);
      clearAnsiItem(ctx, kWmImageName);
    }
    UlistLoadWatermarkByIndex(ctx, i);
    if (ids) ids[1 + i] = static_cast<uint32_t>(ItemGetRaw(ctx, kWmId, nullptr)) + 1;
    if (!names) continue;
    char* cell = names + static_cast<size_t>(1 + i) * kCellBytes;
    const uint64_t kind = ItemGetRaw(ctx, kWmKind, nullptr);
    const WORD text = kind == 1 || kind == 128 ? kWmCharName : kind == 2 || kind == 3 ? kWmImageName : 0;
    size_t size = 0;
    const BYTE* bytes = text ? ApiAnsiItemBytes(ctx, text, &size) : nullptr;
    ApiCopyAnsiCell(cell, kCellBytes, bytes, size);
  }
  return n + 1;
}

// 56: mark-sheet paper types, ended by 0.
int32_t markPapers(DrvContext* ctx, uint32_t* out) {
  if (ApiCapsFlag(ctx, 23, nullptr) == 0) return 0;
  const OptionNode* node = MdlFindOptionNode(kMarkPaperType, ctx);
  const bool available = node && RuleIsExcluded(node, 0, ctx) == 0;
  if (available) {
    const int32_t n = ExcListEnabledValues(ctx, out, kMarkPaperType);
    if (n >= 0) {
      if (out) out[n] = 0;
      return n + 1;
    }
    if (out) return -1;
  }
  if (out) {
    out[0] = 1;
    out[1] = 0;
  }
  return 2;
}

// 85 preset numbers 1 to n; 86 their names from the per-printer ini.
int32_t presets(DrvContext* ctx, uint32_t id, void* buffer) {
  if (id == 85) {
    const int n = UlistGetPresetCount(ctx);
    if (buffer)
      for (int i = 0; i < n; ++i) static_cast<uint32_t*>(buffer)[i] = static_cast<uint32_t>(i + 1);
    return n;
  }
  const int32_t n = ApiGetCapsDispatch(ApiHandleOfContext(ctx), 85, nullptr);
  if (!buffer || n <= 0) return n;
  Block scratch;
  scratch.p = SysAllocZero(520);
  auto* text = static_cast<WCHAR*>(scratch.p);
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  if (!text || !ini) return n;
  for (int32_t i = 0; i < n; ++i) {
    WCHAR key[40];
    ProfGetString(UlistGetSection(ctx), UlistFormatPresetKey(key, i, 1), u"", text, 260, ini);
    text[259] = 0;
    // A name longer than the cell keeps its leading part: 63 bytes on a
    // character boundary and the NUL.
    ApiPutAnsiCell(static_cast<char*>(buffer) + static_cast<size_t>(i) * kCellBytes, kCellBytes, text);
  }
  return n;
}

bool secureModeOffered(DrvContext* ctx) {
  PageDef* page = CtxFindPage(ctx, kPageAdvanced);
  return page && ExcIsFeatureExcluded(page->symbol, 0, ctx) != 1 && selectable(ctx, kAuthSecureMode);
}

// 103, 104: duplex types; a leading 0 unless the duplex lock holds them.
int32_t duplexTypes(DrvContext* ctx, uint32_t id, uint32_t* out) {
  if (ApiCapsFlag(ctx, 25, nullptr) == 0) return 0;
  int32_t lead = 0;
  if (!(locksHonoured() && ItemIsDuplexLocked(ctx))) {
    if (out) out[0] = 0;
    lead = 1;
  }
  if (id == 104) return lead + appendEnabled(ctx, out, lead, kDuplexType);
  DevmodeHold hold(ctx);
  if (!hold.copy) return -1;
  setQuiet(ctx, kFuncSelectDuplex, 1);
  return lead + ApiCountValues(ctx, id, out ? out + lead : nullptr, kDuplexType);
}

// 105: the N-up layouts of the current kind, then the poster layouts; 106:
// the layouts of every kind in turn.
int32_t nupLayouts(DrvContext* ctx, uint32_t id, uint32_t* out) {
  DevmodeHold hold(ctx);
  if (!hold.copy) return -1;
  int32_t count = 0;
  if (id == 105) {
    const int32_t n = ApiCountValues(ctx, id, out, kNupType);
    count = n > 0 ? n : 0;
    if (ItemCheckValue(kNupPostKind, 9, ctx) == 1) {
      setQuiet(ctx, kNupPostKind, 9);
      count += appendEnabled(ctx, out, count, kNupType);
    }
    return count;
  }
  if (!(locksHonoured() && ItemIsNupKindLocked(ctx))) {
    if (out) out[0] = 0;
    count = 1;
  }
  int32_t kinds = 0;
  Block block;
  block.p = fetchEnabled(ctx, kNupPostKind, &kinds);
  const auto* kindList = static_cast<uint32_t*>(block.p);
  for (int32_t k = 0; kindList && k < kinds; ++k) {
    setQuiet(ctx, kNupPostKind, kindList[k]);
    count += appendEnabled(ctx, out, count, kNupType);
  }
  return count;
}

// 271 user colour macros (160 first), 272 their names.
int32_t userMacros(DrvContext* ctx, uint32_t id, void* buffer) {
  const int32_t lead = nonAdminGate(ctx) ? 0 : 1;
  const bool offered = ApiIsSettingOffered(ctx, kUserPrintMacro) != 0;
  const int quality = offered ? UlistGetQualityCount(ctx) : 0;
  const int32_t count = lead + quality;
  if (!buffer) return count;
  if (id == 271) {
    auto* out = static_cast<uint32_t*>(buffer);
    if (lead) out[0] = kUserMacroSlot;
    if (!quality) return count;
    SnapshotHold hold(ctx);
    if (!hold.pushed) return -1;
    for (int i = 0; i < quality; ++i) {
      UlistLoadQualityByIndex(ctx, i);
      out[lead + i] = static_cast<uint32_t>(ItemGetRaw(ctx, kUserPrintMacro, nullptr));
    }
    return count;
  }
  Block block;
  block.p = SysAllocZero(sizeof(uint32_t) * static_cast<size_t>(count > 0 ? count : 1));
  auto* entries = static_cast<uint32_t*>(block.p);
  if (!entries || userMacros(ctx, 271, entries) != count) return -1;
  SnapshotHold hold(ctx);
  if (!hold.pushed) return -1;
  for (int32_t i = 0; i < count; ++i) {
    char* cell = static_cast<char*>(buffer) + static_cast<size_t>(i) * kCellBytes;
    // Quality set v - 32: 160 names slot 128, the copy enable makes.
    if (entries[i] < 32 || !UlistLoadQualityByIndex(ctx, static_cast<int>(entries[i] - 32))) {
      std::memset(cell, 0, kCellBytes);
      continue;
    }
    size_t size = 0;
    const BYTE* name = ApiAnsiItemBytes(ctx, kUserSetName, &size);
    ApiCopyAnsiCell(cell, kCellBytes, name, size);
  }
  return count;
}

// 275: toner save levels on the page that shows the toner-save switch.
int32_t tonerLevels(DrvContext* ctx, uint32_t* out) {
  DWORD page = 0;
  if (ApiIsSettingOnPage(ctx, kFuncSelectTonerSave, kPagePrintQuality)) page = kPagePrintQuality;
  else if (ApiIsSettingOnPage(ctx, kFuncSelectTonerSave, kPageUserOthers) && !nonAdminGate(ctx))
    page = kPageUserOthers;
  if (!page) return 0;
  if (ApiIsSettingOnPage(ctx, kTonerSave, page)) return ExcListEnabledValues(ctx, out, kTonerSave);
  if (out) out[0] = static_cast<uint32_t>(ItemGetRaw(ctx, kTonerSave, nullptr));
  return 1;
}

// 281 colour-matching modes then the colour profiles (200, 201, ...); 282
// their names.
int32_t matchingModes(DrvContext* ctx, uint32_t id, void* buffer) {
  ApiAdjustModeHold hold(ctx);
  const int32_t n = ExcListEnabledValues(ctx, nullptr, kColorMatchingMode);
  if (n <= 0) return 0;
  const int32_t k = ApiGetProfileCount(ctx);
  if (!buffer) return n + k;
  int32_t answer = n + k;
  if (id == 281) {
    auto* out = static_cast<uint32_t*>(buffer);
    if (ExcListEnabledValues(ctx, out, kColorMatchingMode) != n) return 0;
    for (int32_t i = 0; i < k; ++i) out[n + i] = kFirstProfileEntry + static_cast<uint32_t>(i);
    return answer;
  }
  char* cells = static_cast<char*>(buffer);
  if (ApiListEnabledValueNames(ctx, id, cells, kColorMatchingMode, kCellBytes, 1) < 0) answer = -1;
  WCHAR name[kCellBytes + 1];
  for (int32_t i = 0; i < k; ++i) {
    std::memset(name, 0, sizeof name);
    char* cell = cells + static_cast<size_t>(n + i) * kCellBytes;
    if (!ApiGetProfileName(ctx, i, name, kCellBytes + 1)) continue;
    name[kCellBytes] = 0;
    if (!ApiPutAnsiCell(cell, kCellBytes, name)) answer = -1;
  }
  return answer;
}

}  // namespace

ApiAdjustModeHold::ApiAdjustModeHold(DrvContext* c) : ctx(c), swapped(false) {
  if (ItemGetRaw(ctx, kAdjustMode, nullptr) == 1) {
    setQuiet(ctx, kAdjustMode, 0);
    swapped = true;
  }
}

ApiAdjustModeHold::~ApiAdjustModeHold() {
  if (swapped) setQuiet(ctx, kAdjustMode, 1);
}

ApiHandle ApiHandleOfContext(DrvContext* ctx) {
  ApiState* state = ApiStateOf(ctx);
  return state ? state->handle : 0;
}

int32_t ApiCapsComposite(DrvContext* ctx, uint32_t id, void* buffer) {
  auto* values = static_cast<uint32_t*>(buffer);
  switch (id) {
    case 18:
      // The installed flags follow the outside components and stay so.
      if (PdataIsCompanionInstalled(2, ctx)) CtxSetJbInstalledOn(ctx);
      else CtxSetJbInstalledOff(ctx);
      if (PdataIsCompanionInstalled(8, ctx)) CtxSetPlInstalledOn(ctx);
      else CtxSetPlInstalledOff(ctx);
      return ExcListEnabledValues(ctx, values, kPrnMethod);
    case 30:
      return watermarkKinds(ctx, values);
    case 32:
    case 33:
      return watermarks(ctx, id, buffer);
    case 54:
      return ExcGetResolutionCodes(ctx, values);
    case 56:
      return markPapers(ctx, values);
    case 61: {
      ApiAdjustModeHold hold(ctx);
      const int32_t n = ExcListEnabledValues(ctx, values, kColorMode);
      if (n < 0) return 0;
      if (!ApiTestFuncBits(ctx, 2)) return n;
      if (values) values[n] = 255;
      return n + 1;
    }
    case 66:
    case 67: {
      const WORD setting = id == 66 ? kStapleType : kPunchType;
      if (ApiCountValues(ctx, id == 66 ? 40 : 41, nullptr, setting) == 0) return 0;
      const int32_t n = ExcListEnabledValues(ctx, values, setting);
      return n < 0 ? 0 : n;
    }
    case 75: {
      const bool unit = ItemGetRaw(ctx, kFoldingUnit, nullptr) != 0;
      const int32_t n = unit ? 4 : 1;
      for (int32_t i = 0; values && i < n; ++i) values[i] = static_cast<uint32_t>(i);
      return n;
    }
    case 77: {
      int32_t n = 0;
      if (ApiIsPageControlUsable(ctx, kPageStampChar, kControlCharTwoSided, 3)) {
        if (values) values[n] = 1;
        ++n;
      }
      if (ApiIsPageControlUsable(ctx, kPageStampImage, kControlImageTwoSided, 3)) {
        if (values) values[n] = 2;
        ++n;
      }
      return n;
    }
    case 85:
    case 86:
      return presets(ctx, id, buffer);
    case 92: {
      if (!selectable(ctx, kAuthMode)) return 0;
      const int32_t n = secureModeOffered(ctx) ? 3 : 2;
      for (int32_t i = 0; values && i < n; ++i) values[i] = static_cast<uint32_t>(i);
      return n;
    }
    case 93: {
      ApiState* state = ApiStateOf(ctx);
      int32_t n = 0;
      for (int i = 0; state && i < kLoadShareRows; ++i) {
        if (!state->loadShare[i].enabled) continue;
        if (values) values[n] = state->loadShare[i].apiCode;
        ++n;
      }
      return n;
    }
    case 103:
    case 104:
      return duplexTypes(ctx, id, values);
    case 105:
    case 106:
      return nupLayouts(ctx, id, values);
    case 109: {
      if (ApiCapsSelectable(ctx, 108, nullptr) == 0) return 0;
      const int32_t n = ExcListEnabledValues(ctx, values, kCornerPosi);
      return n < 0 ? 0 : n;
    }
    case 271:
    case 272:
      return userMacros(ctx, id, buffer);
    case 275:
      return tonerLevels(ctx, values);
    case 277:
    case 278:
    case 279: {
      const int32_t matching = ApiGetCapsDispatch(ApiHandleOfContext(ctx), 276, nullptr);
      if (matching == 0 || matching == -1) return 0;
      int32_t n = -1;
      if (id == 277) n = ExcListEnabledValues(ctx, values, kIcmType);
      else if (id == 278) n = ExcListEnabledValues(ctx, values, kIcmIntent);
      else n = ApiListEnabledValueNames(ctx, id, static_cast<char*>(buffer), kIcmIntent, kCellBytes, 1);
      return n < 0 ? 0 : n;
    }
    case 281:
    case 282:
      return matchingModes(ctx, id, buffer);
    default:
      return -1;
  }
}
