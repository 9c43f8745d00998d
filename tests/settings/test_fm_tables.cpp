// The feature modules' code space and the three libraries' module tables:
// the answer sets the one source gives each library, the rows that hold
// them, the dispatch through each library's rows, and the exclusion
// library's rule actions, which dispatch nothing.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "features/fm_codes.h"
#include "features/fm_exclusion_rows.h"
#include "features/fm_graphics_rows.h"
#include "features/fm_standard_rows.h"
#include "model/image_layout.h"
#include "model/model_records.h"
#include "model/rules.h"
#include "model_context.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/name_tables.h"
#include "settings/value_sets.h"
#include "test_library.h"

namespace {

using Codes = std::set<uint32_t>;

Codes range(uint32_t first, uint32_t last) {
  Codes c;
  for (uint32_t n = first; n <= last; ++n) c.insert(n);
  return c;
}
Codes operator+(Codes a, const Codes& b) {
  a.insert(b.begin(), b.end());
  return a;
}

Codes answeredCommands(int lib) {
  Codes c;
  for (uint32_t code = 0; code <= 0xFFFF; ++code)
    if (FmCommandAnswerRow(lib, static_cast<WORD>(code)) >= 0) c.insert(code);
  return c;
}
Codes answeredEvents(int lib) {
  Codes c;
  for (uint32_t code = 0; code < 256; ++code)
    for (int row = 0; row < kFmRows; ++row)
      if (FmRowAnswersEvent(lib, row, code)) c.insert(code);
  return c;
}

// The command codes each library answers: every code with a module in
// zeltui; the codes without user interface in the other two.
TEST(FmTables, AnsweredCommandsFollowTheModuleTables) {
  const Codes noUi = range(111, 124) + range(303, 307) + Codes{312, 327, 328} + range(329, 331) + Codes{901} +
                     range(10000, 11993);
  const Codes ui = range(100, 124) + range(200, 205) + Codes{250} + range(300, 308) + range(310, 312) +
                   range(318, 331) + Codes{901} + range(10000, 11993);
  EXPECT_EQ(answeredCommands(kFmLibUi), ui);
  EXPECT_EQ(answeredCommands(kFmLibExc), noUi);
  EXPECT_EQ(answeredCommands(kFmLibGr), noUi);
  // Owners as the table gives them, in each library that answers.
  struct Case {
    WORD code;
    int row;
  } cases[] = {{100, 2}, {124, 2}, {205, 3}, {250, 9}, {302, 4}, {305, 4}, {312, 8}, {318, 8},
               {324, 9}, {327, 1}, {331, 9}, {901, 9}, {10000, 8}, {11993, 8}};
  for (const Case& c : cases) EXPECT_EQ(FmCommandAnswerRow(kFmLibUi, c.code), c.row) << c.code;
  for (WORD code : {1, 2, 3, 4, 309, 313, 317, 900, 11994, 99})
    for (int lib = 0; lib < kFmLibraries; ++lib) EXPECT_EQ(FmCommandAnswerRow(lib, code), -1) << code;
}

TEST(FmTables, AnsweredEventsFollowTheModuleTables) {
  const Codes excGr = Codes{3} + Codes{4, 5, 6, 8, 9, 11, 12, 13, 18, 23, 24} + Codes{15, 16, 36, 56, 58} +
                      range(38, 46) + Codes{51, 55} + Codes{59, 60} + Codes{30, 32, 34, 35, 54, 66, 67};
  // zeltgr's sets as its rows answered before the one source: row 3
  // without 47, row 9 without 17 and 21, row 4 without 10.
  EXPECT_EQ(answeredEvents(kFmLibGr), excGr);
  EXPECT_EQ(answeredEvents(kFmLibExc), (excGr + Codes{10, 17, 21, 47}));
  const Codes ui = Codes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 21, 23, 24, 25, 26, 27, 30, 32,
                         34, 35, 36} +
                   range(38, 47) + Codes{51, 54, 55, 56, 58} + range(59, 64) + Codes{66, 67};
  EXPECT_EQ(answeredEvents(kFmLibUi), ui);
  // No module of any library answers these: their raisers read back the
  // initial values.
  for (DWORD code : {22, 28, 29, 33, 37, 48, 49, 52, 53, 57, 65})
    for (int lib = 0; lib < kFmLibraries; ++lib) EXPECT_EQ(answeredEvents(lib).count(code), 0u) << code;
  // Never raised: no row at all.
  for (DWORD code : {19, 20, 31, 50}) EXPECT_EQ(FmFindEvent(code), nullptr) << code;
}

// Each command code has at most one answering row in a library; each event
// too, except event 3 in zeltui, which each of four modules answers for its
// own controls.
TEST(FmTables, AtMostOneAnsweringRowPerCode) {
  for (int lib = 0; lib < kFmLibraries; ++lib) {
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
      int rows = 0;
      for (int row = 0; row < kFmRows; ++row) rows += FmRowAnswersCommand(lib, row, static_cast<WORD>(code));
      ASSERT_LE(rows, 1) << FmLibraryName(lib) << " command " << code;
    }
    for (DWORD code = 0; code < 128; ++code) {
      int rows = 0;
      for (int row = 0; row < kFmRows; ++row) rows += FmRowAnswersEvent(lib, row, code);
      EXPECT_LE(rows, lib == kFmLibUi && code == kFmEventControlState ? 4 : 1) << FmLibraryName(lib) << " event " << code;
    }
  }
}

// The take mask of each filter of the exclusion and graphics rows stays
// inside its row's answer set, so a hook never answers outside it.
TEST(FmTables, TakeMasksStayInsideTheRowsAnswers) {
  struct Table {
    int lib;
    const FeatureModule* rows;
  } tables[] = {{kFmLibUi, kFmStandardRows}, {kFmLibExc, kFmExclusionRows}, {kFmLibGr, kFmGraphicsRows}};
  for (const Table& t : tables)
    for (int row = 0; row < kFmRows; ++row) {
      SCOPED_TRACE(std::string(FmLibraryName(t.lib)) + " row " + std::to_string(row));
      const uint64_t takes = FmEventTakes(t.rows[row].event);
      EXPECT_EQ(takes & ~FmRowEventTakes(t.lib, row), 0u);
      EXPECT_EQ(t.rows[row].stateSize, row == 4 ? 8u : 0u);
      EXPECT_NE(t.rows[row].command, nullptr);
      EXPECT_NE(t.rows[row].event, nullptr);
      if (t.lib != kFmLibUi) { EXPECT_EQ(t.rows[row].dialog, ExcNoDialogHook); }
    }
  // The answers the settings code relies on today.
  EXPECT_NE(FmEventTakes(ExcJobEvent) & FmTakeBit(kFmEventFitPaper), 0u);
  EXPECT_NE(FmEventTakes(ExcChapEvent) & FmTakeBit(kFmEventSfileItem), 0u);
  EXPECT_NE(FmEventTakes(GrFmJobTypeEventHook) & FmTakeBit(kFmEventFitPaper), 0u);
  EXPECT_EQ(FmEventTakes(GrFmJobTypeEventHook) & FmTakeBit(kFmEventBidiRun), 0u);
}

// The one source's records and names.
TEST(FmTables, EveryEventCodeHasItsRecord) {
  size_t count = 0;
  const FmEventRow* rows = FmEventRows(&count);
  ASSERT_EQ(count, 63u);  // 1-67 without 19, 20, 31 and 50
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].code);
    EXPECT_EQ(rows[i].recordBytes % 8, 0u);
    EXPECT_EQ(rows[i].recordBytes == 0, std::string(rows[i].record) == "FmNoRecord");
  }
  EXPECT_EQ(sizeof(FmRecord<kFmEventFitPaper>), 8u);
  EXPECT_EQ(sizeof(FmRecord<kFmEventSpinRange>), 24u);
  EXPECT_EQ(sizeof(FmRecord<kFmEventStringText>), sizeof(ResStringEvent));
  EXPECT_STREQ(FmCommandBaseName(BUILT_IN_FUNC_MARK_MEDIATYPE_COPY), "MARK_MEDIATYPE_COPY");
  EXPECT_STREQ(FmCommandBaseName(10500), "BF_");
  EXPECT_STREQ(FmCommandBaseName(5000), "");
}

// The source's 2,064 command codes and the 2,062 values of wdmBuiltInFunc
// need not agree: the setting lists 125-166, which no module answers, and
// lacks the custom-size, job-type and chapter codes, 900, 901 and three
// lock codes that restore nothing.
TEST(FmTables, CommandCodesAndTheBuiltInFunctionValuesDiffer) {
  EXPECT_EQ(FmCommandCodeCount(), 2064u);
  const ItemValueSetRow* values = TblFindItemValues(kItemBuiltInFunc);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values->count, 2062u);
  Codes item;
  for (DWORD i = 0; i < values->count; ++i) item.insert(static_cast<uint32_t>(values->values[i]));
  Codes source;
  for (uint32_t code = 0; code <= 0xFFFF; ++code)
    if (FmFindCommand(static_cast<WORD>(code))) source.insert(code);
  ASSERT_EQ(source.size(), 2064u);
  Codes onlySource, onlyItem;
  for (uint32_t c : source)
    if (!item.count(c)) onlySource.insert(c);
  for (uint32_t c : item)
    if (!source.count(c)) onlyItem.insert(c);
  EXPECT_EQ(onlySource, (range(200, 205) + Codes{250} + range(300, 331) + Codes{900, 901} + Codes{11922, 11977, 11978}));
  EXPECT_EQ(onlyItem, range(125, 166));
}

// ---- Dispatch through each library's rows ------------------------------------

std::vector<std::string> g_seen;
int g_fmTablesAnswer[kFmRows] = {};
const FeatureModule* g_wrapped = nullptr;

template <int row>
int RecCommand(DrvContext* ctx, WORD code, void* state) {
  g_seen.push_back(std::to_string(row) + "c" + std::to_string(code));
  if (g_fmTablesAnswer[row]) return g_fmTablesAnswer[row];
  return g_wrapped && g_wrapped[row].command ? g_wrapped[row].command(ctx, code, state) : 0;
}
template <int row>
int RecEvent(DrvContext* ctx, DWORD code, void* param, void* state) {
  g_seen.push_back(std::to_string(row) + "e" + std::to_string(code) + (state ? "s" : ""));
  if (g_fmTablesAnswer[row]) return g_fmTablesAnswer[row];
  return g_wrapped && g_wrapped[row].event ? g_wrapped[row].event(ctx, code, param, state) : 0;
}
constexpr FmCommandHook kRecCommands[kFmRows] = {RecCommand<0>, RecCommand<1>, RecCommand<2>, RecCommand<3>,
                                                  RecCommand<4>, RecCommand<5>, RecCommand<6>, RecCommand<7>,
                                                  RecCommand<8>, RecCommand<9>};
constexpr FmEventHook kRecEvents[kFmRows] = {RecEvent<0>, RecEvent<1>, RecEvent<2>, RecEvent<3>, RecEvent<4>,
                                             RecEvent<5>, RecEvent<6>, RecEvent<7>, RecEvent<8>, RecEvent<9>};

// A library's rows with a recorder in front of every command and event hook:
// state sizes kept, each recorder passing on to the row's own hook.
std::vector<FeatureModule> recording(const FeatureModule* rows) {
  std::vector<FeatureModule> out(rows, rows + kFmRows);
  for (int i = 0; i < kFmRows; ++i) {
    out[static_cast<size_t>(i)].command = kRecCommands[i];
    out[static_cast<size_t>(i)].event = kRecEvents[i];
  }
  return out;
}

class FmDispatchTest : public zelt::test::ModelContextTest {
 protected:
  void TearDown() override {
    zelt::test::setModuleTable(nullptr, 0);
    g_wrapped = nullptr;
    ModelContextTest::TearDown();
  }
};

const char kModelText[] = R"(*FileVersion: 9.00
*OpenUI *ZLD_dmOrientation: PickOne
*DefaultZLD_dmOrientation: DMORIENTATION_1
*ZLD_dmOrientation DMORIENTATION_1: "P"
*ZLD_dmOrientation DMORIENTATION_2: "L"
*CloseUI: *ZLD_dmOrientation
*Action 1=CopyMarkMedia: { { ZLD_wdmBuiltInFunc 305 } }
*Transact 1=MarkMedia: { { NULL CopyMarkMedia } }
*Exclusive: {
 { ZLD_wdmBuiltInFunc NULL NULL NULL NULL MarkMedia NULL NULL }
}
)";

// In each library the rows are visited in table order, the walk stops after
// the first non-zero answer (2 as well as 1), and every context has its own
// state block for row 4.
TEST_F(FmDispatchTest, EachLibrarysRowsRunInOrderAndStopAtTheFirstAnswer) {
  for (const FeatureModule* table : {kFmStandardRows, kFmExclusionRows, kFmGraphicsRows}) {
    SCOPED_TRACE(table == kFmStandardRows ? "ui" : table == kFmExclusionRows ? "exc" : "gr");
    const std::vector<FeatureModule> rows = recording(table);
    g_wrapped = table;
    zelt::test::setModuleTable(rows.data(), kFmRows);
    DrvContext* a = buildOn(kModelText);
    DrvContext* b = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    if (b) built.push_back(b);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a->work->modules, nullptr);
    void* stateA = a->work->modules->modules[4].state;
    void* stateB = b->work->modules->modules[4].state;
    EXPECT_NE(stateA, nullptr);
    EXPECT_NE(stateB, nullptr);
    EXPECT_NE(stateA, stateB);
    for (int i = 0; i < kFmRows; ++i)
      if (i != 4) { EXPECT_EQ(a->work->modules->modules[i].state, nullptr); }

    for (int& x : g_fmTablesAnswer) x = 0;
    g_seen.clear();
    CtxDispatchCommand(a, 999);
    std::vector<std::string> all;
    for (int i = 0; i < kFmRows; ++i) all.push_back(std::to_string(i) + "c999");
    EXPECT_EQ(g_seen, all);

    for (int answer : {1, 2}) {
      g_fmTablesAnswer[3] = answer;
      g_seen.clear();
      CtxDispatchCommand(a, 999);
      EXPECT_EQ(g_seen, (std::vector<std::string>{"0c999", "1c999", "2c999", "3c999"}));
      g_seen.clear();
      CtxBroadcastEvent(a, kFmEventRecheck, nullptr);
      EXPECT_EQ(g_seen, (std::vector<std::string>{"0e11", "1e11", "2e11", "3e11"}));
    }
    g_fmTablesAnswer[3] = 0;
    g_fmTablesAnswer[4] = 2;
    g_seen.clear();
    CtxBroadcastEvent(b, kFmEventRecheck, nullptr);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"0e11", "1e11", "2e11", "3e11", "4e11s"}));
    g_fmTablesAnswer[4] = 0;
    freeContexts();
  }
}

// The exclusion library's transact runner dispatches nothing: a rule action
// carrying 305 leaves wdmBuiltInFunc at 305 and reaches no hook, while a
// direct dispatch of 305 reaches row 4, the chapter module.
TEST_F(FmDispatchTest, ExclusionRuleActionsDispatchNoCommand) {
  const std::vector<FeatureModule> rows = recording(kFmExclusionRows);
  g_wrapped = kFmExclusionRows;
  zelt::test::setModuleTable(rows.data(), kFmRows);
  DrvContext* ctx = buildOn(kModelText);
  ASSERT_NE(ctx, nullptr);
  const SymbolDef* symbol = TblFindSymbolByName("ZLD_wdmBuiltInFunc");
  ASSERT_NE(symbol, nullptr);
  const RuleNode* node = RuleFindFeatureRules(symbol->symbol, ctx);
  ASSERT_NE(node, nullptr);
  const auto* list = reinterpret_cast<const RuleTransact*>(ImgPtr(node, offsetof(RuleNode, transacts1)));
  ASSERT_NE(list, nullptr);

  for (int& x : g_fmTablesAnswer) x = 0;
  ItemSetRaw(ctx, kItemBuiltInFunc, 0);
  g_seen.clear();
  EXPECT_EQ(ExcRunTransactList(list, ctx), 0);
  EXPECT_EQ(ItemGetRaw(ctx, kItemBuiltInFunc, nullptr), 305u);
  EXPECT_TRUE(g_seen.empty());

  EXPECT_EQ(FmCommandAnswerRow(kFmLibExc, 305), 4);
  g_fmTablesAnswer[4] = 1;
  CtxDispatchCommand(ctx, 305);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"0c305", "1c305", "2c305", "3c305", "4c305"}));
  g_fmTablesAnswer[4] = 0;
}

}  // namespace
