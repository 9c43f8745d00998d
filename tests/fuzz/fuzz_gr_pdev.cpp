// An application's DEVMODE of arbitrary bytes through the built graphics
// library under the GDI simulator: DrvEnablePDEV, DrvEnableSurface and one
// page, on a queue of the full sample model. The record is held in exactly
// dmSize + dmDriverExtra bytes, at least its first 72 (the input is cut
// or padded with zeros to that), so a read past it is caught by the sanitizer.
// Invariants: no crash or leak; a device that is made has positive sizes
// and a surface whose bands cover the page; nothing of the engine's is
// left after the device is disabled.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_driver_simulator.h"
#include "settings/sys_env.h"
#include "test_root.h"
#include "zplat/gdi_host.h"
#include "zplat/spooler_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zplat::gdi::Simulator& sim = zelt::test::fuzzDriverSimulator(u"F1");
  zplat::gdi::Simulator::PdevRequest req;
  req.withDevmode = true;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() < 72) bytes.resize(72, '\0');
  WORD dmSize, extra;
  std::memcpy(&dmSize, bytes.data() + 68, 2);
  std::memcpy(&extra, bytes.data() + 70, 2);
  // An application holds at least the header up to dmDriverExtra, which
  // every reader of a DEVMODE must read to learn the rest.
  bytes.resize(std::max<size_t>(72, size_t{dmSize} + extra), '\0');
  req.devmode = bytes;
  std::string why;
  if (sim.enablePdev(req, &why)) {
    const GDIINFO gi = sim.gdiInfo();
    if (static_cast<LONG>(gi.ulLogPixelsX) <= 0) std::abort();
    if (sim.enableSurface(&why)) {
      zplat::gdi::SurfaceInfo info;
      if (!zplat::gdi::surfaceInfo(sim.surface(), &info)) std::abort();
      if (info.so.sizlBitmap.cx <= 0 || info.so.sizlBitmap.cy <= 0) std::abort();
      zplat::gdi::Simulator::PageLog log;
      if (sim.runPage(nullptr, &log, &why) && info.banding &&
          int64_t{log.bands} * info.so.sizlBitmap.cy <= static_cast<LONG>(gi.ulVertRes))
        std::abort();
    }
    sim.disablePdev();
  }
  if (zplat::gdi::liveSurfaces() != 0 || zplat::gdi::livePalettes() != 0) std::abort();
  return 0;
}
