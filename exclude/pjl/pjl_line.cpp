// Reading and writing PJL command lines.
#include "pjl/pjl_line.h"

#include <climits>
#include <cstddef>
#include <cstring>

namespace {

// Character classes by byte, one load a byte: 1 blank (TAB, space), 2 a
// token's end (NUL, blank, CR, LF).
constexpr unsigned char kBlank = 1, kEnd = 2;
struct Classes {
  unsigned char of[256] = {};
  constexpr Classes() {
    of[0] = kEnd;
    of[0x09] = of[0x20] = kBlank | kEnd;  // TAB, space
    of[0x0D] = of[0x0A] = kEnd;           // CR, LF
  }
};
constexpr Classes kClasses;

bool IsBlank(char c) { return kClasses.of[static_cast<unsigned char>(c)] & kBlank; }
bool EndsToken(char c) { return kClasses.of[static_cast<unsigned char>(c)] & kEnd; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Matches `word` at `p` byte by byte, so a NUL in the text ends the compare
// before anything behind it is read. Returns the address after the word, or
// NULL on a mismatch.
const char* Expect(const char* p, const char* word) {
  for (; *word; ++word, ++p)
    if (*p != *word) return nullptr;
  return p;
}

}  // namespace

const char* ExcNextToken(char* out, const char* text) {
  const char* p = SkipBlanks(text);
  int n = 0;
  while (!EndsToken(p[n])) {
    // A token that does not fit is refused rather than cut: a cut name could
    // be another command, a cut value another value.
    if (n == kPjlTokenSize - 1) {
      out[0] = 0;
      return nullptr;
    }
    out[n] = p[n];
    ++n;
  }
  out[n] = 0;
  return p + n;
}

int32_t ExcParsePjlLine(const char* text, char* name, char* value) {
  if (!text || !name || !value) return 0;
  name[0] = value[0] = 0;
  const char* p = SkipBlanks(text);
  if (*p == 0) return 0;
  if (!(p = Expect(p, "@PJL"))) return -1;
  if (!(p = Expect(SkipBlanks(p), "SET"))) return -1;
  if (!(p = ExcNextToken(name, p))) return -1;
  p = SkipBlanks(p);
  if (*p != '=') return -1;
  if (!(p = ExcNextToken(value, p + 1))) return -1;
  if (!(p = Expect(SkipBlanks(p), "\r\n"))) return -1;
  // Runs of blanks are unbounded; a line longer than the count can say is
  // refused like any other that does not fit.
  const ptrdiff_t consumed = p - text;
  return consumed > INT32_MAX ? -1 : static_cast<int32_t>(consumed);
}

int32_t ExcFindBaseValue(const char* text, const char* name, char* value) {
  if (value) value[0] = 0;
  if (!text || !name || !value) return 0;
  char lineName[kPjlTokenSize], lineValue[kPjlTokenSize];
  int64_t offset = 0;
  for (;;) {
    const int32_t n = ExcParsePjlLine(text + offset, lineName, lineValue);
    if (n <= 0) break;
    if (std::strcmp(lineName, name) == 0) {
      std::memcpy(value, lineValue, std::strlen(lineValue) + 1);
      break;
    }
    offset += n;
    if (offset > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(offset);
}

int32_t ExcWritePjlLine(PjlTextBuffer* text, const char* name, const char* value) {
  if (!text || !name || !value) return -1;
  const int32_t before = text->length;
  if (PjlTextAppend(text, "@PJL SET ") == 0 && PjlTextAppend(text, name) == 0 && PjlTextAppend(text, " = ") == 0 &&
      PjlTextAppend(text, value) == 0 && PjlTextAppend(text, " \r\n") == 0)
    return 0;
  PjlTextCut(text, before);
  return -1;
}
