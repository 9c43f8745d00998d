// Internal: what a reader keeps of one file across calls (a resource
// library's parsed image, a file's attribute bits) stays good while the
// process's folder watch (folder_watch.h, whose rule this is) tells of
// nothing that touched the file since the read began.
//
// The reader arms a watch on the file's folder before it reads, and keeps
// the mark arm() gives with what it read. The kernel queues an event before
// the call that made the change returns, whichever process made it, so a
// check that reads the queue first knows of every change that ended before
// it began: an event naming the file (a change of its contents or status,
// its making, deletion and moves), the folder moved or
// deleted, a lost queue (an overflow, a fork, a root change) make the mark
// stale. No times are compared, so the file-system clock's granularity
// plays no part.
//
// The watch sees a file under the one name it was read by: a file with more
// than one name (hard links) can change under another, and is no file to
// keep by a mark. Where no watch can be placed (out of instances or
// watches, the queue unavailable) arm() gives an empty mark and the reader
// keeps by its own older rule (as past the watch's limit of folders).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "change_queue.h"

namespace zplat::detail::kept {

struct Mark {
  uint64_t epoch = 0;  // the queue's at the arming; 0: no watch
  int wd = -1;         // the folder's watch
  uint64_t seq = 0;    // the news counted before the read began
  explicit operator bool() const { return epoch != 0; }
};

// Whether what is read of a file of status `st` may be kept by a mark: a
// folder, or a file with one name.
inline bool markable(const struct stat& st) { return S_ISDIR(st.st_mode) || st.st_nlink <= 1; }

// Watches the folder of host path `path` before the read whose result is
// kept: the mark to keep with it, empty when no watch can be placed.
Mark arm(const std::string& path);

// True when the queue told of nothing that touched `path` since `mark` was
// armed for it. Inside a read pass (readPassStamp() `pass`, not 0) the
// queue is read once per stamp, as other passes' watches do; else at every
// check, unless `heard`: the caller's call read it already (a path lookup
// through the kept folders, pathmap.h).
bool unchanged(const std::string& path, const Mark& mark, uint64_t pass, bool heard = false);

}  // namespace zplat::detail::kept
