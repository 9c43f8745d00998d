// The lines of a text by command name.
#include "engine/line_index.h"

#include <cstring>

#include "pjl/pjl_line.h"
#include "settings/context.h"

namespace {

// FNV-1a over the name without its NUL. The cast to uint8_t makes bytes above 127 hash alike
// whether char is signed or not.
uint32_t hashName(const char* s, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(s[i])) * 16777619u;
  return h;
}

// The largest pool an index keeps: the offsets are 32-bit.
constexpr size_t kMaxPool = 0x7FFFFFFF;
constexpr uint32_t kMaxLines = 1u << 28;

}  // namespace

ExcLineIndex::~ExcLineIndex() { release(); }

// Frees only blocks that replaced the inline ones, then points back at those. With slots_ NULL,
// find answers NULL until makeSlots has run again.
void ExcLineIndex::release() {
  if (pool_ != inlinePool_) SysFreeBlock(pool_);
  if (lineArray_ != inlineLines_) SysFreeBlock(lineArray_);
  if (slots_ != inlineSlots_) SysFreeBlock(slots_);
  pool_ = inlinePool_;
  capacity_ = kInlinePool;
  length_ = 0;
  lineArray_ = inlineLines_;
  lineCapacity_ = kInlineLines;
  lines_ = 0;
  slots_ = nullptr;
  slotMask_ = 0;
}

// Makes room for `more` bytes by doubling: with 4000 of 4096 bytes used, 200 more give a pool of
// 8192. Growth moves the pool, so lines hold offsets into it, not pointers.
bool ExcLineIndex::reserve(size_t more) {
  if (length_ + more <= capacity_) return true;
  if (more > kMaxPool - length_) return false;
  size_t grown = capacity_ * 2;
  while (grown < length_ + more) grown *= 2;
  // The cap still leaves enough room, since the check above refused any total beyond kMaxPool.
  if (grown > kMaxPool) grown = kMaxPool;
  auto* block = static_cast<char*>(SysAllocUnfilled(grown));
  if (!block) return false;
  std::memcpy(block, pool_, length_);
  if (pool_ != inlinePool_) SysFreeBlock(pool_);
  pool_ = block;
  capacity_ = grown;
  return true;
}

bool ExcLineIndex::addLine(uint32_t at, uint32_t nameBytes, uint32_t hash) {
  if (lines_ == lineCapacity_) {
    if (lineCapacity_ >= kMaxLines) return false;
    auto* block = static_cast<Line*>(SysAllocUnfilled(sizeof(Line) * lineCapacity_ * 2));
    if (!block) return false;
    std::memcpy(block, lineArray_, sizeof(Line) * lines_);
    if (lineArray_ != inlineLines_) SysFreeBlock(lineArray_);
    lineArray_ = block;
    lineCapacity_ *= 2;
  }
  lineArray_[lines_++] = Line{at, nameBytes, hash};
  return true;
}

// Builds an open-addressing table with linear probing. The slot count is a power of two, so the
// mask can replace a modulo, and at least twice the line count: 64 lines take the 128 inline
// slots, 65 take 256 allocated ones. At least half the slots stay empty, which ends every probe
// here and in find.
bool ExcLineIndex::makeSlots() {
  uint32_t slots = 16;
  while (slots < lines_ * 2) slots *= 2;
  if (slots <= kInlineSlots) {
    slots_ = inlineSlots_;
    std::memset(inlineSlots_, 0, sizeof(uint32_t) * slots);
  } else {
    slots_ = static_cast<uint32_t*>(SysAllocZero(sizeof(uint32_t) * slots));
    if (!slots_) return false;
  }
  slotMask_ = slots - 1;
  for (uint32_t i = 0; i < lines_; ++i) {
    const Line& line = lineArray_[i];
    // The first line of a name answers; later ones are passed over.
    uint32_t s = line.hash & slotMask_;
    bool seen = false;
    for (; slots_[s]; s = (s + 1) & slotMask_) {
      const Line& other = lineArray_[slots_[s] - 1];
      if (other.hash == line.hash && other.nameBytes == line.nameBytes &&
          std::memcmp(pool_ + other.at, pool_ + line.at, line.nameBytes) == 0) {
        seen = true;
        break;
      }
    }
    // Stored as line number + 1, because 0 marks an empty slot.
    if (!seen) slots_[s] = i + 1;
  }
  return true;
}

bool ExcLineIndex::build(const char* text) {
  release();
  char name[kPjlTokenSize];
  char value[kPjlTokenSize];
  for (const char* p = text; p;) {
    const int32_t used = ExcParsePjlLine(p, name, value);
    // The end of the text or a line that does not parse stops the reading; the lines before it
    // stay indexed and the build still succeeds.
    if (used <= 0) break;
    p += used;
    const size_t n = std::strlen(name) + 1;
    const size_t v = std::strlen(value) + 1;
    if (!reserve(n + v) || !addLine(static_cast<uint32_t>(length_), static_cast<uint32_t>(n), hashName(name, n - 1))) {
      release();
      return false;
    }
    std::memcpy(pool_ + length_, name, n);
    std::memcpy(pool_ + length_ + n, value, v);
    length_ += n + v;
  }
  if (!makeSlots()) {
    release();
    return false;
  }
  return true;
}

// The returned value points into the pool, so it holds only until the next build or the index's
// destruction.
const char* ExcLineIndex::find(const char* name) const {
  if (!slots_ || !name) return nullptr;
  const size_t n = std::strlen(name) + 1;
  const uint32_t hash = hashName(name, n - 1);
  for (uint32_t s = hash & slotMask_; slots_[s]; s = (s + 1) & slotMask_) {
    const Line& line = lineArray_[slots_[s] - 1];
    if (line.hash == hash && line.nameBytes == n && std::memcmp(pool_ + line.at, name, n) == 0)
      return pool_ + line.at + n;
  }
  return nullptr;
}
