// The text form of one setting item in an ini section: the per-printer ini
// and every settings file share it. Numbers are decimal by the item's type,
// texts are the item's text on one line.
#include <cstring>

#include "settings/context.h"
#include "settings/item.h"
#include "settings/lookup_tables.h"
#include "storage/data_folders_text.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/store_views.h"
#include "zplat/wstr.h"

namespace {

// Numbers are read into 16 units: at most 15 characters of a value count.
constexpr DWORD kNumberUnits = 16;
// A value's text is made on the stack up to this many units (a number, any
// text but the longest): a commit formats dozens of items.
constexpr size_t kLocalTextUnits = 520;

bool HasKey(const ContextItem* item) { return item && item->key && item->key[0]; }

// The section the item's line lives in: its own, or the context's current
// section name (the printer's, or what a user list put in its place).
const WCHAR* SectionOf(DrvContext* ctx, const ContextItem* item) {
  if (item->iniSection && item->iniSection[0]) return item->iniSection;
  return ctx && ctx->work ? ctx->work->printerSection : nullptr;
}


// Decimal text as the C library's 32-bit conversions read it: leading blanks,
// an optional sign, digits up to the first other character; out-of-range
// values saturate. `isUnsigned` follows wcstoul (a minus negates modulo 2^32).
uint32_t ParseDecimal(const WCHAR* text, bool isUnsigned) {
  const WCHAR* p = text;
  while (*p == u' ' || *p == u'\t') ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    magnitude = magnitude * 10 + static_cast<unsigned>(*p - u'0');
    if (magnitude > 0xFFFFFFFFull) {
      overflow = true;
      magnitude = 0xFFFFFFFFull;
    }
  }
  if (isUnsigned) {
    if (overflow) return 0xFFFFFFFFu;
    uint32_t v = static_cast<uint32_t>(magnitude);
    return negative ? 0u - v : v;
  }
  if (negative) return magnitude > 0x80000000ull ? 0x80000000u : static_cast<uint32_t>(0 - magnitude);
  return magnitude > 0x7FFFFFFFull ? 0x7FFFFFFFu : static_cast<uint32_t>(magnitude);
}

// The stored raw value of a number or bit text, cut by the item's type.
uint64_t NumberFromText(const ContextItem* item, const WCHAR* text) {
  unsigned type = ItemType(item);
  switch (type) {
    case 1: return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(ParseDecimal(text, false))));
    case 2: return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(ParseDecimal(text, false))));
    case 3: return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(ParseDecimal(text, false))));
    case 4: return ParseDecimal(text, true) & 0xFFu;
    case 5: return ParseDecimal(text, true) & 0xFFFFu;
    case 6: return ParseDecimal(text, true);
    default: break;
  }
  uint32_t v = ParseDecimal(text, false);
  switch (ItemSize(item)) {
    case 1: return v & 0xFFu;
    case 2: return v & 0xFFFFu;
    case 4: return v;
    default: return 0;
  }
}

// One read through the in-memory reader or the profile functions.
// A load pass reads its items through the pass's ini view; the section name
// the view compares (brackets made commas, as the profile functions make
// them) is formed on the stack for it, where the general read takes a block
// per call. Whatever the view does not answer is read as before.
DWORD ReadValue(DrvContext* ctx, const ContextItem* item, const WCHAR* file, const char* text, DWORD* offset,
                const WCHAR* def, WCHAR* buffer, DWORD size) {
  if (text) return ProfMemGetString(item->key, def, buffer, size, text, offset) & 0xFFFF;
  const WCHAR* section = SectionOf(ctx, item);
  WCHAR plain[kProfSectionUnits + 1];
  DWORD count = 0;
  if (ProfPlainSection(section, plain) && StoreViewsReadIni(plain, item->key, def, buffer, size, file, &count))
    return count;
  return ProfGetString(section, item->key, def, buffer, size, file);
}

int LoadText(DrvContext* ctx, ContextItem* item, const WCHAR* file, const char* text, DWORD* offset) {
  const DWORD size = ItemSize(item);
  if (size == 0) return 0;
  const bool freeText = ItemIsFreeText(static_cast<WORD>(item->id)) != 0;
  // A free text reads with a default no value can hold, so that an empty
  // value (empty the item) differs from a missing key (keep it).
  const DWORD stars = size + 9;
  const DWORD units = freeText ? stars + 1 : size;
  auto* buffer = static_cast<WCHAR*>(SysAllocZero(units * sizeof(WCHAR)));
  auto* def = static_cast<WCHAR*>(SysAllocZero((stars + 1) * sizeof(WCHAR)));
  int stored = 0;
  if (buffer && def) {
    if (freeText) {
      for (DWORD i = 0; i < stars; ++i) def[i] = u'*';
      ReadValue(ctx, item, file, text, offset, def, buffer, units);
      bool isDefault = true;
      for (DWORD i = 0; i < stars && isDefault; ++i) isDefault = buffer[i] == def[i];
      if (!isDefault) {
        if (size < units) buffer[size] = 0;  // the first `size` characters, as the item is wide
        stored = ItemSetText(ctx, item, buffer) != nullptr;
      }
    } else {
      DWORD n = ReadValue(ctx, item, file, text, offset, u"", buffer, size);
      if (n > 0 && buffer[0]) stored = ItemSetText(ctx, item, buffer) != nullptr;
    }
  }
  SysFreeBlock(buffer);
  SysFreeBlock(def);
  return stored;
}

// The item's value as one line of text; CR and LF inside a text become
// blanks, so one item is always one line and a value never sets another key.
// The text goes into `local` (`localUnits` units) when it fits, else into a
// block of its own.
// Returns `local` or the block (SysFreeBlock), NULL when memory runs out.
WCHAR* ValueText(DrvContext* ctx, const ContextItem* item, WCHAR* local, size_t localUnits) {
  const unsigned type = ItemType(item);
  if (ItemIsTextType(type)) {
    size_t units = static_cast<size_t>(ItemSize(item)) + 1;
    WCHAR* text = local;
    if (units <= localUnits) std::memset(local, 0, units * sizeof(WCHAR));
    else text = static_cast<WCHAR*>(SysAllocZero(units * sizeof(WCHAR)));
    if (!text) return nullptr;
    ItemGetTextN(ctx, item, text, units);
    for (WCHAR* p = text; *p; ++p)
      if (*p == u'\r' || *p == u'\n') *p = u' ';
    return text;
  }
  static_assert(kNumberUnits <= kLocalTextUnits);
  WCHAR* text = local;
  std::memset(text, 0, kNumberUnits * sizeof(WCHAR));
  const uint64_t raw = ItemReadValue(ctx, item);
  // Unsigned types print their low 32 bits as they are, the others as a
  // signed 32-bit number; a bit prints 0 or 1.
  const bool isUnsigned = type == 4 || type == 5 || type == 6;
  const int64_t value = ItemIsBitType(type) ? (raw ? 1 : 0)
                        : isUnsigned        ? static_cast<int64_t>(static_cast<uint32_t>(raw))
                                            : static_cast<int64_t>(static_cast<int32_t>(raw));
  zplat::wstr::decimal(value, text);
  return text;
}

}  // namespace

int ProfLoadItem(DrvContext* ctx, ContextItem* item, const WCHAR* file, const char* text, DWORD* offset) {
  if (!sfile_text::IsAbsolute(file) || !HasKey(item)) return 1;
  if (!ctx) return 0;
  DWORD start = 0;
  if (text && !offset) offset = &start;
  if (ItemIsTextType(ItemType(item))) return LoadText(ctx, item, file, text, offset);
  WCHAR value[kNumberUnits] = {};
  DWORD n = ReadValue(ctx, item, file, text, offset, u"", value, kNumberUnits);
  if (n == 0 || !value[0]) return 0;
  ItemWriteValue(ctx, item, NumberFromText(item, value));
  return 1;
}

int SfileAppendKeyBounded(DWORD* offset, const WCHAR* key, const WCHAR* value, char* buffer, DWORD capacity) {
  if (!offset || !key || !value || !buffer) return 0;
  if (!key[0]) return 1;
  const UINT codePage = ProfAnsiCodePage();
  int keyBytes = WideCharToMultiByte(codePage, 0, key, -1, nullptr, 0, nullptr, nullptr);
  int valueBytes = value[0] ? WideCharToMultiByte(codePage, 0, value, -1, nullptr, 0, nullptr, nullptr) : 1;
  if (keyBytes <= 0 || valueBytes <= 0) return 0;
  // key, '=', value, CR LF: the terminators the sizes count stand for '='
  // and one of the line-end bytes.
  const uint64_t line = uint64_t(keyBytes) + uint64_t(valueBytes) + 1;
  if (*offset > capacity || line > capacity - *offset) return -1;
  return ProfMemAppendKey(offset, key, value, buffer);
}

int ProfSaveItemBounded(HANDLE printer, DrvContext* ctx, ContextItem* item, const WCHAR* file, char* buffer,
                        DWORD* offset, DWORD capacity, int* overflow) {
  (void)printer;
  if (overflow) *overflow = 0;
  if (!sfile_text::IsAbsolute(file) || !HasKey(item)) return 1;
  if (!ctx) return 0;
  WCHAR local[kLocalTextUnits];
  WCHAR* value = ValueText(ctx, item, local, kLocalTextUnits);
  if (!value) return 0;
  int result = 0;
  if (buffer) {
    result = offset ? SfileAppendKeyBounded(offset, item->key, value, buffer, capacity) : 0;
    if (result < 0) {
      if (overflow) *overflow = 1;
      result = 0;
    }
  } else {
    result = ProfWriteString(SectionOf(ctx, item), item->key, value, file) ? 1 : 0;
  }
  if (value != local) SysFreeBlock(value);
  return result;
}

int ProfSaveItem(HANDLE printer, DrvContext* ctx, ContextItem* item, const WCHAR* file, char* buffer,
                 DWORD* offset) {
  return ProfSaveItemBounded(printer, ctx, item, file, buffer, offset, kSfileSectionBytes, nullptr);
}
