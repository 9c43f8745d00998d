// Critical sections: a recursive host mutex stored inside the record.
#include <pthread.h>

#include <new>

#include "zplat/host.h"
#include "zplat/winbase.h"

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION), "the record must hold the host mutex");
static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION));
#if defined(__x86_64__)
static_assert(sizeof(CRITICAL_SECTION) == 40);  // doc: the 64-bit Windows record
#endif

namespace {
pthread_mutex_t* mutexOf(LPCRITICAL_SECTION cs) { return reinterpret_cast<pthread_mutex_t*>(cs->u.opaque); }

void init(LPCRITICAL_SECTION cs) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(new (cs->u.opaque) pthread_mutex_t, &attr);
  pthread_mutexattr_destroy(&attr);
}

BOOL initChecked(LPCRITICAL_SECTION cs) {
  if (zplat::faults::hit("critsec")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  init(cs);
  return TRUE;
}
}  // namespace

// Windows no longer fails this call, so the fault point does not apply.
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { init(lpCriticalSection); }

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD) {
  return initChecked(lpCriticalSection);
}

BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection, DWORD, DWORD) {
  return initChecked(lpCriticalSection);
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutex_lock(mutexOf(lpCriticalSection));
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  return pthread_mutex_trylock(mutexOf(lpCriticalSection)) == 0 ? TRUE : FALSE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutex_unlock(mutexOf(lpCriticalSection));
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutex_destroy(mutexOf(lpCriticalSection));
}
