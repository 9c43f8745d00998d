// The resolution limit. A page larger than the printer's page memory can
// hold at high resolution is printed at 600 dpi; which page size counts
// depends on how the job's data is shared between host and printer
// (rdmLoadShare): when the printer rasterises (3 and above) the source paper
// as scaled or enlarged for a poster must fit as well.
#include "model/judge_resolution.h"

#include "model/caps_resolutions.h"
#include "settings/ctx_services.h"
#include "settings/devmode_buffer.h"
#include "settings/devmode_public.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/sys_env.h"

namespace {

enum : WORD {
  kIdPaperSize = 8,
  kIdPrintQuality = 14,
  kIdDstResolutionW = 38,
  kIdSrcPaperLength = 40,
  kIdSrcPaperWidth = 41,
  kIdOutPaperSize = 46,
  kIdDstPaperLength = 47,
  kIdDstPaperWidth = 48,
  kIdFuncSelectScale = 55,
  kIdFuncSelectNup = 56,
  kIdScaleType = 87,
  kIdScaleH = 89,
  kIdScaleV = 90,
  kIdNupPostKind = 91,
  kIdNupType = 92,
  kIdLoadShare = 227,
  kIdTintBlockUi = 540,
  kIdLockDstResolutionBoth = 10434,
};

constexpr int kSwitchResolutionLock = 2;
constexpr int kSwitchTintBlock = 3;
constexpr unsigned kFeatureTintBlock = 8;
constexpr int32_t kPosterKind = 9;
constexpr uint32_t kPosterBase = 32768;
constexpr int16_t kOutputAsSource = 1024;

uint32_t rawU32(DrvContext* ctx, WORD id) { return static_cast<uint32_t>(ItemGetRaw(ctx, id, nullptr)); }
int16_t rawI16(DrvContext* ctx, WORD id) { return static_cast<int16_t>(ItemGetRaw(ctx, id, nullptr)); }

bool bothWithin(DrvContext* ctx, WORD lengthId, WORD widthId, uint32_t limit) {
  return rawU32(ctx, widthId) <= limit && rawU32(ctx, lengthId) <= limit;
}

// The tint-block plug-in renders at 600 dpi; a job asking for 200 or 400
// dpi with it must be raised to 600 whatever the paper.
bool tintBlockForces600(DrvContext* ctx, int mode, int32_t dpi) {
  return TblIsFeatureBit(kFeatureTintBlock) && TblIsSwitchOn(ctx, kSwitchTintBlock, nullptr) && mode == 0 &&
         ItemGet(ctx, kIdTintBlockUi, nullptr) != 0 && (dpi == 200 || dpi == 400);
}

}  // namespace

int JudgeIsDstPaperWithinLimit(DrvContext* ctx) {
  return bothWithin(ctx, kIdDstPaperLength, kIdDstPaperWidth, kJudgePaperLimitDots) ? 1 : 0;
}

int JudgeIsDstPaperWithinWideLimit(DrvContext* ctx) {
  return bothWithin(ctx, kIdDstPaperLength, kIdDstPaperWidth, kJudgeWidePaperLimitDots) ? 1 : 0;
}

int JudgeIsSrcPaperWithinWideLimit(DrvContext* ctx) {
  return bothWithin(ctx, kIdSrcPaperLength, kIdSrcPaperWidth, kJudgeWidePaperLimitDots) ? 1 : 0;
}

int JudgeIsScaledPaperWithinLimit(DrvContext* ctx) {
  // The dot items are read as signed 32-bit sizes; a scale of up to 65535
  // percent or a poster factor of up to 32767 would wrap a 32-bit product.
  int64_t w = static_cast<int32_t>(rawU32(ctx, kIdSrcPaperWidth));
  int64_t h = static_cast<int32_t>(rawU32(ctx, kIdSrcPaperLength));
  const uint32_t scaleType = rawU32(ctx, kIdScaleType);
  if (ItemGetRaw(ctx, kIdFuncSelectScale, nullptr) && scaleType != 2) {
    const int64_t scaleH = static_cast<uint16_t>(rawU32(ctx, kIdScaleH));
    const int64_t scaleV = scaleType == 1 ? scaleH : static_cast<uint16_t>(rawU32(ctx, kIdScaleV));
    w = w * scaleH / 100;
    h = h * scaleV / 100;
  } else if (ItemGetRaw(ctx, kIdFuncSelectNup, nullptr) && static_cast<int32_t>(rawU32(ctx, kIdNupPostKind)) == kPosterKind) {
    const uint32_t type = static_cast<uint16_t>(rawU32(ctx, kIdNupType));
    if (type > kPosterBase) {
      const int64_t k = type - kPosterBase;
      if (k == 1) {
        // One sheet more: the smaller side doubles (the length when square).
        if (w < h)
          w *= 2;
        else
          h *= 2;
      } else {
        w *= k;
        h *= k;
      }
    }
  }
  return w <= kJudgePaperLimitDots && h <= kJudgePaperLimitDots ? 1 : 0;
}

WORD JudgeComputeResolutionLimit(DrvContext* ctx, int mode, int strict) {
  if (!ctx || !ctx->devmode) return 0;
  auto* record = reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes);
  // Read before the recompute below can change it.
  const DWORD fields = record->dmFields;
  const WORD resolutionId = mode == 0 ? kIdPrintQuality : kIdDstResolutionW;

  if (tintBlockForces600(ctx, mode, rawI16(ctx, kIdPrintQuality))) return kJudgeLimitDpi;

  // The administrator's resolution lock: the job prints at the locked
  // resolution. A locked code without a table row names no resolution, so
  // the lock cannot apply: the settings keep their own resolution.
  bool lockApplies = false;
  int16_t locked = 0, old = 0;
  if (TblIsSwitchOn(ctx, kSwitchResolutionLock, nullptr) && ItemIsResolutionLocked(ctx)) {
    // NULL for code 0 and for a code the table lacks (the lock's value list
    // also holds 7, which the table does not).
    const ResolutionEntry* row = CapsFindResolutionEntry(static_cast<WORD>(ItemGetRaw(ctx, kIdLockDstResolutionBoth, nullptr)));
    if (row) {
      locked = static_cast<int16_t>(row->xdpi);
      if (tintBlockForces600(ctx, mode, locked)) return kJudgeLimitDpi;
      old = rawI16(ctx, resolutionId);
      ItemSetRaw(ctx, resolutionId, static_cast<uint16_t>(locked));
      lockApplies = true;
    }
  }

  // No model of this build caps the resolution (DmGetResolutionCap is 0),
  // so the cap step has nothing to apply.

  // The paper items are in dots at the job's resolution: bring them in line
  // with the resolution the job now has before measuring them.
  if (mode == 0)
    DmSetResolutionFromQuality(record, ctx);
  else
    DmSetQualityFromResolution(record, ctx);
  if (mode == 0 && (fields & DM_PAPERLENGTH) && (fields & DM_PAPERWIDTH))
    DmSetSourceItemsFromCustomSize(record, ctx);
  else
    DmSetSourcePaperItems(record->dmPaperSize, kIdPaperSize, ctx, record);
  DmSetOutputPaperItems(rawI16(ctx, kIdOutPaperSize), kIdOutPaperSize, ctx, record);

  bool fits = true;
  if (rawI16(ctx, kIdPrintQuality) > kJudgeLimitDpi) {
    const BYTE share = static_cast<BYTE>(ItemGetRaw(ctx, kIdLoadShare, nullptr) & 0xFF);
    if (share <= 2) {
      if (SysIsWin9x())
        fits = bothWithin(ctx, kIdSrcPaperLength, kIdSrcPaperWidth, kJudgePaperLimitDots) &&
               JudgeIsDstPaperWithinWideLimit(ctx);
      else if (rawI16(ctx, kIdOutPaperSize) == kOutputAsSource)
        fits = JudgeIsSrcPaperWithinWideLimit(ctx) != 0;
      else
        fits = JudgeIsDstPaperWithinWideLimit(ctx) != 0;
    } else {
      fits = JudgeIsDstPaperWithinLimit(ctx) && JudgeIsScaledPaperWithinLimit(ctx);
    }
  }
  const int16_t limit = fits ? 0 : static_cast<int16_t>(kJudgeLimitDpi);

  if (!lockApplies) return static_cast<WORD>(limit);
  if (strict ? old <= limit : old == limit) return 0;
  return static_cast<WORD>(limit < locked ? limit : locked);
}

WORD JudgeGetResolutionLimit(DrvContext* ctx, int mode) { return JudgeComputeResolutionLimit(ctx, mode, 0); }

WORD JudgeGetResolutionLimitStrict(DrvContext* ctx, int mode) { return JudgeComputeResolutionLimit(ctx, mode, 1); }
