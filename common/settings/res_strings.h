// String resources of the context's language library.
#pragma once

#include <cstddef>

#include "zplat/zplat.h"

struct DrvContext;

// Loads string resource `id` of the context's language library.
//   buffer      out: the text, always terminated when capacity > 0
//   capacity    in: units of `buffer`, terminator included
//   substitute  in: non-zero expands the value-substitution strings
// Returns the units stored without the terminator; 0 (empty buffer) when
// there is no library, no such string or no room.
int ResLoadString(DrvContext* ctx, UINT id, WCHAR* buffer, size_t capacity, int substitute);
