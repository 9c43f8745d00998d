/*
 * Keeps a list of named, typed values as one binary file in a folder and looks values up in the
 * list once it is in memory. load() reads the file and passes the bytes to parse(), which takes
 * the list whole or refuses it; save() goes the other way through serialize() and replaces the
 * file. Nothing is cached between calls, so a change means loading, editing the vector and saving
 * it. The lookup and the duplicate check both fold names with upcase(), so they agree on which
 * names are the same.
 */
#include "valuestore.h"

#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "hostfs.h"
#include "zplat/wincodes.h"

namespace zplat::valuestore {
namespace {
constexpr char kMagic[4] = {'Z', 'R', 'V', '1'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeader = 12;
constexpr size_t kRecordHeader = 12;

// Put together byte by byte, so neither the host's byte order nor the alignment of `p` matters.
// The caller has checked that four bytes are there.
uint32_t get32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
}  // namespace

// A unit with no upper-case form here comes back unchanged. Altering this mapping changes which
// names count as equal, and parse() would then refuse a stored file whose names newly collide.
char16_t upcase(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? c - 0x20 : c;
  // 0xF7 is the division sign, which sits among the lower-case letters.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A: pairs upper/lower, with an odd/even shift in two runs.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    // These have no partner one place away and must be caught before the parity rule, which would
    // turn 0x131 into 0x130.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    // Outside the two runs above the even unit is the capital: 0x101 becomes 0x100, whereas inside
    // them 0x13A becomes 0x139.
    return (c & 1) ? c - 1 : c;
  }
  // Final sigma, 0x3C2, is left alone: no capital lies 0x20 below it.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
  return c;
}

std::u16string upcase(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = upcase(c);
  return r;
}

bool equalNoCase(std::u16string_view a, std::u16string_view b) {
  // Folding maps one unit to one unit, so names of different length can't match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upcase(a[i]) != upcase(b[i])) return false;
  return true;
}

LSTATUS parse(std::string_view bytes, std::vector<Value>& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  if (n < kHeader || std::memcmp(p, kMagic, 4) != 0 || get32(p + 4) != kVersion) return ERROR_REGISTRY_CORRUPT;
  uint32_t count = get32(p + 8);
  // Every record needs its own header, so a count larger than that is a lie.
  if (count > (n - kHeader) / kRecordHeader) return ERROR_REGISTRY_CORRUPT;
  std::vector<Value> values;
  // Whatever way this returns, the values read are cleared before they go.
  struct Cleared {
    std::vector<Value>& values;
    ~Cleared() { wipe(values); }
  } cleared{values};
  // The count was checked against the file's size, so a corrupt one can't ask for a huge block: 36
  // bytes leave 24 after the header, room for 2 records at most.
  values.reserve(count);
  std::unordered_set<std::u16string> seen;
  size_t at = kHeader;
  for (uint32_t i = 0; i < count; ++i) {
    if (n - at < kRecordHeader) return ERROR_REGISTRY_CORRUPT;
    uint32_t units = get32(p + at), type = get32(p + at + 4), size = get32(p + at + 8);
    at += kRecordHeader;
    // `at` never passes `n`, so `n - at` can't wrap; comparing lengths with what is left also
    // avoids an overflowing sum.
    if (units > kMaxValueName || units * size_t{2} > n - at) return ERROR_REGISTRY_CORRUPT;
    Value v;
    v.type = type;
    v.name.resize(units);
    for (uint32_t k = 0; k < units; ++k) v.name[k] = char16_t(p[at + 2 * k] | p[at + 2 * k + 1] << 8);
    at += units * size_t{2};
    if (size > n - at) return ERROR_REGISTRY_CORRUPT;
    v.data.assign(bytes.data() + at, size);
    at += size;
    if (!seen.insert(upcase(v.name)).second) {
      // This value is not in `values` yet, so the guard above would miss it.
      wipe(v.data);
      return ERROR_REGISTRY_CORRUPT;
    }
    values.push_back(std::move(v));
    wipe(v.data);  // a short value leaves its bytes in the moved-from one
  }
  if (at != n) return ERROR_REGISTRY_CORRUPT;
  out = std::move(values);
  return ERROR_SUCCESS;
}

std::string serialize(const std::vector<Value>& values) {
  // Sized once: a string that grows leaves copies of what it held behind.
  size_t total = kHeader;
  // A two-letter name with 3 bytes of data makes 12 + 12 + 4 + 3 = 31 bytes.
  for (const auto& v : values) total += kRecordHeader + v.name.size() * 2 + v.data.size();
  std::string s;
  s.reserve(total);
  s.append(kMagic, 4);
  put32(s, kVersion);
  put32(s, static_cast<uint32_t>(values.size()));
  for (const auto& v : values) {
    put32(s, static_cast<uint32_t>(v.name.size()));
    put32(s, v.type);
    put32(s, static_cast<uint32_t>(v.data.size()));
    for (char16_t c : v.name) {
      s.push_back(static_cast<char>(c & 0xFF));
      s.push_back(static_cast<char>(c >> 8));
    }
    s += v.data;
  }
  return s;
}

std::string fileOf(const std::string& folder) { return folder + "/values.bin"; }

LSTATUS load(const std::string& folder, std::vector<Value>& out) {
  std::string bytes;
  int e = hostfs::readFile(fileOf(folder), bytes);
  if (e == ENOENT) {
    out.clear();
    return ERROR_SUCCESS;
  }
  if (e != 0) return static_cast<LSTATUS>(hostfs::errnoToWin32(e));
  const LSTATUS rc = parse(bytes, out);
  // Wiped whether or not the parse succeeded.
  wipe(bytes);
  return rc;
}

LSTATUS save(const std::string& folder, const std::vector<Value>& values) {
  std::string bytes = serialize(values);
  hostfs::durableWrite();
  int e = hostfs::replaceFile(fileOf(folder), bytes.data(), bytes.size());
  wipe(bytes);
  // A result of 0 goes through the mapping as well, so the success code also comes from there.
  return static_cast<LSTATUS>(hostfs::errnoToWin32(e));
}

void wipe(std::string& bytes) {
  // The whole allocation, past the size too.
  bytes.resize(bytes.capacity());
  // explicit_bzero, because the compiler may drop a plain memset of memory that isn't read again.
  explicit_bzero(bytes.data(), bytes.size());
  bytes.clear();
}

// Clears only the data; the entries, their names and types stay.
void wipe(std::vector<Value>& values) {
  for (Value& v : values) wipe(v.data);
}

int find(const std::vector<Value>& values, std::u16string_view name) {
  for (size_t i = 0; i < values.size(); ++i)
    if (equalNoCase(values[i].name, name)) return static_cast<int>(i);
  return -1;
}

LSTATUS copyOut(std::string_view data, BYTE* out, DWORD* size) {
  if (!size) return out ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD need = static_cast<DWORD>(data.size());
  if (!out) {
    *size = need;
    return ERROR_SUCCESS;
  }
  // A short buffer gets no partial data, just the size needed for another try.
  if (*size < need) {
    *size = need;
    return ERROR_MORE_DATA;
  }
  if (need) std::memcpy(out, data.data(), need);
  *size = need;
  return ERROR_SUCCESS;
}

}  // namespace zplat::valuestore
