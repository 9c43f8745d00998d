// The check and fix pairs of one item value against the model description:
// the value's kind decides the check (Boolean, Numeric range, list with the
// rules' exclusion and state judges), a few items add their own cases, and
// the fixing variants correct an invalid value in the item store.
#include "settings/validation.h"

#include "features/fm_presets.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/devmode_records.h"
#include "settings/exclusion_builds.h"
#include "settings/item.h"
#include "storage/library_storage.h"

namespace {

enum : WORD {
  kItemOrientation = 7,
  kItemPresetNo = 37,
  kItemFuncSelectNup = 56,
  kItemFuncSelectDuplex = 58,
  kItemFuncSelectPunch = 62,
  kItemFuncSelectStaple = 63,
  kItemFuncSelectFold = 78,
  kItemScaleH = 89,
  kItemScaleV = 90,
  kItemNupPostKind = 91,
  kItemNupType = 92,
  kItemDuplexType = 94,
  kItemPunchType = 120,
  kItemStapleType = 121,
  kItemColorMatchingMode = 133,
  kItemFoldType = 511,
  kItemCopyProtectMaskSelect = 516,
  kItemCopyProtectTileMask = 522,
  kItemColorMatchingText = 981,
  kItemColorMatchingImage = 983,
};

// Preset numbers 119-134 stand for the presets 0-15 and 118 for 255.
constexpr int32_t kPresetBase = 119;

// Feature items that count only while their function switch is on.
struct GatedItem {
  WORD item;
  WORD gate;
};
constexpr GatedItem kGatedItems[] = {
    {kItemDuplexType, kItemFuncSelectDuplex}, {kItemPunchType, kItemFuncSelectPunch},
    {kItemStapleType, kItemFuncSelectStaple}, {kItemFoldType, kItemFuncSelectFold},
    {kItemCopyProtectTileMask, kItemCopyProtectMaskSelect},
};

DWORD mergeFlags(DrvContext* ctx) { return ctx && ctx->work ? ctx->work->mergeFlags : 0; }

uint64_t asRaw(int32_t value) { return static_cast<uint64_t>(static_cast<uint32_t>(value)); }

bool isListKind(WORD kind) {
  return kind == kUiPickOne || kind == kUiPickMany || kind == kUiPickPage || kind == kUiPickSlot;
}

bool hasOwnList(const ContextItem* item) { return item && item->valueInfo && item->valueInfo->valueList; }

// A switch is on when its node's own judges let it be chosen and it is set.
bool gateIsOn(DrvContext* ctx, WORD gate) {
  const OptionNode* node = MdlFindOptionNode(gate, ctx);
  if (!node) return false;
  if (RuleIsExcluded(node, 0, ctx) || RuleGetControlState(node, 0, ctx)) return false;
  return ItemGetRaw(ctx, gate, nullptr) != 0;
}

// The value a list check compares: the item's own list maps a stored value
// to its value identifier. Returns false for a stored value the own list
// does not hold.
bool mapListValue(DrvContext* ctx, ContextItem* item, int32_t value, int32_t* mapped) {
  *mapped = value;
  if (!hasOwnList(item)) return true;
  const uint64_t m = ItemMapStoredValue(ctx, item, asRaw(value));
  *mapped = static_cast<int32_t>(static_cast<uint32_t>(m));
  return !(m == asRaw(value) && !ItemIsListedValue(ctx, item, asRaw(value)));
}

// Value identifiers are 16-bit: a wider value must not pass the 16-bit
// compare of the model list by its low half alone.
bool fitsValueId(int32_t v) { return v >= -32768 && v <= 65535; }

// The follow-up of checking an N-up layout while the N-up switch is on: the
// N-up kind follows the layout, and an excluded layout falls back to one of
// the current kind's base layouts.
void nupSideEffects(DrvContext* ctx, const OptionNode* node, int32_t stored, WORD valueId) {
  const int64_t current = static_cast<int64_t>(ItemGetRaw(ctx, kItemNupPostKind, nullptr));
  const int32_t kind = DmNupKindOfType(stored, nullptr);
  const bool portrait = ItemGetRaw(ctx, kItemOrientation, nullptr) == 1;
  const uint64_t base = portrait ? 1 : 3;
  const bool sameKind = current == kind;
  switch (current) {
    case 1:
      if (sameKind) {
        if (RuleIsExcluded(node, valueId, ctx)) ItemSetRaw(ctx, kItemNupType, base);
      } else if (kind != 0) {
        ItemSetRaw(ctx, kItemNupPostKind, static_cast<uint64_t>(kind));
      }
      return;
    case 2:
    case 3:
    case 4:
    case 9:
    case 10:
    case 11:
      if (sameKind) {
        if (current == 10 && RuleIsExcluded(node, valueId, ctx)) ItemSetRaw(ctx, kItemNupType, portrait ? 161 : 163);
        if (current == 11 && RuleIsExcluded(node, valueId, ctx)) ItemSetRaw(ctx, kItemNupType, portrait ? 129 : 130);
        return;
      }
      if (kind != 0) ItemSetRaw(ctx, kItemNupPostKind, static_cast<uint64_t>(kind));
      if (kind == 1) ItemSetRaw(ctx, kItemNupType, base);
      return;
    default:
      return;
  }
}

// Step 4 of the fix of rdmPresetNo: presets 0-127 and the "none" codes
// ending in 0xFF stay; any other number selects no preset.
void fixPresetNo(DrvContext* ctx, int32_t value) {
  int32_t counted = value;
  if (value >= kPresetBase && value <= kPresetBase + 15) counted = value - kPresetBase;
  else if (value == kPresetBase - 1) counted = 255;
  if ((counted >= 0 && counted <= 127) || (counted & 0xFF) == 0xFF) return;
  FmPresetSetNumber(ctx, 0);
}

// Steps 1 and 2 shared by the four entry points: the item, its model link
// and its node. Returns 0 to go on, else the answer (2 or 3).
// `*item` may come found already (a walk that holds it); else it is found here.
int findLinked(WORD id, DrvContext* ctx, bool simple, ContextItem** item, const OptionNode** node) {
  if (!*item) *item = ItemFind(ctx, id);
  if (!*item || (*item)->symbol == 0) return 2;
  *node = MdlFindOptionNode(id, ctx);
  if (!*node) return 3;
  // Only the simple variants treat a node typed TypeUnknown alone as not
  // described; the full check reads it by its masked type (0) and finds
  // nothing to refuse.
  if (simple && MdlNodeTypeFlags(*node) == kUiTypeUnknown) return 3;
  return 0;
}

}  // namespace

int ItemNodeListHas(const BYTE* list, int32_t value) {
  for (const BYTE* v = list; v; v = MdlValueNext(v))
    if (MdlValueId(v) == static_cast<WORD>(value)) return 1;
  return 0;
}

int ItemIsBooleanValue(int32_t value) { return value == 0 || value == 1; }

int ItemNodeRangeHas(const BYTE* block, int32_t value) {
  if (!block) return 0;
  return ImgI32(block, 16) <= value && value <= ImgI32(block, 20);
}

int DmNupKindOfType(int32_t code, int* outFlag) {
  if (outFlag) *outFlag = code == 3 ? 2 : 1;
  switch (code) {
    case 1: case 2: case 3: return 1;
    case 33: case 34: case 37: case 38: return 2;
    case 65: case 66: case 69: case 70: return 3;
    case 97: case 98: case 101: case 102: return 4;
    case 129: case 130: return 11;
    case 161: case 162: case 163: case 164: return 10;
    case 32769: case 32770: case 32771: return 9;
    default: return 0;
  }
}

namespace {

int checkChoice(ContextItem* item, WORD id, int32_t value, DrvContext* ctx, const OptionNode* node, int mayWrite) {
  const WORD kind = node ? MdlNodeKind(node) : 0;
  const BYTE* values = node ? MdlNodeValues(node) : nullptr;
  if (kind == kUiBoolean) return ItemIsBooleanValue(value);
  if (kind == kUiNumeric) return node && values ? ItemNodeRangeHas(values, value) : 0;
  if (!isListKind(kind)) return 1;

  int32_t mapped = value;
  if (!mapListValue(ctx, item, value, &mapped)) return 0;
  if (!node || !values) return hasOwnList(item) && mapped != 0 ? 1 : 0;
  if (!fitsValueId(mapped) || !ItemNodeListHas(values, mapped)) return 0;
  const WORD valueId = static_cast<WORD>(mapped);

  for (const GatedItem& g : kGatedItems) {
    if (g.item != id) continue;
    return gateIsOn(ctx, g.gate) && RuleIsExcluded(node, valueId, ctx) ? 4 : 1;
  }
  if (id == kItemNupType) {
    if (mayWrite && gateIsOn(ctx, kItemFuncSelectNup)) nupSideEffects(ctx, node, value, valueId);
    return 1;
  }
  if ((id == kItemColorMatchingMode || (id >= kItemColorMatchingText && id <= kItemColorMatchingImage)) &&
      value >= 200 && value <= 215)
    return 1;
  if (RuleIsExcluded(node, valueId, ctx)) return 4;
  if (RuleGetControlState(node, valueId, ctx)) return 5;
  return 1;
}

// Values the exclusion library offers whatever the rules say: its
// application interface's own quality set and the colour mode it sets.
constexpr WORD kItemUserPrintMacro = 179;  // rdmUserPrintMacro: quality set 128
constexpr WORD kItemColorMode = 134;       // rdmColorMode
constexpr int32_t kInterfaceQualitySet = 160;
constexpr int32_t kInterfaceColorMode = 255;

}  // namespace

int ItemCheckChoice(ContextItem* item, WORD id, int32_t value, DrvContext* ctx, const OptionNode* node,
                    int mayWrite) {
  if (SettingsBuilds() == kSettingsBuildExclude) return ExcCheckValueState(item, id, value, ctx, node, mayWrite);
  return checkChoice(item, id, value, ctx, node, mayWrite);
}

int ItemCheckValueState(ContextItem* item, WORD id, int32_t value, DrvContext* ctx, const OptionNode* node,
                        int mayWrite) {
  return ItemCheckChoice(item, id, value, ctx, node, mayWrite);
}

int ExcCheckValueState(ContextItem* item, WORD id, int32_t value, DrvContext* ctx, const OptionNode* node,
                       int mayWrite) {
  const int state = checkChoice(item, id, value, ctx, node, mayWrite);
  // The value passed in, before any mapping.
  if ((id == kItemUserPrintMacro && value == kInterfaceQualitySet) ||
      (id == kItemColorMode && value == kInterfaceColorMode))
    return 1;
  return state;
}

int ItemCheckChoiceSimple(ContextItem* item, WORD id, int32_t value, DrvContext* ctx) {
  const OptionNode* node = MdlFindOptionNode(id, ctx);
  const WORD kind = node ? MdlNodeKind(node) : 0;
  const BYTE* values = node ? MdlNodeValues(node) : nullptr;
  if (kind == kUiBoolean) return ItemIsBooleanValue(value);
  if (kind == kUiNumeric) return node && values ? ItemNodeRangeHas(values, value) : 0;
  if (!isListKind(kind)) return 1;

  int32_t mapped = value;
  if (!mapListValue(ctx, item, value, &mapped)) return 0;
  if (!node || !values) return mapped != 0 ? 1 : 0;
  if (!fitsValueId(mapped) || !ItemNodeListHas(values, mapped)) return 0;
  return RuleIsExcluded(node, static_cast<WORD>(mapped), ctx) ? 0 : 1;
}

void ItemClampScale(DrvContext* ctx, ContextItem* item, WORD id, int32_t value) {
  if (id == kItemScaleH || id == kItemScaleV) {
    const OptionNode* node = MdlFindOptionNode(id, ctx);
    const BYTE* block = node ? MdlNodeValues(node) : nullptr;
    if (node && block && MdlNodeKind(node) == kUiNumeric) {
      const int32_t lo = ImgI32(block, 16), hi = ImgI32(block, 20);
      if (value < lo) {
        ItemSetMappedValue(ctx, item, asRaw(lo));
        return;
      }
      if (value > hi) {
        ItemSetMappedValue(ctx, item, asRaw(hi));
        return;
      }
    }
  }
  ItemResetToModelDefault(ctx, id);
}

int ItemValidateAndFix(WORD id, int32_t value, DrvContext* ctx) { return ItemValidateAndFixItem(nullptr, id, value, ctx); }

int ItemValidateAndFixItem(ContextItem* found, WORD id, int32_t value, DrvContext* ctx) {
  ContextItem* item = found;
  const OptionNode* node = nullptr;
  if (int r = findLinked(id, ctx, false, &item, &node)) return r;
  const int r = ItemCheckChoice(item, id, value, ctx, node, 1);
  if (r == 1 || r == 5) return 1;
  if (id == kItemPresetNo) {
    fixPresetNo(ctx, value);
    return 1;
  }
  const DWORD flags = mergeFlags(ctx);
  if (r == 4 && (flags & kMergeKeepExcluded)) return 1;
  if (flags & kMergeQuickApplied)
    ItemClampScale(ctx, item, id, value);
  else
    ItemResetToModelDefault(ctx, id);
  return 1;
}

int ItemCheckValue(WORD id, int32_t value, DrvContext* ctx) {
  ContextItem* item = nullptr;
  const OptionNode* node = nullptr;
  if (int r = findLinked(id, ctx, false, &item, &node)) return r;
  const int r = ItemCheckChoice(item, id, value, ctx, node, 0);
  return r == 1 || r == 5 ? 1 : 0;
}

int ItemValidateAndFixSimple(WORD id, int32_t value, DrvContext* ctx) {
  ContextItem* item = nullptr;
  const OptionNode* node = nullptr;
  if (int r = findLinked(id, ctx, true, &item, &node)) return r;
  if (ItemCheckChoiceSimple(item, id, value, ctx) == 1) return 1;
  // A list item with its own values keeps what it has: the caller learns
  // only whether the value is one of the item's.
  if (hasOwnList(item) && (MdlNodeTypeFlags(node) & (kUiPickOne | kUiPickMany)))
    return ItemIsListedValue(ctx, item, asRaw(value));
  if (id == kItemPresetNo)
    fixPresetNo(ctx, value);
  else
    ItemResetToModelDefault(ctx, id);
  return 1;
}

int ItemCheckValueSimple(WORD id, int32_t value, DrvContext* ctx) {
  ContextItem* item = nullptr;
  const OptionNode* node = nullptr;
  if (int r = findLinked(id, ctx, true, &item, &node)) return r;
  return ItemCheckChoiceSimple(item, id, value, ctx) == 1 ? 1 : 0;
}
