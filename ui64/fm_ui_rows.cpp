// The printer-interface library's feature-module rows: the standard rows
// with the modules' dialog hooks.
#include "features/fm_standard_rows.h"
#include "fm_dialog_hooks.h"

// Binds the ten feature modules to their dialog hooks for the printer-interface library. The rows
// come from the standard table, and a compile-time helper swaps in a hook while keeping the state
// size, command and event members. Position is the link throughout: the hook list, the row table
// and the name list share one order, so a module that moves must move in all three.
const FmDialogHook kFmUiDialogHooks[10] = {
    FmPresetDialogHook, FmWmDialogHook,      FmCmmDialogHook,  FmSizeDialogHook, FmChapDialogHook,
    FmOptDialogHook,    FmFontDialogHook,    FmSummaryDialogHook, FmLockDialogHook, FmJobDialogHook,
};

namespace {
constexpr FeatureModule WithDialog(const FeatureModule& row, FmDialogHook dialog) {
  return {row.stateSize, nullptr, row.command, dialog, row.event};
}
}  // namespace

const FeatureModule kFmUiRows[10] = {
    WithDialog(kFmStandardRows[0], FmPresetDialogHook), WithDialog(kFmStandardRows[1], FmWmDialogHook),
    WithDialog(kFmStandardRows[2], FmCmmDialogHook),    WithDialog(kFmStandardRows[3], FmSizeDialogHook),
    WithDialog(kFmStandardRows[4], FmChapDialogHook),   WithDialog(kFmStandardRows[5], FmOptDialogHook),
    WithDialog(kFmStandardRows[6], FmFontDialogHook),   WithDialog(kFmStandardRows[7], FmSummaryDialogHook),
    WithDialog(kFmStandardRows[8], FmLockDialogHook),   WithDialog(kFmStandardRows[9], FmJobDialogHook),
};

// Scans the hook list by function address and returns the name at the same index; a hook that is
// not listed, null included, gives an empty string, not a null pointer.
const char* FmDialogHookName(FmDialogHook hook) {
  static const char* const kNames[10] = {"FmPresetDialogHook", "FmWmDialogHook",      "FmCmmDialogHook",
                                         "FmSizeDialogHook",   "FmChapDialogHook",    "FmOptDialogHook",
                                         "FmFontDialogHook",   "FmSummaryDialogHook", "FmLockDialogHook",
                                         "FmJobDialogHook"};
  for (int i = 0; i < 10; ++i)
    if (kFmUiDialogHooks[i] == hook) return kNames[i];
  return "";
}
