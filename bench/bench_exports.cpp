// The spool-side module's exports as the graphics library finds them at
// every page: GetProcAddress by name on the loaded module, beside its floor,
// dlsym on the same library (the ELF hash look-up it ends in). A growing gap
// would mean the loader's own bookkeeping (the handle check, the name copy)
// has become the cost.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <string>

#include "driver_install.h"
#include "test_root.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

struct Loaded {
  HMODULE module = nullptr;
  void* floor = nullptr;
};

const Loaded& loaded() {
  static Loaded l = [] {
    zelt::test::useFreshRoot();
    zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; });
    const std::u16string path = zelt::install::kDriverFolder + u"TV76C124.DLL";
    zelt::install::copyIn(FAKE_MODULE, path);
    Loaded out;
    out.module = LoadLibraryW(path.c_str());
    out.floor = dlopen(FAKE_MODULE, RTLD_NOW | RTLD_LOCAL);
    return out;
  }();
  return l;
}

void BM_GetProcAddressPageExports(benchmark::State& state) {
  const Loaded& l = loaded();
  if (!l.module) state.SkipWithError("module not loaded");
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetProcAddress(l.module, "DrvSplStartPage"));
    benchmark::DoNotOptimize(GetProcAddress(l.module, "DrvSplEndPage"));
  }
}
BENCHMARK(BM_GetProcAddressPageExports);

void BM_FloorDlsymPageExports(benchmark::State& state) {
  const Loaded& l = loaded();
  if (!l.floor) state.SkipWithError("module not loaded");
  for (auto _ : state) {
    benchmark::DoNotOptimize(dlsym(l.floor, "DrvSplStartPage"));
    benchmark::DoNotOptimize(dlsym(l.floor, "DrvSplEndPage"));
  }
}
BENCHMARK(BM_FloorDlsymPageExports);

}  // namespace
