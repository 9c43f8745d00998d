// Mutexes and waiting.
//
// A named mutex serialises every process that uses the same platform root
// ("Global\" and "Local\" names alike: one machine, one session). Ownership
// is per thread and counted, as on Windows. A mutex whose owner thread
// exited or whose owner process died is abandoned: the next wait gets it
// with WAIT_ABANDONED (doc).
//
// Under test, an INFINITE wait that lasts longer than the milliseconds in
// the environment variable ZELT_WAIT_WATCHDOG_MS aborts the process with a
// message, so a deadlock fails its test instead of hanging the run.
#pragma once

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"

// lpMutexAttributes: its security descriptor is accepted and not enforced.
// A name already open in any process of the root: the existing mutex, with
// ERROR_ALREADY_EXISTS as the last error (doc). Names are case-sensitive
// (doc) and at most MAX_PATH units.
ZPLAT_API HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
ZPLAT_API HANDLE WINAPI OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
// Fails with ERROR_NOT_OWNER (288) for a thread that does not own it (doc).
ZPLAT_API BOOL WINAPI ReleaseMutex(HANDLE hMutex);
ZPLAT_API DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
