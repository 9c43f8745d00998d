// The font substitution module's event hook, which every library links:
// the printer-font list is shown but not changed where the user may not
// change the printer's fonts (a document sheet, or the user-mode dialog).
#include "features/fm_codes.h"
#include "features/fm_hooks.h"
#include "settings/devmode_layout.h"
#include "settings/page_def.h"
#include "storage/storage_classes.h"

namespace {
constexpr WORD kPrinterFontList = 2384;
constexpr WORD kUserFontDialog = 4004;
}  // namespace

ZELT_FM_EVENT(FmFontEvent) {
  if (code != kFmEventControlState || !param) return PdataReplyByNameSilent(code, param);
  auto* q = static_cast<ControlStateQuery*>(param);
  if (!q->control || q->control->controlId != kPrinterFontList) return 0;
  if (CtxGetCallSrc(ctx) == 0 || (q->page && q->page->pageId == kUserFontDialog)) {
    q->control->state = static_cast<WORD>((q->control->state & ~0xC) | 4);
    q->handled = 1;
  }
  return 1;
}
