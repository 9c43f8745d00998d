// Bitmaps, picture controls and owner drawing, checked by pixels: loading
// by id and from files, the colour balance, transparency over the target,
// the plain and themed backgrounds, the composition of a paint, hot spots.
#include "features/res_bitmap_file.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control_kinds.h"
#include "features/res_bitmap_cache.h"
#include "features/res_libraries.h"
#include "mem_canvas.h"
#include "model_context.h"
#include "pictures/pictures.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/ctx_services.h"
#include "settings/page_lookup.h"
#include "test_library.h"
#include "zplat/paint_host.h"

namespace {

using zplat::paint::Image;

class Pictures : public zelt::test::ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    DlgInitFlagTables(ctx);
  }
  ControlDef* control(WORD page, WORD id) {
    PageDef* p = CtxFindPage(ctx, page);
    return p ? CtxFindControlByDlgId(ctx, p, id) : nullptr;
  }
  PictureWork& pic() { return ctx->work->pictures; }
  // The printer picture's base and its nine tray layers, drawn into `wnd`.
  Image paintTrayLayers(HWND wnd) {
    DlgResetPictureBuffer(ctx);
    DlgDrawPicture(ctx, nullptr, nullptr, wnd, nullptr, 6001, kPicBase, 0);
    for (int id = 6495; id <= 6503; ++id)
      DlgDrawPicture(ctx, nullptr, nullptr, wnd, nullptr, id, kPicTransparentShowsTarget, 0);
    DlgFlushPicture(ctx, wnd, nullptr);
    Image i;
    zplat::paint::windowImage(wnd, &i);
    return i;
  }
  DrvContext* ctx = nullptr;
};

using Canvas = zelt::test::MemCanvas;

const void* idOf(int id) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(id)); }

// A bitmap file of our own making: header fields a test may spoil.
struct BmpFile {
  uint16_t bits = 4;
  int32_t width = 4;
  int32_t height = 2;
  uint32_t compression = 0;
  uint32_t colours = 0;  // biClrUsed
  int tableEntries = 16;
  size_t cut = 0;  // bytes dropped from the end
  std::string bytes() const {
    std::string h;
    auto put32 = [&](uint32_t v) { h.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { h.append(reinterpret_cast<const char*>(&v), 2); };
    const uint64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    const uint64_t stride = (static_cast<uint64_t>(width > 0 ? width : 0) * bits + 31) / 32 * 4;
    const uint64_t pixels = std::min<uint64_t>(stride * rows, 1 << 20);
    h += "BM";
    put32(static_cast<uint32_t>(14 + 40 + tableEntries * 4 + pixels));
    put32(0);
    put32(static_cast<uint32_t>(14 + 40 + tableEntries * 4));
    put32(40);
    put32(static_cast<uint32_t>(width));
    put32(static_cast<uint32_t>(height));
    put16(1);
    put16(bits);
    put32(compression);
    put32(0);
    put32(0);
    put32(0);
    put32(colours);
    put32(0);
    for (int i = 0; i < tableEntries; ++i) put32(i == 1 ? 0x00FF0000u : 0x000000FFu);
    h.append(static_cast<size_t>(pixels), '\x11');
    h.resize(h.size() - std::min(cut, h.size()));
    return h;
  }
};

bool writeFile(const std::u16string& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) && wrote == bytes.size();
  CloseHandle(f);
  return ok;
}

}  // namespace

TEST_F(Pictures, EveryPictureTableIdLoadsAtItsTableSize) {
  int loaded = 0;
  for (const PictureBitmapRow* row = TblPictureBitmaps(); row->id; ++row) {
    HBITMAP b = ResLoadBitmapById(ctx, row->id);
    ASSERT_NE(b, nullptr) << row->id;
    BITMAP info{};
    GetObjectW(b, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, row->width) << row->id;
    EXPECT_EQ(info.bmHeight, row->height) << row->id;
    DWORD size = 0;
    EXPECT_NE(ResLoadBitmapResource(ctx, row->id, &size), nullptr) << row->id;
    DeleteObject(b);
    ++loaded;
  }
  EXPECT_EQ(loaded, 1151);
  EXPECT_EQ(ResLoadBitmapById(ctx, 5000), nullptr) << "outside every range";
  EXPECT_EQ(ResLoadBitmapResource(ctx, 10001, nullptr), nullptr);
}

TEST_F(Pictures, ColourBalanceFollowsTheSettings) {
  EXPECT_EQ(DlgBalanceColour(ctx, RGB(128, 128, 128), 0), RGB(128, 128, 128)) << "all neutral";
  pic().balance[0] = 100;  // brightness
  EXPECT_EQ(DlgBalanceColour(ctx, RGB(128, 128, 128), 0), RGB(203, 203, 203));
  pic().balance[0] = 50;
  pic().balance[3] = 60;  // red + 10
  EXPECT_EQ(DlgBalanceColour(ctx, RGB(100, 100, 100), 0), RGB(110, 100, 100));
  EXPECT_EQ(DlgBalanceColour(ctx, RGB(100, 100, 100), 1), RGB(100, 100, 100)) << "grey ignores the channels";
  pic().balance[3] = 50;
  pic().balance[1] = 100;  // contrast: 2 x 150 + 56 = 356; x * 356 / 256 - 50
  EXPECT_EQ(DlgBalanceColour(ctx, RGB(0, 128, 255), 0), RGB(0, 128, 255));
  EXPECT_EQ(DlgBalanceColour(ctx, RGB(40, 100, 200), 0), RGB(40 * 356 / 256 - 50, 100 * 356 / 256 - 50, 228));
}

TEST_F(Pictures, ThePaletteMattersOnlyOnAPaletteDisplayAndIgnoresLargeIndexes) {
  // The display's answer is fixed at the first use, for the process: this
  // test asks first on a palette display (other tests then keep it).
  zplat::paint::setPaletteDisplay(true);
  Canvas c(4, 4, 0xFFFFFF);
  if (DlgPaletteEntry(nullptr, 0, 0) != nullptr) {
    EXPECT_EQ(DlgPaletteEntry(c.dc, 3, 0x123456), nullptr);
    EXPECT_EQ(DlgPaletteEntry(c.dc, 256, 0x654321), nullptr) << "past the table: ignored";
    EXPECT_EQ(DlgPaletteEntry(c.dc, 300, 0x654321), nullptr);
    HPALETTE old = DlgPaletteEntry(c.dc, -1, 0);
    EXPECT_NE(old, nullptr) << "the palette it replaced";
    EXPECT_EQ(GetNearestColor(c.dc, 0x123456), 0x123456u) << "entry 3 is realised";
    EXPECT_NE(GetNearestColor(c.dc, 0x654321), 0x654321u);
    SelectPalette(c.dc, old, FALSE);
  }
  zplat::paint::setPaletteDisplay(false);
  // Palette pictures keep their balanced colours whatever the display.
  pic().balance[0] = 100;
  Canvas base(108, 107, 0);
  RECT box{0, 0, 108, 107};
  DlgDrawBitmap(ctx, nullptr, nullptr, base.dc, &box, 0, 0, idOf(6001), kPicBase, 0);
  EXPECT_EQ(base.image().at(54, 53), 0xFFFFFFu) << "white stays white";
  EXPECT_NE(base.image().at(1, 1), 0x404040u) << "the frame is brightened";
  EXPECT_EQ(SysCommonControlsVersion(), 600);
}

TEST_F(Pictures, AFourBitPictureIsTransparentWhereItsBottomLeftColourIs) {
  // 7001 is 4-bit, 16 x 14: a red ring (the key), a dark frame inside.
  Canvas target(16, 14, 0x00FF00);
  RECT box{0, 0, 16, 14};
  DlgDrawBitmap(ctx, nullptr, nullptr, target.dc, &box, 0, 0, idOf(7001), kPicTransparentShowsTarget, 0);
  Image i = target.image();
  EXPECT_EQ(i.at(0, 13), 0x00FF00u) << "the key shows the target";
  EXPECT_EQ(i.at(0, 0), 0x00FF00u);
  EXPECT_EQ(i.at(1, 1), 0x404040u) << "the frame is drawn";
  // Without flag 1 the key becomes the background colour.
  Canvas plain(16, 14, 0x00FF00);
  pic().background = 0x123456;
  DlgDrawBitmap(ctx, nullptr, nullptr, plain.dc, &box, 0, 0, idOf(7001), 0, 0);
  Image p = plain.image();
  EXPECT_EQ(p.at(0, 13), 0x563412u) << "COLORREF 0x123456 as a pixel";
  EXPECT_EQ(p.at(1, 1), 0x404040u);
  // An opaque copy keeps the key colour.
  Canvas opaque(16, 14, 0x00FF00);
  DlgDrawBitmap(ctx, nullptr, nullptr, opaque.dc, &box, 0, 0, idOf(7001), kPicOpaque, 0);
  EXPECT_EQ(opaque.image().at(0, 13), 0xFF0000u);
}

// A layer drawn during a paint and flushed leaves the same pixels as the
// layer drawn straight to the target: a layer over the whole box hides what
// the target showed, any other keeps it, whichever layer comes first.
TEST_F(Pictures, TheFirstLayerOfAPaintLeavesWhatItWouldLeaveDrawnStraight) {
  struct Case {
    int id;
    int x, y;
    DWORD flags;
    const char* what;
  };
  const Case cases[] = {
      {7001, 0, 0, 0, "the background colour over the whole box"},
      {7001, 5, 4, 0, "the background colour, the bitmap moved"},
      {7001, 0, 0, kPicTransparentShowsTarget, "the target shows through"},
      {7001, 0, 0, kPicOpaque, "an opaque copy smaller than the box"},
      {7001, 0, 0, kPicAnd, "an AND with the target"},
      {5000, 0, 0, 0, "nothing drawn"},
  };
  pic().background = 0x123456;
  const RECT box{3, 2, 27, 20};
  for (const Case& c : cases) {
    // The target: two colours, so a lost or shifted copy shows.
    Canvas straight(30, 24, 0x00FF00), composed(30, 24, 0x00FF00);
    for (Canvas* t : {&straight, &composed}) {
      HBRUSH b = CreateSolidBrush(0x0000FF);
      RECT half{0, 12, 30, 24};
      FillRect(t->dc, &half, b);
      DeleteObject(b);
    }
    DlgDrawBitmap(ctx, nullptr, nullptr, straight.dc, &box, c.x, c.y, idOf(c.id), c.flags, 0);
    DlgResetPictureBuffer(ctx);
    DlgDrawBitmap(ctx, nullptr, nullptr, composed.dc, &box, c.x, c.y, idOf(c.id), c.flags, 0);
    ASSERT_NE(pic().compositionDc, nullptr) << c.what;
    pic().paintDc = composed.dc;
    DlgFlushPicture(ctx, nullptr, &box);
    pic().paintDc = nullptr;
    EXPECT_EQ(composed.image().pixels, straight.image().pixels) << c.what;
  }
}

// A layer over the plain background is composed once per look and copied
// after: each draw, first or again, and after the kept ones are dropped or
// outnumbered, leaves what the background and the bitmap shown through its
// key leave, for another colour, bitmap, place, box, clip and off the edge.
TEST_F(Pictures, ALayerOverThePlainBackgroundFollowsEverythingItIsDrawnFrom) {
  struct Case {
    int id;
    COLORREF background;
    RECT box;
    int x, y;
    bool clipped;
    const char* what;
  };
  const Case cases[] = {
      {7001, 0x123456, {3, 2, 11, 9}, 0, 0, false, "a box smaller than the bitmap"},
      {7001, 0x123456, {3, 2, 27, 20}, 0, 0, false, "the bitmap at the box's corner"},
      {7001, 0x654321, {3, 2, 27, 20}, 0, 0, false, "another background colour"},
      {7002, 0x123456, {3, 2, 27, 20}, 0, 0, false, "another bitmap"},
      {7001, 0x123456, {3, 2, 27, 20}, 5, 0, false, "the bitmap moved across"},
      {7001, 0x123456, {3, 2, 27, 20}, 5, 4, false, "the bitmap moved down"},
      {7001, 0x123456, {3, 2, 27, 20}, -6, -3, false, "the bitmap off the box's corner"},
      {7001, 0x123456, {-4, -5, 20, 13}, 0, 0, false, "the box off the target's edge"},
      {7001, 0x123456, {3, 2, 27, 20}, 2, 1, true, "a clipped target"},
  };
  auto draw = [&](const Case& c, bool straight) {
    Canvas target(30, 24, 0x00FF00);
    HBRUSH half = CreateSolidBrush(0x0000FF);
    RECT lower{0, 12, 30, 24};
    FillRect(target.dc, &lower, half);
    DeleteObject(half);
    if (c.clipped) IntersectClipRect(target.dc, 6, 5, 20, 16);
    pic().background = c.background;
    if (straight) {
      // The background over the box, the bitmap's key showing it.
      HBRUSH back = CreateSolidBrush(c.background);
      FillRect(target.dc, &c.box, back);
      DeleteObject(back);
      DlgDrawBitmap(ctx, nullptr, nullptr, target.dc, &c.box, c.x, c.y, idOf(c.id), kPicTransparentShowsTarget, 0);
    } else {
      DlgDrawBitmap(ctx, nullptr, nullptr, target.dc, &c.box, c.x, c.y, idOf(c.id), 0, 0);
    }
    return target.image().pixels;
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      const auto want = draw(c, true);
      EXPECT_EQ(draw(c, false), want) << c.what << ", first";
      EXPECT_EQ(draw(c, false), want) << c.what << ", again";
    }
    // More looks than are kept, then the first again.
    for (int x = 0; x < 20; ++x) draw(Case{7001, 0x123456, {3, 2, 27, 20}, x, 0, false, ""}, false);
    EXPECT_EQ(draw(cases[0], false), draw(cases[0], true)) << "after more looks than are kept";
    DlgFreeKeptMasks();
    EXPECT_EQ(draw(cases[1], false), draw(cases[1], true)) << "after the kept ones are freed";
    // The library loaded again.
    ResFreeResourceDlls(ctx);
  }
  DlgFreeKeptMasks();
}

TEST_F(Pictures, TheThemedTabPaneShowsThroughWhenEveryConditionHolds) {
  HWND page = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 200, 150, nullptr, nullptr, nullptr, nullptr);
  HWND ctl = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 10, 10, 16, 14, page, nullptr, nullptr, nullptr);
  PageDef pageDef{};
  pageDef.window = page;
  ControlDef controlDef{};
  controlDef.window = ctl;
  pic().background = GetSysColor(COLOR_BTNFACE);
  RECT box{0, 0, 16, 14};
  auto draw = [&](int printing) {
    Canvas target(16, 14, 0x00FF00);
    DlgDrawBitmap(ctx, &pageDef, &controlDef, target.dc, &box, 0, 0, idOf(7001), 0, printing);
    return target.image().at(0, 13);
  };
  EXPECT_EQ(draw(0), 0xF0F0F0u) << "no theme library: the plain background";
  zplat::paint::installTheme(true);
  const uint32_t themed = draw(0);
  EXPECT_NE(themed, 0xF0F0F0u);
  EXPECT_EQ(themed & 0xFF, (themed >> 8) & 0xFF) << "the pane's grey";
  EXPECT_GE(themed & 0xFF, 0xF4u);
  EXPECT_EQ(draw(1), 0xF0F0F0u) << "printing draws no theme";
  pageDef.modalOpen = 1;
  EXPECT_EQ(draw(0), 0xF0F0F0u) << "a modal dialog draws no theme";
  pageDef.modalOpen = 0;
  zplat::paint::installTheme(true, false);
  EXPECT_EQ(draw(0), 0xF0F0F0u) << "an inactive theme";
  zplat::paint::installTheme(false);
  DestroyWindow(page);
}

TEST_F(Pictures, APaintComposesOffScreenAndFlushesOnce) {
  HWND wnd = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
  const size_t objects = zplat::paint::liveObjects(), dcs = zplat::paint::liveDcs();
  DlgResetPictureBuffer(ctx);
  DlgDrawPicture(ctx, nullptr, nullptr, wnd, nullptr, 7001, kPicOpaque, 0);
  ASSERT_NE(pic().compositionDc, nullptr) << "the first draw makes the composition";
  Image before;
  zplat::paint::windowImage(wnd, &before);
  EXPECT_EQ(zplat::paint::inkBounds(before, 0xF0F0F0).right, 0) << "nothing reaches the window before the flush";
  DlgDrawPicture(ctx, nullptr, nullptr, wnd, nullptr, 7002, kPicOpaque | kPicEndX | kPicEndY, 0);
  DlgFlushPicture(ctx, wnd, nullptr);
  EXPECT_EQ(pic().compositionDc, nullptr);
  Image after;
  zplat::paint::windowImage(wnd, &after);
  EXPECT_EQ(after.at(0, 0), 0xFF0000u) << "the first layer at the origin";
  EXPECT_EQ(after.at(39, 29), 0xFF0000u) << "the second ends at the corner";
  // The two decoded bitmaps stay in the context's cache; nothing else does.
  EXPECT_EQ(zplat::paint::liveObjects(), objects + ResBitmapCacheSize(ctx));
  EXPECT_EQ(zplat::paint::liveDcs(), dcs);
  ResReleaseBitmapCache(ctx);
  EXPECT_EQ(zplat::paint::liveObjects(), objects);
  DestroyWindow(wnd);
}

TEST_F(Pictures, EachBitmapIsDecodedOncePerContextUntilItsLibraryGoes) {
  HWND wnd = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 108, 107, nullptr, nullptr, nullptr, nullptr);
  auto paint = [&] { return paintTrayLayers(wnd); };
  const Image first = paint();
  EXPECT_EQ(ResBitmapCacheSize(ctx), 10u) << "the base and nine tray layers";
  const size_t objects = zplat::paint::liveObjects();
  const Image second = paint();
  EXPECT_EQ(second.pixels, first.pixels) << "the cached layers draw the same pixels";
  EXPECT_EQ(ResBitmapCacheSize(ctx), 10u);
  EXPECT_EQ(zplat::paint::liveObjects(), objects) << "a second paint decodes nothing";
  // The cache goes with the libraries (a later load may reuse a handle),
  // and a paint after that decodes again.
  ResFreeResourceDlls(ctx);
  EXPECT_EQ(ResBitmapCacheSize(ctx), 0u);
  EXPECT_EQ(paint().pixels, first.pixels);
  EXPECT_EQ(ResBitmapCacheSize(ctx), 10u);
  DestroyWindow(wnd);
}

// The masks of a library's bitmaps are made once for the process: a context
// that decodes the bitmaps again (a new sheet's) draws the same pixels
// with the masks made before.
TEST_F(Pictures, ALibrarysMasksServeEveryContext) {
  HWND wnd = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 108, 107, nullptr, nullptr, nullptr, nullptr);
  auto paint = [&] { return paintTrayLayers(wnd); };
  const Image first = paint();
  ResFreeResourceDlls(ctx);
  const size_t objects = zplat::paint::liveObjects();
  EXPECT_EQ(paint().pixels, first.pixels);
  EXPECT_EQ(zplat::paint::liveObjects(), objects + ResBitmapCacheSize(ctx)) << "the bitmaps again, no mask";
  // The library's unload deletes them: nothing of them stays in the platform.
  ResReleaseBitmapCache(ctx);
  const size_t withMasks = zplat::paint::liveObjects();
  DlgFreeKeptMasks();
  EXPECT_LT(zplat::paint::liveObjects(), withMasks);
  EXPECT_EQ(paint().pixels, first.pixels) << "made again at the next draw";
  DestroyWindow(wnd);
}

TEST_F(Pictures, AMissingLibraryDrawsNothing) {
  ResFreeResourceDlls(ctx);
  Canvas target(16, 14, 0x00FF00);
  RECT box{0, 0, 16, 14};
  // The libraries load again on demand; an id outside every range never.
  DlgDrawBitmap(ctx, nullptr, nullptr, target.dc, &box, 0, 0, idOf(5000), 0, 0);
  EXPECT_EQ(zplat::paint::inkBounds(target.image(), 0x00FF00).right, 0);
}

TEST_F(Pictures, BitmapFilesAreCheckedBeforeAnythingIsAllocated) {
  CreateDirectoryW(u"C:\\bmp", nullptr);
  struct Case {
    const char* what;
    BmpFile file;
    bool good;
  } cases[] = {
      {"good 4-bit", BmpFile{}, true},
      {"24-bit", BmpFile{24, 3, 3, 0, 0, 0, 0}, true},
      {"top-down", BmpFile{8, 2, -2, 0, 0, 256, 0}, true},
      {"biClrUsed table", BmpFile{8, 2, 2, 0, 2, 2, 0}, true},
      {"truncated rows", BmpFile{4, 4, 2, 0, 0, 16, 3}, false},
      {"zero width", BmpFile{4, 0, 2, 0, 0, 16, 0}, false},
      {"zero height", BmpFile{4, 4, 0, 0, 0, 16, 0}, false},
      {"huge", BmpFile{24, 100000, 100000, 0, 0, 0, 0}, false},
      {"odd bit count", BmpFile{7, 4, 2, 0, 0, 16, 0}, false},
      {"compressed", BmpFile{8, 4, 2, 1, 0, 256, 0}, false},
      {"colour table past the end", BmpFile{8, 1, 1, 0, 0, 256, 1000}, false},
      {"more colours than bits", BmpFile{4, 4, 2, 0, 17, 17, 0}, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(writeFile(u"C:\\bmp\\case.bmp", c.file.bytes())) << c.what;
    int w = -1, h = -1;
    HBITMAP b = DlgLoadBmpFile(u"C:\\bmp\\case.bmp", &w, &h);
    EXPECT_EQ(b != nullptr, c.good) << c.what;
    if (b) {
      EXPECT_EQ(w, c.file.width) << c.what;
      DeleteObject(b);
    } else {
      EXPECT_EQ(w, 0) << c.what;
      EXPECT_EQ(h, 0) << c.what;
    }
  }
  // Names outside any code page open; over 260 units they are refused.
  ASSERT_TRUE(writeFile(u"C:\\bmp\\\u017elu\u0165\u4e00.bmp", BmpFile{}.bytes()));
  HANDLE file = nullptr;
  EXPECT_EQ(ResCheckBitmapFile(u"C:\\bmp\\\u017elu\u0165\u4e00.bmp", &file), 1);
  CloseHandle(file);
  std::u16string longName = u"C:\\bmp\\" + std::u16string(260, u'a') + u".bmp";
  EXPECT_EQ(ResCheckBitmapFile(longName.c_str(), &file), 0);
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
}

TEST_F(Pictures, HotSpotsMatchMirroredClicksAndCarryTheirRectangle) {
  static const HotSpotRow mirrored[] = {{109, 0, 0, -10, 10, 0, 7, 0, 0, nullptr}, {}};
  RECT r{};
  EXPECT_EQ(DlgFindHotSpot(ctx, &r, POINT{-5, 5}, mirrored), &mirrored[0]);
  EXPECT_EQ(r.right, -10);
  EXPECT_EQ(DlgFindHotSpot(ctx, &r, POINT{5, 5}, mirrored), nullptr);
  EXPECT_EQ(DlgFindHotSpot(ctx, &r, POINT{-5, 10}, mirrored), nullptr) << "bottom excluded";
}

TEST_F(Pictures, TheSampleAndPreviewKindDataNameSettings) {
  ControlDef* sample = control(1038, 2249);
  ASSERT_NE(sample, nullptr);
  ASSERT_EQ(KindDataType(sample->kindData), 1);
  const auto* s = static_cast<const KindDataSample*>(sample->kindData);
  EXPECT_EQ(s->entries[2], 140) << "an empty entry takes its balance setting";
  EXPECT_NE(s->entries[0], 2264) << "a control id became a setting id";
  for (auto [page, id] : {std::pair<WORD, WORD>{1002, 2039}, {1001, 2001}, {1007, 2139}}) {
    ControlDef* c = control(page, id);
    ASSERT_NE(c, nullptr) << id;
    ASSERT_EQ(KindDataType(c->kindData), 8) << id;
    // The thirteen watermark settings in the order the preview reads them,
    // whatever the model makes of the font name's symbol.
    const WORD* e = static_cast<const KindDataPreview*>(c->kindData)->entries;
    EXPECT_EQ(std::vector<WORD>(e, e + 14),
              (std::vector<WORD>{949, 965, 971, 958, 967, 957, 964, 966, 950, 972, 959, 960, 955, 0}))
        << id;
  }
  EXPECT_EQ(pic().balance[0], 50);
  EXPECT_EQ(pic().background, GetSysColor(COLOR_BTNFACE));
}

TEST_F(Pictures, AButtonFaceWithoutHintShowsDots) {
  HWND wnd = CreateWindowExW(0, u"Button", u"", WS_VISIBLE, 0, 0, 60, 20, nullptr, nullptr, nullptr, nullptr);
  Canvas c(60, 20, 0xFFFFFF);
  RECT r{0, 0, 60, 20};
  ctx->work->hintStringId = 0;
  const int w = DlgDrawButtonFace(ctx, nullptr, nullptr, wnd, c.dc, &r, 2, 0, 0);
  SIZE dots{};
  DlgMeasureText(c.dc, u"...", &dots);
  EXPECT_EQ(w, dots.cx);
  EXPECT_EQ(c.image().at(0, 0), 0xFFFFFFu) << "the highlight edge";
  ctx->work->hintStringId = 0xFFFF;
  EXPECT_EQ(DlgDrawButtonFace(ctx, nullptr, nullptr, wnd, c.dc, &r, 2, 1, 1), 0);
  DestroyWindow(wnd);
}

// ---- Previews --------------------------------------------------------------------------
namespace {

const KindDataPreview kWatermarkData = {8, {949, 965, 971, 958, 967, 957, 964, 966, 950, 972, 959, 960, 955, 0}};

// The page picture 6001 composed in a 108 x 107 window with a preview drawn
// into it; the ink is where the result differs from the page picture alone.
class Previews : public Pictures {
 protected:
  void SetUp() override {
    Pictures::SetUp();
    page = CtxFindPage(ctx, 1002);
    ASSERT_NE(page, nullptr);
    preview = CtxFindControlByDlgId(ctx, page, 2039);
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(KindDataType(preview->kindData), 8);
    // The table's own record, as the sheet converts it, names the
    // watermark's settings in the order the preview reads them.
    e = static_cast<const KindDataPreview*>(preview->kindData)->entries;
    ASSERT_TRUE(std::equal(e, e + 14, kWatermarkData.entries));
    wnd = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 108, 107, nullptr, nullptr, nullptr, nullptr);
    ItemSetRaw(ctx, 60, 1);   // rdmFuncSelectWaterMark
    ItemSetRaw(ctx, 117, 1);  // text
    ItemSetText(ctx, ItemFind(ctx, e[0]), u"WWWW");
    set(7, 20);  // points
    set(6, 0);   // angle
    set(10, 1);  // top left
    set(11, 0);  // placed, not tiled
    set(12, 0);  // drawn on white and ANDed
    set(4, 0);   // colour code
    set(5, 100);  // density
    ItemSetRaw(ctx, 48, 4962);  // 8.27 in at 600 dpi: counts as 8 inches
    ItemSetRaw(ctx, 47, 7016);
    ItemSetRaw(ctx, 38, 600);
  }
  void TearDown() override {
    DestroyWindow(wnd);
    Pictures::TearDown();
  }
  void set(int entry, int64_t v) { ItemSetRaw(ctx, e[entry], static_cast<uint64_t>(v)); }
  Image paint(bool copyProtect = false, WORD controlId = 0) {
    DlgResetPictureBuffer(ctx);
    DlgDrawPicture(ctx, page, preview, wnd, nullptr, 6001, kPicOpaque, 0);
    RECT box{0, 0, 108, 107};
    if (copyProtect) {
      ControlDef c = *preview;
      c.controlId = controlId;
      drew = DlgPaintCopyProtectPreview(ctx, &c, 50, 69, nullptr, &box);
    } else {
      drew = DlgPaintWatermarkPreview(ctx, preview, 50, 69, nullptr, &box);
    }
    DlgFlushPicture(ctx, wnd, nullptr);
    Image i;
    zplat::paint::windowImage(wnd, &i);
    return i;
  }
  Image bare() {
    DlgResetPictureBuffer(ctx);
    DlgDrawPicture(ctx, page, preview, wnd, nullptr, 6001, kPicOpaque, 0);
    DlgFlushPicture(ctx, wnd, nullptr);
    Image i;
    zplat::paint::windowImage(wnd, &i);
    return i;
  }
  // Bounding box of the pixels that differ.
  static RECT ink(const Image& a, const Image& b) {
    Image d = a;
    for (size_t k = 0; k < d.pixels.size(); ++k) d.pixels[k] = a.pixels[k] == b.pixels[k] ? 0 : 1;
    return zplat::paint::inkBounds(d, 0);
  }
  PageDef* page = nullptr;
  ControlDef* preview = nullptr;
  const WORD* e = nullptr;
  HWND wnd = nullptr;
  int drew = -1;
  // The page area of a portrait picture in a 108 x 107 box: W 48, H 67.
  static constexpr RECT kPage{29, 18, 77, 85};
};

}  // namespace

TEST_F(Previews, APlacedWatermarkSitsWhereItsPositionCodeSays) {
  const Image base = bare();
  const Image topLeft = paint();
  ASSERT_EQ(drew, 1);
  RECT r = ink(base, topLeft);
  EXPECT_EQ(r.left, kPage.left + 1) << "text origin (1, 5) from the page's corner";
  EXPECT_GE(r.top, kPage.top + 5);
  EXPECT_LT(r.bottom, (kPage.top + kPage.bottom) / 2);
  set(10, 32);
  r = ink(base, paint());
  EXPECT_EQ(r.right, kPage.right - 1) << "the box ends at the page's right edge (its 2 spare pixels)";
  EXPECT_GT(r.top, (kPage.top + kPage.bottom) / 2);
  EXPECT_LE(r.bottom, kPage.bottom);
}

TEST_F(Previews, DensityAndColourGiveTheInk) {
  const Image base = bare();
  const Image black = paint();
  RECT r = ink(base, black);
  ASSERT_GT(r.right, r.left);
  bool sawBlack = false;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) sawBlack |= black.at(x, y) == 0;
  EXPECT_TRUE(sawBlack) << "density 100, colour 0: black";
  set(5, 0);
  set(12, 1);  // opaque: drawn on the page itself
  // Tiled over the whole page, white ink crosses the page picture's grey
  // rows of text, where it shows.
  set(11, 1);
  const Image white = paint();
  bool sawWhiteInk = false;
  for (int y = kPage.top; y < kPage.bottom; ++y)
    for (int x = kPage.left; x < kPage.right; ++x) sawWhiteInk |= white.at(x, y) == 0xFFFFFF && base.at(x, y) != 0xFFFFFF;
  EXPECT_TRUE(sawWhiteInk) << "density 0: white";
  set(5, 100);
  set(4, 1);  // red at density 100, opaque: (255, 0, 0) on the page itself
  const Image red = paint();
  bool sawRed = false;
  for (uint32_t p : red.pixels) sawRed |= p == 0xFF0000;
  EXPECT_TRUE(sawRed);
}

TEST_F(Previews, ATiledWatermarkCoversThePageAndEveryLoopEnds) {
  const Image base = bare();
  set(11, 1);
  set(6, 30);
  set(7, 1);  // 1 point at 30 degrees: a font 3 high
  RECT r = ink(base, paint());
  EXPECT_EQ(drew, 1);
  EXPECT_LE(r.left, kPage.left + 4);
  EXPECT_GE(r.bottom, kPage.bottom - 10) << "rows down to the page's bottom";
  EXPECT_LE(r.right, kPage.right);
  set(6, 100000);  // an angle far out of range is taken modulo 360
  paint();
  EXPECT_EQ(drew, 1);
}

TEST_F(Previews, AZeroPaperOrResolutionDrawsNothing) {
  const Image base = bare();
  ItemSetRaw(ctx, 48, 0);
  Image i = paint();
  EXPECT_EQ(drew, 0);
  EXPECT_EQ(ink(base, i).right, 0);
  ItemSetRaw(ctx, 48, 4962);
  ItemSetRaw(ctx, 38, 0);
  EXPECT_EQ(ink(base, paint()).right, 0);
  EXPECT_EQ(drew, 0);
  EXPECT_EQ(pic().previewBitmap, nullptr) << "the preview's bitmap lives only while it draws";
}

TEST_F(Previews, CopyProtectRowsRepeatAndOnlyItsTwoControlsDraw) {
  ItemSetRaw(ctx, 79, 1);  // rdmFuncSelectCopyProtect
  ItemSetRaw(ctx, 512, 0);
  ItemSetRaw(ctx, 513, 0);  // density 0 of 5: full colour
  const Image base = bare();
  RECT r = ink(base, paint(true, 2931));
  EXPECT_EQ(drew, 1) << "the printed preview is a tinted sheet";
  EXPECT_GT(r.right - r.left, 40);
  ItemSetText(ctx, ItemFind(ctx, 524), u"COPY");
  ItemSetRaw(ctx, 527, 20);
  ItemSetRaw(ctx, 519, 1);  // repeat
  ItemSetRaw(ctx, 520, 1);  // reverse
  ItemSetRaw(ctx, 529, 0);  // rows one text height apart
  const Image cp = paint(true, 2943);
  r = ink(base, cp);
  EXPECT_EQ(drew, 1);
  EXPECT_GT(r.bottom - r.top, 20) << "several rows";
  ControlDef other = *preview;
  other.controlId = 2039;
  RECT box{0, 0, 108, 107};
  DlgResetPictureBuffer(ctx);
  DlgDrawPicture(ctx, page, preview, wnd, nullptr, 6001, kPicOpaque, 0);
  EXPECT_EQ(DlgPaintCopyProtectPreview(ctx, &other, 50, 69, nullptr, &box), 0) << "only 2931 and 2943";
  DlgFlushPicture(ctx, wnd, nullptr);
}

TEST_F(Previews, TheWatermarkModuleAnswersEventSevenWithBothPainters) {
  static const PreviewPainters painters{DlgPaintWatermarkPreview, DlgPaintCopyProtectPreview};
  zelt::test::setPreviewPainters(&painters);
  const Image base = bare();
  DlgResetPictureBuffer(ctx);
  DlgDrawPicture(ctx, page, preview, wnd, nullptr, 6001, kPicOpaque, 0);
  RECT box{0, 0, 108, 107};
  PagePictureEvent event{preview, 50, 69, nullptr, &box, 0};
  CtxBroadcastEvent(ctx, 7, &event);
  DlgFlushPicture(ctx, wnd, nullptr);
  Image i;
  zplat::paint::windowImage(wnd, &i);
  EXPECT_GT(ink(base, i).right, 0);
  zelt::test::setPreviewPainters(nullptr);
}

// ---- Button faces ------------------------------------------------------------------------
namespace {

// A face as pen lines draw it: the rectangle in the face brush and the DC's
// own pen, then each edge line, upper-left then lower-right, outer pair
// first, by a pen of its colour.
void penDrawnFace(HDC dc, RECT r, bool pressed, bool focused) {
  HGDIOBJ brush = SelectObject(dc, GetSysColorBrush(COLOR_BTNFACE));
  if (focused) InflateRect(&r, -1, -1);
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, brush);
  const int raised[4] = {COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_BTNFACE, COLOR_BTNSHADOW};
  const int sunken[4] = {COLOR_BTNSHADOW, COLOR_BTNFACE, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT};
  const int* colours = pressed ? sunken : raised;
  auto line = [&](int colour, const POINT (&p)[3]) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(colour));
    HGDIOBJ old = SelectObject(dc, pen);
    Polyline(dc, p, 3);
    SelectObject(dc, old);
    DeleteObject(pen);
  };
  for (int pair = 0; pair < 2; ++pair) {
    line(colours[2 * pair], {{r.left, r.bottom - 2}, {r.left, r.top}, {r.right - 2, r.top}});
    line(colours[2 * pair + 1], {{r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top}});
    if (pair == 0) InflateRect(&r, -1, -1);
  }
  MoveToEx(dc, r.right - 1, r.top, nullptr);
}

}  // namespace

// The face's edges come out pixel for pixel as pen lines would draw them,
// for faces of every shape down to none, clipped or not, and under a ROP2
// that mixes; the DC's brush, pen and position end as the pens leave them.
TEST(ButtonFaces, EdgesMatchPenLinesForEveryShapeClipAndRop2) {
  const RECT shapes[] = {{0, 0, 20, 12}, {3, 2, 5, 4}, {1, 1, 2, 9},   {4, 4, 4, 8},   {2, 2, 6, 3},
                         {8, 6, 2, 1},   {3, 3, 6, 6}, {2, 2, 6, 6},   {1, 2, 6, 7},   {-3, -2, 30, 25}};
  for (const RECT& shape : shapes) {
    for (int pressed : {0, 1}) {
      for (int focused : {0, 1}) {
        for (bool clipped : {false, true}) {
          for (int rop2 : {R2_COPYPEN, R2_XORPEN}) {
            SCOPED_TRACE(testing::Message() << shape.left << "," << shape.top << "," << shape.right << ","
                                            << shape.bottom << " pressed " << pressed << " focused " << focused
                                            << " clipped " << clipped << " rop2 " << rop2);
            zelt::test::MemCanvas want(24, 16, 0x00FF00), got(24, 16, 0x00FF00);
            HPEN own = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
            POINT wantAt{}, gotAt{};
            for (auto* c : {&want, &got}) {
              SelectObject(c->dc, own);
              SetROP2(c->dc, rop2);
              if (clipped) IntersectClipRect(c->dc, 2, 1, 15, 10);
            }
            penDrawnFace(want.dc, shape, pressed, focused);
            EXPECT_EQ(DlgDrawButtonFace(nullptr, nullptr, nullptr, nullptr, got.dc, &shape, 2, pressed, focused), 0);
            MoveToEx(want.dc, 0, 0, &wantAt);
            MoveToEx(got.dc, 0, 0, &gotAt);
            EXPECT_EQ(gotAt.x, wantAt.x);
            EXPECT_EQ(gotAt.y, wantAt.y);
            EXPECT_EQ(GetCurrentObject(got.dc, OBJ_PEN), own);
            EXPECT_EQ(GetCurrentObject(got.dc, OBJ_BRUSH), GetCurrentObject(want.dc, OBJ_BRUSH));
            EXPECT_EQ(SetROP2(got.dc, R2_COPYPEN), rop2);
            const Image w = want.image(), g = got.image();
            EXPECT_EQ(g.pixels, w.pixels);
            for (auto* c : {&want, &got}) SelectObject(c->dc, GetStockObject(BLACK_PEN));
            DeleteObject(own);
          }
        }
      }
    }
  }
}

namespace {

// One face drawn by DlgDrawButtonFace and by pen lines on two canvases, its
// own pen selected in both; true when the pixels are the same.
bool faceMatchesPenLines(const RECT& r, COLORREF pen, int pressed) {
  zelt::test::MemCanvas want(70, 70, 0x00FF00), got(70, 70, 0x00FF00);
  HPEN own = CreatePen(PS_SOLID, 1, pen);
  for (auto* c : {&want, &got}) SelectObject(c->dc, own);
  penDrawnFace(want.dc, r, pressed, false);
  DlgDrawButtonFace(nullptr, nullptr, nullptr, nullptr, got.dc, &r, 2, pressed, 0);
  const bool same = got.image().pixels == want.image().pixels;
  for (auto* c : {&want, &got}) SelectObject(c->dc, GetStockObject(BLACK_PEN));
  DeleteObject(own);
  return same;
}

}  // namespace

// Faces are kept for the process by their look: a face drawn again, in
// another place, with another pen, pressed, among more sizes than are kept,
// after the keeps are freed, or from two threads at once comes out as its
// pen lines.
TEST(ButtonFaces, KeptFacesFollowTheirLook) {
  struct Step {
    const char* what;
    RECT r;
    COLORREF pen;
    int pressed;
  };
  const Step steps[] = {
      {"first", {2, 3, 19, 20}, RGB(200, 0, 0), 0},
      {"again elsewhere", {30, 1, 47, 18}, RGB(200, 0, 0), 0},
      {"another pen", {2, 3, 19, 20}, RGB(0, 0, 200), 0},
      {"pressed", {2, 3, 19, 20}, RGB(0, 0, 200), 1},
      {"taller", {2, 3, 19, 40}, RGB(0, 0, 200), 1},
      {"off the edge", {-5, 60, 12, 77}, RGB(200, 0, 0), 0},
      {"the largest kept", {0, 0, 64, 64}, RGB(0, 0, 200), 0},
      {"larger than kept", {0, 0, 65, 66}, RGB(0, 0, 200), 0},
  };
  for (const Step& s : steps) EXPECT_TRUE(faceMatchesPenLines(s.r, s.pen, s.pressed)) << s.what;
  for (int w = 4; w < 40; ++w) EXPECT_TRUE(faceMatchesPenLines(RECT{1, 1, 1 + w, 18}, RGB(0, 0, 200), w % 2)) << w;
  for (const Step& s : steps) EXPECT_TRUE(faceMatchesPenLines(s.r, s.pen, s.pressed)) << s.what << " after many";
  DlgFreeKeptFaces();
  for (const Step& s : steps) EXPECT_TRUE(faceMatchesPenLines(s.r, s.pen, s.pressed)) << s.what << " after the free";
  bool same[2] = {true, true};
  std::thread threads[2];
  for (int t = 0; t < 2; ++t)
    threads[t] = std::thread([&same, t] {
      for (int i = 0; i < 40; ++i)
        same[t] = faceMatchesPenLines(RECT{1, 1, 5 + (i + t) % 7, 18}, RGB(0, 0, 200), (i + t) % 2) && same[t];
    });
  for (std::thread& th : threads) th.join();
  EXPECT_TRUE(same[0]);
  EXPECT_TRUE(same[1]);
}
