// Base services: the thread's last error, memory blocks, critical sections,
// version, user, locale and clock queries.
//
// Deviations from Windows are written beside the call they concern.
#pragma once

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"

// ---- Last error ----------------------------------------------------------
// One value per thread, shared by every module of the process.
ZPLAT_API void WINAPI SetLastError(DWORD dwErrCode);
ZPLAT_API DWORD WINAPI GetLastError(void);
ZPLAT_API void WINAPI EngSetLastError(ULONG iError);
ZPLAT_API ULONG WINAPI EngGetLastError(void);
