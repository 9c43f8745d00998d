// The text hook on its cached path: a page of 100 lines of 50 characters of
// upright bitmap text through DrvTextOut, glyphs served pre-rendered by a
// provider fake (every glyph already sent on the page, so each line is one
// 0x55 run), beside its floor: a memcpy of the run bytes the page writes.
// Counter: ns per glyph (goal 200 or less).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pdev/gr_pdev.h"
#include "pdev/later_hooks.h"
#include "stream/stream_bare_device.h"
#include "test_root.h"
#include "zplat/font_host.h"
#include "zplat/gdi_host.h"

namespace {

namespace gdi = zplat::gdi;
namespace font = zplat::font;

constexpr int kLines = 100;
constexpr int kColumns = 50;

BOOL WINAPI NullWrite(HANDLE, LPVOID, DWORD count, LPDWORD written) {
  *written = count;
  return TRUE;
}

// Every glyph the same pre-rendered 20 x 28 bitmap, 24 pixels apart.
class FakeFace : public font::Face {
 public:
  FakeFace() {
    info_.family = info_.face = u"Bench Fake";
    info_.style = u"Regular";
    info_.unitsPerEm = 1000;
    info_.ascender = 800;
    info_.descender = 200;
    info_.averageWidth = info_.maxAdvance = 600;
    bitmap_.origin = {2, -28};
    bitmap_.size = {20, 28};
    for (int i = 0; i < 3 * 28; ++i) bitmap_.rows.push_back(static_cast<BYTE>((i * 37) & 0xF0));
  }
  const font::FaceInfo& info() const override { return info_; }
  ULONG glyphIndex(char32_t c) const override { return c < 128 ? ULONG(c) : 0; }
  ULONG glyphCount() const override { return 128; }
  bool bitmap(ULONG, const font::Xform&, font::GlyphBitmap* out) override {
    *out = bitmap_;
    return true;
  }
  bool outline(ULONG, const font::Xform&, font::Outline*) override { return false; }
  bool advance(ULONG, const font::Xform&, font::FixPoint* out) override {
    *out = {24 * 16, 0};
    return true;
  }

 private:
  font::FaceInfo info_;
  font::GlyphBitmap bitmap_;
};

class FakeProvider : public font::Provider {
 public:
  const char* name() const override { return "bench-fake"; }
  std::unique_ptr<font::Face> open(const std::string& file) override {
    return file == "bench-fake" ? std::make_unique<FakeFace>() : nullptr;
  }
};

struct Page {
  GrPool* pool = GrPoolCreate();
  GrPdev* pdev = GrPendingDeviceCreate(pool);
  HDEV hdev = gdi::createDevice();
  HSURF handle = nullptr;
  SURFOBJ* so = nullptr;
  FakeProvider provider;
  FONTOBJ* fo = nullptr;
  std::vector<STROBJ*> lines;
  gdi::BrushPtr black = gdi::solidBrush(0);

  Page() {
    GrClipCacheCreate(pdev);
    gdi::pairDevice(hdev, reinterpret_cast<DHPDEV>(pdev));
    pdev->engineDevice = hdev;
    pdev->resolution = 600;
    pdev->textAsBitmaps = 1;
    pdev->stream.module = reinterpret_cast<HMODULE>(pdev);
    pdev->stream.write = NullWrite;
    handle = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), SIZEL{4960, 7014}, BMF_24BPP);
    if (!handle || !EngAssociateSurface(handle, hdev, HOOK_TEXTOUT)) std::abort();
    so = EngLockSurface(handle);
    GrResetDrawingState(pdev);
    font::registerProvider(&provider);
    font::FontSpec spec;
    spec.face = font::openFace("bench-fake");
    spec.xform = font::scaledXform(40, 1000);
    fo = font::createFontObject(spec);
    if (!fo) std::abort();
    for (int l = 0; l < kLines; ++l) {
      font::StringSpec s;
      for (int c = 0; c < kColumns; ++c) s.text.push_back(char16_t(u'A' + (l + c) % 58));
      s.origin = {100, 100 + 60 * l};
      lines.push_back(font::createStringObject(fo, s));
    }
  }
  ~Page() {
    for (STROBJ* s : lines) font::destroyStringObject(s);
    font::destroyFontObject(fo);
    font::unregisterProvider(&provider);
    EngUnlockSurface(so);
    EngDeleteSurface(handle);
    gdi::deleteDevice(hdev);
    GrPoolDestroy(pool);
  }
  void draw() {
    for (STROBJ* s : lines)
      if (!DrvTextOut(so, s, fo, nullptr, nullptr, nullptr, black.get(), nullptr, nullptr,
                      MIX(R2_NOP << 8 | R2_COPYPEN)))
        std::abort();
  }
};

constexpr size_t kRunBytes = 36 + ((6 * kColumns + 3) & ~3);

void TextOutCachedPage(benchmark::State& state) {
  zelt::test::useFreshRoot();
  Page page;
  page.draw();  // the page's downloads
  GrFreeExtraBlocks(&page.pdev->stream);
  GrResetCommandBuffer(&page.pdev->stream);
  for (auto _ : state) {
    page.draw();
    // The page's records are dropped unwritten, as the floor writes none.
    GrFreeExtraBlocks(&page.pdev->stream);
    GrResetCommandBuffer(&page.pdev->stream);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kLines * int64_t(kRunBytes));
  state.counters["ns_per_glyph"] = benchmark::Counter(double(state.iterations()) * kLines * kColumns,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(TextOutCachedPage)->Unit(benchmark::kMicrosecond);

void TextOutFloorMemcpyRuns(benchmark::State& state) {
  std::vector<uint8_t> from(kRunBytes * kLines, 0x55), to(kRunBytes * kLines);
  for (auto _ : state) {
    for (int l = 0; l < kLines; ++l) std::memcpy(to.data() + l * kRunBytes, from.data() + l * kRunBytes, kRunBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kLines * int64_t(kRunBytes));
  state.counters["ns_per_glyph"] = benchmark::Counter(double(state.iterations()) * kLines * kColumns,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(TextOutFloorMemcpyRuns)->Unit(benchmark::kMicrosecond);

}  // namespace
