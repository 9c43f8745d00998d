// Profile primitives: every section name passes through a bracket-free copy
// (a bracket in a printer name would otherwise open or close a section
// header in the file), and every write is flushed before it returns, since
// other processes read the same per-printer ini.
#include "storage/profile.h"

#include "settings/context.h"
#include "storage/store_views.h"

namespace {

// Copies `section` into a fresh 261-unit block with brackets as commas.
// NULL when the name is missing, longer than 260 units, or the block cannot
// be allocated; the caller frees the block with SysFreeBlock.
WCHAR* CopySection(const WCHAR* section) {
  if (!section) return nullptr;
  size_t n = 0;
  while (section[n]) {
    if (++n > kProfSectionUnits) return nullptr;
  }
  auto* copy = static_cast<WCHAR*>(SysAllocZero((kProfSectionUnits + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  for (size_t i = 0; i < n; ++i) copy[i] = section[i] == u'[' || section[i] == u']' ? u',' : section[i];
  return copy;
}

// The default into buffer[size], zero-filled first; returns its length.
DWORD CopyDefault(const WCHAR* def, WCHAR* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  for (DWORD i = 0; i < size; ++i) buffer[i] = 0;
  DWORD n = 0;
  while (def && def[n] && n + 1 < size) {
    buffer[n] = def[n];
    ++n;
  }
  return n;
}

}  // namespace

UINT ProfGetInt(const WCHAR* section, const WCHAR* key, INT def, const WCHAR* file) {
  WCHAR* copy = CopySection(section);
  if (!copy) return static_cast<UINT>(def);
  UINT value = GetPrivateProfileIntW(copy, key, def, file);
  SysFreeBlock(copy);
  return value;
}

DWORD ProfGetString(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* buffer, DWORD size,
                    const WCHAR* file) {
  WCHAR* copy = CopySection(section);
  if (!copy) return CopyDefault(def, buffer, size);
  DWORD n = 0;
  if (StoreViewsReadIni(copy, key, def, buffer, size, file, &n)) {
    SysFreeBlock(copy);
    return n;
  }
  n = GetPrivateProfileStringW(copy, key, def, buffer, size, file);
  SysFreeBlock(copy);
  return n;
}

BOOL ProfWriteString(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
  WCHAR* copy = CopySection(section);
  if (!copy) return FALSE;
  BOOL ok = WritePrivateProfileStringW(copy, key, value, file);
  if (ok) StoreViewsWritten(0, file);
  // The all-NULL call flushes the profile cache so the value is on disk
  // before another process reads the file.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, file);
  SysFreeBlock(copy);
  return ok;
}

BOOL ProfWriteStringKeepTime(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file,
                             int mode) {
  FILETIME kept = {};
  bool haveTime = false;
  HANDLE h = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    haveTime = GetFileTime(h, nullptr, nullptr, &kept) != FALSE;
    CloseHandle(h);
  } else if (mode == 1) {
    return FALSE;
  }
  BOOL ok = FALSE;
  if (mode == 0 || (mode == 1 && haveTime)) ok = ProfWriteString(section, key, value, file);
  if (haveTime) {
    h = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      SetFileTime(h, nullptr, nullptr, &kept);
      CloseHandle(h);
    }
  }
  return ok;
}

WCHAR* ProfSanitizeSection(WCHAR* name) {
  if (!name) return nullptr;
  for (WCHAR* p = name; *p; ++p)
    if (*p == u'[' || *p == u']') *p = u',';
  return name;
}
