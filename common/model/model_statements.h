// Operations the feature, parameter and command-group statements share, and
// the small token helpers of every statement handler.
#pragma once

#include <cstdint>

#include "model/compile_state.h"
#include "model/model_records.h"
#include "model/statement_tokens.h"
#include "model/value_scanners.h"

// Deepest nesting of "Command" blocks a CommandGroup statement may hold;
// a deeper one refuses the statement (the block reader recurses).
constexpr int kMaxCommandNesting = 64;

// ---- Feature nodes -------------------------------------------------------------
// The first node of the node list with `featureKey`, or NULL.
OptionNode* MdlFindBuildNode(const CompileState* state, int16_t featureKey);
// The first node with both `featureKey` and `variant`, or NULL.
OptionNode* MdlFindBuildNodeVariant(const CompileState* state, int16_t featureKey, int16_t variant);
// The open feature's first node of its key (its value statements fill it),
// and its first node of its key and variant (Default, CloseUI and
// OptionCommand work on that one); NULL when no feature is open.
OptionNode* MdlOpenNode(const CompileState* state);
OptionNode* MdlOpenVariantNode(const CompileState* state);

// The type flags of an "OpenUI" value.
//   state  in: the node list (an Identity feature's aliased node)
//   value  in-out: the value token, scanned from its cursor
//   node   out: receives the aliased key of an Identity feature in `variant`
// Returns the flags of the first word (0x1 for a word not in the table),
// with the second word's after a "|". Flags combine by bitwise or.
uint16_t MdlParseUiType(const CompileState* state, TokenBuffer* value, OptionNode* node);

// Appends `value` at the end of the list at `*list` unless a value with the
// same value id is there already (the first definition stays).
// Returns 1 appended, 0 dropped (the record stays in the arena, unused).
int MdlAppendValue(OptionValue** list, OptionValue* value);
// The value record of `list` with value id `valueId` (low 16 bits), or NULL.
OptionValue* MdlFindValue(uint16_t valueId, OptionValue* list);
// 1 for "True", 0 for "False" and any other word (NULL too).
int MdlParseBoolean(const char* word);

// The default of option `optionId` from the header being compiled: the
// value id at the default index of a list (0 when the list is shorter), the
// Boolean default, the Numeric default or the String default value id;
// 0 without a node or a list. Slot ids are answered from the option slots,
// other ids by walking the node list.
uint32_t MdlHeaderDefaultValue(const CompileState* state, uint16_t optionId);

// ---- Command groups --------------------------------------------------------------
// Reads a command block from the value token.
//   state      in-out: arena, judge registry, lint
//   value      in-out: the cursor stands just after the block's "{"
//   judge      in: the block's judge reference (0: no condition)
//   mayElse    in: 1 when "ElseIf"/"Else" may follow the block's "}"
//   depth      in: nesting depth of this block (1 for a group's own block)
//   tooDeep    out: set to 1 when the nesting cap was hit (the caller
//              refuses the whole statement)
// Returns the block, or NULL when both its lists stay empty (dropped), the
// cap was hit, or memory is short.
CommandBlock* CmdReadBlock(CompileState* state, TokenBuffer* value, uint64_t judge, int mayElse, int depth,
                           int* tooDeep);

// A font list of a "DeviceFonts" or "FontCartridge" value.
//   count  out: entries filled
// Returns the array of entry pointers, or NULL when no entry was filled or
// memory is short.
ModelFontEntry** MdlReadFontList(CompileState* state, TokenBuffer* value, uint32_t* count);

// ---- Token helpers ---------------------------------------------------------------
// Moves the cursor over blanks (and ends of line when `endOfLine`).
void MdlTokenSkipBlanks(TokenBuffer* token, bool endOfLine);
// The byte at the cursor, 0 at the end of the token.
char MdlTokenPeek(const TokenBuffer* token);
// Room for one word that MdlNextWordBefore copies out of the token.
struct MdlWordBuffer {
  char text[264];
};
// MdlNextWord that leaves a "{", "}" or double quote that ended a non-empty
// word in place for the next scan (the cursor stays on it); `terminator`
// still reports it. Such a word is returned as a copy in `buffer` (the
// token byte after it is no longer a NUL); a word too long for the buffer
// is returned in place, its terminator consumed as MdlNextWord does. An
// empty word consumes the separator as MdlNextWord does.
char* MdlNextWordBefore(TokenBuffer* token, char* terminator, MdlWordBuffer* buffer);
// 1 when the text at the cursor is `word` not followed by a keyword
// character; the cursor then moves past it. The text is not changed.
int MdlTokenTakeWord(TokenBuffer* token, const char* word);
