// The compile state: its header buffer, its arena, its name registries and
// its diagnostics.
#include "model/compile_state.h"

#include "settings/context.h"

// An arena block: this header, then the bytes handed out.
struct MdlArenaBlock {
  MdlArenaBlock* next;
  size_t size;  // bytes after the header
  size_t used;
};

namespace {
// Blocks of 64 KB keep the allocation count (and so the fault-injection
// runs) small; a larger request gets a block of its own.
constexpr size_t kArenaBlockBytes = 64 * 1024;
constexpr size_t kArenaMaxRequest = size_t(1) << 30;

BYTE* BlockBytes(MdlArenaBlock* block) { return reinterpret_cast<BYTE*>(block + 1); }
static_assert(sizeof(MdlArenaBlock) % 8 == 0);
}  // namespace

uint32_t MdlOptionSlotOffset(uint32_t optionId) {
  if (optionId >= 1 && optionId <= 716) return kHdrSlotsLow + 8 * (optionId - 1);
  if (optionId >= 717 && optionId <= 1585) return kHdrSlotsMid + 8 * (optionId - 717);
  if (optionId >= 10001 && optionId <= 10434) return kHdrSlotsHigh + 8 * (optionId - 10001);
  return 0;
}

CompileState* MdlNewCompileState(void) {
  auto* state = static_cast<CompileState*>(SysAllocZero(sizeof(CompileState)));
  if (!state) return nullptr;
  state->header = static_cast<BYTE*>(SysAllocZero(kModelHeaderSize));
  if (!state->header) {
    SysFreeBlock(state);
    return nullptr;
  }
  state->useKeywordCache = 1;
  return state;
}

void MdlFreeCompileState(CompileState* state) {
  if (!state) return;
  MdlArenaBlock* block = state->arena.blocks;
  while (block) {
    MdlArenaBlock* next = block->next;
    SysFreeBlock(block);
    block = next;
  }
  SysFreeBlock(state->header);
  SysFreeBlock(state);
}

void* MdlAlloc(CompileState* state, size_t bytes) {
  if (!state) return nullptr;
  if (bytes > kArenaMaxRequest) {
    state->outOfMemory = 1;
    return nullptr;
  }
  size_t rounded = (bytes + 7) & ~size_t(7);
  if (rounded == 0) rounded = 8;
  MdlArenaBlock* block = state->arena.blocks;
  if (!block || block->size - block->used < rounded) {
    // A big request gets a block of its own behind the current one, so the
    // free space of the current block is not thrown away.
    size_t size = rounded > kArenaBlockBytes / 4 ? rounded : kArenaBlockBytes;
    auto* fresh = static_cast<MdlArenaBlock*>(SysAllocZero(sizeof(MdlArenaBlock) + size));
    if (!fresh) {
      state->outOfMemory = 1;
      return nullptr;
    }
    fresh->size = size;
    if (size != kArenaBlockBytes && block) {
      fresh->next = block->next;
      block->next = fresh;
    } else {
      fresh->next = block;
      state->arena.blocks = fresh;
    }
    block = fresh;
  }
  void* result = BlockBytes(block) + block->used;
  block->used += rounded;
  state->arena.bytesUsed += rounded;
  return result;  // zero: blocks come zero-filled and are never reused
}

char* MdlAllocText(CompileState* state, const char* text, size_t length) {
  auto* copy = static_cast<char*>(MdlAlloc(state, length + 1));
  if (copy && length) std::memcpy(copy, text, length);
  return copy;
}

void MdlClearNameRegistries(CompileState* state) {
  if (!state) return;
  for (int r = 0; r < kRegistryCount; ++r) {
    state->registries[r] = nullptr;
    state->registryTails[r] = nullptr;
    state->registryBuckets[r] = nullptr;  // arena memory: goes with the arena
  }
}

void MdlFreeNameRegistries(CompileState* state) {
  // The entries are arena records: dropping the heads ends their use, and
  // their bytes go with the arena.
  MdlClearNameRegistries(state);
}

void* MdlHeaderGetPointer(const CompileState* state, uint32_t offset) {
  if (!state || !state->header || offset > kModelHeaderSize - 8) return nullptr;
  void* pointer = nullptr;
  std::memcpy(&pointer, state->header + offset, sizeof(pointer));
  return pointer;
}

void MdlHeaderSetPointer(CompileState* state, uint32_t offset, const void* pointer) {
  if (!state || !state->header || offset > kModelHeaderSize - 8) return;
  std::memcpy(state->header + offset, &pointer, sizeof(pointer));
}

uint32_t MdlHeaderGetU32(const CompileState* state, uint32_t offset) {
  if (!state || !state->header || offset > kModelHeaderSize - 4) return 0;
  const BYTE* p = state->header + offset;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void MdlHeaderSetU32(CompileState* state, uint32_t offset, uint32_t value) {
  if (!state || !state->header || offset > kModelHeaderSize - 4) return;
  BYTE* p = state->header + offset;
  for (int i = 0; i < 4; ++i) p[i] = BYTE(value >> (8 * i));
}

void MdlLintNote(CompileState* state, const char* message) {
  if (!state || !state->lint || !state->lint->note || !message) return;
  ++state->lintNotes;
  state->lint->note(state->lint->context, state->line, message);
}
