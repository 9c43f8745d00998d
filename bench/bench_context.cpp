// Context builds: cold (every build copies the tables and reads the
// printer) and on a cache hit (a released context taken again), each beside
// its floor. The hit still fetches the printer information once for its
// cache key: BM_PrinterInfoFetch is that call alone, its share of a hit.
#include <benchmark/benchmark.h>

#include "bench_kit.h"

#include <string>

#include "settings/context.h"
#include "settings/sys_env.h"
#include "test_root.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace {

HANDLE queue() { return zelt::bench::benchQueue(); }

// Cold: built and destroyed every time (mode 4: no image, no devmode).
void BM_BuildCold(benchmark::State& state) {
  HANDLE h = queue();
  for (auto _ : state) {
    DrvContext* c = CtxBuild(h, h, nullptr, 0x0004, kKindGeneral, 0, nullptr, nullptr);
    if (!c) {
      state.SkipWithError("build failed");
      return;
    }
    CtxFree(c, 5);
  }
}

// Hit: released to the cache and taken again.
void BM_BuildCacheHit(benchmark::State& state) {
  HANDLE h = queue();
  CtxFree(CtxBuild(h, h, nullptr, 0x0804, kKindGeneral, 0, nullptr, nullptr), 0);
  for (auto _ : state) {
    DrvContext* c = CtxBuild(h, h, nullptr, 0x0804, kKindGeneral, 0, nullptr, nullptr);
    CtxFree(c, 0);
  }
  CtxCacheFlush(1);
}

// The printer-information fetch every build makes, hit or not.
void BM_PrinterInfoFetch(benchmark::State& state) {
  HANDLE h = queue();
  for (auto _ : state) SysFreeBlock(SysGetPrinterInfo(h, 2));
}

// Floor of a cold build: allocating and zero-filling the blocks it owns.
void BM_FloorAllocBlocks(benchmark::State& state) {
  WORD items = 0;
  ItemStaticTable(&items);
  for (auto _ : state) {
    void* a = SysAllocZero(sizeof(ContextItem) * items);
    void* b = SysAllocZero(sizeof(WorkRecord));
    void* c = SysAllocZero(3 * sizeof(DevmodeBuffer));
    benchmark::DoNotOptimize(a);
    SysFreeBlock(a);
    SysFreeBlock(b);
    SysFreeBlock(c);
  }
}

BENCHMARK(BM_FloorAllocBlocks);
BENCHMARK(BM_BuildCold);
BENCHMARK(BM_PrinterInfoFetch);
BENCHMARK(BM_BuildCacheHit);

}  // namespace
