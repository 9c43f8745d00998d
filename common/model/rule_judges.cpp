// "Judge": rule expressions compiled into postfix RuleCell programs.
//
// There is no precedence and at most one operator is pending: operators
// apply strictly from left to right, and parentheses only group. Programs
// are built in the state's scratch cells and copied into the arena once
// they are whole, so a refused judge leaves nothing behind but its
// registered name.
#include <cstring>

#include "model/rule_compiler.h"
#include "model/statement_handlers.h"
#include "model/value_scanners.h"
#include "settings/context.h"
#include "settings/name_tables.h"

namespace {

bool IsOperatorByte(char byte) {
  return byte == '=' || byte == '!' || byte == '&' || byte == '|' || byte == '>' || byte == '<';
}
bool IsBracketByte(char byte) { return byte == '(' || byte == ')' || byte == '{' || byte == '}'; }

// How one (sub-)expression ended.
enum ExprEnd { kExprEndOther, kExprEndParen, kExprFailed };

// Programs are built in the state's scratch cells, which grow as needed
// and are kept for the next judge of the compile.
struct ExprBuilder {
  CompileState* state;
  TokenBuffer* value;
  uint32_t count = 0;
  char text[kRuleTokenMax + 1] = {};

  bool Push(uint16_t kind, uint16_t value) {
    if (count >= kRuleMaxProgramCells) {
      MdlLintf(state, "Judge refused: program longer than %u cells", kRuleMaxProgramCells);
      return false;
    }
    if (count == state->scratchCellCapacity) {
      uint32_t grown = count ? count * 2 : 64;
      if (grown > kRuleMaxProgramCells) grown = kRuleMaxProgramCells;
      auto* bigger = static_cast<RuleCell*>(SysAllocUnfilled(sizeof(RuleCell) * grown));
      if (!bigger) {
        state->outOfMemory = 1;
        return false;
      }
      if (count) std::memcpy(bigger, state->scratchCells, sizeof(RuleCell) * count);
      SysFreeBlock(state->scratchCells);
      state->scratchCells = bigger;
      state->scratchCellCapacity = grown;
    }
    state->scratchCells[count++] = RuleCell{kind, value};
    return true;
  }

  // A name operand: a feature, a value name, or a judge defined earlier
  // (its cells without the end cell).
  bool PushName(const char* name) {
    if (const SymbolDef* feature = TblFindSymbolByName(name)) return Push(kCellItem, feature->itemId);
    if (const ValueNameDef* row = TblFindValueNameByName(name))
      return Push(kCellLiteral, static_cast<uint16_t>(row->valueId));
    if (const JudgeRecord* judge = RuleFindJudgeByName(state, name)) {
      const uint32_t inlined = static_cast<uint32_t>(judge->length) / sizeof(RuleCell);
      for (uint32_t i = 0; i + 1 < inlined; ++i)
        if (!Push(judge->program[i].kind, judge->program[i].value)) return false;
      return true;
    }
    MdlLintf(state, "Judge refused: \"%s\" is no feature, value or judge defined before", name);
    return false;
  }

  ExprEnd Compile(int depth) {
    uint16_t pending = 0;
    for (;;) {
      const int kind = RuleScanToken(value, text, nullptr);
      switch (kind) {
        case kRuleTokenTooLong:
          MdlLintf(state, "Judge refused: a token longer than %d characters", kRuleTokenMax);
          return kExprFailed;
        case kRuleTokenName:
        case kRuleTokenNumber: {
          // Literals keep their low 16 bits.
          bool ok = kind == kRuleTokenNumber ? Push(kCellLiteral, static_cast<uint16_t>(MdlParseRefNumber(text)))
                                             : PushName(text);
          if (!ok) return kExprFailed;
          if (pending && !Push(kCellOperator, pending)) return kExprFailed;
          pending = 0;
          break;
        }
        case kRuleTokenOperator:
          if (pending && !Push(kCellOperator, pending)) return kExprFailed;
          pending = static_cast<uint16_t>(RuleLookupOperator(text));
          break;
        case kRuleTokenBracket:
          if (text[0] == '(') {
            if (depth + 1 > kRuleMaxParenDepth) {
              MdlLintf(state, "Judge refused: parentheses nested deeper than %d", kRuleMaxParenDepth);
              return kExprFailed;
            }
            // The pending operator waits for what follows the group.
            ExprEnd inner = Compile(depth + 1);
            if (inner == kExprFailed) return kExprFailed;
            if (inner != kExprEndParen) {
              MdlLintNote(state, "Judge refused: \"(\" not closed");
              return kExprFailed;
            }
            break;
          }
          if (text[0] == ')') {
            if (pending && !Push(kCellOperator, pending)) return kExprFailed;
            return kExprEndParen;
          }
          [[fallthrough]];  // "{" or "}" end the expression
        default:
          // The end, or any other byte: a pending operator is dropped.
          return Push(kCellOperator, kOpEnd) ? kExprEndOther : kExprFailed;
      }
    }
  }
};

// The judge list's total cells, and the place to append at.
JudgeRecord** JudgeListTail(CompileState* state, uint64_t* totalCells) {
  *totalCells = state->judgeCells;
  return state->judgeTail ? &state->judgeTail->next : &state->judges;
}

}  // namespace

int RuleScanToken(TokenBuffer* value, char* text, int* atEnd) {
  if (atEnd) *atEnd = 0;
  text[0] = 0;
  // Read through locals: the token's bytes may alias anything.
  char* const bytes = value->text;
  const uint32_t length = value->length;
  uint32_t cursor = value->cursor;
  while (cursor < length && MdlIsClass(static_cast<unsigned char>(bytes[cursor]), kMdlBlank | kMdlEndOfLine))
    ++cursor;
  value->cursor = cursor;
  if (cursor >= length) {
    if (atEnd) *atEnd = 1;
    return kRuleTokenOther;
  }
  char* start = bytes + cursor;
  const char* end = bytes + length;
  const char* p = start;
  int kind;
  if (*p >= '0' && *p <= '9' && MdlIsNumberToken(start)) {
    while (p < end && *p >= '0' && *p <= '9') ++p;
    kind = kRuleTokenNumber;
  } else if (MdlIsClass(static_cast<unsigned char>(*p), kMdlKeywordChar)) {
    while (p < end && MdlIsClass(static_cast<unsigned char>(*p), kMdlKeywordChar)) ++p;
    kind = kRuleTokenName;
  } else if (IsBracketByte(*p)) {
    ++p;
    kind = kRuleTokenBracket;
  } else if (IsOperatorByte(*p)) {
    while (p < end && IsOperatorByte(*p)) ++p;
    kind = kRuleTokenOperator;
  } else {
    ++p;
    kind = kRuleTokenOther;
  }
  const auto taken = static_cast<uint32_t>(p - start);
  if (taken > static_cast<uint32_t>(kRuleTokenMax)) kind = kRuleTokenTooLong;
  else std::memcpy(text, start, taken), text[taken] = 0;
  std::memset(start, ' ', taken);
  value->cursor = cursor + taken;
  return kind;
}

int RuleLookupOperator(const char* text) {
  // Every operator is one or two bytes: read by hand, as the compile meets
  // one between nearly every pair of operands.
  if (!text || !text[0] || (text[1] && text[2])) return 0;
  const char second = text[1];
  switch (text[0]) {
    case '=': return second == '=' ? 1 : 0;
    case '!': return second == '=' ? 2 : second == 0 ? 5 : 0;
    case '&': return second == '&' ? 3 : 0;
    case '|': return second == '|' ? 4 : 0;
    case '>': return second == '=' ? 8 : second == 0 ? 6 : 0;
    case '<': return second == '=' ? 9 : second == 0 ? 7 : 0;
    default: return 0;
  }
}

RuleCell* RuleCompileExpression(CompileState* state, TokenBuffer* value, uint32_t* cells) {
  if (cells) *cells = 0;
  ExprBuilder builder{state, value};
  ExprEnd end = builder.Compile(0);
  if (end == kExprEndParen) MdlLintNote(state, "Judge refused: \")\" without \"(\"");
  if (end != kExprEndOther) return nullptr;
  auto* program = static_cast<RuleCell*>(MdlAlloc(state, sizeof(RuleCell) * builder.count));
  if (!program) return nullptr;
  std::memcpy(program, state->scratchCells, sizeof(RuleCell) * builder.count);
  if (cells) *cells = builder.count;
  return program;
}

int RuleCheckExpression(const RuleCell* program) {
  if (!program) return 0;
  int pending = 0;
  for (const RuleCell* cell = program;; ++cell) {
    if (cell->kind == kCellItem || cell->kind == kCellLiteral) {
      if (++pending >= 128) return 0;
    } else if (cell->kind == kCellOperator && cell->value == kOpEnd) {
      return pending == 1 ? 1 : 0;
    } else if (cell->kind == kCellOperator) {
      if (pending < 2) return 0;
      --pending;
    } else {
      return 0;
    }
  }
}

uint32_t RuleProgramLength(const RuleCell* program) {
  if (!program) return 0;
  uint32_t cells = 1;
  for (const RuleCell* cell = program; !(cell->kind == kCellOperator && cell->value == kOpEnd); ++cell) ++cells;
  return cells * sizeof(RuleCell);
}

JudgeRecord* RuleFindJudge(const CompileState* state, int32_t number) {
  return static_cast<JudgeRecord*>(MdlIndexFind(&state->judgesByNumber, static_cast<uint32_t>(number)));
}

JudgeRecord* RuleFindJudgeByName(const CompileState* state, const char* name) {
  int32_t number = MdlFindRegisteredName(state, name, kRegJudges);
  return number ? RuleFindJudge(state, number) : nullptr;
}

int MdlHandleJudge(CompileState* state, StatementTokens* tokens) {
  int32_t number = MdlParseRefNumber(tokens->option1.text);
  if (!number) {
    MdlLintf(state, "Judge refused: statement number 0 (\"%s\")", tokens->option1.text);
    return 0;
  }
  // The name is registered before the body is read, so it stays even when
  // the body is refused.
  if (!MdlRegisterName(state, MdlNameAfterEquals(tokens->option1.text), number, kRegJudges)) return 0;
  uint32_t cells = 0;
  RuleCell* program = RuleCompileExpression(state, &tokens->value, &cells);
  if (!program) return 0;
  if (!RuleCheckExpression(program)) {
    MdlLintf(state, "Judge %d refused: the expression does not leave exactly one value", number);
    return 0;
  }
  uint64_t total = 0;
  JudgeRecord** tail = JudgeListTail(state, &total);
  if (total + cells > kRuleMaxTotalCells) {
    MdlLintf(state, "Judge %d refused: the judges of this description exceed %u cells", number,
             static_cast<unsigned>(kRuleMaxTotalCells));
    return 0;
  }
  auto* judge = static_cast<JudgeRecord*>(MdlAlloc(state, sizeof(JudgeRecord)));
  if (!judge) return 0;
  judge->number = number;
  judge->length = static_cast<int32_t>(RuleProgramLength(program));
  judge->program = program;
  if (!MdlIndexAddFirst(state, &state->judgesByNumber, static_cast<uint32_t>(number), judge)) return 0;
  *tail = judge;
  state->judgeTail = judge;
  state->judgeCells += static_cast<uint32_t>(judge->length) / sizeof(RuleCell);
  return 1;
}
