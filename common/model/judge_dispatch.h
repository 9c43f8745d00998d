// The judge dispatcher: the table of the computed judge items 743-932, which
// the rules read through their ZLD_ symbols, and the judges of those items
// that are not finisher judges (sheet orientation, same-size and same-paper
// trays, paper classes, custom media, locked defaults, resolution limit).
//
// Every judge reads the context's current settings through the judge data
// layer and answers 0 or 1; none fails (a missing item reads as 0). The one
// judge with effects is the resolution check (item 855): see
// JudgeComputeResolutionLimit.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;

// First and last id of the judge-item table; 933 and 934 are judge items
// without a judge.
constexpr WORD kJudgeItemFirst = 743;
constexpr WORD kJudgeItemLast = 932;

// One row of the judge-item table: ids first..last answer through `judge`
// (a judge of the context alone) or `judgeWith` (called with the row's
// argument and the id's place in the row, 0 for `first`). A row with
// neither answers 0.
struct JudgeItemRow {
  WORD first;
  WORD last;
  uint32_t (*judge)(DrvContext* ctx);
  uint32_t (*judgeWith)(DrvContext* ctx, int32_t arg, WORD index);
  int32_t arg;
};

// The value of judge item `id` now.
//   ctx  in-out: the context (only item 855 writes settings)
//   id   in: the item id
// Returns the judge's answer (0 or 1); 0 for ids outside 743-932 and for
// the ids the table does not list.
uint32_t JudgeDispatch(DrvContext* ctx, WORD id);

// The judge-item table in ascending id order.
//   count  out, optional: the number of rows
const JudgeItemRow* JudgeItemTable(int* count);
// The row that lists `id`; NULL for an id the table does not list.
const JudgeItemRow* JudgeFindItemRow(WORD id);

// ---- Judges of the table (the argument and index as JudgeItemRow passes them) ----
// JudgeIsSheetLandscape (839).
uint32_t JudgeItemSheetLandscape(DrvContext* ctx, int32_t unused, WORD index);
// The source code `source` holds the effective output paper in either feed
// orientation (840-846, 849, 850, 852, 853).
uint32_t JudgeItemSameSize(DrvContext* ctx, int32_t source, WORD index);
// 1 when JudgeGetResolutionLimitStrict (mode 1) is 0 (855). Each call
// applies the resolution lock and recomputes the paper items.
uint32_t JudgeResolutionOverCheck(DrvContext* ctx);
// JudgeSamePaperAsSource of the source item `sourceItem` (856-860).
uint32_t JudgeItemSamePaper(DrvContext* ctx, int32_t sourceItem, WORD index);
// JudgeUsesAutoFitPaper (861).
uint32_t JudgeItemAutoFitPaper(DrvContext* ctx, int32_t unused, WORD index);
// The paper class of the effective output paper is `paperClass` (862-864).
uint32_t JudgeItemPaperClassIs(DrvContext* ctx, int32_t paperClass, WORD index);
// JudgeClassPaperFeed with landscape flag `landscape` (865, 866).
uint32_t JudgeItemClassPaperFeed(DrvContext* ctx, int32_t landscape, WORD index);
// JudgeFin50PunchAvailable (763).
uint32_t JudgeItemFreeSizePunch(DrvContext* ctx, int32_t unused, WORD index);
// The base type of custom medium index + 1 (wdmCustomMedia<n>Quot, item
// 1538 + index) is in the base-type list of `kind` (871-886, 908-931).
uint32_t JudgeItemCustomMediaBase(DrvContext* ctx, int32_t kind, WORD index);
// JudgeSelectedCustomMediaBaseIn of `kind` (903, 905, 932).
uint32_t JudgeItemSelectedCustomMedia(DrvContext* ctx, int32_t kind, WORD index);
// The administrator's default lock holds and the locked default of `item`
// is not 0 (890 rdmFuncSelectCopyProtect, 891 rdmFuncSelectTonerSave).
uint32_t JudgeItemLockedDefaultOn(DrvContext* ctx, int32_t item, WORD index);

// ---- Judges other code asks as well ---------------------------------------------
// Whether the paper and feed orientation that the special source named by
// `sourceItem` holds are also held, with that orientation, by the job's main
// source (automatic selection counting as tray 1 on the machines that do
// not keep it).
//   sourceItem  in: rdmCoverInputTray (125), rdmMPInputTray (123),
//               rdmBackCoverInputTray (127), wdmChapterTray (1023) or
//               rdmReverseCoverInputTray (408); any other item is read raw
// Returns 1 or 0; 0 for a source the tray layer does not describe.
int JudgeSamePaperAsSource(DrvContext* ctx, WORD sourceItem);
// Whether the effective output paper can be fed by class for the feed
// orientation `landscape` (1 landscape, 0 portrait) without the manual
// feed: by its paper class and the class tray list of rdmMachineID.
// Returns 1 or 0; 0 when the job uses the manual feed anywhere.
int JudgeClassPaperFeed(DrvContext* ctx, int landscape);
