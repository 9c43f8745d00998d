// Drawing through the vector hooks, with a writer that discards, each beside
// its floor: the image record of a 2,000 x 2,000 24-bit bitmap through
// DrvStretchBlt (as it is, and turned grey) beside a memcpy of the bitmap's
// bytes; a 100,000-segment path through DrvFillPath beside a memcpy of its
// points. (The raster page through GrCopyBitsCore is bench_pdev's.)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/icm.h"
#include "pdev/gr_pdev.h"
#include "pdev/later_hooks.h"
#include "stream/stream_bare_device.h"
#include "test_root.h"
#include "zplat/gdi_host.h"

namespace {

namespace gdi = zplat::gdi;

BOOL WINAPI NullWrite(HANDLE, LPVOID, DWORD count, LPDWORD written) {
  *written = count;
  return TRUE;
}

// A vector device on a device surface, its stream bound to the null writer.
struct Device {
  GrPool* pool = GrPoolCreate();
  GrPdev* pdev = GrPendingDeviceCreate(pool);
  HDEV hdev = gdi::createDevice();
  HSURF handle = nullptr;
  SURFOBJ* so = nullptr;
  Device() {
    GrClipCacheCreate(pdev);
    gdi::pairDevice(hdev, reinterpret_cast<DHPDEV>(pdev));
    gdi::DeviceHooks hooks;
    hooks.bitBlt = DrvBitBlt;
    hooks.copyBits = DrvCopyBits;
    hooks.realizeBrush = DrvRealizeBrush;
    gdi::setDeviceHooks(hdev, hooks);
    pdev->engineDevice = hdev;
    pdev->resolution = 600;
    pdev->stream.module = reinterpret_cast<HMODULE>(pdev);
    pdev->stream.write = NullWrite;
    handle = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), SIZEL{4960, 7014}, BMF_24BPP);
    if (!handle || !EngAssociateSurface(handle, hdev, HOOK_BITBLT | HOOK_FILLPATH | HOOK_STRETCHBLT)) std::abort();
    so = EngLockSurface(handle);
    GrResetDrawingState(pdev);
  }
  ~Device() {
    EngUnlockSurface(so);
    EngDeleteSurface(handle);
    gdi::deleteDevice(hdev);
    GrPoolDestroy(pool);
  }
};

constexpr LONG kSide = 2000;

void StretchBlt24(benchmark::State& state) {
  zelt::test::useFreshRoot();
  Device d;
  const bool grey = state.range(0) == 1;
  d.pdev->colourMachine = grey ? 0 : 1;
  gdi::Bitmap photo(gdi::BitmapSpec{BMF_24BPP, kSide, kSide, true});
  photo.fill(0x336699);
  RECTL rect{0, 0, kSide, kSide};
  int64_t bytes = 0;
  for (auto _ : state) {
    if (!DrvStretchBlt(d.so, photo.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &rect, &rect, nullptr,
                       COLORONCOLOR))
      std::abort();
    if (!GrFlushCommandBuffer(&d.pdev->stream)) std::abort();
    bytes += int64_t{kSide} * kSide * 3;
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(StretchBlt24)->Arg(0)->Arg(1)->ArgName("grey")->Unit(benchmark::kMillisecond);

// Floor: the bitmap's bytes copied once.
void FloorBitmapCopy(benchmark::State& state) {
  std::vector<BYTE> in(size_t(kSide) * kSide * 3, 0x5A), out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(FloorBitmapCopy)->Unit(benchmark::kMillisecond);

constexpr int kSegments = 100000;

void FillPath100k(benchmark::State& state) {
  zelt::test::useFreshRoot();
  Device d;
  gdi::PathBuilder b(4096);
  b.moveTo(gdi::fixPoint(0, 0));
  for (int i = 1; i <= kSegments; ++i) b.lineTo(gdi::fixPoint(i % 4000, (i * 7) % 6000));
  b.close();
  gdi::PathPtr path = b.create();
  gdi::BrushPtr brush = gdi::solidBrush(0);
  for (auto _ : state) {
    if (!DrvFillPath(d.so, path.get(), nullptr, brush.get(), nullptr, 0x0D0D, FP_WINDINGMODE)) std::abort();
    if (!GrFlushCommandBuffer(&d.pdev->stream)) std::abort();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (kSegments + 1) * int64_t(sizeof(POINTFIX)));
}
BENCHMARK(FillPath100k)->Unit(benchmark::kMicrosecond);

// Floor: the path's points copied once.
void FloorPathPoints(benchmark::State& state) {
  std::vector<POINTFIX> in(kSegments + 1), out(in.size());
  for (size_t i = 0; i < in.size(); ++i) in[i] = gdi::fixPoint(LONG(i), LONG(i * 7));
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size() * sizeof(POINTFIX));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size() * sizeof(POINTFIX)));
}
BENCHMARK(FloorPathPoints)->Unit(benchmark::kMicrosecond);

}  // namespace
