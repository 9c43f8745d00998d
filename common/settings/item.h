// Setting items: the static description of each setting, a context's copy of
// it, and the item store through which every setting is read and written.
//
// ItemDef (static, never written), 11 members of 8 bytes:
//   off  member        meaning
//     0  id            item identifier (below 65536)
//     8  symbol        SymbolDef number (16 bits used); 0 = no model link
//    16  descriptor    bits 0-15 size in bytes, 24-29 type code, 30-31 section
//    24  offset        byte offset of the item within its section
//    32  storageKind   0 not stored, 1 printer data, 2 per-printer ini
//    40  iniSection    UTF-16 section of the item's own ini key, or null
//    48  key           UTF-16 printer-data value name / ini key, or null
//    56  valueList     ItemValueEntry list, or null
//    64  specialKind   1-13 on thirteen items, else 0
//    72  defaultState  bits 0-9: the context item's initial state word
//    80  name          UTF-16 item name, or null
//
// ContextItem (one per ItemDef, owned by the context's item table):
//   0-48  as ItemDef      copied; storage may replace kind, section and key
//     56  specialKind     copied
//     64  state           2-bit fields: 0-1 change, 2-3 preset, 4-5 quality,
//                         6-7 watermark, 8-9 from the definition
//     72  valueInfo       ItemValueInfo owned by the context
//     80  attributes      change classes (mask 0x11F0000), bit 31 length in
//                         display unit, bit 30 (with 31) signed length
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/table_ref.h"
#include "zplat/zplat.h"

struct DrvContext;
struct ControlDef;

// One entry of an item's value list: {stored value, value identifier}.
// A list ends with identifier 0; 0xFFFF marks a stored value not offered.
struct ItemValueEntry {
  int32_t stored;
  WORD valueId;
  WORD reserved;
};
static_assert(sizeof(ItemValueEntry) == 8);

struct ItemDef {
  uint64_t id;
  uint64_t symbol;
  uint64_t descriptor;
  uint64_t offset;
  uint64_t storageKind;
  const WCHAR* iniSection;
  const WCHAR* key;
  const ItemValueEntry* valueList;
  uint64_t specialKind;
  uint64_t defaultState;
  const WCHAR* name;
};
static_assert(sizeof(ItemDef) == 88);
static_assert(offsetof(ItemDef, valueList) == 56 && offsetof(ItemDef, name) == 80);

struct ItemValueInfo {
  const ItemValueEntry* valueList;
  const WCHAR* name;
};

struct ContextItem {
  uint64_t id;
  uint64_t symbol;
  uint64_t descriptor;
  uint64_t offset;
  uint64_t storageKind;
  const WCHAR* iniSection;
  const WCHAR* key;
  uint64_t specialKind;
  uint64_t state;
  ItemValueInfo* valueInfo;
  uint64_t attributes;
};
static_assert(sizeof(ContextItem) == 88);
static_assert(offsetof(ContextItem, state) == 64 && offsetof(ContextItem, attributes) == 80);

// Descriptor fields.
inline WORD ItemSize(const ContextItem* item) { return static_cast<WORD>(item->descriptor & 0xFFFF); }
inline unsigned ItemType(const ContextItem* item) { return static_cast<unsigned>((item->descriptor >> 24) & 0x3F); }
inline unsigned ItemSection(const ContextItem* item) { return static_cast<unsigned>((item->descriptor >> 30) & 0x3); }
// Type codes of text items: ANSI (7, 10) and UTF-16 (8, 11), and 13-15,
// which readers treat as text too.
inline bool ItemIsAnsiTextType(unsigned type) { return type == 7 || type == 10; }
inline bool ItemIsTextType(unsigned type) {
  return ItemIsAnsiTextType(type) || type == 8 || type == 11 || (type >= 13 && type <= 15);
}
// Type codes 16-47 are single bits: bit (type - 16) % 8 of the byte
// (type - 16) / 8 of the item's cell.
inline bool ItemIsBitType(unsigned type) { return type >= 16 && type <= 47; }
constexpr uint64_t ItemDescriptor(unsigned size, unsigned type, unsigned section) {
  return uint64_t(size & 0xFFFF) | uint64_t(type & 0x3F) << 24 | uint64_t(section & 3) << 30;
}

// State-word fields.
constexpr uint64_t kItemStateChanged = 0x1;
constexpr uint64_t kItemStateChangeMask = 0x3;
constexpr uint64_t kItemStatePreset = 0x4;
constexpr uint64_t kItemStateQuality = 0x10;
constexpr uint64_t kItemStateWatermark = 0x40;
// Attribute-word bits.
constexpr uint64_t kItemChangeClassMask = 0x11F0000;
constexpr uint64_t kItemAttrDisplayLength = 0x80000000u;
constexpr uint64_t kItemAttrSignedLength = 0x40000000u;

// Storage kinds.
enum : uint64_t { kStoreNone = 0, kStorePrinterData = 1, kStoreIni = 2 };

// The variable-table items: their value is the pointer in their buffer slot.
enum : WORD { kItemFontTable = 10005, kItemDeviceFont = 10007, kItemOptionFont = 10009, kItemInstOptionFont = 10011 };

// The static item table this library builds its contexts from, ended by
// nothing: `count` rows in ascending identifier order. Each library links
// its own (the real table, or a test fixture).
const ItemDef* ItemStaticTable(WORD* count);

// ---- The item store ------------------------------------------------------
// Every operation accepts a NULL context or item: reads give 0 (NULL for
// addresses), writes give 0 and change nothing, mapping returns its argument.

// The context item with identifier `id`; NULL for 0 and for ids that are
// not items.
ContextItem* ItemFind(DrvContext* ctx, WORD id);
// The item whose symbol is `symbol`, else the item the symbol names, else NULL.
ContextItem* ItemFindByControl(DrvContext* ctx, WORD symbol);
const WCHAR* ItemGetName(DrvContext* ctx, WORD id);

// Addresses of the item's bytes in the working, baseline and lock-default
// buffers; NULL for no item, section 0 or no buffer.
BYTE* ItemFieldPtr(DrvContext* ctx, const ContextItem* item);
BYTE* ItemSavedFieldPtr(DrvContext* ctx, const ContextItem* item);
BYTE* ItemLockDefaultFieldPtr(DrvContext* ctx, const ContextItem* item);

// Raw values (sign-extended to 32 bits for i8/i16, addresses for texts, the
// slot's pointer for variable-table items).
uint64_t ItemReadValue(DrvContext* ctx, const ContextItem* item);
uint64_t ItemReadSavedValue(DrvContext* ctx, const ContextItem* item);
uint64_t ItemReadLockDefaultValue(DrvContext* ctx, const ContextItem* item);

uint64_t ItemMapStoredValue(DrvContext* ctx, const ContextItem* item, uint64_t raw);
uint64_t ItemUnmapValue(DrvContext* ctx, const ContextItem* item, uint64_t valueId);
int ItemIsListedValue(DrvContext* ctx, const ContextItem* item, uint64_t raw);
uint64_t ItemGetMappedValue(DrvContext* ctx, const ContextItem* item);
uint64_t ItemGetMappedByKey(DrvContext* ctx, WORD symbol, ContextItem** outItem);

// The main getters and setters by identifier; `outItem` (may be NULL)
// receives the item. ItemGet and ItemSetRaw allocate nothing.
uint64_t ItemGet(DrvContext* ctx, WORD id, ContextItem** outItem);
uint64_t ItemGetRaw(DrvContext* ctx, WORD id, ContextItem** outItem);
uint64_t ItemGetSavedRaw(DrvContext* ctx, WORD id, ContextItem** outItem);
uint64_t ItemGetLockedDefaultRaw(DrvContext* ctx, WORD id, ContextItem** outItem);
uint64_t ItemGetControlValue(DrvContext* ctx, const ControlDef* control);

// Writes the working buffer, marks the item changed and the context dirty;
// returns the change-flag word after adding the item's change classes, or 0.
uint64_t ItemWriteValue(DrvContext* ctx, ContextItem* item, uint64_t rawOrText);
// Writes the baseline only: no change state, dirty flag or change flags.
// Writes the field alone: no change state, dirty flag or change class is
// marked (a query's temporary value). Variable-table items are refused (0).
uint64_t ItemWriteValueQuiet(DrvContext* ctx, ContextItem* item, uint64_t raw);
uint64_t ItemWriteSavedValue(DrvContext* ctx, ContextItem* item, uint64_t raw);
uint64_t ItemSetMappedValue(DrvContext* ctx, ContextItem* item, uint64_t valueId);
uint64_t ItemSet(DrvContext* ctx, WORD id, uint64_t valueId);
uint64_t ItemSetRaw(DrvContext* ctx, WORD id, uint64_t raw);
uint64_t ItemSetSavedRaw(DrvContext* ctx, WORD id, uint64_t raw);
uint64_t ItemSetFromStringId(DrvContext* ctx, WORD id, uint64_t value);
uint64_t ItemSetControlValue(DrvContext* ctx, const ControlDef* control, uint64_t valueId);

// Text items. ItemGetText: `dest` holds at least the item's size in units;
// the text is always terminated inside them. The capacity-taking form is
// for bounded callers.
BYTE* ItemGetText(DrvContext* ctx, const ContextItem* item, WCHAR* dest);
BYTE* ItemGetTextN(DrvContext* ctx, const ContextItem* item, WCHAR* dest, size_t capacity);
BYTE* ItemGetControlText(DrvContext* ctx, WORD controlId, WCHAR* dest);
BYTE* ItemSetText(DrvContext* ctx, ContextItem* item, const WCHAR* text);
BYTE* ItemSetControlText(DrvContext* ctx, WORD controlId, const WCHAR* text);
// Display text of the value of the item with `symbol`, bounded by `capacity`.
int ItemFormatValueText(DrvContext* ctx, WORD symbol, WCHAR* buffer, size_t capacity);
int ItemIsTraySetting(WORD id);
