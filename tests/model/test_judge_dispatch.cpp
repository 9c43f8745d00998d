// The judge dispatcher: which judge answers each judge item, the ids that
// answer 0, and the judges that are not finisher judges (sheet orientation,
// same size, same paper, paper classes, custom media, locked defaults).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "model/judge_dispatch.h"
#include "model/judge_finisher.h"
#include "model/judge_sheet.h"
#include "model_context.h"
#include "settings/devmode_buffer.h"
#include "settings/item.h"

namespace {

using zelt::test::ModelContextTest;

// ---- The table, transcribed a second time -----------------------------------------------

struct Expected {
  WORD id;
  uint32_t (*judge)(DrvContext*);
  uint32_t (*judgeWith)(DrvContext*, int32_t, WORD);
  int32_t arg;
  WORD index;
};
constexpr Expected J(WORD id, uint32_t (*f)(DrvContext*)) { return {id, f, nullptr, 0, 0}; }
constexpr Expected A(WORD id, uint32_t (*f)(DrvContext*, int32_t, WORD), int32_t arg, WORD index = 0) {
  return {id, nullptr, f, arg, index};
}
constexpr Expected None(WORD id) { return {id, nullptr, nullptr, 0, 0}; }

std::vector<Expected> expectedTable() {
  std::vector<Expected> t = {
      J(743, JudgeFin2250PortSet), J(744, JudgeFin2250LandSet), J(745, JudgeFin2250StapleSize),
      J(746, JudgeFin2250PunchType), J(747, JudgeFin2250StapleType), J(748, JudgeFin2250PunchSize),
      J(749, JudgeFin2250NaEuPunchSize),
      J(750, JudgeFinQuellonPortSet), J(751, JudgeFinQuellonLandSet), J(752, JudgeFinQuellonStapleSize),
      J(753, JudgeFinQuellonPunchType), J(754, JudgeFinQuellonStapleType), J(755, JudgeFinQuellonPunchSize),
      J(756, JudgeFinQuellonNaEuPunchSize),
      J(759, JudgeType14PortSet), J(760, JudgeType14LandSet), J(761, JudgeType14StapleSize),
      J(762, JudgeType14StapleType),
      A(763, JudgeItemFreeSizePunch, 0),
      J(779, JudgeFin50PortSet), J(780, JudgeFin50LandSet), J(781, JudgeFin50StapleSize),
      J(782, JudgeFin50PunchType), J(783, JudgeFin50StapleType), J(784, JudgeFin50PunchSize),
      J(785, JudgeFin50NaEuPunchSize),
      J(791, JudgeFinBraskPortSet), J(792, JudgeFinBraskLandSet), J(793, JudgeFinBraskStapleSize),
      J(794, JudgeFinBraskStapleType),
      J(795, JudgeFinDomPortSet), J(796, JudgeFinDomLandSet), J(797, JudgeFinDomStapleSize),
      J(798, JudgeFinDomPunchType), J(799, JudgeFinDomStapleType), J(800, JudgeFinDomPunchSize),
      J(801, JudgeFinDomNaEuPunchSize),
      J(807, JudgeFinBF11PortSet), J(808, JudgeFinBF11LandSet), J(809, JudgeFinBF11A4LTSet),
      J(810, JudgeFinBF11MiddleSet), J(811, JudgeFinBF11StapleSize), J(812, JudgeFinBF11StapleType),
      J(815, JudgeFin100PortSet), J(816, JudgeFin100LandSet), J(817, JudgeFin100StapleSize),
      J(818, JudgeFin100PunchType), J(819, JudgeFin100StapleType), J(820, JudgeFin100PunchSize),
      J(821, JudgeFin100NaEuPunchSize),
      J(823, JudgeFinMFPortSet), J(824, JudgeFinMFLandSet), J(825, JudgeFinMFStapleSize),
      J(826, JudgeFinMFPunchType), J(827, JudgeFinMFStapleType), J(828, JudgeFinMFPunchSize),
      J(829, JudgeFinMFNaEuPunchSize),
      J(831, JudgeFinMixedPortSet), J(832, JudgeFinMixedLandSet), J(833, JudgeFinMixedStapleSize),
      J(834, JudgeFinMixedPunchType), J(835, JudgeFinMixedStapleType), J(836, JudgeFinMixedPunchSize),
      J(837, JudgeFinMixedNaEuPunchSize),
      A(839, JudgeItemSheetLandscape, 0),
      A(840, JudgeItemSameSize, 7), A(841, JudgeItemSameSize, 1), A(842, JudgeItemSameSize, 3),
      A(843, JudgeItemSameSize, 2), A(844, JudgeItemSameSize, 256), A(845, JudgeItemSameSize, 11),
      A(846, JudgeItemSameSize, 4),
      J(847, JudgeIsStapleEdgeKind1), J(848, JudgeIsStapleEdgeKind2),
      A(849, JudgeItemSameSize, 256), A(850, JudgeItemSameSize, 261), A(852, JudgeItemSameSize, 262),
      A(853, JudgeItemSameSize, 263),
      J(855, JudgeResolutionOverCheck),
      A(856, JudgeItemSamePaper, 125), A(857, JudgeItemSamePaper, 123), A(858, JudgeItemSamePaper, 127),
      A(859, JudgeItemSamePaper, 1023), A(860, JudgeItemSamePaper, 408),
      A(861, JudgeItemAutoFitPaper, 0),
      A(862, JudgeItemPaperClassIs, 1), A(863, JudgeItemPaperClassIs, 2), A(864, JudgeItemPaperClassIs, 3),
      A(865, JudgeItemClassPaperFeed, 1), A(866, JudgeItemClassPaperFeed, 0),
      A(890, JudgeItemLockedDefaultOn, 79), A(891, JudgeItemLockedDefaultOn, 68),
      J(892, JudgeFin3DomPortSet), J(893, JudgeFin3DomLandSet), J(894, JudgeFin3DomStapleSize),
      J(895, JudgeFin3DomStapleType),
      J(896, JudgeFin4DomPortSet), J(897, JudgeFin4DomLandSet), J(898, JudgeFin4DomStapleSize),
      J(899, JudgeFin4DomPunchType), J(900, JudgeFin4DomStapleType), J(901, JudgeFin4DomPunchSize),
      J(902, JudgeFin4DomNaEuPunchSize),
      A(903, JudgeItemSelectedCustomMedia, 0), A(905, JudgeItemSelectedCustomMedia, 5),
      None(906), None(907),
      A(932, JudgeItemSelectedCustomMedia, 6),
  };
  // Custom medium n: its base item is 1537 + n (index n - 1).
  for (WORD n = 1; n <= 16; ++n) t.push_back(A(static_cast<WORD>(870 + n), JudgeItemCustomMediaBase, 0, n - 1));
  for (WORD n = 1; n <= 8; ++n) {
    t.push_back(A(static_cast<WORD>(907 + n), JudgeItemCustomMediaBase, 2, n - 1));
    t.push_back(A(static_cast<WORD>(915 + n), JudgeItemCustomMediaBase, 3, n - 1));
    t.push_back(A(static_cast<WORD>(923 + n), JudgeItemCustomMediaBase, 1, n - 1));
  }
  return t;
}

TEST(JudgeTable, EveryListedIdReachesItsJudge) {
  const std::vector<Expected> table = expectedTable();
  ASSERT_EQ(table.size(), 148u);
  std::set<WORD> listed;
  for (const Expected& e : table) {
    ASSERT_TRUE(listed.insert(e.id).second) << "twice: " << e.id;
    const JudgeItemRow* row = JudgeFindItemRow(e.id);
    ASSERT_NE(row, nullptr) << e.id;
    EXPECT_TRUE(row->judge == e.judge) << e.id;
    EXPECT_TRUE(row->judgeWith == e.judgeWith) << e.id;
    if (e.judgeWith) {
      EXPECT_EQ(row->arg, e.arg) << e.id;
      EXPECT_EQ(e.id - row->first, e.index) << e.id;
    }
  }
  for (unsigned id = 0; id <= 0xFFFF; ++id)
    if (!listed.count(static_cast<WORD>(id))) {
      EXPECT_EQ(JudgeFindItemRow(static_cast<WORD>(id)), nullptr) << id;
    }
  int count = 0;
  const JudgeItemRow* rows = JudgeItemTable(&count);
  ASSERT_GT(count, 0);
  EXPECT_EQ(rows[0].first, 743);
  EXPECT_EQ(rows[count - 1].last, 932);
}

// ---- Judges on a context -----------------------------------------------------------------

enum : WORD {
  kOrientation = 7,
  kDefaultSource = 13,
  kMachineId = 35,
  kOutPaperSize = 46,
  kMediaType = 54,
  kNupSwitch = 56,
  kDuplexSwitch = 58,
  kFuncSelectTonerSave = 68,
  kFuncSelectCopyProtect = 79,
  kNupType = 92,
  kDuplexType = 94,
  kMPInputTray = 123,
  kCoverInputTray = 125,
  kBackCoverInputTray = 127,
  kCoverMediaType = 404,
  kReverseCoverInputTray = 408,
  kChapterTray = 1023,
  kCustomMedia1Quot = 1538,
  kDefaultLockBit = 10418,
};

// Tray papers, orientation bits and lock bits of the sources on machine
// 109 (the template's): tray 1-4, 6, 7, the large-capacity tray (also mass
// tray 5 there), the bypass and the multi-sheet feeder.
constexpr WORD kTrayPapers[] = {10175, 10176, 10177, 10178, 10179, 10180, 10181, 10200, 10202, 10203, 10204};
constexpr WORD kTrayOrients[] = {10143, 10144, 10145, 10146, 10147, 10148, 10149, 10168, 10170, 10171, 10172};
constexpr WORD kTrayLocks[] = {10239, 10240, 10241, 10242, 10243, 10244, 10245, 10264, 10266, 10267};
constexpr WORD kSourceOptions[] = {10018, 10021, 10022};

class JudgeDispatchTest : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOn("*FileVersion: 9.00\n");
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(MdlNumber(ctx->model, kMdlMachineCode), 109u);
    // Every source empty and out of automatic selection; a portrait A4 job
    // from tray 1 without N-up or duplex.
    for (WORD id : kTrayPapers) set(id, 0);
    for (WORD id : kTrayOrients) set(id, 0);
    for (WORD id : kTrayLocks) set(id, 1);
    for (WORD id : kSourceOptions) set(id, 0);
    set(kOutPaperSize, 9);
    set(kDefaultSource, 1);
    set(kOrientation, 1);
    set(kNupSwitch, 0);
    set(kDuplexSwitch, 0);
    set(kMediaType, 258);
    set(kCoverMediaType, 258);
  }
  void set(WORD id, uint64_t raw) { ItemSetRaw(ctx, id, raw); }
  // The ids of [first, last] that answer 1.
  std::set<WORD> holding(WORD first, WORD last) {
    std::set<WORD> ids;
    for (unsigned id = first; id <= last; ++id)
      if (JudgeDispatch(ctx, static_cast<WORD>(id)) == 1) ids.insert(static_cast<WORD>(id));
    return ids;
  }
  // The same over the custom-media items (871-886, 903-932 without the
  // finisher items between them).
  std::set<WORD> mediaHolding() {
    std::set<WORD> ids = holding(871, 886);
    for (WORD id : holding(903, 932)) ids.insert(id);
    return ids;
  }

  DrvContext* ctx = nullptr;
};

TEST_F(JudgeDispatchTest, SheetOrientation) {
  const struct {
    int orientation, nup, nupType, duplex, duplexType;
    int expected;
  } cases[] = {
      {1, 0, 0, 0, 0, 0},       // portrait document, portrait sheet
      {2, 0, 0, 0, 0, 1},
      {1, 1, 2, 0, 0, 1},       // 2-up turns the page
      {2, 1, 2, 0, 0, 0},
      {1, 1, 32, 0, 0, 0},      // 32 does not turn it
      {1, 1, 1, 0, 0, 1},
      {1, 1, 18, 0, 0, 1},
      {1, 1, 19, 0, 0, 0},
      {1, 1, 129, 0, 0, 1},
      {1, 1, 130, 0, 0, 1},
      {1, 1, 131, 0, 0, 0},
      {1, 1, 160, 0, 0, 0},
      {1, 1, 161, 0, 0, 1},
      {1, 1, 164, 0, 0, 1},
      {1, 1, 165, 0, 0, 0},
      {1, 0, 2, 0, 0, 0},       // N-up switch clear
      {2, 0, 0, 1, 17, 0},      // landscape with duplex type 17
      {1, 0, 0, 1, 17, 1},
      {2, 0, 0, 1, 16, 1},
      {1, 0, 0, 1, 255, 1},
      {2, 0, 0, 0, 17, 1},      // duplex switch clear
      {2, 1, 32, 1, 17, 0},     // N-up not turning: the duplex rule decides
      {2, 1, 2, 1, 3, 0},       // N-up turning decides first
  };
  for (const auto& c : cases) {
    set(kOrientation, static_cast<uint64_t>(c.orientation));
    set(kNupSwitch, static_cast<uint64_t>(c.nup));
    set(kNupType, static_cast<uint64_t>(c.nupType));
    set(kDuplexSwitch, static_cast<uint64_t>(c.duplex));
    set(kDuplexType, static_cast<uint64_t>(c.duplexType));
    const auto what = ::testing::Message() << "orientation " << c.orientation << " nup " << c.nup << "/" << c.nupType
                                           << " duplex " << c.duplex << "/" << c.duplexType;
    EXPECT_EQ(JudgeIsSheetLandscape(ctx), c.expected) << what;
    EXPECT_EQ(JudgeDispatch(ctx, 839), static_cast<uint32_t>(c.expected)) << what;
  }
}

TEST_F(JudgeDispatchTest, SameSizeAsksItsSource) {
  const struct {
    WORD paperItem;
    std::set<WORD> expected;
  } cases[] = {
      {10175, {841}},                // tray 1: source 1
      {10176, {842}},                // tray 2: source 3
      {10177, {843}},                // tray 3: source 2
      {10178, {844, 849}},           // tray 4: source 256, twice
      {10200, {845, 850}},           // large-capacity tray: 11, and mass tray 5 (261) on this machine
      {10180, {852}},                // tray 6: 262
      {10181, {853}},                // tray 7: 263
      {10202, {846}},                // the bypass: manual feed 4
      {10179, {}},                   // the tray-5 item of machines 144 and 150
  };
  for (const auto& c : cases) {
    set(c.paperItem, 9);
    EXPECT_EQ(holding(840, 854), c.expected) << c.paperItem;
    set(c.paperItem, 0);
  }
  // Another paper in the tray answers 0; automatic selection asks the
  // unlocked trays.
  set(10175, 8);
  EXPECT_EQ(holding(840, 854), std::set<WORD>{});
  set(10175, 9);
  set(10239, 0);
  EXPECT_EQ(holding(840, 854), (std::set<WORD>{840, 841}));
}

TEST_F(JudgeDispatchTest, SamePaperAsTheSpecialSource) {
  // The special source is tray 1 holding A4 for landscape feed; the job's
  // main source is tray 2 (code 3).
  set(10175, 9);
  set(10143, 1);
  set(kDefaultSource, 3);
  set(10176, 9);
  const struct {
    WORD sourceItem;
    WORD judgeId;
  } items[] = {{kCoverInputTray, 856}, {kMPInputTray, 857}, {kBackCoverInputTray, 858}, {kChapterTray, 859},
               {kReverseCoverInputTray, 860}};
  for (const auto& s : items) {
    for (const auto& i : items) set(i.sourceItem, 0);
    set(s.sourceItem, 1);
    set(10144, 1);  // tray 2 with the same orientation
    EXPECT_EQ(holding(856, 860), std::set<WORD>{s.judgeId}) << s.sourceItem;
    EXPECT_EQ(JudgeSamePaperAsSource(ctx, s.sourceItem), 1) << s.sourceItem;
    set(10144, 0);  // the other orientation
    EXPECT_EQ(holding(856, 860), std::set<WORD>{}) << s.sourceItem;
    set(10144, 1);
    set(10176, 8);  // another paper
    EXPECT_EQ(JudgeSamePaperAsSource(ctx, s.sourceItem), 0) << s.sourceItem;
    set(10176, 9);
    // Automatic selection is no special source the tray layer describes.
    set(s.sourceItem, 7);
    EXPECT_EQ(JudgeSamePaperAsSource(ctx, s.sourceItem), 0) << s.sourceItem;
  }
}

TEST_F(JudgeDispatchTest, PaperClassByMachineId) {
  const struct {
    int machineId;
    int paper;
    std::set<WORD> expected;
  } cases[] = {
      {162, 512, {862}},  // A3 wide is class 1 on 162 (its class-3 row is shadowed)
      {162, 9, {863}},
      {162, 11, {864}},
      {144, 512, {}},
      {144, 449, {}},
      {144, 8, {862}},
      {158, 1, {863}},
      {186, 448, {864}},
      {100, 9, {}},  // no class table
  };
  for (const auto& c : cases) {
    set(kMachineId, static_cast<uint64_t>(c.machineId));
    set(kOutPaperSize, static_cast<uint64_t>(c.paper));
    EXPECT_EQ(holding(862, 864), c.expected) << c.machineId << " " << c.paper;
  }
}

TEST_F(JudgeDispatchTest, ClassPaperFeed) {
  set(kMachineId, 144);
  set(10175, 8);  // tray 1: A3 (class 1) for portrait feed
  const struct {
    const char* what;
    int paper, orientation, source;
    uint32_t landscape865, portrait866;
  } cases[] = {
      {"class 1, portrait sheet: the tray holds it", 8, 1, 1, 0, 1},
      {"class 1, landscape sheet", 8, 2, 1, 1, 0},
      {"class 2, portrait: no tray holds A4 / a class-1 tray", 9, 1, 1, 1, 0},
      {"class 3: a class-1 tray", 11, 1, 1, 1, 1},
      {"the manual feed is in use", 8, 1, 4, 0, 0},
      {"no class", 256 + 1000, 1, 1, 0, 0},
  };
  for (const auto& c : cases) {
    set(kOutPaperSize, static_cast<uint64_t>(c.paper));
    set(kOrientation, static_cast<uint64_t>(c.orientation));
    set(kDefaultSource, static_cast<uint64_t>(c.source));
    EXPECT_EQ(JudgeDispatch(ctx, 865), c.landscape865) << c.what;
    EXPECT_EQ(JudgeDispatch(ctx, 866), c.portrait866) << c.what;
  }
  set(kMachineId, 100);  // no class table, no tray list
  set(kOutPaperSize, 8);
  set(kDefaultSource, 1);
  EXPECT_EQ(JudgeDispatch(ctx, 866), 0u);
}

TEST_F(JudgeDispatchTest, CustomMediaBaseTypes) {
  // Custom medium 3: items 873 (kind 0), 910 (staple, kind 2), 918 (punch,
  // kind 3), 926 (not tray, kind 1).
  const struct {
    int base;
    std::set<WORD> expected;
  } cases[] = {
      {271, {873}},                 // thin paper
      {2, {873, 910, 918, 926}},    // transparency: in every list
      {257, {910}},                 // thick 1
      {297, {873, 910, 918}},       // thick 3
      {276, {873, 910, 918, 926}},  // envelope
      {258, {}},
  };
  for (const auto& c : cases) {
    set(static_cast<WORD>(kCustomMedia1Quot + 2), static_cast<uint64_t>(c.base));
    EXPECT_EQ(mediaHolding(), c.expected) << c.base;
  }
  set(static_cast<WORD>(kCustomMedia1Quot + 2), 0);
  // Medium 16 has only its kind-0 item.
  set(static_cast<WORD>(kCustomMedia1Quot + 15), 2);
  EXPECT_EQ(mediaHolding(), std::set<WORD>{886});
  set(static_cast<WORD>(kCustomMedia1Quot + 15), 0);

  // The selected medium: rdmMediaType for 903 and 932, rdmCoverMediaType for 905.
  set(static_cast<WORD>(kCustomMedia1Quot + 2), 271);
  set(static_cast<WORD>(kCustomMedia1Quot + 4), 2);
  set(kMediaType, 1027);  // medium 3, thin
  set(kCoverMediaType, 1029);  // medium 5, transparency
  EXPECT_EQ(holding(903, 907), (std::set<WORD>{903, 905}));
  EXPECT_EQ(JudgeDispatch(ctx, 932), 0u);
  set(kMediaType, 1029);
  EXPECT_EQ(JudgeDispatch(ctx, 932), 1u);
  set(kMediaType, 1041);  // beyond medium 16
  set(kCoverMediaType, 1024);
  EXPECT_EQ(holding(903, 907), std::set<WORD>{});
}

TEST_F(JudgeDispatchTest, LockedDefaults) {
  const struct {
    int lockBit, lockedCopyProtect, lockedTonerSave;
    std::set<WORD> expected;
  } cases[] = {
      {0, 1, 1, {}},
      {1, 0, 0, {}},
      {1, 1, 0, {890}},
      {1, 0, 1, {891}},
      {1, 1, 1, {890, 891}},
  };
  for (const auto& c : cases) {
    // The locked defaults live in their own buffer: the working values are
    // the opposite, to show they are not read.
    set(kFuncSelectCopyProtect, static_cast<uint64_t>(c.lockedCopyProtect));
    set(kFuncSelectTonerSave, static_cast<uint64_t>(c.lockedTonerSave));
    std::memcpy(ctx->work->lockDefault, ctx->devmode, sizeof(DevmodeBuffer));
    set(kFuncSelectCopyProtect, static_cast<uint64_t>(!c.lockedCopyProtect));
    set(kFuncSelectTonerSave, static_cast<uint64_t>(!c.lockedTonerSave));
    set(kDefaultLockBit, static_cast<uint64_t>(c.lockBit));
    EXPECT_EQ(holding(890, 891), c.expected) << c.lockBit << c.lockedCopyProtect << c.lockedTonerSave;
  }
}

TEST_F(JudgeDispatchTest, UnlistedIdsAnswerZero) {
  // Conditions under which the listed neighbours answer 1.
  for (WORD n = 0; n < 16; ++n) set(static_cast<WORD>(kCustomMedia1Quot + n), 2);
  set(kMediaType, 1025);
  set(kCoverMediaType, 1025);
  set(kOrientation, 2);
  ASSERT_EQ(JudgeDispatch(ctx, 905), 1u);
  ASSERT_EQ(JudgeDispatch(ctx, 908), 1u);
  ASSERT_EQ(JudgeDispatch(ctx, 932), 1u);
  ASSERT_EQ(JudgeDispatch(ctx, 839), 1u);
  for (WORD id : {0, 1, 742, 757, 758, 838, 851, 854, 887, 904, 906, 907, 933, 934, 935, 1462, 0xFFFF})
    EXPECT_EQ(JudgeDispatch(ctx, id), 0u) << id;
}

// Without a context every judge reads its settings as 0; none may crash.
TEST(JudgeTable, NoContextNeverCrashes) {
  for (unsigned id = 700; id <= 940; ++id) {
    const uint32_t v = JudgeDispatch(nullptr, static_cast<WORD>(id));
    EXPECT_LE(v, 1u) << id;
  }
}

}  // namespace
