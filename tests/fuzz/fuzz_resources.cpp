// Loads arbitrary bytes as a resource library and reads strings and
// resources from it.
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "zplat/host.h"
#include "zplat/zplat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::path(zplat::rootDir()) / "fs" / "C" / "fuzz";
    std::filesystem::create_directories(d);
    return d;
  }();
  {
    std::ofstream out(dir / "res.dll", std::ios::binary | std::ios::trunc);
    out.write("ZRES", 4);  // every input is a resource library candidate
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  HMODULE h = LoadLibraryW(u"C:\\fuzz\\res.dll");
  if (!h) return 0;
  WCHAR buf[64];
  for (UINT id = 0; id < 48; ++id) LoadStringW(h, id, buf, 64);
  for (WORD block = 1; block < 4; ++block) {
    if (HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(block), RT_STRING)) {
      auto* p = static_cast<const volatile uint8_t*>(LockResource(LoadResource(h, r)));
      DWORD n = SizeofResource(h, r);
      for (DWORD i = 0; i < n; ++i) (void)p[i];
    }
  }
  FindResourceW(h, u"NAME", RT_BITMAP);
  FreeLibrary(h);
  return 0;
}
