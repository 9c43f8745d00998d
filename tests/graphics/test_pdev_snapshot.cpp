// The settings snapshot of a device, taken from a context of the full
// sample whose items a test sets.
#include <gtest/gtest.h>

#include "model_context.h"
#include "pdev/gr_pdev.h"
#include "settings/item.h"
#include "stream/stream_bare_device.h"

namespace {

class PdevSnapshot : public zelt::test::ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    pdev->context = ctx;
  }
  void TearDown() override {
    GrPoolDestroy(pool);
    ModelContextTest::TearDown();
  }
  GrPool* pool = GrPoolCreate();
  GrPdev* pdev = GrPendingDeviceCreate(pool);
  DrvContext* ctx = nullptr;
};

// The quality field is signed: 0 and the preset codes give 600 dpi, a
// resolution is taken as it is.
TEST_F(PdevSnapshot, ResolutionFromTheQualityField) {
  struct Case {
    uint64_t raw;
    uint16_t dpi;
  } cases[] = {{0, 600}, {0xFFFC, 600}, {0xFFFF, 600}, {1200, 1200}, {300, 300}};
  for (const Case& c : cases) {
    ItemSetRaw(ctx, 14, c.raw);  // dmPrintQuality
    ASSERT_EQ(GrLoadPdevSettings(pdev), 1);
    EXPECT_EQ(pdev->resolution, c.dpi) << c.raw;
  }
}

TEST_F(PdevSnapshot, ModeColourAndGeometry) {
  ItemSetRaw(ctx, 174, 1);  // rdmImagePrint
  ItemSetRaw(ctx, 724, 1);  // rdmJobBinder: passthrough
  ItemSetRaw(ctx, 175, 0);  // rdmColorProcess
  ItemSetRaw(ctx, 456, 1);  // rdmHidden2Func9
  ItemSetRaw(ctx, 14, 600);
  ASSERT_EQ(GrLoadPdevSettings(pdev), 1);
  EXPECT_EQ(pdev->passthrough, 1);
  EXPECT_EQ(pdev->rasterMode, 0);
  EXPECT_EQ(pdev->colourProcess, 2);  // vector, process 0, hidden function 9
  EXPECT_EQ(pdev->stream.owner, pdev);
  EXPECT_EQ(pdev->printableTenthMm.cx, pdev->printableSize.cx * 254 / 600);
  EXPECT_EQ(pdev->printMethod7, 0u);
  ItemSetRaw(ctx, 209, 7);  // rdmPrnMethod
  ASSERT_EQ(GrLoadPdevSettings(pdev), 1);
  EXPECT_EQ(pdev->printMethod7, 1u);
  EXPECT_EQ(pdev->pageFits, 0u);
}

// In the spooler's 64-bit print host on Windows 8 or later EMF spooling is
// on and no filter forces RAW output, whatever the setting says; GDI may
// then journal the job.
TEST_F(PdevSnapshot, SpoolerPrintHostSpoolsEmf) {
  struct Case {
    const char16_t* host;
    DWORD major, minor;
    uint32_t emf;
  } cases[] = {
      {u"C:\\Windows\\splwow64.exe", 10, 0, 1},
      {u"c:\\windows\\SPLWOW64.EXE", 6, 2, 1},
      {u"C:\\Windows\\splwow64.exe", 6, 1, 0},  // Windows 7
      {u"C:\\Windows\\explorer.exe", 10, 0, 0},
  };
  for (const Case& c : cases) {
    std::string error;
    ASSERT_TRUE(zplat::updateMachine(
        [&](zplat::MachineState& m) {
          m.hostProcess = c.host;
          m.osMajor = c.major;
          m.osMinor = c.minor;
        },
        &error))
        << error;
    ItemSetRaw(ctx, 193, 0);  // rdmExtOutputEMFSpool off
    ASSERT_EQ(GrLoadPdevSettings(pdev), 1);
    EXPECT_EQ(pdev->emfSpool, c.emf) << c.major << "." << c.minor;
    EXPECT_EQ(pdev->forceRawFilter, 0u);
    pdev->resolution = 600;
    DEVINFO di{};
    ASSERT_EQ(GrFillDevInfo(pdev, 7, sizeof di, &di), 1);
    EXPECT_EQ((di.flGraphicsCaps & GCAPS_DONTJOURNAL) == 0, c.emf == 1);
  }
  EngDeletePalette(pdev->defaultPalette);
}

}  // namespace
