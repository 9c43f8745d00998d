// The printer-data values of the font tables: bounded reads, binary writes,
// and the numbered values of the substitution families.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "storage/font_tables.h"
#include "storage/store_views.h"
#include "storage/font_tables_io.h"

namespace {

// Value names of one substitution family.
struct SubstFamily {
  const WCHAR* faceFormat;
  const WCHAR* deviceFormat;
  const WCHAR* countName;
};
const SubstFamily kNormalFamily = {u"TTFontTable%d", u"DevFontTable%d", u"FontTableNum"};
const SubstFamily kDefaultFamily = {u"TTFontDefTable%d", u"DevFontDefTable%d", u"DefFontTableNum"};

const SubstFamily& familyOf(DWORD flags) { return (flags & kFtblDefaultFamily) ? kDefaultFamily : kNormalFamily; }

constexpr const WCHAR* kLastCountName = u"LastFontTableNum";

// "Xxx%d" with a number up to 65535 fits easily.
struct NumberedName {
  WCHAR text[40];
  NumberedName(const WCHAR* format, int32_t n) { swprintf(text, std::size(text), format, n); }
};

// Whether a value exists (an empty one too: it is deleted like the rest).
bool present(HANDLE printer, const WCHAR* name) {
  DWORD type = 0;
  DWORD needed = 0;
  return GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed) != ERROR_FILE_NOT_FOUND;
}

bool deleted(DWORD rc) { return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND; }

}  // namespace

DWORD FtblReadValue(HANDLE printer, const WCHAR* name, void* buffer, DWORD size, DWORD* got) {
  if (got) *got = 0;
  if (!buffer) return ERROR_INVALID_PARAMETER;
  std::memset(buffer, 0, size);
  DWORD type = 0;
  DWORD needed = 0;
  DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, static_cast<LPBYTE>(buffer), size, &needed);
  // An empty value is no value; a reported size beyond the buffer is a
  // value we did not read whole.
  if (rc == ERROR_SUCCESS && needed == 0) rc = ERROR_FILE_NOT_FOUND;
  if (rc == ERROR_SUCCESS && needed > size) rc = ERROR_MORE_DATA;
  if (rc != ERROR_SUCCESS) {
    std::memset(buffer, 0, size);
    return rc;
  }
  if (got) *got = needed;
  return ERROR_SUCCESS;
}

DWORD FtblReadCount(HANDLE printer, const WCHAR* name, DWORD* count) {
  BYTE bytes[2];
  DWORD rc = FtblReadValue(printer, name, bytes, sizeof bytes, nullptr);
  if (count) *count = rc == ERROR_SUCCESS ? DWORD(bytes[0] | bytes[1] << 8) : 0;
  return rc;
}

DWORD FtblWriteValue(HANDLE printer, const WCHAR* name, const void* data, DWORD bytes) {
  DWORD rc = SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_BINARY,
                             static_cast<LPBYTE>(const_cast<void*>(data)), bytes);
  if (rc == ERROR_SUCCESS) StoreViewsWritten(1, nullptr);
  return rc;
}

DWORD FtblWriteCount(HANDLE printer, const WCHAR* name, DWORD count) {
  BYTE bytes[2] = {static_cast<BYTE>(count), static_cast<BYTE>(count >> 8)};
  return FtblWriteValue(printer, name, bytes, sizeof bytes);
}

void FtblSplitEntries(const FontSubstEntry* entries, BYTE* faces, BYTE* devices, int32_t count) {
  if (!entries || !faces || !devices) return;
  for (int32_t i = 0; i < count; ++i) {
    std::memcpy(faces + size_t(i) * kSubstNameBytes, entries[i].trueTypeFace, kSubstNameBytes);
    std::memcpy(devices + size_t(i) * kSubstNameBytes, entries[i].deviceFont, kSubstNameBytes);
  }
}

void FtblJoinEntries(FontSubstEntry* entries, const BYTE* faces, const BYTE* devices, int32_t count) {
  if (!entries || !faces || !devices) return;
  for (int32_t i = 0; i < count; ++i) {
    std::memcpy(entries[i].trueTypeFace, faces + size_t(i) * kSubstNameBytes, kSubstNameBytes);
    std::memcpy(entries[i].deviceFont, devices + size_t(i) * kSubstNameBytes, kSubstNameBytes);
  }
}

DWORD FtblReadSubstValues(HANDLE printer, FontSubstEntry* entries, int32_t count, DWORD flags) {
  if (!entries) return ERROR_NOT_ENOUGH_MEMORY;
  if (count <= 0) return ERROR_SUCCESS;
  std::memset(entries, 0, sizeof(FontSubstEntry) * size_t(count));
  const SubstFamily& family = familyOf(flags);
  for (int32_t i = 0; i < count; ++i) {
    FontSubstEntry& e = entries[i];
    DWORD face = FtblReadValue(printer, NumberedName(family.faceFormat, i + 1).text, e.trueTypeFace,
                               kSubstNameBytes, nullptr);
    DWORD device = FtblReadValue(printer, NumberedName(family.deviceFormat, i + 1).text, e.deviceFont,
                                 kSubstNameBytes, nullptr);
    if (face != ERROR_SUCCESS || device != ERROR_SUCCESS) {
      std::memset(&e, 0, sizeof e);
      // The table loads whole or not at all, so the first failure decides;
      // reading on would only cost time on a hostile count.
      return device != ERROR_SUCCESS ? device : face;
    }
  }
  return ERROR_SUCCESS;
}

int FtblDeleteStaleSubstValues(HANDLE printer, int32_t keep) {
  DWORD last = 0;
  DWORD stored = 0;
  FtblReadCount(printer, kLastCountName, &last);
  FtblReadCount(printer, kNormalFamily.countName, &stored);
  const int32_t top = static_cast<int32_t>(std::max(last, stored));
  if (keep < 0) keep = 0;
  // This writer keeps the numbered values contiguous, so the stale ones end
  // at the first gap; a few missing numbers are still looked past (an older
  // writer deleted upwards). A hostile "LastFontTableNum" of 65535 thus costs
  // a few probes, not 131,070 deletes.
  constexpr int32_t kGapTolerance = 16;
  int32_t high = keep;
  for (int32_t i = keep + 1, misses = 0; i <= top && misses < kGapTolerance; ++i) {
    if (present(printer, NumberedName(kNormalFamily.faceFormat, i).text) ||
        present(printer, NumberedName(kNormalFamily.deviceFormat, i).text)) {
      high = i;
      misses = 0;
    } else {
      ++misses;
    }
  }
  // From the top down, so an interrupted run leaves the values below
  // contiguous and each still covered by "LastFontTableNum".
  // Deletes that fail half-way have still changed the values.
  StoreViewsWritten(1, nullptr);
  for (int32_t i = high; i > keep; --i) {
    if (!deleted(DeletePrinterDataW(printer, const_cast<LPWSTR>(NumberedName(kNormalFamily.faceFormat, i).text))))
      return 0;
    if (!deleted(DeletePrinterDataW(printer, const_cast<LPWSTR>(NumberedName(kNormalFamily.deviceFormat, i).text))))
      return 0;
  }
  return 1;
}

namespace {

// The substitution writer of both builds; `dropStale` tells whether values
// past the new count are deleted (shared) or left outside it (zeltexc).
int writeSubstGroup(HANDLE printer, const FontSubstEntry* entries, int32_t count, DWORD flags, bool dropStale) {
  if (count < 0 || (count > 0 && !entries)) return 0;
  const SubstFamily& family = familyOf(flags);
  const bool normal = !(flags & kFtblDefaultFamily);
  if (normal) {
    // "LastFontTableNum" covers every value before one past it is written,
    // also values an older writer left past its own mark.
    DWORD last = 0;
    DWORD stored = 0;
    FtblReadCount(printer, kLastCountName, &last);
    FtblReadCount(printer, family.countName, &stored);
    DWORD cover = std::max(DWORD(count), stored);
    if (cover > last && FtblWriteCount(printer, kLastCountName, cover) != ERROR_SUCCESS) return 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (FtblWriteValue(printer, NumberedName(family.faceFormat, i + 1).text, entries[i].trueTypeFace,
                       kSubstNameBytes) != ERROR_SUCCESS)
      return 0;
    if (FtblWriteValue(printer, NumberedName(family.deviceFormat, i + 1).text, entries[i].deviceFont,
                       kSubstNameBytes) != ERROR_SUCCESS)
      return 0;
  }
  // The count goes last: it never names a value not yet written.
  if (FtblWriteCount(printer, family.countName, DWORD(count)) != ERROR_SUCCESS) return 0;
  // The default family keeps its stale values: reads stop at its count.
  if (!normal) return 1;
  // Kept stale values stay covered: "LastFontTableNum" is lowered only
  // once nothing lies above the new count.
  if (!dropStale) return 1;
  if (!FtblDeleteStaleSubstValues(printer, count)) return 0;
  return FtblWriteCount(printer, kLastCountName, DWORD(count)) == ERROR_SUCCESS ? 1 : 0;
}

}  // namespace

int FtblWriteSubstValues(HANDLE printer, const FontSubstEntry* entries, int32_t count, DWORD flags) {
  return writeSubstGroup(printer, entries, count, flags, true);
}

int ExcWriteFontTables(HANDLE printer, const FontSubstEntry* entries, int32_t count, DWORD flags) {
  // This build refuses a call without rows, even for an empty table.
  if (!entries) return 0;
  return writeSubstGroup(printer, entries, count, flags, false);
}
