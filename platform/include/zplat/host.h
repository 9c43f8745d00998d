// The host side of the platform: what tests and tools use to set up the
// emulated machine. Driver code never includes this header.
#pragma once

#include <cstdint>
#include <string>

#include "zplat/wintypes.h"

#define ZPLAT_CXX_API __attribute__((visibility("default")))

namespace zplat {

// The folder that holds the emulated machine: its drives, registry, printer
// data and machine settings. Taken from the environment variable
// ZELT_PLATFORM_ROOT on first use; when it is unset, the per-user data folder
// ($XDG_DATA_HOME/zelt or ~/.local/share/zelt).
ZPLAT_CXX_API const std::string& rootDir();

// Points the process at another root (tests use a fresh folder each) and
// drops every cache that depends on the old one.
ZPLAT_CXX_API void setRootDir(const std::string& dir);

// Named fault points. A test arms a point; the code under test asks hit()
// at the place where the real call could fail.
//   skip:  how many calls pass before the first failure
//   count: how many calls then fail (-1: every call from then on)
// Points in use: "alloc", "critsec", "mutex", "file.write", "spooler",
// "security.<step>" (one per security call).
// The emulated machine. One state per root folder, kept in
// <root>/machine.ini so that every process using the root sees the same
// machine; tests change it through updateMachine().
struct MachineState {
  // Version record reported by GetVersionExW / VerifyVersionInfoW.
  DWORD osMajor = 10;
  DWORD osMinor = 0;
  DWORD osBuild = 19045;
  DWORD platformId = 2;  // VER_PLATFORM_WIN32_NT
  std::u16string csdVersion;
  WORD servicePackMajor = 0;
  WORD servicePackMinor = 0;
  WORD suiteMask = 0x0110;  // VER_SUITE_TERMINAL | VER_SUITE_SINGLEUSERTS: a workstation
  BYTE productType = 1;     // VER_NT_WORKSTATION
  bool isAdmin = false;
  std::u16string userName = u"user";
  std::u16string computerName = u"ZELTHOST";
  UINT ansiCodePage = 1252;
  LCID userLcid = 0x0409;
  int country = 1;  // LOCALE_ICOUNTRY
  std::u16string windowsDir = u"C:\\Windows";
  std::u16string hostProcess = u"C:\\Windows\\explorer.exe";
  // Clock: real, or a fake whose tick tests set and advance.
  bool fakeClock = false;
  uint32_t fakeTick = 0;
  int64_t fakeLocalTime = 0;  // seconds since 1970, local
};

// The current machine (read again when another process changed it).
ZPLAT_CXX_API MachineState machine();

// Changes the machine and persists the change for every process of the root.
// Returns false with a reason when the machine file could not be written.
ZPLAT_CXX_API bool updateMachine(void (*change)(MachineState&, void*), void* arg, std::string* error = nullptr);
template <class F>
bool updateMachine(F f, std::string* error = nullptr) {
  return updateMachine([](MachineState& m, void* a) { (*static_cast<F*>(a))(m); }, &f, error);
}

namespace faults {
ZPLAT_CXX_API void arm(const char* point, int skip = 0, int count = 1);
ZPLAT_CXX_API void disarm(const char* point);
ZPLAT_CXX_API void clear();
ZPLAT_CXX_API bool hit(const char* point);
// How many times hit() was asked for the point since it was last armed.
ZPLAT_CXX_API int calls(const char* point);
}  // namespace faults

}  // namespace zplat
