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
ZELT_FM_COMMAND(FmCmmCommand) { return 0; }
ZELT_FM_COMMAND(FmSizeCommand) { return 0; }
ZELT_FM_COMMAND(FmChapCommand) { return 0; }
ZELT_FM_COMMAND(FmLockCommandHook) { return 0; }
ZELT_FM_COMMAND(FmJobCommandHook) { return 0; }
ZELT_FM_DIALOG(ExcNoDialogHook) { return 0; }
ZELT_FM_DIALOG(FmPresetDialogHook) { return 0; }
ZELT_FM_DIALOG(FmWmDialogHook) { return 0; }
ZELT_FM_DIALOG(FmCmmDialogHook) { return 0; }
ZELT_FM_DIALOG(FmSizeDialogHook) { return 0; }
ZELT_FM_DIALOG(FmChapDialogHook) { return 0; }
ZELT_FM_DIALOG(FmOptDialogHook) { return 0; }
ZELT_FM_DIALOG(FmFontDialogHook) { return 0; }
ZELT_FM_DIALOG(FmSummaryDialogHook) { return 0; }
ZELT_FM_DIALOG(FmLockDialogHook) { return 0; }
ZELT_FM_DIALOG(FmJobDialogHook) { return 0; }
ZELT_FM_EVENT(FmNoEventHook) { return PdataReplyByNameSilent(code, param); }
ZELT_FM_EVENT(FmPresetEvent) { return PdataReplyByNameSilent(code, param); }
// Event 7, a page picture being painted: the watermark module answers by
// drawing both previews into the paint's composition.
ZELT_FM_EVENT(FmWmEvent) {
  if (code != 7 || !param) return PdataReplyByNameSilent(code, param);
  const PreviewPainters* painters = FmPreviewPainters();
  auto* e = static_cast<PagePictureEvent*>(param);
  if (painters) {
    painters->watermark(ctx, e->control, e->pageWidth, e->pageHeight, e->dc, e->box);
    painters->copyProtect(ctx, e->control, e->pageWidth, e->pageHeight, e->dc, e->box);
  }
  return 1;
}
ZELT_FM_EVENT(FmCmmEvent) { return PdataReplyByNameSilent(code, param); }
ZELT_FM_EVENT(FmSizeEvent) { return PdataReplyByNameSilent(code, param); }
// The chapter module's answers to the storage passes and settings files:
// only the chapter settings 1016-1029 are stored by name (events 4 and 5),
// and the design-tray settings 1030-1038 never travel in a settings file
// (event 6). Its chapter table itself lands with the module.
ZELT_FM_EVENT(FmChapEvent) {
  if (code == kPdataEventByNameQuery) return PdataReplyByNameRange(code, param, 1016, 1029);
  if ((code == 4 || code == 5) && param) {
    auto* e = static_cast<PdataItemEvent*>(param);
    if (e->item && e->item->id >= 1016 && e->item->id <= 1029) return 0;
    e->answer = 1;
    return 1;
  }
  if (code == 6 && param) {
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
  if ((code == 54 || code == 21) && param) *static_cast<DWORD*>(param) = 1;
  if (code == 17 && param) {
    auto* e = static_cast<BidiRunEvent*>(param);
    e->result = BidiQueryWithDialog(ctx, e->owner);
  }
  return 0;
}

// What each hook above takes (see FmTakeBit): a module landing here declares
// its own codes and messages with it. Every dialog hook above claims nothing.
namespace {

constexpr uint64_t Takes(std::initializer_list<uint32_t> codes) {
  uint64_t mask = 0;
  for (uint32_t c : codes) mask |= FmTakeBit(c);
  return mask;
}

struct EventTakes {
  FmEventHook hook;
  uint64_t mask;
};
const EventTakes kEventTakes[] = {
    {FmNoEventHook, 0},
    {FmPresetEvent, 0},
    {FmWmEvent, Takes({7})},
    {FmCmmEvent, 0},
    {FmSizeEvent, 0},
    {FmChapEvent, Takes({4, 5, 6})},
    {FmFontEvent, 0},
    {FmLockEventHook, 0},
    {FmJobEventHook, Takes({17, 21, 54})},
};
const FmDialogHook kQuietDialogs[] = {ExcNoDialogHook,   FmPresetDialogHook,  FmWmDialogHook,   FmCmmDialogHook,
                                      FmSizeDialogHook, FmChapDialogHook,    FmOptDialogHook,    FmFontDialogHook,
                                      FmSummaryDialogHook, FmLockDialogHook, FmJobDialogHook};

}  // namespace

uint64_t FmEventTakes(FmEventHook hook) {
  for (const EventTakes& t : kEventTakes)
    if (t.hook == hook) return t.mask;
  return GrFmEventTakes(hook);
}

uint64_t FmDialogTakes(FmDialogHook hook) {
  for (FmDialogHook quiet : kQuietDialogs)
    if (quiet == hook) return 0;
  return ~uint64_t{0};
}
