// The dialog framework's own page hook: the first link of the dialog hook
// chain. It sets the label texts that depend on the model and the settings
// when some pages open, and claims nothing.
#include "features/dialog_services.h"

#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_states.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"

namespace {

constexpr WORD kMachineTypeFeed = 235;  // rdmMachineTypeFeed

// Loads string `stringId` with value substitution and makes it the text of
// dialog item `controlId` of the page's window.
void setLabel(DrvContext* ctx, const PageDef* page, int controlId, UINT stringId) {
  // A zeroed block of 1,025 units: the loader's capacity and a terminator.
  auto* text = static_cast<WCHAR*>(SysAllocZero(2050));
  if (!text) return;
  ResLoadString(ctx, stringId, text, 1025, 1);
  SetWindowTextW(GetDlgItem(page->window, controlId), text);
  SysFreeBlock(text);
}

}  // namespace

LRESULT DlgBuiltinPageHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM /*wParam*/,
                           LPARAM /*lParam*/) {
  if (control || !page || msg != WM_INITDIALOG) return 0;
  switch (page->pageId) {
    case 1003: {
      // The layout label names the watermark only while its choice shows.
      ControlDef* sample = CtxFindControlByDlgId(ctx, page, 2407);
      if (sample && ItemIsChoiceHidden(ctx, sample->node, 2407) == 0) setLabel(ctx, page, 2088, 563);
      if (TblIsFeatureBit(6)) setLabel(ctx, page, 2082, 13500);
      break;
    }
    case 1011: {
      // The feed-edge labels swap with the machine's feed type.
      const bool feed = ItemGetRaw(ctx, kMachineTypeFeed, nullptr) != 0;
      if (CtxFindControlByDlgId(ctx, page, 2173)) setLabel(ctx, page, 2173, feed ? 13724 : 13725);
      if (CtxFindControlByDlgId(ctx, page, 2175)) setLabel(ctx, page, 2175, feed ? 13725 : 13724);
      break;
    }
    case 1004:
      if (TblIsFeatureBit(18)) setLabel(ctx, page, 2101, 13814);
      break;
    default:
      break;
  }
  return 0;
}
