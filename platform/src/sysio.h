// Internal: the platform's file-system calls, each counted for the calling
// thread before it reaches the kernel. Every stat, open, read or watch the
// platform makes of the host goes through here, so a test can tell that an
// operation reached the disk (zplat/fs_calls.h) without interposing on the C
// library.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>

namespace zplat::sys {

// This thread's count of the calls below.
extern thread_local uint64_t t_fsCalls;

inline int stat(const char* path, struct ::stat* st) {
  ++t_fsCalls;
  return ::stat(path, st);
}
inline int lstat(const char* path, struct ::stat* st) {
  ++t_fsCalls;
  return ::lstat(path, st);
}
inline int fstat(int fd, struct ::stat* st) {
  ++t_fsCalls;
  return ::fstat(fd, st);
}
inline int statx(int dirfd, const char* path, int flags, unsigned mask, struct ::statx* sx) {
  ++t_fsCalls;
  return ::statx(dirfd, path, flags, mask, sx);
}
inline int statfs(const char* path, struct ::statfs* fs) {
  ++t_fsCalls;
  return ::statfs(path, fs);
}
inline int open(const char* path, int flags, mode_t mode = 0) {
  ++t_fsCalls;
  return ::open(path, flags, mode);
}
inline ssize_t read(int fd, void* buf, size_t n) {
  ++t_fsCalls;
  return ::read(fd, buf, n);
}
inline ssize_t pread(int fd, void* buf, size_t n, off_t at) {
  ++t_fsCalls;
  return ::pread(fd, buf, n, at);
}
inline DIR* opendir(const char* path) {
  ++t_fsCalls;
  return ::opendir(path);
}
inline struct dirent* readdir(DIR* d) {
  ++t_fsCalls;
  return ::readdir(d);
}
inline char* realpath(const char* path, char* out) {
  ++t_fsCalls;
  return ::realpath(path, out);
}
inline ssize_t getxattr(const char* path, const char* name, void* buf, size_t n) {
  ++t_fsCalls;
  return ::getxattr(path, name, buf, n);
}
inline ssize_t fgetxattr(int fd, const char* name, void* buf, size_t n) {
  ++t_fsCalls;
  return ::fgetxattr(fd, name, buf, n);
}
inline int inotify_add_watch(int fd, const char* path, uint32_t mask) {
  ++t_fsCalls;
  return ::inotify_add_watch(fd, path, mask);
}

}  // namespace zplat::sys
