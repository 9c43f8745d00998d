// The PJL texts of a document: the full sample's JobStart text built in its
// two passes beside one copy of the same bytes (its floor), and the time
// per feature statement on the small and the generated large sample (a
// statement must not walk the model's node list).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_kit.h"
#include "model/image_layout.h"
#include "model/model_queries.h"
#include "pjl/pjl_builder.h"
#include "pjl/pjl_text.h"
#include "settings/context.h"

namespace {

struct Sample {
  std::string label;
  DrvContext* ctx = nullptr;
};

const std::vector<Sample>& samples() {
  static std::vector<Sample> made = [] {
    std::vector<Sample> out;
    zelt::bench::benchQueue();
    const std::pair<const char*, std::string> files[] = {
        {"zelt-small", std::string(ZELT_MODELS_DIR) + "/zelt-small.zmd"},
        {"zelt-full", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd"},
        {"zelt-large", ZELT_LARGE_MODEL},
    };
    for (const auto& [name, path] : files) {
      HANDLE h = zelt::bench::sampleQueue(name, path);
      DrvContext* ctx = h ? CtxBuild(h, h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr) : nullptr;
      out.push_back({name, ctx});
    }
    return out;
  }();
  return made;
}

DrvContext* sampleAt(benchmark::State& state) {
  const Sample& s = samples()[static_cast<size_t>(state.range(0))];
  state.SetLabel(s.label);
  if (!s.ctx) state.SkipWithError("sample not built");
  return s.ctx;
}

// The JobStart text: measured, then filled into a buffer of that size.
void BM_JobStartText(benchmark::State& state) {
  DrvContext* ctx = sampleAt(state);
  if (!ctx) return;
  std::vector<char> buffer(1 << 16);
  int32_t length = 0;
  for (auto _ : state) {
    GrPjlJobStartText(ctx, 0, nullptr, &length);
    GrPjlJobStartText(ctx, length, buffer.data(), &length);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * length);
}
BENCHMARK(BM_JobStartText)->Arg(1);

// Floor: one copy of the same text.
void BM_JobStartTextCopyFloor(benchmark::State& state) {
  DrvContext* ctx = sampleAt(state);
  if (!ctx) return;
  std::vector<char> text(1 << 16), buffer(1 << 16);
  int32_t length = 0;
  GrPjlJobStartText(ctx, 0, nullptr, &length);
  GrPjlJobStartText(ctx, length, text.data(), &length);
  for (auto _ : state) {
    std::memcpy(buffer.data(), text.data(), static_cast<size_t>(length));
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * length);
}
BENCHMARK(BM_JobStartTextCopyFloor)->Arg(1);

// One GroupType statement per option node of the model (its key and
// variant) whose item the type writers serve, measured; the figure is per
// statement. Items of special kinds are left out: their values (printer
// data, paths, names) cost the same in any model and would hide the lookup.
void BM_FeatureStatement(benchmark::State& state) {
  DrvContext* ctx = sampleAt(state);
  if (!ctx) return;
  std::vector<CommandFeatureNode> nodes;
  for (const OptionNode* n = MdlFirstNode(ctx); n; n = MdlNodeNext(n))
    if (const ContextItem* item = GrPjlFindItem(ctx, MdlNodeFeatureKey(n)); item && !item->specialKind)
      nodes.push_back(CommandFeatureNode{{nullptr, kCmdFeature}, static_cast<int16_t>(MdlNodeFeatureKey(n)),
                                       static_cast<int16_t>(MdlNodeVariant(n)), 0});
  for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].head.next = &nodes[i + 1].head;
  for (auto _ : state) {
    GrPjlCursor out{nullptr, 0, 0, 0};
    benchmark::DoNotOptimize(GrPjlRunStatements(ctx, reinterpret_cast<const BYTE*>(nodes.data()), &out, 0));
  }
  state.counters["statements"] = static_cast<double>(nodes.size());
  state.counters["per_statement"] =
      benchmark::Counter(static_cast<double>(nodes.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_FeatureStatement)->Arg(0)->Arg(2);

}  // namespace
