// The exclusion library's model and rule queries: a setting's numeric
// range, the custom-size extent and copy count for the capability answers,
// and the rule records and state judges for the option and state tests.
#include "model/caps_lists.h"
#include "model/model_numeric.h"
#include "model/model_queries.h"
#include "model/model_records.h"
#include "model/rules.h"
#include "queries/exc_queries.h"

namespace {

constexpr WORD kItemCopies = 12;  // dmCopies

}  // namespace

int ExcCheckValueInRange(const ContextItem*, WORD, int32_t value, DrvContext*, const OptionNode* node) {
  const WORD kind = node ? MdlValueKind(MdlNodeTypeFlags(node)) : 0;
  if (kind != kUiNumeric) return 1;
  int32_t minimum = 0, maximum = 0;
  if (!MdlNodeNumericRange(node, &minimum, &maximum)) return 0;
  return value >= minimum && value <= maximum ? 1 : 0;
}

int ExcGetCustomExtent(DrvContext* ctx, int32_t* out, WORD which) {
  int32_t width = 0, length = 0;
  CapsComputeExtent(ctx, which == 0, &width, &length);
  if (out) {
    out[0] = width;
    out[1] = length;
  }
  return 1;
}

int32_t ExcGetMaxCopies(DrvContext* ctx) {
  const OptionNode* node = MdlFindOptionSlot(kItemCopies, ctx);
  int32_t minimum = 0, maximum = 0;
  if (node && MdlValueKind(MdlNodeTypeFlags(node)) == kUiNumeric && MdlNodeNumericRange(node, &minimum, &maximum))
    return maximum;
  if (!ctx || !ctx->model) return 0;
  // The members are 32-bit numbers in 8-byte cells.
  return static_cast<int32_t>(static_cast<uint32_t>(MdlNumber(ctx->model, kMdlCopiesMax)));
}

const RuleNode* ExcFindOptionRules(WORD optionId, DrvContext* ctx) {
  if (optionId == 0) return nullptr;
  const OptionNode* node = MdlFindOptionSlot(optionId, ctx);
  return node ? MdlNodeRules(node) : nullptr;
}

int ExcGetFeatureState(WORD featureKey, WORD valueId, DrvContext* ctx) {
  const RuleNode* rules = RuleFindFeatureRules(featureKey, ctx);
  if (!rules) return -1;
  return RuleGetStateByRules(rules, valueId, ctx) ? 1 : 0;
}
