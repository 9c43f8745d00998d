// The exclusion library's line reader and its growable text. The reader
// walks a 10 MB base line by line beside the floor of one scan for the line
// ends of the same bytes; appending 25, 50 and 100 MB to a fresh text grows
// with the bytes, beside one copy of 100 MB into a block made once and into
// a fresh block (whose first touch of each page a fresh text pays too).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_kit.h"
#include "pjl/pjl_line.h"
#include "pjl/pjl_text.h"

namespace {

// About `bytes` of base lines of varied names, values and blanks.
const std::string& base(size_t bytes) {
  static std::string text;
  if (text.size() >= bytes) return text;
  const char* names[] = {"TRAY", "APLPAGESIZE", "APLPAGELAYOUT", "PAPER", "COPIES", "MEDIATYPE", "DUPLEX", "STAPLE"};
  const char* values[] = {"TRAY1", "A4", "PORTRAIT", "SAME", "12", "PLAINORRECYCLED", "ON", "LEFTTOPSLANT"};
  text.clear();
  for (size_t i = 0; text.size() < bytes; ++i) {
    text += (i % 5 == 0) ? "  @PJL  SET " : "@PJL SET ";
    text += names[i % 8];
    text += " = ";
    text += values[(i / 8) % 8];
    text += (i % 3 == 0) ? " \r\n" : "\r\n";
  }
  return text;
}

void BM_ReadBaseLines(benchmark::State& state) {
  const std::string& text = base(10u << 20);
  char name[kPjlTokenSize], value[kPjlTokenSize];
  for (auto _ : state) {
    size_t at = 0, lines = 0;
    for (int32_t n; (n = ExcParsePjlLine(text.c_str() + at, name, value)) > 0; at += static_cast<size_t>(n)) ++lines;
    benchmark::DoNotOptimize(lines);
    if (at != text.size()) state.SkipWithError("the base did not read to its end");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadBaseLines)->Unit(benchmark::kMillisecond);

// Floor: one scan of the same bytes for their line ends.
void BM_FloorScanLineEnds(benchmark::State& state) {
  const std::string& text = base(10u << 20);
  for (auto _ : state) {
    size_t lines = 0;
    for (const char* p = text.c_str(); (p = static_cast<const char*>(std::memchr(p, '\n', text.c_str() + text.size() - p)));
         ++p)
      ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FloorScanLineEnds)->Unit(benchmark::kMillisecond);

// Appending `range` MB in lines of 64 bytes to a fresh text.
void BM_AppendText(benchmark::State& state) {
  const size_t total = static_cast<size_t>(state.range(0)) << 20;
  const std::string line(63, 'x');
  for (auto _ : state) {
    PjlTextBuffer text;
    if (PjlTextInit(&text) != 0) {
      state.SkipWithError("no memory");
      break;
    }
    for (size_t done = 0; done < total; done += 63)
      if (PjlTextAppendN(&text, line.data(), line.size()) != 0) {
        state.SkipWithError("no memory");
        break;
      }
    benchmark::DoNotOptimize(text.data);
    PjlTextFree(&text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_AppendText)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// Floor: one copy of 100 MB into a block made once.
void BM_FloorCopyOnce(benchmark::State& state) {
  const size_t total = 100u << 20;
  std::vector<char> from(total, 'x'), to(total);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), total);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_FloorCopyOnce)->Unit(benchmark::kMillisecond);

// Floor: one copy of 100 MB into a block allocated for it.
void BM_FloorCopyFresh(benchmark::State& state) {
  const size_t total = 100u << 20;
  std::vector<char> from(total, 'x');
  for (auto _ : state) {
    char* to = static_cast<char*>(SysAllocUnfilled(total));
    std::memcpy(to, from.data(), total);
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
    SysFreeBlock(to);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_FloorCopyFresh)->Unit(benchmark::kMillisecond);

}  // namespace
