// Shared steps of the stand-in tests: a queue, a build installed under a
// Windows name, the stand-ins' files read back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_install.h"
#include "fake_files.h"
#include "platform_files.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace zelt::test {

// The module's place in the driver folder (a function: the folder's name is
// a global of another file, not yet made while globals here are).
inline std::u16string ModulePath() { return zelt::install::kDriverFolder + u"TV76C124.DLL"; }

// Adds queue `name` and opens it, as an administrator (who may write the
// driver folder).
inline HANDLE OpenQueue(const std::u16string& name) {
  EXPECT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
  zplat::spooler::DriverSpec d;
  d.name = u"ZELT Fakes";
  d.driverPath = zelt::install::kDriverFolder + u"zeltgr.dll";
  EXPECT_TRUE(zplat::spooler::addDriver(d));
  zplat::spooler::PrinterSpec p;
  p.name = name;
  p.driverName = d.name;
  EXPECT_TRUE(zplat::spooler::addPrinter(p));
  HANDLE h = nullptr;
  std::u16string n = name;
  EXPECT_TRUE(OpenPrinterW(n.data(), &h, nullptr));
  return h;
}

// Copies a built library to `windowsPath` and loads it from there.
inline HMODULE InstallAndLoad(const char* build, const std::u16string& windowsPath) {
  std::string why;
  EXPECT_TRUE(zelt::install::copyIn(build, windowsPath, &why)) << why;
  HMODULE m = LoadLibraryW(windowsPath.c_str());
  EXPECT_NE(m, nullptr) << GetLastError();
  return m;
}

template <class F>
F Entry(HMODULE m, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(m, name));
}

inline std::string FakeFile(const std::u16string& path) { return ReadBytes(path.c_str()); }

inline std::vector<std::string> LogLines(const std::u16string& who) {
  std::string all = FakeFile(zelt::fakes::logFile(who));
  std::vector<std::string> lines;
  if (all == "<missing>") return lines;
  size_t start = 0;
  for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(all.substr(start, nl - start));
  return lines;
}

inline void SetControl(const std::u16string& who, const char16_t* key, const char16_t* value) {
  CreateDirectoryW(zelt::fakes::kFolder.c_str(), nullptr);
  std::u16string path = zelt::fakes::controlFile(who);
  ASSERT_TRUE(WritePrivateProfileStringW(zelt::fakes::kControlSection.c_str(), key, value, path.c_str()));
}

inline void ClearFakeFiles(const std::u16string& who) {
  DeleteFileW(zelt::fakes::logFile(who).c_str());
  DeleteFileW(zelt::fakes::controlFile(who).c_str());
}

}  // namespace zelt::test
