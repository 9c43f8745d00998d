// Small scanning operations the statement handlers share.
//
// Contract: the token scanners read a TokenBuffer from its `cursor`, move
// the cursor, and never read or write at or beyond text[length] (the NUL
// there is never overwritten). The text scanners (MdlParse*, MdlIs*) take a
// NUL-ended text and stop at its NUL.
// Numbers accumulate in unsigned 32-bit arithmetic that wraps: every value
// that fits an i32 comes out as written, a longer digit run keeps its low
// 32 bits (so always its low 16 bits), and nothing is undefined.
#pragma once

#include <cstdint>

#include "model/compile_state.h"
#include "model/statement_tokens.h"

// The next word of the token.
//   token       in-out: read from the cursor; the byte that ended the word
//               becomes a NUL and the cursor moves past it (a word ended by
//               the end of the token leaves the cursor at the end)
//   terminator  out, optional: the byte that ended the word (0 at the end)
// Blanks and ends of line before the word are skipped and a leading "*" is
// dropped; the word runs to a blank, an end of line, a separator or the end.
// When the cursor stands on a separator the word is empty and that byte is
// consumed. Returns the word (inside the token text), or NULL at the end.
char* MdlNextWord(TokenBuffer* token, char* terminator);

// The next integer of the token.
//   token  in-out: blanks and ends of line skipped, then an optional "-"
//          and digits; the cursor stops on the first byte after the number
//   next   out, optional: that byte (0 at the end of the token; then the
//          value is 0)
// Returns the value (0 without digits).
int32_t MdlNextInteger(TokenBuffer* token, char* next);

// Moves the cursor just past the next `byte` at or after it.
// Returns 1, or 0 (cursor at the end) when the byte does not occur.
int MdlSkipPast(TokenBuffer* token, char byte);

// The next quoted text of the token, decoded.
//   state   in-out: the arena the copy comes from (outOfMemory on failure)
//   token   in-out: bytes up to the first double quote are passed over; the
//           decoded bytes are written over the token from there on; the
//           cursor moves past the closing quote (or to the end)
//   next    out, optional: the byte after the closing quote (0 at the end)
//   length  out, optional: decoded bytes, the NUL not counted (a hex
//           section may decode NUL bytes)
// Decoding: CR and LF dropped; "<" opens a hex section (pairs of hex digits
// give a byte, a lone non-hex byte is passed over, ">" closes it); outside a
// hex section "%" takes the next byte as it is, and a "%" as the token's
// last byte ends the text there; a double quote ends the text, also inside
// a hex section; a missing closing quote ends it at the end of the token.
// Returns a new NUL-ended arena copy, or NULL when there is no opening
// quote (cursor unchanged; next and length 0), when the text is empty, or
// when memory is short.
char* MdlCopyQuotedText(CompileState* state, TokenBuffer* token, char* next, uint32_t* length = nullptr);
// The same, converted from the ANSI code page into a new arena UTF-16 text
// of as many units as decoded bytes plus one.
WCHAR* MdlCopyQuotedWide(CompileState* state, TokenBuffer* token, char* next);

// An optional "-" and the decimal digits after it.
//   text   in: NUL-ended
//   count  out, optional: bytes used (0 when there are no digits)
// Returns the value.
int32_t MdlParseSignedDecimal(const char* text, int* count);

// Every decimal digit up to the first NUL, blank or "=", taken in order;
// other bytes are passed over; a "-" anywhere in that stretch makes the
// result negative. "Judge12", "12" and "12=Name" all give 12.
int32_t MdlParseRefNumber(const char* text);

// 1 when the text begins with a digit and the byte after its leading digits
// is not a keyword character ("12", "12=Name", "12)"), else 0 ("12ab").
int MdlIsNumberToken(const char* text);

// 0-15 for 0-9, a-f, A-F; -1 for any other byte.
int MdlHexDigitValue(unsigned char byte);

// One row of a word table; a table ends with a row whose word is NULL and
// whose value answers every word not in the table.
struct NameValueEntry {
  const char* word;
  int32_t value;
};
// The value of the row whose word equals `word` exactly (case-sensitive),
// else the end row's value. A NULL word gives the end row's value.
int32_t MdlLookupWord(const NameValueEntry* table, const char* word);

// 1 when every byte of the NUL-ended text is a decimal digit (1 for "").
int MdlIsAllDigits(const char* text);
// 1 when every byte is an ASCII letter or digit (1 for "").
int MdlIsAlphanumeric(const char* text);
