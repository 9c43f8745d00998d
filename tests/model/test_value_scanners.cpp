// The value scanners the statement handlers share: the quoted-text decoder,
// the number helpers with their 32-bit wrap, words and word tables.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "model/value_scanners.h"
#include "model_text.h"

namespace {

// A token over `text` (the scanners' view of a statement's value).
struct Token {
  std::string bytes;
  TokenBuffer buffer{};
  explicit Token(const std::string& text) : bytes(text + std::string(1, '\0')) {
    buffer.capacity = buffer.length = static_cast<uint32_t>(text.size());
    buffer.text = bytes.data();
  }
};

struct Arena {
  CompileState* state = MdlNewCompileState();
  ~Arena() { MdlFreeCompileState(state); }
};

struct QuotedCase {
  std::string token;
  bool found;           // a text comes back
  std::string decoded;
  char next;            // the byte after the closing quote
  uint32_t cursor;      // where the cursor ends
};

TEST(ValueScanners, QuotedTextTable) {
  const QuotedCase cases[] = {
      {"\"<1B45>%%\"", true, "\x1B\x45%", 0, 10},
      {"\"a%\"b\"", true, "a\"b", 0, 6},
      {"\"<1B4>\"", true, "\x1B", 0, 7},        // a digit without its partner is passed over
      {"\"<zz41>\"", true, "A", 0, 8},          // so is a byte that is no hex digit
      {"\"%<\"", true, "<", 0, 4},
      {"\"a\r\nb\"", true, "ab", 0, 6},
      {"\"<1B\"45>\"", true, "\x1B", '4', 5},    // a quote ends the text inside a hex section
      {"x \"abc\" y", true, "abc", ' ', 7},
      {"\"abc", true, "abc", 0, 4},              // no closing quote: the end of the token
      {"\"ab%", true, "ab", 0, 4},               // a "%" as the last byte ends the text
      {"\"%(x\"", true, "(x", 0, 5},
      {"\"<00>\"", true, std::string(1, '\0'), 0, 6},
      {"\"\" \"s\"", false, "", ' ', 2},           // empty: none, but the cursor moves on
      {"\"<4>\"", false, "", 0, 5},
      {"abc", false, "", 0, 0},                  // no opening quote: the cursor stays
  };
  for (const auto& c : cases) {
    Arena arena;
    Token token(c.token);
    char next = 'X';
    uint32_t length = 99;
    char* copy = MdlCopyQuotedText(arena.state, &token.buffer, &next, &length);
    SCOPED_TRACE(c.token);
    EXPECT_EQ(copy != nullptr, c.found);
    if (copy) {
      EXPECT_EQ(std::string(copy, length), c.decoded);
      EXPECT_EQ(copy[length], 0);
    }
    EXPECT_EQ(next, c.next);
    EXPECT_EQ(token.buffer.cursor, c.cursor);
    EXPECT_EQ(token.bytes[token.buffer.length], 0) << "the token's NUL is never written";
  }
}

TEST(ValueScanners, QuotedTextsInARow) {
  Arena arena;
  Token token("{ \"pre<1B>\" \"suf\" }");
  char next = 0;
  char* first = MdlCopyQuotedText(arena.state, &token.buffer, &next);
  ASSERT_TRUE(first);
  EXPECT_STREQ(first, "pre\x1B");
  EXPECT_EQ(next, ' ');
  char* second = MdlCopyQuotedText(arena.state, &token.buffer, &next);
  ASSERT_TRUE(second);
  EXPECT_STREQ(second, "suf");
  EXPECT_EQ(MdlCopyQuotedText(arena.state, &token.buffer, &next), nullptr);
}

TEST(ValueScanners, QuotedWide) {
  Arena arena;
  Token token("\"zeltres%\".dll\"");
  WCHAR* wide = MdlCopyQuotedWide(arena.state, &token.buffer, nullptr);
  ASSERT_TRUE(wide);
  EXPECT_EQ(std::u16string(wide), u"zeltres\".dll");
  Token empty("\"\"");
  EXPECT_EQ(MdlCopyQuotedWide(arena.state, &empty.buffer, nullptr), nullptr);
}

TEST(ValueScanners, RefNumbersAndNumberTokens) {
  struct Case {
    const char* text;
    int32_t ref;
    int isNumber;
  };
  const Case cases[] = {
      {"Judge12", 12, 0},  {"12=Name", 12, 1}, {"1-2", -12, 1}, {"12)", 12, 1},   {"12ab", 12, 0},
      {"12", 12, 1},       {"Judge 12", 0, 0}, {"", 0, 0},      {"=12", 0, 0},    {"007", 7, 1},
      {"2147483647", INT32_MAX, 1},
      // Longer runs keep their low 32 bits, and so their low 16.
      {"99999999999", static_cast<int32_t>(99999999999ull & 0xFFFFFFFFu), 1},
      {"4294967308", 12, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MdlParseRefNumber(c.text), c.ref) << c.text;
    EXPECT_EQ(MdlIsNumberToken(c.text), c.isNumber) << c.text;
  }
  EXPECT_EQ(MdlParseRefNumber("65537") & 0xFFFF, 1);
}

TEST(ValueScanners, SignedDecimal) {
  struct Case {
    const char* text;
    int32_t value;
    int count;
  };
  const Case cases[] = {
      {"-12x", -12, 3}, {"x", 0, 0}, {"-", 0, 0}, {"600", 600, 3},
      {"4294967297", 1, 10}, {"2147483648", INT32_MIN, 10}, {"-2147483648", INT32_MIN, 11},
  };
  for (const auto& c : cases) {
    int count = -1;
    EXPECT_EQ(MdlParseSignedDecimal(c.text, &count), c.value) << c.text;
    EXPECT_EQ(count, c.count) << c.text;
  }
}

TEST(ValueScanners, NextInteger) {
  Token token("  -5\t7\"x 99999999999");
  char next = 0;
  EXPECT_EQ(MdlNextInteger(&token.buffer, &next), -5);
  EXPECT_EQ(next, '\t');
  EXPECT_EQ(MdlNextInteger(&token.buffer, &next), 7);
  EXPECT_EQ(next, '"');
  EXPECT_EQ(MdlNextInteger(&token.buffer, &next), 0);  // no digits at the quote
  EXPECT_EQ(next, '"');
  token.buffer.cursor += 2;
  EXPECT_EQ(MdlNextInteger(&token.buffer, &next), static_cast<int32_t>(99999999999ull & 0xFFFFFFFFu));
  EXPECT_EQ(next, 0);
  EXPECT_EQ(MdlNextInteger(&token.buffer, &next), 0);
  EXPECT_EQ(token.buffer.cursor, token.buffer.length);
}

TEST(ValueScanners, NextWord) {
  Token token("  *ZLD_A|PickOne x\n{a} *");
  char end = 'X';
  auto word = [&] {
    char* w = MdlNextWord(&token.buffer, &end);
    return w ? std::string(w) : std::string("<none>");
  };
  EXPECT_EQ(word(), "ZLD_A");
  EXPECT_EQ(end, '|');
  EXPECT_EQ(word(), "PickOne");
  EXPECT_EQ(end, ' ');
  EXPECT_EQ(word(), "x");
  EXPECT_EQ(end, '\n');
  EXPECT_EQ(word(), "");  // the cursor stands on a separator
  EXPECT_EQ(end, '{');
  EXPECT_EQ(word(), "a");
  EXPECT_EQ(end, '}');
  EXPECT_EQ(word(), "");  // "*" dropped, then the end of the token
  EXPECT_EQ(end, 0);
  EXPECT_EQ(word(), "<none>");
  EXPECT_EQ(token.buffer.cursor, token.buffer.length);
}

TEST(ValueScanners, SkipPast) {
  Token token("IDList { A }");
  EXPECT_EQ(MdlSkipPast(&token.buffer, '{'), 1);
  EXPECT_EQ(token.buffer.cursor, 8u);
  EXPECT_EQ(MdlSkipPast(&token.buffer, '{'), 0);
  EXPECT_EQ(token.buffer.cursor, token.buffer.length);
}

TEST(ValueScanners, SmallHelpers) {
  const NameValueEntry table[] = {{"PickOne", 1}, {"PickMany", 2}, {nullptr, 7}};
  EXPECT_EQ(MdlLookupWord(table, "PickMany"), 2);
  EXPECT_EQ(MdlLookupWord(table, "pickmany"), 7);
  EXPECT_EQ(MdlLookupWord(table, nullptr), 7);
  EXPECT_EQ(MdlHexDigitValue('7'), 7);
  EXPECT_EQ(MdlHexDigitValue('b'), 11);
  EXPECT_EQ(MdlHexDigitValue('F'), 15);
  EXPECT_EQ(MdlHexDigitValue('g'), -1);
  EXPECT_EQ(MdlIsAllDigits(""), 1);
  EXPECT_EQ(MdlIsAllDigits("0123"), 1);
  EXPECT_EQ(MdlIsAllDigits("12a"), 0);
  EXPECT_EQ(MdlIsAlphanumeric(""), 1);
  EXPECT_EQ(MdlIsAlphanumeric("aZ09"), 1);
  EXPECT_EQ(MdlIsAlphanumeric("a_b"), 0);
  EXPECT_EQ(MdlIsAlphanumeric("\xE9"), 0);
}

TEST(ValueScanners, CharacterClasses) {
  EXPECT_EQ(g_mdlCharClass[static_cast<unsigned char>('*')], kMdlOptionChar | kMdlSeparator);
  EXPECT_EQ(g_mdlCharClass[static_cast<unsigned char>('_')], kMdlOptionChar | kMdlKeywordChar);
  EXPECT_EQ(g_mdlCharClass[static_cast<unsigned char>('\n')], kMdlEndOfLine | kMdlSeparator);
  EXPECT_EQ(g_mdlCharClass[static_cast<unsigned char>('\t')], kMdlBlank | kMdlSeparator);
  EXPECT_EQ(g_mdlCharClass[static_cast<unsigned char>('7')], kMdlDigit | kMdlOptionChar | kMdlKeywordChar);
  EXPECT_EQ(g_mdlCharClass[static_cast<unsigned char>('-')], kMdlOptionChar);
  int keyword = 0, separator = 0, option = 0;
  for (int c = 0; c < 256; ++c) {
    keyword += MdlIsClass(static_cast<unsigned char>(c), kMdlKeywordChar);
    separator += MdlIsClass(static_cast<unsigned char>(c), kMdlSeparator);
    option += MdlIsClass(static_cast<unsigned char>(c), kMdlOptionChar);
    if (c >= 0x80) {
      EXPECT_EQ(g_mdlCharClass[c], 0) << c;
    }
  }
  EXPECT_EQ(keyword, 26 + 26 + 10 + 8);
  EXPECT_EQ(separator, 4 + 21);
  EXPECT_EQ(option, 94 - 2);
}

}  // namespace
