// The device's memory pool: every allocation a device makes comes from it,
// and destroying the pool frees them all at once.
//
// A pool is a head word holding the newest block; each block is one fixed
// global allocation of the requested size plus an 8-byte link to the next
// older block, and the caller gets the memory after the link. Blocks are
// not zero-filled. The pool keeps no sizes and no free list.
#pragma once

#include <cstdint>

#include "zplat/wintypes.h"

struct GrPoolBlock {
  GrPoolBlock* older;
};
static_assert(sizeof(GrPoolBlock) == 8);

struct GrPool {
  GrPoolBlock* newest;
};

// Creates an empty pool. Result: the pool, or NULL when memory is short.
GrPool* GrPoolCreate();
// Allocates `size` bytes (not zeroed) from `pool`.
//   pool: in-out, the pool; size: in, bytes wanted (0 gives a block of 0).
// Result: the memory, or NULL when `pool` is NULL, the size cannot be held
// or memory is short.
void* GrPoolAlloc(GrPool* pool, uint64_t size);
// Returns one block to the system. A pointer the pool does not hold, or
// NULL, is ignored.
void GrPoolFree(GrPool* pool, void* memory);
// Frees every block and then the pool itself. NULL is ignored.
void GrPoolDestroy(GrPool* pool);
