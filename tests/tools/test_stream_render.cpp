// The page renderer as an oracle: each kind of drawing of the test pages is
// printed through the driver, its stream drawn by the renderer and compared
// with the engine's own rendering of the same calls at the same resolution.
// A record the driver writes wrong (a point, a colour, a clip) shows as
// differing pixels, which no byte golden catches once it is reviewed in.
// Also stream render's command line, its pictures and PNG compression.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "page_records.h"
#include "page_script.h"
#include "stream/le_bytes.h"
#include "stream/record_layout.h"
#include "stream_decoder.h"
#include "stream_images.h"
#include "stream_render.h"
#include "zeltctl_run.h"
#include "zlib.h"
#include "zplat/freetype_font.h"
#include "zplat/gdi_host.h"
#include "zplat/zplat.h"

using namespace zelt::test;

namespace {

// Low enough to keep the test short, high enough that a misplaced record
// moves whole output pixels.
constexpr uint32_t kDpi = 50;
// Grey levels two renderings may differ by at a pixel and still agree: an
// edge one side covers by a few page pixels more than the other.
constexpr int kTolerance = 16;

class StreamRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run(std::string("printer add Q1 --replace --model ") + ZELT_MODELS_DIR + "/zelt-small.zmd").code, 0);
  }
  static std::string file(const std::string& name) { return zplat::rootDir() + "/" + name; }
};

// The lines of `script` that define objects, and the drawing lines `keep`
// takes: one kind of drawing of a test page.
std::string linesOf(const std::string& script, bool (*keep)(const std::string&)) {
  static const char* kObjects[] = {"pen ", "brush ", "bitmap ", "clip ", "path ", "xform ", "xlate ", "#"};
  std::string out;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) {
    bool object = line.empty();
    for (const char* o : kObjects) object = object || line.rfind(o, 0) == 0;
    if (object || keep(line)) out += line + "\n";
  }
  return out;
}

bool has(const std::string& line, const char* word) { return line.find(word) != std::string::npos; }
bool isImage(const std::string& l) { return has(l, " src="); }
bool isClipped(const std::string& l) { return has(l, " clip=") && !isImage(l); }
bool isVector(const std::string& l) { return !isImage(l) && !isClipped(l); }

struct Page {
  uint32_t width = 0, height = 0, dpi = 0;
};

Page pageOf(const zelt::stream::Decoded& d) {
  Page p;
  for (const auto& it : d.items)
    if (it.kind == zelt::stream::Item::kRecord && it.type == grr::kPageStartRec) {
      p.width = GrGet32(it.bytes.data() + grState::kPageWidth);
      p.height = GrGet32(it.bytes.data() + grState::kPageHeight);
      p.dpi = GrGet16(it.bytes.data() + grState::kPageXdpi);
      break;
    }
  return p;
}

// A hatch brush as the driver realises it for a 600 dpi printer: the 8 x 8
// hatch scaled by 4 into 32 x 32, where the engine draws it 8 x 8 on any
// device. The engine's reference gets the same 32 x 32 as a pattern brush
// of a BMP file, so the comparison sees records, not the scaling.
std::string printerHatches(const std::string& script) {
  static const uint8_t kHatches[6][8] = {
      {0, 0, 0, 0, 0xFF, 0, 0, 0},          {8, 8, 8, 8, 8, 8, 8, 8},
      {0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1}, {1, 2, 4, 8, 0x10, 0x20, 0x40, 0x80},
      {8, 8, 8, 8, 0xFF, 8, 8, 8},          {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}};
  std::string out;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string brush, name, hatch;
    unsigned style = 0;
    std::string fore, back;
    if (!(words >> brush >> name >> hatch >> style >> fore >> back) || brush != "brush" || hatch != "hatch" ||
        style > 5) {
      out += line + "\n";
      continue;
    }
    const uint32_t f = uint32_t(std::stoul(fore, nullptr, 0)), b = uint32_t(std::stoul(back, nullptr, 0));
    // A bottom-up 1-bit BMP: its table {back, fore}, rows of 4 bytes.
    std::string bmp(62, '\0');
    auto put = [&](size_t at, uint32_t v) { GrPut32(reinterpret_cast<uint8_t*>(&bmp[at]), v); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, 62 + 128);
    put(10, 62);
    put(14, 40);
    put(18, 32);
    put(22, 32);
    bmp[26] = 1;
    bmp[28] = 1;
    put(54, b);
    put(58, f);
    for (int row = 31; row >= 0; --row) {
      const uint8_t h = kHatches[style][row / 4];
      uint32_t bits = 0;
      for (int k = 0; k < 8; ++k)
        if (h & (0x80 >> k)) bits |= 0xFu << (28 - 4 * k);
      for (int k = 0; k < 4; ++k) bmp += char(bits >> (24 - 8 * k));
    }
    const std::string file = zplat::rootDir() + "/hatch-" + name + ".bmp";
    std::ofstream(file, std::ios::binary) << bmp;
    out += "bitmap " + name + "-hatch file " + file + "\nbrush " + name + " pattern " + name + "-hatch\n";
  }
  return out;
}

// The engine's rendering of page 1 of `script` on a white page of `page`'s
// size, played band by band and reduced to kDpi.
zelt::stream::Pixels engineRendering(const std::string& script, const Page& page) {
  zelt::script::Program program;
  std::string why;
  EXPECT_TRUE(zelt::script::parseScript(printerHatches(script), ".", &program, &why)) << why;
  zelt::render::Reducer reducer(page.width, page.height, page.dpi, page.dpi, kDpi);
  const uint32_t bandRows = 1200;
  for (uint32_t top = 0; top < page.height; top += bandRows) {
    const uint32_t rows = std::min(bandRows, page.height - top);
    zplat::gdi::Bitmap band(zplat::gdi::BitmapSpec{BMF_24BPP, LONG(page.width), LONG(rows), true});
    EXPECT_TRUE(band.ok());
    if (!band.ok()) break;
    band.fill(0xFFFFFF);
    EXPECT_TRUE(zelt::script::playPage(program, 0, zelt::script::Target{band.so(), nullptr, POINTL{0, LONG(top)}},
                                       nullptr, &why))
        << why;
    const SURFOBJ* so = band.so();
    for (uint32_t row = 0; row < rows; ++row)
      reducer.addRow(top + row, static_cast<const uint8_t*>(so->pvScan0) + int64_t(row) * so->lDelta, 3, true);
  }
  return reducer.result();
}

int greyAt(const zelt::stream::Pixels& p, size_t i) {
  const uint8_t* c = &p.bytes[3 * i];
  return (c[0] * 306 + c[1] * 601 + c[2] * 117) >> 10;
}

// Pixels inked on either side, and those of them whose greys differ by more
// than the tolerance (the printer is a monochrome machine: it prints grey).
struct Comparison {
  int64_t inked = 0;
  int64_t differ = 0;
  std::string first;
  double share() const { return inked ? double(differ) / double(inked) : 1.0; }
};

Comparison compare(const zelt::stream::Pixels& printed, const zelt::stream::Pixels& engine) {
  Comparison c;
  EXPECT_EQ(printed.width, engine.width);
  EXPECT_EQ(printed.height, engine.height);
  if (printed.width != engine.width || printed.height != engine.height) return c;
  for (size_t i = 0; i < size_t(printed.width) * printed.height; ++i) {
    const int a = greyAt(printed, i), b = greyAt(engine, i);
    if (a > 240 && b > 240) continue;
    ++c.inked;
    if (std::abs(a - b) > kTolerance && c.differ++ == 0)
      c.first = std::to_string(i % printed.width) + "," + std::to_string(i / printed.width);
  }
  return c;
}

zelt::stream::Pixels rendered(const std::string& bytes, Page* page) {
  const auto d = zelt::stream::decodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
  EXPECT_TRUE(d.ok) << d.reason;
  *page = pageOf(d);
  zelt::render::Options options;
  options.dpi = kDpi;
  zelt::stream::Pixels px;
  zelt::render::Report report;
  std::string why;
  EXPECT_TRUE(zelt::render::renderPage(d, 0, options, &px, &report, &why)) << why;
  EXPECT_EQ(report.skipped, 0u) << report.firstSkipped;
  return px;
}

struct Kind {
  const char* name;
  std::string script;  // what the engine plays
  const char* print;   // how zeltctl print plays it: --script with the script, or a test page
  double bound;        // the share of inked pixels that may differ
};

std::vector<Kind> kinds() {
  const std::string vector = zelt::script::vectorTestPage();
  const std::string text = zelt::script::textTestPage("synthetic", 100);
  return {
      // Paths, pens, brushes and brush blits (hatches as the driver scales
      // them, see printerHatches).
      {"vector", linesOf(vector, isVector), "--script", 0.005},
      // The same under rectangle and complex clips.
      {"clips", linesOf(vector, isClipped), "--script", 0.005},
      // Stretched, copied, mirrored and masked bitmaps of 1 to 24 bits.
      {"images", linesOf(vector, isImage), "--script", 0.005},
      // Device text in the synthetic font (runs and positioned characters),
      // outlines for the fonts that may not travel by name. Turned
      // characters may land a pixel apart: the printer moves them back to
      // the baseline through the rounded ascent and the integer sine.
      {"text", text, "--test-page text --font synthetic --size 12 --bitmap-text off", 0.02},
      // The same page as downloaded glyphs, position runs and glyph bitmaps.
      {"text-bitmaps", text, "--test-page text --font synthetic --size 12 --bitmap-text on", 0.005},
  };
}

// Prints `kind`'s script through the driver and draws the stream.
zelt::stream::Pixels printAndRender(const Kind& kind, const std::string& name, std::string* streamBytes, Page* page) {
  const std::string script = zplat::rootDir() + "/" + name + ".zps", out = zplat::rootDir() + "/" + name + ".zelt";
  std::ofstream(script) << kind.script;
  const std::string how = kind.print;
  auto r = run("print Q1 -o " + out + " " + (how == "--script" ? how + " " + script : how));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("-> FALSE"), std::string::npos) << r.out;
  *streamBytes = fileText(out);
  return rendered(*streamBytes, page);
}

// Writes both renderings beside the test's files for a person to compare;
// returns where.
std::string keepPictures(const std::string& name, const zelt::stream::Pixels& printed,
                         const zelt::stream::Pixels& engine) {
  const std::string stem = zplat::rootDir() + "/" + name;
  for (const auto& [file, px] : {std::pair{stem + "-printed.png", &printed}, std::pair{stem + "-engine.png", &engine}}) {
    const std::vector<uint8_t> png = zelt::stream::pngFile(*px);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  }
  return stem + "-printed.png and -engine.png (kept with ZELT_KEEP_ROOT=1)";
}

// Prints `kind`, draws its stream and compares it with the engine's
// rendering within the kind's bound.
void checkKind(const Kind& kind) {
  SCOPED_TRACE(kind.name);
  std::string bytes;
  Page page;
  const zelt::stream::Pixels printed = printAndRender(kind, kind.name, &bytes, &page);
  ASSERT_EQ(page.dpi, 600u);
  const zelt::stream::Pixels engine = engineRendering(kind.script, page);
  const Comparison c = compare(printed, engine);
  // A page that prints nothing would agree with anything.
  EXPECT_GT(c.inked, 500) << kind.name;
  EXPECT_LT(c.share(), kind.bound) << c.differ << " of " << c.inked << " inked pixels differ, the first at "
                                   << c.first << "; both pictures: " << keepPictures(kind.name, printed, engine);
  std::printf("%-13s %6lld of %6lld inked pixels differ (%.4f, bound %.3f)\n", kind.name,
              static_cast<long long>(c.differ), static_cast<long long>(c.inked), c.share(), kind.bound);
}

// Every kind of drawing of the test pages, printed and drawn from its
// stream, looks like the engine's rendering of the same calls (one test a
// kind, so that they run side by side).
class StreamRenderKind : public StreamRender, public ::testing::WithParamInterface<size_t> {};

TEST_P(StreamRenderKind, PrintedPageMatchesTheEnginesRendering) { checkKind(kinds()[GetParam()]); }

INSTANTIATE_TEST_SUITE_P(Kinds, StreamRenderKind, ::testing::Range<size_t>(0, kinds().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name = kinds()[info.param].name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Device text in a face the printer names by itself: the text page in
// DejaVu Sans goes out as runs naming "DejaVu Sans", which the renderer
// draws through the FreeType provider (registered in this process alone,
// as zeltctl registers it). The turned and mirrored lines differ at their
// edges: a turned em reaches the record rounded (101 pixels for 100 at 30
// degrees), and mirrored text travels as outlines, filled unhinted where the
// engine draws FreeType's hinted bitmaps; everything else agrees.
TEST_F(StreamRender, DeviceTextInDejaVuThroughFreeType) {
  ASSERT_TRUE(zplat::font::registerFreeType());
  const std::string sans = zplat::font::dejaVuFile("sans");
  ASSERT_FALSE(sans.empty());
  checkKind(Kind{"text-dejavu", zelt::script::textTestPage(sans, 100), "--test-page text --size 12 --bitmap-text off",
                 0.08});
}

// Adds `dx` pixels to every x of the first filled path record of `records`
// (one drawing frame, as pageRecords makes it): its bounds and its points.
bool shiftFirstFill(std::vector<uint8_t>* records, int32_t dx) {
  const auto d = zelt::stream::decodeStream(records->data(), records->size(), true);
  for (const auto& it : d.items) {
    if (it.kind != zelt::stream::Item::kRecord || (it.type != grr::kPathLines && it.type != grr::kPathBezier)) continue;
    const uint8_t use = it.bytes[grPath::kFlags] & 7;
    if (use < 1 || use > 4) continue;
    uint8_t* r = records->data() + it.offset;
    GrPut32(r + grr::kBounds, uint32_t(GrGetI32(r + grr::kBounds) + dx));
    GrPut32(r + grr::kBounds + 8, uint32_t(GrGetI32(r + grr::kBounds + 8) + dx));
    const uint64_t len = it.length;
    uint64_t at = grPath::kFigures;
    while (at + 12 <= len) {
      const uint32_t segments = GrGet32(r + at);
      GrPut32(r + at + 4, uint32_t(GrGetI32(r + at + 4) + dx * 16));
      at += 12;
      for (uint32_t k = 0; k < segments && at + 4 <= len; ++k) {
        const uint32_t points = GrGet32(r + at) == 0 ? 1 : 3;
        for (uint32_t p = 0; p < points; ++p)
          GrPut32(r + at + 4 + 8 * p, uint32_t(GrGetI32(r + at + 4 + 8 * p) + dx * 16));
        at += 4 + 8 * points;
      }
    }
    return true;
  }
  return false;
}

// The oracle sees a record written wrong: the star's red fill moved right by
// 12 pixels (a fiftieth of an inch, one pixel of the comparison) makes the
// vector drawing's comparison fail its bound ten times over.
TEST_F(StreamRender, AShiftedRecordFailsTheComparison) {
  const Kind kind = kinds()[0];
  std::string bytes;
  Page page;
  const zelt::stream::Pixels good = printAndRender(kind, "shift", &bytes, &page);
  const zelt::stream::Pixels engine = engineRendering(kind.script, page);
  EXPECT_LT(compare(good, engine).share(), kind.bound);
  std::vector<uint8_t> records = pageRecords(bytes);
  ASSERT_TRUE(shiftFirstFill(&records, 12));
  Page shiftedPage;
  const zelt::stream::Pixels shifted = rendered(std::string(records.begin(), records.end()), &shiftedPage);
  const Comparison c = compare(shifted, engine);
  EXPECT_GT(c.share(), kind.bound) << c.differ << " of " << c.inked;
  std::printf("shifted star: %lld of %lld inked pixels differ (%.4f, bound %.3f)\n", static_cast<long long>(c.differ),
              static_cast<long long>(c.inked), c.share(), kind.bound);
}

// The rows of a PNG file, inflated: one filter byte and the row's bytes each.
std::string pngRows(const std::string& png, uint32_t* width, uint32_t* height, int* colourType) {
  const auto* p = reinterpret_cast<const uint8_t*>(png.data());
  auto be32 = [](const uint8_t* q) { return uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3]; };
  if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0) return {};
  *width = be32(p + 16);
  *height = be32(p + 20);
  *colourType = p[25];
  std::string z;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t n = be32(p + at);
    if (png.compare(at + 4, 4, "IDAT") == 0) z += png.substr(at + 8, n);
    at += 12 + size_t(n);
  }
  const uLongf want = uLongf(*width * (*colourType == 2 ? 3 : 1) + 1) * *height;
  std::string rows(want, '\0');
  uLongf got = want;
  if (uncompress(reinterpret_cast<Bytef*>(rows.data()), &got, reinterpret_cast<const Bytef*>(z.data()),
                 uLong(z.size())) != Z_OK ||
      got != want)
    return {};
  return rows;
}

// stream render writes a deflated PNG of the page at the dpi asked, the same
// pixels the library draws; the raster page at 100 dpi stays far below 1 MB.
TEST_F(StreamRender, RenderWritesCompressedPictures) {
  const std::string vector = file("v.zelt"), raster = file("r.zelt"), png = file("page.png");
  ASSERT_EQ(run("print Q1 -o " + vector + " --test-page vector").code, 0);
  ASSERT_EQ(run("print Q1 -o " + raster + " --test-page vector --set rdmImagePrint=1").code, 0);
  // The vector page at the default 100 dpi: the library's pixels, row by row.
  auto r = run("stream render " + vector + " -o " + png);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "wrote page 1 (vector, 600 dpi) to " + png + ": 794 x 1136 pixels at 100 dpi, 76 records\n");
  uint32_t w = 0, h = 0;
  int type = -1;
  const std::string rows = pngRows(fileText(png), &w, &h, &type);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(type, 2);
  zelt::stream::Pixels px;
  {
    const std::string s = fileText(vector);
    const auto d = zelt::stream::decodeStream(reinterpret_cast<const uint8_t*>(s.data()), s.size(), true);
    std::string why;
    ASSERT_TRUE(zelt::render::renderPage(d, 0, zelt::render::Options{}, &px, nullptr, &why)) << why;
  }
  ASSERT_EQ(w, px.width);
  ASSERT_EQ(h, px.height);
  size_t wrong = 0;
  for (uint32_t y = 0; y < h; ++y)
    wrong += rows[size_t(y) * (w * 3 + 1)] != 0 ||
             rows.compare(size_t(y) * (w * 3 + 1) + 1, w * 3,
                          std::string(px.bytes.begin() + long(y) * w * 3, px.bytes.begin() + long(y + 1) * w * 3)) != 0;
  EXPECT_EQ(wrong, 0u);
  // The raster page at 100 dpi: far below 1 MB.
  const std::string rasterAt100 = file("r100.png");
  r = run("stream render " + raster + " -o " + rasterAt100 + " --page 1 --dpi 100");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("wrote page 1 (raster, 600 dpi) to " + rasterAt100 + ": 794 x 1136 pixels at 100 dpi"),
            std::string::npos)
      << r.out;
  EXPECT_LT(fileText(rasterAt100).size(), 1000000u);
}

// Bad command lines give 2, bad streams and pages 1, each with one reason,
// and no file is left behind.
TEST_F(StreamRender, BadCommandsAndStreams) {
  const std::string good = file("good.zelt"), png = file("bad.png");
  ASSERT_EQ(run("print Q1 -o " + good + " --test-page vector").code, 0);
  const std::string bytes = fileText(good);
  std::ofstream(file("cut.zelt"), std::ios::binary) << bytes.substr(0, bytes.size() - 5);
  std::ofstream(file("junk.zelt"), std::ios::binary) << std::string("\xF9\0\0\0\0\0\0\0", 8);
  {
    // One drawing frame: a page of 2,097,152 x 1 pixels at 600 dpi, ended.
    std::string huge = std::string("\xF5\0\0\0\x14\0\0\0", 8) + std::string("\x60\0\0\0", 4);
    huge += std::string("\0\0\x20\0\x01\0\0\0\x58\x02\x58\x02", 12) + std::string("\x61\0\0\0", 4);
    std::ofstream(file("huge.zelt"), std::ios::binary) << huge;
  }
  struct Case {
    std::string args;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {"stream render", 2, "stream render needs a file"},
      {"stream render " + good, 2, "needs -o FILE.png"},
      {"stream render " + good + " -o " + png + " --dpi 0", 2, "--dpi takes a whole number"},
      {"stream render " + good + " -o " + png + " --dpi x", 2, "--dpi takes a whole number"},
      {"stream render " + good + " -o " + png + " --page", 2, "--page needs a value"},
      {"stream render " + good + " -o " + png + " --frames", 2, "unexpected argument '--frames'"},
      {"stream render " + good + " -o " + png + " --dpi 1200", 1, "is not within 1 and the page's 600 dpi"},
      {"stream render " + good + " -o " + png + " --page 2", 1, "the stream holds 1 page, not page 2"},
      {"stream render " + file("cut.zelt") + " -o " + png, 1, "malformed stream at offset"},
      {"stream render " + file("junk.zelt") + " -o " + png, 1, "malformed stream at offset 0: unknown frame type 0xF9"},
      {"stream render " + file("none.zelt") + " -o " + png, 1, "none.zelt"},
      {"stream render " + file("huge.zelt") + " -o " + png, 1, "page of 2097152 x 1 pixels is too large to draw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto r = run(c.args);
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_FALSE(std::ifstream(png).good());
  }
  auto help = run("stream render --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("zeltctl stream render job.zelt -o page.png"), std::string::npos);
}

}  // namespace
