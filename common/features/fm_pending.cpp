// Stand-ins for the feature modules' hooks until the modules land: each
// claims nothing, so dispatch runs on to every row that takes the code (the
// job-type module answers event 54, the chapter module the storage events
// 4, 5 and 6; the masks at the end say what each hook takes).
#include <initializer_list>

#include "device/bidi_query.h"
#include "features/fm_graphics_rows.h"
#include "features/fm_hooks.h"
#include "features/picture_events.h"
#include "settings/item.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"

ZELT_FM_COMMAND(FmNoCommandHook) { return 0; }
ZELT_FM_COMMAND(FmWmCommand) { return 0; }
ZELT_FM_COMMAND(FmSizeCommand) { return 0; }
ZELT_FM_COMMAND(FmChapCommand) { return 0; }
ZELT_FM_COMMAND(FmLockCommandHook) { return 0; }
ZELT_FM_COMMAND(FmJobCommandHook) { return 0; }
ZELT_FM_DIALOG(ExcNoDialogHook) { return 0; }
ZELT_FM_EVENT(FmNoEventHook) { return PdataReplyByNameSilent(code, param); }
// Looks at nothing: the by-name pass learns from the take masks that these
// rows never answer its events.
ZELT_FM_EVENT(ExcNoEventHook) { return 0; }
ZELT_FM_EVENT(FmPresetEvent) { return PdataReplyByNameSilent(code, param); }
// Event 7, a page picture being painted: the watermark module answers by
// drawing both previews into the paint's composition.
ZELT_FM_EVENT(FmWmEvent) {
  if (code != kFmEventPicturePaint || !param) return PdataReplyByNameSilent(code, param);
  const PreviewPainters* painters = FmPreviewPainters();
  auto* e = static_cast<PagePictureEvent*>(param);
  if (painters) {
    painters->watermark(ctx, e->control, e->pageWidth, e->pageHeight, e->dc, e->box);
    painters->copyProtect(ctx, e->control, e->pageWidth, e->pageHeight, e->dc, e->box);
  }
  return 1;
}
ZELT_FM_EVENT(FmSizeEvent) { return PdataReplyByNameSilent(code, param); }
// The chapter module's answers to the storage passes and settings files:
// only the chapter settings 1016-1029 are stored by name (events 4 and 5),
// and the design-tray settings 1030-1038 never travel in a settings file
// (event 6). Its chapter table itself lands with the module.
ZELT_FM_EVENT(FmChapEvent) {
  if (code == kPdataEventByNameQuery) return PdataReplyByNameRange(code, param, 1016, 1029);
  if ((code == kFmEventSaveItemByName || code == kFmEventLoadItemByName) && param) {
    auto* e = static_cast<PdataItemEvent*>(param);
    if (e->item && e->item->id >= 1016 && e->item->id <= 1029) return 0;
    e->answer = 1;
    return 1;
  }
  if (code == kFmEventSfileItem && param) {
    auto* e = static_cast<SfileItemEvent*>(param);
    if (e->item && e->item->id >= 1030 && e->item->id <= 1038) e->veto = 1;
  }
  return 0;
}
ZELT_FM_EVENT(FmFontEvent) { return PdataReplyByNameSilent(code, param); }
ZELT_FM_EVENT(FmLockEventHook) { return PdataReplyByNameSilent(code, param); }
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

// What each hook above acts on today (see FmTakeBit): a module landing here
// declares its own codes with it.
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
    {FmPresetEvent, 0, 0},
    {FmWmEvent, 1, Takes({kFmEventPicturePaint})},
    {FmCmmEvent, 2, Takes({kFmEventIniSeeded, kFmEventStringText, kFmEventCmmChanged, kFmEventSampleIndex, kFmEventBarReversed})},
    {FmSizeEvent, 3, 0},
    {FmChapEvent, 4, Takes({kFmEventSaveItemByName, kFmEventLoadItemByName, kFmEventSfileItem})},
    {FmFontEvent, 6, 0},
    {FmLockEventHook, 8, 0},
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
