// The finisher judges: one table of cases per finisher family, each row a
// scene (finisher options set, machine, paper, how the selected source holds
// the paper, sheet orientation, staple or punch code) and the answer worked
// out by hand; the staple edge; and the property that a finisher that is not
// installed answers 0 except for its size lists.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "model/judge_data.h"
#include "model/judge_finisher.h"
#include "model_context.h"
#include "settings/context.h"
#include "settings/item.h"

namespace {

using zelt::test::ModelContextTest;

// Items the scenes write.
constexpr WORD kJudgeFinisherOrientation = 7, kJudgeFinisherDefaultSource = 13, kJudgeFinisherOutPaperSize = 46;
// The two select items are on/off switches; the two type items carry the position codes. The
// tables passed to runTable() leave both switches unset, so their type judges answer from the code
// alone. The staple edge scenes do set the switches, because there a clear switch changes the
// answer.
constexpr WORD kFuncSelectPunch = 62, kFuncSelectStaple = 63, kPunchType = 120, kStapleType = 121;
// The paper items count trays from one and the orientation items from zero, so kTrayOrient0
// belongs with kTray1Paper and kTrayOrient1 with kTray2Paper.
constexpr WORD kTray1Paper = 10175, kTray2Paper = 10176, kTrayOrient0 = 10143, kTrayOrient1 = 10144;
// Finisher options.
constexpr WORD kFin3000 = 10050, kFin2000 = 10058, kFinBF = 10059, kType14 = 10060, kType15 = 10061;
// Two separate punch units. In the Fin50 table code 66 needs kPunch, while codes 1 and 2 need
// kPunch2, so swapping them turns accepted rows into refused ones.
constexpr WORD kPunch = 10072, kPunch2 = 10073;
// A punch variant such as kFin2000NA is enough by itself to make the Fin2250 punch judge accept a
// code, whereas kFin2000NoPunch is set next to kFin2000 to show that it takes punching away.
constexpr WORD kFin2000NA = 10074, kFin2000NE = 10076, kFin2000NoPunch = 10077, kFin3000NA3 = 10080;
constexpr WORD kFinMF = 10082, kFin50 = 10083, kFin100 = 10084;
// Variants of the FinMF family: the rows set kFin1NA without kFinMF, and kFin1NoPunch together
// with it.
constexpr WORD kFin1NA = 10086, kFin1NoPunch = 10089;
// These four items serve two families: Fin50 on its own account, and FinMixed, which reads them by
// machine. The same item can allow different codes there: kFin2NA gives 1 for punch 17 on A3 in
// Fin50 and 0 in FinMixed.
constexpr WORD kFin2NA = 10090, kFin2EU = 10091, kFin2NE = 10092, kFin2NoPunch = 10093;
// Variants of the Fin100 family, set without kFin100 in the punch rows.
constexpr WORD kFin3NA = 10094, kFin3EU = 10095, kFin3NE = 10096;
// Shared by FinQuellon, FinDom, FinMixed and Fin4Dom, each with its own rules. With kFin4EU,
// FinQuellon accepts codes 33-35 but FinDom stops at 1-3, so an expected value must not be copied
// from one family to another.
constexpr WORD kFin4NA2 = 10098, kFin4EU = 10099, kFin4NE = 10100, kFin4NoPunch = 10101;
// The digit is not a family number throughout: kFin1Dom installs FinQuellon and kFin2Dom installs
// FinDom, while kFin3Dom and kFin4Dom go with the families of the same name.
constexpr WORD kFin1Dom = 10102, kFin2Dom = 10103, kFin3Dom = 10104, kFin4Dom = 10105;

// Paper codes.
constexpr WORD kLetter = 1, kLegal = 5, kHLT = 6, kExec = 7, kA3 = 8, kA4 = 9, kA5 = 11, kB4 = 12, kB5 = 13,
               k16K = 93, kFree1 = 384, kA3W = 512, k517 = 517;

// How the selected source holds the paper: not at all (tray 1 holds another
// paper), in tray 1 for portrait feed (orientation bit 0) or landscape feed
// (bit 1), or both (automatic selection over tray 1 with bit 0 and tray 2
// with bit 1).
enum Feed { kNone, kPort, kLand, kBoth };

using Judge = uint32_t (*)(DrvContext*);

// One scene with its answer. Rows are brace-initialised by position, so a field added or moved
// here shifts the values of each table below, and neighbouring fields of type WORD would be
// swapped without a compile error.
struct Row {
  int line;
  // A plain function pointer, so a judge fits a row when it takes just the context.
  // JudgeFin50PunchAvailable takes two more arguments and is therefore tested outside the tables.
  Judge judge;
  // scene() writes these before its own items, so an id that scene() also writes, such as
  // kStapleType, would be overwritten and have no effect here.
  std::vector<WORD> set;  // items written as 1
  WORD machine;
  // Used twice: as the output paper size and, unless the feed is kNone, as the paper lying in tray
  // 1.
  WORD paper;
  Feed feed;
  bool landscape;  // the printed sheet
  WORD code;       // staple and punch code alike
  // Compared for equality, not for truth, so a judge that returned 2 for "yes" would fail a row
  // that expects 1.
  uint32_t expected;
};
// __LINE__ expands where ROW is written, so each row records its own place in the source and a
// failure inside the shared loop still points to the row that caused it.
#define ROW __LINE__

// Turns rows into contexts and checks them. scene() writes a row's columns as items of a new
// context, and runTable() hands that context to the row's judge. The tests for staple edge,
// missing finisher and feed bits call scene() directly, because they ask several questions of one
// context or need items that a row has no column for.
class FinisherJudgeTest : public ModelContextTest {
 protected:
  // A fresh context per scene: the judge data layer fixes machine-dependent
  // items on a context's first look, so one context cannot change machines.
  DrvContext* scene(const std::vector<WORD>& set, WORD machine, WORD paper, Feed feed, bool landscape,
                    WORD code) {
    // The text has one entry and names no finisher, so the finisher options of a scene are the
    // ones its set list writes.
    DrvContext* c = buildOn("*FileVersion: 9.00\n");
    // Null is passed on rather than asserted here, because the ASSERT macros of GoogleTest need a
    // function returning void. Each caller asserts on the result before using it.
    if (!c) return nullptr;
    // The model array is indexed by item id minus one. This must come before a judge looks at the
    // context: a machine written later would no longer reach the items already fixed on the first
    // look.
    c->model->m[kMdlMachineCode - 1].n = machine;
    for (WORD id : set) ItemSetRaw(c, id, 1);
    ItemSetRaw(c, kJudgeFinisherOutPaperSize, paper);
    // The item takes 1 for a portrait sheet and 2 for a landscape one, not 0 and 1. It describes
    // the printed sheet and is independent of the feed direction set below.
    ItemSetRaw(c, kJudgeFinisherOrientation, landscape ? 2 : 1);
    // Staple and punch get the same code, so one column serves both kinds of table. A test that
    // needs different codes must write kPunchType again after this call.
    ItemSetRaw(c, kStapleType, code);
    ItemSetRaw(c, kPunchType, code);
    // A paper sure to differ from the tested one, for trays that must not match: Letter when A4 is
    // tested, A4 in all other cases. A fixed A4 would make the unused tray match in the A4 rows.
    const WORD other = paper == kA4 ? kLetter : kA4;
    // Source 1 is tray 1 alone; 7 is the automatic selection, which kBoth needs because one tray
    // can hold the paper in just one direction.
    ItemSetRaw(c, kJudgeFinisherDefaultSource, feed == kBoth ? 7 : 1);
    // kNone still loads tray 1, but with the other paper, so the judge sees a filled tray that
    // does not match rather than an empty one.
    ItemSetRaw(c, kTray1Paper, feed == kNone ? other : paper);
    ItemSetRaw(c, kTrayOrient0, feed == kLand ? 1 : 0);
    // Tray 2 gets the tested paper for kBoth alone. Its orientation is fixed at 1, so with tray 1
    // at 0 the two trays supply both directions: feed bits 1 and 2 join to 3.
    ItemSetRaw(c, kTray2Paper, feed == kBoth ? paper : other);
    ItemSetRaw(c, kTrayOrient1, 1);
    return c;
  }
  // Runs each row on its own context. A judge that answers wrongly is reported and the loop goes
  // on, but a context that cannot be built ends this function and leaves the remaining rows
  // unchecked.
  void runTable(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      DrvContext* c = scene(r.set, r.machine, r.paper, r.feed, r.landscape, r.code);
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(r.judge(c), r.expected) << "row at line " << r.line;
    }
  }
};

// Checks the scenes rather than a finisher: the tables rely on kPort, kLand and kBoth really
// producing the tray state they name. If this test fails, look here first, since failures in the
// tables may just follow from it.
TEST_F(FinisherJudgeTest, SceneFeedBitsAreAsIntended) {
  // Bit value 1 stands for portrait feed and 2 for landscape feed. For kLand tray 1 holds A4 with
  // orientation 1, giving 2; for kNone it holds Letter, so A4 gets 0.
  struct { Feed feed; WORD bits; } cases[] = {{kNone, 0}, {kPort, 1}, {kLand, 2}, {kBoth, 3}};
  for (const auto& k : cases) {
    DrvContext* c = scene({}, 109, kA4, k.feed, false, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(JudgeTrayFeedBits(c, kA4), k.bits) << k.feed;
  }
}

// ---- Fin2250 ---------------------------------------------------------------------------
TEST_F(FinisherJudgeTest, Fin2250) {
  // Neighbouring rows mostly differ in one column, so a failure names the condition that broke.
  // Staple 17 on portrait-fed A4 is accepted on a portrait sheet and refused on a landscape one.
  // The size rows install nothing, except for HLT: its punch size answer turns from 0 to 1 once
  // kFin2000 is set.
  runTable({
      {ROW, JudgeFin2250PortSet, {kFin2000}, 109, kA4, kPort, false, 0, 1},
      {ROW, JudgeFin2250PortSet, {kFin3000}, 109, kA5, kPort, false, 0, 1},  // wide extra
      {ROW, JudgeFin2250PortSet, {kFin2000}, 109, kA4, kLand, false, 0, 0},
      {ROW, JudgeFin2250PortSet, {}, 109, kA4, kPort, false, 0, 0},
      {ROW, JudgeFin2250LandSet, {kFin2000}, 109, kA4, kLand, false, 0, 1},
      {ROW, JudgeFin2250LandSet, {kFin2000}, 109, kA3, kLand, false, 0, 0},  // large paper
      {ROW, JudgeFin2250StapleSize, {}, 109, kA5, kNone, false, 0, 0},
      {ROW, JudgeFin2250PunchSize, {}, 109, kA5, kNone, false, 0, 1},
      {ROW, JudgeFin2250PunchSize, {}, 109, kHLT, kNone, false, 0, 0},          // HLT needs Fin2000
      {ROW, JudgeFin2250PunchSize, {kFin2000}, 109, kHLT, kNone, false, 0, 1},
      {ROW, JudgeFin2250NaEuPunchSize, {}, 109, kA4, kNone, false, 0, 0},
      {ROW, JudgeFin2250NaEuPunchSize, {}, 109, kA3, kNone, false, 0, 1},
      // Staple positions.
      {ROW, JudgeFin2250StapleType, {kFin2000}, 109, kA4, kPort, false, 17, 1},
      {ROW, JudgeFin2250StapleType, {kFin2000}, 109, kA4, kPort, true, 17, 0},
      {ROW, JudgeFin2250StapleType, {kFin2000}, 109, kA4, kPort, true, 1, 1},
      {ROW, JudgeFin2250StapleType, {kFin2000}, 109, kA4, kLand, false, 66, 1},
      {ROW, JudgeFin2250StapleType, {kFin2000}, 109, kA4, kLand, true, 49, 1},
      {ROW, JudgeFin2250StapleType, {kFin2000}, 109, kA4, kNone, false, 49, 0},  // B is 0
      {ROW, JudgeFin2250StapleType, {kFin2000}, 109, kA4, kPort, false, 68, 0},  // not a code of its own
      {ROW, JudgeFin2250StapleType, {kFin2000}, 109, kA5, kPort, false, 49, 0},  // A5 is not stapled
      // Machine 150: large papers count as not lying for landscape feed.
      {ROW, JudgeFin2250StapleType, {kFin2000}, 109, kA3, kLand, true, 65, 1},
      {ROW, JudgeFin2250StapleType, {kFin2000}, 150, kA3, kLand, true, 65, 0},
      {ROW, JudgeFin2250StapleType, {kFin2000}, 150, kA4, kLand, true, 65, 1},
      // Punch positions: 49 on A4 against A3, landscape feed on a landscape sheet.
      {ROW, JudgeFin2250PunchType, {kFin2000NE}, 109, kA4, kLand, true, 49, 0},
      {ROW, JudgeFin2250PunchType, {kFin2000NE}, 109, kA3, kLand, true, 49, 1},
      {ROW, JudgeFin2250PunchType, {kFin2000NE}, 150, kA3, kLand, true, 49, 0},
      {ROW, JudgeFin2250PunchType, {kFin2000NE}, 109, kA4, kPort, false, 49, 1},
      {ROW, JudgeFin2250PunchType, {kFin2000NE}, 109, kA4, kPort, false, 1, 0},  // NE: 49-51 only
      {ROW, JudgeFin2250PunchType, {kFin2000}, 109, kA4, kPort, false, 1, 1},
      {ROW, JudgeFin2250PunchType, {kFin2000}, 109, kA3, kLand, true, 17, 0},    // plain: 1-3 only
      {ROW, JudgeFin2250PunchType, {kFin2000NA}, 109, kA3, kLand, true, 17, 1},
      {ROW, JudgeFin2250PunchType, {kFin2000NA}, 109, kA4, kPort, false, 17, 0},  // N refuses A4
      {ROW, JudgeFin2250PunchType, {kFin2000NA}, 109, kA3, kPort, false, 17, 1},
      {ROW, JudgeFin2250PunchType, {kFin3000NA3}, 109, kA3, kPort, false, 17, 1},
      {ROW, JudgeFin2250PunchType, {kFin3000NA3}, 109, kA3, kPort, false, 2, 0},
      {ROW, JudgeFin2250PunchType, {kFin2000, kFin2000NoPunch}, 109, kA4, kPort, false, 1, 0},
  });
}

// ---- FinQuellon ------------------------------------------------------------------------
TEST_F(FinisherJudgeTest, FinQuellon) {
  // HLT separates the lists: it can be punched but not stapled. Staple 68 depends on paper and
  // machine together: B5 is accepted on 109 and refused on 131, Executive the other way round, so
  // neither column can be dropped from these rows.
  runTable({
      {ROW, JudgeFinQuellonPortSet, {kFin1Dom}, 109, kA3W, kPort, false, 0, 1},
      {ROW, JudgeFinQuellonLandSet, {kFin1Dom}, 109, kHLT, kLand, false, 0, 1},  // wide extra 6
      {ROW, JudgeFinQuellonStapleSize, {}, 109, kHLT, kNone, false, 0, 0},
      {ROW, JudgeFinQuellonPunchSize, {}, 109, kHLT, kNone, false, 0, 1},
      {ROW, JudgeFinQuellonNaEuPunchSize, {}, 109, kB4, kNone, false, 0, 1},
      // EU allows 1-3 and 33-35: punch 17 is refused whatever the paper.
      {ROW, JudgeFinQuellonPunchType, {kFin4EU}, 109, kA3, kLand, true, 17, 0},
      {ROW, JudgeFinQuellonPunchType, {kFin4EU}, 109, kA3, kLand, true, 33, 1},
      {ROW, JudgeFinQuellonPunchType, {kFin4EU}, 109, kA4, kPort, false, 33, 0},  // N
      {ROW, JudgeFinQuellonPunchType, {kFin4EU}, 109, kA3, kPort, false, 33, 1},
      {ROW, JudgeFinQuellonPunchType, {kFin4NA2}, 109, kA4, kLand, false, 18, 1},
      {ROW, JudgeFinQuellonPunchType, {kFin4NA2}, 144, kHLT, kLand, false, 18, 0},  // T
      {ROW, JudgeFinQuellonPunchType, {kFin4NA2}, 109, kHLT, kLand, false, 18, 1},
      {ROW, JudgeFinQuellonPunchType, {kFin4NE}, 109, kA4, kPort, true, 50, 1},
      {ROW, JudgeFinQuellonPunchType, {kFin1Dom, kFin4NoPunch}, 109, kA4, kPort, false, 1, 0},
      {ROW, JudgeFinQuellonPunchType, {kFin1Dom}, 162, kA3W, kPort, false, 1, 0},  // A3 wide on 162
      {ROW, JudgeFinQuellonPunchType, {kFin1Dom}, 109, kA3W, kPort, false, 1, 1},
      // Staple positions; 68 by machine.
      {ROW, JudgeFinQuellonStapleType, {kFin1Dom}, 109, kA4, kPort, false, 33, 1},
      {ROW, JudgeFinQuellonStapleType, {kFin1Dom}, 109, kA4, kPort, false, 34, 0},
      {ROW, JudgeFinQuellonStapleType, {kFin1Dom}, 109, kA4, kPort, true, 67, 1},
      {ROW, JudgeFinQuellonStapleType, {kFin1Dom}, 109, kA4, kPort, false, 68, 1},
      {ROW, JudgeFinQuellonStapleType, {kFin1Dom}, 109, kA4, kLand, false, 68, 0},
      {ROW, JudgeFinQuellonStapleType, {kFin1Dom}, 109, kExec, kPort, false, 68, 0},
      {ROW, JudgeFinQuellonStapleType, {kFin1Dom}, 109, kB5, kPort, false, 68, 1},
      {ROW, JudgeFinQuellonStapleType, {kFin1Dom}, 162, kExec, kPort, false, 68, 0},
      {ROW, JudgeFinQuellonStapleType, {kFin1Dom}, 162, k16K, kPort, false, 68, 1},
      {ROW, JudgeFinQuellonStapleType, {kFin1Dom}, 131, kB5, kPort, false, 68, 0},
      {ROW, JudgeFinQuellonStapleType, {kFin1Dom}, 131, kLegal, kPort, false, 68, 0},
      {ROW, JudgeFinQuellonStapleType, {kFin1Dom}, 131, kExec, kPort, false, 68, 1},
  });
}

// ---- Type14 ----------------------------------------------------------------------------
TEST_F(FinisherJudgeTest, Type14) {
  // The family has no punch judges. Codes 49 and 50 split on whether feed and sheet agree: 49 is
  // accepted for portrait feed on a portrait sheet and landscape feed on a landscape sheet, 50
  // when the two differ. B5 works for landscape feed but not for portrait feed, hence the 0 for 49
  // on portrait-fed B5.
  runTable({
      {ROW, JudgeType14PortSet, {kType14}, 109, kA4, kPort, false, 0, 1},
      {ROW, JudgeType14PortSet, {kType14}, 109, kExec, kPort, false, 0, 0},
      {ROW, JudgeType14PortSet, {kType14}, 109, kB5, kPort, false, 0, 0},
      {ROW, JudgeType14LandSet, {kType14}, 109, kExec, kLand, false, 0, 1},
      {ROW, JudgeType14LandSet, {kType14}, 131, kExec, kLand, false, 0, 0},
      {ROW, JudgeType14StapleSize, {}, 146, k16K, kNone, false, 0, 0},
      {ROW, JudgeType14StapleSize, {}, 109, k16K, kNone, false, 0, 1},
      {ROW, JudgeType14StapleType, {kType14}, 109, kA4, kPort, false, 49, 1},
      {ROW, JudgeType14StapleType, {kType14}, 109, kB5, kPort, false, 49, 0},  // p' without B5
      {ROW, JudgeType14StapleType, {kType14}, 109, kB5, kLand, true, 49, 1},
      {ROW, JudgeType14StapleType, {kType14}, 109, kB5, kLand, false, 50, 1},
      {ROW, JudgeType14StapleType, {kType14}, 109, kA4, kPort, true, 50, 1},
      {ROW, JudgeType14StapleType, {kType14}, 109, kA4, kPort, false, 50, 0},
      {ROW, JudgeType14StapleType, {kType14}, 109, kA4, kPort, false, 33, 0},
  });
}

// ---- Fin50 -----------------------------------------------------------------------------
TEST_F(FinisherJudgeTest, Fin50) {
  // A5 is refused on 138 in both feed directions but accepted on 109. The last row sets kPunch2
  // along with kFin2NoPunch on purpose: without the punch unit code 1 would give 0 anyway, and the
  // row would not show that the no-punch option wins.
  runTable({
      {ROW, JudgeFin50PortSet, {kFin50}, 109, kA5, kPort, false, 0, 1},
      {ROW, JudgeFin50PortSet, {kFin50}, 138, kA5, kPort, false, 0, 0},
      {ROW, JudgeFin50LandSet, {kFin50}, 138, kA5, kLand, false, 0, 0},
      {ROW, JudgeFin50LandSet, {kFin50}, 109, kA5, kLand, false, 0, 1},
      {ROW, JudgeFin50PunchSize, {}, 109, kFree1, kNone, false, 0, 1},  // custom on 109
      {ROW, JudgeFin50PunchSize, {}, 131, kFree1, kNone, false, 0, 0},
      {ROW, JudgeFin50PunchSize, {}, 165, k16K, kNone, false, 0, 0},
      {ROW, JudgeFin50NaEuPunchSize, {}, 109, kA3W, kNone, false, 0, 1},
      // Staple 33 on A4 portrait; a free size is refused before the tray is read.
      {ROW, JudgeFin50StapleType, {kFin50}, 109, kA4, kPort, false, 33, 1},
      {ROW, JudgeFin50StapleType, {kFin50}, 109, kFree1, kPort, false, 33, 0},
      {ROW, JudgeFin50StapleType, {kFin50}, 109, kA4, kBoth, true, 66, 1},
      {ROW, JudgeFin50StapleType, {kFin50}, 109, kA4, kPort, false, 68, 0},
      // Punch 1 needs the second punch unit.
      {ROW, JudgeFin50PunchType, {kFin50}, 109, kA4, kPort, false, 1, 0},
      {ROW, JudgeFin50PunchType, {kFin50, kPunch2}, 109, kA4, kPort, false, 1, 1},
      {ROW, JudgeFin50PunchType, {kFin50, kPunch2}, 109, kA4, kPort, true, 2, 1},
      {ROW, JudgeFin50PunchType, {kFin50, kPunch2}, 109, kA4, kPort, true, 17, 0},  // plain: 1-3, 66
      {ROW, JudgeFin50PunchType, {kFin2NA}, 109, kA3, kPort, false, 17, 1},
      {ROW, JudgeFin50PunchType, {kFin2NA}, 109, kA4, kPort, false, 17, 0},  // N
      {ROW, JudgeFin50PunchType, {kFin2EU}, 109, kA4, kLand, false, 34, 1},
      // 66: punch unit, A4, landscape feed on a portrait sheet; only on 109 for plain Fin50.
      {ROW, JudgeFin50PunchType, {kFin50, kPunch}, 109, kA4, kLand, false, 66, 1},
      {ROW, JudgeFin50PunchType, {kFin50}, 109, kA4, kLand, false, 66, 0},
      {ROW, JudgeFin50PunchType, {kFin50, kPunch}, 131, kA4, kLand, false, 66, 0},
      {ROW, JudgeFin50PunchType, {kFin50, kPunch}, 109, kA4, kPort, false, 66, 0},
      {ROW, JudgeFin50PunchType, {kFin50, kPunch2}, 162, kA3W, kPort, false, 1, 0},
      {ROW, JudgeFin50PunchType, {kFin50, kFin2NoPunch, kPunch2}, 109, kA4, kPort, false, 1, 0},
  });
}

// ---- FinBrask --------------------------------------------------------------------------
TEST_F(FinisherJudgeTest, FinBrask) {
  // This family has no punch judges either. The A4 row on 142 is the control for the A3 wide row
  // above it: it shows that the paper is refused on that machine, not the machine as a whole.
  runTable({
      {ROW, JudgeFinBraskPortSet, {kType15}, 109, kA3W, kPort, false, 0, 1},
      {ROW, JudgeFinBraskPortSet, {kType15}, 142, kA3W, kPort, false, 0, 0},
      {ROW, JudgeFinBraskPortSet, {kType15}, 142, kA4, kPort, false, 0, 1},
      {ROW, JudgeFinBraskLandSet, {kType15}, 109, kA4, kLand, false, 0, 1},
      {ROW, JudgeFinBraskStapleSize, {}, 146, k517, kNone, false, 0, 0},
      {ROW, JudgeFinBraskStapleType, {kType15}, 109, kA4, kPort, false, 65, 1},
      {ROW, JudgeFinBraskStapleType, {kType15}, 109, kA4, kPort, false, 33, 0},
      {ROW, JudgeFinBraskStapleType, {kType15}, 109, kA4, kLand, false, 67, 1},
      {ROW, JudgeFinBraskStapleType, {kType15}, 109, kA4, kLand, false, 50, 1},
      {ROW, JudgeFinBraskStapleType, {kType15}, 109, kA5, kPort, false, 50, 0},
  });
}

// ---- FinDom ----------------------------------------------------------------------------
TEST_F(FinisherJudgeTest, FinDom) {
  // HLT is asked twice for its punch size, without and with kFin2Dom, because here the answer
  // depends on the installed finisher (0, then 1). The regional list is unusual too: A5 is on it
  // and B4 is not, the reverse of what FinQuellon answers for B4.
  runTable({
      {ROW, JudgeFinDomPortSet, {kFin2Dom}, 109, kA4, kPort, false, 0, 1},
      {ROW, JudgeFinDomPunchSize, {}, 109, kHLT, kNone, false, 0, 0},
      {ROW, JudgeFinDomPunchSize, {kFin2Dom}, 109, kHLT, kNone, false, 0, 1},
      {ROW, JudgeFinDomNaEuPunchSize, {}, 109, kA5, kNone, false, 0, 1},
      {ROW, JudgeFinDomNaEuPunchSize, {}, 109, kB4, kNone, false, 0, 0},
      // Staple: B5 does not lie for portrait feed.
      {ROW, JudgeFinDomStapleType, {kFin2Dom}, 109, kB5, kPort, false, 33, 0},
      {ROW, JudgeFinDomStapleType, {kFin2Dom}, 109, kA4, kPort, false, 33, 1},
      {ROW, JudgeFinDomStapleType, {kFin2Dom}, 109, kB5, kLand, true, 65, 1},
      {ROW, JudgeFinDomStapleType, {kFin2Dom}, 109, kB5, kPort, false, 49, 0},
      {ROW, JudgeFinDomStapleType, {kFin2Dom}, 109, kB5, kLand, false, 49, 1},
      {ROW, JudgeFinDomStapleType, {kFin2Dom}, 109, kA4, kPort, true, 68, 1},
      {ROW, JudgeFinDomStapleType, {kFin2Dom}, 109, kB5, kPort, true, 68, 0},
      // Punch: the EU variant allows only 1-3; Fin2Dom allows 33-35.
      {ROW, JudgeFinDomPunchType, {kFin4EU}, 109, kA4, kLand, true, 33, 0},
      {ROW, JudgeFinDomPunchType, {kFin4EU}, 109, kA4, kLand, true, 1, 1},
      {ROW, JudgeFinDomPunchType, {kFin2Dom}, 109, kA4, kLand, true, 33, 1},
      {ROW, JudgeFinDomPunchType, {kFin2Dom}, 109, kA3, kPort, false, 33, 1},
      {ROW, JudgeFinDomPunchType, {kFin2Dom}, 109, kB4, kPort, false, 33, 0},
      {ROW, JudgeFinDomPunchType, {kFin4NA2}, 109, kA3, kLand, true, 1, 0},   // T
      {ROW, JudgeFinDomPunchType, {kFin4NA2}, 109, kA4, kLand, true, 1, 1},
      {ROW, JudgeFinDomPunchType, {kFin4NA2}, 109, kB4, kPort, false, 1, 0},  // R
      {ROW, JudgeFinDomPunchType, {kFin4NA2}, 109, kA3, kPort, false, 1, 1},
      {ROW, JudgeFinDomPunchType, {kFin4NA2}, 109, kLetter, kLand, false, 18, 1},
      {ROW, JudgeFinDomPunchType, {kFin4NA2}, 109, kA3, kLand, false, 18, 0},
      {ROW, JudgeFinDomPunchType, {kFin4NE}, 109, kA4, kPort, true, 50, 1},
      {ROW, JudgeFinDomPunchType, {kFin2Dom, kFin4NoPunch}, 109, kA4, kLand, true, 33, 0},
  });
}

// ---- FinBF11 ---------------------------------------------------------------------------
TEST_F(FinisherJudgeTest, FinBF11) {
  // The papers are split between members: portrait-fed A3 belongs to PortSet, while portrait-fed
  // A4 gives 0 there and 1 in MiddleSet. The staple size of B5 is not a pure list lookup, since it
  // reads the tray, so those rows need a real feed instead of kNone. Code 49 on portrait-fed A4
  // flips from 0 on 109 to 1 on 174.
  runTable({
      {ROW, JudgeFinBF11PortSet, {kFinBF}, 109, kA3, kPort, false, 0, 1},
      {ROW, JudgeFinBF11PortSet, {kFinBF}, 109, kA4, kPort, false, 0, 0},
      {ROW, JudgeFinBF11LandSet, {kFinBF}, 109, kB5, kLand, false, 0, 1},
      {ROW, JudgeFinBF11LandSet, {kFinBF}, 109, kA3, kLand, false, 0, 0},
      {ROW, JudgeFinBF11A4LTSet, {kFinBF}, 109, kLetter, kPort, false, 0, 1},
      {ROW, JudgeFinBF11A4LTSet, {}, 109, kLetter, kPort, false, 0, 0},
      // MiddleSet for Legal by machine.
      {ROW, JudgeFinBF11MiddleSet, {kFinBF}, 109, kLegal, kPort, false, 0, 0},
      {ROW, JudgeFinBF11MiddleSet, {kFinBF}, 151, kLegal, kPort, false, 0, 1},
      {ROW, JudgeFinBF11MiddleSet, {kFinBF}, 190, kLegal, kPort, false, 0, 1},
      {ROW, JudgeFinBF11MiddleSet, {kFinBF}, 151, kLegal, kLand, false, 0, 0},
      {ROW, JudgeFinBF11MiddleSet, {kFinBF}, 109, kA4, kPort, false, 0, 1},
      // Staple sizes: its list, or B5 lying for landscape feed in the main source.
      {ROW, JudgeFinBF11StapleSize, {}, 109, kB5, kLand, false, 0, 1},
      {ROW, JudgeFinBF11StapleSize, {}, 109, kB5, kPort, false, 0, 0},
      {ROW, JudgeFinBF11StapleSize, {}, 109, kA4, kNone, false, 0, 1},
      // Staple positions from the members.
      {ROW, JudgeFinBF11StapleType, {kFinBF}, 109, kA4, kPort, false, 33, 1},
      {ROW, JudgeFinBF11StapleType, {kFinBF}, 109, kA5, kPort, false, 33, 0},
      {ROW, JudgeFinBF11StapleType, {kFinBF}, 109, kA3, kPort, false, 65, 1},
      {ROW, JudgeFinBF11StapleType, {kFinBF}, 109, kA3, kPort, true, 65, 0},
      {ROW, JudgeFinBF11StapleType, {kFinBF}, 109, kB5, kLand, false, 66, 1},
      {ROW, JudgeFinBF11StapleType, {kFinBF}, 109, kA4, kPort, false, 68, 1},
      {ROW, JudgeFinBF11StapleType, {kFinBF}, 109, kLegal, kPort, false, 68, 0},
      {ROW, JudgeFinBF11StapleType, {kFinBF}, 109, kA4, kPort, false, 49, 0},
      {ROW, JudgeFinBF11StapleType, {kFinBF}, 174, kA4, kPort, false, 49, 1},
      {ROW, JudgeFinBF11StapleType, {kFinBF}, 174, kA4, kPort, true, 49, 0},
      {ROW, JudgeFinBF11StapleType, {kFinBF}, 190, kA3, kPort, true, 50, 1},
      {ROW, JudgeFinBF11StapleType, {kFinBF}, 174, kA3, kPort, false, 33, 1},
      {ROW, JudgeFinBF11StapleType, {}, 109, kA4, kPort, false, 33, 0},
  });
}

// ---- Fin100 ----------------------------------------------------------------------------
TEST_F(FinisherJudgeTest, Fin100) {
  // Staple 68 needs kFinBF in addition to kFin100, so each accepted 68 row sets both. Punch 66 is
  // tested from all sides: machine 165, A4 and a portrait sheet give 1, and changing the machine,
  // the sheet or the paper alone gives 0. Unlike in Fin50, the accepted row feeds portrait.
  runTable({
      {ROW, JudgeFin100PortSet, {kFin100}, 138, kA5, kPort, false, 0, 0},
      {ROW, JudgeFin100PortSet, {kFin100}, 109, kA5, kPort, false, 0, 1},
      {ROW, JudgeFin100PunchSize, {}, 186, k517, kNone, false, 0, 0},
      {ROW, JudgeFin100PunchSize, {}, 109, k517, kNone, false, 0, 1},
      {ROW, JudgeFin100StapleType, {kFin100}, 109, kA4, kPort, false, 68, 0},  // needs FinBF
      {ROW, JudgeFin100StapleType, {kFin100, kFinBF}, 109, kA4, kPort, false, 68, 1},
      {ROW, JudgeFin100StapleType, {kFin100, kFinBF}, 109, kLegal, kPort, false, 68, 0},
      {ROW, JudgeFin100StapleType, {kFin100, kFinBF}, 144, kLegal, kPort, false, 68, 1},
      {ROW, JudgeFin100StapleType, {kFin100}, 109, kA4, kBoth, true, 34, 1},
      // Plain Fin100 punches 17-19 on 144 and 66 on 165.
      {ROW, JudgeFin100PunchType, {kFin100}, 144, kA3, kPort, false, 17, 1},
      {ROW, JudgeFin100PunchType, {kFin100}, 109, kA3, kPort, false, 17, 0},
      {ROW, JudgeFin100PunchType, {kFin100}, 165, kA4, kPort, false, 66, 1},
      {ROW, JudgeFin100PunchType, {kFin100}, 109, kA4, kPort, false, 66, 0},
      {ROW, JudgeFin100PunchType, {kFin100}, 165, kA4, kPort, true, 66, 0},
      {ROW, JudgeFin100PunchType, {kFin100}, 165, kA3, kPort, false, 66, 0},
      {ROW, JudgeFin100PunchType, {kFin3NA}, 144, kHLT, kLand, true, 17, 0},  // Yna
      {ROW, JudgeFin100PunchType, {kFin3NA}, 109, kHLT, kLand, true, 17, 1},
      {ROW, JudgeFin100PunchType, {kFin3NA}, 165, kA5, kLand, false, 18, 0},
      {ROW, JudgeFin100PunchType, {kFin3EU}, 144, kB5, kLand, true, 33, 0},   // Yeu
      {ROW, JudgeFin100PunchType, {kFin3EU}, 144, kA3, kPort, false, 33, 1},  // Z and N
      {ROW, JudgeFin100PunchType, {kFin3EU}, 144, kB4, kPort, false, 33, 0},
      {ROW, JudgeFin100PunchType, {kFin3NE}, 144, kHLT, kPort, false, 49, 0},  // V
      {ROW, JudgeFin100PunchType, {kFin3NE}, 144, kHLT, kLand, true, 49, 1},
      {ROW, JudgeFin100PunchType, {kFin3NE}, 109, kHLT, kPort, false, 49, 1},
      {ROW, JudgeFin100PunchType, {kFin100}, 165, k16K, kPort, false, 1, 0},
  });
}

// ---- FinMF -----------------------------------------------------------------------------
TEST_F(FinisherJudgeTest, FinMF) {
  // Staple 68 works without kFinBF, unlike in Fin100. A3 wide on 162 shows that a size on the
  // staple list is not enough for each position: StapleSize gives 1 there, yet code 68 gives 0.
  // Punch 19 on A3 is accepted with kFin1NA and refused with plain kFinMF.
  runTable({
      {ROW, JudgeFinMFPortSet, {kFinMF}, 109, kA4, kPort, false, 0, 1},
      {ROW, JudgeFinMFLandSet, {kFinMF}, 138, kA5, kLand, false, 0, 0},
      {ROW, JudgeFinMFStapleSize, {}, 162, kA3W, kNone, false, 0, 1},
      {ROW, JudgeFinMFStapleSize, {}, 109, kA3W, kNone, false, 0, 0},
      {ROW, JudgeFinMFPunchSize, {}, 158, k16K, kNone, false, 0, 0},
      {ROW, JudgeFinMFStapleType, {kFinMF}, 109, kA4, kPort, false, 68, 1},
      {ROW, JudgeFinMFStapleType, {kFinMF}, 144, kLegal, kPort, false, 68, 0},
      {ROW, JudgeFinMFStapleType, {kFinMF}, 162, kLegal, kPort, false, 68, 1},
      {ROW, JudgeFinMFStapleType, {kFinMF}, 162, kA3W, kPort, false, 68, 0},
      {ROW, JudgeFinMFStapleType, {kFinMF}, 165, kExec, kPort, false, 68, 0},
      {ROW, JudgeFinMFPunchType, {kFin1NA}, 144, kHLT, kLand, true, 17, 0},  // X
      {ROW, JudgeFinMFPunchType, {kFin1NA}, 109, kHLT, kLand, true, 17, 1},
      {ROW, JudgeFinMFPunchType, {kFin1NA}, 165, kA5, kLand, false, 18, 0},
      {ROW, JudgeFinMFPunchType, {kFin1NA}, 109, kA5, kLand, false, 18, 1},
      {ROW, JudgeFinMFPunchType, {kFin1NA}, 109, kA3, kPort, true, 19, 1},
      {ROW, JudgeFinMFPunchType, {kFinMF}, 109, kA3, kPort, true, 19, 0},
      {ROW, JudgeFinMFPunchType, {kFinMF, kFin1NoPunch}, 109, kA4, kPort, false, 1, 0},
  });
}

// ---- FinMixed --------------------------------------------------------------------------
// Items a-d: on 109 FIN2NA, FIN2EU, FIN2NE, FIN2NoPunch; on 165 the FIN4
// items; on 162 Fin3000NA2, Fin3000EU2, FIN2NE, Fin3000NA3.
TEST_F(FinisherJudgeTest, FinMixed) {
  // Whether an option counts as this finisher depends on the machine: kFin4NA2 gives 0 on 109 and
  // 1 on 165 for the same paper and feed. Changing a machine number in a row may thus turn an
  // installed finisher into a missing one, and a 0 would then be right for the wrong reason.
  runTable({
      {ROW, JudgeFinMixedPortSet, {kFin2NA}, 109, kA4, kPort, false, 0, 1},
      {ROW, JudgeFinMixedPortSet, {kFin4NA2}, 109, kA4, kPort, false, 0, 0},
      {ROW, JudgeFinMixedPortSet, {kFin4NA2}, 165, kA4, kPort, false, 0, 1},
      {ROW, JudgeFinMixedStapleType, {kFin2NA}, 109, kA4, kPort, false, 68, 0},  // needs FinBF
      {ROW, JudgeFinMixedStapleType, {kFin2NA, kFinBF}, 109, kA4, kPort, false, 68, 1},
      {ROW, JudgeFinMixedStapleType, {kFin2NA}, 109, kA4, kLand, true, 33, 1},
      // a (FIN2NA on 109) allows 1-3; b (FIN2EU) 17-19; d (FIN2NoPunch) 33-35.
      {ROW, JudgeFinMixedPunchType, {kFin2NA}, 109, kA4, kPort, false, 1, 1},
      {ROW, JudgeFinMixedPunchType, {kFin2NA}, 109, kA3, kPort, false, 17, 0},
      {ROW, JudgeFinMixedPunchType, {kFin2EU}, 109, kA3, kPort, false, 17, 1},
      {ROW, JudgeFinMixedPunchType, {kFin2NoPunch}, 109, kA3, kPort, false, 33, 1},
      {ROW, JudgeFinMixedPunchType, {kFin2NoPunch}, 109, kA4, kPort, false, 33, 0},  // Q: N
      {ROW, JudgeFinMixedPunchType, {kFin2NE}, 109, kA3, kPort, false, 33, 0},  // c allows 1-3
      {ROW, JudgeFinMixedPunchType, {kFin4EU}, 165, kA5, kLand, true, 17, 0},   // b on 165, A5
      {ROW, JudgeFinMixedPunchType, {kFin4EU}, 165, kA4, kLand, true, 17, 1},
      {ROW, JudgeFinMixedPunchType, {kFin4NoPunch}, 144, kA3, kLand, true, 33, 0},  // not an item of 144
      {ROW, JudgeFinMixedPunchType, {kFin2NoPunch}, 144, kB5, kLand, true, 33, 0},
      {ROW, JudgeFinMixedPunchType, {kFin2NoPunch}, 144, kB4, kPort, false, 33, 0},  // Q
      {ROW, JudgeFinMixedPunchType, {kFin2NoPunch}, 144, kA3, kPort, false, 33, 1},
  });
}

// ---- Fin3Dom and Fin4Dom -----------------------------------------------------------------
TEST_F(FinisherJudgeTest, Fin3Dom) {
  // The staple rows share one scene, landscape-fed A4 on a landscape sheet, and differ in the code
  // alone: 34 and 65 are accepted, 66 and 49 refused. The family has no punch judges.
  runTable({
      {ROW, JudgeFin3DomPortSet, {kFin3Dom}, 109, k16K, kPort, false, 0, 1},
      {ROW, JudgeFin3DomLandSet, {kFin3Dom}, 109, kA3, kLand, false, 0, 0},
      {ROW, JudgeFin3DomStapleSize, {}, 109, kA5, kNone, false, 0, 0},
      {ROW, JudgeFin3DomStapleType, {kFin3Dom}, 109, kA4, kLand, true, 34, 1},
      {ROW, JudgeFin3DomStapleType, {kFin3Dom}, 109, kA4, kLand, true, 65, 1},
      {ROW, JudgeFin3DomStapleType, {kFin3Dom}, 109, kA4, kLand, true, 66, 0},
      {ROW, JudgeFin3DomStapleType, {kFin3Dom}, 109, kA4, kLand, true, 49, 0},
  });
}

// Staple 68 follows the paper (A4 and B5 yes, 16K no), and 33 is refused on the same A4 scene that
// accepts 68. With both feeds available, punch 51 isolates the variant: plain kFin4Dom refuses it
// and kFin4NE accepts it.
TEST_F(FinisherJudgeTest, Fin4Dom) {
  runTable({
      {ROW, JudgeFin4DomPortSet, {kFin4Dom}, 109, kHLT, kPort, false, 0, 1},
      {ROW, JudgeFin4DomStapleType, {kFin4Dom}, 109, kA4, kPort, false, 68, 1},
      {ROW, JudgeFin4DomStapleType, {kFin4Dom}, 109, kB5, kPort, false, 68, 1},
      {ROW, JudgeFin4DomStapleType, {kFin4Dom}, 109, k16K, kPort, false, 68, 0},
      {ROW, JudgeFin4DomStapleType, {kFin4Dom}, 109, kA4, kPort, false, 33, 0},
      {ROW, JudgeFin4DomPunchType, {kFin4EU}, 109, kA4, kPort, false, 17, 0},
      {ROW, JudgeFin4DomPunchType, {kFin4EU}, 109, kA3, kPort, false, 33, 1},
      {ROW, JudgeFin4DomPunchType, {kFin4Dom}, 109, kA4, kBoth, true, 51, 0},  // plain: 1-3
      {ROW, JudgeFin4DomPunchType, {kFin4NE}, 109, kA4, kBoth, true, 51, 1},
      {ROW, JudgeFin4DomPunchType, {kFin4Dom, kFin4NoPunch}, 109, kA4, kPort, false, 1, 0},
  });
}

// ---- Staple edge -------------------------------------------------------------------------
TEST_F(FinisherJudgeTest, StapleEdge) {
  // Staple and punch codes are separate here, unlike in Row, because the order in which they are
  // consulted is part of what is tested. Machine 109 and portrait feed are fixed for all cases, so
  // the finisher order, switches, codes, paper and sheet are what vary.
  struct Case {
    int line;
    std::vector<WORD> set;
    WORD paper;
    bool landscape;
    WORD staple, punch;
    // Kinds 1 and 2 have a yes/no judge each. Kind 0 is the answer without a finisher, but an
    // installed one can give it too, as FinBF11 does for code 49. Kind 3 appears, among others,
    // when a finisher takes the paper and its staple switch is clear.
    uint32_t kind;
  } cases[] = {
      // FinBF11 decides first.
      {ROW, {kFinBF}, kA4, false, 0, 0, 3},  // staple switch clear
      {ROW, {kFinBF, kFuncSelectStaple}, kA4, false, 65, 0, 1},
      {ROW, {kFinBF, kFuncSelectStaple}, kA4, true, 65, 0, 2},
      {ROW, {kFinBF, kFuncSelectStaple}, kA4, false, 34, 0, 3},
      {ROW, {kFinBF, kFuncSelectStaple}, kA4, true, 68, 0, 1},
      {ROW, {kFinBF, kFuncSelectStaple}, kA4, false, 49, 0, 0},
      {ROW, {kFinBF, kType15}, kB5, false, 0, 0, 0},  // B5 not in FinBF's list, FinBrask not asked
      // FinBrask.
      {ROW, {kType15}, kB5, false, 0, 0, 3},
      {ROW, {kType15, kFuncSelectStaple}, kB5, true, 66, 0, 1},
      {ROW, {kType15, kFuncSelectStaple}, kB5, false, 50, 0, 3},
      // Fin50: the punch code decides first when punching.
      {ROW, {kFin50, kFuncSelectPunch}, kA4, true, 0, 17, 2},
      {ROW, {kFin50, kFuncSelectPunch}, kA4, false, 0, 66, 2},
      {ROW, {kFin50, kFuncSelectPunch, kFin2NoPunch}, kA4, false, 0, 66, 3},
      {ROW, {kFin50, kFuncSelectPunch, kFuncSelectStaple}, kA4, false, 34, 4, 2},  // 4 goes on
      {ROW, {kFin50, kFuncSelectStaple}, kA4, true, 49, 0, 3},
      {ROW, {kFin50, kFuncSelectStaple}, kA4, false, 68, 0, 0},
      {ROW, {kFin50}, kHLT, false, 0, 0, 3},  // HLT with the wide flag
      // FinQuellon last.
      {ROW, {kFin1Dom, kFuncSelectStaple}, kA4, false, 68, 0, 1},
      {ROW, {kFin1Dom, kFuncSelectPunch}, kA4, false, 0, 66, 3},  // 66 goes on
      {ROW, {kFin4NoPunch, kFuncSelectPunch}, kA4, false, 0, 1, 3},
      {ROW, {kFuncSelectStaple}, kA4, false, 33, 0, 0},  // no finisher
  };
  for (const Case& k : cases) {
    // The staple code is passed as the common code, so after this call kPunchType holds it as
    // well, which is not yet the state the case describes.
    DrvContext* c = scene(k.set, 109, k.paper, kPort, k.landscape, k.staple);
    ASSERT_NE(c, nullptr);
    // Replaces the punch code before the first judge runs. In the case with staple 34 and punch 4,
    // both items hold 34 until this write; without it the rule that punch 4 leaves the decision to
    // the staple code would go untested.
    ItemSetRaw(c, kPunchType, k.punch);
    EXPECT_EQ(JudgeStapleEdgeKind(c), k.kind) << "row at line " << k.line;
    // The yes/no judges are compared on each case, not just on their own kind, so kinds 0 and 3
    // also prove that both answer 0.
    EXPECT_EQ(JudgeIsStapleEdgeKind1(c), k.kind == 1 ? 1u : 0u) << "row at line " << k.line;
    EXPECT_EQ(JudgeIsStapleEdgeKind2(c), k.kind == 2 ? 1u : 0u) << "row at line " << k.line;
  }
}

// ---- Not installed -----------------------------------------------------------------------
// Every member of a family, and which of them answer from a size list.
enum Member { kSet, kStapleSizes, kPunchSizes, kNaEu };
// Describes one judge for the test without a finisher: the member says which rule its answer
// follows, and the family picks the character in the expectation strings.
struct MemberJudge {
  const char* name;
  Judge judge;
  Member member;
  // It is -1 for kSet entries, which have no size list. The test must therefore branch on kSet
  // before it uses this value as an index.
  int family;  // index into the size-list expectations below
};
// Builds the name and the function from the same tokens, so they cannot drift apart: M_SET(Fin50,
// PortSet) gives "Fin50PortSet" and JudgeFin50PortSet.
#define M_SET(F, m) {#F #m, Judge##F##m, kSet, -1}
#define M_SIZES(F, i) {#F "StapleSize", Judge##F##StapleSize, kStapleSizes, i}
// Expands to three entries, the third being PunchType, which has no size list and is therefore a
// kSet member. Use it for families with punch judges alone, or the pasted function names will not
// exist.
#define M_PUNCH(F, i)                                                 \
  {#F "PunchSize", Judge##F##PunchSize, kPunchSizes, i},              \
      {#F "NaEuPunchSize", Judge##F##NaEuPunchSize, kNaEu, i}, M_SET(F, PunchType)
// The four members that all families here share. The index must match the family's place in the
// expectation strings; a wrong one compiles and compares against another family's answer.
#define M_TEMPLATE(F, i) M_SET(F, PortSet), M_SET(F, LandSet), M_SET(F, StapleType), M_SIZES(F, i)
// Families without punch judges appear with M_TEMPLATE alone, and FinBF11 adds its two extra set
// members by hand.
const MemberJudge kMembers[] = {
    M_TEMPLATE(Fin2250, 0),    M_PUNCH(Fin2250, 0),     M_TEMPLATE(FinQuellon, 1), M_PUNCH(FinQuellon, 1),
    M_TEMPLATE(Type14, 2),     M_TEMPLATE(Fin50, 3),    M_PUNCH(Fin50, 3),         M_TEMPLATE(FinBrask, 4),
    M_TEMPLATE(FinDom, 5),     M_PUNCH(FinDom, 5),      M_TEMPLATE(FinBF11, 6),    M_SET(FinBF11, A4LTSet),
    M_SET(FinBF11, MiddleSet), M_TEMPLATE(Fin100, 7),   M_PUNCH(Fin100, 7),        M_TEMPLATE(FinMF, 8),
    M_PUNCH(FinMF, 8),         M_TEMPLATE(FinMixed, 9), M_PUNCH(FinMixed, 9),      M_TEMPLATE(Fin3Dom, 10),
    M_TEMPLATE(Fin4Dom, 11),   M_PUNCH(Fin4Dom, 11),
};
// Twelve families with four common members make 48, eight of them with three punch members add 24,
// and the two extra FinBF11 members bring it to 74. A family left out by mistake stops the build
// instead of silently shrinking the test.
static_assert(sizeof(kMembers) / sizeof(kMembers[0]) == 74);

// Size-list answers on machine 109 with no finisher installed, one
// character per family in the order Fin2250, FinQuellon, Type14, Fin50,
// FinBrask, FinDom, FinBF11, Fin100, FinMF, FinMixed, Fin3Dom, Fin4Dom
// ('-' for a family without punch members).
struct SizeExpectation {
  // One paper with three strings of twelve characters, indexed by the family number in kMembers. A
  // '-' is not read by a correct entry; if a wrong index did reach it, '-' minus '0' would be -3,
  // which as an unsigned value matches no valid answer.
  WORD paper;
  const char* staple;
  const char* punch;
  const char* naEu;
};
// Example: the staple string for A3 wide has a 1 at places 1, 3 and 4, so FinQuellon, Fin50 and
// FinBrask staple it on 109. Place 6 of the staple strings, FinBF11, is not read, because the test
// handles that judge separately.
const SizeExpectation kSizes[] = {
    {kA4, "111111111111", "11-1-1-111-1", "00-0-0-000-0"},
    {kA5, "000000000000", "11-1-0-111-1", "00-0-1-000-0"},
    {kHLT, "000000000000", "01-0-0-000-1", "00-0-1-000-0"},
    {kFree1, "000000000000", "00-1-0-100-0", "11-1-1-111-1"},
    {kA3W, "010110000000", "01-1-0-000-0", "11-1-1-111-1"},
};

// Runs five papers, three feeds, two sheet directions and six codes, 180 scenes in all, through
// the 74 members. The size answers must stay the same whatever the feed, sheet or code, and the
// other members must stay at 0.
TEST_F(FinisherJudgeTest, NotInstalledAnswersOnlyFromSizeLists) {
  for (const SizeExpectation& e : kSizes) {
    // kNone is left out because it would make zeros easy: with the paper really lying in a tray, a
    // 0 has to come from the missing finisher.
    for (Feed feed : {kPort, kLand, kBoth}) {
      for (bool landscape : {false, true}) {
        // The first four values open the punch groups 1-3, 17-19, 33-35 and 49-51; 65 and 68 are
        // staple positions accepted by several families.
        for (WORD code : {1, 17, 33, 49, 65, 68}) {
          // Both punch units and both function switches are on, so that the finisher itself is the
          // one thing missing. With the switches clear, a judge that forgot to ask for the
          // finisher could still answer 0 and pass.
          DrvContext* c = scene({kPunch, kPunch2, kFuncSelectStaple, kFuncSelectPunch}, 109, e.paper, feed,
                                landscape, code);
          ASSERT_NE(c, nullptr);
          for (const MemberJudge& m : kMembers) {
            const std::string at = std::string(m.name) + " paper " + std::to_string(e.paper);
            // For a kSet member this falls through to the regional string, which does no harm
            // because the branch below does not use the column.
            const char* column = m.member == kStapleSizes ? e.staple : m.member == kPunchSizes ? e.punch : e.naEu;
            if (m.member == kSet) {
              EXPECT_EQ(m.judge(c), 0u) << at;
            } else if (m.judge == JudgeFinBF11StapleSize) {
              // From its list, or B5 lying for landscape feed: not B5 here.
              EXPECT_EQ(m.judge(c), e.paper == kA4 ? 1u : 0u) << at;
            } else {
              // Turns the character '0' or '1' into the number the judge must return.
              EXPECT_EQ(m.judge(c), static_cast<uint32_t>(column[m.family] - '0')) << at;
            }
          }
          // Holds although staple and punch are both switched on with a code set: without a
          // finisher there is no edge to report.
          EXPECT_EQ(JudgeStapleEdgeKind(c), 0u);
          // Gives 1 even with nothing installed: the function reports that no no-punch option
          // stands in the way, not that punching is possible.
          EXPECT_EQ(JudgeFin50PunchAvailable(c, 0, 0), 1);
        }
      }
    }
  }
}

// Shows that the answer hangs on kFin2NoPunch and not on kFin50: the option alone gives 0, and
// kFin50 alone gives 1, the same as with no finisher at all.
TEST_F(FinisherJudgeTest, PunchAvailableOnlyWithoutFin50NoPunch) {
  DrvContext* c = scene({kFin2NoPunch}, 109, kA4, kPort, false, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(JudgeFin50PunchAvailable(c, 0, 0), 0);
  // A new scene rather than clearing the option on the old context, so nothing the first judge
  // call fixed there can carry over.
  c = scene({kFin50}, 109, kA4, kPort, false, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(JudgeFin50PunchAvailable(c, 0, 0), 1);
}

}  // namespace

// This file shares its compile unit with others of the folder.
#undef ROW
#undef M_SET
#undef M_SIZES
#undef M_PUNCH
#undef M_TEMPLATE
