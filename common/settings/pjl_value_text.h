// Value texts written into PJL lines (names, paths, setting texts, job
// names, texts passed by escape) must not end the line or the quoted value
// they stand in: the printer would take what follows as commands of its own.
// The model's command texts are not value texts (they carry ESC on purpose).
#pragma once

#include <cstddef>

#include "zplat/zplat.h"

// Makes `length` bytes of ANSI text safe inside a quoted PJL value, in place:
// a byte below 0x20 (CR, LF, ESC, NUL) becomes a blank (no double-byte code
// page uses those as trail bytes), a double quote a single quote, and a lead
// byte of `codePage` without its trail byte (at the end, or before a byte
// below 0x40) is dropped.
//   text      in-out: the bytes (not searched for a terminator)
//   length    in: byte count
//   codePage  in: the ANSI code page the text is in
// Returns the new byte count (at most `length`).
size_t PjlSanitizeValueText(char* text, size_t length, UINT codePage);
