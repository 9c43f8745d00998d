#include "pdev/gr_pool.h"

#include "zplat/winbase.h"

GrPool* GrPoolCreate() {
  auto* pool = static_cast<GrPool*>(GlobalAlloc(GMEM_FIXED, sizeof(GrPool)));
  if (pool) pool->newest = nullptr;
  return pool;
}

void* GrPoolAlloc(GrPool* pool, uint64_t size) {
  if (!pool) return nullptr;
  // The link is added to the caller's size; a size that would wrap is refused
  // rather than handing out a block shorter than asked for.
  if (size > UINT64_MAX - sizeof(GrPoolBlock) || size + sizeof(GrPoolBlock) > SIZE_MAX / 2) return nullptr;
  auto* block = static_cast<GrPoolBlock*>(GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(size + sizeof(GrPoolBlock))));
  if (!block) return nullptr;
  block->older = pool->newest;
  pool->newest = block;
  return block + 1;
}

void GrPoolFree(GrPool* pool, void* memory) {
  if (!pool || !memory) return;
  GrPoolBlock* target = static_cast<GrPoolBlock*>(memory) - 1;
  for (GrPoolBlock** link = &pool->newest; *link; link = &(*link)->older) {
    if (*link == target) {
      *link = target->older;
      GlobalFree(target);
      return;
    }
  }
}

void GrPoolDestroy(GrPool* pool) {
  if (!pool) return;
  GrPoolBlock* block = pool->newest;
  while (block) {
    GrPoolBlock* older = block->older;
    GlobalFree(block);
    block = older;
  }
  GlobalFree(pool);
}
