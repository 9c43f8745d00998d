// The burst of device-capability calls an application makes before it
// prints: count and fill of the six list queries (papers, paper sizes, paper
// names, bins, bin names, resolutions), twelve calls that each take the
// cached capability context and merge the application's DEVMODE, on a queue
// of the full sample. Its floor is the same twelve context takes and merges
// without the lists.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_kit.h"
#include "features/ui_device_caps.h"
#include "settings/context.h"
#include "settings/devmode_records.h"

namespace {

HANDLE fullQueue() {
  static HANDLE h = [] {
    zelt::bench::benchQueue();  // the fresh root and the cache locks
    return zelt::bench::sampleQueue("caps", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
  }();
  return h;
}

// The application's record: the queue's settings with a few fields changed.
std::vector<BYTE> appRecord(HANDLE h) {
  DrvContext* c = CtxBuild(h, h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  if (!c || !c->devmode) return {};
  std::vector<BYTE> app = zelt::bench::applicationRecord(c);
  CtxFree(c, 5);
  return app;
}
// The same record for every benchmark of the program; NULL without a queue.
const DEVMODEW* appDevmodeOnce(HANDLE h) {
  static const std::vector<BYTE> app = h ? appRecord(h) : std::vector<BYTE>();
  return app.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(app.data());
}

void BM_CapsBurst(benchmark::State& state) {
  HANDLE h = fullQueue();
  const DEVMODEW* dm = appDevmodeOnce(h);
  if (!dm) return state.SkipWithError("no queue of the full sample");
  static const WORD kLists[] = {DC_PAPERS, DC_PAPERSIZE, DC_PAPERNAMES, DC_BINS, DC_BINNAMES, DC_ENUMRESOLUTIONS};
  std::vector<BYTE> out(64 * 1024);
  for (auto _ : state) {
    for (WORD index : kLists) {
      const int n = UiDeviceCapabilities(h, nullptr, index, nullptr, dm);
      const int m = UiDeviceCapabilities(h, nullptr, index, out.data(), dm);
      benchmark::DoNotOptimize(n + m);
    }
  }
  CtxCacheFlush(1);
}

// Floor: what each of those calls does besides its list: the queue's
// information read, the context taken from the capability cache, the
// DEVMODE copied and merged, the context released to the cache.
void BM_FloorCapsContextAndMerge(benchmark::State& state) {
  HANDLE h = fullQueue();
  const DEVMODEW* dm = appDevmodeOnce(h);
  if (!dm) return state.SkipWithError("no queue of the full sample");
  std::vector<BYTE> info(16 * 1024);
  for (auto _ : state) {
    for (int call = 0; call < 12; ++call) {
      DWORD need = 0;
      GetPrinterW(h, 2, info.data(), static_cast<DWORD>(info.size()), &need);
      DrvContext* c =
          CtxCreateWithDriver(h, h, nullptr, kKindCaps, reinterpret_cast<const PRINTER_INFO_2W*>(info.data()), nullptr);
      const size_t own = size_t(dm->dmSize) + dm->dmDriverExtra;
      void* copy = SysAllocZero(own);
      std::memcpy(copy, dm, own);
      benchmark::DoNotOptimize(DmMergeIncomingN(c, static_cast<const DEVMODEW*>(copy), own, 0x1000008));
      SysFreeBlock(copy);
      CtxReleaseMode(c, 4);
    }
  }
  CtxCacheFlush(1);
}

BENCHMARK(BM_CapsBurst);
BENCHMARK(BM_FloorCapsContextAndMerge);

}  // namespace
