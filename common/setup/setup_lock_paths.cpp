// The driver-folder path and the expansion of the two root macros.
#include "setup/setup_lock_paths.h"

#include "setup/setup_paths.h"
#include "zplat/wstr.h"

WCHAR* SetupMakeDriverPath(WCHAR* buffer, size_t size, const WCHAR* name, HANDLE printer) {
  return SetupMakeDriverPathFrom(buffer, size, name, printer, nullptr);
}

namespace {

// Replaces the first `macro` units of `path` by `head`; the path is emptied
// when the result does not fit.
int replaceMacro(WCHAR* path, size_t size, size_t macro, const WCHAR* head, size_t headLen) {
  WCHAR rest[260];
  size_t restLen = 0;
  while (path[macro + restLen] && restLen < 259) {
    rest[restLen] = path[macro + restLen];
    ++restLen;
  }
  if (headLen == 0 || headLen + restLen + 1 > size) {
    path[0] = 0;
    return 0;
  }
  for (size_t i = 0; i < headLen; ++i) path[i] = head[i];
  for (size_t i = 0; i < restLen; ++i) path[headLen + i] = rest[i];
  path[headLen + restLen] = 0;
  return path[0] ? 1 : 0;
}

}  // namespace

int SetupExpandRootMacro(WCHAR* path, size_t size, DrvContext* /*ctx*/) {
  if (!path || size == 0) return 0;
  if (path[0] && path[1] == u':') return 1;
  size_t len = 0;
  while (len < size && path[len]) ++len;
  if (len >= 260 || len >= size) return 0;
  WCHAR folder[MAX_PATH];
  if (len >= 13 && _wcsnicmp(path, u"%SYSTEMDRIVE%", 13) == 0) {
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n < 3 || n >= MAX_PATH) {
      path[0] = 0;
      return 0;
    }
    return replaceMacro(path, size, 13, folder, 3);
  }
  if (len >= 12 && _wcsnicmp(path, u"%SYSTEMROOT%", 12) == 0) {
    UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
    if (n == 0 || n + 1 >= MAX_PATH) {
      path[0] = 0;
      return 0;
    }
    // Setup joins the Windows folder and the rest with a backslash of its
    // own; the rest keeps its own separator.
    folder[n++] = u'\\';
    return replaceMacro(path, size, 12, folder, n);
  }
  return 0;
}
