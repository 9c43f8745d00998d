// The PJL value-text sanitiser: control bytes, quotes and cut double-byte
// characters.
#include <gtest/gtest.h>

#include <string>

#include "settings/pjl_value_text.h"

namespace {

TEST(PjlValueText, Sanitiser) {
  struct Case {
    std::string in, out;
    UINT codePage;
  } cases[] = {
      {"plain", "plain", 1252},
      {std::string("a\"b\r\n\x1b\x00z", 8), "a'b    z", 1252},
      {"\x82\xa0ok", "\x82\xa0ok", 932},  // a whole double-byte character
      {"ab\x82", "ab", 932},              // a lead byte at the end
      {"a\x82\nb", "a b", 932},           // a lead byte before a control byte
      {"\x82\"", "'", 932},               // a quote is no trail byte
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    const size_t n = PjlSanitizeValueText(text.data(), text.size(), c.codePage);
    EXPECT_EQ(text.substr(0, n), c.out) << c.in;
  }
}

}  // namespace
