// "CommandGroup" and "CommandString": the job and page command groups from
// which the graphics library builds its headers, and the numbered strings
// they name.
#include <cstring>

#include "model/model_statements.h"
#include "model/rule_compiler.h"
#include "model/statement_handlers.h"
#include "settings/name_tables.h"

namespace {

const NameValueEntry kGroupWords[] = {
    {"JobStart", 1}, {"JobEnd", 2}, {"PageStart", 3}, {"PageEnd", 4}, {"DocReset", 5}, {nullptr, 0},
};
const uint32_t kGroupSlots[6] = {0, kHdrJobStart, kHdrJobEnd, kHdrPageStart, kHdrPageEnd, kHdrDocReset};

enum CmdStatementWord { kCmdWordNone = 0, kCmdWordCommand = 1, kCmdWordType = 2 };
const NameValueEntry kStatementWords[] = {{"Command", kCmdWordCommand}, {"Type", kCmdWordType}, {nullptr, 0}};

struct NodeList {
  CommandNode* head = nullptr;
  CommandNode** tail = &head;
  void append(CommandNode* node) {
    *tail = node;
    tail = &node->next;
  }
};

template <class Node>
Node* NewNode(CompileState* state, uint64_t kind) {
  auto* node = static_cast<Node*>(MdlAlloc(state, sizeof(Node)));
  if (node) reinterpret_cast<CommandNode*>(node)->kind = kind;
  return node;
}

// Passes over the rest of the line (to just after its end of line).
void SkipRestOfLine(TokenBuffer* value) {
  while (value->cursor < value->length &&
         !MdlIsClass(static_cast<unsigned char>(value->text[value->cursor]), kMdlEndOfLine))
    ++value->cursor;
  if (value->cursor < value->length) ++value->cursor;
}

bool IsEndOfLine(char byte) { return byte && MdlIsClass(static_cast<unsigned char>(byte), kMdlEndOfLine); }

CommandNode* ReadCommand(CompileState* state, TokenBuffer* value, int depth, int* tooDeep);

// "Type:" and its word: a feature command, a command string or the fonts.
CommandNode* ReadType(CompileState* state, TokenBuffer* value) {
  MdlWordBuffer wordBuffer;
  MdlTokenSkipBlanks(value, true);
  char* word = MdlNextWordBefore(value, nullptr, &wordBuffer);
  if (!word) return nullptr;
  if (std::strcmp(word, "GroupType") == 0) {
    MdlTokenSkipBlanks(value, false);
    char ended = 0;
    char* name = MdlNextWordBefore(value, &ended, &wordBuffer);
    const SymbolDef* feature = name && name[0] ? TblFindSymbolByName(name) : nullptr;
    if (!feature) {
      MdlLintf(state, "CommandGroup: GroupType names no feature (\"%s\"); the line gives nothing", name ? name : "");
      if (!IsEndOfLine(ended)) SkipRestOfLine(value);
      return nullptr;
    }
    int16_t variant = 0;
    if (!IsEndOfLine(ended)) {
      MdlTokenSkipBlanks(value, false);
      char at = MdlTokenPeek(value);
      if ((at >= '0' && at <= '9') || at == '-') variant = static_cast<int16_t>(MdlNextInteger(value, nullptr));
    }
    auto* node = NewNode<CommandFeatureNode>(state, kCmdFeature);
    if (!node) return nullptr;
    node->featureKey = static_cast<int16_t>(feature->symbol);
    node->variant = variant;
    return &node->head;
  }
  if (std::strcmp(word, "StringType") == 0) {
    MdlTokenSkipBlanks(value, false);
    char* number = MdlNextWordBefore(value, nullptr, &wordBuffer);
    int32_t n = number ? MdlParseRefNumber(number) : 0;
    if (!n) {
      MdlLintNote(state, "CommandGroup: StringType 0 gives nothing");
      return nullptr;
    }
    auto* node = NewNode<CommandStringNode>(state, kCmdString);
    if (!node) return nullptr;
    node->numberOrLength = static_cast<uint64_t>(static_cast<int64_t>(n));
    return &node->head;
  }
  if (std::strcmp(word, "FontType") == 0) return NewNode<CommandNode>(state, kCmdFonts);
  MdlLintf(state, "CommandGroup: unknown Type word \"%s\" gives nothing", word);
  return nullptr;
}

// The statements of one block up to its "}" into `list`.
// Returns 1 when the block's "}" ended them, 0 when the end of the value or
// a word that is no statement did.
int ReadStatements(CompileState* state, TokenBuffer* value, NodeList* list, int depth, int* tooDeep) {
  MdlWordBuffer wordBuffer;
  for (;;) {
    if (*tooDeep || state->outOfMemory) return 0;
    MdlTokenSkipBlanks(value, true);
    char at = MdlTokenPeek(value);
    if (!at) return 0;
    if (at == '}') {
      ++value->cursor;
      return 1;
    }
    // CmdReadStatementWord: "Command" or "Type" and a ":".
    char ended = 0;
    char* word = MdlNextWordBefore(value, &ended, &wordBuffer);
    if (word && ended != ':') {
      MdlTokenSkipBlanks(value, false);
      if (MdlTokenPeek(value) == ':') {
        ++value->cursor;
        ended = ':';
      }
    }
    int kind = word && ended == ':' ? MdlLookupWord(kStatementWords, word) : kCmdWordNone;
    if (kind == kCmdWordNone) {
      MdlLintf(state, "CommandGroup: \"%s\" is no statement; the block ends here", word ? word : "");
      return 0;
    }
    CommandNode* node = kind == kCmdWordCommand ? ReadCommand(state, value, depth, tooDeep) : ReadType(state, value);
    if (node) list->append(node);
  }
}

// "Command:" then a judge reference and "{": a nested block (kind 3).
CommandNode* ReadCommand(CompileState* state, TokenBuffer* value, int depth, int* tooDeep) {
  MdlWordBuffer wordBuffer;
  MdlTokenSkipBlanks(value, true);
  char ended = 0;
  char* word = MdlNextWordBefore(value, &ended, &wordBuffer);
  if (!word) return nullptr;
  uint64_t judge = 0;
  if (!(word[0] == 0 && ended == '{')) {
    judge = RuleFieldReference(state, word, kRefJudge, kRegJudges);
    MdlTokenSkipBlanks(value, true);
    if (MdlTokenPeek(value) != '{') {
      MdlLintNote(state, "CommandGroup: Command without \"{\" gives nothing");
      return nullptr;
    }
    ++value->cursor;
  }
  CommandBlock* nested = CmdReadBlock(state, value, judge, judge != 0, depth + 1, tooDeep);
  if (!nested) return nullptr;
  auto* node = NewNode<CommandNestNode>(state, kCmdBlock);
  if (!node) return nullptr;
  node->block = nested;
  return &node->head;
}

}  // namespace

size_t MdlCommandNodeSize(uint64_t kind) {
  switch (kind) {
    case kCmdFeature: return sizeof(CommandFeatureNode);
    case kCmdString: return sizeof(CommandStringNode);
    case kCmdBlock: return sizeof(CommandNestNode);
    case kCmdFonts: return sizeof(CommandNode);
    default: return 0;
  }
}

CommandBlock* CmdReadBlock(CompileState* state, TokenBuffer* value, uint64_t judge, int mayElse, int depth,
                           int* tooDeep) {
  if (depth > kMaxCommandNesting) {
    if (!*tooDeep) MdlLintf(state, "CommandGroup refused: blocks nested deeper than %d", kMaxCommandNesting);
    *tooDeep = 1;
    return nullptr;
  }
  NodeList thenList;
  NodeList elseList;
  int closed = ReadStatements(state, value, &thenList, depth, tooDeep);
  if (mayElse && closed && !*tooDeep) {
    // The else part may stand after blanks or on the following lines; when
    // neither word follows, the text is left as it was.
    const uint32_t save = value->cursor;
    MdlTokenSkipBlanks(value, true);
    if (MdlTokenTakeWord(value, "ElseIf")) {
      MdlTokenSkipBlanks(value, false);
      if (MdlTokenPeek(value) == ':') {
        ++value->cursor;
        if (CommandNode* node = ReadCommand(state, value, depth, tooDeep)) elseList.append(node);
      } else {
        value->cursor = save;
      }
    } else if (MdlTokenTakeWord(value, "Else")) {
      MdlTokenSkipBlanks(value, true);
      if (MdlTokenPeek(value) == '{') {
        ++value->cursor;
        ReadStatements(state, value, &elseList, depth, tooDeep);
      } else {
        value->cursor = save;
      }
    } else {
      value->cursor = save;
    }
  }
  if (*tooDeep || state->outOfMemory) return nullptr;
  if (!thenList.head && !elseList.head) return nullptr;  // an empty block is dropped
  auto* block = static_cast<CommandBlock*>(MdlAlloc(state, sizeof(CommandBlock)));
  if (!block) return nullptr;
  block->judge = judge;
  block->thenList = thenList.head;
  block->elseList = elseList.head;
  return block;
}

int MdlHandleCommandGroup(CompileState* state, StatementTokens* tokens) {
  MdlWordBuffer wordBuffer;
  TokenBuffer* value = &tokens->value;
  char* word = MdlNextWordBefore(value, nullptr, &wordBuffer);
  int group = MdlLookupWord(kGroupWords, word);
  if (!group) {
    MdlLintf(state, "CommandGroup refused: unknown group \"%s\"", word ? word : "");
    return 0;
  }
  MdlTokenSkipBlanks(value, true);
  if (MdlTokenPeek(value) != '{') {
    MdlLintf(state, "CommandGroup refused: no \"{\" after \"%s\"", word);
    return 0;
  }
  ++value->cursor;
  int tooDeep = 0;
  CommandBlock* block = CmdReadBlock(state, value, 0, 0, 1, &tooDeep);
  if (tooDeep || state->outOfMemory) return 0;
  if (!block) MdlLintf(state, "CommandGroup: empty %s block dropped", word);
  MdlHeaderSetPointer(state, kGroupSlots[group], block);
  return 1;
}

int MdlHandleCommandString(CompileState* state, StatementTokens* tokens) {
  uint32_t length = 0;
  char* text = MdlCopyQuotedText(state, &tokens->value, nullptr, &length);
  if (!text) {
    if (!state->outOfMemory) MdlLintNote(state, "CommandString refused: empty text");
    return 0;
  }
  auto* record = static_cast<CommandStringRecord*>(MdlAlloc(state, sizeof(CommandStringRecord)));
  if (!record) return 0;
  record->number = MdlParseRefNumber(tokens->option1.text);
  record->length = static_cast<int32_t>(length + 1);
  record->text = text;
  CommandStringRecord** at = state->commandStringTail ? &state->commandStringTail->next : &state->commandStrings;
  while (*at) at = &(*at)->next;
  *at = record;
  state->commandStringTail = record;
  return 1;
}
