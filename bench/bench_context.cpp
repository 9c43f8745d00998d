// Context builds: cold (every build copies the tables and reads the
// printer), the whole build of a document call (image and DEVMODE, stored
// settings, an application's DEVMODE merged, the context freed) and on a
// cache hit (a released context taken again), each beside its floor. The
// hit still fetches the printer information once for its cache key:
// BM_PrinterInfoFetch is that call alone, its share of a hit.
#include <benchmark/benchmark.h>

#include "bench_kit.h"

#include <cstring>
#include <string>
#include <vector>

#include "settings/context.h"
#include "settings/devmode_records.h"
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

// Mode 0 without the mutex and the administrator test: image, DEVMODE and
// stored settings; then an application's DEVMODE merged as a document call
// merges it, and the context destroyed.
void BM_BuildAndMerge(benchmark::State& state) {
  HANDLE h = queue();
  DrvContext* first = CtxBuild(h, h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  if (!first) {
    state.SkipWithError("build failed");
    return;
  }
  std::vector<BYTE> app = zelt::bench::applicationRecord(first);
  CtxFree(first, 5);
  const auto* dm = reinterpret_cast<const DEVMODEW*>(app.data());
  for (auto _ : state) {
    DrvContext* c = CtxBuild(h, h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    int r = c ? DmMergeIncoming(c, dm, kMergeInBuffer | kMergeDocument | kMergeNoSheet) : 0;
    benchmark::DoNotOptimize(r);
    CtxFree(c, 5);
  }
}

// Floor of a whole build: one copy of the tables a context of mode 0 owns
// (its items with their value information, pages and controls, model and
// work records, the DEVMODE buffer with its snapshots, baseline and lock
// defaults), from one block into another.
void BM_FloorCopyTables(benchmark::State& state) {
  HANDLE h = queue();
  DrvContext* c = CtxBuild(h, h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  if (!c) {
    state.SkipWithError("build failed");
    return;
  }
  size_t bytes = (sizeof(ContextItem) + sizeof(ItemValueInfo)) * c->items->count + sizeof(ModelRecord) +
                 sizeof(WorkRecord) + (3 + kSnapshotPrebuilt) * sizeof(DevmodeBuffer);
  const auto* pages = TableRows<const PageDef>(c->pages);
  for (WORD i = 0; i < c->pages->count; ++i) bytes += sizeof(PageDef) + sizeof(ControlDef) * pages[i].controlCount;
  CtxFree(c, 5);
  std::vector<BYTE> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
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
BENCHMARK(BM_FloorCopyTables);
BENCHMARK(BM_BuildAndMerge);
BENCHMARK(BM_PrinterInfoFetch);
BENCHMARK(BM_BuildCacheHit);

}  // namespace
