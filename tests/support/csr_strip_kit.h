// What the client-side-rendering strip's tests and its fuzz target share:
// a line-based reference of the strip and whole-file reads and writes
// through the platform's file calls (no test framework, so the fuzz target
// can use them).
#pragma once

#include <string>

#include "zplat/zplat.h"

namespace zelt::test {

// The reference strip: lines end after each LF; a header line starts,
// after spaces and tabs, with '['; it opens a dropped section when
// "[\\CSR|" follows; every other line keeps the state of the header above
// it. Bytes are kept as they are, NULs included.
inline std::string CsrStripModel(const std::string& in) {
  std::string out;
  bool dropping = false;
  size_t at = 0;
  while (at < in.size()) {
    size_t end = in.find('\n', at);
    end = end == std::string::npos ? in.size() : end + 1;
    size_t p = at;
    while (p < end && (in[p] == ' ' || in[p] == '\t')) ++p;
    if (p < end && in[p] == '[') dropping = end - p >= 7 && in.compare(p, 7, "[\\\\CSR|") == 0;
    if (!dropping) out.append(in, at, end - at);
    at = end;
  }
  return out;
}

// The whole file, or "<missing>" when it cannot be opened.
inline std::string ReadWholeFile(const WCHAR* path) {
  std::string bytes;
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) bytes.append(buf, got);
  CloseHandle(h);
  return bytes;
}

// Replaces `path` with `bytes`; false when it could not be written whole.
inline bool WriteWholeFile(const WCHAR* path, const std::string& bytes) {
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  const bool ok =
      bytes.empty() || (WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr) && done == bytes.size());
  CloseHandle(h);
  return ok;
}

}  // namespace zelt::test
