// Stand-ins for the job-type module's hooks until it lands: each claims
// nothing, so dispatch runs on to every row that takes the code (the
// job-type module answers event 54; the masks at the end say what each hook,
// stand-in or landed, takes).
#include <initializer_list>

#include "device/bidi_query.h"
#include "features/fm_graphics_rows.h"
#include "features/fm_hooks.h"
#include "features/picture_events.h"
#include "settings/item.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"

ZELT_FM_COMMAND(FmNoCommandHook) { return 0; }
ZELT_FM_COMMAND(FmJobCommandHook) { return 0; }
ZELT_FM_DIALOG(ExcNoDialogHook) { return 0; }
ZELT_FM_EVENT(FmNoEventHook) { return PdataReplyByNameSilent(code, param); }
// Looks at nothing: the by-name pass learns from the take masks that these
// rows never answer its events.
ZELT_FM_EVENT(ExcNoEventHook) { return 0; }
// The job-type module's answers the settings core and the device query
// already rely on: event 54 (which paper of the default fit pair) always
// takes the small paper; event 21 asks for per-tray details; event 17 runs
// the device query with the wait dialog. Every other event is left
// unclaimed.
ZELT_FM_EVENT(FmJobEventHook) {
  if (code == kPdataEventByNameQuery) return PdataReplyByNameSilent(code, param);
  if ((code == kFmEventFitPaper || code == kFmEventOptionQueryStart) && param)
    static_cast<FmAnswerEvent*>(param)->answer = 1;
  if (code == kFmEventBidiRun && param) {
    auto* e = static_cast<FmRecord<kFmEventBidiRun>*>(param);
    e->result = BidiQueryWithDialog(ctx, e->owner);
  }
  return 0;
}

// What each hook above acts on today (see FmTakeBit), and the landed
// modules' hooks (the watermarks' and font substitution's), which declare
// their own codes here.
namespace {

constexpr uint64_t Takes(std::initializer_list<uint32_t> codes) {
  uint64_t mask = 0;
  for (uint32_t c : codes) mask |= FmTakeBit(c);
  return mask;
}

struct EventTakes {
  FmEventHook hook;
  int row;        // the hook's row in the printer-interface library's table
  uint64_t mask;  // what the stand-in acts on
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
    {FmJobEventHook, 9, Takes({kFmEventBidiRun, kFmEventOptionQueryStart, kFmEventFitPaper})},
};

}  // namespace

uint64_t FmStandInEventTakes(FmEventHook hook) {
  for (const EventTakes& t : kEventTakes)
    if (t.hook == hook) return t.row < 0 ? 0 : t.mask & FmRowEventTakes(kFmLibUi, t.row);
  return ~uint64_t{0};
}

uint64_t FmEventTakes(FmEventHook hook) {
  for (const EventTakes& t : kEventTakes)
    if (t.hook == hook) return FmStandInEventTakes(hook);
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
