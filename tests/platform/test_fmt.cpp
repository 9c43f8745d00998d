// printf with Windows semantics from typed arguments. Expected values are
// marked "doc" (Microsoft's format-specification documentation) or "chosen"
// (this layer's rule for untrusted formats, see zplat/fmt.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

using zplat::fmt::formatA;
using zplat::fmt::formatW;

TEST(Printf, WideFormatTable) {
  const LONG l = 12;
  const DWORD big = 0x80000001u;
  const char16_t* name = u"ZELT";
  const char* narrow = "ansi";
  struct Case {
    std::u16string got, expected;
  } cases[] = {
      {formatW(u"%ld.%01d", l, 5), u"12.5"},                           // doc
      {formatW(u"%04d/%02d/%02d", 2024, 3, 7), u"2024/03/07"},         // doc
      {formatW(u"%02x", 10), u"0a"},                                   // doc
      {formatW(u"%02X%02X", 171, 7), u"AB07"},                         // doc
      {formatW(u"%s", name), u"ZELT"},                                 // doc: %s is wide in a wide format
      {formatW(u"%ws|%ls", name, name), u"ZELT|ZELT"},                 // doc
      {formatW(u"%S|%hs", narrow, narrow), u"ansi|ansi"},              // doc: %S is narrow in a wide format
      {formatW(u"%lu", big), u"2147483649"},                           // doc: l = 32 bits
      {formatW(u"%ld", big), u"-2147483647"},
      {formatW(u"%I64d|%lld", INT64_C(-5000000000), INT64_C(5000000000)), u"-5000000000|5000000000"},  // doc
      {formatW(u"%d", INT64_C(0x100000005)), u"5"},                    // chosen: cut to the conversion's 32 bits
      {formatW(u"%hd", 70000), u"4464"},                               // doc: h = 16 bits
      {formatW(u"[%5d|%-5d|%+d|% d]", 42, 42, 42, 42), u"[   42|42   |+42| 42]"},  // doc
      {formatW(u"[%.3d|%5.3d|%.0d]", 7, -7, 0), u"[007| -007|]"},      // doc
      {formatW(u"[%*d|%-*d|%.*s]", 4, 1, 3, 2, 2, u"abcdef"), u"[   1|2  |ab]"},  // doc: '*'
      {formatW(u"[%#x|%#o|%o]", 255, 8, 8), u"[0xff|010|10]"},         // doc
      {formatW(u"[%6s|%-6s|%.2s]", u"ab", u"ab", u"abc"), u"[    ab|ab    |ab]"},  // doc
      {formatW(u"%c%c%C", u'W', 'x', 'n'), u"Wxn"},                    // doc
      {formatW(u"%u%%", 50u), u"50%"},                                 // doc
      {formatW(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},  // doc
      {formatW(u"%.2f|%5.1f", 3.14159, -2.26), u"3.14| -2.3"},        // doc
      {formatW(u"%p", reinterpret_cast<void*>(0x1234)), u"0000000000001234"},  // doc: x64
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Printf, NarrowFormatSwapsTheTextWidths) {
  EXPECT_EQ(formatA("%s|%S|%ws|%hs", "a", u"b", u"c", "d"), "a|b|c|d");  // doc
  EXPECT_EQ(formatA("%ld.%01d", 3, 0), "3.0");
  EXPECT_EQ(formatA("%s", u"wide"), "");  // chosen: wide text where narrow is due renders empty
  char buf[64];
  EXPECT_EQ(wsprintfA(buf, "%s=%d", "key", 7), 5);
  EXPECT_STREQ(buf, "key=7");
}

TEST(Printf, ResourceStringArgumentsUnderDbcs) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; }));
  // Narrow text in a wide format converts through the ANSI code page.
  EXPECT_EQ(formatW(u"[%S]", "\x95\x5C"), u"[\u8868]");
  EXPECT_EQ(formatA("[%ws]", u"\u8868"), "[\x95\x5C]");
}

TEST(Printf, MissingOrMismatchedArgumentsRenderEmpty) {
  struct Case {
    std::u16string got, expected;  // chosen
  } cases[] = {
      {formatW(u"a%db%sc"), u"abc"},                         // missing
      {formatW(u"[%s]", 5), u"[]"},                          // a number for %s
      {formatW(u"[%d]", u"text"), u"[]"},                    // text for %d
      {formatW(u"[%d|%s]", u"text", u"next"), u"[|next]"},   // the mismatched argument is used up
      {formatW(u"[%f]", 3), u"[]"},
      {formatW(u"[%*d]", u"w", 5), u"[]"},                   // a bad '*'
      {formatW(u"[%5"), u"["},                               // the format ends inside a conversion
      {formatW(u"[%y]"), u"[y]"},                            // unknown conversion is copied
      {formatW(u"[%s]", "narrow"), u"[]"},                   // narrow text for a wide %s
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
  // %n writes nothing and renders nothing.
  int target = 77;
  EXPECT_EQ(formatW(u"ab%ncd", &target), u"abcd");
  EXPECT_EQ(target, 77);
}

TEST(Printf, BufferLimits) {
  // wsprintfW stores at most 1023 units and a NUL (doc).
  std::u16string longText(2000, u'x');
  WCHAR big[1100];
  big[1023] = u'#';
  EXPECT_EQ(wsprintfW(big, u"%s", longText.c_str()), 1023);
  EXPECT_EQ(big[1023], 0);
  // swprintf: count includes the NUL, always terminated, -1 when cut (doc).
  WCHAR w[6];
  EXPECT_EQ(swprintf(w, 6, u"%d", 12345), 5);
  EXPECT_EQ(std::u16string(w), u"12345");
  EXPECT_EQ(swprintf(w, 6, u"%d", 123456), -1);
  EXPECT_EQ(std::u16string(w), u"12345");
  // _snwprintf: no NUL when the text fills the buffer exactly; -1 when cut (doc).
  WCHAR s[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(_snwprintf(s, 3, u"%s", u"ab"), 2);
  EXPECT_EQ(std::u16string(s), u"ab");
  EXPECT_EQ(_snwprintf(s, 3, u"%s", u"xyz"), 3);
  EXPECT_EQ(s[3], u'#');
  EXPECT_EQ(_snwprintf(s, 3, u"%s", u"12345"), -1);
  EXPECT_EQ(std::u16string(s, 3), u"123");
  EXPECT_EQ(s[3], u'#');
  // A huge width is counted, not looped over.
  char n[8];
  EXPECT_EQ(_snprintf(n, 8, "%999999999d", 1), -1);
}

}  // namespace
