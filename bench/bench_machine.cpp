// The machine is asked on hot paths (GetACP, GetTickCount): an unchanged
// file must cost one stat and a copy, never a parse.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include "test_root.h"
#include "zplat/host.h"
#include "zplat/winbase.h"

namespace {
void setUp() {
  zelt::test::useFreshRoot();
  zplat::updateMachine([](zplat::MachineState& m) { m.userName = u"benchmark user"; });
}

// Floor: a bare stat of the file, the least an up-to-date answer can cost.
void BM_StatFloor(benchmark::State& state) {
  setUp();
  const std::string path = zplat::rootDir() + "/machine.ini";
  struct stat st;
  for (auto _ : state) benchmark::DoNotOptimize(::stat(path.c_str(), &st));
}
BENCHMARK(BM_StatFloor);

void BM_MachineUnchanged(benchmark::State& state) {
  setUp();
  for (auto _ : state) benchmark::DoNotOptimize(zplat::machine().ansiCodePage);
}
BENCHMARK(BM_MachineUnchanged);

void BM_GetTickCountFake(benchmark::State& state) {
  setUp();
  zplat::clock::setTick(1);
  for (auto _ : state) benchmark::DoNotOptimize(GetTickCount());
}
BENCHMARK(BM_GetTickCountFake);

// Each round writes the file (as another process would) and reads it again.
void BM_UpdateThenRead(benchmark::State& state) {
  setUp();
  uint32_t t = 0;
  for (auto _ : state) {
    zplat::clock::setTick(++t);
    benchmark::DoNotOptimize(zplat::machine().fakeTick);
  }
}
BENCHMARK(BM_UpdateThenRead);
}  // namespace
