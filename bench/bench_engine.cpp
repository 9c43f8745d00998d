// The GDI engine's drawing on a page-sized bitmap (the reference rendering
// of raster pages), each figure beside its floor: memcpy or memset of the
// same bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "zplat/gdi_host.h"

namespace {

namespace gdi = zplat::gdi;

// An A4 page at 600 dpi.
constexpr LONG kWidth = 4960, kHeight = 7016;

void BM_EngineCopyBitsPage24(benchmark::State& state) {
  gdi::Bitmap src({BMF_24BPP, kWidth, kHeight});
  gdi::Bitmap dst({BMF_24BPP, kWidth, kHeight});
  RECTL r{0, 0, kWidth, kHeight};
  POINTL p{0, 0};
  // Both pages touched first, as the floor's vectors are.
  EngEraseSurface(src.so(), &r, 0x123456);
  EngEraseSurface(dst.so(), &r, 0);
  for (auto _ : state) benchmark::DoNotOptimize(EngCopyBits(dst.so(), src.so(), nullptr, nullptr, &r, &p));
  state.SetBytesProcessed(state.iterations() * int64_t{src.so()->cjBits});
}
BENCHMARK(BM_EngineCopyBitsPage24)->Unit(benchmark::kMillisecond);

void BM_FloorMemcpyPage24(benchmark::State& state) {
  std::vector<BYTE> a(static_cast<size_t>(kWidth) * 3 * kHeight), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_FloorMemcpyPage24)->Unit(benchmark::kMillisecond);

// A solid fill of the whole one-bit page (PATCOPY).
void BM_EngineFillPage1(benchmark::State& state) {
  gdi::Bitmap dst({BMF_1BPP, kWidth, kHeight});
  gdi::BrushPtr brush = gdi::solidBrush(1);
  RECTL r{0, 0, kWidth, kHeight};
  EngEraseSurface(dst.so(), &r, 0);
  for (auto _ : state)
    benchmark::DoNotOptimize(EngBitBlt(dst.so(), nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr,
                                       brush.get(), nullptr, 0xF0F0));
  state.SetBytesProcessed(state.iterations() * int64_t{dst.so()->cjBits});
}
BENCHMARK(BM_EngineFillPage1)->Unit(benchmark::kMillisecond);

void BM_FloorMemsetPage1(benchmark::State& state) {
  std::vector<BYTE> a(static_cast<size_t>((kWidth + 31) / 32 * 4) * kHeight);
  for (auto _ : state) {
    std::memset(a.data(), 0xFF, a.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_FloorMemsetPage1)->Unit(benchmark::kMillisecond);

// A round path of 5,001 curves, 2,000 pixels high, filled on a 24-bit page.
void BM_EngineFillRoundPath(benchmark::State& state) {
  gdi::Bitmap dst({BMF_24BPP, 2200, 2200});
  gdi::PathBuilder b;
  const int n = 5001;
  auto at = [](double a) {
    return POINTFIX{static_cast<FIX>(std::lround((1100 + 1000 * std::cos(a)) * 16)),
                    static_cast<FIX>(std::lround((1100 + 1000 * std::sin(a)) * 16))};
  };
  b.moveTo(at(0));
  for (int i = 0; i < n; ++i) {
    const double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * (i + 1) / n;
    b.bezierTo(at(a0 + (a1 - a0) / 3), at(a0 + 2 * (a1 - a0) / 3), at(a1));
  }
  b.close();
  gdi::PathPtr p = b.create();
  gdi::BrushPtr brush = gdi::solidBrush(0x336699);
  for (auto _ : state)
    benchmark::DoNotOptimize(EngFillPath(dst.so(), p.get(), nullptr, brush.get(), nullptr, R2_COPYPEN, FP_WINDINGMODE));
}
BENCHMARK(BM_EngineFillRoundPath)->Unit(benchmark::kMillisecond);

}  // namespace
