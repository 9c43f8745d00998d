// The lines of a text by command name, read once: the change computation
// looks every written line up in the base and every base line up in the
// written lines, which a scan per lookup would make quadratic in a long
// base.
#pragma once

#include <cstddef>
#include <cstdint>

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
    for (uint32_t i = 0; i < lines_; ++i) {
      const char* name = pool_ + lines_ptr()[i].at;
      visit(name, name + lines_ptr()[i].nameBytes);
    }
  }

 private:
  // One line: where its name starts in the pool, the name's bytes with its
  // NUL (the value follows), and the name's hash.
  struct Line {
    uint32_t at;
    uint32_t nameBytes;
    uint32_t hash;
  };
  void release();
  bool reserve(size_t more);
  bool addLine(uint32_t at, uint32_t nameBytes, uint32_t hash);
  bool makeSlots();
  const Line* lines_ptr() const { return lineArray_; }

  // A job header's lines fit the inline blocks: a step allocates nothing
  // for its lookups.
  static constexpr size_t kInlinePool = 4096;
  static constexpr uint32_t kInlineLines = 64;
  static constexpr uint32_t kInlineSlots = 128;
  char inlinePool_[kInlinePool];
  Line inlineLines_[kInlineLines];
  uint32_t inlineSlots_[kInlineSlots];
  char* pool_ = inlinePool_;  // "name" NUL "value" NUL per line
  size_t length_ = 0;
  size_t capacity_ = kInlinePool;
  Line* lineArray_ = inlineLines_;
  uint32_t lines_ = 0;
  uint32_t lineCapacity_ = kInlineLines;
  uint32_t* slots_ = nullptr;  // hash slots: line number + 1, 0 empty
  uint32_t slotMask_ = 0;
};
