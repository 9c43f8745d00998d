// Global, local and heap memory blocks.
//
// Every block is recorded in one table keyed by its handle, so that a bad or
// stale handle is refused with ERROR_INVALID_HANDLE instead of being passed to
// free(). A fixed block's handle is its address; a movable block's handle is
// the address of a small record of its own, which can never be a block
// address. The records live in the table, so a fixed block costs the
// allocator one block besides the table's entry.
//
// The table keeps block addresses disguised (xor-ed with a constant), so
// that the leak checker, which looks for pointers in live memory, still sees
// a block the driver lost as leaked.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <mutex>
#include <new>

#include "zplat/host.h"
#include "zplat/winbase.h"

namespace {

constexpr uintptr_t kDisguise = 0xA5A5A5A5A5A5A5A5ull;
uintptr_t hide(const void* p) { return reinterpret_cast<uintptr_t>(p) ^ kDisguise; }
void* show(uintptr_t v) { return reinterpret_cast<void*>(v ^ kDisguise); }

std::atomic<bool> g_abortOnBadFree{false};

// A block's record, held in the table itself. A movable block's handle is
// the address of a record of its own (`handle`), which can never be a block
// address.
struct Block {
  uintptr_t data = 0;  // disguised address
  SIZE_T size = 0;
  bool movable = false;
  unsigned locks = 0;
  char* handle = nullptr;  // a movable block's handle
};

std::mutex g_mu;

// The table: open addressing with linear probing over disguised handles (a
// key of 0 marks a free slot; no disguised heap address is 0). Each block
// costs the table no allocation of its own, where a node-based map took one
// more block from the allocator per driver block and gave it back at the
// free. A removal shifts the rest of its run back, so no slot is ever a
// leftover marker and a lookup stops at the first free slot.
class BlockTable {
 public:
  // The record of `key`, or nullptr.
  Block* find(uintptr_t key) {
    if (!slots_) return nullptr;
    for (size_t i = home(key);; i = (i + 1) & mask_) {
      if (slots_[i].key == key) return &slots_[i].block;
      if (slots_[i].key == 0) return nullptr;
    }
  }
  // Records `block` under `key` (replacing a record of the same key); false
  // when the table cannot grow.
  bool put(uintptr_t key, const Block& block) {
    if ((used_ + 1) * 2 > capacity() && !grow()) return false;
    size_t i = home(key);
    while (slots_[i].key != 0 && slots_[i].key != key) i = (i + 1) & mask_;
    if (slots_[i].key == 0) ++used_;
    slots_[i].key = key;
    slots_[i].block = block;
    return true;
  }
  void erase(Block* record) {
    Slot* slot = reinterpret_cast<Slot*>(reinterpret_cast<char*>(record) - offsetof(Slot, block));
    size_t hole = static_cast<size_t>(slot - slots_);
    slots_[hole] = Slot{};
    --used_;
    // Move back every later slot of the run whose home does not lie
    // (cyclically) after the hole, so that lookups still reach it.
    for (size_t i = (hole + 1) & mask_; slots_[i].key != 0; i = (i + 1) & mask_) {
      const size_t want = home(slots_[i].key);
      const bool reachable = hole <= i ? (want > hole && want <= i) : (want > hole || want <= i);
      if (reachable) continue;
      slots_[hole] = slots_[i];
      slots_[i] = Slot{};
      hole = i;
    }
  }

 private:
  struct Slot {
    uintptr_t key = 0;
    Block block;
  };
  size_t capacity() const { return slots_ ? mask_ + 1 : 0; }
  size_t home(uintptr_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }
  bool grow() {
    const size_t count = slots_ ? 2 * (mask_ + 1) : 1024;
    auto* fresh = new (std::nothrow) Slot[count];
    if (!fresh) return false;
    Slot* old = slots_;
    const size_t oldCount = capacity();
    slots_ = fresh;
    mask_ = count - 1;
    used_ = 0;
    for (size_t i = 0; i < oldCount; ++i)
      if (old[i].key != 0) put(old[i].key, old[i].block);
    delete[] old;
    return true;
  }
  Slot* slots_ = nullptr;
  size_t mask_ = 0;
  size_t used_ = 0;
};

BlockTable& blocks() {
  static auto* t = new BlockTable;  // outlives every static
  return *t;
}

HANDLE allocate(UINT flags, SIZE_T bytes, bool setError) {
  if (zplat::faults::hit("alloc")) {
    if (setError) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const bool zero = (flags & GMEM_ZEROINIT) != 0;
  // malloc(0) may answer NULL; a block of no bytes still gets an address.
  void* data = zero ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (!data) {
    if (setError) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Block b{hide(data), bytes, (flags & GMEM_MOVEABLE) != 0, 0, nullptr};
  if (b.movable) b.handle = new char(0);
  void* handle = b.movable ? static_cast<void*>(b.handle) : data;
  std::lock_guard<std::mutex> lk(g_mu);
  if (!blocks().put(hide(handle), b)) {
    std::free(data);
    delete b.handle;
    if (setError) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return handle;
}

// The block of a handle, or nullptr (then the last error is set); g_mu held.
Block* find(HANDLE h) {
  Block* b = blocks().find(hide(h));
  if (!b) SetLastError(ERROR_INVALID_HANDLE);
  return b;
}

LPVOID lock(HANDLE h) {
  std::lock_guard<std::mutex> lk(g_mu);
  Block* b = find(h);
  if (!b) return nullptr;
  if (b->movable) ++b->locks;
  return show(b->data);
}

BOOL unlock(HANDLE h) {
  std::lock_guard<std::mutex> lk(g_mu);
  Block* b = find(h);
  if (!b) return FALSE;
  if (!b->movable) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b->locks == 0) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  return TRUE;
}

SIZE_T sizeOf(HANDLE h) {
  std::lock_guard<std::mutex> lk(g_mu);
  Block* b = find(h);
  return b ? b->size : 0;
}

// True when freed (or nothing to free).
bool release(HANDLE h) {
  if (!h) return true;
  Block b;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    Block* it = blocks().find(hide(h));
    if (!it) {
      SetLastError(ERROR_INVALID_HANDLE);
      if (g_abortOnBadFree) {
        std::fprintf(stderr, "zplat: freeing a block that is not allocated (%p): a double free\n", h);
        std::abort();
      }
      return false;
    }
    b = *it;
    blocks().erase(it);
  }
  std::free(show(b.data));
  delete b.handle;
  return true;
}

}  // namespace

namespace zplat::memory {
void abortOnBadFree(bool on) { g_abortOnBadFree = on; }
}  // namespace zplat::memory

namespace {

// Any non-null value serves: there is one heap.
int g_processHeap;

}  // namespace

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return allocate(uFlags, dwBytes, true); }
LPVOID WINAPI GlobalLock(HGLOBAL hMem) { return lock(hMem); }
BOOL WINAPI GlobalUnlock(HGLOBAL hMem) { return unlock(hMem); }
SIZE_T WINAPI GlobalSize(HGLOBAL hMem) { return sizeOf(hMem); }
HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) { return release(hMem) ? nullptr : hMem; }

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) { return allocate(uFlags, uBytes, true); }
LPVOID WINAPI LocalLock(HLOCAL hMem) { return lock(hMem); }
BOOL WINAPI LocalUnlock(HLOCAL hMem) { return unlock(hMem); }
SIZE_T WINAPI LocalSize(HLOCAL hMem) { return sizeOf(hMem); }
HLOCAL WINAPI LocalFree(HLOCAL hMem) { return release(hMem) ? nullptr : hMem; }

HANDLE WINAPI GetProcessHeap(void) { return &g_processHeap; }

LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  if (hHeap != &g_processHeap) return nullptr;
  return allocate((dwFlags & HEAP_ZERO_MEMORY) ? GMEM_ZEROINIT : GMEM_FIXED, dwBytes, false);
}

BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem) {
  if (hHeap != &g_processHeap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpMem) return TRUE;
  if (!release(lpMem)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem) {
  if (hHeap != &g_processHeap) return static_cast<SIZE_T>(-1);
  std::lock_guard<std::mutex> lk(g_mu);
  const Block* b = blocks().find(hide(lpMem));
  return b ? b->size : static_cast<SIZE_T>(-1);
}
