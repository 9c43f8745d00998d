// A blank page printed through the device-context calls (StartPage and
// EndPage on an open document) beside its floor: the same two driver hooks
// called through the simulator directly. Both run the built graphics
// library on the small sample with the stand-in spool-side module, so the
// difference is what the device-context layer costs per page.
#include <benchmark/benchmark.h>

#include <string>

#include "driver_kit.h"
#include "test_root.h"
#include "zplat/gdi_host.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace {

const std::u16string kQueue = u"DcBench";

bool queueReady() {
  static const bool ready = [] {
    zelt::test::useFreshRoot();
    std::string why;
    if (!zelt::test::installDriver(u"ZELT Bench", std::string(ZELT_MODELS_DIR) + "/zelt-small.zmd", u"ZELT1.ZMD",
                                   &why))
      return false;
    zplat::spooler::PrinterSpec p;
    p.name = kQueue;
    p.driverName = u"ZELT Bench";
    return zplat::spooler::addPrinter(p, &why);
  }();
  return ready;
}

DOCINFOW document() {
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = u"Bench";
  return di;
}

void BM_DeviceContextBlankPage(benchmark::State& state) {
  if (!queueReady()) return state.SkipWithError("no queue");
  HDC dc = CreateDCW(nullptr, kQueue.c_str(), nullptr, nullptr);
  const DOCINFOW di = document();
  if (!dc || StartDocW(dc, &di) <= 0) return state.SkipWithError("no document");
  for (auto _ : state) {
    if (StartPage(dc) <= 0 || EndPage(dc) <= 0) return state.SkipWithError("page failed");
  }
  EndDoc(dc);
  DeleteDC(dc);
}
BENCHMARK(BM_DeviceContextBlankPage);

// Floor: DrvStartPage and DrvSendPage through the simulator alone.
void BM_HookBlankPageFloor(benchmark::State& state) {
  if (!queueReady()) return state.SkipWithError("no queue");
  zplat::gdi::Simulator sim;
  std::string why;
  if (!sim.loadDriver(kQueue, &why) || !sim.enablePdev({}, &why) || !sim.enableSurface(&why))
    return state.SkipWithError(why.c_str());
  DOC_INFO_1W di{};
  std::u16string name = u"Bench";
  di.pDocName = name.data();
  const DWORD job = StartDocPrinterW(sim.printer(), 1, reinterpret_cast<LPBYTE>(&di));
  if (!job || !sim.startDoc(&name, job, &why)) return state.SkipWithError("no document");
  for (auto _ : state) {
    if (!sim.startPage(&why) || !sim.endPage(nullptr, nullptr, &why)) return state.SkipWithError(why.c_str());
  }
  sim.endDoc(0, &why);
  EndDocPrinter(sim.printer());
}
BENCHMARK(BM_HookBlankPageFloor);

}  // namespace
