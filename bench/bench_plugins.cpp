// Plug-in discovery with 10, 100 and 1,000 plug-ins of one category, half
// registered in the registry, half listed in "ZELTPLUG.ini", beside its
// floor: reading the ini and the category's registry files once with plain
// stdio. The ratio must stay flat as the count grows (no list walk per id,
// no section read per id).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "device/plugin_discovery.h"
#include "plugin_fixture.h"
#include "test_root.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace fs = std::filesystem;

namespace {

constexpr char kCategory[] = "iZELTFilter";

std::string folderFor(int count) { return "C:\\bench" + std::to_string(count); }

// Installs `count` plug-ins once per count (each count in its own folder;
// the registry holds the registry halves of every count made so far, which
// the floor reads as well).
void install(int count) {
  static std::vector<int> made;
  for (int m : made)
    if (m == count) return;
  if (made.empty()) zelt::test::useFreshRoot();
  std::string ini = "[" + std::string(kCategory) + "]\r\nCount=" + std::to_string(count / 2) + "\r\n";
  std::string sections;
  for (int i = 0; i < count; ++i) {
    const std::string id = "plugin-" + std::to_string(count) + "-" + std::to_string(i);
    const std::string path = "C:\\plugins\\" + id + ".dll";
    if (i % 2 == 0) {
      zelt::test::registerPlugin({kCategory, id, "Registered filter", path.c_str(), 0, 4});
    } else {
      ini += "PluginID" + std::to_string(i / 2) + "=" + id + "\r\n";
      sections += "[" + id + "]\r\nName=Listed filter\r\nInstallPath=" + id + ".dll\r\nForceRAW=0\r\n";
    }
  }
  if (!zelt::test::writePluginIni(folderFor(count), ini + sections)) std::abort();
  made.push_back(count);
}

void BM_PlugDiscover(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  install(count);
  const std::string folder = folderFor(count);
  for (auto _ : state) {
    PluginList* list = PlugDiscover(kCategory, folder.c_str());
    benchmark::DoNotOptimize(list);
    PlugFreeList(list);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PlugDiscover)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The floor: every byte of the ini and of the category's registry files,
// read once.
void BM_PlugDiscoverFloor(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  install(count);
  std::vector<std::string> files = {zplat::rootDir() + "/fs/C/bench" + std::to_string(count) + "/ZELTPLUG.ini"};
  const std::string prefix = "PLUGIN-" + std::to_string(count) + "-";
  for (const auto& e : fs::recursive_directory_iterator(zplat::rootDir() + "/registry/HKLM"))
    if (e.is_regular_file() && e.path().string().find(prefix) != std::string::npos) files.push_back(e.path().string());
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    size_t total = 0;
    for (const std::string& f : files) {
      FILE* in = std::fopen(f.c_str(), "rb");
      if (!in) continue;
      total += std::fread(buffer.data(), 1, buffer.size(), in);
      std::fclose(in);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PlugDiscoverFloor)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
