// What each module's dialog hook takes, so the dialog chain passes a hook
// over for messages it never acts on.
#include "features/fm_options.h"
#include "fm_dialog_hooks.h"
#include "fm_preset_dialogs.h"

uint64_t FmLibraryDialogTakes(FmDialogHook hook) {
  // The modules' own hooks say what they take. The chapters module's takes
  // any message of its pages (its tray labels paint on whatever reaches them).
  if (hook == FmChapDialogHook) return ~uint64_t{0};
  if (hook == FmSizeDialogHook) return FmSizeDialogTakes();
  if (hook == FmCmmDialogHook) return FmCmmDialogTakes();
  if (hook == FmPresetDialogHook) return FmPresetDialogTakes();
  if (hook == FmOptDialogHook) return FmOptDialogTakes();
  if (hook == FmSummaryDialogHook) return FmSummaryDialogTakes();
  if (hook == FmLockDialogHook) return FmLockDialogTakes();
  if (hook == FmJobDialogHook) return FmJobDialogTakes();
  // The landed modules' hooks act on initialisation, commands and (the
  // font lists) their owner-drawn rows alone.
  if (hook == FmWmDialogHook) return FmTakeBit(WM_INITDIALOG) | FmTakeBit(WM_COMMAND);
  if (hook == FmFontDialogHook) return FmTakeBit(WM_INITDIALOG) | FmTakeBit(WM_COMMAND) | FmTakeBit(WM_DRAWITEM);
  return ~uint64_t{0};
}
