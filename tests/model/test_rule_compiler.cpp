// The rule language: judge expressions into postfix cells with the
// expression check, the group statements and their references, the caps
// that keep hostile descriptions bounded, and memory running short at
// every allocation of a compile.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/model_statements.h"
#include "model/rule_compiler.h"
#include "model_text.h"
#include "zplat/host.h"

namespace {

using zelt::test::compileText;
using zelt::test::CompileStatePtr;
using zelt::test::dumpOf;
using zelt::test::LintCollector;

// Cells as text: I<option> for items, L<value> for literals, operators by
// their text, "end" for the end cell.
std::string cellsOf(const JudgeRecord* judge) {
  // Indexed by operator code, so the order must follow the codes that OperatorTexts checks: "=="
  // is 1 and "<=" is 9. Slot 0 belongs to no operator and prints as "?".
  static const char* kOps[] = {"?", "==", "!=", "&&", "||", "!", ">", "<", ">=", "<="};
  std::string out;
  // The record's length counts bytes at four per cell, so "I15 end" has a length of 8 and gives
  // two turns of this loop.
  for (int i = 0; i < judge->length / 4; ++i) {
    const RuleCell& c = judge->program[i];
    if (!out.empty()) out += ' ';
    // Cells that are neither item nor literal fall through to the operator branches. The end code
    // is tested before the table is indexed, and a code of 10 or more prints as "?" instead of
    // reading past the table.
    if (c.kind == kCellItem) out += "I" + std::to_string(c.value);
    else if (c.kind == kCellLiteral) out += "L" + std::to_string(c.value);
    else if (c.value == kOpEnd) out += "end";
    else out += c.value < 10 ? kOps[c.value] : "?";
  }
  return out;
}

// Features used: ZLD_dmColor option 15, ZLD_dmDuplex 16, ZLD_dmCollate 19,
// ZLD_dmTTOption 18; value DMCOLOR_1 is 41000.
TEST(RuleCompiler, Expressions) {
  // Operators apply from left to right without precedence, and only parentheses regroup them. The
  // first row therefore reads as ((Color == Duplex) && Collate) == TTOption, which is why its
  // second "==" comes last. A program must leave exactly one value: "ZLD_dmColor =< 2" leaves two
  // and is refused. In the 65537 row the literal becomes 1, its low 16 bits.
  struct Case {
    const char* expression;
    const char* cells;  // nullptr: refused
  } cases[] = {
      {"ZLD_dmColor == ZLD_dmDuplex && ZLD_dmCollate == ZLD_dmTTOption", "I15 I16 == I19 && I18 == end"},
      {"(ZLD_dmColor || ZLD_dmDuplex) && ZLD_dmCollate", "I15 I16 || I19 && end"},
      {"ZLD_dmColor && (ZLD_dmDuplex || ZLD_dmCollate) || 7", "I15 I16 I19 || && L7 || end"},
      {"ZLD_dmColor && (ZLD_dmDuplex)", nullptr},
      {"ZLD_dmColor && (ZLD_dmDuplex) || ZLD_dmCollate", "I15 I16 && I19 || end"},
      {"! ZLD_dmColor", nullptr},
      {"ZLD_dmColor ! ZLD_dmDuplex", "I15 I16 ! end"},
      {"ZLD_dmColor &&", "I15 end"},
      {"ZLD_dmColor == -3", "I15 end"},  // the minus sign ends the expression
      {"ZLD_dmColor != DMCOLOR_1", "I15 L41000 != end"},
      {"ZLD_dmColor >= 65537", "I15 L1 >= end"},  // literals keep 16 bits
      {"ZLD_dmColor =< 2", nullptr},              // no operator: two values left
      {"ZLD_dmColor > 1 < 2 <= 3", "I15 L1 > L2 < L3 <= end"},
      {"ZLD_dmColor == NoSuchName", nullptr},
      {"ZLD_dmColor == 12ab", nullptr},
      {"(ZLD_dmColor == 1", nullptr},    // "(" not closed
      {"ZLD_dmColor == 1)", nullptr},    // ")" without "("
      {"ZLD_dmColor { } == 1", "I15 end"},  // a brace ends it
      {"", nullptr},
  };
  for (const Case& c : cases) {
    CompileStatePtr s = compileText(std::string("*Judge 1: ") + c.expression + "\n");
    // A refused expression does not fail the compile. The state still comes back, and the refusal
    // shows only as a missing judge record.
    ASSERT_TRUE(s) << c.expression;
    if (!c.cells) {
      EXPECT_EQ(s->judges, nullptr) << c.expression;
      continue;
    }
    ASSERT_TRUE(s->judges) << c.expression;
    EXPECT_EQ(cellsOf(s->judges), c.cells) << c.expression;
    // The stored length must agree with the length found by walking the cells, or readers that
    // trust one of them would stop early or run past the program.
    EXPECT_EQ(s->judges->length, static_cast<int32_t>(RuleProgramLength(s->judges->program)));
  }
}

// The limit on values that wait for an operator is 127, tested from both sides through the
// compiler. The checker is then called directly with hand-made cells.
TEST(RuleCompiler, PendingValueLimit) {
  // "(1 && (1 && ... (1 && 1)))": n + 1 values wait for their operators.
  auto operands = [](int n) {
    std::string text = "1";
    // Each turn adds one waiting value: n = 2 gives "1 && (1 && (1))", three values. The outer
    // parentheses added below matter, since Expressions shows that a one-operand group after "&&"
    // is refused when nothing follows it.
    for (int i = 0; i < n; ++i) text = "1 && (" + text + ")";
    return "*Judge 1: (" + text + ")\n";
  };
  // 126 turns make 127 values, the most that is accepted. The 127 turns further down make 128, one
  // too many.
  CompileStatePtr ok = compileText(operands(126));
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->judges);
  CompileStatePtr tooMany = compileText(operands(127));
  ASSERT_TRUE(tooMany);
  EXPECT_EQ(tooMany->judges, nullptr);
  // Only 128 of the 130 cells are filled, so the check has to stop at the end cell and not read
  // the two unset ones.
  RuleCell cells[130];
  for (int i = 0; i < 127; ++i) cells[i] = {kCellLiteral, 1};
  cells[127] = {kCellOperator, kOpEnd};
  EXPECT_EQ(RuleCheckExpression(cells), 0);  // 127 pending at the end: not exactly one
  EXPECT_EQ(RuleCheckExpression(nullptr), 0);
  // The literal alone would leave exactly one value, so the refusal comes from the cell of kind 4
  // between it and the end.
  RuleCell marker[] = {{kCellLiteral, 1}, {4, 0}, {kCellOperator, kOpEnd}};
  EXPECT_EQ(RuleCheckExpression(marker), 0);
}

// A rule group naming a transact defined further down the file: the name
// is looked up when the field is read, so it reads as none there (and the
// lint says so for that line), while a group below the definition takes it.
TEST(RuleCompiler, ANameDefinedLaterReadsAsNoneAndTheLintSaysSo) {
  // The options hold only a pointer to the collector's sink, so the collector must outlive the
  // compile. The line numbers passed to has() count from 1 and match the trailing comments in the
  // text.
  LintCollector lint;
  MdlCompileOptions options{};
  options.lint = &lint.sink;
  CompileStatePtr s = compileText(
      "*Judge 3=ColorOn: ZLD_dmColor == 1\n"                                // 1
      "*Exclusive: { ZLD_dmColor NULL NULL NULL NULL Later NULL NULL }\n"   // 2 named before it is defined
      "*Action 4=Fix: { { ZLD_dmColor 1 } }\n"                             // 3
      "*Transact 5=Later: { { ColorOn Fix } }\n"                           // 4
      "*Exclusive: { ZLD_dmCopies NULL NULL NULL NULL Later NULL NULL }\n", // 5
      &options);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->exclusives && s->exclusives->next);
  // The sixth word of an Exclusive group fills transacts1. Both groups name Later there, but only
  // the second comes after the Transact statement that registers it as 5.
  EXPECT_EQ(s->exclusives->transacts1, 0u);
  EXPECT_EQ(s->exclusives->next->transacts1, 5u);
  EXPECT_TRUE(lint.has(2, "\"Later\" is not defined above"));
  EXPECT_FALSE(lint.has(5, "not defined above"));
}

TEST(RuleCompiler, JudgesByName) {
  LintCollector lint;
  MdlCompileOptions options{};
  options.lint = &lint.sink;
  // A judge named in an expression is replaced by its own cells without their end cell, so it
  // needs a compiled record above. Judge 4 thus becomes "I15 L1 ==" twice, then "||" and one end
  // cell.
  CompileStatePtr s = compileText(
      "*Judge 2=Later: Early && 1\n"                      // 1 used before its definition: refused
      "*Judge 3=Early: ZLD_dmColor == 1\n"                // 2
      "*Judge 4: Early || Early\n"                        // 3 inlined twice
      "*Judge 5=Broken: ZLD_dmColor ==\n"                 // 4 accepted as I15 (dangling operator dropped)
      "*Judge 6=Refused: NoSuch\n"                        // 5 refused, its name stays
      "*Judge 0: 1\n"                                     // 6 number 0
      "*Judge 65539=Wide: 1\n"                           // 7 the number is kept whole
      "*Judge 9: Refused\n"                               // 8 registered, but no record
      "*Exclusive: { ZLD_dmColor Later Refused NULL NULL NULL NULL Early }\n",
      &options);
  ASSERT_TRUE(s);
  std::vector<std::string> got;
  // Records are listed in statement order. Judges 2, 6, 0 and 9 are missing because they were
  // refused. The number 65539 would show as 3 if it were cut to 16 bits.
  for (const JudgeRecord* j = s->judges; j; j = j->next) got.push_back(std::to_string(j->number) + ":" + cellsOf(j));
  EXPECT_EQ(got, (std::vector<std::string>{"3:I15 L1 == end", "4:I15 L1 == I15 L1 == || end", "5:I15 end",
                                           "65539:L1 end"}));
  EXPECT_TRUE(lint.has(1, "Early"));
  EXPECT_TRUE(lint.has(6, "number 0"));
  EXPECT_TRUE(lint.has(8, "Refused"));
  // The names of refused judges stay registered.
  ASSERT_TRUE(s->exclusives);
  // Later and Refused have no record, yet their names still resolve to 2 and 6. A number in a
  // group is therefore no proof that a judge with that number exists. The third judge field is the
  // last word of the group.
  EXPECT_EQ(s->exclusives->judgeA, 2u);
  EXPECT_EQ(s->exclusives->judgeB, 6u);
  EXPECT_EQ(s->exclusives->judgeC, 3u);
}

TEST(RuleCompiler, ReferenceWords) {
  // A code holds the kind in its high 16 bits and the number in its low 16, so Judge12 is 0x1000C
  // and Action65537 wraps to number 1. Kind words match as prefixes: Judgement reads as a judge
  // with number 0, and NULLX reads as NULL. AlertAction must be told apart from Alert, which
  // begins the same way.
  struct Case {
    const char* word;
    uint32_t code;
  } cases[] = {
      {"Judge12", 0x1000C},   {"Item3", 0x20003},        {"Action65537", 0x30001}, {"Transact7", 0x40007},
      {"AlertAction2", 0x60002}, {"Alert2", 0x50002},    {"NULL", 0},              {"NULLX", 0},
      {"Judgement", 0x10000}, {"Name", kRefName},        {"12", kRefName},
  };
  for (const Case& c : cases) EXPECT_EQ(MdlParseRefWord(c.word), c.code) << c.word;
  // A miss is 0 for operators but -1 for icons, as the MB_ICONNONE check below shows, so callers
  // cannot test both lookups in the same way.
  EXPECT_EQ(RuleLookupOperator("=<"), 0);
  EXPECT_EQ(RuleLookupOperator("<="), 9);
  EXPECT_EQ(RuleLookupIcon("MB_ICONSTOP"), 0x10);
  EXPECT_EQ(RuleLookupButtons("MB_YESNOCANCEL"), 3);
  EXPECT_EQ(RuleLookupTiming("AlertDialog"), 3);
  EXPECT_EQ(RuleLookupIcon("MB_ICONNONE"), -1);
  // Only the first equals sign splits the number from the name; later ones belong to the name.
  EXPECT_STREQ(MdlNameAfterEquals("3=Name=x"), "Name=x");
  EXPECT_EQ(MdlNameAfterEquals("3"), nullptr);
}

TEST(RuleCompiler, OperatorTexts) {
  // The whole text must match. "===" and "<=<" begin with valid operators and still give 0, as do
  // the empty text and a null pointer.
  struct Case {
    const char* text;
    int code;
  } cases[] = {
      {"==", 1}, {"!=", 2}, {"&&", 3}, {"||", 4}, {"!", 5},  {">", 6},   {"<", 7},  {">=", 8}, {"<=", 9},
      {"=", 0},  {"&", 0},  {"|", 0},  {"!!", 0}, {"=>", 0}, {"===", 0}, {"<=<", 0}, {"", 0},  {nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RuleLookupOperator(c.text), c.code) << (c.text ? c.text : "NULL");
}

// Thousands of names through each registry, as a large description
// registers them: the first number of a name stays, names alike in their
// first bytes or their length stay apart, and the registries do not mix.
TEST(RuleCompiler, RegistriesKeepTheFirstNumberOfEachName) {
  // This state is made directly and not through compileText, so the test has to free it itself at
  // the end.
  CompileState* state = MdlNewCompileState();
  ASSERT_TRUE(state);
  // These maps are the model to compare with. emplace ignores a key that is already there, which
  // is the same first-number-stays rule the registries must keep.
  std::map<std::string, int32_t> first[kRegistryCount];
  // An ASSERT needs a function that returns void and leaves only that function, so a failure in
  // here ends this one call and not the whole test.
  auto enter = [&](const std::string& name, int32_t number, MdlRegistryKind registry) {
    ASSERT_EQ(MdlRegisterName(state, name.c_str(), number, registry), 1);
    first[registry].emplace(name, number);
  };
  for (int i = 1; i <= 5000; ++i) {
    enter("J" + std::to_string(i), i, kRegJudges);
    enter("ConditionForTheTray" + std::to_string(i), 100000 + i, kRegJudges);  // past the slot's own bytes
    // At i = 3 this enters J1 again with -3. J1 was entered as 1 at i = 1, so the lookup must
    // still give 1.
    if (i % 3 == 0) enter("J" + std::to_string(i / 3), -i, kRegJudges);        // a repeat: the first stays
    // J7 is 7 among the judges and 49 among the alerts, so a lookup in the wrong registry gives a
    // wrong number.
    if (i % 7 == 0) enter("J" + std::to_string(i), 7 * i, kRegAlerts);
  }
  // These names share their first 255 bytes and differ in length or in the last byte. The digit
  // names after them do the same around a length of eight.
  const std::string long255(255, 'N'), long300(300, 'N');
  enter("12345678", 8, kRegItems);
  enter("1234567", 7, kRegItems);
  enter("123456789", 9, kRegItems);
  enter(long255, 255, kRegItems);
  enter(long300, 300, kRegItems);
  enter(long255 + "M", 256, kRegItems);
  // Names are read back only after all of them are in, so an entry lost or overwritten while a
  // registry grew would show here.
  for (int r = 0; r < kRegistryCount; ++r) {
    const auto registry = static_cast<MdlRegistryKind>(r);
    for (const auto& [name, number] : first[r])
      ASSERT_EQ(MdlFindRegisteredName(state, name.c_str(), registry), number) << r << " " << name.substr(0, 40);
  }
  // Near misses: numbers just outside the range, another case, a trailing blank, and a bare prefix
  // of names that are registered.
  const char* misses[] = {"J0", "J5001", "j1", "J1 ", "1234", "123456", "ConditionForTheTray", "", "NULL"};
  for (const char* name : misses) EXPECT_EQ(MdlFindRegisteredName(state, name, kRegJudges), 0) << name;
  EXPECT_EQ(MdlFindRegisteredName(state, "J1", kRegActions), 0);
  // The first of these is 256 times N: it begins long300 and is as long as the registered name
  // ending in M, so neither length nor leading bytes alone may decide a match.
  for (const std::string& name : {long255 + "N", long300.substr(0, 299), std::string("123456789A")})
    EXPECT_EQ(MdlFindRegisteredName(state, name.c_str(), kRegItems), 0) << name.size();
  EXPECT_EQ(MdlFindRegisteredName(state, nullptr, kRegJudges), 0);
  // The empty name is never entered.
  EXPECT_EQ(MdlRegisterName(state, "", 5, kRegJudges), 1);
  // The call above answered 1 although nothing was entered, so 1 means no failure and not a new
  // entry. Repeated names answer 1 too.
  EXPECT_EQ(MdlFindRegisteredName(state, "", kRegJudges), 0);
  EXPECT_FALSE(state->outOfMemory);
  MdlFreeCompileState(state);
}

TEST(RuleCompiler, GroupStatements) {
  CompileStatePtr s = compileText(
      "*OpenUI *ZLD_dmColor: PickOne\n*DefaultZLD_dmColor: DMCOLOR_2\n*ZLD_dmColor DMCOLOR_1: \"\"\n"
      "*ZLD_dmColor DMCOLOR_2: \"\"\n*CloseUI: *ZLD_dmColor\n"
      "*Judge 1=IsMono: ZLD_dmColor == DMCOLOR_1\n"
      "*Item 3=ColorItems: { DMCOLOR_1 Judge1 IsMono NULL\n  DMCOLOR_2 NULL Item4 Judge9 }\n"
      "*Action 5=SetMono: { ZLD_dmColor DMCOLOR_1 ZLD_IDD_PRESET 7 ZLD_Nope 9 ZLD_dmColor Default\n"
      "  ZLD_dmDuplex Default ZLD_dmCollate Bogus }\n"
      "*Transact 6=Go: { IsMono SetMono Judge1 Action5 Judge1 Transact3 }\n"
      "*AlertAction 8=Fix: { ZLD_dmColor Go ZLD_IDD_BASIC ZLD_Nope }\n"
      "*Alert 9: { IsMono ZLD_ScaleIllegalMessage MB_ICONQUESTION MB_OKCANCEL AlertOkApply Fix\n"
      "  Judge1 ZLD_NoMessage MB_ICONNONE MB_OK AlertNever AlertAction8 }\n"
      "*Exclusive: { ZLD_dmColor IsMono Judge1 ColorItems Alert9 Go Transact6 NULL }\n"
      "*Exclusive: { ZLD_dmDuplex NULL NULL Transact6 NULL Item3 NULL Judge1 }\n");
  ASSERT_TRUE(s);
  const RuleStatementRecord* item = s->items;
  ASSERT_TRUE(item && item->items && item->items->next);
  EXPECT_EQ(item->number, 3);
  const RuleItem* a = item->items;
  EXPECT_EQ(a->valueId, 41000);
  // Judge1 is a written reference and keeps its kind in the high half: 0x10001. The name IsMono
  // means the same judge but is stored as a plain 1, so readers must accept both forms.
  EXPECT_EQ(a->judgeA, 0x10001u);
  EXPECT_EQ(a->judgeB, 1u);  // a registered name gives the plain number
  EXPECT_EQ(a->judgeC, 0u);
  const RuleItem* b = a->next;
  EXPECT_EQ(b->valueId, 41001);
  EXPECT_EQ(b->judgeB, 0u);  // a reference of another kind
  // No judge 9 is defined in this text. A written reference is coded as it stands, without a check
  // that its target exists.
  EXPECT_EQ(b->judgeC, 0x10009u);

  std::vector<std::string> actions;
  for (const RuleAction* x = s->actions->actions; x; x = x->next)
    actions.push_back(std::to_string(x->targetKind) + ":" + std::to_string(x->targetId) + "=" + std::to_string(x->value));
  // Each entry is kind:id=value. A dialog name has target kind 1, and an unknown target becomes
  // 0:0 but keeps its value 9. Default takes the feature's default, 41001 for ZLD_dmColor, and
  // gives 0 for ZLD_dmDuplex, which this text does not describe. The unknown value Bogus also
  // gives 0.
  EXPECT_EQ(actions, (std::vector<std::string>{"0:15=41000", "1:1001=7", "0:0=9", "0:15=41001", "0:16=0", "0:19=0"}));

  const RuleTransact* t = s->transacts->transacts;
  ASSERT_TRUE(t && t->next && t->next->next);
  EXPECT_EQ(t->judge, 1u);
  EXPECT_EQ(t->actions, 5u);
  EXPECT_EQ(t->next->actions, 0x30005u);
  // The third pair has Transact3 where an action belongs. The wrong kind reads as none, but the
  // pair itself stays in the list.
  EXPECT_EQ(t->next->next->actions, 0u);

  const RuleAlertAction* aa = s->alertActions->alertActions;
  // Feature keys and option numbers are different series: ZLD_dmColor has key 19 here but option
  // 15 in the actions above. Mixing them up would point at another feature.
  EXPECT_EQ(aa->featureKey, 19);
  EXPECT_EQ(aa->transacts, 6u);
  EXPECT_EQ(aa->pageId, 1002);
  EXPECT_EQ(aa->controlId, 0);

  const RuleAlert* al = s->alerts->alerts;
  ASSERT_TRUE(al && al->next);
  EXPECT_EQ(al->judge, 1u);
  EXPECT_EQ(al->messageId, 482);
  EXPECT_EQ(al->icon, 0x20);
  EXPECT_EQ(al->buttons, 1);
  EXPECT_EQ(al->timing, 2);
  EXPECT_EQ(al->alertActions, 8u);
  // The second alert uses unknown words for message, icon and timing. It is kept all the same,
  // with 0 for the message and -1 for the other two, so a reader must be ready for these values.
  EXPECT_EQ(al->next->messageId, 0);
  EXPECT_EQ(al->next->icon, -1);
  EXPECT_EQ(al->next->timing, -1);
  EXPECT_EQ(al->next->alertActions, 0x60008u);

  const RuleNode* first = s->exclusives;
  ASSERT_TRUE(first && first->next);
  EXPECT_EQ(first->featureKey, 19);
  // The words fill the fields in this order: feature, judgeA, judgeB, items, alerts, transacts1,
  // transacts2, judgeC. IsMono and Judge1 both mean judge 1, once as a plain number and once
  // coded.
  EXPECT_EQ(first->judgeA, 1u);
  EXPECT_EQ(first->judgeB, 0x10001u);
  EXPECT_EQ(first->items, 3u);  // the Item statement's registered name
  EXPECT_EQ(first->alerts, 0x50009u);
  EXPECT_EQ(first->transacts1, 6u);
  EXPECT_EQ(first->transacts2, 0x40006u);
  const RuleNode* second = first->next;  // statement order kept
  EXPECT_EQ(second->featureKey, 20);
  EXPECT_EQ(second->items, 0u);  // a Transact reference in the item field
  // Item3 stands in this transact field and is dropped for its kind, like the Transact6 in the
  // item field.
  EXPECT_EQ(second->transacts1, 0u);
  EXPECT_EQ(second->judgeC, 0x10001u);
  EXPECT_EQ(second->next, nullptr);
}

TEST(RuleCompiler, DefaultActionBeforeTheFeatureGivesZero) {
  // Default is resolved when the action is read, not after the whole text. The same words give 0
  // above the feature block and 41001 below it, so statement order changes the result.
  CompileStatePtr s = compileText(
      "*Action 1: { ZLD_dmColor Default }\n"
      "*OpenUI *ZLD_dmColor: PickOne\n*DefaultZLD_dmColor: DMCOLOR_2\n*ZLD_dmColor DMCOLOR_1: \"\"\n"
      "*ZLD_dmColor DMCOLOR_2: \"\"\n*CloseUI: *ZLD_dmColor\n*Action 2: { ZLD_dmColor Default }\n");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->actions->actions->value, 0);
  EXPECT_EQ(s->actions->next->actions->value, 41001);
}

TEST(RuleCompiler, GroupStatementRefusals) {
  LintCollector lint;
  MdlCompileOptions options{};
  options.lint = &lint.sink;
  // One character over the longest token accepted, which is 143.
  const std::string longName(144, 'N');
  // Each bad statement is refused alone and the ones after it still compile, so one text can hold
  // all the cases.
  CompileStatePtr s = compileText(
      "*Item 1=Kept: DMCOLOR_1 Judge1 NULL NULL\n"                   // 1 no "{"
      "*Item 0: { DMCOLOR_1 Judge1 NULL NULL }\n"                    // 2 number 0
      "*Exclusive: \"%}\" { ZLD_dmColor }\n"                           // 3 "}" with none open
      "*Exclusive: { ZLD_dmColor " + longName + " }\n"               // 4 token too long
      "*Exclusive: { ZLD_dmColor Judge1 { NULL } NULL NULL NULL NULL NULL }\n"  // 5 inner braces don't group
      "*Judge 7: ZLD_dmColor == " + longName + "\n"                  // 6
      "*Judge 8: ZLD_dmColor == " + std::string(143, 'N') + "\n"     // 7 143 is fine (an unknown name)
      "*Exclusive: { ZLD_dmDuplex NULL NULL Kept NULL NULL NULL NULL }\n",
      &options);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->items, nullptr);
  EXPECT_TRUE(lint.has(1, "closing"));
  EXPECT_TRUE(lint.has(2, "number 0"));
  EXPECT_TRUE(lint.has(3, "no brace open"));
  EXPECT_TRUE(lint.has(4, "longer than 143"));
  EXPECT_TRUE(lint.has(6, "longer than 143"));
  EXPECT_FALSE(lint.has(7, "longer than 143"));
  ASSERT_TRUE(s->exclusives);
  EXPECT_EQ(s->exclusives->judgeA, 0x10001u);
  EXPECT_EQ(s->exclusives->judgeB, 0u);
  ASSERT_TRUE(s->exclusives->next);
  EXPECT_EQ(s->exclusives->next->items, 1u);  // the refused Item's name stays registered
  EXPECT_EQ(s->exclusives->next->next, nullptr);
}

// Hostile shapes stay bounded: a 10,000-character token, 10,000 nested
// parentheses, and a chain of judges that doubles at every step.
TEST(RuleCompiler, HostileExpressionsAreRefused) {
  std::string text = "*Judge 1: ZLD_dmColor == " + std::string(10000, 'x') + "\n*Judge 2: ";
  text += std::string(10000, '(') + "1" + std::string(10000, ')') + "\n";
  text += "*Judge 3=J0: ZLD_dmColor && ZLD_dmColor\n";
  // J0 has 4 cells with its end. Each step joins two copies without their ends and adds "&&" and a
  // new end, 2 * (c - 1) + 2 = 2c cells, so the size doubles exactly. J12 reaches 4 * 4096 = 16384
  // cells.
  for (int i = 1; i <= 40; ++i)
    text += "*Judge " + std::to_string(3 + i) + "=J" + std::to_string(i) + ": J" + std::to_string(i - 1) + " && J" +
            std::to_string(i - 1) + "\n";
  // Each copy alone fits the program cap, but 300 of them would come to 4,915,200 cells, so these
  // lines press on the total cap.
  for (int i = 0; i < 300; ++i) text += "*Judge 99: J12\n";
  CompileStatePtr s = compileText(text);
  ASSERT_TRUE(s);
  uint64_t total = 0;
  uint32_t count = 0;
  for (const JudgeRecord* j = s->judges; j; j = j->next) {
    EXPECT_LE(static_cast<uint32_t>(j->length) / 4, kRuleMaxProgramCells);
    // Judge 1 has the oversized token and judge 2 the 10,000 parentheses; neither may leave a
    // record.
    EXPECT_NE(j->number, 1);
    EXPECT_NE(j->number, 2);
    total += static_cast<uint32_t>(j->length) / 4;
    ++count;
  }
  EXPECT_LE(total, kRuleMaxTotalCells);
  EXPECT_LT(count, 300u + 14);  // the total cap refused some of the copies
  bool j12 = false, j13 = false;
  for (const JudgeRecord* j = s->judges; j; j = j->next) {
    // The judge named Jn has number n + 3, so 15 is J12 and 16 is J13.
    j12 |= j->number == 15;
    j13 |= j->number == 16;
  }
  EXPECT_TRUE(j12);   // 2^14 cells
  EXPECT_FALSE(j13);  // 2^15 cells: over the program cap
  // Parentheses within the cap compile.
  CompileStatePtr t = compileText("*Judge 1: " + std::string(200, '(') + "1" + std::string(200, ')') + "\n");
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->judges);
}

// A description with every statement kind, compiled with the k-th
// allocation failing for k = 0, 1, ...: no result while an allocation
// fails, no leak (ASan), and the same state as without faults once none
// does.
TEST(RuleCompiler, OutOfMemoryAtEveryAllocation) {
  const std::string text =
      "*UIResDLLName: \"res.dll\"\n*ExcDepDLLName: \"exc.dll\"\n"
      "*OpenUI *ZLD_dmColor: PickOne\n*DefaultZLD_dmColor: DMCOLOR_2\n*ZLD_dmColor DMCOLOR_1: \"a\"\n"
      "*ZLD_dmColor: IDList { { DMCOLOR_2 \"b\" } }\n*OptionCommand: { \"p\" \"s\" }\n*CloseUI: *ZLD_dmColor\n"
      "*OpenUI *ZLD_dmColor 2: PickOne\n*CloseUI: *ZLD_dmColor\n"
      "*OpenUI *ZLD_dmDuplex: Identity *ZLD_dmColor\n*CloseUI: *ZLD_dmDuplex\n"
      "*OpenUI *ZLD_dmCollate: Boolean\n*ZLD_dmCollate True: \"t\"\n*DefaultZLD_dmCollate: True\n*CloseUI: *ZLD_dmCollate\n"
      "*OpenUI *ZLD_dmCopies: Numeric\n*NumericValue: 1 \"1 2 3 4 5 6 7 8\"\n*CloseUI: *ZLD_dmCopies\n"
      "*OpenUI *ZLD_dmFormName: String\n*StringValue: 3 ASCII|Password\n*CloseUI: *ZLD_dmFormName\n"
      "*OpenUI *ZLD_dmPaperSize: PickPage\n*ZLD_dmPaperSize DMPAPERSIZE_256: \"x\"\n"
      "*PageMMValue A DMPAPERSIZE_256: \"2100 2970\"\n*PageValue A DMPAPERSIZE_256: 600 DMORIENTATION_1 \"1 2 3 4 5 6\"\n"
      "*CloseUI: *ZLD_dmPaperSize\n"
      "*OpenUI *ZLD_dmDefaultSource: PickSlot\n*ZLD_dmDefaultSource DMDEFAULTSOURCE_1: \"1\"\n"
      "*SlotPaper A DMDEFAULTSOURCE_1: { DMPAPERSIZE_256 }\n*CloseUI: *ZLD_dmDefaultSource\n"
      "*OpenUI *ZLD_dmTTOption: FontTbl\n*ZLD_dmTTOption DMTTOPTION_1: \"\"\n"
      "*TTFS A DMTTOPTION_1: IDList { { \"Arial\" \"Helv\" } }\n*CloseUI: *ZLD_dmTTOption\n"
      "*CommandString 1: \"<1B>E\"\n"
      "*Judge 1=J: ZLD_dmColor == DMCOLOR_1 && (ZLD_dmCollate || 1)\n*Judge 2: J || J\n"
      "*CommandGroup: JobStart { Command: J { Type: GroupType ZLD_dmColor } Else { Type: StringType 1 } Type: FontType }\n"
      "*DeviceFonts: IDList { { \"Courier\" 1 } }\n*FontCartridge: IDList { { \"Cart\" 2 } }\n"
      "*Item 1=I: { DMCOLOR_1 J NULL NULL }\n*Action 1=A: { ZLD_dmColor DMCOLOR_1 }\n"
      "*Transact 1=T: { J A }\n*AlertAction 1=AA: { ZLD_dmColor T ZLD_IDD_PRESET ZLD_dmColor }\n"
      "*Alert 1: { J ZLD_ScaleIllegalMessage MB_ICONSTOP MB_OK AlertAtOnce AA }\n"
      "*Exclusive: { ZLD_dmColor J NULL I Alert1 T NULL NULL }\n";
  // A run without faults gives the dump to compare with. States are compared as text because their
  // pointers differ from run to run.
  CompileStatePtr reference = compileText(text);
  ASSERT_TRUE(reference);
  const std::string expected = dumpOf(reference.get());
  int failures = 0;
  // The loop has no fixed bound, so it follows the compiler when its number of allocations
  // changes. It ends at the first k that the compile no longer reaches.
  for (int k = 0;; ++k) {
    zplat::faults::arm("alloc", k, 1);
    CompileStatePtr state = compileText(text);
    // k counts from 0, so more than k calls means that the failing one was reached: with k = 0, a
    // single call is enough. The count is read while the fault is still armed.
    const bool hit = zplat::faults::calls("alloc") > k;
    // When the compile made too few calls, the fault is still pending. Disarming it here keeps it
    // away from the dump and the checks below.
    zplat::faults::disarm("alloc");
    if (!hit) {
      ASSERT_TRUE(state);
      EXPECT_EQ(dumpOf(state.get()), expected);
      break;
    }
    // A failed allocation must give no state at all, never a partly built one that a caller could
    // take for complete.
    EXPECT_FALSE(state) << "allocation " << k;
    ++failures;
  }
  // Guards against an empty pass: if the fault point were never reached, the loop would stop at k
  // = 0 with nothing tested.
  EXPECT_GT(failures, 5);
}

}  // namespace
