// VirtualAlloc and VirtualFree over anonymous host mappings, and
// VirtualQuery over the process's real mappings (/proc/self/maps). A requested
// base is honoured exactly or refused: the mapping is made with the
// kernel's no-replace flag, so a base another mapping of the process holds
// (the layer's own, the heap's, a library's) is never overwritten.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "zplat/host.h"
#include "zplat/memoryapi.h"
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

namespace {

// The highest address of a 64-bit process's own space (x86-64 user space).
constexpr uintptr_t kAddressSpaceEnd = uintptr_t(1) << 47;

struct Mapping {
  uintptr_t start = 0, end = 0;
  bool read = false, write = false, execute = false, file = false;
};

// The mapping that holds `at`, or the first one above it (found false),
// from the host's list of the process's mappings. `next` is the start of
// the first mapping above `at` (kAddressSpaceEnd when none).
bool findMapping(uintptr_t at, Mapping* hit, uintptr_t* next) {
  *next = kAddressSpaceEnd;
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    const std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    // start-end perms offset dev inode [path]
    char* rest = nullptr;
    const uintptr_t start = std::strtoull(line.c_str(), &rest, 16);
    if (!rest || *rest != '-') continue;
    const uintptr_t end = std::strtoull(rest + 1, &rest, 16);
    if (!rest || *rest != ' ' || end <= start) continue;
    const char* perms = rest + 1;
    if (std::strlen(perms) < 4) continue;
    if (at >= end) continue;
    if (at < start) {
      if (start < *next) *next = start;
      continue;
    }
    hit->start = start;
    hit->end = end;
    hit->read = perms[0] == 'r';
    hit->write = perms[1] == 'w';
    hit->execute = perms[2] == 'x';
    // The inode field: non-zero for a file.
    unsigned long long offset = 0, inode = 0;
    char dev[32] = {};
    hit->file = std::sscanf(perms + 4, "%llx %31s %llu", &offset, dev, &inode) == 3 && inode != 0;
    return true;
  }
  return false;
}

DWORD protectionOf(const Mapping& m) {
  if (m.execute) return m.write ? PAGE_EXECUTE_READWRITE : m.read ? PAGE_EXECUTE_READ : PAGE_EXECUTE;
  if (m.write) return PAGE_READWRITE;
  if (m.read) return PAGE_READONLY;
  return PAGE_NOACCESS;
}

}  // namespace

static_assert(sizeof(MEMORY_BASIC_INFORMATION) == 48 && offsetof(MEMORY_BASIC_INFORMATION, RegionSize) == 24 &&
              offsetof(MEMORY_BASIC_INFORMATION, Type) == 40);

SIZE_T WINAPI VirtualQuery(LPCVOID lpAddress, PMEMORY_BASIC_INFORMATION lpBuffer, SIZE_T dwLength) {
  if (dwLength < sizeof(MEMORY_BASIC_INFORMATION)) {
    SetLastError(ERROR_BAD_LENGTH);
    return 0;
  }
  if (!lpBuffer) {
    SetLastError(ERROR_NOACCESS);
    return 0;
  }
  const uintptr_t at = reinterpret_cast<uintptr_t>(lpAddress);
  if (at >= kAddressSpaceEnd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t page = pageSize();
  const uintptr_t base = at & ~(uintptr_t(page) - 1);
  MEMORY_BASIC_INFORMATION info{};
  info.BaseAddress = reinterpret_cast<PVOID>(base);
  Mapping m;
  uintptr_t next = kAddressSpaceEnd;
  if (!findMapping(at, &m, &next)) {
    info.State = MEM_FREE;
    info.RegionSize = next - base;
    *lpBuffer = info;
    return sizeof info;
  }
  uintptr_t allocationBase = m.start, allocationEnd = m.end;
  {
    // A region this layer handed out is its own allocation, whatever the
    // host merged it with.
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = regions().upper_bound(at);
    if (it != regions().begin()) {
      --it;
      if (at < it->first + it->second) {
        allocationBase = it->first;
        allocationEnd = it->first + it->second;
      }
    }
  }
  const DWORD protect = protectionOf(m);
  info.AllocationBase = reinterpret_cast<PVOID>(allocationBase);
  info.AllocationProtect = protect;
  info.RegionSize = (m.end < allocationEnd ? m.end : allocationEnd) - base;
  info.State = protect == PAGE_NOACCESS ? MEM_RESERVE : MEM_COMMIT;
  info.Protect = protect == PAGE_NOACCESS ? 0 : protect;
  info.Type = !m.file ? MEM_PRIVATE : m.execute ? MEM_IMAGE : MEM_MAPPED;
  *lpBuffer = info;
  return sizeof info;
}
