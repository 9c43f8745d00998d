// Fuzzes the private-profile parser and writer: the input is an ini file.
// Reads every section and key, then writes one key and checks that the key
// reads back and that every other key kept its value.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_root.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

const char16_t* kFile = u"C:\\fz\\f.ini";

std::vector<std::u16string> split(const char16_t* p, DWORD n) {
  std::vector<std::u16string> r;
  std::u16string cur;
  for (DWORD i = 0; i < n; ++i) {
    if (p[i] == 0) {
      r.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(p[i]);
    }
  }
  return r;
}

// Every call gets a buffer of exactly its size, so a write past the end is
// caught by the sanitizer.
std::u16string readValue(const std::u16string& sec, const std::u16string& key, DWORD size) {
  std::vector<char16_t> buf(size);
  DWORD n = GetPrivateProfileStringW(sec.c_str(), key.c_str(), u"<absent>", buf.data(), size, kFile);
  if (size > 0 && n >= size) std::abort();
  return std::u16string(buf.data(), n);
}

std::vector<std::u16string> list(const char16_t* sec, DWORD size) {
  std::vector<char16_t> buf(size);
  DWORD n = GetPrivateProfileStringW(sec, nullptr, u"", buf.data(), size, kFile);
  // A list ends with two NULs: after the last name, or after the cut.
  if (size > 0 && (n >= size || buf[n] != 0)) std::abort();
  if (size >= 2 && n > 0 && buf[n - 1] != 0 && (n + 1 >= size || buf[n + 1] != 0)) std::abort();
  return split(buf.data(), n);
}

using Snapshot = std::map<std::pair<std::u16string, std::u16string>, std::u16string>;

// Values of the first 16 sections' first 32 keys, by (section, key).
Snapshot snapshot(std::vector<std::u16string>& sections) {
  Snapshot s;
  sections = list(nullptr, 1 << 16);
  if (sections.size() > 16) sections.resize(16);
  for (auto& sec : sections) {
    auto keys = list(sec.c_str(), 1 << 16);
    if (keys.size() > 32) keys.resize(32);
    for (auto& k : keys) s.emplace(std::make_pair(sec, k), readValue(sec, k, 1 << 16));
  }
  return s;
}

char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? c - 32 : c; }
bool sameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string host = [] {
    zelt::test::useFreshRoot();
    std::filesystem::create_directories(zplat::rootDir() + "/fs/C/fz");
    return zplat::rootDir() + "/fs/C/fz/f.ini";
  }();
  if (size > 1 << 16) return 0;
  {
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // The last byte picks the code page: the double-byte paths get exercised
  // once the code page has them.
  UINT codePage = size > 0 && (data[size - 1] & 1) ? 932 : 1252;
  zplat::updateMachine([&](zplat::MachineState& m) { m.ansiCodePage = codePage; });

  std::vector<std::u16string> sections;
  Snapshot before = snapshot(sections);
  // Small buffers: cut values and lists.
  for (DWORD n : {0u, 1u, 2u, 3u, 7u}) {
    list(nullptr, n);
    std::vector<char16_t> buf(n);
    if (!sections.empty()) {
      GetPrivateProfileSectionW(sections[0].c_str(), buf.data(), n, kFile);
      for (auto& [sk, v] : before) readValue(sk.first, sk.second, n);
    }
  }
  for (auto& [sk, v] : before) GetPrivateProfileIntW(sk.first.c_str(), sk.second.c_str(), -7, kFile);

  std::u16string target = sections.empty() ? std::u16string(u"fz") : sections[0];
  if (!WritePrivateProfileStringW(target.c_str(), u"fuzzkey", u"v", kFile)) std::abort();
  if (readValue(target, u"fuzzkey", 64) != u"v") std::abort();
  std::vector<std::u16string> after;
  Snapshot now = snapshot(after);
  for (auto& [sk, v] : before) {
    if (sameName(sk.first, target) && sameName(sk.second, u"fuzzkey")) continue;
    if (readValue(sk.first, sk.second, 1 << 16) != v) std::abort();
  }
  // Deleting the key again leaves the other keys as they were too.
  if (!WritePrivateProfileStringW(target.c_str(), u"fuzzkey", nullptr, kFile)) std::abort();
  for (auto& [sk, v] : before) {
    if (sameName(sk.first, target) && sameName(sk.second, u"fuzzkey")) continue;
    if (readValue(sk.first, sk.second, 1 << 16) != v) std::abort();
  }
  return 0;
}
