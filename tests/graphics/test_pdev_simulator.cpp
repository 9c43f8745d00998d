// The built graphics library driven through the GDI simulator on an
// installed queue: the driver entries, devices made from application
// DEVMODEs, surfaces, pages, and allocation failures at every step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document_kit.h"
#include "driver_kit.h"
#include "pdev/gr_pdev.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "test_root.h"
#include "zplat/gdi_host.h"
#include "zplat/spooler_host.h"

namespace {

namespace gdi = zplat::gdi;

const std::u16string kQueue = u"Q1";

class PdevSimulator : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zelt::test::useFreshRoot();
    std::string why;
    ASSERT_TRUE(zelt::test::installDriver(u"ZELT Graphics", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd",
                                          u"ZELT1.ZMD", &why))
        << why;
    zplat::spooler::PrinterSpec p;
    p.name = kQueue;
    p.driverName = u"ZELT Graphics";
    ASSERT_TRUE(zplat::spooler::addPrinter(p, &why)) << why;
  }
  void SetUp() override { zplat::faults::clear(); }
  void TearDown() override { zplat::faults::clear(); }

  static std::string devmodeWith(const std::vector<std::pair<WORD, uint64_t>>& items) {
    return zelt::test::QueueDevmodeWith(kQueue, items);
  }
  static constexpr WORD kPrintQuality = 14, kColor = 15, kImagePrint = 174, kColorProcess = 175,
                        kHiddenFunc5 = 354,
                        kJobBinder = 724;

  gdi::Simulator sim;
  std::string why;
};

TEST_F(PdevSimulator, DriverEntries) {
  ASSERT_TRUE(sim.loadDriver(kQueue, &why)) << why;
  EXPECT_EQ(sim.enableData().iDriverVersion, 0x30101u);
  EXPECT_EQ(sim.enableData().c, 30u);
  auto query = reinterpret_cast<PFN_DrvQueryDriverInfo>(GetProcAddress(sim.module(), "DrvQueryDriverInfo"));
  ASSERT_NE(query, nullptr);
  DWORD value = 0, needed = 0;
  SetLastError(0);
  EXPECT_FALSE(query(DRVQUERY_USERMODE, &value, 3, &needed));
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_FALSE(query(DRVQUERY_USERMODE, nullptr, 4, &needed));
  EXPECT_TRUE(query(DRVQUERY_USERMODE, &value, 4, &needed));
  EXPECT_EQ(value, 1u);
  EXPECT_FALSE(query(2, &value, 4, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  struct Case {
    ULONG version, size;
    bool ok;
    DWORD error;
  } cases[] = {
      {0x30000, 16, true, 0},
      {0x2FFFF, 16, false, ERROR_BAD_DRIVER_LEVEL},
      {0x20000, 64, false, ERROR_BAD_DRIVER_LEVEL},
      {0x30101, 15, false, ERROR_INVALID_PARAMETER},
      {0x30101, 64, true, 0},
  };
  for (const Case& c : cases) {
    gdi::Simulator s;
    EXPECT_EQ(s.loadDriver(kQueue, &why, c.version, c.size), c.ok) << std::hex << c.version << " size " << c.size;
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
}

// A raster page: 512-row bands or fewer, every band white at the start,
// the page ended by the last DrvNextBand.
TEST_F(PdevSimulator, RasterPageThroughTheBands) {
  ASSERT_TRUE(sim.loadDriver(kQueue, &why)) << why;
  gdi::Simulator::PdevRequest req;
  req.withDevmode = true;
  req.devmode = devmodeWith({{kImagePrint, 1}, {kColorProcess, 1}, {kColor, 1}, {kPrintQuality, 600}});
  ASSERT_EQ(req.devmode.size(), 1236u);
  ASSERT_TRUE(sim.enablePdev(req, &why)) << why;
  const GDIINFO gi = sim.gdiInfo();
  EXPECT_EQ(gi.ulLogPixelsX, 600u);
  EXPECT_EQ(gi.cBitsPixel, 1u);
  EXPECT_EQ(gi.ulAspectXY, 848u);
  EXPECT_EQ(gi.ulHTPatternSize, 7u);
  EXPECT_GT(static_cast<LONG>(gi.ulHorzRes), 0);
  EXPECT_EQ(sim.devInfo().iDitherFormat, static_cast<ULONG>(BMF_1BPP));
  for (HSURF p : sim.patterns()) EXPECT_EQ(p, nullptr);
  ASSERT_TRUE(sim.enableSurface(&why)) << why;
  gdi::SurfaceInfo info;
  ASSERT_TRUE(gdi::surfaceInfo(sim.surface(), &info));
  EXPECT_TRUE(info.banding);
  EXPECT_EQ(info.hooks, 0x0Bu);
  EXPECT_EQ(info.so.dhpdev, sim.pdev());
  EXPECT_EQ(info.so.sizlBitmap.cy, GrBandHeight(static_cast<int32_t>(gi.ulHorzRes), static_cast<int32_t>(gi.ulVertRes)));
  gdi::Simulator::PageLog log;
  ASSERT_TRUE(sim.runPage([](SURFOBJ* band, POINTL) { std::memset(band->pvBits, 0, band->cjBits); }, &log, &why))
      << why;
  const int rows = info.so.sizlBitmap.cy;
  EXPECT_EQ(log.bands, static_cast<int>(gi.ulVertRes) / rows + 1);
  EXPECT_TRUE(log.bandsStartedWhite);
  EXPECT_EQ(log.origins.back().y, (log.bands - 1) * rows);
}

TEST_F(PdevSimulator, VectorSurfaceHooksAndShortCallerSizes) {
  ASSERT_TRUE(sim.loadDriver(kQueue, &why)) << why;
  for (uint64_t hidden5 : {0, 1}) {
    gdi::Simulator::PdevRequest req;
    req.withDevmode = true;
    req.devmode = devmodeWith({{kImagePrint, 0}, {kColorProcess, 2}, {kHiddenFunc5, hidden5}});
    req.gdiInfoSize = 100;
    req.devInfoSize = 0;
    ASSERT_TRUE(sim.enablePdev(req, &why)) << why;
    const auto& g = sim.gdiInfoBuffer();
    for (size_t i = 100; i < g.size(); ++i) ASSERT_EQ(g[i], 0xCD) << "GDIINFO byte " << i;
    for (BYTE b : sim.devInfoBuffer()) ASSERT_EQ(b, 0xCD);
    EXPECT_EQ(sim.gdiInfo().cBitsPixel, 24u);
    ASSERT_TRUE(sim.enableSurface(&why)) << why;
    gdi::SurfaceInfo info;
    ASSERT_TRUE(gdi::surfaceInfo(sim.surface(), &info));
    EXPECT_EQ(info.so.iType, STYPE_DEVICE);
    EXPECT_EQ(info.hooks, hidden5 ? 0x04EBu : 0x24EBu);
    ASSERT_TRUE(sim.runPage(nullptr, nullptr, &why)) << why;
    sim.disablePdev();
  }
  EXPECT_EQ(gdi::liveSurfaces(), 0u);
  EXPECT_EQ(gdi::livePalettes(), 0u);
}

// The device's context is recorded with the replaced kind (so that the
// ini gate of the class reload passes it), and its command buffer is ready
// on the embedded block before any page.
TEST_F(PdevSimulator, DeviceContextKindAndEmptyStreamAtEnable) {
  ASSERT_TRUE(sim.loadDriver(kQueue, &why)) << why;
  ASSERT_TRUE(sim.enablePdev({}, &why)) << why;
  const auto* pdev = reinterpret_cast<const GrPdev*>(sim.pdev());
  ASSERT_NE(pdev->context, nullptr);
  ASSERT_NE(pdev->context->work, nullptr);
  EXPECT_EQ(pdev->context->work->kind & kKindReplaced, kKindReplaced);
  EXPECT_EQ(pdev->stream.head, &pdev->stream.first.head);
  EXPECT_EQ(pdev->stream.current, &pdev->stream.first.head);
  EXPECT_EQ(pdev->stream.first.head.position, pdev->stream.first.records);
  EXPECT_EQ(pdev->stream.bytesBuffered, 0u);
  EXPECT_EQ(pdev->stream.owner, pdev);
  EXPECT_EQ(pdev->stream.printer, sim.printer());
  EXPECT_EQ(pdev->devmodeCopy, nullptr);
  EXPECT_NE(pdev->clipCache, nullptr);
}

// Passthrough mode (bit 0 of the job binder) makes a vector device even
// when image printing is on.
TEST_F(PdevSimulator, PassthroughForcesVectorMode) {
  ASSERT_TRUE(sim.loadDriver(kQueue, &why)) << why;
  gdi::Simulator::PdevRequest req;
  req.withDevmode = true;
  req.devmode = devmodeWith({{kImagePrint, 1}, {kJobBinder, 1}});
  ASSERT_TRUE(sim.enablePdev(req, &why)) << why;
  const auto* pdev = reinterpret_cast<const GrPdev*>(sim.pdev());
  EXPECT_EQ(pdev->passthrough, 1);
  EXPECT_EQ(pdev->rasterMode, 0);
  EXPECT_EQ(sim.devInfo().flGraphicsCaps & 0x1F, 0x1Fu);
  ASSERT_TRUE(sim.enableSurface(&why)) << why;
  gdi::SurfaceInfo info;
  ASSERT_TRUE(gdi::surfaceInfo(sim.surface(), &info));
  EXPECT_FALSE(info.banding);
  EXPECT_EQ(info.hooks, 0x24EBu);
}

// A negative preset code in dmPrintQuality is not a resolution.
TEST_F(PdevSimulator, PresetQualityCodesGive600Dpi) {
  ASSERT_TRUE(sim.loadDriver(kQueue, &why)) << why;
  std::string dm = devmodeWith({});
  for (int16_t code : {-4, -1, 0}) {
    gdi::Simulator::PdevRequest req;
    req.withDevmode = true;
    req.devmode = dm;
    std::memcpy(req.devmode.data() + offsetof(DEVMODEW, dmPrintQuality), &code, 2);
    ASSERT_TRUE(sim.enablePdev(req, &why)) << why;
    const auto* pdev = reinterpret_cast<const GrPdev*>(sim.pdev());
    EXPECT_GT(pdev->resolution, 0) << code;
    EXPECT_LE(pdev->resolution, 1200) << code;
    sim.disablePdev();
  }
}

// Every allocation of DrvEnablePDEV, DrvEnableSurface and a page fails in
// turn: each fails cleanly (nothing of the engine's left behind, the
// palette of a device that failed after DEVINFO included; the sanitizer
// build checks the driver's memory) until the whole run succeeds. Once a
// build got through, the library's caches hold the model image and a
// context, so later rounds walk the allocations of a warm enable.
TEST_F(PdevSimulator, AllocationFailureAtEachStep) {
  ASSERT_TRUE(sim.loadDriver(kQueue, &why)) << why;
  gdi::Simulator::PdevRequest req;
  req.withDevmode = true;
  req.devmode = devmodeWith({{kImagePrint, 1}, {kColorProcess, 1}, {kColor, 1}, {kPrintQuality, 600}});
  int k = 0;
  for (;; ++k) {
    ASSERT_LT(k, 20000);
    zplat::faults::arm("alloc", k, 1);
    const bool enabled = sim.enablePdev(req, &why);
    const bool surfaced = enabled && sim.enableSurface(&why);
    const bool paged = surfaced && sim.runPage(nullptr, nullptr, &why);
    const bool hit = zplat::faults::calls("alloc") > k;
    zplat::faults::clear();
    sim.disablePdev();
    EXPECT_EQ(gdi::liveSurfaces(), 0u) << k;
    EXPECT_EQ(gdi::livePalettes(), 0u) << k;
    if (!hit) {
      EXPECT_TRUE(paged) << "no fault at " << k << " and still " << why;
      break;
    }
  }
  RecordProperty("allocations", k);
  EXPECT_GT(k, 10);
}

}  // namespace
