// The lines of a text by command name, read once: the change computation
// looks every written line up in the base and every base line up in the
// written lines, which a scan per lookup would make quadratic in a long
// base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class ExcLineIndex {
 public:
  ExcLineIndex() = default;
  ExcLineIndex(const ExcLineIndex&) = delete;
  ExcLineIndex& operator=(const ExcLineIndex&) = delete;
  ~ExcLineIndex();

  // Reads the lines of `text` as far as they parse (NULL: none).
  // Returns false when memory runs out (the index is then empty).
  bool build(const char* text);
  // The value of the first line named `name`; NULL when no line has it.
  const char* find(const char* name) const;
  // Calls visit(name, value) for every line read, in text order.
  template <class Visit>
  void each(Visit visit) const {
    for (size_t at = 0; at < length_;) {
      const char* name = pool_ + at;
      const char* value = name + std::strlen(name) + 1;
      visit(name, value);
      at = static_cast<size_t>(value + std::strlen(value) + 1 - pool_);
    }
  }

 private:
  void release();
  bool reserve(size_t more);
  bool makeSlots(uint32_t lines);

  // A job header's lines fit the inline blocks: a step allocates nothing
  // for its lookups.
  static constexpr size_t kInlinePool = 4096;
  static constexpr uint32_t kInlineSlots = 128;
  char inlinePool_[kInlinePool];
  uint32_t inlineSlots_[kInlineSlots];
  char* pool_ = inlinePool_;       // "name" NUL "value" NUL per line
  size_t length_ = 0;
  size_t capacity_ = kInlinePool;
  uint32_t* slots_ = nullptr;      // hash slots: pool offset + 1, 0 empty
  uint32_t slotMask_ = 0;
};
