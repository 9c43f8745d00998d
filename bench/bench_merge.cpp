// The merge behind every document-properties and device-capabilities call:
// an application's DEVMODE (public 220 bytes with a few fields changed, and
// this driver's private part) into a freshly built context, beside its
// floor, a plain copy of the 1,236 bytes. Each round first puts the fresh
// context's whole buffer back (a 10,684-byte copy, counted in the round) so
// that every merge starts from the same state. BM_MergeApplicationDevmode/exc
// is the exclusion library's build (ExcMergeIncoming, flags 0x2220000a) of
// the same application DEVMODE into a context of that library; /ui is the
// printer-interface library's merge with those flags, beside it.
#include <benchmark/benchmark.h>

#include "bench_kit.h"

#include <cstring>
#include <string>
#include <vector>

#include "settings/context.h"
#include "settings/devmode_records.h"
#include "settings/exclusion_builds.h"
#include "settings/sys_env.h"
#include "storage/library_storage.h"
#include "test_library.h"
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

// The same merge with the exclusion library's flags, by each library's build.
void mergeAs(benchmark::State& state, int builds) {
  HANDLE h = queue();
  zelt::test::setSettingsBuilds(builds);
  DrvContext* c = builds == kSettingsBuildExclude ? CtxCreate(h, h, nullptr, kKindExclusion)
                                                  : CtxBuild(h, h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  if (!c) {
    zelt::test::setSettingsBuilds(kSettingsBuildShared);
    state.SkipWithError("build failed");
    return;
  }
  std::vector<BYTE> fresh(c->devmode->bytes, c->devmode->bytes + kDmBufferSize);
  std::vector<BYTE> app = zelt::bench::applicationRecord(c);
  const auto* dm = reinterpret_cast<const DEVMODEW*>(app.data());
  for (auto _ : state) {
    std::memcpy(c->devmode->bytes, fresh.data(), kDmBufferSize);
    int r = builds == kSettingsBuildExclude ? ExcMergeIncoming(c, dm, 0x2220000a) : DmMergeIncoming(c, dm, 0x2220000a);
    benchmark::DoNotOptimize(r);
  }
  CtxFree(c, 5);
  CtxCacheFlush(1);
  zelt::test::setSettingsBuilds(kSettingsBuildShared);
}
BENCHMARK(BM_MergeApplicationDevmode);
const int kRegistered = [] {
  benchmark::RegisterBenchmark("BM_MergeApplicationDevmode/exc",
                               [](benchmark::State& st) { mergeAs(st, kSettingsBuildExclude); });
  benchmark::RegisterBenchmark("BM_MergeApplicationDevmode/ui",
                               [](benchmark::State& st) { mergeAs(st, kSettingsBuildShared); });
  return 0;
}();
BENCHMARK(BM_FloorCopyDevmode);

}  // namespace
