// Code pages: the Windows conversion calls at their boundaries.
// Expected values are marked "doc" (Microsoft's documentation or published
// code-page tables), "observed" (seen on Windows) or "chosen" (a rule of this
// layer where Windows is undocumented, see docs/platform-codepages.md).
#include <gtest/gtest.h>

#include <string>

#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

void setAnsiCodePage(UINT cp) {
  ASSERT_TRUE(zplat::updateMachine([cp](zplat::MachineState& m) { m.ansiCodePage = cp; }));
}

std::u16string toWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
  int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return u"<fail>";
  std::u16string w(static_cast<size_t>(n), u'\0');
  EXPECT_EQ(n, MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), w.data(), n));
  return w;
}

std::string toAnsi(UINT cp, const std::u16string& text, BOOL* usedDefault = nullptr, const char* def = nullptr,
                   DWORD flags = 0) {
  int n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, def, usedDefault);
  if (n <= 0) return "<fail>";
  std::string s(static_cast<size_t>(n), '\0');
  EXPECT_EQ(n, WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), s.data(), n, def,
                                   usedDefault));
  return s;
}

TEST(CodePage1252, UpperHalfControlsAndPinnedBytes) {
  // 0x80-0x9F of 1252 (doc: Microsoft's cp1252 table), plus the five bytes
  // that table leaves undefined and Windows passes through (observed).
  const char16_t expected[32] = {
      0x20AC, 0x0081 /*observed*/, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D /*observed*/, 0x017D, 0x008F /*observed*/,
      0x0090 /*observed*/, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D /*observed*/, 0x017E, 0x0178};
  for (int b = 0x80; b <= 0x9F; ++b) {
    std::string in(1, static_cast<char>(b));
    EXPECT_EQ(toWide(1252, in), std::u16string(1, expected[b - 0x80])) << std::hex << b;
  }
  // Every byte of 1252 is defined and comes back unchanged (doc + observed).
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::u16string w = toWide(1252, all, MB_ERR_INVALID_CHARS);
  ASSERT_EQ(w.size(), 256u);
  EXPECT_EQ(toAnsi(1252, w), all);
}

TEST(CodePage1252, UnmappableBecomesDefaultCharacter) {
  BOOL used = -1;
  // No best fit here: U+0100 would best-fit to 'A' on Windows without
  // WC_NO_BEST_FIT_CHARS (doc); this layer always gives '?' (deviation).
  EXPECT_EQ(toAnsi(1252, u"a\u4E00b\u0100", &used), "a?b?");  // doc: default '?'
  EXPECT_EQ(used, TRUE);
  EXPECT_EQ(toAnsi(1252, u"abc", &used), "abc");
  EXPECT_EQ(used, FALSE);
  EXPECT_EQ(toAnsi(1252, u"a\u4E00", &used, "*", WC_NO_BEST_FIT_CHARS), "a*");  // doc: lpDefaultChar
  EXPECT_EQ(used, TRUE);
}

TEST(CodePageCalls, FailWhereTheOutputDoesNotFitRtlCuts) {
  setAnsiCodePage(1252);
  WCHAR w[8] = {};
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdef", 6, w, 4), 0);  // doc
  EXPECT_EQ(GetLastError(), 122u);                                   // doc: ERROR_INSUFFICIENT_BUFFER
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdef", 6, nullptr, 0), 6);  // doc: size query
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);    // doc: -1 counts the NUL

  char a[16] = {};
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abcdef", 6, a, 5, nullptr, nullptr), 0);  // doc
  EXPECT_EQ(GetLastError(), 122u);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abcdef", -1, nullptr, 0, nullptr, nullptr), 7);  // doc

  // "abcdef" into a 4-byte wide output: "ab", 4 bytes (doc: byte counts).
  WCHAR out[8] = {};
  ULONG bytes = 99;
  EXPECT_EQ(RtlMultiByteToUnicodeN(out, 4, &bytes, "abcdef", 6), STATUS_SUCCESS);
  EXPECT_EQ(bytes, 4u);
  EXPECT_EQ(std::u16string(out), u"ab");
  // u"abcdef" into a 10-byte ANSI output: "abcdef", 6 bytes, the rest untouched (doc).
  char ansi[10] = {};
  EXPECT_EQ(RtlUnicodeToMultiByteN(ansi, 10, &bytes, u"abcdef", 12), STATUS_SUCCESS);
  EXPECT_EQ(bytes, 6u);
  EXPECT_EQ(std::string(ansi, 10), std::string("abcdef\0\0\0\0", 10));
  // An odd byte size drops the half unit (doc: byte counts).
  EXPECT_EQ(RtlMultiByteToUnicodeN(out, 5, &bytes, "abcdef", 6), STATUS_SUCCESS);
  EXPECT_EQ(bytes, 4u);
  // The Eng forms behave the same.
  EngUnicodeToMultiByteN(ansi, 3, &bytes, const_cast<WCHAR*>(u"xyz!"), 8);
  EXPECT_EQ(bytes, 3u);
  EXPECT_EQ(std::string(ansi, 3), "xyz");
}

TEST(CodePageCalls, BadParametersFailWithoutWriting) {
  WCHAR w[4] = {u'x', u'x', u'x', u'x'};
  struct Case {
    UINT cp;
    const char* in;
    int n;
    int outSize;
    DWORD flags;
    DWORD error;
  } cases[] = {
      {1252, "abc", 0, 4, 0, ERROR_INVALID_PARAMETER},        // doc: a zero input size fails
      {1252, nullptr, 3, 4, 0, ERROR_INVALID_PARAMETER},      // doc
      {1252, "abc", -2, 4, 0, ERROR_INVALID_PARAMETER},       // doc
      {12345, "abc", 3, 4, 0, ERROR_INVALID_PARAMETER},       // doc: unknown code page
      {1252, "abc", 3, 4, 0x1000, ERROR_INVALID_FLAGS},       // doc
      {CP_UTF8, "abc", 3, 4, MB_PRECOMPOSED, ERROR_INVALID_FLAGS},  // doc: UTF-8 takes MB_ERR_INVALID_CHARS only
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.cp, c.flags, c.in, c.n, w, c.outSize), 0) << c.cp << " " << c.n;
    EXPECT_EQ(GetLastError(), c.error) << c.cp << " " << c.n;
  }
  BOOL used;
  char a[4];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, a, 4, nullptr, &used), 0);  // doc
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ULONG bytes = 7;
  EXPECT_EQ(RtlMultiByteToUnicodeN(nullptr, 8, &bytes, "ab", 2), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(bytes, 0u);
}

TEST(CodePage932, LoneLeadByteAndUndefinedInput) {
  setAnsiCodePage(932);
  EXPECT_EQ(GetACP(), 932u);
  // MultiByteToWideChar: a lone lead byte at the end gives the default
  // character (chosen); undefined input gives U+30FB (observed).
  EXPECT_EQ(toWide(CP_ACP, "a\x82"), u"a\u30FB");
  EXPECT_EQ(toWide(CP_ACP, "\x85\x40z"), u"\u30FBz");  // row 0x85 is empty: observed U+30FB
  // A lead byte before a byte outside the trail range converts alone (chosen).
  EXPECT_EQ(toWide(CP_ACP, "\x82\r\n"), u"\u30FB\r\n");
  SetLastError(0);
  char bad[] = "\x85\x40";
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bad, 2, nullptr, 0), 0);  // doc
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));

  // The Rtl forms stop before the lone lead byte (doc: never split).
  WCHAR out[8] = {};
  ULONG bytes = 0;
  EXPECT_EQ(RtlMultiByteToUnicodeN(out, sizeof out, &bytes, "a\x82", 2), STATUS_SUCCESS);
  EXPECT_EQ(bytes, 2u);
  EXPECT_EQ(out[0], u'a');
  // ...and never split a double-byte character in the output (doc).
  char ansi[4] = {};
  EXPECT_EQ(RtlUnicodeToMultiByteN(ansi, 2, &bytes, u"a\u3042", 4), STATUS_SUCCESS);
  EXPECT_EQ(bytes, 1u);
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u3042", 1, ansi, 1, nullptr, nullptr), 0);  // doc
  EXPECT_EQ(GetLastError(), 122u);
}

TEST(CodePage932, DoubleByteRoundTripWithAsciiTrailBytes) {
  setAnsiCodePage(932);
  // Trail bytes 0x5C '\', 0x5D ']', 0x5B '[' and 0x61 'a' belong to the
  // character (doc: Microsoft's cp932 table).
  struct Case {
    const char* bytes;
    std::u16string text;
  } cases[] = {
      {"\x95\x5C", u"\u8868"},        // 表
      {"\x83\x5C", u"\u30BD"},        // ソ
      {"\x83\x5D", u"\u30BE"},        // ゾ
      {"\x95\x5B", u"\u7968"},        // 票
      {"\x83\x61", u"\u30C2"},        // ヂ
      {"[\x95\x5C]=\x83\x61", u"[\u8868]=\u30C2"},
      {"\xA1\xDF", u"\uFF61\uFF9F"},  // half-width katakana, single bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toWide(CP_ACP, c.bytes), c.text) << c.bytes;
    EXPECT_EQ(toAnsi(CP_ACP, c.text), c.bytes) << c.bytes;
  }
  // Characters with two codes take the one Windows writes (observed): the
  // JIS row for U+2252 rather than the NEC row, the IBM row for U+2170.
  EXPECT_EQ(toWide(932, "\x87\x90"), u"\u2252");
  EXPECT_EQ(toAnsi(932, u"\u2252"), "\x81\xE0");
  EXPECT_EQ(toAnsi(932, u"\u2170"), "\xFA\x40");
  // Single bytes Windows maps though the published table leaves them out (observed).
  EXPECT_EQ(toWide(932, "\x80\xA0\xFD"), u"\u0080\uF8F0\uF8F1");
}

TEST(CodePage932, LeadBytesAndCodePageInfo) {
  setAnsiCodePage(932);
  struct Case {
    BYTE b;
    BOOL lead;  // doc: lead-byte ranges 0x81-0x9F, 0xE0-0xFC
  } cases[] = {{0x80, FALSE}, {0x81, TRUE}, {0x9F, TRUE}, {0xA0, FALSE}, {0xDF, FALSE},
               {0xE0, TRUE},  {0xFC, TRUE}, {0xFD, FALSE}, {'\\', FALSE}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsDBCSLeadByteEx(932, c.b), c.lead) << int(c.b);
    EXPECT_EQ(IsDBCSLeadByte(c.b), c.lead) << int(c.b);
    EXPECT_EQ(IsDBCSLeadByteEx(1252, c.b), FALSE);
  }
  CPINFO info;
  ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
  EXPECT_EQ(info.MaxCharSize, 2u);
  EXPECT_EQ(info.DefaultChar[0], '?');
  const BYTE leads[6] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};
  EXPECT_EQ(std::basic_string<BYTE>(info.LeadByte, 6), std::basic_string<BYTE>(leads, 6));
  USHORT oem = 0, ansi = 0;
  EngGetCurrentCodePage(&oem, &ansi);
  EXPECT_EQ(ansi, 932);
  EXPECT_EQ(oem, 932);
  SetLastError(0);
  EXPECT_FALSE(IsDBCSLeadByteEx(4242, 0x81));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePageDbcs, ChineseAndKoreanPages) {
  struct Case {
    UINT cp;
    const char* bytes;
    std::u16string text;
  } cases[] = {
      {936, "\xD6\xD0", u"\u4E2D"},  // doc: 中
      {936, "\x80", u"\u20AC"},      // doc: euro as a single byte
      {949, "\xC7\xD1", u"\uD55C"},  // doc: 한
      {950, "\xA4\xA4", u"\u4E2D"},  // doc: 中
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toWide(c.cp, c.bytes), c.text) << c.cp;
    EXPECT_EQ(toAnsi(c.cp, c.text), c.bytes) << c.cp;
  }
  // A lone lead byte at the end under the other pages gives their '?' (chosen).
  for (UINT cp : {936u, 949u, 950u}) EXPECT_EQ(toWide(cp, "x\x81"), u"x?") << cp;
  // A caller's double-byte default character is written whole.
  EXPECT_EQ(toAnsi(936, u"\u0100", nullptr, "\xD6\xD0"), "\xD6\xD0");
}

TEST(CodePageUtf8, RoundTripAndMalformedInput) {
  const std::u16string text = u"\u00E9\u20AC\U0001F600";
  EXPECT_EQ(toAnsi(CP_UTF8, text), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(toWide(CP_UTF8, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), text);
  EXPECT_EQ(toWide(CP_UTF8, "a\xC3"), u"a\uFFFD");            // doc: U+FFFD
  EXPECT_EQ(toWide(CP_UTF8, "\xE2\x82z"), u"\uFFFDz");         // doc: one U+FFFD per maximal subpart
  EXPECT_EQ(toWide(CP_UTF8, "a\xC3", MB_ERR_INVALID_CHARS), u"<fail>");  // doc
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(toAnsi(CP_UTF8, std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");  // doc: lone surrogate
}

}  // namespace
