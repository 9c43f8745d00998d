// Whole-file writes and reads through the platform's file calls, for tests
// that set up or inspect files on the emulated machine.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "zplat/zplat.h"

namespace zelt::test {

// Replaces `path` with `bytes` (a read-only file is made writable first).
inline void WriteBytes(const WCHAR* path, const std::string& bytes) {
  SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
  CloseHandle(h);
}

// The first 64 KiB of `path`, or "<missing>".
inline std::string ReadBytes(const WCHAR* path) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string out(1 << 16, '\0');
  DWORD got = 0;
  ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
  CloseHandle(h);
  out.resize(got);
  return out;
}

}  // namespace zelt::test
