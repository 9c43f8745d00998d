// zeltctl shows zeltui's module rows and builds contexts with them, but runs
// no dialog of its own (sheet loads the printer-interface library itself):
// the rows' landed dialog hooks are named here and claim nothing.
#include "fm_dialog_hooks.h"
#include "fm_preset_dialogs.h"

ZELT_FM_DIALOG(FmPresetDialogHook) { return 0; }
uint64_t FmPresetDialogTakes() { return 0; }
