// zeltctl print with page scripts and stream show's images: the bundled
// vector page's record stream against its reviewed golden, its images as
// PNG files, raster pages equal pixel for pixel to the engine's own
// rendering of the same script (1 and 24 bits), and bad scripts, settings
// and streams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "page_script.h"
#include "stream/le_bytes.h"
#include "stream_decoder.h"
#include "stream_images.h"
#include "page_records.h"
#include "zeltctl_run.h"
#include "zlib.h"
#include "zplat/gdi_host.h"
#include "zplat/zplat.h"

namespace fs = std::filesystem;
using namespace zelt::test;

namespace {

class ZeltctlVector : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run(std::string("printer add Q1 --replace --model ") + ZELT_MODELS_DIR + "/zelt-small.zmd").code, 0);
  }
  static std::string file(const std::string& name) { return zplat::rootDir() + "/" + name; }
};

// The bundled page's records, byte for byte, against the reviewed golden
// (tests/tools/data/vector-page.txt; ZELT_WRITE_GOLDEN=1 rewrites it).
TEST_F(ZeltctlVector, TestPageRecordsMatchTheGolden) {
  const std::string out = file("vector.zelt");
  auto r = run("print Q1 -o " + out + " --test-page vector");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("-> FALSE"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("page 1 line 53: bitblt -> TRUE\n"), std::string::npos) << r.out;
  const std::string now = recordListing(pageRecords(fileText(out)));
  const std::string path = std::string(ZELT_TOOLS_DATA) + "/vector-page.txt";
  if (std::getenv("ZELT_WRITE_GOLDEN")) std::ofstream(path, std::ios::binary) << now;
  const std::string golden = fileText(path);
  EXPECT_TRUE(now == golden) << "the vector page's records changed:\n" << listingDiff(golden, now);
}

// stream show --images: one PNG per image of the vector page, named on its
// line; each file a PNG of the image's size.
TEST_F(ZeltctlVector, ImagesOfTheVectorPage) {
  const std::string out = file("vector.zelt"), dir = file("pngs");
  ASSERT_EQ(run("print Q1 -o " + out + " --test-page vector").code, 0);
  auto show = run("stream show " + out + " --images " + dir + " --patterns");
  ASSERT_EQ(show.code, 0) << show.out;
  int images = 0;
  std::istringstream lines(show.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" record 0x20 image ") == std::string::npos) continue;
    ++images;
    const std::string png = dir + "/page-1-image-" + std::to_string(images) + ".png";
    EXPECT_NE(line.find(" png=" + png), std::string::npos) << line;
    const std::string bytes = fileText(png);
    ASSERT_GT(bytes.size(), 33u) << png;
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1A\n");
    // IHDR's width and height against the line's width and rows.
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint32_t w = uint32_t(p[16]) << 24 | p[17] << 16 | p[18] << 8 | p[19];
    const uint32_t h = uint32_t(p[20]) << 24 | p[21] << 16 | p[22] << 8 | p[23];
    EXPECT_NE(line.find(" width=" + std::to_string(w) + " rows=" + std::to_string(h) + " "), std::string::npos) << line;
  }
  EXPECT_EQ(images, 9);
  // The cross hatch drawn below its pattern line: row 16 all ones.
  EXPECT_NE(show.out.find("\n  ................####............\n  ################################\n"),
            std::string::npos);
}

// A raster page printed through the driver's bands equals, pixel for pixel,
// the engine's own rendering of the script into one page-sized bitmap: in
// 24 bits (the small sample is a monochrome machine, so the bands go out as
// grey and the rendering is compared as grey), and in 1 bit, where the
// driver stretches in HALFTONE, so the script asks for it too.
TEST_F(ZeltctlVector, RasterPagesEqualTheEnginesRendering) {
  struct Case {
    const char* settings;
    ULONG format;
    bool halftone;
  };
  const Case cases[] = {
      {"--set rdmImagePrint=1", BMF_24BPP, false},
      {"--set rdmImagePrint=1 --set rdmColorProcess=1 --set dmColor=1", BMF_1BPP, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    std::string text = zelt::script::vectorTestPage();
    if (c.halftone) {
      std::string changed;
      std::istringstream in(text);
      for (std::string line; std::getline(in, line);)
        changed += line + (line.rfind("stretch ", 0) == 0 ? " mode=halftone\n" : "\n");
      text = changed;
    }
    const std::string script = file("page.zps"), out = file("raster.zelt");
    std::ofstream(script) << text;
    auto r = run("print Q1 -o " + out + " --script " + script + " " + c.settings);
    ASSERT_EQ(r.code, 0) << r.out;

    zelt::stream::Pixels printed;
    ASSERT_TRUE(rasterPage(fileText(out), &printed));
    std::string why;
    ASSERT_TRUE(printed.grey);

    zelt::script::Program program;
    ASSERT_TRUE(zelt::script::parseScript(text, ".", &program, &why)) << why;
    zplat::gdi::Bitmap page(zplat::gdi::BitmapSpec{c.format, LONG(printed.width), LONG(printed.height), true});
    ASSERT_TRUE(page.ok());
    page.fill(c.format == BMF_1BPP ? 1 : 0xFFFFFF);
    // The dither cell follows the device's GDIINFO: pattern size 7 at the
    // small sample's 600 dpi.
    HDEV device = zplat::gdi::createDevice();
    ASSERT_TRUE(zplat::gdi::setDeviceHalftone(device, 7));
    ASSERT_TRUE(EngAssociateSurface(page.handle(), device, 0));
    ASSERT_TRUE(zelt::script::playPage(program, 0, zelt::script::Target{page.so(), nullptr, POINTL{0, 0}}, nullptr, &why))
        << why;
    int64_t differ = 0;
    std::string first;
    const SURFOBJ* so = page.so();
    for (LONG y = 0; y < LONG(printed.height); ++y) {
      const BYTE* row = static_cast<const BYTE*>(so->pvScan0) + int64_t(y) * so->lDelta;
      for (LONG x = 0; x < LONG(printed.width); ++x) {
        // The rendering's pixel as the printer's grey: a 1-bit index (1
        // white), or 24-bit blue, green, red bytes turned grey.
        const ULONG grey = c.format == BMF_1BPP ? ((row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0)
                                                : (row[3 * x + 2] * 306u + row[3 * x + 1] * 601u + row[3 * x] * 117u) >> 10;
        if (printed.bytes[size_t(y) * printed.width + x] != grey && differ++ == 0)
          first = std::to_string(x) + "," + std::to_string(y);
      }
    }
    EXPECT_EQ(differ, 0) << "first at " << first;
    zplat::gdi::deleteDevice(device);

    // page-1.png holds exactly the assembled page: 8-bit grey, its rows
    // inflated and read back row by row (once: both pages are grey).
    if (c.format == BMF_1BPP) continue;
    const std::string dir = file("raster-pngs");
    auto show = run("stream show " + out + " --images " + dir);
    ASSERT_EQ(show.code, 0) << show.out.substr(0, 400);
    EXPECT_NE(show.out.find(" png=" + dir + "/page-1.png\n"), std::string::npos);
    const std::string png = fileText(dir + "/page-1.png");
    ASSERT_GT(png.size(), 41u);
    // Deflated: the mostly white page of 32 MB of rows takes far less.
    EXPECT_LT(png.size(), 1000000u);
    const auto* p = reinterpret_cast<const uint8_t*>(png.data());
    auto be32 = [](const uint8_t* q) { return uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3]; };
    EXPECT_EQ(be32(p + 16), printed.width);
    EXPECT_EQ(be32(p + 20), printed.height);
    EXPECT_EQ(p[25], 0);  // grey
    std::string raw;
    for (size_t at = 8; at + 12 <= png.size();) {
      const uint32_t n = be32(p + at);
      if (png.compare(at + 4, 4, "IDAT") == 0) raw += png.substr(at + 8, n);
      at += 12 + size_t(n);
    }
    std::string rows(size_t(printed.width + 1) * printed.height, '\0');
    uLongf got = uLongf(rows.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(rows.data()), &got, reinterpret_cast<const Bytef*>(raw.data()),
                         uLong(raw.size())),
              Z_OK);
    rows.resize(got);
    ASSERT_EQ(rows.size(), size_t(printed.width + 1) * printed.height);
    size_t wrong = 0;
    for (size_t y = 0; y < printed.height; ++y) {
      if (rows[y * (printed.width + 1)] != 0) ++wrong;
      if (std::memcmp(&rows[y * (printed.width + 1) + 1], &printed.bytes[y * printed.width], printed.width) != 0)
        ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
  }
}

// A BMP file: head, info head, colour table, rows bottom row first.
std::string Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const std::string& table,
                const std::string& rows) {
  std::string b(54, '\0');
  b[0] = 'B';
  b[1] = 'M';
  auto put = [&](size_t at, uint32_t v) { GrPut32(reinterpret_cast<uint8_t*>(&b[at]), v); };
  put(2, uint32_t(54 + table.size() + rows.size()));
  put(10, uint32_t(54 + table.size()));
  put(14, 40);
  put(18, uint32_t(width));
  put(22, uint32_t(height));
  b[26] = 1;
  b[28] = char(bits);
  put(30, compression);
  return b + table + rows;
}

// Bitmaps from BMP files: a bottom-up 8-bit file with the grey ramp goes out
// as its rows top row first without a palette; 5-5-5 and 8-8-8 bit-field
// files and a top-down 24-bit one draw too.
TEST_F(ZeltctlVector, BitmapsFromBmpFiles) {
  std::string greys;
  for (int i = 0; i < 256; ++i) greys += std::string(3, char(i)) + '\0';
  // 4 x 2: top row 1 2 3 4, bottom row 5 6 7 8 (stored first).
  std::ofstream(file("grey.bmp"), std::ios::binary) << Bmp(4, 2, 8, 0, greys, "\x05\x06\x07\x08\x01\x02\x03\x04");
  std::string masks16, masks32;
  for (uint32_t m : {0x7C00u, 0x03E0u, 0x001Fu}) masks16 += std::string(reinterpret_cast<const char*>(&m), 4);
  for (uint32_t m : {0xFF0000u, 0x00FF00u, 0x0000FFu}) masks32 += std::string(reinterpret_cast<const char*>(&m), 4);
  std::ofstream(file("555.bmp"), std::ios::binary) << Bmp(2, 1, 16, 3, masks16, std::string("\x1F\x00\xE0\x7F", 4));
  std::ofstream(file("888.bmp"), std::ios::binary) << Bmp(1, 1, 32, 3, masks32, std::string("\x10\x20\x30\x00", 4));
  std::ofstream(file("top.bmp"), std::ios::binary) << Bmp(1, -2, 24, 0, "", std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8));
  std::ofstream(file("bmp.zps")) << "bitmap g file grey.bmp\ncopybits 10 10 14 12 src=g\n"
                                     "bitmap a file 555.bmp\nstretch 20 10 24 12 src=a\n"
                                     "bitmap b file 888.bmp\nstretch 30 10 31 11 src=b\n"
                                     "bitmap c file top.bmp\nstretch 40 10 41 12 src=c\n";
  const std::string out = file("bmp.zelt");
  auto r = run("print Q1 -o " + out + " --script " + file("bmp.zps"));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("-> FALSE"), std::string::npos) << r.out;
  const std::string bytes = fileText(out);
  const auto d = zelt::stream::decodeStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
  ASSERT_TRUE(d.ok) << d.reason;
  std::vector<const zelt::stream::Item*> images;
  for (const auto& item : d.items)
    if (item.kind == zelt::stream::Item::kRecord && item.type == 0x20) images.push_back(&item);
  ASSERT_EQ(images.size(), 4u);
  EXPECT_EQ(zelt::stream::fieldValue(*images[0], "palette"), "0");
  EXPECT_EQ(std::vector<uint8_t>(images[0]->bytes.begin() + 56, images[0]->bytes.end()),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(ZeltctlVector, BadScriptsSettingsAndStreams) {
  const std::string out = file("out.zelt"), script = file("bad.zps");
  std::ofstream(script) << "# a comment\npen p cosmetic\n\nfill nowhere brush=b\n";
  const std::string bmp = file("rle.bmp");
  {
    // A BMP head of an 8-bit RLE bitmap.
    std::string b(54 + 1024 + 4, '\0');
    b[0] = 'B';
    b[1] = 'M';
    GrPut32(reinterpret_cast<uint8_t*>(&b[10]), 54 + 1024);
    GrPut32(reinterpret_cast<uint8_t*>(&b[14]), 40);
    GrPut32(reinterpret_cast<uint8_t*>(&b[18]), 2);
    GrPut32(reinterpret_cast<uint8_t*>(&b[22]), 2);
    b[26] = 1;
    b[28] = 8;
    b[30] = 1;  // BI_RLE8
    std::ofstream(bmp, std::ios::binary) << b;
  }
  const std::string rleScript = file("rle.zps");
  std::ofstream(rleScript) << "bitmap b file rle.bmp\n";
  const zelt::test::Case cases[] = {
      {"print Q1 -o " + out + " --script " + script, 1, "line 4: no path named 'nowhere'"},
      {"print Q1 -o " + out + " --script " + rleScript, 1, "line 1: " + bmp + ": compressed BMP"},
      {"print Q1 -o " + out + " --script /no/such.zps", 1, "zeltctl: cannot read /no/such.zps"},
      {"print Q1 -o " + out + " --script " + script + " --test-page vector", 2, "exclude each other"},
      {"print Q1 -o " + out + " --test-page raster", 2, "--test-page takes vector or text, not 'raster'"},
      {"print Q1 -o " + out + " --set rdmImagePrint", 2, "--set takes NAME=VALUE"},
      {"print Q1 -o " + out + " --set noSuchSetting=1", 1, "no setting named 'noSuchSetting'"},
      {"print Q1 -o " + out + " --set", 2, "--set needs a value"},
      {"stream show " + out + " --images", 2, "--images needs a folder"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.output), std::string::npos) << c.args << "\n" << r.out;
  }
  EXPECT_FALSE(fs::exists(out));

  // Bad lines, one at a time: each stops the script with its number.
  const std::pair<const char*, const char*> lines[] = {
      {"frobnicate 1", "line 1: unknown command 'frobnicate'"},
      {"pen p cosmetic colour=red", "line 1: pen takes no option 'colour'"},
      {"path p M 1", "line 1: path item 'M'"},
      {"bitblt 0 0 10", "line 1: bitblt takes 4 arguments, not 3"},
      {"bitblt 0 0 10 10", "line 1: rop=HEX is needed"},
      {"bitmap b new 3 8 8", "line 1: bits per pixel '3' is not valid"},
      {"brush b hatch 2 red 0xFFFFFF", "line 1: brush NAME hatch STYLE FORE BACK"},
      {"clip c rect 0 0 10", "line 1: clip NAME trivial | rect L T R B | rects L,T,R,B ..."},
  };
  for (const auto& [text, reason] : lines) {
    std::ofstream(script) << text << "\n";
    auto r = run("print Q1 -o " + out + " --script " + script);
    EXPECT_EQ(r.code, 1) << text << "\n" << r.out;
    EXPECT_NE(r.out.find(reason), std::string::npos) << text << "\n" << r.out;
  }

  // A vector page's stream cut inside its fourth image (its drawing frame
  // runs past the end): the lines before it, the reason with the offset,
  // and PNG files only for the whole images.
  const std::string good = file("good.zelt"), cut = file("cut.zelt"), dir = file("cut-pngs");
  ASSERT_EQ(run("print Q1 -o " + good + " --test-page vector").code, 0);
  const std::string bytes = fileText(good);
  auto show = run("stream show " + good);
  const size_t fourth = show.out.find("record 0x20 image len 10856");
  ASSERT_NE(fourth, std::string::npos) << show.out;
  const size_t lineStart = show.out.rfind('\n', fourth) + 1;
  const size_t offset = std::stoul(show.out.substr(lineStart));
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, offset + 100);
  auto broken = run("stream show " + cut + " --images " + dir);
  EXPECT_EQ(broken.code, 1) << broken.out;
  EXPECT_NE(broken.out.find("zeltctl: malformed stream at offset "), std::string::npos) << broken.out;
  EXPECT_TRUE(fs::exists(dir + "/page-1-image-3.png"));
  EXPECT_FALSE(fs::exists(dir + "/page-1-image-4.png"));
}

}  // namespace
