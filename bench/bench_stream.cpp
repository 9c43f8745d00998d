// The output stream's hot paths, each beside its floor, with a writer that
// is not bound (the bytes are dropped as written): 100,000 small state,
// rectangle and glyph records against a memcpy of the same bytes (no
// allocation per record: blocks come 10 KB at a time), a 24-bit band of
// 4,960 x 512 against a memcpy of its rows, and the grey conversion in MB/s
// of source.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstring>
#include <vector>

#include "pdev/gr_pool.h"
#include "stream/gr_stream.h"
#include "stream/stream_bare_device.h"
#include "zplat/host.h"

namespace {

constexpr int kRecords = 100000;
constexpr uint32_t kBandWidth = 4960, kBandRows = 512, kBandRowBytes = 14880;

// A device with its stream; the stream stays unbound.
struct Device {
  GrPool* pool = GrPoolCreate();
  GrOutputStream* stream = nullptr;
  explicit Device(const GrStreamDeviceFacts& facts = {}) {
    GrPdev* pdev = GrPendingDeviceCreate(pool);
    GrPendingDeviceSetFacts(pdev, &facts);
    stream = static_cast<GrOutputStream*>(GrPoolAlloc(pool, sizeof(GrOutputStream)));
    std::memset(stream, 0, sizeof *stream);
    stream->owner = pdev;
    GrResetCommandBuffer(stream);
  }
  ~Device() { GrPoolDestroy(pool); }
};

// One round of six records: 8 + 4 + 40 + 16 + 36 + 48 = 152 bytes.
constexpr size_t kRoundBytes = 152;
void emitRound(GrOutputStream* s, int i) {
  RECTL box{i, i, i + 10, i + 20};
  GrFillState fill{};
  fill.backgroundMode = kGrBackgroundOpaque;
  fill.penColourFlag = 1;
  fill.foregroundColour = static_cast<DWORD>(i);
  static const WCHAR chars[3] = {u'a', u'b', u'c'};
  static const SHORT adv[3] = {10, 11, 12};
  GrEmitPenRecord(s, 3, 0xFFFFFFFF, 0);
  GrEmitRop(s, 0xCC);
  GrEmitRectangle(s, &box, nullptr, 1);
  GrEmitFill(s, &fill);
  GrEmitGlyphPosition(s, &box, i, i, u'A');
  GrEmitGlyphRun(s, &box, i, i, chars, adv, 3, 3);
}

void BM_SmallRecords(benchmark::State& state) {
  Device d;
  int64_t allocs = 0;
  for (auto _ : state) {
    zplat::faults::arm("alloc", INT_MAX, 0);  // counts allocations, fails none
    for (int i = 0; i < kRecords / 6; ++i) emitRound(d.stream, i);
    GrFlushCommandBuffer(d.stream);
    allocs += zplat::faults::calls("alloc");
    zplat::faults::clear();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (kRecords / 6) * int64_t(kRoundBytes));
  state.counters["allocs_per_record"] =
      benchmark::Counter(double(allocs) / double(state.iterations()) / (kRecords / 6 * 6));
}
BENCHMARK(BM_SmallRecords)->Unit(benchmark::kMicrosecond);

// Floor: the same bytes copied record by record into one buffer.
void BM_SmallRecordsMemcpyFloor(benchmark::State& state) {
  static const size_t sizes[6] = {8, 4, 40, 16, 36, 48};
  std::vector<uint8_t> src(64, 0x11), dst(size_t(kRecords / 6) * kRoundBytes);
  for (auto _ : state) {
    uint8_t* p = dst.data();
    for (int i = 0; i < kRecords / 6; ++i)
      for (size_t n : sizes) {
        std::memcpy(p, src.data(), n);
        p += n;
      }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size()));
}
BENCHMARK(BM_SmallRecordsMemcpyFloor)->Unit(benchmark::kMicrosecond);

std::vector<uint8_t>& band() {
  static std::vector<uint8_t> b = [] {
    std::vector<uint8_t> v(size_t(kBandRowBytes) * kBandRows);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 7);
    return v;
  }();
  return b;
}

void bandImage(benchmark::State& state, bool grey) {
  GrStreamDeviceFacts facts{};
  facts.greyImages = grey;
  Device d(facts);
  const uint8_t* bits = band().data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        GrEmitImage(d.stream, 0, 0, kBandWidth, kBandRows, 0, 0, kBandWidth, kBandRows, 4, bits, nullptr, FALSE));
    GrFlushCommandBuffer(d.stream);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(band().size()));
}

void BM_BandImage24(benchmark::State& state) { bandImage(state, false); }
BENCHMARK(BM_BandImage24)->Unit(benchmark::kMicrosecond);

void BM_BandImageGrey(benchmark::State& state) { bandImage(state, true); }
BENCHMARK(BM_BandImageGrey)->Unit(benchmark::kMicrosecond);

// Floor: the band's rows copied once.
void BM_BandMemcpyFloor(benchmark::State& state) {
  std::vector<uint8_t> dst(band().size());
  for (auto _ : state) {
    std::memcpy(dst.data(), band().data(), dst.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size()));
}
BENCHMARK(BM_BandMemcpyFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
