// The resolution limit: the resolution to which a job must be brought down
// because its paper is too large for the printer's page memory at the
// resolution asked for, and the paper-size checks it is made of.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;

// Page-memory limits in dots at the job's resolution.
constexpr uint32_t kJudgePaperLimitDots = 30708;
constexpr uint32_t kJudgeWidePaperLimitDots = 32124;
// The resolution a job is brought down to.
constexpr WORD kJudgeLimitDpi = 600;

// The resolution limit of the current settings. Not a pure query: when the
// administrator's resolution lock applies (build switch 2, the lock bit and
// a locked code with a row in the resolution table) the locked resolution
// is written into the resolution item, and unless the tint-block rule
// answers first the resolution, source-paper and output-paper items are
// recomputed from the context's DEVMODE.
//   ctx     in-out: the context
//   mode    in: 0 the resolution item is dmPrintQuality, 1 rdmDstResolutionW
//   strict  in: with the lock, 1 answers 0 when the old resolution was at
//           most the limit, 0 only when it equalled the limit
// Returns the dpi the job must be brought down to (600, or the locked
// resolution when smaller), 0 for none; 0 without a context or DEVMODE.
WORD JudgeComputeResolutionLimit(DrvContext* ctx, int mode, int strict);
// JudgeComputeResolutionLimit with strict 0. The DEVMODE merge writes a
// non-zero answer into dmPrintQuality.
WORD JudgeGetResolutionLimit(DrvContext* ctx, int mode);
// JudgeComputeResolutionLimit with strict 1 (the judge item
// ZLD_ResolutionOverCheck asks it in mode 1).
WORD JudgeGetResolutionLimitStrict(DrvContext* ctx, int mode);

// Paper-size checks on the raw dot items. Each returns 1 or 0.
// rdmDstPaperWidthDot and rdmDstPaperLengthDot both at most 30708.
int JudgeIsDstPaperWithinLimit(DrvContext* ctx);
// rdmDstPaperWidthDot and rdmDstPaperLengthDot both at most 32124.
int JudgeIsDstPaperWithinWideLimit(DrvContext* ctx);
// rdmSrcPaperWidthDot and rdmSrcPaperLengthDot both at most 32124.
int JudgeIsSrcPaperWithinWideLimit(DrvContext* ctx);
// The source paper as it will be printed (scaled by rdmScaleH/rdmScaleV
// percent, or enlarged k times for poster printing) both ways at most
// 30708. Computed in 64 bits, so no scale or poster factor can wrap.
int JudgeIsScaledPaperWithinLimit(DrvContext* ctx);
