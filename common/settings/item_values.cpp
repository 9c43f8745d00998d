// Reading and writing items' bytes in a context's DEVMODE buffers, and
// mapping stored values to value identifiers and back through value lists.
//
// Type codes (descriptor bits 24-29) and what a read gives:
//   1 i8, 2 i16       sign-extended to 32 bits (a stored -1 reads 0xFFFFFFFF)
//   3, 6 u32          as stored
//   4 u8, 5 u16       zero-extended
//   7, 10             ANSI text of `size` bytes: the address
//   8, 11             UTF-16 text of `size` bytes: the address
//   9, 12-15          bytes: the address
//   16-47             bit (code - 16) of a little-endian 32-bit cell at the
//                     item's offset: 0 or 1
// Codes 0 and 48-63 describe no bytes; no item uses them, and the store
// treats them as items without an address.
#include <cstring>

#include "model/judge_sheet.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/devmode_fonts.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/tray_override_table.h"

namespace {

enum : WORD {
  kItemOrientation = 7,
  kItemDefaultSource = 13,
  kItemScaleType = 87,
  kItemScaleH = 89,
  kItemScaleV = 90,
  kItemNupType = 92,
  kItemDuplexType = 94,
  kItemPunchType = 120,
  kItemStapleType = 121,
  kItemPaperFreeSizeTray = 342,
  kItemPrintFreeSizeTray = 346,
  kItemFreeSizeTray = 938,
  kItemLockSmallPaperTray = 10417,
};
constexpr WORD kValueNotOffered = 0xFFFF;
constexpr WORD kSwitchSettingsLock = 2;  // the administrator settings lock

bool isVarTableItem(uint64_t id) {
  return id == kItemFontTable || id == kItemDeviceFont || id == kItemOptionFont || id == kItemInstOptionFont;
}

bool isAnsiText(unsigned type) { return ItemIsAnsiTextType(type); }
bool isWideText(unsigned type) { return type == 8 || type == 11; }

// Bytes an access to the item touches from its address; 0 for a type that
// has no bytes.
size_t accessExtent(const ContextItem* item) {
  unsigned type = ItemType(item);
  switch (type) {
    case 1:
    case 4:
      return 1;
    case 2:
    case 5:
      return 2;
    case 3:
    case 6:
      return 4;
    default:
      break;
  }
  if (type >= 7 && type <= 15) return ItemSize(item);
  if (ItemIsBitType(type)) return (type - 16) / 8 + 1;
  return 0;
}

// The item's bytes in `dm`: the section base written in the buffer's header
// plus the item's offset, refused when the access would leave the buffer
// (a header with damaged bases must not send a write elsewhere).
BYTE* fieldIn(DevmodeBuffer* dm, const ContextItem* item) {
  if (!dm || !item) return nullptr;
  unsigned section = ItemSection(item);
  if (section == 0) return nullptr;
  unsigned type = ItemType(item);
  if (type == 0 || type > 47) return nullptr;
  // Items sit at the constant bases; a header whose bases say otherwise (a
  // copy that failed to rewrite them) gets no address rather than moving
  // the item elsewhere.
  const WORD base[4] = {0, 0, static_cast<WORD>(kDmSection2Base), static_cast<WORD>(kDmSection3Base)};
  if (DmSectionBase(dm, section) != base[section]) return nullptr;
  uint64_t start = uint64_t(base[section]) + item->offset;
  if (item->offset > kDmBufferSize || start + accessExtent(item) > kDmBufferSize) return nullptr;
  return dm->bytes + start;
}

// The byte and bit of a bit code: codes 24-31 live in the second byte, 32-39
// in the third, 40-47 in the fourth.
void bitPlace(unsigned type, size_t* byteIndex, unsigned* bit) {
  unsigned n = type - 16;
  *byteIndex = n / 8;
  *bit = n % 8;
}

uint64_t readFrom(DevmodeBuffer* dm, const ContextItem* item) {
  if (!dm || !item) return 0;
  // The tables are the context's, not the buffer's: see the public readers.
  if (isVarTableItem(item->id)) return 0;
  BYTE* p = fieldIn(dm, item);
  if (!p) return 0;
  unsigned type = ItemType(item);
  switch (type) {
    case 1:
      return uint32_t(int32_t(int8_t(p[0])));
    case 2: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return uint32_t(int32_t(v));
    }
    case 3:
    case 6: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case 4:
      return p[0];
    case 5: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    default:
      break;
  }
  if (ItemIsBitType(type)) {
    size_t at;
    unsigned bit;
    bitPlace(type, &at, &bit);
    return (p[at] >> bit) & 1u;
  }
  return reinterpret_cast<uintptr_t>(p);  // texts and bytes
}

// Copies a text from `src` up to its terminator or the field's end, and
// zero-fills the rest of the field; src NULL empties the field.
void storeText(BYTE* field, size_t size, unsigned type, const BYTE* src) {
  size_t n = 0;
  if (src && isAnsiText(type)) {
    while (n < size && src[n] != 0) ++n;
  } else if (src) {  // UTF-16: whole units only
    while (n + 2 <= size && (src[n] | src[n + 1]) != 0) n += 2;
  }
  if (n) std::memcpy(field, src, n);
  std::memset(field + n, 0, size - n);
}

// Stores `value` into the item's bytes in `dm`. Returns false when the item
// has no address there.
bool writeTo(DevmodeBuffer* dm, const ContextItem* item, uint64_t value) {
  BYTE* p = fieldIn(dm, item);
  if (!p) return false;
  unsigned type = ItemType(item);
  switch (type) {
    case 1:
    case 4:
      p[0] = static_cast<BYTE>(value);
      return true;
    case 2:
    case 5: {
      uint16_t v = static_cast<uint16_t>(value);
      std::memcpy(p, &v, 2);
      return true;
    }
    case 3:
    case 6: {
      uint32_t v = static_cast<uint32_t>(value);
      std::memcpy(p, &v, 4);
      return true;
    }
    default:
      break;
  }
  if (ItemIsBitType(type)) {
    size_t at;
    unsigned bit;
    bitPlace(type, &at, &bit);
    if (value)
      p[at] = static_cast<BYTE>(p[at] | (1u << bit));
    else
      p[at] = static_cast<BYTE>(p[at] & ~(1u << bit));
    return true;
  }
  const BYTE* src = reinterpret_cast<const BYTE*>(static_cast<uintptr_t>(value));
  size_t size = ItemSize(item);
  if (isAnsiText(type) || isWideText(type)) {
    storeText(p, size, type, src);
  } else if (src) {
    std::memmove(p, src, size);
  } else {
    std::memset(p, 0, size);
  }
  return true;
}

DevmodeBuffer* baselineOf(DrvContext* ctx) { return ctx && ctx->work ? ctx->work->baseline : nullptr; }
DevmodeBuffer* lockDefaultOf(DrvContext* ctx) { return ctx && ctx->work ? ctx->work->lockDefault : nullptr; }

const ItemValueEntry* valueListOf(const ContextItem* item) {
  return item && item->valueInfo ? item->valueInfo->valueList : nullptr;
}

// The half of the list in force: the landscape run (after the first end
// entry) of the N-up and duplex lists when the document is landscape, of the
// punch and staple lists when the printed sheet is.
const ItemValueEntry* chosenHalf(DrvContext* ctx, const ContextItem* item, const ItemValueEntry* list) {
  bool landscape = false;
  switch (item->id) {
    case kItemNupType:
    case kItemDuplexType:
      landscape = ItemGetRaw(ctx, kItemOrientation, nullptr) == 2;
      break;
    case kItemPunchType:
    case kItemStapleType:
      landscape = JudgeIsSheetLandscape(ctx) == 1;
      break;
    default:
      break;
  }
  if (!landscape) return list;
  while (list->valueId != 0) ++list;
  return list + 1;
}

// Lists run long (the paper list) and are asked often; the stored value is
// compared first, since it rarely matches, and a value wider than 32 bits
// matches no entry.
const ItemValueEntry* findStored(const ItemValueEntry* e, uint64_t raw) {
  if (raw >> 32) return nullptr;
  const uint32_t want = static_cast<uint32_t>(raw);
  for (; e->valueId != 0; ++e)
    if (static_cast<uint32_t>(e->stored) == want && e->valueId != kValueNotOffered) return e;
  return nullptr;
}

bool overridesInForce(const ContextItem* item) {
  if (!ItemIsTraySetting(static_cast<WORD>(item->id))) return false;
  const TrayOverrideRow* rows = TblValueStringOverrides();
  return rows && rows->valueId != 0;
}

bool isFreeSizeOrDefaultTray(uint64_t id) {
  return id == kItemDefaultSource || id == kItemFreeSizeTray || id == kItemPaperFreeSizeTray ||
         id == kItemPrintFreeSizeTray;
}

}  // namespace

BYTE* ItemFieldPtr(DrvContext* ctx, const ContextItem* item) { return ctx ? fieldIn(ctx->devmode, item) : nullptr; }
BYTE* ItemSavedFieldPtr(DrvContext* ctx, const ContextItem* item) { return fieldIn(baselineOf(ctx), item); }
BYTE* ItemLockDefaultFieldPtr(DrvContext* ctx, const ContextItem* item) { return fieldIn(lockDefaultOf(ctx), item); }

// A variable-table item reads as the table its context owns for that
// buffer; the lock-default copy owns none (its slots are stale bytes).
uint64_t ItemReadValue(DrvContext* ctx, const ContextItem* item) {
  if (ctx && item && isVarTableItem(item->id))
    return reinterpret_cast<uintptr_t>(CtxGetVarTable(ctx, static_cast<unsigned>(item->id), nullptr));
  return ctx ? readFrom(ctx->devmode, item) : 0;
}
uint64_t ItemReadSavedValue(DrvContext* ctx, const ContextItem* item) {
  if (ctx && item && isVarTableItem(item->id))
    return reinterpret_cast<uintptr_t>(CtxGetBaselineVarTable(ctx, static_cast<unsigned>(item->id), nullptr));
  return readFrom(baselineOf(ctx), item);
}
uint64_t ItemReadLockDefaultValue(DrvContext* ctx, const ContextItem* item) {
  return readFrom(lockDefaultOf(ctx), item);
}

uint64_t ItemMapStoredValue(DrvContext* ctx, const ContextItem* item, uint64_t raw) {
  const ItemValueEntry* list = valueListOf(item);
  if (!list) return raw;
  const ItemValueEntry* e = findStored(chosenHalf(ctx, item, list), raw);
  if (!e) return raw;
  WORD id = e->valueId;
  if (!overridesInForce(item)) return id;
  for (const TrayOverrideRow* row = TblValueStringOverrides(); row->valueId != 0; ++row) {
    if (row->valueId != id || row->conditionItem == 0) continue;
    // A locked tray choice of the default and free-size trays shows the
    // administrator's small-paper-tray decision, not the installed option.
    if (TblIsSwitchOn(ctx, kSwitchSettingsLock, nullptr) && isFreeSizeOrDefaultTray(item->id) && ItemIsTrayLocked(ctx))
      return ItemGetRaw(ctx, kItemLockSmallPaperTray, nullptr) ? row->substitute : id;
    if (ItemGetRaw(ctx, row->conditionItem, nullptr)) return row->substitute;
  }
  return id;
}

uint64_t ItemUnmapValue(DrvContext* ctx, const ContextItem* item, uint64_t valueId) {
  const ItemValueEntry* list = valueListOf(item);
  if (!list) return valueId;
  if (overridesInForce(item)) {
    for (const TrayOverrideRow* row = TblValueStringOverrides(); row->valueId != 0; ++row) {
      if (row->substitute == valueId) {
        valueId = row->valueId;
        break;
      }
    }
  }
  for (const ItemValueEntry* e = chosenHalf(ctx, item, list); e->valueId != 0; ++e)
    if (e->valueId == static_cast<WORD>(valueId)) return uint32_t(e->stored);
  return valueId;
}

int ItemIsListedValue(DrvContext* ctx, const ContextItem* item, uint64_t raw) {
  const ItemValueEntry* list = valueListOf(item);
  return list && findStored(chosenHalf(ctx, item, list), raw) ? 1 : 0;
}

uint64_t ItemGetMappedValue(DrvContext* ctx, const ContextItem* item) {
  return ItemMapStoredValue(ctx, item, ItemReadValue(ctx, item));
}

namespace {
// The item of `id`, handed to the caller's out-parameter too.
ContextItem* findOut(DrvContext* ctx, WORD id, ContextItem** outItem) {
  ContextItem* item = ItemFind(ctx, id);
  if (outItem) *outItem = item;
  return item;
}
}  // namespace

uint64_t ItemGetMappedByKey(DrvContext* ctx, WORD symbol, ContextItem** outItem) {
  ContextItem* item = ItemFindByControl(ctx, symbol);
  if (outItem) *outItem = item;
  return ItemGetMappedValue(ctx, item);
}

uint64_t ItemGet(DrvContext* ctx, WORD id, ContextItem** outItem) {
  return ItemGetMappedValue(ctx, findOut(ctx, id, outItem));
}

uint64_t ItemGetRaw(DrvContext* ctx, WORD id, ContextItem** outItem) {
  return ItemReadValue(ctx, findOut(ctx, id, outItem));
}

uint64_t ItemGetSavedRaw(DrvContext* ctx, WORD id, ContextItem** outItem) {
  return ItemReadSavedValue(ctx, findOut(ctx, id, outItem));
}

uint64_t ItemGetLockedDefaultRaw(DrvContext* ctx, WORD id, ContextItem** outItem) {
  return ItemReadLockDefaultValue(ctx, findOut(ctx, id, outItem));
}

uint64_t ItemGetControlValue(DrvContext* ctx, const ControlDef* control) {
  return control ? ItemGetMappedValue(ctx, control->item) : 0;
}

uint64_t ItemWriteValue(DrvContext* ctx, ContextItem* item, uint64_t rawOrText) {
  if (!ctx || !item) return 0;
  if (isVarTableItem(item->id)) {
    // The context takes the new table over and releases the one it
    // replaces; a table it already owns elsewhere is refused.
    CtxSetVarTable(ctx, static_cast<unsigned>(item->id), reinterpret_cast<void*>(rawOrText), -1);
    return 0;
  }
  if (!writeTo(ctx->devmode, item, rawOrText)) return 0;
  item->state = (item->state & ~kItemStateChangeMask) | kItemStateChanged;
  if (ctx->work) ctx->work->dirty = 1;
  // A uniform scale keeps the vertical scale in step with the horizontal.
  if (item->id == kItemScaleH && ItemGetRaw(ctx, kItemScaleType, nullptr) == 1) ItemSetRaw(ctx, kItemScaleV, rawOrText);
  DWORD classes = static_cast<DWORD>(item->attributes & kItemChangeClassMask);
  return classes ? CtxAddChangeFlags(ctx, classes) : 0;
}

uint64_t ItemWriteValueQuiet(DrvContext* ctx, ContextItem* item, uint64_t raw) {
  if (!ctx || !item || isVarTableItem(item->id)) return 0;
  return writeTo(ctx->devmode, item, raw) ? 1 : 0;
}

uint64_t ItemWriteSavedValue(DrvContext* ctx, ContextItem* item, uint64_t raw) {
  DevmodeBuffer* baseline = baselineOf(ctx);
  if (!baseline || !item) return 0;
  if (isVarTableItem(item->id))
    return CtxSetBaselineVarTable(ctx, static_cast<unsigned>(item->id), reinterpret_cast<void*>(raw), -1);
  return writeTo(baseline, item, raw) ? 1 : 0;
}

uint64_t ItemSetMappedValue(DrvContext* ctx, ContextItem* item, uint64_t valueId) {
  if (!ctx || !item) return 0;
  return ItemWriteValue(ctx, item, ItemUnmapValue(ctx, item, valueId));
}

uint64_t ItemSet(DrvContext* ctx, WORD id, uint64_t valueId) {
  return ItemSetMappedValue(ctx, ItemFind(ctx, id), valueId);
}

uint64_t ItemSetRaw(DrvContext* ctx, WORD id, uint64_t raw) { return ItemWriteValue(ctx, ItemFind(ctx, id), raw); }

uint64_t ItemSetSavedRaw(DrvContext* ctx, WORD id, uint64_t raw) {
  return ItemWriteSavedValue(ctx, ItemFind(ctx, id), raw);
}

uint64_t ItemSetControlValue(DrvContext* ctx, const ControlDef* control, uint64_t valueId) {
  return control ? ItemSetMappedValue(ctx, control->item, valueId) : 0;
}
