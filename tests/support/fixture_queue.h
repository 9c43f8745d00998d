// The fixture printer of tests, benchmarks and fuzz targets: driver "ZELT
// Printer" whose data file does not exist (contexts get the test library's
// model text instead), its resource libraries, and a queue on it.
#pragma once

#include <cstdlib>
#include <string>

#include "test_paths.h"
#include "driver_install.h"
#include "settings/context.h"
#include "settings/sys_env.h"
#include "test_root.h"

#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace zelt::test {

// Adds the driver (again, when it is there) and queue `name` with `devmode`
// as its DEVMODE. False with the spooler's reason.
inline bool addFixtureQueue(const std::u16string& name, const std::string& devmode, std::string* why) {
  namespace sp = zplat::spooler;
  const std::u16string& folder = zelt::install::kDriverFolder;
  sp::DriverSpec d;
  d.name = u"ZELT Printer";
  d.driverPath = folder + u"zeltgr.dll";
  d.dataFile = folder + u"ZELT1.ZMD";
  d.configFile = folder + u"zeltui.dll";
  d.helpFile = folder + u"ZELTus.chm";
  if (!sp::addDriver(d)) {
    if (why) *why = "the driver could not be added";
    return false;
  }
  // Test queues carry the resource libraries the build makes.
  for (const char* lib : {"TV76C1us.DLL", "TV76C1cz.DLL", "TV76C1XX.DLL"}) {
    const std::string name = lib;
    if (!zelt::install::copyIn(std::string(ZELT_RESOURCE_DIR) + "/" + name, folder + std::u16string(name.begin(), name.end()),
                               why))
      return false;
  }
  sp::PrinterSpec p;
  p.name = name;
  p.driverName = d.name;
  p.devmode = devmode;
  return sp::addPrinter(p, why);
}

// The built language library of `code` ("us" or "cz"), as a test queue has
// it in the driver folder, loaded by hand; NULL when it cannot be.
inline HMODULE loadLanguageLibrary(const char* code = "us") {
  const std::string name = std::string("TV76C1") + code + ".DLL";
  const std::u16string path = zelt::install::kDriverFolder + std::u16string(name.begin(), name.end());
  if (!zelt::install::copyIn(std::string(ZELT_RESOURCE_DIR) + "/" + name, path)) return nullptr;
  return LoadLibraryW(path.c_str());
}

// The queue added and opened; NULL when either fails.
inline HANDLE openFixtureQueue(const std::u16string& name) {
  if (!addFixtureQueue(name, std::string(), nullptr)) return nullptr;
  HANDLE h = nullptr;
  std::u16string n = name;
  return OpenPrinterW(n.data(), &h, nullptr) ? h : nullptr;
}

// Replaces file `path` of the emulated machine with `size` bytes. False when
// it cannot be created or written whole.
inline bool putFile(const WCHAR* path, const void* data, size_t size) {
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = size == 0 || WriteFile(h, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(h);
  return ok && written == size;
}

// The fixture printer of a fuzz target or benchmark: a fresh root, the
// cache locks and queue "F1", made and opened once per process. Aborts when
// it cannot be made, as nothing after it could run.
inline HANDLE fixturePrinterOnce() {
  static HANDLE printer = [] {
    useFreshRoot();
    SysInitLocks();
    HANDLE h = openFixtureQueue(u"F1");
    if (!h) std::abort();
    return h;
  }();
  return printer;
}

// One general context (mode 0x0300) on fixture queue "F1" in a fresh root,
// built at the first call and kept for the process: fuzz targets run
// every input against it. Aborts when it cannot be built.
inline DrvContext* fixtureContextOnce() {
  static DrvContext* ctx = [] {
    useFreshRoot();
    SysInitLocks();
    HANDLE h = openFixtureQueue(u"F1");
    if (!h) std::abort();
    DrvContext* c = CtxBuild(h, h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    if (!c) std::abort();
    return c;
  }();
  return ctx;
}

}  // namespace zelt::test
