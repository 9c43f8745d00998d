// Fuzzes the in-memory ini reader: the input is a settings file. Every
// section and key named in it (and prefixes and case variants of them) is
// looked up in file order and in reverse with exact-size buffers, so an
// overrun is caught by the sanitizer. When the file keeps to the rules on
// which the reader and the profile engine agree (unique ASCII names, no
// blanks or quotes around values, LF or CR LF line ends), every answer must
// equal the engine's. An indexed section answers every lookup exactly as
// the walk does.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "storage/profile.h"
#include "fixture_queue.h"
#include "test_root.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

const char16_t* kFile = u"C:\\fz\\m.ini";

void check(bool ok) {
  if (!ok) std::abort();
}

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

bool IsName(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  for (unsigned char c : s)
    if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

bool IsPlainValue(const std::string& v) {
  if (v.size() > 200) return false;
  for (unsigned char c : v)
    if (c < 0x20 || c > 0x7e) return false;
  return v.empty() || (v.front() != ' ' && v.back() != ' ' && v.front() != '"' && v.front() != '\'');
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

struct Parsed {
  std::vector<std::string> sections;  // names as written
  std::vector<std::string> keys;      // every text before '=' on a line
  bool agree = true;                  // both readers must answer alike
};

Parsed Parse(const std::string& text) {
  Parsed p;
  std::set<std::string> seenSections, seenKeys;
  bool inSection = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (end == std::string::npos) p.agree = false;  // the last line's end differs between readers
    pos = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find('\r') != std::string::npos || line.find('\0') != std::string::npos) p.agree = false;
    if (line.empty()) continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      if (p.sections.size() < 8) p.sections.push_back(name);
      if (close != line.size() - 1 || !IsName(name) || !seenSections.insert(Upper(name)).second) p.agree = false;
      seenKeys.clear();
      inSection = true;
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      p.agree = false;
      continue;
    }
    std::string key = line.substr(0, eq);
    if (p.keys.size() < 32) p.keys.push_back(key);
    if (inSection && (!IsName(key) || !IsPlainValue(line.substr(eq + 1)) || !seenKeys.insert(Upper(key)).second))
      p.agree = false;
  }
  return p;
}

// One lookup with a buffer of exactly `size` units.
std::u16string MemRead(const std::u16string& key, DWORD size, const char* start, DWORD* offset, DWORD* count,
                       size_t textLen) {
  std::vector<char16_t> buf(size ? size : 1);
  *count = ProfMemGetString(key.c_str(), u"<d>", size ? buf.data() : nullptr, size, start, offset);
  if (start) check(start + *offset <= start + textLen);
  if (size == 0) return u"";
  check(std::char_traits<char16_t>::length(buf.data()) < size);
  return std::u16string(buf.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    zelt::test::useFreshRoot();
    return CreateDirectoryW(u"C:\\fz", nullptr) != FALSE;
  }();
  check(ready);
  if (size > 1 << 16) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  check(zelt::test::putFile(kFile, data, size));

  char* mem = ProfMemLoad(kFile, 0);
  check(mem != nullptr);
  check(std::memcmp(mem, data, size) == 0 && mem[size] == 0);
  const size_t textLen = size;  // up to the added NUL

  Parsed parsed = Parse(text);
  std::vector<std::string> keys = parsed.keys;
  for (const std::string& k : parsed.keys) {
    if (keys.size() >= 48) break;
    if (k.size() > 1) keys.push_back(k.substr(0, k.size() - 1));  // a prefix
    keys.push_back(Upper(k));
  }
  for (const std::string& sec : parsed.sections) {
    const std::u16string wsec = Widen(sec);
    const char* start = ProfMemFindSection(wsec.c_str(), mem);
    if (start) check(start >= mem && start <= mem + textLen);
    for (int pass = 0; pass < 2; ++pass) {
      DWORD offset = 0;
      for (size_t i = 0; i < keys.size(); ++i) {
        const std::string& k = pass == 0 ? keys[i] : keys[keys.size() - 1 - i];
        const std::u16string wkey = Widen(k);
        DWORD count = 0;
        // Small exact buffers for the sanitizer, then a large one to compare.
        MemRead(wkey, static_cast<DWORD>(i % 4), start, &offset, &count, textLen);
        std::u16string value = MemRead(wkey, 4096, start, &offset, &count, textLen);
        if (!parsed.agree || !start || !IsName(k)) continue;
        std::vector<char16_t> eng(4096);
        DWORD n = GetPrivateProfileStringW(wsec.c_str(), wkey.c_str(), u"<d>", eng.data(), 4096, kFile);
        check(value == std::u16string(eng.data(), n));
        check((count & 0xFFFF) == n);
        // Numbers agree while they fit in nine digits.
        std::string narrow(value.begin(), value.end());
        if (!narrow.empty() && narrow.size() <= 9 && narrow.find_first_not_of("0123456789") == std::string::npos) {
          DWORD off2 = 0;
          check(ProfMemGetInt(wkey.c_str(), -5, start, &off2) ==
                static_cast<int>(GetPrivateProfileIntW(wsec.c_str(), wkey.c_str(), -5, kFile)));
        }
      }
    }
  }
  // An indexed section answers every search as the walk does, in file
  // order and in reverse.
  for (const std::string& sec : parsed.sections) {
    const char* start = ProfMemFindSection(Widen(sec).c_str(), mem);
    if (!start) continue;
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<std::u16string> values;
      std::vector<DWORD> counts, offsets;
      DWORD offset = 0;
      for (size_t i = 0; i < keys.size(); ++i) {
        DWORD count = 0;
        values.push_back(MemRead(Widen(pass == 0 ? keys[i] : keys[keys.size() - 1 - i]), 512, start, &offset,
                                 &count, textLen));
        counts.push_back(count);
        offsets.push_back(offset);
      }
      ProfMemSectionScope index(start);
      offset = 0;
      for (size_t i = 0; i < keys.size(); ++i) {
        DWORD count = 0;
        check(MemRead(Widen(pass == 0 ? keys[i] : keys[keys.size() - 1 - i]), 512, start, &offset, &count,
                      textLen) == values[i]);
        check(count == counts[i] && offset == offsets[i]);
      }
    }
  }
  // The builder's output reads back whole through the reader.
  if (parsed.keys.size() > 0) {
    std::vector<char> out(8 + parsed.keys.size() * 2 * (size + 8), 0);
    std::memcpy(out.data(), "[B]\r\n", 5);
    DWORD offset = 5;
    for (size_t i = 0; i < parsed.keys.size(); ++i) {
      check(ProfMemAppendKey(&offset, Widen(parsed.keys[i]).c_str(), u"v", out.data()) == 1);
      check(offset < out.size());
    }
    const char* start = ProfMemFindSection(u"B", out.data());
    check(start != nullptr);
    DWORD off = 0;
    for (const std::string& k : parsed.keys) {
      if (!IsName(k)) continue;
      WCHAR v[4];
      check(ProfMemGetString(Widen(k).c_str(), u"", v, 4, start, &off) == 1 && v[0] == u'v');
    }
  }
  ProfMemFree(mem);
  return 0;
}
