// Model-description compile speed in MB/s, each file beside its floors: the
// same file mapped and every byte read once, and a byte scan of the text
// already in memory (the CPU ceiling); the statement reader alone sits
// between them. Files: the full sample ("full"), the generated large sample
// ("large", tools/gen_large_model), the generator's description at 8 times
// the judges and exclusive groups ("large8x", generated at set-up: its MB/s
// beside the large one's shows whether the compile stays linear; the
// compile also reads it at 2 and 4 times), and a
// synthetic description of about 800 KB that the benchmark writes itself
// (names that resolve and names that do not).
#include <benchmark/benchmark.h>

#include "bench_kit.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/model_compile.h"
#include "model/statement_tokens.h"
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

// The large-model generator's description at `scale` times the judges and
// exclusive groups, written into the root as C:\bench\<label>.zmd; false
// when the generator fails.
bool generateLarge(const std::string& label, int scale, ModelFile& out) {
  const std::string host = zplat::rootDir() + "/fs/C/bench/" + label + ".zmd";
  std::filesystem::create_directories(zplat::rootDir() + "/fs/C/bench");
  const std::string command = std::string("\"") + ZELT_GEN_LARGE_MODEL + "\" \"" + ZELT_ITEMS_TSV + "\" \"" +
                              ZELT_NAME_TABLES + "\" \"" + host + "\" " + std::to_string(scale) + " >/dev/null";
  if (std::system(command.c_str()) != 0) return false;
  out = {label, u"C:\\bench\\" + std::u16string(label.begin(), label.end()) + u".zmd",
         static_cast<size_t>(std::filesystem::file_size(host))};
  return true;
}

const std::vector<ModelFile>& files() {
  static std::vector<ModelFile> made;
  if (!made.empty()) return made;
  zelt::test::useFreshRoot();
  auto add = [&](const std::string& label, const std::string& text) {
    made.push_back({label, zelt::bench::putModelText(label, text), text.size()});
  };
  const std::pair<const char*, std::string> samples[] = {
      {"full", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd"},
      {"large", ZELT_LARGE_MODEL},
  };
  for (const auto& [label, path] : samples) {
    std::string text;
    if (zelt::bench::readHostText(path, text)) add(label, text);
  }
  add("synthetic", synthetic());
  for (int scale : {2, 4, 8}) {
    ModelFile scaled;
    if (generateLarge("large" + std::to_string(scale) + "x", scale, scaled)) made.push_back(scaled);
  }
  return made;
}

// The sample named `label`, or NULL (the benchmark is then skipped).
const ModelFile* fileNamed(benchmark::State& state, const char* label) {
  for (const ModelFile& f : files())
    if (f.label == label) return &f;
  state.SkipWithError("sample not available");
  return nullptr;
}

// The floor of a compile from a file: map the file and touch every byte,
// as the reader must.
void BM_PlainRead(benchmark::State& state, const char* label) {
  const ModelFile* f = fileNamed(state, label);
  if (!f) return;
  for (auto _ : state) {
    SourceReader* reader = MdlOpenSource(f->win.c_str());
    unsigned sum = 0;
    for (uint32_t i = 0; i < reader->size; ++i) sum += reader->view[i];
    benchmark::DoNotOptimize(sum);
    MdlCloseSource(reader);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f->bytes));
}

// The CPU ceiling: a byte scan of the text already in memory (every byte
// read and classed, nothing mapped).
void BM_ScanInMemory(benchmark::State& state, const char* label) {
  const ModelFile* f = fileNamed(state, label);
  if (!f) return;
  SourceReader* reader = MdlOpenSource(f->win.c_str());
  std::vector<BYTE> bytes(reader->view, reader->view + reader->size);
  MdlCloseSource(reader);
  for (auto _ : state) {
    uint32_t lines = 0;
    for (BYTE b : bytes) lines += MdlIsClass(b, kMdlEndOfLine);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f->bytes));
}

// The statement reader alone: every statement read, none dispatched.
void BM_ReadStatements(benchmark::State& state, const char* label) {
  const ModelFile* f = fileNamed(state, label);
  if (!f) return;
  for (auto _ : state) {
    SourceReader* reader = MdlOpenSource(f->win.c_str());
    StatementTokens* tokens = MdlNewStatementTokens();
    int statements = 0;
    int r;
    while ((r = MdlReadStatement(tokens, reader)) == kMdlReadStatement || r == kMdlReadSyntaxError) ++statements;
    benchmark::DoNotOptimize(statements);
    MdlFreeStatementTokens(tokens);
    MdlCloseSource(reader);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f->bytes));
}

void BM_CompileFile(benchmark::State& state, const char* label) {
  const ModelFile* f = fileNamed(state, label);
  if (!f) return;
  uint64_t arenaBytes = 0;
  for (auto _ : state) {
    CompileState* compiled = MdlCompileFile(f->win.c_str());
    if (!compiled) state.SkipWithError("no image");
    if (compiled) arenaBytes = compiled->arena.bytesUsed;
    MdlFreeCompileState(compiled);
  }
  // The compile's own memory beside the text's size.
  state.counters["arena_per_byte"] = static_cast<double>(arenaBytes) / static_cast<double>(f->bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f->bytes));
}

#define ZELT_MODEL_BENCH(fn)                                                   \
  BENCHMARK_CAPTURE(fn, full, "full")->Unit(benchmark::kMillisecond);          \
  BENCHMARK_CAPTURE(fn, large, "large")->Unit(benchmark::kMillisecond);        \
  BENCHMARK_CAPTURE(fn, synthetic, "synthetic")->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(fn, large8x, "large8x")->Unit(benchmark::kMillisecond)

ZELT_MODEL_BENCH(BM_PlainRead);
ZELT_MODEL_BENCH(BM_ScanInMemory);
ZELT_MODEL_BENCH(BM_ReadStatements);
BENCHMARK_CAPTURE(BM_CompileFile, full, "full")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompileFile, synthetic, "synthetic")->Unit(benchmark::kMillisecond);
// The large sample and its 2-, 4- and 8-times descriptions, one after
// another: the MB/s of the four side by side show where a compile stops
// being linear. On a shared machine one run of a row can land in another
// process's burst and read a fifth slower, more than the rows differ, so
// each row reports the median of repeated runs (and its spread); run with
// --benchmark_enable_random_interleaving=true to spread a long burst over
// all four.
#define ZELT_LINEARITY_ROW(label)                                          \
  BENCHMARK_CAPTURE(BM_CompileFile, label, #label)                         \
      ->Unit(benchmark::kMillisecond)                                      \
      ->MinTime(0.2)                                                       \
      ->Repetitions(9)                                                     \
      ->ReportAggregatesOnly(true)
ZELT_LINEARITY_ROW(large);
ZELT_LINEARITY_ROW(large2x);
ZELT_LINEARITY_ROW(large4x);
ZELT_LINEARITY_ROW(large8x);

}  // namespace
