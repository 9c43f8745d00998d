// Watches over the folders of files whose reads are kept (see kept_file.h).
#include "kept_file.h"

#include <pthread.h>
#include <sys/inotify.h>

#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "root.h"
#include "zplat/host.h"

namespace zplat::detail::kept {
namespace {

constexpr uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF;
// Watches are a machine-wide resource: beyond this many folders every
// watch is let go and marks are made anew as files are read.
constexpr size_t kMaxFolders = 512;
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
  uint64_t since = 0;  // marks older than this are stale: the watch was placed anew
  // file name -> the news that last named it
  std::unordered_map<std::string, uint64_t, NameHash, std::equal_to<>> told;
};

struct Watch {
  changes::Client client;
  uint32_t mask;
  std::mutex mu;
  uint64_t epoch = 0;  // the queue's, when the folders were watched
  uint64_t seq = 1;    // moves with every piece of news
  std::unordered_map<std::string, int> byPath;  // watched host folder -> watch descriptor
  std::unordered_map<int, Folder> folders;
  std::vector<changes::Notice> notices;  // kept for its capacity
};

// Lets every watch go (those of an older epoch are gone already: the queue
// ignores them); every mark made so far is stale.
void reset(Watch& w) {
  for (const auto& [wd, f] : w.folders) changes::release(w.client, w.epoch, wd);
  w.folders.clear();
  w.byPath.clear();
  ++w.seq;
}

void forget(Watch& w, int wd) {
  auto it = w.folders.find(wd);
  if (it == w.folders.end()) return;
  w.byPath.erase(it->second.path);
  w.folders.erase(it);
}

Watch* make(changes::Client client, uint32_t mask) {
  auto* w = new Watch;  // never destroyed: readers may check at exit
  w->client = client;
  w->mask = mask | kEntryEvents | kSelfEvents | IN_ONLYDIR;
  return w;
}

Watch& watchOf(changes::Client client) {
  static Watch* const images = make(changes::kImages, IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB);
  static Watch* const attrs = make(changes::kAttrs, IN_ATTRIB);
  static const bool hooked = [] {
    onRootChange([] {
      for (Watch* w : {images, attrs}) {
        std::lock_guard<std::mutex> lk(w->mu);
        reset(*w);
      }
    });
    // A fork while another thread checks must not leave the child's lock
    // held; the child's queue tells it of the fork. The queue's handlers are
    // registered first, so these locks are taken before the queue's.
    (void)changes::moved(0);
    ::pthread_atfork(
        [] {
          images->mu.lock();
          attrs->mu.lock();
        },
        [] {
          attrs->mu.unlock();
          images->mu.unlock();
        },
        [] {
          attrs->mu.unlock();
          images->mu.unlock();
        });
    return true;
  }();
  (void)hooked;
  return client == changes::kImages ? *images : *attrs;
}

// Takes in the client's news (read from the instance first unless `heard`);
// the caller holds w.mu.
void drain(Watch& w, bool heard = false) {
  bool lost = false;
  w.notices.clear();
  const uint64_t epoch = changes::take(w.client, w.notices, lost, !heard);
  if (epoch != w.epoch || lost) {
    reset(w);
    w.epoch = epoch;
  }
  for (const changes::Notice& n : w.notices) {
    auto it = w.folders.find(n.wd);
    if (it == w.folders.end()) continue;  // let go of already
    ++w.seq;
    if (n.mask & (kSelfEvents | IN_UNMOUNT | IN_IGNORED)) {
      // Its path names another folder now, or none.
      if (!(n.mask & IN_IGNORED)) changes::release(w.client, w.epoch, n.wd);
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

// The pass stamp at which this thread last read each client's news.
thread_local uint64_t t_drained[changes::kClientCount] = {};

// Host path `path` as its folder and the name in it.
void splitPath(std::string_view path, std::string_view& folder, std::string_view& name) {
  const size_t slash = path.find_last_of('/');
  folder = slash == std::string_view::npos ? std::string_view() : slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
  name = slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

Mark arm(changes::Client client, const std::string& path) {
  std::string_view folderView, name;
  splitPath(path, folderView, name);
  // Tests take the watches away to see the readers' own rules answer.
  if (folderView.empty() || name.empty() || faults::hit("kept.watch")) return {};
  const std::string folder(folderView);
  Watch& w = watchOf(client);
  std::lock_guard<std::mutex> lk(w.mu);
  drain(w);
  if (w.epoch == 0) return {};  // no instance: the reader keeps by its own rule
  auto at = w.byPath.find(folder);
  if (at == w.byPath.end()) {
    if (w.folders.size() >= kMaxFolders) reset(w);
    const int wd = changes::add(client, w.epoch, folder.c_str(), w.mask);
    if (wd < 0) return {};
    if (w.folders.count(wd)) {
      // One folder under two paths (a mount seen twice): keep neither.
      forget(w, wd);
      changes::release(client, w.epoch, wd);
      return {};
    }
    ++w.seq;
    w.folders[wd] = Folder{folder, w.seq, {}};
    at = w.byPath.emplace(folder, wd).first;
  }
  return Mark{w.epoch, at->second, w.seq};
}

bool unchanged(changes::Client client, const std::string& path, const Mark& mark, uint64_t pass, bool heard) {
  if (!mark) return false;
  std::string_view folder, name;
  splitPath(path, folder, name);
  Watch& w = watchOf(client);
  std::lock_guard<std::mutex> lk(w.mu);
  if (heard) {
    drain(w, true);
  } else if (pass == 0 || t_drained[client] != pass || changes::moved(w.epoch)) {
    drain(w);
    t_drained[client] = pass;
  }
  if (w.epoch != mark.epoch) return false;
  auto it = w.folders.find(mark.wd);
  if (it == w.folders.end() || it->second.path != folder || it->second.since > mark.seq) return false;
  auto told = it->second.told.find(name);
  return told == it->second.told.end() || told->second <= mark.seq;
}

}  // namespace zplat::detail::kept
