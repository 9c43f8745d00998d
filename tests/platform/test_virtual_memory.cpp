// VirtualAlloc at a requested base and VirtualFree of whole regions, and
// the host's count of open printer handles.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

constexpr uintptr_t kBase = 0x30000000;  // below 2 GB

TEST(VirtualMemory, ARequestedBaseIsHonouredOrRefusedWhenTaken) {
  void* p = VirtualAlloc(reinterpret_cast<void*>(kBase), 5000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(p), kBase);
  // Zero-filled whole pages, writable.
  const auto* bytes = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < 8192; i += 512) EXPECT_EQ(bytes[i], 0);
  std::memset(p, 0x5A, 8192);
  // The same base, or one inside the region, is taken; nothing changes.
  for (uintptr_t at : {kBase, kBase + 4096}) {
    SetLastError(0);
    EXPECT_EQ(VirtualAlloc(reinterpret_cast<void*>(at), 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS));
  }
  EXPECT_EQ(bytes[100], 0x5A);
  // A base inside a 64 KB granule is rounded down to it: taken too.
  EXPECT_EQ(VirtualAlloc(reinterpret_cast<void*>(kBase + 0x100), 16, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(VirtualFree(p, 0, MEM_RELEASE), TRUE);
  // Released: the base is free again.
  void* again = VirtualAlloc(reinterpret_cast<void*>(kBase), 65536, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(again), kBase);
  EXPECT_EQ(VirtualFree(again, 0, MEM_RELEASE), TRUE);
}

TEST(VirtualMemory, BadRequestsAndFreesAreRefused) {
  struct Case {
    SIZE_T size;
    DWORD type, protect, error;
  };
  const Case cases[] = {
      {0, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
      {4096, MEM_RESERVE, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
      {4096, MEM_RESERVE | MEM_COMMIT, 0x40, ERROR_INVALID_PARAMETER},
      {4096, MEM_RESERVE | MEM_COMMIT | MEM_RELEASE, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(VirtualAlloc(nullptr, c.size, c.type, c.protect), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  void* p = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(p, nullptr);
  int local = 0;
  EXPECT_EQ(VirtualFree(p, 4096, MEM_RELEASE), FALSE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(VirtualFree(&local, 0, MEM_RELEASE), FALSE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS));
  EXPECT_EQ(VirtualFree(static_cast<char*>(p) + 16, 0, MEM_RELEASE), FALSE);
  EXPECT_EQ(VirtualFree(p, 0, MEM_RELEASE), TRUE);
  EXPECT_EQ(VirtualFree(p, 0, MEM_RELEASE), FALSE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS));
  // The allocation fault point.
  zplat::faults::arm("alloc");
  EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  zplat::faults::disarm("alloc");
}

}  // namespace
