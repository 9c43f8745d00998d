// ZELT_UNDER_ASAN: defined when this file is compiled with AddressSanitizer
// (clang names it through __has_feature, gcc through __SANITIZE_ADDRESS__).
// Scans of raw memory read what the sanitizer poisons, so they stand down.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELT_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZELT_UNDER_ASAN 1
#endif
