// Loads arbitrary bytes as a bitmap file through the picture loader: the
// file is checked whole before anything is allocated, so a bad file is
// refused (NULL, size 0) and never read past its end.
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "pictures/pictures.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::path(zplat::rootDir()) / "fs" / "C" / "fuzz";
    std::filesystem::create_directories(d);
    return d;
  }();
  {
    std::ofstream out(dir / "in.bmp", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  int w = -1, h = -1;
  HBITMAP b = DlgLoadBmpFile(u"C:\\fuzz\\in.bmp", &w, &h);
  if (b) {
    BITMAP info{};
    GetObjectW(b, sizeof info, &info);
    if (info.bmWidth != w || info.bmHeight != h) __builtin_trap();
    DeleteObject(b);
  } else if (w != 0 || h != 0) {
    __builtin_trap();
  }
  return 0;
}
