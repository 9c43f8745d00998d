// Internal: the value list of one registry key (and, later, of a printer's
// data), kept in one file per folder.
//
// File format ("values.bin"), little-endian, all lengths checked before use:
//   header  : "ZRV1" u32 version (=1) u32 count
//   record  : u32 nameUnits u32 type u32 dataBytes, name (UTF-16LE, no NUL),
//             data (exactly dataBytes bytes)
// Nothing may follow the last record. Names are unique without regard to
// case and stored as given; records keep their creation order, which is the
// enumeration order. A file that breaks any of these rules is corrupt: the
// calls answer ERROR_REGISTRY_CORRUPT and leave it as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zplat/wintypes.h"

namespace zplat::valuestore {

struct Value {
  std::u16string name;
  DWORD type = 0;
  std::string data;  // exactly the bytes that were set
};

// Longest value name Windows accepts, in UTF-16 units (doc: 16,383).
constexpr size_t kMaxValueName = 16383;

// Windows-like simple upper-casing of one UTF-16 unit: ASCII, Latin-1,
// Latin Extended-A pairs, Greek, Cyrillic and the full-width Latin letters.
char16_t upcase(char16_t c);
std::u16string upcase(std::u16string_view s);
bool equalNoCase(std::u16string_view a, std::u16string_view b);

// Decodes / encodes the file's bytes. parse() returns ERROR_SUCCESS or
// ERROR_REGISTRY_CORRUPT and fills `out` only on success.
LSTATUS parse(std::string_view bytes, std::vector<Value>& out);
std::string serialize(const std::vector<Value>& values);

// The values file of a folder.
std::string fileOf(const std::string& folder);

// Loads the values of a folder: a missing file is an empty list. Returns
// ERROR_SUCCESS, ERROR_REGISTRY_CORRUPT, or the code of a read error.
LSTATUS load(const std::string& folder, std::vector<Value>& out);

// Writes the values of a folder whole (temporary file and rename). The
// caller holds the folder's lock across load, change and save.
LSTATUS save(const std::string& folder, const std::vector<Value>& values);

// Index of the value named `name` (without case), or -1.
int find(const std::vector<Value>& values, std::u16string_view name);

// Clears the bytes of values before their memory goes back to the heap:
// printer data holds secrets (user codes among them), and a freed block
// keeps its bytes until it is reused.
void wipe(std::string& bytes);
void wipe(std::vector<Value>& values);

// Copies data out with the registry's size rules:
//   out and no size pointer            -> ERROR_INVALID_PARAMETER
//   no size pointer                    -> ERROR_SUCCESS
//   no buffer                          -> ERROR_SUCCESS, *size = needed
//   buffer shorter than the data       -> ERROR_MORE_DATA, *size = needed
//   otherwise                          -> ERROR_SUCCESS, *size = copied
LSTATUS copyOut(std::string_view data, BYTE* out, DWORD* size);

}  // namespace zplat::valuestore
