// A display text cut to a caller's buffer in ANSI bytes: the exclusion
// library hands names to applications as ANSI texts of fixed width, so a
// custom medium's name must fit in bytes, not in UTF-16 units, and must not
// end in the first half of a double-byte character.
#pragma once

#include <cstddef>

#include "zplat/zplat.h"

// Puts `name`, cut to fit `capacity` ANSI bytes with its terminator, into
// `buffer`.
//   name      in: terminated UTF-16 text (at most 256 ANSI bytes are kept)
//   buffer    out: `capacity` units; the cut name, converted back
//   capacity  in: the caller's size (0: nothing written)
// The name is converted with the ANSI code page; when its length reaches
// the capacity, bytes are taken from the start while they fit in
// capacity - 1, a lead byte (IsDBCSLeadByte) only together with its trail
// byte. Returns the ANSI bytes kept.
size_t ResCutAnsiName(const WCHAR* name, WCHAR* buffer, size_t capacity);
