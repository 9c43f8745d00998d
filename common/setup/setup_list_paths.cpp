// List entries of the per-printer ini files, checked before they are
// followed.
#include "setup/setup_list_paths.h"

#include "setup/setup_internal.h"
#include "storage/profile.h"

namespace setup_detail {

int IsSafeListPath(const WCHAR* path) {
  if (!path) return 0;
  const size_t len = static_cast<size_t>(lstrlenW(path));
  // The shortest path accepted is a one-letter name in a drive's root, such as "C:\a"; the upper
  // bound leaves room for the terminator in a kPathUnits buffer.
  if (len < 4 || len >= kPathUnits) return 0;
  const WCHAR d = path[0];
  if (!((d >= u'A' && d <= u'Z') || (d >= u'a' && d <= u'z')) || path[1] != u':' || path[2] != u'\\') return 0;
  // The scan starts behind the drive's colon, so a further colon is refused. Two dots in a row are
  // refused even inside a name, as in "a..b".
  for (size_t i = 2; i < len; ++i) {
    if (path[i] == u':' || path[i] == u'/') return 0;
    if (path[i] == u'.' && i + 1 < len && path[i + 1] == u'.') return 0;
  }
  return path[len - 1] != u'\\' ? 1 : 0;
}

int ReadCount(const WCHAR* section, const WCHAR* key, int max, const WCHAR* file) {
  WCHAR text[16];
  ProfGetString(section, key, u"", text, 16, file);
  long value = 0;
  for (size_t i = 0; text[i]; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return 0;
    value = value * 10 + (text[i] - u'0');
    // Stopping here keeps the value within max before the next multiplication, and leaves later
    // characters unchecked: with max 50, "512x" gives 50, not 0.
    if (value > max) return max;
  }
  return static_cast<int>(value);
}

bool PathInFolder(WCHAR* out, size_t units, const WCHAR* folder, const WCHAR* path, const WCHAR* ext) {
  const size_t len = static_cast<size_t>(lstrlenW(path));
  size_t name = len;
  while (name > 0 && path[name - 1] != u'\\') --name;
  if (name == len) return false;
  WCHAR file[kPathUnits];
  size_t n = 0;
  for (size_t i = name; i < len && n + 1 < kPathUnits; ++i) file[n++] = path[i];
  file[n] = 0;
  if (ext) {
    // The dot itself stays, so `ext` comes without one: "list.dat" with "ini" has dot 5 and
    // becomes "list.ini".
    size_t dot = n;
    while (dot > 0 && file[dot - 1] != u'.') --dot;
    if (dot == 0) return false;
    size_t e = 0;
    for (; ext[e] && dot + e + 1 < kPathUnits; ++e) file[dot + e] = ext[e];
    file[dot + e] = 0;
  }
  return JoinPath(out, units, folder, file);
}

bool IsInFolder(const WCHAR* path, const WCHAR* folder) {
  WCHAR own[kPathUnits];
  if (!FolderOf(path, own, kPathUnits)) return false;
  WCHAR want[kPathUnits];
  size_t n = static_cast<size_t>(lstrlenW(folder));
  if (n == 0 || n >= kPathUnits) return false;
  for (size_t i = 0; i <= n; ++i) want[i] = folder[i];
  // FolderOf leaves no trailing backslash, so one is dropped here too: "C:\" becomes "C:", which
  // matches the folder of "C:\a". The comparison covers the whole folder, so a file in a subfolder
  // does not count.
  if (want[n - 1] == u'\\') want[n - 1] = 0;
  return SameText(own, want);
}

}  // namespace setup_detail
