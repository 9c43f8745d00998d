// The feature-module list of a context: creation and destruction with their
// events, the dispatch order and stop rules of the three dispatchers, the
// post-change commands, and allocation failure during creation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/dialog_services.h"
#include "features/fm_graphics_rows.h"
#include "features/fm_standard_rows.h"
#include "hand_context.h"
#include "settings/ctx_services.h"
#include "test_library.h"
#include "zplat/host.h"

namespace {

using zelt::test::HandContext;

// What the recording hooks saw: "<row><kind><code>", kind c command,
// d dialog, e event; each hook answers what g_answer holds for its row.
std::vector<std::string> g_seen;
int g_answer[4] = {};
void* g_state[4] = {};

template <int Row>
int RecCommand(DrvContext*, WORD code, void* state) {
  g_seen.push_back(std::to_string(Row) + "c" + std::to_string(code));
  g_state[Row] = state;
  return g_answer[Row];
}
template <int Row>
LRESULT RecDialog(DrvContext*, PageDef*, ControlDef*, UINT msg, WPARAM, LPARAM, void*) {
  g_seen.push_back(std::to_string(Row) + "d" + std::to_string(msg));
  return g_answer[Row];
}
template <int Row>
int RecEvent(DrvContext*, DWORD code, void*, void* state) {
  g_seen.push_back(std::to_string(Row) + "e" + std::to_string(code));
  g_state[Row] = state;
  return g_answer[Row];
}

// Four rows; row 1 owns an 8-byte state, row 3 a 24-byte one, row 2 has no
// hooks at all (skipped by every dispatcher).
const FeatureModule kRows[4] = {
    {0, nullptr, RecCommand<0>, RecDialog<0>, RecEvent<0>},
    {8, nullptr, RecCommand<1>, RecDialog<1>, RecEvent<1>},
    {0, nullptr, nullptr, nullptr, nullptr},
    {24, nullptr, RecCommand<3>, RecDialog<3>, RecEvent<3>},
};

class ModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zelt::test::setModuleTable(kRows, 4);
    g_seen.clear();
  }
  void TearDown() override { zelt::test::setModuleTable(nullptr, 0); }
  HandContext hc;
};

TEST_F(ModulesTest, TableIsTheLibrarysOwn) {
  int32_t count = -1;
  EXPECT_EQ(CtxGetModuleTable(&count), kRows);
  EXPECT_EQ(count, 4);
  zelt::test::setModuleTable(nullptr, 0);
  EXPECT_EQ(CtxGetModuleTable(&count), FmStaticTable(nullptr));
  EXPECT_EQ(count, 10);
}

TEST_F(ModulesTest, CreateCopiesRowsGivesZeroedStatesAndRaisesEventOne) {
  int oldChapters = 0;
  hc.work().chapterTable = &oldChapters;  // cleared, not freed: it belonged to nobody
  hc.work().chapterLoaded = 1;
  ASSERT_EQ(CtxCreateModules(hc.ctx), 1);

  ModuleList* list = hc.work().modules;
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 4);
  EXPECT_EQ(hc.work().chapterTable, nullptr);
  EXPECT_EQ(hc.work().chapterLoaded, 0u);
  EXPECT_EQ(list->modules[0].state, nullptr);
  EXPECT_EQ(list->modules[2].state, nullptr);
  ASSERT_NE(list->modules[1].state, nullptr);
  ASSERT_NE(list->modules[3].state, nullptr);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(static_cast<BYTE*>(list->modules[3].state)[i], 0) << i;
  EXPECT_EQ(g_seen, (std::vector<std::string>{"0e1", "1e1", "3e1"}));
  EXPECT_EQ(g_state[1], list->modules[1].state);  // each hook gets its own row's state

  // A second creation keeps the list and its states.
  void* state = list->modules[1].state;
  EXPECT_EQ(CtxCreateModules(hc.ctx), 1);
  EXPECT_EQ(hc.work().modules, list);
  EXPECT_EQ(list->modules[1].state, state);
}

TEST_F(ModulesTest, DestroyRaisesEventTwoWhileStatesLiveThenFreesAll) {
  zelt::test::SettleBookkeeping();
  g_seen.reserve(16);  // the record's own room stays out of the balance
  size_t before = zelt::test::LiveBytes();
  ASSERT_EQ(CtxCreateModules(hc.ctx), 1);
  hc.work().chapterTable = SysAllocZero(38 * 4);
  hc.work().chapterLoaded = 1;
  g_seen.clear();
  g_state[3] = nullptr;
  CtxDestroyModules(hc.ctx);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"0e2", "1e2", "3e2"}));
  EXPECT_NE(g_state[3], nullptr);  // the state still existed when event 2 came
  EXPECT_EQ(hc.work().modules, nullptr);
  EXPECT_EQ(hc.work().chapterTable, nullptr);
  EXPECT_EQ(hc.work().chapterLoaded, 0u);
  EXPECT_EQ(zelt::test::LiveBytes(), before) << "states, rows, list or chapter table left behind";
  g_seen.clear();
  CtxDestroyModules(hc.ctx);  // twice is harmless
  EXPECT_TRUE(g_seen.empty());
}

struct StopCase {
  int claimer;  // row whose hook answers non-zero; -1 none
  std::vector<std::string> commands, events, dialogs;
  LRESULT dialogResult;
};

TEST_F(ModulesTest, DispatchersVisitRowsInOrderAndStopAtTheClaimer) {
  const StopCase cases[] = {
      {-1, {"0c300", "1c300", "3c300"}, {"0e11", "1e11", "3e11"}, {"0d272", "1d272", "3d272"}, 0},
      {0, {"0c300"}, {"0e11"}, {"0d272"}, 7},
      {1, {"0c300", "1c300"}, {"0e11", "1e11"}, {"0d272", "1d272"}, 7},
      {3, {"0c300", "1c300", "3c300"}, {"0e11", "1e11", "3e11"}, {"0d272", "1d272", "3d272"}, 7},
  };
  ASSERT_EQ(CtxCreateModules(hc.ctx), 1);
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.claimer);
    for (int& a : g_answer) a = 0;
    if (c.claimer >= 0) g_answer[c.claimer] = 7;

    g_seen.clear();
    EXPECT_EQ(CtxDispatchCommand(hc.ctx, 300), 4);  // the module count, not the answer
    EXPECT_EQ(g_seen, c.commands);

    g_seen.clear();
    EXPECT_EQ(CtxBroadcastEvent(hc.ctx, 11, nullptr), 4);
    EXPECT_EQ(g_seen, c.events);

    g_seen.clear();
    EXPECT_EQ(CtxDispatchDialog(hc.ctx, nullptr, nullptr, 272, 0, 0), c.dialogResult);
    EXPECT_EQ(g_seen, c.dialogs);
  }
  for (int& a : g_answer) a = 0;
}

TEST_F(ModulesTest, WithoutAListEveryDispatcherIsANoOp) {
  EXPECT_EQ(CtxDispatchCommand(hc.ctx, 300), 0);
  EXPECT_EQ(CtxBroadcastEvent(hc.ctx, 11, nullptr), 0);
  EXPECT_EQ(CtxDispatchDialog(hc.ctx, nullptr, nullptr, 272, 0, 0), 0);
  EXPECT_EQ(CtxDispatchCommand(nullptr, 300), 0);
  EXPECT_EQ(CtxBroadcastEvent(nullptr, 11, nullptr), 0);
  EXPECT_EQ(CtxDispatchDialog(nullptr, nullptr, nullptr, 272, 0, 0), 0);
  // An empty table gives a list of no rows: still a no-op.
  zelt::test::setModuleTable(kRows, 0);
  ASSERT_EQ(CtxCreateModules(hc.ctx), 1);
  EXPECT_EQ(CtxDispatchCommand(hc.ctx, 300), 0);
  EXPECT_EQ(CtxBroadcastEvent(hc.ctx, 11, nullptr), 0);
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(ModulesTest, CreateFailingAtEachAllocationLeavesNoListAndNoLeak) {
  // Allocations: the list, the rows, row 1's state, row 3's state.
  zelt::test::SettleBookkeeping();
  int failures = 0;
  for (int k = 0;; ++k) {
    SCOPED_TRACE(k);
    g_seen.clear();
    size_t before = zelt::test::LiveBytes();
    zplat::faults::arm("alloc", k, 1);
    int made = CtxCreateModules(hc.ctx);
    zplat::faults::disarm("alloc");
    if (made) break;
    ++failures;
    EXPECT_EQ(hc.work().modules, nullptr);
    EXPECT_EQ(zelt::test::LiveBytes(), before) << "a failed creation leaked";
    EXPECT_TRUE(g_seen.empty()) << "event 1 raised by a failed creation";
  }
  EXPECT_EQ(failures, 4);
  EXPECT_EQ(hc.work().modules->count, 4);
}

TEST_F(ModulesTest, PostChangeCommandsGoToTheirPlaces) {
  ASSERT_EQ(CtxCreateModules(hc.ctx), 1);
  g_seen.clear();
  for (WORD code : {1, 3, 4}) DlgRunPostChangeCommand(hc.ctx, code);
  EXPECT_TRUE(g_seen.empty()) << "paper follow-ups are not module commands";

  hc.work().changeFlags = 0x20000u | 5;
  DlgRunPostChangeCommand(hc.ctx, 2);
  EXPECT_EQ(hc.work().changeFlags & 0x10000000u, 0x10000000u);
  EXPECT_TRUE(g_seen.empty());

  DlgRunPostChangeCommand(hc.ctx, 327);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"0c327", "1c327", "3c327"}));

  g_seen.clear();
  DlgRunPostChangeCommand(nullptr, 327);
  EXPECT_TRUE(g_seen.empty());
}

// A row whose hook is replaced in place is asked from the next dispatch on,
// and within a dispatch once an earlier hook replaced it: the masks of the
// hook that was there before never hide the new one.
int ReplacingEvent(DrvContext*, DWORD code, void*, void*);
const FeatureModule kQuietRows[2] = {
    {0, nullptr, nullptr, FmPresetDialogHook, FmPresetEvent},
    {0, nullptr, nullptr, FmCmmDialogHook, FmCmmEvent},
};
ModuleList* g_list = nullptr;
int ReplacingEvent(DrvContext*, DWORD code, void*, void*) {
  g_seen.push_back("0e" + std::to_string(code));
  g_list->modules[1].event = RecEvent<1>;
  return 0;
}

TEST_F(ModulesTest, HooksReplacedInPlaceAreAskedDespiteTheMasksOfTheirForerunners) {
  zelt::test::setModuleTable(kQuietRows, 2);
  ASSERT_EQ(CtxCreateModules(hc.ctx), 1);
  g_list = hc.work().modules;
  for (int& a : g_answer) a = 0;
  g_seen.clear();
  EXPECT_EQ(CtxBroadcastEvent(hc.ctx, 11, nullptr), 2);
  EXPECT_EQ(CtxDispatchDialog(hc.ctx, nullptr, nullptr, 272, 0, 0), 0);
  EXPECT_TRUE(g_seen.empty());

  g_list->modules[1].event = RecEvent<1>;
  g_list->modules[1].dialog = RecDialog<1>;
  EXPECT_EQ(CtxBroadcastEvent(hc.ctx, 11, nullptr), 2);
  EXPECT_EQ(CtxDispatchDialog(hc.ctx, nullptr, nullptr, 272, 0, 0), 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"1e11", "1d272"}));

  // Back to the quiet hooks: nothing is asked again.
  g_seen.clear();
  g_list->modules[1].event = FmCmmEvent;
  g_list->modules[1].dialog = FmCmmDialogHook;
  CtxBroadcastEvent(hc.ctx, 11, nullptr);
  CtxDispatchDialog(hc.ctx, nullptr, nullptr, 272, 0, 0);
  EXPECT_TRUE(g_seen.empty());

  // Row 0 puts a hook in row 1 while the event is on its way.
  g_list->modules[0].event = ReplacingEvent;
  CtxBroadcastEvent(hc.ctx, 11, nullptr);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"0e11", "1e11"}));
}

// A list as long as the library's table (ten rows) is checked in one
// straight run, any other length by a loop: in either, a hook put in place
// of any row's, a quiet one or none, makes the message taken and is asked,
// and putting the old one back makes it quiet again.
TEST_F(ModulesTest, AHookReplacedInAnyRowOfAnyLengthIsSeen) {
  FeatureModule rows[11];
  for (int i = 0; i < 11; ++i)
    rows[i] = {0, nullptr, nullptr, i % 3 == 0 ? FmCmmDialogHook : i % 3 == 1 ? FmPresetDialogHook : nullptr, nullptr};
  for (int32_t count : {10, 9, 11}) {
    zelt::test::setModuleTable(rows, count);
    ASSERT_EQ(CtxCreateModules(hc.ctx), 1);
    ModuleList* list = hc.work().modules;
    for (int32_t row = 0; row < count; ++row) {
      SCOPED_TRACE(std::to_string(count) + " rows, row " + std::to_string(row));
      EXPECT_EQ(CtxModulesTakeDialog(hc.ctx, WM_PAINT), 0);
      const FmDialogHook was = list->modules[row].dialog;
      list->modules[row].dialog = RecDialog<0>;
      g_seen.clear();
      g_answer[0] = 0;
      EXPECT_EQ(CtxModulesTakeDialog(hc.ctx, WM_PAINT), 1);
      EXPECT_EQ(CtxDispatchDialog(hc.ctx, nullptr, nullptr, WM_PAINT, 0, 0), 0);
      EXPECT_EQ(g_seen, std::vector<std::string>{"0d15"});
      list->modules[row].dialog = was;
      EXPECT_EQ(CtxModulesTakeDialog(hc.ctx, WM_PAINT), 0);
    }
    CtxDestroyModules(hc.ctx);
  }
}

// The module hooks declare what they take (FmEventTakes, FmDialogTakes):
// outside its mask a hook answers nothing and leaves the event's record as
// it was, since the dispatchers never ask it there.
TEST_F(ModulesTest, DeclaredHooksActOnlyOnWhatTheyTake) {
  std::vector<FmEventHook> events;
  std::vector<FmDialogHook> dialogs;
  for (const FeatureModule* rows : {kFmStandardRows, kFmGraphicsRows})
    for (int i = 0; i < 10; ++i) {
      events.push_back(rows[i].event);
      dialogs.push_back(rows[i].dialog);
    }
  events.insert(events.end(), {GrFmSizeEventHook, GrFmJobTypeEventHook});
  int declaredQuiet = 0;
  for (size_t h = 0; h < events.size(); ++h) {
    SCOPED_TRACE(h);
    const uint64_t mask = FmEventTakes(events[h]);
    EXPECT_NE(mask, ~uint64_t{0}) << "a module hook declares nothing";
    if (mask == 0) ++declaredQuiet;
    for (DWORD code = 0; code < 160; ++code) {
      if (mask & FmTakeBit(code)) continue;
      BYTE record[256] = {};
      EXPECT_EQ(events[h](hc.ctx, code, record, nullptr), 0) << code;
      for (BYTE b : record) ASSERT_EQ(b, 0) << code;
    }
  }
  EXPECT_GT(declaredQuiet, 0);
  // The answers the settings code relies on stay in the masks.
  EXPECT_NE(FmEventTakes(FmJobEventHook) & FmTakeBit(54), 0u);
  EXPECT_NE(FmEventTakes(FmChapEvent) & FmTakeBit(6), 0u);
  EXPECT_NE(FmEventTakes(FmWmEvent) & FmTakeBit(7), 0u);
  for (FmDialogHook d : dialogs) {
    ASSERT_EQ(FmDialogTakes(d), 0u);
    for (UINT msg : std::initializer_list<UINT>{WM_INITDIALOG, WM_COMMAND, WM_PAINT, WM_NOTIFY, WM_LBUTTONDOWN, WM_USER + 5})
      EXPECT_EQ(d(hc.ctx, nullptr, nullptr, msg, 0, 0, nullptr), 0);
  }
  // Hooks nobody declared take everything.
  EXPECT_EQ(FmEventTakes(RecEvent<0>), ~uint64_t{0});
  EXPECT_EQ(FmDialogTakes(RecDialog<0>), ~uint64_t{0});
}

}  // namespace
