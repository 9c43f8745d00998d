// Application paths of the status items: the record field read within
// itself, and the shape and kind of what the path names.
#include "api/status_paths.h"

#include <cstring>

namespace {

constexpr size_t kMaxSegmentUnits = 255;

bool isSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }
bool isAsciiLetter(WCHAR c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
WCHAR upper(WCHAR c) { return c >= u'a' && c <= u'z' ? WCHAR(c - u'a' + u'A') : c; }

bool forbiddenCharacter(WCHAR c) {
  return c < 0x20 || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|';
}

bool sameUpper(const WCHAR* s, size_t n, const char* name) {
  for (size_t i = 0; i < n; ++i)
    if (!name[i] || upper(s[i]) != WCHAR(name[i])) return false;
  return name[n] == 0;
}

// A segment naming a device whatever folder it is in: the part before its
// first dot, blanks at its end dropped (Windows drops them too).
bool reservedDeviceName(const WCHAR* s, size_t n) {
  size_t base = 0;
  while (base < n && s[base] != u'.') ++base;
  while (base > 0 && s[base - 1] == u' ') --base;
  if (sameUpper(s, base, "CON") || sameUpper(s, base, "PRN") || sameUpper(s, base, "AUX") ||
      sameUpper(s, base, "NUL"))
    return true;
  if (base == 4 && (sameUpper(s, 3, "COM") || sameUpper(s, 3, "LPT"))) return s[3] >= u'1' && s[3] <= u'9';
  return false;
}

// Checks the segments of path[from..]; `named` counts the segments that
// must be real names (the server and share of a UNC path).
bool segmentsPass(const WCHAR* path, size_t from, int named) {
  size_t at = from;
  for (;;) {
    size_t end = at;
    while (path[end] && !isSeparator(path[end])) ++end;
    const size_t n = end - at;
    if (n > kMaxSegmentUnits) return false;
    if (named > 0) {
      const bool dots = (n == 1 && path[at] == u'.') || (n == 2 && path[at] == u'.' && path[at + 1] == u'.');
      if (n == 0 || dots) return false;
      --named;
    }
    if (n && reservedDeviceName(path + at, n)) return false;
    if (!path[end]) return named == 0;
    at = end + 1;
  }
}

}  // namespace

int ApiReadPathField(const void* field, size_t fieldBytes, WCHAR* wide) {
  if (!wide) return 0;
  wide[0] = 0;
  if (!field || !fieldBytes) return 0;
  const char* text = static_cast<const char*>(field);
  if (!std::memchr(text, 0, fieldBytes)) return 0;
  const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, wide, kApiPathUnits);
  if (n <= 0 || wide[n - 1] != 0) {
    wide[0] = 0;
    return 0;
  }
  return 1;
}

int ApiCheckApplicationPath(const WCHAR* path) {
  if (!path) return 0;
  size_t length = 0;
  while (length < size_t(kApiPathUnits) && path[length]) ++length;
  if (length == 0 || length >= size_t(kApiPathUnits)) return 0;

  size_t rest = 0;
  int named = 0;
  if (path[0] == u'\\' && path[1] == u'\\') {
    rest = 2;
    named = 2;
  } else if (isAsciiLetter(path[0]) && path[1] == u':' && path[2] == u'\\') {
    rest = 3;
  } else {
    return 0;
  }
  for (size_t i = rest; i < length; ++i)
    if (forbiddenCharacter(path[i])) return 0;
  if (!segmentsPass(path, rest, named)) return 0;

  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  // Only a file opens for reading: the platform refuses a FIFO, a socket or
  // a device at once, without waiting on it.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}
