// Printer-data reads as a context build makes them: every value the printer
// holds read once through GetPrinterDataW, for printers holding 10, 100 and
// 1,000 values, each beside its floor (the same bytes read from one file
// with plain stdio). The cost per value read should stay flat as the values
// grow: a read of an unchanged file costs a stat and a lookup, never a
// re-parse of every value.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_root.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace {

namespace sp = zplat::spooler;

struct Queue {
  std::u16string name;
  std::vector<std::u16string> values;
  std::string valuesFile;  // the host file holding them, for the floor
};

std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

const Queue& queue(int count) {
  static std::map<int, Queue> made;
  if (auto it = made.find(count); it != made.end()) return it->second;
  static bool rooted = false;
  if (!rooted) {
    zelt::test::useFreshRoot();
    zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; });
    sp::DriverSpec d;
    d.name = u"ZELT Bench";
    d.driverPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zeltgr.dll";
    d.dataFile = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZELT1.ZMD";
    d.configFile = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zeltui.dll";
    sp::addDriver(d);
    rooted = true;
  }
  Queue& q = made[count];
  q.name = widen("Bench" + std::to_string(count));
  sp::PrinterSpec p;
  p.name = q.name;
  p.driverName = u"ZELT Bench";
  sp::addPrinter(p);
  for (int i = 0; i < count; ++i) {
    std::u16string name = widen("rdmValue" + std::to_string(i));
    // Item-sized values: mostly DWORDs, some texts, as a storage-class pass reads.
    std::string bytes = i % 4 == 0 ? std::string(64, 'x') : std::string(4, char(i));
    sp::setData(q.name, u"PrinterDriverData", name, i % 4 == 0 ? REG_SZ : REG_DWORD, bytes);
    q.values.push_back(name);
  }
  for (auto& e : std::filesystem::recursive_directory_iterator(zplat::rootDir() + "/spool/printers")) {
    if (e.path().filename() == "values.bin" && e.file_size() > size_t(count) * 4) {
      std::string folder = e.path().string();
      std::string key = "bench" + std::to_string(count);
      std::string lower(folder);
      for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (lower.find(key) != std::string::npos) q.valuesFile = folder;
    }
  }
  return q;
}

void BM_ReadAllValues(benchmark::State& state) {
  const Queue& q = queue(static_cast<int>(state.range(0)));
  std::u16string name = q.name;
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(name.data(), &h, &d)) {
    state.SkipWithError("OpenPrinterW failed");
    return;
  }
  BYTE buf[520];
  for (auto _ : state) {
    for (const auto& v : q.values) {
      DWORD type = 0, needed = 0;
      std::u16string n = v;
      benchmark::DoNotOptimize(GetPrinterDataW(h, n.data(), &type, buf, sizeof buf, &needed));
    }
  }
  ClosePrinter(h);
  state.counters["values"] = static_cast<double>(q.values.size());
}

// Floor: the file that holds the values, read once with stdio.
void BM_FloorReadValuesFile(benchmark::State& state) {
  const Queue& q = queue(static_cast<int>(state.range(0)));
  std::vector<char> buf(1 << 20);
  for (auto _ : state) {
    FILE* in = std::fopen(q.valuesFile.c_str(), "rb");
    if (!in) {
      state.SkipWithError("values file not found");
      return;
    }
    benchmark::DoNotOptimize(std::fread(buf.data(), 1, buf.size(), in));
    std::fclose(in);
  }
}

BENCHMARK(BM_FloorReadValuesFile)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_ReadAllValues)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
