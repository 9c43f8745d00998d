// The statement reader: one statement of the model description into its
// four tokens.
#include <cstring>

#include "model/statement_tokens.h"
#include "settings/context.h"

namespace {
// Tokens double in capacity (the text is read once, so the copies add up to
// at most twice its length); the result is the same as growing by 1024.
int GrowToken(TokenBuffer* token) {
  uint32_t capacity = token->capacity > 0x7FFFFFFEu ? 0xFFFFFFFEu : token->capacity * 2;
  if (capacity <= token->capacity) return 0;
  auto* text = static_cast<char*>(SysAllocZero(size_t(capacity) + 1));
  if (!text) return 0;
  std::memcpy(text, token->text, token->length);
  SysFreeBlock(token->text);
  token->text = text;
  token->capacity = capacity;
  return 1;
}

// Appends one byte; 0 when the token cannot grow.
inline int Append(TokenBuffer* token, BYTE byte) {
  if (token->length >= token->capacity && !GrowToken(token)) return 0;
  token->text[token->length++] = static_cast<char>(byte);
  token->text[token->length] = 0;
  return 1;
}

// Appends `count` bytes at once (the same text and growth as one byte at a
// time); 0 when the token cannot grow.
inline int AppendRun(TokenBuffer* token, const BYTE* bytes, uint32_t count) {
  while (token->capacity - token->length < count)
    if (!GrowToken(token)) return 0;
  std::memcpy(token->text + token->length, bytes, count);
  token->length += count;
  token->text[token->length] = 0;
  return 1;
}

void Empty(TokenBuffer* token) {
  token->length = 0;
  token->cursor = 0;
  token->text[0] = 0;
}

// The reader's byte step, inlined here for the hot loop; MdlReadByte is
// the same step for other callers.
inline bool Next(SourceReader* reader, BYTE* byte) {
  if (reader->left == 0) {
    *byte = 0;
    return false;
  }
  *byte = *reader->cursor++;
  --reader->left;
  if (*byte == '\n' || (*byte == '\r' && (reader->left == 0 || *reader->cursor != '\n'))) ++reader->line;
  return true;
}

// Where a run of bytes ends: the first byte from the cursor on for which
// `stop` holds, or the end of the text.
template <class Stop>
inline const BYTE* RunEnd(const SourceReader* reader, Stop stop) {
  const BYTE* p = reader->cursor;
  const BYTE* end = reader->cursor + reader->left;
  while (p < end && !stop(*p)) ++p;
  return p;
}

// Moves the reader to `p` (a byte of the run just scanned or its end) and
// reads the byte there as Next does; false at the end of the text.
inline bool SkipTo(SourceReader* reader, const BYTE* p, BYTE* byte) {
  reader->left -= static_cast<uint32_t>(p - reader->cursor);
  reader->cursor = p;
  return Next(reader, byte);
}

inline bool IsEol(BYTE b) { return b == '\n' || b == '\r'; }
inline bool IsBlank(BYTE b) { return b == ' ' || b == '\t'; }

struct Outcome {
  int result;
  const char* why;
};

// The statement after its first byte; `first` is the byte after the "*".
Outcome ReadRest(StatementTokens* tokens, SourceReader* reader, BYTE first) {
  constexpr Outcome kEnd{kMdlReadEnd, "the last statement has no end of line and is not compiled"};
  constexpr Outcome kMemory{kMdlReadOutOfMemory, "out of memory while reading a token"};
  BYTE b = first;
  // Keyword.
  if (!MdlIsClass(b, kMdlKeywordChar)) return {kMdlReadSyntaxError, "a keyword must follow \"*\""};
  {
    // The byte in hand is the one before the cursor: the run starts there.
    const BYTE* run = reader->cursor - 1;
    const BYTE* stop = RunEnd(reader, [](BYTE c) { return !MdlIsClass(c, kMdlKeywordChar); });
    if (!AppendRun(&tokens->keyword, run, static_cast<uint32_t>(stop - run))) return kMemory;
    if (!SkipTo(reader, stop, &b)) return kEnd;
  }
  if (IsEol(b)) return {kMdlReadStatement, nullptr};
  // Options.
  while (IsBlank(b))
    if (!Next(reader, &b)) return kEnd;
  TokenBuffer* options[2] = {&tokens->option1, &tokens->option2};
  for (TokenBuffer* option : options) {
    if (b == ':') break;
    if (!MdlIsClass(b, kMdlOptionChar))
      return {kMdlReadSyntaxError,
              option == &tokens->option1 ? "\":\" or an option must follow the keyword"
                                         : "\":\" or a second option must follow the first option (\"/\" cannot begin one)"};
    const BYTE* run = reader->cursor - 1;
    const BYTE* stop = RunEnd(reader, [](BYTE c) { return !MdlIsClass(c, kMdlOptionChar); });
    if (!AppendRun(option, run, static_cast<uint32_t>(stop - run))) return kMemory;
    if (!SkipTo(reader, stop, &b)) return kEnd;
    while (IsBlank(b))
      if (!Next(reader, &b)) return kEnd;
  }
  if (b != ':') return {kMdlReadSyntaxError, "\":\" must follow the second option"};
  // Value.
  do {
    if (!Next(reader, &b)) return kEnd;
  } while (IsBlank(b));
  constexpr Outcome kOpenAtEnd{kMdlReadEnd, "a quote, brace or parenthesis is still open at the end of the text"};
  bool quoted = false;
  uint32_t parens = 0;
  uint32_t braces = 0;
  TokenBuffer* value = &tokens->value;
  const BYTE* special = reader->valueSpecial;
  for (;;) {
    if (!special[b]) {
      // A run of bytes with no meaning to the syntax, in or out of quotes:
      // taken whole.
      const BYTE* run = reader->cursor - 1;
      const BYTE* stop = RunEnd(reader, [special](BYTE c) { return special[c] != 0; });
      if (!AppendRun(value, run, static_cast<uint32_t>(stop - run))) return kMemory;
      if (!SkipTo(reader, stop, &b)) return quoted || parens || braces ? kOpenAtEnd : kEnd;
      continue;
    }
    if (IsEol(b) && !quoted && parens == 0 && braces == 0) return {kMdlReadStatement, nullptr};
    if (!Append(value, b)) return kMemory;
    if (reader->leadByte[b]) {
      // A double-byte character: its trail byte is never syntax.
      if (!Next(reader, &b)) return kOpenAtEnd;
      if (!Append(value, b)) return kMemory;
    } else if (b == '"') {
      quoted = !quoted;
    } else if (quoted) {
      if (b == '(' || b == ')' || b == '{' || b == '}')
        return {kMdlReadSyntaxError, "a parenthesis or brace inside quotes must be escaped with \"%\""};
      if (b == '%') {
        if (!Next(reader, &b)) return kOpenAtEnd;
        if (IsEol(b)) return {kMdlReadSyntaxError, "\"%\" at the end of a line inside quotes"};
        if (!Append(value, b)) return kMemory;
      }
    } else if (b == '(') {
      ++parens;
    } else if (b == ')') {
      if (parens == 0) return {kMdlReadSyntaxError, "\")\" without \"(\""};
      --parens;
    } else if (b == '{') {
      if (parens) return {kMdlReadSyntaxError, "\"{\" inside parentheses"};
      ++braces;
    } else if (b == '}') {
      if (parens) return {kMdlReadSyntaxError, "\"}\" inside parentheses"};
      if (braces == 0) return {kMdlReadSyntaxError, "\"}\" without \"{\""};
      --braces;
    }
    if (!Next(reader, &b)) return quoted || parens || braces ? kOpenAtEnd : kEnd;
  }
}
}  // namespace

StatementTokens* MdlNewStatementTokens(void) {
  auto* tokens = static_cast<StatementTokens*>(SysAllocZero(sizeof(StatementTokens)));
  if (!tokens) return nullptr;
  TokenBuffer* all[4] = {&tokens->keyword, &tokens->option1, &tokens->option2, &tokens->value};
  for (TokenBuffer* token : all) {
    token->text = static_cast<char*>(SysAllocZero(kMdlTokenInitialCapacity + 1));
    if (!token->text) {
      MdlFreeStatementTokens(tokens);
      return nullptr;
    }
    token->capacity = kMdlTokenInitialCapacity;
  }
  return tokens;
}

void MdlFreeStatementTokens(StatementTokens* tokens) {
  if (!tokens) return;
  SysFreeBlock(tokens->keyword.text);
  SysFreeBlock(tokens->option1.text);
  SysFreeBlock(tokens->option2.text);
  SysFreeBlock(tokens->value.text);
  SysFreeBlock(tokens);
}

int MdlReadStatement(StatementTokens* tokens, SourceReader* reader, MdlReadNote* note) {
  Empty(&tokens->keyword);
  Empty(&tokens->option1);
  Empty(&tokens->option2);
  Empty(&tokens->value);
  if (note) *note = {nullptr, reader->line};
  BYTE b = 0;
  for (;;) {
    if (!Next(reader, &b)) return kMdlReadEnd;
    if (IsEol(b)) continue;
    if (b == '*') {
      tokens->line = reader->line;
      BYTE first = 0;
      if (!Next(reader, &first)) {
        if (note) *note = {"the last statement has no end of line and is not compiled", tokens->line};
        return kMdlReadEnd;
      }
      if (IsEol(first)) {
        if (note) *note = {"\"*\" alone on a line", tokens->line};
        return kMdlReadSyntaxError;
      }
      if (first != '%') {
        Outcome outcome = ReadRest(tokens, reader, first);
        if (note && outcome.result != kMdlReadStatement) *note = {outcome.why, tokens->line};
        return outcome.result;
      }
      b = first;  // a comment line: passed over below
    }
    // Comments, "#" and "%" lines, and every other line not starting with
    // "*", to and including their end of line.
    if (!IsEol(b) && !SkipTo(reader, RunEnd(reader, IsEol), &b)) return kMdlReadEnd;
  }
}
