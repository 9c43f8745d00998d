// The setting tests the status and capability handlers share: model nodes
// and pages, value lists, state tests, and the two capability facts the
// DEVMODE steps ask directly.
#include <cstring>

#include "api/api_services.h"
#include "model/model_numeric.h"
#include "model/model_queries.h"
#include "model/model_records.h"
#include "model/rules.h"
#include "queries/exc_queries.h"
#include "model/judge_items.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/item_queries.h"
#include "settings/item_states.h"
#include "settings/name_tables.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"

namespace {

// Answers questions about one setting by finding its model node and asking the rules whether the
// node, or one of its values, is excluded or disabled. ApiFindSettingNode prefers the node behind
// a dialog control, while the listing, offered and on-page tests go straight to the option node.
// The value searches and lists share one walk over the node's value chain, steered by a callback
// that can stop it. Results depend on the context's current settings, and ApiTryAlertMessage can
// change one of them.
constexpr WORD kUseUserMacro = 176;   // rdmUseUserMacro
constexpr WORD kUserPrintMacro = 179; // rdmUserPrintMacro
constexpr WORD kItemShiftMarginX = 96;    // rdmShiftMarginX
constexpr WORD kItemShiftMarginY = 97;    // rdmShiftMarginY
constexpr uint32_t kPaperRefused = 883;   // the computed condition item of a refused paper

// The numeric limits of a setting when any is asked. Returns false when a
// limit is asked and the setting's node has no numeric range.
bool numericLimits(DrvContext* ctx, WORD id, int32_t* lo, int32_t* hi) {
  if (!lo && !hi) return true;
  const OptionNode* node = MdlFindOptionSlot(id, ctx);
  int32_t minimum = 0, maximum = 0;
  // Both outputs are written only after this check, so a refused lookup leaves the caller's
  // variables untouched.
  if (!node || MdlNodeKind(node) != kUiNumeric || !MdlNodeNumericRange(node, &minimum, &maximum)) return false;
  if (lo) *lo = minimum;
  if (hi) *hi = maximum;
  return true;
}

bool isList(const OptionNode* node) { return (MdlNodeTypeFlags(node) & kUiPickOne) != 0; }

// Walks a list setting's values in model order; `take` sees each value id.
template <typename Fn>
bool walkValues(const OptionNode* node, Fn take) {
  // False covers both a node with no values to walk and a walk the callback stopped; true means
  // that every value was seen.
  if (!node || !isList(node) || !MdlNodeHasValueChain(node)) return false;
  const BYTE* v = MdlNodeValues(node);
  if (!v) return false;
  for (; v; v = MdlValueNext(v))
    if (!take(MdlValueId(v))) return false;
  return true;
}

bool takenByMode(DrvContext* ctx, const OptionNode* node, WORD valueId, uint32_t mode) {
  // With bit 0 of mode clear each value is taken without asking the rules; with it set, a value
  // must be neither excluded nor in a nonzero control state.
  if (!(mode & 1)) return true;
  return RuleIsExcluded(node, valueId, ctx) == 0 && RuleGetControlState(node, valueId, ctx) == 0;
}

}  // namespace

int ExcIsFeatureExcluded(WORD featureKey, WORD valueId, DrvContext* ctx) {
  const RuleNode* rules = RuleFindFeatureRules(featureKey, ctx);
  // -1 keeps "no rules exist" apart from 0, "rules exist and allow the value".
  if (!rules) return -1;
  return RuleIsExcludedByRules(rules, valueId, ctx) ? 1 : 0;
}

int ExcGetShiftMarginRange(DrvContext* ctx, int32_t* aMin, int32_t* aMax, int32_t* bMin, int32_t* bMax) {
  // numericLimits reports success when no limit is asked, so a call with four null pointers has to
  // be turned away here.
  if (!aMin && !aMax && !bMin && !bMax) return 0;
  if (!numericLimits(ctx, kItemShiftMarginX, aMin, aMax)) return 0;
  if (!numericLimits(ctx, kItemShiftMarginY, bMin, bMax)) return 0;
  return 1;
}

int ExcIsOptionExcluded(WORD settingId, WORD valueId, DrvContext* ctx) {
  const RuleNode* rules = ExcFindOptionRules(settingId, ctx);
  if (!rules) return -1;
  return ExcIsRuleExcluded(rules, valueId, ctx) ? 1 : 0;
}

const OptionNode* ApiFindSettingNode(WORD settingId, DrvContext* ctx) {
  if (const ItemPageControl* row = TblFindItemPageControl(settingId); row && row->page && row->control) {
    PageDef* page = CtxFindPage(ctx, row->page);
    ControlDef* control = page ? CtxFindControlByDlgId(ctx, page, row->control) : nullptr;
    // The control's node counts only when its page has flag 0x1 or 0x20 and is not hidden. Failing
    // any step drops to the plain option node below.
    if (control && (page->flags & (0x1 | 0x20)) && !ItemIsHidden(ctx, page->symbol)) {
      if (const OptionNode* node = MdlFindNodeByKey2(control->symbol, ctx)) return node;
    }
  }
  return MdlFindOptionNode(settingId, ctx);
}

int ApiIsSettingOffered(DrvContext* ctx, WORD settingId) {
  const OptionNode* node = MdlFindOptionNode(settingId, ctx);
  if (!node || !CtxFindControlBySymbol(ctx, nullptr, MdlNodeFeatureKey(node))) return 0;
  return RuleIsExcluded(node, 0, ctx) ? 0 : 1;
}

int ApiIsSettingOnPage(DrvContext* ctx, WORD settingId, DWORD pageId) {
  PageDef* page = CtxFindPage(ctx, pageId);
  const OptionNode* node = page ? MdlFindOptionNode(settingId, ctx) : nullptr;
  if (!node || !CtxFindControlBySymbol(ctx, page, MdlNodeFeatureKey(node))) return 0;
  return RuleIsExcluded(node, 0, ctx) ? 0 : 1;
}

int ApiIsSettingSelectable(DrvContext* ctx, WORD settingId, WORD valueId, uint32_t bits) {
  if (!ExcSettingHasNode(ctx, nullptr, settingId)) return 0;
  const OptionNode* node = ApiFindSettingNode(settingId, ctx);
  if (!node) return 0;
  // Each bit switches on one test: 1 asks for exclusion, 2 for control state, 3 for both. With
  // neither bit set, finding the node is enough.
  if ((bits & 1) && RuleIsExcluded(node, valueId, ctx)) return 0;
  if ((bits & 2) && RuleGetControlState(node, valueId, ctx)) return 0;
  return 1;
}

int ApiIsPageControlUsable(DrvContext* ctx, DWORD pageId, WORD controlId, uint32_t bits) {
  PageDef* page = CtxFindPage(ctx, pageId);
  ControlDef* control = page ? CtxFindControlByDlgId(ctx, page, controlId) : nullptr;
  if (!control || !control->symbol) return 0;
  // A control without rules gives -1 here, which also counts as not usable.
  if ((bits & 1) && ExcIsFeatureExcluded(control->symbol, 0, ctx) != 0) return 0;
  if ((bits & 2) && ExcGetFeatureState(control->symbol, 0, ctx) != 0) return 0;
  return 1;
}

uint32_t ApiFindValueId(DrvContext* ctx, WORD settingId, int32_t stored) {
  const OptionNode* node = ApiFindSettingNode(settingId, ctx);
  if (!node) return 0;
  // Value ids are 16 bits wide, so 0xFFFF0000 cannot be mistaken for one found in a list.
  if (!isList(node) || !MdlNodeHasValueChain(node) || !MdlNodeValues(node))
    return (MdlNodeTypeFlags(node) & 0x8000) ? 0xFFFF0000u : 0;
  uint32_t found = 0;
  // The walk's result is ignored because a match and a failure both stop it; found alone carries
  // the answer. A value without a usable name row ends the search with 0, even if a later value
  // would match.
  walkValues(node, [&](WORD valueId) {
    const ValueNameDef* row = TblFindValueName(settingId, valueId);
    if (!row || row->usable != 1) {
      found = 0;
      return false;
    }
    if (row->stored == stored) {
      found = valueId;
      return false;
    }
    return true;
  });
  return found;
}

int32_t ApiListValueCodes(DrvContext* ctx, WORD* out, WORD settingId, uint32_t mode) {
  const OptionNode* node = MdlFindOptionNode(settingId, ctx);
  int32_t count = 0;
  const bool whole = walkValues(node, [&](WORD valueId) {
    const ValueNameDef* row = TblFindValueName(settingId, valueId);
    // A missing or unusable name row fails the whole list with -1, while a value refused by mode
    // is merely skipped.
    if (!row || row->usable != 1) return false;
    if (!takenByMode(ctx, node, valueId, mode)) return true;
    // The index moves only for taken values, so the output has no gaps: if the second of three is
    // refused, the first and third land in out[0] and out[1]. A null out still yields the count,
    // which lets a caller size the buffer first.
    if (out) out[count] = static_cast<WORD>(row->stored & 0xFFFF);
    ++count;
    return true;
  });
  return whole && count > 0 ? count : -1;
}

int32_t ApiListValueTexts(DrvContext* ctx, WCHAR* out, int32_t cellUnits, WORD settingId, uint32_t mode) {
  const OptionNode* node = MdlFindOptionNode(settingId, ctx);
  // The cell size matters only when there is a buffer; a pure count may pass 0.
  if (out && cellUnits <= 0) return -1;
  int32_t count = 0;
  const bool whole = walkValues(node, [&](WORD valueId) {
    if (!takenByMode(ctx, node, valueId, mode)) return true;
    // Texts sit in fixed cells: with cellUnits 64, the third taken value starts at unit 128.
    // Widening count first keeps the product out of 32-bit arithmetic.
    if (out) ResLoadString(ctx, valueId, out + static_cast<size_t>(count) * cellUnits, size_t(cellUnits), 1);
    ++count;
    return true;
  });
  return whole && count > 0 ? count : -1;
}

int ApiIsTerminalServer(DrvContext* ctx) { return CtxGetTSE(ctx) ? 1 : 0; }

int ApiIsTerminalServerNonAdmin(DrvContext* ctx) { return ApiIsTerminalServer(ctx) && !CtxGetAdmin(ctx) ? 1 : 0; }

int ApiUserMacroActive(DrvContext* ctx) {
  return ItemGetRaw(ctx, kUseUserMacro, nullptr) != 0 && ItemGetRaw(ctx, kUserPrintMacro, nullptr) == 160
             ? 1
             : 0;
}

int ApiPaperJudgeFails(DrvContext* ctx) {
  // The check runs before the judge item is evaluated; its own result is not used.
  ApiCheckPaperFits(ctx);
  return JudgeEvaluateItem(ctx, kPaperRefused) ? 1 : 0;
}

int ApiTryAlertMessage(DrvContext* ctx, WORD settingId, WORD messageId, uint64_t value, int tryValue) {
  ContextItem* item = ItemFind(ctx, settingId);
  uint64_t old = 0;
  if (tryValue == 1) {
    old = ItemGetRaw(ctx, settingId, nullptr);
    // The alert lookup receives no value, only the context, so the tried value must be stored
    // before it runs.
    ItemSetRaw(ctx, settingId, value);
  }
  const OptionNode* node = MdlFindOptionNode(settingId, ctx);
  const WORD fired = node ? RuleFindFeatureAlert(node, ctx) : 0;
  const MessageDef* message = fired ? CtxFindMessageById(ctx, fired) : nullptr;
  if (!item || !message || message->stringId != messageId) return 0;
  // The old value returns only when the expected message fired; on the 0 return above, a tried
  // value stays in the item.
  if (tryValue == 1) ItemSetRaw(ctx, settingId, old);
  return 1;
}
