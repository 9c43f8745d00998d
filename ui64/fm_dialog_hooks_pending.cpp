// Stand-ins for the feature modules' dialog hooks until the modules land:
// each claims nothing, and says so through its take mask, so the dialog
// chain passes them over.
#include "fm_dialog_hooks.h"

ZELT_FM_DIALOG(FmPresetDialogHook) { return 0; }
ZELT_FM_DIALOG(FmWmDialogHook) { return 0; }
ZELT_FM_DIALOG(FmCmmDialogHook) { return 0; }
ZELT_FM_DIALOG(FmSizeDialogHook) { return 0; }
ZELT_FM_DIALOG(FmOptDialogHook) { return 0; }
ZELT_FM_DIALOG(FmFontDialogHook) { return 0; }
ZELT_FM_DIALOG(FmSummaryDialogHook) { return 0; }
ZELT_FM_DIALOG(FmLockDialogHook) { return 0; }
ZELT_FM_DIALOG(FmJobDialogHook) { return 0; }

uint64_t FmLibraryDialogTakes(FmDialogHook hook) {
  // Every stand-in above claims nothing; a hook put in by a caller may
  // claim anything. The chapters module's hook takes any message of its
  // pages (its tray labels paint on whatever reaches them).
  if (hook == FmChapDialogHook) return ~uint64_t{0};
  for (FmDialogHook quiet : kFmUiDialogHooks)
    if (quiet == hook) return 0;
  return ~uint64_t{0};
}
