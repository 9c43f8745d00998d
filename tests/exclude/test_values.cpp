// Value lists and value tests on the full sample: the lists by value type,
// the accepted test against the rules, printer values, the holding texts,
// and a session left byte for byte as it was after any list query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exc_engine_kit.h"
#include "model/model_records.h"
#include "model/what_if.h"
#include "values/exc_values.h"

namespace {

using zelt::test::ExcEngineTest;
using zelt::test::mandatoryLines;
using zelt::test::pjlLine;
using zelt::test::SessionState;

enum : WORD {
  kValuesFuncSelectDuplex = 58,
  kScaleType = 87,
  kValuesMediaType = 54,
  kUpperBin = 10056,  // rdmOutputOptionTypeUpperBin
  kValuesPunchUnit = 10072,
  kValuesPunchUnit2 = 10073,
  kValuesFin50 = 10083,
};

// The items of a NUL-separated list (its final NUL checked).
std::vector<std::string> items(const PjlTextBuffer& text) {
  std::vector<std::string> out;
  if (text.length == 0) return out;
  EXPECT_EQ(text.data[text.length - 1], '\0');
  EXPECT_EQ(text.data[text.length - 2], '\0');
  for (int32_t at = 0; at < text.length - 1;) {
    out.emplace_back(text.data + at);
    at += static_cast<int32_t>(out.back().size()) + 1;
  }
  return out;
}

class ValuesTest : public ExcEngineTest {
 protected:
  // The list `name` gives, by its value type.
  std::vector<std::string> list(const char* name, int32_t onlyAllowed) {
    const PjlCommandDef* row = command(name, kPjlKindJob);
    EXPECT_NE(row, nullptr) << name;
    if (!row) return {};
    PjlTextBuffer text{};
    EXPECT_EQ(PjlTextInit(&text), 0);
    if (row->valueType == kPjlTypeNumber)
      ExcListNumberValues(&session, row, onlyAllowed, &text);
    else
      ExcListListValues(&session, row, name, onlyAllowed, &text);
    std::vector<std::string> out = items(text);
    PjlTextFree(&text);
    return out;
  }
  bool contains(const std::vector<std::string>& l, const std::string& t) {
    return std::find(l.begin(), l.end(), t) != l.end();
  }
  void installed(WORD option, int32_t on) {
    WORD item = 0;
    ASSERT_EQ(RuleMapInstalledOption(option, &item), 1);
    setRaw(item, on);
  }
};

TEST_F(ValuesTest, OutputBinsFollowTheInstalledUpperBin) {
  installed(kUpperBin, 0);
  std::vector<std::string> bins = list("OUTBIN", 0);
  EXPECT_TRUE(contains(bins, "UPPER"));
  EXPECT_FALSE(contains(bins, "INNER"));
  EXPECT_FALSE(contains(bins, "MANUAL"));
  installed(kUpperBin, 1);
  bins = list("OUTBIN", 0);
  EXPECT_TRUE(contains(bins, "INNER"));
  EXPECT_FALSE(contains(bins, "MANUAL"));
}

TEST_F(ValuesTest, ListsWithoutOnlyAllowed) {
  const std::vector<std::string> sizes = list("APLPAGESIZE", 0);
  ASSERT_EQ(sizes.size(), 21u);
  EXPECT_EQ(sizes.front(), "A0");
  EXPECT_EQ(sizes[4], "A4");
  EXPECT_EQ(sizes.back(), "CUSTOM");
  const std::vector<std::string> papers = list("PAPER", 0);
  EXPECT_EQ(std::count(papers.begin(), papers.end(), "CUSTOM"), 1);
  EXPECT_EQ(papers.front(), "SAME");
}

TEST_F(ValuesTest, NoBaseAcceptsNothing) {
  const PjlCommandDef* row = command("MEDIATYPE", kPjlKindJob);
  uint32_t count = 0;
  const PjlValueDef* entries = ExcCommandValues(row, &count);
  ASSERT_GT(count, 0u);
  for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(ExcIsValueAccepted(&session, row, &entries[i]), 0);
  EXPECT_TRUE(list("MEDIATYPE", 1).empty());
}

// With duplex on, the media the duplex rule refuses are not accepted: the
// rule would change the base's duplex line.
TEST_F(ValuesTest, OnlyAllowedMediaKeepTheBase) {
  ASSERT_GE(setBase(mandatoryLines() + pjlLine("DUPLEX", "ON") + pjlLine("MEDIATYPE", "PLAIN")), 0);
  const std::vector<std::string> all = list("MEDIATYPE", 0);
  const std::vector<std::string> allowed = list("MEDIATYPE", 1);
  EXPECT_TRUE(contains(all, "ENVELOPE"));
  EXPECT_FALSE(contains(allowed, "ENVELOPE"));
  EXPECT_FALSE(contains(allowed, "LABELS"));
  EXPECT_TRUE(contains(allowed, "PLAIN"));
  EXPECT_TRUE(contains(allowed, "THICK"));
}

// The sizes the rules keep when chosen: the base's own among them, and
// nothing that the list without only-allowed does not have.
TEST_F(ValuesTest, OnlyAllowedSizesAreKeptSizes) {
  ASSERT_GE(setBase(mandatoryLines()), 0);
  const std::vector<std::string> all = list("APLPAGESIZE", 0);
  const std::vector<std::string> allowed = list("APLPAGESIZE", 1);
  EXPECT_TRUE(contains(allowed, "A4"));
  for (const std::string& size : allowed) EXPECT_TRUE(contains(all, size)) << size;
  // Sent again, each allowed size changes no line of the base.
  for (const std::string& size : allowed) {
    SCOPED_TRACE(size);
    const std::string before = base();
    EXPECT_EQ(update(pjlLine("APLPAGESIZE", size)), 0) << change();
    ASSERT_GE(setBase(mandatoryLines()), 0);
    EXPECT_EQ(base(), before);
  }
}

TEST_F(ValuesTest, ScaleFactorsNeedTheirScaleType) {
  ASSERT_GE(setBase(mandatoryLines() + pjlLine("SCALETYPE", "OFF")), 0);
  ASSERT_NE(raw(kScaleType), 1);
  EXPECT_TRUE(list("PAPERSCALEH", 1).empty());
}

// A number lists the model's minimum, maximum and step.
TEST_F(ValuesTest, CopiesListThreeNumbers) {
  const OptionNode* node = ExcFindOptionNode(ctx, 12, 0);
  ASSERT_NE(node, nullptr);
  const auto* block = static_cast<const NumericBlock*>(node->values);
  const std::vector<std::string> expected = {std::to_string(block->minimum), std::to_string(block->maximum),
                                             std::to_string(static_cast<uint16_t>(block->list6))};
  EXPECT_EQ(list("COPIES", 0), expected);
  ASSERT_GE(setBase(mandatoryLines() + pjlLine("COPIES", "2")), 0);
  EXPECT_EQ(list("COPIES", 1), expected);  // the rules keep the whole range
}

TEST_F(ValuesTest, PrinterValues) {
  // A table-form value: the tray's paper by its text, two-call protocol.
  const PjlCommandDef* tray = command("TRAYPAPER1", kPjlKindPrinterValue);
  ASSERT_NE(tray, nullptr);
  setRaw(10175, 9);  // rdmTray1Paper: A4
  int32_t needed = -1;
  EXPECT_EQ(ExcFormatPrinterValue(ctx, tray, 0, nullptr, &needed), 1);
  EXPECT_EQ(needed, 3);
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(ExcFormatPrinterValue(ctx, tray, 2, buffer, &needed), 1);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(ExcFormatPrinterValue(ctx, tray, -1, buffer, nullptr), 1);
  EXPECT_EQ(ExcFormatPrinterValue(ctx, tray, 3, buffer, &needed), 0);
  EXPECT_STREQ(buffer, "A4");
  // The user code is reported only while user codes are in use.
  const PjlCommandDef* code = command("USERCODE", kPjlKindPrinterValue);
  ASSERT_NE(code, nullptr);
  setRaw(10002, 0);  // rdmLogCodeUse
  ItemSetText(ctx, ItemFind(ctx, 10003), reinterpret_cast<const WCHAR*>(u"1234"));
  needed = -1;
  EXPECT_EQ(ExcFormatPrinterValue(ctx, code, sizeof buffer, buffer, &needed), 0);
  EXPECT_EQ(needed, 0);
}

TEST_F(ValuesTest, ForceFeedListsItsTexts) {
  const std::vector<std::string> feeds = list("FORCEFEED", 0);
  EXPECT_EQ(feeds, (std::vector<std::string>{"SEF", "LEF", "ALL"}));
  // Neither staple edge kind: only "ALL" applies.
  EXPECT_EQ(list("FORCEFEED", 1), std::vector<std::string>{"ALL"});
}

// Every list query gives back the positions, the DevmodeBuffer, the state
// words, the dirty flag and the change word, byte for byte, whatever was
// asked before.
TEST_F(ValuesTest, ListQueriesLeaveTheSessionAsFound) {
  setRaw(kValuesPunchUnit, 1);
  setRaw(kValuesPunchUnit2, 1);
  setRaw(kValuesFin50, 1);
  ASSERT_GE(setBase(mandatoryLines() + pjlLine("DUPLEX", "ON") + pjlLine("MEDIATYPE", "PLAIN") +
                    pjlLine("PUNCH", "RIGHT") + pjlLine("PUNCHHOLE", "JP2") + pjlLine("BINDING", "LEFT") +
                    pjlLine("BOOKLET", "BOOKLETC") + pjlLine("STAPLE", "LEFT2") + pjlLine("COPIES", "3")),
            0);
  ctx->work->dirty = 0;
  ctx->work->changeFlags = 0x1234;
  const SessionState before = state();
  const char* queries[] = {"MEDIATYPE", "APLPAGESIZE", "PUNCHHOLE", "BOOKLET", "TRAY",
                           "PAPER",     "COPIES",      "OUTBIN",    "FORCEFEED"};
  for (const char* q : queries) {
    SCOPED_TRACE(q);
    list(q, 1);
    EXPECT_TRUE(state() == before);
    list(q, 0);
    EXPECT_TRUE(state() == before);
  }
  int32_t needed = 0;
  ExcListHoldingValueTexts(ctx, kValuesMediaType, 0, nullptr, &needed);
  EXPECT_TRUE(state() == before);
}

TEST_F(ValuesTest, HoldingValueTextsAnswerProtocol) {
  int32_t needed = -1;
  EXPECT_EQ(ExcListHoldingValueTexts(ctx, 7, 0, nullptr, &needed), 1);  // APLPAGELAYOUT
  ASSERT_EQ(needed, static_cast<int32_t>(sizeof "PORTRAIT" + sizeof "LANDSCAPE" + 1));
  std::vector<char> buffer(static_cast<size_t>(needed) + 4, 'x');
  EXPECT_EQ(ExcListHoldingValueTexts(ctx, 7, needed - 1, buffer.data(), &needed), 1);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(ExcListHoldingValueTexts(ctx, 7, -5, buffer.data(), &needed), 1);
  EXPECT_EQ(ExcListHoldingValueTexts(ctx, 7, 1000, nullptr, &needed), 1);
  EXPECT_EQ(ExcListHoldingValueTexts(ctx, 7, needed, buffer.data(), nullptr), 0);
  EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(needed)), std::string("PORTRAIT\0LANDSCAPE\0", 20));
  EXPECT_EQ(buffer[static_cast<size_t>(needed)], 'x');
  // No command, or a command without entries: nothing to list.
  EXPECT_EQ(ExcListHoldingValueTexts(ctx, 4, 100, buffer.data(), &needed), 0);
  EXPECT_EQ(needed, 0);
  EXPECT_EQ(ExcListHoldingValueTexts(ctx, 12, 100, buffer.data(), &needed), 0);  // COPIES, node form
  EXPECT_EQ(needed, 0);
}

TEST_F(ValuesTest, ClampGivesWhatTheRulesKeep) {
  const PjlCommandDef* duplex = command("DUPLEX", kPjlKindJob);
  setRaw(kValuesMediaType, 276);
  setRaw(kValuesFuncSelectDuplex, 0);
  const SessionState before = state();
  EXPECT_EQ(ExcClampToAccepted(ctx, duplex, 1), 0u);
  EXPECT_TRUE(state() == before);
  setRaw(kValuesMediaType, 1);
  EXPECT_EQ(ExcClampToAccepted(ctx, duplex, 1), 1u);
}

}  // namespace
