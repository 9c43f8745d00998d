// VirtualAlloc and VirtualFree over anonymous host mappings. A requested
// base is honoured exactly or refused: the mapping is made with the
// kernel's no-replace flag, so a base another mapping of the process holds
// (the layer's own, the heap's, a library's) is never overwritten.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>

#include "zplat/host.h"
#include "zplat/winbase.h"

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

namespace {

constexpr uintptr_t kGranularity = 64 * 1024;

std::mutex g_mu;
// Base -> bytes of each region the layer handed out.
std::map<uintptr_t, size_t>& regions() {
  static auto* r = new std::map<uintptr_t, size_t>;  // outlives every static
  return *r;
}

size_t pageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

LPVOID WINAPI VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect) {
  const DWORD kinds = flAllocationType & (MEM_RESERVE | MEM_COMMIT);
  if (dwSize == 0 || !(kinds & MEM_COMMIT) || (flAllocationType & ~(MEM_RESERVE | MEM_COMMIT)) ||
      (flProtect != PAGE_READWRITE && flProtect != PAGE_READONLY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (zplat::faults::hit("alloc")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  uintptr_t base = reinterpret_cast<uintptr_t>(lpAddress) & ~(kGranularity - 1);
  const size_t page = pageSize();
  // The region covers every page the caller's range touches.
  const uintptr_t end = reinterpret_cast<uintptr_t>(lpAddress) + dwSize;
  if (lpAddress && end < reinterpret_cast<uintptr_t>(lpAddress)) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return nullptr;
  }
  size_t bytes = lpAddress ? static_cast<size_t>(end - base) : dwSize;
  bytes = (bytes + page - 1) / page * page;
  const int prot = flProtect == PAGE_READWRITE ? PROT_READ | PROT_WRITE : PROT_READ;
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
  if (base) flags |= MAP_FIXED_NOREPLACE;
  void* got = mmap(reinterpret_cast<void*>(base), bytes, prot, flags, -1, 0);
  if (got == MAP_FAILED) {
    SetLastError(base && errno == EEXIST ? ERROR_INVALID_ADDRESS : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // An old kernel that ignores the no-replace flag takes the address as a
  // hint and may answer elsewhere: that is a taken base too.
  if (base && reinterpret_cast<uintptr_t>(got) != base) {
    munmap(got, bytes);
    SetLastError(ERROR_INVALID_ADDRESS);
    return nullptr;
  }
  std::lock_guard<std::mutex> lk(g_mu);
  regions()[reinterpret_cast<uintptr_t>(got)] = bytes;
  return got;
}

BOOL WINAPI VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType) {
  if (dwFreeType != MEM_RELEASE || dwSize != 0 || !lpAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t bytes = 0;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = regions().find(reinterpret_cast<uintptr_t>(lpAddress));
    if (it == regions().end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    bytes = it->second;
    regions().erase(it);
  }
  munmap(lpAddress, bytes);
  return TRUE;
}
