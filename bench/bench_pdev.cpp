// The device: a raster A4 page at 600 dpi through the banding loop (1 and
// 24 bits, a null writer, no filling of the bands) beside a memset of the
// page's bytes; DrvEnablePDEV + DrvDisablePDEV of the built library, warm
// (the context comes from the library's cache) and cold (the library loaded
// afresh, so the context is built), beside bench_context's build.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver_kit.h"
#include "page/page_control.h"
#include "pdev/gr_pdev.h"
#include "stream/stream_bare_device.h"
#include "test_root.h"
#include "zplat/gdi_host.h"
#include "zplat/spooler_host.h"

namespace {

namespace gdi = zplat::gdi;

constexpr int32_t kWidth = 4960, kHeight = 7014;  // A4 printable at 600 dpi

BOOL WINAPI NullWrite(HANDLE, LPVOID, DWORD count, LPDWORD written) {
  *written = count;
  return TRUE;
}

void RasterPage(benchmark::State& state) {
  zelt::test::useFreshRoot();
  const bool colour = state.range(0) == 24;
  GrPool* pool = GrPoolCreate();
  GrPdev* p = GrPendingDeviceCreate(pool);
  GrClipCacheCreate(p);
  p->rasterMode = 1;
  p->colourProcess = colour ? 2 : 1;
  p->colour = colour ? 2 : 1;
  p->colourMachine = 1;
  p->surfaceWidth = kWidth;
  p->surfaceHeight = kHeight;
  p->stream.module = reinterpret_cast<HMODULE>(p);
  p->stream.write = NullWrite;
  HDEV hdev = gdi::createDevice();
  gdi::pairDevice(hdev, reinterpret_cast<DHPDEV>(p));
  p->engineDevice = hdev;
  HSURF s = DrvEnableSurface(reinterpret_cast<DHPDEV>(p));
  SURFOBJ* so = EngLockSurface(s);
  if (!so) std::abort();
  int64_t bytes = 0;
  for (auto _ : state) {
    DrvStartPage(so);
    POINTL at{};
    if (!DrvStartBanding(so, &at)) std::abort();
    while (at.x != -1) {
      bytes += so->cjBits;
      if (!DrvNextBand(so, &at)) std::abort();
    }
  }
  state.SetBytesProcessed(bytes);
  EngUnlockSurface(so);
  DrvDisableSurface(reinterpret_cast<DHPDEV>(p));
  gdi::deleteDevice(hdev);
  GrPoolDestroy(pool);
}
BENCHMARK(RasterPage)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);

// Floor: each band's bytes written once (the white fill) and read once.
void FloorPageBytes(benchmark::State& state) {
  const int64_t stride = state.range(0) == 24 ? (int64_t{kWidth} * 24 + 31) / 32 * 4 : (kWidth + 31) / 32 * 4;
  const int32_t rows = GrBandHeight(kWidth, kHeight);
  std::vector<BYTE> band(static_cast<size_t>(stride * rows)), out(band.size());
  int64_t bytes = 0;
  for (auto _ : state) {
    for (int32_t y = 0; y <= kHeight; y += rows) {
      std::memcpy(out.data(), band.data(), band.size());
      std::memset(band.data(), 0xFF, band.size());
      benchmark::DoNotOptimize(out.data());
      bytes += static_cast<int64_t>(band.size());
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(FloorPageBytes)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);

const std::u16string kQueue = u"B1";

void InstallOnce() {
  static bool done = [] {
    zelt::test::useFreshRoot();
    std::string why;
    if (!zelt::test::installDriver(u"ZELT Graphics", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd", u"ZELT1.ZMD",
                                   &why))
      std::abort();
    zplat::spooler::PrinterSpec p;
    p.name = kQueue;
    p.driverName = u"ZELT Graphics";
    if (!zplat::spooler::addPrinter(p, &why)) std::abort();
    return true;
  }();
  (void)done;
}

void EnableDisableWarm(benchmark::State& state) {
  InstallOnce();
  gdi::Simulator sim;
  std::string why;
  if (!sim.loadDriver(kQueue, &why)) std::abort();
  gdi::Simulator::PdevRequest req;
  if (!sim.enablePdev(req, &why)) std::abort();  // fills the library's context cache
  sim.disablePdev();
  for (auto _ : state) {
    if (!sim.enablePdev(req, &why)) std::abort();
    sim.disablePdev();
  }
}
BENCHMARK(EnableDisableWarm)->Unit(benchmark::kMicrosecond);

void EnableDisableCold(benchmark::State& state) {
  InstallOnce();
  std::string why;
  gdi::Simulator::PdevRequest req;
  for (auto _ : state) {
    gdi::Simulator sim;
    if (!sim.loadDriver(kQueue, &why)) std::abort();
    if (!sim.enablePdev(req, &why)) std::abort();
    sim.unload();
  }
}
BENCHMARK(EnableDisableCold)->Unit(benchmark::kMicrosecond);

}  // namespace
