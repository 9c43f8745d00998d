/*
 * Implements the Win32 resource lookup calls over a module's parsed resource image. The Find calls
 * return a pointer to an Entry, cast to HRSRC; LoadResource turns that entry's offset into a
 * pointer to the bytes, which LockResource passes through unchanged. LoadStringW does its own
 * lookup and copies the text out. Failed lookups are reported through SetLastError.
 */
#include "zplat/resources.h"

#include <cstring>

#include "modules.h"
#include "zplat/winbase.h"

namespace {

using zplat::modules::ResourceImage;
using zplat::zres::Entry;

char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Only the requested name is upper-cased, and only for a to z, so a stored name matches only if
// its ASCII letters are already upper case.
bool matches(const Entry& e, LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return !(e.flags & zplat::zres::kNamed) && e.id == reinterpret_cast<ULONG_PTR>(name);
  if (!(e.flags & zplat::zres::kNamed)) return false;
  size_t i = 0;
  for (; name[i]; ++i)
    if (i >= e.name.size() || upper(name[i]) != e.name[i]) return false;
  // Rejects a request that is merely a prefix of the stored name.
  return i == e.name.size();
}

// A negative language means no preference: language 0 wins, then the first match in entry order.
// Otherwise the language must match exactly.
const Entry* find(const ResourceImage& img, LPCWSTR type, LPCWSTR name, int language) {
  if (!IS_INTRESOURCE(type)) return nullptr;  // resource types are numeric in our libraries
  if (IS_INTRESOURCE(name) && !img.byId.empty()) {
    // Type goes in the high 32 bits and id in the low, so type 6, id 3 gives 0x600000003. With an
    // explicit language the map only rules out misses, and the scan below decides.
    auto it = img.byId.find(uint64_t(reinterpret_cast<ULONG_PTR>(type)) << 32 | reinterpret_cast<ULONG_PTR>(name));
    if (it == img.byId.end()) return nullptr;
    if (language < 0) {
      const int32_t i = it->second.first >= 0 ? it->second.first : it->second.second;
      return &img.entries[static_cast<size_t>(i)];
    }
  }
  const Entry* first = nullptr;
  for (const Entry& e : img.entries) {
    if (e.type != reinterpret_cast<ULONG_PTR>(type) || !matches(e, name)) continue;
    if (language >= 0 ? e.language == language : e.language == 0) return &e;
    if (!first) first = &e;
  }
  return language >= 0 ? nullptr : first;
}

// Keeps a module's resource image alive while its pointers are in use:
// HRSRC and HGLOBAL point into it, and the module holds it until unloaded.
HRSRC findIn(HMODULE module, LPCWSTR type, LPCWSTR name, int language) {
  auto img = zplat::modules::resourcesOf(module);
  const Entry* e = img ? find(*img, type, name, language) : nullptr;
  if (!e) {
    SetLastError(img ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<Entry*>(e));
}

}  // namespace

HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  return findIn(hModule, lpType, lpName, -1);
}

// Type comes before name here, the reverse of FindResourceW.
HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
  return findIn(hModule, lpType, lpName, wLanguage);
}

HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
  auto img = zplat::modules::resourcesOf(hModule);
  if (!img || !hResInfo) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // The entry must come from this same module, since its offset is applied to this image's data.
  const auto* e = reinterpret_cast<const Entry*>(hResInfo);
  return const_cast<char*>(img->data() + e->offset);
}

LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  if (!hResInfo || !zplat::modules::resourcesOf(hModule)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return reinterpret_cast<const Entry*>(hResInfo)->size;
}

BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  lpBuffer[0] = 0;
  auto img = zplat::modules::resourcesOf(hInstance);
  // Strings are stored in blocks of 16 numbered from 1: uID 37 is in block 3, at index 5.
  const Entry* e = img ? find(*img, RT_STRING, MAKEINTRESOURCEW((uID >> 4) + 1), -1) : nullptr;
  if (e) {
    // Walk the block's 16 length-prefixed strings; the entry was checked to
    // lie inside the file, and every step stays inside the entry.
    auto* p = reinterpret_cast<const uint8_t*>(img->data() + e->offset);
    size_t left = e->size;
    for (UINT i = 0; i < 16 && left >= 2; ++i) {
      size_t len = zplat::zres::get16(p);
      if (2 + len * 2 > left) break;
      if (i == (uID & 15)) {
        // A zero length marks an unused slot, so it is reported as not found.
        if (len == 0) break;
        // Leaves room for the terminator: a buffer of 4 takes at most 3 characters, and longer
        // text is cut.
        size_t n = len < static_cast<size_t>(cchBufferMax - 1) ? len : static_cast<size_t>(cchBufferMax - 1);
        std::memcpy(lpBuffer, p + 2, n * 2);
        lpBuffer[n] = 0;
        return static_cast<int>(n);
      }
      p += 2 + len * 2;
      left -= 2 + len * 2;
    }
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return 0;
}
