// Command groups: blocks with judges, ElseIf and Else, node kinds, and the
// statements that leave a group slot as it was.
#include <gtest/gtest.h>

#include <string>

#include "model/model_statements.h"
#include "model_text.h"

namespace {

using zelt::test::compileText;
using zelt::test::CompileStatePtr;
using zelt::test::LintCollector;

// A block as text: "{judge then | else}", nodes as F<key>/<variant>,
// S<number>, T (fonts) and nested blocks.
std::string render(const CommandBlock* block);
std::string renderList(const CommandNode* node) {
  std::string out;
  for (; node; node = node->next) {
    if (!out.empty()) out += ' ';
    switch (node->kind) {
      case kCmdFeature: {
        auto* f = reinterpret_cast<const CommandFeatureNode*>(node);
        out += "F" + std::to_string(f->featureKey) + "/" + std::to_string(f->variant);
        break;
      }
      case kCmdString:
        out += "S" + std::to_string(reinterpret_cast<const CommandStringNode*>(node)->numberOrLength);
        break;
      case kCmdBlock: out += render(reinterpret_cast<const CommandNestNode*>(node)->block); break;
      case kCmdFonts: out += "T"; break;
      default: out += "?";
    }
  }
  return out;
}
std::string render(const CommandBlock* block) {
  if (!block) return "-";
  char judge[16];
  snprintf(judge, sizeof(judge), "%llx", static_cast<unsigned long long>(block->judge));
  return std::string("{") + judge + " " + renderList(block->thenList) + " | " + renderList(block->elseList) + "}";
}

std::string jobStart(const CompileState* s) {
  return render(static_cast<const CommandBlock*>(MdlHeaderGetPointer(s, kHdrJobStart)));
}

TEST(CommandGroups, Blocks) {
  const std::string judges = "*Judge 5=Mono: ZLD_dmColor == DMCOLOR_1\n*Judge 6: ZLD_dmColor == DMCOLOR_2\n";
  struct Case {
    const char* group;
    const char* want;
  } cases[] = {
      {"JobStart {\n Type: GroupType ZLD_dmColor\n Type: GroupType *ZLD_dmDuplex 2\n Type: StringType 12\n"
       " Type: FontType\n}",
       "{0 F19/0 F20/2 S12 T | }"},
      {"JobStart { Command: Judge5 { Type: FontType } ElseIf: Judge6 { Type: StringType 3 } Else { Type: StringType 4 } }",
       "{0 {10005 T | {10006 S3 | S4}} | }"},
      {"JobStart {\n Command: Mono {\n  Type: FontType\n }\n Else {\n  Type: StringType 9\n }\n}",
       "{0 {5 T | S9} | }"},
      // Else after a Command without a condition is not read: "Else" then
      // ends the statement list.
      {"JobStart { Command: { Type: FontType } Else { Type: StringType 9 } }", "{0 {0 T | } | }"},
      // Two levels of nesting; an unknown judge name is no condition.
      {"JobStart { Command: Judge5 { Command: Nobody { Type: FontType } } Type: StringType Str8 }",
       "{0 {10005 {0 T | } | } S8 | }"},
      // Nothing from StringType 0, unknown Type words, unknown features (the
      // rest of their line), empty nested blocks, a Command without "{".
      {"JobStart {\n Type: StringType 0\n Type: Whatever\n Type: GroupType ZLD_Nope 3 Type: FontType\n"
       " Command: Judge5 { }\n Command: Judge5\n Type: StringType 1\n}",
       "{0 S1 | }"},
  };
  for (const Case& c : cases) {
    CompileStatePtr s = compileText(judges + "*CommandGroup: " + c.group + "\n");
    ASSERT_TRUE(s) << c.group;
    EXPECT_EQ(jobStart(s.get()), c.want) << c.group;
  }
}

TEST(CommandGroups, SlotsAndRefusals) {
  LintCollector lint;
  MdlCompileOptions options{};
  options.lint = &lint.sink;
  CompileStatePtr s = compileText(
      "*CommandGroup: JobStart { Type: FontType }\n"       // 1
      "*CommandGroup: JobStart\n"                          // 2 no block: the first stays
      "*CommandGroup: JobBegin { Type: StringType 2 }\n"   // 3 unknown group
      "*CommandGroup: JobStart Type: StringType 2\n"       // 4 no "{"
      "*CommandGroup: PageStart { Type: StringType 1 }\n"  // 5
      "*CommandGroup: PageEnd { }\n"                       // 6 empty: dropped
      "*CommandGroup: JobEnd { Type: StringType 2 }\n"     // 7
      "*CommandGroup: DocReset{Type: StringType 3}\n",     // 8
      &options);
  ASSERT_TRUE(s);
  EXPECT_EQ(jobStart(s.get()), "{0 T | }");
  EXPECT_TRUE(lint.has(2, "no \"{\""));
  EXPECT_TRUE(lint.has(3, "unknown group"));
  EXPECT_TRUE(lint.has(4, "no \"{\""));
  EXPECT_TRUE(lint.has(6, "empty"));
  auto slot = [&](uint32_t at) { return render(static_cast<const CommandBlock*>(MdlHeaderGetPointer(s.get(), at))); };
  EXPECT_EQ(slot(kHdrPageStart), "{0 S1 | }");
  EXPECT_EQ(slot(kHdrPageEnd), "-");
  EXPECT_EQ(slot(kHdrJobEnd), "{0 S2 | }");
  EXPECT_EQ(slot(kHdrDocReset), "{0 S3 | }");
}

// Nesting deeper than the cap refuses the statement without taking the
// stack; the earlier block stays.
TEST(CommandGroups, DeepNestingIsRefused) {
  std::string deep = "*CommandGroup: JobStart { Type: FontType }\n*CommandGroup: JobStart { ";
  for (int i = 0; i < 1000; ++i) deep += "Command: { ";
  deep += "Type: FontType ";
  for (int i = 0; i < 1000; ++i) deep += "} ";
  deep += "}\n";
  LintCollector lint;
  MdlCompileOptions options{};
  options.lint = &lint.sink;
  CompileStatePtr s = compileText(deep, &options);
  ASSERT_TRUE(s);
  EXPECT_EQ(jobStart(s.get()), "{0 T | }");
  EXPECT_TRUE(lint.has(2, "nested deeper"));
  // Within the cap the same shape is taken.
  std::string fine = "*CommandGroup: JobStart { ";
  for (int i = 0; i < kMaxCommandNesting - 1; ++i) fine += "Command: { ";
  fine += "Type: FontType ";
  for (int i = 0; i < kMaxCommandNesting; ++i) fine += "} ";
  CompileStatePtr t = compileText(fine + "\n");
  ASSERT_TRUE(t);
  EXPECT_NE(MdlHeaderGetPointer(t.get(), kHdrJobStart), nullptr);
  // A long ElseIf chain counts as nesting too.
  std::string chain = "*Judge 1: 1\n*CommandGroup: JobStart { Command: Judge1 { Type: FontType } ";
  for (int i = 0; i < 1000; ++i) chain += "ElseIf: Judge1 { Type: FontType } ";
  CompileStatePtr u = compileText(chain + "}\n");
  ASSERT_TRUE(u);
  EXPECT_EQ(MdlHeaderGetPointer(u.get(), kHdrJobStart), nullptr);
}

}  // namespace
