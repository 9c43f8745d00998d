// The judge data layer: getter cache, tray layer, size lists, family
// predicates, paper classes, custom media, and the output-paper predicates
// the judges build on.
#include <gtest/gtest.h>

#include <string>

#include "model/caps_resolutions.h"
#include "model/judge_data.h"
#include "settings/context.h"
#include "settings/fit_paper.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/table_ref.h"
#include "model_context.h"

namespace {

using zelt::test::ModelContextTest;

// Fixture that gives each test its own context and writes settings straight into it. The helpers
// cover two separate inputs: the machine code and driver type in the model, and the numbered items
// in the item table. Some judges go by the first, others by item 35, so a test has to set the one
// its judge reads.
class JudgeDataTest : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    // gtest does not run the test body after a fatal failure in SetUp, so tests may use ctx
    // without checking it again.
    ctx = buildOn("*FileVersion: 9.00\n");
    ASSERT_NE(ctx, nullptr);
  }
  // Sets the machine code (and driver type) of the context. A getter whose
  // item depends on the machine keeps the item it first found, so tests that
  // switch machines between such reads take a fresh context (`fresh`).
  void machine(uint64_t code, uint64_t driverType = 0) {
    // The kMdl numbers count from 1 while the array m counts from 0, hence the minus 1. Item 35,
    // the machine ID in the item table, is not touched here.
    ctx->model->m[kMdlMachineCode - 1].n = code;
    ctx->model->m[kMdlDriverType - 1].n = driverType;
  }
  // The new context drops everything written with set, so call this first and set the items
  // afterwards.
  void fresh(uint64_t code, uint64_t driverType = 0) {
    ctx = buildOn("*FileVersion: 9.00\n");
    ASSERT_NE(ctx, nullptr);
    machine(code, driverType);
  }
  // The lookup runs before the write, so an unknown id fails with its number and returns from the
  // helper without writing.
  void set(WORD id, uint64_t raw) { ASSERT_NE(ItemFind(ctx, id), nullptr) << id; ItemSetRaw(ctx, id, raw); }
  // Points at the context built last. It is replaced by fresh, so item or row pointers taken from
  // it must not be carried across that call.
  DrvContext* ctx = nullptr;
};

// ---- Getter cache ---------------------------------------------------------------

TEST_F(JudgeDataTest, GetterFillsItsSlotAndReadsTheCurrentValue) {
  set(10175, 9);  // rdmTray1Paper
  // A slot of -1 means no row has been found yet. It is checked before the first read to show that
  // the read itself fills the slot.
  EXPECT_EQ(JudgeGetterSlot(ctx, kJgTray1Paper), -1);
  EXPECT_EQ(JudgeCachedGet(ctx, kJgTray1Paper), 9u);
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  // The slot holds a row index into the item table, which is why the expected value is the found
  // item's pointer minus the first row.
  EXPECT_EQ(JudgeGetterSlot(ctx, kJgTray1Paper), ItemFind(ctx, 10175) - rows);
  set(10175, 12);
  // Just the row is remembered, not its value: after the item changes from 9 to 12, the same slot
  // must give 12.
  EXPECT_EQ(JudgeCachedGet(ctx, kJgTray1Paper), 12u);
  // Other getters of the same item keep their own slots.
  EXPECT_EQ(JudgeGetterSlot(ctx, kJgQuellonFin4EU), -1);
  JudgeCachedGet(ctx, kJgDomFin4EU);
  EXPECT_EQ(JudgeGetterSlot(ctx, kJgQuellonFin4EU), -1);
  EXPECT_NE(JudgeGetterSlot(ctx, kJgDomFin4EU), -1);
}

TEST_F(JudgeDataTest, MissingItemLeavesTheSlotEmptyAndIsLookedUpAgain) {
  set(10200, 256);  // rdmTray26PaperLCT1
  // Hide the tail of the item table: the item is missing for a while.
  WORD full = ctx->items->count;
  // Lowering the count hides the rows from 100 on without erasing them. The old count is kept in
  // full, so item 10200 comes back later with its 256.
  ctx->items->count = 100;
  EXPECT_EQ(JudgeCachedGet(ctx, kJgTrayLctPaper), 0u);
  // A failed lookup must not be remembered. If it were, the read after the count is restored would
  // still give 0 instead of 256.
  EXPECT_EQ(JudgeGetterSlot(ctx, kJgTrayLctPaper), -1);
  ctx->items->count = full;
  EXPECT_EQ(JudgeCachedGet(ctx, kJgTrayLctPaper), 256u);
  EXPECT_NE(JudgeGetterSlot(ctx, kJgTrayLctPaper), -1);
}

TEST_F(JudgeDataTest, GetterTableAndMachineDependentItems) {
  // The count doubles as the value one past the last getter. The checks below use it as an invalid
  // getter, and the source table uses it to say that a row has no lock.
  EXPECT_EQ(kJudgeGetterCount, 96);
  struct Row {
    uint64_t machine;
    JudgeGetter g;
    WORD id;
  } rows[] = {
      {144, kJgTray5Paper, 10179}, {150, kJgTray5Orient, 10147}, {150, kJgTray5Lock, 10243},
      {109, kJgTray5Paper, 10200}, {109, kJgTray5Orient, 10168}, {131, kJgTray5Lock, 10264},
      {158, kJgMixedA, 10098},     {186, kJgMixedD, 10101},      {165, kJgMixedC, 10100},
      {162, kJgMixedA, 10078},     {162, kJgMixedB, 10079},      {162, kJgMixedC, 10092},
      {162, kJgMixedD, 10080},     {109, kJgMixedA, 10090},      {109, kJgMixedD, 10093},
      {109, kJgOrientation, 7},    {109, kJgDuplexType, 94},     {109, kJg4DomFin4NoPunch, 10101},
  };
  for (const Row& r : rows) {
    // One context serves all rows because JudgeGetterItemId works out the id from the current
    // machine. JudgeCachedGet would keep the row it found for an earlier machine.
    machine(r.machine);
    EXPECT_EQ(JudgeGetterItemId(ctx, r.g), r.id) << r.machine << " getter " << int(r.g);
  }
  // An invalid getter maps to id 0 and reads as 0, and a null context reads as 0 too, so a caller
  // cannot tell these cases from an item whose value is 0.
  EXPECT_EQ(JudgeGetterItemId(ctx, kJudgeGetterCount), 0);
  EXPECT_EQ(JudgeCachedGet(ctx, kJudgeGetterCount), 0u);
  EXPECT_EQ(JudgeCachedGet(nullptr, kJgTray1Paper), 0u);
  // Every fixed getter item exists in the item table.
  for (int g = 0; g < kJudgeGetterCount; ++g)
    EXPECT_NE(ItemFind(ctx, JudgeGetterItemId(ctx, static_cast<JudgeGetter>(g))), nullptr) << g;
}

TEST_F(JudgeDataTest, UncachedGettersAndPunchUnit) {
  set(127, 4);
  set(1023, 3);
  set(408, 2);
  set(10073, 1);
  EXPECT_EQ(JudgeGetBackCoverTray(ctx), 4u);
  EXPECT_EQ(JudgeGetChapterTray(ctx), 3u);
  EXPECT_EQ(JudgeGetReverseCoverTray(ctx), 2u);
  // Item 10073 is 1 for both calls, so the differing results come from the second argument alone.
  EXPECT_EQ(JudgeGetPunchUnitFlag(ctx, 1), 1u);
  EXPECT_EQ(JudgeGetPunchUnitFlag(ctx, 0), 0u);
  // Id 0 stands for no item and reads as 0, which fits the id that JudgeGetterItemId gives for an
  // invalid getter.
  EXPECT_EQ(JudgeGetItemRaw(ctx, 0), 0u);
}

// ---- Tray layer -------------------------------------------------------------------

TEST_F(JudgeDataTest, SourceTableHasTwelveRows) {
  int n = 0;
  const JudgeSourceRow* rows = JudgeSourceTable(&n);
  // A fatal check, because the loop and the reads of rows[10] below depend on the table really
  // having this length.
  ASSERT_EQ(n, 12);
  int manual = 0;
  for (int i = 0; i < n; ++i) manual += rows[i].source == kJudgeSourceManual;
  // Two rows share the manual source: the bypass and the multi-sheet feeder are both reached
  // through source 4, and the machine and the options decide which one answers.
  EXPECT_EQ(manual, 2);
  EXPECT_EQ(rows[10].source, kJudgeSourceCoverFeeder);
  EXPECT_EQ(rows[10].lock, kJudgeGetterCount);
}

// Machine groups of the tray layer, one column each in the expectations:
// bypass always fitted; manual feed is the bypass and custom rule; custom
// rule; tray-5 items; any other machine.
const uint64_t kGroups[5][5] = {
    {149, 164, 143, 172, 147}, {165, 109, 0, 0, 0}, {162, 0, 0, 0, 0}, {144, 150, 0, 0, 0}, {131, 106, 0, 0, 0},
};

// What the trays hold in the matrix (paper / orientation bit):
//   tray 1 A4/0 (locked), tray 2 free size/0, tray 3 A4/1 (locked), tray 4
//   user size/0, rdmTray5Paper A4/0, large-capacity user size/1 (its option
//   clear), tray 6 A4/1, tray 7 A3/0, bypass free size/0 (option clear),
//   multi-sheet feeder A4/1 (option set), cover feeder A4/0.
void LoadMatrixTrays(DrvContext* ctx) {
  // In these rows the orientation id is the paper id minus 32 and the lock id is the paper id plus
  // 64. Tray 3, for example, uses 10177, 10145 and 10241. Keep the three in step when adding a
  // tray.
  const struct {
    WORD id;
    uint64_t v;
  } items[] = {
      {10175, 9},   {10143, 0}, {10239, 1},  // tray 1
      {10176, 449}, {10144, 0},              // tray 2
      {10177, 9},   {10145, 1}, {10241, 1},  // tray 3
      {10178, 256}, {10146, 0},              // tray 4
      {10179, 9},   {10147, 0},              // tray 5 of machines 144, 150
      {10200, 256}, {10168, 1},              // large-capacity tray
      {10180, 9},   {10148, 1},              // tray 6
      {10181, 8},   {10149, 0},              // tray 7
      {10202, 449}, {10170, 0},              // bypass
      {10203, 9},   {10171, 1},              // multi-sheet feeder
      {10204, 9},   {10172, 0},              // cover feeder
      {10021, 0},   {10022, 1}, {10018, 0},  // options: manual, multi, LCT1
  };
  for (const auto& i : items) ItemSetRaw(ctx, i.id, i.v);
}

// Locks and option switches count for automatic selection (source 7), not for a tray named
// outright. Tray 1 is locked yet holds A4 for source 1, while the A4 result of source 7 lacks its
// portrait bit except on machines 144 and 150, where tray 5 supplies it.
TEST_F(JudgeDataTest, TrayLayerMatrix) {
  // Per source and paper, one character per machine group: holds for
  // orientation 0, for orientation 1, with any feed, and the feed bits when
  // the source is the selected one.
  const struct Row {
    // Source numbers do not follow tray numbers: 1 is tray 1, 3 is tray 2, 2 is tray 3, 256 is
    // tray 4, 261 to 263 are trays 5 to 7, 11 is the large-capacity tray, 4 is manual feed, 7 is
    // automatic and 286 is the cover feeder.
    WORD source;
    // Paper 256 shows the custom rule. Tray 2 with free size 449 satisfies it in the second and
    // third groups, and tray 4 with 256 itself satisfies it in the other three.
    WORD paper;
    const char* o0;
    const char* o1;
    // Kept as its own column because it is not simply o0 or o1: for source 4 with paper 9 the
    // first group has 0 and 0 there, but 1 here.
    const char* any;
    // Bit 1 means a tray feeds the paper with orientation 0, bit 2 with orientation 1. Source 7
    // with paper 256 gives 3 in the first group: 1 from tray 4 plus 2 from tray 5.
    const char* bits;
  } rows[] = {
      {1, 9, "11111", "00000", "11111", "11111"},
      {3, 9, "00000", "00000", "00000", "00000"},
      {2, 9, "00000", "11111", "11111", "22222"},
      {256, 9, "00000", "00000", "00000", "00000"},
      {261, 9, "00010", "00000", "00010", "00010"},
      {262, 9, "00000", "11111", "11111", "22222"},
      {263, 9, "00000", "00000", "00000", "00000"},
      {11, 9, "00000", "00000", "00000", "00000"},
      {4, 9, "00000", "00111", "10111", "00222"},
      {7, 9, "00010", "11111", "11111", "22232"},
      {286, 9, "00000", "00000", "00000", "00000"},
      {5, 9, "00000", "00000", "00000", "00000"},
      {1, 256, "00000", "00000", "00000", "00000"},
      {3, 256, "01100", "00000", "01100", "01100"},
      {2, 256, "00000", "00000", "00000", "00000"},
      {256, 256, "10011", "00000", "10011", "10011"},
      {261, 256, "00000", "11101", "11101", "22202"},
      {262, 256, "00000", "00000", "00000", "00000"},
      {263, 256, "00000", "00000", "00000", "00000"},
      {11, 256, "00000", "11111", "11111", "22222"},
      {4, 256, "01000", "01000", "01000", "01000"},
      {7, 256, "11111", "11101", "11111", "33313"},
      {286, 256, "00000", "00000", "00000", "00000"},
      {5, 256, "00000", "00000", "00000", "00000"},
  };
  for (int g = 0; g < 5; ++g) {
    for (uint64_t m : kGroups[g]) {
      // Zeros pad the shorter groups to five entries and are no machine codes.
      if (!m) continue;
      // A new context per machine is needed because the tray 5 getters move between items 10179
      // and 10200 and would otherwise stay on the first one found.
      fresh(m);
      LoadMatrixTrays(ctx);
      for (const Row& r : rows) {
        // JudgeMainTrayHoldsPaper and JudgeTrayFeedBits take no source argument and go by this
        // item, so it must be written before they are called.
        ItemSetRaw(ctx, 13, r.source);  // dmDefaultSource
        std::string where = "source " + std::to_string(r.source) + " paper " + std::to_string(r.paper) +
                            " machine " + std::to_string(m);
        // The group number picks the character, and subtracting '0' turns it into the expected
        // number.
        EXPECT_EQ(JudgeTrayHoldsPaper(ctx, r.source, r.paper, 0), r.o0[g] - '0') << where;
        EXPECT_EQ(JudgeTrayHoldsPaper(ctx, r.source, r.paper, 1), r.o1[g] - '0') << where;
        EXPECT_EQ(JudgeMainTrayHoldsPaper(ctx, r.paper, 1), r.o1[g] - '0') << where;
        EXPECT_EQ(JudgeTrayHoldsPaperAnyFeed(ctx, r.source, r.paper), r.any[g] - '0') << where;
        EXPECT_EQ(JudgeTrayFeedBits(ctx, r.paper), r.bits[g] - '0') << where;
      }
    }
  }
}

TEST_F(JudgeDataTest, PaperCodesAboveSignedRangeNeverMatch) {
  set(10175, 0x8001);
  set(10143, 0);
  // Tray 1 holds exactly this code in this orientation, and still there is no match.
  EXPECT_EQ(JudgeTrayHoldsPaper(ctx, 1, 0x8001, 0), 0);
  int16_t paper = -1;
  int32_t orient = -1;
  JudgeTrayPaperOf(ctx, 1, &paper, &orient);
  // JudgeTrayPaperOf does report the code, as a signed 16-bit number: 0x8001 reads as -32767.
  EXPECT_EQ(paper, static_cast<int16_t>(0x8001));
}

TEST_F(JudgeDataTest, FeedBitsOfAutomaticSelection) {
  // On machine 144 the mass tray 5 has its own items, so the large-capacity
  // tray is reached only through its option.
  machine(144);
  set(13, 7);
  set(10175, 9);  // tray 1: A4 for portrait feed
  set(10143, 0);
  set(10176, 9);  // tray 2: A4 for landscape feed
  set(10144, 1);
  // Tray 1 adds 1 for orientation 0 and tray 2 adds 2 for orientation 1, giving 3. Locking either
  // tray below removes just its own bit.
  EXPECT_EQ(JudgeTrayFeedBits(ctx, 9), 3);
  set(10239, 1);  // lock tray 1
  EXPECT_EQ(JudgeTrayFeedBits(ctx, 9), 2);
  set(10239, 0);
  set(10240, 1);  // lock tray 2
  EXPECT_EQ(JudgeTrayFeedBits(ctx, 9), 1);
  EXPECT_EQ(JudgeTrayFeedBits(ctx, 8), 0);
  // The large-capacity tray joins only with its option.
  set(10240, 0);
  set(10200, 8);
  set(10168, 1);
  // Item 10200 already holds A3, but tray 5 reads 10179 on this machine and the large-capacity
  // option is clear, so no tray offers it.
  EXPECT_EQ(JudgeTrayFeedBits(ctx, 8), 0);
  set(10018, 1);
  // With the option set the tray counts, and its orientation 1 gives bit 2.
  EXPECT_EQ(JudgeTrayFeedBits(ctx, 8), 2);
}

TEST_F(JudgeDataTest, CustomRuleOnMachine162) {
  machine(162);
  set(10175, 449);
  set(10143, 0);
  // The tray reports free size 449 while the job asks for 256. The custom rule accepts the pair,
  // but the orientation must still agree, and a tray with A4 does not qualify.
  EXPECT_EQ(JudgeTrayHoldsPaper(ctx, 1, 256, 0), 1);
  EXPECT_EQ(JudgeTrayHoldsPaper(ctx, 1, 256, 1), 0);
  set(10175, 9);
  EXPECT_EQ(JudgeTrayHoldsPaper(ctx, 1, 256, 0), 0);
}

TEST_F(JudgeDataTest, TrayPaperOf) {
  // The matrix trays, tray 3 holding B4.
  const struct {
    // Source 261 appears with two machines because tray 5 reads item 10200 on 109 and item 10179
    // on 144. The rows expecting -1 are sources that name no single tray, so the preset values
    // survive.
    uint64_t machine;
    WORD source;
    int16_t paper;
    int32_t orient;
  } rows[] = {
      {109, 1, 9, 0},     {109, 2, 12, 1},    {109, 3, 449, 0},   {109, 256, 256, 0}, {109, 261, 256, 1},
      {144, 261, 9, 0},   {109, 262, 9, 1},   {109, 263, 8, 0},   {109, 11, 256, 1},  {109, 286, 9, 0},
      {109, 4, 9, 1},     // multi-sheet feeder: the manual option is clear
      {149, 4, 449, 0},   // bypass always fitted
      {109, 7, -1, -1},   {109, 5, -1, -1},
  };
  for (const auto& r : rows) {
    fresh(r.machine);
    LoadMatrixTrays(ctx);
    // With A4 left in tray 3, sources 2 and 262 would both give 9 and 1, and a mix-up of the two
    // trays would go unseen.
    ItemSetRaw(ctx, 10177, 12);
    int16_t paper = -1;
    int32_t orient = -1;
    JudgeTrayPaperOf(ctx, r.source, &paper, &orient);
    EXPECT_EQ(paper, r.paper) << r.source << " on " << r.machine;
    EXPECT_EQ(orient, r.orient) << r.source << " on " << r.machine;
  }
  // No manual source at all: nothing is written.
  fresh(109);
  // The matrix already clears the manual option 10021. Clearing the multi-sheet option 10022 as
  // well leaves source 4 with no tray on machine 109.
  LoadMatrixTrays(ctx);
  set(10022, 0);
  int16_t paper = -1;
  int32_t orient = -1;
  JudgeTrayPaperOf(ctx, 4, &paper, &orient);
  // The outputs keep what they held before the call, so a caller has to preset them to recognise
  // that no tray was found.
  EXPECT_EQ(paper, -1);
  EXPECT_EQ(orient, -1);
}

TEST_F(JudgeDataTest, MachinesThatKeepAutomaticSelection) {
  const struct {
    uint64_t machine, driverType;
    // The driver type matters for some machines: 145 keeps automatic selection with type 1 but not
    // 0, and 148 with type 1 but not 2.
    int keeps;
  } rows[] = {{131, 0, 0}, {145, 0, 0}, {145, 1, 1}, {148, 1, 1}, {148, 2, 0}, {109, 0, 1}, {190, 0, 1}, {106, 0, 1}};
  for (const auto& r : rows) {
    fresh(r.machine, r.driverType);
    set(13, 7);
    set(10175, 8);  // tray 1 A3 portrait; tray 2 A4 portrait
    set(10176, 9);
    EXPECT_EQ(JudgeMachineKeepsAuto(ctx), r.keeps) << r.machine;
    // Automatic selection finds A4 in tray 2 only when it is kept; else tray
    // 1 alone is asked.
    EXPECT_EQ(JudgeMainTrayHoldsPaperNoAuto(ctx, 9, 0), r.keeps) << r.machine;
    // A3 lies in tray 1, so it is found whether automatic selection is kept or replaced by tray 1.
    EXPECT_EQ(JudgeMainTrayHoldsPaperNoAuto(ctx, 8, 0), 1) << r.machine;
  }
}

TEST_F(JudgeDataTest, CustomAndFreeSizePapers) {
  // The values probe the edges: 384 and 393 are in while 383 and 394 are out, and 448 and 449 are
  // in while 447 and 450 are out.
  for (int p : {256, 384, 389, 393, 448, 449}) EXPECT_EQ(JudgeIsCustomPaper(ctx, p), 1) << p;
  for (int p : {0, 9, 383, 394, 447, 450, 512}) EXPECT_EQ(JudgeIsCustomPaper(ctx, p), 0) << p;
  // Free size is the narrower test: 256 and 448 are custom papers but not free-size ones.
  for (int p : {384, 393, 449}) EXPECT_EQ(JudgeIsFreeSizePaper(ctx, p), 1) << p;
  for (int p : {256, 448, 383}) EXPECT_EQ(JudgeIsFreeSizePaper(ctx, p), 0) << p;
}

// ---- Size lists, NA/EU lists, families -------------------------------------------------

TEST_F(JudgeDataTest, SizeLists) {
  const struct {
    const char* name;
    JudgeSizeListFn fn;
    uint64_t machine;
    // Some lists accept a size just when a certain family member is installed. JudgeFinMFSizeOk
    // refuses paper 6 on machine 109 when wide, accepts it once item 10088 is set, and refuses it
    // again when not wide.
    WORD setItem;  // a family item to set first, 0 none
    WORD paper;
    int wide;
    int expected;
  } rows[] = {
      {"Type14 146 517", JudgeType14SizeOk, 146, 0, 517, 1, 0},
      {"Type14 146 93", JudgeType14SizeOk, 146, 0, 93, 0, 0},
      {"Type14 109 517", JudgeType14SizeOk, 109, 0, 517, 0, 1},
      {"Type14 146 A4", JudgeType14SizeOk, 146, 0, 9, 0, 1},
      {"Brask 146 93", JudgeFinBraskSizeOk, 146, 0, 93, 0, 0},
      {"Brask 131 93", JudgeFinBraskSizeOk, 131, 0, 93, 0, 1},
      {"Brask 512", JudgeFinBraskSizeOk, 131, 0, 512, 0, 1},
      {"Brask A5 wide", JudgeFinBraskSizeOk, 131, 0, 11, 1, 0},
      {"MF 512 162", JudgeFinMFSizeOk, 162, 0, 512, 0, 1},
      {"MF 512 109", JudgeFinMFSizeOk, 109, 0, 512, 0, 0},
      {"MF 512 109 wide", JudgeFinMFSizeOk, 109, 0, 512, 1, 0},
      {"MF custom 162 wide", JudgeFinMFSizeOk, 162, 0, 256, 1, 1},
      {"MF custom 162", JudgeFinMFSizeOk, 162, 0, 256, 0, 0},
      {"MF custom 109 wide", JudgeFinMFSizeOk, 109, 0, 256, 1, 0},
      {"MF HLT", JudgeFinMFSizeOk, 109, 0, 6, 1, 0},
      {"MF HLT installed", JudgeFinMFSizeOk, 109, 10088, 6, 1, 1},
      {"MF HLT installed narrow", JudgeFinMFSizeOk, 109, 10088, 6, 0, 0},
      {"2250 A5 wide", JudgeFin2250SizeOk, 109, 0, 11, 1, 1},
      {"2250 A5", JudgeFin2250SizeOk, 109, 0, 11, 0, 0},
      {"2250 HLT Fin2000", JudgeFin2250SizeOk, 109, 10077, 6, 1, 1},
      {"2250 HLT Fin3000", JudgeFin2250SizeOk, 109, 10081, 6, 1, 0},
      {"50 A6 wide", JudgeFin50SizeOk, 131, 0, 70, 1, 1},
      {"50 B6 wide", JudgeFin50SizeOk, 131, 0, 88, 1, 1},
      {"50 512", JudgeFin50SizeOk, 131, 0, 512, 0, 1},
      {"50 Folio", JudgeFin50SizeOk, 131, 0, 14, 1, 0},
      {"50 custom 109", JudgeFin50SizeOk, 109, 0, 449, 1, 1},
      {"50 custom 165", JudgeFin50SizeOk, 165, 0, 449, 1, 0},
      {"100 512 162 wide", JudgeFin100SizeOk, 162, 0, 512, 1, 1},
      {"100 512 162", JudgeFin100SizeOk, 162, 0, 512, 0, 0},
      {"100 custom 165", JudgeFin100SizeOk, 165, 0, 256, 1, 1},
      {"100 custom 162", JudgeFin100SizeOk, 162, 0, 256, 1, 0},
      {"Mixed 512 162 wide", JudgeFinMixedSizeOk, 162, 0, 512, 1, 1},
      {"Mixed 512 131 wide", JudgeFinMixedSizeOk, 131, 0, 512, 1, 0},
      {"Mixed HLT installed", JudgeFinMixedSizeOk, 131, 10093, 6, 1, 1},
      {"Quellon HLT wide", JudgeFinQuellonSizeOk, 131, 0, 6, 1, 1},
      {"Quellon custom 162", JudgeFinQuellonSizeOk, 162, 0, 449, 1, 1},
      {"Quellon Legal", JudgeFinQuellonSizeOk, 131, 0, 5, 0, 1},
      {"4Dom HLT wide", JudgeFin4DomSizeOk, 131, 0, 6, 1, 1},
      {"4Dom custom 162", JudgeFin4DomSizeOk, 162, 0, 256, 1, 0},
      {"Dom A5 wide", JudgeFinDomSizeOk, 131, 0, 11, 1, 0},
      {"Dom HLT", JudgeFinDomSizeOk, 131, 0, 6, 1, 0},
      {"Dom HLT Fin2Dom", JudgeFinDomSizeOk, 131, 10103, 6, 1, 1},
      {"3Dom 93", JudgeFin3DomSizeOk, 131, 0, 93, 0, 1},
      {"3Dom F", JudgeFin3DomSizeOk, 131, 0, 514, 1, 0},
      {"BF B5", JudgeFinBFSizeOk, 131, 0, 13, 1, 0},
      {"BF Folio", JudgeFinBFSizeOk, 131, 0, 14, 0, 1},
      {"any zero", JudgeFin2250SizeOk, 131, 0, 0, 1, 0},
  };
  for (const auto& r : rows) {
    // A new context clears the family item of the row before. Left set, item 10088 or 10093 could
    // make a later row pass for the wrong reason.
    fresh(r.machine);
    if (r.setItem) set(r.setItem, 1);
    EXPECT_EQ(r.fn(ctx, r.paper, r.wide), r.expected) << r.name;
  }
  for (int p : {8, 12, 5, 3, 514, 513, 14, 517, 512}) EXPECT_EQ(JudgeIsLargePaper(ctx, p), 1) << p;
  for (int p : {9, 1, 13, 6, 0}) EXPECT_EQ(JudgeIsLargePaper(ctx, p), 0) << p;
}

TEST_F(JudgeDataTest, NaEuPunchLists) {
  JudgeNaEuListFn seven[] = {JudgeFin2250NaEuPunchOk, JudgeFinMFNaEuPunchOk,      JudgeFinMixedNaEuPunchOk,
                             JudgeFin50NaEuPunchOk,   JudgeFin100NaEuPunchOk,     JudgeFinQuellonNaEuPunchOk,
                             JudgeFin4DomNaEuPunchOk};
  // The seven lists must agree on every paper tried here, so a difference in one of them fails the
  // test.
  for (JudgeNaEuListFn fn : seven) {
    for (int p : {9, 11, 13, 5, 1, 6, 514, 513, 14, 7, 93}) EXPECT_EQ(fn(ctx, p), 0) << p;
    for (int p : {8, 12, 3, 517, 512}) EXPECT_EQ(fn(ctx, p), 1) << p;
  }
  // This list differs from the seven above: 12 and 517 are refused here, while 11 and 6 are
  // accepted.
  for (int p : {9, 12, 13, 1, 5, 514, 513, 14, 7, 517, 93}) EXPECT_EQ(JudgeFinDomNaEuPunchOk(ctx, p), 0) << p;
  for (int p : {11, 6, 8, 3}) EXPECT_EQ(JudgeFinDomNaEuPunchOk(ctx, p), 1) << p;
}

TEST_F(JudgeDataTest, FamilyPredicates) {
  using Pred = int (*)(DrvContext*);
  const struct {
    const char* name;
    Pred fn;
    uint64_t machine;
    // The Mixed family uses different items per machine, as the getter table test shows. Item
    // 10078 counts on 162 but not on 109, and 10093 counts on 109 but not on 162.
    WORD item;
    int expected;
  } rows[] = {
      {"2000 NoPunch", JudgeHasFin2000, 109, 10077, 1},   {"3000 NA3", JudgeHasFin3000, 109, 10080, 1},
      {"2250 via 3000", JudgeHasFin2250, 109, 10081, 1},  {"2250 via 2000", JudgeHasFin2250, 109, 10058, 1},
      {"2000 not 3000", JudgeHasFin2000, 109, 10050, 0},  {"BF", JudgeHasFinBF, 109, 10059, 1},
      {"Type14", JudgeHasType14, 109, 10060, 1},          {"Brask", JudgeHasFinBrask, 109, 10061, 1},
      {"MF", JudgeHasFinMF, 109, 10089, 1},               {"50", JudgeHasFin50, 109, 10092, 1},
      {"100", JudgeHasFin100, 109, 10097, 1},             {"Dom Fin2Dom", JudgeHasFinDom, 109, 10103, 1},
      {"Quellon not Fin2Dom", JudgeHasFinQuellon, 109, 10103, 0},
      {"Quellon NE", JudgeHasFinQuellon, 109, 10100, 1},  {"3Dom", JudgeHasFin3Dom, 109, 10104, 1},
      {"4Dom EU", JudgeHasFin4Dom, 109, 10099, 1},        {"4Dom not Fin1Dom", JudgeHasFin4Dom, 109, 10102, 0},
      {"Mixed 162 Fin3000NA2", JudgeHasFinMixed, 162, 10078, 1},
      {"Mixed 109 Fin3000NA2", JudgeHasFinMixed, 109, 10078, 0},
      {"Mixed 109 FIN2NoPunch", JudgeHasFinMixed, 109, 10093, 1},
      {"Mixed 162 FIN2NoPunch", JudgeHasFinMixed, 162, 10093, 0},
      {"Mixed 158 FIN4NoPunch", JudgeHasFinMixed, 158, 10101, 1},
      {"Mixed 165 FIN2NE", JudgeHasFinMixed, 165, 10092, 0},
      {"Mixed 162 FIN2NE", JudgeHasFinMixed, 162, 10092, 1},
      {"nothing set", JudgeHasFinMF, 109, 0, 0},
  };
  for (const auto& r : rows) {
    // Needed for both reasons: the family item of the last row must go, and the Mixed getters must
    // look up their items again for the new machine.
    fresh(r.machine);
    if (r.item) set(r.item, 1);
    EXPECT_EQ(r.fn(ctx), r.expected) << r.name;
  }
}

// ---- Paper classes and manual feed ------------------------------------------------------

TEST_F(JudgeDataTest, PaperClasses) {
  const struct {
    // Written to item 35, not to the model's machine code, since the paper class follows that
    // item. Paper 512 is class 1 with 162 there and class 0, meaning no class, with 144.
    uint64_t machineId;
    WORD paper;
    BYTE cls;
  } rows[] = {
      {162, 512, 1}, {162, 8, 1},   {162, 9, 2},   {162, 449, 0}, {162, 448, 3}, {144, 512, 0},
      {144, 449, 0}, {144, 5, 1},   {144, 1, 2},   {144, 390, 3}, {158, 82, 3},  {186, 12, 1},
      {186, 43, 3},  {131, 9, 0},   {0, 8, 0},     {255, 8, 0},
  };
  for (const auto& r : rows) {
    set(35, r.machineId);  // rdmMachineID
    EXPECT_EQ(JudgePaperClass(ctx, r.paper), r.cls) << r.machineId << " paper " << r.paper;
  }
}

TEST_F(JudgeDataTest, ClassTrays) {
  // Two machine numbers are in play. This one makes tray 5 read item 10200, while item 35, changed
  // in the loop, chooses the class and the list of trays to ask.
  machine(109);
  set(10200, 8);  // large-capacity tray: A3 for landscape feed (also mass tray 5 here)
  set(10168, 1);
  set(10175, 9);  // tray 1: A4 portrait
  set(10143, 0);
  for (uint64_t id : {162, 158, 186, 144}) {
    set(35, id);
    EXPECT_EQ(JudgeClassTrayHoldsPaper(ctx, 8, 1), 1) << id;
    EXPECT_EQ(JudgeClassTrayHoldsPaper(ctx, 8, 0), 0) << id;
    // A3 is class 1 and A4 class 2, so asking by class finds the same two trays: A3 with
    // orientation 1 and A4 in tray 1 with orientation 0.
    EXPECT_EQ(JudgeClassTrayHoldsClass(ctx, 1, 1), 1) << id;
    EXPECT_EQ(JudgeClassTrayHoldsClass(ctx, 2, 0), 1) << id;
    EXPECT_EQ(JudgeClassTrayHoldsClass(ctx, 2, 1), 0) << id;
  }
  // Tray list of 144: no large-capacity tray (11), but the mass tray 5 of
  // a machine that is not 144 or 150 reads the same items.
  fresh(144);
  set(10200, 8);
  set(10168, 1);
  set(35, 144);
  // With machine code 144 tray 5 reads 10179 instead of 10200, and the list does not include the
  // large-capacity tray, so the A3 written above is out of reach.
  EXPECT_EQ(JudgeClassTrayHoldsPaper(ctx, 8, 1), 0);
  set(35, 131);
  EXPECT_EQ(JudgeClassTrayHoldsPaper(ctx, 9, 0), 0);
  EXPECT_EQ(JudgeClassTrayHoldsClass(ctx, 2, 0), 0);
}

TEST_F(JudgeDataTest, ManualFeedAnywhere) {
  const struct {
    const char* name;
    // A section's tray counts as manual feed just when its switch is on. Item 125 at 4 leaves the
    // answer at 1 until item 65 is set too, and with tray value 2 the switch changes nothing.
    WORD tray, trayValue, sw;  // the source item with its value, and its switch (0 none)
    // The predicate is a negative: 1 means that no part of the job uses manual feed.
    int expected;
  } rows[] = {
      {"nothing", 0, 0, 0, 1},
      {"main source", 13, 4, 0, 0},
      {"cover without switch", 125, 4, 0, 1},
      {"cover", 125, 4, 65, 0},
      {"inserts", 123, 4, 64, 0},
      {"back cover", 127, 4, 66, 0},
      {"reverse cover", 408, 4, 70, 0},
      {"chapter tray", 1023, 4, 69, 0},
      {"chapter use tray 5", 1026, 4, 69, 0},
      {"chapter use tray 7 without switch", 1028, 4, 0, 1},
      {"cover tray 3", 125, 2, 65, 1},
  };
  for (const auto& r : rows) {
    // Trays and switches add up across the whole job, so one left on from an earlier row would
    // turn later answers to 0.
    ctx = buildOn("*FileVersion: 9.00\n");
    ASSERT_NE(ctx, nullptr);
    set(13, 1);
    // Comes after the main source is set to 1, because the "main source" row overwrites that same
    // item with 4.
    if (r.tray) set(r.tray, r.trayValue);
    if (r.sw) set(r.sw, 1);
    EXPECT_EQ(JudgeNoManualFeed(ctx), r.expected) << r.name;
  }
  set(1026, 4);
  // This runs on the context of the last row, which did not turn on switch 69, so the predicate
  // looks at the chapter tray alone.
  EXPECT_EQ(JudgeChapterUsesManual(ctx), 1);
  set(1026, 1);
  EXPECT_EQ(JudgeChapterUsesManual(ctx), 0);
}

// ---- Custom media -----------------------------------------------------------------------

TEST_F(JudgeDataTest, CustomMediaBaseLists) {
  // Per base media type, one character per kind 0-7.
  const struct {
    int32_t base;
    // The position in the string is the kind. For base 271, "10000100" means that kinds 0 and 5
    // contain it and the other six do not.
    const char* kinds;
  } rows[] = {
      {293, "10110110"}, {297, "10110110"}, {262, "10110100"}, {271, "10000100"}, {2, "11110110"},
      {519, "10110110"}, {520, "10110110"}, {276, "11110100"}, {257, "00100000"}, {515, "00100000"},
      {258, "00000000"}, {0, "00000000"},
  };
  for (const auto& r : rows) {
    set(1540, static_cast<uint32_t>(r.base));  // wdmCustomMedia3Quot
    for (int kind = 0; kind < 8; ++kind)
      EXPECT_EQ(JudgeCustomMediaBaseIn(ctx, 1540, kind), r.kinds[kind] - '0') << r.base << " kind " << kind;
    // A kind below the range gives 0 rather than reading outside the lists.
    EXPECT_EQ(JudgeCustomMediaBaseIn(ctx, 1540, -1), 0);
  }
}

TEST_F(JudgeDataTest, SelectedCustomMedium) {
  set(1540, 271);  // custom medium 3: thin paper
  set(54, 1027);
  // Item 54 names the medium: 1027 is custom medium 3, whose base type is in item 1540. Medium 16
  // is 1040 with item 1553, so the item id is the media number plus 513.
  EXPECT_EQ(JudgeSelectedCustomMediaBaseIn(ctx, 0), 1);
  EXPECT_EQ(JudgeSelectedCustomMediaBaseIn(ctx, 2), 0);
  set(1553, 2);  // custom medium 16: transparency
  set(54, 1040);
  EXPECT_EQ(JudgeSelectedCustomMediaBaseIn(ctx, 1), 1);
  // By the same count 1024 would be medium 0 and 1041 medium 17, and neither exists. Kind 6
  // contains base 2, so wrongly falling back to medium 16 would show up as 1.
  for (uint32_t media : {1024u, 1041u, 2u, 0xFFFFFFFFu}) {
    set(54, media);
    EXPECT_EQ(JudgeSelectedCustomMediaBaseIn(ctx, 6), 0) << media;
  }
  // Kind 5 asks the cover media type.
  set(54, 1040);
  set(404, 1027);
  EXPECT_EQ(JudgeSelectedCustomMediaBaseIn(ctx, 5), 1);
  set(404, 258);
  // Item 54 still names medium 16, whose base 2 belongs to kind 5. The 0 therefore proves that the
  // cover item 404 is the one asked.
  EXPECT_EQ(JudgeSelectedCustomMediaBaseIn(ctx, 5), 0);
}

TEST_F(JudgeDataTest, Fin50PunchAvailable) {
  EXPECT_EQ(JudgeFin50PunchAvailable(ctx, 0, 0), 1);
  set(10093, 1);  // ...FIN2NoPunch: also installs the family
  // Item 10093 turns the answer to 0. It is cleared again before 10083 is tried, so that the
  // second item is tested alone.
  EXPECT_EQ(JudgeFin50PunchAvailable(ctx, 5, 7), 0);
  set(10093, 0);
  set(10083, 1);
  EXPECT_EQ(JudgeFin50PunchAvailable(ctx, 0, 0), 1);
  // A null context answers 1 here, unlike JudgeCachedGet, which answers 0.
  EXPECT_EQ(JudgeFin50PunchAvailable(nullptr, 0, 0), 1);
}

// ---- Pulled-forward predicates ------------------------------------------------------------

TEST_F(JudgeDataTest, RegionAndDefaultFitPaper) {
  const struct {
    uint64_t driverType, locale, hidden16;
    // In these rows the letter region needs both of the first two values at 1, and hidden16 then
    // flips the result: 1, 1, 1 gives 0 and 0, 0, 1 gives 1.
    int letter;
  } rows[] = {{1, 1, 0, 1}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 1, 1, 0}, {0, 0, 1, 1}};
  for (const auto& r : rows) {
    set(242, r.driverType);
    set(172, r.locale);
    set(365, r.hidden16);
    EXPECT_EQ(ItemUsesLetterPapers(ctx), r.letter);
    // The job-type module answers event 54 with the small paper.
    EXPECT_EQ(ItemGetDefaultFitPaper(ctx), r.letter ? 1 : 9);
    // Without a module that answers, the large paper of the pair.
    ModuleList* modules = ctx->work->modules;
    // Detaching the list leaves no module to answer the event, which forces the fallback papers 3
    // and 8.
    ctx->work->modules = nullptr;
    EXPECT_EQ(ItemGetDefaultFitPaper(ctx), r.letter ? 3 : 8);
    // The list has to go back before the next row, whose first check expects the module's answer
    // of 1 or 9.
    ctx->work->modules = modules;
  }
}

TEST_F(JudgeDataTest, EffectiveOutputPaper) {
  set(242, 0);  // A4 region
  set(8, 12);   // dmPaperSize B4
  const struct {
    int32_t out;
    // 1024 follows the page size, here 12. 1025 and 1028 give the region's default fit paper 9,
    // and the remaining values come back unchanged.
    int32_t expected;
  } rows[] = {{1024, 12}, {1025, 9}, {1028, 9}, {1029, 1029}, {8, 8}, {-1, -1}, {0, 0}};
  for (const auto& r : rows) {
    set(46, static_cast<uint16_t>(r.out));
    // The item was written as 16 bits, so -1 is stored as 0xFFFF. Getting -1 back shows that it is
    // read as a signed number.
    EXPECT_EQ(ItemGetEffectiveOutputPaper(ctx), r.expected) << r.out;
  }
  EXPECT_EQ(ItemGetEffectiveOutputPaper(nullptr), 0);
}

TEST_F(JudgeDataTest, AutomaticFitNeverAppliesWithAnEmptyRegionList) {
  set(348, 0x8);  // rdmFrontFunc bit 3
  set(383, 1);    // rdmExtOutput2A4Fit
  set(46, 1024);
  set(8, 12);
  // The function bit and the fit switch are both on, so the 0 does not come from a setting that is
  // off.
  EXPECT_EQ(ItemUsesAutoFitPaper(ctx), 0);
  EXPECT_EQ(JudgeUsesAutoFitPaper(ctx), 0);
  // Since automatic fit does not apply, 1024 still resolves to the page size 12 and not to a fit
  // paper.
  EXPECT_EQ(ItemGetEffectiveOutputPaper(ctx), 12);
  EXPECT_EQ(ItemUsesAutoFitPaper(nullptr), 0);
}

// A plain TEST, because the lookup needs no context.
TEST(CapsResolutions, FindsRowsByCode) {
  const struct {
    int32_t code;
    // Resolution expected on both axes. Code 0x10004 has none although its low 16 bits are 4, a
    // code with a row, so the whole number must match.
    int x;  // 0: no row
  } rows[] = {{6, 200}, {1, 300}, {4, 1200}, {5, 2400}, {33, 150}, {37, 1200}, {23, 600},
              {7, 0},   {0, 0},   {-1, 0},   {24, 0},   {0x10004, 0}, {65535, 0}};
  for (const auto& r : rows) {
    const ResolutionEntry* e = CapsFindResolutionEntry(r.code);
    if (!r.x) {
      EXPECT_EQ(e, nullptr) << r.code;
      // Skips the field checks, which would read through the null pointer.
      continue;
    }
    // Fatal, so that a missing row ends the test before the entry is read.
    ASSERT_NE(e, nullptr) << r.code;
    EXPECT_EQ(e->code, r.code);
    EXPECT_EQ(e->xdpi, r.x);
    EXPECT_EQ(e->ydpi, r.x);
  }
}

}  // namespace
