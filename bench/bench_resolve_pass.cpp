// One user change as the rules see it: a setting written (dmCopies to 5, or
// back to 1) and one resolution pass (RuleResolveOnce) over the large sample
// and over the generator's description at 8 times its judges and exclusive
// groups. Each round is timed on its own in thread-CPU time, and the median,
// the 99th percentile and the worst round are reported beside the mean: a
// pass that sometimes asks the disk shows in the tail first. The floor is the
// write alone. state.range(1) 0 runs the pass on its own (an operation of
// its own, which checks freshness once as it begins), 1 inside an operation
// already open (a build's, a commit's). The platform's file calls counted
// inside RuleResolveOnce ("fs_calls" per round) show whether the pass reached
// the disk (inside an operation it should not; on its own, once).
#include <benchmark/benchmark.h>

#include "bench_kit.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/what_if.h"
#include "settings/context.h"
#include "settings/item.h"
#include "zplat/fs_calls.h"
#include "zplat/readpass.h"

namespace {

struct Sample {
  std::string label;
  DrvContext* ctx = nullptr;
};

// The large sample (scale 1, built with the tree) or the generator's
// description at `scale` times, written to a temporary host file (the queue
// copies it into the root).
std::string modelAt(int scale) {
  if (scale == 1) return ZELT_LARGE_MODEL;
  const std::string host = std::filesystem::temp_directory_path().string() + "/zelt-bench-large" +
                           std::to_string(scale) + "x-" + std::to_string(::getpid()) + ".zmd";
  const std::string command = std::string("\"") + ZELT_GEN_LARGE_MODEL + "\" \"" + ZELT_ITEMS_TSV + "\" \"" +
                              ZELT_NAME_TABLES + "\" \"" + host + "\" " + std::to_string(scale) + " >/dev/null";
  return std::system(command.c_str()) == 0 ? host : std::string();
}

// state.range(0): the scale of the rules (1 or 8).
const Sample* sampleAt(benchmark::State& state) {
  static std::vector<Sample> made;
  const int scale = static_cast<int>(state.range(0));
  for (const Sample& s : made)
    if (s.label == "large" + std::to_string(scale) + "x") {
      state.SetLabel(s.label);
      return &s;
    }
  zelt::bench::benchQueue();
  const std::string label = "large" + std::to_string(scale) + "x";
  const std::string path = modelAt(scale);
  HANDLE h = path.empty() ? nullptr : zelt::bench::sampleQueue(label, path);
  if (scale != 1 && !path.empty()) std::filesystem::remove(path);
  DrvContext* ctx = h ? CtxBuild(h, h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr) : nullptr;
  if (!ctx) {
    state.SkipWithError("sample not built");
    return nullptr;
  }
  made.push_back({label, ctx});
  state.SetLabel(label);
  return &made.back();
}

double threadSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Median, 99th and 99.9th percentiles and worst of the rounds, in
// milliseconds.
void report(benchmark::State& state, std::vector<double>& rounds) {
  if (rounds.empty()) return;
  std::sort(rounds.begin(), rounds.end());
  auto at = [&](double q) { return rounds[std::min(rounds.size() - 1, static_cast<size_t>(q * rounds.size()))] * 1e3; };
  state.counters["median_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  // Between the 99th percentile and the single worst round: whether the
  // tail is a few rounds (another thread's interrupt) or a slow path.
  state.counters["p999_ms"] = at(0.999);
  state.counters["worst_ms"] = rounds.back() * 1e3;
}

void BM_ChangeAndResolve(benchmark::State& state) {
  const Sample* s = sampleAt(state);
  if (!s) return;
  ContextItem* copies = ItemFind(s->ctx, 12);
  uint64_t value = 1;
  std::vector<double> rounds;
  rounds.reserve(1 << 16);
  uint64_t calls = 0;
  for (auto _ : state) {
    // The operation's own check as it opens is the operation's, not the round's.
    if (state.range(1)) zplat_BeginReadPass();
    const double start = threadSeconds();
    value = value == 1 ? 5 : 1;
    ItemWriteValue(s->ctx, copies, value);
    const uint64_t callsBefore = zplat_FsCallCount();
    benchmark::DoNotOptimize(RuleResolveOnce(s->ctx));
    calls += zplat_FsCallCount() - callsBefore;
    rounds.push_back(threadSeconds() - start);
    if (state.range(1)) zplat_EndReadPass();
  }
  if (state.range(1)) state.SetLabel(s->label + " in an operation");
  state.counters["fs_calls"] = static_cast<double>(calls) /
                               static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  report(state, rounds);
}

// The floor: the write alone.
void BM_ChangeAndResolveFloor(benchmark::State& state) {
  const Sample* s = sampleAt(state);
  if (!s) return;
  ContextItem* copies = ItemFind(s->ctx, 12);
  uint64_t value = 1;
  for (auto _ : state) {
    value = value == 1 ? 5 : 1;
    ItemWriteValue(s->ctx, copies, value);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_ChangeAndResolveFloor)->Arg(1)->Arg(8);
BENCHMARK(BM_ChangeAndResolve)->Args({1, 0})->Args({8, 0})->Args({1, 1})->Args({8, 1})->Unit(benchmark::kMicrosecond);
