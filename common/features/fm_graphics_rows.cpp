// The feature-module rows of the graphics library: the exclusion library's
// rows without user interface, except the graphics library's own builds of
// the custom-size, chapter and job-type event hooks (fm_codes.def, zeltgr's
// column).
#include "features/fm_graphics_rows.h"

#include "features/fm_codes.h"

namespace {

constexpr int kRowSizes = 3;
constexpr int kRowChapters = 4;
constexpr int kRowJob = 9;

}  // namespace

ZELT_FM_EVENT(GrFmSizeEventHook) {
  // Without a custom-size page there is nothing to apply when one closes.
  return FmRowAnswersEvent(kFmLibGr, kRowSizes, code) ? FmSizeEvent(ctx, code, param, state) : 0;
}

ZELT_FM_EVENT(GrFmJobTypeEventHook) {
  // No page to refresh and no device query with a wait dialog.
  return FmRowAnswersEvent(kFmLibGr, kRowJob, code) ? FmJobEventHook(ctx, code, param, state) : 0;
}

ZELT_FM_EVENT(GrFmChapEvent) {
  // The default trays of the chapters are the printer-interface library's
  // to reset: here the event is answered by doing nothing.
  if (code == kFmEventTrayPassStart) {
    GrFmChapResetDefaultTrays(ctx);
    return 0;
  }
  // The rest as the exclusion library's build answers them.
  return FmRowAnswersEvent(kFmLibGr, kRowChapters, code) ? ExcChapEvent(ctx, code, param, state) : 0;
}

void GrFmChapResetDefaultTrays(DrvContext*) {}

uint64_t GrFmEventTakes(FmEventHook hook) {
  // Each filter passes on only the codes of its row, and only what the
  // wrapped hook takes of them can be answered.
  if (hook == GrFmSizeEventHook) return FmRowEventTakes(kFmLibGr, kRowSizes) & FmModuleEventTakes(FmSizeEvent);
  if (hook == GrFmJobTypeEventHook) return FmRowEventTakes(kFmLibGr, kRowJob) & FmModuleEventTakes(FmJobEventHook);
  if (hook == GrFmChapEvent) return FmRowEventTakes(kFmLibGr, kRowChapters) & FmModuleEventTakes(FmChapEvent);
  return ~uint64_t{0};
}

const FeatureModule kFmGraphicsRows[10] = {
    {0, nullptr, FmNoCommandHook, ExcNoDialogHook, ExcNoEventHook},
    {0, nullptr, FmWmCommand, ExcNoDialogHook, ExcNoEventHook},
    {0, nullptr, ExcCmmCommand, ExcNoDialogHook, FmCmmEvent},
    {0, nullptr, FmNoCommandHook, ExcNoDialogHook, GrFmSizeEventHook},
    {8, nullptr, ExcChapCommand, ExcNoDialogHook, GrFmChapEvent},
    {0, nullptr, FmNoCommandHook, ExcNoDialogHook, FmNoEventHook},
    {0, nullptr, FmNoCommandHook, ExcNoDialogHook, FmFontEvent},
    {0, nullptr, FmNoCommandHook, ExcNoDialogHook, FmNoEventHook},
    {0, nullptr, ExcLockCommand, ExcNoDialogHook, ExcLockEvent},
    {0, nullptr, ExcJobCommand, ExcNoDialogHook, GrFmJobTypeEventHook},
};
