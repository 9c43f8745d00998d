// Context builds: cold (every build copies the tables and reads the
// printer), the whole build of a document call (image and DEVMODE, stored
// settings, an application's DEVMODE merged, the context freed) and on a
// cache hit (a released context taken again), each beside its floor. The
// hit still fetches the printer information once for its cache key:
// BM_PrinterInfoFetch is that call alone, its share of a hit.
//
// BM_BuildAndMerge/exc... is the exclusion library's whole session build:
// CtxCreate as that library calls it (flags 0: the named mutex and the
// administrator test in use), the application's DEVMODE merged with its
// flags 0x2220000a, the release with its forced flush; /ui/... is the
// printer-interface library's on the same sample, for comparison. Both on
// the bench queue's empty model and on the full and large samples.
// BM_BuildSplit/... times the build's steps one by one on a built context
// (template copy, image, defaults, stored settings, baseline, merge) as
// counters in microseconds.
#include <benchmark/benchmark.h>

#include "bench_kit.h"

#include <cstring>
#include <string>
#include <vector>

#include "settings/context.h"
#include "settings/devmode_records.h"
#include "model/model_image.h"
#include "settings/sys_env.h"
#include "storage/library_storage.h"
#include "storage/storage_classes.h"
#include "test_library.h"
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

// The queue of a sample: the bench queue's empty model, or the full or the
// large sample, made once.
HANDLE sampleHandle(const std::string& sample) {
  if (sample.empty()) return queue();
  static HANDLE full = nullptr, large = nullptr;
  queue();
  if (sample == "full") {
    if (!full) full = zelt::bench::sampleQueue("full", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    return full;
  }
  if (!large) large = zelt::bench::sampleQueue("large", ZELT_LARGE_MODEL);
  return large;
}

// A build as `builds`'s library makes it for a document or a session.
DrvContext* libraryBuild(HANDLE h, int builds) {
  if (builds == kSettingsBuildExclude) return CtxCreate(h, h, nullptr, kKindExclusion);
  return CtxBuild(h, h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
}

void buildAndMergeAs(benchmark::State& state, int builds, const std::string& sample) {
  HANDLE h = sampleHandle(sample);
  zelt::test::setSettingsBuilds(builds);
  DrvContext* first = h ? libraryBuild(h, builds) : nullptr;
  if (!first) {
    zelt::test::setSettingsBuilds(kSettingsBuildShared);
    state.SkipWithError("build failed");
    return;
  }
  std::vector<BYTE> app = zelt::bench::applicationRecord(first);
  CtxFree(first, 5);
  const auto* dm = reinterpret_cast<const DEVMODEW*>(app.data());
  const DWORD flags = builds == kSettingsBuildExclude ? 0x2220000au : kMergeInBuffer | kMergeDocument | kMergeNoSheet;
  for (auto _ : state) {
    DrvContext* c = libraryBuild(h, builds);
    int r = c ? DmMergeIncoming(c, dm, flags) : 0;
    benchmark::DoNotOptimize(r);
    if (builds == kSettingsBuildExclude)
      CtxRelease(c);  // the forced flush destroys it
    else
      CtxFree(c, 5);
  }
  zelt::test::setSettingsBuilds(kSettingsBuildShared);
}

// The steps of a build one by one, on a context built once: each timed by
// the thread's clock over many rounds, in microseconds.
void buildSplitAs(benchmark::State& state, int builds, const std::string& sample) {
  HANDLE h = sampleHandle(sample);
  zelt::test::setSettingsBuilds(builds);
  DrvContext* c = h ? libraryBuild(h, builds) : nullptr;
  if (!c) {
    zelt::test::setSettingsBuilds(kSettingsBuildShared);
    state.SkipWithError("build failed");
    return;
  }
  std::vector<BYTE> app = zelt::bench::applicationRecord(c);
  const auto* dm = reinterpret_cast<const DEVMODEW*>(app.data());
  const DWORD flags = builds == kSettingsBuildExclude ? 0x2220000au : kMergeInBuffer | kMergeDocument | kMergeNoSheet;
  double copy = 0, image = 0, defaults = 0, stored = 0, baseline = 0, merge = 0;
  long rounds = 0;
  const double clock = zelt::bench::threadClockCost();
  auto timed = [clock](double& sum, auto&& step) {
    const double start = zelt::bench::threadCpuSeconds();
    step();
    sum += zelt::bench::threadCpuSeconds() - start - clock;
  };
  for (auto _ : state) {
    // The template copy: a build of mode 4 (no image, no DEVMODE), released;
    // the shared build's, which both libraries copy alike (the exclusion
    // build is always full).
    zelt::test::setSettingsBuilds(kSettingsBuildShared);
    timed(copy, [&] { CtxFree(CtxBuild(h, h, nullptr, 0x0304, kKindExclusion, 0, nullptr, nullptr), 5); });
    zelt::test::setSettingsBuilds(builds);
    timed(image, [&] { benchmark::DoNotOptimize(MdlGetModelImage(c)); });
    timed(defaults, [&] {
      DevmodeBuffer* made = DmCreateDefaultRecord(c, 0);
      benchmark::DoNotOptimize(made);
      SysFreeBlock(made);
    });
    timed(stored, [&] { PdataLoadAll(c); });
    timed(baseline, [&] { CtxSaveBaseline(c); });
    timed(merge, [&] { benchmark::DoNotOptimize(DmMergeIncoming(c, dm, flags)); });
    ++rounds;
  }
  CtxFree(c, 5);
  CtxCacheFlush(1);
  zelt::test::setSettingsBuilds(kSettingsBuildShared);
  const double us = rounds ? 1e6 / static_cast<double>(rounds) : 0;
  state.counters["copy_us"] = copy * us;
  state.counters["image_us"] = image * us;
  state.counters["defaults_us"] = defaults * us;
  state.counters["stored_us"] = stored * us;
  state.counters["baseline_us"] = baseline * us;
  state.counters["merge_us"] = merge * us;
}

const int kRegistered = [] {
  for (const auto& [library, builds] : {std::pair<const char*, int>{"exc", kSettingsBuildExclude},
                                        std::pair<const char*, int>{"ui", kSettingsBuildShared}}) {
    for (const char* sample : {"", "full", "large"}) {
      if (builds == kSettingsBuildShared && !sample[0]) continue;  // BM_BuildAndMerge itself
      std::string name = std::string("BM_BuildAndMerge/") + library + (sample[0] ? "/" : "") + sample;
      benchmark::RegisterBenchmark(name.c_str(), [builds, s = std::string(sample)](benchmark::State& st) {
        buildAndMergeAs(st, builds, s);
      });
      if (!sample[0]) continue;
      std::string split = std::string("BM_BuildSplit/") + library + "/" + sample;
      benchmark::RegisterBenchmark(split.c_str(), [builds, s = std::string(sample)](benchmark::State& st) {
        buildSplitAs(st, builds, s);
      });
    }
  }
  return 0;
}();

BENCHMARK(BM_FloorAllocBlocks);
BENCHMARK(BM_BuildCold);
BENCHMARK(BM_FloorCopyTables);
BENCHMARK(BM_BuildAndMerge);
BENCHMARK(BM_PrinterInfoFetch);
BENCHMARK(BM_BuildCacheHit);

}  // namespace
