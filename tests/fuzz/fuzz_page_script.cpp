// Page scripts and BMP files come from the user (zeltctl print --script):
// any bytes give a program or one reason naming a line, never a crash; a
// program that reads is played on a small bitmap by the engine alone. The
// input's first word, read as a whole number and as a decimal, gives
// exactly what the C library's readers give.
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "page_script.h"
#include "zplat/gdi_host.h"

namespace zelt::script {
bool toInt(std::string_view s, int64_t lo, int64_t hi, int64_t* out);
bool toDouble(std::string_view s, double lo, double hi, double* out);
}  // namespace zelt::script

namespace {

// The word at the start of `data` (up to a blank or 40 bytes), against
// strtoll and strtod on the same bytes.
void checkNumber(const uint8_t* data, size_t size) {
  size_t n = 0;
  while (n < size && n < 40 && data[n] != ' ' && data[n] != '\n' && data[n] != 0) ++n;
  const std::string word(reinterpret_cast<const char*>(data), n);
  const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  char* end = nullptr;
  int64_t i = 0;
  const bool gotInt = zelt::script::toInt(word, INT64_MIN, INT64_MAX, &i);
  errno = 0;
  const long long wantInt = std::strtoll(word.c_str(), &end, hex ? 16 : 10);
  const bool blankFirst = !word.empty() && std::strchr(" \t\n\v\f\r", word[0]);
  const bool intOk = !word.empty() && !blankFirst && !errno && !*end;
  if (gotInt != intOk || (intOk && i != wantInt)) __builtin_trap();
  double d = 0;
  const bool gotDouble = zelt::script::toDouble(word, -HUGE_VAL, HUGE_VAL, &d);
  errno = 0;
  const double wantDouble = std::strtod(word.c_str(), &end);
  const bool doubleOk = !word.empty() && !blankFirst && !errno && !*end && std::isfinite(wantDouble);
  if (gotDouble != doubleOk || (doubleOk && std::memcmp(&d, &wantDouble, sizeof d) != 0)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  checkNumber(data + 1, size - 1);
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
