// Text items: ANSI fields (types 7 and 10) and UTF-16 fields (8 and 11) as
// UTF-16 text, bounded on both sides.
#include <cstring>

#include "settings/ansi_text.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"

namespace {

bool isAnsiText(unsigned type) { return ItemIsAnsiTextType(type); }
bool isWideText(unsigned type) { return type == 8 || type == 11; }
bool isHighSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }

void copyBounded(WCHAR* dest, size_t capacity, const WCHAR* text) {
  size_t n = 0;
  while (n + 1 < capacity && text[n]) {
    dest[n] = text[n];
    ++n;
  }
  dest[n] = 0;
}

// Drops a lead byte left alone at the end of an ANSI text (its trail byte
// did not fit), so that no half character is stored.
void dropLoneLeadByte(BYTE* text, size_t length) {
  // One look at the machine's code page for the whole text, not one a byte.
  const UINT codePage = GetACP();
  size_t i = 0;
  while (i < length) {
    if (IsDBCSLeadByteEx(codePage, text[i])) {
      if (i + 1 >= length) {
        text[i] = 0;
        return;
      }
      i += 2;
    } else {
      ++i;
    }
  }
}

ContextItem* controlItem(DrvContext* ctx, WORD controlId) {
  ControlDef* control = CtxFindControlByDlgId(ctx, nullptr, controlId);
  return control ? control->item : nullptr;
}

}  // namespace

BYTE* ItemGetTextN(DrvContext* ctx, const ContextItem* item, WCHAR* dest, size_t capacity) {
  if (!ctx || !item || !dest || capacity == 0) return nullptr;
  BYTE* field = ItemFieldPtr(ctx, item);
  if (!field) {
    dest[0] = 0;
    return nullptr;
  }
  unsigned type = ItemType(item);
  size_t size = ItemSize(item);
  if (isAnsiText(type)) {
    // The field may be full without a terminator: read no further than it.
    size_t bytes = 0;
    while (bytes < size && field[bytes]) ++bytes;
    size_t room = capacity - 1 > 0x7FFFFFFF / 2 ? 0x7FFFFFFF / 2 : capacity - 1;
    ULONG written = 0;
    RtlMultiByteToUnicodeN(dest, static_cast<ULONG>(room * 2), &written, reinterpret_cast<const CHAR*>(field),
                           static_cast<ULONG>(bytes));
    dest[written / 2] = 0;
  } else if (isWideText(type)) {
    size_t units = 0;
    while (units + 1 < capacity && (units + 1) * 2 <= size) {
      WCHAR c;
      std::memcpy(&c, field + units * 2, 2);
      if (!c) break;
      dest[units++] = c;
    }
    // A pair cut by the capacity would leave half a character.
    if (units > 0 && isHighSurrogate(dest[units - 1]) && (units + 1) * 2 <= size) {
      WCHAR next;
      std::memcpy(&next, field + units * 2, 2);
      if (next >= 0xDC00 && next <= 0xDFFF) --units;
    }
    dest[units] = 0;
  } else {
    copyBounded(dest, capacity, u"wrong");
  }
  return field;
}

BYTE* ItemGetText(DrvContext* ctx, const ContextItem* item, WCHAR* dest) {
  if (!item) return nullptr;
  return ItemGetTextN(ctx, item, dest, ItemSize(item) ? ItemSize(item) : 1);
}

BYTE* ItemGetControlText(DrvContext* ctx, WORD controlId, WCHAR* dest) {
  return ItemGetText(ctx, controlItem(ctx, controlId), dest);
}

BYTE* ItemSetText(DrvContext* ctx, ContextItem* item, const WCHAR* text) {
  if (!ctx || !item || !text || !ItemFieldPtr(ctx, item)) return nullptr;
  ItemWriteValue(ctx, item, 0);  // empties the field and marks the change
  BYTE* field = ItemFieldPtr(ctx, item);
  unsigned type = ItemType(item);
  size_t size = ItemSize(item);
  if (size == 0) return field;
  if (isAnsiText(type)) {
    // The last byte stays the terminator.
    size_t room = size - 1;
    size_t units = 0;
    while (text[units]) ++units;
    // An empty text leaves the emptied field as it is: no conversion to run.
    if (room && units) {
      ULONG written = 0;
      RtlUnicodeToMultiByteN(reinterpret_cast<PCHAR>(field), static_cast<ULONG>(room), &written, text,
                             static_cast<ULONG>(units * 2));
      dropLoneLeadByte(field, written);
    }
  } else if (isWideText(type)) {
    size_t room = size / 2 ? size / 2 - 1 : 0;
    size_t units = 0;
    while (units < room && text[units]) ++units;
    // Never keep the first half of a surrogate pair whose second half is cut.
    if (units > 0 && units == room && isHighSurrogate(text[units - 1]) && text[units]) --units;
    std::memcpy(field, text, units * 2);
  }
  return field;
}

BYTE* ItemSetControlText(DrvContext* ctx, WORD controlId, const WCHAR* text) {
  return ItemSetText(ctx, controlItem(ctx, controlId), text);
}

uint64_t ItemSetFromStringId(DrvContext* ctx, WORD id, uint64_t value) {
  ContextItem* item = ItemFind(ctx, id);
  if (!item) return 0;
  unsigned type = ItemType(item);
  if (type >= 7 && type <= 15 && type != 9 && type != 12) {
    if (!ctx->work) return 0;
    WCHAR* scratch = ctx->work->scratch;
    ResLoadString(ctx, static_cast<UINT>(value), scratch, kScratchUnits, 1);
    return reinterpret_cast<uintptr_t>(ItemSetText(ctx, item, scratch));
  }
  return ItemSetMappedValue(ctx, item, value);
}
