// The process's one watch over the folders whose reads are kept (see
// folder_watch.h and kept_file.h): one set of watched folders, one reading
// of their news, and one rule for when what was kept is dropped.
#include "folder_watch.h"

#include <pthread.h>
#include <sys/inotify.h>

#include <cerrno>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "change_queue.h"
#include "kept_file.h"
#include "root.h"
#include "zplat/host.h"

namespace zplat::detail {
namespace {

// Every folder hears of its entries' contents and status, of entries made,
// deleted or moved, and of its own end.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF;
// Watches are a machine-wide resource: a process that has looked at many
// folders (a walk over a large registry) keeps the rest to plain looks.
constexpr size_t kMaxWatched = 1024;
// Names told of in one folder beyond which the whole folder counts as
// changed (a folder written to all the time).
constexpr size_t kMaxNames = 256;

// Looks names up by view: a check makes no string.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

struct Folder {
  std::string path;
  bool chain = false;  // on the way to something kept by generation
  uint64_t since = 0;  // marks older than this are stale: watched anew, or too many names
  // file name -> the news that last named it
  std::unordered_map<std::string, uint64_t, NameHash, std::equal_to<>> told;
};

struct Watch {
  std::mutex mu;
  uint64_t epoch = 0;       // the queue's, when the folders were watched; 0: none to be had
  uint64_t seq = 1;         // moves with every piece of news
  uint64_t generation = 1;  // moves with news of a chain folder, and with every loss
  std::unordered_map<std::string, int> byPath;  // watched host folder -> watch descriptor
  std::unordered_map<int, Folder> folders;
  std::vector<changes::Notice> notices;  // kept for its capacity
};

// Lets every watch go (those of an older epoch are gone already: the queue
// ignores them); everything kept so far is stale. The caller holds w.mu.
void reset(Watch& w) {
  for (const auto& [wd, f] : w.folders) changes::release(changes::kFolders, w.epoch, wd);
  w.folders.clear();
  w.byPath.clear();
  ++w.seq;
  ++w.generation;
}

void forget(Watch& w, int wd) {
  auto it = w.folders.find(wd);
  if (it == w.folders.end()) return;
  w.byPath.erase(it->second.path);
  w.folders.erase(it);
}

Watch& watch() {
  static Watch* const w = [] {
    auto* made = new Watch;  // never destroyed: other statics may read at exit
    onRootChange([] {
      Watch& k = watch();
      std::lock_guard<std::mutex> lk(k.mu);
      reset(k);
    });
    // A fork while another thread checks must not leave the child's lock
    // held; the child's queue tells it of the fork. The queue's handlers are
    // registered first, so this lock is taken before the queue's.
    (void)changes::moved(0);
    ::pthread_atfork([] { watch().mu.lock(); }, [] { watch().mu.unlock(); }, [] { watch().mu.unlock(); });
    return made;
  }();
  return *w;
}

// Takes in the news (read from the instance first unless `heard`). The
// caller holds w.mu.
void drain(Watch& w, bool heard = false) {
  bool lost = false;
  w.notices.clear();
  const uint64_t epoch = changes::take(changes::kFolders, w.notices, lost, !heard);
  if (epoch != w.epoch || lost) {
    // Lost notices may have dropped watches the maps still name.
    reset(w);
    w.epoch = epoch;
  }
  for (const changes::Notice& n : w.notices) {
    auto it = w.folders.find(n.wd);
    if (it == w.folders.end()) continue;  // let go of already
    ++w.seq;
    if (it->second.chain) ++w.generation;
    if (n.mask & (kSelfEvents | IN_UNMOUNT | IN_IGNORED)) {
      // Its path names another folder now, or none.
      if (!(n.mask & IN_IGNORED)) changes::release(changes::kFolders, w.epoch, n.wd);
      forget(w, n.wd);
      continue;
    }
    if (n.name.empty()) continue;  // the folder's own status: no file's
    Folder& f = it->second;
    if (f.told.size() >= kMaxNames && !f.told.count(n.name)) {
      f.told.clear();
      f.since = w.seq;
    }
    f.told.insert_or_assign(n.name, w.seq);
  }
}

// The pass stamp at which this thread last took the news in.
thread_local uint64_t t_drained = 0;

// Takes the news in once per pass stamp `pass` (at every call outside a
// pass), or without reading the instance when `heard`.
void drainFor(Watch& w, uint64_t pass, bool heard = false) {
  if (heard) {
    drain(w, true);
  } else if (pass == 0 || t_drained != pass || changes::moved(w.epoch)) {
    drain(w);
    t_drained = pass;
  }
}

// Watches host folder `folder` (as a chain folder when `chain`): its watch
// descriptor, or -1 (errno set). The caller holds w.mu.
int watchFolder(Watch& w, const std::string& folder, bool chain) {
  auto at = w.byPath.find(folder);
  if (at != w.byPath.end()) {
    // A folder watched for its files' sake until now moves the generation
    // from here on; its news so far is counted in what the caller is handed.
    if (chain) w.folders[at->second].chain = true;
    return at->second;
  }
  if (w.folders.size() >= kMaxWatched) {
    errno = ENOSPC;
    return -1;
  }
  const int wd = changes::add(changes::kFolders, w.epoch, folder.c_str(), kWatchMask);
  if (wd < 0) return -1;
  if (w.folders.count(wd)) {
    // One folder under two paths (a mount seen twice): keep neither.
    forget(w, wd);
    changes::release(changes::kFolders, w.epoch, wd);
    ++w.generation;
    errno = EEXIST;
    return -1;
  }
  ++w.seq;
  w.folders[wd] = Folder{folder, chain, w.seq, {}};
  w.byPath.emplace(folder, wd);
  return wd;
}

// Host path `path` as its folder and the name in it.
void splitPath(std::string_view path, std::string_view& folder, std::string_view& name) {
  const size_t slash = path.find_last_of('/');
  folder = slash == std::string_view::npos ? std::string_view() : slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
  name = slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether what was kept by `mark` for file `name` of host folder `folder`
// still holds, by the one rule of folder_watch.h: the watch it was kept
// under still stands (same epoch, the folder still watched under that path)
// and no news since could touch it (none naming the file, nor too many names
// in the folder). The caller holds w.mu and took the news in.
bool holds(const Watch& w, const kept::Mark& mark, std::string_view folder, std::string_view name) {
  if (w.epoch == 0 || w.epoch != mark.epoch) return false;
  auto it = w.folders.find(mark.wd);
  if (it == w.folders.end() || it->second.path != folder || it->second.since > mark.seq) return false;
  auto told = it->second.told.find(name);
  return told == it->second.told.end() || told->second <= mark.seq;
}

}  // namespace

uint64_t watchGeneration(uint64_t pass) {
  Watch& w = watch();
  std::lock_guard<std::mutex> lk(w.mu);
  drainFor(w, pass);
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
    if (watchFolder(w, folder.substr(0, end), true) < 0) {
      // A missing folder below the top: its parent's watch reports its making.
      if (errno == ENOENT && end > top.size()) break;
      return 0;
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

namespace kept {

Mark arm(const std::string& path) {
  std::string_view folderView, name;
  splitPath(path, folderView, name);
  // Tests take the watches away to see the readers' own rules answer.
  if (folderView.empty() || name.empty() || faults::hit("kept.watch")) return {};
  Watch& w = watch();
  std::lock_guard<std::mutex> lk(w.mu);
  drain(w);
  if (w.epoch == 0) return {};  // no instance: the reader keeps by its own rule
  const int wd = watchFolder(w, std::string(folderView), false);
  if (wd < 0) return {};
  return Mark{w.epoch, wd, w.seq};
}

bool unchanged(const std::string& path, const Mark& mark, uint64_t pass, bool heard) {
  if (!mark) return false;
  std::string_view folder, name;
  splitPath(path, folder, name);
  Watch& w = watch();
  std::lock_guard<std::mutex> lk(w.mu);
  drainFor(w, pass, heard);
  return holds(w, mark, folder, name);
}

}  // namespace kept
}  // namespace zplat::detail
