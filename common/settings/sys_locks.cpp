// The two cache locks: process-local critical sections that guard the two
// context caches for the length of a slot scan.
#include "settings/sys_env.h"

namespace {

constexpr DWORD kSpinCount = 4000;

// A critical section and whether it exists: creation can fail under memory
// pressure, and a section that was never created must not be entered.
struct CacheLock {
  CRITICAL_SECTION section;
  int32_t created;  // 0 not created (or creation failed), 1 usable
};

CacheLock g_locks[2];

CacheLock* LockOf(int n) { return (n == 1 || n == 2) ? &g_locks[n - 1] : nullptr; }

void CreateLock(CacheLock& lock) {
  lock.created = InitializeCriticalSectionAndSpinCount(&lock.section, kSpinCount) ? 1 : 0;
}

}  // namespace

void SysInitLocks(void) {
  // Run again (a second enable of the driver in one process) it only makes
  // what is missing: a section another thread may hold is never made anew,
  // and the cached contexts and the settings mutex stay. A first run, or
  // one after SysDeleteLocks, starts from empty caches and no mutex.
  bool fresh = true;
  for (const CacheLock& lock : g_locks)
    if (lock.created == 1) fresh = false;
  if (fresh) CtxCacheReset();
  for (CacheLock& lock : g_locks)
    if (lock.created != 1) CreateLock(lock);
  if (fresh) SysCloseSettingsMutex();
}

void SysDeleteLocks(void) {
  for (CacheLock& lock : g_locks) {
    if (lock.created == 1) DeleteCriticalSection(&lock.section);
    lock.created = 0;
  }
  SysCloseSettingsMutex();
}

void SysEnterCacheLock(int n) {
  CacheLock* lock = LockOf(n);
  if (!lock) return;
  // A failed creation is tried again here; until it succeeds the cache runs
  // without its lock rather than not at all.
  if (lock->created == 0) CreateLock(*lock);
  if (lock->created == 1) EnterCriticalSection(&lock->section);
}

void SysLeaveCacheLock(int n) {
  CacheLock* lock = LockOf(n);
  if (lock && lock->created == 1) LeaveCriticalSection(&lock->section);
}
