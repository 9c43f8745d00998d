// Turning a watermark on with zeltctl: the watermark's own settings are
// kept per entry of the watermark list (store set --watermark N), whether a
// document shows one is its DEVMODE's choice (sheet --set). The plain store
// set refuses them and says where they go; bad entries change nothing. The
// printer picture and the page preview rendered to PNG show their drawings
// (checked by pixels).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "zeltctl_run.h"
#include "zlib.h"
#include "zplat/host.h"

namespace {

using zelt::test::fileText;
using zelt::test::run;

const std::string kFull = std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd";

// An RGB PNG as zeltctl writes it (deflated rows, no row filter),
// read back into 0xRRGGBB pixels; empty when it is not one.
struct Png {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
  size_t count(uint32_t colour) const {
    size_t n = 0;
    for (uint32_t p : pixels) n += p == colour;
    return n;
  }
};
Png readPng(const std::string& png) {
  Png out;
  const auto* p = reinterpret_cast<const uint8_t*>(png.data());
  auto be32 = [](const uint8_t* q) { return uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3]; };
  if (png.size() < 33 || png.compare(1, 3, "PNG") != 0 || p[25] != 2) return out;
  std::string raw;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t n = be32(p + at);
    if (png.compare(at + 4, 4, "IDAT") == 0) raw += png.substr(at + 8, n);
    at += 12 + size_t(n);
  }
  const uint32_t w = be32(p + 16), h = be32(p + 20);
  std::string rows((size_t(w) * 3 + 1) * h, '\0');
  uLongf got = uLongf(rows.size());
  if (uncompress(reinterpret_cast<Bytef*>(rows.data()), &got, reinterpret_cast<const Bytef*>(raw.data()),
                 uLong(raw.size())) != Z_OK ||
      got != rows.size())
    return out;
  out.width = w, out.height = h;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const auto* px = reinterpret_cast<const uint8_t*>(&rows[y * (size_t(w) * 3 + 1) + 1 + size_t(x) * 3]);
      out.pixels.push_back(uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2]);
    }
  return out;
}

// The edge of the sheet of a sample page picture (the resource compiler's).
constexpr uint32_t kSheetEdge = 0x808080;

// How many pixels of column x (rows [top, bottom)) or of row y (columns
// [left, right)) are `colour`.
size_t inColumn(const Png& p, uint32_t x, uint32_t top, uint32_t bottom, uint32_t colour) {
  size_t n = 0;
  for (uint32_t y = top; y < bottom && y < p.height && x < p.width; ++y) n += p.at(x, y) == colour;
  return n;
}
size_t inRow(const Png& p, uint32_t y, uint32_t left, uint32_t right, uint32_t colour) {
  size_t n = 0;
  for (uint32_t x = left; x < right && x < p.width && y < p.height; ++x) n += p.at(x, y) == colour;
  return n;
}

// The bounding box (right and bottom exclusive) of the pixels where two
// renders of one size differ; all zero when none does.
struct Box {
  uint32_t left = 0, top = 0, right = 0, bottom = 0;
};
Box inkBetween(const Png& a, const Png& b) {
  Box box{a.width, a.height, 0, 0};
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x)
      if (a.at(x, y) != b.at(x, y)) {
        box.left = std::min(box.left, x), box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1), box.bottom = std::max(box.bottom, y + 1);
      }
  return box.right ? box : Box{};
}

class ZeltctlWatermark : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run("printer add Full --model " + kFull).code, 0);
    // Tray 1 reports A4, so a script may choose it for the A4 default.
    ASSERT_EQ(run("--as admin:admin store set Full --printer-sheet rdmTray1Paper=9").code, 0);
  }
  // The per-printer ini, where the list lives.
  static std::string ini() { return fileText(zplat::rootDir() + "/fs/C/_zelt/TV76D170.ini"); }
  // "NAME VALUE" of `names` in a DEVMODE file, as devmode show prints them.
  static std::string shown(const std::string& file, const std::string& names) {
    return run("devmode show " + file + " " + names).out;
  }
};

TEST_F(ZeltctlWatermark, AnEntryIsSavedWholeAndChangedInPlace) {
  auto r = run("store set Full --watermark 0 wdmWmChar=CONFIDENTIAL wdmWmFontPoint=36 wdmWmAngle=45 rdmWmKind=1");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("stored: watermark 0: wdmWmChar = \"CONFIDENTIAL\""), std::string::npos) << r.out;
  std::string text = ini();
  EXPECT_NE(text.find("[Stamp0us]"), std::string::npos) << text;
  EXPECT_NE(text.find("wdmWmChar=CONFIDENTIAL"), std::string::npos) << text;
  EXPECT_NE(text.find("StampCount=1"), std::string::npos) << text;
  EXPECT_NE(run("store show Full").out.find("watermarks: 1"), std::string::npos);
  // A second change of the entry keeps what it did not name; the next entry
  // is new.
  ASSERT_EQ(run("store set Full --watermark 0 wdmWmAngle=30").code, 0);
  ASSERT_EQ(run("store set Full --watermark 1 wdmWmChar=DRAFT rdmWmKind=1").code, 0);
  text = ini();
  EXPECT_NE(text.find("wdmWmChar=CONFIDENTIAL"), std::string::npos) << text;
  EXPECT_NE(text.find("wdmWmAngle=30"), std::string::npos) << text;
  EXPECT_NE(text.find("[Stamp1us]"), std::string::npos) << text;
  EXPECT_NE(text.find("StampCount=2"), std::string::npos) << text;
}

TEST_F(ZeltctlWatermark, RefusalsSayWhyAndStoreNothing) {
  const zelt::test::Case cases[] = {
      {"store set Full wdmWmChar=X", 1, "store set --watermark N"},
      {"store set Full --watermark 1 wdmWmChar=X", 1, "would leave a gap"},
      {"store set Full --watermark 0 dmCopies=2", 1, "kept in no watermark entry"},
      {"store set Full --watermark 0 rdmWmID=3", 1, "the entry's own number"},
      {"store set Full --watermark 0 wdmWmFontPoint=70000", 1, "outside"},
      {"store set Full --watermark 0 wdmWmChar=" + std::string(40, 'W'), 1, "too long"},
      {"store set Full --watermark 256 wdmWmChar=X", 2, "0 to 255"},
      {"store set Full --watermark -1 wdmWmChar=X", 2, "0 to 255"},
      {"store set Full --watermark wdmWmChar=X", 2, "entry number"},
      {"store set Full --watermark 0 --printer-sheet wdmWmChar=X", 2, "--printer-sheet"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.output), std::string::npos) << c.args << "\n" << r.out;
  }
  EXPECT_EQ(ini().find("Stamp"), std::string::npos) << "nothing stored";
}

TEST_F(ZeltctlWatermark, TheSheetKeepsAWatermarkItsListHoldsAndDropsOneItDoesNot) {
  const std::string dir = zplat::rootDir();
  const std::string on = " --set rdmFuncSelectWaterMark=1 --set rdmWmKind=1 --set rdmWmID=0 -o ";
  // No entry yet: opening the sheet turns the watermark off.
  auto r = run("sheet Full" + on + dir + "/none.dm ok");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(shown(dir + "/none.dm", "rdmFuncSelectWaterMark").find("rdmFuncSelectWaterMark                   0"),
            std::string::npos);
  ASSERT_EQ(run("store set Full --watermark 0 wdmWmChar=CONFIDENTIAL rdmWmKind=1").code, 0);
  r = run("sheet Full" + on + dir + "/on.dm ok");
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string fields = shown(dir + "/on.dm", "rdmFuncSelectWaterMark rdmWmID");
  EXPECT_NE(fields.find("rdmFuncSelectWaterMark                   1"), std::string::npos) << fields;
  EXPECT_NE(fields.find("rdmWmID                                  0"), std::string::npos) << fields;
  // --set is the DEVMODE's: the device sheet has none, and a name must be a
  // setting (one that is none fails the work, as everywhere).
  r = run("sheet Full --device --set rdmFuncSelectWaterMark=1 ok");
  EXPECT_EQ(r.code, 2) << r.out;
  r = run("sheet Full --set nothing=1 ok");
  EXPECT_EQ(r.code, 1) << r.out;
  r = run("sheet Full --set");
  EXPECT_EQ(r.code, 2) << r.out;
}

TEST_F(ZeltctlWatermark, ThePrinterPictureShowsItsDrawing) {
  const std::string dir = zplat::rootDir();
  auto r = run("sheet Full page 1002 render 1002:2067 " + dir + "/printer.png cancel");
  ASSERT_EQ(r.code, 0) << r.out;
  const Png printer = readPng(fileText(dir + "/printer.png"));
  ASSERT_GT(printer.width, 0u) << r.out;
  // The printer's drawing (picture 6001, 108 pixels wide: a portrait sheet
  // of 50 x 69 from (28, 18)) at the control's left, as far down as the
  // control reaches; before the control showed a setting it stayed an
  // empty frame.
  const uint32_t bottom = std::min<uint32_t>(printer.height, 87);
  ASSERT_GT(bottom, 20u);
  EXPECT_EQ(inColumn(printer, 28, 18, bottom, kSheetEdge), bottom - 18) << "the sheet's left edge";
  EXPECT_EQ(inRow(printer, 18, 28, 78, kSheetEdge), 50u) << "the sheet's top edge";
  EXPECT_EQ(printer.at(50, 19), 0xFFFFFFu) << "the white sheet";
}

TEST_F(ZeltctlWatermark, ThePagePreviewDrawsTheWatermarkOnThePageOfTheOrientation) {
  const std::string dir = zplat::rootDir();
  ASSERT_EQ(run("store set Full --watermark 0 wdmWmChar=CONFIDENTIAL wdmWmFontPoint=36 wdmWmAngle=45 wdmWmPosiTile=1 "
                "wdmWmColor=1 wdmWmDensity=100 rdmWmKind=1")
                .code,
            0);
  // The preview on a portrait page, then on the page a click turns to
  // landscape; once without the watermark and once with it. The destination
  // paper gives the preview its scale.
  auto renders = [&](const std::string& name) {
    return " --set rdmOutPaperSize=A4 page 1002 render 1002:2039 " + dir + "/" + name +
           "-portrait.png choose 3318 'Landscape' render 1002:2039 " + dir + "/" + name + "-landscape.png cancel";
  };
  auto r = run("sheet Full" + renders("plain"));
  ASSERT_EQ(r.code, 0) << r.out;
  r = run("sheet Full --set rdmFuncSelectWaterMark=1 --set rdmWmKind=1 --set rdmWmID=0" + renders("marked"));
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string toLandscape =
      "  changed: ZLD_IDC_BASIC_STATIC_PREVIEW IDC_BASIC_STATIC_PREVIEW_1 -> IDC_BASIC_STATIC_PREVIEW_2\n";
  EXPECT_NE(r.out.find(toLandscape), std::string::npos) << "the preview follows the orientation\n" << r.out;
  // Tray 1's transact turns a landscape paper back to portrait: the preview
  // follows that too.
  r = run("sheet Full page 1002 choose 3318 'Landscape' choose 2007 'Tray 1' cancel");
  ASSERT_EQ(r.code, 0) << r.out;
  const size_t back = r.out.find("  changed: dmOrientation LANDSCAPE (2) -> PORTRAIT (1)\n", r.out.find(toLandscape));
  ASSERT_NE(back, std::string::npos) << r.out;
  EXPECT_NE(
      r.out.find("  changed: ZLD_IDC_BASIC_STATIC_PREVIEW IDC_BASIC_STATIC_PREVIEW_2 -> IDC_BASIC_STATIC_PREVIEW_1\n", back),
      std::string::npos)
      << r.out;
  // The page of the picture: W x H = (page width - 2) x (page height - 2),
  // placed about the centre of the 108 x 107 control.
  const struct {
    const char* orientation;
    Box page;
  } cases[] = {
      {"portrait", {29, 18, 77, 85}},
      {"landscape", {20, 26, 86, 74}},
  };
  Box inks[2];
  for (int k = 0; k < 2; ++k) {
    const auto& c = cases[k];
    const Png plain = readPng(fileText(dir + "/plain-" + c.orientation + ".png"));
    const Png marked = readPng(fileText(dir + "/marked-" + c.orientation + ".png"));
    ASSERT_EQ(plain.width, 108u) << c.orientation << ": the control is as large as its page pictures";
    ASSERT_EQ(plain.height, 107u) << c.orientation;
    ASSERT_EQ(marked.width, plain.width) << c.orientation;
    ASSERT_EQ(marked.height, plain.height) << c.orientation;
    // The page picture of the orientation (its sheet's edge round the
    // page the preview draws on), not the other's, and no watermark
    // without one.
    const bool upright = c.page.bottom - c.page.top > c.page.right - c.page.left;
    const uint32_t left = upright ? 28 : 19, top = upright ? 18 : 26, right = upright ? 78 : 87,
                   bottom = upright ? 87 : 76;
    EXPECT_EQ(inColumn(plain, left, top, bottom, kSheetEdge), bottom - top) << c.orientation;
    EXPECT_EQ(inRow(plain, top, left, right, kSheetEdge), right - left) << c.orientation;
    EXPECT_EQ(inRow(plain, upright ? 26 : 18, upright ? 19 : 28, upright ? 28 : 78, kSheetEdge), 0u)
        << c.orientation << ": the other orientation's sheet";
    EXPECT_EQ(plain.count(0xFF0000), 0u) << c.orientation;
    // The watermark: its red where it crosses the picture's white, all of its
    // ink inside the page, which it tiles.
    EXPECT_GT(marked.count(0xFF0000), size_t{20}) << c.orientation;
    const Box ink = inks[k] = inkBetween(plain, marked);
    EXPECT_GE(ink.left, c.page.left) << c.orientation;
    EXPECT_GE(ink.top, c.page.top) << c.orientation;
    EXPECT_LE(ink.right, c.page.right) << c.orientation;
    EXPECT_LE(ink.bottom, c.page.bottom) << c.orientation;
    EXPECT_GT(ink.right - ink.left, (c.page.right - c.page.left) / 2) << c.orientation;
    EXPECT_GT(ink.bottom - ink.top, (c.page.bottom - c.page.top) / 2) << c.orientation;
  }
  const Box &portrait = inks[0], &landscape = inks[1];
  EXPECT_LT(portrait.right - portrait.left, portrait.bottom - portrait.top) << "a portrait page is higher than wide";
  EXPECT_GT(landscape.right - landscape.left, landscape.bottom - landscape.top) << "a landscape page is wider than high";
}

// Pages carry no watermark yet: a job whose DEVMODE selects one (from the
// sheet's output or by --set) prints without it and says so once on
// standard error; a job without one says nothing.
TEST_F(ZeltctlWatermark, PrintSaysOnceThatASelectedWatermarkIsNotPrinted) {
  const std::string dir = zplat::rootDir();
  ASSERT_EQ(run("store set Full --watermark 0 wdmWmChar=CONFIDENTIAL rdmWmKind=1").code, 0);
  auto r = run("sheet Full --set rdmFuncSelectWaterMark=1 --set rdmWmKind=1 --set rdmWmID=0 -o " + dir + "/wm.dm ok");
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string warning = "zeltctl: warning: watermark 0 is selected but not printed";
  for (const std::string& job : {" --devmode " + dir + "/wm.dm",
                                 std::string(" --pages 2 --set rdmFuncSelectWaterMark=1 --set rdmWmKind=1 --set rdmWmID=0")}) {
    SCOPED_TRACE(job);
    r = run("print Full -o " + dir + "/wm.zelt" + job, true);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const size_t at = r.err.find(warning);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << "said once\n" << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line\n" << r.err;
    EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
  }
  r = run("print Full -o " + dir + "/plain.zelt", true);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
