// Stand-ins for the feature modules' hooks until the modules land: each
// claims nothing, so dispatch runs through every row (the job-type module
// answers event 54 only).
#include "features/fm_hooks.h"

ZELT_FM_COMMAND(FmNoCommand) { return 0; }
ZELT_FM_COMMAND(FmWmarkCommand) { return 0; }
ZELT_FM_COMMAND(FmCmmCommand) { return 0; }
ZELT_FM_COMMAND(FmSizeCommand) { return 0; }
ZELT_FM_COMMAND(FmChapCommand) { return 0; }
ZELT_FM_COMMAND(FmLockCommand) { return 0; }
ZELT_FM_COMMAND(FmJobCommand) { return 0; }
ZELT_FM_DIALOG(FmNoDialog) { return 0; }
ZELT_FM_DIALOG(FmPresetDialog) { return 0; }
ZELT_FM_DIALOG(FmWmarkDialog) { return 0; }
ZELT_FM_DIALOG(FmCmmDialog) { return 0; }
ZELT_FM_DIALOG(FmSizeDialog) { return 0; }
ZELT_FM_DIALOG(FmChapDialog) { return 0; }
ZELT_FM_DIALOG(FmOptsDialog) { return 0; }
ZELT_FM_DIALOG(FmFontSubDialog) { return 0; }
ZELT_FM_DIALOG(FmSummaryDialog) { return 0; }
ZELT_FM_DIALOG(FmLockDialog) { return 0; }
ZELT_FM_DIALOG(FmJobDialog) { return 0; }
ZELT_FM_EVENT(FmNoEvent) { return 0; }
ZELT_FM_EVENT(FmPresetEvent) { return 0; }
ZELT_FM_EVENT(FmWmarkEvent) { return 0; }
ZELT_FM_EVENT(FmCmmEvent) { return 0; }
ZELT_FM_EVENT(FmSizeEvent) { return 0; }
ZELT_FM_EVENT(FmChapEvent) { return 0; }
ZELT_FM_EVENT(FmFontSubEvent) { return 0; }
ZELT_FM_EVENT(FmLockEvent) { return 0; }
// The job-type module's one answer the settings core already relies on:
// event 54 (which paper of the default fit pair) always takes the small
// paper. Every other event is left unclaimed.
ZELT_FM_EVENT(FmJobEvent) {
  if (code == 54 && param) *static_cast<DWORD*>(param) = 1;
  return 0;
}
