// A map from a 16-bit key to the first value recorded for it, for lookups
// that once walked a table in order and took the first match: open
// addressing over a power-of-two table, made once per table and then only
// read. Key 0 marks a free slot; key 0 itself is kept beside the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "zplat/zplat.h"

template <typename T>
class KeyIndex {
 public:
  explicit KeyIndex(size_t expected) {
    size_t n = 16;
    while (n < expected * 2) n <<= 1;
    keys_ = std::make_unique<WORD[]>(n);  // zero-filled: every slot free
    values_ = std::make_unique<T[]>(n);
    mask_ = n - 1;
  }
  // Records `value` for `key` unless the key already has one: fed in table
  // order, the index answers the first match.
  void addFirst(WORD key, T value) {
    if (!key) {
      if (!hasZero_) hasZero_ = true, zero_ = value;
      return;
    }
    const size_t i = slot(key);
    if (keys_[i]) return;
    keys_[i] = key;
    values_[i] = value;
  }
  // Whether `key` was recorded; its value into `value` when it was.
  bool find(WORD key, T* value) const {
    if (!key) {
      if (hasZero_) *value = zero_;
      return hasZero_;
    }
    const size_t i = slot(key);
    if (!keys_[i]) return false;
    *value = values_[i];
    return true;
  }

 private:
  size_t slot(WORD key) const {
    for (size_t i = (key * 40503u) & mask_;; i = (i + 1) & mask_)
      if (!keys_[i] || keys_[i] == key) return i;
  }
  std::unique_ptr<WORD[]> keys_;
  std::unique_ptr<T[]> values_;
  size_t mask_ = 0;
  bool hasZero_ = false;
  T zero_{};
};
