// The translation of a failed device query's Windows error for the
// application interface.
#include "device/bidi_errors.h"

#include <mutex>
#include <unordered_map>

namespace {

// The last-error slots of the contexts that serve application handles.
std::mutex g_slotsLock;
std::unordered_map<const DrvContext*, DWORD*>& Slots() {
  static std::unordered_map<const DrvContext*, DWORD*> slots;
  return slots;
}

int (*g_store)(DrvContext*, uint32_t) = nullptr;

}  // namespace

void ApiSetErrorStore(int (*store)(DrvContext* ctx, uint32_t code)) { g_store = store; }

void ApiSetErrorSlot(const DrvContext* ctx, DWORD* slot) {
  std::lock_guard<std::mutex> hold(g_slotsLock);
  if (slot) Slots()[ctx] = slot;
  else Slots().erase(ctx);
}

// clang-format off
const ApiErrorRow kBidiErrorMap[] = {
    {14, 201},   // not enough memory
    {56, 201},   // the device is busy
    {10, 202},   // a bad environment: no bidirectional library
    {102, 0},    // the printer's answer is not ready yet: no error
    {0, 0},
};
// clang-format on
static_assert(sizeof kBidiErrorMap / sizeof kBidiErrorMap[0] == 5, "four rows and the zero row");

int32_t ApiLookupError(int32_t key, const ApiErrorRow* table) {
  if (!table) return 200;
  for (const ApiErrorRow* row = table; row->key != 0; ++row)
    if (row->key == key) return row->value;
  return 200;
}

void ApiMapBidiError(DrvContext* ctx, const BidiOps* /*ops*/) {
  // Read first: nothing below may change the thread's last error first.
  const DWORD error = GetLastError();
  if (!ctx || !ctx->work) return;
  // The library's own store keeps its rules (a live handle, version 9 on).
  if (g_store) {
    g_store(ctx, static_cast<uint32_t>(ApiLookupError(static_cast<int32_t>(error), kBidiErrorMap)));
    return;
  }
  std::lock_guard<std::mutex> hold(g_slotsLock);
  auto it = Slots().find(ctx);
  if (it != Slots().end())
    *it->second = static_cast<DWORD>(ApiLookupError(static_cast<int32_t>(error), kBidiErrorMap));
}
