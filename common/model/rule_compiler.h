// The rule language compiler: judge expressions into postfix RuleCell
// programs, the group statements into rule records, and the name
// registries the statements share.
#pragma once

#include <cstdint>

#include "model/compile_state.h"
#include "model/model_records.h"
#include "model/statement_tokens.h"

// Longest token text of the rule language, terminator excluded; a longer
// token refuses its statement.
constexpr int kRuleTokenMax = 143;
// Deepest nesting of parentheses in one judge expression.
constexpr int kRuleMaxParenDepth = 256;
// Most cells of one judge program (end cell included): inlining a judge by
// name copies its cells, so a chain of judges that each use the one before
// twice would otherwise double the program at every step.
constexpr uint32_t kRuleMaxProgramCells = 16384;
// Most cells of all judge programs of one compile together.
constexpr uint64_t kRuleMaxTotalCells = 4u * 1024 * 1024;

enum RuleTokenKind {
  kRuleTokenTooLong = -1,  // longer than kRuleTokenMax: the statement is refused
  kRuleTokenOther = 0,     // any other single byte, or the end of the text (empty text)
  kRuleTokenName = 1,
  kRuleTokenNumber = 2,
  kRuleTokenOperator = 3,
  kRuleTokenBracket = 4,
};

// The next token of a rule statement's value.
//   value  in-out: scanned from its cursor; every byte the token takes is
//          overwritten by a blank, and the cursor moves past it
//   text   out: kRuleTokenMax + 1 bytes; the token's text, NUL-ended
//          (empty at the end of the value)
//   atEnd  out, optional: 1 when the end of the value was reached (the
//          token is then kRuleTokenOther with an empty text), else 0
// Returns a RuleTokenKind.
int RuleScanToken(TokenBuffer* value, char* text, int* atEnd = nullptr);

// Compiles the judge expression in `value` (from its cursor).
//   state  in-out: feature, value and judge names; arena for the program
//   cells  out: the number of cells, end cell included
// Returns the program in the arena, or NULL when a name is unknown, a
// parenthesis is not closed, a cap is hit, a token is too long, or memory
// is short (state->outOfMemory).
RuleCell* RuleCompileExpression(CompileState* state, TokenBuffer* value, uint32_t* cells = nullptr);
// 1 when the program is well formed (at most 127 values pending, exactly
// one left at the end cell), else 0 (also for NULL).
int RuleCheckExpression(const RuleCell* program);
// Bytes of the program up to and including its end cell (0 for NULL).
uint32_t RuleProgramLength(const RuleCell* program);
// The operator code of an operator text: "==" 1, "!=" 2, "&&" 3, "||" 4,
// "!" 5, ">" 6, "<" 7, ">=" 8, "<=" 9; 0 for any other text.
int RuleLookupOperator(const char* text);

// The reference a word stands for: a "Judge", "Item", "Action", "Transact",
// "AlertAction" or "Alert" prefix gives its kind code plus the low 16 bits
// of MdlParseRefNumber of the word; "NULL" gives 0; any other word
// kRefName (the caller looks the name up).
uint32_t MdlParseRefWord(const char* word);
// The reference a field of kind `kindCode` takes from `word`: a numbered
// reference of that kind as it is, a registered name of `registry` its
// number, anything else 0.
uint64_t RuleFieldReference(const CompileState* state, const char* word, uint32_t kindCode,
                            MdlRegistryKind registry);

// Appends {name, number} to a registry of the state; an empty or NULL name
// is not entered. Returns 1, or 0 when memory is short.
int MdlRegisterName(CompileState* state, const char* name, int32_t number, MdlRegistryKind registry);
// The number of the first entry named `name` exactly, 0 when none.
int32_t MdlFindRegisteredName(const CompileState* state, const char* name, MdlRegistryKind registry);
// The text after the first "=" of `text`, or NULL.
const char* MdlNameAfterEquals(const char* text);

// The first judge with `number`, or NULL.
JudgeRecord* RuleFindJudge(const CompileState* state, int32_t number);
// The first judge whose number is the one registered for `name` in the judge
// registry; NULL when the name or the judge is missing.
JudgeRecord* RuleFindJudgeByName(const CompileState* state, const char* name);

// The alert words: icon, buttons and timing values, -1 for a word not in
// the table.
int RuleLookupIcon(const char* word);
// 1 when the word is a row of its table (the lookups answer a default for
// any other word; the lint reports those).
int RuleIsKnownIcon(const char* word);
int RuleIsKnownButtons(const char* word);
int RuleIsKnownTiming(const char* word);
int RuleLookupButtons(const char* word);
int RuleLookupTiming(const char* word);

// ---- Group statements ---------------------------------------------------------
// Receives the text of each field token in order; `field` counts from 0
// within its group. Returns 1, or 0 when memory is short.
typedef int (*RuleFieldFn)(void* context, int field, const char* text);

// Reads the value of a group statement token by token: "{" and "}" keep a
// brace depth, the "}" that closes the outermost brace ends the statement,
// and every other token fills the next field (groups of `width` fields).
//   statement  in: its keyword, for the lint
// Returns 1 when the closing brace was met; 0 (refused) at the end of the
// value without it (no "{" at all included), at a "}" with no brace open,
// at a token longer than kRuleTokenMax, or when `fill` fails.
int RuleReadGroupFields(CompileState* state, TokenBuffer* value, const char* statement, int width, RuleFieldFn fill,
                        void* context);

// The head of Item, Action, Transact, Alert and AlertAction statements:
// option 1 is a number, optionally "=" and a name, which is registered in
// `registry` under the number before the body is read.
//   number  out: MdlParseRefNumber of option 1
// Returns 1, or 0 (refused) for number 0 or when memory is short.
int RuleReadStatementHead(CompileState* state, const StatementTokens* tokens, MdlRegistryKind registry,
                          const char* statement, int32_t* number);
