// Captions, pictures, push buttons, check boxes and radio buttons (kinds 1-6,
// 21, 22, 24, 41 and the passive label kinds).
#include <algorithm>
#include <string>

#include "control_kinds.h"
#include "dialogs/dialog_later.h"
#include "kinds.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/item_states.h"
#include "settings/lookup_tables.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"

namespace {

// Room for 1024 UTF-16 units and the terminator.
constexpr size_t kTextUnits = 1025;

// A value of the feature's list that the rules do not exclude now.
bool offered(DrvContext* ctx, const OptionNode* node, const BYTE* choice, WORD* value) {
  // Stays null for a choice without rules, which is then offered without asking RuleIsExcluded.
  // The value is written for excluded choices too, since the callers test it for the end of the
  // list.
  const RuleItem* rules = nullptr;
  *value = ItemChoiceValue(node, choice, &rules);
  return !rules || !RuleIsExcluded(node, *value, ctx);
}

int setOption(DrvContext* ctx, PageDef* page, ControlDef* control, uint64_t value) {
  return DlgChangeOption(ctx, page, control, value, 1);
}

}  // namespace

// Uses each choice's value as the id of a format string and renders the setting's number into it.
// Each usable string overwrites the one before, so the last offered choice wins; if none is
// usable, the window keeps its text.
void CtlCaptionRefresh(DrvContext* ctx, PageDef* /*page*/, ControlDef* control) {
  if (!control || !control->node || !control->window) return;
  const OptionNode* node = control->node;
  const int64_t current = static_cast<int64_t>(control->item ? ItemGetMappedValue(ctx, control->item) : 0);
  for (const BYTE* c = MdlNodeValues(node); c; c = ItemNextChoice(node, c)) {
    WORD value = 0;
    const bool shown = offered(ctx, node, c, &value);
    // A value of 0 ends the list. It is tested before `shown`, so an excluded 0 ends it as well.
    if (value == 0) break;
    if (!shown) continue;
    WCHAR format[kTextUnits] = {};
    if (ResLoadString(ctx, value, format, kTextUnits, 1) <= 0 || !format[0]) continue;
    // The format comes from a resource library: the typed formatter renders
    // a conversion that does not fit the number as nothing, never reading
    // past its one argument.
    WCHAR text[kTextUnits] = {};
    // The number is passed as a 32-bit int: with a format of "%d %%" and a setting of 50 the
    // caption reads "50 %".
    swprintf(text, kTextUnits, format, static_cast<int>(current));
    SetWindowTextW(control->window, text);
  }
}

// Draws nothing itself: it marks the client area for repainting, without erasing the background
// first.
void CtlPictureRefresh(DrvContext* /*ctx*/, PageDef* /*page*/, ControlDef* control) {
  if (control && control->window) InvalidateRect(control->window, nullptr, FALSE);
}

// Draws straight into the window's device context, outside WM_PAINT, so a later repaint of the
// window does not keep the icon unless this runs again.
void CtlIconRefresh(DrvContext* ctx, PageDef* /*page*/, ControlDef* control) {
  if (!control || !control->node || !control->window) return;
  const OptionNode* node = control->node;
  // In single mode only the icon whose id equals the setting's value is drawn. Otherwise the
  // offered icons are all drawn at 0, 0, one over the other in list order.
  const bool single = (MdlNodeTypeFlags(node) & 0xFF) == 1 && control->linkedId == 0;
  const WORD current = static_cast<WORD>(control->item ? ItemGetMappedValue(ctx, control->item) : 0);
  HDC dc = GetDC(control->window);
  for (const BYTE* c = MdlNodeValues(node); c; c = ItemNextChoice(node, c)) {
    WORD value = 0;
    const bool shown = offered(ctx, node, c, &value);
    if (value == 0) break;
    if (!shown || (single && value != current)) continue;
    // LoadIconW returns a shared icon, so there is no handle to destroy here.
    HICON icon = LoadIconW(ctx ? ctx->langLibrary : nullptr, MAKEINTRESOURCEW(value));
    if (icon) DrawIcon(dc, 0, 0, icon);
    // Leaves the loop, not the function, so that the device context is still released below.
    if (single && icon) break;
  }
  ReleaseDC(control->window, dc);
}

LRESULT CtlButtonInit(DrvContext* ctx, PageDef* /*page*/, ControlDef* control) {
  if (!control || !control->window) return 0;
  // The hint id passes through the context's shared work area: it has to be set before it is read
  // below, and is cleared on the way out whether or not a caption was set.
  CtxSetControlHint(ctx, control);
  const WORD hint = ctx && ctx->work ? ctx->work->hintStringId : 0;
  // 0 and 0xFFFF both mean that there is no string; the button then keeps the caption it has.
  if (hint != 0 && hint != 0xFFFF) {
    WCHAR text[kTextUnits] = {};
    ResLoadString(ctx, hint, text, kTextUnits, 1);
    SetWindowTextW(control->window, text);
  }
  CtxClearControlHint(ctx);
  return 0;
}

LRESULT CtlButtonLabelInit(DrvContext* ctx, PageDef* /*page*/, ControlDef* control) {
  const auto* label = static_cast<const KindDataButtonLabel*>(CtlGetKindData(control, 9));
  if (!label || !control->window) return 0;
  WCHAR first[kTextUnits] = {}, second[kTextUnits] = {};
  ResLoadString(ctx, label->firstString, first, kTextUnits, 1);
  ResLoadString(ctx, label->secondString, second, kTextUnits, 1);
  std::u16string text = std::u16string(first) + u" " + second;
  // Two full strings and the space make 2049 units; the joined caption is cut back to 1024.
  text.resize(std::min(text.size(), kTextUnits - 1));
  SetWindowTextW(control->window, text.c_str());
  return 0;
}

LRESULT CtlButtonCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM /*wParam*/, LPARAM /*lParam*/) {
  if (!control) return 0;
  // The alert comes first; only a node that raises none runs its transacts.
  if (control->node && DlgRunNodeAlert(ctx, page, control->node) == 0)
    DlgRunTransacts(ctx, page, control->node, control->postCommand);
  // Reports the click as handled even when an alert kept the transacts from running.
  return 1;
}

LRESULT CtlButtonMessage(DrvContext* /*ctx*/, PageDef* /*page*/, ControlDef* control, UINT message,
                         WPARAM /*wParam*/, LPARAM lParam) {
  if (!control || !control->window) return 0;
  if (message == WM_MEASUREITEM) {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (!mis) return 0;
    RECT rc{};
    GetClientRect(control->window, &rc);
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    mis->itemWidth = static_cast<UINT>(rc.right);
    mis->itemHeight = static_cast<UINT>(rc.bottom);
    return 1;
  }
  return 0;
}

void CtlCheckRefresh(DrvContext* ctx, PageDef* page, ControlDef* control) {
  if (!control || !control->item || !page || !page->window) return;
  // Any stored value is shown as the box's state, 0 and 1 or not.
  CheckDlgButton(page->window, control->controlId, static_cast<UINT>(ItemGetMappedValue(ctx, control->item)));
}

// Writes only when the box and the setting disagree, so a notification for a box that already
// matches changes nothing.
LRESULT CtlCheckCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM /*lParam*/) {
  if (!control || !control->item || !page || !page->window) return 0;
  const UINT state = IsDlgButtonChecked(page->window, LOWORD(wParam));
  const uint64_t value = ItemGetMappedValue(ctx, control->item);
  // A stored value above 1 meets neither test: with 5 stored, neither a cleared nor a checked box
  // writes anything.
  if ((state == 0 && value == 1) || (state != 0 && value == 0)) {
    setOption(ctx, page, control, value ? 0 : 1);
    return 1;
  }
  return 0;
}

// Toggles from the setting alone, without looking at the box: 0 becomes 1 and any other value,
// such as 5, becomes 0.
int CtlCheckClick(DrvContext* ctx, PageDef* page, ControlDef* control, UINT /*message*/, WPARAM /*wParam*/,
                  LPARAM /*lParam*/) {
  if (!control || !control->item) return 0;
  setOption(ctx, page, control, ItemGetMappedValue(ctx, control->item) ? 0 : 1);
  return 1;
}

// A radio button's control id is also the option value it stands for. With 1102 stored, the button
// with id 1102 is checked and its neighbour 1101 is cleared.
void CtlRadioRefresh(DrvContext* ctx, PageDef* page, ControlDef* control) {
  if (!control || !control->item || !page || !page->window) return;
  const WORD value = static_cast<WORD>(ItemGetMappedValue(ctx, control->item));
  CheckDlgButton(page->window, control->controlId, value == control->controlId ? BST_CHECKED : BST_UNCHECKED);
}

// Both branches of the test store this button's own id, so a button found cleared while its value
// is current is chosen again; choosing another value is left to the other button.
LRESULT CtlRadioCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM /*wParam*/, LPARAM /*lParam*/) {
  if (!control || !control->item || !page || !page->window) return 0;
  const UINT state = IsDlgButtonChecked(page->window, control->controlId);
  const bool mine = static_cast<WORD>(ItemGetMappedValue(ctx, control->item)) == control->controlId;
  if ((state == 0 && mine) || (state != 0 && !mine)) {
    setOption(ctx, page, control, control->controlId);
    return 1;
  }
  return 0;
}

// Chooses this button's value without comparing it to the window or to the setting.
int CtlRadioClick(DrvContext* ctx, PageDef* page, ControlDef* control, UINT /*message*/, WPARAM /*wParam*/,
                  LPARAM /*lParam*/) {
  if (!control || !control->item) return 0;
  setOption(ctx, page, control, control->controlId);
  return 1;
}

// Adds each entry's step to the setting of the control it names. The control has to be on the
// given page; entries without a control, a setting or a number record are skipped and the rest
// still run.
void CtlStepLinkedSettings(DrvContext* ctx, PageDef* page, ControlDef* button) {
  const auto* list = static_cast<const KindDataStep*>(CtlGetKindData(button, 5));
  if (!list || !list->entries || !page) return;
  for (WORD i = 0; i < list->count; ++i) {
    ControlDef* target = CtxFindControlByDlgId(ctx, page, list->entries[i].controlId);
    CtlNumberRecord record;
    if (!target || !target->item || !CtlGetNumberRecord(target->node, &record)) continue;
    // In 64 bits: a step at the 32-bit limits neither wraps nor traps.
    int64_t next = static_cast<int64_t>(static_cast<int32_t>(ItemGetMappedValue(ctx, target->item))) +
                   list->entries[i].step;
    // A setting of 95 with a step of 10 and a maximum of 100 goes to 105 and is brought back to
    // 100. The minimum is tested last, so it wins if the record's bounds are inverted.
    if (next > record.maximum) next = record.maximum;
    if (next < record.minimum) next = record.minimum;
    // Stores the value only; the page is not refreshed here.
    ItemSetControlValue(ctx, target, static_cast<uint64_t>(next));
  }
}
