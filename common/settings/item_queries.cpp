// Small item questions: control locations, typed characters, and the
// watermark and user-macro numbers.
#include "settings/item_queries.h"

#include "settings/ctx_services.h"
#include "settings/item.h"

namespace {

constexpr unsigned kFeatureWideNames = 2;  // feature bit: 8-bit names, ':' allowed
constexpr WCHAR kBackspace = 8;

constexpr WORD kItemFuncSelectWaterMark = 60;
constexpr WORD kItemWmId = 118;
constexpr WORD kItemUseUserMacro = 176;
constexpr WORD kItemUserPrintMacro = 179;
constexpr uint64_t kMacroValueFirst = 135, kMacroValueLast = 142;  // stored 32-39
constexpr uint64_t kMacroStoredFirst = 32, kMacroStoredLast = 39;

}  // namespace

const ItemPageControl* TblFindItemPageControl(WORD item) {
  if (!item) return nullptr;  // the zero row ends the table
  for (const ItemControlRow* row = TblItemControls(); row && row->item; ++row)
    if (row->item == item) return row;
  return nullptr;
}

int ItemIsAllowedTextChar(WCHAR ch, int kind) {
  if (kind != 1 && kind != 2) return 0;
  const bool wide = TblIsFeatureBit(kFeatureWideNames) != 0;
  const bool printable = ch >= 32 && ch <= (wide ? 255 : 126);
  if (!printable) return ch == kBackspace ? 1 : 0;
  if (kind == 1 && (ch == u'"' || (ch == u':' && !wide))) return 0;
  return 1;
}

int32_t ItemGetWatermarkNumber(DrvContext* ctx) {
  if (!ItemGetRaw(ctx, kItemFuncSelectWaterMark, nullptr)) return -1;
  return static_cast<int32_t>(ItemGetRaw(ctx, kItemWmId, nullptr));
}

int32_t ItemGetUserMacroNumber(DrvContext* ctx) {
  if (ItemGetRaw(ctx, kItemUseUserMacro, nullptr) != 1) return -1;
  ContextItem* item = nullptr;
  const uint64_t raw = ItemGetRaw(ctx, kItemUserPrintMacro, &item);
  if (!item) return -1;
  uint64_t mapped = ItemMapStoredValue(ctx, item, raw);
  // This item table gives rdmUserPrintMacro no value list of its own, so its
  // stored 32-39 stand for the value identifiers 135-142 by this fixed rule.
  if (mapped == raw && raw >= kMacroStoredFirst && raw <= kMacroStoredLast)
    mapped = raw - kMacroStoredFirst + kMacroValueFirst;
  if (mapped < kMacroValueFirst || mapped > kMacroValueLast) return -1;
  return static_cast<int32_t>(mapped - kMacroValueFirst);
}
