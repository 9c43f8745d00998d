// Load-pass views of printer data and of one per-printer ini section: one
// enumeration and one section read, then hashed lookups.
#include "storage/store_views.h"

#include <cstring>
#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "settings/sys_env.h"
#include "storage/profile.h"

struct StoreViews;

namespace {

constexpr size_t kPathUnits = 260;
constexpr WCHAR kDataKey[] = u"PrinterDriverData";
// A section text larger than this is left to the per-key reads.
constexpr DWORD kMaxSectionUnits = 1u << 20;

// One name and its value inside a view's block.
struct Entry {
  const WCHAR* name;
  DWORD nameUnits;
  DWORD type;
  const BYTE* data;  // printer data: bytes; ini: the value's text
  DWORD dataSize;    // bytes, or the value's units
};

// Name comparison of each store: printer data (ASCII names only reach the
// view) and the profile files (ASCII and Latin-1 letters, as the platform
// compares section and key names).
WCHAR foldIni(WCHAR c) {
  if (c >= u'a' && c <= u'z') return static_cast<WCHAR>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<WCHAR>(c - 32);
  if (c == 0xFF) return 0x178;
  return c;
}
WCHAR foldAscii(WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - 32) : c; }

// An open-addressing table of entry indices (index + 1; 0 empty).
struct Table {
  Entry* entries = nullptr;
  DWORD count = 0;
  DWORD* slots = nullptr;
  DWORD mask = 0;
  WCHAR (*fold)(WCHAR) = foldAscii;

  uint32_t hash(const WCHAR* name, size_t units) const {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < units; ++i) h = (h ^ fold(name[i])) * 16777619u;
    return h;
  }
  bool same(const Entry& e, const WCHAR* name, size_t units) const {
    if (e.nameUnits != units) return false;
    for (size_t i = 0; i < units; ++i)
      if (fold(e.name[i]) != fold(name[i])) return false;
    return true;
  }
  const Entry* find(const WCHAR* name, size_t units) const {
    for (uint32_t i = hash(name, units) & mask;; i = (i + 1) & mask) {
      if (!slots[i]) return nullptr;
      if (same(entries[slots[i] - 1], name, units)) return &entries[slots[i] - 1];
    }
  }
  // Indexes the first `count` entries; a later entry of an equal name is
  // not indexed (the stores answer with the first).
  bool build(WCHAR (*f)(WCHAR)) {
    fold = f;
    DWORD size = 16;
    while (size < 2 * count + 2) size <<= 1;
    if (!(slots = static_cast<DWORD*>(SysAllocZero(size * sizeof(DWORD))))) return false;
    mask = size - 1;
    for (DWORD k = 0; k < count; ++k) {
      const Entry& e = entries[k];
      uint32_t i = hash(e.name, e.nameUnits) & mask;
      bool duplicate = false;
      for (; slots[i]; i = (i + 1) & mask)
        if (same(entries[slots[i] - 1], e.name, e.nameUnits)) {
          duplicate = true;
          break;
        }
      if (!duplicate) slots[i] = k + 1;
    }
    return true;
  }
  void release() {
    SysFreeBlock(entries);
    SysFreeBlock(slots);
    *this = Table{};
  }
};

size_t unitsOf(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

struct StoreViews {
  HANDLE printer = nullptr;
  bool hasData = false;
  BYTE* dataBlock = nullptr;
  Table data;
  bool hasIni = false;
  bool iniKept = false;  // `ini` is the thread's kept section: not freed here
  WCHAR file[kPathUnits] = {};
  WCHAR section[kProfSectionUnits + 1] = {};
  WCHAR* iniText = nullptr;
  Table ini;
};

namespace {

thread_local StoreViews* t_views = nullptr;
std::atomic<int> g_enabled{1};

void releaseData(StoreViews* v) {
  v->hasData = false;
  v->data.release();
  SysFreeBlock(v->dataBlock);
  v->dataBlock = nullptr;
}
void releaseIni(StoreViews* v) {
  v->hasIni = false;
  if (v->iniKept) v->ini = Table{};
  else v->ini.release();
  v->iniKept = false;
  SysFreeBlock(v->iniText);
  v->iniText = nullptr;
}

// The last ini section this thread's views read, with the file's content
// number (zplat_ProfileContentId) while it held those bytes: a later pass
// that finds the same number takes the lines and their index as they are
// instead of reading and indexing the section again. The number is taken
// from the file's status at each open, so a change by this or any other
// process is seen by the next pass (while this thread holds writes to the
// file there is no number, and the section is read).
struct KeptIni {
  std::u16string file, section;
  ULONGLONG content = 0;
  std::vector<WCHAR> text;
  std::vector<Entry> entries;  // into `text`
  std::vector<DWORD> slots;
  DWORD mask = 0;
  WCHAR (*fold)(WCHAR) = foldIni;
};
thread_local KeptIni t_keptIni;

// The kept section of the view's file and section at `content`, lent to the
// view; false when the thread keeps another.
bool lendKeptIni(StoreViews* v, ULONGLONG content) {
  const KeptIni& k = t_keptIni;
  if (!content || k.content != content || k.file != v->file || k.section != v->section) return false;
  v->ini = Table{};
  v->ini.entries = const_cast<Entry*>(k.entries.data());
  v->ini.count = static_cast<DWORD>(k.entries.size());
  v->ini.slots = const_cast<DWORD*>(k.slots.data());
  v->ini.mask = k.mask;
  v->ini.fold = k.fold;
  v->iniKept = true;
  return true;
}

// Keeps a copy of the section the view just read at `content`.
void keepIni(const StoreViews* v, DWORD got, ULONGLONG content) {
  KeptIni k;
  k.file = v->file;
  k.section = v->section;
  k.content = content;
  k.text.assign(v->iniText, v->iniText + got + 2);
  k.entries.assign(v->ini.entries, v->ini.entries + v->ini.count);
  for (Entry& e : k.entries) {
    e.name = k.text.data() + (e.name - v->iniText);
    e.data = reinterpret_cast<const BYTE*>(k.text.data() +
                                           (reinterpret_cast<const WCHAR*>(e.data) - v->iniText));
  }
  k.slots.assign(v->ini.slots, v->ini.slots + v->ini.mask + 1);
  k.mask = v->ini.mask;
  k.fold = v->ini.fold;
  t_keptIni = std::move(k);
}

// Every value of the printer's data key, once; false leaves no view.
bool readData(StoreViews* v, HANDLE printer) {
  DWORD size = 0, count = 0;
  DWORD rc = EnumPrinterDataExW(printer, kDataKey, nullptr, 0, &size, &count);
  // A writer may add values between the two calls: the size is asked again.
  for (int attempt = 0; attempt < 4 && rc == ERROR_MORE_DATA; ++attempt) {
    SysFreeBlock(v->dataBlock);
    if (!(v->dataBlock = static_cast<BYTE*>(SysAllocZero(size ? size : 1)))) return false;
    rc = EnumPrinterDataExW(printer, kDataKey, v->dataBlock, size, &size, &count);
  }
  if (rc != ERROR_SUCCESS) return false;
  if (!(v->data.entries = static_cast<Entry*>(SysAllocZero((count ? count : 1) * sizeof(Entry))))) return false;
  const auto* values = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(v->dataBlock);
  for (DWORD k = 0; k < count; ++k) {
    const WCHAR* name = values[k].pValueName;
    size_t units = values[k].cbValueName / sizeof(WCHAR);
    if (units) --units;  // the NUL
    // A name outside ASCII would need the spooler's own case rules.
    for (size_t i = 0; i < units; ++i)
      if (name[i] >= 0x80) return false;
    v->data.entries[k] = Entry{name, static_cast<DWORD>(units), values[k].dwType, values[k].pData, values[k].cbData};
  }
  v->data.count = count;
  return v->data.build(foldAscii);
}

// The section's "key=value" lines, once; false leaves no view.
bool readIni(StoreViews* v, const WCHAR* ini, const WCHAR* section) {
  if (!ini || !section || !(ini[0] && ini[1] == u':')) return false;
  size_t n = unitsOf(ini);
  size_t s = unitsOf(section);
  if (n >= kPathUnits || s > kProfSectionUnits) return false;
  std::memcpy(v->file, ini, (n + 1) * sizeof(WCHAR));
  for (size_t i = 0; i <= s; ++i) v->section[i] = section[i] == u'[' || section[i] == u']' ? u',' : section[i];
  const ULONGLONG content = zplat_ProfileContentId(v->file);
  if (lendKeptIni(v, content)) return true;
  DWORD units = 8192, got = 0;
  for (;;) {
    SysFreeBlock(v->iniText);
    // Left unfilled: the section read writes the list and its ends, and
    // only the list is looked at (a large block cleared at every load
    // costs more than the read of a short section).
    if (!(v->iniText = static_cast<WCHAR*>(SysAllocUnfilled(units * sizeof(WCHAR))))) return false;
    got = GetPrivateProfileSectionW(v->section, v->iniText, units, v->file);
    // A cut list comes back with units - 2 characters.
    if (got + 2 < units) {
      v->iniText[got] = v->iniText[got + 1] = 0;
      break;
    }
    if (units >= kMaxSectionUnits) return false;
    units *= 2;
  }
  DWORD lines = 0;
  for (DWORD i = 0; i < got; ++i)
    if (v->iniText[i] == 0) ++lines;
  if (!(v->ini.entries = static_cast<Entry*>(SysAllocZero((lines ? lines : 1) * sizeof(Entry))))) return false;
  DWORD k = 0;
  for (WCHAR* p = v->iniText; p < v->iniText + got && *p; p += unitsOf(p) + 1) {
    WCHAR* eq = p;
    while (*eq && *eq != u'=') ++eq;
    if (!*eq) continue;  // every listed line has one; a name never holds '='
    const WCHAR* value = eq + 1;
    v->ini.entries[k++] = Entry{p, static_cast<DWORD>(eq - p), 0, reinterpret_cast<const BYTE*>(value),
                                static_cast<DWORD>(unitsOf(value))};
  }
  v->ini.count = k;
  if (!v->ini.build(foldIni)) return false;
  // Kept only when the file held the same bytes all through the read.
  if (content && zplat_ProfileContentId(v->file) == content) keepIni(v, got, content);
  return true;
}

bool sameSection(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    if (foldIni(*a) != foldIni(*b)) return false;
    if (!*a) return true;
  }
}

// Copies `units` characters, cut to size - 1, terminated; the count copied.
DWORD putText(const WCHAR* text, size_t units, WCHAR* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  if (units > size - 1) units = size - 1;
  if (units) std::memcpy(buffer, text, units * sizeof(WCHAR));
  buffer[units] = 0;
  return static_cast<DWORD>(units);
}

}  // namespace

void StoreViewsSetEnabled(int on) { g_enabled.store(on ? 1 : 0); }

StoreViews* StoreViewsOpen(HANDLE printer, const WCHAR* ini, const WCHAR* section) {
  if (t_views || !g_enabled.load()) return nullptr;
  auto* v = static_cast<StoreViews*>(SysAllocUnfilled(sizeof(StoreViews)));
  if (!v) return nullptr;
  new (v) StoreViews();  // clears every field
  v->printer = printer;
  v->hasData = printer && readData(v, printer);
  if (!v->hasData) releaseData(v);
  v->hasIni = readIni(v, ini, section);
  if (!v->hasIni) releaseIni(v);
  t_views = v;
  return v;
}

void StoreViewsClose(StoreViews* v) {
  if (!v) return;
  if (t_views == v) t_views = nullptr;
  releaseData(v);
  releaseIni(v);
  SysFreeBlock(v);
}

void StoreViewsWritten(int printerData, const WCHAR* iniFile) {
  // The thread's kept section stays: a write that changed the file's bytes
  // gave it another content number, and one that did not (an unchanged
  // commit's replacement) left the kept lines true.
  if (!t_views) return;
  if (printerData) releaseData(t_views);
  if (iniFile && t_views->hasIni) {
    // The same file under another spelling of its letters is the same file.
    const WCHAR* a = iniFile;
    const WCHAR* b = t_views->file;
    while (*a && foldIni(*a) == foldIni(*b)) ++a, ++b;
    if (foldIni(*a) == foldIni(*b)) releaseIni(t_views);
  }
}

int StoreViewsReadPrinterData(HANDLE printer, const WCHAR* name, BYTE* buffer, DWORD size, DWORD* needed,
                              DWORD* rc) {
  StoreViews* v = t_views;
  if (!v || !v->hasData || printer != v->printer || !name) return 0;
  size_t units = unitsOf(name);
  for (size_t i = 0; i < units; ++i)
    if (name[i] >= 0x80) return 0;
  const Entry* e = v->data.find(name, units);
  if (!e) {
    *rc = ERROR_FILE_NOT_FOUND;
    return 1;
  }
  *needed = e->dataSize;
  if (!buffer || size < e->dataSize) {
    *rc = ERROR_MORE_DATA;
    return 1;
  }
  if (e->dataSize) std::memcpy(buffer, e->data, e->dataSize);
  *rc = ERROR_SUCCESS;
  return 1;
}

namespace {

// A value as the profile read gives it: one pair of enclosing quotes, the
// same mark at both ends, goes.
void Unquote(const WCHAR*& text, size_t& units) {
  if (units >= 2 && (text[0] == u'"' || text[0] == u'\'') && text[units - 1] == text[0]) {
    ++text;
    units -= 2;
  }
}

}  // namespace

int StoreViewsReadIni(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* buffer, DWORD size,
                      const WCHAR* file, DWORD* count) {
  StoreViews* v = t_views;
  if (!v || !v->hasIni || !section || !key || !file) return 0;
  size_t n = unitsOf(file);
  if (n >= kPathUnits || std::memcmp(file, v->file, (n + 1) * sizeof(WCHAR)) != 0) return 0;
  if (!sameSection(section, v->section)) return 0;
  if (const Entry* e = v->ini.find(key, unitsOf(key))) {
    const auto* text = reinterpret_cast<const WCHAR*>(e->data);
    size_t units = e->dataSize;
    Unquote(text, units);
    *count = putText(text, units, buffer, size);
    return 1;
  }
  size_t units = def ? unitsOf(def) : 0;
  while (units && (def[units - 1] == u' ' || def[units - 1] == u'\t')) --units;
  *count = putText(def ? def : u"", units, buffer, size);
  return 1;
}

int StoreViewsWalkIni(const WCHAR* section, const WCHAR* file,
                      void (*visit)(void*, const WCHAR*, size_t, const WCHAR*, size_t), void* arg) {
  StoreViews* v = t_views;
  if (!v || !v->hasIni || !section || !file || !visit) return 0;
  size_t n = unitsOf(file);
  if (n >= kPathUnits || std::memcmp(file, v->file, (n + 1) * sizeof(WCHAR)) != 0) return 0;
  if (!sameSection(section, v->section)) return 0;
  for (DWORD k = 0; k < v->ini.count; ++k) {
    const Entry& e = v->ini.entries[k];
    const auto* text = reinterpret_cast<const WCHAR*>(e.data);
    size_t units = e.dataSize;
    Unquote(text, units);
    visit(arg, e.name, e.nameUnits, text, units);
  }
  return 1;
}
