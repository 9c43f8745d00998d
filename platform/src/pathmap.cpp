#include "pathmap.h"

#include <map>
#include <mutex>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "change_queue.h"
#include "hostfs.h"
#include "pass_map.h"
#include "pathmemo.h"
#include "root.h"
#include "sysio.h"
#include "zplat/host.h"
#include "zplat/wincodes.h"

namespace zplat::fs {
namespace {

constexpr size_t kMaxComponent = 255;
constexpr size_t kMaxLongPath = 32767;

bool isSep(char16_t c) { return c == u'\\' || c == u'/'; }

bool isAsciiAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Characters Win32 refuses inside a name. '?' and '*' are wildcards, wanted
// only where a search pattern is expected.
bool badChar(char16_t c, bool allowWild) {
  if (c < 32) return true;
  switch (c) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'|':
      return true;
    case u'?':
    case u'*':
      return !allowWild;
    default:
      return false;
  }
}

// The real path of the root, computed per call: tests switch roots.
// Resolving a folder's real path walks every component of it; the root and
// the drive folders are asked for on every call, so their answers are kept,
// each checked by one stat before use (a folder removed since is made and
// resolved again).
std::mutex g_realMu;
std::map<std::string, std::string>& realCache() {
  static auto* m = new std::map<std::string, std::string>;
  return *m;
}

bool realFolderNow(const std::string& dir, std::string& real);

// The folders this thread's read pass found, by `dir`.
thread_local detail::PassMap<std::string, std::string, 256> t_passFolders;

// The real path of folder `dir`, made when missing; false on failure.
bool realFolder(const std::string& dir, std::string& real) {
  const uint64_t pass = detail::readPassStamp();
  if (pass != 0)
    if (const std::string* kept = t_passFolders.find(pass, dir)) {
      real = *kept;
      return true;
    }
  if (!realFolderNow(dir, real)) return false;
  t_passFolders.keep(pass, dir, real);
  return true;
}

bool realFolderNow(const std::string& dir, std::string& real) {
  {
    std::lock_guard<std::mutex> lk(g_realMu);
    auto it = realCache().find(dir);
    if (it != realCache().end()) real = it->second;
  }
  struct stat st;
  if (!real.empty() && zplat::sys::stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  if (hostfs::makeDirs(dir) != 0) return false;
  char buf[PATH_MAX];
  if (!zplat::sys::realpath(dir.c_str(), buf)) return false;
  real = buf;
  std::lock_guard<std::mutex> lk(g_realMu);
  realCache()[dir] = real;
  return true;
}

std::string realRoot() {
  const std::string& r = rootDir();
  std::string real;
  return realFolder(r, real) ? real : r;
}

bool inside(const std::string& path, const std::string& top) {
  return path == top || (path.size() > top.size() && path.compare(0, top.size(), top) == 0 && path[top.size()] == '/');
}

}  // namespace

char16_t foldCase(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  // Latin Extended-A: pairs upper/lower, with the odd run 0x139-0x148 and
  // 0x179-0x17E where the lower case is the even member.
  if (c >= 0x100 && c <= 0x137) return static_cast<char16_t>(c & ~1u);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1u) ? c : static_cast<char16_t>(c - 1);
  if (c >= 0x14A && c <= 0x177) return static_cast<char16_t>(c & ~1u);
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);
  return c;
}

bool equalNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  return true;
}

bool toUtf8(std::u16string_view in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return true;
}

bool toUtf16(std::string_view in, std::u16string& out) {
  out.clear();
  size_t i = 0;
  while (i < in.size()) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    uint32_t c;
    size_t n;
    if (b < 0x80) {
      c = b;
      n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      n = 4;
    } else {
      return false;
    }
    if (i + n > in.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      unsigned char t = static_cast<unsigned char>(in[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += n;
  }
  return true;
}

std::u16string WinPath::full() const {
  std::u16string s;
  if (unc) {
    s = u"\\\\" + server + u"\\" + share;
  } else {
    s.push_back(drive);
    s += u":";
  }
  if (parts.empty()) {
    if (!unc || trailingSep) s += u"\\";
    return s;
  }
  for (auto& p : parts) s += u"\\" + p;
  if (trailingSep) s += u"\\";
  return s;
}

DWORD parse(std::u16string_view in, WinPath& out, bool allowWild, bool noLimit) {
  out = WinPath{};
  if (in.empty()) return ERROR_PATH_NOT_FOUND;
  size_t limit = noLimit ? kMaxLongPath : MAX_PATH;
  // "\\?\C:\..." lifts the length limit; other "\\?\" and "\\.\" device
  // forms have nothing behind them here.
  if (in.size() >= 4 && isSep(in[0]) && isSep(in[1]) && (in[2] == u'?' || in[2] == u'.') && isSep(in[3])) {
    std::u16string_view rest = in.substr(4);
    if (in[2] == u'?' && rest.size() >= 3 && isAsciiAlpha(rest[0]) && rest[1] == u':' && isSep(rest[2])) {
      in = rest;
      limit = kMaxLongPath;
    } else {
      return ERROR_FILE_NOT_FOUND;
    }
  }
  size_t i = 0;
  if (in.size() >= 2 && in[1] == u':' && isAsciiAlpha(in[0])) {
    out.drive = in[0];  // as typed: GetFullPathNameW keeps it
    i = 2;  // "D:x" is relative to the drive's current folder, its root here
  } else if (in.size() >= 2 && isSep(in[0]) && isSep(in[1])) {
    out.unc = true;
    i = 2;
    size_t s = i;
    while (i < in.size() && !isSep(in[i])) ++i;
    out.server.assign(in.substr(s, i - s));
    while (i < in.size() && isSep(in[i])) ++i;
    s = i;
    while (i < in.size() && !isSep(in[i])) ++i;
    out.share.assign(in.substr(s, i - s));
    if (out.server.empty() || out.share.empty()) return ERROR_BAD_PATHNAME;
    for (std::u16string* n : {&out.server, &out.share}) {
      for (char16_t c : *n)
        if (badChar(c, false)) return ERROR_INVALID_NAME;
      if (*n == u"." || *n == u"..") return ERROR_BAD_PATHNAME;
    }
  }
  // Otherwise rooted ("\x") or relative ("x"): both against "C:\".
  std::vector<std::u16string_view> raw;
  size_t s = i;
  for (; i <= in.size(); ++i) {
    if (i == in.size() || isSep(in[i])) {
      if (i > s) raw.push_back(in.substr(s, i - s));
      s = i + 1;
    }
  }
  out.trailingSep = !in.empty() && isSep(in.back()) && !raw.empty();
  for (size_t k = 0; k < raw.size(); ++k) {
    std::u16string_view c = raw[k];
    bool last = k + 1 == raw.size() && !out.trailingSep;
    if (c == u".") continue;
    if (c == u"..") {
      if (!out.parts.empty()) out.parts.pop_back();
      continue;
    }
    for (char16_t ch : c)
      if (badChar(ch, allowWild && last)) return ERROR_INVALID_NAME;
    // Win32 drops trailing dots and blanks of a name ("a. " is "a").
    size_t n = c.size();
    while (n > 0 && (c[n - 1] == u'.' || c[n - 1] == u' ')) --n;
    if (n == 0) continue;
    if (n > kMaxComponent) return ERROR_FILENAME_EXCED_RANGE;
    out.parts.emplace_back(c.substr(0, n));
  }
  if (out.full().size() >= limit) return ERROR_FILENAME_EXCED_RANGE;
  return ERROR_SUCCESS;
}

// Finds `name` in `dir` without regard to case; `st` (when given) gets the
// entry's lstat on an exact match and is left untouched (st_mode 0) otherwise.
namespace {
// The entries this thread's read pass looked up, by folder and name as
// asked: the files of one folder share the lookups of its parents, and a
// missing name costs a scan of the folder.
struct FoundEntry {
  bool found;
  std::string hostName;
  struct stat st;
};
thread_local detail::PassMap<std::string, FoundEntry, 1024> t_passEntries;

bool findEntryStatNow(const std::string& dir, std::u16string_view name, std::string& hostName, struct stat* entry);
}  // namespace

bool findEntryStat(const std::string& dir, std::u16string_view name, std::string& hostName, struct stat* entry) {
  const uint64_t pass = detail::readPassStamp();
  if (pass == 0) return findEntryStatNow(dir, name, hostName, entry);
  std::string key = dir;
  key.push_back('\0');
  key.append(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(char16_t));
  if (const FoundEntry* kept = t_passEntries.find(pass, key)) {
    if (kept->found) {
      hostName = kept->hostName;
      if (entry) *entry = kept->st;
    }
    return kept->found;
  }
  FoundEntry e{false, std::string(), {}};
  e.found = findEntryStatNow(dir, name, e.hostName, &e.st);
  if (e.found) {
    hostName = e.hostName;
    if (entry) *entry = e.st;
  }
  const bool found = e.found;
  t_passEntries.keep(pass, std::move(key), std::move(e));
  return found;
}

namespace {
// Names a scan of a folder found in no spelling, with the folder's identity
// and stamps at the scan: while they stay the same no entry of the folder
// was made, removed or renamed, so one stat of the folder answers the scan.
// A folder changed too close to the scan could change again within one
// tick of the file-system clock unseen: its answer is not kept.
struct AbsentName {
  dev_t dev;
  ino_t ino;
  int64_t mtime;
  int64_t ctime;
};
constexpr size_t kAbsentMax = 4096;
constexpr int64_t kRacyNs = 100'000'000;  // well above any coarse file-system clock tick
std::mutex g_absentMu;
std::unordered_map<std::string, AbsentName>& absentNames() {
  static auto* m = [] {
    auto* made = new std::unordered_map<std::string, AbsentName>;
    detail::onRootChange([] {
      std::lock_guard<std::mutex> lk(g_absentMu);
      absentNames().clear();
    });
    return made;
  }();
  return *m;
}
int64_t nsOf(const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

bool findEntryStatNow(const std::string& dir, std::u16string_view name, std::string& hostName, struct stat* entry) {
  std::string exact;
  if (!toUtf8(name, exact)) return false;
  struct stat st;
  if (zplat::sys::lstat((dir + "/" + exact).c_str(), &st) == 0) {
    hostName = exact;
    if (entry) *entry = st;
    return true;
  }
  struct stat folder;
  const bool stamped = zplat::sys::stat(dir.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
  std::string key;
  if (stamped) {
    key = dir;
    key.push_back('\0');
    key += exact;
    std::lock_guard<std::mutex> lk(g_absentMu);
    auto it = absentNames().find(key);
    if (it != absentNames().end() && it->second.dev == folder.st_dev && it->second.ino == folder.st_ino &&
        it->second.mtime == nsOf(folder.st_mtim) && it->second.ctime == nsOf(folder.st_ctim))
      return false;
  }
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  DIR* d = zplat::sys::opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  std::u16string wide;
  while (struct dirent* e = zplat::sys::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (!toUtf16(e->d_name, wide) || !equalNoCase(wide, name)) continue;
    // Several spellings can exist when something outside the layer made
    // them; take the smallest so that every process picks the same one.
    if (!found || hostName > e->d_name) hostName = e->d_name;
    found = true;
  }
  ::closedir(d);
  if (!found && stamped && nsOf(folder.st_mtim) + kRacyNs < nsOf(now) && nsOf(folder.st_ctim) + kRacyNs < nsOf(now)) {
    std::lock_guard<std::mutex> lk(g_absentMu);
    if (absentNames().size() >= kAbsentMax) absentNames().clear();
    absentNames()[key] = AbsentName{folder.st_dev, folder.st_ino, nsOf(folder.st_mtim), nsOf(folder.st_ctim)};
  }
  return found;
}
}  // namespace

bool findEntry(const std::string& dir, std::u16string_view name, std::string& hostName) {
  return findEntryStat(dir, name, hostName, nullptr);
}

namespace {
// The paths this thread's read pass resolved, by their full Windows spelling.
thread_local detail::PassMap<std::u16string, Resolved, 512> t_passPaths;

DWORD resolveNow(const WinPath& p, Resolved& out);
}  // namespace

DWORD resolve(const WinPath& p, Resolved& out) {
  const uint64_t pass = detail::readPassStamp();
  if (pass == 0) return resolveNow(p, out);
  std::u16string key = p.full();
  if (const Resolved* kept = t_passPaths.find(pass, key)) {
    out = *kept;
    return ERROR_SUCCESS;
  }
  DWORD err = resolveNow(p, out);
  // A resolve that made a folder on the way has written: keep() leaves it out.
  if (err == ERROR_SUCCESS) t_passPaths.keep(pass, std::move(key), out);
  return err;
}

namespace {
// Component `name` of a path, found on disk in no spelling (or below a file
// used as a folder), as both walks take it: the whole path when it is the
// last one, else one more folder to come. True when the walk ends there,
// with `err`; a name too long for a component ends it with an error.
bool missingPart(const std::string& name, bool last, bool& missing, std::string& cur, Resolved& out, DWORD& err) {
  err = ERROR_SUCCESS;
  if (name.size() > kMaxComponent) {
    err = ERROR_FILENAME_EXCED_RANGE;
    return true;
  }
  if (last) {
    out.parentExists = !missing;
    out.name = name;
    out.host = cur + "/" + name;
    return true;
  }
  missing = true;
  cur += "/" + name;
  out.parent = cur;
  return false;
}

// lstat of `r.host` into `r.st`, with the creation time in the same call
// (a caller asking for the file's times needs no second look).
bool statWithBirth(Resolved& r) {
  struct statx sx;
  if (zplat::sys::statx(AT_FDCWD, r.host.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  if ((sx.stx_mask & STATX_BASIC_STATS) != STATX_BASIC_STATS) return zplat::sys::lstat(r.host.c_str(), &r.st) == 0;
  struct stat& st = r.st;
  st = {};
  st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  st.st_ino = sx.stx_ino;
  st.st_mode = sx.stx_mode;
  st.st_nlink = sx.stx_nlink;
  st.st_uid = sx.stx_uid;
  st.st_gid = sx.stx_gid;
  st.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
  st.st_size = static_cast<off_t>(sx.stx_size);
  st.st_blksize = static_cast<blksize_t>(sx.stx_blksize);
  st.st_blocks = static_cast<blkcnt_t>(sx.stx_blocks);
  st.st_atim = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
  st.st_mtim = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
  st.st_ctim = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
  r.hasBirthTime = true;
  r.birthTime = (sx.stx_mask & STATX_BTIME) ? timespec{sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec} : st.st_mtim;
  return true;
}

// Resolves `p` through the kept folders (pathmemo.h): no disk access but the
// status of the last part when it exists. False when the memo cannot answer
// (no watch, a link or an entry of unknown kind on the way, a UNC path); then
// `out` is left to the walk that asks the disk, which answers the same.
bool resolveKept(const WinPath& p, Resolved& out, DWORD& err) {
  if (p.unc) return false;
  out = Resolved{};
  err = ERROR_SUCCESS;
  bool statLast = false;
  {
    const uint64_t reads = detail::changes::readsHere();
    memo::Walk walk;
    if (!walk.usable()) return false;
    out.heard = detail::changes::readsHere() != reads;
    const std::string key = rootDir() + "/fs/" + static_cast<char>(foldCase(p.drive));
    memo::Folder* f = walk.base(key);
    if (!f) {
      const std::string root = realRoot();
      std::string real;
      if (!realFolder(key, real) || !inside(real, root + "/fs")) return false;
      f = walk.addBase(key, real);
      if (!f) return false;
    }
    std::string cur = memo::Walk::path(f);
    out.isRoot = p.parts.empty();
    out.parent = cur;
    out.existing = cur;
    bool missing = false;
    std::string exact, name;
    for (size_t k = 0; k < p.parts.size(); ++k) {
      const bool last = k + 1 == p.parts.size();
      if (!toUtf8(p.parts[k], exact)) {
        err = ERROR_INVALID_NAME;
        return true;
      }
      unsigned char type = DT_UNKNOWN;
      if (!missing && walk.find(f, p.parts[k], exact, name, type)) {
        if (type == DT_LNK || (type == DT_UNKNOWN && !last)) return false;  // links are followed on disk
        std::string next = cur + "/" + name;
        if (last) {
          out.parent = std::move(cur);
          out.name = std::move(name);
          out.host = std::move(next);
          statLast = true;
          break;
        }
        cur = std::move(next);
        out.parent = cur;
        if (type == DT_DIR) {
          f = walk.child(f, name);
          if (!f) return false;
          out.existing = cur;
        } else {
          missing = true;  // a file used as a folder
        }
        continue;
      }
      if (missingPart(exact, last, missing, cur, out, err)) return true;
    }
    if (out.isRoot) out.host = cur;
  }
  // The status of what the path names, asked after the walk lets go of the
  // memo; a link, or an entry gone since, is left to the disk walk.
  if (out.isRoot) {
    out.exists = out.parentExists = true;
    zplat::sys::lstat(out.host.c_str(), &out.st);
    return true;
  }
  if (!statLast || !statWithBirth(out) || S_ISLNK(out.st.st_mode)) return false;
  out.exists = out.parentExists = true;
  return true;
}

DWORD resolveNow(const WinPath& p, Resolved& out) {
  if (DWORD err; resolveKept(p, out, err)) return err;
  out = Resolved{};
  const std::string root = realRoot();
  const std::string fsTop = root + "/fs";
  const std::string uncTop = root + "/unc";
  std::string base;
  if (p.unc) {
    hostfs::makeDirs(uncTop);
    std::string srv, shr;
    if (!findEntry(uncTop, p.server, srv) && !toUtf8(p.server, srv)) return ERROR_INVALID_NAME;
    if (!findEntry(uncTop + "/" + srv, p.share, shr) && !toUtf8(p.share, shr)) return ERROR_INVALID_NAME;
    base = uncTop + "/" + srv + "/" + shr;
  } else {
    base = fsTop + "/" + static_cast<char>(foldCase(p.drive));
  }
  std::string cur;
  if (!realFolder(base, cur)) return hostfs::errnoToWin32(errno);
  char buf[PATH_MAX];
  if (!inside(cur, fsTop) && !inside(cur, uncTop)) return ERROR_ACCESS_DENIED;

  out.isRoot = p.parts.empty();
  out.parent = cur;
  out.existing = cur;
  bool missing = false;
  for (size_t k = 0; k < p.parts.size(); ++k) {
    bool last = k + 1 == p.parts.size();
    std::string name;
    struct stat st {};
    if (!missing && findEntryStat(cur, p.parts[k], name, &st)) {
      std::string next = cur + "/" + name;
      if (st.st_mode == 0 && zplat::sys::lstat(next.c_str(), &st) != 0) return hostfs::errnoToWin32(errno);
      if (S_ISLNK(st.st_mode)) {
        // Follow the link ourselves: a target outside the mapped tree, or
        // none at all, is refused.
        if (!zplat::sys::realpath(next.c_str(), buf)) return ERROR_ACCESS_DENIED;
        next = buf;
        if (!inside(next, fsTop) && !inside(next, uncTop)) return ERROR_ACCESS_DENIED;
        if (zplat::sys::stat(next.c_str(), &st) != 0) return ERROR_ACCESS_DENIED;
        if (last) {
          size_t slash = next.find_last_of('/');
          out.parent = next.substr(0, slash);
          name = next.substr(slash + 1);
        }
      }
      if (last) {
        out.exists = true;
        out.st = st;
        out.parentExists = true;
        out.name = name;
        out.host = next;
        return ERROR_SUCCESS;
      }
      if (!S_ISDIR(st.st_mode)) missing = true;  // a file used as a folder
      cur = next;
      out.parent = cur;
      if (!missing) out.existing = cur;
    } else {
      if (!toUtf8(p.parts[k], name)) return ERROR_INVALID_NAME;
      if (DWORD err; missingPart(name, last, missing, cur, out, err)) return err;
    }
  }
  // The drive or share root.
  out.host = cur;
  out.exists = true;
  out.parentExists = true;
  zplat::sys::lstat(cur.c_str(), &out.st);
  return ERROR_SUCCESS;
}
}  // namespace

DWORD resolve(const WCHAR* winPath, Resolved& out) {
  if (!winPath) return ERROR_INVALID_PARAMETER;
  WinPath p;
  if (DWORD e = parse(winPath, p); e != ERROR_SUCCESS) return e;
  return resolve(p, out);
}

DWORD resolveLink(const WCHAR* winPath, bool& isLink, std::string& linkHost, bool& targetIsDir) {
  isLink = false;
  targetIsDir = false;
  if (!winPath) return ERROR_INVALID_PARAMETER;
  WinPath p;
  if (DWORD e = parse(winPath, p); e != ERROR_SUCCESS) return e;
  if (p.parts.empty()) return ERROR_SUCCESS;
  const std::u16string last = p.parts.back();
  p.parts.pop_back();
  Resolved folder;
  if (DWORD e = resolve(p, folder); e != ERROR_SUCCESS) return e;
  if (!folder.exists || !S_ISDIR(folder.st.st_mode)) return ERROR_SUCCESS;
  std::string name;
  struct stat st {};
  if (!findEntryStat(folder.host, last, name, &st)) return ERROR_SUCCESS;
  const std::string host = folder.host + "/" + name;
  if (st.st_mode == 0 && zplat::sys::lstat(host.c_str(), &st) != 0) return ERROR_SUCCESS;
  if (!S_ISLNK(st.st_mode)) return ERROR_SUCCESS;
  isLink = true;
  linkHost = host;
  struct stat target {};
  targetIsDir = zplat::sys::stat(host.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
  return ERROR_SUCCESS;
}

DWORD mapPath(std::u16string_view winPath, std::string& hostPath) {
  WinPath p;
  if (DWORD e = parse(winPath, p); e != ERROR_SUCCESS) return e;
  Resolved r;
  if (DWORD e = resolve(p, r); e != ERROR_SUCCESS) return e;
  hostPath = r.host;
  return ERROR_SUCCESS;
}

DWORD mapPath(const WCHAR* winPath, std::string& hostPath) {
  if (!winPath) return ERROR_INVALID_PARAMETER;
  return mapPath(std::u16string_view(winPath), hostPath);
}

}  // namespace zplat::fs
