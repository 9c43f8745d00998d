// The public DEVMODE fields and the items: the merge of a caller's public
// fields, the items derived from them, the public fields rebuilt from the
// items (with the public defaults of a reset), and the paper geometry.
#pragma once

#include "settings/context.h"

// dmFields bits and public values of the DEVMODEW (wingdi.h), for the
// platform headers that do not carry them.
#ifndef DM_ORIENTATION
#define DM_ORIENTATION 0x00000001L
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_SCALE 0x00000010L
#define DM_COPIES 0x00000100L
#define DM_DEFAULTSOURCE 0x00000200L
#define DM_PRINTQUALITY 0x00000400L
#define DM_COLOR 0x00000800L
#define DM_DUPLEX 0x00001000L
#define DM_YRESOLUTION 0x00002000L
#define DM_TTOPTION 0x00004000L
#define DM_COLLATE 0x00008000L
#define DM_FORMNAME 0x00010000L
#define DM_ICMMETHOD 0x00800000L
#define DM_ICMINTENT 0x01000000L
#define DM_MEDIATYPE 0x02000000L
#define DM_DITHERTYPE 0x04000000L
#endif
#ifndef DMPAPER_USER
#define DMPAPER_USER 256
#endif
#ifndef DMORIENT_LANDSCAPE
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#endif

// Items these functions read and write.
enum : WORD {
  kItemOrientationId = 7,
  kItemPaperSizeId = 8,
  kItemDefaultSourceId = 13,
  kItemPrintQualityId = 14,
  kItemCollateId = 19,
  kItemPresentUIModeSrc = 36,
  kItemDstResolutionWId = 38,
  kItemSrcPaperLengthDot = 40,  // 40-45
  kItemOutPaperSizeId = 46,
  kItemDstPaperLengthDot = 47,  // 47-52
  kItemMediaTypeId = 54,
  kItemDuplexSwitch = 58,
  kItemSortSwitch = 61,
  kItemFreeShortOver = 85,
  kItemDuplexTypeId = 94,
  kItemResolutionBoth = 152,
  kItemUseUserMacro = 176,
  kItemUserPrintMacro = 179,
  kItemFreeSizeWidthDots = 340,
  kItemFreeSizeLengthDots = 341,
  kItemHidden2Func24 = 471,
  kItemDstPaperLengthMM = 596,  // 596-597
  kItemUiStartId = 1009,
  kItemBodyPrintLengthMM = 1248,  // 1248-1258
  kItemCustomFunc0 = 1504,
  kItemOtherId = 10274,
};
constexpr int kSameAsSourcePaperCode = 1024;

// ---- Public fields into the settings ------------------------------------------------
// Copies and checks the public fields that the scratch record announces in
// its dmFields into the working record, through the acceptors.
//   working  in-out: the context's record (its first 220 bytes)
//   scratch  in: the merge's scratch record (current layout)
//   ctx      in-out: the context
void DmMergePublicFields(DEVMODEW* working, const DEVMODEW* scratch, DrvContext* ctx);
// The graphics library's build: an explicit size is taken also beside a
// custom paper code, a taken or slot size is exchanged for landscape, and
// an orientation alone exchanges the size W holds (once: the work record
// remembers the size it exchanged, so merging the same DEVMODE again never
// swaps it back). Same arguments.
void GrDmMergePublicFields(DEVMODEW* working, const DEVMODEW* scratch, DrvContext* ctx);
// The print-quality part of DmMergePublicFields (same arguments).
void DmMergePrintQuality(DEVMODEW* working, const DEVMODEW* scratch, DrvContext* ctx);
// Carries the public fields present in both records into the items and
// finishes the merge's item work (fallback rules in merge mode).
void DmApplyPublicToItems(DEVMODEW* working, const DEVMODEW* scratch, DrvContext* ctx);

// ---- Settings into the public fields ---------------------------------------------------
// Public fields from the items: resolution, paper, output paper, flag bytes,
// identification, then duplex and media type.
//   record  in-out: the context's record or a copy of it
//   mode    in: 0 settings-file save, 1 defaults, 2 merge, 3 and 4 other
//           callers; 1, 3 and 4 also write the identification text
void DmApplyItemsToPublic(DEVMODEW* record, DrvContext* ctx, int mode);
// The first half of DmApplyItemsToPublic (without duplex and media type).
void DmApplyItemsToPublicBase(DEVMODEW* record, DrvContext* ctx, int mode);
// dmDuplex of the record from rdmFuncSelectDuplex and rdmDuplexType.
void DmSetDuplexFromItems(DEVMODEW* record, DrvContext* ctx);
// dmMediaType of the record := rdmMediaType (54).
void DmSetMediaTypeFromItem(DEVMODEW* record, DrvContext* ctx);
// dmYResolution, rdmDstResolutionW and H := dmPrintQuality, with the
// balance macro; a print quality of 0 or a preset code changes nothing.
void DmSetResolutionFromQuality(DEVMODEW* record, DrvContext* ctx);
// rdmDstResolutionH, dmPrintQuality and dmYResolution := rdmDstResolutionW.
void DmSetQualityFromResolution(DEVMODEW* record, DrvContext* ctx);
// The public part of the context's record from the model's defaults.
//   mode  in: 1 (the only mode of this build)
void DmSetPublicDefaults(int mode, DrvContext* ctx);
// Fallback rules in reset mode, the public fields from the items (mode 1)
// and the header texts.
void DmFinishDefaults(DEVMODEW* record, DrvContext* ctx);
// The header texts (see DmWriteHeaderTexts), under the name other
// libraries use.
void DmFillIdentityHeader(DrvContext* ctx);

// ---- Paper geometry ---------------------------------------------------------------------
// Items 40-45 from the record's dmPaperLength and dmPaperWidth (0.1 mm),
// clamped to the custom-size limits, at the print quality's dpi
// (rdmDstResolutionW or 600 when the quality is not a dpi).
void DmSetSourceItemsFromCustomSize(DEVMODEW* record, DrvContext* ctx);
// Items 40-45 and 85 and the record's paper fields for paper code `paper`.
//   itemId         in: the paper item (8)
//   swapLandscape  in: 1 swaps a custom size's width and length when the
//                  record is landscape
// Returns the record's new dmFields; when the paper is neither a custom
// size nor a model paper with an area, the model-paper test (0 or 1) and
// dmFields unchanged.
DWORD DmSourcePaperItems(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record, int swapLandscape);
void DmSetSourcePaperItems(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record);
void DmSetSourcePaperItemsOriented(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record);
// The same for callers that pass "landscape allowed" (1 swaps) or a mode
// (1 swaps; returns the new dmFields).
void DmApplyPaperSizeChange(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record, int landscapeAllowed);
DWORD DmApplyPaperSize(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record, WORD mode);
// Items 47-52, 596 and 597 for output code `paper` (item `itemId`, 46; 1024
// follows the source paper), then the finishing extents.
void DmOutputPaperItems(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record, int swapLandscape);
void DmSetOutputPaperItems(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record);
void DmSetOutputPaperItemsOriented(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record);
void DmDeriveDestinationPaper(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record, int landscapeAllowed);
// The graphics library's builds, whatever the library (the shared callers
// run them there through SettingsBuilds): the source items turn a custom
// size whenever dmOrientation is 2; the output items of a same-as-source
// paper are always the source items (a custom source's slot also fills the
// free-size items), and a custom destination turns when its slot's own
// orientation is 2.
void GrApplyPaperSizeChange(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record);
void GrDeriveDestinationPaper(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record);
// Items 1248-1258 from the model's body, bind and adjust extents.
void DmSetFinishingExtents(DrvContext* ctx);
// The tray of a custom-size paper.
//   mode  in: low byte 0 returns the tray; 1 writes it into dmDefaultSource
//         and returns 1; other: 0
// Returns 0 for a paper that is not a custom-size code.
int DmGetCustomPaperTray(DrvContext* ctx, int paper, int mode);
int DmCustomPaperTray(DrvContext* ctx, int paper, int apply);
// 1 for the custom-size codes 256, 384-393 and 448.
int DmIsCustomPaperCode(int paper);
// 1 for 1024, the output paper that is the same as the source paper.
int DmIsSameAsSource(int paper);
// A custom length in 1200-dpi dots held inside the model's limits of item
// `limitItem` (936 width, 937 length); unchanged without limits.
DWORD DmClampCustomDots(DrvContext* ctx, WORD limitItem, DWORD dots);
