// The command table's lookups and value texts, node-form values and lines,
// and the watermark lines of one stamp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/model_image.h"
#include "model/model_queries.h"
#include "model_context.h"
#include "pjl/pjl_commands.h"
#include "pjl/pjl_line.h"
#include "pjl/pjl_node_values.h"
#include "pjl/pjl_watermark.h"
#include "session/exc_session.h"
#include "settings/item.h"
#include "zplat/host.h"

namespace {

using zelt::test::ModelContextTest;

// Node-form commands and watermark settings with their OptionCommand blocks.
const char kNodeModel[] = R"(*FileVersion: 9.00
*OpenUI *ZLD_dmCopies: Numeric
*NumericValue: 1 "0 1 1 9999 0 0 1 10"
*OptionCommand: { "@PJL SET COPIES = " " <0D0A>" }
*CloseUI: *ZLD_dmCopies
*OpenUI *ZLD_rdmMarginOdd: Numeric
*NumericValue: 1 "0 0 -9999 9999 0 0 3 2"
*OptionCommand: { "@PJL SET MARGINODD = " " <0D0A>" }
*CloseUI: *ZLD_rdmMarginOdd
*OpenUI *ZLD_rdmScaleV: Numeric
*NumericValue: 1 "0 100 25 400 0 0"
*OptionCommand: { "@PJL SET PAPERSCALEH = " " <0D0A>" }
*CloseUI: *ZLD_rdmScaleV
*OpenUI *ZLD_rdmScaleH: Numeric
*NumericValue: 1 "0 100 25 400 0 0 0 4"
*OptionCommand: { "@PJL SET PAPERSCALEW = " " <0D0A>" }
*CloseUI: *ZLD_rdmScaleH
*OpenUI *ZLD_wdmWmChar: String
*OptionCommand: { "@PJL SET WMKCHAR = <22>" "<22> <0D0A>" }
*CloseUI: *ZLD_wdmWmChar
*OpenUI *ZLD_wdmWmImage: String
*OptionCommand: { "@PJL SET WMKIMAGE = <22>" "<22> <0D0A>" }
*CloseUI: *ZLD_wdmWmImage
*OpenUI *ZLD_wdmWmPage: Boolean
*DefaultZLD_wdmWmPage: False
*ZLD_wdmWmPage True: "ON"
*ZLD_wdmWmPage False: "OFF"
*OptionCommand: { "@PJL SET WMKPAGE = " " <0D0A>" }
*CloseUI: *ZLD_wdmWmPage
*OpenUI *ZLD_wdmWmStartPage: Numeric
*NumericValue: 1 "0 1 1 9999 0 0 1 1"
*OptionCommand: { "@PJL SET WMKSTARTPAGE = " " <0D0A>" }
*CloseUI: *ZLD_wdmWmStartPage
*OpenUI *ZLD_wdmWmEndPage: Numeric
*NumericValue: 1 "0 1 1 9999 0 0 1 1"
*OptionCommand: { "@PJL SET WMKENDPAGE = " " <0D0A>" }
*CloseUI: *ZLD_wdmWmEndPage
*OpenUI *ZLD_wdmWmDensity: Numeric
*NumericValue: 1 "0 50 0 100 0 0 1 1"
*OptionCommand: { "@PJL SET WMKDENSITY = " " <0D0A>" }
*CloseUI: *ZLD_wdmWmDensity
*OpenUI *ZLD_wdmWmFontScale: Numeric
*NumericValue: 1 "0 100 1 400 0 0 1 1"
*OptionCommand: { "@PJL SET WMKSCALE = " " <0D0A>" }
*CloseUI: *ZLD_wdmWmFontScale
)";

std::string Text(const PjlTextBuffer& t) { return std::string(t.data, static_cast<size_t>(t.length)); }

const PjlCommandDef* Row(const char* name) { return ExcFindCommand(nullptr, name, kPjlKindJob | kPjlKindOption | kPjlKindPrinterValue); }

// A session of the given positions, for the table-form texts (no context).
struct GivenSession {
  uint8_t given[kExcPositionCount] = {};
  int32_t values[kExcPositionCount] = {};
  ExcSession session{nullptr, nullptr, kExcPositionCount, given, values, 0, nullptr, 0, nullptr};
  void give(uint32_t position, int32_t value) {
    given[position - 1] = 1;
    values[position - 1] = value;
  }
};

std::string TableLine(ExcSession* session, const char* name, uint32_t value) {
  PjlTextBuffer t;
  EXPECT_EQ(PjlTextInit(&t), 0);
  ExcWriteListLine(&t, session, Row(name), value);
  std::string s = Text(t);
  PjlTextFree(&t);
  return s;
}

TEST(PjlCommands, FindsByNameOnlyTheFirstRowAndItsKind) {
  const PjlCommandDef* paper = ExcFindCommand(nullptr, "PAPER", kPjlKindJob);
  ASSERT_NE(paper, nullptr);
  EXPECT_EQ(paper->position, 46u);
  EXPECT_EQ(ExcFindCommand(nullptr, "MEMORYSIZE", kPjlKindJob), nullptr);  // a printer value
  EXPECT_NE(ExcFindCommand(nullptr, "MEMORYSIZE", kPjlKindPrinterValue), nullptr);
  EXPECT_EQ(ExcFindCommand(nullptr, "paper", kPjlKindJob), nullptr);
  EXPECT_EQ(ExcFindCommand(nullptr, nullptr, kPjlKindJob), nullptr);
  EXPECT_EQ(ExcFindCommandBySetting(46, kPjlKindJob, nullptr), paper);
  EXPECT_EQ(ExcFindCommandBySetting(10012, kPjlKindJob, nullptr), nullptr);
  EXPECT_EQ(ExcAliasPosition(61), 119u);
  EXPECT_EQ(ExcAliasPosition(119), 0u);
  // The numeric records of the scale rows are never read as lists.
  uint32_t count = 99;
  EXPECT_EQ(ExcCommandValues(Row("PAPERSCALEH"), &count), nullptr);
  EXPECT_EQ(count, 0u);
  ExcCommandValues(Row("LCTPAPER1"), &count);
  EXPECT_EQ(count, 3u);
}

TEST(PjlCommands, CodeMapsAndForceFeedTexts) {
  uint32_t n = 0;
  const ExcCodeMapRow* punch = ExcPunchMap(&n);
  ASSERT_EQ(n, 7u);
  int32_t code = 0;
  EXPECT_EQ(ExcMapCode(punch, n, 6, &code), 1);
  EXPECT_EQ(code, 66);
  EXPECT_EQ(ExcMapCode(punch, n, 8, &code), 0);
  const ExcCodeMapRow* booklet = ExcBookletMap(&n);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(ExcMapCode(booklet, n, 2, &code), 1);
  EXPECT_EQ(code, 20);
  const char* const* texts = ExcForceFeedTexts(&n);
  ASSERT_EQ(n, 3u);
  EXPECT_STREQ(texts[0], "SEF");
  EXPECT_STREQ(texts[2], "ALL");
}

TEST(PjlCommands, TableFormLines) {
  EXPECT_EQ(TableLine(nullptr, "PAPER", 9), "@PJL SET PAPER = A4 \r\n");
  // An alternative entry writes its text.
  EXPECT_EQ(TableLine(nullptr, "PAPER", 385), "@PJL SET PAPER = CUSTOM \r\n");
  const struct {
    int32_t sortGiven;  // -1: position 61 not given
    uint32_t sortType;
    const char* line;
  } collate[] = {
      {0, 1, "@PJL SET COLLATE = OFF \r\n"},
      {0, 4, "@PJL SET COLLATE = OFF \r\n"},
      {1, 1, "@PJL SET COLLATE = SORT \r\n"},
      {1, 0, ""},
      {-1, 1, "@PJL SET COLLATE = SORT \r\n"},
  };
  for (const auto& c : collate) {
    GivenSession s;
    if (c.sortGiven >= 0) s.give(61, c.sortGiven);
    EXPECT_EQ(TableLine(&s.session, "COLLATE", c.sortType), c.line) << c.sortGiven << " " << c.sortType;
  }
  // No text: nothing, not even a line head, is left.
  EXPECT_EQ(TableLine(nullptr, "TRAY", 999), "");
  char out[8];
  int32_t index = -1;
  EXPECT_EQ(ExcTableValueText(nullptr, Row("PAPER"), 385, sizeof out, out, &index), 7);
  EXPECT_STREQ(out, "CUSTOM");
  EXPECT_GT(index, 0);
  // Too small: the size, nothing copied.
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(ExcTableValueText(nullptr, Row("PAPER"), 385, 3, out, nullptr), 7);
  EXPECT_EQ(out[0], 'x');
}

class PjlSampleTest : public ModelContextTest {};

TEST_F(PjlSampleTest, DuplicatedTextsResolveByTheirConditions) {
  DrvContext* ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  const PjlCommandDef* tray = Row("TRAY");
  uint32_t count = 0;
  const PjlValueDef* entries = ExcCommandValues(tray, &count);
  ASSERT_GE(count, 5u);
  // Bank installed, LCT2 not: the second "TRAY3" (condition C6).
  constexpr WORD kLct2 = 10019, kBank = 10020;
  ItemSetRaw(ctx, kLct2, 0);
  ItemSetRaw(ctx, kBank, 1);
  EXPECT_EQ(ExcFindValueByText(ctx, tray, "TRAY", "TRAY3"), &entries[4]);
  // LCT2 installed: the first.
  ItemSetRaw(ctx, kLct2, 1);
  EXPECT_EQ(ExcFindValueByText(ctx, tray, "TRAY", "TRAY3"), &entries[3]);
  // Neither: the first of that text.
  ItemSetRaw(ctx, kLct2, 0);
  ItemSetRaw(ctx, kBank, 0);
  const PjlValueDef* entry = ExcFindValueByText(ctx, tray, "TRAY", "TRAY3");
  EXPECT_EQ(entry, &entries[3]);
  EXPECT_EQ(entry->value, 2);
  EXPECT_EQ(ExcFindValueByText(ctx, tray, "TRAY", "TRAY9"), nullptr);
  const PjlValueDef* lct = ExcFindValueByText(ctx, Row("LCTPAPER2"), "LCTPAPER2", "CUSTOM");
  ASSERT_NE(lct, nullptr);
  EXPECT_EQ(lct->value, 256);
}

class PjlNodeTest : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOn(kNodeModel);
    ASSERT_NE(ctx, nullptr);
  }
  const OptionNode* node(WORD setting) { return ExcFindOptionNode(ctx, setting, 0); }
  std::string valueText(WORD setting, uint32_t value, uint32_t type) {
    char out[600];
    const int32_t n = ExcNodeValueText(ctx, node(setting), value, type, sizeof out, out);
    return n > 0 ? std::string(out) : "(none)";
  }
  void setText(WORD setting, const std::string& text) {
    ContextItem* item = ItemFind(ctx, setting);
    ASSERT_NE(item, nullptr);
    BYTE* field = ItemFieldPtr(ctx, item);
    std::memset(field, 0, ItemSize(item));
    std::memcpy(field, text.data(), std::min<size_t>(text.size(), ItemSize(item) - 1));
  }
  DrvContext* ctx = nullptr;
};

TEST_F(PjlNodeTest, NumbersScaleBothWaysAndZeroFactorsDoNotScale) {
  const OptionNode* copies = node(12);
  ASSERT_NE(copies, nullptr);
  // Multiplier 1, divisor 10.
  EXPECT_EQ(ExcNodeValueFromText(ctx, copies, kPjlTypeNumber, "25"), 250u);
  EXPECT_EQ(valueText(12, 250, kPjlTypeNumber), "25");
  EXPECT_EQ(ExcNodeValueFromText(ctx, copies, kPjlTypeNumber, "0"), 0u);
  EXPECT_EQ(valueText(12, 0, kPjlTypeNumber), "0");
  EXPECT_EQ(valueText(12, 5, kPjlTypeNumber), "1");  // scales to 0
  EXPECT_EQ(valueText(12, static_cast<uint32_t>(-250), kPjlTypeNumber), "-25");
  // A six-number NumericValue leaves the divisor 0: no scaling, no fault.
  EXPECT_EQ(ExcNodeValueFromText(ctx, node(90), kPjlTypeNumber, "150"), 150u);
  EXPECT_EQ(valueText(90, 150, kPjlTypeNumber), "150");
  // Multiplier 0: the text is not scaled back, and the value scales to 0, written 1.
  EXPECT_EQ(ExcNodeValueFromText(ctx, node(89), kPjlTypeNumber, "150"), 150u);
  EXPECT_EQ(valueText(89, 150, kPjlTypeNumber), "1");
  // Margins: multiplier 3, divisor 2, at the device resolution over 1200.
  ItemSetRaw(ctx, 38, 600);
  EXPECT_EQ(valueText(98, 100, kPjlTypeNumber), "75");
  EXPECT_EQ(ExcNodeValueFromText(ctx, node(98), kPjlTypeNumber, "75"), 100u);
  // A resolution of 0 drops its factor instead of dividing by it.
  ItemSetRaw(ctx, 38, 0);
  EXPECT_EQ(valueText(98, 100, kPjlTypeNumber), "150");
  EXPECT_EQ(ExcNodeValueFromText(ctx, node(98), kPjlTypeNumber, "150"), 100u);
  // Text that is no number reads as 0.
  EXPECT_EQ(ExcNodeValueFromText(ctx, copies, kPjlTypeNumber, "abc"), 0u);
}

TEST_F(PjlNodeTest, StringValuesAreMadeSafeBeforeTheirQuotes) {
  zplat::MachineState m;
  m.ansiCodePage = 932;
  ASSERT_TRUE(zplat::resetMachine(m));
  setText(949, std::string("A\rB\nC\"D\x82"));
  EXPECT_EQ(valueText(949, 0, kPjlTypeString), "\"A B C'D\"");
  PjlTextBuffer t;
  ASSERT_EQ(PjlTextInit(&t), 0);
  ASSERT_EQ(ExcAppendNodeValueText(&t, ctx, node(949), 0, kPjlTypeString), 9);
  EXPECT_EQ(Text(t), "\"A B C'D\"");
  PjlTextFree(&t);
  // An empty text has no value text.
  setText(949, "");
  EXPECT_EQ(valueText(949, 0, kPjlTypeString), "(none)");
  zplat::resetMachine();
}

TEST_F(PjlNodeTest, TwoStateAndMissingNodes) {
  EXPECT_EQ(valueText(961, 1, kPjlTypeTwoState), "ON");
  EXPECT_EQ(valueText(961, 0, kPjlTypeTwoState), "OFF");
  EXPECT_EQ(ExcNodeValueFromText(ctx, node(961), kPjlTypeTwoState, "ON"), 1u);
  EXPECT_EQ(ExcNodeValueFromText(ctx, node(961), kPjlTypeTwoState, "OFF"), 0u);
  // A node of another kind gives no text of a type it cannot hold.
  EXPECT_EQ(valueText(961, 1, kPjlTypeList), "(none)");
  EXPECT_EQ(node(8), nullptr);
  EXPECT_EQ(valueText(8, 9, kPjlTypeList), "(none)");
}

TEST_F(PjlNodeTest, NodeFormLinesUseTheModelsCommand) {
  PjlTextBuffer t;
  ASSERT_EQ(PjlTextInit(&t), 0);
  ExcWriteValueLine(&t, nullptr, Row("COPIES"), 30);  // no session: no context, no node
  EXPECT_EQ(Text(t), "");
  uint8_t given[kExcPositionCount] = {};
  int32_t values[kExcPositionCount] = {};
  ExcSession session{ctx, nullptr, kExcPositionCount, given, values, 0, nullptr, 0, nullptr};
  ExcWriteValueLine(&t, &session, Row("COPIES"), 30);
  EXPECT_EQ(Text(t), "@PJL SET COPIES = 3 \r\n");
  // The model has no MEMORYSIZE node: nothing is written.
  ExcWriteListLine(&t, &session, Row("MEMORYSIZE"), 1);
  EXPECT_EQ(Text(t), "@PJL SET COPIES = 3 \r\n");
  PjlTextFree(&t);
}

TEST_F(PjlNodeTest, OptionNodeWalkFollowsTheVariantRule) {
  // A fixture node list in place of the model's: setting 12 in variants
  // 0, 5 (with a command block), 5 (with one), 0 (with one), 5.
  OptionCommand command{const_cast<char*>("P"), const_cast<char*>("S")};
  OptionNode nodes[6] = {};
  const struct {
    uint16_t option;
    int16_t variant;
    bool command;
  } shape[6] = {{13, 5, true}, {12, 0, false}, {12, 5, true}, {12, 5, true}, {12, 0, true}, {12, 5, false}};
  for (int i = 0; i < 6; ++i) {
    nodes[i].next = i + 1 < 6 ? &nodes[i + 1] : nullptr;
    nodes[i].optionId = shape[i].option;
    nodes[i].variant = shape[i].variant;
    nodes[i].command = shape[i].command ? &command : nullptr;
  }
  ModelImage image{};
  ImgPutU64(&image, kHdrNodeList, reinterpret_cast<uintptr_t>(&nodes[0]));
  ModelImage* real = ctx->image;
  ctx->image = &image;
  // The first node of the variant with a command block ends the walk.
  EXPECT_EQ(ExcFindOptionNode(ctx, 12, 5), reinterpret_cast<const OptionNode*>(&nodes[2]));
  EXPECT_EQ(ExcFindOptionNode(ctx, 12, 0), reinterpret_cast<const OptionNode*>(&nodes[4]));
  // No node of the variant has a block: the last of the variant.
  nodes[2].command = nodes[3].command = nullptr;
  EXPECT_EQ(ExcFindOptionNode(ctx, 12, 5), reinterpret_cast<const OptionNode*>(&nodes[5]));
  // No node of the variant: the first node of the setting.
  EXPECT_EQ(ExcFindOptionNode(ctx, 12, 7), reinterpret_cast<const OptionNode*>(&nodes[1]));
  EXPECT_EQ(ExcFindOptionNode(ctx, 14, 0), nullptr);
  ctx->image = real;
}

TEST_F(PjlNodeTest, WatermarkBlocksByStampKind) {
  setText(949, "SECRET");
  setText(950, "C:\\logo.bmp");
  ItemSetRaw(ctx, 957, 40);
  ItemSetRaw(ctx, 962, 2);
  ItemSetRaw(ctx, 963, 5);
  ItemSetRaw(ctx, 972, 150);
  PjlTextBuffer t;
  ASSERT_EQ(PjlTextInit(&t), 0);
  // A text stamp without a page setting: no start and end page lines; the
  // fixed line is there; the block ends with a NUL.
  ItemSetRaw(ctx, 961, 0);
  ASSERT_EQ(ExcBuildWatermarkPjl(&t, ctx, 0), 0);
  EXPECT_EQ(Text(t), std::string("@PJL SET WMKCHAR = \"SECRET\" \r\n"
                                 "@PJL SET WMKPAGE = OFF \r\n"
                                 "@PJL SET WMKORDER = PAPER \r\n"
                                 "@PJL SET WMKDENSITY = 40 \r\n") +
                         '\0');
  // An image stamp (any non-zero kind) with its page range: the image rows.
  PjlTextCut(&t, 0);
  ItemSetRaw(ctx, 961, 1);
  ASSERT_EQ(ExcBuildWatermarkPjl(&t, ctx, 2), 0);
  EXPECT_EQ(Text(t), std::string("@PJL SET WMKIMAGE = \"C:\\logo.bmp\" \r\n"
                                 "@PJL SET WMKPAGE = ON \r\n"
                                 "@PJL SET WMKSTARTPAGE = 2 \r\n"
                                 "@PJL SET WMKENDPAGE = 5 \r\n"
                                 "@PJL SET WMKORDER = PAPER \r\n"
                                 "@PJL SET WMKSCALE = 150 \r\n") + '\0');
  EXPECT_EQ(ExcBuildWatermarkPjl(&t, nullptr, 0), -1);
  PjlTextFree(&t);
}

}  // namespace
