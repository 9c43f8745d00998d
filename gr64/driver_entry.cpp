// The library's published driver entries besides DllMain: GDI asks what
// kind of driver this is, enables it (receiving the hook table) and
// disables it.
#include <cstring>

#include "pdev/gr_pdev.h"
#include "settings/sys_env.h"

#define GR_EXPORT extern "C" __attribute__((visibility("default")))

GR_EXPORT BOOL WINAPI DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
  if (dwMode != DRVQUERY_USERMODE) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pcbNeeded) *pcbNeeded = sizeof(DWORD);
  if (!pBuffer || cbBuf < sizeof(DWORD)) {
    EngSetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const DWORD userMode = 1;
  memcpy(pBuffer, &userMode, sizeof userMode);
  return TRUE;
}

GR_EXPORT BOOL WINAPI DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  if (iEngineVersion <= 0x2FFFF) {
    EngSetLastError(ERROR_BAD_DRIVER_LEVEL);
    return FALSE;
  }
  if (cj < sizeof(DRVENABLEDATA) || !pded) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pded->iDriverVersion = kGrDriverVersion;
  pded->c = kGrDriverFunctionCount;
  pded->pdrvfn = const_cast<DRVFN*>(GrDriverFunctionTable);
  // The locks exist since attach; run again, the initialisation only makes
  // up for a creation that failed and never touches a lock in use.
  SysInitLocks();
  return TRUE;
}

GR_EXPORT void WINAPI DrvDisableDriver(void) {}
