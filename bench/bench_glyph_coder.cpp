// The glyph coder as the driver calls it (GrCompressGlyphBits per glyph,
// capacity the padded length) over every glyph of DejaVu Sans and Serif at
// 10 pt and 300, 600 and 1,200 dpi, beside its floor: a memcpy of the same
// bytes glyph by glyph. Counters: the coded size as % of raw and of padded
// raw, the glyphs sent raw, and the sanity band over the 94 printable ASCII
// glyphs (sent bytes each rounded to 4, raw glyphs at their padded length,
// against padded raw; expected near Sans 89 / 71 / 55 %, Serif 89 / 70 /
// 52 % at 300 / 600 / 1,200 dpi: more than 5 points off means a fault).
//
// Also the glyph cache's clear at 20,000 and 40,000 entries: linear, so
// the time per entry stays the same.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <vector>

#include "pdev/gr_pdev.h"
#include "pdev/gr_pool.h"
#include "stream/stream_bare_device.h"
#include "text/glyph_cache.h"
#include "text/glyph_coder.h"
#include "zplat/freetype_font.h"

namespace {

struct Glyph {
  std::vector<uint8_t> rows;
  uint64_t rowsCount, bytesPerRow;
  bool ascii;
};

struct GlyphSet {
  std::vector<Glyph> glyphs;
  uint64_t raw = 0, padded = 0;
};

const GlyphSet& glyphsOf(const char* which, int dpi) {
  static std::map<std::pair<std::string, int>, GlyphSet> sets;
  auto key = std::make_pair(std::string(which), dpi);
  auto it = sets.find(key);
  if (it != sets.end()) return it->second;
  GlyphSet& set = sets[key];
  zplat::font::registerFreeType();
  auto face = zplat::font::openFace(zplat::font::dejaVuFile(which));
  if (!face) return set;
  auto x = zplat::font::scaledXform(10.0 * dpi / 72, face->info().unitsPerEm);
  std::vector<bool> ascii(face->glyphCount(), false);
  for (char32_t c = 0x21; c <= 0x7E; ++c) {
    ULONG g = face->glyphIndex(c);
    if (g < ascii.size()) ascii[g] = true;
  }
  for (ULONG g = 0; g < face->glyphCount(); ++g) {
    zplat::font::GlyphBitmap bm;
    if (!face->bitmap(g, x, &bm)) continue;
    Glyph glyph{std::move(bm.rows), uint64_t(bm.size.cy), (uint64_t(bm.size.cx) + 7) / 8, ascii[g]};
    set.raw += glyph.rows.size();
    set.padded += (glyph.rows.size() + 3) & ~uint64_t(3);
    set.glyphs.push_back(std::move(glyph));
  }
  return set;
}

void BM_GlyphCoder(benchmark::State& state, const char* which, int dpi) {
  const GlyphSet& set = glyphsOf(which, dpi);
  std::vector<uint8_t> out(1 << 20);
  uint64_t coded = 0, sentRaw = 0, asciiSent = 0, asciiPadded = 0, sentAll = 0;
  for (const Glyph& g : set.glyphs) {
    uint64_t padded = (g.rows.size() + 3) & ~uint64_t(3);
    LONG n = GrCompressGlyphBits(nullptr, g.rows.data(), out.data(), padded, g.rowsCount, g.bytesPerRow);
    uint64_t sent = n > 0 ? (uint64_t(n) + 3) & ~uint64_t(3) : padded;
    coded += n > 0 ? uint64_t(n) : g.rows.size();
    sentRaw += n == 0;
    sentAll += sent;
    if (g.ascii) {
      asciiSent += sent;
      asciiPadded += padded;
    }
  }
  for (auto _ : state) {
    for (const Glyph& g : set.glyphs) {
      LONG n = GrCompressGlyphBits(nullptr, g.rows.data(), out.data(), (g.rows.size() + 3) & ~size_t(3), g.rowsCount,
                                   g.bytesPerRow);
      benchmark::DoNotOptimize(n);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * set.raw));
  state.counters["glyphs"] = double(set.glyphs.size());
  state.counters["sent_raw"] = double(sentRaw);
  state.counters["pct_of_raw"] = 100.0 * double(coded) / double(set.raw);
  state.counters["pct_of_padded"] = 100.0 * double(sentAll) / double(set.padded);
  state.counters["ascii_band_pct"] = asciiPadded ? 100.0 * double(asciiSent) / double(asciiPadded) : 0;
}

void BM_GlyphMemcpy(benchmark::State& state, const char* which, int dpi) {
  const GlyphSet& set = glyphsOf(which, dpi);
  std::vector<uint8_t> out(1 << 20);
  for (auto _ : state) {
    for (const Glyph& g : set.glyphs) {
      std::memcpy(out.data(), g.rows.data(), g.rows.size());
      benchmark::DoNotOptimize(out.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * set.raw));
}

// Fills the cache with `entries` glyphs, then clears it (only the clear is timed).
void BM_GlyphCacheClear(benchmark::State& state) {
  const auto entries = uint32_t(state.range(0));
  GrPool* pool = GrPoolCreate();
  GrPdev* pdev = GrPendingDeviceCreate(pool);
  for (auto _ : state) {
    state.PauseTiming();
    for (uint32_t i = 0; i < entries; ++i) {
      uint16_t c = uint16_t(i), font = uint16_t(1 + i / 65536);
      GrGlyphCacheAdd(pdev, GrGlyphCacheHash(pdev, font, pdev->glyphGeneration, c), font, pdev->glyphGeneration, c, 2);
    }
    state.ResumeTiming();
    GrGlyphCacheClear(pdev);
  }
  state.counters["ns_per_entry"] =
      benchmark::Counter(double(entries) * double(state.iterations()), benchmark::Counter::kIsRate |
                                                                          benchmark::Counter::kInvert);
  GrPoolDestroy(pool);
}

}  // namespace

BENCHMARK_CAPTURE(BM_GlyphCoder, sans_300, "sans", 300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphMemcpy, sans_300, "sans", 300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphCoder, sans_600, "sans", 600)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphMemcpy, sans_600, "sans", 600)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphCoder, sans_1200, "sans", 1200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphMemcpy, sans_1200, "sans", 1200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphCoder, serif_300, "serif", 300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphMemcpy, serif_300, "serif", 300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphCoder, serif_600, "serif", 600)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphMemcpy, serif_600, "serif", 600)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphCoder, serif_1200, "serif", 1200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphMemcpy, serif_1200, "serif", 1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphCacheClear)->Arg(20000)->Arg(40000)->Unit(benchmark::kMicrosecond);
