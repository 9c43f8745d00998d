// Fuzzes the registry's on-disk records: the input becomes a key's values
// file (first byte even) or a subkey's name record (first byte odd), then
// the key is opened, enumerated and queried. Any answer is fine except a
// crash, a hang or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "test_root.h"
#include "zplat/zplat.h"

namespace {
void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = zelt::test::useFreshRoot();
  if (size == 0) return 0;
  HKEY key = nullptr, sub = nullptr;
  if (RegCreateKeyW(HKEY_CURRENT_USER, u"Fuzz", &key) != ERROR_SUCCESS) return 0;
  if (RegCreateKeyW(key, u"Sub", &sub) == ERROR_SUCCESS) RegCloseKey(sub);
  std::string folder = root + "/registry/HKCU/USER/FUZZ";
  writeFile(folder + ((data[0] & 1) ? "/SUB/key.bin" : "/values.bin"), data + 1, size - 1);

  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Fuzz", 0, KEY_ALL_ACCESS, &k) == ERROR_SUCCESS) {
    DWORD values = 0, maxName = 0, maxData = 0, subKeys = 0;
    RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, &maxName, &maxData, nullptr,
                     nullptr);
    RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, &maxName, &maxData, nullptr,
                     nullptr);
    for (DWORD i = 0; i < 64; ++i) {
      WCHAR name[16384];
      DWORD cch = 16384, type = 0, cb = 0;
      LSTATUS r = RegEnumValueW(k, i, name, &cch, nullptr, &type, nullptr, &cb);
      if (r != ERROR_SUCCESS) break;
      std::string buf(cb, '\0');
      RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &cb);
      DWORD cbA = 3;
      char small[3];
      RegQueryValueExA(k, "a", nullptr, &type, reinterpret_cast<BYTE*>(small), &cbA);
    }
    for (DWORD i = 0; i < 8; ++i) {
      char name[600];
      DWORD cch = sizeof name;
      if (RegEnumKeyExA(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    }
    DWORD v = 1;
    RegSetValueExW(k, u"Added", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
    RegDeleteValueW(k, u"Added");
    RegCloseKey(k);
  }
  RegCloseKey(key);
  return 0;
}
