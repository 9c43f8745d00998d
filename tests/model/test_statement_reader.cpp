// The statement reader: the edge cases of its rules as one table, bad bytes,
// very long tokens, double-byte characters and memory running short.
#include <gtest/gtest.h>

#include <string>

#include "model/statement_tokens.h"
#include "model_text.h"
#include "zplat/host.h"

namespace {

std::string tokenText(const TokenBuffer& t) { return std::string(t.text, t.length); }

// Every statement of `text` as "result:keyword|option1|option2|value",
// joined by " ; ", ending with the result that stopped the reading.
std::string readAll(const std::string& text) {
  SourceReader* reader = MdlOpenSourceBuffer(text.data(), static_cast<uint32_t>(text.size()));
  StatementTokens* tokens = MdlNewStatementTokens();
  std::string out;
  for (int guard = 0; guard < 100; ++guard) {
    int r = MdlReadStatement(tokens, reader);
    if (!out.empty()) out += " ; ";
    out += std::to_string(r);
    if (r == kMdlReadStatement)
      out += ":" + tokenText(tokens->keyword) + "|" + tokenText(tokens->option1) + "|" + tokenText(tokens->option2) +
             "|" + tokenText(tokens->value);
    if (r == kMdlReadEnd || r == kMdlReadOutOfMemory) break;
  }
  MdlFreeStatementTokens(tokens);
  MdlCloseSource(reader);
  return out;
}

struct ReaderCase {
  const char* name;
  std::string text;
  std::string expected;
};

TEST(StatementReader, EdgeCaseTable) {
  const ReaderCase cases[] = {
      {"passed-over lines", "*% comment\n# hash\n% percent\nplain\n *Indented: 1\n*A: 1\n", "0:A|||1 ; 1"},
      {"keyword alone", "*CloseUI\n", "0:CloseUI||| ; 1"},
      {"keyword and blanks", "*CloseUI  \n*A: 1\n", "3 ; 0:A|||1 ; 1"},
      {"slash cannot begin option 2", "*OpenUI *ZLD_X/Text: PickOne\n*A: 1\n", "3 ; 0:A|||1 ; 1"},
      {"two options", "*OpenUI *ZLD_X 2: PickOne\n", "0:OpenUI|*ZLD_X|2|PickOne ; 1"},
      {"three options", "*A B C D: v\n*E: 1\n", "3 ; 0:E|||1 ; 1"},
      {"no blank before colon", "*A B:v\n", "0:A|B||v ; 1"},
      {"braces span lines", "*CommandGroup: JobStart {\n Type: FontType\n}\n*A: 1\n",
       "0:CommandGroup|||JobStart {\n Type: FontType\n} ; 0:A|||1 ; 1"},
      {"quotes keep ends of line", "*A: \"a\nb\"\n", "0:A|||\"a\nb\" ; 1"},
      {"parentheses keep ends of line", "*A: (a\r\nb)\n", "0:A|||(a\r\nb) ; 1"},
      {"parenthesis in quotes", "*A: \"x(y\"\n*B: 1\n", "3 ; 0:B|||1 ; 1"},
      {"escaped parenthesis in quotes", "*A: \"x%(y\"\n", "0:A|||\"x%(y\" ; 1"},
      {"escaped quote in quotes", "*A: \"x%\"y\"\n", "0:A|||\"x%\"y\" ; 1"},
      {"percent before end of line in quotes", "*A: \"x%\n\"\n*B: 1\n", "3 ; 0:B|||1 ; 1"},
      {"percent outside quotes", "*A: abc%\n", "0:A|||abc% ; 1"},
      {"unmatched parenthesis", "*A: x)\n*B: 1\n", "3 ; 0:B|||1 ; 1"},
      {"unmatched brace", "*A: x}\n*B: 1\n", "3 ; 0:B|||1 ; 1"},
      {"brace in parentheses", "*A: (x{)\n*B: 1\n", "3 ; 0:B|||1 ; 1"},
      {"star alone", "*\n*A: 1\n", "3 ; 0:A|||1 ; 1"},
      {"no keyword character", "*=x: 1\n*A: 1\n", "3 ; 0:A|||1 ; 1"},
      {"resynchronisation on the same line", "*A: x) *B: 1\n*C: 2\n", "3 ; 0:C|||2 ; 1"},
      {"trailing blanks stay", "*A:  1  \n", "0:A|||1   ; 1"},
      {"empty value", "*A:\n*B:   \n", "0:A||| ; 0:B||| ; 1"},
      {"last line without end of line", "*A: 1\n*B: 2", "0:A|||1 ; 1"},
      {"keyword at the very end", "*A", "1"},
      {"star at the very end", "*", "1"},
      {"unterminated quote", "*A: \"abc\n*B: 1\n", "1"},
      {"unterminated brace", "*A: {\n*B: 1\n", "1"},
      {"CR LF", "*A: 1\r\n*B: 2\r\n", "0:A|||1 ; 0:B|||2 ; 1"},
      {"lone CR", "*A: 1\r*B: 2\r", "0:A|||1 ; 0:B|||2 ; 1"},
      {"NUL in a value", std::string("*A: x\0y\n", 8), std::string("0:A|||x\0y ; 1", 13)},
      {"NUL after a keyword", std::string("*A\0: 1\n*B: 1\n", 13), "3 ; 0:B|||1 ; 1"},
      {"high bytes in a value", "*A: \xE9t\xE9\n", "0:A|||\xE9t\xE9 ; 1"},
      {"high byte in a keyword", "*\xE9: 1\n*A\xE9: 1\n*B: 1\n", "3 ; 3 ; 0:B|||1 ; 1"},
      {"empty text", "", "1"},
      {"comments only", "*% one\n*% two\n", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(readAll(c.text), c.expected) << c.name;
}

TEST(StatementReader, LongTokensGrow) {
  for (size_t size : {size_t(1024), size_t(1025), size_t(1) << 20}) {
    std::string big(size, 'x');
    EXPECT_EQ(readAll("*A: " + big + "\n*B: 1\n"), "0:A|||" + big + " ; 0:B|||1 ; 1") << size;
    std::string keyword(size, 'K');
    EXPECT_EQ(readAll("*" + keyword + " " + big + ": v\n"), "0:" + keyword + "|" + big + "||v ; 1") << size;
  }
}

TEST(StatementReader, LinesOfStatements) {
  std::string text = "*% c\n\n*A: 1\r\n*B: {\n\n}\n*C: 1\r*D\n";
  SourceReader* reader = MdlOpenSourceBuffer(text.data(), static_cast<uint32_t>(text.size()));
  StatementTokens* tokens = MdlNewStatementTokens();
  std::vector<uint32_t> lines;
  while (MdlReadStatement(tokens, reader) == kMdlReadStatement) lines.push_back(tokens->line);
  EXPECT_EQ(lines, (std::vector<uint32_t>{3, 4, 7, 8}));
  MdlFreeStatementTokens(tokens);
  MdlCloseSource(reader);
}

// In a double-byte code page the trail byte is never syntax, even an end of
// line or a quote.
TEST(StatementReader, DoubleByteCharacters) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; }));
  EXPECT_EQ(readAll("*A: \x82\r\n*B: 1\n"), "0:A|||\x82\r ; 0:B|||1 ; 1");
  EXPECT_EQ(readAll("*A: \x82\r*B: 1\r"), "0:A|||\x82\r*B: 1 ; 1");
  EXPECT_EQ(readAll("*A: \"\x82\"\"\n"), "0:A|||\"\x82\"\" ; 1");
  EXPECT_EQ(readAll("*A: x\x82"), "1");
  // The same bytes in a single-byte code page.
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 1252; }));
  EXPECT_EQ(readAll("*A: \x82\r\n*B: 1\n"), "0:A|||\x82 ; 0:B|||1 ; 1");
}

TEST(StatementReader, ReadByteReportsTheEnd) {
  const char text[] = "ab";
  SourceReader* reader = MdlOpenSourceBuffer(text, 2);
  BYTE b = 0xFF;
  EXPECT_EQ(MdlReadByte(reader, &b), 0);
  EXPECT_EQ(b, 'a');
  EXPECT_EQ(MdlReadByte(reader, &b), 0);
  EXPECT_EQ(MdlReadByte(reader, &b), 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(MdlReadByte(reader, &b), 1);
  MdlCloseSource(reader);
}

// The k-th allocation fails, for every k the read of a large token makes:
// the reader answers 4 and nothing leaks (the sanitizer build checks).
TEST(StatementReader, OutOfMemoryWhileGrowing) {
  std::string text = "*A: " + std::string(300000, 'v') + "\n";
  int failures = 0;
  for (int k = 0;; ++k) {
    SourceReader* reader = MdlOpenSourceBuffer(text.data(), static_cast<uint32_t>(text.size()));
    StatementTokens* tokens = MdlNewStatementTokens();
    ASSERT_TRUE(reader && tokens);
    zplat::faults::arm("alloc", k, 1);
    int r = MdlReadStatement(tokens, reader);
    bool hit = zplat::faults::calls("alloc") > k;
    zplat::faults::disarm("alloc");
    if (hit) {
      EXPECT_EQ(r, kMdlReadOutOfMemory) << k;
      ++failures;
    } else {
      EXPECT_EQ(r, kMdlReadStatement);
      EXPECT_EQ(tokens->value.length, 300000u);
    }
    MdlFreeStatementTokens(tokens);
    MdlCloseSource(reader);
    if (!hit) break;
  }
  EXPECT_EQ(failures, 9);  // 2 KB, 4 KB ... 512 KB
}

TEST(StatementReader, NewTokensOutOfMemory) {
  for (int k = 0; k < 5; ++k) {
    zplat::faults::arm("alloc", k, 1);
    StatementTokens* tokens = MdlNewStatementTokens();
    zplat::faults::disarm("alloc");
    EXPECT_EQ(tokens, nullptr) << k;
    MdlFreeStatementTokens(tokens);
  }
}

}  // namespace
