// The lines of a text by command name.
#include "engine/line_index.h"

#include <cstring>

#include "pjl/pjl_line.h"
#include "settings/context.h"

namespace {

uint32_t hashName(const char* s) {
  uint32_t h = 2166136261u;
  for (; *s; ++s) h = (h ^ static_cast<uint8_t>(*s)) * 16777619u;
  return h;
}

// The largest pool an index keeps: the offsets in the slots are 32-bit.
constexpr size_t kMaxPool = 0x7FFFFFFF;

}  // namespace

ExcLineIndex::~ExcLineIndex() { release(); }

void ExcLineIndex::release() {
  if (pool_ != inlinePool_) SysFreeBlock(pool_);
  if (slots_ != inlineSlots_) SysFreeBlock(slots_);
  pool_ = inlinePool_;
  capacity_ = kInlinePool;
  length_ = 0;
  slots_ = nullptr;
  slotMask_ = 0;
}

bool ExcLineIndex::reserve(size_t more) {
  if (length_ + more <= capacity_) return true;
  if (more > kMaxPool - length_) return false;
  size_t grown = capacity_ * 2;
  while (grown < length_ + more) grown *= 2;
  if (grown > kMaxPool) grown = kMaxPool;
  auto* block = static_cast<char*>(SysAllocUnfilled(grown));
  if (!block) return false;
  std::memcpy(block, pool_, length_);
  if (pool_ != inlinePool_) SysFreeBlock(pool_);
  pool_ = block;
  capacity_ = grown;
  return true;
}

bool ExcLineIndex::makeSlots(uint32_t lines) {
  if (lines > (1u << 29)) return false;
  uint32_t slots = 16;
  while (slots < lines * 2) slots *= 2;
  if (slots <= kInlineSlots) {
    slots_ = inlineSlots_;
    std::memset(inlineSlots_, 0, sizeof(uint32_t) * slots);
  } else {
    slots_ = static_cast<uint32_t*>(SysAllocZero(sizeof(uint32_t) * slots));
    if (!slots_) return false;
  }
  slotMask_ = slots - 1;
  return true;
}

bool ExcLineIndex::build(const char* text) {
  release();
  char name[kPjlTokenSize];
  char value[kPjlTokenSize];
  uint32_t lines = 0;
  for (const char* p = text; p;) {
    const int32_t used = ExcParsePjlLine(p, name, value);
    if (used <= 0) break;
    p += used;
    const size_t n = std::strlen(name) + 1;
    const size_t v = std::strlen(value) + 1;
    if (!reserve(n + v)) {
      release();
      return false;
    }
    std::memcpy(pool_ + length_, name, n);
    std::memcpy(pool_ + length_ + n, value, v);
    length_ += n + v;
    ++lines;
  }
  if (!makeSlots(lines)) {
    release();
    return false;
  }
  for (size_t at = 0; at < length_;) {
    const char* entry = pool_ + at;
    const size_t n = std::strlen(entry) + 1;
    // The first line of a name answers; later ones are passed over.
    uint32_t s = hashName(entry) & slotMask_;
    bool seen = false;
    for (; slots_[s]; s = (s + 1) & slotMask_) {
      if (std::strcmp(pool_ + (slots_[s] - 1), entry) == 0) {
        seen = true;
        break;
      }
    }
    if (!seen) slots_[s] = static_cast<uint32_t>(at) + 1;
    at += n + std::strlen(entry + n) + 1;
  }
  return true;
}

const char* ExcLineIndex::find(const char* name) const {
  if (!slots_ || !name) return nullptr;
  for (uint32_t s = hashName(name) & slotMask_; slots_[s]; s = (s + 1) & slotMask_) {
    const char* entry = pool_ + (slots_[s] - 1);
    if (std::strcmp(entry, name) == 0) return entry + std::strlen(entry) + 1;
  }
  return nullptr;
}
