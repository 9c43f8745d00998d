// Page scripts and BMP files come from the user (zeltctl print --script):
// any bytes give a program or one reason naming a line, never a crash; a
// program that reads is played on a small bitmap by the engine alone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "page_script.h"
#include "zplat/gdi_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  const std::vector<BYTE> rest(data + 1, data + size);
  if (data[0] & 1) {
    zelt::script::BmpImage image;
    std::string why;
    if (zelt::script::readBmp(rest, &image, &why)) {
      const uint64_t rows = uint64_t(image.stride) * uint64_t(image.cy);
      if (image.bits.size() != rows || image.cx <= 0 || image.cy <= 0) __builtin_trap();
    } else if (why.empty()) {
      __builtin_trap();
    }
    return 0;
  }
  zelt::script::Program program;
  std::string why;
  const std::string text(rest.begin(), rest.end());
  if (!zelt::script::parseScript(text, "/nonexistent", &program, &why)) {
    if (why.empty()) __builtin_trap();
    return 0;
  }
  zplat::gdi::Bitmap page(zplat::gdi::BitmapSpec{(data[0] & 2) ? ULONG(BMF_1BPP) : ULONG(BMF_24BPP), 64, 64, true});
  if (!page.ok()) return 0;
  for (size_t n = 0; n < program.pages.size() && n < 4; ++n) {
    std::vector<zelt::script::CallResult> results;
    zelt::script::playPage(program, n, zelt::script::Target{page.so(), nullptr, POINTL{0, 0}}, &results, &why);
  }
  return 0;
}
