/*
 * Installs a fixed set of driver libraries through zelt::install, and switches the probe's answer
 * by an environment variable together with a new write time on the probe file. When the probe is
 * not in the driver folder, only the variable changes.
 */
#include "driver_kit.h"

#include <atomic>
#include <cstdlib>

#include "zplat/zplat.h"

namespace zelt::test {

bool installDriver(const std::u16string& driverName, const std::string& modelFile, const std::u16string& dataFileName,
                   std::string* error) {
  // The namespace is spelled out because a plain call would find this function's own name first.
  return zelt::install::installDriver(driverName,
                                      {{ZELT_KIT_ZELTGR, u"zeltgr.dll"},
                                       {ZELT_KIT_ZELTUI, u"zeltui.dll"},
                                       {ZELT_KIT_ZELTEXC, u"zeltexc.dll"},
                                       {ZELT_KIT_TV00C150, u"TV00C150.dll"},
                                       {ZELT_KIT_TV76C124, u"TV76C124.DLL"},
                                       {std::string(ZELT_RESOURCE_DIR) + "/TV76C1us.DLL", u"TV76C1us.DLL"},
                                       {std::string(ZELT_RESOURCE_DIR) + "/TV76C1cz.DLL", u"TV76C1cz.DLL"},
                                       {std::string(ZELT_RESOURCE_DIR) + "/TV76C1XX.DLL", u"TV76C1XX.DLL"}},
                                      modelFile, dataFileName, error);
}

void setTerminalAnswer(const char* answer) {
  // The variable changes before the file time, so whoever notices the new time already gets the
  // new answer.
  if (answer) setenv("ZELT_FAKE_TSE_ANSWER", answer, 1);
  else unsetenv("ZELT_FAKE_TSE_ANSWER");
  // Distinct write times counted from 2001-01-01, long past: a probe that old
  // is one the driver may keep an answer for, and no two changes share one.
  static std::atomic<ULONGLONG> changes{0};
  // FILETIME counts 100 ns units from 1601, so 10000000 is one second: the first change gives
  // 00:00:01, the second 00:00:02.
  const ULONGLONG units = 126227808000000000ull + (changes.fetch_add(1) + 1) * 10000000ull;
  const std::u16string probe = kDriverFolder + u"TV00C150.dll";
  // OPEN_EXISTING keeps a missing probe from being created as an empty file.
  HANDLE h = CreateFileW(probe.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  FILETIME write;
  write.dwLowDateTime = static_cast<DWORD>(units);
  write.dwHighDateTime = static_cast<DWORD>(units >> 32);
  SetFileTime(h, nullptr, nullptr, &write);
  CloseHandle(h);
}

}  // namespace zelt::test
