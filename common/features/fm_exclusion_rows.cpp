// The feature-module rows of the exclusion library and its builds without
// user interface of the module hooks. Each filter passes on exactly the
// codes its row answers in that library (fm_codes.def), so a hook never acts
// outside its row's answer set.
#include "features/fm_exclusion_rows.h"

#include "device/bidi_query.h"
#include "features/fm_chapters.h"
#include "features/fm_codes.h"

namespace {

// The command and event filters of row `row` of the exclusion library.
template <int row, FmCommandHook hook>
int commandOf(DrvContext* ctx, WORD code, void* state) {
  return FmRowAnswersCommand(kFmLibExc, row, code) ? hook(ctx, code, state) : 0;
}
template <int row, FmEventHook hook>
int eventOf(DrvContext* ctx, DWORD code, void* param, void* state) {
  return FmRowAnswersEvent(kFmLibExc, row, code) ? hook(ctx, code, param, state) : 0;
}

constexpr int kRowColour = 2;
constexpr int kRowChapters = 4;
constexpr int kRowLock = 8;
constexpr int kRowJob = 9;

}  // namespace

ZELT_FM_COMMAND(ExcCmmCommand) { return commandOf<kRowColour, FmCmmCommand>(ctx, code, state); }
ZELT_FM_COMMAND(ExcChapCommand) { return commandOf<kRowChapters, FmChapCommand>(ctx, code, state); }
ZELT_FM_EVENT(ExcChapEvent) {
  // The rules see each entry's kind as well as its tray and print side.
  if (code == kFmEventRecheck) {
    ExcChapValidateTrays(ctx);
    return 1;
  }
  return eventOf<kRowChapters, FmChapEvent>(ctx, code, param, state);
}
ZELT_FM_COMMAND(ExcLockCommand) { return commandOf<kRowLock, FmLockCommandHook>(ctx, code, state); }
ZELT_FM_EVENT(ExcLockEvent) { return eventOf<kRowLock, FmLockEventHook>(ctx, code, param, state); }
ZELT_FM_COMMAND(ExcJobCommand) { return commandOf<kRowJob, FmJobCommandHook>(ctx, code, state); }
ZELT_FM_EVENT(ExcJobEvent) {
  // The device query runs without its wait dialog: this library shows none.
  if (code == kFmEventBidiRun && param) {
    auto* e = static_cast<FmRecord<kFmEventBidiRun>*>(param);
    e->result = BidiQueryQuiet(ctx);
    return 0;
  }
  return eventOf<kRowJob, FmJobEventHook>(ctx, code, param, state);
}

uint64_t ExcFmEventTakes(FmEventHook hook) {
  // A filter takes what its row answers and the wrapped hook takes.
  if (hook == ExcChapEvent) return FmRowEventTakes(kFmLibExc, kRowChapters) & FmModuleEventTakes(FmChapEvent);
  if (hook == ExcLockEvent) return FmRowEventTakes(kFmLibExc, kRowLock) & FmModuleEventTakes(FmLockEventHook);
  if (hook == ExcJobEvent)
    return FmRowEventTakes(kFmLibExc, kRowJob) &
           (FmModuleEventTakes(FmJobEventHook) | FmTakeBit(kFmEventBidiRun));
  return ~uint64_t{0};
}

const FeatureModule kFmExclusionRows[10] = {
    {0, nullptr, FmNoCommandHook, ExcNoDialogHook, ExcNoEventHook},
    {0, nullptr, FmWmCommand, ExcNoDialogHook, ExcNoEventHook},
    {0, nullptr, ExcCmmCommand, ExcNoDialogHook, FmCmmEvent},
    {0, nullptr, FmNoCommandHook, ExcNoDialogHook, FmSizeEvent},
    {8, nullptr, ExcChapCommand, ExcNoDialogHook, ExcChapEvent},
    {0, nullptr, FmNoCommandHook, ExcNoDialogHook, FmNoEventHook},
    {0, nullptr, FmNoCommandHook, ExcNoDialogHook, FmFontEvent},
    {0, nullptr, FmNoCommandHook, ExcNoDialogHook, FmNoEventHook},
    {0, nullptr, ExcLockCommand, ExcNoDialogHook, ExcLockEvent},
    {0, nullptr, ExcJobCommand, ExcNoDialogHook, ExcJobEvent},
};
