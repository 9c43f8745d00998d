// Feature statements: type words, values and defaults, the parameter
// blocks, paper, tray and font values, variants and Identity features, and
// the statements refused because the feature's kind cannot hold them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/model_statements.h"
#include "model_text.h"

namespace {

using zelt::test::compileText;
using zelt::test::CompileStatePtr;
using zelt::test::LintCollector;

// Keys (symbol numbers) and option ids of the features used below.
constexpr int16_t kOrientationKey = 11;  // option 7
constexpr int16_t kPaperKey = 12;        // option 8
constexpr int16_t kCopiesKey = 16;       // option 12
constexpr int16_t kSourceKey = 17;       // option 13
constexpr int16_t kColorKey = 19;        // option 15
constexpr int16_t kTtOptionKey = 22;     // option 18
constexpr int16_t kCollateKey = 23;      // option 19
constexpr int16_t kFormNameKey = 24;     // option 20
// Value ids.
constexpr uint16_t kPortrait = 2026, kLandscape = 2027;
constexpr uint16_t kPaper256 = 40733, kPaper267 = 40734, kPaper512 = 40739;
constexpr uint16_t kSource1 = 2, kSource2 = 5, kSource3 = 3;
constexpr uint16_t kColor1 = 41000, kColor2 = 41001;
constexpr uint16_t kTt1 = 41400, kTt2 = 41401;
constexpr uint16_t kRes600 = 40804;

std::vector<uint16_t> ids(const OptionNode* node) {
  std::vector<uint16_t> out;
  for (auto* v = static_cast<const OptionValue*>(node->values); v; v = v->next)
    out.push_back(static_cast<uint16_t>(v->valueId));
  return out;
}

std::string feature(const std::string& name, const std::string& type, const std::string& body) {
  return "*OpenUI *" + name + ": " + type + "\n" + body + "*CloseUI: *" + name + "\n";
}

const OptionNode* slotNode(const CompileState* s, uint32_t optionId) {
  return static_cast<const OptionNode*>(MdlHeaderGetPointer(s, MdlOptionSlotOffset(optionId)));
}

TEST(FeatureStatements, TypeWords) {
  struct Case {
    const char* type;
    uint16_t flags;
  } cases[] = {
      {"PickOne", 0x1},      {"PickMany", 0x2},          {"Boolean", 0x4},         {"Numeric", 0x8},
      {"String", 0x10},      {"PickPage", 0x101},        {"PickSlot", 0x201},      {"FontTbl", 0x401},
      {"Identity", 0x1000},  {"TypeUnknown", 0x2000},    {"Nonsense", 0x1},        {"", 0x1},
      {"PickOne|Boolean", 0x5}, {"Boolean | TypeUnknown", 0x2004}, {"Numeric|Whatever", 0x9},
      {"PickPage|PickOne", 0x101},
  };
  for (const Case& c : cases) {
    CompileStatePtr s = compileText(feature("ZLD_dmColor", c.type, ""));
    ASSERT_TRUE(s) << c.type;
    const OptionNode* node = MdlFindBuildNode(s.get(), kColorKey);
    ASSERT_TRUE(node) << c.type;
    EXPECT_EQ(node->typeFlags, c.flags) << c.type;
    EXPECT_EQ(node->optionId, 15);
    EXPECT_EQ(slotNode(s.get(), 15), node);
  }
}

TEST(FeatureStatements, OpenUiRefusals) {
  LintCollector lint;
  MdlCompileOptions options{};
  options.lint = &lint.sink;
  CompileStatePtr s = compileText(
      "*OpenUI ZLD_dmColor: PickOne\n"         // 1 no "*"
      "*OpenUI *ZLD_NoSuchFeature: PickOne\n"  // 2 unknown
      "*OpenUI *ZLD_dmColor: PickOne\n"        // 3 taken
      "*OpenUI *ZLD_dmDuplex: PickOne\n"       // 4 one is open
      "*CloseUI: *ZLD_dmColor\n"
      "*CloseUI\n",                            // 6 taken with no feature open
      &options);
  ASSERT_TRUE(s);
  EXPECT_TRUE(lint.has(1, "OpenUI refused"));
  EXPECT_TRUE(lint.has(2, "no feature name"));
  EXPECT_TRUE(lint.has(4, "still open"));
  const auto* head = static_cast<const OptionNode*>(MdlHeaderGetPointer(s.get(), kHdrNodeList));
  ASSERT_TRUE(head);
  EXPECT_EQ(head->featureKey, kColorKey);
  EXPECT_EQ(head->next, nullptr);
  EXPECT_EQ(s->openName, nullptr);
}

TEST(FeatureStatements, ValuesAndDefault) {
  CompileStatePtr s = compileText(
      feature("ZLD_dmOrientation", "PickOne",
              "*DefaultZLD_dmOrientation: DMORIENTATION_2 trailing words\n"
              "*ZLD_dmOrientation DMORIENTATION_1: \"<1B>&l0O\"\n"
              "*ZLD_dmOrientation DMORIENTATION_2: \"%%L\"\n"
              "*ZLD_dmOrientation DMORIENTATION_1: \"second\"\n"
              "*ZLD_dmOrientation NO_SUCH_VALUE: \"x\"\n") +
      feature("ZLD_dmColor", "PickOne",
              "*DefaultZLD_dmColor: DMCOLOR_2\n*ZLD_dmColor DMCOLOR_1: \"mono\"\n") +
      feature("ZLD_dmTTOption", "PickMany",
              "*DefaultZLD_dmTTOption: DMTTOPTION_2\n"
              "*ZLD_dmTTOption: IDList { DMTTOPTION_1 { DMTTOPTION_2 \"two\" } }\n"));
  ASSERT_TRUE(s);
  const OptionNode* orientation = MdlFindBuildNode(s.get(), kOrientationKey);
  ASSERT_TRUE(orientation);
  EXPECT_EQ(ids(orientation), (std::vector<uint16_t>{kPortrait, kLandscape}));
  EXPECT_EQ(orientation->defaultValue, 1);  // an index once closed
  auto* first = static_cast<const OptionValue*>(orientation->values);
  EXPECT_STREQ(first->command, "\x1B&l0O");  // the repeat kept the first
  EXPECT_STREQ(first->next->command, "%L");
  EXPECT_EQ(MdlHeaderDefaultValue(s.get(), 7), kLandscape);

  const OptionNode* color = MdlFindBuildNode(s.get(), kColorKey);
  EXPECT_EQ(ids(color), (std::vector<uint16_t>{kColor1}));
  EXPECT_EQ(color->defaultValue, 0);  // the default named no value of the list

  const OptionNode* tt = MdlFindBuildNode(s.get(), kTtOptionKey);
  EXPECT_EQ(ids(tt), (std::vector<uint16_t>{kTt1, kTt2}));
  EXPECT_EQ(static_cast<const OptionValue*>(tt->values)->command, nullptr);
  EXPECT_STREQ(static_cast<const OptionValue*>(tt->values)->next->command, "two");
  EXPECT_EQ(tt->defaultValue, 1);
}

TEST(FeatureStatements, IdListEndsAtUnknownNameOrUnclosedEntry) {
  CompileStatePtr s = compileText(
      feature("ZLD_dmColor", "PickOne", "*ZLD_dmColor: IDList{DMCOLOR_1 NOPE DMCOLOR_2}\n") +
      feature("ZLD_dmTTOption", "PickOne", "*ZLD_dmTTOption: IDList { { DMTTOPTION_1 \"a\" DMTTOPTION_2 } }\n"));
  ASSERT_TRUE(s);
  EXPECT_EQ(ids(MdlFindBuildNode(s.get(), kColorKey)), (std::vector<uint16_t>{kColor1}));
  EXPECT_EQ(ids(MdlFindBuildNode(s.get(), kTtOptionKey)), (std::vector<uint16_t>{kTt1}));
}

TEST(FeatureStatements, BooleanBlock) {
  CompileStatePtr s = compileText(
      feature("ZLD_dmCollate", "Boolean",
              "*DefaultZLD_dmCollate: True\n*ZLD_dmCollate True: \"on\"\n") +
      feature("ZLD_dmColor", "Boolean",
              "*ZLD_dmColor True: \"a\"\n*ZLD_dmColor False: \"b\"\n*ZLD_dmColor True: \"c\"\n"
              "*DefaultZLD_dmColor: False\n"));
  ASSERT_TRUE(s);
  auto* collate = static_cast<const BooleanBlock*>(MdlFindBuildNode(s.get(), kCollateKey)->values);
  ASSERT_TRUE(collate);
  EXPECT_EQ(collate->defaultValue, 1);
  EXPECT_STREQ(collate->trueCommand, "on");
  EXPECT_EQ(collate->falseCommand, nullptr);  // only a True command
  auto* color = static_cast<const BooleanBlock*>(MdlFindBuildNode(s.get(), kColorKey)->values);
  EXPECT_EQ(color->defaultValue, 0);
  EXPECT_STREQ(color->trueCommand, "c");  // a later one replaces
  EXPECT_STREQ(color->falseCommand, "b");
  EXPECT_EQ(MdlHeaderDefaultValue(s.get(), 19), 1u);
}

TEST(FeatureStatements, NumericValue) {
  struct Case {
    const char* value;
    NumericBlock want;
  } cases[] = {
      {"3 \"1 10 1 999 5 6 7 8\"", {3, 1, 5, 6, 7, 8, 10, 1, 999}},
      {"\"1 2 3 4 5 6\"", {0, 1, 5, 6, 0, 0, 2, 3, 4}},    // multiplier and divisor stay 0
      {"\"1 2\" 3 4", {0, 1, 0, 0, 0, 0, 2, 0, 0}},        // stops at the closing quote
      {"70000 \"65537 -100000 0 2147483647 1 1 65536 -1\"",  // the i16 fields keep 16 bits
       {4464, 1, 1, 1, 0, -1, -100000, 0, 2147483647}},
      {"9", {9, 0, 0, 0, 0, 0, 0, 0, 0}},  // no quoted list
  };
  for (const Case& c : cases) {
    CompileStatePtr s = compileText(feature("ZLD_dmCopies", "Numeric",
                                            "*NumericValue: \"9 9 9 9 9 9 9 9\"\n*NumericValue: " +
                                                std::string(c.value) + "\n"));
    ASSERT_TRUE(s);
    auto* block = static_cast<const NumericBlock*>(MdlFindBuildNode(s.get(), kCopiesKey)->values);
    ASSERT_TRUE(block) << c.value;
    EXPECT_EQ(std::memcmp(block, &c.want, sizeof(NumericBlock)), 0) << c.value;
  }
}

TEST(FeatureStatements, StringValue) {
  CompileStatePtr s = compileText(feature("ZLD_dmFormName", "String",
                                          "*DefaultZLD_dmFormName: DMCOLOR_2\n"
                                          "*StringValue: 32 ASCII|Password\n"
                                          "*StringValue: 16 Capital\n"));
  ASSERT_TRUE(s);
  auto* block = static_cast<const StringBlock*>(MdlFindBuildNode(s.get(), kFormNameKey)->values);
  ASSERT_TRUE(block);
  EXPECT_EQ(static_cast<uint16_t>(block->defaultId), kColor2);  // kept through StringValue
  EXPECT_EQ(block->number, 16);
  EXPECT_EQ(block->textKind, 8);
  EXPECT_EQ(block->displayFlags, 0);  // cleared by the later statement
  struct Case {
    const char* value;
    int16_t kind, flags;
  } cases[] = {{"1 MultiByte", 1, 0},         {"1 ASCII | ShowSmall", 2, 0x400}, {"1 Numeric|ShowCapital", 4, 0x200},
               {"1 Small|Password", 16, 0x100}, {"1 Other|Other", 1, 0},         {"1", 1, 0}};
  for (const Case& c : cases) {
    CompileStatePtr t = compileText(feature("ZLD_dmFormName", "String", "*StringValue: " + std::string(c.value) + "\n"));
    auto* b = static_cast<const StringBlock*>(MdlFindBuildNode(t.get(), kFormNameKey)->values);
    ASSERT_TRUE(b) << c.value;
    EXPECT_EQ(b->textKind, c.kind) << c.value;
    EXPECT_EQ(b->displayFlags, c.flags) << c.value;
  }
}

TEST(FeatureStatements, PageValues) {
  LintCollector lint;
  MdlCompileOptions options{};
  options.lint = &lint.sink;
  CompileStatePtr s = compileText(
      "*OpenUI *ZLD_dmPaperSize: PickPage\n"                                                      // 1
      "*ZLD_dmPaperSize DMPAPERSIZE_256: \"A\"\n"                                                 // 2
      "*ZLD_dmPaperSize DMPAPERSIZE_512: \"B\"\n"                                                 // 3
      "*PageMMValue A DMPAPERSIZE_256: \"2100 2970\"\n"                                           // 4
      "*PageMMValue A DMPAPERSIZE_512: \"1480\"\n"                                                // 5
      "*PageValue A DMPAPERSIZE_256: RDMDSTRESOLUTIONW_600 DMORIENTATION_1 \"100 100 4760 6814 4960 7014\"\n"  // 6
      "*PageValue A DMPAPERSIZE_256: 1200 DMORIENTATION_2 ZLD_dmColor DMCOLOR_2 \"1 2 3\"\n"    // 7
      "*PageValue A DMPAPERSIZE_256: 600 DMORIENTATION_1 ZLD_dmCollate True \"9\"\n"           // 8
      "*PageValue A DMPAPERSIZE_256: 600 DMORIENTATION_1 ZLD_NoSuch True \"1\"\n"              // 9
      "*PageValue A DMPAPERSIZE_256: 600 \"1 2 3 4 5 6\"\n"                                    // 10
      "*PageValue A DMPAPERSIZE_256: 0 DMORIENTATION_1 \"1\"\n"                                // 11
      "*PageValue A DMPAPERSIZE_267: 600 DMORIENTATION_1 \"1\"\n"                              // 12
      "*PageValue A DMPAPERSIZE_512: 66136 DMORIENTATION_1 ZLD_dmCollate False\n"                 // 13
      "*PageValue A DMPAPERSIZE_512: 600 DMORIENTATION_1\n"                                     // 14
      "*CloseUI: *ZLD_dmPaperSize\n",
      &options);
  ASSERT_TRUE(s);
  auto* a = reinterpret_cast<const PageValue*>(MdlFindBuildNode(s.get(), kPaperKey)->values);
  auto* b = reinterpret_cast<const PageValue*>(a->base.next);
  EXPECT_EQ(a->paperWidth, 2100);
  EXPECT_EQ(a->paperLength, 2970);
  EXPECT_EQ(b->paperWidth, 1480);
  EXPECT_EQ(b->paperLength, 0);
  const PageAreaEntry* e = a->areas;
  ASSERT_TRUE(e);
  EXPECT_EQ(e->resolution, kRes600);
  EXPECT_EQ(e->orientation, kPortrait);
  EXPECT_EQ(e->conditionKey, 0);
  PageAreaEntry want1{nullptr, kRes600, kPortrait, 0, 0, 100, 100, 4760, 6814, 4960, 7014};
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(e) + 8, reinterpret_cast<const char*>(&want1) + 8, 32), 0);
  e = e->next;
  ASSERT_TRUE(e);
  PageAreaEntry want2{nullptr, 1200, kLandscape, kColorKey, static_cast<int16_t>(kColor2), 1, 2, 3, 0, 0, 0};
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(e) + 8, reinterpret_cast<const char*>(&want2) + 8, 32), 0);
  e = e->next;
  ASSERT_TRUE(e);
  EXPECT_EQ(e->conditionKey, kCollateKey);
  EXPECT_EQ(e->conditionValue, 1);
  EXPECT_EQ(e->next, nullptr);  // lines 9-12 dropped
  EXPECT_TRUE(lint.has(9, "unknown condition feature"));
  EXPECT_TRUE(lint.has(10, "no orientation"));
  EXPECT_TRUE(lint.has(11, "resolution 0"));
  EXPECT_TRUE(lint.has(12, "no value of the open feature"));
  EXPECT_TRUE(lint.has(14, "unknown condition feature"));  // neither a condition nor numbers
  ASSERT_TRUE(b->areas);
  EXPECT_EQ(b->areas->resolution, 600);  // cut to 16 bits
  EXPECT_EQ(b->areas->conditionValue, 0);
  EXPECT_EQ(b->areas->xOffset, 0);  // no quoted numbers
  EXPECT_EQ(b->areas->next, nullptr);
}

TEST(FeatureStatements, SlotPaper) {
  CompileStatePtr s = compileText(feature("ZLD_dmDefaultSource", "PickSlot",
                                          "*ZLD_dmDefaultSource DMDEFAULTSOURCE_1: \"1\"\n"
                                          "*ZLD_dmDefaultSource DMDEFAULTSOURCE_2: \"2\"\n"
                                          "*ZLD_dmDefaultSource DMDEFAULTSOURCE_3: \"3\"\n"
                                          "*SlotPaper A DMDEFAULTSOURCE_1: {  DMPAPERSIZE_256 DMPAPERSIZE_512  }\n"
                                          "*SlotPaper A DMDEFAULTSOURCE_2: {DMPAPERSIZE_267}\n"
                                          "*SlotPaper A DMDEFAULTSOURCE_2: { DMPAPERSIZE_256 NO_SUCH }\n"
                                          "*SlotPaper A DMDEFAULTSOURCE_3: { }\n"));
  ASSERT_TRUE(s);
  auto* one = reinterpret_cast<const SlotValue*>(MdlFindBuildNode(s.get(), kSourceKey)->values);
  auto* two = reinterpret_cast<const SlotValue*>(one->base.next);
  auto* three = reinterpret_cast<const SlotValue*>(two->base.next);
  ASSERT_EQ(one->count, 2);
  EXPECT_EQ(one->papers[0], kPaper256);
  EXPECT_EQ(one->papers[1], kPaper512);
  ASSERT_EQ(two->count, 1);  // the list with an unknown name was dropped whole
  EXPECT_EQ(two->papers[0], kPaper267);
  EXPECT_EQ(three->count, 0);
  EXPECT_EQ(three->papers, nullptr);
  (void)kSource1, (void)kSource2, (void)kSource3;
}

TEST(FeatureStatements, FontSubstitution) {
  CompileStatePtr s = compileText(feature(
      "ZLD_dmTTOption", "FontTbl",
      "*ZLD_dmTTOption DMTTOPTION_1: \"\"\n*ZLD_dmTTOption DMTTOPTION_2: \"\"\n"
      "*TTFS A DMTTOPTION_1: IDList { { \"Arial\" \"Helvetica\" } {\"Times\" \"Roman\"} { \"Lone\" } {\"X\" \"Y\"} }\n"
      "*TTFS A DMTTOPTION_2: IDList { }\n"));
  ASSERT_TRUE(s);
  auto* one = reinterpret_cast<const FontTblValue*>(MdlFindBuildNode(s.get(), kTtOptionKey)->values);
  ASSERT_EQ(one->count, 2);  // lowered at the incomplete entry
  EXPECT_STREQ(one->faces[0], "Arial");
  EXPECT_STREQ(one->deviceFonts[0], "Helvetica");
  EXPECT_STREQ(one->faces[1], "Times");
  EXPECT_STREQ(one->deviceFonts[1], "Roman");
  auto* two = reinterpret_cast<const FontTblValue*>(one->base.next);
  EXPECT_EQ(two->count, 0);
}

TEST(FeatureStatements, OptionCommandAndHeaderTexts) {
  CompileStatePtr s = compileText(
      "*UIResDLLName: \"zeltres.dll\"\n*ExcDepDLLName: \"\"\n" +
      feature("ZLD_dmColor", "PickOne", "*OptionCommand: { \"@PJL SET COLOR=\" \"<1B>E\" }\n") +
      feature("ZLD_dmCollate", "Boolean", "*OptionCommand: { \"pre\" }\n") +
      "*CommandString 12: \"<1B>%%-12345X\"\n*CommandString 13: \"\"\n*CommandString Str7=Name: \"a<00>b\"\n"
      "*DeviceFonts: IDList { { \"Courier\" 1 } { \"Line Printer\" 2 } { \"Gothic\" 3 } }\n"
      "*FontCartridge: IDList { { \"A\" 10 } { 11 } { \"C\" 12 } }\n");
  ASSERT_TRUE(s);
  auto* color = MdlFindBuildNode(s.get(), kColorKey)->command;
  ASSERT_TRUE(color);
  EXPECT_STREQ(color->prefix, "@PJL SET COLOR=");
  EXPECT_STREQ(color->suffix, "\x1B" "E");
  auto* collate = MdlFindBuildNode(s.get(), kCollateKey)->command;
  EXPECT_STREQ(collate->prefix, "pre");
  EXPECT_EQ(collate->suffix, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(MdlHeaderGetPointer(s.get(), kHdrUiResDllName))), u"zeltres.dll");
  EXPECT_EQ(MdlHeaderGetPointer(s.get(), kHdrExcDepDllName), nullptr);
  const CommandStringRecord* cs = s->commandStrings;
  ASSERT_TRUE(cs);
  EXPECT_EQ(cs->number, 12);
  EXPECT_EQ(cs->length, 10);
  EXPECT_STREQ(cs->text, "\x1B%-12345X");
  cs = cs->next;  // the empty one was refused
  ASSERT_TRUE(cs);
  EXPECT_EQ(cs->number, 7);
  EXPECT_EQ(cs->length, 4);  // a NUL decoded from hex counts
  EXPECT_EQ(cs->next, nullptr);
  EXPECT_EQ(MdlHeaderGetU32(s.get(), kHdrDeviceFontCount), 3u);
  auto** fonts = static_cast<ModelFontEntry**>(MdlHeaderGetPointer(s.get(), kHdrDeviceFonts));
  EXPECT_EQ(fonts[1]->id, 2);
  EXPECT_STREQ(fonts[1]->name, "Line Printer");
  EXPECT_EQ(MdlHeaderGetU32(s.get(), kHdrCartridgeCount), 1u);  // an entry without a name ends it
  auto** carts = static_cast<ModelFontEntry**>(MdlHeaderGetPointer(s.get(), kHdrFontCartridge));
  EXPECT_EQ(carts[0]->id, 10);
}

TEST(FeatureStatements, VariantsAndIdentity) {
  CompileStatePtr s = compileText(
      feature("ZLD_dmColor", "PickOne",
              "*DefaultZLD_dmColor: DMCOLOR_2\n*ZLD_dmColor DMCOLOR_1: \"1\"\n*ZLD_dmColor DMCOLOR_2: \"2\"\n"
              "*OptionCommand: { \"p\" }\n") +
      "*OpenUI *ZLD_dmColor 3: Boolean\n*ZLD_dmColor DMCOLOR_1: \"again\"\n*CloseUI: *ZLD_dmColor\n" +
      "*OpenUI *ZLD_dmDuplex: Identity *ZLD_dmColor\n*CloseUI: *ZLD_dmDuplex\n" +
      "*OpenUI *ZLD_dmCollate: Identity *ZLD_NoSuch\n*CloseUI: *ZLD_dmCollate\n");
  ASSERT_TRUE(s);
  const OptionNode* base = MdlFindBuildNode(s.get(), kColorKey);
  const OptionNode* variant = MdlFindBuildNodeVariant(s.get(), kColorKey, 3);
  ASSERT_TRUE(base && variant && base != variant);
  EXPECT_EQ(variant->typeFlags, 0x1);  // copied from the base, not from its own type word
  EXPECT_EQ(variant->values, base->values);
  EXPECT_EQ(variant->command, base->command);
  EXPECT_EQ(variant->defaultValue, 1);  // an index copied from the base, kept
  EXPECT_EQ(ids(base), (std::vector<uint16_t>{kColor1, kColor2}));  // "again" went to the first node, a repeat
  EXPECT_EQ(slotNode(s.get(), 15), base);
  const OptionNode* identity = MdlFindBuildNode(s.get(), 20);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->typeFlags, 0x1001);
  EXPECT_EQ(identity->variant, kColorKey);
  EXPECT_EQ(identity->values, base->values);
  EXPECT_EQ(identity->defaultValue, 1);
  EXPECT_EQ(slotNode(s.get(), 16), identity);
  const OptionNode* lone = MdlFindBuildNode(s.get(), kCollateKey);
  EXPECT_EQ(lone->typeFlags, 0x1000);
  EXPECT_EQ(lone->variant, 0);
}

TEST(FeatureStatements, DuplicateOpenUiGivesTwoNodes) {
  CompileStatePtr s = compileText(feature("ZLD_dmColor", "PickOne", "*ZLD_dmColor DMCOLOR_1: \"1\"\n") +
                                  feature("ZLD_dmColor", "PickOne", "*ZLD_dmColor DMCOLOR_2: \"2\"\n"));
  ASSERT_TRUE(s);
  const OptionNode* first = MdlFindBuildNode(s.get(), kColorKey);
  ASSERT_TRUE(first && first->next);
  EXPECT_EQ(first->next->featureKey, kColorKey);
  EXPECT_EQ(ids(first), (std::vector<uint16_t>{kColor1, kColor2}));
  EXPECT_EQ(first->next->values, nullptr);
  EXPECT_EQ(slotNode(s.get(), 15), first->next);
}

// Statements whose form the feature's kind cannot hold: refused, and the
// node's own record is left exactly as it was (ASan watches the writes).
TEST(FeatureStatements, MisuseFormsAreRefused) {
  struct Case {
    const char* type;
    const char* setup;
    const char* misuse;
    const char* lintPart;
  } cases[] = {
      {"Numeric", "*NumericValue: \"1 2 3 4 5 6 7 8\"\n", "*ZLD_dmCopies DMCOLOR_1: \"x\"\n", "takes no named values"},
      {"String", "*StringValue: 5 ASCII\n", "*ZLD_dmCopies DMCOLOR_1: \"x\"\n", "takes no named values"},
      {"Boolean", "*ZLD_dmCopies True: \"t\"\n", "*ZLD_dmCopies: IDList { DMCOLOR_1 { DMCOLOR_2 \"x\" } }\n",
       "has no value list"},
      {"Numeric", "*NumericValue: \"1 2 3\"\n", "*ZLD_dmCopies: IDList { DMCOLOR_1 }\n", "has no value list"},
      {"String", "*StringValue: 5 ASCII\n", "*ZLD_dmCopies: IDList { DMCOLOR_1 }\n", "has no value list"},
      {"PickOne", "*ZLD_dmCopies DMCOLOR_1: \"x\"\n", "*NumericValue: \"1 2 3 4 5 6 7 8\"\n", "NumericValue refused"},
      {"TypeUnknown", "*ZLD_dmCopies: IDList { DMCOLOR_1 }\n", "*NumericValue: \"1 2 3 4 5 6 7 8\"\n",
       "NumericValue refused"},
      {"PickOne", "*ZLD_dmCopies DMCOLOR_1: \"x\"\n", "*StringValue: 5 ASCII|Password\n", "StringValue refused"},
      {"Boolean", "*ZLD_dmCopies True: \"t\"\n", "*StringValue: 5 ASCII\n", "StringValue refused"},
      {"PickOne", "*ZLD_dmCopies DMCOLOR_1: \"x\"\n", "*PageValue A DMCOLOR_1: 600 DMORIENTATION_1 \"1 2 3 4 5 6\"\n",
       "PageValue refused"},
      {"PickOne", "*ZLD_dmCopies DMCOLOR_1: \"x\"\n", "*PageMMValue A DMCOLOR_1: \"2100 2970\"\n",
       "PageMMValue refused"},
      {"PickSlot", "*ZLD_dmCopies DMCOLOR_1: \"x\"\n", "*PageMMValue A DMCOLOR_1: \"2100 2970\"\n",
       "PageMMValue refused"},
      {"PickOne", "*ZLD_dmCopies DMCOLOR_1: \"x\"\n", "*SlotPaper A DMCOLOR_1: { DMPAPERSIZE_256 }\n",
       "SlotPaper refused"},
      {"PickPage", "*ZLD_dmCopies DMCOLOR_1: \"x\"\n", "*TTFS A DMCOLOR_1: IDList { { \"a\" \"b\" } }\n",
       "TTFS refused"},
      {"PickOne|Boolean", "*ZLD_dmCopies DMCOLOR_1: \"x\"\n", "*NumericValue: \"1 2 3 4 5 6 7 8\"\n",
       "NumericValue refused"},
  };
  for (const Case& c : cases) {
    std::string head = std::string("*OpenUI *ZLD_dmCopies: ") + c.type + "\n" + c.setup;
    CompileStatePtr before = compileText(head + "*CloseUI: *ZLD_dmCopies\n");
    LintCollector lint;
    MdlCompileOptions options{};
    options.lint = &lint.sink;
    CompileStatePtr after = compileText(head + c.misuse + "*CloseUI: *ZLD_dmCopies\n", &options);
    ASSERT_TRUE(before && after) << c.misuse;
    const OptionNode* a = MdlFindBuildNode(before.get(), kCopiesKey);
    const OptionNode* b = MdlFindBuildNode(after.get(), kCopiesKey);
    ASSERT_TRUE(a && b && a->values && b->values) << c.misuse;
    const uint16_t kind = MdlValueKind(b->typeFlags);
    size_t size = kind == kUiBoolean ? sizeof(BooleanBlock)
                  : kind == kUiNumeric ? sizeof(NumericBlock)
                  : kind == kUiString  ? sizeof(StringBlock)
                                       : sizeof(OptionValue);
    // Compare the record's bytes without its pointers (the texts).
    if (kind == kUiBoolean) {
      EXPECT_EQ(static_cast<const BooleanBlock*>(b->values)->defaultValue,
                static_cast<const BooleanBlock*>(a->values)->defaultValue);
      EXPECT_STREQ(static_cast<const BooleanBlock*>(b->values)->trueCommand, "t");
      EXPECT_EQ(static_cast<const BooleanBlock*>(b->values)->falseCommand, nullptr);
    } else if (kind == kUiNumeric || kind == kUiString) {
      EXPECT_EQ(std::memcmp(a->values, b->values, size), 0) << c.misuse;
    } else {
      EXPECT_EQ(ids(b), ids(a)) << c.misuse;
      EXPECT_EQ(static_cast<const OptionValue*>(b->values)->next, nullptr);
    }
    bool refused = false;
    for (const auto& n : lint.notes) refused |= n.message.find(c.lintPart) != std::string::npos;
    EXPECT_TRUE(refused) << c.misuse;
  }
}

TEST(FeatureStatements, BooleanTrueFalseValuesAreTaken) {
  LintCollector lint;
  MdlCompileOptions options{};
  options.lint = &lint.sink;
  CompileStatePtr s = compileText(
      feature("ZLD_dmCollate", "Boolean", "*ZLD_dmCollate True: \"t\"\n*ZLD_dmCollate False: \"f\"\n"), &options);
  ASSERT_TRUE(s);
  EXPECT_TRUE(lint.notes.empty());
  auto* block = static_cast<const BooleanBlock*>(MdlFindBuildNode(s.get(), kCollateKey)->values);
  EXPECT_STREQ(block->trueCommand, "t");
  EXPECT_STREQ(block->falseCommand, "f");
}

TEST(FeatureStatements, FeatureStatementsOutsideAFeatureDoNothing) {
  CompileStatePtr s = compileText(
      "*NumericValue: \"1 2 3\"\n*StringValue: 1 ASCII\n*PageValue A DMPAPERSIZE_256: 600 DMORIENTATION_1 \"1\"\n"
      "*PageMMValue A DMPAPERSIZE_256: \"1 2\"\n*SlotPaper A DMDEFAULTSOURCE_1: { DMPAPERSIZE_256 }\n"
      "*OptionCommand: { \"x\" }\n*TTFS A DMTTOPTION_1: IDList { { \"a\" \"b\" } }\n");
  ASSERT_TRUE(s);
  EXPECT_EQ(MdlHeaderGetPointer(s.get(), kHdrNodeList), nullptr);
}

// A feature still open at the end of the text is closed by the compile, so
// its default is an index like every other.
TEST(FeatureStatements, OpenFeatureAtTheEndIsClosed) {
  CompileStatePtr s = compileText(
      "*OpenUI *ZLD_dmColor: PickOne\n*DefaultZLD_dmColor: DMCOLOR_2\n*ZLD_dmColor DMCOLOR_1: \"1\"\n"
      "*ZLD_dmColor DMCOLOR_2: \"2\"\n");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->openName, nullptr);
  EXPECT_EQ(MdlFindBuildNode(s.get(), kColorKey)->defaultValue, 1);
}

}  // namespace
