// The custom paper size module's dialogs: the display unit (1013), the ten
// user custom sizes with their owner-drawn slot list (1017), and the input
// of the custom paper or print size (1041), where typed inches are kept as
// typed.
#include "control_kinds.h"
#include "dialogs/dialog_change.h"
#include "features/fm_codes.h"
#include "features/fm_size_range.h"
#include "fm_dialog_hooks.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/page_def.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"
#include "storage/user_lists.h"

namespace {

constexpr WORD kSlotList = 2364;     // ZLD_IDC_FREESIZE_CHOICE_ENTRY
constexpr WORD kSlotTray = 2217;     // ZLD_IDC_FREESIZE_CHOICE_SOURCETRAY
constexpr WORD kSlotDefaults = 2227; // ZLD_IDC_FREESIZE_BUTTON_DEFAULT
constexpr UINT kFirstSlotName = 109; // string 109 + slot names slot
constexpr WORD kItemInputType = 1048; // wdmInputFreeSizeType: 1 the paper size, else the print size
constexpr size_t kTextUnits = 1025;

bool isSlotEdit(WORD id) {
  switch (id) {
    case 2220: case 2224: case 2365: case 2392: case 2394: case 2398: case 2400: return true;
    default: return false;
  }
}
bool isSlotSpin(WORD id) {
  switch (id) {
    case 2221: case 2225: case 2393: case 2395: case 2399: case 2401: return true;
    default: return false;
  }
}
bool isInputEdit(WORD id) { return (id >= 2682 && id <= 2684) || (id >= 2689 && id <= 2691); }
bool isInputSpin(WORD id) { return (id >= 2685 && id <= 2687) || (id >= 2692 && id <= 2694); }
bool isInputFollower(WORD id) { return id == 2697 || id == 2701 || id == 2702 || id == 2704; }

bool isUserSlot(int32_t slot) { return slot >= 0 && slot < kCustomSizeSlots; }

WORD notification(WPARAM wParam) { return HIWORD(wParam); }
bool editNotification(WPARAM wParam) {
  return notification(wParam) == EN_KILLFOCUS || notification(wParam) == EN_CHANGE;
}

HWND slotList(DrvContext* ctx, PageDef* page) {
  ControlDef* list = CtxFindControlByDlgId(ctx, page, kSlotList);
  return list ? list->window : nullptr;
}

// The list's selection as a user slot, or -1 (none, or past the ten).
int32_t selectedSlot(HWND list) {
  if (!list) return -1;
  const LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
  return sel >= 0 && sel < kCustomSizeSlots ? static_cast<int32_t>(sel) : -1;
}

void repaint(HWND window) {
  if (window) InvalidateRect(window, nullptr, TRUE);
}

// The list's command handler with a selection change, as the kind sees one.
void listSelectionChanged(DrvContext* ctx, PageDef* page, ControlDef* list) {
  CtlDispatchCommand(ctx, page, list, MAKEWPARAM(list->controlId, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list->window));
}

// After an edit or a spin moved: the slot shown stays selected and keeps
// the dialog's values.
void keepInSlot(DrvContext* ctx, PageDef* page) {
  HWND list = slotList(ctx, page);
  const int32_t slot = FmSizeCurrentSlot(ctx);
  if (list && isUserSlot(slot)) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(slot), 0);
  FmSizeStoreCurrentSlot(ctx);
  repaint(list);
}

// Shows slot `slot` (a user slot) in the dialog's settings.
void showSlot(DrvContext* ctx, int32_t slot) {
  FmSizeSetCurrentSlot(ctx, slot);
  UlistCacheToItems(ctx, slot);
}

LRESULT slotListInit(DrvContext* ctx, PageDef* page, ControlDef* list) {
  if (!list->window) return 1;
  if (SendMessageW(list->window, LB_GETCOUNT, 0, 0) != UlistGetCustomSizeSlotCount(ctx)) {
    SendMessageW(list->window, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < UlistGetCustomSizeSlotCount(ctx); ++i) {
      WCHAR text[kTextUnits] = {};
      ResLoadString(ctx, kFirstSlotName + static_cast<UINT>(i), text, kTextUnits, 1);
      const LRESULT at = SendMessageW(list->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      if (at >= 0) SendMessageW(list->window, LB_SETITEMDATA, static_cast<WPARAM>(at), kFirstSlotName + i);
    }
  }
  SendMessageW(list->window, LB_SETCURSEL, 0, 0);
  showSlot(ctx, 0);
  listSelectionChanged(ctx, page, list);
  return 1;
}

LRESULT slotListDraw(DrvContext* ctx, ControlDef* list, const DRAWITEMSTRUCT* dis) {
  if (!dis || !dis->hDC) return 1;
  HDC dc = dis->hDC;
  if ((dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) && dis->itemData) {
    const bool disabled = (list->state & 0xC) != 0;
    const bool current = static_cast<int64_t>(dis->itemData) - kFirstSlotName == FmSizeCurrentSlot(ctx);
    const int back = disabled ? COLOR_BTNFACE : current ? COLOR_HIGHLIGHT : COLOR_WINDOW;
    const int fore = disabled ? COLOR_GRAYTEXT : current ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
    FillRect(dc, &dis->rcItem, GetSysColorBrush(back));
    WCHAR text[kTextUnits] = {};
    ResLoadString(ctx, static_cast<UINT>(dis->itemData), text, kTextUnits, 1);
    int length = 0;
    while (length < static_cast<int>(kTextUnits) - 1 && text[length]) ++length;
    SIZE extent{};
    GetTextExtentPoint32W(dc, text, length, &extent);
    SetTextColor(dc, GetSysColor(fore));
    const COLORREF oldBack = SetBkColor(dc, GetSysColor(back));
    ExtTextOutW(dc, dis->rcItem.left, (dis->rcItem.top + dis->rcItem.bottom - extent.cy) / 2, ETO_CLIPPED,
                &dis->rcItem, text, static_cast<UINT>(length), nullptr);
    SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    SetBkColor(dc, oldBack);
  }
  if ((dis->itemAction & ODA_FOCUS) || (dis->itemState & ODS_FOCUS)) DrawFocusRect(dc, &dis->rcItem);
  return 1;
}

LRESULT slotListCommand(DrvContext* ctx, PageDef* page, ControlDef* list, WPARAM wParam, LPARAM lParam) {
  switch (notification(wParam)) {
    case LBN_SELCHANGE: {
      CtlDispatchCommand(ctx, page, list, wParam, lParam);
      FmSizeStoreCurrentSlot(ctx);
      const int32_t slot = selectedSlot(list->window);
      if (isUserSlot(slot)) {
        showSlot(ctx, slot);
        CtlDispatchCommand(ctx, page, list, wParam, lParam);
        repaint(list->window);
        DlgRefreshPage(ctx, page, 0);
      }
      return 1;
    }
    case LBN_SETFOCUS: {
      const int32_t slot = FmSizeCurrentSlot(ctx);
      if (isUserSlot(slot) && list->window) {
        SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(slot), 0);
        if (page->window) {
          SendMessageW(page->window, WM_LBUTTONDOWN, 0, 0);
          SendMessageW(page->window, WM_LBUTTONUP, 0, 0);
        }
      }
      return 1;
    }
    case LBN_KILLFOCUS: return 1;
    default: return 0;
  }
}

LRESULT slotDefaults(DrvContext* ctx, PageDef* page, ControlDef* button, WPARAM wParam, LPARAM lParam) {
  UlistLoadDefaultCustomSizes(ctx);
  for (int32_t slot = 0; slot < kCustomSizeSlots; ++slot) {
    UlistCacheToItems(ctx, slot);
    CtlDispatchCommand(ctx, page, button, wParam, lParam);
    FmSizeSetCurrentSlot(ctx, slot);
    FmSizeStoreCurrentSlot(ctx);
  }
  HWND list = slotList(ctx, page);
  if (list) SendMessageW(list, LB_SETCURSEL, 0, 0);
  const int32_t slot = list ? selectedSlot(list) : 0;
  if (isUserSlot(slot)) showSlot(ctx, slot);
  repaint(list);
  DlgRefreshPage(ctx, page, 0);
  return 1;
}

LRESULT slotsPage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  const WORD id = control->controlId;
  if (msg == WM_COMMAND && LOWORD(wParam) != id) return 0;
  if (id == kSlotList) {
    if (msg == WM_INITDIALOG) return slotListInit(ctx, page, control);
    if (msg == WM_DRAWITEM) return slotListDraw(ctx, control, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    if (msg == WM_COMMAND) return slotListCommand(ctx, page, control, wParam, lParam);
    return 0;
  }
  if (msg == WM_COMMAND && id == kSlotTray) {
    // The framework handles the change; the slot selected keeps the values
    // as they were before it.
    const int32_t slot = selectedSlot(slotList(ctx, page));
    if (isUserSlot(slot)) UlistItemsToCache(ctx, slot);
    return 0;
  }
  if (msg == WM_COMMAND && isSlotEdit(id)) {
    if (!editNotification(wParam)) return 0;
    CtlDispatchCommand(ctx, page, control, wParam, lParam);
    keepInSlot(ctx, page);
    return 1;
  }
  if (msg == WM_VSCROLL && isSlotSpin(id) && reinterpret_cast<HWND>(lParam) == control->window) {
    CtlDispatchMessage(ctx, page, control, msg, wParam, lParam);
    keepInSlot(ctx, page);
    return 1;
  }
  if (msg == WM_COMMAND && id == kSlotDefaults) return slotDefaults(ctx, page, control, wParam, lParam);
  return 0;
}

// The controls commands 200 and 201 bind.
bool isBoundByCommand(WORD id) {
  return isInputEdit(id) || isInputSpin(id) || id == 2697 || id == 2701 || id == 2702 || id == 3073 || id == 3074;
}

LRESULT inputPage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  const WORD id = control->controlId;
  if (msg == WM_INITDIALOG) {
    // A sheet opened on a custom size: the merge's rule pass bound this
    // dialog (command 200 or 201) before the sheet's first binding of every
    // page replaced that binding with the page table's, which names no
    // setting here; the dialog would open empty and edit nothing. Bind it
    // again to the size the dialog edits, before its controls initialise.
    if (!control->item && isBoundByCommand(id))
      FmSizeCommand(ctx, ItemGetRaw(ctx, kItemInputType, nullptr) == 1 ? BUILT_IN_FUNC_PAPER : BUILT_IN_FUNC_PRINT,
                    nullptr);
    return 0;
  }
  if (msg == WM_COMMAND && LOWORD(wParam) != id) return 0;
  if (msg == WM_COMMAND && isInputEdit(id)) {
    if (!editNotification(wParam)) return 0;
    CtlDispatchCommand(ctx, page, control, wParam, lParam);
    return 1;
  }
  if (msg == WM_VSCROLL && isInputSpin(id) && reinterpret_cast<HWND>(lParam) == control->window) {
    CtlDispatchMessage(ctx, page, control, msg, wParam, lParam);
    return 1;
  }
  if (msg == WM_COMMAND && isInputFollower(id) && FmSizeInchInputMode(ctx)) {
    CtlDispatchCommand(ctx, page, control, wParam, lParam);
    FmSizeSyncInchSize(ctx);
    return 1;
  }
  return 0;
}

}  // namespace

ZELT_FM_DIALOG(FmSizeDialogHook) {
  (void)state;
  if (!ctx || !page) return 0;
  if (page->pageId == kFmSizeUnitPage) {
    // The unit dialog's OK: the custom paper size follows the new unit; the
    // framework then completes the confirmation.
    if (!control && msg == WM_COMMAND && LOWORD(wParam) == IDOK) FmSizeUnitConfirmed(ctx);
    return 0;
  }
  if (!control) return 0;
  if (page->pageId == kFmSizeSlotsPage) return slotsPage(ctx, page, control, msg, wParam, lParam);
  if (page->pageId == kFmSizeInputPage) return inputPage(ctx, page, control, msg, wParam, lParam);
  return 0;
}

uint64_t FmSizeDialogTakes() {
  return FmTakeBit(WM_INITDIALOG) | FmTakeBit(WM_COMMAND) | FmTakeBit(WM_VSCROLL) | FmTakeBit(WM_DRAWITEM);
}
