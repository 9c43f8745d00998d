// What an application's "which values can I choose" costs: the what-if of
// MEDIATYPE (28 values) and of every job command on the full sample, beside
// the floor of reading once each setting their condition chains name; and a
// trial-path what-if of the same 28 values on a fixture row, beside 28 bare
// resolution passes (the gap is the save and restore around each trial).
#include <benchmark/benchmark.h>

#include "bench_kit.h"

#include <algorithm>
#include <string>
#include <vector>

#include "model/pjl_table.h"
#include "model/what_if.h"
#include "settings/context.h"
#include "settings/item.h"
#include "test_library.h"

namespace {

constexpr WORD kMediaType = 54;

DrvContext* fullSample() {
  static DrvContext* ctx = [] {
    zelt::bench::benchQueue();
    HANDLE h = zelt::bench::sampleQueue("zelt-full", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    return h ? CtxBuild(h, h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr) : nullptr;
  }();
  return ctx;
}

// The job commands of the shared table, and the distinct settings that
// their entries' condition chains name.
std::vector<WORD> jobCommands(DrvContext* ctx, WORD only) {
  std::vector<WORD> ids;
  const PjlTableHeader* t = TblValueListTable(ctx);
  for (uint32_t i = 0; i < TblValueListCount(ctx); ++i) {
    const PjlCommandDef& r = t->rows[i];
    if (r.position == 0 || !(r.kind & kPjlKindJob)) continue;
    if (only && r.position != only) continue;
    ids.push_back(static_cast<WORD>(r.position));
  }
  return ids;
}
std::vector<WORD> conditionSettings(DrvContext* ctx, const std::vector<WORD>& commands) {
  std::vector<WORD> settings;
  for (WORD id : commands) {
    const PjlCommandDef* r = RuleFindJobCommand(ctx, id, kPjlKindJob);
    const uint32_t n = r && r->values ? TblValueListLength(r->values->entries) : 0;
    for (uint32_t i = 0; i < n; ++i)
      for (const PjlChainNode* c = r->values->entries[i].condition; c; c = c->next)
        settings.push_back(static_cast<WORD>(c->setting & 0xFFFF));
  }
  std::sort(settings.begin(), settings.end());
  settings.erase(std::unique(settings.begin(), settings.end()), settings.end());
  return settings;
}

// state.range(0): 0 MEDIATYPE alone, 1 every job command.
std::vector<WORD> commandsOf(benchmark::State& state, DrvContext* ctx) {
  state.SetLabel(state.range(0) ? "every job command" : "MEDIATYPE");
  return jobCommands(ctx, state.range(0) ? 0 : kMediaType);
}

void BM_WhatIfFloor(benchmark::State& state) {
  DrvContext* ctx = fullSample();
  if (!ctx) return state.SkipWithError("no context on the full sample");
  const std::vector<WORD> settings = conditionSettings(ctx, commandsOf(state, ctx));
  for (auto _ : state) {
    uint64_t sum = 0;
    for (WORD id : settings) sum += ItemGetRaw(ctx, id, nullptr);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["settings"] = static_cast<double>(settings.size());
}

void BM_WhatIf(benchmark::State& state) {
  DrvContext* ctx = fullSample();
  if (!ctx) return state.SkipWithError("no context on the full sample");
  const std::vector<WORD> commands = commandsOf(state, ctx);
  int32_t values[64];
  int64_t offered = 0;
  for (auto _ : state) {
    for (WORD id : commands) {
      int32_t count = 0;
      RuleListCommandValues(ctx, id, 64, values, &count);
      offered += count;
    }
  }
  state.counters["values"] = static_cast<double>(offered) / static_cast<double>(state.iterations());
}

// MEDIATYPE's 28 entries on a row that asks for a trial.
struct TrialTable {
  PjlCommandDef row{};
  PjlTableHeader header{};
  bool install(DrvContext* ctx) {
    zelt::test::setPjlTable(nullptr);
    const PjlCommandDef* media = RuleFindJobCommand(ctx, kMediaType, kPjlKindJob);
    if (!media) return false;
    row = *media;
    row.flags |= kPjlRowTrial;
    header = {1, &row};
    zelt::test::setPjlTable(&header);
    return true;
  }
  ~TrialTable() { zelt::test::setPjlTable(nullptr); }
};

void BM_ResolveOnceFloor(benchmark::State& state) {
  DrvContext* ctx = fullSample();
  if (!ctx) return state.SkipWithError("no context on the full sample");
  state.SetLabel("28 passes");
  for (auto _ : state)
    for (int i = 0; i < 28; ++i) RuleResolveOnce(ctx);
}

void BM_WhatIfTrial(benchmark::State& state) {
  DrvContext* ctx = fullSample();
  if (!ctx) return state.SkipWithError("no context on the full sample");
  TrialTable table;
  if (!table.install(ctx)) return state.SkipWithError("no MEDIATYPE row");
  state.SetLabel("MEDIATYPE by trial");
  int32_t values[64];
  int64_t offered = 0;
  for (auto _ : state) {
    int32_t count = 0;
    RuleListCommandValues(ctx, kMediaType, 64, values, &count);
    offered += count;
  }
  state.counters["values"] = static_cast<double>(offered) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_WhatIfFloor)->Arg(0)->Arg(1);
BENCHMARK(BM_WhatIf)->Arg(0)->Arg(1);
BENCHMARK(BM_ResolveOnceFloor);
BENCHMARK(BM_WhatIfTrial);
