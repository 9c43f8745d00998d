// The in-memory ini reader: a settings file with one key for each of
// several hundred items is read in one pass instead of one profile call
// (and one parse of the file) per key. Keys are compared as raw ANSI bytes,
// without the profile functions' trimming of blanks and quotes; the writer
// (ProfMemAppendKey) emits exactly what the reader expects.
#include <cstring>

#include "settings/context.h"
#include "storage/profile.h"
#include "zplat/readpass_stamp.h"

namespace {

// ASCII-only case folding: the comparison is byte by byte, so a trail byte
// of a double-byte character must never be folded as if it were a letter
// of its own beyond the ASCII range.
inline unsigned char Fold(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

inline bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == 0; }

// Whether `codePage` writes every character below 0x80 as that one byte,
// asked of the conversion itself once per code page and thread.
bool KeepsAscii(UINT codePage) {
  thread_local UINT known = 0;
  thread_local bool keeps = false;
  if (known == codePage && codePage != 0) return keeps;
  WCHAR ascii[128];
  char bytes[129] = {};
  for (int i = 1; i < 128; ++i) ascii[i - 1] = static_cast<WCHAR>(i);
  ascii[127] = 0;
  keeps = WideCharToMultiByte(codePage, 0, ascii, -1, bytes, sizeof bytes, nullptr, nullptr) == 128;
  for (int i = 1; keeps && i < 128; ++i) keeps = static_cast<unsigned char>(bytes[i - 1]) == i;
  known = codePage;
  return keeps;
}

// The name in ANSI into out[522]; false when it is missing or does not fit
// (such a name is never found rather than compared cut short). Item keys
// are ASCII: they are copied as the conversion would write them.
bool ToAnsiName(const WCHAR* name, char* out, UINT codePage) {
  if (!name) return false;
  size_t n = 0;
  while (n < kProfAnsiNameBytes && name[n] && name[n] < 0x80) ++n;
  if (n < kProfAnsiNameBytes && !name[n] && KeepsAscii(codePage)) {
    for (size_t i = 0; i <= n; ++i) out[i] = static_cast<char>(name[i]);
    return true;
  }
  return WideCharToMultiByte(codePage, 0, name, -1, out, static_cast<int>(kProfAnsiNameBytes), nullptr, nullptr) > 0;
}

// Number of value bytes ProfMemCopyValue takes from `source` for a
// destination of `size` bytes: up to the line end and size - 1 bytes,
// stopping before a double-byte character whose trail byte would not fit.
DWORD ValueLength(const char* source, DWORD size, UINT codePage) {
  if (size == 0) return 0;
  const DWORD limit = size - 1;
  DWORD n = 0;
  while (n < limit && !IsLineEnd(source[n])) {
    if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(source[n])) && !IsLineEnd(source[n + 1])) {
      if (n + 2 > limit) break;
      n += 2;
    } else {
      ++n;
    }
  }
  return n;
}

DWORD CopyDefault(const WCHAR* def, WCHAR* buffer, DWORD size) {
  if (buffer && size > 0) {
    std::memset(buffer, 0, size * sizeof(WCHAR));
    for (DWORD i = 0; def && def[i] && i + 1 < size; ++i) buffer[i] = def[i];
  }
  DWORD len = 0;
  while (def && def[len]) ++len;
  return len & 0xFFFF;
}

// The key index of one section. Slot layout (open addressing, linear
// probing, a power of two of slots, twice the lines at least):
//   hash  uint32  folded-name hash, 0 for an empty slot (real hashes are
//                 made odd, never 0)
//   line  uint32  offset of the key's line from the section start
//   name  uint32  bytes of the name (before the line's first '=')
struct IndexSlot {
  uint32_t hash;
  uint32_t line;
  uint32_t name;
};
static_assert(sizeof(IndexSlot) == 12);

struct SectionIndex {
  const char* start;
  DWORD end;  // offset of the line that ends the section ('[' or the end of the text)
  uint32_t mask;
  IndexSlot* slots;
};

thread_local SectionIndex* t_index = nullptr;

uint32_t NameHash(const char* name, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) {
    h ^= Fold(static_cast<unsigned char>(name[i]));
    h *= 16777619u;
  }
  return h | 1u;
}

bool SameName(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The index of the section at `start`, NULL without memory for it.
SectionIndex* BuildIndex(const char* start) {
  size_t lines = 0;
  const char* line = start;
  for (; *line && *line != '['; line = ProfMemNextLine(line)) ++lines;
  const DWORD end = static_cast<DWORD>(line - start);
  uint32_t slots = 16;
  while (slots < 2 * lines + 2) slots <<= 1;
  auto* index = static_cast<SectionIndex*>(SysAllocZero(sizeof(SectionIndex)));
  auto* table = static_cast<IndexSlot*>(SysAllocZero(sizeof(IndexSlot) * slots));
  if (!index || !table) {
    SysFreeBlock(index);
    SysFreeBlock(table);
    return nullptr;
  }
  *index = SectionIndex{start, end, slots - 1, table};
  for (line = start; *line && *line != '['; line = ProfMemNextLine(line)) {
    // A line is a key only up to its first '='; a line end or the end of
    // the text before it makes it no key.
    size_t n = 0;
    while (line[n] && line[n] != '\n' && line[n] != '=') ++n;
    if (line[n] != '=') continue;
    const uint32_t hash = NameHash(line, n);
    uint32_t at = hash & index->mask;
    while (table[at].hash) at = (at + 1) & index->mask;
    table[at] = IndexSlot{hash, static_cast<uint32_t>(line - start), static_cast<uint32_t>(n)};
  }
  return index;
}

// The offset of the line the walk of ProfMemGetString would take for
// `name`: the first match at or after `from`, else the first one before it.
// Returns false when there is none.
bool FindIndexed(const SectionIndex& index, const char* name, DWORD from, DWORD* line) {
  const size_t n = std::strlen(name);
  const uint32_t hash = NameHash(name, n);
  bool any = false, after = false;
  DWORD first = 0, next = 0;
  for (uint32_t at = hash & index.mask; index.slots[at].hash; at = (at + 1) & index.mask) {
    const IndexSlot& slot = index.slots[at];
    if (slot.hash != hash || slot.name != n || !SameName(index.start + slot.line, name, n)) continue;
    if (!any || slot.line < first) first = slot.line;
    any = true;
    if (slot.line >= from && (!after || slot.line < next)) {
      next = slot.line;
      after = true;
    }
  }
  if (!any) return false;
  *line = after ? next : first;
  return true;
}

}  // namespace

ProfMemSectionScope::ProfMemSectionScope(const char* sectionStart) : index_(nullptr), saved_(t_index) {
  if (!sectionStart) return;
  index_ = BuildIndex(sectionStart);
  if (index_) t_index = static_cast<SectionIndex*>(index_);
}

ProfMemSectionScope::~ProfMemSectionScope() {
  if (!index_) return;
  auto* index = static_cast<SectionIndex*>(index_);
  SysFreeBlock(index->slots);
  SysFreeBlock(index);
  t_index = static_cast<SectionIndex*>(saved_);
}

namespace {
thread_local ProfMemKeptFile* t_kept = nullptr;

bool SamePath(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// The size check of a read: a file over the bound would make size + 1 wrap
// and holds no settings section a writer could have made.
bool SizeAccepted(long long size, int minSize) {
  return size >= 0 && size <= kProfMemMaxFileBytes && !(minSize && size <= 0xFFFF);
}
}  // namespace

ProfMemKeptFile::ProfMemKeptFile(const WCHAR* path) : saved_(t_kept) {
  path_[0] = 0;
  if (path) SfileCopyText(path_, path, sizeof path_ / sizeof path_[0]);
  t_kept = this;
}

ProfMemKeptFile::~ProfMemKeptFile() {
  SysFreeBlock(text_);
  t_kept = saved_;
}

char* ProfMemKeptFile::Take(const WCHAR* path, int minSize) {
  ProfMemKeptFile* k = t_kept;
  if (!k || !k->text_ || !path || !SamePath(k->path_, path) || !SizeAccepted(k->bytes_, minSize)) return nullptr;
  const ULONGLONG stamp = zplat_ReadPassStamp();
  if (stamp == 0 || stamp != k->stamp_) return nullptr;
  char* text = static_cast<char*>(SysAllocUnfilled(static_cast<size_t>(k->bytes_) + 1));
  if (!text) return nullptr;
  std::memcpy(text, k->text_, static_cast<size_t>(k->bytes_) + 1);
  return text;
}

void ProfMemKeptFile::Keep(const WCHAR* path, const char* text, DWORD bytes, ULONGLONG stamp) {
  ProfMemKeptFile* k = t_kept;
  if (!k || !text || stamp == 0 || !path || !k->path_[0] || !SamePath(k->path_, path)) return;
  char* copy = static_cast<char*>(SysAllocUnfilled(static_cast<size_t>(bytes) + 1));
  if (!copy) return;
  std::memcpy(copy, text, static_cast<size_t>(bytes) + 1);
  SysFreeBlock(k->text_);
  k->text_ = copy;
  k->bytes_ = bytes;
  k->stamp_ = stamp;
}

char* ProfMemReadFile(const void*, int minSize, const WCHAR* path) {
  if (!path) return nullptr;
  if (char* kept = ProfMemKeptFile::Take(path, minSize)) return kept;
  // Taken before the read: a write of this process from here on, the
  // creation of a missing file included, keeps the text from being reused.
  const ULONGLONG stamp = t_kept ? zplat_ReadPassStamp() : 0;
  // An open that may create the file counts as a write, which would end the
  // read pass's reuse for every reader: only a missing file is created.
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
    h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  char* text = nullptr;
  LARGE_INTEGER size = {};
  if (SetFilePointerEx(h, LARGE_INTEGER{}, &size, FILE_END) && SizeAccepted(size.QuadPart, minSize) &&
      SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
    const DWORD bytes = static_cast<DWORD>(size.QuadPart);
    text = static_cast<char*>(SysAllocZero(static_cast<size_t>(bytes) + 1));
    if (text && bytes > 0) {
      DWORD read = 0;
      if (!ReadFile(h, text, bytes, &read, nullptr) || read != bytes) {
        SysFreeBlock(text);
        text = nullptr;
      }
    }
    if (text) ProfMemKeptFile::Keep(path, text, bytes, stamp);
  }
  CloseHandle(h);
  return text;
}

char* ProfMemLoad(const WCHAR* path, int minSize) {
  if (!path || !path[0] || path[1] != u':') return nullptr;
  return ProfMemReadFile(nullptr, minSize, path);
}

int ProfMemFree(char* text) {
  SysFreeBlock(text);
  return 1;
}

const char* ProfMemNextLine(const char* cursor) {
  if (!cursor) return nullptr;
  while (*cursor && *cursor != '\n') ++cursor;
  return *cursor ? cursor + 1 : cursor;
}

int ProfMemMatchSection(const char* name, const char** cursor) {
  if (!name || !cursor || !*cursor) return 0;
  const char* p = *cursor;
  for (; *name; ++name, ++p)
    if (!*p || Fold(static_cast<unsigned char>(*p)) != Fold(static_cast<unsigned char>(*name))) return 0;
  if (*p != ']') return 0;
  *cursor = p + 1;
  return 1;
}

const char* ProfMemFindSection(const WCHAR* section, const char* text) {
  char name[kProfAnsiNameBytes];
  if (!text || !ToAnsiName(section, name, ProfAnsiCodePage())) return nullptr;
  for (const char* line = text; *line; line = ProfMemNextLine(line)) {
    if (*line != '[') continue;
    const char* cursor = line + 1;
    if (ProfMemMatchSection(name, &cursor)) return ProfMemNextLine(cursor);
  }
  return nullptr;
}

int ProfMemMatchKey(const char* key, const char** cursor) {
  if (!key || !cursor || !*cursor) return 0;
  const char* p = *cursor;
  for (; *key; ++key, ++p)
    if (!*p || Fold(static_cast<unsigned char>(*p)) != Fold(static_cast<unsigned char>(*key))) return 0;
  if (*p != '=') return 0;
  *cursor = p + 1;
  return 1;
}

DWORD ProfMemCopyValue(char* dest, const char* source, DWORD size) {
  if (!dest || !source || size == 0) return 0;
  const DWORD n = ValueLength(source, size, ProfAnsiCodePage());
  std::memcpy(dest, source, n);
  dest[n] = 0;
  return n;
}

DWORD ProfMemGetString(const WCHAR* key, const WCHAR* def, WCHAR* buffer, DWORD size, const char* sectionStart,
                       DWORD* offset) {
  DWORD ignored = 0;
  if (!offset) offset = &ignored;
  const UINT codePage = ProfAnsiCodePage();
  char name[kProfAnsiNameBytes];
  if (!sectionStart || !ToAnsiName(key, name, codePage)) {
    *offset = 0;
    return CopyDefault(def, buffer, size);
  }
  // The index answers for its section when the offset is a line start
  // inside it and the name has no '=' (a name with one could match past a
  // line's first '=').
  const SectionIndex* index = t_index;
  if (index && index->start == sectionStart && *offset <= index->end &&
      (*offset == 0 || sectionStart[*offset - 1] == '\n') && !std::strchr(name, '=')) {
    DWORD at = 0;
    if (FindIndexed(*index, name, *offset, &at)) {
      const char* value = sectionStart + at + std::strlen(name) + 1;
      const DWORD bytes = ValueLength(value, size, codePage);
      if (buffer && size > 0) {
        std::memset(buffer, 0, size * sizeof(WCHAR));
        if (bytes > 0)
          MultiByteToWideChar(codePage, 0, value, static_cast<int>(bytes), buffer, static_cast<int>(size - 1));
      }
      *offset = static_cast<DWORD>(ProfMemNextLine(value) - sectionStart);
      return bytes & 0xFFFF;
    }
    *offset = 0;
    return CopyDefault(def, buffer, size);
  }
  const char* start = sectionStart + *offset;
  const char* line = start;
  bool wrapped = false;
  for (;;) {
    if (wrapped && line == start) break;  // the whole section was seen
    if (*line == '[' || *line == 0) {
      // The section ends here: wrap once to its start.
      if (wrapped) break;
      wrapped = true;
      line = sectionStart;
      continue;
    }
    const char* value = line;
    if (ProfMemMatchKey(name, &value)) {
      const DWORD bytes = ValueLength(value, size, codePage);
      if (buffer && size > 0) {
        std::memset(buffer, 0, size * sizeof(WCHAR));
        if (bytes > 0)
          MultiByteToWideChar(codePage, 0, value, static_cast<int>(bytes), buffer, static_cast<int>(size - 1));
      }
      *offset = static_cast<DWORD>(ProfMemNextLine(value) - sectionStart);
      return bytes & 0xFFFF;
    }
    line = ProfMemNextLine(line);
  }
  *offset = 0;
  return CopyDefault(def, buffer, size);
}

int ProfMemGetInt(const WCHAR* key, int def, const char* sectionStart, DWORD* offset) {
  WCHAR number[11];
  if ((ProfMemGetString(key, u"", number, 11, sectionStart, offset) & 0xFFFF) == 0) return def;
  return _wtoi(number);
}

int ProfMemAppendKey(DWORD* offset, const WCHAR* key, const WCHAR* value, char* buffer) {
  if (!offset || !key || !value || !buffer) return 0;
  if (!key[0]) return 1;
  char* out = buffer + *offset;
  const UINT codePage = ProfAnsiCodePage();
  // Sizes are asked first: the caller sized the buffer for the text, not
  // for a worst-case conversion.
  int n = WideCharToMultiByte(codePage, 0, key, -1, nullptr, 0, nullptr, nullptr);
  if (n > 1) out += WideCharToMultiByte(codePage, 0, key, -1, out, n, nullptr, nullptr) - 1;
  *out++ = '=';
  if (value[0]) {
    n = WideCharToMultiByte(codePage, 0, value, -1, nullptr, 0, nullptr, nullptr);
    if (n > 1) out += WideCharToMultiByte(codePage, 0, value, -1, out, n, nullptr, nullptr) - 1;
  }
  *out++ = '\r';
  *out++ = '\n';
  *offset = static_cast<DWORD>(out - buffer);
  return 1;
}
