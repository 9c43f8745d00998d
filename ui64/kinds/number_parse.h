// Reading the first number of a text as a fixed-point integer: the part of
// the number edits that needs no context, kept apart so that it can be
// exercised on its own.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

// The number of decimals a scale stands for: how often it divides by 10
// while it is greater than 1 (10 -> 1, 100 -> 2, 0 and 1 -> 0).
int CtlScaleDecimals(DWORD scale);

// The first number of `text` as an integer with CtlScaleDecimals(scale)
// decimals: a '-' before the first digit makes it negative, other
// characters before it are skipped; after the digits, `separator` starts
// the decimals (further decimals are ignored); missing decimals count as 0.
//   text       in: terminated UTF-16 text, or NULL
//   scale      in: the record's scale
//   separator  in: '.' or ','
// Returns the value; 0 when the text has no digit or the number lies
// outside 32 bits (the digits are accumulated in 64 bits, so no run of
// digits can wrap into range).
int CtlParseNumberWith(const WCHAR* text, DWORD scale, WCHAR separator);
// The same, telling apart a number outside 32 bits (`outOfRange` 1, result
// 0) from a text without digits or a true 0 (`outOfRange` 0).
int CtlParseNumberChecked(const WCHAR* text, DWORD scale, WCHAR separator, int* outOfRange);
