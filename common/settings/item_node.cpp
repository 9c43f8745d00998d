// What the item store asks of the model's feature behind a symbol.
#include "settings/item_node.h"

#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/page_def.h"

unsigned ItemGetOptionNodeKind(DrvContext* ctx, WORD symbol, WORD* unitLabelId) {
  if (unitLabelId) *unitLabelId = 0;
  const OptionNode* node = MdlFindNodeByKey(symbol, ctx);
  if (!node) return kNodeNone;
  const unsigned kind = MdlNodeTypeFlags(node) & 0xFF;
  // A number names its unit label by the first field of its parameter block
  // (the lead number of its NumericValue), where the number edits read it:
  // the block's third field is the edits' scale.
  const BYTE* block = MdlNodeValues(node);
  if (MdlNodeKind(node) == kUiNumeric && block && unitLabelId) *unitLabelId = ImgU16(block, 0);
  return kind;
}

int ItemNodeLockJudge(DrvContext* ctx, const ControlDef* control, int* result) {
  if (result) *result = 0;
  const OptionNode* node = control ? control->node : nullptr;
  const RuleNode* rules = node ? MdlNodeRules(node) : nullptr;
  if (!rules) return 0;
  const RuleItem* item = RuleFindValueItem(rules, control->controlId);
  int judged;
  if (item && ImgPtr(item, 24)) {
    judged = RuleGetLockJudgeByRules(rules, control->controlId, ctx);
  } else if (ImgPtr(rules, 56)) {
    judged = RuleGetLockJudgeByRules(rules, 0, ctx);
  } else {
    return 0;
  }
  if (result) *result = judged;
  return 1;
}
