// Private-profile costs on ini files of 200 and 2,000 keys, each beside its
// floor: reading the same file once with plain stdio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "test_root.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

constexpr int kSections = 10;

std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct IniFile {
  std::u16string win;
  std::string host;
  std::vector<std::u16string> sections, keys;  // one entry per key
};

// A file of `keys` keys spread over 10 sections, written by plain stdio.
const IniFile& iniFile(int keys) {
  static std::vector<IniFile*> made;
  for (auto* f : made)
    if (static_cast<int>(f->keys.size()) == keys) return *f;
  zelt::test::useFreshRoot();
  std::filesystem::create_directories(zplat::rootDir() + "/fs/C/bench");
  auto* f = new IniFile;
  std::string name = "ini" + std::to_string(keys) + ".ini";
  f->win = u"C:\\bench\\" + widen(name);
  f->host = zplat::rootDir() + "/fs/C/bench/" + name;
  std::string text;
  for (int s = 0; s < kSections; ++s) {
    text += "[Section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < keys / kSections; ++k) {
      std::string key = "Key" + std::to_string(k);
      text += key + "=value number " + std::to_string(k) + "\r\n";
      f->sections.push_back(widen("Section" + std::to_string(s)));
      f->keys.push_back(widen(key));
    }
  }
  FILE* out = std::fopen(f->host.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  made.push_back(f);
  return *f;
}

// Floor: the whole file read once with stdio.
void BM_FloorStdioRead(benchmark::State& state) {
  const IniFile& f = iniFile(static_cast<int>(state.range(0)));
  std::vector<char> buf(1 << 20);
  for (auto _ : state) {
    FILE* in = std::fopen(f.host.c_str(), "rb");
    size_t n = std::fread(buf.data(), 1, buf.size(), in);
    std::fclose(in);
    benchmark::DoNotOptimize(n);
  }
}

// One read of an existing key (the file does not change: cached parse).
void BM_ReadKey(benchmark::State& state) {
  const IniFile& f = iniFile(static_cast<int>(state.range(0)));
  char16_t buf[256];
  size_t i = 0;
  for (auto _ : state) {
    i = (i + 7919) % f.keys.size();
    benchmark::DoNotOptimize(
        GetPrivateProfileStringW(f.sections[i].c_str(), f.keys[i].c_str(), u"", buf, 256, f.win.c_str()));
  }
}

// One write of an existing key: one parse and one rewrite of the file.
void BM_WriteKey(benchmark::State& state) {
  const IniFile& f = iniFile(static_cast<int>(state.range(0)));
  size_t i = 0;
  int v = 0;
  for (auto _ : state) {
    i = (i + 7919) % f.keys.size();
    std::u16string value = widen("value number " + std::to_string(v++ % 1000));
    benchmark::DoNotOptimize(
        WritePrivateProfileStringW(f.sections[i].c_str(), f.keys[i].c_str(), value.c_str(), f.win.c_str()));
  }
}

// A storage-class pass: 200 single-key reads and 200 single-key writes of
// existing keys, interleaved.
void BM_StoragePass(benchmark::State& state) {
  const IniFile& f = iniFile(static_cast<int>(state.range(0)));
  char16_t buf[256];
  for (auto _ : state) {
    size_t i = 0;
    for (int op = 0; op < 200; ++op) {
      i = (i + 7919) % f.keys.size();
      const char16_t* sec = f.sections[i].c_str();
      const char16_t* key = f.keys[i].c_str();
      benchmark::DoNotOptimize(GetPrivateProfileStringW(sec, key, u"", buf, 256, f.win.c_str()));
      benchmark::DoNotOptimize(WritePrivateProfileStringW(sec, key, buf, f.win.c_str()));
    }
  }
}

// 10,000 integer reads on missing files (a preset scan).
void BM_IntOnMissingFiles(benchmark::State& state) {
  zelt::test::useFreshRoot();
  std::filesystem::create_directories(zplat::rootDir() + "/fs/C/bench");
  std::vector<std::u16string> names;
  for (int i = 0; i < 100; ++i) names.push_back(u"C:\\bench\\missing" + widen(std::to_string(i)) + u".ini");
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i)
      benchmark::DoNotOptimize(GetPrivateProfileIntW(u"Preset", u"Value", -1, names[i % 100].c_str()));
  }
}

// Floor: 10,000 stdio opens of missing files.
void BM_FloorStdioOpenMissing(benchmark::State& state) {
  zelt::test::useFreshRoot();
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.push_back(zplat::rootDir() + "/fs/C/bench/missing" + std::to_string(i) + ".ini");
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      FILE* in = std::fopen(names[i % 100].c_str(), "rb");
      if (in) std::fclose(in);
      benchmark::DoNotOptimize(in);
    }
  }
}

BENCHMARK(BM_FloorStdioRead)->Arg(200)->Arg(2000);
BENCHMARK(BM_ReadKey)->Arg(200)->Arg(2000);
BENCHMARK(BM_WriteKey)->Arg(200)->Arg(2000);
BENCHMARK(BM_StoragePass)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntOnMissingFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorStdioOpenMissing)->Unit(benchmark::kMillisecond);

}  // namespace
