// String resources of the context's language library and the substitution
// of live values into them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;

// Loads string resource `id` of the context's language library.
//   buffer      out: the text, always terminated when capacity > 0
//   capacity    in: units of `buffer`, terminator included
//   substitute  in: non-zero expands the value-substitution strings
// Returns the units stored without the terminator; 0 (empty buffer) when
// there is no library, no such string or no room. Without a library
// nothing is substituted.
int ResLoadString(DrvContext* ctx, UINT id, WCHAR* buffer, size_t capacity, int substitute);

// Applies the value-substitution table to the loaded string of `id`: the
// first row with that string id decides (none: the text stays). Every
// append and replacement stays inside `capacity` and leaves the text
// terminated.
//   media  how a custom-media name (kind 6) replaces the buffer: whole (as
//          far as `capacity` holds it), or cut as the caller's ANSI buffer
//          of `capacity` bytes holds it (kResMediaNameAnsiCut: at most
//          capacity - 1 bytes of the ANSI code page, never half of a
//          double-byte character)
enum ResMediaName : int {
  kResMediaNameWhole = 0,
  kResMediaNameAnsiCut = 1,
};
void ResSubstituteValues(DrvContext* ctx, UINT id, WCHAR* buffer, size_t capacity, int media);

// Event 16's record: a module that knows `stringId` rewrites `buffer`,
// which holds `capacity` units with the terminator.
struct ResStringEvent {
  int32_t stringId;
  WCHAR* buffer;
  int32_t capacity;
};
enum : DWORD { kFmEventStringText = 16 };

// One row of the value-substitution table; `kind` 0 ends it.
struct ValueSubstRow {
  int32_t stringId;
  int32_t setting;  // setting id, or the custom-size slot in the low 16 bits
  int32_t kind;
};
// The table's 79 rows and the zero row.
const ValueSubstRow* ResValueSubstTable(int32_t* count);
