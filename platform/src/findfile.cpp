// FindFirstFileW / FindNextFileW / FindClose with Windows wildcard rules.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "fileapi_internal.h"
#include "fileattrs.h"
#include "handles.h"
#include "pathmap.h"
#include "sysio.h"
#include "zplat/winbase.h"

using namespace zplat;
using namespace zplat::files;

namespace {

bool isSep(char16_t c) { return c == u'\\' || c == u'/'; }

// '*' any run; '?' one character, or none at a '.' or the end of the name
// (the DOS reading of '?').
bool glob(std::u16string_view p, std::u16string_view n) {
  const size_t P = p.size(), N = n.size();
  // ok[j]: p[i..] matches n[j..], filled from the end of the pattern.
  std::vector<char> ok(N + 1, 0), next(N + 1, 0);
  next[N] = 1;  // empty pattern matches the empty rest only
  for (size_t i = P; i-- > 0;) {
    char16_t c = p[i];
    for (size_t j = N + 1; j-- > 0;) {
      bool m;
      if (c == u'*') {
        m = next[j] || (j < N && ok[j + 1]);
      } else if (c == u'?') {
        m = (j < N && n[j] != u'.' && next[j + 1]) || ((j == N || n[j] == u'.') && next[j]);
      } else {
        m = j < N && fs::foldCase(c) == fs::foldCase(n[j]) && next[j + 1];
      }
      ok[j] = m;
    }
    std::swap(ok, next);
  }
  return next[0] != 0;
}

size_t dots(std::u16string_view s) { return static_cast<size_t>(std::count(s.begin(), s.end(), u'.')); }

bool wildMatch(std::u16string_view pat, std::u16string_view name) {
  if (pat == u"*" || pat == u"*.*") return true;
  // "x.*" also matches "x" (an empty extension).
  if (pat.size() >= 2 && pat.substr(pat.size() - 2) == u".*" && glob(pat.substr(0, pat.size() - 2), name) &&
      dots(name) <= dots(pat.substr(0, pat.size() - 2)))
    return true;
  // A trailing '.' asks for names without an extension ("*." -> "README").
  if (!pat.empty() && pat.back() == u'.' && pat.find_first_not_of(u'.') != std::u16string_view::npos) {
    size_t k = pat.find_last_not_of(u'.');
    std::u16string_view core = pat.substr(0, k + 1);
    return glob(core, name) && dots(name) <= dots(core);
  }
  return glob(pat, name);
}

class FindObject : public handles::Object {
 public:
  bool closeable(DWORD* err) const override {
    if (byFindClose) return true;
    *err = ERROR_INVALID_HANDLE;
    return false;
  }
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
  std::atomic<bool> byFindClose{false};
};

// A symbolic link is listed with FILE_ATTRIBUTE_REPARSE_POINT (and
// FILE_ATTRIBUTE_DIRECTORY when it points at a folder), as Windows lists
// one, so that a tree walk can leave it alone; a link whose target is
// missing is listed too.
bool fillEntry(const std::string& host, const std::u16string& name, WIN32_FIND_DATAW& d) {
  struct stat st;
  if (zplat::sys::lstat(host.c_str(), &st) != 0) return false;
  const bool link = S_ISLNK(st.st_mode);
  if (name.size() >= MAX_PATH) return false;
  std::memset(&d, 0, sizeof d);
  WIN32_FILE_ATTRIBUTE_DATA info;
  struct stat target;
  if (!link) {
    fillInfo(host, st, attrs::stored(host, st), info);
  } else if (zplat::sys::stat(host.c_str(), &target) == 0) {
    fillInfo(host, target, 0, info);
    info.dwFileAttributes = (S_ISDIR(target.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0) | FILE_ATTRIBUTE_REPARSE_POINT;
  } else {
    std::memset(&info, 0, sizeof info);
    info.dwFileAttributes = FILE_ATTRIBUTE_REPARSE_POINT;
  }
  d.dwFileAttributes = info.dwFileAttributes;
  d.ftCreationTime = info.ftCreationTime;
  d.ftLastAccessTime = info.ftLastAccessTime;
  d.ftLastWriteTime = info.ftLastWriteTime;
  d.nFileSizeHigh = info.nFileSizeHigh;
  d.nFileSizeLow = info.nFileSizeLow;
  std::copy(name.begin(), name.end(), d.cFileName);
  return true;
}

HANDLE failH(DWORD err) {
  SetLastError(err);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
  if (!lpFileName || !lpFindFileData) return failH(ERROR_INVALID_PARAMETER);
  std::u16string_view in(lpFileName);
  if (in.empty()) return failH(ERROR_PATH_NOT_FOUND);
  if (isSep(in.back())) return failH(ERROR_FILE_NOT_FOUND);  // doc: must not end in '\'

  // Split off the last name before any folding: trailing dots matter there.
  size_t k = in.find_last_of(u"\\/");
  std::u16string folder, pattern;
  if (k != std::u16string_view::npos) {
    folder.assign(in.substr(0, k + 1));
    pattern.assign(in.substr(k + 1));
  } else if (in.size() >= 2 && in[1] == u':') {
    folder.assign(in.substr(0, 2));
    pattern.assign(in.substr(2));
  } else {
    folder = u"C:\\";
    pattern.assign(in);
  }
  if (pattern.empty()) return failH(ERROR_FILE_NOT_FOUND);
  for (char16_t c : pattern)
    if (c < 32 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|') return failH(ERROR_INVALID_NAME);

  auto obj = std::make_shared<FindObject>();
  const bool wild = pattern.find_first_of(u"*?") != std::u16string::npos;
  if (!wild) {
    // One entry: the named file or folder (an existence test).
    fs::Resolved r;
    if (DWORD e = fs::resolve(in.data(), r); e != ERROR_SUCCESS) return failH(e);
    if (!r.exists || r.isRoot) return failH(r.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    std::u16string name;
    if (!fs::toUtf16(r.name, name)) return failH(ERROR_FILE_NOT_FOUND);
    WIN32_FIND_DATAW d;
    if (!fillEntry(r.host, name, d)) return failH(ERROR_FILE_NOT_FOUND);
    obj->entries.push_back(d);
  } else {
    fs::WinPath fp;
    if (DWORD e = fs::parse(folder, fp); e != ERROR_SUCCESS) return failH(e);
    fs::Resolved r;
    if (DWORD e = fs::resolve(fp, r); e != ERROR_SUCCESS) return failH(e);
    if (!r.exists || !S_ISDIR(r.st.st_mode)) return failH(ERROR_PATH_NOT_FOUND);
    std::vector<std::pair<std::u16string, std::string>> names;  // (name, host name)
    DIR* dir = zplat::sys::opendir(r.host.c_str());
    if (!dir) return failH(ERROR_PATH_NOT_FOUND);
    std::u16string wide;
    while (struct dirent* e = zplat::sys::readdir(dir)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      if (std::strncmp(e->d_name, kTempPrefix, std::strlen(kTempPrefix)) == 0) continue;
      if (!fs::toUtf16(e->d_name, wide) || wide.size() >= MAX_PATH) continue;  // not a Windows name
      if (wildMatch(pattern, wide)) names.emplace_back(wide, e->d_name);
    }
    ::closedir(dir);
    // NTFS lists in upper-cased name order (observed); so does this layer.
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
      size_t n = std::min(a.first.size(), b.first.size());
      for (size_t i = 0; i < n; ++i) {
        char16_t x = fs::foldCase(a.first[i]), y = fs::foldCase(b.first[i]);
        if (x != y) return x < y;
      }
      return a.first.size() < b.first.size();
    });
    WIN32_FIND_DATAW d;
    if (!r.isRoot) {
      if (wildMatch(pattern, u".") && fillEntry(r.host, u".", d)) obj->entries.push_back(d);
      if (wildMatch(pattern, u"..") && fillEntry(r.host + "/..", u"..", d)) obj->entries.push_back(d);
    }
    for (auto& [name, hostName] : names)
      if (fillEntry(r.host + "/" + hostName, name, d)) obj->entries.push_back(d);
    if (obj->entries.empty()) return failH(ERROR_FILE_NOT_FOUND);
  }
  *lpFindFileData = obj->entries[0];
  obj->next = 1;
  HANDLE h = handles::add(obj);
  if (!h) return failH(ERROR_TOO_MANY_OPEN_FILES);
  return h;
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  auto f = handles::getAs<FindObject>(hFindFile);
  if (!f) return fail(ERROR_INVALID_HANDLE);
  if (!lpFindFileData) return fail(ERROR_INVALID_PARAMETER);
  if (f->next >= f->entries.size()) return fail(ERROR_NO_MORE_FILES);
  *lpFindFileData = f->entries[f->next++];
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
  auto f = handles::getAs<FindObject>(hFindFile);
  if (!f) return fail(ERROR_INVALID_HANDLE);
  f->byFindClose = true;
  if (DWORD e = handles::remove(hFindFile); e != ERROR_SUCCESS) return fail(e);
  return TRUE;
}
