// The character classes of the model description's bytes. The table is
// built at compile time from the class definitions, so the definitions are
// the only source.
#include <array>

#include "model/statement_tokens.h"

namespace {
constexpr bool In(unsigned c, const char* set) {
  for (; *set; ++set)
    if (static_cast<unsigned char>(*set) == c) return true;
  return false;
}

constexpr std::array<BYTE, 256> BuildClasses() {
  std::array<BYTE, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    BYTE bits = 0;
    if (c >= '0' && c <= '9') bits |= kMdlDigit;
    if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) bits |= kMdlHexLetter;
    if (c == '\n' || c == '\r') bits |= kMdlEndOfLine;
    if (c == '\t' || c == ' ') bits |= kMdlBlank;
    if (c >= 0x21 && c <= 0x7E && c != '/' && c != ':') bits |= kMdlOptionChar;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || In(c, "/@[]\\^_`"))
      bits |= kMdlKeywordChar;
    if (In(c, "\t\n\r \"#$%&'()*,./:;<=>?{|}")) bits |= kMdlSeparator;
    t[c] = bits;
  }
  return t;
}

constexpr std::array<BYTE, 256> kClasses = BuildClasses();
static_assert(kClasses['A'] == (kMdlHexLetter | kMdlOptionChar | kMdlKeywordChar));
static_assert(kClasses['/'] == (kMdlKeywordChar | kMdlSeparator));
static_assert(kClasses[':'] == kMdlSeparator);
static_assert(kClasses[' '] == (kMdlBlank | kMdlSeparator));
static_assert(kClasses[0x80] == 0 && kClasses[0xFF] == 0 && kClasses[0] == 0);
}  // namespace

const BYTE g_mdlCharClass[256] = {
#define ROW(i) kClasses[i], kClasses[i + 1], kClasses[i + 2], kClasses[i + 3], kClasses[i + 4], kClasses[i + 5], \
               kClasses[i + 6], kClasses[i + 7]
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),  ROW(64),  ROW(72),  ROW(80),
    ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120), ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168),
    ROW(176), ROW(184), ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};
