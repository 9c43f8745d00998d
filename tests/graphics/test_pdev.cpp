// The device record's answers and hooks, on devices made by hand: the hook
// table, GDIINFO and DEVINFO, the record check, the banding loop.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/scanline.h"
#include "page/page_control.h"
#include "pdev/gr_pdev.h"
#include "pdev/later_hooks.h"
#include "stream/stream_bare_device.h"
#include "test_root.h"
#include "text/unicode_ansi.h"
#include "stream_decoder.h"
#include "zplat/gdi_host.h"
#include "zplat/host.h"

namespace {

namespace gdi = zplat::gdi;

// A device without context on its own pool, with its clip cache.
struct BareDevice {
  // Members initialise in declaration order, so the pool exists by the time the record is made on
  // it. Swapping these two fields would hand GrPendingDeviceCreate an unset pointer.
  GrPool* pool = GrPoolCreate();
  GrPdev* pdev = GrPendingDeviceCreate(pool);
  BareDevice() { GrClipCacheCreate(pdev); }
  // The palette is an engine object, not pool memory, so it is deleted separately, and first: the
  // record that holds its handle goes away with the pool. GrFillDevInfo is what sets
  // defaultPalette, so tests that never call it skip the delete.
  ~BareDevice() {
    if (pdev->defaultPalette) EngDeletePalette(pdev->defaultPalette);
    GrPoolDestroy(pool);
  }
};

class Pdev : public ::testing::Test {
 protected:
  // Faults are process-wide, and a test may end with one still armed, as
  // DevInfoCapsFollowSpoolingFiltersAndIcm does. Clearing here keeps it from failing allocations
  // in the next test.
  void SetUp() override {
    zelt::test::useFreshRoot();
    zplat::faults::clear();
  }
};

TEST_F(Pdev, HookTableHasTheThirtyRowsInOrder) {
  // The DDI function indexes in the order the table lists them, which is not numeric:
  // DrvDisablePDEV (2) comes before DrvCompletePDEV (1). Entry i here belongs to entry i of hooks
  // below, so a new hook needs both arrays changed at the same position.
  const ULONG expected[30] = {0,  2,  1,  7,  3,  4,  33, 32, 35, 34, 57, 58, 18, 20, 14,
                              15, 16, 12, 24, 37, 13, 19, 26, 28, 27, 64, 65, 69, 53, 23};
  const PFN hooks[30] = {
      reinterpret_cast<PFN>(&DrvEnablePDEV),        reinterpret_cast<PFN>(&DrvDisablePDEV),
      reinterpret_cast<PFN>(&DrvCompletePDEV),      reinterpret_cast<PFN>(&DrvResetPDEV),
      reinterpret_cast<PFN>(&DrvEnableSurface),     reinterpret_cast<PFN>(&DrvDisableSurface),
      reinterpret_cast<PFN>(&DrvStartPage),         reinterpret_cast<PFN>(&DrvSendPage),
      reinterpret_cast<PFN>(&DrvStartDoc),          reinterpret_cast<PFN>(&DrvEndDoc),
      reinterpret_cast<PFN>(&DrvStartBanding),      reinterpret_cast<PFN>(&DrvNextBand),
      reinterpret_cast<PFN>(&DrvBitBlt),            reinterpret_cast<PFN>(&DrvStretchBlt),
      reinterpret_cast<PFN>(&DrvStrokePath),        reinterpret_cast<PFN>(&DrvFillPath),
      reinterpret_cast<PFN>(&DrvStrokeAndFillPath), reinterpret_cast<PFN>(&DrvRealizeBrush),
      reinterpret_cast<PFN>(&DrvEscape),            reinterpret_cast<PFN>(&DrvGetGlyphMode),
      reinterpret_cast<PFN>(&DrvDitherColor),       reinterpret_cast<PFN>(&DrvCopyBits),
      reinterpret_cast<PFN>(&DrvQueryFont),         reinterpret_cast<PFN>(&DrvQueryFontData),
      reinterpret_cast<PFN>(&DrvQueryFontTree),     reinterpret_cast<PFN>(&DrvIcmCreateColorTransform),
      reinterpret_cast<PFN>(&DrvIcmDeleteColorTransform), reinterpret_cast<PFN>(&DrvStretchBltROP),
      reinterpret_cast<PFN>(&DrvQueryAdvanceWidths), reinterpret_cast<PFN>(&DrvTextOut),
  };
  // Fatal on purpose: the loop reads 30 rows, and a shorter table would be read past its end.
  ASSERT_EQ(kGrDriverFunctionCount, 30u);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(GrDriverFunctionTable[i].iFunc, expected[i]) << "row " << i + 1;
    EXPECT_EQ(GrDriverFunctionTable[i].pfn, hooks[i]) << "row " << i + 1;
  }
}

// Every hook refuses a NULL record and one whose magic is broken at either
// end, with ERROR_INVALID_PARAMETER and its failure value.
TEST_F(Pdev, EveryHookChecksItsRecord) {
  BareDevice dev;
  SURFOBJ so{};
  // Hooks receive the record in one of two ways, directly as a DHPDEV or through the dhpdev field
  // of a surface. Both are set from the same pointer, so each call can use whichever its hook
  // takes.
  auto runAll = [&](void* record, const char* what) {
    so.dhpdev = static_cast<DHPDEV>(record);
    DHPDEV d = static_cast<DHPDEV>(record);
    // The lambdas capture nothing and so convert to plain function pointers. failed answers true
    // when the hook gave its own failure value; the two void hooks just answer true, and only the
    // last-error check below tests them.
    struct Call {
      const char* name;
      bool (*failed)(DHPDEV, SURFOBJ*);
    };
    // Holds 27 of the 30 hooks. DrvEnablePDEV takes no existing record, and DrvDitherColor and
    // DrvDisableSurface set no error, so those two are called after the loop. Nearly all other
    // arguments are null or zero, which means a hook must check its record before it touches
    // anything else.
    const Call calls[] = {
        {"DrvDisablePDEV", [](DHPDEV d, SURFOBJ*) { DrvDisablePDEV(d); return true; }},
        {"DrvCompletePDEV", [](DHPDEV d, SURFOBJ*) { DrvCompletePDEV(d, nullptr); return true; }},
        {"DrvResetPDEV", [](DHPDEV d, SURFOBJ*) { return !DrvResetPDEV(d, d); }},
        {"DrvEnableSurface", [](DHPDEV d, SURFOBJ*) { return DrvEnableSurface(d) == nullptr; }},
        {"DrvStartPage", [](DHPDEV, SURFOBJ* s) { return !DrvStartPage(s); }},
        {"DrvSendPage", [](DHPDEV, SURFOBJ* s) { return !DrvSendPage(s); }},
        {"DrvStartDoc", [](DHPDEV, SURFOBJ* s) { return !DrvStartDoc(s, nullptr, 0); }},
        {"DrvEndDoc", [](DHPDEV, SURFOBJ* s) { return !DrvEndDoc(s, 0); }},
        {"DrvStartBanding", [](DHPDEV, SURFOBJ* s) { POINTL p; return !DrvStartBanding(s, &p); }},
        {"DrvNextBand", [](DHPDEV, SURFOBJ* s) { POINTL p; return !DrvNextBand(s, &p); }},
        {"DrvBitBlt", [](DHPDEV, SURFOBJ* s) {
           return !DrvBitBlt(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0); }},
        {"DrvStretchBlt", [](DHPDEV, SURFOBJ* s) {
           return !DrvStretchBlt(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0); }},
        // The path hooks answer DDI_ERROR (-1).
        {"DrvStrokePath", [](DHPDEV, SURFOBJ* s) {
           return DrvStrokePath(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0) == -1; }},
        {"DrvFillPath", [](DHPDEV, SURFOBJ* s) { return DrvFillPath(s, nullptr, nullptr, nullptr, nullptr, 0, 0) == -1; }},
        {"DrvStrokeAndFillPath", [](DHPDEV, SURFOBJ* s) {
           return DrvStrokeAndFillPath(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0) == -1; }},
        {"DrvRealizeBrush", [](DHPDEV, SURFOBJ* s) {
           // The brush is null, so the record can only be reached through the surface in the
           // second argument.
           return !DrvRealizeBrush(nullptr, s, nullptr, nullptr, nullptr, 0); }},
        {"DrvEscape", [](DHPDEV, SURFOBJ* s) { return DrvEscape(s, 0, 0, nullptr, 0, nullptr) == 0; }},
        {"DrvGetGlyphMode", [](DHPDEV d, SURFOBJ*) { return DrvGetGlyphMode(d, nullptr) == 0; }},
        {"DrvCopyBits", [](DHPDEV, SURFOBJ* s) { return !DrvCopyBits(s, nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"DrvQueryFont", [](DHPDEV d, SURFOBJ*) { return DrvQueryFont(d, 0, 0, nullptr) == nullptr; }},
        {"DrvQueryFontData", [](DHPDEV d, SURFOBJ*) {
           return DrvQueryFontData(d, nullptr, 0, 0, nullptr, nullptr, 0) == -1; }},
        {"DrvQueryFontTree", [](DHPDEV d, SURFOBJ*) { return DrvQueryFontTree(d, 0, 0, 0, nullptr) == nullptr; }},
        {"DrvIcmCreateColorTransform", [](DHPDEV d, SURFOBJ*) {
           return DrvIcmCreateColorTransform(d, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0) == nullptr; }},
        {"DrvIcmDeleteColorTransform", [](DHPDEV d, SURFOBJ*) { return !DrvIcmDeleteColorTransform(d, nullptr); }},
        {"DrvStretchBltROP", [](DHPDEV, SURFOBJ* s) {
           return !DrvStretchBltROP(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, 0, nullptr, 0); }},
        {"DrvQueryAdvanceWidths", [](DHPDEV d, SURFOBJ*) {
           return !DrvQueryAdvanceWidths(d, nullptr, 0, nullptr, nullptr, 0); }},
        {"DrvTextOut", [](DHPDEV, SURFOBJ* s) {
           return !DrvTextOut(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0); }},
    };
    for (const Call& c : calls) {
      // Reset before each call, otherwise the ERROR_INVALID_PARAMETER left by the previous hook
      // would satisfy the check for one that sets nothing.
      SetLastError(0);
      EXPECT_TRUE(c.failed(d, &so)) << c.name << " with " << what;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.name << " with " << what;
    }
    // DrvDitherColor reads no record: always DCR_HALFTONE.
    EXPECT_EQ(DrvDitherColor(d, 0, 0, nullptr), static_cast<ULONG>(DCR_HALFTONE));
    // DrvDisableSurface has no result and sets no error.
    DrvDisableSurface(d);
  };
  runAll(nullptr, "NULL");
  // One end is broken at a time while the other keeps its right value, so a check that looked at a
  // single magic would fail one of the two rounds.
  dev.pdev->magic = 0x19651014;
  runAll(dev.pdev, "a broken first magic");
  dev.pdev->magic = kGrPdevMagic;
  dev.pdev->magicEnd = 0;
  runAll(dev.pdev, "a broken last magic");
  dev.pdev->magicEnd = kGrPdevMagic;
  // The refused calls, DrvDisablePDEV among them, must have left the record alone. With both
  // magics back it validates again, and DrvGetGlyphMode gives its real answer instead of the 0 it
  // gave on refusal.
  EXPECT_EQ(GrIsValidPdev(dev.pdev), 1);
  EXPECT_EQ(DrvGetGlyphMode(reinterpret_cast<DHPDEV>(dev.pdev), nullptr), static_cast<ULONG>(FO_GLYPHBITS));
}

// GDIINFO and DEVINFO worked out by hand over mode, colour process, dmColor,
// resolution, hidden function 30 and print area. Printable area 4960 x 7014
// dots, 2099 x 2969 tenths of a millimetre.
TEST_F(Pdev, DeviceAnswersByHand) {
  // The record has no mode field of its own: kRaster becomes rasterMode 1, while kVector and
  // kPassthrough both have rasterMode 0 and differ in the passthrough flag.
  enum Mode { kRaster, kVector, kPassthrough };
  // The first six fields are inputs copied into the record; the rest are the expected answers,
  // first from GrFillGdiInfo and then from GrFillDevInfo.
  struct Row {
    Mode mode;
    int16_t process;
    uint32_t colour;
    uint16_t dpi;
    int16_t hidden30;
    int16_t area;
    // GDIINFO
    ULONG bits, planes, colours, palette, htFormat, pattern, aspectXY;
    // den is the resolution over 25, so 600 gives 24. A negative horzSize counts thousandths of a
    // millimetre: 2099 tenths become -209900. With print area 2 the size is in whole millimetres,
    // cut down to 209.
    LONG den, horzSize;
    // DEVINFO
    FLONG caps;
    // Bitmap format of the dither: 1 is BMF_1BPP and 5 is BMF_24BPP. It need not match the bits
    // field: vector process 1 reports 1 bit but still dithers in 24-bit colour.
    ULONG dither;
    // Only raster monochrome has a dither cell, one more than its halftone pattern size: 7 gives
    // 8, 3 gives 4, 11 gives 12.
    USHORT cell;
    // Raster rows expect no default font size. For the others the height matches 10.5 points at
    // the row's resolution, cut down (600 * 10.5 / 72 = 87.5, so 87), and the width is half the
    // height, cut down again to 43.
    LONG fontHeight, fontWidth;
  };
  const Row rows[] = {
      // raster monochrome: 1 bit, forced dither, dither cells by pattern size
      {kRaster, 1, 1, 600, 0, 0, 1, 1, 2, 2, 0, 7, 848, 24, -209900, 0x802430, 1, 8, 0, 0},
      {kRaster, 1, 1, 150, 0, 2, 1, 1, 2, 2, 0, 3, 212, 6, 209, 0x802430, 1, 4, 0, 0},
      {kRaster, 1, 1, 1200, 1, 0, 1, 1, 2, 2, 0, 11, 1696, 48, -209900, 0x802430, 1, 12, 0, 0},
      // raster colour, or process 0: 8 bits in 3 planes
      {kRaster, 1, 2, 600, 0, 0, 8, 3, 0xFFFFFF, 0xFFFFFF, 6, 7, 848, 24, -209900, 0x2430, 5, 0, 0, 0},
      {kRaster, 0, 1, 600, 0, 2, 8, 3, 0xFFFFFF, 0xFFFFFF, 6, 7, 848, 24, 209, 0x2430, 5, 0, 0, 0},
      // vector process 1: 1 bit; colour gives 8 colours and 20 entries
      {kVector, 1, 2, 600, 0, 0, 1, 1, 8, 20, 6, 7, 848, 24, -209900, 0x201F, 5, 0, 87, 43},
      {kVector, 1, 1, 600, 1, 0, 1, 1, 2, 2, 0, 7, 848, 24, -209900, 0x201F, 5, 0, 87, 43},
      {kVector, 1, 1, 600, 0, 0, 1, 1, 2, 2, 6, 7, 848, 24, -209900, 0x201F, 5, 0, 87, 43},
      // vector process 2: 24 bits; any other: 8 bits in 3 planes
      {kVector, 2, 2, 1200, 0, 2, 24, 1, 0xFFFFFF, 0xFFFFFF, 6, 11, 1696, 48, 209, 0x201F, 5, 0, 175, 87},
      {kVector, 0, 2, 150, 0, 0, 8, 3, 0xFFFFFF, 0xFFFFFF, 6, 3, 212, 6, -209900, 0x201F, 5, 0, 21, 10},
      {kPassthrough, 2, 1, 600, 1, 0, 24, 1, 0xFFFFFF, 0xFFFFFF, 6, 7, 848, 24, -209900, 0x201F, 5, 0, 87, 43},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.mode << " process " << r.process << " colour " << r.colour
                                    << " dpi " << r.dpi << " hidden30 " << r.hidden30 << " area " << r.area);
    // A new record for each row, so no field or palette carries over from the row before.
    BareDevice dev;
    GrPdev* p = dev.pdev;
    p->rasterMode = r.mode == kRaster ? 1 : 0;
    p->passthrough = r.mode == kPassthrough ? 1 : 0;
    p->colourProcess = r.process;
    p->colour = r.colour;
    p->resolution = r.dpi;
    p->monoVectorSurface = r.hidden30;
    p->printArea = r.area;
    p->hiddenFunc4 = 1;
    // Printable and physical sizes differ by a dot or two, and the origin's x and y by one, so an
    // answer taken from the wrong field shows up.
    p->printableSize = SIZE{4960, 7014};
    p->printableTenthMm = SIZE{2099, 2969};
    p->physicalSize = SIZE{4961, 7016};
    p->printableOrigin = POINT{100, 101};
    GDIINFO gi{};
    ASSERT_EQ(GrFillGdiInfo(p, sizeof gi, &gi, nullptr), 1);
    EXPECT_EQ(gi.ulVersion, 0x500u);
    EXPECT_EQ(gi.ulTechnology, static_cast<ULONG>(DT_RASPRINTER));
    EXPECT_EQ(gi.cBitsPixel, r.bits);
    EXPECT_EQ(gi.cPlanes, r.planes);
    EXPECT_EQ(gi.ulNumColors, r.colours);
    EXPECT_EQ(gi.ulNumPalReg, r.palette);
    EXPECT_EQ(gi.ulHTOutputFormat, r.htFormat);
    EXPECT_EQ(gi.ulHTPatternSize, r.pattern);
    EXPECT_EQ(gi.ulAspectXY, r.aspectXY);
    EXPECT_EQ(gi.ulLogPixelsX, r.dpi);
    EXPECT_EQ(gi.ulAspectY, r.dpi);
    EXPECT_EQ(gi.denStyleStep, r.den);
    EXPECT_EQ(gi.xStyleStep, 1);
    EXPECT_EQ(static_cast<LONG>(gi.ulHorzSize), r.horzSize);
    EXPECT_EQ(static_cast<LONG>(gi.ulVertSize), r.area == 2 ? 296 : -296900);
    EXPECT_EQ(gi.ulHorzRes, 4960u);
    EXPECT_EQ(gi.ulVertRes, 7014u);
    EXPECT_EQ(gi.flTextCaps, 0x581Fu);
    EXPECT_EQ(gi.ptlPhysOffset.x, 100);
    EXPECT_EQ(gi.szlPhysSize.cy, 7016);
    EXPECT_EQ(gi.ciDevice.Red.x, 6380);
    EXPECT_EQ(gi.ciDevice.AlignmentWhite.y, 3290);
    EXPECT_EQ(gi.ciDevice.MagentaInCyanDye, 585);
    EXPECT_EQ(gi.ciDevice.MagentaInYellowDye, 10000);
    EXPECT_EQ(gi.ulPrimaryOrder, static_cast<ULONG>(PRIMARY_ORDER_CBA));
    EXPECT_EQ(gi.flHTFlags, static_cast<ULONG>(HT_FLAG_HAS_BLACK_DYE));
    // GrFillGdiInfo also writes to the record: the printable width becomes the surface width, the
    // field DrvEnableSurface depends on in the tests below.
    EXPECT_EQ(p->surfaceWidth, 4960);
    DEVINFO di{};
    // The pattern size goes from the first answer into the second, because the dither cell is
    // worked out from it. GrFillGdiInfo therefore has to run first.
    ASSERT_EQ(GrFillDevInfo(p, gi.ulHTPatternSize, sizeof di, &di), 1);
    EXPECT_EQ(di.flGraphicsCaps, r.caps);
    EXPECT_EQ(di.iDitherFormat, r.dither);
    EXPECT_EQ(di.cxDither, r.cell);
    EXPECT_EQ(di.cyDither, r.cell);
    EXPECT_EQ(di.lfDefaultFont.lfHeight, r.fontHeight);
    EXPECT_EQ(di.lfDefaultFont.lfWidth, r.fontWidth);
    EXPECT_EQ(di.lfAnsiVarFont.lfHeight, r.fontHeight);
    EXPECT_EQ(di.lfAnsiVarFont.lfCharSet, 0);
    EXPECT_EQ(di.lfDefaultFont.lfCharSet, 0);  // code page 1252
    if (r.fontHeight) {
      EXPECT_EQ(di.lfDefaultFont.lfWeight, 400);
      EXPECT_EQ(di.lfDefaultFont.lfPitchAndFamily, 0x11);
      EXPECT_EQ(di.lfDefaultFont.lfFaceName[0], u'\u660E');
    }
    // DEVINFO hands out the record's own palette handle, not a second palette, so the BareDevice
    // destructor's single delete is enough.
    EXPECT_EQ(di.hpalDefault, p->defaultPalette);
    gdi::PaletteInfo pal;
    ASSERT_TRUE(gdi::paletteInfo(di.hpalDefault, &pal));
    // A 1-bit dither needs an indexed palette with black at 0 and white at 1. The 24-bit case has
    // a direct colour palette in BGR order.
    if (r.dither == 1) {
      EXPECT_EQ(pal.mode, static_cast<ULONG>(PAL_INDEXED));
      EXPECT_EQ(pal.colors, (std::vector<ULONG>{0, 0xFFFFFF}));
    } else {
      EXPECT_EQ(pal.mode, static_cast<ULONG>(PAL_BGR));
    }
  }
}

TEST_F(Pdev, DevInfoCapsFollowSpoolingFiltersAndIcm) {
  BareDevice dev;
  GrPdev* p = dev.pdev;
  p->resolution = 600;
  DEVINFO di{};
  // With EMF spooling on, GCAPS_DONTJOURNAL is withheld. The rows of DeviceAnswersByHand leave
  // emfSpool unset and do carry that bit, 0x2000.
  p->emfSpool = 1;
  ASSERT_EQ(GrFillDevInfo(p, 7, sizeof di, &di), 1);
  EXPECT_EQ(di.flGraphicsCaps & GCAPS_DONTJOURNAL, 0u);
  // The raw filter overrides emfSpool, which is still 1, and brings GCAPS_DONTJOURNAL back.
  p->forceRawFilter = 1;
  p->colour = 2, p->colourMatching = 1, p->icmMethod = 1;
  ASSERT_EQ(GrFillDevInfo(p, 7, sizeof di, &di), 1);
  EXPECT_EQ(di.flGraphicsCaps & (GCAPS_DONTJOURNAL | GCAPS_ICM), static_cast<FLONG>(GCAPS_DONTJOURNAL | GCAPS_ICM));
  EXPECT_EQ(gdi::livePalettes(), 1u);  // the first palette was replaced
  // With allocation failing, GrFillDevInfo must report 0 rather than succeed.
  zplat::faults::arm("alloc");
  EXPECT_EQ(GrFillDevInfo(p, 7, sizeof di, &di), 0);
}

TEST_F(Pdev, ShortCallerBuffersGetExactlyTheirBytes) {
  BareDevice dev;
  dev.pdev->resolution = 600;
  // The sizes run from nothing up to 400, so both truncated and roomier buffers are tried. The
  // copy length is the smaller of the caller's size and the structure's.
  for (ULONG size : {0u, 1u, 100u, 320u, 400u}) {
    // The 16 extra bytes are a guard: whatever lies past the copied length must still read 0xCD.
    // They also keep the pointer valid when size is 0.
    std::vector<BYTE> buf(size + 16, 0xCD);
    GrFillGdiInfo(dev.pdev, size, reinterpret_cast<GDIINFO*>(buf.data()), nullptr);
    const size_t copied = std::min<size_t>(size, sizeof(GDIINFO));
    for (size_t i = copied; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xCD) << "GDIINFO size " << size << " byte " << i;
    // ulVersion is 0x500, whose lowest byte is 0x00 in little-endian memory. Finding 0x00 instead
    // of the 0xCD filler proves that something was copied.
    if (size >= 4) {
      EXPECT_EQ(buf[0], 0x00);
    }
    std::vector<BYTE> dbuf(size + 16, 0xCD);
    ASSERT_EQ(GrFillDevInfo(dev.pdev, 7, size, reinterpret_cast<DEVINFO*>(dbuf.data())), 1);
    const size_t dcopied = std::min<size_t>(size, sizeof(DEVINFO));
    for (size_t i = dcopied; i < dbuf.size(); ++i) ASSERT_EQ(dbuf[i], 0xCD) << "DEVINFO size " << size << " byte " << i;
  }
}

TEST_F(Pdev, HalftoneAndCharsetTables) {
  struct {
    ULONG dpi;
    ULONG size;
  } sizes[] = {{150, 3}, {179, 3}, {180, 5}, {400, 7}, {600, 7}, {900, 9}, {1200, 11}, {1800, 13}, {2400, 15}};
  for (auto s : sizes) EXPECT_EQ(GrGetHalftoneSize(s.dpi, 9600, 0), s.size) << s.dpi;
  // The same 600 dpi gives 7 in the table above; the other two arguments bring it down to 5.
  EXPECT_EQ(GrGetHalftoneSize(600, 600, 1), 5u);
  GrCharsetCodePage pair{};
  // The last argument picks the search key: 2 looks up by code page, so 932 finds charset 128, and
  // 1 looks up by charset, so 222 finds code page 874. A miss, like 437 below, answers 0.
  ASSERT_EQ(GrLookupCharsetCodePage(932, &pair, 2), 1);
  EXPECT_EQ(pair.charset, 128);
  ASSERT_EQ(GrLookupCharsetCodePage(222, &pair, 1), 1);
  EXPECT_EQ(pair.codePage, 874u);
  EXPECT_EQ(GrLookupCharsetCodePage(437, &pair, 2), 0);
}

TEST_F(Pdev, BandHeights) {
  EXPECT_EQ(GrBandHeight(4960, 7014), 512);  // 307200 / 620 = 495, down to 480, + 32
  EXPECT_EQ(GrBandHeight(4960, 300), 300);   // capped at the page
  // A one-dot row takes 4 bytes, so 307200 / 4 = 76800, already a multiple of 32, and 32 more make
  // 76832. The page is taller than that, so the cap does not apply.
  EXPECT_EQ(GrBandHeight(1, 100000), 100000 < 76832 ? 100000 : 76832);
  EXPECT_EQ(GrBandHeight(0x7FFFFFF0, 5000), 32);  // never 0 however wide
  EXPECT_EQ(GrGetScanlineBytes(4960, BMF_1BPP), 620);
  // Rows are padded to whole 4-byte units: 33 bits need two of them, and 7 pixels of 3 bytes are
  // 21, rounded up to 24.
  EXPECT_EQ(GrGetScanlineBytes(33, BMF_1BPP), 8);
  EXPECT_EQ(GrGetScanlineBytes(7, BMF_24BPP), 24);
  EXPECT_EQ(GrGetScanlineBytes(7, BMF_32BPP), 28);
  // The result has to be 64-bit. Three times 0x7FFFFFFF is 6442450941, far past a 32-bit integer,
  // and 3 bytes of padding bring it to a multiple of 4.
  EXPECT_EQ(GrGetScanlineBytes(0x7FFFFFFF, BMF_24BPP), int64_t{0x7FFFFFFF} * 3 + 3);
}

// A 1,024-row page with 512-row bands: three DrvNextBand calls, the third
// band below the page; each band starts white and goes out as one image
// record; the last call sends the page.
TEST_F(Pdev, BandingLoopCoversThePageAndOneBandBelow) {
  BareDevice dev;
  GrPdev* p = dev.pdev;
  p->rasterMode = 1;
  p->colourProcess = 1;
  p->colour = 1;
  p->surfaceWidth = 4960;
  // Exactly two bands of 512. A height that divides evenly is the case where the loop still makes
  // one more band, at row 1024.
  p->surfaceHeight = 1024;
  gdi::RecordingWriter writer;
  // The writer stands in for the spooler: it records the bytes and the size of each write, which
  // the end of the test checks.
  p->stream.module = reinterpret_cast<HMODULE>(&writer);
  p->stream.job = &writer;
  p->stream.write = gdi::RecordingWriter::write;
  HDEV hdev = gdi::createDevice();
  // Pairing has to come before DrvEnableSurface, which associates its surface with engineDevice
  // and fails when that device does not exist.
  gdi::pairDevice(hdev, reinterpret_cast<DHPDEV>(p));
  p->engineDevice = hdev;
  HSURF s = DrvEnableSurface(reinterpret_cast<DHPDEV>(p));
  ASSERT_NE(s, nullptr);
  gdi::SurfaceInfo info;
  ASSERT_TRUE(gdi::surfaceInfo(s, &info));
  EXPECT_TRUE(info.banding);
  // BitBlt (1), StretchBlt (2) and TextOut (8). The path hooks are left out, unlike on the vector
  // surface.
  EXPECT_EQ(info.hooks, 0x0Bu);
  EXPECT_EQ(info.so.sizlBitmap.cy, 512);
  EXPECT_EQ(info.so.lDelta, 620);
  SURFOBJ* so = EngLockSurface(s);
  ASSERT_TRUE(DrvStartPage(so));
  // Starts away from the origin, so the zeros checked below must have been written by
  // DrvStartBanding.
  POINTL at{5, 5};
  ASSERT_TRUE(DrvStartBanding(so, &at));
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 0);
  std::vector<LONG> tops;
  int calls = 0;
  // DrvNextBand moves the point to the next band's top and sets x to -1 once there are no more
  // bands.
  while (at.x != -1) {
    const BYTE* bits = static_cast<const BYTE*>(so->pvBits);
    // From the second pass on this also proves the clearing between bands, since the previous pass
    // painted its top row black.
    for (ULONG i = 0; i < so->cjBits; ++i) ASSERT_EQ(bits[i], 0xFF) << "band " << calls << " not white";
    std::memset(so->pvBits, 0x00, 620);  // draw a black top row
    tops.push_back(at.y);
    ASSERT_TRUE(DrvNextBand(so, &at));
    ++calls;
  }
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(tops, (std::vector<LONG>{0, 512, 1024}));
  EXPECT_EQ(p->bandCount, 3);
  // After the job and page-start frames, the flush wrote the drawing
  // frames holding the ROP record and three images; every byte went in
  // pieces of at most 4,096.
  ASSERT_GE(writer.bytes.size(), 8u);
  EXPECT_EQ(static_cast<BYTE>(writer.bytes[0]), 0xF3);
  for (DWORD c : writer.calls) EXPECT_LE(c, 4096u);
  const auto decoded = zelt::stream::decodeStream(reinterpret_cast<const uint8_t*>(writer.bytes.data()),
                                                  writer.bytes.size());
  ASSERT_TRUE(decoded.ok) << decoded.reason << " at " << decoded.errorOffset;
  size_t images = 0, rops = 0;
  std::vector<std::string> imageTops;
  for (const auto& item : decoded.items) {
    // The decoder also yields items that are not records; only records have a type worth counting.
    if (item.kind != zelt::stream::Item::kRecord) continue;
    if (item.type == 0x31) ++rops;
    if (item.type == 0x20) ++images;
  }
  // The ROP is sent once for the page, not again with each band, while every band has its own
  // image, including the one below the page.
  EXPECT_EQ(rops, 1u);
  EXPECT_EQ(images, 3u);
  // The final DrvNextBand has already closed the page, so this test makes no DrvSendPage call.
  EXPECT_EQ(p->stateFlags & kGrPageOpen, 0u);
  // The lock is released before DrvDisableSurface deletes the surface, and the engine device goes
  // last because the surface is associated with it.
  EngUnlockSurface(so);
  DrvDisableSurface(reinterpret_cast<DHPDEV>(p));
  EXPECT_EQ(gdi::liveSurfaces(), 0u);
  gdi::deleteDevice(hdev);
}

// A band whose image cannot be written fails DrvNextBand instead of
// leaving a silent blank stripe.
TEST_F(Pdev, BandThatCannotBeSentFailsTheBand) {
  BareDevice dev;
  GrPdev* p = dev.pdev;
  p->rasterMode = 1;
  p->surfaceWidth = 64;
  p->surfaceHeight = 2000;
  HDEV hdev = gdi::createDevice();
  gdi::pairDevice(hdev, reinterpret_cast<DHPDEV>(p));
  p->engineDevice = hdev;
  HSURF s = DrvEnableSurface(reinterpret_cast<DHPDEV>(p));
  ASSERT_NE(s, nullptr);
  SURFOBJ* so = EngLockSurface(s);
  POINTL at{};
  ASSERT_TRUE(DrvStartBanding(so, &at));
  // 2000 rows of 64 24-bit pixels need more than the embedded block: the
  // pool block for the band's image cannot be had.
  zplat::faults::arm("alloc", 0, -1);
  EXPECT_FALSE(DrvNextBand(so, &at));
  // Cleared before the teardown, so that the cleanup calls run with allocation working.
  zplat::faults::clear();
  EngUnlockSurface(so);
  DrvDisableSurface(reinterpret_cast<DHPDEV>(p));
  gdi::deleteDevice(hdev);
}

TEST_F(Pdev, SurfaceOfNoSizeIsRefused) {
  BareDevice dev;
  // Zero and negative values are tried in each dimension, for both raster and vector surfaces. The
  // live count at the end shows that no refused call left a surface behind.
  for (SIZE size : {SIZE{0, 100}, SIZE{100, 0}, SIZE{-5, 100}, SIZE{100, -1}}) {
    for (int16_t raster : {0, 1}) {
      dev.pdev->rasterMode = raster;
      dev.pdev->surfaceWidth = size.cx;
      dev.pdev->surfaceHeight = size.cy;
      EXPECT_EQ(DrvEnableSurface(reinterpret_cast<DHPDEV>(dev.pdev)), nullptr) << size.cx << "x" << size.cy;
    }
  }
  EXPECT_EQ(gdi::liveSurfaces(), 0u);
}

TEST_F(Pdev, VectorSurfaceHooks) {
  BareDevice dev;
  GrPdev* p = dev.pdev;
  p->surfaceWidth = 4960;
  p->surfaceHeight = 7014;
  HDEV hdev = gdi::createDevice();
  gdi::pairDevice(hdev, reinterpret_cast<DHPDEV>(p));
  p->engineDevice = hdev;
  // Two rounds on one record: DrvDisableSurface must reset the surface field so that the second
  // DrvEnableSurface starts afresh.
  for (int16_t hidden5 : {0, 1}) {
    p->noStretchBltRop = hidden5;
    HSURF s = DrvEnableSurface(reinterpret_cast<DHPDEV>(p));
    ASSERT_NE(s, nullptr);
    gdi::SurfaceInfo info;
    ASSERT_TRUE(gdi::surfaceInfo(s, &info));
    EXPECT_EQ(info.so.iType, STYPE_DEVICE);
    // The surface has to carry the record, since hooks that receive only a SURFOBJ find the device
    // through this field.
    EXPECT_EQ(info.so.dhpdev, reinterpret_cast<DHPDEV>(p));
    EXPECT_EQ(info.so.iBitmapFormat, static_cast<ULONG>(BMF_24BPP));
    // The two masks differ only in 0x2000, the StretchBltROP hook, which noStretchBltRop removes.
    // The common part, 0x04EB, is BitBlt, StretchBlt, TextOut, the three path hooks and CopyBits.
    EXPECT_EQ(info.hooks, hidden5 ? 0x04EBu : 0x24EBu);
    DrvDisableSurface(reinterpret_cast<DHPDEV>(p));
    EXPECT_EQ(p->surface, nullptr);
  }
  // Association with an engine device that is not there fails the surface.
  p->engineDevice = reinterpret_cast<HDEV>(0x10);
  EXPECT_EQ(DrvEnableSurface(reinterpret_cast<DHPDEV>(p)), nullptr);
  EXPECT_EQ(gdi::liveSurfaces(), 0u);
  gdi::deleteDevice(hdev);
}

TEST_F(Pdev, UnicodeToAnsi) {
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"C:\\Drv", "C:\\Drv"},
      {u"\u0080", "\x80"},
      {u"\u00e9", "\xe9"},     // through code page 1252
      {u"\u20ac", "\x80"},     // the euro sign is 0x80 in 1252
      {u"\u2122x", "\x99x"},
  };
  for (const Case& c : cases) {
    char out[16] = {};
    // The input length is in bytes, hence two per UTF-16 unit. The result is the number of bytes
    // written, and the comparison uses that count instead of relying on a terminator.
    const uint32_t n = GrUnicodeToAnsi(out, sizeof out, c.in.data(), static_cast<uint32_t>(c.in.size() * 2), kGrAnsiMode);
    EXPECT_EQ(std::string(out, n), c.out);
  }
  // Three characters into two bytes: the output is cut at the buffer's size and the count says 2,
  // not the 3 that would have been needed.
  char small[2];
  EXPECT_EQ(GrUnicodeToAnsi(small, 2, u"abc", 6, kGrAnsiMode), 2u);
}

}  // namespace
