// The judge dispatcher and the judges that are not finisher judges. The
// rule language compares settings with values; what it cannot express (is
// the paper being printed loaded in this tray, can this custom medium be
// stapled) the model description asks through computed items, whose value
// the judge named in the table below computes each time a rule reads it.
#include "model/judge_dispatch.h"

#include "model/judge_data.h"
#include "model/judge_finisher.h"
#include "model/judge_items.h"
#include "model/judge_resolution.h"
#include "model/judge_sheet.h"
#include "settings/item.h"
#include "settings/item_predicates.h"

namespace {

enum : WORD {
  kIdMPInputTray = 123,               // rdmMPInputTray
  kIdCoverInputTray = 125,            // rdmCoverInputTray
  kIdBackCoverInputTray = 127,        // rdmBackCoverInputTray
  kIdReverseCoverInputTray = 408,     // rdmReverseCoverInputTray
  kIdChapterTray = 1023,              // wdmChapterTray
  kIdFuncSelectTonerSave = 68,        // rdmFuncSelectTonerSave
  kIdFuncSelectCopyProtect = 79,      // rdmFuncSelectCopyProtect
  kIdCustomMedia1Quot = 1538,         // wdmCustomMedia1Quot .. 16Quot (1553)
};

// The paper the job is printed on (P of the judges).
WORD outputPaper(DrvContext* ctx) { return static_cast<WORD>(ItemGetEffectiveOutputPaper(ctx)); }

// The source a special-source item selects. The cover and inserted-sheet
// trays have cached getters; the others are read when asked.
WORD sourceOf(DrvContext* ctx, WORD sourceItem) {
  switch (sourceItem) {
    case kIdCoverInputTray:
      return static_cast<WORD>(JudgeCachedGet(ctx, kJgCoverInputTray));
    case kIdMPInputTray:
      return static_cast<WORD>(JudgeCachedGet(ctx, kJgMPInputTray));
    case kIdBackCoverInputTray:
      return static_cast<WORD>(JudgeGetBackCoverTray(ctx));
    case kIdChapterTray:
      return static_cast<WORD>(JudgeGetChapterTray(ctx));
    case kIdReverseCoverInputTray:
      return static_cast<WORD>(JudgeGetReverseCoverTray(ctx));
    default:
      return static_cast<WORD>(JudgeGetItemRaw(ctx, sourceItem));
  }
}

#define ROW(id, fn) {id, id, fn, nullptr, 0}
#define ARG(first, last, fn, arg) {first, last, nullptr, fn, arg}

// clang-format off
// Ids between the rows, and 933 and 934, have no judge.
constexpr JudgeItemRow kJudgeItems[] = {
    // Fin2250
    ROW(743, JudgeFin2250PortSet),
    ROW(744, JudgeFin2250LandSet),
    ROW(745, JudgeFin2250StapleSize),
    ROW(746, JudgeFin2250PunchType),
    ROW(747, JudgeFin2250StapleType),
    ROW(748, JudgeFin2250PunchSize),
    ROW(749, JudgeFin2250NaEuPunchSize),
    // FinQuellon
    ROW(750, JudgeFinQuellonPortSet),
    ROW(751, JudgeFinQuellonLandSet),
    ROW(752, JudgeFinQuellonStapleSize),
    ROW(753, JudgeFinQuellonPunchType),
    ROW(754, JudgeFinQuellonStapleType),
    ROW(755, JudgeFinQuellonPunchSize),
    ROW(756, JudgeFinQuellonNaEuPunchSize),
    // Type14
    ROW(759, JudgeType14PortSet),
    ROW(760, JudgeType14LandSet),
    ROW(761, JudgeType14StapleSize),
    ROW(762, JudgeType14StapleType),
    // ZLD_FreeSizePunchSupportDot
    ARG(763, 763, JudgeItemFreeSizePunch, 0),
    // Fin50
    ROW(779, JudgeFin50PortSet),
    ROW(780, JudgeFin50LandSet),
    ROW(781, JudgeFin50StapleSize),
    ROW(782, JudgeFin50PunchType),
    ROW(783, JudgeFin50StapleType),
    ROW(784, JudgeFin50PunchSize),
    ROW(785, JudgeFin50NaEuPunchSize),
    // FinBrask
    ROW(791, JudgeFinBraskPortSet),
    ROW(792, JudgeFinBraskLandSet),
    ROW(793, JudgeFinBraskStapleSize),
    ROW(794, JudgeFinBraskStapleType),
    // FinDom
    ROW(795, JudgeFinDomPortSet),
    ROW(796, JudgeFinDomLandSet),
    ROW(797, JudgeFinDomStapleSize),
    ROW(798, JudgeFinDomPunchType),
    ROW(799, JudgeFinDomStapleType),
    ROW(800, JudgeFinDomPunchSize),
    ROW(801, JudgeFinDomNaEuPunchSize),
    // FinBF11
    ROW(807, JudgeFinBF11PortSet),
    ROW(808, JudgeFinBF11LandSet),
    ROW(809, JudgeFinBF11A4LTSet),
    ROW(810, JudgeFinBF11MiddleSet),
    ROW(811, JudgeFinBF11StapleSize),
    ROW(812, JudgeFinBF11StapleType),
    // Fin100
    ROW(815, JudgeFin100PortSet),
    ROW(816, JudgeFin100LandSet),
    ROW(817, JudgeFin100StapleSize),
    ROW(818, JudgeFin100PunchType),
    ROW(819, JudgeFin100StapleType),
    ROW(820, JudgeFin100PunchSize),
    ROW(821, JudgeFin100NaEuPunchSize),
    // FinMF
    ROW(823, JudgeFinMFPortSet),
    ROW(824, JudgeFinMFLandSet),
    ROW(825, JudgeFinMFStapleSize),
    ROW(826, JudgeFinMFPunchType),
    ROW(827, JudgeFinMFStapleType),
    ROW(828, JudgeFinMFPunchSize),
    ROW(829, JudgeFinMFNaEuPunchSize),
    // FinMixed
    ROW(831, JudgeFinMixedPortSet),
    ROW(832, JudgeFinMixedLandSet),
    ROW(833, JudgeFinMixedStapleSize),
    ROW(834, JudgeFinMixedPunchType),
    ROW(835, JudgeFinMixedStapleType),
    ROW(836, JudgeFinMixedPunchSize),
    ROW(837, JudgeFinMixedNaEuPunchSize),
    // ZLD_PrintPaperOrient
    ARG(839, 839, JudgeItemSheetLandscape, 0),
    // ZLD_SameSizeAuto .. ZLD_SameSizeManual: tray 2 is source 3, tray 3 source 2
    ARG(840, 840, JudgeItemSameSize, 7),
    ARG(841, 841, JudgeItemSameSize, 1),
    ARG(842, 842, JudgeItemSameSize, 3),
    ARG(843, 843, JudgeItemSameSize, 2),
    ARG(844, 844, JudgeItemSameSize, 256),
    ARG(845, 845, JudgeItemSameSize, 11),
    ARG(846, 846, JudgeItemSameSize, 4),
    // ZLD_ForceFeedPort, ZLD_ForceFeedLand
    ROW(847, JudgeIsStapleEdgeKind1),
    ROW(848, JudgeIsStapleEdgeKind2),
    // same size: tray 4 again, mass tray 5, trays 6 and 7
    ARG(849, 849, JudgeItemSameSize, 256),
    ARG(850, 850, JudgeItemSameSize, 261),
    ARG(852, 852, JudgeItemSameSize, 262),
    ARG(853, 853, JudgeItemSameSize, 263),
    // ZLD_ResolutionOverCheck
    ROW(855, JudgeResolutionOverCheck),
    // ZLD_SamePaperCoverSrcTray .. ZLD_SamePaperChapterSrcTray, reverse cover
    ARG(856, 856, JudgeItemSamePaper, kIdCoverInputTray),
    ARG(857, 857, JudgeItemSamePaper, kIdMPInputTray),
    ARG(858, 858, JudgeItemSamePaper, kIdBackCoverInputTray),
    ARG(859, 859, JudgeItemSamePaper, kIdChapterTray),
    ARG(860, 860, JudgeItemSamePaper, kIdReverseCoverInputTray),
    ARG(861, 861, JudgeItemAutoFitPaper, 0),
    // paper class 1, 2, 3
    ARG(862, 862, JudgeItemPaperClassIs, 1),
    ARG(863, 863, JudgeItemPaperClassIs, 2),
    ARG(864, 864, JudgeItemPaperClassIs, 3),
    // class feed, landscape and portrait
    ARG(865, 865, JudgeItemClassPaperFeed, 1),
    ARG(866, 866, JudgeItemClassPaperFeed, 0),
    // ZLD_CustomMedia1QuotCheck .. 16QuotCheck
    ARG(871, 886, JudgeItemCustomMediaBase, 0),
    // ZLD_IllegalProtectDefMode, ZLD_TonerSaveDefMode
    ARG(890, 890, JudgeItemLockedDefaultOn, kIdFuncSelectCopyProtect),
    ARG(891, 891, JudgeItemLockedDefaultOn, kIdFuncSelectTonerSave),
    // Fin3Dom
    ROW(892, JudgeFin3DomPortSet),
    ROW(893, JudgeFin3DomLandSet),
    ROW(894, JudgeFin3DomStapleSize),
    ROW(895, JudgeFin3DomStapleType),
    // Fin4Dom
    ROW(896, JudgeFin4DomPortSet),
    ROW(897, JudgeFin4DomLandSet),
    ROW(898, JudgeFin4DomStapleSize),
    ROW(899, JudgeFin4DomPunchType),
    ROW(900, JudgeFin4DomStapleType),
    ROW(901, JudgeFin4DomPunchSize),
    ROW(902, JudgeFin4DomNaEuPunchSize),
    // ZLD_CustomMediaNotDuplex, ZLD_CustomMediaNotCover (the cover media type)
    ARG(903, 903, JudgeItemSelectedCustomMedia, 0),
    ARG(905, 905, JudgeItemSelectedCustomMedia, 5),
    // ZLD_CustomMediaNotStaple, ZLD_CustomMediaNotPunch: listed, no judge
    {906, 907, nullptr, nullptr, 0},
    // ZLD_CustomMedia<n>StapleCheck, PunchCheck, NotTray for n = 1 to 8
    ARG(908, 915, JudgeItemCustomMediaBase, 2),
    ARG(916, 923, JudgeItemCustomMediaBase, 3),
    ARG(924, 931, JudgeItemCustomMediaBase, 1),
    // ZLD_CustomMediaUpperTray
    ARG(932, 932, JudgeItemSelectedCustomMedia, 6),
};
// clang-format on

#undef ROW
#undef ARG

constexpr int kJudgeItemRows = static_cast<int>(sizeof kJudgeItems / sizeof kJudgeItems[0]);

constexpr bool rowsAscend() {
  for (int i = 0; i < kJudgeItemRows; ++i) {
    if (kJudgeItems[i].first > kJudgeItems[i].last) return false;
    if (i && kJudgeItems[i - 1].last >= kJudgeItems[i].first) return false;
  }
  return kJudgeItems[0].first >= kJudgeItemFirst && kJudgeItems[kJudgeItemRows - 1].last <= kJudgeItemLast;
}
// The lookup below halves the table: the rows must ascend without overlap.
static_assert(rowsAscend());

}  // namespace

uint32_t JudgeItemSheetLandscape(DrvContext* ctx, int32_t, WORD) { return JudgeIsSheetLandscape(ctx) ? 1 : 0; }

uint32_t JudgeItemSameSize(DrvContext* ctx, int32_t source, WORD) {
  return JudgeTrayHoldsPaperAnyFeed(ctx, static_cast<WORD>(source), outputPaper(ctx)) ? 1 : 0;
}

uint32_t JudgeResolutionOverCheck(DrvContext* ctx) { return JudgeGetResolutionLimitStrict(ctx, 1) == 0 ? 1 : 0; }

int JudgeSamePaperAsSource(DrvContext* ctx, WORD sourceItem) {
  // A source the tray layer does not describe leaves both at -1, which no
  // tray holds.
  int16_t paper = -1;
  int32_t orientation = -1;
  JudgeTrayPaperOf(ctx, sourceOf(ctx, sourceItem), &paper, &orientation);
  return JudgeMainTrayHoldsPaperNoAuto(ctx, static_cast<WORD>(paper), orientation) ? 1 : 0;
}

uint32_t JudgeItemSamePaper(DrvContext* ctx, int32_t sourceItem, WORD) {
  return static_cast<uint32_t>(JudgeSamePaperAsSource(ctx, static_cast<WORD>(sourceItem)));
}

uint32_t JudgeItemAutoFitPaper(DrvContext* ctx, int32_t, WORD) { return JudgeUsesAutoFitPaper(ctx) ? 1 : 0; }

uint32_t JudgeItemPaperClassIs(DrvContext* ctx, int32_t paperClass, WORD) {
  return JudgePaperClass(ctx, outputPaper(ctx)) == static_cast<BYTE>(paperClass) ? 1 : 0;
}

int JudgeClassPaperFeed(DrvContext* ctx, int landscape) {
  // The class tray lists know no manual feed.
  if (!JudgeNoManualFeed(ctx)) return 0;
  const WORD paper = outputPaper(ctx);
  const bool sheetMatches = landscape == JudgeIsSheetLandscape(ctx);
  switch (JudgePaperClass(ctx, paper)) {
    case 1:
      return sheetMatches ? JudgeClassTrayHoldsPaper(ctx, paper, 0) : 0;
    case 2:
      return sheetMatches ? JudgeClassTrayHoldsPaper(ctx, paper, 0) : JudgeClassTrayHoldsClass(ctx, 1, 0);
    case 3:
      return JudgeClassTrayHoldsClass(ctx, 1, 0) || JudgeClassTrayHoldsClass(ctx, 2, 0) ? 1 : 0;
    default:
      return 0;
  }
}

uint32_t JudgeItemClassPaperFeed(DrvContext* ctx, int32_t landscape, WORD) {
  return JudgeClassPaperFeed(ctx, landscape) ? 1 : 0;
}

uint32_t JudgeItemFreeSizePunch(DrvContext* ctx, int32_t, WORD) { return JudgeFin50PunchAvailable(ctx, 0, 0) ? 1 : 0; }

uint32_t JudgeItemCustomMediaBase(DrvContext* ctx, int32_t kind, WORD index) {
  return JudgeCustomMediaBaseIn(ctx, static_cast<WORD>(kIdCustomMedia1Quot + index), kind) ? 1 : 0;
}

uint32_t JudgeItemSelectedCustomMedia(DrvContext* ctx, int32_t kind, WORD) {
  return JudgeSelectedCustomMediaBaseIn(ctx, kind) ? 1 : 0;
}

uint32_t JudgeItemLockedDefaultOn(DrvContext* ctx, int32_t item, WORD) {
  if (!ItemIsDefaultLocked(ctx)) return 0;
  return ItemGetLockedDefaultRaw(ctx, static_cast<WORD>(item), nullptr) != 0 ? 1 : 0;
}

const JudgeItemRow* JudgeItemTable(int* count) {
  if (count) *count = kJudgeItemRows;
  return kJudgeItems;
}

const JudgeItemRow* JudgeFindItemRow(WORD id) {
  int lo = 0, hi = kJudgeItemRows;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (kJudgeItems[mid].last < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < kJudgeItemRows && kJudgeItems[lo].first <= id) return &kJudgeItems[lo];
  return nullptr;
}

uint32_t JudgeDispatch(DrvContext* ctx, WORD id) {
  if (id < kJudgeItemFirst || id > kJudgeItemLast) return 0;
  const JudgeItemRow* row = JudgeFindItemRow(id);
  if (!row) return 0;
  if (row->judge) return row->judge(ctx);
  if (row->judgeWith) return row->judgeWith(ctx, row->arg, static_cast<WORD>(id - row->first));
  return 0;
}

uint32_t JudgeEvaluateItem(DrvContext* ctx, WORD id) { return JudgeDispatch(ctx, id); }
