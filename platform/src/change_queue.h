// Internal: the process's one queue of change notices (inotify), shared by
// every user that keeps what it read of the root across calls: the machine
// cache (the root folder), the path memo (the folders lookups walked) and
// the folder watch (folder_watch.h: values files, registry keys, ini files,
// library images, attribute bits).
//
// The queue owns the instance, reads it, and hands each user only the
// notices of the watches it holds, of the kinds it asked for. A watch on a
// folder two users hold is one watch of the instance (masks add up),
// removed when its last holder lets it go. The queue's epoch moves whenever every watch was lost
// at once (the queue overflowed or failed, the root changed, the process is
// a forked child, whose inherited instance is the parent's): a user whose
// watches carry an older epoch forgets them without letting them go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zplat::detail::changes {

enum Client : unsigned { kMachine, kPaths, kFolders, kClientCount };

struct Notice {
  int wd;
  uint32_t mask;
  std::string name;  // empty for a notice about the watched folder itself
};

// Reads the queue and moves `client`'s notices since its last call into
// `out`. `lost` is set when notices of the client's were dropped (it held
// more than the queue keeps for it): its watches still stand, but what it
// kept must be looked at again. Returns the epoch, 0 when no instance can
// be had (the client then asks the disk itself). With `read` false the
// instance is not read: the caller knows it was read since what it asks
// about began (readsHere()). Inside a read pass the instance is read at
// most once per pass stamp by each thread, whichever client asks: another
// process's changes may wait for the next pass, and a write of this process
// moves the stamp.
uint64_t take(Client client, std::vector<Notice>& out, bool& lost, bool read = true);

// Reads the instance for this thread's read pass stamp `pass` (not 0), as
// the first take() of the stamp would: called where an operation begins or
// restarts, so the lookups of the operation find the news sorted already and
// make no call of their own. Does nothing when no instance is open yet.
void readForPass(uint64_t pass);

// How many times this thread read the instance to its end: a call that
// sees the count move knows of every change that ended before the read.
uint64_t readsHere();

// Watches host folder `path` for `mask` on behalf of `client` at epoch
// `epoch` (as take() returned it): the watch descriptor, or -1 (errno set;
// ESTALE when the epoch has moved). The client is told of the events of
// `mask` (of every call for the folder) and of the watch's end.
int add(Client client, uint64_t epoch, const char* path, uint32_t mask);

// Lets go of `client`'s watch `wd` made at `epoch`.
void release(Client client, uint64_t epoch, int wd);

// Cheap check without the queue's lock: true when `epoch` may no longer be
// the queue's (a fork or a loss since); the client then calls take().
bool moved(uint64_t epoch);

}  // namespace zplat::detail::changes
