// "Exclusive": the rule groups of features, chained straight from the
// exclusive list (no statement record, no statement number).
#include "model/rule_compiler.h"
#include "model/statement_handlers.h"
#include "settings/name_tables.h"

namespace {

struct ExclusiveChain {
  CompileState* state;
  RuleNode* head = nullptr;
  RuleNode** tail = &head;
  RuleNode* current = nullptr;
  bool namesJudgeOrAlert = false;  // of the current group
  bool namesValueOrFix = false;
};

void LintPageGroup(ExclusiveChain* chain);

int FillExclusive(void* context, int field, const char* text) {
  auto* chain = static_cast<ExclusiveChain*>(context);
  CompileState* state = chain->state;
  if (field == 0) {
    LintPageGroup(chain);
    chain->namesJudgeOrAlert = chain->namesValueOrFix = false;
    chain->current = static_cast<RuleNode*>(MdlAlloc(state, sizeof(RuleNode)));
    if (!chain->current) return 0;
    *chain->tail = chain->current;
    chain->tail = &chain->current->next;
  }
  RuleNode* group = chain->current;
  if (field > 0 && text && MdlParseRefWord(text) != 0)
    (field == 3 || field == 5 || field == 6 ? chain->namesValueOrFix : chain->namesJudgeOrAlert) = true;
  switch (field) {
    case 0: {
      const SymbolDef* feature = TblFindSymbolByName(text);
      group->featureKey = feature ? static_cast<int16_t>(feature->symbol) : 0;
      if (!feature) MdlLintf(state, "Exclusive: unknown feature \"%s\" (key 0)", text);
      break;
    }
    case 1: group->judgeA = RuleFieldReference(state, text, kRefJudge, kRegJudges); break;
    case 2: group->judgeB = RuleFieldReference(state, text, kRefJudge, kRegJudges); break;
    case 3: group->items = RuleFieldReference(state, text, kRefItem, kRegItems); break;
    case 4: group->alerts = RuleFieldReference(state, text, kRefAlert, kRegAlerts); break;
    case 5: group->transacts1 = RuleFieldReference(state, text, kRefTransact, kRegTransacts); break;
    case 6: group->transacts2 = RuleFieldReference(state, text, kRefTransact, kRegTransacts); break;
    default: group->judgeC = RuleFieldReference(state, text, kRefJudge, kRegJudges); break;
  }
  return 1;
}

bool IsPageKey(int16_t key) { return key >= kPageSymbolFirst && key <= kPageSymbolLast; }

// A page has no value, so its group can only judge whether the page is
// excluded or carry the alerts asked when the page is applied; values or
// fixes there name the wrong kind of symbol, and a group with neither does
// nothing. Judged on the fields as written, since references may resolve
// later.
void LintPageGroup(ExclusiveChain* chain) {
  RuleNode* group = chain->current;
  if (!group || !IsPageKey(group->featureKey)) return;
  const SymbolDef* page = TblFindSymbolById(static_cast<uint16_t>(group->featureKey));
  const char* name = page ? page->name : "?";
  if (chain->namesValueOrFix)
    MdlLintf(chain->state, "Exclusive: \"%s\" names a page, which holds no values or fixes", name);
  else if (!chain->namesJudgeOrAlert)
    MdlLintf(chain->state, "Exclusive: \"%s\" names a page with neither a judge nor an alert", name);
}

}  // namespace

int MdlHandleExclusive(CompileState* state, StatementTokens* tokens) {
  // The groups join the exclusive list only once the whole statement was
  // read; running out of memory fails the whole compile (the state's flag),
  // so no rule-less description can come out of it.
  ExclusiveChain chain{state};
  if (!RuleReadGroupFields(state, &tokens->value, "Exclusive", 8, FillExclusive, &chain)) return 0;
  LintPageGroup(&chain);
  if (!chain.head) return 1;
  RuleNode** at = state->exclusiveTail ? &state->exclusiveTail->next : &state->exclusives;
  while (*at) at = &(*at)->next;
  *at = chain.head;
  state->exclusiveTail = chain.current;  // the chain's last group
  return 1;
}
