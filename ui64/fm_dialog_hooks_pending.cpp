// Stand-ins for the feature modules' dialog hooks until the modules land:
// each claims nothing, and says so through its take mask, so the dialog
// chain passes them over.
#include "fm_dialog_hooks.h"

ZELT_FM_DIALOG(FmPresetDialogHook) { return 0; }
ZELT_FM_DIALOG(FmWmDialogHook) { return 0; }
ZELT_FM_DIALOG(FmSizeDialogHook) { return 0; }
ZELT_FM_DIALOG(FmChapDialogHook) { return 0; }
ZELT_FM_DIALOG(FmOptDialogHook) { return 0; }
ZELT_FM_DIALOG(FmFontDialogHook) { return 0; }
ZELT_FM_DIALOG(FmSummaryDialogHook) { return 0; }
ZELT_FM_DIALOG(FmLockDialogHook) { return 0; }
ZELT_FM_DIALOG(FmJobDialogHook) { return 0; }

uint64_t FmLibraryDialogTakes(FmDialogHook hook) {
  // Every stand-in above claims nothing; a hook put in by a caller may
  // claim anything.
  if (hook == FmCmmDialogHook) return FmCmmDialogTakes();
  for (FmDialogHook quiet : kFmUiDialogHooks)
    if (quiet == hook) return 0;
  return ~uint64_t{0};
}
