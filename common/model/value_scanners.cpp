// Scanning operations shared by the statement handlers. Every token scan
// stops at the token's length; numbers wrap in unsigned 32-bit arithmetic.
#include "model/value_scanners.h"

#include <cstring>

#include "settings/ansi_text.h"

namespace {
inline bool IsBlankOrEol(unsigned char c) { return MdlIsClass(c, kMdlBlank | kMdlEndOfLine); }
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline int32_t Signed(uint32_t magnitude, bool negative) {
  // Conversion of an out-of-range unsigned value is modular in C++20.
  return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}
}  // namespace

char* MdlNextWord(TokenBuffer* token, char* terminator) {
  char* text = token->text;
  uint32_t length = token->length;
  uint32_t i = token->cursor < length ? token->cursor : length;
  while (i < length && IsBlankOrEol(static_cast<unsigned char>(text[i]))) ++i;
  if (i >= length) {
    token->cursor = length;
    if (terminator) *terminator = 0;
    return nullptr;
  }
  if (text[i] == '*') ++i;
  uint32_t start = i;
  while (i < length && !MdlIsClass(static_cast<unsigned char>(text[i]), kMdlBlank | kMdlEndOfLine | kMdlSeparator)) ++i;
  if (i >= length) {
    token->cursor = length;
    if (terminator) *terminator = 0;
    return text + start;  // text[length] is the token's NUL
  }
  if (terminator) *terminator = text[i];
  text[i] = 0;
  token->cursor = i + 1;
  return text + start;
}

int32_t MdlNextInteger(TokenBuffer* token, char* next) {
  const char* text = token->text;
  uint32_t length = token->length;
  uint32_t i = token->cursor < length ? token->cursor : length;
  while (i < length && IsBlankOrEol(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < length && text[i] == '-') {
    negative = true;
    ++i;
  }
  uint32_t value = 0;
  while (i < length && IsDigit(static_cast<unsigned char>(text[i]))) value = value * 10u + uint32_t(text[i++] - '0');
  token->cursor = i;
  if (next) *next = i < length ? text[i] : 0;
  return Signed(value, negative);
}

int MdlSkipPast(TokenBuffer* token, char byte) {
  uint32_t length = token->length;
  uint32_t i = token->cursor < length ? token->cursor : length;
  const void* found = i < length ? std::memchr(token->text + i, byte, length - i) : nullptr;
  if (!found) {
    token->cursor = length;
    return 0;
  }
  token->cursor = static_cast<uint32_t>(static_cast<const char*>(found) - token->text) + 1;
  return 1;
}

namespace {
// Decodes the quoted text at the cursor in place; answers the start and
// length of the decoded bytes, or false without an opening quote.
bool DecodeQuoted(TokenBuffer* token, char* next, uint32_t* start, uint32_t* decoded) {
  char* text = token->text;
  uint32_t length = token->length;
  uint32_t from = token->cursor < length ? token->cursor : length;
  const void* quote = from < length ? std::memchr(text + from, '"', length - from) : nullptr;
  if (next) *next = 0;
  if (!quote) return false;
  uint32_t i = static_cast<uint32_t>(static_cast<const char*>(quote) - text) + 1;
  uint32_t w = from;  // decoding writes from the cursor on, never ahead of i
  bool hex = false;
  while (i < length) {
    char c = text[i++];
    if (c == '"') break;
    if (c == '\r' || c == '\n') continue;
    if (hex) {
      if (c == '>') {
        hex = false;
        continue;
      }
      int high = MdlHexDigitValue(static_cast<unsigned char>(c));
      if (high < 0 || i >= length) continue;
      int low = MdlHexDigitValue(static_cast<unsigned char>(text[i]));
      if (low < 0) continue;  // the partner is looked at again on its own
      ++i;
      text[w++] = static_cast<char>(high * 16 + low);
    } else if (c == '<') {
      hex = true;
    } else if (c == '%') {
      if (i >= length) break;  // a "%" as the last byte ends the text
      text[w++] = text[i++];
    } else {
      text[w++] = c;
    }
  }
  token->cursor = i;
  if (next) *next = i < length ? text[i] : 0;
  *start = from;
  *decoded = w - from;
  return true;
}
}  // namespace

char* MdlCopyQuotedText(CompileState* state, TokenBuffer* token, char* next, uint32_t* length) {
  if (length) *length = 0;
  uint32_t start = 0;
  uint32_t decoded = 0;
  if (!DecodeQuoted(token, next, &start, &decoded) || decoded == 0) return nullptr;
  char* copy = MdlAllocText(state, token->text + start, decoded);
  if (copy && length) *length = decoded;
  return copy;
}

WCHAR* MdlCopyQuotedWide(CompileState* state, TokenBuffer* token, char* next) {
  uint32_t decoded = 0;
  char* bytes = MdlCopyQuotedText(state, token, next, &decoded);
  if (!bytes) return nullptr;
  auto* wide = static_cast<WCHAR*>(MdlAlloc(state, (size_t(decoded) + 1) * sizeof(WCHAR)));
  if (!wide) return nullptr;
  SysAnsiToWide(wide, bytes, static_cast<int>(decoded + 1));
  return wide;
}

int32_t MdlParseSignedDecimal(const char* text, int* count) {
  const char* p = text;
  bool negative = *p == '-';
  if (negative) ++p;
  uint32_t value = 0;
  const char* digits = p;
  while (IsDigit(static_cast<unsigned char>(*p))) value = value * 10u + uint32_t(*p++ - '0');
  if (count) *count = p == digits ? 0 : static_cast<int>(p - text);
  return Signed(value, negative);
}

int32_t MdlParseRefNumber(const char* text) {
  uint32_t value = 0;
  bool negative = false;
  for (const char* p = text; *p && *p != '=' && !MdlIsClass(static_cast<unsigned char>(*p), kMdlBlank); ++p) {
    if (IsDigit(static_cast<unsigned char>(*p)))
      value = value * 10u + uint32_t(*p - '0');
    else if (*p == '-')
      negative = true;
  }
  return Signed(value, negative);
}

int MdlIsNumberToken(const char* text) {
  if (!IsDigit(static_cast<unsigned char>(*text))) return 0;
  while (IsDigit(static_cast<unsigned char>(*text))) ++text;
  return MdlIsClass(static_cast<unsigned char>(*text), kMdlKeywordChar) ? 0 : 1;
}

int MdlHexDigitValue(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

int32_t MdlLookupWord(const NameValueEntry* table, const char* word) {
  const NameValueEntry* row = table;
  for (; row->word; ++row)
    if (word && std::strcmp(row->word, word) == 0) return row->value;
  return row->value;
}

int MdlIsAllDigits(const char* text) {
  for (; *text; ++text)
    if (!IsDigit(static_cast<unsigned char>(*text))) return 0;
  return 1;
}

int MdlIsAlphanumeric(const char* text) {
  for (; *text; ++text) {
    auto c = static_cast<unsigned char>(*text);
    if (!IsDigit(c) && !((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) return 0;
  }
  return 1;
}
