// The text hook on its cached path: a page of 100 lines of 50 characters of
// upright bitmap text through DrvTextOut, glyphs served pre-rendered by a
// provider fake (every glyph already sent on the page, so each line is one
// 0x55 run), beside its floor: a memcpy of the run bytes the page writes.
// Counter: ns per glyph (goal 200 or less).
//
// The whole text page: the same 100 x 50 characters in DejaVu Sans at 7 pt
// and 600 dpi (58.33 pixels per em), each line a text call as a page script
// makes it (its logical font selected, a fresh font and string object per
// call, DrvTextOut, the records written), beside its floor: a memcpy of
// each glyph's bitmap bytes. bench/text_page_vs_reference.sh times the same
// page through `zeltctl print` beside Ghostscript's.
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
#include "zplat/freetype_font.h"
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

// A 600 dpi A4 device whose stream goes nowhere, with text hooked.
struct TextDevice {
  GrPool* pool = GrPoolCreate();
  GrPdev* pdev = GrPendingDeviceCreate(pool);
  HDEV hdev = gdi::createDevice();
  HSURF handle = nullptr;
  SURFOBJ* so = nullptr;
  gdi::BrushPtr black = gdi::solidBrush(0);

  explicit TextDevice(bool textAsBitmaps) {
    GrClipCacheCreate(pdev);
    gdi::pairDevice(hdev, reinterpret_cast<DHPDEV>(pdev));
    pdev->engineDevice = hdev;
    pdev->resolution = 600;
    pdev->textAsBitmaps = textAsBitmaps ? 1 : 0;
    pdev->stream.module = reinterpret_cast<HMODULE>(pdev);
    pdev->stream.write = NullWrite;
    handle = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), SIZEL{4960, 7014}, BMF_24BPP);
    if (!handle || !EngAssociateSurface(handle, hdev, HOOK_TEXTOUT)) std::abort();
    so = EngLockSurface(handle);
    GrResetDrawingState(pdev);
  }
  ~TextDevice() {
    EngUnlockSurface(so);
    EngDeleteSurface(handle);
    gdi::deleteDevice(hdev);
    GrPoolDestroy(pool);
  }
  TextDevice(const TextDevice&) = delete;
  TextDevice& operator=(const TextDevice&) = delete;
};

struct Page : TextDevice {
  FakeProvider provider;
  FONTOBJ* fo = nullptr;
  std::vector<STROBJ*> lines;

  Page() : TextDevice(true) {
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

// The page's 100 lines of 50 characters: words, as a document has them.
std::vector<std::u16string> pageLines() {
  static const char* const words[] = {"the",  "quick", "brown",  "fox",    "jumps", "over",   "lazy",  "dog",
                                      "pack", "my",    "box",    "with",   "five",  "dozen",  "liquor", "jugs",
                                      "sphinx", "of",  "black",  "quartz", "judge", "vow"};
  std::vector<std::u16string> lines;
  size_t k = 0;
  for (int l = 0; l < kLines; ++l) {
    std::u16string s;
    while (s.size() < size_t(kColumns)) {
      for (const char* c = words[k % (sizeof words / sizeof *words)]; *c; ++c) s.push_back(char16_t(*c));
      s.push_back(u' ');
      ++k;
    }
    s.resize(kColumns);
    lines.push_back(s);
  }
  return lines;
}

struct DejaVuPage : TextDevice {
  std::vector<gdi::TextCall> calls;

  DejaVuPage() : TextDevice(false) {
    if (!font::registerFreeType()) std::abort();
    const std::string file = font::dejaVuFile("sans");
    auto logical = font::createLogicalFont(file);
    if (!logical) std::abort();
    int y = 300;
    for (const std::u16string& line : pageLines()) {
      gdi::TextCall call;
      call.fontFile = file;
      call.font = logical;
      call.emPixels = 7 * 600 / 72.0;
      call.string.text = line;
      call.string.origin = {300, y};
      y += 66;
      calls.push_back(call);
    }
  }
  ~DejaVuPage() { calls.clear(); }
  void draw() {
    const gdi::DrawHooks hooks{};
    gdi::DrawHooks withText = hooks;
    withText.textOut = DrvTextOut;
    for (const gdi::TextCall& call : calls)
      if (!gdi::drawText(&withText, so, call, nullptr, black.get(), nullptr, MIX(R2_NOP << 8 | R2_COPYPEN)))
        std::abort();
    GrFreeExtraBlocks(&pdev->stream);
    GrResetCommandBuffer(&pdev->stream);
  }
};

void TextPageDejaVu(benchmark::State& state) {
  zelt::test::useFreshRoot();
  DejaVuPage page;
  page.draw();  // the font's glyphs realized, as the script's check and first page do
  for (auto _ : state) page.draw();
  state.counters["ns_per_glyph"] = benchmark::Counter(double(state.iterations()) * kLines * kColumns,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(TextPageDejaVu)->Unit(benchmark::kMicrosecond);

// The floor: each glyph's bitmap bytes copied once, as any renderer that
// places glyph images at least does.
void TextPageFloorMemcpyGlyphs(benchmark::State& state) {
  if (!font::registerFreeType()) std::abort();
  auto face = font::openFace(font::dejaVuFile("sans"));
  if (!face) std::abort();
  const font::Xform x = font::scaledXform(7 * 600 / 72.0, face->info().unitsPerEm);
  std::vector<std::vector<BYTE>> glyphs;
  size_t total = 0;
  for (const std::u16string& line : pageLines())
    for (char16_t c : line) {
      font::GlyphBitmap g;
      if (!face->bitmap(face->glyphIndex(c), x, &g)) std::abort();
      total += g.rows.size();
      glyphs.push_back(std::move(g.rows));
    }
  std::vector<BYTE> to(total);
  for (auto _ : state) {
    BYTE* at = to.data();
    for (const auto& g : glyphs) {
      std::memcpy(at, g.data(), g.size());
      at += g.size();
    }
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
  state.counters["ns_per_glyph"] = benchmark::Counter(double(state.iterations()) * kLines * kColumns,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(TextPageFloorMemcpyGlyphs)->Unit(benchmark::kMicrosecond);

}  // namespace
