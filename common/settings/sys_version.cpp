// Which Windows the driver runs on. Only the NT 5 answer is kept; the others
// are asked each time, since they are cheap and callers are few.
#include <atomic>
#include <cstring>

#include "settings/sys_env.h"

namespace {

#ifndef VER_PLATFORM_WIN32_WINDOWS
#define VER_PLATFORM_WIN32_WINDOWS 1
#endif

// 0 not asked yet, 1 yes, 2 no. Racing threads compute the same answer.
std::atomic<int> g_nt5{0};

bool GetOsVersionEx(OSVERSIONINFOEXW* info) {
  std::memset(info, 0, sizeof *info);
  info->dwOSVersionInfoSize = sizeof *info;
  return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(info)) != FALSE;
}

}  // namespace

BOOL SysGetOsVersion(OSVERSIONINFOW* info) {
  if (!info) return FALSE;
  std::memset(info, 0, sizeof *info);
  info->dwOSVersionInfoSize = sizeof *info;
  return GetVersionExW(info);
}

int SysIsNt5OrLater(void) {
  int known = g_nt5.load(std::memory_order_relaxed);
  if (known) return known == 1 ? 1 : 0;
  OSVERSIONINFOW v;
  int yes = SysGetOsVersion(&v) && v.dwMajorVersion >= 5;
  g_nt5.store(yes ? 1 : 2, std::memory_order_relaxed);
  return yes;
}

int SysIsServer2003OrLater(void) {
  OSVERSIONINFOEXW v;
  if (!GetOsVersionEx(&v)) return 0;
  if (v.dwMajorVersion >= 6) return 1;
  return (v.dwMajorVersion == 5 && v.dwMinorVersion >= 2 && v.wProductType != VER_NT_WORKSTATION) ? 1 : 0;
}

int SysIsVistaOrLater(void) {
  OSVERSIONINFOW v;
  return (SysGetOsVersion(&v) && v.dwMajorVersion > 5) ? 1 : 0;
}

int SysIsWin9x(void) {
  OSVERSIONINFOW v;
  return (SysGetOsVersion(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) ? 1 : 0;
}

int SysIsWin2000PreSp4(void) {
  OSVERSIONINFOEXW v;
  if (!GetOsVersionEx(&v)) return 0;
  return (v.dwMajorVersion == 5 && v.dwMinorVersion == 0 && v.wServicePackMajor < 4) ? 1 : 0;
}

int SysIsWin2000Sp4(void) {
  OSVERSIONINFOEXW v;
  if (!GetOsVersionEx(&v)) return 0;
  return (v.dwMajorVersion == 5 && v.dwMinorVersion == 0 && v.wServicePackMajor == 4) ? 1 : 0;
}
