// UTF-16 text to the ANSI bytes the printer's font and file names use.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

constexpr uint32_t kGrAnsiMode = 0x80;  // the only mode in use

// Converts `byteLength` bytes of UTF-16 `text` unit by unit: below 0x80 as
// is, U+0080 as 0x80, every other unit through the engine's ANSI code page
// (at most 2 bytes each). Stops before a unit that would not fit whole.
//   out: out, `capacity` bytes; text: in; mode: in, kGrAnsiMode.
// Result: the bytes written (no terminator).
uint32_t GrUnicodeToAnsi(char* out, uint32_t capacity, const WCHAR* text, uint32_t byteLength, uint32_t mode);
