#include "hostfs.h"

#include "fileattrs.h"
#include "root.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sysio.h"
#include "zplat/host.h"
#include "zplat/wincodes.h"

namespace zplat::hostfs {
namespace {
uint64_t fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

int writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}
}  // namespace

KeyLock::KeyLock(const std::string& key) {
  // Every writer of the root's stores takes a lock first: the write ends the
  // reuse of open read passes, here and again when the lock goes.
  detail::noteLocalWrite();
  std::string dir = rootDir() + "/.locks";
  makeDirs(dir);
  char name[32];
  std::snprintf(name, sizeof name, "/%016llx.lock", static_cast<unsigned long long>(fnv1a(key)));
  fd_ = zplat::sys::open((dir + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
}

KeyLock::~KeyLock() {
  detail::noteLocalWrite();
  if (fd_ >= 0) ::close(fd_);  // closing releases the flock
}

void durableWrite() {
  detail::noteLocalWrite();
  if (faults::hit("durable.write.kill")) ::_exit(86);
  // Tests of two processes at once shift the interleaving of their writes
  // by a short wait that differs per process and per write.
  if (faults::hit("durable.write.jitter"))
    ::usleep((unsigned(::getpid()) * 7919u + unsigned(faults::calls("durable.write.jitter")) * 104729u) % 1500u);
}

namespace {
// Puts the finished file `from` in the place of `to` in one step: readers
// see the old file or the new one. A plain rename, not a swap of the two
// names: over an existing file ext4 then starts writing the new data out
// within the call, so a power cut just after a save does not leave the
// user's settings file empty. That costs more than a swap would, and it is
// kept for that reason.
int moveOver(const std::string& from, const std::string& to, bool /*regularThere*/) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}
}  // namespace

int replaceFile(const std::string& path, const void* data, size_t size, bool keepAttrs, int* kept) {
  struct Noted {
    Noted() { detail::noteLocalWrite(); }
    ~Noted() { detail::noteLocalWrite(); }
  } noted;
  if (kept) *kept = -1;
  if (faults::hit("file.write")) return ENOSPC;
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int err = writeAll(fd, static_cast<const char*>(data), size);
  // The new file keeps the old one's permission bits (mkostemp makes 0600)
  // and its Windows attributes, which belong to the inode the rename replaces.
  struct stat st;
  mode_t mode;
  bool regularThere = false;
  if (zplat::sys::stat(path.c_str(), &st) == 0) {
    regularThere = S_ISREG(st.st_mode);
    mode = st.st_mode & 07777;
    if (DWORD bits = keepAttrs ? attrs::stored(path, st) : 0) {
      struct stat tst;
      if (err == 0 && zplat::sys::fstat(fd, &tst) == 0) attrs::storeFd(fd, tst, bits);
    }
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  // The kept descriptor is a second one, so that close still reports a
  // write error that only shows when the file is closed.
  int keep = kept && err == 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    if (keep >= 0) ::close(keep);
    ::unlink(tmp.c_str());
    return err;
  }
  if (faults::hit("file.rename.kill")) ::_exit(86);
  if ((err = moveOver(tmp, path, regularThere)) != 0) {
    if (keep >= 0) ::close(keep);
    ::unlink(tmp.c_str());
    return err;
  }
  if (kept) *kept = keep;
  return 0;
}

int readFile(const std::string& path, std::string& out) {
  out.clear();
  // O_NONBLOCK keeps a FIFO from blocking the open; the type check follows.
  int fd = zplat::sys::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st;
  if (zplat::sys::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return e;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_ISDIR(st.st_mode) ? EISDIR : EACCES;
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (true) {
    if (got == out.size()) {
      // The end, unless the file grew after the fstat: then the bytes move
      // to a larger block and the old one is cleared first, since files
      // hold secrets too.
      char more[4096];
      ssize_t r = zplat::sys::read(fd, more, sizeof more);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        if (r == 0) break;
        int e = errno;
        ::close(fd);
        out.clear();
        return e;
      }
      std::string larger(got + static_cast<size_t>(r) + 4096, '\0');
      std::memcpy(larger.data(), out.data(), got);
      std::memcpy(larger.data() + got, more, static_cast<size_t>(r));
      explicit_bzero(more, sizeof more);
      explicit_bzero(out.data(), out.size());
      out.swap(larger);
      got += static_cast<size_t>(r);
      continue;
    }
    ssize_t r = zplat::sys::read(fd, out.data() + got, out.size() - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      out.clear();
      return e;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  ::close(fd);
  return 0;
}

int makeDirs(const std::string& path) {
  if (path.empty()) return 0;
  struct stat st;
  if (zplat::sys::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    int e = makeDirs(path.substr(0, slash));
    if (e != 0) return e;
  }
  detail::noteLocalWrite();
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  return 0;
}

DWORD errnoToWin32(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBUSY: return ERROR_BUSY;
    default: return ERROR_GEN_FAILURE;
  }
}

}  // namespace zplat::hostfs
