// The do-nothing hooks of rows without a module of their own, and what each
// module's event hook takes (the masks at the end).
#include <initializer_list>

#include "device/bidi_query.h"
#include "features/fm_graphics_rows.h"
#include "features/fm_hooks.h"
#include "features/picture_events.h"
#include "settings/item.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"

ZELT_FM_COMMAND(FmNoCommandHook) { return 0; }
ZELT_FM_DIALOG(ExcNoDialogHook) { return 0; }
ZELT_FM_EVENT(FmNoEventHook) { return PdataReplyByNameSilent(code, param); }
// Looks at nothing: the by-name pass learns from the take masks that these
// rows never answer its events.
ZELT_FM_EVENT(ExcNoEventHook) { return 0; }
// What each hook above and each module's event hook acts on (see
// FmTakeBit).
namespace {

constexpr uint64_t Takes(std::initializer_list<uint32_t> codes) {
  uint64_t mask = 0;
  for (uint32_t c : codes) mask |= FmTakeBit(c);
  return mask;
}

struct EventTakes {
  FmEventHook hook;
  int row;        // the hook's row in the printer-interface library's table
  uint64_t mask;  // what the hook acts on
};
const EventTakes kEventTakes[] = {
    {FmNoEventHook, -1, 0},
    {ExcNoEventHook, -1, 0},
    // The landed modules' hooks: what each acts on.
    {FmPresetEvent, 0, Takes({kFmEventControlState})},
    {FmWmEvent, 1, Takes({kFmEventControlState, kFmEventPicturePaint})},
    {FmCmmEvent, 2, Takes({kFmEventIniSeeded, kFmEventStringText, kFmEventCmmChanged, kFmEventSampleIndex, kFmEventBarReversed})},
    {FmSizeEvent, 3, ~uint64_t{0}},  // the custom-size module: its whole row
    {FmChapEvent, 4, ~uint64_t{0}},  // the chapters module: every code of its row
    {FmFontEvent, 6, Takes({kFmEventControlState})},
    {FmLockEventHook, 8, Takes({kFmEventLocksChanged, kFmEventLocksChanging, kFmEventDefaultLocked, kFmEventDefaultFree, kFmEventExportPresets, kFmEventExportQuality})},
    // The job type: event 30 only confirms the raiser's own answer 0, so it
    // is left out (the quick caps keep their answer while no module takes it).
    {FmJobEventHook, 9,
     Takes({kFmEventHiddenFunction, kFmEventBidiRun, kFmEventOptionQueryStart, kFmEventFieldDefault,
            kFmEventDialogRolledBack, kFmEventDialogKept, kFmEventFitPaper, kFmEventControlShown,
            kFmEventChoiceChanged})},
};

}  // namespace

uint64_t FmModuleEventTakes(FmEventHook hook) {
  for (const EventTakes& t : kEventTakes)
    if (t.hook == hook) return t.row < 0 ? 0 : t.mask & FmRowEventTakes(kFmLibUi, t.row);
  return ~uint64_t{0};
}

uint64_t FmEventTakes(FmEventHook hook) {
  for (const EventTakes& t : kEventTakes)
    if (t.hook == hook) return FmModuleEventTakes(hook);
  const uint64_t exc = ExcFmEventTakes(hook);
  if (exc != ~uint64_t{0}) return exc;
  return GrFmEventTakes(hook);
}

// The libraries without dialogs link no dialog hook but ExcNoDialogHook; the
// printer-interface library's sources hold the answer for its own.
[[gnu::weak]] uint64_t FmLibraryDialogTakes(FmDialogHook) { return ~uint64_t{0}; }

uint64_t FmDialogTakes(FmDialogHook hook) {
  if (!hook || hook == ExcNoDialogHook) return 0;
  return FmLibraryDialogTakes(hook);
}
