// The job-time settings operations document and page control call: the
// reload at the start of a document, the job-control read, the two fit
// slots around the DEVMODE copy, and the carry-over at a device reset.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;

// rdmFrontFunc (348): bit 3 runs fit rule A, bit 5 fit rule B.
constexpr WORD kItemFrontFunc = 348;
constexpr uint32_t kFrontFuncFitRuleA = 0x8, kFrontFuncFitRuleB = 0x20;

// Rebuilds the job's settings at StartDoc: the stored classes, waiting
// bidirectional results, the document's DEVMODE merged with `flags`, the
// job paper rules, the stored bidirectional switch; the identity texts the
// context held before (those that fit their settings) are put back, then
// the job-control store's texts are read over them.
//   ctx      in-out: the device's context
//   devmode  in, optional: the document's DEVMODE (NULL: stored settings)
//   printer  in: the queue handle the job-control read uses
//   jobId    in: the job (its owner decides whether the store is read)
// Returns 1; 0 without a context, work record or buffer, when memory runs
// out or the merge fails (the identity texts are put back either way).
int GrReloadJobSettings(DrvContext* ctx, const DEVMODEW* devmode, DWORD flags, HANDLE printer, DWORD jobId);
// Reads the job's identity texts from the job-control store into the
// settings. Always 1 (a missing library reads nothing).
int GrJcReadJobFields(DrvContext* ctx, HANDLE printer, DWORD jobId);

// The job paper at StartDoc, on the context's working DEVMODE: the collate
// flag into rdmFuncSelectSort (0 without DM_COLLATE, 1 when dmCollate is 1,
// else kept), fit rule A (rdmFrontFunc bit 3), fit rule B (bit 5), then
// feature-module event 37. Nothing without a context, work record or buffer.
void GrPrepareJobPaper(DrvContext* ctx);

// The fit slots: the output-paper values a fit rule replaced, put back for
// the DEVMODE copy and fitted again after it. A save with `save` non-zero
// keeps rdmOutPaperSize, rdmFuncSelectScale and rdmScaleType and sets the
// slot's flag to 1; with 0 it only clears the flag. A restore writes the
// kept values back (raw) when the flag is set. The rules act only on the
// fit output papers 1024-1028: rule A fits the output paper when the
// automatic fit applies (scaling on, type 2, unless N-up or a special
// duplex) and else clears slot A; rule B clears slot B when the automatic
// fit applies and else saves slot B, fitting the paper only when the source
// paper is in the region's list. Each does nothing without a context, work
// record or buffer; the flag getters give 0 without a work record.
void GrSaveFitSlotA(DrvContext* ctx, DWORD save);
void GrSaveFitSlotB(DrvContext* ctx, DWORD save);
void GrRestoreFitSlotA(DrvContext* ctx);
void GrRestoreFitSlotB(DrvContext* ctx);
DWORD GrGetFitSlotAFlag(DrvContext* ctx);
DWORD GrGetFitSlotBFlag(DrvContext* ctx);
void GrSetFitSlotAFlag(DrvContext* ctx, DWORD value);
void GrSetFitSlotBFlag(DrvContext* ctx, DWORD value);
void GrFitRuleA(DrvContext* ctx);
void GrFitRuleB(DrvContext* ctx);

// At a device reset: the identity settings of the old context into the new
// one.
void GrCarryJobFields(DrvContext* newCtx, DrvContext* oldCtx);
// Rebuilds `newDevmode` from `oldDevmode` when both print alike (colour,
// quality, duplex): the old bytes, with the new paper, orientation, copies,
// scaling, image and colour settings taken back (and the new source, media
// and output tray when the old output paper follows the source, 1024).
//   oldDevmode  in: the old device's copy (dmSize + dmDriverExtra bytes)
//   newDevmode  in-out: the new device's copy, of the same sizes
// Returns 1 when rebuilt; 0 with nothing changed when either is missing,
// either lacks this driver's whole private part (public size 220, private
// part of 1,016 bytes or more, passing the full private check), their sizes
// differ, they print differently, or memory runs out.
int GrMergeResetDevmode(const DEVMODEW* oldDevmode, DEVMODEW* newDevmode);
