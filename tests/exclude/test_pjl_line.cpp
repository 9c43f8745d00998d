// Reading and writing PJL command lines, and the growable text they are
// built in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pjl/pjl_line.h"
#include "zplat/host.h"
#include "pjl/pjl_text.h"

namespace {

struct LineCase {
  const char* what;
  std::string text;
  int32_t consumed;  // the answer
  const char* name;
  const char* value;
};

TEST(PjlLine, ReadsOnlyTheExactGrammar) {
  const std::string longName(272, 'N');
  const std::string fitName(271, 'N');
  const LineCase cases[] = {
      {"the 21-byte line", "@PJL SET COPIES = 2\r\n", 21, "COPIES", "2"},
      {"extra blanks", "  \t@PJL  SET\tCOPIES  =\t 2 \t\r\nNEXT", 29, "COPIES", "2"},
      {"no blanks between @PJL, SET and the name", "@PJLSETCOPIES = 2\r\n", 19, "COPIES", "2"},
      {"no blank before =", "@PJL SET COPIES= 2\r\n", -1, "", ""},
      {"name runs into = and value", "@PJL SET COPIES=2\r\n", -1, "", ""},
      {"lower case @pjl", "@pjl set COPIES = 2\r\n", -1, "", ""},
      {"lower case set", "@PJL set COPIES = 2\r\n", -1, "", ""},
      {"lone LF", "@PJL SET COPIES = 2\n", -1, "", ""},
      {"lone CR", "@PJL SET COPIES = 2\r", -1, "", ""},
      {"no line end", "@PJL SET COPIES = 2", -1, "", ""},
      {"blank line", "\r\n@PJL SET COPIES = 2\r\n", -1, "", ""},
      {"another command", "@PJL JOB NAME = \"x\"\r\n", -1, "", ""},
      {"blanks only", " \t  ", 0, "", ""},
      {"empty text", "", 0, "", ""},
      {"an empty value", "@PJL SET USERCODE = \r\n", 22, "USERCODE", ""},
      {"a 271-byte name", "@PJL SET " + fitName + " = 1\r\n", 9 + 271 + 6, fitName.c_str(), "1"},
      {"a 272-byte name", "@PJL SET " + longName + " = 1\r\n", -1, "", ""},
      {"a 272-byte value", "@PJL SET X = " + longName + "\r\n", -1, nullptr, ""},
      {"value with inner blank", "@PJL SET X = A B\r\n", -1, nullptr, nullptr},
      {"no name", "@PJL SET\r\n", -1, nullptr, nullptr},
      {"truncated @PJ", "@PJ", -1, "", ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    char name[kPjlTokenSize], value[kPjlTokenSize];
    std::memset(name, 'x', sizeof name);
    std::memset(value, 'x', sizeof value);
    EXPECT_EQ(ExcParsePjlLine(c.text.c_str(), name, value), c.consumed);
    // Outputs stay terminated inside their 272 bytes whatever the answer.
    EXPECT_NE(std::memchr(name, 0, sizeof name), nullptr);
    EXPECT_NE(std::memchr(value, 0, sizeof value), nullptr);
    if (c.consumed >= 0 && c.name) {
      EXPECT_STREQ(name, c.name);
    }
    if (c.consumed >= 0 && c.value) {
      EXPECT_STREQ(value, c.value);
    }
  }
}

TEST(PjlLine, NullArgumentsEndTheText) {
  char name[kPjlTokenSize], value[kPjlTokenSize];
  EXPECT_EQ(ExcParsePjlLine(nullptr, name, value), 0);
  EXPECT_EQ(ExcParsePjlLine("@PJL SET A = 1\r\n", nullptr, value), 0);
  EXPECT_EQ(ExcParsePjlLine("@PJL SET A = 1\r\n", name, nullptr), 0);
}

TEST(PjlLine, NothingBehindTheTerminatorIsRead) {
  // The text ends inside "@PJL" and inside "SET": the compares stop at the
  // NUL (AddressSanitizer sees a read past a heap block of exactly these bytes).
  for (const char* text : {"@P", "@PJL S", "@PJL SET A", "@PJL SET A = 1\r"}) {
    const size_t n = std::strlen(text) + 1;
    auto* block = new char[n];
    std::memcpy(block, text, n);
    char name[kPjlTokenSize], value[kPjlTokenSize];
    EXPECT_EQ(ExcParsePjlLine(block, name, value), -1) << text;
    delete[] block;
  }
}

TEST(PjlLine, FindBaseValueTakesTheFirstLineOfTheName) {
  const char* base =
      "@PJL SET TRAY = TRAY1\r\n"
      "@PJL SET PAPER = A4 \r\n"
      "@PJL SET TRAY = TRAY2\r\n";
  char value[kPjlTokenSize];
  EXPECT_EQ(ExcFindBaseValue(base, "TRAY", value), 0);
  EXPECT_STREQ(value, "TRAY1");
  EXPECT_EQ(ExcFindBaseValue(base, "PAPER", value), 23);
  EXPECT_STREQ(value, "A4");
  // Not there: every line read, value empty.
  EXPECT_EQ(ExcFindBaseValue(base, "COPIES", value), static_cast<int32_t>(std::strlen(base)));
  EXPECT_STREQ(value, "");
  // A line that does not parse ends the search.
  EXPECT_EQ(ExcFindBaseValue("@PJL SET A = 1\r\nbad\r\n@PJL SET B = 2\r\n", "B", value), 16);
  EXPECT_STREQ(value, "");
  // Names compare exactly.
  EXPECT_EQ(ExcFindBaseValue(base, "tray", value), static_cast<int32_t>(std::strlen(base)));
  EXPECT_STREQ(value, "");
}

TEST(PjlLine, WrittenLinesReadBack) {
  PjlTextBuffer text;
  ASSERT_EQ(PjlTextInit(&text), 0);
  ASSERT_EQ(ExcWritePjlLine(&text, "PAPER", "A4"), 0);
  ASSERT_EQ(ExcWritePjlLine(&text, "USERCODE", ""), 0);
  EXPECT_EQ(std::string(text.data, text.length), "@PJL SET PAPER = A4 \r\n@PJL SET USERCODE =  \r\n");
  char name[kPjlTokenSize], value[kPjlTokenSize];
  const int32_t first = ExcParsePjlLine(text.data, name, value);
  EXPECT_EQ(first, 22);
  EXPECT_STREQ(name, "PAPER");
  EXPECT_STREQ(value, "A4");
  EXPECT_EQ(ExcParsePjlLine(text.data + first, name, value), text.length - first);
  EXPECT_STREQ(name, "USERCODE");
  EXPECT_STREQ(value, "");
  PjlTextFree(&text);
}

TEST(PjlText, GrowsByDoublingAndKeepsTheText) {
  PjlTextBuffer text;
  ASSERT_EQ(PjlTextInit(&text), 0);
  EXPECT_EQ(text.capacity, 4096);
  ASSERT_EQ(PjlTextAppend(&text, "head"), 0);
  const std::string big(5000, 'b');
  ASSERT_EQ(PjlTextAppend(&text, big.c_str()), 0);
  // The need (5005 bytes) rounded up to 4096 is 8192, as is twice 4096.
  EXPECT_EQ(text.capacity, 8192);
  EXPECT_EQ(text.length, 5004);
  EXPECT_EQ(std::string(text.data, 4), "head");
  EXPECT_EQ(text.data[text.length], 0);
  // One more byte than fits: twice the capacity, not one more step.
  ASSERT_EQ(PjlTextAppend(&text, std::string(8192 - 5004, 'c').c_str()), 0);
  EXPECT_EQ(text.capacity, 16384);
  EXPECT_EQ(text.data[text.length], 0);
  // A need larger than twice the capacity is taken rounded up.
  ASSERT_EQ(PjlTextReserve(&text, 100000), 0);
  EXPECT_EQ(text.capacity, (text.length + 100000 + 4095) / 4096 * 4096);
  PjlTextFree(&text);
  EXPECT_EQ(text.capacity, 0);
  EXPECT_EQ(text.length, 0);
  EXPECT_EQ(text.data, nullptr);
}

TEST(PjlText, ListsCountTheirNulsAndCutsLeaveNoPartialText) {
  PjlTextBuffer text;
  ASSERT_EQ(PjlTextInit(&text), 0);
  for (const char* item : {"A4", "A3"}) {
    ASSERT_EQ(PjlTextAppend(&text, item), 0);
    ASSERT_EQ(PjlTextAppendByte(&text, 0), 0);
  }
  ASSERT_EQ(PjlTextAppendByte(&text, 0), 0);
  EXPECT_EQ(text.length, 7);
  EXPECT_EQ(std::memcmp(text.data, "A4\0A3\0\0", 7), 0);
  PjlTextCut(&text, 3);
  EXPECT_EQ(text.length, 3);
  EXPECT_EQ(std::memcmp(text.data, "A4\0\0\0\0\0", 7), 0);
  PjlTextFree(&text);
}

TEST(PjlText, RefusesToPassTheLargestLength) {
  PjlTextBuffer text;
  ASSERT_EQ(PjlTextInit(&text), 0);
  ASSERT_EQ(PjlTextAppend(&text, "keep"), 0);
  // Pretend the text is near the limit: the growth check comes before any
  // allocation, so nothing is touched.
  const int32_t length = text.length;
  text.length = INT32_MAX - 2;
  EXPECT_EQ(PjlTextReserve(&text, 3), -1);
  text.length = length;
  EXPECT_EQ(std::string(text.data, text.length), "keep");
  EXPECT_EQ(text.capacity, 4096);
  // No memory for a larger block: the append fails, the text is as it was,
  // and a line writer leaves no partial line.
  zplat::faults::arm("alloc");
  EXPECT_EQ(PjlTextAppend(&text, std::string(5000, 'x').c_str()), -1);
  // The line's head fits the block, its name does not: the head is taken
  // back.
  ASSERT_EQ(PjlTextAppend(&text, std::string(4096 - 4 - 100, 'f').c_str()), 0);
  zplat::faults::arm("alloc", 0, -1);
  const std::string before(text.data, text.length);
  EXPECT_EQ(ExcWritePjlLine(&text, std::string(271, 'N').c_str(), std::string(271, 'V').c_str()), -1);
  zplat::faults::clear();
  EXPECT_EQ(std::string(text.data, text.length), before);
  EXPECT_EQ(text.data[text.length], 0);
  PjlTextFree(&text);
}

}  // namespace
