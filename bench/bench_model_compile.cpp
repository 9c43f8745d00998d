// Model-description compile speed in MB/s, each file beside its floor: the
// same file mapped and every byte read once; the statement reader alone
// sits between the two. Files: the full sample, the generated large sample
// (tools/gen_large_model), and a synthetic description of about 800 KB that
// the benchmark writes itself (names that resolve and names that do not).
#include <benchmark/benchmark.h>

#include "bench_kit.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/model_compile.h"
#include "test_root.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

struct ModelFile {
  std::string label;
  std::u16string win;  // its path on the emulated machine
  size_t bytes;
};

std::string synthetic() {
  std::string t = "*% synthetic description for the compile benchmark\n*FileVersion: 9.00\n";
  for (int f = 0; f < 1500; ++f) {
    std::string name = "ZLD_Feature" + std::to_string(f);
    t += "*OpenUI *" + name + ": PickOne\n*Default" + name + ": VALUE_" + std::to_string(f % 6) + "\n";
    for (int v = 0; v < 6; ++v)
      t += "*" + name + " VALUE_" + std::to_string(v) + ": \"<1B>&l" + std::to_string(v) + "X%%-1\"\n";
    t += "*CloseUI: *" + name + "\n";
  }
  for (int j = 1; j <= 3000; ++j)
    t += "*Judge " + std::to_string(j) + "=Judge_" + std::to_string(j) + ": ZLD_Feature" + std::to_string(j % 1500) +
         " == VALUE_1 && ( ZLD_Feature" + std::to_string((j + 7) % 1500) + " != VALUE_2 )\n";
  for (int e = 0; e < 800; ++e)
    t += "*Exclusive: {\n  ZLD_Feature" + std::to_string(e) + " Judge" + std::to_string(e + 1) +
         " NULL NULL NULL NULL NULL NULL\n}\n";
  return t;
}

const std::vector<ModelFile>& files() {
  static std::vector<ModelFile> made;
  if (!made.empty()) return made;
  zelt::test::useFreshRoot();
  auto add = [&](const std::string& label, const std::string& text) {
    made.push_back({label, zelt::bench::putModelText(label, text), text.size()});
  };
  const std::pair<const char*, std::string> samples[] = {
      {"zelt-full", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd"},
      {"zelt-large", ZELT_LARGE_MODEL},
  };
  for (const auto& [label, path] : samples) {
    std::string text;
    if (zelt::bench::readHostText(path, text)) add(label, text);
  }
  add("synthetic", synthetic());
  return made;
}

// The floor: map the file and touch every byte, as the reader must.
void BM_PlainRead(benchmark::State& state) {
  const ModelFile& f = files()[static_cast<size_t>(state.range(0))];
  state.SetLabel(f.label);
  for (auto _ : state) {
    SourceReader* reader = MdlOpenSource(f.win.c_str());
    unsigned sum = 0;
    for (uint32_t i = 0; i < reader->size; ++i) sum += reader->view[i];
    benchmark::DoNotOptimize(sum);
    MdlCloseSource(reader);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

// The statement reader alone: every statement read, none dispatched.
void BM_ReadStatements(benchmark::State& state) {
  const ModelFile& f = files()[static_cast<size_t>(state.range(0))];
  state.SetLabel(f.label);
  for (auto _ : state) {
    SourceReader* reader = MdlOpenSource(f.win.c_str());
    StatementTokens* tokens = MdlNewStatementTokens();
    int statements = 0;
    int r;
    while ((r = MdlReadStatement(tokens, reader)) == kMdlReadStatement || r == kMdlReadSyntaxError) ++statements;
    benchmark::DoNotOptimize(statements);
    MdlFreeStatementTokens(tokens);
    MdlCloseSource(reader);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void BM_CompileFile(benchmark::State& state) {
  const ModelFile& f = files()[static_cast<size_t>(state.range(0))];
  state.SetLabel(f.label);
  for (auto _ : state) {
    CompileState* compiled = MdlCompileFile(f.win.c_str());
    if (!compiled) state.SkipWithError("no image");
    MdlFreeCompileState(compiled);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void Files(benchmark::internal::Benchmark* b) {
  for (size_t i = 0; i < files().size(); ++i) b->Arg(static_cast<int64_t>(i));
}

BENCHMARK(BM_PlainRead)->Apply(Files)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStatements)->Apply(Files)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileFile)->Apply(Files)->Unit(benchmark::kMillisecond);

}  // namespace
