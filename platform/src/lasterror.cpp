#include "zplat/winbase.h"

namespace {
thread_local DWORD t_lastError = 0;
}

void WINAPI SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }
DWORD WINAPI GetLastError(void) { return t_lastError; }
// The engine's last error is the thread's last error.
void WINAPI EngSetLastError(ULONG iError) { t_lastError = iError; }
ULONG WINAPI EngGetLastError(void) { return t_lastError; }
