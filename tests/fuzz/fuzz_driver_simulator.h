// The GDI simulator over the built graphics library on a fresh root with a
// queue of the full sample model, made once per fuzzing process.
#pragma once

#include <cstdlib>
#include <string>

#include "test_paths.h"
#include "driver_kit.h"
#include "test_root.h"
#include "zplat/gdi_host.h"
#include "zplat/libloader.h"
#include "zplat/spooler_host.h"

namespace zelt::test {

inline zplat::gdi::Simulator& fuzzDriverSimulator(const char16_t* printer) {
  static zplat::gdi::Simulator* sim = [printer] {
    useFreshRoot();
    std::string why;
    if (!installDriver(u"ZELT Graphics", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd", u"ZELT1.ZMD", &why))
      std::abort();
    zplat::spooler::PrinterSpec p;
    p.name = printer;
    p.driverName = u"ZELT Graphics";
    if (!zplat::spooler::addPrinter(p, &why)) std::abort();
    // Every module of the driver folder stays loaded for the whole run: the
    // libraries are coverage-instrumented, and the fuzzer would touch the
    // counters of one that a context build loaded and unloaded again.
    for (const char16_t* file : {u"zeltgr.dll", u"zeltui.dll", u"zeltexc.dll", u"TV00C150.dll"})
      if (!LoadLibraryW((kDriverFolder + file).c_str())) std::abort();
    auto* s = new zplat::gdi::Simulator;
    if (!s->loadDriver(printer, &why)) std::abort();
    return s;
  }();
  return *sim;
}

}  // namespace zelt::test
