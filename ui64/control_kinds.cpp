// The control-kind table and its lookups.
#include "control_kinds.h"

#include <array>

#include "kinds/kinds.h"
#include "pictures/pictures.h"

#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/item.h"
#include "settings/item_states.h"

namespace {

// A null slot is a behaviour the kind does not have.
#define KIND_WITH(k, name, hot, init, refresh, command, message, proc) \
  {k, hot, init, refresh, command, message, proc, name}

// The rows must number exactly kControlKindCount: a missing one would leave a zeroed row of kind 0
// with no name, and an extra one does not compile. Rows are not in numeric order (24 stands before
// 22, and 23 after 63), so a row cannot be found by its position. The hot-spot slot is filled for
// kinds 2, 3, 22 and 41 alone; a picture click aimed at another kind is passed on. Kinds 21 and 24
// install the button procedure, the others the common one.
const ControlKind kKinds[kControlKindCount] = {
    KIND_WITH(1, "CTLKIND_STATIC", nullptr, nullptr, CtlCaptionRefresh, nullptr, nullptr, CtlSubclassProc),
    KIND_WITH(2, "CTLKIND_BMP", CtlStepChoice, nullptr, CtlPictureRefresh, nullptr, nullptr, CtlSubclassProc),
    KIND_WITH(3, "CTLKIND_ICON", CtlStepChoice, nullptr, CtlIconRefresh, nullptr, nullptr, CtlSubclassProc),
    KIND_WITH(4, "CTLKIND_GROUP", nullptr, nullptr, CtlCaptionRefresh, nullptr, nullptr, CtlSubclassProc),
    KIND_WITH(5, "CTLKIND_STATIC_EX1", nullptr, nullptr, CtlCaptionRefresh, nullptr, nullptr, CtlSubclassProc),
    KIND_WITH(6, "CTLKIND_STATIC_EX2", nullptr, nullptr, CtlCaptionRefresh, nullptr, nullptr, CtlSubclassProc),
    KIND_WITH(21, "CTLKIND_BUTTON", nullptr, CtlButtonInit, CtlCaptionRefresh, CtlButtonCommand, CtlButtonDrawMessage,
              CtlButtonProc),
    KIND_WITH(24, "CTLKIND_BUTTON_LABEL", nullptr, CtlButtonLabelInit, CtlCaptionRefresh, CtlButtonCommand,
              CtlButtonDrawMessage, CtlButtonProc),
    KIND_WITH(22, "CTLKIND_CHECK", CtlCheckClick, nullptr, CtlCheckRefresh, CtlCheckCommand, nullptr, CtlSubclassProc),
    KIND_WITH(41, "CTLKIND_RADIO", CtlRadioClick, nullptr, CtlRadioRefresh, CtlRadioCommand, nullptr, CtlSubclassProc),
    KIND_WITH(42, "CTLKIND_LISTBOX", nullptr, CtlListFill, CtlListSelectValue, CtlListCommand, nullptr, CtlSubclassProc),
    KIND_WITH(43, "CTLKIND_COMBO", nullptr, CtlListFill, CtlComboSelectValue, CtlComboCommand, nullptr, CtlSubclassProc),
    KIND_WITH(44, "CTLKIND_LIST_LABEL1", nullptr, nullptr, CtlCaptionRefresh, nullptr, nullptr, CtlSubclassProc),
    KIND_WITH(45, "CTLKIND_COMBO_LABEL", nullptr, nullptr, CtlCaptionRefresh, nullptr, nullptr, CtlSubclassProc),
    KIND_WITH(46, "CTLKIND_LIST_LABEL2", nullptr, nullptr, CtlCaptionRefresh, nullptr, nullptr, CtlSubclassProc),
    KIND_WITH(47, "CTLKIND_IMAGE_LIST", nullptr, CtlListFill, nullptr, CtlListCommand, CtlImageListMessage,
              CtlSubclassProc),
    KIND_WITH(48, "CTLKIND_CHOICE", nullptr, CtlListFill, CtlChoiceSelectValue, CtlComboCommand, CtlChoiceDrawMessage,
              CtlSubclassProc),
    KIND_WITH(49, "CTLKIND_HIDDEN_FUNC", nullptr, CtlListFill, nullptr, CtlListCommand, CtlHiddenFunctionDrawMessage,
              CtlSubclassProc),
    KIND_WITH(50, "CTLKIND_ICONLIST", nullptr, CtlPresetListFill, nullptr, CtlPresetListCommand, CtlPresetListMessage,
              CtlSubclassProc),
    KIND_WITH(61, "CTLKIND_EDIT", nullptr, CtlTextEditInit, CtlTextEditRefresh, CtlTextEditCommand, nullptr,
              CtlSubclassProc),
    KIND_WITH(62, "CTLKIND_EDIT_ALT", nullptr, CtlTextEditInit, CtlTextEditRefresh, CtlTextEditCommand, nullptr,
              CtlSubclassProc),
    KIND_WITH(63, "CTLKIND_EDIT_NUMBER", nullptr, CtlNumberEditInit, CtlNumberEditRefresh, CtlNumberEditCommand,
              CtlNumberEditCommit, CtlSubclassProc),
    KIND_WITH(23, "CTLKIND_SPIN", nullptr, CtlSpinInit, CtlSpinRefresh, nullptr, CtlSpinScroll, CtlSubclassProc),
    KIND_WITH(64, "CTLKIND_EDIT_LABEL1", nullptr, nullptr, CtlCaptionRefresh, nullptr, nullptr, CtlSubclassProc),
    KIND_WITH(65, "CTLKIND_EDIT_LABEL2", nullptr, nullptr, CtlCaptionRefresh, nullptr, nullptr, CtlSubclassProc),
    KIND_WITH(81, "CTLKIND_SPIN_PLAIN", nullptr, CtlSpinInit, CtlSpinRefresh, nullptr, CtlSpinScroll, CtlSubclassProc),
    KIND_WITH(82, "CTLKIND_SCROLLBAR", nullptr, CtlBarInit, CtlBarRefresh, nullptr, CtlBarScroll, CtlSubclassProc),
    KIND_WITH(83, "CTLKIND_BAR_LABEL", nullptr, nullptr, CtlCaptionRefresh, nullptr, nullptr, CtlSubclassProc),
    KIND_WITH(84, "CTLKIND_SCROLLBAR_RANGE", nullptr, CtlBarInit, CtlBarRefresh, nullptr, CtlBarRangeMessage,
              CtlSubclassProc),
    KIND_WITH(85, "CTLKIND_TRACKBAR", nullptr, CtlTrackbarInit, CtlTrackbarRefresh, nullptr, CtlTrackbarScroll,
              CtlSubclassProc),
    KIND_WITH(101, "CTLKIND_OTHER_LABEL1", nullptr, nullptr, CtlCaptionRefresh, nullptr, nullptr, CtlSubclassProc),
    KIND_WITH(102, "CTLKIND_OTHER_LABEL2", nullptr, nullptr, CtlCaptionRefresh, nullptr, nullptr, CtlSubclassProc),
    KIND_WITH(104, "CTLKIND_TAB", nullptr, CtlTabFill, nullptr, nullptr, CtlTabMessage, CtlSubclassProc),
    KIND_WITH(105, "CTLKIND_TREE", nullptr, CtlSettingsTreeFill, nullptr, nullptr, nullptr, CtlSubclassProc),
};
#undef KIND_WITH

}  // namespace

// Hands out the static table itself, so the pointer stays valid for the life of the module and
// must not be freed.
const ControlKind* CtlKindTable(int* count) {
  if (count) *count = kControlKindCount;
  return kKinds;
}

const ControlKind* CtlFindKind(DWORD kind) {
  // Every message a control hears looks its kind up: one slot per kind
  // number instead of a walk of the table (the first row of a number wins,
  // as the walk had it). No kind number reaches 256.
  static const std::array<const ControlKind*, 256> byNumber = [] {
    // The braces null every slot, which both the first-row test below and the answer for an unused
    // number rely on. The array is built once, on the first lookup.
    std::array<const ControlKind*, 256> slots{};
    for (const ControlKind& k : kKinds)
      if (k.kind < slots.size() && !slots[k.kind]) slots[k.kind] = &k;
    return slots;
  }();
  // Just the low 16 bits count: 0x10001 finds the row of kind 1.
  const auto number = static_cast<WORD>(kind);
  // A number below 256 is settled here, gaps included: 7 has no row and answers null without a
  // walk.
  if (number < byNumber.size()) return byNumber[number];
  // Reached from 256 up. The highest kind in the table is 105, so this finds nothing today, but a
  // row with a larger number, which the array leaves out, would still be found.
  for (const ControlKind& k : kKinds)
    if (k.kind == number) return &k;
  return nullptr;
}

// Callers read the result as the record layout that belongs to `type`, so a mismatch must give
// null and not the pointer. The record stays the control's own; it is not copied.
const void* CtlGetKindData(const ControlDef* control, WORD type) {
  if (!control || !control->kindData) return nullptr;
  return KindDataType(control->kindData) == type ? control->kindData : nullptr;
}

int CtlStepChoice(DrvContext* ctx, PageDef* /*page*/, ControlDef* control, UINT /*message*/, WPARAM /*wParam*/,
                  LPARAM /*lParam*/) {
  if (!control || !control->node || !control->item) return 0;
  const OptionNode* node = control->node;
  // Cut to 16 bits, the width of the choice ids it is compared with.
  const WORD current = static_cast<WORD>(ItemGetMappedValue(ctx, control->item));
  const BYTE* first = MdlNodeValues(node);
  const BYTE* at = first;
  while (at && ItemChoiceValue(node, at, nullptr) != current) at = ItemNextChoice(node, at);
  // Reached with null when the node has no values or the current one is not among them. There is
  // then no place to step from, and the setting is left as it is.
  if (!at) return 0;
  // A value qualifies when it is not 0 and, when the feature has per-value
  // rules, they do not exclude it now.
  auto qualifies = [&](const BYTE* choice) {
    // Stays null for a choice without rules, which then qualifies on a non-zero id alone.
    const RuleItem* rules = nullptr;
    const WORD id = ItemChoiceValue(node, choice, &rules);
    return id != 0 && (!rules || !RuleIsExcluded(node, id, ctx));
  };
  const BYTE* pick = nullptr;
  // Looks only behind the current value. Take the values 10, 11 and 12 with 11 current: 12 is
  // picked if it is not excluded. If it is, the second loop starts at 10, and when 10 is excluded
  // too it reaches 11 and picks the current value again.
  for (const BYTE* c = ItemNextChoice(node, at); c && !pick; c = ItemNextChoice(node, c))
    if (qualifies(c)) pick = c;
  // From the top, the current value included.
  for (const BYTE* c = first; c && !pick; c = ItemNextChoice(node, c))
    if (qualifies(c)) pick = c;
  // Even the current value failed, being 0 or excluded, so nothing is written and the click counts
  // as unhandled.
  if (!pick) return 0;
  // Written even when the pick equals the current value. The 1 returned makes PictureClick focus
  // the control and post a repaint.
  ItemSetMappedValue(ctx, control->item, ItemChoiceValue(node, pick, nullptr));
  return 1;
}
