// The data the computed judge items read: cached item getters, the tray
// layer (which paper and feed orientation each source holds), the paper-size
// lists of the finisher families, the finisher-family predicates, the paper
// classes chosen by the machine id, and the custom-media base-type tests.
//
// Every operation takes the context first, reads its current settings and
// changes none. A NULL context, a context without a work record or model
// record, or an item the context lacks reads as 0; no operation fails.
// Paper and source codes are passed as unsigned 16-bit values; lists and
// tables compare them as signed 16-bit numbers.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;

// ---- Paper codes -------------------------------------------------------------
// The DEVMODE paper codes the judges name (24 codes; 384-393 count as one).
enum : WORD {
  kJudgePaperLetter = 1,           // "LETTER"
  kJudgePaperDLT = 3,              // "DLT"
  kJudgePaperLegal = 5,
  kJudgePaperHLT = 6,              // "HLT"
  kJudgePaperExecutive = 7,
  kJudgePaperA3 = 8,
  kJudgePaperA4 = 9,
  kJudgePaperA5 = 11,
  kJudgePaperB4 = 12,
  kJudgePaperB5 = 13,
  kJudgePaperFolio = 14,
  kJudgePaperPostcard = 43,        // "POSTCARD2"
  kJudgePaperA6 = 70,
  kJudgePaperDoublePostcard = 82,
  kJudgePaperB6 = 88,
  kJudgePaper16K = 93,
  kJudgePaperUser = 256,           // user-defined size
  kJudgePaperFreeSize1 = 384,      // free sizes 1 to 10: 384-393
  kJudgePaperFreeSize10 = 393,
  kJudgePaperCustom448 = 448,
  kJudgePaperFreeSize = 449,
  kJudgePaperA3Wide = 512,         // "A3WIDE"
  kJudgePaperFoolscap = 513,
  kJudgePaperF = 514,              // "F"
  kJudgePaper517 = 517,            // a driver paper code without a name
};

// ---- Paper sources (values of dmDefaultSource) --------------------------------
enum : WORD {
  kJudgeSourceTray1 = 1,
  kJudgeSourceTray3 = 2,           // tray 3 is code 2
  kJudgeSourceTray2 = 3,           // tray 2 is code 3
  kJudgeSourceManual = 4,          // the bypass or the multi-sheet feeder
  kJudgeSourceAuto = 7,            // automatic selection
  kJudgeSourceTray5 = 11,          // tray 5, the large-capacity tray
  kJudgeSourceTray4 = 256,
  kJudgeSourceMassTray5 = 261,
  kJudgeSourceTray6 = 262,
  kJudgeSourceTray7 = 263,
  kJudgeSourceCoverFeeder = 286,
};

// ---- Cached getters ---------------------------------------------------------------
// X(name, item id): one getter, one cache slot, in slot order. An id of 0
// marks a getter whose item depends on the machine code:
//   kJgTray5Paper / Orient / Lock: machines 144 and 150 rdmTray5Paper (10179),
//     rdmTrayOrient4 (10147), rdmTrayLock4 (10243); other machines
//     rdmTray26PaperLCT1 (10200), rdmTrayOrient25 (10168), rdmTrayLock25 (10264);
//   kJgMixedA..D (the four items of the mixed finisher family): machines 158,
//     186 and 165 ...FIN4NA2, ...FIN4EU, ...FIN4NE, ...FIN4NoPunch (10098-10101);
//     machine 162 ...Fin3000NA2, ...Fin3000EU2, ...FIN2NE, ...Fin3000NA3
//     (10078, 10079, 10092, 10080); other machines ...FIN2NA, ...FIN2EU,
//     ...FIN2NE, ...FIN2NoPunch (10090-10093).
// Where an item belongs to several finisher families each family has its own
// getter (kJgDom*, kJgQuellon*, kJg4Dom* read the same items).
// clang-format off
#define ZELT_JUDGE_GETTERS(X)                                   \
  /* job settings */                                            \
  X(kJgOrientation, 7)            /* dmOrientation */           \
  X(kJgDefaultSource, 13)         /* dmDefaultSource */         \
  X(kJgCoverInputTray, 125)       /* rdmCoverInputTray */       \
  X(kJgMPInputTray, 123)          /* rdmMPInputTray */          \
  X(kJgFuncSelectStaple, 63)      /* rdmFuncSelectStaple */     \
  X(kJgStapleType, 121)           /* rdmStapleType */           \
  X(kJgFuncSelectPunch, 62)       /* rdmFuncSelectPunch */      \
  X(kJgPunchType, 120)            /* rdmPunchType */            \
  X(kJgFuncSelectNup, 56)         /* rdmFuncSelectNup */        \
  X(kJgNupType, 92)               /* rdmNUPType */              \
  X(kJgFuncSelectDuplex, 58)      /* rdmFuncSelectDuplex */     \
  X(kJgDuplexType, 94)            /* rdmDuplexType */           \
  /* tray papers */                                             \
  X(kJgTray1Paper, 10175)                                       \
  X(kJgTray2Paper, 10176)                                       \
  X(kJgTray3Paper, 10177)                                       \
  X(kJgTray4Paper, 10178)                                       \
  X(kJgTray5Paper, 0)             /* by machine */              \
  X(kJgTray6Paper, 10180)                                       \
  X(kJgTray7Paper, 10181)                                       \
  X(kJgTrayLctPaper, 10200)       /* rdmTray26PaperLCT1 */      \
  X(kJgTrayManualPaper, 10202)    /* rdmTray28PaperManual */    \
  X(kJgTrayMultiPaper, 10203)     /* rdmTray29PaperMulti */     \
  X(kJgTrayExt1Paper, 10204)      /* rdmTray30PaperExt1 */      \
  /* orientation bits: 0 portrait feed, 1 landscape feed */     \
  X(kJgTrayOrient0, 10143)                                      \
  X(kJgTrayOrient1, 10144)                                      \
  X(kJgTrayOrient2, 10145)                                      \
  X(kJgTrayOrient3, 10146)                                      \
  X(kJgTray5Orient, 0)            /* by machine */              \
  X(kJgTrayOrient5, 10148)                                      \
  X(kJgTrayOrient6, 10149)                                      \
  X(kJgTrayOrient25, 10168)                                     \
  X(kJgTrayOrient27, 10170)                                     \
  X(kJgTrayOrient28, 10171)                                     \
  X(kJgTrayOrient29, 10172)                                     \
  /* lock bits: 1 takes no part in automatic selection */       \
  X(kJgTrayLock0, 10239)                                        \
  X(kJgTrayLock1, 10240)                                        \
  X(kJgTrayLock2, 10241)                                        \
  X(kJgTrayLock3, 10242)                                        \
  X(kJgTray5Lock, 0)              /* by machine */              \
  X(kJgTrayLock5, 10244)                                        \
  X(kJgTrayLock6, 10245)                                        \
  X(kJgTrayLock25, 10264)                                       \
  X(kJgTrayLock27, 10266)                                       \
  X(kJgTrayLock28, 10267)                                       \
  /* source options */                                          \
  X(kJgSourceOptionManual, 10021) /* rdmSourceOptionTypeManual */ \
  X(kJgSourceOptionMulti, 10022)  /* rdmSourceOptionTypeMulti */  \
  X(kJgSourceOptionLct1, 10018)   /* rdmSourceOptionTypeLCT1 */   \
  /* finisher options: Fin2000 */                               \
  X(kJgFin2000, 10058)                                          \
  X(kJgFin2000NA, 10074)                                        \
  X(kJgFin2000EU, 10075)                                        \
  X(kJgFin2000NE, 10076)                                        \
  X(kJgFin2000NoPunch, 10077)                                   \
  /* Fin3000 */                                                 \
  X(kJgFin3000, 10050)                                          \
  X(kJgFin3000NA2, 10078)                                       \
  X(kJgFin3000EU2, 10079)                                       \
  X(kJgFin3000NA3, 10080)                                       \
  X(kJgFin3000NoPunch, 10081)                                   \
  /* single-item families */                                    \
  X(kJgFinBF, 10059)              /* rdmOutputOptionTypeFinBF */  \
  X(kJgType14, 10060)             /* rdmOutputOptionType14 */     \
  X(kJgType15, 10061)             /* rdmOutputOptionType15 (FinBrask) */ \
  /* FinMF */                                                   \
  X(kJgFinMF, 10082)                                            \
  X(kJgFin1NA, 10086)                                           \
  X(kJgFin1EU, 10087)                                           \
  X(kJgFin1NE, 10088)                                           \
  X(kJgFin1NoPunch, 10089)                                      \
  /* FinMixed: a, b, c, d by machine */                         \
  X(kJgMixedA, 0)                                               \
  X(kJgMixedB, 0)                                               \
  X(kJgMixedC, 0)                                               \
  X(kJgMixedD, 0)                                               \
  /* Fin50 */                                                   \
  X(kJgFin50, 10083)                                            \
  X(kJgFin2NA, 10090)                                           \
  X(kJgFin2EU, 10091)                                           \
  X(kJgFin2NE, 10092)                                           \
  X(kJgFin2NoPunch, 10093)                                      \
  /* Fin100 */                                                  \
  X(kJgFin100, 10084)                                           \
  X(kJgFin3NA, 10094)                                           \
  X(kJgFin3EU, 10095)                                           \
  X(kJgFin3NE, 10096)                                           \
  X(kJgFin3NoPunch, 10097)                                      \
  /* FinDom */                                                  \
  X(kJgDomFin1Dom, 10102)                                       \
  X(kJgDomFin4NA2, 10098)                                       \
  X(kJgDomFin4EU, 10099)                                        \
  X(kJgDomFin4NE, 10100)                                        \
  X(kJgDomFin4NoPunch, 10101)                                   \
  X(kJgDomFin2Dom, 10103)                                       \
  /* FinQuellon */                                              \
  X(kJgQuellonFin1Dom, 10102)                                   \
  X(kJgQuellonFin4NA2, 10098)                                   \
  X(kJgQuellonFin4EU, 10099)                                    \
  X(kJgQuellonFin4NE, 10100)                                    \
  X(kJgQuellonFin4NoPunch, 10101)                               \
  /* Fin3Dom */                                                 \
  X(kJgFin3Dom, 10104)                                          \
  /* Fin4Dom */                                                 \
  X(kJgFin4Dom, 10105)                                          \
  X(kJg4DomFin4NA2, 10098)                                      \
  X(kJg4DomFin4EU, 10099)                                       \
  X(kJg4DomFin4NE, 10100)                                       \
  X(kJg4DomFin4NoPunch, 10101)
// clang-format on

enum JudgeGetter : uint8_t {
#define ZELT_JG_ENUM(name, id) name,
  ZELT_JUDGE_GETTERS(ZELT_JG_ENUM)
#undef ZELT_JG_ENUM
  kJudgeGetterCount
};
static_assert(kJudgeGetterCount == 96);

// Raw value of the getter's item in the current DEVMODE buffer (as
// ItemGetRaw: i8/i16 sign-extended). The first call that finds the item
// remembers it in the getter's work-record slot; later calls skip the
// lookup. The value itself is never cached.
//   ctx    in-out: the context (its work record holds the slot)
//   which  in: the getter
// Returns the value; 0 for an item the context lacks (the slot stays empty
// and the next call looks again), an unknown getter or no context.
uint64_t JudgeCachedGet(DrvContext* ctx, JudgeGetter which);
// The item id the getter reads on this context's machine (0 for an unknown
// getter).
WORD JudgeGetterItemId(DrvContext* ctx, JudgeGetter which);
// The index into the context's item table that the getter's slot holds, or
// -1 while the slot is empty. For tests and diagnostics.
int32_t JudgeGetterSlot(DrvContext* ctx, JudgeGetter which);

// Uncached getters: raw rdmBackCoverInputTray (127), wdmChapterTray (1023),
// rdmReverseCoverInputTray (408); 0 when the item is missing.
uint64_t JudgeGetBackCoverTray(DrvContext* ctx);
uint64_t JudgeGetChapterTray(DrvContext* ctx);
uint64_t JudgeGetReverseCoverTray(DrvContext* ctx);

// Raw value of any item (ItemGetRaw); 0 for a missing item.
uint64_t JudgeGetItemRaw(DrvContext* ctx, WORD id);
// Raw rdmOutputOptionTypePunch2 (10073) when `second` is non-zero, else
// rdmOutputOptionTypePunch (10072).
uint64_t JudgeGetPunchUnitFlag(DrvContext* ctx, int second);
// Whether the output is fitted automatically to the default paper
// (ItemUsesAutoFitPaper).
int JudgeUsesAutoFitPaper(DrvContext* ctx);

// The machine code of the context's model record (109 in the template); 0
// without a model record.
uint64_t JudgeMachineCode(DrvContext* ctx);

// ---- Tray layer --------------------------------------------------------------------
// One row of the source table: the getters of the paper a source holds, its
// feed-orientation bit and its automatic-selection lock bit (kJudgeGetterCount
// where a row has none). 12 rows for 11 source codes: trays 1, 2, 3, 4, mass
// tray 5, trays 6 and 7, the large-capacity tray (11), the manual feed (4)
// twice (the bypass, then the multi-sheet feeder), the cover feeder (no lock
// bit) and automatic selection (7, no getters: it uses all the others but
// the cover feeder).
struct JudgeSourceRow {
  WORD source;
  JudgeGetter paper;
  JudgeGetter orient;
  JudgeGetter lock;
};
// The source table.
//   count  out, optional: the number of rows (12)
// Returns the rows (static, never written).
const JudgeSourceRow* JudgeSourceTable(int* count);

// 1 when `source` holds `paper` lying for feed orientation `orientation`
// (0 portrait, 1 landscape). Automatic selection (7) asks every source it may
// use; on machines 165, 162 and 109 trays 1-4 hold a custom paper when they
// hold a free-size paper. 0 for a source no rule names.
int JudgeTrayHoldsPaper(DrvContext* ctx, WORD source, WORD paper, int32_t orientation);
// JudgeTrayHoldsPaper for the selected source (dmDefaultSource).
int JudgeMainTrayHoldsPaper(DrvContext* ctx, WORD paper, int32_t orientation);
// The same, but automatic selection counts as tray 1 unless
// JudgeMachineKeepsAuto.
int JudgeMainTrayHoldsPaperNoAuto(DrvContext* ctx, WORD paper, int32_t orientation);
// Feed bits of the selected source for `paper`: bit 0 it can be fed with
// orientation bit 0, bit 1 with orientation bit 1; 0 when it cannot.
WORD JudgeTrayFeedBits(DrvContext* ctx, WORD paper);
// JudgeTrayHoldsPaper without any orientation test.
int JudgeTrayHoldsPaperAnyFeed(DrvContext* ctx, WORD source, WORD paper);
// The paper code and orientation bit `source` holds.
//   paper, orientation  out: written only for a source the table knows
//                       (callers preset both to -1); automatic selection
//                       (7) and unknown codes write nothing, and so does the
//                       manual feed when the machine has no manual source
void JudgeTrayPaperOf(DrvContext* ctx, WORD source, int16_t* paper, int32_t* orientation);
// 1 for 256, 384-393, 448 and 449 (low 16 bits compared).
int JudgeIsCustomPaper(DrvContext* ctx, WORD paper);
// 1 for 384-393 and 449.
int JudgeIsFreeSizePaper(DrvContext* ctx, WORD paper);
// 1 when the machine keeps automatic selection in
// JudgeMainTrayHoldsPaperNoAuto (22 machines, and 145 and 148 when the
// driver type is 1).
int JudgeMachineKeepsAuto(DrvContext* ctx);

// ---- Paper-size lists ----------------------------------------------------------------
// Each: 1 when the family's finisher takes `paper`. `wide` non-zero also
// accepts the wide extras (the judges pass it when asking about punching
// or the feed, not about stapling). The lists of FinBF, Type14, FinBrask and
// Fin3Dom have no wide extras and ignore `wide`; all share one signature so
// that family tables can hold them.
typedef int (*JudgeSizeListFn)(DrvContext* ctx, WORD paper, int wide);
int JudgeFin2250SizeOk(DrvContext* ctx, WORD paper, int wide);
int JudgeFinBFSizeOk(DrvContext* ctx, WORD paper, int wide);
int JudgeType14SizeOk(DrvContext* ctx, WORD paper, int wide);
int JudgeFinBraskSizeOk(DrvContext* ctx, WORD paper, int wide);
int JudgeFinMFSizeOk(DrvContext* ctx, WORD paper, int wide);
int JudgeFinMixedSizeOk(DrvContext* ctx, WORD paper, int wide);
int JudgeFin50SizeOk(DrvContext* ctx, WORD paper, int wide);
int JudgeFin100SizeOk(DrvContext* ctx, WORD paper, int wide);
int JudgeFinDomSizeOk(DrvContext* ctx, WORD paper, int wide);
int JudgeFinQuellonSizeOk(DrvContext* ctx, WORD paper, int wide);
int JudgeFin3DomSizeOk(DrvContext* ctx, WORD paper, int wide);
int JudgeFin4DomSizeOk(DrvContext* ctx, WORD paper, int wide);
// 1 for the large papers 8, 12, 5, 3, 514, 513, 14, 517, 512.
int JudgeIsLargePaper(DrvContext* ctx, WORD paper);

// NA/EU punch lists: 1 when `paper` is NOT refused for NA and EU punching.
typedef int (*JudgeNaEuListFn)(DrvContext* ctx, WORD paper);
int JudgeFin2250NaEuPunchOk(DrvContext* ctx, WORD paper);
int JudgeFinMFNaEuPunchOk(DrvContext* ctx, WORD paper);
int JudgeFinMixedNaEuPunchOk(DrvContext* ctx, WORD paper);
int JudgeFin50NaEuPunchOk(DrvContext* ctx, WORD paper);
int JudgeFin100NaEuPunchOk(DrvContext* ctx, WORD paper);
int JudgeFinQuellonNaEuPunchOk(DrvContext* ctx, WORD paper);
int JudgeFin4DomNaEuPunchOk(DrvContext* ctx, WORD paper);
int JudgeFinDomNaEuPunchOk(DrvContext* ctx, WORD paper);

// ---- Finisher families ---------------------------------------------------------------
// Each: 1 when at least one of the family's option items is set (tested in
// the family's order, stopping at the first that is set).
int JudgeHasFin2000(DrvContext* ctx);
int JudgeHasFin3000(DrvContext* ctx);
int JudgeHasFin2250(DrvContext* ctx);     // Fin2000 or Fin3000
int JudgeHasFinBF(DrvContext* ctx);
int JudgeHasType14(DrvContext* ctx);
int JudgeHasFinBrask(DrvContext* ctx);    // rdmOutputOptionType15
int JudgeHasFinMF(DrvContext* ctx);
int JudgeHasFinMixed(DrvContext* ctx);    // kJgMixedA..D
int JudgeHasFin50(DrvContext* ctx);
int JudgeHasFin100(DrvContext* ctx);
int JudgeHasFinDom(DrvContext* ctx);
int JudgeHasFinQuellon(DrvContext* ctx);
int JudgeHasFin3Dom(DrvContext* ctx);
int JudgeHasFin4Dom(DrvContext* ctx);

// ---- Paper classes (chosen by rdmMachineID) ----------------------------------------------
// The class byte (1-3) of `paper` in the class table of the machine id (144;
// 158 or 186; 162); 0 when the id has no table or the paper no row.
BYTE JudgePaperClass(DrvContext* ctx, WORD paper);
// 1 when a source of the machine id's class tray list holds `paper` with
// feed orientation `orientation`; 0 without a tray list.
int JudgeClassTrayHoldsPaper(DrvContext* ctx, WORD paper, int32_t orientation);
// 1 when a source of the class tray list holds a paper of class `paperClass`
// with feed orientation `orientation`.
int JudgeClassTrayHoldsClass(DrvContext* ctx, BYTE paperClass, int32_t orientation);
// 1 unless the job uses the manual feed (4) anywhere: the main source, a
// cover, inserted sheets, back cover, reverse cover or chapters.
int JudgeNoManualFeed(DrvContext* ctx);
// 1 when one of wdmChapterUseTray1-7 is the manual feed (4).
int JudgeChapterUsesManual(DrvContext* ctx);

// ---- Custom media -----------------------------------------------------------------------------
// 1 when the raw value of `baseItem` (a wdmCustomMedia<n>Quot item) is in the
// base-type list of `kind` (0 and 5 share one list; 1, 2, 3, 6); 0 for kind
// 4, kinds above 6 and negative kinds.
int JudgeCustomMediaBaseIn(DrvContext* ctx, WORD baseItem, int32_t kind);
// 1 when the selected media type (rdmCoverMediaType for kind 5, else
// rdmMediaType) is custom medium 1025-1040 whose base type is in the list
// of `kind`.
int JudgeSelectedCustomMediaBaseIn(DrvContext* ctx, int32_t kind);
// 1 unless the Fin50 family is installed with rdmOutputOption2TypeFIN2NoPunch
// set. The two further arguments are accepted and ignored.
int JudgeFin50PunchAvailable(DrvContext* ctx, int32_t unused1, int32_t unused2);
