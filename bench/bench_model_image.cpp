// Loading a model image: from a valid BCS file (freshness test, read,
// validate, relocate) and its file side alone (freshness test and read)
// beside a plain read of the BCS bytes (one read into a new block; and the
// older floor, map and copy); validation and relocation alone beside one memcpy of
// the same bytes, both timed by hand on the thread's CPU clock; and compiling the description and building the image.
// Writing the BCS file whole beside its floor, one write and one flush of
// the same bytes. The load and its floor once more in memory new to the
// process, as a new process loads. Files: the full sample ("full") and the
// generated large sample ("large").
#include <benchmark/benchmark.h>

#include "bench_kit.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/image_layout.h"
#include "model/model_compile.h"
#include "model/model_image.h"
#include "model/statement_tokens.h"
#include "settings/context.h"
#include "test_root.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

struct ModelFile {
  std::string label;
  std::u16string win;  // the description on the emulated machine
  std::u16string bcs;  // its BCS file
  size_t bcsBytes;
};

const std::vector<ModelFile>& files() {
  static std::vector<ModelFile> made;
  if (!made.empty()) return made;
  zelt::test::useFreshRoot();
  const std::pair<const char*, std::string> samples[] = {
      {"full", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd"},
      {"large", ZELT_LARGE_MODEL},
  };
  for (const auto& [name, path] : samples) {
    const std::string label = name;
    std::string text;
    if (!zelt::bench::readHostText(path, text)) continue;
    ModelFile f{label, zelt::bench::putModelText(label, text), {}, 0};
    WCHAR* bcs = MdlMakeCachePath(f.win.c_str());
    f.bcs = bcs;
    SysFreeBlock(bcs);
    uint32_t size = 0;
    BYTE* image = MdlBuildUnrelocated(MdlCompileFile(f.win.c_str()), &size);
    if (!image) continue;
    MdlWriteCacheFile(image, size, f.win.c_str());
    SysFreeBlock(image);
    f.bcsBytes = size;
    made.push_back(f);
  }
  return made;
}

// The sample named `label`, or NULL (the benchmark is then skipped).
const ModelFile* fileNamed(benchmark::State& state, const char* label) {
  for (const ModelFile& f : files())
    if (f.label == label) return &f;
  state.SkipWithError("sample not built");
  return nullptr;
}

// The floor of a load: the BCS bytes mapped and copied into a block of
// their own.
void BM_PlainReadBcs(benchmark::State& state, const char* label) {
  const ModelFile* f = fileNamed(state, label);
  if (!f) return;
  for (auto _ : state) {
    const BYTE *view = nullptr, *cursor = nullptr;
    uint32_t size = 0;
    if (!MdlMapFile(f->bcs.c_str(), &view, &cursor, &size)) state.SkipWithError("no BCS");
    auto* copy = static_cast<BYTE*>(SysAllocUnfilled(size));
    std::memcpy(copy, view, size);
    benchmark::DoNotOptimize(copy);
    UnmapViewOfFile(view);
    SysFreeBlock(copy);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f->bcsBytes));
}

// One read of the BCS file as the loader reads it: opened, its size asked,
// and its bytes read in one call into a block of their own.
void readBcsOnce(benchmark::State& state, const ModelFile* f) {
  HANDLE h = CreateFileW(f->bcs.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  LARGE_INTEGER length{};
  if (h == INVALID_HANDLE_VALUE || !GetFileSizeEx(h, &length)) state.SkipWithError("no BCS");
  auto* copy = static_cast<BYTE*>(SysAllocUnfilled(static_cast<size_t>(length.QuadPart)));
  DWORD got = 0;
  if (!ReadFile(h, copy, static_cast<DWORD>(length.QuadPart), &got, nullptr)) state.SkipWithError("cannot read");
  benchmark::DoNotOptimize(copy);
  CloseHandle(h);
  SysFreeBlock(copy);
}

// The floor of a load, read as the loader reads: the BCS file opened, its
// size asked, and its bytes read in one call into a block of their own.
void BM_FloorReadFileBcs(benchmark::State& state, const char* label) {
  const ModelFile* f = fileNamed(state, label);
  if (!f) return;
  for (auto _ : state) readBcsOnce(state, f);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f->bcsBytes));
}

// The load of a process that finds a valid BCS file: the freshness test,
// the read, the check and relocation.
void BM_LoadFromBcs(benchmark::State& state, const char* label) {
  const ModelFile* f = fileNamed(state, label);
  if (!f) return;
  for (auto _ : state) {
    uint32_t size = 0;
    BYTE* image = MdlReadCacheFile(f->win.c_str(), &size);
    if (!image || !MdlValidateAndRelocate(image, size, nullptr)) state.SkipWithError("BCS refused");
    SysFreeBlock(image);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f->bcsBytes));
}

// A process that loads a model finds no freed memory to reuse: each page of
// its blocks is new to it, and its first touch costs the system a page
// fault, which a round that reuses the last round's blocks never pays. The
// two figures below give every round that state: the memory the last round
// freed goes back to the system outside the clock. Each also counts the
// page faults of a round.
void returnFreedMemory(benchmark::State& state) {
  state.PauseTiming();
  malloc_trim(0);
  state.ResumeTiming();
}

long threadPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// Runs one round of work per iteration on memory new to the process and
// reports the page faults of a round beside the bytes of the model's BCS.
template <class Round>
void freshRounds(benchmark::State& state, const ModelFile* f, Round round) {
  long faults = 0;
  for (auto _ : state) {
    returnFreedMemory(state);
    const long before = threadPageFaults();
    round();
    faults += threadPageFaults() - before;
  }
  state.counters["faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f->bcsBytes));
}

// The floor's open, size and read, into memory new to the process.
void BM_FloorReadFileBcsFresh(benchmark::State& state, const char* label) {
  const ModelFile* f = fileNamed(state, label);
  if (!f) return;
  freshRounds(state, f, [&] { readBcsOnce(state, f); });
}

// The whole load from the BCS file, into memory new to the process.
void BM_LoadFromBcsFresh(benchmark::State& state, const char* label) {
  const ModelFile* f = fileNamed(state, label);
  if (!f) return;
  freshRounds(state, f, [&] {
    uint32_t size = 0;
    BYTE* image = MdlReadCacheFile(f->win.c_str(), &size);
    if (!image || !MdlValidateAndRelocate(image, size, nullptr)) state.SkipWithError("BCS refused");
    SysFreeBlock(image);
  });
}

// The file side of that load alone: the freshness test and the read into a
// block of its own, beside the floor's open, size and read.
void BM_ReadCacheFile(benchmark::State& state, const char* label) {
  const ModelFile* f = fileNamed(state, label);
  if (!f) return;
  for (auto _ : state) {
    uint32_t size = 0;
    BYTE* image = MdlReadCacheFile(f->win.c_str(), &size);
    if (!image) state.SkipWithError("no BCS");
    benchmark::DoNotOptimize(image);
    SysFreeBlock(image);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f->bcsBytes));
}

// The BCS bytes of a sample kept in memory, and working copies of them: as
// many as fit in half a megabyte, one at least. A round of the two figures
// below refreshes every copy from the kept bytes outside the clock, then
// times its work on each: a small sample's round is then not mostly the
// clock's own cost, and the copies stay in the cache, where a file's bytes
// are just after their read.
struct WorkCopies {
  explicit WorkCopies(const ModelFile& f) {
    kept = MdlReadCacheFile(f.win.c_str(), &size);
    const size_t count = size ? std::max<size_t>(1, (512u << 10) / size) : 0;
    for (size_t i = 0; i < count; ++i) work.push_back(static_cast<BYTE*>(SysAllocZero(size)));
  }
  ~WorkCopies() {
    for (BYTE* copy : work) SysFreeBlock(copy);
    SysFreeBlock(kept);
  }
  void refresh() {
    for (BYTE* copy : work) std::memcpy(copy, kept, size);
  }
  BYTE* kept = nullptr;
  uint32_t size = 0;
  std::vector<BYTE*> work;
};

// One round's time on the thread's CPU clock, per copy, less the clock's
// own cost: the figure both benchmarks below report.
void setRoundTime(benchmark::State& state, double start, size_t copies) {
  const double spent = zelt::bench::threadCpuSeconds() - start - zelt::bench::threadClockCost();
  state.SetIterationTime(std::max(spent, 0.0) / static_cast<double>(copies));
}

// The floor of validation and relocation: one copy of the BCS bytes from
// memory into memory, each from a copy just refreshed, timed as its
// neighbour is.
void BM_FloorMemcpyBcs(benchmark::State& state, const char* label) {
  const ModelFile* f = fileNamed(state, label);
  if (!f) return;
  WorkCopies copies(*f);
  if (!copies.kept) return state.SkipWithError("no BCS");
  auto* out = static_cast<BYTE*>(SysAllocZero(copies.size));
  for (auto _ : state) {
    copies.refresh();
    const double start = zelt::bench::threadCpuSeconds();
    for (BYTE* copy : copies.work) {
      std::memcpy(out, copy, copies.size);
      benchmark::ClobberMemory();
    }
    setRoundTime(state, start, copies.work.size());
  }
  SysFreeBlock(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f->bcsBytes));
}

// Validation and relocation alone, over bytes already in memory: each
// copy refreshed from the BCS bytes outside the clock.
void BM_ValidateAndRelocate(benchmark::State& state, const char* label) {
  const ModelFile* f = fileNamed(state, label);
  if (!f) return;
  WorkCopies copies(*f);
  if (!copies.kept) return state.SkipWithError("no BCS");
  for (auto _ : state) {
    copies.refresh();
    const double start = zelt::bench::threadCpuSeconds();
    for (BYTE* copy : copies.work)
      if (!MdlValidateAndRelocate(copy, copies.size, nullptr)) state.SkipWithError("refused");
    setRoundTime(state, start, copies.work.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f->bcsBytes));
}

// The load of a process without a BCS file: compile, build, relocate.
void BM_CompileAndBuild(benchmark::State& state, const char* label) {
  const ModelFile* f = fileNamed(state, label);
  if (!f) return;
  for (auto _ : state) {
    uint32_t size = 0;
    BYTE* image = MdlBuildUnrelocated(MdlCompileFile(f->win.c_str()), &size);
    if (!image) state.SkipWithError("no image");
    benchmark::DoNotOptimize(MdlRelocateImage(reinterpret_cast<ModelImage*>(image)));
    SysFreeBlock(image);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f->bcsBytes));
}

// The bytes of the file's BCS image, read once.
std::string bcsBytes(const ModelFile& f) {
  uint32_t size = 0;
  BYTE* image = MdlReadCacheFile(f.win.c_str(), &size);
  std::string bytes(reinterpret_cast<const char*>(image), image ? size : 0);
  SysFreeBlock(image);
  return bytes;
}

// The floor of a write: the BCS bytes written over the file in one call and
// flushed.
void BM_PlainWriteFlushed(benchmark::State& state, const char* label) {
  const ModelFile* f = fileNamed(state, label);
  if (!f) return;
  const std::string bytes = bcsBytes(*f);
  const std::u16string path = f->bcs + u".plain";
  for (auto _ : state) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (h == INVALID_HANDLE_VALUE || !WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        !FlushFileBuffers(h))
      state.SkipWithError("cannot write");
    CloseHandle(h);
  }
  DeleteFileW(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f->bcsBytes));
}

// The BCS file replaced whole: a temporary file written, flushed and renamed
// over it.
void BM_WriteBcs(benchmark::State& state, const char* label) {
  const ModelFile* f = fileNamed(state, label);
  if (!f) return;
  const std::string bytes = bcsBytes(*f);
  if (bytes.empty()) state.SkipWithError("no BCS");
  for (auto _ : state)
    MdlWriteCacheFile(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<uint32_t>(bytes.size()), f->win.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f->bcsBytes));
}

BENCHMARK_CAPTURE(BM_PlainReadBcs, full, "full")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlainReadBcs, large, "large")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FloorReadFileBcs, full, "full")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FloorReadFileBcs, large, "large")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadFromBcs, full, "full")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadFromBcs, large, "large")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FloorReadFileBcsFresh, full, "full")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FloorReadFileBcsFresh, large, "large")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadFromBcsFresh, full, "full")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadFromBcsFresh, large, "large")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadCacheFile, full, "full")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadCacheFile, large, "large")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FloorMemcpyBcs, full, "full")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FloorMemcpyBcs, large, "large")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ValidateAndRelocate, full, "full")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ValidateAndRelocate, large, "large")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CompileAndBuild, full, "full")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CompileAndBuild, large, "large")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlainWriteFlushed, full, "full")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlainWriteFlushed, large, "large")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WriteBcs, full, "full")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WriteBcs, large, "large")->Unit(benchmark::kMicrosecond);

}  // namespace
