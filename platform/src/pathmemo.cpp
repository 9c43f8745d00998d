#include "pathmemo.h"

#include <pthread.h>
#include <sys/inotify.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "change_queue.h"
#include "pathmap.h"
#include "root.h"
#include "sysio.h"
#include "zplat/host.h"

namespace zplat::fs::memo {

struct Spelling {
  std::string name;
  unsigned char type;
};

struct Folder {
  std::string path;
  Folder* up = nullptr;
  int wd = -1;
  // `names` mirrors the folder's entries; a folder on the way to a kept one
  // is only watched for its own deletion and moves.
  bool listed = false;
  std::unordered_map<std::string, std::unique_ptr<Folder>> kids;  // by host name
  std::unordered_map<std::u16string, std::vector<Spelling>> names;  // by case-folded name
};

namespace {

constexpr uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF;
// IN_MASK_ADD: a folder watched for both reasons keeps both.
constexpr uint32_t kWayMask = kSelfEvents | IN_ONLYDIR | IN_MASK_ADD;
constexpr uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kListMask = kSelfEvents | kEntryEvents | IN_ONLYDIR | IN_MASK_ADD;
// Beyond this many folders everything is dropped and kept again as walked.
constexpr size_t kMaxFolders = 4096;

struct Memo {
  std::mutex mu;
  uint64_t epoch = 0;        // the change queue's, when the folders were watched; 0: none
  bool unavailable = false;  // a root whose changes the queue cannot hear
  std::string root;          // the root the kept folders belong to
  Folder top;                // "/", never watched: it cannot move
  std::unordered_map<int, Folder*> byWd;
  size_t count = 0;
  // Drive folders by the path the root names them with, valid while no
  // folder has been dropped since (`dropped` counts drops).
  uint64_t dropped = 0;
  std::unordered_map<std::string, std::pair<Folder*, uint64_t>> bases;
  std::vector<detail::changes::Notice> notices;  // kept for its capacity
};

Memo& memo();

// Forgets everything. Watches of an older epoch are gone already (in a
// forked child the instance is still the parent's): the queue ignores them.
void reset(Memo& m) {
  for (const auto& [wd, f] : m.byWd) detail::changes::release(detail::changes::kPaths, m.epoch, wd);
  m.top.kids.clear();
  m.byWd.clear();
  m.bases.clear();
  m.count = 0;
  ++m.dropped;
}

Memo& memo() {
  static Memo* m = [] {
    auto* made = new Memo;  // never destroyed: lookups may run at exit
    detail::onRootChange([] {
      Memo& k = memo();
      std::lock_guard<std::mutex> lk(k.mu);
      reset(k);
      k.unavailable = false;
    });
    // A fork while another thread walks must not leave the child's lock
    // held; the child's queue tells it of the fork. The queue's handlers are
    // registered first, so this lock is taken before the queue's.
    (void)detail::changes::moved(0);
    ::pthread_atfork([] { memo().mu.lock(); }, [] { memo().mu.unlock(); }, [] { memo().mu.unlock(); });
    return made;
  }();
  return *m;
}

void forgetWatches(Memo& m, Folder& f) {
  if (f.wd >= 0) {
    auto it = m.byWd.find(f.wd);
    if (it != m.byWd.end() && it->second == &f) {
      m.byWd.erase(it);
      detail::changes::release(detail::changes::kPaths, m.epoch, f.wd);
    }
  }
  --m.count;
  for (auto& [name, kid] : f.kids) forgetWatches(m, *kid);
}

// Drops folder `f` and everything kept below it.
void drop(Memo& m, Folder* f) {
  if (f == &m.top) return reset(m);
  forgetWatches(m, *f);
  ++m.dropped;
  auto& siblings = f->up->kids;
  for (auto it = siblings.begin(); it != siblings.end(); ++it)
    if (it->second.get() == f) {
      siblings.erase(it);
      break;
    }
}

bool foldedName(std::string_view hostName, std::u16string& folded) {
  if (!toUtf16(hostName, folded)) return false;  // such a name is never looked up either
  for (char16_t& c : folded) c = foldCase(c);
  return true;
}

void addName(Folder& f, const std::string& name, unsigned char type) {
  std::u16string folded;
  if (!foldedName(name, folded)) return;
  auto& spellings = f.names[folded];
  for (auto& s : spellings)
    if (s.name == name) {
      s.type = type;
      return;
    }
  spellings.push_back({name, type});
}

void removeName(Folder& f, const std::string& name) {
  std::u16string folded;
  if (!foldedName(name, folded)) return;
  auto it = f.names.find(folded);
  if (it == f.names.end()) return;
  auto& spellings = it->second;
  spellings.erase(std::remove_if(spellings.begin(), spellings.end(), [&](const Spelling& s) { return s.name == name; }),
                  spellings.end());
  if (spellings.empty()) f.names.erase(it);
}

// Takes in every change the watches reported since the last walk.
void drain(Memo& m) {
  bool lost = false;
  m.notices.clear();
  const uint64_t epoch = detail::changes::take(detail::changes::kPaths, m.notices, lost);
  if (epoch != m.epoch || lost) {
    reset(m);  // changes were lost
    m.epoch = epoch;
  }
  for (const detail::changes::Notice& n : m.notices) {
    auto it = m.byWd.find(n.wd);
    if (it == m.byWd.end()) continue;  // a watch dropped already
    Folder* f = it->second;
    if (n.mask & (kSelfEvents | IN_UNMOUNT | IN_IGNORED)) {
      // Its path names another folder now, or none.
      drop(m, f);
      continue;
    }
    // The queue also tells of what other holders of the folder asked for.
    if (n.name.empty() || !f->listed || !(n.mask & kEntryEvents)) continue;
    // Whatever was kept under the name is no longer what it names (a
    // folder moved over another replaces it in one step).
    if (auto k = f->kids.find(n.name); k != f->kids.end()) drop(m, k->second.get());
    if (n.mask & (IN_CREATE | IN_MOVED_TO))
      addName(*f, n.name, (n.mask & IN_ISDIR) ? DT_DIR : DT_UNKNOWN);
    else
      removeName(*f, n.name);
  }
}

// Watches `f` with `mask`; false when no watch can be had.
bool watch(Memo& m, Folder& f, uint32_t mask) {
  const int wd = detail::changes::add(detail::changes::kPaths, m.epoch, f.path.c_str(), mask);
  if (wd < 0) return false;
  auto it = m.byWd.find(wd);
  if (it != m.byWd.end() && it->second != &f) {
    // One folder under two kept paths (a mount seen twice): keep neither.
    // Letting the other go may remove the watch itself.
    for (Folder* up = f.up; up; up = up->up)
      if (up == it->second) return false;
    drop(m, it->second);
    return false;
  }
  f.wd = wd;
  m.byWd[wd] = &f;
  return true;
}

// Lists `f` under a watch set first, so that no change slips between the
// listing and the watch.
bool list(Memo& m, Folder& f) {
  if (!watch(m, f, kListMask)) return false;
  DIR* d = zplat::sys::opendir(f.path.c_str());
  if (!d) return false;
  f.names.clear();
  while (struct dirent* e = zplat::sys::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    addName(f, e->d_name, e->d_type);
  }
  ::closedir(d);
  f.listed = true;
  return true;
}

// The kept folder `name` of `up`, made (unwatched) when missing.
Folder* kid(Memo& m, Folder* up, const std::string& name, bool& made) {
  auto& slot = up->kids[name];
  made = !slot;
  if (!slot) {
    slot = std::make_unique<Folder>();
    slot->up = up;
    slot->path = up == &m.top ? "/" + name : up->path + "/" + name;
    ++m.count;
  }
  return slot.get();
}

// Whether `path` lies on a file system whose every change passes through
// this kernel, so that its watches hear of all of them.
bool localFileSystem(const std::string& path) {
  struct statfs fs;
  if (zplat::sys::statfs(path.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2/3/4
    case 0x01021994:  // tmpfs
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x794C7630:  // overlayfs
    case 0xF2F52010:  // f2fs
      return true;
    default:
      return false;
  }
}

// The read pass in which this thread last took in the queue.
thread_local uint64_t t_drainedInPass = 0;

}  // namespace

Walk::Walk() : lock_(memo().mu) {
  Memo& m = memo();
  if (m.root != rootDir()) {
    reset(m);
    m.root = rootDir();
  }
  // Inside a read pass another process's changes wait for the pass to end,
  // and every write of this process gives the pass a new stamp: one look at
  // the queue per stamp is enough, unless the queue lost its watches since.
  const uint64_t pass = detail::readPassStamp();
  if (pass == 0 || pass != t_drainedInPass || detail::changes::moved(m.epoch)) {
    drain(m);
    t_drainedInPass = pass;
  }
  if (m.count > kMaxFolders) reset(m);
  usable_ = m.epoch != 0 && !m.unavailable;  // else ask the disk each time
}

Walk::~Walk() = default;

Folder* Walk::base(const std::string& key) {
  Memo& m = memo();
  auto it = m.bases.find(key);
  if (it == m.bases.end() || it->second.second != m.dropped) return nullptr;
  return it->second.first;
}

Folder* Walk::addBase(const std::string& key, const std::string& real) {
  Memo& m = memo();
  if (real.size() < 2 || real[0] != '/') return nullptr;
  if (!localFileSystem(real)) {
    // Changes made on another machine raise no notice here: ask the disk.
    reset(m);
    m.unavailable = true;
    return nullptr;
  }
  Folder* f = &m.top;
  size_t at = 1;
  while (at < real.size()) {
    size_t end = real.find('/', at);
    if (end == std::string::npos) end = real.size();
    const std::string name = real.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    bool made = false;
    Folder* next = kid(m, f, name, made);
    const bool last = at >= real.size();
    const bool ok = last ? (next->listed || list(m, *next)) : (!made || watch(m, *next, kWayMask));
    if (!ok) {
      drop(m, next);
      return nullptr;
    }
    f = next;
  }
  m.bases[key] = {f, m.dropped};
  return f;
}

bool Walk::find(Folder* f, std::u16string_view name, const std::string& exact, std::string& hostName,
                unsigned char& type) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = foldCase(c);
  auto it = f->names.find(folded);
  if (it == f->names.end() || it->second.empty()) return false;
  // The exact spelling first; among the others the smallest, so that every
  // process picks the same one.
  const Spelling* pick = nullptr;
  for (const Spelling& s : it->second) {
    if (s.name == exact) {
      pick = &s;
      break;
    }
    if (!pick || s.name < pick->name) pick = &s;
  }
  hostName = pick->name;
  type = pick->type;
  return true;
}

Folder* Walk::child(Folder* f, const std::string& hostName) {
  Memo& m = memo();
  bool made = false;
  Folder* next = kid(m, f, hostName, made);
  if (next->listed) return next;
  if (!list(m, *next)) {
    drop(m, next);
    return nullptr;
  }
  return next;
}

const std::string& Walk::path(const Folder* f) { return f->path; }

}  // namespace zplat::fs::memo
