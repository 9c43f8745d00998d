// The file and text tests of the handlers: file types, the writable-path
// probe and the single-byte character search.
#include <cstring>

#include "api/api_services.h"
#include "features/res_bitmap_file.h"
#include "storage/file_ops.h"

namespace {

constexpr int kPathUnits = 260;

// An ANSI path into 260 units with its terminator; false when it does not
// fit or convert whole (a cut path would name another file).
bool widePath(const char* path, WCHAR* wide) {
  if (!path || !path[0]) return false;
  std::memset(wide, 0, kPathUnits * sizeof(WCHAR));
  const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide, kPathUnits);
  return n > 1 && wide[n - 1] == 0;
}

bool extensionIsRpo(const WCHAR* path) {
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = path; *p; ++p) {
    if (*p == u'\\') dot = nullptr;
    else if (*p == u'.') dot = p;
  }
  if (!dot) return false;
  auto lower = [](WCHAR c) { return c >= u'A' && c <= u'Z' ? WCHAR(c - u'A' + u'a') : c; };
  return lower(dot[1]) == u'r' && lower(dot[2]) == u'p' && lower(dot[3]) == u'o' && dot[1] && dot[2] && dot[3] &&
         !dot[4];
}

// Creates the file only when it is not there; never truncates one that
// appeared since the caller looked. Returns the platform's error, 0 when
// this call created (and then removed) it.
DWORD createAndRemove(const WCHAR* path) {
  HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  DeleteFileW(path);
  return 0;
}

}  // namespace

int ExcIsAbsolutePath(const WCHAR* path) {
  if (!path || !path[0]) return 0;
  if (path[0] == u'\\' && path[1] == u'\\') return 1;
  return path[1] == u':' && path[2] == u'\\' ? 1 : 0;
}

int ApiCheckFileType(DrvContext*, int32_t kind, const char* path) {
  WCHAR wide[kPathUnits];
  if (!widePath(path, wide) || !ExcIsAbsolutePath(wide)) return 0;
  if (kind == 2) {
    HANDLE file = INVALID_HANDLE_VALUE;
    const int ok = ResCheckBitmapFile(wide, &file);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return ok ? 1 : 0;
  }
  if (kind == 3) return SfileExists(wide) && extensionIsRpo(wide) ? 1 : 0;
  return 0;
}

int ApiProbeWritablePath(const char* path, char* out) {
  WCHAR wide[kPathUnits];
  if (!widePath(path, wide)) return 0;
  bool usable = GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES;
  if (!usable) {
    const DWORD error = createAndRemove(wide);
    usable = error == 0 || error == ERROR_FILE_EXISTS;
    if (!usable && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
      // One missing folder level: made, tried and removed again; a folder
      // that was there, or that another process made meanwhile, stays.
      WCHAR folder[kPathUnits];
      std::memcpy(folder, wide, sizeof folder);
      WCHAR* slash = nullptr;
      for (WCHAR* p = folder; *p; ++p)
        if (*p == u'\\') slash = p;
      if (slash && slash != folder) {
        *slash = 0;
        if (CreateDirectoryW(folder, nullptr)) {
          const DWORD again = createAndRemove(wide);
          usable = again == 0 || again == ERROR_FILE_EXISTS;
          RemoveDirectoryW(folder);
        }
      }
    }
  }
  if (!usable) return 0;
  if (out) {
    WCHAR full[kPathUnits] = {};
    const DWORD n = GetFullPathNameW(wide, kPathUnits, full, nullptr);
    if (n == 0 || n >= kPathUnits) return 0;
    char ansi[kPathUnits] = {};
    const int bytes = WideCharToMultiByte(CP_ACP, 0, full, -1, ansi, kPathUnits, nullptr, nullptr);
    if (bytes <= 0 || ansi[bytes - 1] != 0) return 0;
    std::memcpy(out, ansi, static_cast<size_t>(bytes));
  }
  return 1;
}

int ApiTextHasChar(const char* text, char ch) {
  if (!text) return 0;
  for (const char* p = text; *p; ++p) {
    if (IsDBCSLeadByte(static_cast<unsigned char>(*p))) {
      // A lead byte before the terminator ends the text: its trail is gone.
      if (!p[1]) return 0;
      ++p;
      continue;
    }
    if (*p == ch) return 1;
  }
  return 0;
}
