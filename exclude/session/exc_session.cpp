// The live-session set and the answer protocol of the exclusion exports.
#include "session/exc_session.h"

#include <cstring>
#include <mutex>

#include "settings/context.h"

namespace {

// Open addressing over a power-of-two table of session addresses, with
// backward-shift removal (no tombstones): a lookup never walks every
// session of the process.
std::mutex gLiveLock;
ExcSession** gLive = nullptr;
size_t gLiveCapacity = 0;  // slots, a power of two or 0
size_t gLiveCount = 0;

size_t SlotOf(const void* p, size_t capacity) {
  auto key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdULL;
  key ^= key >> 33;
  return static_cast<size_t>(key) & (capacity - 1);
}

// The slot holding `p`, or the capacity when it is not held.
size_t Find(const void* p) {
  if (!gLiveCapacity) return 0;
  for (size_t i = SlotOf(p, gLiveCapacity);; i = (i + 1) & (gLiveCapacity - 1)) {
    if (gLive[i] == p) return i;
    if (!gLive[i]) return gLiveCapacity;
  }
}

void Place(ExcSession** table, size_t capacity, ExcSession* s) {
  size_t i = SlotOf(s, capacity);
  while (table[i]) i = (i + 1) & (capacity - 1);
  table[i] = s;
}

// Keeps the table at most half full.
bool Grow() {
  if (2 * (gLiveCount + 1) <= gLiveCapacity) return true;
  const size_t capacity = gLiveCapacity ? 2 * gLiveCapacity : 16;
  auto** table = static_cast<ExcSession**>(SysAllocZero(capacity * sizeof(ExcSession*)));
  if (!table) return false;
  for (size_t i = 0; i < gLiveCapacity; ++i)
    if (gLive[i]) Place(table, capacity, gLive[i]);
  SysFreeBlock(gLive);
  gLive = table;
  gLiveCapacity = capacity;
  return true;
}

}  // namespace

int ExcPositionGiven(const ExcSession* session, uint32_t position, int32_t* value) {
  if (!session || !session->given || !session->values || position == 0 || position > session->positionCount ||
      position > kExcPositionCount)
    return 0;
  if (!session->given[position - 1]) return 0;
  if (value) *value = session->values[position - 1];
  return 1;
}

int ExcSessionAdmit(ExcSession* session) {
  if (!session) return -1;
  std::lock_guard<std::mutex> hold(gLiveLock);
  if (Find(session) != gLiveCapacity && gLiveCapacity) return 0;
  if (!Grow()) return -1;
  Place(gLive, gLiveCapacity, session);
  ++gLiveCount;
  return 0;
}

int ExcSessionRetire(ExcSession* session) {
  if (!session) return 0;
  std::lock_guard<std::mutex> hold(gLiveLock);
  size_t i = Find(session);
  if (i == gLiveCapacity) return 0;
  gLive[i] = nullptr;
  --gLiveCount;
  // Backward shift: move up every later entry of the run that its home slot
  // no longer reaches past the gap.
  for (size_t j = (i + 1) & (gLiveCapacity - 1); gLive[j]; j = (j + 1) & (gLiveCapacity - 1)) {
    const size_t home = SlotOf(gLive[j], gLiveCapacity);
    const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (between) continue;
    gLive[i] = gLive[j];
    gLive[j] = nullptr;
    i = j;
  }
  return 1;
}

ExcSession* ExcSessionLive(void* handle) {
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> hold(gLiveLock);
  return Find(handle) != gLiveCapacity ? static_cast<ExcSession*>(handle) : nullptr;
}

void ExcSessionSetRelease(void) {
  std::lock_guard<std::mutex> hold(gLiveLock);
  SysFreeBlock(gLive);
  gLive = nullptr;
  gLiveCapacity = gLiveCount = 0;
}

int32_t ExcAnswer(const void* data, int64_t length, int32_t size, void* buffer, int32_t* needed) {
  if (length < 0) length = 0;
  ExcSetNeeded(needed, length);
  if (length == 0) return 0;
  const int64_t room = size < 0 ? 0 : size;
  // A NULL buffer cannot take the answer, whatever size came with it.
  if (length > room || !buffer || !data) return 1;
  std::memcpy(buffer, data, static_cast<size_t>(length));
  return 0;
}
