// The process's watch over the folders whose reads are kept across read
// passes (see folder_watch.h).
#include "folder_watch.h"

#include <sys/inotify.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "change_queue.h"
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
  uint64_t epoch = 0;  // the queue's, when the folders were watched; 0: none to be had
  uint64_t generation = 1;
  std::unordered_map<std::string, int> folders;  // watched host folder -> watch descriptor
  std::vector<changes::Notice> notices;          // kept for its capacity
};

Watch& watch() {
  static Watch* w = [] {
    onRootChange([] {
      Watch& k = watch();
      std::lock_guard<std::mutex> lk(k.mu);
      for (const auto& [dir, wd] : k.folders) changes::release(changes::kFolders, k.epoch, wd);
      k.folders.clear();
      ++k.generation;
    });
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

// Takes in this watch's notices; any news moves the generation. The caller
// holds w.mu.
void drain(Watch& w) {
  bool lost = false;
  w.notices.clear();
  const uint64_t epoch = changes::take(changes::kFolders, w.notices, lost);
  if (epoch != w.epoch || lost) {
    // Lost notices may have dropped watches the map still names.
    for (const auto& [dir, wd] : w.folders) changes::release(changes::kFolders, w.epoch, wd);
    w.folders.clear();
    w.epoch = epoch;
    ++w.generation;
  }
  if (w.notices.empty()) return;
  ++w.generation;
  for (const changes::Notice& n : w.notices) {
    if (n.mask & IN_IGNORED) {
      dropDescriptor(w, n.wd);
    } else if (n.mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT)) {
      changes::release(changes::kFolders, w.epoch, n.wd);
      dropDescriptor(w, n.wd);
    }
  }
}

// The pass stamp at which this thread last read the queue.
thread_local uint64_t t_drained = 0;

}  // namespace

uint64_t watchGeneration(uint64_t pass) {
  Watch& w = watch();
  std::lock_guard<std::mutex> lk(w.mu);
  if (t_drained != pass || changes::moved(w.epoch)) {
    drain(w);
    t_drained = pass;
  }
  return w.epoch != 0 ? w.generation : 0;
}

uint64_t watchGenerationNow() {
  Watch& w = watch();
  std::lock_guard<std::mutex> lk(w.mu);
  drain(w);
  return w.epoch != 0 ? w.generation : 0;
}

uint64_t watchArm(const std::string& top, const std::string& folder) {
  if (folder.compare(0, top.size(), top) != 0 || (folder.size() > top.size() && folder[top.size()] != '/')) return 0;
  Watch& w = watch();
  std::lock_guard<std::mutex> lk(w.mu);
  drain(w);
  if (w.epoch == 0) return 0;  // no instance: readers look themselves
  size_t end = top.size();
  for (;;) {
    const std::string dir = folder.substr(0, end);
    if (!w.folders.count(dir)) {
      if (w.folders.size() >= kMaxWatched) return 0;
      const int wd = changes::add(changes::kFolders, w.epoch, dir.c_str(), kWatchMask);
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
  return w.epoch != 0 ? w.generation : 0;
}

}  // namespace zplat::detail
