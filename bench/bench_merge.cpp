// The merge behind every document-properties and device-capabilities call:
// an application's DEVMODE (public 220 bytes with a few fields changed, and
// this driver's private part) into a freshly built context, beside its
// floor, a plain copy of the 1,236 bytes. Each round first puts the fresh
// context's whole buffer back (a 10,684-byte copy, counted in the round) so
// that every merge starts from the same state.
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

void BM_MergeApplicationDevmode(benchmark::State& state) {
  HANDLE h = queue();
  DrvContext* c = CtxBuild(h, h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  if (!c) {
    state.SkipWithError("build failed");
    return;
  }
  std::vector<BYTE> fresh(c->devmode->bytes, c->devmode->bytes + kDmBufferSize);
  std::vector<BYTE> app = zelt::bench::applicationRecord(c);
  const auto* dm = reinterpret_cast<const DEVMODEW*>(app.data());
  for (auto _ : state) {
    std::memcpy(c->devmode->bytes, fresh.data(), kDmBufferSize);
    int r = DmMergeIncoming(c, dm, kMergeInBuffer | kMergeDocument | kMergeNoSheet);
    benchmark::DoNotOptimize(r);
  }
  CtxFree(c, 5);
}

// Floor: the copy of a record of the same size.
void BM_FloorCopyDevmode(benchmark::State& state) {
  std::vector<BYTE> from(kDmDevmodeSize, 1), to(kDmDevmodeSize);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kDmDevmodeSize);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_MergeApplicationDevmode);
BENCHMARK(BM_FloorCopyDevmode);

}  // namespace
