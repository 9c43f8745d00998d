// Files and folders: CreateFileW and the calls on file handles, attributes,
// times, whole-file operations and folders. Searching, path names and file
// mappings live in findfile.cpp, pathname.cpp and filemap.cpp.
#include "zplat/fileapi.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "fileapi_internal.h"
#include "fileattrs.h"
#include "handles.h"
#include "hostfs.h"
#include "pathmap.h"
#include "root.h"
#include "sysio.h"
#include "zplat/codepage.h"
#include "zplat/host.h"
#include "zplat/winbase.h"

namespace zplat::files {

// Carries out Win32 file calls on the host's POSIX file system. Calls that take a path resolve it
// to a host path with its stat result and act on that; calls that take a handle fetch the shared
// FileObject that CreateFileW filled with a descriptor, access rights and a folder flag. Windows
// attribute bits go through the attrs functions, which are told when a file is replaced or
// removed. Truncating opens and copies build a temporary file in the target's folder and rename it
// into place. Failures leave a Win32 last error, mostly translated from errno.
constexpr DWORD kKeptAttrs = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                             FILE_ATTRIBUTE_ARCHIVE;
constexpr int64_t kEpochDiff = 11644473600LL;  // seconds from 1601-01-01 to 1970-01-01
// A FILETIME counts steps of 100 nanoseconds, ten million to the second.
constexpr int64_t kTicks = 10000000LL;

// Shifts the seconds to the 1601 epoch, scales them to ticks and drops what is finer than a tick.
// The start of 1970 becomes 116444736000000000, and 250 ns add 2 ticks. A time before 1601 would
// be negative and is held at 0, as the two halves are unsigned.
FILETIME toFiletime(const struct timespec& ts) {
  int64_t v = (static_cast<int64_t>(ts.tv_sec) + kEpochDiff) * kTicks + ts.tv_nsec / 100;
  if (v < 0) v = 0;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(v));
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) >> 32);
  return ft;
}

// The inverse of toFiletime: 116444736015000000 gives 1 second and 500000000 ns. The division is
// done unsigned and the epoch subtracted afterwards as signed, so a time before 1970 gets negative
// seconds with a nanosecond part that stays in range.
struct timespec fromFiletime(const FILETIME& ft) {
  uint64_t v = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(static_cast<int64_t>(v / kTicks) - kEpochDiff);
  ts.tv_nsec = static_cast<long>((v % kTicks) * 100);
  return ts;
}

// Asks statx for the creation time and checks the returned mask, because a file system may succeed
// without supplying that field. Otherwise the last write time from `st` stands in, so callers get
// a time in either case.
struct timespec birthTime(int dirfd, const char* path, int flags, const struct stat& st) {
  struct statx sx;
  if (zplat::sys::statx(dirfd, path, flags, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    struct timespec ts;
    ts.tv_sec = sx.stx_btime.tv_sec;
    ts.tv_nsec = sx.stx_btime.tv_nsec;
    return ts;
  }
  return st.st_mtim;
}

// Sets the error and yields FALSE, so that a BOOL call can fail in a single return statement.
BOOL fail(DWORD err) {
  SetLastError(err);
  return FALSE;
}

// Windows tells a missing last name from a missing folder on the way to it; the lookup's
// parentExists decides which error is given.
DWORD notFound(const fs::Resolved& r) { return r.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND; }

// Device and inode together identify a file whatever name led to it, so hard links to one file
// compare equal.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Creates the file in the folder of its final name, so that the later rename stays within one file
// system and swaps the name in one step. mkostemp writes the chosen name over the X's in `tmp`,
// which the caller needs for the rename or for unlinking after a failure. Returns the descriptor
// or a negated errno.
int freshTemp(const std::string& folder, std::string& tmp) {
  tmp = folder + "/" + kTempPrefix + "XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  return fd < 0 ? -errno : fd;
}

// umask hands back the old mask only while setting a new one, so it is set to 0 and then restored.
// A mask of 022 gives 0644.
mode_t newFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Runs when the last shared_ptr goes: a call still working on the file in another thread holds
// one, so its descriptor stays open until that call is done.
FileObject::~FileObject() {
  if (deleteOnClose) {
    // Only if the name still leads to this file.
    struct stat a, b;
    // The name may have been renamed or replaced since the open, and unlinking by path alone would
    // then remove someone else's file. With no valid descriptor fstat fails and the name is left
    // as it is.
    if (zplat::sys::fstat(fd, &a) == 0 && zplat::sys::lstat(host.c_str(), &b) == 0 && sameFile(a, b)) {
      attrs::forget(a);
      ::unlink(host.c_str());
    }
  }
  if (fd >= 0) ::close(fd);
}

}  // namespace zplat::files

using namespace zplat;
using namespace zplat::files;

namespace {

// Opens an existing regular file without ever blocking on something else
// (O_NONBLOCK, type checked on the descriptor). Returns fd or -errno;
// -EACCES for a file that is not regular.
int openRegular(const std::string& host, bool read, bool write) {
  // With neither access asked for, the file is still opened read-only, so that its times and
  // attributes can be reached through the handle.
  int mode = write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
  int fd = zplat::sys::open(host.c_str(), mode | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  // A file the user may not read can still be named by an O_PATH descriptor, which is enough for a
  // handle that asked for neither reading nor writing.
  if (fd < 0 && errno == EACCES && !read && !write) fd = zplat::sys::open(host.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  // O_NOFOLLOW reports a symbolic link in the last place as ELOOP, which is answered like other
  // things that are not regular files.
  if (fd < 0) return errno == ELOOP ? -EACCES : -errno;
  struct stat st;
  // The type is checked on the open descriptor, not the name, since the name may have come to lead
  // elsewhere after the caller's lookup.
  if (zplat::sys::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -EACCES;
  }
  int fl = ::fcntl(fd, F_GETFL);
  // Non-blocking mode served only the open itself, so it is taken off again before the descriptor
  // is used for reading and writing.
  if (fl >= 0 && (fl & O_NONBLOCK)) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// Writes a new, empty file over `name` in `folder` (a new inode: whoever has
// the old one open or mapped keeps it). Returns fd (read-write) or -errno.
int replaceWithEmpty(const std::string& folder, const std::string& name, mode_t mode, DWORD attrBits) {
  std::string tmp;
  int fd = freshTemp(folder, tmp);
  if (fd < 0) return fd;
  ::fchmod(fd, mode & 07777);
  // Mode and attributes are put on the temporary file before the rename, so the name never leads
  // to a file that lacks them. mkostemp creates with mode 0600, hence the fchmod above.
  struct stat st;
  zplat::sys::fstat(fd, &st);
  int e = attrs::storeFd(fd, st, attrBits);
  if (e == 0 && ::rename(tmp.c_str(), (folder + "/" + name).c_str()) != 0) e = errno;
  // On failure the old file is untouched under its name; only the temporary file and its
  // descriptor have to go.
  if (e != 0) {
    ::unlink(tmp.c_str());
    ::close(fd);
    return -e;
  }
  return fd;
}

// The counterpart of fail() for calls that return a handle, whose failure value is
// INVALID_HANDLE_VALUE and not null.
HANDLE failH(DWORD err) {
  SetLastError(err);
  return INVALID_HANDLE_VALUE;
}

// Turns the table's null answer into the CreateFileW convention. Callers need no clean-up of their
// own: without a handle the object goes with its last shared_ptr, and the destructor closes the
// descriptor.
HANDLE addObject(std::shared_ptr<FileObject> obj) {
  HANDLE h = handles::add(std::move(obj));
  if (!h) return failH(ERROR_TOO_MANY_OPEN_FILES);
  return h;
}

// Null when the handle does not lead to a FileObject. The returned shared_ptr must be held for the
// whole call, as it keeps the descriptor open if the handle is closed meanwhile.
std::shared_ptr<FileObject> fileOf(HANDLE h) { return handles::getAs<FileObject>(h); }

}  // namespace

// Checks the arguments, parses the path once, then looks it up and either opens what is there or
// creates it exclusively. Only the lookup and what follows are repeated when another process
// creates the name in between. Share mode, security attributes and the template handle have no
// effect here.
HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  (void)dwShareMode;
  (void)lpSecurityAttributes;
  (void)hTemplateFile;
  if (!lpFileName) return failH(ERROR_INVALID_PARAMETER);
  // An open that may create or truncate a file changes what a read pass saw.
  if (dwCreationDisposition != OPEN_EXISTING) zplat::detail::noteLocalWrite();
  DWORD disp = dwCreationDisposition;
  if (disp < CREATE_NEW || disp > TRUNCATE_EXISTING) return failH(ERROR_INVALID_PARAMETER);
  const bool wantRead =
      (dwDesiredAccess & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | FILE_READ_DATA | FILE_EXECUTE)) != 0;
  const bool wantWrite = (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
  // Write access includes the right to change attributes, as GENERIC_WRITE does on Windows;
  // SetFileTime checks this flag and not canWrite.
  const bool wantAttrWrite = wantWrite || (dwDesiredAccess & (FILE_WRITE_ATTRIBUTES | MAXIMUM_ALLOWED)) != 0;
  // Emptying a file needs write access, so this is refused before the path is even looked at.
  if (disp == TRUNCATE_EXISTING && !wantWrite) return failH(ERROR_INVALID_PARAMETER);
  // The parameter mixes attributes with open flags, and the mask keeps only the storable bits.
  // FILE_ATTRIBUTE_HIDDEN with FILE_FLAG_DELETE_ON_CLOSE, 0x04000002, becomes 0x22: hidden plus
  // the archive bit that new files get.
  const DWORD newAttrs = (dwFlagsAndAttributes & kKeptAttrs) | FILE_ATTRIBUTE_ARCHIVE;

  fs::WinPath wp;
  if (DWORD e = fs::parse(lpFileName, wp); e != ERROR_SUCCESS) return failH(e);

  // A racing creator can make the name appear between the lookup and the
  // create; start over a few times in that case.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Resolved afresh in each round, because a result from the round before would hide the file
    // that has just appeared.
    fs::Resolved r;
    if (DWORD e = fs::resolve(wp, r); e != ERROR_SUCCESS) return failH(e);
    if (!r.parentExists) return failH(ERROR_PATH_NOT_FOUND);

    auto obj = std::make_shared<FileObject>();
    obj->host = r.host;
    obj->canRead = wantRead;
    obj->canWrite = wantWrite;
    obj->canWriteAttrs = wantAttrWrite;
    obj->deleteOnClose = (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;

    if (r.exists) {
      const struct stat& st = r.st;
      if (S_ISDIR(st.st_mode)) {
        // Windows opens a folder only for callers that pass the backup flag; others get access
        // denied.
        if (!(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) return failH(ERROR_ACCESS_DENIED);
        if (disp == CREATE_NEW) return failH(ERROR_FILE_EXISTS);
        if (disp != OPEN_EXISTING && disp != OPEN_ALWAYS) return failH(ERROR_ACCESS_DENIED);
        int fd = zplat::sys::open(r.host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return failH(hostfs::errnoToWin32(errno));
        obj->fd = fd;
        obj->isDir = true;
        // Clearing both rights makes data calls refuse a folder, while canWriteAttrs stays as
        // asked so that its times can still be set.
        obj->canRead = obj->canWrite = false;
        // The destructor removes names with unlink, which does not work on folders.
        obj->deleteOnClose = false;
        HANDLE h = addObject(obj);
        if (h != INVALID_HANDLE_VALUE && disp == OPEN_ALWAYS) SetLastError(ERROR_ALREADY_EXISTS);
        return h;
      }
      if (!S_ISREG(st.st_mode)) return failH(ERROR_ACCESS_DENIED);  // FIFO, socket, device
      if (wp.trailingSep) return failH(ERROR_INVALID_NAME);  // "file\" names a folder
      if (disp == CREATE_NEW) return failH(ERROR_FILE_EXISTS);
      DWORD a = attrs::stored(r.host, st);
      const bool truncating = disp == CREATE_ALWAYS || disp == TRUNCATE_EXISTING;
      // Read-only blocks the truncating dispositions even when no write access was requested,
      // since they would replace the contents all the same.
      if ((a & FILE_ATTRIBUTE_READONLY) && (wantWrite || truncating)) return failH(ERROR_ACCESS_DENIED);
      if (disp == CREATE_ALWAYS) {
        // The caller must repeat the hidden and system bits the file already has. For a hidden
        // file (0x2) opened with FILE_ATTRIBUTE_NORMAL (0x80), need is 2 and 0x80 & 2 is 0, so the
        // call is denied.
        DWORD need = a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        if ((dwFlagsAndAttributes & need) != need) return failH(ERROR_ACCESS_DENIED);  // doc
      }
      int fd;
      if (truncating) {
        // CREATE_ALWAYS gives the new file the caller's attributes, TRUNCATE_EXISTING keeps the
        // old ones. The descriptor is read-write whatever was asked; canRead and canWrite hold the
        // caller to its access.
        fd = replaceWithEmpty(r.parent, r.name, st.st_mode, disp == CREATE_ALWAYS ? newAttrs : a);
        // The name now leads to a new inode, so what is kept for the old one is dropped.
        if (fd >= 0) attrs::forget(st);
      } else {
        fd = openRegular(r.host, wantRead, wantWrite);
      }
      if (fd < 0) return failH(hostfs::errnoToWin32(-fd));
      obj->fd = fd;
      HANDLE h = addObject(obj);
      // The call succeeds and still sets an error: with these two dispositions callers read it to
      // learn that the file was there before.
      if (h != INVALID_HANDLE_VALUE && (disp == CREATE_ALWAYS || disp == OPEN_ALWAYS)) SetLastError(ERROR_ALREADY_EXISTS);
      return h;
    }

    if (disp == OPEN_EXISTING || disp == TRUNCATE_EXISTING) return failH(ERROR_FILE_NOT_FOUND);
    if (wp.trailingSep || r.isRoot) return failH(ERROR_INVALID_NAME);
    // O_EXCL lets the kernel decide who creates the file: if the name has appeared since the
    // lookup, the open fails instead of taking over the other file.
    int fd = zplat::sys::open(r.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFileMode());
    if (fd < 0) {
      // CREATE_NEW has its answer when the name exists; the other dispositions go round again and
      // treat it as an existing file.
      if (errno == EEXIST && disp != CREATE_NEW) continue;
      return failH(errno == EEXIST ? ERROR_FILE_EXISTS : hostfs::errnoToWin32(errno));
    }
    struct stat st;
    zplat::sys::fstat(fd, &st);
    // The result is not checked: a file whose attributes could not be stored is still created and
    // opened.
    attrs::storeFd(fd, st, newAttrs);
    obj->fd = fd;
    HANDLE h = addObject(obj);
    // Clears an older error, so that a leftover ERROR_ALREADY_EXISTS does not make a newly created
    // file look like an existing one.
    if (h != INVALID_HANDLE_VALUE && (disp == CREATE_ALWAYS || disp == OPEN_ALWAYS)) SetLastError(ERROR_SUCCESS);
    return h;
  }
  // Reached when in all four rounds the lookup found nothing and the exclusive create then met an
  // existing name.
  return failH(ERROR_SHARING_VIOLATION);
}

// Converts the name from the ANSI code page and hands over to CreateFileW.
HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  if (!lpFileName) return failH(ERROR_INVALID_PARAMETER);
  WCHAR wide[MAX_PATH];
  const int bytes = static_cast<int>(strnlen(lpFileName, 0x10000));
  // One unit of the buffer is kept for the terminator, so at most 259 units fit. An empty name
  // skips the conversion, which reports a zero length as an error. The byte count leaves out the
  // terminator, so it is added by hand below.
  int units = bytes ? MultiByteToWideChar(CP_ACP, 0, lpFileName, bytes, wide, MAX_PATH - 1) : 0;
  if (bytes && units <= 0) return failH(ERROR_FILENAME_EXCED_RANGE);
  wide[units] = 0;
  return CreateFileW(wide, dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                     dwFlagsAndAttributes, hTemplateFile);
}

// Reads synchronously at the descriptor's own position, so OVERLAPPED is refused. The count is
// zeroed before any check, so that a failing call does not leave an old value in it.
BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  auto f = fileOf(hFile);
  if (!f) return fail(ERROR_INVALID_HANDLE);
  if (lpOverlapped) return fail(ERROR_INVALID_PARAMETER);
  if (f->isDir) return fail(ERROR_INVALID_FUNCTION);
  if (!f->canRead) return fail(ERROR_ACCESS_DENIED);
  if (!lpBuffer && nNumberOfBytesToRead) return fail(ERROR_NOACCESS);
  char* p = static_cast<char*>(lpBuffer);
  DWORD got = 0;
  // One read may return less than asked, so it is repeated until the buffer is full or the file
  // ends.
  while (got < nNumberOfBytesToRead) {
    ssize_t n = zplat::sys::read(f->fd, p + got, nNumberOfBytesToRead - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes read before the error have already moved the file pointer, so they are reported
      // along with the failure.
      if (lpNumberOfBytesRead) *lpNumberOfBytesRead = got;
      return fail(hostfs::errnoToWin32(errno));
    }
    // The end of the file is a success with a smaller count: with 100 bytes left and 4096 asked
    // for, the call returns TRUE and 100.
    if (n == 0) break;
    got += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = got;
  return TRUE;
}

// Mirrors ReadFile's checks and loop, with canWrite in place of canRead.
BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  auto f = fileOf(hFile);
  if (!f) return fail(ERROR_INVALID_HANDLE);
  if (lpOverlapped) return fail(ERROR_INVALID_PARAMETER);
  if (f->isDir) return fail(ERROR_INVALID_FUNCTION);
  if (!f->canWrite) return fail(ERROR_ACCESS_DENIED);
  if (!lpBuffer && nNumberOfBytesToWrite) return fail(ERROR_NOACCESS);
  // A test can arm this point to imitate a full disk; it comes before the loop, so nothing has
  // been written when it answers.
  if (faults::hit("file.write")) return fail(ERROR_DISK_FULL);
  zplat::detail::noteLocalWrite();
  const char* p = static_cast<const char*>(lpBuffer);
  DWORD put = 0;
  while (put < nNumberOfBytesToWrite) {
    ssize_t n = ::write(f->fd, p + put, nNumberOfBytesToWrite - put);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = put;
      return fail(hostfs::errnoToWin32(errno));
    }
    put += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = put;
  // Noted on both sides of the loop, because something read while the loop ran may hold only part
  // of the new data.
  zplat::detail::noteLocalWrite();
  return TRUE;
}

namespace {
// Moves the file pointer; returns the new position or -1 with *err set.
int64_t seekTo(FileObject& f, int64_t dist, DWORD method, DWORD* err) {
  // The Windows move methods are mapped by name, and an unknown one fails before the pointer is
  // touched.
  int whence;
  switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: *err = ERROR_INVALID_PARAMETER; return -1;
  }
  // A move that cannot go below 0 needs no base first: one call instead of
  // two (a log appended line by line seeks to its end before every line).
  if (dist >= 0) {
    off_t r = ::lseek(f.fd, static_cast<off_t>(dist), whence);
    if (r < 0) {
      *err = hostfs::errnoToWin32(errno);
      return -1;
    }
    return r;
  }
  // A negative distance is checked against its base first, so that a move to before the start gets
  // its own error and leaves the pointer where it was.
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = ::lseek(f.fd, 0, SEEK_CUR);
  } else if (whence == SEEK_END) {
    struct stat st;
    // The size comes from fstat, since seeking to the end to learn it would already move the
    // pointer.
    base = zplat::sys::fstat(f.fd, &st) == 0 ? st.st_size : -1;
  }
  if (base < 0) {
    *err = hostfs::errnoToWin32(errno);
    return -1;
  }
  // From position 100, a move by -150 gives -50 and fails; from the end of a 1000-byte file, -10
  // gives 990. With FILE_BEGIN the base is 0, so a negative distance is refused.
  if ((dist < 0 && base + dist < 0)) {
    *err = ERROR_NEGATIVE_SEEK;
    return -1;
  }
  off_t r = ::lseek(f.fd, static_cast<off_t>(base + dist), SEEK_SET);
  if (r < 0) {
    *err = hostfs::errnoToWin32(errno);
    return -1;
  }
  return r;
}
}  // namespace

// Works in 64 bits when the caller passes a high half and in signed 32 bits when not. Both ways
// end in seekTo; they differ in how the distance is put together and how large a result may be.
DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  auto f = fileOf(hFile);
  if (!f || f->isDir) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  // With a high half the low one is taken as unsigned, or its sign would spill into the upper
  // bits: high -1 with low 0xFFFFFFF6 is -10, and high 0 with low 0x80000000 is +2147483648.
  // Alone, the low half keeps its sign.
  int64_t dist = lpDistanceToMoveHigh
                     ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                            static_cast<uint32_t>(lDistanceToMove))
                     : lDistanceToMove;
  if (!lpDistanceToMoveHigh) {
    // The result must fit 32 bits: check before moving.
    DWORD err = 0;
    // Remembered so that a move whose result turns out too large can be undone.
    int64_t old = ::lseek(f->fd, 0, SEEK_CUR);
    int64_t pos = seekTo(*f, dist, dwMoveMethod, &err);
    if (pos < 0) {
      SetLastError(err);
      return INVALID_SET_FILE_POINTER;
    }
    // 0xFFFFFFFE is the largest position that can be returned, as 0xFFFFFFFF is the failure value
    // itself.
    if (pos > 0xFFFFFFFEll) {
      ::lseek(f->fd, old, SEEK_SET);
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
    }
    return static_cast<DWORD>(pos);
  }
  DWORD err = 0;
  int64_t pos = seekTo(*f, dist, dwMoveMethod, &err);
  if (pos < 0) {
    SetLastError(err);
    return INVALID_SET_FILE_POINTER;
  }
  *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
  // Position 0x1FFFFFFFF has the low half 0xFFFFFFFF, which looks like a failure although the move
  // succeeded.
  DWORD low = static_cast<DWORD>(pos);
  if (low == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);  // doc: callers tell success by the last error
  return low;
}

// Takes and returns whole 64-bit values, so no position can be mistaken for an error. The optional
// output is written only after a successful move.
BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                             DWORD dwMoveMethod) {
  auto f = fileOf(hFile);
  if (!f || f->isDir) return fail(ERROR_INVALID_HANDLE);
  DWORD err = 0;
  int64_t pos = seekTo(*f, liDistanceToMove.QuadPart, dwMoveMethod, &err);
  if (pos < 0) return fail(err);
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = pos;
  return TRUE;
}

// Takes sizes and times from the open descriptor's stat and lets fillInfo convert them, so the
// values agree with GetFileAttributesExW.
BOOL WINAPI GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
  auto f = fileOf(hFile);
  struct stat st;
  if (!f || !lpFileInformation) return fail(f ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
  if (zplat::sys::fstat(f->fd, &st) != 0) return fail(hostfs::errnoToWin32(errno));
  WIN32_FILE_ATTRIBUTE_DATA d{};
  fillInfo(f->host, st, attrs::stored(f->host, st), d);
  BY_HANDLE_FILE_INFORMATION& i = *lpFileInformation;
  i = BY_HANDLE_FILE_INFORMATION{};
  i.dwFileAttributes = d.dwFileAttributes;
  i.ftCreationTime = d.ftCreationTime;
  i.ftLastAccessTime = d.ftLastAccessTime;
  i.ftLastWriteTime = d.ftLastWriteTime;
  const uint64_t dev = static_cast<uint64_t>(st.st_dev);
  // Folds a 64-bit device number into 32 bits so that its upper half still counts: 0x100000802
  // gives 0x802 ^ 1 = 0x803.
  i.dwVolumeSerialNumber = static_cast<DWORD>(dev ^ (dev >> 32));
  i.nFileSizeHigh = d.nFileSizeHigh;
  i.nFileSizeLow = d.nFileSizeLow;
  i.nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  // The inode serves as the file index; callers compare it together with the volume serial number
  // to tell whether two handles lead to one file.
  const uint64_t ino = static_cast<uint64_t>(st.st_ino);
  i.nFileIndexHigh = static_cast<DWORD>(ino >> 32);
  i.nFileIndexLow = static_cast<DWORD>(ino);
  return TRUE;
}

// Returns the low half and, if asked, the high half of the size. Folders count as 0, not as the
// size the host keeps for them.
DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  auto f = fileOf(hFile);
  struct stat st;
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  if (zplat::sys::fstat(f->fd, &st) != 0) {
    SetLastError(hostfs::errnoToWin32(errno));
    return INVALID_FILE_SIZE;
  }
  uint64_t size = f->isDir ? 0 : static_cast<uint64_t>(st.st_size);
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  DWORD low = static_cast<DWORD>(size);
  // A file of 4294967295 bytes has a low half equal to the failure value, so the last error is
  // cleared to mark success.
  if (low == INVALID_FILE_SIZE) SetLastError(NO_ERROR);
  return low;
}

// The 64-bit form needs no last-error convention, as success is told by the return value alone.
BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  auto f = fileOf(hFile);
  if (!f) return fail(ERROR_INVALID_HANDLE);
  if (!lpFileSize) return fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (zplat::sys::fstat(f->fd, &st) != 0) return fail(hostfs::errnoToWin32(errno));
  lpFileSize->QuadPart = f->isDir ? 0 : st.st_size;
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
  auto f = fileOf(hFile);
  if (!f) return fail(ERROR_INVALID_HANDLE);
  if (!f->canWrite) return fail(ERROR_ACCESS_DENIED);
  // fdatasync waits for the data and for what is needed to read it back, such as the size, but not
  // for changed times. Folder handles do not get here, because their canWrite is off.
  if (::fdatasync(f->fd) != 0) return fail(hostfs::errnoToWin32(errno));
  return TRUE;
}

// The current file pointer becomes the new length. In a 100-byte file, position 10 cuts it to 10
// bytes, while position 200 extends it with zeros. The pointer itself does not move.
BOOL WINAPI SetEndOfFile(HANDLE hFile) {
  zplat::detail::noteLocalWrite();
  auto f = fileOf(hFile);
  if (!f) return fail(ERROR_INVALID_HANDLE);
  if (f->isDir || !f->canWrite) return fail(ERROR_ACCESS_DENIED);
  off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(f->fd, pos) != 0) return fail(hostfs::errnoToWin32(errno));
  return TRUE;
}

BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                        LPFILETIME lpLastWriteTime) {
  auto f = fileOf(hFile);
  if (!f) return fail(ERROR_INVALID_HANDLE);
  struct stat st;
  if (zplat::sys::fstat(f->fd, &st) != 0) return fail(hostfs::errnoToWin32(errno));
  // An empty path with AT_EMPTY_PATH makes statx describe the descriptor itself, so a rename since
  // the open does not matter.
  if (lpCreationTime) *lpCreationTime = toFiletime(birthTime(f->fd, "", AT_EMPTY_PATH, st));
  if (lpLastAccessTime) *lpLastAccessTime = toFiletime(st.st_atim);
  if (lpLastWriteTime) *lpLastWriteTime = toFiletime(st.st_mtim);
  return TRUE;
}

BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                        const FILETIME* lpLastWriteTime) {
  (void)lpCreationTime;  // the host cannot set a birth time
  auto f = fileOf(hFile);
  if (!f) return fail(ERROR_INVALID_HANDLE);
  if (!f->canWriteAttrs) return fail(ERROR_ACCESS_DENIED);
  // A null pointer, an all-zero time and an all-ones time each mean "leave this one as it is",
  // which UTIME_OMIT tells the kernel. Converting them would write a real and wrong date.
  auto pick = [](const FILETIME* ft) {
    struct timespec ts;
    if (!ft || (ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0) ||
        (ft->dwLowDateTime == 0xFFFFFFFF && ft->dwHighDateTime == 0xFFFFFFFF)) {
      ts.tv_sec = 0;
      ts.tv_nsec = UTIME_OMIT;
      return ts;
    }
    return fromFiletime(*ft);
  };
  // The order is fixed by futimens: access time first, then modification time.
  struct timespec times[2] = {pick(lpLastAccessTime), pick(lpLastWriteTime)};
  if (::futimens(f->fd, times) != 0) {
    // A descriptor opened for attributes only (O_PATH) goes through /proc.
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", f->fd);
    if (::utimensat(AT_FDCWD, proc, times, 0) != 0) return fail(hostfs::errnoToWin32(errno));
  }
  return TRUE;
}

// Needs no handle: the lookup already brings the stat result, and report combines it with the
// stored bits into the Windows value.
DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  fs::Resolved r;
  if (DWORD e = fs::resolve(lpFileName, r); e != ERROR_SUCCESS) {
    SetLastError(e);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (!r.exists) {
    SetLastError(notFound(r));
    return INVALID_FILE_ATTRIBUTES;
  }
  return attrs::report(attrs::stored(r.host, r.st, r.heard), r.st);
}

BOOL WINAPI GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation) {
  if (fInfoLevelId != GetFileExInfoStandard || !lpFileInformation) return fail(ERROR_INVALID_PARAMETER);
  fs::Resolved r;
  if (DWORD e = fs::resolve(lpFileName, r); e != ERROR_SUCCESS) return fail(e);
  if (!r.exists) return fail(notFound(r));
  auto* d = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
  // A creation time that the lookup already learned is passed along, which spares fillInfo a statx
  // call; null makes it ask.
  fillInfo(r.host, r.st, attrs::stored(r.host, r.st, r.heard), *d, r.hasBirthTime ? &r.birthTime : nullptr);
  return TRUE;
}

namespace zplat::files {
// Shared by the path and the handle queries. The caller supplies stat and stored bits, so only the
// creation time may need another look at the host, and that one goes by path.
void fillInfo(const std::string& host, const struct stat& st, DWORD storedBits, WIN32_FILE_ATTRIBUTE_DATA& d,
              const struct timespec* birth) {
  d.dwFileAttributes = attrs::report(storedBits, st);
  d.ftCreationTime = toFiletime(birth ? *birth : birthTime(AT_FDCWD, host.c_str(), 0, st));
  d.ftLastAccessTime = toFiletime(st.st_atim);
  d.ftLastWriteTime = toFiletime(st.st_mtim);
  // Folders report size 0. A file of 5 GiB, 0x140000000 bytes, is split into high 1 and low
  // 0x40000000.
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d.nFileSizeLow = static_cast<DWORD>(size);
}
}  // namespace zplat::files

BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  fs::Resolved r;
  if (DWORD e = fs::resolve(lpFileName, r); e != ERROR_SUCCESS) return fail(e);
  if (!r.exists) return fail(notFound(r));
  if (!S_ISREG(r.st.st_mode) && !S_ISDIR(r.st.st_mode)) return fail(ERROR_ACCESS_DENIED);
  // Bits outside the kept set are dropped silently. FILE_ATTRIBUTE_NORMAL (0x80) thus becomes 0,
  // which clears the four stored bits.
  if (int e = attrs::store(r.host, r.st, dwFileAttributes & kKeptAttrs); e != 0) return fail(hostfs::errnoToWin32(e));
  return TRUE;
}

// Asks first whether the name itself is a link, since the ordinary lookup that follows is meant
// for real files.
BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  // A link is removed itself, never its target (as on Windows); a link to
  // a folder is removed with RemoveDirectoryW.
  bool link = false, linkToDir = false;
  std::string linkHost;
  if (DWORD e = fs::resolveLink(lpFileName, link, linkHost, linkToDir); e != ERROR_SUCCESS) return fail(e);
  if (link) {
    if (linkToDir) return fail(ERROR_ACCESS_DENIED);
    if (::unlink(linkHost.c_str()) != 0) return fail(hostfs::errnoToWin32(errno));
    return TRUE;
  }
  fs::Resolved r;
  if (DWORD e = fs::resolve(lpFileName, r); e != ERROR_SUCCESS) return fail(e);
  if (!r.exists) return fail(notFound(r));
  if (S_ISDIR(r.st.st_mode)) return fail(ERROR_ACCESS_DENIED);
  // The host's unlink asks only for rights on the folder, so the Windows rule for read-only files
  // has to be kept here.
  if (attrs::stored(r.host, r.st) & FILE_ATTRIBUTE_READONLY) return fail(ERROR_ACCESS_DENIED);
  hostfs::durableWrite();
  if (::unlink(r.host.c_str()) != 0) return fail(hostfs::errnoToWin32(errno));
  // Done only after the unlink succeeded, so that a file that could not be deleted keeps its
  // attributes.
  attrs::forget(r.st);
  return TRUE;
}

// Fills a temporary file beside the target and renames it at the end, so the target name leads to
// the old file or to the whole copy, never to a part. Mode, stored attributes and times come
// along.
BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  fs::Resolved rs, rd;
  if (DWORD e = fs::resolve(lpExistingFileName, rs); e != ERROR_SUCCESS) return fail(e);
  if (!rs.exists) return fail(notFound(rs));
  if (!S_ISREG(rs.st.st_mode)) return fail(ERROR_ACCESS_DENIED);
  if (DWORD e = fs::resolve(lpNewFileName, rd); e != ERROR_SUCCESS) return fail(e);
  if (!rd.parentExists) return fail(ERROR_PATH_NOT_FOUND);
  if (rd.isRoot) return fail(ERROR_ACCESS_DENIED);
  if (rd.exists) {
    if (S_ISDIR(rd.st.st_mode) || !S_ISREG(rd.st.st_mode)) return fail(ERROR_ACCESS_DENIED);
    // Source and target may be one file under two names; this is refused before anything is
    // written.
    if (sameFile(rs.st, rd.st)) return fail(ERROR_SHARING_VIOLATION);
    if (bFailIfExists) return fail(ERROR_FILE_EXISTS);
    if (attrs::stored(rd.host, rd.st) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)) return fail(ERROR_ACCESS_DENIED);
  }
  if (faults::hit("file.write")) return fail(ERROR_DISK_FULL);
  hostfs::durableWrite();

  int in = openRegular(rs.host, true, false);
  if (in < 0) return fail(hostfs::errnoToWin32(-in));
  struct stat sst;
  // Taken from the opened descriptor, so that mode, attributes and times belong to the file whose
  // bytes are read, even if the name was replaced since the lookup.
  zplat::sys::fstat(in, &sst);
  DWORD bits = attrs::storedFd(in, sst);
  std::string tmp;
  int out = freshTemp(rd.parent, tmp);
  if (out < 0) {
    ::close(in);
    return fail(hostfs::errnoToWin32(-out));
  }
  int err = 0;
  char buf[65536];
  while (err == 0) {
    ssize_t n = zplat::sys::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    // A write may take less than offered: if 40000 of 65536 bytes go out, the next round starts at
    // 40000 with the remaining 25536. An error leaves this loop, and `err` then ends the outer
    // one.
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      off += w;
    }
  }
  ::close(in);
  if (err == 0) {
    ::fchmod(out, sst.st_mode & 07777);
    struct stat tst;
    zplat::sys::fstat(out, &tst);
    err = attrs::storeFd(out, tst, bits);
  }
  if (err == 0) {
    // Times last: the writes above moved them.
    struct timespec times[2] = {sst.st_atim, sst.st_mtim};
    if (::futimens(out, times) != 0) err = errno;
  }
  // Some file systems report a failed write only at close, so its result counts and is known
  // before the rename makes the copy visible.
  if (::close(out) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), (rd.parent + "/" + rd.name).c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return fail(hostfs::errnoToWin32(err));
  }
  // The rename replaced the old target's inode, so its stored attributes are dropped.
  if (rd.exists) attrs::forget(rd.st);
  return TRUE;
}

// Without flags an existing target is not replaced.
BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
  return MoveFileExW(lpExistingFileName, lpNewFileName, 0);
}

// Has three ways to finish: a new spelling of the same entry, the replacement of an existing file,
// or a move to a free name.
BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  if (!lpNewFileName) return fail(ERROR_INVALID_PARAMETER);  // delete-on-reboot is not emulated
  fs::Resolved rs, rd;
  if (DWORD e = fs::resolve(lpExistingFileName, rs); e != ERROR_SUCCESS) return fail(e);
  if (!rs.exists) return fail(notFound(rs));
  if (rs.isRoot) return fail(ERROR_ACCESS_DENIED);
  // The target is parsed separately because its last part, as the caller spelled it, is needed
  // when only the spelling changes.
  fs::WinPath dp;
  if (DWORD e = fs::parse(lpNewFileName, dp); e != ERROR_SUCCESS) return fail(e);
  if (DWORD e = fs::resolve(dp, rd); e != ERROR_SUCCESS) return fail(e);
  if (!rd.parentExists) return fail(ERROR_PATH_NOT_FOUND);
  if (rd.isRoot) return fail(ERROR_ACCESS_DENIED);
  if (rd.exists && !(dwFlags & MOVEFILE_REPLACE_EXISTING) && !sameFile(rs.st, rd.st)) return fail(ERROR_ALREADY_EXISTS);
  hostfs::durableWrite();
  if (rd.exists && sameFile(rs.st, rd.st)) {
    // The same entry under another spelling: rename to the new spelling.
    std::string spelled;
    if (!fs::toUtf8(dp.parts.back(), spelled)) return fail(ERROR_INVALID_NAME);
    if (::rename(rs.host.c_str(), (rd.parent + "/" + spelled).c_str()) != 0) return fail(hostfs::errnoToWin32(errno));
    return TRUE;
  }
  if (rd.exists) {
    if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return fail(ERROR_ALREADY_EXISTS);
    // Replacement is for files alone: a folder on either side is refused, whatever the flags say.
    if (S_ISDIR(rd.st.st_mode) || S_ISDIR(rs.st.st_mode)) return fail(ERROR_ACCESS_DENIED);
    if (attrs::stored(rd.host, rd.st) & FILE_ATTRIBUTE_READONLY) return fail(ERROR_ACCESS_DENIED);
    if (::rename(rs.host.c_str(), rd.host.c_str()) != 0) return fail(hostfs::errnoToWin32(errno));
    attrs::forget(rd.st);
    return TRUE;
  }
  // RENAME_NOREPLACE makes the kernel refuse a target that appeared after the lookup, which a
  // plain rename would overwrite.
  if (::renameat2(AT_FDCWD, rs.host.c_str(), AT_FDCWD, rd.host.c_str(), RENAME_NOREPLACE) != 0) {
    // rename cannot cross file systems, and no copy is made in its place.
    if (errno == EXDEV) return fail(ERROR_NOT_SAME_DEVICE);
    if (errno == EEXIST) return fail(ERROR_ALREADY_EXISTS);
    if (errno == EINVAL) return fail(ERROR_ACCESS_DENIED);  // a folder into itself
    return fail(hostfs::errnoToWin32(errno));
  }
  return TRUE;
}

// Creates the last folder only; one missing further up gives ERROR_PATH_NOT_FOUND. An existing
// file of that name counts as already existing too.
BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
  (void)lpSecurityAttributes;
  fs::Resolved r;
  if (DWORD e = fs::resolve(lpPathName, r); e != ERROR_SUCCESS) return fail(e);
  if (r.exists) return fail(ERROR_ALREADY_EXISTS);
  if (!r.parentExists) return fail(ERROR_PATH_NOT_FOUND);
  hostfs::durableWrite();
  // EEXIST can still come when the name was created after the lookup, and gets the same error as
  // above. The process's umask reduces 0777.
  if (::mkdir(r.host.c_str(), 0777) != 0) return fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : hostfs::errnoToWin32(errno));
  return TRUE;
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
  // A link to a folder is removed itself, whatever its target holds.
  bool link = false, linkToDir = false;
  std::string linkHost;
  if (DWORD e = fs::resolveLink(lpPathName, link, linkHost, linkToDir); e != ERROR_SUCCESS) return fail(e);
  if (link) {
    if (!linkToDir) return fail(ERROR_DIRECTORY);
    // To the host a link to a folder is not a folder, so unlink is the call that removes it.
    if (::unlink(linkHost.c_str()) != 0) return fail(hostfs::errnoToWin32(errno));
    return TRUE;
  }
  fs::Resolved r;
  if (DWORD e = fs::resolve(lpPathName, r); e != ERROR_SUCCESS) return fail(e);
  if (!r.exists) return fail(notFound(r));
  if (r.isRoot) return fail(ERROR_ACCESS_DENIED);
  if (!S_ISDIR(r.st.st_mode)) return fail(ERROR_DIRECTORY);
  hostfs::durableWrite();
  if (::rmdir(r.host.c_str()) != 0) {
    // POSIX allows either errno for a folder that still has entries.
    if (errno == ENOTEMPTY || errno == EEXIST) return fail(ERROR_DIR_NOT_EMPTY);
    return fail(hostfs::errnoToWin32(errno));
  }
  attrs::forget(r.st);
  return TRUE;
}
