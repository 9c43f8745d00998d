// Files on this machine (outside the platform root) that zeltctl reads and
// writes for its user. These are the user's own files, not the emulated
// machine's, so they are reached with the host's calls.
//
// Every output of every command goes through writeFileWhole, which keeps
// one set of rules:
// - "-" is standard output (and "-" as an input is standard input); while a
//   command writes its data to standard output, its report lines go to
//   standard error, so the two never mix;
// - a target that exists and is not a regular file, that the user may not
//   write, or that is read-only is refused with the reason, before the work
//   where the command checks early (acceptOutputPath) and again at the write;
// - a symbolic link is never replaced: the file it leads to is;
// - the bytes go to a new file of a unique name in the target's folder,
//   flushed and renamed over the target, so a failure or a kill midway
//   leaves the old file whole and no file of the user's is taken over.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "zeltctl.h"
#include "zplat/host.h"

namespace {

// Standard output as the command found it, once a command writes its data
// there (-1 before).
int g_dataOut = -1;

std::string reason(int err) { return std::strerror(err); }

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, const BYTE* data, size_t size, int* err) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The file the bytes are to replace: `path` itself, or the file a symbolic
// link leads to. False with `why` when the target is refused.
bool resolveTarget(const std::string& path, std::string& target, bool& exists, std::string* why) {
  const std::string head = "cannot write " + path + ": ";
  target = path;
  exists = false;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      *why = head + reason(errno);
      return false;
    }
  } else {
    if (S_ISLNK(st.st_mode)) {
      char* real = ::realpath(path.c_str(), nullptr);
      if (!real) {
        *why = head + "a symbolic link whose target cannot be reached (" + reason(errno) + ")";
        return false;
      }
      target = real;
      std::free(real);
      if (::stat(target.c_str(), &st) != 0) {
        *why = head + reason(errno);
        return false;
      }
    }
    if (S_ISDIR(st.st_mode)) {
      *why = head + reason(EISDIR);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      *why = head + "not a regular file (use - for standard output)";
      return false;
    }
    if (::access(target.c_str(), W_OK) != 0) {
      *why = head + reason(errno);
      return false;
    }
    // An administrator may write anything; a file nobody may write is still
    // meant to stay as it is.
    if ((st.st_mode & 0222) == 0) {
      *why = head + "the file is read-only";
      return false;
    }
    exists = true;
  }
  const std::string folder = folderOf(target);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    *why = head + reason(errno);
    return false;
  }
  return true;
}

// Sends what the command prints to standard output to standard error from
// now on, keeping the real standard output for the data.
bool claimStandardOutput(std::string* why) {
  if (g_dataOut >= 0) return true;
  std::fflush(stdout);
  g_dataOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (g_dataOut < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    *why = "cannot write standard output: " + reason(errno);
    return false;
  }
  return true;
}

}  // namespace

namespace {

// The whole 2 MB pieces of a buffer of megabytes the process has not
// touched yet: the system may back them with large pages, one fault for
// each piece rather than one for every 4 KB of it. Only advice: nothing
// changes if it is not taken.
void adviseLargePages(void* data, size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kLarge = uintptr_t(2) << 20;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kLarge - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace

bool readFile(const std::string& path, std::vector<BYTE>& out, size_t limit, std::string* why) {
  out.clear();
  const bool standardInput = path == "-";
  const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *why = "cannot read " + path + ": " + reason(errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    if (!standardInput) ::close(fd);
    *why = "cannot read " + path + ": " + reason(EISDIR);
    return false;
  }
  // A regular file's size is known: one buffer of it, not a run of larger
  // copies (a page script of many pages is megabytes).
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    out.reserve(std::min<size_t>(size_t(st.st_size), limit) + 1);
    adviseLargePages(out.data(), out.capacity());
  }
  BYTE chunk[65536];
  int err = 0;
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    out.insert(out.end(), chunk, chunk + n);
    if (out.size() > limit) break;  // the reader refuses it anyway; no need for the rest
  }
  if (!standardInput) ::close(fd);
  if (err != 0) *why = "cannot read " + (standardInput ? std::string("standard input") : path) + ": " + reason(err);
  return err == 0;
}

bool acceptOutputPath(const std::string& path, std::string* why) {
  if (path == "-") return claimStandardOutput(why);
  std::string target;
  bool exists = false;
  return resolveTarget(path, target, exists, why);
}

bool writeFileWhole(const std::string& path, const BYTE* data, size_t size, std::string* why, bool ownerOnly) {
  int err = 0;
  if (path == "-") {
    if (!claimStandardOutput(why)) return false;
    if (!writeAll(g_dataOut, data, size, &err)) {
      *why = "cannot write standard output: " + reason(err);
      return false;
    }
    return true;
  }
  std::string target;
  bool exists = false;
  if (!resolveTarget(path, target, exists, why)) return false;
  // The new file keeps the permission bits of the one it replaces.
  mode_t mode = 0;
  struct stat st;
  if (exists && ::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (ownerOnly) mode = 0600;
  std::string temp = folderOf(target) + "/.zeltctl-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    *why = "cannot write " + path + ": " + reason(errno);
    return false;
  }
  // Each step runs only while the ones before it succeeded; the first
  // failure's reason is kept.
  auto step = [&err](bool done) {
    if (err == 0 && !done) err = errno;
  };
  if (writeAll(fd, data, size, &err)) {
    step(::fchmod(fd, mode) == 0);
    if (err == 0) step(::fsync(fd) == 0);
  }
  step(::close(fd) == 0);
  if (err == 0) step(::rename(temp.c_str(), target.c_str()) == 0);
  const bool ok = err == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    *why = "cannot write " + path + ": " + reason(err);
  }
  return ok;
}

bool sameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool writeFakeScript(const std::string& fake, const BYTE* data, size_t size, std::string* why) {
  const std::string home = zplat::rootDir() + "/fakes/" + fake;
  std::error_code ec;
  std::filesystem::create_directories(home, ec);
  if (!ec && writeFileWhole(home + "/script.ini", data, size, why)) return true;
  if (why->empty()) *why = "cannot write the script of the " + fake + " fake";
  return false;
}
