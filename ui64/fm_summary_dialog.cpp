// The settings summary module's dialog side: the status dialog's text is
// rebuilt whenever it paints, so it shows the settings as they are now.
#include "features/fm_summary.h"
#include "fm_dialog_hooks.h"

namespace {

constexpr WORD kStatusDialog = 1020;
constexpr WORD kStatusText = 2248;

// The text control of the status dialog is rebuilt at its paint; the
// framework goes on with its own handling (0).
LRESULT FmSummaryOnPaint(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM /*wParam*/) {
  if (control && control->controlId == kStatusText && msg == WM_PAINT) FmSummaryBuildText(ctx, page, control);
  return 0;
}

}  // namespace

ZELT_FM_DIALOG(FmSummaryDialogHook) {
  (void)lParam;
  (void)state;
  if (!page || page->pageId != kStatusDialog) return 0;
  return FmSummaryOnPaint(ctx, page, control, msg, wParam);
}

uint64_t FmSummaryDialogTakes() { return FmTakeBit(WM_PAINT); }
