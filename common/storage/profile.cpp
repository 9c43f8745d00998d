// Profile primitives: every section name passes through a bracket-free copy
// (a bracket in a printer name would otherwise open or close a section
// header in the file), and every write is flushed before it returns, since
// other processes read the same per-printer ini.
#include "storage/profile.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "settings/context.h"
#include "storage/store_views.h"

namespace {

// ProfPlainSection into a fresh block. NULL when the name is refused or the
// block cannot be allocated; the caller frees it with SysFreeBlock.
WCHAR* CopySection(const WCHAR* section) {
  if (!section) return nullptr;
  auto* copy = static_cast<WCHAR*>(SysAllocZero((kProfSectionUnits + 1) * sizeof(WCHAR)));
  if (copy && !ProfPlainSection(section, copy)) {
    SysFreeBlock(copy);
    return nullptr;
  }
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

bool ProfPlainSection(const WCHAR* section, WCHAR* out) {
  if (!section) return false;
  size_t n = 0;
  for (; section[n]; ++n)
    if (n == kProfSectionUnits) return false;
  for (size_t i = 0; i < n; ++i) out[i] = section[i] == u'[' || section[i] == u']' ? u',' : section[i];
  out[n] = 0;
  return true;
}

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

namespace {

// The whole of an open file, or false when it cannot be read or is larger
// than any ini the driver keeps.
bool ReadWhole(HANDLE h, BYTE*& bytes, DWORD& size) {
  LARGE_INTEGER length = {};
  if (!GetFileSizeEx(h, &length) || length.QuadPart < 0 || length.QuadPart > kProfMemMaxFileBytes) return false;
  size = static_cast<DWORD>(length.QuadPart);
  bytes = static_cast<BYTE*>(SysAllocZero(size + 1));
  if (!bytes) return false;
  DWORD got = 0;
  if (size && (!ReadFile(h, bytes, size, &got, nullptr) || got != size)) {
    SysFreeBlock(bytes);
    bytes = nullptr;
    return false;
  }
  return true;
}

// Rewrites the ANSI text `bytes` of `file` as UTF-16 with its mark: a
// temporary file beside it, flushed and renamed over it, so a reader sees
// the old text or the new one. The rename happens only while the file still
// has the size and last-write time it was read with; a writer that came in
// between wins, and the next write converts again.
void ConvertToUnicode(const WCHAR* file, const BYTE* bytes, DWORD size, const FILETIME& written) {
  const int units = size ? MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes),
                                               static_cast<int>(size), nullptr, 0)
                         : 0;
  if (size && units <= 0) return;
  auto* wide = static_cast<WCHAR*>(SysAllocZero((static_cast<size_t>(units) + 1) * sizeof(WCHAR)));
  if (!wide) return;
  if (units) MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes), static_cast<int>(size), wide, units);
  size_t n = 0;
  while (file[n]) ++n;
  auto* temp = static_cast<WCHAR*>(SysAllocZero((n + 6) * sizeof(WCHAR)));
  if (!temp) {
    SysFreeBlock(wide);
    return;
  }
  for (size_t i = 0; i < n; ++i) temp[i] = file[i];
  const WCHAR suffix[] = u".u16~";
  for (size_t i = 0; i < 5; ++i) temp[n + i] = suffix[i];
  HANDLE out = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = out != INVALID_HANDLE_VALUE;
  if (ok) {
    static const BYTE kUtf16Mark[2] = {0xFF, 0xFE};
    DWORD done = 0;
    ok = WriteFile(out, kUtf16Mark, 2, &done, nullptr) && done == 2;
    const DWORD bytesOut = static_cast<DWORD>(units) * sizeof(WCHAR);
    ok = ok && (!bytesOut || (WriteFile(out, wide, bytesOut, &done, nullptr) && done == bytesOut));
    ok = FlushFileBuffers(out) && ok;
    CloseHandle(out);
  }
  WIN32_FILE_ATTRIBUTE_DATA now = {};
  ok = ok && GetFileAttributesExW(file, GetFileExInfoStandard, &now) && now.nFileSizeHigh == 0 &&
       now.nFileSizeLow == size && now.ftLastWriteTime.dwLowDateTime == written.dwLowDateTime &&
       now.ftLastWriteTime.dwHighDateTime == written.dwHighDateTime;
  if (!ok || !MoveFileExW(temp, file, MOVEFILE_REPLACE_EXISTING)) DeleteFileW(temp);
  SysFreeBlock(temp);
  SysFreeBlock(wide);
}

// The last section name this thread found to fit its code page: a commit
// writes all its keys under one section, and the answer depends on the
// name and the code page alone.
struct FitMemo {
  UINT codePage = 0;
  WCHAR name[kProfSectionUnits + 1] = {};
};
thread_local FitMemo t_fits;

bool FitsCodePage(const WCHAR* section, UINT codePage) {
  size_t n = 0;
  while (n <= kProfSectionUnits && section[n] && section[n] == t_fits.name[n]) ++n;
  if (t_fits.codePage == codePage && n <= kProfSectionUnits && !section[n] && !t_fits.name[n]) return true;
  BOOL lost = FALSE;
  if (WideCharToMultiByte(codePage, 0, section, -1, nullptr, 0, nullptr, &lost) <= 0 || lost) return false;
  size_t len = 0;
  while (section[len] && len < kProfSectionUnits) ++len;
  if (section[len]) return true;  // too long to keep: asked again next time
  for (size_t i = 0; i <= len; ++i) t_fits.name[i] = section[i];
  t_fits.codePage = codePage;
  return true;
}

}  // namespace

void ProfBeginUnicodeFile(const WCHAR* section, const WCHAR* file) {
  if (!section || !file || !section[0]) return;
  // The code page the conversions of this pass hold (GetACP outside one).
  if (FitsCodePage(section, ProfAnsiCodePage())) return;
  HANDLE h = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  BYTE* bytes = nullptr;
  DWORD size = 0;
  FILETIME written = {};
  const bool read = ReadWhole(h, bytes, size) && GetFileTime(h, nullptr, nullptr, &written);
  if (read && size == 0) {
    static const BYTE kUtf16Mark[2] = {0xFF, 0xFE};
    DWORD done = 0;
    WriteFile(h, kUtf16Mark, sizeof kUtf16Mark, &done, nullptr);
  }
  CloseHandle(h);
  if (read && size > 0 && !(size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE))
    ConvertToUnicode(file, bytes, size, written);
  SysFreeBlock(bytes);
}

BOOL ProfWriteString(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
  ProfKeptNote note;
  if (ProfKeptLines::Unchanged(section, key, value, file, &note)) return TRUE;
  WCHAR* copy = CopySection(section);
  if (!copy) {
    ProfKeptLines::Wrote(note, key, value, FALSE);
    return FALSE;
  }
  ProfBeginUnicodeFile(copy, file);
  BOOL ok = WritePrivateProfileStringW(copy, key, value, file);
  if (ok) StoreViewsWritten(0, file);
  // The all-NULL call flushes the profile cache so the value is on disk
  // before another process reads the file.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, file);
  SysFreeBlock(copy);
  ProfKeptLines::Wrote(note, key, value, ok);
  return ok;
}

namespace {

// One section's key lines as a ProfKeptLines scope left them.
struct KeptSection {
  std::u16string name;  // folded
  // Hash of the folded key -> the folded key and the value last written. A
  // key whose hash another key took is simply not kept (it is written).
  std::unordered_map<uint64_t, std::pair<std::u16string, std::u16string>> keys;
};

// The lines one file was last left with by a ProfKeptLines scope.
struct KeptLines {
  std::u16string file;
  ULONGLONG content = 0;  // zplat_ProfileContentId after the scope's writes
  std::vector<KeptSection> sections;
};

std::atomic<int> g_holdWrites{1};

constexpr size_t kKeptFiles = 8;
std::mutex g_keptLock;
std::vector<std::unique_ptr<KeptLines>> g_kept;  // most recent last
std::atomic<int> g_keptOn{1};

struct KeptScope {
  KeptLines* lines;
  // The text the scope was opened with: its holder keeps it as it is while
  // the scope lives, so a write given the same text is of the scope's file.
  const WCHAR* given = nullptr;
  bool trusted = false;  // the file holds what `lines` says
  bool void_ = false;    // a write the lines cannot describe happened
  size_t last = SIZE_MAX;  // the section of the last write
  std::u16string lastRaw;  // its name as the write gave it
};

// Whether `b` is `a`, unit for unit.
bool SameText(const std::u16string& a, const WCHAR* b) {
  // `a` ends in its own terminator and holds none before it: the walk stops
  // at the first difference or at the end both share, one test a unit.
  const WCHAR* p = a.c_str();
  while (*p == *b) {
    if (!*p) return a.size() == static_cast<size_t>(p - a.c_str());
    ++p;
    ++b;
  }
  return false;
}

// Whether `file` is the scope's file, spelled alike.
bool SameFile(const KeptScope* scope, const WCHAR* file) {
  return file == scope->given || SameText(scope->lines->file, file);
}
thread_local KeptScope* t_keptScope = nullptr;

WCHAR FoldAscii(WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - 32) : c; }

// Printable ASCII without brackets or outer blanks ('=' and a leading ';'
// not in a key): a name the profile functions write and find as itself in
// any file form, so a second write of one value finds the line it left.
bool PlainChar(WCHAR c, bool isKey) {
  return c >= 0x20 && c <= 0x7E && c != u'[' && c != u']' && !(isKey && c == u'=');
}

// The section of the scope that `section` names (added when new), or
// SIZE_MAX when the name is not plain.
size_t FindSection(KeptScope* scope, const WCHAR* section) {
  if (!section) return SIZE_MAX;
  // A pass writes its keys under one section: the name it was last given
  // as is compared first, unit for unit.
  const size_t units = std::char_traits<char16_t>::length(section);
  if (scope->last != SIZE_MAX && units == scope->lastRaw.size() &&
      std::memcmp(section, scope->lastRaw.data(), units * sizeof(WCHAR)) == 0)
    return scope->last;
  if (!units || section[0] == u' ' || section[units - 1] == u' ') return SIZE_MAX;
  std::u16string folded(units, u'\0');
  for (size_t i = 0; i < units; ++i) {
    if (!PlainChar(section[i], false)) return SIZE_MAX;
    folded[i] = FoldAscii(section[i]);
  }
  std::vector<KeptSection>& list = scope->lines->sections;
  size_t at = 0;
  while (at < list.size() && list[at].name != folded) ++at;
  if (at == list.size()) list.push_back(KeptSection{std::move(folded), {}});
  scope->lastRaw.assign(section, units);
  return scope->last = at;
}

// For every unit below 128: its folded form when PlainChar(c, true) holds,
// else 0. A key is walked unit by unit on every write of a commit: one look
// answers both questions.
struct PlainKeyFolds {
  WCHAR unit[128] = {};
  constexpr PlainKeyFolds() {
    for (unsigned c = 0x20; c <= 0x7E; ++c)
      if (c != u'[' && c != u']' && c != u'=')
        unit[c] = static_cast<WCHAR>(c >= u'a' && c <= u'z' ? c - 32 : c);
  }
};
constexpr PlainKeyFolds kPlainKey;

// A key's folded name as KeyHash leaves it: up to kUnits units kept for the
// comparison with a kept line's key; a longer one is compared from the key.
struct FoldedKey {
  static constexpr size_t kUnits = 96;
  WCHAR units[kUnits];
  size_t length = 0;  // the key's length; the units hold it when <= kUnits
};

// The hash of a plain key's folded name; false when the key is not plain.
bool KeyHash(const WCHAR* key, uint64_t* hash, FoldedKey* folded) {
  if (!key || !*key || *key == u' ' || *key == u';') return false;
  uint64_t h = 1469598103934665603ull;
  size_t n = 0;
  for (WCHAR c; (c = key[n]) != 0; ++n) {
    const WCHAR f = c < 128 ? kPlainKey.unit[c] : 0;
    if (!f) return false;
    if (n < FoldedKey::kUnits) folded->units[n] = f;
    h = (h ^ f) * 1099511628211ull;
  }
  folded->length = n;
  *hash = h;
  return key[n - 1] != u' ';
}

bool SameKey(const std::u16string& kept, const WCHAR* key, const FoldedKey& folded) {
  if (kept.size() != folded.length) return false;
  if (folded.length <= FoldedKey::kUnits)
    return std::memcmp(kept.data(), folded.units, folded.length * sizeof(WCHAR)) == 0;
  for (size_t n = 0; n < folded.length; ++n)
    if (kept[n] != FoldAscii(key[n])) return false;
  return true;
}

bool PlainValue(const WCHAR* v) {
  for (; *v; ++v)
    if (*v == u'\r' || *v == u'\n') return false;
  return true;
}

}  // namespace

void ProfKeptLines::SetEnabled(int on) {
  g_keptOn.store(on ? 1 : 0);
  std::lock_guard<std::mutex> guard(g_keptLock);
  g_kept.clear();
}

ProfKeptLines::ProfKeptLines(const WCHAR* file) : lines_(nullptr), open_(false) {
  // With holding off every write goes to its own call: the comparisons of
  // the two ways count them.
  if (!file || !file[0] || t_keptScope || !g_keptOn.load() || !g_holdWrites.load()) return;
  std::unique_ptr<KeptLines> kept;
  {
    std::lock_guard<std::mutex> guard(g_keptLock);
    for (size_t i = 0; i < g_kept.size(); ++i)
      if (SameText(g_kept[i]->file, file)) {
        kept = std::move(g_kept[i]);
        g_kept.erase(g_kept.begin() + static_cast<long>(i));
        break;
      }
  }
  // Taken before any write of the scope: the lines hold only while the file
  // has the content they were left with.
  const ULONGLONG content = zplat_ProfileContentId(file);
  const bool trusted = kept && content != 0 && kept->content == content;
  if (!trusted) {
    kept.reset(new (std::nothrow) KeptLines);
    if (!kept) return;
    kept->file = file;
  }
  auto* scope = new (std::nothrow) KeptScope;
  if (!scope) return;
  scope->lines = kept.get();
  scope->given = file;
  scope->trusted = trusted;
  kept.release();
  lines_ = scope;
  open_ = true;
  t_keptScope = scope;
}

ProfKeptLines::~ProfKeptLines() { Finish(0); }

void ProfKeptLines::Finish(int written) {
  if (!open_) return;
  open_ = false;
  auto* scope = static_cast<KeptScope*>(lines_);
  if (t_keptScope == scope) t_keptScope = nullptr;
  std::unique_ptr<KeptLines> kept(scope->lines);
  const bool keep = written && !scope->void_;
  delete scope;
  lines_ = nullptr;
  if (!keep) return;
  // The content the writes left, with nothing of this thread held for it.
  kept->content = zplat_ProfileContentId(kept->file.c_str());
  if (!kept->content) return;
  std::lock_guard<std::mutex> guard(g_keptLock);
  for (size_t i = 0; i < g_kept.size(); ++i)
    if (g_kept[i]->file == kept->file) {
      g_kept.erase(g_kept.begin() + static_cast<long>(i));
      break;
    }
  if (g_kept.size() >= kKeptFiles) g_kept.erase(g_kept.begin());
  g_kept.push_back(std::move(kept));
}

int ProfKeptLines::Unchanged(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file,
                             ProfKeptNote* note) {
  note->section = SIZE_MAX;
  KeptScope* scope = t_keptScope;
  if (!scope || scope->void_ || !file || !SameFile(scope, file)) return 0;
  uint64_t hash = 0;
  FoldedKey folded;
  const size_t at =
      value && KeyHash(key, &hash, &folded) && PlainValue(value) ? FindSection(scope, section) : SIZE_MAX;
  if (at == SIZE_MAX) {
    // A delete, or a line these notes cannot name: what the file holds
    // afterwards is no longer known here.
    scope->void_ = true;
    return 0;
  }
  if (scope->trusted) {
    const auto& keys = scope->lines->sections[at].keys;
    auto it = keys.find(hash);
    if (it != keys.end() && SameKey(it->second.first, key, folded) && SameText(it->second.second, value)) return 1;
  }
  note->section = at;
  note->hash = hash;
  return 0;
}

void ProfKeptLines::Wrote(const ProfKeptNote& note, const WCHAR* key, const WCHAR* value, BOOL ok) {
  KeptScope* scope = t_keptScope;
  if (note.section == SIZE_MAX || !scope || scope->void_) return;
  if (!ok) {
    scope->void_ = true;
    return;
  }
  auto& line = scope->lines->sections[note.section].keys[note.hash];
  line.first.clear();
  for (const WCHAR* p = key; *p; ++p) line.first.push_back(FoldAscii(*p));
  line.second = value;
}

BOOL ProfWriteStringKeepTime(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file,
                             int mode) {
  FILETIME kept = {};
  bool haveTime = false;
  // Only an existing file has a time to keep: opening to read it must not
  // create the file (a driver that ships no defaults file would otherwise
  // gain an empty one at every installation).
  HANDLE h = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    haveTime = GetFileTime(h, nullptr, nullptr, &kept) != FALSE;
    CloseHandle(h);
  } else if (GetFileAttributesW(file) == INVALID_FILE_ATTRIBUTES &&
             (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)) {
    // A missing file has no time to keep: a delete has nothing to do, a
    // value makes the file as a plain write does.
    if (!value) return TRUE;
    return mode == 0 || mode == 1 ? ProfWriteString(section, key, value, file) : FALSE;
  } else if (mode == 1) {
    return FALSE;
  }
  BOOL ok = FALSE;
  if (mode == 0 || (mode == 1 && haveTime)) ok = ProfWriteString(section, key, value, file);
  if (haveTime) {
    h = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      SetFileTime(h, nullptr, nullptr, &kept);
      CloseHandle(h);
    }
  }
  return ok;
}


ProfHeldWrites::ProfHeldWrites(const WCHAR* file)
    : file_(file), open_(g_holdWrites.load() && file && file[0] && zplat_BeginProfileWrites(file)) {}

void ProfHeldWrites::SetEnabled(int on) { g_holdWrites.store(on ? 1 : 0); }

ProfHeldWrites::~ProfHeldWrites() { Finish(); }

int ProfHeldWrites::Finish() {
  if (!open_) return 1;
  open_ = false;
  const BOOL ok = zplat_EndProfileWrites(file_);
  StoreViewsWritten(0, file_);
  return ok ? 1 : 0;
}

namespace {
thread_local UINT t_codePage = 0;  // 0: no scope (CP_ACP is never a page of its own)
}  // namespace

ProfCodePageScope::ProfCodePageScope() : saved_(t_codePage) {
  if (!t_codePage) t_codePage = GetACP();
}

ProfCodePageScope::~ProfCodePageScope() { t_codePage = saved_; }

UINT ProfAnsiCodePage() { return t_codePage ? t_codePage : GetACP(); }

WCHAR* ProfSanitizeSection(WCHAR* name) {
  if (!name) return nullptr;
  for (WCHAR* p = name; *p; ++p)
    if (*p == u'[' || *p == u']') *p = u',';
  return name;
}
