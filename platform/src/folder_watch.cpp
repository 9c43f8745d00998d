// The process's watch over the folders whose reads are kept across read
// passes (see folder_watch.h).
#include "folder_watch.h"

#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "root.h"

namespace zplat::detail {
namespace {

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Watches are a machine-wide resource: a process that has looked at many
// folders (a walk over a large registry) keeps the rest to plain looks.
constexpr size_t kMaxWatched = 1024;

struct Watch {
  std::mutex mu;
  int fd = -1;
  bool unavailable = false;
  uint64_t generation = 1;
  std::unordered_map<std::string, int> folders;  // watched host folder -> watch descriptor
};
std::atomic<bool> g_forked{false};

void closeWatch(Watch& w) {
  if (w.fd >= 0) ::close(w.fd);
  w.fd = -1;
  w.folders.clear();
  ++w.generation;
}

Watch& watch() {
  static Watch* w = [] {
    onRootChange([] {
      Watch& k = watch();
      std::lock_guard<std::mutex> lk(k.mu);
      closeWatch(k);
      k.unavailable = false;
    });
    // A child shares the parent's queue: it must read a queue of its own.
    ::pthread_atfork(nullptr, nullptr, [] { g_forked.store(true); });
    return new Watch;  // never destroyed: other statics may read at exit
  }();
  return *w;
}

// Forgets a watch the kernel dropped or whose folder moved from its path.
void dropDescriptor(Watch& w, int wd) {
  for (auto it = w.folders.begin(); it != w.folders.end();) {
    if (it->second == wd) {
      it = w.folders.erase(it);
    } else {
      ++it;
    }
  }
}

// Reads what the queue holds; any news moves the generation. The caller
// holds w.mu.
void drain(Watch& w) {
  if (g_forked.exchange(false)) {
    // The inherited descriptor is the parent's queue too; this process
    // closes its own reference only.
    closeWatch(w);
    w.unavailable = false;
  }
  if (w.fd < 0) return;
  alignas(struct inotify_event) char buf[4096];
  for (;;) {
    const ssize_t n = ::read(w.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) closeWatch(w);
      return;
    }
    if (n == 0) return;
    ++w.generation;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
      const auto* ev = reinterpret_cast<const struct inotify_event*>(buf + at);
      if (ev->mask & IN_Q_OVERFLOW) {
        // Lost events may have dropped watches the map still names.
        closeWatch(w);
        return;
      }
      if (ev->mask & IN_IGNORED) {
        dropDescriptor(w, ev->wd);
      } else if (ev->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT)) {
        ::inotify_rm_watch(w.fd, ev->wd);
        dropDescriptor(w, ev->wd);
      }
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
    }
  }
}

// The pass stamp at which this thread last read the queue.
thread_local uint64_t t_drained = 0;

}  // namespace

uint64_t watchGeneration(uint64_t pass) {
  Watch& w = watch();
  std::lock_guard<std::mutex> lk(w.mu);
  if (t_drained != pass || g_forked.load()) {
    drain(w);
    t_drained = pass;
  }
  return w.fd >= 0 ? w.generation : 0;
}

uint64_t watchArm(const std::string& top, const std::string& folder) {
  if (folder.compare(0, top.size(), top) != 0 || (folder.size() > top.size() && folder[top.size()] != '/')) return 0;
  Watch& w = watch();
  std::lock_guard<std::mutex> lk(w.mu);
  drain(w);
  if (w.unavailable) return 0;
  if (w.fd < 0) {
    w.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w.fd < 0) {
      w.unavailable = true;  // out of instances: readers look themselves
      return 0;
    }
  }
  size_t end = top.size();
  for (;;) {
    const std::string dir = folder.substr(0, end);
    if (!w.folders.count(dir)) {
      if (w.folders.size() >= kMaxWatched) return 0;
      const int wd = ::inotify_add_watch(w.fd, dir.c_str(), kWatchMask);
      if (wd < 0) {
        // A missing folder below the top: its parent's watch reports its making.
        if (errno == ENOENT && end > top.size()) break;
        return 0;
      }
      w.folders[dir] = wd;
    }
    if (end >= folder.size()) break;
    end = folder.find('/', end + 1);
    if (end == std::string::npos) end = folder.size();
  }
  // News that came before the arming is counted now, so the generation
  // handed out is one the caller's look that follows is newer than.
  drain(w);
  return w.fd >= 0 ? w.generation : 0;
}

}  // namespace zplat::detail
