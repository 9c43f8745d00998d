// The group statements with a statement record: "Item", "Action",
// "Transact", "Alert" and "AlertAction". Their references still hold
// numbers; the image builder resolves them.
#include <cstring>

#include "model/model_statements.h"
#include "model/rule_compiler.h"
#include "model/statement_handlers.h"
#include "model/value_scanners.h"
#include "settings/context.h"
#include "settings/name_tables.h"
#include "settings/page_lookup.h"

namespace {

// Builds the groups of one statement record: a new group at field 0.
template <class Group>
struct GroupChain {
  CompileState* state;
  // The group being filled; null until a field 0 arrives, and null again if its allocation fails.
  Group* current = nullptr;
  // The link the next group is written to: first the head pointer passed in, then the `next` of
  // the latest group. Groups therefore keep their source order without a walk over the list.
  Group** tail;

  explicit GroupChain(CompileState* s, Group** head) : state(s), tail(head) {}
  // Fields after 0 go to the group that field 0 opened, so a record's first call must be for field
  // 0. The new group's `next` is not set here, so the end of the list relies on MdlAlloc returning
  // zeroed memory.
  Group* At(int field) {
    if (field == 0) {
      current = static_cast<Group*>(MdlAlloc(state, sizeof(Group)));
      if (!current) return nullptr;
      *tail = current;
      tail = &current->next;
    }
    return current;
  }
};

// An unknown name gives 0 without a lint, so callers cannot tell it from a row whose id is 0.
uint16_t ValueIdOf(const char* name) {
  const ValueNameDef* row = TblFindValueNameByName(name);
  return row ? static_cast<uint16_t>(row->valueId) : 0;
}

bool IsPageSymbol(const SymbolDef* symbol) {
  return symbol && symbol->symbol >= kPageSymbolFirst && symbol->symbol <= kPageSymbolLast;
}

DrvContext* TemplateContext() { return const_cast<DrvContext*>(CtxGetTemplate()); }

// A new statement record; the handler links it once its body was taken.
RuleStatementRecord* NewStatement(CompileState* state, int32_t number, RuleStatementKind kind) {
  auto* record = static_cast<RuleStatementRecord*>(MdlAlloc(state, sizeof(RuleStatementRecord)));
  if (record) {
    record->number = number;
    record->kind = kind;
  }
  return record;
}

// Appends from the list's last known record (`*tail`, NULL: the head).
void AppendStatement(RuleStatementRecord** list, RuleStatementRecord** tail, RuleStatementRecord* record) {
  // With a tail known, the walk starts at that record's own link and normally ends at once.
  // Whatever already hangs behind it is stepped over, not overwritten.
  RuleStatementRecord** at = *tail ? &(*tail)->next : list;
  while (*at) at = &(*at)->next;
  *at = record;
  *tail = record;
}

// `context` must be a GroupChain of RuleItem: the cast is unchecked, and the pairing is made in
// HandleGroupStatement.
int FillItem(void* context, int field, const char* text) {
  auto* chain = static_cast<GroupChain<RuleItem>*>(context);
  RuleItem* item = chain->At(field);
  if (!item) return 0;
  switch (field) {
    case 0: item->valueId = ValueIdOf(text); break;
    // The stored reference has one of two forms: a "Judge" word gives the kind code with the
    // number in the low 16 bits, while a registered name gives the bare number.
    case 1: item->judgeA = RuleFieldReference(chain->state, text, kRefJudge, kRegJudges); break;
    case 2: item->judgeB = RuleFieldReference(chain->state, text, kRefJudge, kRegJudges); break;
    default: item->judgeC = RuleFieldReference(chain->state, text, kRefJudge, kRegJudges); break;
  }
  return 1;
}

int FillAction(void* context, int field, const char* text) {
  auto* chain = static_cast<GroupChain<RuleAction>*>(context);
  RuleAction* action = chain->At(field);
  if (!action) return 0;
  if (field == 0) {
    // A page is named by its own symbol, one of the page range: only such a
    // name can find a page, and the page table is scanned for it alone.
    const SymbolDef* symbol = TblFindSymbolByName(text);
    const PageDef* page = IsPageSymbol(symbol) ? CtxFindPageByName(nullptr, text) : nullptr;
    // The page wins over the symbol's own item id. `targetKind` 1 marks `targetId` as a page id;
    // for an option it is left as allocated, which field 1 tests as 0.
    if (page) {
      action->targetId = page->pageId;
      action->targetKind = 1;
    } else if (symbol) {
      action->targetId = symbol->itemId;
    } else {
      // An unknown target does not refuse the statement: the group stays in the list with target
      // 0.
      MdlLintf(chain->state, "Action: unknown target \"%s\" (target 0)", text);
    }
    return 1;
  }
  // Digits are tried before words, so a value name made of digits alone could never be reached
  // here.
  if (MdlIsAllDigits(text)) {
    action->value = MdlParseRefNumber(text);
  } else if (std::strcmp(text, "Default") == 0) {
    // A page has no default; the page id is no option id.
    if (action->targetKind == 0 && action->targetId)
      action->value = static_cast<int32_t>(MdlHeaderDefaultValue(chain->state, action->targetId));
  } else {
    // An unknown value name ends as 0, with no lint.
    action->value = ValueIdOf(text);
  }
  return 1;
}

// A reference of the wrong kind, such as an "Item" word in field 0, is linted and stored as 0; the
// group is kept.
int FillTransact(void* context, int field, const char* text) {
  auto* chain = static_cast<GroupChain<RuleTransact>*>(context);
  RuleTransact* transact = chain->At(field);
  if (!transact) return 0;
  if (field == 0)
    transact->judge = RuleFieldReference(chain->state, text, kRefJudge, kRegJudges);
  else
    transact->actions = RuleFieldReference(chain->state, text, kRefAction, kRegActions);
  return 1;
}

// Unknown words are linted but never refuse the alert; only a failed allocation returns 0.
int FillAlert(void* context, int field, const char* text) {
  auto* chain = static_cast<GroupChain<RuleAlert>*>(context);
  RuleAlert* alert = chain->At(field);
  if (!alert) return 0;
  switch (field) {
    case 0: alert->judge = RuleFieldReference(chain->state, text, kRefJudge, kRegJudges); break;
    case 1: {
      const MessageDef* message = CtxFindMessageByName(nullptr, text);
      alert->messageId = message ? message->id : 0;
      if (!message) MdlLintf(chain->state, "Alert: unknown message \"%s\" (id 0)", text);
      break;
    }
    case 2:
      alert->icon = static_cast<int16_t>(RuleLookupIcon(text));
      if (!RuleIsKnownIcon(text)) MdlLintf(chain->state, "Alert: unknown icon \"%s\" (%d)", text, alert->icon);
      break;
    case 3:
      alert->buttons = static_cast<int16_t>(RuleLookupButtons(text));
      // Whether the word is known is asked by word and not by value, because "MB_OK" is a valid
      // entry with value 0.
      if (!RuleIsKnownButtons(text))
        MdlLintf(chain->state, "Alert: unknown buttons \"%s\" (%d)", text, alert->buttons);
      break;
    case 4:
      alert->timing = static_cast<int16_t>(RuleLookupTiming(text));
      if (!RuleIsKnownTiming(text)) MdlLintf(chain->state, "Alert: unknown timing \"%s\" (%d)", text, alert->timing);
      break;
    default: alert->alertActions = RuleFieldReference(chain->state, text, kRefAlertAction, kRegAlertActions); break;
  }
  return 1;
}

// Unknown features, pages and controls are stored as 0 without a lint, unlike the targets of
// FillAction.
int FillAlertAction(void* context, int field, const char* text) {
  auto* chain = static_cast<GroupChain<RuleAlertAction>*>(context);
  RuleAlertAction* action = chain->At(field);
  if (!action) return 0;
  switch (field) {
    case 0: {
      const SymbolDef* feature = TblFindSymbolByName(text);
      // Keeps the feature's symbol, where FillAction keeps its `itemId`; the two are not
      // interchangeable.
      action->featureKey = feature ? static_cast<int16_t>(feature->symbol) : 0;
      break;
    }
    case 1: action->transacts = RuleFieldReference(chain->state, text, kRefTransact, kRegTransacts); break;
    case 2: {
      const PageDef* page = CtxFindPageByName(nullptr, text);
      action->pageId = page ? page->pageId : 0;
      break;
    }
    default: {
      const ControlDef* control = CtxFindControlByName(TemplateContext(), nullptr, text);
      action->controlId = control ? control->controlId : 0;
      break;
    }
  }
  return 1;
}

// The order matters: the head registers the name first, and the record joins the list only after
// its whole body was read. A refused body thus leaves a registered name but no linked record.
// `Group`, `kind` and `fill` must belong together, since `first` is reinterpreted as a pointer to
// `Group`.
template <class Group>
int HandleGroupStatement(CompileState* state, StatementTokens* tokens, const char* statement, RuleStatementKind kind,
                         MdlRegistryKind registry, RuleStatementRecord** list, RuleStatementRecord** tail, int width,
                         RuleFieldFn fill) {
  int32_t number = 0;
  if (!RuleReadStatementHead(state, tokens, registry, statement, &number)) return 0;
  RuleStatementRecord* record = NewStatement(state, number, kind);
  if (!record) return 0;
  GroupChain<Group> chain(state, reinterpret_cast<Group**>(&record->first));
  if (!RuleReadGroupFields(state, &tokens->value, statement, width, fill, &chain)) return 0;
  AppendStatement(list, tail, record);
  return 1;
}

}  // namespace

// Braces only count depth; the field number runs on by itself. With width 2, `{ { A B } { C D } }`
// calls `fill` with fields 0, 1, 0, 1, and the last brace ends the read. An empty `{ }` succeeds
// without any group, and a last group cut short is accepted with its remaining fields as
// allocated.
int RuleReadGroupFields(CompileState* state, TokenBuffer* value, const char* statement, int width, RuleFieldFn fill,
                        void* context) {
  char text[kRuleTokenMax + 1];
  int depth = 0;
  int field = 0;
  for (;;) {
    int atEnd = 0;
    // Scanning overwrites each token with blanks and moves the cursor, so a value can be read only
    // once. `text` is reused on every turn, so `fill` must not keep the pointer.
    int kind = RuleScanToken(value, text, &atEnd);
    if (kind == kRuleTokenTooLong) {
      MdlLintf(state, "%s refused: a token longer than %d characters", statement, kRuleTokenMax);
      return 0;
    }
    // The flag is needed because the end shares its token kind with any stray byte.
    if (atEnd) {
      MdlLintf(state, "%s refused: the value ends before its closing \"}\"", statement);
      return 0;
    }
    if (kind == kRuleTokenBracket && text[0] == '{') {
      ++depth;
      continue;
    }
    if (kind == kRuleTokenBracket && text[0] == '}') {
      if (depth == 0) {
        MdlLintf(state, "%s refused: \"}\" with no brace open", statement);
        return 0;
      }
      if (--depth == 0) return 1;
      continue;
    }
    // The fill functions here return 0 only when no group could be had, so this exit adds no lint.
    if (!fill(context, field, text)) return 0;
    field = field + 1 == width ? 0 : field + 1;
  }
}

int RuleReadStatementHead(CompileState* state, const StatementTokens* tokens, MdlRegistryKind registry,
                          const char* statement, int32_t* number) {
  *number = MdlParseRefNumber(tokens->option1.text);
  // 0 is refused because the name lookup returns 0 for "not found"; a statement with that number
  // could not be told from a missing one.
  if (!*number) {
    MdlLintf(state, "%s refused: statement number 0 (\"%s\")", statement, tokens->option1.text);
    return 0;
  }
  // Without a "=" the name is null, which registers nothing and still returns 1, so unnamed
  // statements are accepted. For a repeated name, lookups keep finding the first number.
  return MdlRegisterName(state, MdlNameAfterEquals(tokens->option1.text), *number, registry);
}

int MdlHandleItem(CompileState* state, StatementTokens* tokens) {
  // The width must match the cases of the fill function: a larger one would send extra fields into
  // its default branch and overwrite `judgeC`.
  return HandleGroupStatement<RuleItem>(state, tokens, "Item", kRuleItemStatement, kRegItems, &state->items,
                                        &state->statementTails[0], 4, FillItem);
}

int MdlHandleAction(CompileState* state, StatementTokens* tokens) {
  return HandleGroupStatement<RuleAction>(state, tokens, "Action", kRuleActionStatement, kRegActions,
                                          &state->actions, &state->statementTails[1], 2, FillAction);
}

int MdlHandleTransact(CompileState* state, StatementTokens* tokens) {
  return HandleGroupStatement<RuleTransact>(state, tokens, "Transact", kRuleTransactStatement, kRegTransacts,
                                            &state->transacts, &state->statementTails[2], 2, FillTransact);
}

int MdlHandleAlert(CompileState* state, StatementTokens* tokens) {
  // Alerts use tail slot 4 and alert actions slot 3. Each list needs its own slot, as a shared one
  // would append records to the other list.
  return HandleGroupStatement<RuleAlert>(state, tokens, "Alert", kRuleAlertStatement, kRegAlerts, &state->alerts,
                                         &state->statementTails[4], 6, FillAlert);
}

int MdlHandleAlertAction(CompileState* state, StatementTokens* tokens) {
  return HandleGroupStatement<RuleAlertAction>(state, tokens, "AlertAction", kRuleAlertActionStatement,
                                               kRegAlertActions, &state->alertActions, &state->statementTails[3], 4,
                                               FillAlertAction);
}
