// Internal: answers one thread's read pass found, kept under the pass's stamp.
//
// Inside a read pass (readPassStamp() not 0) nothing this process reads can
// change until the stamp moves: any write of this process, a wait or the
// pass's end gives the next look a new stamp, and the map is emptied then.
// An answer is kept only when the stamp did not move while it was read, so
// a look that wrote (made a folder on the way) is never kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

#include "root.h"

namespace zplat::detail {

template <class Key, class Value, size_t Max, class Hash = std::hash<Key>>
class PassMap {
 public:
  // The answer kept for `key` under `pass` (not 0), or null. A map of an
  // earlier stamp is forgotten first.
  const Value* find(uint64_t pass, const Key& key) {
    if (pass_ != pass) {
      map_.clear();
      pass_ = pass;
      return nullptr;
    }
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
  }

  // Keeps `value`, read under `pass`, unless the stamp has moved since; a
  // full map starts again (a pass looks at a few hundred names at most).
  void keep(uint64_t pass, Key key, Value value) {
    if (pass == 0 || readPassStamp() != pass) return;
    if (pass_ != pass) {
      map_.clear();
      pass_ = pass;
    }
    if (map_.size() >= Max) map_.clear();
    map_.insert_or_assign(std::move(key), std::move(value));
  }

 private:
  uint64_t pass_ = 0;
  std::unordered_map<Key, Value, Hash> map_;
};

}  // namespace zplat::detail
