// Internal: host-file primitives shared by the file, profile, registry and
// machine layers. Host paths only; Windows paths are mapped by pathmap.h.
#pragma once

#include <cstddef>
#include <string>

#include "zplat/wintypes.h"

namespace zplat::hostfs {

// Exclusive lock held across processes (and threads) for one key, usually a
// normalised host path. The lock file lives under <root>/.locks, never
// beside the data: a data file is replaced by rename, which would leave a
// lock on the old inode.
class KeyLock {
 public:
  explicit KeyLock(const std::string& key);
  ~KeyLock();
  KeyLock(const KeyLock&) = delete;
  KeyLock& operator=(const KeyLock&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Replaces a file whole: writes a temporary file in the same folder and
// renames it over the target, so that a reader, or a writer killed half-way,
// sees the old file or the new one and never a torn one. No fsync: power
// loss is not covered. Honours the "file.write" fault point (fails with
// ENOSPC) and "file.rename.kill" (the process exits between the temporary
// file and the rename, for crash tests).
// Returns 0 or an errno value.
// `keepAttrs` false leaves the Windows attributes behind; the attribute
// table itself is written that way, since carrying attributes would take the
// table's own lock a second time.
//
// `kept`, when not null, receives an open descriptor of the new
// file (the caller closes it), or -1 when the replacement failed. Holding
// it keeps the new inode from being reused, so a cache may take the inode
// number as the identity of the content it wrote.
int replaceFile(const std::string& path, const void* data, size_t size, bool keepAttrs = true,
                int* kept = nullptr);

// The crash point over every durable write ("durable.write.kill"): ini
// writes, file replacements, copies, moves and deletions, folders, printer
// data and registry keys and values. Called right before the write lands,
// so a test that arms it with skip k-1 ends the process (exit code 86) with
// writes 1..k-1 done and write k not; zplat::faults::calls counts them.
void durableWrite();

// Reads a whole regular file. Anything that is not a regular file (a FIFO,
// socket or device) is refused with EACCES without being opened for
// reading, so a read never blocks. Returns 0 or an errno value.
int readFile(const std::string& path, std::string& out);

// Creates a folder and its parents (mode 0777 before umask). Returns 0 or errno.
int makeDirs(const std::string& path);

// The Win32 error code closest to an errno value.
DWORD errnoToWin32(int err);

}  // namespace zplat::hostfs
