// Model queries over the relocated image: nodes, types, defaults, value
// lists and the font-list copies. Paper geometry is in paper_queries.cpp.
#include "model/model_queries.h"

#include "model/model_image.h"
#include "model/model_numeric.h"
#include "model/rules.h"
#include "settings/ansi_text.h"
#include "settings/devmode_fonts.h"
#include "settings/item.h"

namespace {

constexpr WORD kItemInputFreeSizeType = 1048;  // wdmInputFreeSizeType
constexpr WORD kItemFreeSizeWidthDots = 340, kItemFreeSizeLengthDots = 341;

// The node of an option in an image header: the slot of the three ranges,
// else a walk of the node list.
const OptionNode* nodeInHeader(const void* header, WORD id) {
  if (!header || !id) return nullptr;
  uint64_t slot = 0;
  if (id <= 716)
    slot = kHdrSlotsLow + 8ull * (id - 1);
  else if (id <= 1585)
    slot = kHdrSlotsMid + 8ull * (id - 717);
  else if (id >= 10001 && id <= 10434)
    slot = kHdrSlotsHigh + 8ull * (id - 10001);
  if (slot) return reinterpret_cast<const OptionNode*>(ImgPtr(header, slot));
  // A listed image answers from its index; any other is walked.
  if (const MdlNodeIndex* index = MdlNodeIndexOf(header)) {
    const OptionNode* node = nullptr;
    return index->byOption.find(id, &node) ? node : nullptr;
  }
  for (const BYTE* n = ImgPtr(header, kHdrNodeList); n; n = ImgPtr(n, 0))
    if (ImgU16(n, 36) == id) return reinterpret_cast<const OptionNode*>(n);
  return nullptr;
}

DWORD defaultOf(const OptionNode* node) {
  const BYTE* values = node ? MdlNodeValues(node) : nullptr;
  if (!values) return 0;
  // A block is read only where the kind is exactly the block's: no other
  // kind holds one.
  const WORD kind = MdlNodeKind(node);
  switch (MdlNodeTypeFlags(node) & 0xFF) {
    case 1: {
      WORD index = MdlNodeDefaultIndex(node);
      for (const BYTE* v = values; v; v = MdlValueNext(v), --index)
        if (!index) return MdlValueId(v);
      return 0;
    }
    case 4:
      return kind == kUiBoolean ? static_cast<DWORD>(ImgU64(values, 0)) : 0;
    case 8:
      return kind == kUiNumeric ? static_cast<DWORD>(ImgI32(values, 12)) : 0;
    case 16:
      return kind == kUiString ? ImgU16(values, 0) : 0;
    default:
      return 0;
  }
}

bool judgesPass(const OptionNode* node, DrvContext* ctx, unsigned flags) {
  const RuleNode* rules = MdlNodeRules(node);
  if ((flags & 1) && RuleIsExcludedByRules(rules, 0, ctx)) return false;
  if ((flags & 2) && RuleGetControlStateByRules(rules, 0, ctx)) return false;
  return true;
}

DeviceFontInfo* copyFontList(DrvContext* ctx, int32_t* count, uint64_t listField, uint64_t countField) {
  if (!ctx || !ctx->image) return nullptr;
  const uint32_t n = ImgU32(ctx->image, countField);
  const BYTE* list = ImgPtr(ctx->image, listField);
  auto* rows = n && list ? static_cast<DeviceFontInfo*>(SysAllocZero(sizeof(DeviceFontInfo) * n)) : nullptr;
  if (!rows) {
    if (count) *count = 0;
    return nullptr;
  }
  // Never more entries than the header counts: the rows were sized by it.
  for (uint32_t i = 0; i < n; ++i) {
    const BYTE* entry = ImgPtr(list, 8ull * i);
    if (!entry) break;
    rows[i].id = ImgI32(entry, 0);
    if (const char* name = reinterpret_cast<const char*>(ImgPtr(entry, 8))) SysAnsiToWide(rows[i].name, name, 32);
  }
  if (count) *count = static_cast<int32_t>(n);
  return rows;
}

}  // namespace

const OptionNode* MdlFirstNode(DrvContext* ctx) {
  return ctx && ctx->image ? reinterpret_cast<const OptionNode*>(ImgPtr(ctx->image, kHdrNodeList)) : nullptr;
}

const OptionNode* MdlFindOptionSlot(WORD optionId, DrvContext* ctx) {
  return ctx ? nodeInHeader(ctx->image, optionId) : nullptr;
}

const OptionNode* MdlFindOptionNode(WORD optionId, DrvContext* ctx) {
  if (optionId != kItemFreeSizeWidthDots && optionId != kItemFreeSizeLengthDots)
    return MdlFindOptionSlot(optionId, ctx);
  // The judges ask for free-size input; the setting is put back exactly,
  // and neither write marks the context as changed.
  ContextItem* type = ItemFind(ctx, kItemInputFreeSizeType);
  const uint64_t saved = ItemReadValue(ctx, type);
  ItemWriteValueQuiet(ctx, type, 1);
  const OptionNode* node = MdlFindOptionNodeByJudges(optionId, ctx, 1);
  ItemWriteValueQuiet(ctx, type, saved);
  return node;
}

int ExcSettingHasNode(DrvContext* ctx, void*, WORD settingId) {
  return MdlFindOptionNode(settingId, ctx) ? 1 : 0;
}

const OptionNode* MdlFindOptionNodeByJudges(WORD optionId, DrvContext* ctx, unsigned flags) {
  const OptionNode* slot = MdlFindOptionSlot(optionId, ctx);
  if (!slot) return nullptr;
  if (!(flags & 3) || judgesPass(slot, ctx, flags)) return slot;
  for (const OptionNode* n = MdlFirstNode(ctx); n; n = MdlNodeNext(n))
    if (MdlNodeOptionId(n) == optionId && MdlNodeVariant(n) == 0 && judgesPass(n, ctx, flags)) return n;
  return nullptr;
}

const OptionNode* MdlFindNodeByKey(WORD featureKey, DrvContext* ctx) {
  // A listed image answers from its index; any other is walked.
  if (const MdlNodeIndex* index = ctx ? MdlNodeIndexOf(ctx->image) : nullptr) {
    const OptionNode* node = nullptr;
    return index->byKey.find(featureKey, &node) ? node : nullptr;
  }
  for (const OptionNode* n = MdlFirstNode(ctx); n; n = MdlNodeNext(n))
    if (MdlNodeFeatureKey(n) == featureKey) return n;
  return nullptr;
}

WORD MdlGetOptionTypeRaw(WORD optionId, DrvContext* ctx) {
  const OptionNode* n = MdlFindOptionNode(optionId, ctx);
  return n ? MdlNodeTypeFlags(n) : 0;
}
WORD MdlGetOptionType(WORD optionId, DrvContext* ctx) {
  return static_cast<WORD>(MdlGetOptionTypeRaw(optionId, ctx) & kMdlTypeMask);
}
WORD GrMdlGetOptionType(WORD optionId, DrvContext* ctx) {
  return static_cast<WORD>(MdlGetOptionTypeRaw(optionId, ctx) & 0xFF);
}

DWORD MdlGetDefaultValue(WORD optionId, DrvContext* ctx) { return defaultOf(MdlFindOptionNode(optionId, ctx)); }

DWORD MdlHeaderDefaultValue(WORD optionId, const ModelImage* header) {
  return defaultOf(nodeInHeader(header, optionId));
}

namespace {
// One bit per option id, set where `take` says so of the node the id finds
// without judges.
template <typename Take>
uint64_t* buildIdBits(const ModelImage* header, Take take) {
  constexpr size_t kWords = 65536 / 64;
  if (!header) return nullptr;
  auto* bits = static_cast<uint64_t*>(SysAllocZero(kWords * sizeof(uint64_t)));
  auto* seen = bits ? static_cast<uint64_t*>(SysAllocZero(kWords * sizeof(uint64_t))) : nullptr;
  if (!seen) {
    SysFreeBlock(bits);
    return nullptr;
  }
  auto mark = [&](WORD id, const OptionNode* node) {
    if (node && take(node)) bits[id >> 6] |= 1ull << (id & 63);
  };
  const auto slotted = [](WORD id) { return (id >= 1 && id <= 1585) || (id >= 10001 && id <= 10434); };
  for (unsigned id = 1; id <= 10434; ++id)
    if (slotted(static_cast<WORD>(id))) mark(static_cast<WORD>(id), nodeInHeader(header, static_cast<WORD>(id)));
  // An id without a slot finds the first node listed with it.
  for (const BYTE* n = ImgPtr(header, kHdrNodeList); n; n = ImgPtr(n, 0)) {
    const WORD id = ImgU16(n, 36);
    if (id == 0 || slotted(id) || (seen[id >> 6] & (1ull << (id & 63)))) continue;
    seen[id >> 6] |= 1ull << (id & 63);
    mark(id, reinterpret_cast<const OptionNode*>(n));
  }
  SysFreeBlock(seen);
  return bits;
}
}  // namespace

uint64_t* MdlBuildTransactIds(const ModelImage* header) {
  return buildIdBits(header, [](const OptionNode* node) { return RuleNodeHasTransacts(node) != 0; });
}

uint64_t* MdlBuildDescribedIds(const ModelImage* header) {
  return buildIdBits(header, [](const OptionNode*) { return true; });
}

const BYTE* MdlGetValueList(WORD optionId, DrvContext* ctx, WORD* defaultIndex) {
  const OptionNode* n = MdlFindOptionNode(optionId, ctx);
  if (!n) return nullptr;
  if (defaultIndex && (MdlNodeTypeFlags(n) & kMdlTypeMask & 0x1)) *defaultIndex = MdlNodeDefaultIndex(n);
  return MdlNodeValues(n);
}

int32_t MdlCountList(const BYTE* list) {
  int32_t n = 0;
  for (; list; list = MdlValueNext(list)) ++n;
  return n;
}

int32_t MdlCountValues(WORD optionId, DrvContext* ctx) {
  const OptionNode* n = MdlFindOptionNode(optionId, ctx);
  if (!n) return -1;
  const WORD type = MdlNodeTypeFlags(n) & kMdlTypeMask;
  if (type == 4 || type == 8 || type == 16) return 0;
  return MdlCountList(MdlNodeValues(n));
}

DeviceFontInfo* MdlCopyDeviceFonts(DrvContext* ctx, int32_t* count) {
  return copyFontList(ctx, count, kHdrDeviceFonts, kHdrDeviceFontCount);
}
DeviceFontInfo* MdlCopyFontCartridges(DrvContext* ctx, int32_t* count) {
  return copyFontList(ctx, count, kHdrFontCartridge, kHdrCartridgeCount);
}

FontSubstEntry* MdlCopyFontSubstTable(DrvContext* ctx, int32_t* count) {
  const OptionNode* node = MdlFirstNode(ctx);
  while (node && MdlNodeTypeFlags(node) != kUiFontTbl) node = MdlNodeNext(node);
  if (!node) return nullptr;
  const BYTE* value = MdlNodeValues(node);
  while (value && ImgI32(value, 24) == 0) value = MdlValueNext(value);
  if (!value) return nullptr;
  const int32_t n = ImgI32(value, 24);
  const BYTE* faces = ImgPtr(value, 32);
  const BYTE* devices = ImgPtr(value, 40);
  if (n <= 0) return nullptr;
  auto* rows = static_cast<FontSubstEntry*>(SysAllocZero(sizeof(FontSubstEntry) * static_cast<size_t>(n)));
  if (!rows) return nullptr;
  for (int32_t i = 0; i < n; ++i) {
    if (const char* f = faces ? reinterpret_cast<const char*>(ImgPtr(faces, 8ull * i)) : nullptr)
      SysAnsiToWide(rows[i].trueTypeFace, f, kFontNameUnits);
    if (const char* d = devices ? reinterpret_cast<const char*>(ImgPtr(devices, 8ull * i)) : nullptr)
      SysAnsiToWide(rows[i].deviceFont, d, kFontNameUnits);
  }
  if (count) *count = n;
  return rows;
}

int MdlNodeNumericRange(const OptionNode* node, int32_t* minimum, int32_t* maximum) {
  const BYTE* block = node && MdlNodeKind(node) == kUiNumeric ? MdlNodeValues(node) : nullptr;
  if (!block) return 0;
  if (minimum) *minimum = ImgI32(block, 16);
  if (maximum) *maximum = ImgI32(block, 20);
  return 1;
}
