// The job-time settings operations document and page control call: the
// reload at the start of a document, the job-control read, the two fit
// slots around the DEVMODE copy, and the carry-over at a device reset.
#pragma once

#include "zplat/zplat.h"

struct DrvContext;

// Rebuilds the job's settings from the document's DEVMODE (NULL: the
// stored settings) with merge flags `flags`. 1, or 0 when the merge fails.
int GrReloadJobSettings(DrvContext* ctx, const DEVMODEW* devmode, DWORD flags, HANDLE printer, DWORD jobId);
// Reads the job's identity texts from the job-control store into the
// settings. Always 1 (a missing library reads nothing).
int GrJcReadJobFields(DrvContext* ctx, HANDLE printer, DWORD jobId);

// The fit slots: the output-paper values a fit rule replaced, put back for
// the DEVMODE copy and fitted again after it.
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
// quality, duplex); 1 when rebuilt, else 0 with nothing changed.
int GrMergeResetDevmode(const DEVMODEW* oldDevmode, DEVMODEW* newDevmode);
