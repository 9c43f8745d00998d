// What a dialog refresh costs after one click: the exclusion judge of every
// feature and every value and the state judge of every feature, over the
// full and the large sample; one setting change with its transacts and
// alert; and the merge with validation, the fallback walk and transacts. Each beside its floor: the same walk over the image reading what
// the judges are found by, with no program run (and, for the change, the
// write alone).
#include <benchmark/benchmark.h>

#include "bench_kit.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/context.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/validation.h"
#include "zplat/spooler_host.h"

namespace {

struct Sample {
  std::string label;
  DrvContext* ctx = nullptr;
};

// A queue per sample, each with its own data file, and a context on it.
const std::vector<Sample>& samples() {
  static std::vector<Sample> made = [] {
    std::vector<Sample> out;
    zelt::bench::benchQueue();
    const std::pair<const char*, std::string> files[] = {
        {"zelt-full", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd"},
        {"zelt-large", ZELT_LARGE_MODEL},
    };
    for (const auto& [name, path] : files) {
      const std::string label = name;
      HANDLE h = zelt::bench::sampleQueue(label, path);
      if (!h) continue;
      DrvContext* ctx = CtxBuild(h, h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
      if (ctx) out.push_back({label, ctx});
    }
    return out;
  }();
  return made;
}

const Sample* sampleAt(benchmark::State& state) {
  const auto& all = samples();
  const size_t i = static_cast<size_t>(state.range(0));
  if (i >= all.size()) {
    state.SkipWithError("sample not built");
    return nullptr;
  }
  state.SetLabel(all[i].label);
  return &all[i];
}

// Every feature's exclusion and state judge and every value's exclusion
// judge. Returns the number of judges asked.
int64_t sweep(DrvContext* ctx) {
  int64_t asked = 0;
  int excluded = 0;
  for (const OptionNode* n = MdlFirstNode(ctx); n; n = MdlNodeNext(n)) {
    excluded += RuleIsExcluded(n, 0, ctx);
    excluded += RuleGetControlState(n, 0, ctx);
    asked += 2;
    if (!MdlIsListType(MdlNodeTypeFlags(n))) continue;
    for (const BYTE* v = MdlNodeValues(n); v; v = MdlValueNext(v), ++asked) excluded += RuleIsExcluded(n, MdlValueId(v), ctx);
  }
  benchmark::DoNotOptimize(excluded);
  return asked;
}

void BM_JudgeSweep(benchmark::State& state) {
  const Sample* s = sampleAt(state);
  if (!s) return;
  int64_t asked = 0;
  for (auto _ : state) asked += sweep(s->ctx);
  state.SetItemsProcessed(asked);
}

// The floor: the same walk, finding each feature's and value's rule records
// without running a program.
void BM_JudgeSweepFloor(benchmark::State& state) {
  const Sample* s = sampleAt(state);
  if (!s) return;
  int64_t asked = 0;
  for (auto _ : state) {
    int found = 0;
    for (const OptionNode* n = MdlFirstNode(s->ctx); n; n = MdlNodeNext(n)) {
      const RuleNode* rules = MdlNodeRules(n);
      found += rules != nullptr;
      asked += 2;
      if (!MdlIsListType(MdlNodeTypeFlags(n))) continue;
      for (const BYTE* v = MdlNodeValues(n); v; v = MdlValueNext(v), ++asked)
        found += RuleFindValueItem(rules, MdlValueId(v)) != nullptr;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(asked);
}

// One click on the full sample: dmCopies to 5 (or back to 1), the feature's
// transacts (more than one copy turns collation on) and its alert.
void BM_SettingChange(benchmark::State& state) {
  const Sample* s = sampleAt(state);
  if (!s) return;
  ContextItem* copies = ItemFind(s->ctx, 12);
  const OptionNode* node = MdlFindOptionNode(12, s->ctx);
  uint64_t value = 1;
  for (auto _ : state) {
    value = value == 1 ? 5 : 1;
    ItemWriteValue(s->ctx, copies, value);
    benchmark::DoNotOptimize(RuleRunNodeTransact(node, s->ctx));
    benchmark::DoNotOptimize(RuleFindFeatureAlert(node, s->ctx));
  }
}

void BM_SettingChangeFloor(benchmark::State& state) {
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

// An application's DEVMODE merged into the sample's context with validation,
// the fallback walk and every transact (the work behind each
// document-properties call), from the same fresh buffer each round; beside
// it, the run of every item's transacts alone. Counts the judge programs run.
void BM_MergeWithValidation(benchmark::State& state) {
  const Sample* s = sampleAt(state);
  if (!s) return;
  DrvContext* c = s->ctx;
  std::vector<BYTE> fresh(c->devmode->bytes, c->devmode->bytes + kDmBufferSize);
  std::vector<BYTE> app = zelt::bench::applicationRecord(c);
  const auto* dm = reinterpret_cast<const DEVMODEW*>(app.data());
  const uint64_t before = RuleEvaluationCount();
  for (auto _ : state) {
    std::memcpy(c->devmode->bytes, fresh.data(), kDmBufferSize);
    benchmark::DoNotOptimize(DmMergeIncoming(c, dm, kMergeInBuffer | kMergeDocument | kMergeNoSheet));
  }
  std::memcpy(c->devmode->bytes, fresh.data(), kDmBufferSize);
  state.counters["evaluations"] =
      benchmark::Counter(static_cast<double>(RuleEvaluationCount() - before) / static_cast<double>(state.iterations()));
}

void BM_RunAllTransacts(benchmark::State& state) {
  const Sample* s = sampleAt(state);
  if (!s) return;
  DrvContext* c = s->ctx;
  std::vector<BYTE> fresh(c->devmode->bytes, c->devmode->bytes + kDmBufferSize);
  const uint64_t before = RuleEvaluationCount();
  for (auto _ : state) {
    std::memcpy(c->devmode->bytes, fresh.data(), kDmBufferSize);
    benchmark::DoNotOptimize(ItemRunAllTransacts(c));
  }
  std::memcpy(c->devmode->bytes, fresh.data(), kDmBufferSize);
  state.counters["evaluations"] =
      benchmark::Counter(static_cast<double>(RuleEvaluationCount() - before) / static_cast<double>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_MergeWithValidation)->Arg(0)->Arg(1);
BENCHMARK(BM_RunAllTransacts)->Arg(0)->Arg(1);
BENCHMARK(BM_JudgeSweepFloor)->Arg(0)->Arg(1);
BENCHMARK(BM_JudgeSweep)->Arg(0)->Arg(1);
BENCHMARK(BM_SettingChangeFloor)->Arg(0);
BENCHMARK(BM_SettingChange)->Arg(0);
