// Internal: the process's one watch over the folders whose reads are kept
// across calls, held in its change queue (change_queue.h). Two kinds of
// reader keep by it: the keeps by generation below (the spooler's values
// files, registry keys, ini files and the driver's change stamps,
// zplat/change_stamp.h) and the keeps by mark of kept_file.h (library
// images, attribute bits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "root.h"

namespace zplat::detail {
// When a kept answer is dropped, the one rule: the watch reads the change
// queue once per operation (a read pass's stamp: where it begins, after a
// wait inside it, after a write of this process; every call outside a pass)
// and counts each notice of a watched folder as news. What was kept holds
// while the watch it was armed under stands and no news since could touch
// it: kept at a generation, no notice from any folder on the way to
// anything kept by generation (the generation is the same); kept by a mark,
// no notice naming the file in its folder. A lost watch or a lost queue (an
// overflow, a fork, a root change) drops everything. Readers compare what
// they kept with these numbers and make no file-system call to do it.
//
// Each operation opens a read pass, and each pass looked at every file it
// read once more (one stat of a deep path). A watch on the file's folder and
// on every folder above it up to a top folder (spool/, registry/) answers
// instead whether anything there changed since a reader kept what it found:
// one look at the change queue stands for the stats of every file. The
// kernel queues an event before the call that made the change returns, so a
// change another process has made is seen by the next pass that reads the
// file, as with the stat. A missing folder is covered by its parent's watch,
// armed from the top down, so a folder made meanwhile is either watched or
// reported.
//
// The generation whatever a reader kept must carry to be used by this
// thread's pass `pass` (readPassStamp(), not 0): the queue is read at the
// pass's first call, and again whenever the stamp moves (a write of this
// process, a wait), so the files one pass reads are as they stood together.
// 0 when no watch can answer (no instance left): the reader looks itself.
uint64_t watchGeneration(uint64_t pass);

// The generation outside a read pass: the queue is read at every call, so
// any change that ended before it is counted. 0 when no watch can answer.
uint64_t watchGenerationNow();

// Watches `top` and every folder below it on the way to host folder
// `folder` (down to the first that is missing), before the caller looks at
// what it keeps: the generation to keep it with, or 0 when the chain cannot
// be covered (then nothing may be kept).
uint64_t watchArm(const std::string& top, const std::string& folder);

// What earlier passes found by host path, one map per kind of value, never
// destroyed (other statics may read at exit), emptied at a root change and
// whenever `Limit` entries are kept.
template <typename V, size_t Limit>
struct WatchKept {
  std::mutex mu;
  std::unordered_map<std::string, std::pair<uint64_t, V>> items;

  static WatchKept& instance() {
    static WatchKept* k = [] {
      onRootChange([] {
        WatchKept& d = instance();
        std::lock_guard<std::mutex> lk(d.mu);
        d.items.clear();
      });
      return new WatchKept;
    }();
    return *k;
  }
};

inline bool watchKeepable(bool) { return true; }
template <typename T>
bool watchKeepable(const std::shared_ptr<T>& p) {
  return p != nullptr;
}

// The value pass `pass` may take for `path` under `top`: the one kept while
// the watch reports no change on the way to it, else what `look()` finds
// now, kept when the way could be watched (and, for pointers, found).
// `current`, when given, gets the watch generation the value handed out is
// known current at (0: good for this pass only).
template <typename V, size_t Limit, typename Look>
V keptWhileWatched(const std::string& top, const std::string& path, uint64_t pass, Look&& look,
                   uint64_t* current = nullptr) {
  WatchKept<V, Limit>& k = WatchKept<V, Limit>::instance();
  if (current) *current = 0;
  if (const uint64_t now = watchGeneration(pass)) {
    std::lock_guard<std::mutex> lk(k.mu);
    if (auto it = k.items.find(path); it != k.items.end() && it->second.first == now) {
      if (current) *current = now;
      return it->second.second;
    }
  }
  // Armed before the look: a change after the look is news.
  const uint64_t generation = watchArm(top, path);
  V found = look();
  if (generation != 0 && watchKeepable(found)) {
    std::lock_guard<std::mutex> lk(k.mu);
    if (k.items.size() >= Limit) k.items.clear();
    k.items[path] = {generation, found};
    if (current) *current = generation;
  }
  return found;
}
}  // namespace zplat::detail
