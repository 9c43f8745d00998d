// Rule queries: the exclusion, state and lock judges of features and values,
// alerts and their actions, and transacts. Rule records are read from the
// relocated image by byte copies at the offsets of model_records.h.
#include "features/dialog_services.h"
#include "model/image_layout.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/lookup_tables.h"
#include "settings/name_tables.h"
#include "settings/page_lookup.h"
#include "storage/library_storage.h"

namespace {

// RuleNode
constexpr uint64_t kNodeJudgeA = 8, kNodeJudgeB = 16, kNodeItems = 24, kNodeAlerts = 32, kNodeTransacts1 = 40,
                   kNodeJudgeC = 56, kNodeKey = 64;
// RuleItem
constexpr uint64_t kItemJudgeA = 8, kItemJudgeB = 16, kItemJudgeC = 24, kItemValue = 32;
// RuleAlert
constexpr uint64_t kAlertJudge = 8, kAlertMessage = 16, kAlertActions = 24;
// RuleAlertAction
constexpr uint64_t kActKey = 8, kActTransacts = 16, kActPage = 24, kActControl = 26;
// RuleTransact
constexpr uint64_t kTransJudge = 8, kTransActions = 16;
// RuleAction
constexpr uint64_t kActionTarget = 8, kActionKind = 10, kActionValue = 16;

constexpr WORD kItemCustomMediaCount = 1537;  // wdmCustomMediaDataNum
constexpr WORD kItemMediaLockBit = 10420;     // rdmLock000InfoBitMedia

const BYTE* next(const void* record) { return ImgPtr(record, 0); }
const RuleCell* program(const void* record, uint64_t field) {
  return reinterpret_cast<const RuleCell*>(ImgPtr(record, field));
}

bool mediaOverrideOn(DrvContext* ctx) {
  return TblIsSwitchOn(ctx, 5, nullptr) && TblIsFeatureBit(12) && CtxHasModelFlag(ctx, 0x1);
}

// The value id of the value-name row (else bit-field-name row) of an option
// whose stored value is `stored`; 0 when none.
WORD valueIdOfStored(DrvContext* ctx, WORD optionId, WORD featureKey, int32_t stored) {
  for (const TableRef* table : {ctx->valueNames, ctx->bitNames}) {
    const ValueNameDef* rows = TableRows<const ValueNameDef>(table);
    if (!rows) continue;
    for (WORD i = 0; i < table->count; ++i)
      if (rows[i].itemId == optionId && rows[i].symbol == featureKey && rows[i].stored == stored)
        return static_cast<WORD>(rows[i].valueId);
  }
  return 0;
}

// The judge A program of the custom medium's base medium, or NULL.
const RuleCell* baseMediumJudge(const RuleNode* rules, const CustomMediaSlotRow* slot, DrvContext* ctx) {
  const int32_t base = static_cast<int32_t>(ItemGetRaw(ctx, slot->baseMediaItem, nullptr));
  const WORD key = ImgU16(rules, kNodeKey);
  const ControlDef* control = CtxFindControlBySymbol(ctx, nullptr, key);
  const OptionNode* node = control ? control->node : nullptr;
  if (!node || !MdlNodeHasValueChain(node)) return nullptr;
  const WORD valueId = valueIdOfStored(ctx, MdlNodeOptionId(node), MdlNodeFeatureKey(node), base);
  if (!valueId) return nullptr;
  bool listed = false;
  for (const BYTE* v = MdlNodeValues(node); v && !listed; v = MdlValueNext(v)) listed = MdlValueId(v) == valueId;
  if (!listed) return nullptr;
  const RuleItem* item = RuleFindValueItem(MdlNodeRules(node), valueId);
  return item ? program(item, kItemJudgeA) : nullptr;
}

int judgeOf(const RuleNode* node, WORD valueId, DrvContext* ctx, uint64_t nodeField, uint64_t itemField) {
  if (!node) return 0;
  if (!valueId) return static_cast<int>(RuleEvaluate(program(node, nodeField), ctx));
  const RuleItem* item = RuleFindValueItem(node, valueId);
  return item ? static_cast<int>(RuleEvaluate(program(item, itemField), ctx)) : 0;
}

void postChangeCommand(DrvContext* ctx, int32_t value, void*) { DlgRunPostChangeCommand(ctx, static_cast<WORD>(value)); }
const RuleBuiltInHandler kPostChange{&postChangeCommand, nullptr, nullptr};
const RuleBuiltInHandler kOrdinaryWrite{nullptr, nullptr, nullptr};

}  // namespace

// ---- Lookups --------------------------------------------------------------------

const RuleNode* RuleFindFeatureRules(WORD featureKey, DrvContext* ctx) {
  if (!ctx || !ctx->image) return nullptr;
  for (const BYTE* n = ImgPtr(ctx->image, kHdrRuleNodes); n; n = next(n))
    if (ImgU16(n, kNodeKey) == featureKey) return reinterpret_cast<const RuleNode*>(n);
  return nullptr;
}

const RuleItem* RuleFindValueItem(const RuleNode* node, WORD valueId) {
  if (!node) return nullptr;
  for (const BYTE* i = ImgPtr(node, kNodeItems); i; i = next(i))
    if (ImgU16(i, kItemValue) == valueId) return reinterpret_cast<const RuleItem*>(i);
  return nullptr;
}

const OptionNode* MdlFindNodeByKey2(WORD featureKey, DrvContext* ctx) { return MdlFindNodeByKey(featureKey, ctx); }

const OptionNode* MdlFindItemNode(DrvContext* ctx, int index) {
  if (!ctx || !ctx->items || index < 0 || index >= ctx->items->count) return nullptr;
  const ContextItem* rows = TableRows<const ContextItem>(ctx->items);
  return MdlFindOptionNode(static_cast<WORD>(rows[index].id), ctx);
}

// ---- Judges -------------------------------------------------------------------------

int RuleIsExcludedByRulesEx(const RuleNode* node, WORD valueId, DrvContext* ctx, unsigned variant) {
  const bool missingExcludes = variant & kRuleJudgeMissingExcludes;
  if (!node) return missingExcludes ? 1 : 0;
  if (!valueId) return static_cast<int>(RuleEvaluate(program(node, kNodeJudgeA), ctx));
  const RuleItem* item = RuleFindValueItem(node, valueId);
  const CustomMediaSlotRow* slot = nullptr;
  if (!(variant & kRuleJudgeNoMediaOverride) && mediaOverrideOn(ctx)) slot = TblFindCustomMediaSlot(valueId);
  auto slotUndefined = [&] { return ItemGetRaw(ctx, kItemCustomMediaCount, nullptr) < slot->slot; };
  if (!item) {
    if (!slot) return missingExcludes ? 1 : 0;
    if (slotUndefined()) return 1;
    return static_cast<int>(RuleEvaluate(baseMediumJudge(node, slot, ctx), ctx));
  }
  const uint32_t own = RuleEvaluate(program(item, kItemJudgeA), ctx);
  if (slot && own == 0 && ItemGetRaw(ctx, kItemMediaLockBit, nullptr) == 0) {
    if (slotUndefined()) return 1;
    if (const RuleCell* base = baseMediumJudge(node, slot, ctx)) return static_cast<int>(RuleEvaluate(base, ctx));
  }
  return static_cast<int>(own);
}

int RuleIsExcludedByRules(const RuleNode* node, WORD valueId, DrvContext* ctx) {
  return RuleIsExcludedByRulesEx(node, valueId, ctx, 0);
}

int RuleIsExcluded(const OptionNode* node, WORD valueId, DrvContext* ctx) {
  return node ? RuleIsExcludedByRules(MdlNodeRules(node), valueId, ctx) : 0;
}

int ExcIsRuleExcluded(const RuleNode* node, WORD valueId, DrvContext* ctx) {
  return RuleIsExcludedByRulesEx(node, valueId, ctx, kRuleJudgeNoMediaOverride | kRuleJudgeMissingExcludes);
}

int RuleGetControlStateByRules(const RuleNode* node, WORD valueId, DrvContext* ctx) {
  return judgeOf(node, valueId, ctx, kNodeJudgeB, kItemJudgeB);
}
int RuleGetStateByRules(const RuleNode* node, WORD valueId, DrvContext* ctx) {
  return RuleGetControlStateByRules(node, valueId, ctx);
}
int RuleGetControlState(const OptionNode* node, WORD valueId, DrvContext* ctx) {
  return node ? RuleGetControlStateByRules(MdlNodeRules(node), valueId, ctx) : 0;
}
int RuleGetLockJudgeByRules(const RuleNode* node, WORD valueId, DrvContext* ctx) {
  return judgeOf(node, valueId, ctx, kNodeJudgeC, kItemJudgeC);
}
int RuleGetLockJudge(const OptionNode* node, WORD valueId, DrvContext* ctx) {
  return node ? RuleGetLockJudgeByRules(MdlNodeRules(node), valueId, ctx) : 0;
}

// ---- Alerts ------------------------------------------------------------------------------

const RuleAlert* RuleFindFiredAlert(const RuleAlert* alerts, DrvContext* ctx) {
  for (const BYTE* a = reinterpret_cast<const BYTE*>(alerts); a; a = next(a))
    if (RuleEvaluate(program(a, kAlertJudge), ctx)) return reinterpret_cast<const RuleAlert*>(a);
  return nullptr;
}

WORD RuleFirstAlertMessage(const RuleAlert* alerts, DrvContext* ctx) {
  const RuleAlert* fired = RuleFindFiredAlert(alerts, ctx);
  return fired ? ImgU16(fired, kAlertMessage) : 0;
}

WORD RuleFindFeatureAlert(const OptionNode* node, DrvContext* ctx) {
  const RuleNode* rules = node ? MdlNodeRules(node) : nullptr;
  if (!rules) return 0;
  return RuleFirstAlertMessage(reinterpret_cast<const RuleAlert*>(ImgPtr(rules, kNodeAlerts)), ctx);
}

WORD RuleRunAlertActionList(const RuleAlert* alert, WORD featureKey, DrvContext* ctx) {
  if (!alert) return 0;
  const BYTE* action = ImgPtr(alert, kAlertActions);
  while (action && ImgU16(action, kActKey) != featureKey) action = next(action);
  if (!action) return 0;
  const WORD result = RuleRunTransactList(reinterpret_cast<const RuleTransact*>(ImgPtr(action, kActTransacts)), ctx);
  // Only an open page has controls to focus; a page record alone has no window.
  const PageDef* page = CtxFindPage(ctx, ImgU16(action, kActPage));
  if (page && page->window && IsWindow(page->window)) {
    if (HWND control = GetDlgItem(page->window, ImgU16(action, kActControl))) SetFocus(control);
  }
  return result;
}

WORD RuleRunAlertAction(int, const RuleAlert* alert, WORD featureKey, DrvContext* ctx) {
  return RuleRunAlertActionList(alert, featureKey, ctx);
}

// ---- Transacts ---------------------------------------------------------------------------

WORD RuleRunTransactListEx(const RuleTransact* list, DrvContext* ctx, const RuleBuiltInHandler* builtIn) {
  const RuleCell* lastJudge = nullptr;
  bool lastHeld = true;
  bool first = true;
  for (const BYTE* t = reinterpret_cast<const BYTE*>(list); t; t = next(t)) {
    const RuleCell* judge = program(t, kTransJudge);
    bool holds;
    if (!judge) {
      holds = true;
    } else if (!first && judge == lastJudge && !lastHeld) {
      continue;  // the same judge just failed, and nothing has changed since
    } else {
      holds = RuleEvaluate(judge, ctx) != 0;
    }
    first = false;
    lastJudge = judge;
    lastHeld = holds;
    if (!holds) continue;
    if (builtIn && builtIn->fired) builtIn->fired(ctx, reinterpret_cast<const RuleTransact*>(t), builtIn->user);
    for (const BYTE* a = ImgPtr(t, kTransActions); a; a = next(a)) {
      const WORD target = ImgU16(a, kActionTarget);
      const int32_t value = ImgI32(a, kActionValue);
      if (ImgU16(a, kActionKind) == 1) return target;
      if (target == kItemBuiltInFunc && builtIn && builtIn->run)
        builtIn->run(ctx, value, builtIn->user);
      else
        ItemSetFromStringId(ctx, target, static_cast<uint64_t>(static_cast<uint32_t>(value)));
    }
  }
  return 0;
}

WORD RuleRunTransactList(const RuleTransact* list, DrvContext* ctx) {
  if (SettingsBuilds() == kSettingsBuildExclude) return ExcRunTransactList(list, ctx);
  return RuleRunTransactListEx(list, ctx, &kPostChange);
}

WORD ExcRunTransactList(const RuleTransact* list, DrvContext* ctx) {
  return RuleRunTransactListEx(list, ctx, &kOrdinaryWrite);
}

WORD RuleRunNodeTransactEx(const OptionNode* node, DrvContext* ctx, const RuleBuiltInHandler* builtIn) {
  const RuleNode* rules = node ? MdlNodeRules(node) : nullptr;
  if (!rules) return 0;
  return RuleRunTransactListEx(reinterpret_cast<const RuleTransact*>(ImgPtr(rules, kNodeTransacts1)), ctx, builtIn);
}

bool RuleNodeHasTransacts(const OptionNode* node) {
  const RuleNode* rules = node ? MdlNodeRules(node) : nullptr;
  return rules && ImgPtr(rules, kNodeTransacts1);
}

// The exclusion library's runner dispatches no command: a rule action on
// wdmBuiltInFunc is an ordinary write there (ExcRunTransactList).
WORD RuleRunNodeTransact(const OptionNode* node, DrvContext* ctx) {
  const RuleNode* rules = node ? MdlNodeRules(node) : nullptr;
  if (rules && SettingsBuilds() == kSettingsBuildExclude)
    return ExcRunTransactList(reinterpret_cast<const RuleTransact*>(ImgPtr(rules, kNodeTransacts1)), ctx);
  return RuleRunNodeTransactEx(node, ctx, &kPostChange);
}

WORD RuleRunFeatureTransact(WORD featureKey, int, DrvContext* ctx) {
  const RuleNode* rules = RuleFindFeatureRules(featureKey, ctx);
  if (!rules) return 0;
  return RuleRunTransactList(reinterpret_cast<const RuleTransact*>(ImgPtr(rules, kNodeTransacts1)), ctx);
}
