// What several benchmarks share: one printer of the ZELT driver in a fresh
// platform root, opened once per process.
#pragma once

#include <string>

#include "settings/context.h"
#include "settings/sys_env.h"
#include "test_root.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace zelt::bench {

// The handle of printer "Bench" (driver "ZELT Printer"), with the cache
// locks made, as a library's attach makes them.
inline HANDLE benchQueue() {
  static HANDLE h = [] {
    zelt::test::useFreshRoot();
    SysInitLocks();
    CtxCacheReset();
    zplat::spooler::DriverSpec d;
    d.name = u"ZELT Printer";
    d.driverPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zeltgr.dll";
    d.dataFile = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZELT1.ZMD";
    d.configFile = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zeltui.dll";
    zplat::spooler::addDriver(d);
    zplat::spooler::PrinterSpec p;
    p.name = u"Bench";
    p.driverName = d.name;
    zplat::spooler::addPrinter(p);
    HANDLE handle = nullptr;
    std::u16string name = u"Bench";
    OpenPrinterW(name.data(), &handle, nullptr);
    return handle;
  }();
  return h;
}

}  // namespace zelt::bench
