// A raster page (rdmImagePrint on, A4 at 600 dpi, 24-bit bands) printed as
// an application prints it: a document of one blank page through the
// device-context calls on the full sample with the stand-in spool-side
// module, which keeps the stream in its job file. Beside it its floors in
// the same run: a memcpy of the page's 24-bit bytes (each band is cleared,
// drawn and encoded once, so the driver cannot touch the page less than
// about once) and one write of a stream of the page's size to a file.
// Times are thread-CPU (the driver and the module run on the caller's
// thread; the kernel's share of the writes counts).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver_kit.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "test_root.h"
#include "zplat/gdi_host.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace {

const std::u16string kQueue = u"RasterBench";
constexpr WORD kImagePrint = 174;  // rdmImagePrint

// The queue's DEVMODE with raster mode on, as an application hands it over.
std::string rasterDevmode() {
  SysInitLocks();
  HANDLE h = nullptr;
  std::u16string n = kQueue;
  std::string bytes;
  if (OpenPrinterW(n.data(), &h, nullptr)) {
    if (DrvContext* ctx = CtxBuild(h, h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr)) {
      ItemSetRaw(ctx, kImagePrint, 1);
      bytes.assign(reinterpret_cast<const char*>(ctx->devmode->bytes), 1236);
      CtxFree(ctx, 5);
    }
    ClosePrinter(h);
  }
  CtxCacheFlush(1);
  SysDeleteLocks();
  return bytes;
}

const std::string& queueDevmode() {
  static const std::string devmode = [] {
    zelt::test::useFreshRoot();
    std::string why;
    if (!zelt::test::installDriver(u"ZELT Raster", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd", u"ZELT1.ZMD",
                                   &why))
      return std::string();
    zplat::spooler::PrinterSpec p;
    p.name = kQueue;
    p.driverName = u"ZELT Raster";
    if (!zplat::spooler::addPrinter(p, &why)) return std::string();
    return rasterDevmode();
  }();
  return devmode;
}

// The stand-in module's file of `job` (C:\ZeltFakes\TV76C124-<job>.stream).
std::u16string streamFile(int job) {
  std::u16string n;
  for (char c : std::to_string(job)) n.push_back(static_cast<char16_t>(c));
  return u"C:\\ZeltFakes\\TV76C124-" + n + u".stream";
}

// The page's sizes, taken once from a printed page: stream bytes, and the
// 24-bit page's rows and row bytes.
struct PageSizes {
  uint64_t stream = 0;
  uint64_t rows = 0;
  uint64_t rowBytes = 0;
};
PageSizes g_sizes;

void BM_RasterPagePrinted(benchmark::State& state) {
  const std::string& devmode = queueDevmode();
  if (devmode.empty()) return state.SkipWithError("no queue");
  HDC dc = CreateDCW(nullptr, kQueue.c_str(), nullptr, reinterpret_cast<const DEVMODEW*>(devmode.data()));
  if (!dc) return state.SkipWithError("no device context");
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = u"Raster bench";
  for (auto _ : state) {
    const int job = StartDocW(dc, &di);
    if (job <= 0 || StartPage(dc) <= 0 || EndPage(dc) <= 0 || EndDoc(dc) <= 0)
      return state.SkipWithError("the page failed");
    state.PauseTiming();
    // Each job's file is measured once and dropped, so the runs do not fill
    // the disk.
    const std::u16string file = streamFile(job);
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      g_sizes.stream = GetFileSize(h, nullptr);
      CloseHandle(h);
    }
    DeleteFileW(file.c_str());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_sizes.stream));
  const zplat::gdi::Simulator* sim = zplat::gdi::contextSimulator(dc);
  const GDIINFO gi = sim ? sim->gdiInfo() : GDIINFO{};
  g_sizes.rows = gi.ulVertRes;
  g_sizes.rowBytes = (uint64_t{gi.ulHorzRes} * 24 + 31) / 32 * 4;
  state.counters["stream_MB"] = static_cast<double>(g_sizes.stream) / 1e6;
  DeleteDC(dc);
}
BENCHMARK(BM_RasterPagePrinted)->Unit(benchmark::kMillisecond)->Iterations(5);

// Floor: the page's 24-bit bytes copied once.
void BM_RasterPageFloorMemcpy(benchmark::State& state) {
  const uint64_t bytes = g_sizes.rows && g_sizes.rowBytes ? g_sizes.rows * g_sizes.rowBytes : uint64_t{6818} * 14292;
  std::vector<uint8_t> from(bytes, 0xFF), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_RasterPageFloorMemcpy)->Unit(benchmark::kMillisecond);

// Floor: one write of the page's stream to a new file (no sync, as the
// module's writes are not synced either).
void BM_RasterPageFloorWrite(benchmark::State& state) {
  const uint64_t bytes = g_sizes.stream ? g_sizes.stream : uint64_t{33692626};
  const std::vector<uint8_t> stream(bytes, 0xA5);
  const std::u16string file = u"C:\\raster-floor.stream";
  for (auto _ : state) {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD done = 0;
    const BOOL ok = WriteFile(h, stream.data(), static_cast<DWORD>(bytes), &done, nullptr);
    CloseHandle(h);
    if (!ok || done != bytes) return state.SkipWithError("write failed");
  }
  DeleteFileW(file.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_RasterPageFloorWrite)->Unit(benchmark::kMillisecond);

}  // namespace
