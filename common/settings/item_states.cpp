// Hidden and disabled states of dialog controls, asked of the rule engine.
#include "settings/item_states.h"

#include "model/image_layout.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "model/what_if.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/item.h"

namespace {

// RuleNode and RuleItem fields (model_records.h).
constexpr uint64_t kNodeJudgeA = 8, kNodeJudgeB = 16, kNodeItems = 24;
constexpr uint64_t kItemJudgeA = 8, kItemJudgeB = 16;
constexpr WORD kCommandSort = 119;

unsigned kindOf(const OptionNode* node) { return MdlNodeTypeFlags(node) & 0xFFu; }
bool isList(const OptionNode* node) {
  const unsigned kind = kindOf(node);
  return kind == 1 || kind == 2;
}
const RuleCell* programAt(const void* record, uint64_t field) {
  return reinterpret_cast<const RuleCell*>(ImgPtr(record, field));
}

// Whether the feature's judge at `nodeField` or the judge at `itemField` of
// any of its values reads a changed setting.
int judgesChanged(DrvContext* ctx, const ControlDef* control, uint64_t nodeField, uint64_t itemField) {
  const RuleNode* rules = control->node ? MdlNodeRules(control->node) : nullptr;
  if (!rules) return 0;
  if (ItemProgramChanged(ctx, programAt(rules, nodeField))) return 1;
  for (const BYTE* item = ImgPtr(rules, kNodeItems); item; item = ImgPtr(item, 0))
    if (ItemProgramChanged(ctx, programAt(item, itemField))) return 1;
  return 0;
}

}  // namespace

const OptionNode* ItemGetOptionNode(DrvContext* ctx, WORD key) { return MdlFindNodeByKey(key, ctx); }

WORD ItemChoiceValue(const OptionNode* node, const BYTE* choice, const RuleItem** ruleItem) {
  if (ruleItem) *ruleItem = nullptr;
  if (!node || !choice) return 0;
  WORD valueId = 0;
  const unsigned kind = kindOf(node);
  if (kind == 1 || kind == 2)
    valueId = ImgU16(choice, 8);
  else if (kind == 16)
    valueId = ImgU16(choice, 0);
  if (ruleItem && valueId) {
    const RuleNode* rules = MdlNodeRules(node);
    if (rules) *ruleItem = reinterpret_cast<const RuleItem*>(ImgPtr(rules, kNodeItems));
  }
  return valueId;
}

const BYTE* ItemNextChoice(const OptionNode* node, const BYTE* choice) {
  if (!node || !choice || !isList(node)) return nullptr;
  return MdlValueNext(choice);
}

int ItemIsHidden(DrvContext* ctx, WORD key) {
  if (key == 0) return 0;
  const OptionNode* node = ItemGetOptionNode(ctx, key);
  return node ? (RuleIsExcluded(node, 0, ctx) ? 1 : 0) : 0;
}

int ItemIsChoiceHidden(DrvContext* ctx, const OptionNode* node, WORD valueId) {
  if (!node) return 0;
  if (valueId == kValueAlwaysHidden) return 1;
  if (RuleIsExcluded(node, 0, ctx)) return 1;
  return isList(node) && RuleIsExcluded(node, valueId, ctx) ? 1 : 0;
}

int ItemComputeDisabled(DrvContext* ctx, PageDef* page, ControlDef* control) {
  return ItemComputeDisabledAsked(ctx, page, control, true);
}

int ItemComputeDisabledAsked(DrvContext* ctx, PageDef* page, ControlDef* control, bool modulesTake) {
  if (!control) return 0;
  const WORD stored = control->state & 0xC;
  ControlStateQuery query{control, page, 0};
  if (modulesTake) CtxBroadcastEvent(ctx, kFmEventControlState, &query);
  int result;
  if (query.handled || !control->node) {
    result = (control->state >> 2) & 3;
  } else {
    result = RuleGetControlState(control->node, 0, ctx);
    if (result == 0 && isList(control->node)) result = RuleGetControlState(control->node, control->controlId, ctx);
  }
  // A module answers through the control's own bits; the stored code is the
  // dialog's, and only the dialog refreshes it.
  control->state = static_cast<WORD>((control->state & ~0xC) | stored);
  return result;
}

int ItemProgramChanged(DrvContext* ctx, const RuleCell* program) {
  if (!program) return 0;
  for (uint64_t at = 0;; at += sizeof(RuleCell)) {
    const uint16_t kind = ImgU16(program, at);
    const uint16_t value = ImgU16(program, at + 2);
    if (kind == kCellOperator && value == kOpEnd) return 0;
    if (kind != kCellItem) continue;
    const ContextItem* item = ItemFind(ctx, value);
    if (item && (item->state & kItemStateChangeMask) == kItemStateChanged) return 1;
  }
}

int ItemDisabledChanged(DrvContext* ctx, PageDef* page, ControlDef* control) {
  return ItemDisabledChangedAsked(ctx, page, control, true, nullptr);
}

int ItemDisabledChangedAsked(DrvContext* ctx, PageDef* page, ControlDef* control, bool modulesTake, int* computed) {
  if (computed) *computed = -1;
  if (!control) return 0;
  const int code = ItemComputeDisabledAsked(ctx, page, control, modulesTake);
  if (computed) *computed = code;
  if (code != ((control->state >> 2) & 3)) return 1;
  return judgesChanged(ctx, control, kNodeJudgeB, kItemJudgeB);
}

int ItemHiddenChanged(DrvContext* ctx, ControlDef* control) {
  if (!control) return 0;
  if (ItemIsChoiceHidden(ctx, control->node, control->controlId) != (control->state & 3)) return 1;
  return judgesChanged(ctx, control, kNodeJudgeA, kItemJudgeA);
}

int ItemHasSortChoice(DrvContext* ctx) {
  int32_t count = 0;
  if (RuleListCommandValues(ctx, kCommandSort, 0, nullptr, &count) != 1 || count <= 0) return 0;
  auto* values = static_cast<int32_t*>(SysAllocZero(sizeof(int32_t) * static_cast<size_t>(count)));
  if (!values) return 0;
  int32_t fetched = 0;
  int result = 0;
  if (RuleListCommandValues(ctx, kCommandSort, count, values, &fetched) == 0 && fetched > 0)
    result = (fetched == 1 && values[0] == 0) ? 0 : 1;
  SysFreeBlock(values);
  return result;
}
