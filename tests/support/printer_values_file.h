// Where one value's data sits in a printer-data file of the platform's
// spooler ("values.bin": "ZRV1", a u32 at 8 counting the values, then per
// value the u32 name length in UTF-16 units, a u32 type, the u32 data size,
// the name and the data), for tests that allow a secret only inside the
// value that is meant to keep it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace zelt::test {

// The offset and size of value `name`'s data in `file` ({0, 0} when absent).
inline std::pair<size_t, size_t> valueData(const std::string& file, std::u16string_view name) {
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    if (at + 4 <= file.size()) std::memcpy(&v, file.data() + at, 4);
    return v;
  };
  if (file.size() < 12 || file.compare(0, 4, "ZRV1") != 0) return {0, 0};
  size_t at = 12;
  for (uint32_t i = 0, count = u32(8); i < count && at + 12 <= file.size(); ++i) {
    const size_t units = u32(at), bytes = u32(at + 8);
    const size_t nameAt = at + 12, dataAt = nameAt + units * 2;
    if (dataAt + bytes > file.size()) break;
    if (units == name.size() && std::memcmp(file.data() + nameAt, name.data(), units * 2) == 0)
      return {dataAt, bytes};
    at = dataAt + bytes;
  }
  return {0, 0};
}

}  // namespace zelt::test
