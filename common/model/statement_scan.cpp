// Token helpers the statement handlers share on top of the value scanners.
#include "model/model_statements.h"

#include <cstring>

void MdlTokenSkipBlanks(TokenBuffer* token, bool endOfLine) {
  const BYTE classes = endOfLine ? (kMdlBlank | kMdlEndOfLine) : kMdlBlank;
  while (token->cursor < token->length && MdlIsClass(static_cast<unsigned char>(token->text[token->cursor]), classes))
    ++token->cursor;
}

char MdlTokenPeek(const TokenBuffer* token) {
  return token->cursor < token->length ? token->text[token->cursor] : 0;
}

char* MdlNextWordBefore(TokenBuffer* token, char* terminator, MdlWordBuffer* buffer) {
  char ended = 0;
  char* word = MdlNextWord(token, &ended);
  if (terminator) *terminator = ended;
  // The scanner wrote a NUL over the byte that ended the word and stepped
  // past it; a brace or quote there still matters to the caller's next
  // scan, so it goes back and the word is handed out as a copy.
  if (!word || !word[0] || !(ended == '{' || ended == '}' || ended == '"') || token->cursor == 0) return word;
  const size_t length = std::strlen(word);
  if (length >= sizeof(buffer->text)) return word;
  std::memcpy(buffer->text, word, length + 1);
  --token->cursor;
  token->text[token->cursor] = ended;
  return buffer->text;
}

int MdlTokenTakeWord(TokenBuffer* token, const char* word) {
  size_t n = std::strlen(word);
  if (token->length - token->cursor < n) return 0;
  if (std::memcmp(token->text + token->cursor, word, n) != 0) return 0;
  uint32_t after = token->cursor + static_cast<uint32_t>(n);
  if (after < token->length && MdlIsClass(static_cast<unsigned char>(token->text[after]), kMdlKeywordChar)) return 0;
  token->cursor = after;
  return 1;
}
