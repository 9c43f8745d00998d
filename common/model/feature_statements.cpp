// "OpenUI", "CloseUI", the value and Default statements of the open feature
// and "OptionCommand": the feature nodes and their value lists.
//
// A node's value kind never changes after "OpenUI", and its value-list field
// holds the record form of that kind alone: a Boolean, Numeric or String
// block for exactly those kinds, a list of values of MdlOptionValueSize
// bytes for every other kind. Statements of a form the kind cannot hold are
// refused, so nothing is ever written over another kind's record.
#include <cstring>

#include "model/model_statements.h"
#include "model/statement_handlers.h"
#include "settings/name_tables.h"

namespace {

const NameValueEntry kUiTypeWords[] = {
    {"PickOne", kUiPickOne},   {"PickMany", kUiPickMany}, {"Boolean", kUiBoolean},
    {"Numeric", kUiNumeric},   {"String", kUiString},     {"PickPage", kUiPickPage},
    {"PickSlot", kUiPickSlot}, {"FontTbl", kUiFontTbl},   {"Identity", kUiIdentity},
    {"TypeUnknown", kUiTypeUnknown}, {nullptr, kUiPickOne},
};

bool IsBlockKind(uint16_t kind) { return kind == kUiBoolean || kind == kUiNumeric || kind == kUiString; }

uint32_t VariantKey(int16_t featureKey, int16_t variant) {
  return uint32_t(static_cast<uint16_t>(featureKey)) << 16 | static_cast<uint16_t>(variant);
}

OptionNode* NodeListHead(const CompileState* state) {
  return static_cast<OptionNode*>(MdlHeaderGetPointer(state, kHdrNodeList));
}

// Appends the node and enters it in the key indexes (where it is the first
// of its key, or of its key and variant). Returns 0 when memory is short.
int AppendNode(CompileState* state, OptionNode* node) {
  if (!MdlIndexAddFirst(state, &state->nodesByKey, static_cast<uint16_t>(node->featureKey), node) ||
      !MdlIndexAddFirst(state, &state->nodesByVariant, VariantKey(node->featureKey, node->variant), node))
    return 0;
  OptionNode* last = state->nodeTail ? state->nodeTail : NodeListHead(state);
  if (!last) {
    MdlHeaderSetPointer(state, kHdrNodeList, node);
  } else {
    while (last->next) last = last->next;
    last->next = node;
  }
  state->nodeTail = node;
  return 1;
}

// The value text cut at its first blank or end of line (the Default form).
const char* FirstWordOfValue(TokenBuffer* value) {
  uint32_t i = 0;
  while (i < value->length && !MdlIsClass(static_cast<unsigned char>(value->text[i]), kMdlBlank | kMdlEndOfLine)) ++i;
  value->text[i] = 0;  // i <= length; text[length] is the token's own NUL
  return value->text;
}

// A new value record of the node's kind with `valueId`; NULL when memory is short.
OptionValue* NewValue(CompileState* state, const OptionNode* node, uint16_t valueId) {
  auto* value = static_cast<OptionValue*>(MdlAlloc(state, MdlOptionValueSize(MdlValueKind(node->typeFlags))));
  if (value) value->valueId = valueId;
  return value;
}

template <class Block>
Block* EnsureBlock(CompileState* state, OptionNode* node) {
  if (!node->values) node->values = MdlAlloc(state, sizeof(Block));
  return static_cast<Block*>(node->values);
}

// The IDList form of the value statement: entries until "}" or the end.
int ReadIdList(CompileState* state, OptionNode* node, TokenBuffer* value) {
  MdlWordBuffer wordBuffer;
  char ended = 0;
  char* word = MdlNextWord(value, &ended);
  if (!word || std::strcmp(word, "IDList") != 0) {
    MdlLintNote(state, "value statement without option: the value must begin with IDList");
    return 0;
  }
  if (ended != '{' && !MdlSkipPast(value, '{')) return 1;  // no "{": nothing
  auto** list = reinterpret_cast<OptionValue**>(&node->values);
  for (;;) {
    MdlTokenSkipBlanks(value, true);
    char at = MdlTokenPeek(value);
    if (at == 0 || at == '}') return 1;
    bool braced = at == '{';
    if (braced) ++value->cursor;
    word = MdlNextWordBefore(value, &ended, &wordBuffer);
    if (!word || !word[0]) {
      MdlLintNote(state, "IDList: an entry without a value name ends the list");
      return 1;
    }
    const ValueNameDef* row = TblFindValueNameByName(word);
    if (!row) {
      MdlLintf(state, "IDList: unknown value name \"%s\" ends the list", word);
      return 1;
    }
    auto id = static_cast<uint16_t>(row->valueId);
    char* command = nullptr;
    if (braced) {
      MdlTokenSkipBlanks(value, true);
      if (MdlTokenPeek(value) == '"') command = MdlCopyQuotedText(state, value, nullptr);
      if (state->outOfMemory) return 0;
    }
    if (!MdlFindValue(id, *list)) {
      OptionValue* record = NewValue(state, node, id);
      if (!record) return 0;
      record->command = command;
      MdlAppendValue(list, record);
    }
    if (braced) {
      MdlTokenSkipBlanks(value, true);
      if (MdlTokenPeek(value) != '}') {
        MdlLintNote(state, "IDList: an entry not closed by \"}\" ends the list");
        return 1;
      }
      ++value->cursor;
    }
  }
}

}  // namespace

size_t MdlOptionValueSize(uint16_t valueKind) {
  switch (valueKind) {
    case kUiString: return sizeof(StringBlock);
    case kUiPickPage: return sizeof(PageValue);
    case kUiPickSlot: return sizeof(SlotValue);
    case kUiFontTbl: return sizeof(FontTblValue);
    default: return sizeof(OptionValue);
  }
}

OptionNode* MdlFindBuildNode(const CompileState* state, int16_t featureKey) {
  return static_cast<OptionNode*>(MdlIndexFind(&state->nodesByKey, static_cast<uint16_t>(featureKey)));
}

OptionNode* MdlFindBuildNodeVariant(const CompileState* state, int16_t featureKey, int16_t variant) {
  return static_cast<OptionNode*>(MdlIndexFind(&state->nodesByVariant, VariantKey(featureKey, variant)));
}

OptionNode* MdlOpenNode(const CompileState* state) { return state->openName ? state->openFirstNode : nullptr; }

OptionNode* MdlOpenVariantNode(const CompileState* state) {
  return state->openName ? state->openVariantNode : nullptr;
}

uint16_t MdlParseUiType(const CompileState* state, TokenBuffer* value, OptionNode* node) {
  char ended = 0;
  char* first = MdlNextWord(value, &ended);
  auto flags = static_cast<uint16_t>(MdlLookupWord(kUiTypeWords, first));
  if (first && std::strcmp(first, "Identity") == 0) {
    // The aliased name is written "*NAME"; MdlNextWord drops the "*" (or
    // already consumed it when it ended "Identity").
    MdlTokenSkipBlanks(value, false);
    if (ended == '*' || MdlTokenPeek(value) == '*') {
      char* name = MdlNextWord(value, nullptr);
      const SymbolDef* row = name ? TblFindSymbolByName(name) : nullptr;
      if (row) node->variant = static_cast<int16_t>(row->symbol);
    }
    return flags;
  }
  // A second word after "|" adds its flags (a word not in the table adds
  // PickOne's). The words combine by bitwise or, so no pair of words can
  // carry into another kind's bit.
  if (ended == '|' || MdlSkipPast(value, '|')) {
    MdlTokenSkipBlanks(value, false);
    char* second = MdlNextWord(value, nullptr);
    flags |= static_cast<uint16_t>(MdlLookupWord(kUiTypeWords, second ? second : ""));
  }
  (void)state;
  return flags;
}

int MdlAppendValue(OptionValue** list, OptionValue* value) {
  if (!list || !value) return 0;
  OptionValue** at = list;
  for (; *at; at = &(*at)->next)
    if (static_cast<uint16_t>((*at)->valueId) == static_cast<uint16_t>(value->valueId)) return 0;
  value->next = nullptr;
  *at = value;
  return 1;
}

OptionValue* MdlFindValue(uint16_t valueId, OptionValue* list) {
  for (; list; list = list->next)
    if (static_cast<uint16_t>(list->valueId) == valueId) return list;
  return nullptr;
}

int MdlParseBoolean(const char* word) { return word && std::strcmp(word, "True") == 0 ? 1 : 0; }

int MdlHandleOpenUI(CompileState* state, StatementTokens* tokens) {
  if (state->openName) {
    MdlLintf(state, "OpenUI refused: feature \"%s\" is still open", state->openName);
    return 0;
  }
  const TokenBuffer& option1 = tokens->option1;
  if (option1.length < 2 || option1.text[0] != '*') {
    MdlLintNote(state, "OpenUI refused: option 1 must be \"*\" and a feature name");
    return 0;
  }
  const char* name = option1.text + 1;
  const SymbolDef* symbol = TblFindSymbolByName(name);
  if (!symbol) {
    MdlLintf(state, "OpenUI refused: \"%s\" is no feature name", name);
    return 0;
  }
  auto* node = static_cast<OptionNode*>(MdlAlloc(state, sizeof(OptionNode)));
  char* openName = MdlAllocText(state, name, option1.length - 1);
  if (!node || !openName) return 0;
  const auto key = static_cast<int16_t>(symbol->symbol);
  OptionNode* base = tokens->option2.length ? MdlFindBuildNode(state, key) : nullptr;
  if (base) {
    // A variant starts as a copy of the first definition and shares its
    // records; all of them live in the arena, so sharing is safe.
    *node = *base;
    node->next = nullptr;
    node->variant = static_cast<int16_t>(MdlParseSignedDecimal(tokens->option2.text, nullptr));
  } else {
    node->featureKey = key;
    node->optionId = symbol->itemId;
    node->typeFlags = MdlParseUiType(state, &tokens->value, node);
    if (node->variant) {
      if (const OptionNode* aliased = MdlFindBuildNode(state, node->variant)) {
        node->typeFlags |= aliased->typeFlags;
        node->defaultValue = aliased->defaultValue;
        node->values = aliased->values;
      }
    }
    if (uint32_t slot = MdlOptionSlotOffset(node->optionId)) MdlHeaderSetPointer(state, slot, node);
  }
  if (!AppendNode(state, node)) return 0;
  state->openName = openName;
  state->openDefaultLine = 0;
  state->openKey = node->featureKey;
  state->openVariant = node->variant;
  // The nodes the open feature's statements work on; no node joins the
  // list until it is closed.
  state->openFirstNode = MdlFindBuildNode(state, node->featureKey);
  state->openVariantNode = MdlFindBuildNodeVariant(state, node->featureKey, node->variant);
  return 1;
}

int MdlHandleCloseUI(CompileState* state, StatementTokens*) {
  if (state->openName) {
    OptionNode* node = MdlOpenVariantNode(state);
    if (node && MdlIsListType(node->typeFlags)) {
      int index = 0;
      int found = -1;
      for (auto* value = static_cast<OptionValue*>(node->values); value; value = value->next, ++index)
        if (found < 0 && static_cast<uint16_t>(value->valueId) == static_cast<uint16_t>(node->defaultValue))
          found = index;
      // A variant or Identity node copied an index from the feature it
      // derives from; it keeps one that still fits the list.
      if (found >= 0) {
        node->defaultValue = static_cast<int16_t>(found);
      } else if (!(node->variant && node->defaultValue >= 0 && node->defaultValue < index)) {
        node->defaultValue = 0;
        if (state->openDefaultLine) {
          // Reported on the Default's own line; the note changes nothing.
          uint32_t line = state->line;
          state->line = state->openDefaultLine;
          MdlLintf(state, "Default: the feature holds no such value; its first value is the default");
          state->line = line;
        }
      }
    }
  }
  state->openDefaultLine = 0;
  state->openName = nullptr;
  state->openKey = 0;
  state->openVariant = 0;
  state->openFirstNode = nullptr;
  state->openVariantNode = nullptr;
  state->keywordCache = 0;
  return 1;
}

int MdlHandleDefault(CompileState* state, StatementTokens* tokens) {
  OptionNode* node = MdlOpenVariantNode(state);
  if (!node) return 1;
  const char* word = FirstWordOfValue(&tokens->value);
  const uint16_t kind = MdlValueKind(node->typeFlags);
  if (MdlIsListType(node->typeFlags)) {
    if (const ValueNameDef* row = TblFindValueNameByName(word)) {
      node->defaultValue = static_cast<int16_t>(row->valueId);
      state->openDefaultLine = state->line;
    } else {
      MdlLintf(state, "Default: unknown value name \"%s\" (default unchanged)", word);
    }
  } else if (kind == kUiBoolean) {
    auto* block = EnsureBlock<BooleanBlock>(state, node);
    if (!block) return 0;
    block->defaultValue = MdlParseBoolean(word);
  } else if (kind == kUiString) {
    auto* block = EnsureBlock<StringBlock>(state, node);
    if (!block) return 0;
    if (const ValueNameDef* row = TblFindValueNameByName(word))
      block->defaultId = static_cast<int16_t>(row->valueId);
    else
      MdlLintf(state, "Default: unknown value name \"%s\" (default unchanged)", word);
  }
  return 1;
}

int MdlHandleValue(CompileState* state, StatementTokens* tokens) {
  OptionNode* node = MdlOpenNode(state);
  if (!node) return 1;
  const uint16_t kind = MdlValueKind(node->typeFlags);
  TokenBuffer* value = &tokens->value;
  if (!tokens->option1.length) {
    if (IsBlockKind(kind)) {
      MdlLintf(state, "IDList refused: feature \"%s\" has no value list (kind 0x%x)", state->openName, kind);
      return 0;
    }
    return ReadIdList(state, node, value);
  }
  const char* option = tokens->option1.text;
  if (MdlIsListType(node->typeFlags)) {
    const ValueNameDef* row = TblFindValueNameByName(option);
    if (!row) {
      MdlLintf(state, "value refused: unknown value name \"%s\"", option);
      return 0;
    }
    auto id = static_cast<uint16_t>(row->valueId);
    auto** list = reinterpret_cast<OptionValue**>(&node->values);
    if (MdlFindValue(id, *list)) {
      MdlLintf(state, "value \"%s\" repeated: the first definition stays", option);
      return 1;
    }
    OptionValue* record = NewValue(state, node, id);
    if (!record) return 0;
    if (value->length) {
      record->command = MdlCopyQuotedText(state, value, nullptr);
      if (state->outOfMemory) return 0;
    }
    MdlAppendValue(list, record);
    return 1;
  }
  if (kind == kUiBoolean) {
    auto* block = EnsureBlock<BooleanBlock>(state, node);
    if (!block) return 0;
    if (value->length) {
      char* text = MdlCopyQuotedText(state, value, nullptr);
      if (state->outOfMemory) return 0;
      if (std::strcmp(option, "True") == 0)
        block->trueCommand = text;
      else
        block->falseCommand = text;
    }
    return 1;
  }
  MdlLintf(state, "value \"%s\" refused: feature \"%s\" (kind 0x%x) takes no named values", option, state->openName,
           kind);
  return 0;
}

int MdlHandleOptionCommand(CompileState* state, StatementTokens* tokens) {
  OptionNode* node = MdlOpenVariantNode(state);
  if (!node) {
    MdlLintNote(state, "OptionCommand refused: no feature is open");
    return 0;
  }
  auto* block = static_cast<OptionCommand*>(MdlAlloc(state, sizeof(OptionCommand)));
  if (!block) return 0;
  char next = 0;
  block->prefix = MdlCopyQuotedText(state, &tokens->value, &next);
  if (next) block->suffix = MdlCopyQuotedText(state, &tokens->value, nullptr);
  if (state->outOfMemory) return 0;
  node->command = block;
  return 1;
}

uint32_t MdlHeaderDefaultValue(const CompileState* state, uint16_t optionId) {
  if (!state || !optionId) return 0;
  const OptionNode* node = nullptr;
  if (uint32_t slot = MdlOptionSlotOffset(optionId)) {
    node = static_cast<const OptionNode*>(MdlHeaderGetPointer(state, slot));
  } else {
    for (node = NodeListHead(state); node && node->optionId != optionId;) node = node->next;
  }
  if (!node || !node->values) return 0;
  const uint16_t kind = MdlValueKind(node->typeFlags);
  switch (node->typeFlags & 0xFF) {
    case kUiPickOne: {
      int index = 0;
      for (auto* value = static_cast<const OptionValue*>(node->values); value; value = value->next, ++index)
        if (index == node->defaultValue) return static_cast<uint16_t>(value->valueId);
      return 0;
    }
    // The blocks are read only where the kind is exactly the block's: no
    // other kind ever holds one.
    case kUiBoolean:
      return kind == kUiBoolean ? static_cast<uint32_t>(static_cast<const BooleanBlock*>(node->values)->defaultValue)
                                : 0;
    case kUiNumeric:
      return kind == kUiNumeric ? static_cast<uint32_t>(static_cast<const NumericBlock*>(node->values)->defaultValue)
                                : 0;
    case kUiString:
      return kind == kUiString ? static_cast<uint16_t>(static_cast<const StringBlock*>(node->values)->defaultId) : 0;
    default:
      return 0;
  }
}
