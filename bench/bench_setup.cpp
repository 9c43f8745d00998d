// The per-user first-use check on queues that are up to date, as every
// entry point runs it, and a page start of a printing application, each
// beside its floor: reading the shared and the per-user ini once each.
// None may make a durable write.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench_kit.h"
#include "features/ui_spooler.h"
#include "setup/setup_user.h"
#include "storage/data_folders.h"

namespace {

HANDLE queueOnce() {
  static HANDLE h = [] {
    zelt::bench::benchQueue();  // the fresh root and the cache locks
    HANDLE q = zelt::bench::sampleQueue("setup", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    if (q) SetupCheckUserInstall(q, 1, nullptr, nullptr);
    return q;
  }();
  return h;
}

// A terminal-server user's queue whose shared ini holds 2,000 keys.
HANDLE terminalQueueOnce() {
  static HANDLE h = [] {
    queueOnce();
    setenv("ZELT_FAKE_TSE_ANSWER", "1", 1);
    HANDLE q = zelt::bench::sampleQueue("setupts", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    if (!q) return q;
    WCHAR shared[260] = {};
    SfileBuildPrinterIniPath(shared, nullptr, 0, q);
    for (int i = 0; i < 2000; ++i) {
      WCHAR key[16];
      wsprintfW(key, u"Key%d", i);
      WritePrivateProfileStringW(u"Bulk", key, u"value", shared);
    }
    SetupCheckUserInstall(q, 1, nullptr, nullptr);
    return q;
  }();
  return h;
}

void Check(benchmark::State& state, HANDLE h) {
  if (!h) return state.SkipWithError("no queue of the full sample");
  zplat::faults::arm("durable.write.kill", 1 << 30);
  for (auto _ : state) benchmark::DoNotOptimize(SetupCheckUserInstall(h, 1, nullptr, nullptr));
  state.counters["durable_writes"] = zplat::faults::calls("durable.write.kill");
  zplat::faults::disarm("durable.write.kill");
}

void BM_CheckUserInstallLocal(benchmark::State& state) {
  unsetenv("ZELT_FAKE_TSE_ANSWER");
  Check(state, queueOnce());
}

void BM_CheckUserInstallTerminalUser(benchmark::State& state) {
  HANDLE h = terminalQueueOnce();
  setenv("ZELT_FAKE_TSE_ANSWER", "1", 1);
  Check(state, h);
  unsetenv("ZELT_FAKE_TSE_ANSWER");
}

void BM_StartPageEvent(benchmark::State& state) {
  unsetenv("ZELT_FAKE_TSE_ANSWER");
  HANDLE h = queueOnce();
  if (!h) return state.SkipWithError("no queue of the full sample");
  zplat::faults::arm("durable.write.kill", 1 << 30);
  for (auto _ : state) benchmark::DoNotOptimize(UiDocumentEvent(h, nullptr, 6, 0, nullptr, 0, nullptr));
  state.counters["durable_writes"] = zplat::faults::calls("durable.write.kill");
  zplat::faults::disarm("durable.write.kill");
}

// Floor: one key read from the shared ini and one from the per-user ini.
void BM_FloorReadSharedAndUserIni(benchmark::State& state) {
  HANDLE h = terminalQueueOnce();
  if (!h) return state.SkipWithError("no queue of the full sample");
  WCHAR shared[260] = {}, user[260] = {};
  SfileBuildPrinterIniPath(shared, nullptr, 0, h);
  SfileBuildPrinterIniPath(user, nullptr, 1, h);
  WCHAR value[64];
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetPrivateProfileStringW(u"Bulk", u"Key1999", u"", value, 64, shared));
    benchmark::DoNotOptimize(GetPrivateProfileStringW(u"Bulk", u"DrvInstTime", u"", value, 64, user));
  }
}

BENCHMARK(BM_CheckUserInstallLocal);
BENCHMARK(BM_CheckUserInstallTerminalUser);
BENCHMARK(BM_StartPageEvent);
BENCHMARK(BM_FloorReadSharedAndUserIni);

}  // namespace
