// The judge data layer: cached getters over the context's items, the tray
// layer, the finisher paper-size lists and family predicates, the paper
// classes and the custom-media base types. Nothing here writes a setting.
#include "model/judge_data.h"

#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "settings/context.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/table_ref.h"

namespace {

// ---- Items read without a getter ------------------------------------------------
enum : WORD {
  kItemMachineId = 35,             // rdmMachineID
  kItemMediaType = 54,             // rdmMediaType
  kItemFuncSelectMark = 64,        // rdmFuncSelectMark
  kItemFuncSelectCover = 65,       // rdmFuncSelectCover
  kItemFuncSelectBack = 66,        // rdmFuncSelectBack
  kItemFuncSelectChapter = 69,     // rdmFuncSelectChapter
  kItemFuncSelectReverse = 70,     // rdmFuncSelectReverseCover
  kItemBackCoverTray = 127,        // rdmBackCoverInputTray
  kItemCoverMediaType = 404,       // rdmCoverMediaType
  kItemReverseCoverTray = 408,     // rdmReverseCoverInputTray
  kItemChapterTray = 1023,         // wdmChapterTray
  kItemCustomMedia1Quot = 1538,    // wdmCustomMedia1Quot .. 16Quot (1553)
  kItemPunchUnit = 10072,          // rdmOutputOptionTypePunch
  kItemPunchUnit2 = 10073,         // rdmOutputOptionTypePunch2
  // Machine-dependent getter items.
  kItemTray5Paper = 10179,         // rdmTray5Paper
  kItemTray5Orient = 10147,        // rdmTrayOrient4
  kItemTray5Lock = 10243,          // rdmTrayLock4
  kItemLctPaper = 10200,           // rdmTray26PaperLCT1
  kItemLctOrient = 10168,          // rdmTrayOrient25
  kItemLctLock = 10264,            // rdmTrayLock25
};

// wdmChapterUseTray1 .. 7, in the order they are tested.
const WORD kChapterUseTrays[] = {1017, 1018, 1019, 1025, 1026, 1027, 1028};
static_assert(std::size(kChapterUseTrays) == 7);

constexpr int32_t kFirstCustomMedium = 1025;  // custom media 1-16 are 1025-1040
constexpr int32_t kLastCustomMedium = 1040;

// The getters' item ids in slot order (0: chosen by machine).
const WORD kGetterItems[] = {
#define ZELT_JG_ID(name, id) id,
    ZELT_JUDGE_GETTERS(ZELT_JG_ID)
#undef ZELT_JG_ID
};
static_assert(std::size(kGetterItems) == kJudgeGetterCount);

// ---- Machine codes ------------------------------------------------------------------
bool MachineIn(uint64_t machine, std::initializer_list<uint64_t> codes) {
  for (uint64_t c : codes)
    if (c == machine) return true;
  return false;
}

// Machines whose bypass is always fitted.
bool AlwaysHasBypass(uint64_t m) { return MachineIn(m, {149, 164, 143, 172, 147}); }
// Machines that always feed the manual source from the bypass and take a
// custom paper when the bypass holds a free size.
bool ManualIsBypassOnly(uint64_t m) { return MachineIn(m, {165, 109}); }
// Machines on which trays 1-4 hold a custom paper by holding a free size.
bool UsesCustomRule(uint64_t m) { return MachineIn(m, {165, 162, 109}); }

// Machines that keep automatic selection (22), and 145 and 148 with driver
// type 1.
const uint16_t kKeepsAutoMachines[] = {106, 109, 142, 144, 146, 149, 150, 151, 158, 160, 162,
                                       164, 165, 166, 167, 170, 172, 174, 175, 179, 186, 190};
static_assert(std::size(kKeepsAutoMachines) == 22);
const uint16_t kKeepsAutoType1Machines[] = {145, 148};
static_assert(std::size(kKeepsAutoType1Machines) == 2);

// ---- Cache slots -----------------------------------------------------------------------
// The work record's 96 judge slots hold, per getter, the index of its item in
// the context's own item table plus one (0: empty). An index stays valid
// because a context's item table is never rebuilt while the context lives;
// it is checked against the table's count all the same before use.
uintptr_t SlotValue(const DrvContext* ctx, JudgeGetter which) {
  return reinterpret_cast<uintptr_t>(ctx->work->judgeCache[which]);
}
void SetSlotValue(DrvContext* ctx, JudgeGetter which, uintptr_t value) {
  ctx->work->judgeCache[which] = reinterpret_cast<const void*>(value);
}

// ---- Comparisons ----------------------------------------------------------------------
// A paper item (unsigned 16-bit) against P sign-extended: codes of 32768 and
// above never match.
bool PaperEq(uint64_t itemRaw, WORD paper) {
  return static_cast<int32_t>(static_cast<uint16_t>(itemRaw)) == static_cast<int32_t>(static_cast<int16_t>(paper));
}
// An orientation bit against O as 32-bit values.
bool OrientEq(uint64_t itemRaw, int32_t orientation) { return static_cast<int32_t>(itemRaw) == orientation; }
// Feed bit by an orientation bit: 1 for portrait feed, 2 for landscape.
WORD FeedBit(uint64_t orientRaw) { return orientRaw ? 2 : 1; }
// A source code as the items hold it (i16) in the 16 bits the tables use.
WORD SourceOf(uint64_t raw) { return static_cast<WORD>(raw); }

bool IsCustomCode(WORD paper) { return paper == 256 || (paper >= 384 && paper <= 393) || paper == 448 || paper == 449; }
bool IsFreeSizeCode(WORD paper) { return (paper >= 384 && paper <= 393) || paper == 449; }

// ---- Source table -------------------------------------------------------------------------
constexpr JudgeGetter kNone = kJudgeGetterCount;
// clang-format off
const JudgeSourceRow kSources[] = {
    {kJudgeSourceTray1,       kJgTray1Paper,      kJgTrayOrient0,  kJgTrayLock0},
    {kJudgeSourceTray2,       kJgTray2Paper,      kJgTrayOrient1,  kJgTrayLock1},
    {kJudgeSourceTray3,       kJgTray3Paper,      kJgTrayOrient2,  kJgTrayLock2},
    {kJudgeSourceTray4,       kJgTray4Paper,      kJgTrayOrient3,  kJgTrayLock3},
    {kJudgeSourceMassTray5,   kJgTray5Paper,      kJgTray5Orient,  kJgTray5Lock},
    {kJudgeSourceTray6,       kJgTray6Paper,      kJgTrayOrient5,  kJgTrayLock5},
    {kJudgeSourceTray7,       kJgTray7Paper,      kJgTrayOrient6,  kJgTrayLock6},
    {kJudgeSourceTray5,       kJgTrayLctPaper,    kJgTrayOrient25, kJgTrayLock25},   // lock only with LCT1 set
    {kJudgeSourceManual,      kJgTrayManualPaper, kJgTrayOrient27, kJgTrayLock27},   // the bypass
    {kJudgeSourceManual,      kJgTrayMultiPaper,  kJgTrayOrient28, kJgTrayLock28},   // the multi-sheet feeder
    {kJudgeSourceCoverFeeder, kJgTrayExt1Paper,   kJgTrayOrient29, kNone},
    {kJudgeSourceAuto,        kNone,              kNone,           kNone},           // all but the cover feeder
};
// clang-format on
static_assert(std::size(kSources) == 12);
constexpr int kFixedTrayRows = 4;   // trays 1-4: the custom rule applies
constexpr int kPlainTrayRows = 7;   // trays 1-7 as automatic selection tests them
constexpr int kRowLct = 7, kRowBypass = 8, kRowMulti = 9;

// The first row of a source code (the bypass row for 4); NULL when none.
const JudgeSourceRow* FindSource(WORD source) {
  for (const JudgeSourceRow& row : kSources)
    if (row.source == source && row.paper != kNone) return &row;
  return nullptr;
}
int RowIndex(const JudgeSourceRow* row) { return static_cast<int>(row - kSources); }

uint64_t Get(DrvContext* ctx, JudgeGetter g) { return JudgeCachedGet(ctx, g); }

bool HasBypass(DrvContext* ctx) {
  return AlwaysHasBypass(JudgeMachineCode(ctx)) || Get(ctx, kJgSourceOptionManual) != 0;
}

// The sources automatic selection may use, in its order, with the condition
// that admits each: trays 1-7 always, the large-capacity tray with its
// option, the multi-sheet feeder with its option, the bypass when fitted.
// Calls `f(row)` for each admitted source whose lock bit is 0; stops at the
// first call that answers true.
template <class F>
bool ForEachAutoSource(DrvContext* ctx, F f) {
  for (int i = 0; i < kPlainTrayRows; ++i)
    if (Get(ctx, kSources[i].lock) == 0 && f(kSources[i])) return true;
  const JudgeSourceRow& lct = kSources[kRowLct];
  if (Get(ctx, kJgSourceOptionLct1) != 0 && Get(ctx, lct.lock) == 0 && f(lct)) return true;
  const JudgeSourceRow& multi = kSources[kRowMulti];
  if (Get(ctx, kJgSourceOptionMulti) != 0 && Get(ctx, multi.lock) == 0 && f(multi)) return true;
  const JudgeSourceRow& bypass = kSources[kRowBypass];
  if (HasBypass(ctx) && Get(ctx, bypass.lock) == 0 && f(bypass)) return true;
  return false;
}

// Whether a fixed tray's paper matches P: under the custom rule a free size
// stands for any custom paper.
bool FixedTrayPaperMatches(DrvContext* ctx, const JudgeSourceRow& row, WORD paper) {
  uint64_t held = Get(ctx, row.paper);
  if (UsesCustomRule(JudgeMachineCode(ctx)) && IsCustomCode(paper)) return IsFreeSizeCode(static_cast<WORD>(held));
  return PaperEq(held, paper);
}

// The manual feed's answer; `anyFeed` drops every orientation test.
int ManualHoldsPaper(DrvContext* ctx, WORD paper, int32_t orientation, bool anyFeed) {
  const JudgeSourceRow& bypass = kSources[kRowBypass];
  const JudgeSourceRow& multi = kSources[kRowMulti];
  uint64_t machine = JudgeMachineCode(ctx);
  if (AlwaysHasBypass(machine)) {
    if (!anyFeed && !OrientEq(Get(ctx, bypass.orient), orientation)) return 0;
    if (PaperEq(Get(ctx, bypass.paper), paper)) return 1;
    // Not the bypass's paper: the option rules of other machines decide.
  } else if (ManualIsBypassOnly(machine)) {
    if (IsCustomCode(paper)) return IsFreeSizeCode(static_cast<WORD>(Get(ctx, bypass.paper)));
    return (anyFeed || OrientEq(Get(ctx, bypass.orient), orientation)) && PaperEq(Get(ctx, bypass.paper), paper);
  }
  if (Get(ctx, kJgSourceOptionManual) != 0)
    return (anyFeed || OrientEq(Get(ctx, bypass.orient), orientation)) && PaperEq(Get(ctx, bypass.paper), paper);
  if (Get(ctx, kJgSourceOptionMulti) != 0)
    return (anyFeed || OrientEq(Get(ctx, multi.orient), orientation)) && PaperEq(Get(ctx, multi.paper), paper);
  return 0;
}

int TrayHolds(DrvContext* ctx, WORD source, WORD paper, int32_t orientation, bool anyFeed) {
  if (!ctx) return 0;
  if (source == kJudgeSourceManual) return ManualHoldsPaper(ctx, paper, orientation, anyFeed);
  if (source == kJudgeSourceAuto) {
    // The custom rule does not apply to automatic selection.
    return ForEachAutoSource(ctx, [&](const JudgeSourceRow& row) {
      return PaperEq(Get(ctx, row.paper), paper) && (anyFeed || OrientEq(Get(ctx, row.orient), orientation));
    });
  }
  const JudgeSourceRow* row = FindSource(source);
  if (!row || source == kJudgeSourceCoverFeeder) return 0;
  if (!anyFeed && !OrientEq(Get(ctx, row->orient), orientation)) return 0;
  if (RowIndex(row) < kFixedTrayRows) return FixedTrayPaperMatches(ctx, *row, paper);
  return PaperEq(Get(ctx, row->paper), paper);
}

// ---- Size lists ----------------------------------------------------------------------------
// One family's list: the papers, then the rules that follow the scan.
struct SizeList {
  const int16_t* papers;        // zero-terminated
  bool refuses146;              // 517 and 93 never pass on machine 146
  int16_t noWidePaper;          // accepted without the wide flag on noWideMachine
  uint16_t noWideMachine;
  const int16_t* wideExtras;    // zero-terminated, may be NULL
  int (*sixWhen)(DrvContext*);  // 6 passes with the wide flag when this holds
  int16_t widePaper;            // accepted with the wide flag on wideMachine
  uint16_t wideMachine;
  const uint16_t* customMachines;  // any custom paper passes with the wide flag; zero-terminated
};

// clang-format off
const int16_t kFin2250Papers[]   = {8, 9, 12, 13, 1, 5, 3, 514, 513, 14, 7, 517, 93, 0};
const int16_t kFinBFPapers[]     = {8, 9, 12, 1, 5, 3, 14, 0};
const int16_t kType14Papers[]    = {8, 9, 12, 13, 1, 5, 3, 14, 517, 93, 7, 0};
const int16_t kFinBraskPapers[]  = {8, 9, 12, 13, 1, 5, 3, 514, 513, 14, 517, 93, 7, 512, 0};
const int16_t kFinMFPapers[]     = {8, 9, 12, 13, 1, 5, 3, 514, 513, 14, 7, 517, 93, 0};
const int16_t kFinMixedPapers[]  = {8, 9, 12, 13, 1, 5, 3, 514, 513, 14, 7, 517, 93, 0};
const int16_t kFin50Papers[]     = {8, 9, 12, 13, 1, 5, 3, 512, 0};
const int16_t kFin100Papers[]    = {8, 9, 12, 13, 1, 5, 3, 514, 513, 14, 7, 517, 93, 0};
const int16_t kFinDomPapers[]    = {8, 9, 12, 13, 1, 5, 3, 0};
// Legal (5) stands in this list twice.
const int16_t kFinQuellonPapers[] = {8, 9, 12, 13, 1, 5, 3, 512, 5, 514, 513, 14, 7, 517, 93, 0};
const int16_t kFin3DomPapers[]   = {8, 9, 12, 13, 1, 5, 3, 93, 7, 0};
const int16_t kFin4DomPapers[]   = {8, 9, 12, 13, 1, 5, 3, 514, 513, 14, 7, 517, 93, 0};
const int16_t kLargePapers[]     = {8, 12, 5, 3, 514, 513, 14, 517, 512, 0};

const int16_t kWideA5[]          = {11, 0};
const int16_t kWideFin50[]       = {11, 70, 88, 0};
const int16_t kWideA5Hlt[]       = {11, 6, 0};
const uint16_t kCustom162[]      = {162, 0};
const uint16_t kCustom162And109[] = {162, 109, 0};
const uint16_t kCustom165And109[] = {165, 109, 0};

const SizeList kFin2250List   = {kFin2250Papers, false, 0, 0, kWideA5, JudgeHasFin2000, 0, 0, nullptr};
const SizeList kFinBFList     = {kFinBFPapers, false, 0, 0, nullptr, nullptr, 0, 0, nullptr};
const SizeList kType14List    = {kType14Papers, true, 0, 0, nullptr, nullptr, 0, 0, nullptr};
const SizeList kFinBraskList  = {kFinBraskPapers, true, 0, 0, nullptr, nullptr, 0, 0, nullptr};
const SizeList kFinMFList     = {kFinMFPapers, false, 512, 162, kWideA5, JudgeHasFinMF, 0, 0, kCustom162};
const SizeList kFinMixedList  = {kFinMixedPapers, false, 0, 0, kWideA5, JudgeHasFinMixed, 512, 162, nullptr};
const SizeList kFin50List     = {kFin50Papers, false, 0, 0, kWideFin50, JudgeHasFin50, 0, 0, kCustom162And109};
const SizeList kFin100List    = {kFin100Papers, false, 0, 0, kWideA5, JudgeHasFin100, 512, 162, kCustom165And109};
const SizeList kFinDomList    = {kFinDomPapers, false, 0, 0, nullptr, JudgeHasFinDom, 0, 0, nullptr};
const SizeList kFinQuellonList = {kFinQuellonPapers, false, 0, 0, kWideA5Hlt, nullptr, 0, 0, kCustom162};
const SizeList kFin3DomList   = {kFin3DomPapers, false, 0, 0, nullptr, nullptr, 0, 0, nullptr};
const SizeList kFin4DomList   = {kFin4DomPapers, false, 0, 0, kWideA5Hlt, nullptr, 0, 0, nullptr};
// clang-format on

bool InList(const int16_t* list, int16_t paper) {
  for (; list && *list; ++list)
    if (*list == paper) return true;
  return false;
}

int SizeOk(DrvContext* ctx, const SizeList& l, WORD paperCode, int wide) {
  int16_t paper = static_cast<int16_t>(paperCode);
  uint64_t machine = JudgeMachineCode(ctx);
  if (l.refuses146 && machine == 146 && (paper == 517 || paper == 93)) return 0;
  if (InList(l.papers, paper)) return 1;
  if (l.noWideMachine && machine == l.noWideMachine && paper == l.noWidePaper) return 1;
  if (!wide) return 0;
  if (InList(l.wideExtras, paper)) return 1;
  if (paper == 6 && l.sixWhen && l.sixWhen(ctx)) return 1;
  if (l.wideMachine && machine == l.wideMachine && paper == l.widePaper) return 1;
  for (const uint16_t* m = l.customMachines; m && *m; ++m)
    if (machine == *m) return JudgeIsCustomPaper(ctx, paperCode);
  return 0;
}

// NA/EU punch lists: the papers refused for NA and EU punching. Seven
// families refuse the same papers; FinDom refuses its own.
const int16_t kNaEuRefused[] = {9, 11, 13, 5, 1, 6, 514, 513, 14, 7, 93, 0};
const int16_t kNaEuRefusedFinDom[] = {9, 12, 13, 1, 5, 514, 513, 14, 7, 517, 93, 0};
static_assert(std::size(kNaEuRefused) == 12 && std::size(kNaEuRefusedFinDom) == 12);

int NaEuOk(const int16_t* refused, WORD paper) { return InList(refused, static_cast<int16_t>(paper)) ? 0 : 1; }

// ---- Family predicates ------------------------------------------------------------------------
template <size_t N>
int AnySet(DrvContext* ctx, const JudgeGetter (&items)[N]) {
  for (JudgeGetter g : items)
    if (Get(ctx, g) != 0) return 1;
  return 0;
}

const JudgeGetter kFin2000Items[] = {kJgFin2000, kJgFin2000NA, kJgFin2000EU, kJgFin2000NE, kJgFin2000NoPunch};
const JudgeGetter kFin3000Items[] = {kJgFin3000, kJgFin3000NA2, kJgFin3000EU2, kJgFin3000NA3, kJgFin3000NoPunch};
const JudgeGetter kFinMFItems[] = {kJgFinMF, kJgFin1NA, kJgFin1EU, kJgFin1NE, kJgFin1NoPunch};
const JudgeGetter kFinMixedItems[] = {kJgMixedA, kJgMixedB, kJgMixedC, kJgMixedD};
const JudgeGetter kFin50Items[] = {kJgFin50, kJgFin2NA, kJgFin2EU, kJgFin2NE, kJgFin2NoPunch};
const JudgeGetter kFin100Items[] = {kJgFin100, kJgFin3NA, kJgFin3EU, kJgFin3NE, kJgFin3NoPunch};
const JudgeGetter kFinDomItems[] = {kJgDomFin1Dom, kJgDomFin4NA2,     kJgDomFin4EU,
                                    kJgDomFin4NE,  kJgDomFin4NoPunch, kJgDomFin2Dom};
const JudgeGetter kFinQuellonItems[] = {kJgQuellonFin1Dom, kJgQuellonFin4NA2, kJgQuellonFin4EU, kJgQuellonFin4NE,
                                        kJgQuellonFin4NoPunch};
const JudgeGetter kFin4DomItems[] = {kJgFin4Dom, kJg4DomFin4NA2, kJg4DomFin4EU, kJg4DomFin4NE, kJg4DomFin4NoPunch};

// ---- Paper classes -----------------------------------------------------------------------------
struct ClassRow {
  int16_t paper;
  BYTE paperClass;
};
// clang-format off
#define ZELT_CLASS3_ROWS                                                                                   \
  {6, 3}, {11, 3}, {13, 3}, {70, 3}, {88, 3}, {43, 3}, {82, 3}, {7, 3}, {514, 3}, {513, 3}, {14, 3},        \
  {517, 3}, {93, 3}, {384, 3}, {385, 3}, {386, 3}, {387, 3}, {388, 3}, {389, 3}, {390, 3}, {391, 3},        \
  {392, 3}, {393, 3}, {256, 3}, {448, 3}
// Machine ids 144, 158 and 186 (two tables with the same rows).
const ClassRow kClasses144[] = {
    {8, 1}, {12, 1}, {3, 1}, {5, 1},
    {9, 2}, {1, 2},
    ZELT_CLASS3_ROWS,
    {0, 0},
};
const ClassRow kClasses158[] = {
    {8, 1}, {12, 1}, {3, 1}, {5, 1},
    {9, 2}, {1, 2},
    ZELT_CLASS3_ROWS,
    {0, 0},
};
// Machine id 162: A3 wide is class 1; its later class-3 row is shadowed.
const ClassRow kClasses162[] = {
    {512, 1}, {8, 1}, {12, 1}, {3, 1}, {5, 1},
    {9, 2}, {1, 2},
    ZELT_CLASS3_ROWS,
    {512, 3},
    {0, 0},
};
#undef ZELT_CLASS3_ROWS
// clang-format on
static_assert(std::size(kClasses144) == 32 && std::size(kClasses158) == 32 && std::size(kClasses162) == 34);

const WORD kClassTrays144[] = {1, 3, 2, 256, 261, 262, 263, 0};
const WORD kClassTraysOther[] = {1, 3, 2, 256, 11, 0};

uint64_t MachineId(DrvContext* ctx) { return JudgeGetItemRaw(ctx, kItemMachineId); }

const ClassRow* ClassTableOf(uint64_t id) {
  switch (id) {
    case 144: return kClasses144;
    case 158:
    case 186: return kClasses158;
    case 162: return kClasses162;
    default: return nullptr;
  }
}
const WORD* ClassTraysOf(uint64_t id) {
  switch (id) {
    case 144: return kClassTrays144;
    case 158:
    case 186:
    case 162: return kClassTraysOther;
    default: return nullptr;
  }
}

// ---- Custom media --------------------------------------------------------------------------------
// clang-format off
const int32_t kMediaKind0[] = {293, 297, 262, 271, 2, 519, 520, 276, 0};    // kinds 0 and 5
const int32_t kMediaKind1[] = {2, 276, 0};
const int32_t kMediaKind2[] = {257, 293, 297, 262, 2, 515, 519, 520, 276, 0};
const int32_t kMediaKind3[] = {293, 297, 262, 2, 519, 520, 276, 0};
const int32_t kMediaKind6[] = {293, 297, 519, 520, 2, 0};
// clang-format on
static_assert(std::size(kMediaKind0) == 9 && std::size(kMediaKind2) == 10);

const int32_t* MediaListOf(int32_t kind) {
  switch (kind) {
    case 0:
    case 5: return kMediaKind0;
    case 1: return kMediaKind1;
    case 2: return kMediaKind2;
    case 3: return kMediaKind3;
    case 6: return kMediaKind6;
    default: return nullptr;
  }
}

}  // namespace

// ---- Getters ---------------------------------------------------------------------------------------

uint64_t JudgeMachineCode(DrvContext* ctx) { return ctx && ctx->model ? MdlNumber(ctx->model, kMdlMachineCode) : 0; }

WORD JudgeGetterItemId(DrvContext* ctx, JudgeGetter which) {
  if (which >= kJudgeGetterCount) return 0;
  if (kGetterItems[which]) return kGetterItems[which];
  uint64_t m = JudgeMachineCode(ctx);
  bool tray5 = m == 144 || m == 150;
  switch (which) {
    case kJgTray5Paper: return tray5 ? kItemTray5Paper : kItemLctPaper;
    case kJgTray5Orient: return tray5 ? kItemTray5Orient : kItemLctOrient;
    case kJgTray5Lock: return tray5 ? kItemTray5Lock : kItemLctLock;
    default: break;
  }
  // The four items of the mixed finisher family.
  static const WORD kMixed158[] = {10098, 10099, 10100, 10101};  // ...FIN4NA2, EU, NE, NoPunch
  static const WORD kMixed162[] = {10078, 10079, 10092, 10080};  // ...Fin3000NA2, EU2, FIN2NE, Fin3000NA3
  static const WORD kMixedOther[] = {10090, 10091, 10092, 10093};  // ...FIN2NA, EU, NE, NoPunch
  const WORD* mixed = MachineIn(m, {158, 186, 165}) ? kMixed158 : m == 162 ? kMixed162 : kMixedOther;
  return mixed[which - kJgMixedA];
}

uint64_t JudgeCachedGet(DrvContext* ctx, JudgeGetter which) {
  if (!ctx || !ctx->work || which >= kJudgeGetterCount) return 0;
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  WORD count = ctx->items ? ctx->items->count : 0;
  uintptr_t slot = SlotValue(ctx, which);
  if (slot != 0 && rows && slot <= count) return ItemReadValue(ctx, &rows[slot - 1]);
  ContextItem* found = nullptr;
  uint64_t value = ItemGetRaw(ctx, JudgeGetterItemId(ctx, which), &found);
  // Only an item of this context's own table is remembered; a missing item
  // leaves the slot empty so that the next call looks again.
  if (found && rows && found >= rows && found < rows + count) SetSlotValue(ctx, which, uintptr_t(found - rows) + 1);
  return value;
}

int32_t JudgeGetterSlot(DrvContext* ctx, JudgeGetter which) {
  if (!ctx || !ctx->work || which >= kJudgeGetterCount) return -1;
  uintptr_t slot = SlotValue(ctx, which);
  return slot ? static_cast<int32_t>(slot - 1) : -1;
}

uint64_t JudgeGetBackCoverTray(DrvContext* ctx) { return JudgeGetItemRaw(ctx, kItemBackCoverTray); }
uint64_t JudgeGetChapterTray(DrvContext* ctx) { return JudgeGetItemRaw(ctx, kItemChapterTray); }
uint64_t JudgeGetReverseCoverTray(DrvContext* ctx) { return JudgeGetItemRaw(ctx, kItemReverseCoverTray); }

uint64_t JudgeGetItemRaw(DrvContext* ctx, WORD id) { return ctx ? ItemGetRaw(ctx, id, nullptr) : 0; }

uint64_t JudgeGetPunchUnitFlag(DrvContext* ctx, int second) {
  return JudgeGetItemRaw(ctx, second ? kItemPunchUnit2 : kItemPunchUnit);
}

int JudgeUsesAutoFitPaper(DrvContext* ctx) { return ItemUsesAutoFitPaper(ctx); }

// ---- Tray layer -------------------------------------------------------------------------------------

const JudgeSourceRow* JudgeSourceTable(int* count) {
  if (count) *count = static_cast<int>(std::size(kSources));
  return kSources;
}

int JudgeTrayHoldsPaper(DrvContext* ctx, WORD source, WORD paper, int32_t orientation) {
  return TrayHolds(ctx, source, paper, orientation, false);
}

int JudgeTrayHoldsPaperAnyFeed(DrvContext* ctx, WORD source, WORD paper) {
  return TrayHolds(ctx, source, paper, 0, true);
}

int JudgeMainTrayHoldsPaper(DrvContext* ctx, WORD paper, int32_t orientation) {
  if (!ctx) return 0;
  return JudgeTrayHoldsPaper(ctx, SourceOf(Get(ctx, kJgDefaultSource)), paper, orientation);
}

int JudgeMainTrayHoldsPaperNoAuto(DrvContext* ctx, WORD paper, int32_t orientation) {
  if (!ctx) return 0;
  WORD source = SourceOf(Get(ctx, kJgDefaultSource));
  if (source == kJudgeSourceAuto && !JudgeMachineKeepsAuto(ctx)) source = kJudgeSourceTray1;
  return JudgeTrayHoldsPaper(ctx, source, paper, orientation);
}

WORD JudgeTrayFeedBits(DrvContext* ctx, WORD paper) {
  if (!ctx) return 0;
  WORD source = SourceOf(Get(ctx, kJgDefaultSource));
  if (source == kJudgeSourceAuto) {
    WORD bits = 0;
    ForEachAutoSource(ctx, [&](const JudgeSourceRow& row) {
      if (PaperEq(Get(ctx, row.paper), paper)) bits |= FeedBit(Get(ctx, row.orient));
      return false;  // every source adds its bit
    });
    return bits;
  }
  if (source == kJudgeSourceManual) {
    const JudgeSourceRow& bypass = kSources[kRowBypass];
    const JudgeSourceRow& multi = kSources[kRowMulti];
    uint64_t machine = JudgeMachineCode(ctx);
    uint64_t held = Get(ctx, bypass.paper);
    bool bypassMatches = ManualIsBypassOnly(machine) && IsCustomCode(paper) ? IsFreeSizeCode(static_cast<WORD>(held))
                                                                           : PaperEq(held, paper);
    if (AlwaysHasBypass(machine) || ManualIsBypassOnly(machine) || Get(ctx, kJgSourceOptionManual) != 0)
      return bypassMatches ? FeedBit(Get(ctx, bypass.orient)) : 0;
    if (Get(ctx, kJgSourceOptionMulti) != 0 && PaperEq(Get(ctx, multi.paper), paper))
      return FeedBit(Get(ctx, multi.orient));
    return 0;
  }
  const JudgeSourceRow* row = FindSource(source);
  if (!row || source == kJudgeSourceCoverFeeder) return 0;
  bool matches = RowIndex(row) < kFixedTrayRows ? FixedTrayPaperMatches(ctx, *row, paper)
                                                : PaperEq(Get(ctx, row->paper), paper);
  return matches ? FeedBit(Get(ctx, row->orient)) : 0;
}

void JudgeTrayPaperOf(DrvContext* ctx, WORD source, int16_t* paper, int32_t* orientation) {
  if (!ctx || !paper || !orientation) return;
  const JudgeSourceRow* row = nullptr;
  if (source == kJudgeSourceManual) {
    if (HasBypass(ctx))
      row = &kSources[kRowBypass];
    else if (Get(ctx, kJgSourceOptionMulti) != 0)
      row = &kSources[kRowMulti];
  } else if (source != kJudgeSourceAuto) {
    row = FindSource(source);
  }
  if (!row) return;
  *paper = static_cast<int16_t>(Get(ctx, row->paper));
  *orientation = static_cast<int32_t>(Get(ctx, row->orient));
}

int JudgeIsCustomPaper(DrvContext*, WORD paper) { return IsCustomCode(paper) ? 1 : 0; }
int JudgeIsFreeSizePaper(DrvContext*, WORD paper) { return IsFreeSizeCode(paper) ? 1 : 0; }

int JudgeMachineKeepsAuto(DrvContext* ctx) {
  if (!ctx) return 0;
  uint64_t m = JudgeMachineCode(ctx);
  for (uint16_t code : kKeepsAutoMachines)
    if (m == code) return 1;
  for (uint16_t code : kKeepsAutoType1Machines)
    if (m == code) return ctx->model && MdlNumber(ctx->model, kMdlDriverType) == 1 ? 1 : 0;
  return 0;
}

// ---- Size lists -----------------------------------------------------------------------------------------

int JudgeFin2250SizeOk(DrvContext* ctx, WORD paper, int wide) { return SizeOk(ctx, kFin2250List, paper, wide); }
int JudgeFinBFSizeOk(DrvContext* ctx, WORD paper, int wide) { return SizeOk(ctx, kFinBFList, paper, wide); }
int JudgeType14SizeOk(DrvContext* ctx, WORD paper, int wide) { return SizeOk(ctx, kType14List, paper, wide); }
int JudgeFinBraskSizeOk(DrvContext* ctx, WORD paper, int wide) { return SizeOk(ctx, kFinBraskList, paper, wide); }
int JudgeFinMFSizeOk(DrvContext* ctx, WORD paper, int wide) { return SizeOk(ctx, kFinMFList, paper, wide); }
int JudgeFinMixedSizeOk(DrvContext* ctx, WORD paper, int wide) { return SizeOk(ctx, kFinMixedList, paper, wide); }
int JudgeFin50SizeOk(DrvContext* ctx, WORD paper, int wide) { return SizeOk(ctx, kFin50List, paper, wide); }
int JudgeFin100SizeOk(DrvContext* ctx, WORD paper, int wide) { return SizeOk(ctx, kFin100List, paper, wide); }
int JudgeFinDomSizeOk(DrvContext* ctx, WORD paper, int wide) { return SizeOk(ctx, kFinDomList, paper, wide); }
int JudgeFinQuellonSizeOk(DrvContext* ctx, WORD paper, int wide) { return SizeOk(ctx, kFinQuellonList, paper, wide); }
int JudgeFin3DomSizeOk(DrvContext* ctx, WORD paper, int wide) { return SizeOk(ctx, kFin3DomList, paper, wide); }
int JudgeFin4DomSizeOk(DrvContext* ctx, WORD paper, int wide) { return SizeOk(ctx, kFin4DomList, paper, wide); }
int JudgeIsLargePaper(DrvContext*, WORD paper) { return InList(kLargePapers, static_cast<int16_t>(paper)) ? 1 : 0; }

int JudgeFin2250NaEuPunchOk(DrvContext*, WORD paper) { return NaEuOk(kNaEuRefused, paper); }
int JudgeFinMFNaEuPunchOk(DrvContext*, WORD paper) { return NaEuOk(kNaEuRefused, paper); }
int JudgeFinMixedNaEuPunchOk(DrvContext*, WORD paper) { return NaEuOk(kNaEuRefused, paper); }
int JudgeFin50NaEuPunchOk(DrvContext*, WORD paper) { return NaEuOk(kNaEuRefused, paper); }
int JudgeFin100NaEuPunchOk(DrvContext*, WORD paper) { return NaEuOk(kNaEuRefused, paper); }
int JudgeFinQuellonNaEuPunchOk(DrvContext*, WORD paper) { return NaEuOk(kNaEuRefused, paper); }
int JudgeFin4DomNaEuPunchOk(DrvContext*, WORD paper) { return NaEuOk(kNaEuRefused, paper); }
int JudgeFinDomNaEuPunchOk(DrvContext*, WORD paper) { return NaEuOk(kNaEuRefusedFinDom, paper); }

// ---- Finisher families ---------------------------------------------------------------------------------

int JudgeHasFin2000(DrvContext* ctx) { return AnySet(ctx, kFin2000Items); }
int JudgeHasFin3000(DrvContext* ctx) { return AnySet(ctx, kFin3000Items); }
int JudgeHasFin2250(DrvContext* ctx) { return JudgeHasFin2000(ctx) || JudgeHasFin3000(ctx) ? 1 : 0; }
int JudgeHasFinBF(DrvContext* ctx) { return Get(ctx, kJgFinBF) != 0 ? 1 : 0; }
int JudgeHasType14(DrvContext* ctx) { return Get(ctx, kJgType14) != 0 ? 1 : 0; }
int JudgeHasFinBrask(DrvContext* ctx) { return Get(ctx, kJgType15) != 0 ? 1 : 0; }
int JudgeHasFinMF(DrvContext* ctx) { return AnySet(ctx, kFinMFItems); }
int JudgeHasFinMixed(DrvContext* ctx) { return AnySet(ctx, kFinMixedItems); }
int JudgeHasFin50(DrvContext* ctx) { return AnySet(ctx, kFin50Items); }
int JudgeHasFin100(DrvContext* ctx) { return AnySet(ctx, kFin100Items); }
int JudgeHasFinDom(DrvContext* ctx) { return AnySet(ctx, kFinDomItems); }
int JudgeHasFinQuellon(DrvContext* ctx) { return AnySet(ctx, kFinQuellonItems); }
int JudgeHasFin3Dom(DrvContext* ctx) { return Get(ctx, kJgFin3Dom) != 0 ? 1 : 0; }
int JudgeHasFin4Dom(DrvContext* ctx) { return AnySet(ctx, kFin4DomItems); }

// ---- Paper classes --------------------------------------------------------------------------------------

BYTE JudgePaperClass(DrvContext* ctx, WORD paper) {
  // rdmMachineID comes from the caller's DEVMODE: only the ids with a table
  // choose one, any other value answers 0.
  for (const ClassRow* row = ClassTableOf(MachineId(ctx)); row && row->paper; ++row)
    if (row->paper == static_cast<int16_t>(paper)) return row->paperClass;
  return 0;
}

int JudgeClassTrayHoldsPaper(DrvContext* ctx, WORD paper, int32_t orientation) {
  for (const WORD* s = ClassTraysOf(MachineId(ctx)); s && *s; ++s) {
    int16_t held = -1;
    int32_t orient = -1;
    JudgeTrayPaperOf(ctx, *s, &held, &orient);
    if (held == static_cast<int16_t>(paper) && orient == orientation) return 1;
  }
  return 0;
}

int JudgeClassTrayHoldsClass(DrvContext* ctx, BYTE paperClass, int32_t orientation) {
  for (const WORD* s = ClassTraysOf(MachineId(ctx)); s && *s; ++s) {
    int16_t held = -1;
    int32_t orient = -1;
    JudgeTrayPaperOf(ctx, *s, &held, &orient);
    if (orient == orientation && JudgePaperClass(ctx, static_cast<WORD>(held)) == paperClass) return 1;
  }
  return 0;
}

int JudgeChapterUsesManual(DrvContext* ctx) {
  for (WORD id : kChapterUseTrays)
    if (static_cast<int16_t>(JudgeGetItemRaw(ctx, id)) == kJudgeSourceManual) return 1;
  return 0;
}

int JudgeNoManualFeed(DrvContext* ctx) {
  if (!ctx) return 1;
  auto manual = [](uint64_t raw) { return static_cast<int16_t>(raw) == kJudgeSourceManual; };
  auto on = [&](WORD id) { return JudgeGetItemRaw(ctx, id) == 1; };
  if (manual(Get(ctx, kJgDefaultSource))) return 0;
  if (manual(Get(ctx, kJgCoverInputTray)) && on(kItemFuncSelectCover)) return 0;
  if (manual(Get(ctx, kJgMPInputTray)) && on(kItemFuncSelectMark)) return 0;
  if (manual(JudgeGetBackCoverTray(ctx)) && on(kItemFuncSelectBack)) return 0;
  if (manual(JudgeGetReverseCoverTray(ctx)) && on(kItemFuncSelectReverse)) return 0;
  if ((manual(JudgeGetChapterTray(ctx)) || JudgeChapterUsesManual(ctx)) && on(kItemFuncSelectChapter)) return 0;
  return 1;
}

// ---- Custom media ------------------------------------------------------------------------------------------

int JudgeCustomMediaBaseIn(DrvContext* ctx, WORD baseItem, int32_t kind) {
  const int32_t* list = MediaListOf(kind);
  if (!list || !ctx) return 0;
  int32_t base = static_cast<int32_t>(JudgeGetItemRaw(ctx, baseItem));
  for (; *list; ++list)
    if (*list == base) return 1;
  return 0;
}

int JudgeSelectedCustomMediaBaseIn(DrvContext* ctx, int32_t kind) {
  if (!ctx) return 0;
  int32_t media = static_cast<int32_t>(JudgeGetItemRaw(ctx, kind == 5 ? kItemCoverMediaType : kItemMediaType));
  if (media < kFirstCustomMedium || media > kLastCustomMedium) return 0;
  WORD base = static_cast<WORD>(kItemCustomMedia1Quot + (media - kFirstCustomMedium));
  return JudgeCustomMediaBaseIn(ctx, base, kind) ? 1 : 0;
}

int JudgeFin50PunchAvailable(DrvContext* ctx, int32_t, int32_t) {
  if (JudgeHasFin50(ctx) && Get(ctx, kJgFin2NoPunch) != 0) return 0;
  return 1;
}
