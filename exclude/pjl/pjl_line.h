// The PJL command lines of the exclusion interface: reading one
// "@PJL SET name = value" line, finding a name's value in a text of lines,
// and writing a line.
//
// Grammar of one line (bytes; blank = TAB or space, line end = CR or LF):
//   blanks "@PJL" blanks "SET" blanks name blanks "=" blanks value blanks CR LF
// Blanks between "@PJL", "SET" and the name may be absent. Name and value
// run up to the next blank, line end or NUL, so "COPIES=2" is one name and
// a line without a blank before "=" does not parse. Upper case only; a lone
// LF, a missing line end, or a name or value over 271 bytes do not parse.
// Comparisons of names are exact byte compares.
//
// Nothing here needs a context: the line reader's fuzz target runs it alone.
#pragma once

#include <cstdint>

#include "pjl_text.h"  // beside this file: the graphics library has a pjl/pjl_text.h of its own

// Bytes a name or value token holds, its NUL included.
constexpr int kPjlTokenSize = 272;

// Copies one token.
//   out   out: kPjlTokenSize bytes; the token and its NUL (empty on failure)
//   text  in: blanks are skipped first; the token ends at a NUL, blank or
//         line end, which is not consumed
// Returns the address after the token, or NULL when the token is longer
// than 271 bytes (no byte past the terminator is read in any case).
const char* ExcNextToken(char* out, const char* text);

// Reads one line.
//   text   in: terminated text (NULL gives 0)
//   name   out: kPjlTokenSize bytes, the command name ("" at the end)
//   value  out: kPjlTokenSize bytes, the value text ("" at the end)
// Returns the bytes of the line (leading blanks up to and including the LF),
// 0 when only blanks remain (or an argument is NULL), -1 at the first
// mismatch with the grammar.
int32_t ExcParsePjlLine(const char* text, char* name, char* value);

// The value of the first line of `text` that names `name`.
//   text   in: terminated text of lines
//   name   in: the command name
//   value  out: kPjlTokenSize bytes; its value, "" when no line has it
// Parsing stops at the line found, the end, or the first line that does not
// parse. Returns the offset of the line found, that is the bytes of the lines
// before it (all lines read when none matched).
int32_t ExcFindBaseValue(const char* text, const char* name, char* value);

// Appends "@PJL SET " name " = " value " \r\n" (a blank before CR LF).
//   text  in-out: grown as needed; unchanged when it cannot grow
// Returns 0, or -1 when memory is short (no partial line is left).
int32_t ExcWritePjlLine(PjlTextBuffer* text, const char* name, const char* value);
