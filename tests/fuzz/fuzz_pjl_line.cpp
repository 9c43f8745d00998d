// The exclusion library's line reader takes whatever an application sends as
// a job's lines: any bytes must parse or be refused without a read past the
// terminator. Oracles: every step consumes at least one byte and no more than
// what remains; a parsed line written back reads as the same name and value
// and is consumed whole; the base lookup agrees with a plain walk of the lines.
// Input: the bytes of the text (the first NUL ends it, as for a caller's text).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pjl/pjl_line.h"
#include "pjl/pjl_text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

struct Line {
  int32_t offset;
  std::string name;
  std::string value;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size block, so a read past the terminator is a heap overflow.
  std::vector<char> text(data, data + size);
  text.push_back(0);
  const size_t length = std::strlen(text.data());

  PjlTextBuffer written;
  check(PjlTextInit(&written) == 0);
  std::vector<Line> lines;
  char name[kPjlTokenSize], value[kPjlTokenSize];
  size_t at = 0;
  for (;;) {
    const int32_t n = ExcParsePjlLine(text.data() + at, name, value);
    if (n <= 0) break;
    check(static_cast<size_t>(n) <= length - at);
    check(std::strlen(name) < kPjlTokenSize && std::strlen(value) < kPjlTokenSize);
    lines.push_back({static_cast<int32_t>(at), name, value});

    // Written back, the line reads as itself and is consumed whole.
    written.length = 0;
    std::memset(written.data, 0, static_cast<size_t>(written.capacity));
    check(ExcWritePjlLine(&written, name, value) == 0);
    char again[kPjlTokenSize], againValue[kPjlTokenSize];
    check(ExcParsePjlLine(written.data, again, againValue) == written.length);
    check(lines.back().name == again && lines.back().value == againValue);
    at += static_cast<size_t>(n);
  }

  // The lookup of each name seen (and of one never seen) against the plain
  // walk: the first line of that name, else all lines read.
  std::vector<std::string> names;
  for (const Line& l : lines) names.push_back(l.name);
  names.push_back("NO SUCH NAME");
  for (const std::string& wanted : names) {
    int32_t expectOffset = static_cast<int32_t>(at);
    std::string expectValue;
    for (const Line& l : lines)
      if (l.name == wanted) {
        expectOffset = l.offset;
        expectValue = l.value;
        break;
      }
    check(ExcFindBaseValue(text.data(), wanted.c_str(), value) == expectOffset);
    check(expectValue == value);
  }
  PjlTextFree(&written);
  return 0;
}
