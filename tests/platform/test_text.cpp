// Text helpers, number parsing and MulDiv. Expected values are marked "doc"
// (Microsoft's documentation) or "chosen" (this layer's documented rule).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <string>

#include "zplat/zplat.h"

namespace {

TEST(MulDiv, RoundsHalfAwayFromZeroAndReportsOverflow) {
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {10, 3, 2, 15},             // exact
      {7, 1, 2, 4},               // 3.5 -> 4 (doc: rounded)
      {-7, 1, 2, -4},             // -3.5 -> -4: half away from zero
      {7, -1, 2, -4},
      {7, 1, -2, -4},
      {-7, -1, -2, -4},
      {5, 1, 3, 2},               // 1.67 -> 2
      {4, 1, 3, 1},               // 1.33 -> 1
      {-4, 1, 3, -1},
      {1, 1, 3, 0},
      {100, 0, 7, 0},
      {1, 1, 0, -1},              // doc: zero divisor
      {0, 0, 0, -1},
      {INT_MAX, 2, 1, -1},        // doc: overflow
      {INT_MIN, 1, -1, -1},       // 2147483648 does not fit
      {INT_MIN, 1, 1, INT_MIN},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // 64-bit intermediate
      {65536, 65536, 65536, 65536},
      {300, 254, 100, 762},       // a printer resolution scale
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(NumberParsing, WindowsRuntimeRules) {
  struct Case {
    const char* text;
    int expected;  // doc: CRT atoi/_wtoi
  } cases[] = {
      {"123", 123},
      {"  \t\n42", 42},           // leading blanks
      {"-17", -17},
      {"+17", 17},
      {"12abc", 12},              // stops at the first non-digit
      {"abc", 0},
      {"", 0},
      {"- 5", 0},                 // the sign must touch the digits
      {"--5", 0},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},    // saturates
      {"4294967295", INT_MAX},    // a "%lu" value above 0x7FFFFFFF
      {"-2147483648", INT_MIN},
      {"-99999999999999999999", INT_MIN},
      {"0x10", 0},
      {"007", 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(atoi(c.text), c.expected) << c.text;
    EXPECT_EQ(atol(c.text), c.expected) << c.text;  // LONG is 32 bits
    std::u16string w(c.text, c.text + std::char_traits<char>::length(c.text));
    EXPECT_EQ(_wtoi(w.c_str()), c.expected) << c.text;
    EXPECT_EQ(_wtol(w.c_str()), c.expected) << c.text;
  }
  EXPECT_EQ(std::atoi("4294967295"), INT_MAX);  // the std:: spelling gets the same rule
  EXPECT_EQ(_wtoi(nullptr), 0);
}

TEST(WideStrings, LengthAndBoundedCopy) {
  EXPECT_EQ(lstrlenW(u"abc"), 3);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  WCHAR buf[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(lstrcpynW(buf, u"abcdef", 4), buf);  // doc: iMaxLength - 1 units and a NUL
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(lstrcpynW(buf, u"z", 4), buf);
  EXPECT_EQ(std::u16string(buf), u"z");
  EXPECT_EQ(lstrcpynW(buf, nullptr, 4), nullptr);

  char16_t d[6] = u"ab";
  EXPECT_TRUE(zplat::wstr::cat(d, 6, u"cd"));
  EXPECT_FALSE(zplat::wstr::cat(d, 6, u"efg"));
  EXPECT_EQ(std::u16string(d), u"abcde");
  EXPECT_FALSE(zplat::wstr::copy(d, 3, u"xyz"));
  EXPECT_EQ(std::u16string(d), u"xy");
}

TEST(WideStrings, DecimalAtTheEndsOfTheRange) {
  const struct {
    int64_t value;
    const char16_t* text;
  } cases[] = {{0, u"0"},
               {-1, u"-1"},
               {4294967295LL, u"4294967295"},
               {INT32_MIN, u"-2147483648"},
               {INT64_MAX, u"9223372036854775807"},
               {INT64_MIN, u"-9223372036854775808"}};
  for (const auto& c : cases) {
    char16_t out[22];
    std::fill(std::begin(out), std::end(out), u'#');
    zplat::wstr::decimal(c.value, out);
    EXPECT_EQ(std::u16string(out), c.text);
    EXPECT_EQ(out[21], u'#') << "nothing past 21 units";
  }
}

TEST(WideStrings, CaseInsensitiveCompareOneRule) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool equal;  // chosen: simple upper-casing of the BMP
  } cases[] = {
      {u"ZELT.ini", u"zelt.INI", true},
      {u"TV76C1us.DLL", u"tv76c1US.dll", true},
      {u"\u00E9t\u00E9", u"\u00C9T\u00C9", true},       // é / É
      {u"stra\u00DFe", u"STRA\u00DFE", true},           // ß has no simple upper case
      {u"\u00FF", u"\u0178", true},                     // ÿ / Ÿ
      {u"\u03C3\u03BF\u03C6", u"\u03A3\u039F\u03A6", true},  // Greek
      {u"\u0436", u"\u0416", true},                     // Cyrillic ж / Ж
      {u"\uFF41", u"\uFF21", true},                     // full-width a / A
      {u"\u0131", u"I", false},                         // dotless i stays out of ASCII
      {u"\u017F", u"S", false},                         // long s too
      {u"abc", u"abd", false},
      {u"abc", u"ab", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lstrcmpiW(c.a, c.b) == 0, c.equal);
    EXPECT_EQ(_wcsicmp(c.a, c.b) == 0, c.equal);
  }
  EXPECT_LT(lstrcmpiW(u"abc", u"ABD"), 0);
  EXPECT_GT(lstrcmpiW(u"abc", u"AB"), 0);
  EXPECT_LT(lstrcmpiW(nullptr, u"a"), 0);
  EXPECT_EQ(_wcsnicmp(u"PRINTER1", u"printer2", 7), 0);
  EXPECT_NE(_wcsnicmp(u"PRINTER1", u"printer2", 8), 0);
  EXPECT_EQ(_wcsnicmp(u"ab", u"AB", 10), 0);  // stops at the terminator
}

TEST(FormatMessage, SystemTableIntoCallerAndAllocatedBuffers) {
  const DWORD system = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
  const std::u16string denied = u"Access is denied.\r\n";

  WCHAR buffer[64] = {};
  ASSERT_EQ(FormatMessageW(system, nullptr, ERROR_ACCESS_DENIED, neutral, buffer, 64, nullptr), denied.size());
  EXPECT_EQ(std::u16string(buffer), denied);
  // Exactly the text and its NUL fits; one unit less does not.
  EXPECT_EQ(FormatMessageW(system, nullptr, ERROR_ACCESS_DENIED, 0, buffer, DWORD(denied.size() + 1), nullptr),
            denied.size());
  SetLastError(0);
  EXPECT_EQ(FormatMessageW(system, nullptr, ERROR_ACCESS_DENIED, 0, buffer, DWORD(denied.size()), nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

  // The system allocates at least nSize units; LocalFree takes the block.
  LPWSTR allocated = nullptr;
  ASSERT_EQ(FormatMessageW(system | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_FILE_NOT_FOUND, neutral,
                           reinterpret_cast<LPWSTR>(&allocated), 200, nullptr),
            44u);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::u16string(allocated), u"The system cannot find the file specified.\r\n");
  EXPECT_GE(LocalSize(allocated), 200 * sizeof(WCHAR));
  EXPECT_EQ(LocalFree(allocated), nullptr);

  // A width mask keeps the text on one line.
  ASSERT_EQ(FormatMessageW(system | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr, ERROR_ACCESS_DENIED, 0, buffer, 64,
                           nullptr),
            denied.size() - 1);
  EXPECT_EQ(std::u16string(buffer), u"Access is denied. ");
}

TEST(FormatMessage, FailuresSetTheLastErrorAndAllocateNothing) {
  struct Case {
    DWORD flags;
    DWORD id;
    DWORD language;
    DWORD error;
  } cases[] = {
      {FORMAT_MESSAGE_FROM_SYSTEM, 0xDEAD, 0, ERROR_MR_MID_NOT_FOUND},
      {FORMAT_MESSAGE_FROM_SYSTEM, ERROR_ACCESS_DENIED, MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT),
       ERROR_RESOURCE_LANG_NOT_FOUND},
      {FORMAT_MESSAGE_FROM_STRING, ERROR_ACCESS_DENIED, 0, ERROR_INVALID_PARAMETER},
      {FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE, ERROR_ACCESS_DENIED, 0, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    LPWSTR allocated = nullptr;
    SetLastError(0);
    EXPECT_EQ(FormatMessageW(c.flags | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, c.id,
                             c.language, reinterpret_cast<LPWSTR>(&allocated), 0, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(allocated, nullptr);
  }
}

}  // namespace
