// The settings mutex: one machine-wide named mutex that serialises, across
// all processes, users and the three libraries, every piece of work that
// rewrites shared files (model image cache, settings files, storage classes,
// installation steps, DEVMODE conversion).
#include <atomic>
#include <cstdint>

#include "settings/sys_env.h"

namespace {

constexpr WCHAR kMutexName[] = u"Global\\ZeltMutexTse";

// The process's handle. Set once by compare-exchange, so two threads that
// race on the first acquire end up with one handle (the loser closes its
// own); cleared when closed.
std::atomic<HANDLE> g_mutex{nullptr};

// Per thread, one bit per nesting level: 1 when that level's wait owned the
// mutex. A wait that failed owns nothing, and the release paired with it
// must not give up a level that an outer take still holds. Real paths nest
// a handful of times; takes deeper than the stack are not waited for and
// count as not owned.
constexpr uint32_t kMaxDepth = 256;
thread_local uint64_t t_ownedBits[kMaxDepth / 64];
thread_local uint32_t t_depth = 0;

bool TakesMutex(const DrvContext* ctx) { return !ctx || !ctx->work || ctx->work->useMutex != 0; }

HANDLE ProcessMutex(void) {
  HANDLE h = g_mutex.load(std::memory_order_acquire);
  if (h) return h;
  HANDLE created = SysCreateSettingsMutex();
  if (!created) return nullptr;
  HANDLE expected = nullptr;
  if (!g_mutex.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) {
    CloseHandle(created);
    return expected;
  }
  return created;
}

void PushLevel(bool owned) {
  uint32_t level = t_depth++;
  if (level >= kMaxDepth) return;
  uint64_t bit = uint64_t{1} << (level % 64);
  if (owned)
    t_ownedBits[level / 64] |= bit;
  else
    t_ownedBits[level / 64] &= ~bit;
}

// Pops the innermost level; true when it owned the mutex.
bool PopLevel(void) {
  uint32_t level = --t_depth;
  if (level >= kMaxDepth) return false;
  return (t_ownedBits[level / 64] >> (level % 64)) & 1;
}

// Whether an open level of this thread owns the mutex.
bool OwnedBelow(void) {
  const uint32_t levels = t_depth < kMaxDepth ? t_depth : kMaxDepth;
  for (uint32_t w = 0; w * 64 < levels; ++w) {
    const uint32_t bits = levels - w * 64 >= 64 ? 64 : levels - w * 64;
    const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    if (t_ownedBits[w] & mask) return true;
  }
  return false;
}

}  // namespace

HANDLE SysCreateSettingsMutex(void) {
  // A present NULL DACL lets every account of every session open it: the
  // spooler, services and each logged-on user share this one mutex.
  SECURITY_DESCRIPTOR sd;
  if (!InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION)) return nullptr;
  if (!SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE)) return nullptr;
  SECURITY_ATTRIBUTES sa;
  sa.nLength = sizeof sa;
  sa.lpSecurityDescriptor = &sd;
  sa.bInheritHandle = FALSE;
  return CreateMutexW(&sa, FALSE, kMutexName);
}

void SysAcquireSettingsMutex(DrvContext* ctx) {
  if (!TakesMutex(ctx)) return;
  if (t_depth >= kMaxDepth) {
    SysDebugLog(u"ZELT: settings mutex nested too deeply; level not taken");
    PushLevel(false);
    return;
  }
  if (OwnedBelow()) {
    // The mutex is recursive and an outer level of this thread holds it:
    // the take cannot wait, and nobody else wrote under it since that
    // level's wait, so the reads of the pass stay good.
    PushLevel(false);
    return;
  }
  HANDLE h = ProcessMutex();
  if (!h) {
    // Better to work unlocked than not at all; the next take creates it.
    SysDebugLog(u"ZELT: settings mutex could not be created; working unlocked");
    PushLevel(false);
    return;
  }
  DWORD wait = WaitForSingleObject(h, INFINITE);
  bool owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  if (wait == WAIT_ABANDONED) SysDebugLog(u"ZELT: settings mutex was abandoned by its owner; taken over");
  if (!owned) SysDebugLog(u"ZELT: settings mutex wait failed; working unlocked");
  PushLevel(owned);
}

void SysReleaseSettingsMutex(DrvContext* ctx) {
  if (!TakesMutex(ctx)) return;
  if (t_depth == 0) {
    SysDebugLog(u"ZELT: settings mutex released without a take");
    return;
  }
  if (!PopLevel()) return;
  HANDLE h = g_mutex.load(std::memory_order_acquire);
  if (h) ReleaseMutex(h);
}

void SysCloseSettingsMutex(void) {
  HANDLE h = g_mutex.exchange(nullptr, std::memory_order_acq_rel);
  if (h) CloseHandle(h);
}

HANDLE SysSettingsMutexHandle(void) { return g_mutex.load(std::memory_order_acquire); }
