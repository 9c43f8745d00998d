// Internal: process-wide answers about names, each kept with the folder-watch
// generation (folder_watch.h) it was found at. An answer holds while the
// generation is the same; the memo is emptied at a root change and when full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "root.h"

namespace zplat::detail {

// `Tag` gives each user a memo of its own; `Max` bounds it.
template <class Tag, size_t Max>
class GenerationMemo {
 public:
  static GenerationMemo& instance() {
    static GenerationMemo* m = [] {
      onRootChange([] { instance().clear(); });
      return new GenerationMemo;  // never destroyed: other statics may ask at exit
    }();
    return *m;
  }

  // Whether `key` was kept at `generation` (0 never holds).
  bool holds(std::u16string_view key, uint64_t generation) {
    if (generation == 0) return false;
    std::lock_guard<std::mutex> lk(mu_);
    const auto it = map_.find(key);
    return it != map_.end() && it->second == generation;
  }

  void keep(std::u16string key, uint64_t generation) {
    std::lock_guard<std::mutex> lk(mu_);
    if (map_.size() >= Max) map_.clear();
    map_.insert_or_assign(std::move(key), generation);
  }

 private:
  void clear() {
    std::lock_guard<std::mutex> lk(mu_);
    map_.clear();
  }

  // Looked up by view, so an asker need not build a string to ask.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::u16string_view s) const noexcept { return std::hash<std::u16string_view>{}(s); }
  };

  std::mutex mu_;
  std::unordered_map<std::u16string, uint64_t, Hash, std::equal_to<>> map_;
};

}  // namespace zplat::detail
