// The application interface on a queue of the full sample, warm, each
// figure beside its floor:
// - BM_EnableInitDisable: one handle's whole life; its floor
//   BM_FloorContextCycle is the context alone (CtxCreate of kind 0x200000,
//   the application's merge, the release with its forced flush): the gap is
//   the handle's cost. The counter ini_bytes is the per-printer ini's size
//   after the last cycle, which must not grow with the cycles.
// - BM_GetDevmode/4 and /8: modes 4 and 8 on a live handle; their floor
//   BM_FloorMergeAndOpen is one ExcMergeIncoming (0x2260000a) and an
//   OpenPrinterW / ClosePrinter pair.
// - BM_GetDevmode/1: mode 1; its floor BM_FloorLoadAndMerge is PdataLoadAll
//   and that merge (the work a printer-settings request does per document).
// - BM_SubcommandAddDelete/N: sub-command 2 adding page 1 in front of N
//   entries, then sub-command 3 deleting it again; its floor
//   BM_FloorChapterTableCopy is one copy of the 512-entry table (the add
//   keeps one to undo a refusal).
#include <benchmark/benchmark.h>

#include "bench_kit.h"

#include <cstring>
#include <string>
#include <vector>

#include "api/api_exports.h"
#include "api/api_state.h"
#include "api/api_subcommands.h"
#include "features/fm_chapters.h"
#include "settings/item.h"
#include "settings/context.h"
#include "settings/exclusion_builds.h"
#include "storage/data_folders.h"
#include "storage/library_storage.h"
#include "storage/storage_classes.h"
#include "test_library.h"
#include "zplat/zplat.h"
#include "driver_install.h"

namespace {

const char kQueue[] = "ZELT full";

HANDLE fullQueue() {
  static HANDLE h = [] {
    zelt::bench::benchQueue();
    zelt::test::setSettingsBuilds(kSettingsBuildExclude);
    zelt::test::setStorageWriters(kStorageWritersExclude);
    HANDLE q = zelt::bench::sampleQueue("full", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    // The language libraries an installed queue has: without them every
    // string load looks for the library again (as it must), and the
    // figures would time that search instead of the interface.
    DrvContext* c = q ? CtxCreate(q, q, nullptr, kKindApplication) : nullptr;
    if (c) {
      const std::u16string path = SfileGetLanguageDllPath(c), neutral = SfileGetNeutralDllPath(c);
      CtxRelease(c);
      CtxCacheFlush(1);
      zelt::install::copyIn(std::string(ZELT_RESOURCE_DIR) + "/TV76C1us.DLL", path);
      zelt::install::copyIn(std::string(ZELT_RESOURCE_DIR) + "/TV76C1XX.DLL", neutral);
    }
    return q;
  }();
  return h;
}

std::u16string iniPathOf(ApiHandle h) {
  DrvContext* ctx = ApiHandleFind(h);
  const WCHAR* p = ctx ? SfileGetPrinterIniPath(ctx) : nullptr;
  return p ? std::u16string(p) : std::u16string();
}

void BM_EnableInitDisable(benchmark::State& state) {
  if (!fullQueue()) {
    state.SkipWithError("no queue");
    return;
  }
  std::u16string ini;
  const ApiInitInfo info{0, 20};
  for (auto _ : state) {
    const ApiHandle h = ApiEnable(kQueue);
    if (!h) {
      state.SkipWithError("enable failed");
      return;
    }
    if (ini.empty()) {
      // The bench queue's data folder, which no installation made: the
      // handle's ini writes land there from the second cycle on.
      ini = iniPathOf(h);
      CreateDirectoryW(ini.substr(0, ini.rfind(u'\\')).c_str(), nullptr);
    }
    ApiInit(h, &info);
    ApiDisable(h);
  }
  state.counters["ini_bytes"] = static_cast<double>(zelt::bench::rootFileBytes(ini).size());
}

void BM_FloorContextCycle(benchmark::State& state) {
  HANDLE h = fullQueue();
  DrvContext* first = h ? CtxCreate(h, h, nullptr, kKindApplication) : nullptr;
  if (!first) {
    state.SkipWithError("build failed");
    return;
  }
  std::vector<BYTE> app = zelt::bench::applicationRecord(first);
  CtxRelease(first);
  CtxCacheFlush(1);
  for (auto _ : state) {
    DrvContext* c = CtxCreate(h, h, nullptr, kKindApplication);
    int r = c ? ExcMergeIncoming(c, reinterpret_cast<const DEVMODEW*>(app.data()), 0x2220000a) : 0;
    benchmark::DoNotOptimize(r);
    CtxRelease(c);
    CtxCacheFlush(1);
  }
}

void BM_GetDevmode(benchmark::State& state) {
  if (!fullQueue()) {
    state.SkipWithError("no queue");
    return;
  }
  const ApiHandle h = ApiEnable(kQueue);
  if (!h) {
    state.SkipWithError("enable failed");
    return;
  }
  const ApiInitInfo info{0, 20};
  ApiInit(h, &info);
  const int32_t mode = static_cast<int32_t>(state.range(0));
  std::vector<BYTE> dm(1236), out(1236);
  ApiGetDevmode(h, 1, dm.data());
  for (auto _ : state) {
    const int32_t r = mode == 8 ? ApiGetDevmodeEx(h, 8, out.data(), dm.data()) : ApiGetDevmode(h, mode, out.data());
    benchmark::DoNotOptimize(r);
  }
  ApiDisable(h);
}

void BM_FloorMergeAndOpen(benchmark::State& state) {
  HANDLE h = fullQueue();
  DrvContext* c = h ? CtxCreate(h, h, nullptr, kKindApplication) : nullptr;
  if (!c) {
    state.SkipWithError("build failed");
    return;
  }
  std::vector<BYTE> copy(c->devmode->bytes, c->devmode->bytes + kDmDevmodeSize);
  std::u16string name(kQueue, kQueue + sizeof kQueue - 1);
  for (auto _ : state) {
    HANDLE p = nullptr;
    OpenPrinterW(name.data(), &p, nullptr);
    int r = ExcMergeIncoming(c, reinterpret_cast<const DEVMODEW*>(copy.data()), 0x2260000a);
    benchmark::DoNotOptimize(r);
    ClosePrinter(p);
  }
  CtxRelease(c);
  CtxCacheFlush(1);
}

void BM_FloorLoadAndMerge(benchmark::State& state) {
  HANDLE h = fullQueue();
  DrvContext* c = h ? CtxCreate(h, h, nullptr, kKindApplication) : nullptr;
  if (!c) {
    state.SkipWithError("build failed");
    return;
  }
  std::vector<BYTE> copy(c->devmode->bytes, c->devmode->bytes + kDmDevmodeSize);
  for (auto _ : state) {
    PdataLoadAll(c);
    int r = ExcMergeIncoming(c, reinterpret_cast<const DEVMODEW*>(copy.data()), 0x2260000a);
    benchmark::DoNotOptimize(r);
  }
  CtxRelease(c);
  CtxCacheFlush(1);
}

}  // namespace

void BM_SubcommandAddDelete(benchmark::State& state) {
  if (!fullQueue()) {
    state.SkipWithError("no queue");
    return;
  }
  const ApiHandle h = ApiEnable(kQueue);
  DrvContext* ctx = ApiHandleFind(h);
  ApiPrinterOpen open;
  if (!ctx || !ApiOpenPrinter(ctx, &open, nullptr)) {
    state.SkipWithError("enable failed");
    return;
  }
  ItemSetRaw(ctx, kChapItemMax, 255);
  ItemSetRaw(ctx, kChapItemTrayMax, 8);
  for (uint32_t i = 0; i < static_cast<uint32_t>(state.range(0)); ++i) {
    ApiSubcommandRecord r{};
    r.io[0] = 10 + i;
    ApiSubcommand(ctx, 2, &r);
  }
  for (auto _ : state) {
    ApiSubcommandRecord add{}, del{};
    add.io[0] = 1;
    ApiSubcommand(ctx, 2, &add);
    ApiSubcommand(ctx, 3, &del);
    benchmark::DoNotOptimize(add.io[3] + del.io[1]);
  }
  state.counters["entries"] = static_cast<double>(FmChapGetCount(ctx));
  ApiClosePrinter(ctx, &open);
  ApiDisable(h);
}

void BM_FloorChapterTableCopy(benchmark::State& state) {
  std::vector<ChapterEntry> table(kChapterCapacity + 1), copy(kChapterCapacity + 1);
  for (auto _ : state) {
    std::memcpy(copy.data(), table.data(), sizeof(ChapterEntry) * kChapterCapacity);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_EnableInitDisable)->Iterations(1);
BENCHMARK(BM_EnableInitDisable)->Iterations(2);
BENCHMARK(BM_EnableInitDisable)->Iterations(1000);
BENCHMARK(BM_FloorContextCycle);
BENCHMARK(BM_GetDevmode)->Arg(4)->Arg(8)->Arg(1);
BENCHMARK(BM_FloorMergeAndOpen);
BENCHMARK(BM_FloorLoadAndMerge);
BENCHMARK(BM_SubcommandAddDelete)->Arg(0)->Arg(100)->Arg(254);
BENCHMARK(BM_FloorChapterTableCopy);
