// The control-kind table and its lookups.
#include "control_kinds.h"

#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/item.h"
#include "settings/item_states.h"

namespace {

// The handler slots of the kinds whose behaviour later work brings (choice,
// list, button, edit and bar handlers) stay empty until it lands: such a
// control is shown, subclassed and dispatched, and does nothing of its own.
#define KIND(k, name, hot, proc) {k, hot, nullptr, nullptr, nullptr, nullptr, proc, name}

const ControlKind kKinds[kControlKindCount] = {
    KIND(1, "CTLKIND_STATIC", nullptr, CtlSubclassProc),
    KIND(2, "CTLKIND_BMP", CtlStepChoice, CtlSubclassProc),
    KIND(3, "CTLKIND_ICON", CtlStepChoice, CtlSubclassProc),
    KIND(4, "CTLKIND_GROUP", nullptr, CtlSubclassProc),
    KIND(5, "CTLKIND_STATIC_EX1", nullptr, CtlSubclassProc),
    KIND(6, "CTLKIND_STATIC_EX2", nullptr, CtlSubclassProc),
    KIND(21, "CTLKIND_BUTTON", nullptr, CtlButtonProc),
    KIND(24, "CTLKIND_BUTTON_LABEL", nullptr, CtlButtonProc),
    KIND(22, "CTLKIND_CHECK", nullptr, CtlSubclassProc),
    KIND(41, "CTLKIND_RADIO", nullptr, CtlSubclassProc),
    KIND(42, "CTLKIND_LISTBOX", nullptr, CtlSubclassProc),
    KIND(43, "CTLKIND_COMBO", nullptr, CtlSubclassProc),
    KIND(44, "CTLKIND_LIST_LABEL1", nullptr, CtlSubclassProc),
    KIND(45, "CTLKIND_COMBO_LABEL", nullptr, CtlSubclassProc),
    KIND(46, "CTLKIND_LIST_LABEL2", nullptr, CtlSubclassProc),
    KIND(47, "CTLKIND_IMAGE_LIST", nullptr, CtlSubclassProc),
    KIND(48, "CTLKIND_CHOICE", nullptr, CtlSubclassProc),
    KIND(49, "CTLKIND_HIDDEN_FUNC", nullptr, CtlSubclassProc),
    KIND(50, "CTLKIND_ICONLIST", nullptr, CtlSubclassProc),
    KIND(61, "CTLKIND_EDIT", nullptr, CtlSubclassProc),
    KIND(62, "CTLKIND_EDIT_ALT", nullptr, CtlSubclassProc),
    KIND(63, "CTLKIND_EDIT_NUMBER", nullptr, CtlSubclassProc),
    KIND(23, "CTLKIND_SPIN", nullptr, CtlSubclassProc),
    KIND(64, "CTLKIND_EDIT_LABEL1", nullptr, CtlSubclassProc),
    KIND(65, "CTLKIND_EDIT_LABEL2", nullptr, CtlSubclassProc),
    KIND(81, "CTLKIND_SPIN_PLAIN", nullptr, CtlSubclassProc),
    KIND(82, "CTLKIND_SCROLLBAR", nullptr, CtlSubclassProc),
    KIND(83, "CTLKIND_BAR_LABEL", nullptr, CtlSubclassProc),
    KIND(84, "CTLKIND_SCROLLBAR_RANGE", nullptr, CtlSubclassProc),
    KIND(85, "CTLKIND_TRACKBAR", nullptr, CtlSubclassProc),
    KIND(101, "CTLKIND_OTHER_LABEL1", nullptr, CtlSubclassProc),
    KIND(102, "CTLKIND_OTHER_LABEL2", nullptr, CtlSubclassProc),
    KIND(104, "CTLKIND_TAB", nullptr, CtlSubclassProc),
    KIND(105, "CTLKIND_TREE", nullptr, CtlSubclassProc),
};
#undef KIND

}  // namespace

const ControlKind* CtlKindTable(int* count) {
  if (count) *count = kControlKindCount;
  return kKinds;
}

const ControlKind* CtlFindKind(DWORD kind) {
  for (const ControlKind& k : kKinds)
    if (k.kind == static_cast<WORD>(kind)) return &k;
  return nullptr;
}

const void* CtlGetKindData(const ControlDef* control, WORD type) {
  if (!control || !control->kindData) return nullptr;
  return KindDataType(control->kindData) == type ? control->kindData : nullptr;
}

int CtlStepChoice(DrvContext* ctx, PageDef* /*page*/, ControlDef* control, UINT /*message*/, WPARAM /*wParam*/,
                  LPARAM /*lParam*/) {
  if (!control || !control->node || !control->item) return 0;
  const OptionNode* node = control->node;
  const WORD current = static_cast<WORD>(ItemGetMappedValue(ctx, control->item));
  const BYTE* first = MdlNodeValues(node);
  const BYTE* at = first;
  while (at && ItemChoiceValue(node, at, nullptr) != current) at = ItemNextChoice(node, at);
  if (!at) return 0;
  // A value qualifies when it is not 0 and, when the feature has per-value
  // rules, they do not exclude it now.
  auto qualifies = [&](const BYTE* choice) {
    const RuleItem* rules = nullptr;
    const WORD id = ItemChoiceValue(node, choice, &rules);
    return id != 0 && (!rules || !RuleIsExcluded(node, id, ctx));
  };
  const BYTE* pick = nullptr;
  for (const BYTE* c = ItemNextChoice(node, at); c && !pick; c = ItemNextChoice(node, c))
    if (qualifies(c)) pick = c;
  // From the top, the current value included.
  for (const BYTE* c = first; c && !pick; c = ItemNextChoice(node, c))
    if (qualifies(c)) pick = c;
  if (!pick) return 0;
  ItemSetMappedValue(ctx, control->item, ItemChoiceValue(node, pick, nullptr));
  return 1;
}
