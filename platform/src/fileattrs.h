// Internal: the Windows attribute bits of files and folders.
//
// READONLY, HIDDEN, SYSTEM and ARCHIVE are kept by the layer (CI runs as
// root, so mode bits would enforce nothing): in the extended attribute
// "user.zplat.attrs" (4 bytes, little-endian) or, on a file system without
// user extended attributes, in a side table <root>/.attrs.tab keyed by
// device and inode (the key follows a rename; a delete through the layer
// drops the entry). Setting ZELT_PLATFORM_NO_XATTR=1 forces the side table,
// for tests.
#pragma once

#include <sys/stat.h>

#include <string>

#include "zplat/wintypes.h"

namespace zplat::attrs {

// The bits stored; anything else is derived from the host object. `heard`:
// the change queue was read during the caller's call, before `st` was
// taken (Resolved::heard), so the bits kept need no second read of it.
DWORD stored(const std::string& host, const struct stat& st, bool heard = false);
DWORD storedFd(int fd, const struct stat& st);

// Replaces the stored bits. Returns 0 or errno.
int store(const std::string& host, const struct stat& st, DWORD bits);
int storeFd(int fd, const struct stat& st, DWORD bits);

// Drops what the side table knows of a deleted object.
void forget(const struct stat& st);

// What GetFileAttributesW reports: the stored bits, plus DIRECTORY for a
// folder; NORMAL when nothing else is set.
DWORD report(DWORD storedBits, const struct stat& st);

}  // namespace zplat::attrs
