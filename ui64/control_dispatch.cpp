// Dispatch of dialog messages to a control's kind, and the lists of controls
// re-initialised after changes elsewhere.
#include "control_kinds.h"
#include "kinds/kinds.h"

#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_queries.h"
#include "settings/page_lookup.h"
#include "storage/user_lists.h"

namespace {

// Posted, not sent, so the page's paint handling does not run inside the handler that asked for
// it.
void repaint(PageDef* page) {
  if (page && page->window) PostMessageW(page->window, WM_PAINT, 0, 0);
}

}  // namespace

LRESULT CtlInitControl(DrvContext* ctx, PageDef* page, ControlDef* control) {
  return CtlInitControlAsked(ctx, page, control, true);
}

LRESULT CtlInitControlAsked(DrvContext* ctx, PageDef* page, ControlDef* control, bool modulesTake) {
  if (!control) return 0;
  // A claim returns before the subclassing below, so a control claimed at its first init keeps its
  // own window procedure.
  if (modulesTake && CtxDispatchDialog(ctx, page, control, WM_INITDIALOG, 0, 0)) return 0;
  const ControlKind* kind = CtlFindKind(control->kind);
  if (!kind) return 0;
  // Controls are initialised again by the DlgReinit functions, so the procedure is swapped only
  // while oldProc is null. A second swap would store the kind's own procedure as oldProc, and
  // passing a message on would then call itself without end.
  if (kind->windowProc && !control->oldProc && control->window) {
    CtlListForget(control);
    control->oldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(kind->windowProc)));
    // Set after oldProc: once the window procedure finds its ControlDef here, it forwards messages
    // through oldProc.
    SetWindowLongPtrW(control->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
  }
  // Runs on each unclaimed call, even when the procedure is already installed; that is how a
  // re-init fills a list again.
  return kind->init ? kind->init(ctx, page, control) : 0;
}

void CtlRefreshControl(DrvContext* ctx, PageDef* page, ControlDef* control) {
  CtlRefreshControlAsked(ctx, page, control, true);
}

void CtlRefreshControlAsked(DrvContext* ctx, PageDef* page, ControlDef* control, bool modulesTake) {
  if (!control || (modulesTake && CtxDispatchDialog(ctx, page, control, WM_PAINT, 0, 0))) return;
  const ControlKind* kind = CtlFindKind(control->kind);
  if (kind && kind->refresh) kind->refresh(ctx, page, control);
}

LRESULT CtlDispatchCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam) {
  const ControlKind* kind = control ? CtlFindKind(control->kind) : nullptr;
  return kind && kind->command ? kind->command(ctx, page, control, wParam, lParam) : 0;
}

LRESULT CtlHandleCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam) {
  if (!control) return 0;
  // The hooks see the command whichever control it names; the kind sees it only for its own id.
  // With wParam 0x107D7 the low word is 0x7D7, so the kind of control 2007 gets notification 1.
  LRESULT r = CtxDispatchDialog(ctx, page, control, WM_COMMAND, wParam, lParam);
  if (r == 0 && control->controlId == LOWORD(wParam)) r = CtlDispatchCommand(ctx, page, control, wParam, lParam);
  if (r) repaint(page);
  return r;
}

LRESULT CtlDispatchMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                           LPARAM lParam) {
  if (!control) return 0;
  // Press in the subclass procedure calls the kind-84 handler for this message itself, once it
  // knows the bar is shown, enabled and able to move.
  if (message == WM_LBUTTONDOWN && control->kind == 84) return 0;
  const ControlKind* kind = CtlFindKind(control->kind);
  return kind && kind->message ? kind->message(ctx, page, control, message, wParam, lParam) : 0;
}

LRESULT CtlHandleMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                         LPARAM lParam) {
  return CtlHandleMessageAsked(ctx, page, control, message, wParam, lParam, true);
}

LRESULT CtlHandleMessageAsked(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                              LPARAM lParam, bool modulesTake) {
  if (!control) return 0;
  if (message == WM_RBUTTONDOWN && control->controlId == 2001) return 0;
  // Only the value 1 in the two low bits stops the message, before any hook sees it: state 5 is
  // ignored, state 6 goes on.
  if ((control->state & 3) == 1) return 0;  // hidden
  LRESULT r = modulesTake ? CtxDispatchDialog(ctx, page, control, message, wParam, lParam) : 0;
  if (r == 0) r = CtlDispatchMessage(ctx, page, control, message, wParam, lParam);
  // These messages arrive while a control is being drawn, so a repaint posted for each would keep
  // causing the next. The colour messages answer with a brush, which is why r is returned
  // unchanged.
  if (r && message != WM_DRAWITEM && message != WM_CTLCOLORLISTBOX && message != WM_CTLCOLORSCROLLBAR)
    repaint(page);
  return r;
}

LRESULT CtlSelectByItemData(DrvContext* ctx, PageDef* page, WORD controlId, LPARAM value) {
  ControlDef* control = page ? CtxFindControlByDlgId(ctx, page, controlId) : nullptr;
  if (!control) return 0;
  const LRESULT count = SendMessageW(control->window, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (SendMessageW(control->window, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == value) {
      // CB_SETCURSEL makes the combo box send no CBN_SELCHANGE, so the command is run by hand. The
      // first item with the value wins.
      SendMessageW(control->window, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      // CBN_SELCHANGE in the high word, control id 0 in the low word.
      return CtlDispatchCommand(ctx, page, control, 0x10000, 0);
    }
  return count;
}

void DlgReinitControls(DrvContext* ctx, const ReinitEntry* list) {
  for (; list && list->pageId; ++list) {
    PageDef* page = CtxFindPage(ctx, list->pageId);
    if (!page || !page->window) continue;
    if (ControlDef* control = CtxFindControlByDlgId(ctx, page, list->controlId)) CtlInitControl(ctx, page, control);
  }
}

void DlgReinitTrayChoices(DrvContext* ctx) { DlgReinitControls(ctx, kReinitTrayChoices); }
void DlgReinitPaperSizeChoices(DrvContext* ctx) { DlgReinitControls(ctx, kReinitPaperSizeChoices); }
void DlgReinitOutputChoices(DrvContext* ctx) { DlgReinitControls(ctx, kReinitOutputChoices); }
void DlgReinitEditSamples(DrvContext* ctx) { DlgReinitControls(ctx, kReinitEditSamples); }

void DlgReinitPresetChoices(DrvContext* ctx) {
  // Once for the refresh of every preset list: a save that died after its
  // rename is finished before the lists read the names.
  UlistRepairPendingPresetSave(ctx);
  // The walk of DlgReinitControls written out, because the value must be corrected between finding
  // the control and filling it.
  for (const ReinitEntry* e = kReinitPresetChoices; e->pageId; ++e) {
    PageDef* page = CtxFindPage(ctx, e->pageId);
    if (!page || !page->window) continue;
    ControlDef* control = CtxFindControlByDlgId(ctx, page, e->controlId);
    if (!control) continue;
    // The two preset icon lists come first: a value past the saved presets
    // falls back to the first entry.
    if (e < kReinitPresetChoices + 2 && control->item) {
      // Value 119 stands for preset 0. With 3 presets saved, 121 gives index 2 and stays, while
      // 122 gives index 3 and becomes 119. The index is signed, so a value below 119 turns
      // negative and is left alone.
      const int64_t index = static_cast<int64_t>(ItemGetMappedValue(ctx, control->item)) - 119;
      if (index >= UlistGetPresetCount(ctx)) ItemSetMappedValue(ctx, control->item, 119);
    }
    CtlInitControl(ctx, page, control);
  }
}

void DlgReinitWatermarkList(DrvContext* ctx) {
  if (ItemGetWatermarkNumber(ctx) == -1) return;
  PageDef* page = CtxFindPage(ctx, 1003);
  ControlDef* control = page ? CtxFindControlByDlgId(ctx, page, 2089) : nullptr;
  if (!control) return;
  // The old entries go first, so the init starts from an empty combo box.
  SendMessageW(control->window, CB_RESETCONTENT, 0, 0);
  CtlInitControl(ctx, page, control);
}
