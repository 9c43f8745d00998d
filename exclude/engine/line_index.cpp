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

}  // namespace

ExcLineIndex::~ExcLineIndex() { release(); }

void ExcLineIndex::release() {
  PjlTextFree(&pool_);
  SysFreeBlock(slots_);
  slots_ = nullptr;
  slotMask_ = 0;
}

bool ExcLineIndex::build(const char* text) {
  release();
  if (PjlTextInit(&pool_) != 0) return false;
  char name[kPjlTokenSize];
  char value[kPjlTokenSize];
  uint32_t lines = 0;
  for (const char* p = text; p;) {
    const int32_t used = ExcParsePjlLine(p, name, value);
    if (used <= 0) break;
    p += used;
    const size_t n = std::strlen(name) + 1;
    const size_t v = std::strlen(value) + 1;
    if (PjlTextAppendN(&pool_, name, n) != 0 || PjlTextAppendN(&pool_, value, v) != 0) {
      release();
      return false;
    }
    ++lines;
  }
  if (lines > (1u << 30)) {
    release();
    return false;
  }
  uint32_t slots = 16;
  while (slots < lines * 2) slots *= 2;
  slots_ = static_cast<uint32_t*>(SysAllocZero(sizeof(uint32_t) * slots));
  if (!slots_) {
    release();
    return false;
  }
  slotMask_ = slots - 1;
  for (int32_t at = 0; at < pool_.length;) {
    const char* entry = pool_.data + at;
    const size_t n = std::strlen(entry) + 1;
    // The first line of a name answers; later ones are passed over.
    uint32_t s = hashName(entry) & slotMask_;
    bool seen = false;
    for (; slots_[s]; s = (s + 1) & slotMask_) {
      if (std::strcmp(pool_.data + (slots_[s] - 1), entry) == 0) {
        seen = true;
        break;
      }
    }
    if (!seen) slots_[s] = static_cast<uint32_t>(at) + 1;
    at += static_cast<int32_t>(n + std::strlen(entry + n) + 1);
  }
  return true;
}

const char* ExcLineIndex::find(const char* name) const {
  if (!slots_ || !name) return nullptr;
  for (uint32_t s = hashName(name) & slotMask_; slots_[s]; s = (s + 1) & slotMask_) {
    const char* entry = pool_.data + (slots_[s] - 1);
    if (std::strcmp(entry, name) == 0) return entry + std::strlen(entry) + 1;
  }
  return nullptr;
}
