// The capability handlers that answer one number: setting tests, margin,
// scale, colour-adjustment and position limits, paper extents, and the
// composite flags. They read settings, the model and the version state and
// change nothing.
#include <cstring>

#include "api/api_caps_internal.h"
#include "api/api_services.h"
#include "api/api_tables.h"
#include "model/caps_lists.h"
#include "model/image_layout.h"
#include "model/model_numeric.h"
#include "model/model_queries.h"
#include "model/model_records.h"
#include "queries/exc_queries.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/item_states.h"
#include "settings/lookup_tables.h"
#include "settings/page_lookup.h"
#include "settings/units.h"
#include "storage/devmode_storage.h"

namespace {

// Settings by item id.
enum : WORD {
  kDmDefaultSource = 13,
  kMarginOdd = 98,
  kMarginEven = 99,
  kShiftMarginX = 96,
  kShiftMarginY = 97,
  kScaleH = 89,
  kScaleV = 90,
  kCreepInside = 691,
  kCreepOutside = 692,
  kBrightness = 138,
  kContrast = 139,
  kSaturation = 140,
  kColorBalanceR = 141,
  kMachineTypeColor = 234,
  kLock008Info = 1240,
  kScaleType = 87,
  kFuncSelectCover = 65,
  kFuncSelectMark = 64,
  kOutputOptionTypeHDD = 10070,
  kSeparationSheet = 388,
  kSeparationSheetCycle = 411,
  kAuthMode = 10354,
  kAuthSecureMode = 10355,
  kJobPassword = 207,
  kAuthUserName = 1141,
  kAuthPassword = 1142,
  kFuncSelectChapter = 69,
  kChapterMax = 1014,
  kEdgeCorner = 537,
  kMarginOverlap = 80,
  kFunc2SelectFolding = 543,
  kFoldingPunch = 10295,
  kFoldingFan = 10296,
  kFoldingFolder = 10297,
  kFuncSelectTonerSave = 68,
  kColorMatching = 130,
};
constexpr DWORD kPageAdvanced = 4019;       // ZLD_IDD_ADVANCED
constexpr DWORD kPagePrintQuality = 1006;   // ZLD_IDD_PRINTQUALITY
constexpr DWORD kPageUserOthers = 1029;     // ZLD_IDD_DIALOG_USER_OTHERS
constexpr WORD kSwitchLocks = 2;            // build switch 2: lock bits honoured

struct IdSetting {
  uint32_t id;
  WORD setting;
};

// Capabilities that answer whether the model describes their setting.
const IdSetting kDescribed[] = {
    {42, 183}, {44, 187},  {46, 202},  {48, 194},  {55, 144},  {60, 128},  {62, 138},
    {63, 139}, {64, 140},  {65, 141},  {69, 383},  {70, 163},  {71, 100},  {72, 193},
    {73, 174}, {257, 129}, {270, 176}, {273, 154}, {280, 196},
};

// Capabilities that answer whether their setting can be chosen now; `modes`
// lists the judge bits of each call in turn (all calls must answer 1).
struct IdSelectable {
  uint32_t id;
  WORD setting;
  uint8_t modes[2];
};
const IdSelectable kSelectable[] = {
    {31, 60, {1, 0}},     {43, 184, {1, 0}},   {52, 213, {1, 2}},   {53, 217, {1, 0}},   {78, 1127, {1, 0}},
    {79, 103, {1, 0}},    {80, 530, {3, 0}},   {81, 531, {3, 0}},   {84, 79, {1, 0}},    {87, 601, {1, 0}},
    {88, 386, {1, 0}},    {94, 197, {1, 0}},   {96, 66, {1, 0}},    {97, 70, {1, 0}},    {99, 69, {1, 0}},
    {101, 679, {1, 0}},   {102, 680, {1, 0}},  {108, 537, {1, 0}},  {111, 81, {1, 0}},   {112, 691, {1, 0}},
    {117, 393, {1, 0}},   {119, 394, {1, 0}},  {120, 10358, {1, 0}}, {121, 218, {1, 2}}, {122, 219, {1, 2}},
    {123, 220, {1, 2}},   {128, 547, {2, 0}},  {145, 71, {1, 2}},
};

template <typename Row, size_t N>
const Row* findRow(const Row (&rows)[N], uint32_t id) {
  for (const Row& r : rows)
    if (r.id == id) return &r;
  return nullptr;
}

int selectable(DrvContext* ctx, WORD setting) { return ApiIsSettingSelectable(ctx, setting, 0, 1); }

bool locksHonoured(void) { return TblIsSwitchOn(nullptr, kSwitchLocks, nullptr) != 0; }

// Dots at 1200 dpi in 0.1 mm, rounded up in magnitude, sign kept.
int32_t dotsToTenthMm(int32_t dots) {
  const DWORD m = dots < 0 ? 0u - static_cast<DWORD>(dots) : static_cast<DWORD>(dots);
  const int64_t v = ItemDotsToDisplay(kUnitTenthMm, m, kBaseDpi);
  return static_cast<int32_t>(dots < 0 ? -v : v);
}

// A numeric limit of a setting's node read without a type test by the
// Part; a node that is not Numeric has no such block, so it gives none.
bool numericBlock(DrvContext* ctx, WORD setting, int32_t* minimum, int32_t* maximum) {
  return MdlNodeNumericRange(MdlFindOptionNode(setting, ctx), minimum, maximum) != 0;
}

bool rangeOf(DrvContext* ctx, WORD setting, int32_t* lo, int32_t* hi) {
  if (!lo && !hi) return true;
  int32_t minimum = 0, maximum = 0;
  if (!MdlNodeNumericRange(MdlFindOptionSlot(setting, ctx), &minimum, &maximum)) return false;
  if (lo) *lo = minimum;
  if (hi) *hi = maximum;
  return true;
}

int pairRange(DrvContext* ctx, WORD a, WORD b, int32_t* aMin, int32_t* aMax, int32_t* bMin, int32_t* bMax) {
  if (!aMin && !aMax && !bMin && !bMax) return 0;
  return rangeOf(ctx, a, aMin, aMax) && rangeOf(ctx, b, bMin, bMax) ? 1 : 0;
}

void putI32(void* buffer, size_t at, int32_t v) { std::memcpy(static_cast<BYTE*>(buffer) + at, &v, 4); }
void putI16(void* buffer, size_t at, int16_t v) { std::memcpy(static_cast<BYTE*>(buffer) + at, &v, 2); }

// The length the model's string definition gives a text setting.
int32_t stringLength(DrvContext* ctx, WORD setting) {
  const OptionNode* node = ApiFindSettingNode(setting, ctx);
  if (!node || MdlNodeKind(node) != kUiString) return 0;
  const BYTE* block = MdlNodeValues(node);
  return block ? ImgU16(block, 2) : 0;
}

}  // namespace

int ExcGetNumericRange(DrvContext* ctx, WORD settingId, int32_t* minimum, int32_t* maximum) {
  if (!minimum && !maximum) return 0;
  const OptionNode* node = MdlFindOptionNode(settingId, ctx);
  int32_t lo = 0, hi = 0;
  if (!node || MdlNodeKind(node) != kUiNumeric || !MdlNodeNumericRange(node, &lo, &hi)) return 0;
  if (minimum) *minimum = lo;
  if (maximum) *maximum = hi;
  return 1;
}

int ExcGetScaleRange(DrvContext* ctx, int16_t* minimum, int16_t* maximum) {
  if (!minimum && !maximum) return 0;
  int32_t hLo = 0, hHi = 0, vLo = 0, vHi = 0;
  if (!ExcGetNumericRange(ctx, kScaleH, &hLo, &hHi) || !ExcGetNumericRange(ctx, kScaleV, &vLo, &vHi)) return 0;
  if (minimum) {
    minimum[0] = static_cast<int16_t>(hLo & 0xFFFF);
    minimum[1] = static_cast<int16_t>(vLo & 0xFFFF);
  }
  if (maximum) {
    maximum[0] = static_cast<int16_t>(hHi & 0xFFFF);
    maximum[1] = static_cast<int16_t>(vHi & 0xFFFF);
  }
  return 1;
}

int ExcGetBindingMarginRange(DrvContext* ctx, int32_t* aMin, int32_t* aMax, int32_t* bMin, int32_t* bMax) {
  return pairRange(ctx, kMarginOdd, kMarginEven, aMin, aMax, bMin, bMax);
}

int ExcGetCreepMarginRange(DrvContext* ctx, int32_t* aMin, int32_t* aMax, int32_t* bMin, int32_t* bMax) {
  return pairRange(ctx, kCreepInside, kCreepOutside, aMin, aMax, bMin, bMax);
}

// 1, 24: always offered.
int32_t ApiCapsAlways(DrvContext*, uint32_t, void*) { return 1; }

int32_t ApiCapsDescribed(DrvContext* ctx, uint32_t id, void*) {
  const IdSetting* row = findRow(kDescribed, id);
  return row ? ExcSettingHasNode(ctx, nullptr, row->setting) : -1;
}

int32_t ApiCapsSelectable(DrvContext* ctx, uint32_t id, void*) {
  const IdSelectable* row = findRow(kSelectable, id);
  if (!row) return -1;
  for (uint8_t mode : row->modes)
    if (mode && !ApiIsSettingSelectable(ctx, row->setting, 0, mode)) return 0;
  return 1;
}

// 26-29 binding, 35-38 shift, 113-116 creep: a maximum or minimum in
// 0.1 mm, rounded up in magnitude with the sign kept; 34 whether the model
// gives rdmShiftMarginY a range.
int32_t ApiCapsMarginLimit(DrvContext* ctx, uint32_t id, void*) {
  if (id == 34) {
    int32_t yMax = 0;
    return ExcGetShiftMarginRange(ctx, nullptr, nullptr, nullptr, &yMax) == 1 ? 1 : 0;
  }
  int (*range)(DrvContext*, int32_t*, int32_t*, int32_t*, int32_t*) = nullptr;
  uint32_t first = 0;
  if (id >= 26 && id <= 29) range = ExcGetBindingMarginRange, first = 26;
  else if (id >= 35 && id <= 38) range = ExcGetShiftMarginRange, first = 35;
  else if (id >= 113 && id <= 116) range = ExcGetCreepMarginRange, first = 113;
  else return -1;
  // Order within a family: a maximum, a minimum, b maximum, b minimum.
  int32_t value = 0;
  int32_t* slots[4] = {nullptr, nullptr, nullptr, nullptr};
  slots[id - first] = &value;
  if (!range(ctx, slots[1], slots[0], slots[3], slots[2])) return -1;
  return dotsToTenthMm(value);
}

// 20 the two maximums, 21 the two minimums of rdmScaleH and rdmScaleV:
// written as two i16 when a buffer is given, and answered packed.
int32_t ApiCapsScaleLimit(DrvContext* ctx, uint32_t id, void* buffer) {
  int16_t pair[2] = {0, 0};
  if (!ExcGetScaleRange(ctx, id == 21 ? pair : nullptr, id == 21 ? nullptr : pair)) return -1;
  if (buffer) {
    putI16(buffer, 0, pair[0]);
    putI16(buffer, 2, pair[1]);
  }
  return static_cast<int32_t>(static_cast<uint16_t>(pair[0]) | static_cast<uint32_t>(static_cast<uint16_t>(pair[1])) << 16);
}

// 258-265: the low 16 bits of a colour-adjustment limit, 0xFFFF without one.
int32_t ApiCapsColourLimit(DrvContext* ctx, uint32_t id, void*) {
  static const WORD kSettings[4] = {kBrightness, kContrast, kSaturation, kColorBalanceR};
  if (id < 258 || id > 265) return -1;
  int32_t lo = 0, hi = 0;
  if (!numericBlock(ctx, kSettings[(id - 258) / 2], &lo, &hi)) return 0xFFFF;
  return ((id - 258) % 2 == 0 ? hi : lo) & 0xFFFF;
}

// 13 the largest, 14 the smallest custom paper extent as two i16 packed
// into the answer; 124 and 125 the same as two i32, answering 1. The
// 16-bit forms are held inside 0-32767, so no extent packs into -1.
int32_t ApiCapsPaperExtent(DrvContext* ctx, uint32_t id, void* buffer) {
  const bool smallest = id == 14 || id == 125;
  int32_t extent[2] = {0, 0};
  if (id == 124 || id == 125) {
    ExcGetCustomExtent(ctx, extent, smallest ? 0 : 1);
    if (buffer) {
      putI32(buffer, 0, extent[0]);
      putI32(buffer, 4, extent[1]);
    }
    return 1;
  }
  if (!ctx || !ctx->model || !CapsComputeExtent(ctx, smallest ? 1 : 0, &extent[0], &extent[1])) {
    if (buffer) std::memset(buffer, 0, 4);
    return -1;
  }
  for (int32_t& e : extent) e = e < 0 ? 0 : e > 32767 ? 32767 : e;
  if (buffer) {
    putI16(buffer, 0, static_cast<int16_t>(extent[0]));
    putI16(buffer, 2, static_cast<int16_t>(extent[1]));
  }
  return extent[0] | extent[1] << 16;
}

// 131-144: a perfect-binding adjustment limit in the display unit, its
// magnitude answered and its sign (1 above 0) written to the buffer.
int32_t ApiCapsAdjustment(DrvContext* ctx, uint32_t id, void* buffer) {
  static const WORD kSettings[7] = {701, 702, 703, 704, 705, 706, 708};
  if (id < 131 || id > 144) return -1;
  const WORD setting = kSettings[(id - 131) / 2];
  const bool maximum = (id - 131) % 2 == 0;
  int32_t limit = 0;
  if (id >= 135 && id <= 142) {
    if (!ExcGetNumericRange(ctx, setting, maximum ? nullptr : &limit, maximum ? &limit : nullptr)) return -1;
  } else {
    // The adjustment-range table: a setting without a row has no limit
    // (the table holds no rows in this build), and the buffer is left alone.
    const AdjustRangeRow* row = TblAdjustRanges();
    while (row && row->item && row->item != setting) ++row;
    if (!row || !row->item) return -1;
    limit = maximum ? row->metricMax : row->metricMin;
  }
  const int32_t v = ItemGetInDisplayUnits(ctx, 0, limit);
  const int32_t sign = v > 0 ? 1 : 0;
  if (buffer) putI32(buffer, 0, sign);
  return v > 0 ? v : static_cast<int32_t>(0u - static_cast<uint32_t>(v));
}

// The composite single answers.
int32_t ApiCapsFlag(DrvContext* ctx, uint32_t id, void*) {
  switch (id) {
    case 8:
      if (ItemGetRaw(ctx, kMachineTypeColor, nullptr) != 1) return 0;
      if (locksHonoured() && ItemIsColorLocked(ctx)) return ItemGetRaw(ctx, kLock008Info, nullptr) == 2 ? 1 : 0;
      return 1;
    case 9:
      return CapsGetOrientationAngle(ctx) != 0 ? 1 : 0;
    case 17:
      return ExcGetMaxCopies(ctx);
    case 19: {
      const int32_t n = ExcListEnabledValues(ctx, nullptr, kScaleType);
      if (n < 0) return -1;
      if (n == 0) return 0;
      auto* values = static_cast<uint32_t*>(SysAllocZero(sizeof(uint32_t) * static_cast<size_t>(n)));
      if (!values) return -1;
      const int32_t got = ExcListEnabledValues(ctx, values, kScaleType);
      int32_t answer = got < 0 ? -1 : 0;
      for (int32_t i = 0; i < got; ++i)
        if (values[i] >= 1 && values[i] <= 3) answer = 1;
      SysFreeBlock(values);
      return answer;
    }
    case 22:
      if (!selectable(ctx, kFuncSelectCover)) return 0;
      return ItemHasSortChoice(ctx) ? 1 : 0;
    case 23: {
      if (!selectable(ctx, kFuncSelectMark)) return 0;
      const int32_t n = ApiCountValues(ctx, 2, nullptr, kDmDefaultSource);
      if (n <= 0) return 0;
      auto* trays = static_cast<uint32_t*>(SysAllocZero(sizeof(uint32_t) * static_cast<size_t>(n)));
      if (!trays) return 0;
      const int32_t got = ApiCountValues(ctx, 2, trays, kDmDefaultSource);
      int32_t left = 0;
      for (int32_t i = 0; i < got && i < n; ++i)
        if (trays[i] != 7) ++left;
      SysFreeBlock(trays);
      return left > 1 ? 1 : 0;
    }
    case 25:
      if (locksHonoured() && ItemIsDuplexLocked(ctx)) return 1;
      return CapsHasDuplexUnit(ctx) ? 1 : 0;
    case 49:
      return PdataIsCompanionInstalled(2, ctx) ? 1 : 0;
    case 50:
    case 51:
      return ItemGetRaw(ctx, kOutputOptionTypeHDD, nullptr) != 0 ? 1 : 0;
    case 57:
      return ApiTestFuncBits(ctx, 4);
    case 74:
      return ApiVersionInEffect() >= 10 ? 1 : 0;
    case 95:
      return ApiVersionInEffect() >= 13 ? 1 : 0;
    case 76: {
      if (!selectable(ctx, kSeparationSheet)) return 0;
      int32_t lo = 0, hi = 0;
      if (!numericBlock(ctx, kSeparationSheetCycle, &lo, &hi)) return -1;
      return static_cast<int16_t>(hi & 0xFFFF);
    }
    case 82: {
      if (!selectable(ctx, kAuthMode)) return 0;
      PageDef* page = CtxFindPage(ctx, kPageAdvanced);
      if (page && ExcIsFeatureExcluded(page->symbol, 0, ctx) != 1 && selectable(ctx, kAuthSecureMode)) return 2;
      return 1;
    }
    case 83:
      return stringLength(ctx, kJobPassword);
    case 90:
      return stringLength(ctx, kAuthUserName);
    case 91:
      return stringLength(ctx, kAuthPassword);
    case 89:
      return selectable(ctx, kAuthMode) ? static_cast<int32_t>(ItemGetRaw(ctx, kAuthMode, nullptr)) : 0;
    case 98: {
      static const WORD kMedia[5] = {404, 405, 406, 407, 409};
      for (WORD s : kMedia)
        if (selectable(ctx, s)) return 1;
      return 0;
    }
    case 100:
      return selectable(ctx, kFuncSelectChapter) ? static_cast<int32_t>(ItemGetRaw(ctx, kChapterMax, nullptr)) : 0;
    case 110:
      if (!selectable(ctx, kEdgeCorner)) return 0;  // capability 108
      return selectable(ctx, kMarginOverlap);
    case 118:
      return ApiVersionInEffect() >= 15 && ApiTestFuncBits(ctx, 512) ? 1 : 0;
    case 126:
      if (!selectable(ctx, kFunc2SelectFolding)) return 0;
      return ItemGetRaw(ctx, kFoldingPunch, nullptr) || ItemGetRaw(ctx, kFoldingFan, nullptr) ||
                     ItemGetRaw(ctx, kFoldingFolder, nullptr)
                 ? 1
                 : 0;
    case 274:
      if (ApiIsSettingOnPage(ctx, kFuncSelectTonerSave, kPagePrintQuality)) return 1;
      if (ApiIsSettingOnPage(ctx, kFuncSelectTonerSave, kPageUserOthers) &&
          !((ApiCapsBuildFlags() & 1) && ApiIsTerminalServerNonAdmin(ctx)))
        return 2;
      return 0;
    case 276:
      if (CtxGetOSKind(ctx) <= 1) return 0;
      return ExcSettingHasNode(ctx, nullptr, kColorMatching);
    case 0x30000:
      return static_cast<int32_t>(ItemGetRaw(ctx, kMachineTypeColor, nullptr));
    case 0x40000:
      return ApiVersionInEffect() >= 17 && ApiTestFuncBits(ctx, 1024) ? 1 : 0;
    case 0x50000:
      if (ApiVersionInEffect() < 18 || !locksHonoured()) return 0;
      return ItemIsHeaderFooterLocked(ctx) ? 1 : 0;
    default:
      return -1;
  }
}
