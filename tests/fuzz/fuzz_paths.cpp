// Windows path names from untrusted text (profile values, registry data):
// the name parser and the wildcard matcher behind GetFullPathNameW,
// GetFileAttributesW and FindFirstFileW. Input: UTF-16LE units; the first
// unit picks the call.
#include <cstddef>
#include <cstdint>
#include <string>

#include <unistd.h>

#include <cstdlib>

#include "zplat/host.h"
#include "zplat/zplat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never the user's root. libFuzzer may end without running exit handlers,
  // so a standalone run reuses one fixed folder rather than leaving a fresh
  // one behind each time; the replay runner has set a fresh root already.
  static const bool rooted = [] {
    if (const char* r = std::getenv("ZELT_PLATFORM_ROOT"); r && *r) return true;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelt-fuzz-paths-" + std::to_string(::getuid());
    zplat::setRootDir(dir);
    return true;
  }();
  (void)rooted;
  if (size < 2) return 0;
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    text.push_back(c == 0 ? u'\\' : c);
  }
  char16_t which = text[0];
  text.erase(0, 1);
  // Keep every name inside a folder of its own so nothing is created
  // outside the test's root.
  std::u16string path = u"C:\\fz\\" + text;
  switch (which % 3) {
    case 0: {
      WCHAR buf[MAX_PATH];
      LPWSTR part = nullptr;
      DWORD n = GetFullPathNameW(text.c_str(), MAX_PATH, buf, &part);
      if (n < MAX_PATH && part && (part < buf || part > buf + n)) __builtin_trap();
      break;
    }
    case 1:
      GetFileAttributesW(path.c_str());
      break;
    default: {
      WIN32_FIND_DATAW d;
      HANDLE h = FindFirstFileW(path.c_str(), &d);
      if (h != INVALID_HANDLE_VALUE) {
        while (FindNextFileW(h, &d)) {
        }
        FindClose(h);
      }
      break;
    }
  }
  return 0;
}
