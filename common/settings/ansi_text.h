// Conversions between UTF-16 text and the system's ANSI code page.
#pragma once

#include "zplat/zplat.h"

// ANSI text into UTF-16.
//   dest   out: at least `units` units; always terminated within them
//   text   in: terminated ANSI text
//   units  in: capacity; 0 or less means the text's byte length plus 1
// A longer text is cut (never inside a double-byte character). Returns
// dest; NULL when dest or text is NULL.
WCHAR* SysAnsiToWide(WCHAR* dest, const char* text, int units);
// UTF-16 text into ANSI.
//   dest   out: at least `bytes` bytes, zero-filled first; always terminated
//   text   in: terminated UTF-16 text
//   bytes  in: capacity; 0 or less means the text's length in units plus 1
// A longer text is cut one byte early so the terminator stays, and never
// inside a double-byte character. Returns dest; NULL when dest or text is
// NULL.
char* SysWideToAnsi(char* dest, const WCHAR* text, int bytes);
