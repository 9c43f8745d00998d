// One way to allocate: every block of the driver comes from here, so the
// platform's allocation fault point reaches every allocation.
#include <cstring>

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
  // A call through a volatile pointer cannot be seen through: the compiler
  // may not drop the fill as a dead store before the block is freed, and
  // the fill runs at memset's speed rather than a byte at a time.
  static void* (*const volatile fill)(void*, int, size_t) = std::memset;
  // A kilobyte at a time: a fill that size runs as vector stores, a larger
  // one as a byte-counted string store.
  constexpr size_t kPiece = 1024;
  auto* at = static_cast<unsigned char*>(block);
  for (size_t done = 0; done < bytes; done += kPiece) fill(at + done, 0, bytes - done < kPiece ? bytes - done : kPiece);
}

void SysCopyMemory(void* to, const void* from, size_t bytes) {
  constexpr size_t kPiece = 1024;
  auto* t = static_cast<unsigned char*>(to);
  const auto* f = static_cast<const unsigned char*>(from);
  for (size_t done = 0; done < bytes; done += kPiece) std::memcpy(t + done, f + done, bytes - done < kPiece ? bytes - done : kPiece);
}

DWORD SysTickCount(void) { return GetTickCount(); }
