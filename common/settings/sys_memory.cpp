// One way to allocate: every block of the driver comes from here, so the
// platform's allocation fault point reaches every allocation.
#include "settings/context.h"

void* SysAllocZero(size_t bytes) {
  if (bytes == 0) bytes = 1;  // a zero-byte request still gets a block of its own
  return GlobalAlloc(GPTR, bytes);
}

void* SysAllocUnfilled(size_t bytes) {
  if (bytes == 0) bytes = 1;
  return GlobalAlloc(GMEM_FIXED, bytes);
}

void SysFreeBlock(void* block) {
  if (block) GlobalFree(block);
}

void SysWipeMemory(void* block, size_t bytes) {
  if (!block || bytes == 0) return;
  // Stores through a volatile pointer are observable behaviour: the
  // compiler may not drop them as dead stores before the block is freed.
  volatile BYTE* p = static_cast<volatile BYTE*>(block);
  for (size_t i = 0; i < bytes; ++i) p[i] = 0;
}

DWORD SysTickCount(void) { return GetTickCount(); }
