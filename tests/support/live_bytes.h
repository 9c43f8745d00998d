// The sanitizer's count of live heap bytes, for tests that look for a lost
// driver block.
#pragma once

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELT_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZELT_TEST_ASAN 1
#endif
#ifdef ZELT_TEST_ASAN
// The sanitizer runtime's count of bytes allocated and not yet freed (its
// header ships with some compilers only).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace zelt::test {

// Driver blocks live in the platform's handle table, which keeps them
// reachable: the leak checker cannot see a lost one. A test compares this
// count of allocated bytes before and after a scenario instead (0 without
// the sanitizer, so the comparison passes vacuously).
inline size_t LiveBytes() {
#ifdef ZELT_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return 0;
#endif
}

}  // namespace zelt::test
