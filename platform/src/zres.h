// Internal: the resource-library file format ("ZRES"), shared by the loader
// and the resource compiler.
//
// All numbers little-endian. A file is:
//
//   offset size  field
//   0      4     magic "ZRES"
//   4      2     format version (1)
//   6      2     reserved, 0
//   8      4     entry count n (at most 65,536)
//   12     4     file size in bytes (must equal the real size)
//   16     20*n  entries, sorted by (type, name or id, language)
//   ...          data: resource bytes and UTF-16 names, each 4-byte aligned
//
// An entry (20 bytes):
//   0  2  type: a numeric resource type (RT_STRING 6, RT_BITMAP 2, ...)
//   2  2  flags: bit 0 set = the resource is named, `id` is then the offset
//         of its NUL-terminated UTF-16 name (upper-case, as Windows compares
//         names without case)
//   4  4  id, or the name's offset
//   8  2  language id (0 = neutral)
//   10 2  reserved, 0
//   12 4  data offset
//   16 4  data size
//
// String tables follow Windows: string id s lives in block (s >> 4) + 1 of
// type RT_STRING, a block being 16 strings, each a u16 length followed by
// that many UTF-16 units.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace zplat::zres {

constexpr char kMagic[4] = {'Z', 'R', 'E', 'S'};
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderSize = 16;
constexpr size_t kEntrySize = 20;
constexpr uint32_t kMaxEntries = 65536;
constexpr uint16_t kNamed = 1;

struct Entry {
  uint16_t type = 0;
  uint16_t flags = 0;
  uint32_t id = 0;
  std::u16string name;  // named resources only
  uint16_t language = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};

inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
inline void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline bool hasMagic(std::string_view bytes) { return bytes.size() >= 4 && std::memcmp(bytes.data(), kMagic, 4) == 0; }

// Checks a whole file before anything in it is used. On success fills
// `entries` (names decoded); on failure returns false with the reason.
inline bool parse(std::string_view bytes, std::vector<Entry>& entries, std::string& why) {
  entries.clear();
  auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() < kHeaderSize || !hasMagic(bytes)) return why = "not a resource library", false;
  if (get16(b + 4) != kVersion) return why = "unknown resource library version", false;
  uint32_t count = get32(b + 8);
  if (get32(b + 12) != bytes.size()) return why = "resource library size does not match its header", false;
  if (count > kMaxEntries || kHeaderSize + uint64_t(count) * kEntrySize > bytes.size())
    return why = "resource library entry table runs past the file", false;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = b + kHeaderSize + size_t(i) * kEntrySize;
    Entry en;
    en.type = get16(e);
    en.flags = get16(e + 2);
    en.id = get32(e + 4);
    en.language = get16(e + 8);
    en.offset = get32(e + 12);
    en.size = get32(e + 16);
    if (uint64_t(en.offset) + en.size > bytes.size()) return why = "resource data runs past the file", false;
    if (en.flags & kNamed) {
      size_t at = en.id;
      for (;; at += 2) {
        if (at + 2 > bytes.size()) return why = "resource name runs past the file", false;
        char16_t c = get16(b + at);
        if (c == 0) break;
        en.name.push_back(c);
      }
    }
    entries.push_back(std::move(en));
  }
  return true;
}

}  // namespace zplat::zres
