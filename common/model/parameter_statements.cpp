// Parameters of the open feature: "NumericValue", "StringValue", and the
// per-value statements "PageMMValue", "PageValue", "SlotPaper" and "TTFS".
//
// Each statement writes one record form only, and only into a node whose
// value kind holds that form exactly: a PickOne value is shorter than the
// paper, tray or font fields, so a statement of another kind's form is
// refused before it touches anything.
#include <cstring>

#include "model/model_statements.h"
#include "model/statement_handlers.h"
#include "settings/name_tables.h"

namespace {

const NameValueEntry kTextKindWords[] = {
    {"MultiByte", 1}, {"ASCII", 2}, {"Numeric", 4}, {"Capital", 8}, {"Small", 16}, {nullptr, 1},
};
const NameValueEntry kDisplayWords[] = {
    {"Password", 0x100}, {"ShowCapital", 0x200}, {"ShowSmall", 0x400}, {nullptr, 0},
};

// The first node of the open feature when its value kind is `kind`; else
// NULL, with a note saying why the statement is refused.
OptionNode* OpenNodeOfKind(CompileState* state, uint16_t kind, const char* statement) {
  if (!state->openName) {
    MdlLintf(state, "%s refused: no feature is open", statement);
    return nullptr;
  }
  OptionNode* node = MdlOpenNode(state);
  if (!node) return nullptr;
  if (MdlValueKind(node->typeFlags) != kind) {
    MdlLintf(state, "%s refused: feature \"%s\" has kind 0x%x, not 0x%x", statement, state->openName,
             MdlValueKind(node->typeFlags), kind);
    return nullptr;
  }
  return node;
}

// The value of `node` named by option 2; NULL (with a note) when unknown.
OptionValue* ValueOfOption2(CompileState* state, OptionNode* node, const StatementTokens* tokens,
                            const char* statement) {
  const ValueNameDef* row = tokens->option2.length ? TblFindValueNameByName(tokens->option2.text) : nullptr;
  OptionValue* value = row ? MdlFindValue(static_cast<uint16_t>(row->valueId), static_cast<OptionValue*>(node->values))
                           : nullptr;
  if (!value) MdlLintf(state, "%s refused: \"%s\" is no value of the open feature", statement, tokens->option2.text);
  return value;
}

// Reads up to `count` integers after the next double quote into `out`,
// stopping after a number followed directly by the closing quote or by the
// end of the value. Returns 0 when no double quote follows (nothing read).
int ReadQuotedNumbers(TokenBuffer* value, int32_t* const* out, int count) {
  if (!MdlSkipPast(value, '"')) return 0;
  for (int i = 0; i < count; ++i) {
    char next = 0;
    *out[i] = MdlNextInteger(value, &next);
    if (next == '"' || next == 0) break;
  }
  return 1;
}

}  // namespace

int MdlHandleNumericValue(CompileState* state, StatementTokens* tokens) {
  MdlWordBuffer wordBuffer;
  OptionNode* node = OpenNodeOfKind(state, kUiNumeric, "NumericValue");
  TokenBuffer* value = &tokens->value;
  if (!node || !value->length) return 0;
  if (!node->values) node->values = MdlAlloc(state, sizeof(NumericBlock));
  auto* block = static_cast<NumericBlock*>(node->values);
  if (!block) return 0;
  *block = NumericBlock{};
  if (value->text[0] != '"') {
    char* lead = MdlNextWordBefore(value, nullptr, &wordBuffer);
    block->lead = static_cast<int16_t>(lead ? MdlParseSignedDecimal(lead, nullptr) : 0);
  }
  // The list is list number 1, default, minimum, maximum, list numbers 5
  // and 6, multiplier, divisor. The i16 fields keep their low 16 bits.
  int32_t numbers[8] = {};
  int32_t* const out[8] = {&numbers[0], &numbers[1], &numbers[2], &numbers[3],
                           &numbers[4], &numbers[5], &numbers[6], &numbers[7]};
  ReadQuotedNumbers(value, out, 8);
  block->list1 = static_cast<int16_t>(numbers[0]);
  block->defaultValue = numbers[1];
  block->minimum = numbers[2];
  block->maximum = numbers[3];
  block->list5 = static_cast<int16_t>(numbers[4]);
  block->list6 = static_cast<int16_t>(numbers[5]);
  block->multiplier = static_cast<int16_t>(numbers[6]);
  block->divisor = static_cast<int16_t>(numbers[7]);
  return 1;
}

int MdlHandleStringValue(CompileState* state, StatementTokens* tokens) {
  OptionNode* node = OpenNodeOfKind(state, kUiString, "StringValue");
  TokenBuffer* value = &tokens->value;
  if (!node || !value->length) return 0;
  if (!node->values) node->values = MdlAlloc(state, sizeof(StringBlock));
  auto* block = static_cast<StringBlock*>(node->values);
  if (!block) return 0;
  // The default set by a Default statement stays.
  block->number = static_cast<int16_t>(MdlNextInteger(value, nullptr));
  char ended = 0;
  char* kindWord = MdlNextWord(value, &ended);
  block->textKind = static_cast<int16_t>(MdlLookupWord(kTextKindWords, kindWord));
  block->displayFlags = 0;
  if (ended == '|' || MdlSkipPast(value, '|'))
    block->displayFlags = static_cast<int16_t>(MdlLookupWord(kDisplayWords, MdlNextWord(value, nullptr)));
  return 1;
}

int MdlHandlePageMMValue(CompileState* state, StatementTokens* tokens) {
  OptionNode* node = OpenNodeOfKind(state, kUiPickPage, "PageMMValue");
  if (!node) return 0;
  auto* paper = reinterpret_cast<PageValue*>(ValueOfOption2(state, node, tokens, "PageMMValue"));
  if (!paper) return 0;
  TokenBuffer* value = &tokens->value;
  if (!MdlSkipPast(value, '"')) {
    MdlLintNote(state, "PageMMValue refused: no quoted size");
    return 0;
  }
  char next = 0;
  paper->paperWidth = MdlNextInteger(value, &next);
  if (next != '"') paper->paperLength = MdlNextInteger(value, nullptr);
  return 1;
}

int MdlHandlePageValue(CompileState* state, StatementTokens* tokens) {
  MdlWordBuffer wordBuffer;
  OptionNode* node = OpenNodeOfKind(state, kUiPickPage, "PageValue");
  if (!node) return 0;
  auto* paper = reinterpret_cast<PageValue*>(ValueOfOption2(state, node, tokens, "PageValue"));
  if (!paper) return 0;
  TokenBuffer* value = &tokens->value;
  PageAreaEntry entry = {};
  // Resolution: a value name's id, else the word as a number. The entry
  // keeps its low 16 bits.
  char* word = MdlNextWordBefore(value, nullptr, &wordBuffer);
  if (word) {
    const ValueNameDef* row = TblFindValueNameByName(word);
    entry.resolution = static_cast<uint16_t>(row ? row->valueId : MdlParseSignedDecimal(word, nullptr));
  }
  if (!entry.resolution) {
    MdlLintNote(state, "PageValue dropped: resolution 0");
    return 0;
  }
  word = MdlNextWordBefore(value, nullptr, &wordBuffer);
  const ValueNameDef* orientation = word && word[0] ? TblFindValueNameByName(word) : nullptr;
  if (!orientation) {
    MdlLintNote(state, "PageValue dropped: no orientation value name");
    return 0;
  }
  entry.orientation = static_cast<uint16_t>(orientation->valueId);
  MdlTokenSkipBlanks(value, true);
  if (MdlTokenPeek(value) != '"') {
    word = MdlNextWordBefore(value, nullptr, &wordBuffer);
    const SymbolDef* feature = word && word[0] ? TblFindSymbolByName(word) : nullptr;
    if (!feature) {
      MdlLintf(state, "PageValue dropped: unknown condition feature \"%s\"", word ? word : "");
      return 0;
    }
    entry.conditionKey = static_cast<int16_t>(feature->symbol);
    word = MdlNextWordBefore(value, nullptr, &wordBuffer);
    const ValueNameDef* row = word ? TblFindValueNameByName(word) : nullptr;
    entry.conditionValue = static_cast<int16_t>(row ? row->valueId : MdlParseBoolean(word));
  }
  int32_t* const out[6] = {&entry.xOffset, &entry.yOffset,   &entry.width,
                           &entry.height,  &entry.paperWidth, &entry.paperLength};
  ReadQuotedNumbers(value, out, 6);
  auto* record = static_cast<PageAreaEntry*>(MdlAlloc(state, sizeof(PageAreaEntry)));
  if (!record) return 0;
  *record = entry;
  PageAreaEntry** at = &paper->areas;
  while (*at) at = &(*at)->next;
  *at = record;
  return 1;
}

int MdlHandleSlotPaper(CompileState* state, StatementTokens* tokens) {
  OptionNode* node = OpenNodeOfKind(state, kUiPickSlot, "SlotPaper");
  if (!node) return 0;
  auto* tray = reinterpret_cast<SlotValue*>(ValueOfOption2(state, node, tokens, "SlotPaper"));
  if (!tray) return 0;
  TokenBuffer* value = &tokens->value;
  if (!MdlSkipPast(value, '{')) {
    MdlLintNote(state, "SlotPaper refused: no \"{\"");
    return 0;
  }
  // Every name takes at least one byte of the text, so the bytes left bound
  // the count; the array is filled in the same pass that counts, and the
  // count is what was filled.
  const uint32_t bound = value->length - value->cursor;
  uint16_t* papers = nullptr;
  int32_t count = 0;
  for (;;) {
    MdlTokenSkipBlanks(value, true);
    char at = MdlTokenPeek(value);
    if (at == 0 || at == '}') break;
    char ended = 0;
    char* word = MdlNextWord(value, &ended);
    const ValueNameDef* row = word && word[0] ? TblFindValueNameByName(word) : nullptr;
    if (!row) {
      MdlLintf(state, "SlotPaper dropped: unknown paper \"%s\"", word ? word : "");
      return 0;
    }
    if (!papers) papers = static_cast<uint16_t*>(MdlAlloc(state, sizeof(uint16_t) * bound));
    if (!papers) return 0;
    if (static_cast<uint32_t>(count) < bound) papers[count++] = static_cast<uint16_t>(row->valueId);
    if (ended == '}') break;
  }
  if (!count) return 1;  // an empty list sets nothing
  tray->count = count;
  tray->papers = papers;
  return 1;
}

int MdlHandleTTFS(CompileState* state, StatementTokens* tokens) {
  OptionNode* node = OpenNodeOfKind(state, kUiFontTbl, "TTFS");
  if (!node) return 0;
  auto* fonts = reinterpret_cast<FontTblValue*>(ValueOfOption2(state, node, tokens, "TTFS"));
  if (!fonts) return 0;
  TokenBuffer* value = &tokens->value;
  if (!MdlSkipPast(value, '{')) {
    MdlLintNote(state, "TTFS refused: no \"{\"");
    return 0;
  }
  // Each entry opens with "{", so the braces left bound the count.
  uint32_t bound = 0;
  for (uint32_t i = value->cursor; i < value->length; ++i)
    if (value->text[i] == '{') ++bound;
  char** faces = bound ? static_cast<char**>(MdlAlloc(state, sizeof(char*) * bound)) : nullptr;
  char** devices = bound ? static_cast<char**>(MdlAlloc(state, sizeof(char*) * bound)) : nullptr;
  if (bound && (!faces || !devices)) return 0;
  uint32_t filled = 0;
  while (filled < bound) {
    MdlTokenSkipBlanks(value, true);
    if (MdlTokenPeek(value) != '{') break;
    ++value->cursor;
    MdlTokenSkipBlanks(value, true);
    char* face = MdlTokenPeek(value) == '"' ? MdlCopyQuotedText(state, value, nullptr) : nullptr;
    MdlTokenSkipBlanks(value, true);
    char* device = MdlTokenPeek(value) == '"' ? MdlCopyQuotedText(state, value, nullptr) : nullptr;
    if (state->outOfMemory) return 0;
    if (!face || !device) {
      MdlLintNote(state, "TTFS: an entry without both texts ends the list");
      break;
    }
    faces[filled] = face;
    devices[filled] = device;
    ++filled;
    if (!MdlSkipPast(value, '}')) break;
  }
  fonts->count = static_cast<int32_t>(filled);
  fonts->faces = filled ? faces : nullptr;
  fonts->deviceFonts = filled ? devices : nullptr;
  return 1;
}
