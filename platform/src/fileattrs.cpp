#include "fileattrs.h"

#include <sys/xattr.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "hostfs.h"
#include "kept_file.h"
#include "root.h"
#include "sysio.h"
#include "zplat/host.h"
#include "zplat/wincodes.h"

namespace zplat::attrs {
namespace {
constexpr const char* kName = "user.zplat.attrs";
constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

bool forced() {
  const char* e = std::getenv("ZELT_PLATFORM_NO_XATTR");
  return e && *e && *e != '0';
}

bool unsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

std::string tablePath() { return rootDir() + "/.attrs.tab"; }

std::string keyOf(const struct stat& st) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%llx:%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return buf;
}

// Reads the whole table, calls `edit` (which may change it), writes it back
// when it changed. Held under one cross-process lock.
template <class F>
int withTable(bool write, F edit) {
  hostfs::KeyLock lock(tablePath());
  std::string text;
  int e = hostfs::readFile(tablePath(), text);
  if (e != 0 && e != ENOENT) return e;
  std::string before = text;
  edit(text);
  if (!write || text == before) return 0;
  return hostfs::replaceFile(tablePath(), text.data(), text.size(), false);
}

DWORD tableGet(const struct stat& st) {
  DWORD bits = 0;
  std::string key = keyOf(st) + " ";
  withTable(false, [&](std::string& t) {
    std::istringstream in(t);
    std::string line;
    while (std::getline(in, line))
      if (line.compare(0, key.size(), key) == 0) bits = static_cast<DWORD>(std::strtoul(line.c_str() + key.size(), nullptr, 16));
  });
  return bits & kKept;
}

int tableSet(const struct stat& st, DWORD bits) {
  std::string key = keyOf(st) + " ";
  return withTable(true, [&](std::string& t) {
    std::istringstream in(t);
    std::string line, out;
    while (std::getline(in, line))
      if (line.compare(0, key.size(), key) != 0) out += line + "\n";
    if (bits != 0) {
      char v[16];
      std::snprintf(v, sizeof v, "%x", bits);
      out += key + v + "\n";
    }
    t = out;
  });
}

DWORD decode(const unsigned char* b, ssize_t n) {
  if (n != 4) return 0;
  return (DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24) & kKept;
}
}  // namespace

namespace {
// The bits lately read from files' attributes, by file identity, with the
// file's change time at the read and the mark of the watch on its folder
// armed before it (kept_file.h): while the watch tells of nothing touching
// the file and a status taken since shows the same change time, the bits
// are the ones read, and a file's attributes cost no call beyond its status
// and a look at the change queue.
//
// Where no watch can be placed the change time alone answers: every change
// of an extended attribute sets it to the clock's now, but a change time
// within a coarse clock tick of the read could be given again to a change
// right after it, so such a file is then read every time.
struct KnownBits {
  int64_t ctime;
  DWORD bits;
  std::string host;  // the path the bits were read by
  detail::kept::Mark mark;
};
struct FileKey {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileKey& o) const { return dev == o.dev && ino == o.ino; }
};
struct FileKeyHash {
  size_t operator()(const FileKey& k) const { return std::hash<uint64_t>()(uint64_t(k.ino) * 31 + uint64_t(k.dev)); }
};
constexpr int64_t kRacyNs = 100'000'000;  // well above any coarse file-system clock tick
constexpr size_t kKnownMax = 4096;
std::mutex g_knownMu;
std::unordered_map<FileKey, KnownBits, FileKeyHash>& knownBits() {
  static auto* m = [] {
    auto* made = new std::unordered_map<FileKey, KnownBits, FileKeyHash>;
    detail::onRootChange([] {
      std::lock_guard<std::mutex> lk(g_knownMu);
      knownBits().clear();
    });
    return made;
  }();
  return *m;
}

int64_t ctimeNs(const struct stat& st) { return int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec; }

// This process's own changes drop what it knew at once.
void forgetKnown(const struct stat& st) {
  std::lock_guard<std::mutex> lk(g_knownMu);
  knownBits().erase(FileKey{st.st_dev, st.st_ino});
}

// The bits kept for the file of status `st` at `host`, when they still hold.
bool knownNow(const std::string& host, const struct stat& st, bool heard, DWORD& bits) {
  detail::kept::Mark mark;
  DWORD known = 0;
  {
    std::lock_guard<std::mutex> lk(g_knownMu);
    auto it = knownBits().find(FileKey{st.st_dev, st.st_ino});
    if (it == knownBits().end() || it->second.ctime != ctimeNs(st)) return false;
    known = it->second.bits;
    if (it->second.mark && it->second.host != host) return false;
    mark = it->second.mark;
  }
  // The queue is read outside the lock: a fork meanwhile finds it free.
  if (mark && (!detail::kept::markable(st) || !detail::kept::unchanged(host, mark, detail::readPassStamp(), heard)))
    return false;
  bits = known;
  return true;
}
}  // namespace

DWORD stored(const std::string& host, const struct stat& st, bool heard) {
  if (forced()) return tableGet(st);
  DWORD bits = 0;
  if (knownNow(host, st, heard, bits)) return bits;
  // Armed before the read: a change after it is news.
  const detail::kept::Mark mark = detail::kept::markable(st) ? detail::kept::arm(host) : detail::kept::Mark{};
  if (faults::hit("attrs.read")) return 0;  // as a file gone meanwhile; tests count the reads
  unsigned char b[4];
  const ssize_t n = zplat::sys::getxattr(host.c_str(), kName, b, sizeof b);
  if (n < 0 && unsupported(errno)) return tableGet(st);
  if (n < 0 && errno != ENODATA) return 0;  // no file to ask: nothing to keep
  bits = n < 0 ? 0 : decode(b, n);
  const int64_t ctime = ctimeNs(st);
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  if (mark || ctime + kRacyNs < int64_t(now.tv_sec) * 1000000000 + now.tv_nsec) {
    std::lock_guard<std::mutex> lk(g_knownMu);
    if (knownBits().size() >= kKnownMax) knownBits().clear();
    knownBits()[FileKey{st.st_dev, st.st_ino}] = KnownBits{ctime, bits, host, mark};
  }
  return bits;
}

DWORD storedFd(int fd, const struct stat& st) {
  if (forced()) return tableGet(st);
  unsigned char b[4];
  ssize_t n = zplat::sys::fgetxattr(fd, kName, b, sizeof b);
  if (n < 0) return unsupported(errno) ? tableGet(st) : 0;
  return decode(b, n);
}

namespace {
template <class Set, class Remove>
int storeWith(const struct stat& st, DWORD bits, Set set, Remove rm) {
  forgetKnown(st);
  bits &= kKept;
  if (forced()) return tableSet(st, bits);
  unsigned char b[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                        static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
  int r = bits != 0 ? set(b) : rm();
  if (r == 0 || (bits == 0 && errno == ENODATA)) return 0;
  if (unsupported(errno)) return tableSet(st, bits);
  return errno;
}
}  // namespace

int store(const std::string& host, const struct stat& st, DWORD bits) {
  return storeWith(
      st, bits, [&](const unsigned char* b) { return ::setxattr(host.c_str(), kName, b, 4, 0); },
      [&] { return ::removexattr(host.c_str(), kName); });
}

int storeFd(int fd, const struct stat& st, DWORD bits) {
  return storeWith(
      st, bits, [&](const unsigned char* b) { return ::fsetxattr(fd, kName, b, 4, 0); },
      [&] { return ::fremovexattr(fd, kName); });
}

void forget(const struct stat& st) {
  forgetKnown(st);
  struct stat probe;
  if (zplat::sys::stat(tablePath().c_str(), &probe) != 0) return;  // no table: nothing to drop
  tableSet(st, 0);
}

DWORD report(DWORD storedBits, const struct stat& st) {
  DWORD a = storedBits & kKept;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  return a == 0 ? FILE_ATTRIBUTE_NORMAL : a;
}

}  // namespace zplat::attrs
