// Plug-in discovery over the registry and the driver folder's plug-in ini.
#include "device/plugin_discovery.h"

#include <algorithm>
#include <cstring>

#include "settings/context.h"
#include "zplat/change_stamp.h"

namespace {

constexpr DWORD kTextBuffer = kPlugMaxText + 2;  // a value one past the limit shows as too long
constexpr DWORD kFirstKeyList = 4096;
constexpr DWORD kMaxKeyList = 64u << 20;         // a section's key names past this are not read

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalFolded(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (fold(*a) != fold(*b)) return false;
  return *a == *b;
}

uint64_t hashFolded(const char* s) {
  uint64_t h = 1469598103934665603ull;
  for (; *s; ++s) h = (h ^ static_cast<BYTE>(fold(*s))) * 1099511628211ull;
  return h;
}

char* dupText(const char* text, size_t length) {
  auto* out = static_cast<char*>(SysAllocZero(length + 1));
  if (out) std::memcpy(out, text, length);
  return out;
}

// "a" + "\" + "b" in a block of its own; NULL when it cannot be allocated.
char* joinPath(const char* a, const char* b) {
  const size_t la = std::strlen(a), lb = std::strlen(b);
  auto* out = static_cast<char*>(SysAllocZero(la + lb + 2));
  if (!out) return nullptr;
  std::memcpy(out, a, la);
  out[la] = '\\';
  std::memcpy(out + la + 1, b, lb);
  return out;
}

// An id list under construction; owns its strings.
struct Ids {
  char** ids = nullptr;
  DWORD count = 0;
  DWORD capacity = 0;
  bool failed = false;

  void add(const char* text, size_t length) {
    if (failed) return;
    if (count == capacity) {
      const DWORD grown = capacity ? capacity * 2 : 16;
      auto** more = static_cast<char**>(SysAllocZero(sizeof(char*) * grown));
      if (!more) {
        failed = true;
        return;
      }
      if (ids) std::memcpy(more, ids, sizeof(char*) * count);
      SysFreeBlock(ids);
      ids = more;
      capacity = grown;
    }
    char* copy = dupText(text, length);
    if (!copy) {
      failed = true;
      return;
    }
    ids[count++] = copy;
  }
  ~Ids() {
    for (DWORD i = 0; i < count; ++i) SysFreeBlock(ids[i]);
    SysFreeBlock(ids);
  }
};

// The registry's ids, case-folded, so that an ini id is checked in constant
// time (a list walk per id would make discovery quadratic).
class FoldedSet {
 public:
  ~FoldedSet() { SysFreeBlock(slots_); }
  bool reserve(DWORD n) {
    mask_ = 15;
    while (mask_ < 2ull * n) mask_ = mask_ * 2 + 1;
    slots_ = static_cast<const char**>(SysAllocZero(sizeof(char*) * (mask_ + 1)));
    return slots_ != nullptr;
  }
  // false when an equal id is held already.
  bool insert(const char* id) {
    size_t i = find(id);
    if (slots_[i]) return false;
    slots_[i] = id;
    return true;
  }
  bool contains(const char* id) const { return slots_ && slots_[find(id)] != nullptr; }

 private:
  size_t find(const char* id) const {
    size_t i = static_cast<size_t>(hashFolded(id)) & mask_;
    while (slots_[i] && !equalFolded(slots_[i], id)) i = (i + 1) & mask_;
    return i;
  }
  const char** slots_ = nullptr;
  size_t mask_ = 0;
};

// Step 1: the category key's subkey names (read rights only: a user who may
// not write HKLM still sees its plug-ins).
HKEY openCategoryKey(const char* category) {
  char* path = joinPath(kPlugRegistryRoot, category);
  if (!path) return nullptr;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) key = nullptr;
  SysFreeBlock(path);
  return key;
}

void registryIds(HKEY key, Ids& out) {
  DWORD subkeys = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return;
  for (DWORD i = 0; i < subkeys && !out.failed; ++i) {
    char name[kPlugMaxText + 1] = {};
    DWORD length = kPlugMaxText + 1;
    // A key deleted meanwhile ends the walk early: the rest are gone too.
    LSTATUS status = RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || length == 0 || length > kPlugMaxText) continue;
    out.add(name, std::strlen(name));
  }
}

// A text value of at most 250 characters, read zero-filled and terminated;
// NULL when absent, too long or unreadable. `failed` reports an allocation
// failure.
char* registryText(HKEY key, const char* value, bool& failed) {
  DWORD size = 0;
  if (RegQueryValueExA(key, value, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS || size >= kTextBuffer)
    return nullptr;
  char buffer[kTextBuffer] = {};
  DWORD got = kTextBuffer - 1;
  if (RegQueryValueExA(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &got) != ERROR_SUCCESS)
    return nullptr;
  const size_t length = strnlen(buffer, kTextBuffer);
  if (length > kPlugMaxText) return nullptr;
  char* out = dupText(buffer, length);
  if (!out) failed = true;
  return out;
}

// A DWORD value; 0 unless it holds exactly four bytes.
DWORD registryNumber(HKEY key, const char* value) {
  BYTE bytes[4] = {};
  DWORD size = sizeof bytes;
  if (RegQueryValueExA(key, value, nullptr, nullptr, bytes, &size) != ERROR_SUCCESS || size != 4) return 0;
  return DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
}

// One "PluginID<n>" key of the category section.
struct IniKey {
  int32_t n;
  const char* name;
};

// The n of "PluginID<n>" as %d forms it (no sign, no leading zero), or -1.
int32_t pluginKeyNumber(const char* name) {
  static const char kPrefix[] = "PLUGINID";
  for (int i = 0; i < 8; ++i)
    if (fold(name[i]) != kPrefix[i]) return -1;
  const char* digits = name + 8;
  const size_t length = std::strlen(digits);
  if (length == 0 || length > 10 || (digits[0] == '0' && length > 1)) return -1;
  int64_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return -1;
    n = n * 10 + (digits[i] - '0');
  }
  return n > INT32_MAX ? -1 : static_cast<int32_t>(n);
}

// The section's key names as NUL-separated names; NULL when there are none
// or they cannot be held. `failed` reports an allocation failure.
char* sectionKeys(const char* section, const char* file, bool& failed) {
  for (DWORD size = kFirstKeyList; size <= kMaxKeyList; size *= 2) {
    auto* list = static_cast<char*>(SysAllocZero(size));
    if (!list) {
      failed = true;
      return nullptr;
    }
    const DWORD got = GetPrivateProfileStringA(section, nullptr, "", list, size, file);
    if (got == 0) {
      SysFreeBlock(list);
      return nullptr;
    }
    if (got < size - 2) return list;
    SysFreeBlock(list);
  }
  return nullptr;
}

// A category whose ini section listed nothing (no file, or Count <= 0),
// kept per thread with the ini's change stamp: every merge discovers each
// category again, and on a machine without ini plug-ins the Count read cost
// several times the stamp. Any change in the ini's folder (the file written,
// made or removed) gives another stamp, so the next pass reads it again.
struct EmptySection {
  static constexpr size_t kUnits = 520;
  ULONGLONG stamp = 0;
  char category[kPlugMaxText + 1] = {};
  char file[kUnits] = {};
};

// The stamp of an ini path of plain ASCII (widened as the ini layer widens
// it); 0, "read it", for any other path or outside a read pass.
ULONGLONG iniStamp(const char* file) {
  WCHAR wide[EmptySection::kUnits];
  size_t i = 0;
  for (; file[i]; ++i) {
    if (i + 1 >= EmptySection::kUnits || static_cast<unsigned char>(file[i]) >= 0x80) return 0;
    wide[i] = static_cast<WCHAR>(file[i]);
  }
  wide[i] = 0;
  return zplat_PathChangeStamp(wide, FALSE);
}

thread_local EmptySection t_empty[2];

EmptySection* keptEmpty(const char* category, const char* file) {
  for (EmptySection& e : t_empty)
    if (e.stamp && std::strcmp(e.category, category) == 0 && std::strcmp(e.file, file) == 0) return &e;
  return nullptr;
}

void keepEmpty(const char* category, const char* file, ULONGLONG stamp) {
  if (std::strlen(category) > kPlugMaxText || std::strlen(file) >= EmptySection::kUnits) return;
  EmptySection* e = keptEmpty(category, file);
  if (!e) {
    // The older slot gives way: a sheet asks for two categories.
    t_empty[1] = t_empty[0];
    e = &t_empty[0];
  }
  e->stamp = stamp;
  std::strcpy(e->category, category);
  std::strcpy(e->file, file);
}

// Step 2: the ini's ids in order of n, n < Count. The section is listed
// once and each wanted key read once, so a huge Count costs nothing.
void iniIds(const char* category, const char* file, const FoldedSet& registry, Ids& out) {
  // Taken before the read: a change during it gives the next look another stamp.
  const ULONGLONG stamp = iniStamp(file);
  if (stamp) {
    const EmptySection* kept = keptEmpty(category, file);
    if (kept && kept->stamp == stamp) return;
  }
  const int32_t count = static_cast<int32_t>(GetPrivateProfileIntA(category, "Count", 0, file));
  if (count <= 0) {
    if (stamp) keepEmpty(category, file, stamp);
    return;
  }
  char* keys = sectionKeys(category, file, out.failed);
  if (!keys) return;
  size_t names = 0;
  for (const char* k = keys; *k; k += std::strlen(k) + 1) ++names;
  auto* wanted = static_cast<IniKey*>(SysAllocZero(sizeof(IniKey) * (names + 1)));
  if (!wanted) {
    out.failed = true;
    SysFreeBlock(keys);
    return;
  }
  size_t used = 0;
  for (const char* k = keys; *k; k += std::strlen(k) + 1) {
    const int32_t n = pluginKeyNumber(k);
    if (n >= 0 && n < count) wanted[used++] = IniKey{n, k};
  }
  std::stable_sort(wanted, wanted + used, [](const IniKey& a, const IniKey& b) { return a.n < b.n; });
  for (size_t i = 0; i < used && !out.failed; ++i) {
    if (i > 0 && wanted[i].n == wanted[i - 1].n) continue;  // the engine reads the first key of a name
    char id[kTextBuffer] = {};
    const DWORD length = GetPrivateProfileStringA(category, wanted[i].name, "", id, kTextBuffer, file);
    if (length == 0 || length > kPlugMaxText || registry.contains(id)) continue;
    out.add(id, length);
  }
  SysFreeBlock(wanted);
  SysFreeBlock(keys);
}

void freeRecord(PluginRecord* r) {
  if (!r) return;
  SysFreeBlock(r->id);
  SysFreeBlock(r->name);
  SysFreeBlock(r->installPath);
  SysFreeBlock(r);
}

// Step 3: one record per registry id whose key opens.
bool addRegistryRecord(PluginList* list, HKEY category, const char* id) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(category, id, 0, KEY_READ, &key) != ERROR_SUCCESS) return true;
  auto* r = static_cast<PluginRecord*>(SysAllocZero(sizeof(PluginRecord)));
  bool failed = r == nullptr;
  if (r) {
    r->id = dupText(id, std::strlen(id));
    failed = r->id == nullptr;
    r->name = registryText(key, "Name", failed);
    r->installPath = registryText(key, "InstallPath", failed);
    r->forceRaw = registryNumber(key, "ForceRAW");
    r->perPrinter = registryNumber(key, "PerPrinter");
  }
  RegCloseKey(key);
  if (failed) {
    freeRecord(r);
    return false;
  }
  list->records[list->count++] = r;
  return true;
}

// Step 4: one record per ini id, from its own section.
bool addIniRecord(PluginList* list, const char* id, const char* directory, const char* file) {
  auto* r = static_cast<PluginRecord*>(SysAllocZero(sizeof(PluginRecord)));
  if (!r) return false;
  bool failed = false;
  r->id = dupText(id, std::strlen(id));
  failed |= r->id == nullptr;
  char text[kTextBuffer] = {};
  DWORD length = GetPrivateProfileStringA(id, "Name", "", text, kTextBuffer, file);
  if (length <= kPlugMaxText) {
    r->name = dupText(text, length);
    failed |= r->name == nullptr;
  }
  std::memset(text, 0, sizeof text);
  length = GetPrivateProfileStringA(id, "InstallPath", "", text, kTextBuffer, file);
  // A path that does not fit is missing, never cut.
  if (length <= kPlugMaxText && std::strlen(directory) + 1 + length <= kPlugMaxInstallPath) {
    r->installPath = joinPath(directory, text);
    failed |= r->installPath == nullptr;
  }
  r->forceRaw = GetPrivateProfileIntA(id, "ForceRAW", 0, file);
  r->perPrinter = GetPrivateProfileIntA(id, "PerPrinter", 0, file);
  if (failed) {
    freeRecord(r);
    return false;
  }
  list->records[list->count++] = r;
  return true;
}

}  // namespace

PluginList* PlugDiscover(const char* category, const char* directory) {
  if (!category || !category[0]) return nullptr;
  Ids registry, ini;
  FoldedSet registrySet;
  HKEY categoryKey = openCategoryKey(category);
  if (categoryKey) registryIds(categoryKey, registry);
  bool failed = registry.failed || !registrySet.reserve(registry.count);
  // Keys differ without regard to case, so the set refuses nothing here.
  for (DWORD i = 0; i < registry.count && !failed; ++i) registrySet.insert(registry.ids[i]);

  char* iniFile = directory && !failed ? joinPath(directory, kPlugIniName) : nullptr;
  if (directory && !failed && !iniFile) failed = true;
  if (iniFile) iniIds(category, iniFile, registrySet, ini);
  failed |= ini.failed;

  PluginList* list = nullptr;
  const DWORD total = registry.count + ini.count;
  if (!failed && total > 0) {
    list = static_cast<PluginList*>(SysAllocZero(sizeof(PluginList)));
    if (list) list->records = static_cast<PluginRecord**>(SysAllocZero(sizeof(PluginRecord*) * total));
    bool ok = list && list->records;
    for (DWORD i = 0; ok && i < registry.count; ++i) ok = addRegistryRecord(list, categoryKey, registry.ids[i]);
    for (DWORD i = 0; ok && i < ini.count; ++i) ok = addIniRecord(list, ini.ids[i], directory, iniFile);
    if (!ok || list->count == 0) {
      PlugFreeList(list);
      list = nullptr;
    }
  }
  if (categoryKey) RegCloseKey(categoryKey);
  SysFreeBlock(iniFile);
  return list;
}

int PlugIdEquals(const char* a, const char* b) { return a && b && equalFolded(a, b) ? 1 : 0; }

int PlugFreeList(PluginList* list) {
  if (!list) return 1;
  for (DWORD i = 0; list->records && i < list->count; ++i) freeRecord(list->records[i]);
  SysFreeBlock(list->records);
  SysFreeBlock(list);
  return 1;
}

int PlugFreeIdList(PluginIdList* list) {
  if (!list) return 1;
  for (DWORD i = 0; list->ids && i < list->count; ++i) SysFreeBlock(list->ids[i]);
  SysFreeBlock(list->ids);
  SysFreeBlock(list);
  return 1;
}
