// The string loader of the language library: one string loaded with value
// substitution from a library of 100 and of 5,000 strings (a block of 16 is
// found by id, so the two should cost the same), beside copying the same
// text (the floor).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_kit.h"
#include "settings/context.h"
#include "settings/res_strings.h"
#include "zplat/zplat.h"
#include "zrc_compile.h"

namespace {

// A context on the bench queue whose language library holds `count` strings;
// string 752 (a custom paper size: kind 2 substitution) among them.
DrvContext* contextWithStrings(int count) {
  // The queue first: it makes the fresh root the library is written into.
  HANDLE queue = zelt::bench::benchQueue();
  std::string script = "STRINGTABLE\nBEGIN\n  153, \" mm\"\n  154, \" in\"\n  752, \"Custom paper size\"\n";
  for (int i = 0; i < count - 3; ++i) script += "  " + std::to_string(20000 + i) + ", \"String number " + std::to_string(i) + "\"\n";
  script += "END\n";
  std::string bytes, error;
  if (!zrc::compile(script, bytes, error)) return nullptr;
  const std::string name = "strings" + std::to_string(count) + ".dll";
  std::filesystem::create_directories(zplat::rootDir() + "/fs/C/bench");
  std::ofstream(zplat::rootDir() + "/fs/C/bench/" + name, std::ios::binary) << bytes;
  DrvContext* ctx = CtxBuild(queue, queue, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  if (!ctx) return nullptr;
  const std::u16string path = u"C:\\bench\\" + std::u16string(name.begin(), name.end());
  ctx->langLibrary = LoadLibraryW(path.c_str());
  return ctx;
}

void BM_LoadStringSubstituted(benchmark::State& state) {
  DrvContext* ctx = contextWithStrings(static_cast<int>(state.range(0)));
  if (!ctx || !ctx->langLibrary) {
    state.SkipWithError(ctx ? "no library" : "no context");
    return;
  }
  WCHAR buffer[1025];
  for (auto _ : state) {
    ResLoadString(ctx, 752, buffer, 1025, 1);
    benchmark::DoNotOptimize(buffer);
  }
  FreeLibrary(ctx->langLibrary);
  ctx->langLibrary = nullptr;
  CtxFree(ctx, 5);
}
BENCHMARK(BM_LoadStringSubstituted)->Arg(100)->Arg(5000);

// Floor: copying the substituted text the loader produces.
void BM_CopySameText(benchmark::State& state) {
  const std::u16string text = u"Custom paper size(0.0 x 0.0 mm)";
  WCHAR buffer[1025];
  for (auto _ : state) {
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_CopySameText);

}  // namespace
