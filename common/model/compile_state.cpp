// The compile state: its header buffer, its arena, its name registries and
// its diagnostics.
#include "model/compile_state.h"

#include <mutex>

#include "settings/context.h"

// An arena block: this header, then the bytes handed out.
struct MdlArenaBlock {
  MdlArenaBlock* next;
  size_t size;  // bytes after the header
  size_t used;
};

namespace {
// Blocks start at 64 KB and double up to 1 MB: a small description takes
// one block, a large one a few dozen, and the allocation count (and so the
// fault-injection runs) stays small. A large request gets a block of its own.
constexpr size_t kArenaFirstBlockBytes = 64 * 1024;
constexpr size_t kArenaMaxBlockBytes = 1024 * 1024;
constexpr size_t kArenaMaxRequest = size_t(1) << 30;
constexpr uint32_t kIndexFirstCapacity = 64;

// Full-size blocks a finished compile hands back, for the next compile to
// take. Fresh blocks from the heap are fresh pages to the system: a large
// description would otherwise fault its whole arena in again on every
// compile, as the heap returns big blocks to the system when they are
// freed. The reserve is bounded, so an idle process holds at most this much;
// it is emptied at detach, or by MdlFreeArenaReserve when a caller wants the
// memory back (the leak checks of the tests, for one).
constexpr size_t kArenaReserveBlocks = 16;
std::mutex g_reserveLock;
MdlArenaBlock* g_reserve = nullptr;  // chained through next
size_t g_reserveCount = 0;

// A full-size block from the reserve, or NULL when it is empty. Taking one
// is not an allocation: the fault point was passed when it was first made.
MdlArenaBlock* ReserveTake() {
  std::lock_guard<std::mutex> guard(g_reserveLock);
  MdlArenaBlock* block = g_reserve;
  if (block) {
    g_reserve = block->next;
    --g_reserveCount;
  }
  return block;
}

// Keeps a full-size block for a later compile; false when the reserve is full.
bool ReserveKeep(MdlArenaBlock* block) {
  std::lock_guard<std::mutex> guard(g_reserveLock);
  if (g_reserveCount >= kArenaReserveBlocks) return false;
  block->next = g_reserve;
  g_reserve = block;
  ++g_reserveCount;
  return true;
}

BYTE* BlockBytes(MdlArenaBlock* block) { return reinterpret_cast<BYTE*>(block + 1); }
static_assert(sizeof(MdlArenaBlock) % 8 == 0);

// Arena bytes for `rounded` bytes (a multiple of 8), not filled; NULL and
// outOfMemory set when memory is short.
BYTE* ArenaTake(CompileState* state, size_t rounded) {
  MdlArenaBlock* block = state->arena.blocks;
  if (!block || block->size - block->used < rounded) {
    size_t blockBytes = state->arena.nextBlockBytes ? state->arena.nextBlockBytes : kArenaFirstBlockBytes;
    // A big request gets a block of its own behind the current one, so the
    // free space of the current block is not thrown away.
    const bool own = rounded > blockBytes / 4;
    size_t size = own ? rounded : blockBytes;
    MdlArenaBlock* fresh = size == kArenaMaxBlockBytes ? ReserveTake() : nullptr;
    if (!fresh) fresh = static_cast<MdlArenaBlock*>(SysAllocUnfilled(sizeof(MdlArenaBlock) + size));
    if (!fresh) {
      state->outOfMemory = 1;
      return nullptr;
    }
    fresh->size = size;
    fresh->used = 0;
    if (own && block) {
      fresh->next = block->next;
      block->next = fresh;
    } else {
      fresh->next = block;
      state->arena.blocks = fresh;
      if (!own) state->arena.nextBlockBytes = blockBytes < kArenaMaxBlockBytes ? blockBytes * 2 : blockBytes;
    }
    block = fresh;
  }
  BYTE* result = BlockBytes(block) + block->used;
  block->used += rounded;
  state->arena.bytesUsed += rounded;
  return result;
}

size_t RoundRequest(size_t bytes) {
  size_t rounded = (bytes + 7) & ~size_t(7);
  return rounded ? rounded : 8;
}

uint32_t IndexHash(uint32_t key, uint32_t capacity) {
  uint32_t h = key * 0x9E3779B1u;
  return (h ^ h >> 15) & (capacity - 1);
}
}  // namespace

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
    if (block->size != kArenaMaxBlockBytes || !ReserveKeep(block)) SysFreeBlock(block);
    block = next;
  }
  SysFreeBlock(state->scratchCells);
  SysFreeBlock(state->header);
  SysFreeBlock(state);
}

void MdlFreeArenaReserve(void) {
  MdlArenaBlock* block;
  {
    std::lock_guard<std::mutex> guard(g_reserveLock);
    block = g_reserve;
    g_reserve = nullptr;
    g_reserveCount = 0;
  }
  while (block) {
    MdlArenaBlock* next = block->next;
    SysFreeBlock(block);
    block = next;
  }
}

void* MdlAlloc(CompileState* state, size_t bytes) {
  if (!state) return nullptr;
  if (bytes > kArenaMaxRequest) {
    state->outOfMemory = 1;
    return nullptr;
  }
  const size_t rounded = RoundRequest(bytes);
  BYTE* result = ArenaTake(state, rounded);
  if (result) std::memset(result, 0, rounded);
  return result;
}

char* MdlAllocText(CompileState* state, const char* text, size_t length) {
  if (!state) return nullptr;
  if (length >= kArenaMaxRequest) {
    state->outOfMemory = 1;
    return nullptr;
  }
  const size_t rounded = RoundRequest(length + 1);
  auto* copy = reinterpret_cast<char*>(ArenaTake(state, rounded));
  if (!copy) return nullptr;
  // The last word is zeroed first, so the NUL and the padding after it are
  // zero like every other arena byte.
  std::memset(copy + rounded - 8, 0, 8);
  if (length) std::memcpy(copy, text, length);
  return copy;
}

void* MdlIndexFind(const MdlKeyIndex* index, uint32_t key) {
  if (!index || !index->capacity) return nullptr;
  for (uint32_t at = IndexHash(key, index->capacity);; at = (at + 1) & (index->capacity - 1)) {
    const MdlIndexSlot& slot = index->slots[at];
    if (!slot.record) return nullptr;
    if (slot.key == key) return slot.record;
  }
}

int MdlIndexAddFirst(CompileState* state, MdlKeyIndex* index, uint32_t key, void* record) {
  if (!state || !index || !record) return 0;
  if ((index->count + 1) * 4 > index->capacity * 3) {
    const uint32_t capacity = index->capacity ? index->capacity * 2 : kIndexFirstCapacity;
    auto* slots = static_cast<MdlIndexSlot*>(MdlAlloc(state, sizeof(MdlIndexSlot) * capacity));
    if (!slots) return 0;
    for (uint32_t i = 0; i < index->capacity; ++i) {
      const MdlIndexSlot& old = index->slots[i];
      if (!old.record) continue;
      uint32_t at = IndexHash(old.key, capacity);
      while (slots[at].record) at = (at + 1) & (capacity - 1);
      slots[at] = old;
    }
    // The old table stays in the arena until the state goes: at most as
    // many bytes as the new one.
    index->slots = slots;
    index->capacity = capacity;
  }
  uint32_t at = IndexHash(key, index->capacity);
  for (; index->slots[at].record; at = (at + 1) & (index->capacity - 1))
    if (index->slots[at].key == key) return 1;
  index->slots[at].key = key;
  index->slots[at].record = record;
  ++index->count;
  return 1;
}

void MdlClearNameRegistries(CompileState* state) {
  if (!state) return;
  for (int r = 0; r < kRegistryCount; ++r) {
    state->registries[r] = nullptr;
    state->registryTails[r] = nullptr;
    state->registrySlots[r] = nullptr;  // arena memory: goes with the arena
    state->registryCapacity[r] = 0;
    state->registryNames[r] = 0;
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
