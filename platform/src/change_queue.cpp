// The process's one queue of change notices (see change_queue.h).
#include "change_queue.h"

#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <unordered_map>

#include "root.h"
#include "sysio.h"

namespace zplat::detail::changes {
namespace {

// Notices kept for a client that does not come to take them (the machine
// cache between two looks); beyond, the client is told they were lost.
constexpr size_t kMaxPending = 16384;

// What each client asked to hear of one watch (with kAlwaysTold); a client
// with an empty mask does not hold it.
struct Holders {
  uint32_t mask[kClientCount] = {};
  bool any() const {
    for (uint32_t m : mask)
      if (m) return true;
    return false;
  }
};

// Told to every holder whatever it asked for: the watch ended, or the
// folder's file system went away.
constexpr uint32_t kAlwaysTold = IN_IGNORED | IN_UNMOUNT;

struct Queue {
  std::mutex mu;
  int fd = -1;
  bool unavailable = false;  // out of instances: until the root changes
  std::atomic<uint64_t> epoch{1};
  std::unordered_map<int, Holders> holders;  // by watch descriptor
  std::vector<Notice> pending[kClientCount];
  bool missed[kClientCount] = {};
};
std::atomic<bool> g_forked{false};

Queue& queue();

// Every watch is gone: closes this process's reference to the instance
// (in a forked child it is still the parent's, so no watch is removed).
void lose(Queue& q) {
  if (q.fd >= 0) ::close(q.fd);
  q.fd = -1;
  q.holders.clear();
  for (unsigned c = 0; c < kClientCount; ++c) {
    q.pending[c].clear();
    q.missed[c] = false;
  }
  q.epoch.fetch_add(1);
}

Queue& queue() {
  static Queue* q = [] {
    auto* made = new Queue;  // never destroyed: users may ask at exit
    onRootChange([] {
      Queue& k = queue();
      std::lock_guard<std::mutex> lk(k.mu);
      lose(k);
      k.unavailable = false;
    });
    // Users lock their own state before the queue's, and register their
    // fork handlers after this one, so theirs are taken first.
    ::pthread_atfork([] { queue().mu.lock(); }, [] { queue().mu.unlock(); },
                     [] {
                       g_forked.store(true);
                       queue().mu.unlock();
                     });
    return made;
  }();
  return *q;
}

// Makes sure the instance is this process's own and open; the caller holds
// q.mu. False when none can be had.
bool ready(Queue& q) {
  if (g_forked.exchange(false)) {
    lose(q);
    q.unavailable = false;
  }
  if (q.fd < 0 && !q.unavailable) {
    q.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    q.unavailable = q.fd < 0;
  }
  return q.fd >= 0;
}

// The reads of the instance this thread took to its end.
thread_local uint64_t t_reads = 0;
// The read pass stamp (readPassStamp()) at which this thread last read the
// instance to its end: within one stamp another process's changes may wait
// for the next pass, and this process's writes move the stamp, so one read
// serves every user that asks in the same stamp.
thread_local uint64_t t_readInPass = 0;

// The largest notice the instance hands out: its head and a name of
// NAME_MAX bytes with its terminator, padded to a multiple of the head.
constexpr size_t kLargestNotice = sizeof(struct inotify_event) +
                                  (NAME_MAX + 1 + sizeof(struct inotify_event) - 1) /
                                      sizeof(struct inotify_event) * sizeof(struct inotify_event);

// Sorts what the instance holds into the holders' pending notices.
void readAll(Queue& q) {
  alignas(struct inotify_event) char buf[16384];
  static_assert(sizeof buf > 2 * kLargestNotice);
  while (q.fd >= 0) {
    const ssize_t n = zplat::sys::read(q.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      ++t_reads;
      return;
    }
    if (n <= 0) return lose(q);
    // A read hands out notices while the next one fits and stops when none
    // is left: one that left room for the largest notice found the instance
    // empty, just as a read that finds nothing would, so none is asked for.
    const bool toItsEnd = sizeof buf - static_cast<size_t>(n) >= kLargestNotice;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
      const auto* ev = reinterpret_cast<const struct inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
      if (ev->mask & IN_Q_OVERFLOW) return lose(q);  // notices were lost, of whom is unknown
      auto it = q.holders.find(ev->wd);
      if (it == q.holders.end()) continue;  // let go of already
      for (unsigned c = 0; c < kClientCount; ++c) {
        const uint32_t asked = it->second.mask[c];
        if (!(ev->mask & asked) || q.missed[c]) continue;
        if (q.pending[c].size() >= kMaxPending) {
          q.pending[c].clear();
          q.missed[c] = true;
          continue;
        }
        q.pending[c].push_back({ev->wd, ev->mask, ev->len ? std::string(ev->name) : std::string()});
      }
      if (ev->mask & IN_IGNORED) q.holders.erase(it);
    }
    if (toItsEnd) {
      ++t_reads;
      return;
    }
  }
}

}  // namespace

uint64_t take(Client client, std::vector<Notice>& out, bool& lost, bool read) {
  Queue& q = queue();
  std::lock_guard<std::mutex> lk(q.mu);
  lost = false;
  if (!ready(q)) return 0;
  if (read) {
    const uint64_t pass = readPassStamp();
    if (pass == 0 || pass != t_readInPass) {
      const uint64_t before = t_reads;
      readAll(q);
      if (t_reads != before) t_readInPass = pass;
    }
  }
  if (!ready(q)) return 0;  // a failed read lost the instance; a new one is open now
  out.swap(q.pending[client]);
  q.pending[client].clear();
  lost = q.missed[client];
  q.missed[client] = false;
  return q.epoch.load();
}

int add(Client client, uint64_t epoch, const char* path, uint32_t mask) {
  Queue& q = queue();
  std::lock_guard<std::mutex> lk(q.mu);
  if (g_forked.load() || q.fd < 0 || epoch != q.epoch.load()) {
    errno = ESTALE;
    return -1;
  }
  // IN_MASK_ADD: another holder of the same folder keeps what it asked for.
  const int wd = zplat::sys::inotify_add_watch(q.fd, path, mask | IN_MASK_ADD);
  if (wd >= 0) q.holders[wd].mask[client] |= (mask & IN_ALL_EVENTS) | kAlwaysTold;
  return wd;
}

void release(Client client, uint64_t epoch, int wd) {
  Queue& q = queue();
  std::lock_guard<std::mutex> lk(q.mu);
  if (g_forked.load() || q.fd < 0 || epoch != q.epoch.load()) return;
  auto it = q.holders.find(wd);
  if (it == q.holders.end() || !it->second.mask[client]) return;
  it->second.mask[client] = 0;
  if (!it->second.any()) {
    q.holders.erase(it);
    ::inotify_rm_watch(q.fd, wd);
  }
}

void readForPass(uint64_t pass) {
  if (pass == 0 || pass == t_readInPass) return;
  Queue& q = queue();
  std::lock_guard<std::mutex> lk(q.mu);
  // A process that never kept anything has no instance to read, and makes
  // none here.
  if (g_forked.load() || q.fd < 0) return;
  const uint64_t before = t_reads;
  readAll(q);
  if (t_reads != before) t_readInPass = pass;
}

uint64_t readsHere() { return t_reads; }

bool moved(uint64_t epoch) { return g_forked.load(std::memory_order_relaxed) || queue().epoch.load(std::memory_order_relaxed) != epoch; }

}  // namespace zplat::detail::changes
