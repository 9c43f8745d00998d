// The per-user first-use check on queues that are up to date, as every
// entry point runs it, and a page start of a printing application, each
// beside its floor: reading the shared and the per-user ini once each.
// None may make a durable write.
//
// The queues are installed as a printer installation leaves them: the
// driver folder holds the terminal-server probe, the local queue had its
// first driver default (its shared data folder and shared ini exist), and
// the connection to the same printer on a print server had its first use
// on this machine, the terminal-server user's queue had its first use (the per-user ini
// exists) under a shared ini of 2,000 keys more. The floor reads those two
// files.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_kit.h"
#include "driver_install.h"
#include "driver_kit.h"
#include "features/ui_spooler.h"
#include "setup/setup_install.h"
#include "setup/setup_user.h"
#include "storage/data_folders.h"

namespace {

// What the stand-in probe answers; the local queue's figures are taken with
// it answering no. Each change gives the probe a new write time, so the
// driver asks it again; a probe changed within the last 100 ms is loaded at
// every test (its times may not have moved yet), so after a change the
// figures wait until it is older, as a machine's probe is.
void TerminalServer(bool on) {
  static int current = -1;
  if (current == int(on)) return;
  current = int(on);
  zelt::test::setTerminalAnswer(on ? "1" : nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

HANDLE queueOnce() {
  static HANDLE h = [] {
    zelt::bench::benchQueue();  // the fresh root and the cache locks
    std::string why;
    if (!zelt::install::copyIn(FAKE_TSE_PROBE, zelt::install::kDriverFolder + u"TV00C150.dll", &why)) std::abort();
    TerminalServer(false);
    HANDLE q = zelt::bench::sampleQueue("setup", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    if (!q) return q;
    std::vector<BYTE> dm(1236);
    SetupInitialisePrinter(q, reinterpret_cast<DEVMODEW*>(dm.data()), kInstallFirst, nullptr, nullptr);
    SetupCheckUserInstall(q, 1, nullptr, nullptr);
    return q;
  }();
  return h;
}

// A terminal-server user's queue whose shared ini holds 2,000 keys more
// than its installation wrote.
HANDLE terminalQueueOnce() {
  static HANDLE h = [] {
    queueOnce();
    TerminalServer(true);
    HANDLE q = zelt::bench::sampleQueue("setupts", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    if (!q) return q;
    SfileCreateSharedDataDir(q);
    WCHAR shared[260] = {};
    SfileBuildPrinterIniPath(shared, nullptr, 0, q);
    for (int i = 0; i < 2000; ++i) {
      WCHAR key[16];
      wsprintfW(key, u"Key%d", i);
      if (!WritePrivateProfileStringW(u"Bulk", key, u"value", shared)) std::abort();
    }
    SetupCheckUserInstall(q, 1, nullptr, nullptr);
    TerminalServer(false);
    return q;
  }();
  return h;
}

// A connection to the full sample's printer on a print server, after its
// first use on this machine (its shared ini holds the marker).
HANDLE connectionQueueOnce() {
  static HANDLE h = [] {
    if (!queueOnce()) return HANDLE(nullptr);
    TerminalServer(false);
    zplat::spooler::PrinterSpec p;
    p.name = u"\\\\srv\\ZELT setup";
    p.serverName = u"\\\\srv";
    p.driverName = u"ZELT setup";
    if (!zplat::spooler::addPrinter(p)) return HANDLE(nullptr);
    HANDLE q = nullptr;
    std::u16string name = p.name;
    if (!OpenPrinterW(name.data(), &q, nullptr)) return HANDLE(nullptr);
    if (SetupCheckUserInstall(q, 1, nullptr, nullptr) != 1) std::abort();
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
  HANDLE h = queueOnce();
  TerminalServer(false);
  Check(state, h);
}

void BM_CheckUserInstallConnection(benchmark::State& state) {
  HANDLE h = connectionQueueOnce();
  TerminalServer(false);
  Check(state, h);
}

void BM_CheckUserInstallTerminalUser(benchmark::State& state) {
  HANDLE h = terminalQueueOnce();
  TerminalServer(true);
  Check(state, h);
  TerminalServer(false);
}

void BM_StartPageEvent(benchmark::State& state) {
  HANDLE h = queueOnce();
  TerminalServer(false);
  if (!h) return state.SkipWithError("no queue of the full sample");
  zplat::faults::arm("durable.write.kill", 1 << 30);
  for (auto _ : state) benchmark::DoNotOptimize(UiDocumentEvent(h, nullptr, 6, 0, nullptr, 0, nullptr));
  state.counters["durable_writes"] = zplat::faults::calls("durable.write.kill");
  zplat::faults::disarm("durable.write.kill");
}

// Floor: one key read from the terminal-server user's shared ini (its last
// key) and one from that user's per-user ini; both files exist.
void BM_FloorReadSharedAndUserIni(benchmark::State& state) {
  HANDLE h = terminalQueueOnce();
  if (!h) return state.SkipWithError("no queue of the full sample");
  TerminalServer(true);
  WCHAR shared[260] = {}, user[260] = {};
  SfileBuildPrinterIniPath(shared, nullptr, 0, h);
  SfileBuildPrinterIniPath(user, nullptr, 1, h);
  TerminalServer(false);
  if (GetFileAttributesW(shared) == INVALID_FILE_ATTRIBUTES || GetFileAttributesW(user) == INVALID_FILE_ATTRIBUTES)
    return state.SkipWithError("the shared or the per-user ini is missing");
  WCHAR value[64];
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetPrivateProfileStringW(u"Bulk", u"Key1999", u"", value, 64, shared));
    benchmark::DoNotOptimize(GetPrivateProfileStringW(u"ZELT setupts", u"DrvInstTime", u"", value, 64, user));
  }
}

BENCHMARK(BM_CheckUserInstallLocal);
BENCHMARK(BM_CheckUserInstallConnection);
BENCHMARK(BM_CheckUserInstallTerminalUser);
BENCHMARK(BM_StartPageEvent);
BENCHMARK(BM_FloorReadSharedAndUserIni);

}  // namespace
