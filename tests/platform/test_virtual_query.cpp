// VirtualQuery over the process's real mappings: regions VirtualAlloc made
// (read-write, read-only, freed), the stack, the code, and bad requests.
#include <gtest/gtest.h>

#include <cstdint>

#include "zplat/memoryapi.h"
#include "zplat/zplat.h"

namespace {

constexpr uintptr_t kVirtualQueryBase = 0x31000000;  // below 4 GB

MEMORY_BASIC_INFORMATION query(const void* at) {
  MEMORY_BASIC_INFORMATION info{};
  EXPECT_EQ(VirtualQuery(at, &info, sizeof info), sizeof info);
  return info;
}

TEST(VirtualQuery, DescribesRegionsAsTheyAreMapped) {
  // Two regions side by side: writable, then read-only.
  char* rw = static_cast<char*>(VirtualAlloc(reinterpret_cast<void*>(kVirtualQueryBase), 3 * 4096, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_EQ(reinterpret_cast<uintptr_t>(rw), kVirtualQueryBase);
  char* ro =
      static_cast<char*>(VirtualAlloc(reinterpret_cast<void*>(kVirtualQueryBase + 0x10000), 4096, MEM_COMMIT, PAGE_READONLY));
  ASSERT_EQ(reinterpret_cast<uintptr_t>(ro), kVirtualQueryBase + 0x10000);

  // An address inside the first region: its page, the rest of the region.
  MEMORY_BASIC_INFORMATION info = query(rw + 4096 + 17);
  EXPECT_EQ(info.BaseAddress, rw + 4096);
  EXPECT_EQ(info.AllocationBase, rw);
  EXPECT_EQ(info.RegionSize, SIZE_T(2 * 4096));
  EXPECT_EQ(info.State, DWORD(MEM_COMMIT));
  EXPECT_EQ(info.Protect, DWORD(PAGE_READWRITE));
  EXPECT_EQ(info.Type, DWORD(MEM_PRIVATE));

  info = query(ro);
  EXPECT_EQ(info.AllocationBase, ro);
  EXPECT_EQ(info.RegionSize, SIZE_T(4096));
  EXPECT_EQ(info.Protect, DWORD(PAGE_READONLY));

  // The gap between them is free up to the read-only region.
  info = query(rw + 3 * 4096);
  EXPECT_EQ(info.State, DWORD(MEM_FREE));
  EXPECT_EQ(info.RegionSize, SIZE_T(0x10000 - 3 * 4096));
  EXPECT_EQ(info.Protect, 0u);

  // Freed: free again.
  ASSERT_EQ(VirtualFree(rw, 0, MEM_RELEASE), TRUE);
  ASSERT_EQ(VirtualFree(ro, 0, MEM_RELEASE), TRUE);
  EXPECT_EQ(query(rw).State, DWORD(MEM_FREE));
  EXPECT_EQ(query(ro).State, DWORD(MEM_FREE));
}

TEST(VirtualQuery, StackAndCodeAreCommitted) {
  int local = 0;
  const MEMORY_BASIC_INFORMATION stack = query(&local);
  EXPECT_EQ(stack.State, DWORD(MEM_COMMIT));
  EXPECT_EQ(stack.Protect, DWORD(PAGE_READWRITE));
  const MEMORY_BASIC_INFORMATION code = query(reinterpret_cast<const void*>(&query));
  EXPECT_EQ(code.State, DWORD(MEM_COMMIT));
  EXPECT_TRUE(code.Protect == DWORD(PAGE_EXECUTE_READ) || code.Protect == DWORD(PAGE_EXECUTE_READWRITE));
  EXPECT_EQ(code.Type, DWORD(MEM_IMAGE));
}

TEST(VirtualQuery, BadRequestsFail) {
  MEMORY_BASIC_INFORMATION info{};
  SetLastError(0);
  EXPECT_EQ(VirtualQuery(&info, &info, sizeof info - 1), SIZE_T(0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_LENGTH));
  EXPECT_EQ(VirtualQuery(&info, nullptr, sizeof info), SIZE_T(0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOACCESS));
  EXPECT_EQ(VirtualQuery(reinterpret_cast<const void*>(~uintptr_t(0) - 4096), &info, sizeof info), SIZE_T(0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace
