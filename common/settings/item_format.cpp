// Display text of an item's value, as the summary and the dialogs show it.
#include "settings/item_format.h"

#include "settings/context.h"
#include "settings/item.h"
#include "settings/item_node.h"
#include "settings/item_predicates.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"
#include "settings/units.h"
#include "zplat/fmt.h"

// clang-format off
const ValueStringRemap kValueStringRemap[58] = {
    {2284, 261}, {2285, 262}, {2286, 263}, {2431, 1012}, {2435, 1013}, {2436, 1014}, {2447, 1018},
    {2448, 1019}, {2747, 1130}, {2746, 1131}, {2745, 1132}, {2856, 1143}, {2857, 1144}, {2122, 60401},
    {2126, 60402}, {2127, 60403}, {2128, 60404}, {2481, 491}, {2565, 60405}, {2883, 13014}, {2131, 60407},
    {2132, 60405}, {2026, 13479}, {2027, 13480}, {2701, 13463}, {2702, 13464}, {2514, 13467}, {2515, 13468},
    {3087, 13469}, {3088, 13470}, {2669, 92}, {2670, 13471}, {2671, 13472}, {2672, 92}, {2673, 13471},
    {2674, 13473}, {2184, 13474}, {2186, 13475}, {2185, 13476}, {2840, 13463}, {2841, 13464}, {3053, 13477},
    {3055, 13478}, {3197, 13537}, {3169, 13493}, {3170, 13494}, {3171, 13495}, {2001, 13376}, {3217, 13644},
    {3218, 13645}, {3219, 13646}, {3220, 13647}, {3221, 13648}, {3222, 13649}, {3224, 13650}, {3226, 13651},
    {3228, 13652},
    {0, 0},
};
// clang-format on

namespace {

enum : WORD { kItemWmKind = 117, kItemWmId = 118 };
enum : UINT { kStrSwitchOn = 370, kStrSwitchOff = 371, kStrNone = 96 };


size_t lengthOf(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

int copyText(WCHAR* buffer, size_t capacity, const WCHAR* text) {
  size_t n = 0;
  while (n + 1 < capacity && text[n]) {
    buffer[n] = text[n];
    ++n;
  }
  buffer[n] = 0;
  return static_cast<int>(n);
}

// A signed number in decimal, as swprintf's "%d" writes it; the formatter
// itself only where the number might not fit.
int formatDecimal(WCHAR* buffer, size_t capacity, int32_t value) {
  if (capacity < 12) {
    swprintf(buffer, capacity, u"%d", value);
    return static_cast<int>(lengthOf(buffer));
  }
  WCHAR digits[10];
  int n = 0;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[n++] = static_cast<WCHAR>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  int at = 0;
  if (value < 0) buffer[at++] = u'-';
  while (n) buffer[at++] = digits[--n];
  buffer[at] = 0;
  return at;
}

int loadString(DrvContext* ctx, UINT id, WCHAR* buffer, size_t capacity, int substitute) {
  ResLoadString(ctx, id, buffer, capacity, substitute);
  return static_cast<int>(lengthOf(buffer));
}

int formatList(DrvContext* ctx, uint64_t value, WCHAR* buffer, size_t capacity) {
  UINT id = static_cast<UINT>(value);
  for (const ValueStringRemap* r = kValueStringRemap; r->valueId; ++r)
    if (id == r->valueId) id = r->stringId;
  int n = loadString(ctx, id, buffer, capacity, 1);
  if (n > 0) return n;
  swprintf(buffer, capacity, u"%d is not string-ID", static_cast<int32_t>(id));
  return static_cast<int>(lengthOf(buffer));
}

int formatNumber(DrvContext* ctx, const ContextItem* item, uint64_t value, WORD unitLabelId, WCHAR* buffer,
                 size_t capacity) {
  uint64_t attrs = item->attributes;
  if (!(attrs & kItemAttrDisplayLength)) {
    formatDecimal(buffer, capacity, static_cast<int32_t>(value));
  } else {
    int32_t shown = ItemGetInDisplayUnits(ctx, 0, static_cast<int32_t>(value));
    unsigned scale = ItemIsMetricUnit(ctx) ? 10 : 100;
    const WCHAR* pattern = scale == 10 ? u"%s%lu.%01lu" : u"%s%lu.%02lu";
    if (attrs & kItemAttrSignedLength) {
      uint32_t magnitude = shown < 0 ? 0u - static_cast<uint32_t>(shown) : static_cast<uint32_t>(shown);
      swprintf(buffer, capacity, pattern, shown < 0 ? u"-" : u"", magnitude / scale, magnitude % scale);
    } else {
      uint32_t u = static_cast<uint32_t>(shown);
      swprintf(buffer, capacity, pattern, u"", u / scale, u % scale);
    }
  }
  if (ItemUsesDecimalComma(ctx)) ItemToDecimalComma(buffer);
  size_t used = lengthOf(buffer);
  if (unitLabelId && used + 1 < capacity) ResLoadString(ctx, unitLabelId, buffer + used, capacity - used, 0);
  return static_cast<int>(lengthOf(buffer));
}

int formatControlText(DrvContext* ctx, WORD controlId, WCHAR* buffer, size_t capacity) {
  ControlDef* control = CtxFindControlByDlgId(ctx, nullptr, controlId);
  if (!control || !ItemGetTextN(ctx, control->item, buffer, capacity)) buffer[0] = 0;
  return static_cast<int>(lengthOf(buffer));
}

int formatOther(DrvContext* ctx, const ContextItem* item, uint64_t value, WCHAR* buffer, size_t capacity) {
  if (item->id == kItemWmKind) {
    switch (value) {
      case 1:
        return copyText(buffer, capacity, u"文字ｽﾀﾝﾌﾟ");
      case 2:
        return copyText(buffer, capacity, u"ｲﾒｰｼﾞｽﾀﾝﾌﾟ");
      case 3:
        return copyText(buffer, capacity, u"合成");
      default:
        return loadString(ctx, kStrNone, buffer, capacity, 0);
    }
  }
  if (item->id == kItemWmId) {
    switch (ItemGet(ctx, kItemWmKind, nullptr)) {
      case 1:
        return formatControlText(ctx, 2310, buffer, capacity);
      case 2:
        return formatControlText(ctx, 2339, buffer, capacity);
      case 3:
        return formatControlText(ctx, 2584, buffer, capacity);
      default:
        return loadString(ctx, kStrNone, buffer, capacity, 0);
    }
  }
  // A text setting's value is the address of its text: the text is what a
  // reader wants, and an address would differ from run to run.
  if (ItemIsTextType(ItemType(item))) {
    if (!ItemGetTextN(ctx, item, buffer, capacity)) buffer[0] = 0;
    return static_cast<int>(lengthOf(buffer));
  }
  return formatDecimal(buffer, capacity, static_cast<int32_t>(value));
}

}  // namespace

int ItemFormatValueTextAs(DrvContext* ctx, ContextItem* item, unsigned nodeKind, WORD unitLabelId, WCHAR* buffer,
                          size_t capacity) {
  if (!buffer || capacity == 0) return 0;
  buffer[0] = 0;
  if (!ctx || !item) return 0;
  uint64_t value = ItemGetMappedValue(ctx, item);
  switch (nodeKind) {
    case kNodeList1:
    case kNodeList2:
      return formatList(ctx, value, buffer, capacity);
    case kNodeSwitch:
      return loadString(ctx, value ? kStrSwitchOn : kStrSwitchOff, buffer, capacity, 0);
    case kNodeNumber:
      return formatNumber(ctx, item, value, unitLabelId, buffer, capacity);
    case kNodeText:
      if (!ItemGetTextN(ctx, item, buffer, capacity)) buffer[0] = 0;
      return static_cast<int>(lengthOf(buffer));
    default:
      return formatOther(ctx, item, value, buffer, capacity);
  }
}

int ItemFormatValueText(DrvContext* ctx, WORD symbol, WCHAR* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return 0;
  buffer[0] = 0;
  ContextItem* item = ItemFindByControl(ctx, symbol);
  if (!item) return 0;
  WORD unitLabelId = 0;
  unsigned kind = ItemGetOptionNodeKind(ctx, symbol, &unitLabelId);
  return ItemFormatValueTextAs(ctx, item, kind, unitLabelId, buffer, capacity);
}
