// Path-name calls: GetFullPathNameW, GetTempPathW and the machine's folders.
#include <algorithm>
#include <string>

#include "fileapi_internal.h"
#include "hostfs.h"
#include "pathmap.h"
#include "zplat/host.h"
#include "zplat/winbase.h"

using namespace zplat;

namespace {
// The documented contract of these calls: the length without the NUL when
// it fits, else the size needed with it (buffer untouched).
DWORD copyOut(const std::u16string& s, WCHAR* buf, DWORD size) {
  if (!buf || size <= s.size()) return static_cast<DWORD>(s.size() + 1);
  std::copy(s.begin(), s.end(), buf);
  buf[s.size()] = 0;
  return static_cast<DWORD>(s.size());
}

std::u16string windowsDir() {
  std::u16string w = machine().windowsDir;
  while (w.size() > 3 && (w.back() == u'\\' || w.back() == u'/')) w.pop_back();
  return w;
}
}  // namespace

DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart) {
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  fs::WinPath p;
  if (DWORD e = fs::parse(lpFileName, p, true, true); e != ERROR_SUCCESS) {
    SetLastError(e);
    return 0;
  }
  std::u16string full = p.full();
  DWORD r = copyOut(full, lpBuffer, nBufferLength);
  if (r == full.size() && lpFilePart) {
    *lpFilePart = (p.trailingSep || p.parts.empty()) ? nullptr : lpBuffer + (full.size() - p.parts.back().size());
  }
  return r;
}

DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  std::u16string dir = windowsDir() + u"\\Temp";
  std::string host;
  if (fs::mapPath(dir, host) == ERROR_SUCCESS) hostfs::makeDirs(host);
  return copyOut(dir + u"\\", lpBuffer, nBufferLength);
}

UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) { return copyOut(windowsDir(), lpBuffer, uSize); }

UINT WINAPI GetSystemWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) { return copyOut(windowsDir(), lpBuffer, uSize); }

UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  return copyOut(windowsDir() + u"\\System32", lpBuffer, uSize);
}
