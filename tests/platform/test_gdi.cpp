// The GDI engine's surfaces and palettes.
#include <gtest/gtest.h>

#include "test_root.h"
#include "zplat/gdi_host.h"
#include "zplat/zplat.h"

namespace {

namespace gdi = zplat::gdi;

// Drives bitmap surfaces, device surfaces, palettes and the recording writer through the calls a
// driver would make, then reads the result back from a locked SURFOBJ or from the host's info
// structures. The fixture gives each test a fresh root and clears armed faults, so a fault left
// over from one test cannot fail an allocation in the next. Handles are created, inspected,
// deleted and then tried again, and the live counts show whether a refused or deleted object was
// left behind.
class Gdi : public ::testing::Test {
 protected:
  void SetUp() override {
    zelt::test::useFreshRoot();
    zplat::faults::clear();
  }
};

TEST_F(Gdi, BitmapRowsBothWays) {
  struct Case {
    LONG cx, cy;
    ULONG format;
    LONG lWidth;
    FLONG fl;
    LONG stride;  // expected |lDelta|
  };
  // A zero lWidth asks the engine for the stride: 33 pixels at 1 bpp take 5 bytes and become 8, 7
  // pixels at 24 bpp take 21 and become 24. A given lWidth need only cover the row, so 22 stays 22
  // although it is no multiple of 4.
  const Case cases[] = {
      {33, 5, BMF_1BPP, 0, BMF_TOPDOWN, 8},      // 5 bytes rounded to 4
      {33, 5, BMF_1BPP, 0, 0, 8},                // bottom-up
      {7, 3, BMF_24BPP, 0, BMF_TOPDOWN, 24},     // 21 bytes rounded to 4
      {7, 3, BMF_24BPP, 22, 0, 22},              // given stride kept
      {4960, 2, BMF_1BPP, 620, BMF_TOPDOWN, 620},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy << " format " << c.format << " fl " << c.fl);
    HBITMAP bm = EngCreateBitmap(SIZEL{c.cx, c.cy}, c.lWidth, c.format, c.fl, nullptr);
    ASSERT_NE(bm, nullptr);
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bm));
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->iType, STYPE_BITMAP);
    EXPECT_EQ(so->cjBits, static_cast<ULONG>(c.stride * c.cy));
    BYTE* bits = static_cast<BYTE*>(so->pvBits);
    if (c.fl & BMF_TOPDOWN) {
      EXPECT_EQ(so->pvScan0, so->pvBits);
      EXPECT_EQ(so->lDelta, c.stride);
    } else {
      // pvScan0 is the top row, which lies last in memory here. For 33 x 5 with stride 8 it is
      // bits + 32, and four steps of -8 bring the bottom row to bits.
      EXPECT_EQ(so->pvScan0, bits + (c.cy - 1) * c.stride);
      EXPECT_EQ(so->lDelta, -c.stride);
    }
    for (ULONG i = 0; i < so->cjBits; ++i) ASSERT_EQ(bits[i], 0) << "not zeroed at " << i;
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(bm)));
  }
}

TEST_F(Gdi, BitmapRefusals) {
  EXPECT_EQ(EngCreateBitmap(SIZEL{0, 5}, 0, BMF_1BPP, 0, nullptr), nullptr);
  EXPECT_EQ(EngCreateBitmap(SIZEL{5, -1}, 0, BMF_1BPP, 0, nullptr), nullptr);
  EXPECT_EQ(EngCreateBitmap(SIZEL{5, 5}, 0, 99, 0, nullptr), nullptr);
  EXPECT_EQ(EngCreateBitmap(SIZEL{33, 5}, 4, BMF_1BPP, 0, nullptr), nullptr);  // stride below the row
  EXPECT_EQ(EngCreateBitmap(SIZEL{0x7FFFFFFF, 0x7FFFFFFF}, 0, BMF_32BPP, 0, nullptr), nullptr);
  // The stride alone is 196608 bytes; times 65536 rows that is 12884901888, more than a 32-bit
  // cjBits can hold.
  EXPECT_EQ(EngCreateBitmap(SIZEL{65536, 65536}, 0, BMF_24BPP, 0, nullptr), nullptr);
  // An armed fault is used up by the allocation it fails, so it is armed again before each of the
  // three creates.
  zplat::faults::arm("alloc");
  EXPECT_EQ(EngCreateBitmap(SIZEL{8, 8}, 0, BMF_1BPP, 0, nullptr), nullptr);
  zplat::faults::arm("alloc");
  EXPECT_EQ(EngCreateDeviceSurface(nullptr, SIZEL{8, 8}, BMF_24BPP), nullptr);
  zplat::faults::arm("alloc");
  ULONG two[2] = {0, 0xFFFFFF};
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 2, two, 0, 0, 0), nullptr);
  EXPECT_EQ(gdi::liveSurfaces(), 0u);
  EXPECT_EQ(gdi::livePalettes(), 0u);
}

TEST_F(Gdi, CallerBitsStayTheCallers) {
  BYTE bits[4 * 3] = {};
  HBITMAP bm = EngCreateBitmap(SIZEL{8, 3}, 4, BMF_1BPP, BMF_TOPDOWN, bits);
  ASSERT_NE(bm, nullptr);
  gdi::SurfaceInfo info;
  ASSERT_TRUE(gdi::surfaceInfo(reinterpret_cast<HSURF>(bm), &info));
  EXPECT_EQ(info.so.pvBits, bits);
  // The array is on this test's stack, so deleting the surface must not free it; engineBits is
  // what tells the two kinds of memory apart.
  EXPECT_FALSE(info.engineBits);
  EXPECT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(bm)));
}

TEST_F(Gdi, AssociationGivesTheDevicesPdev) {
  HSURF s = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(0x1234), SIZEL{100, 200}, BMF_24BPP);
  ASSERT_NE(s, nullptr);
  HDEV dev = gdi::createDevice();
  // 0x99 did not come from createDevice. The refusal leaves the surface free to be associated with
  // a real device below.
  EXPECT_FALSE(EngAssociateSurface(s, reinterpret_cast<HDEV>(0x99), HOOK_BITBLT));
  // Pairing comes before association: the surface is expected to report the paired 0x5678 as its
  // dhpdev.
  ASSERT_TRUE(gdi::pairDevice(dev, reinterpret_cast<DHPDEV>(0x5678)));
  ASSERT_TRUE(EngAssociateSurface(s, dev, HOOK_BITBLT | HOOK_TEXTOUT));
  ASSERT_TRUE(EngMarkBandingSurface(s));
  gdi::SurfaceInfo info;
  ASSERT_TRUE(gdi::surfaceInfo(s, &info));
  EXPECT_EQ(info.so.iType, STYPE_DEVICE);
  EXPECT_EQ(info.so.pvBits, nullptr);
  EXPECT_EQ(info.so.dhsurf, reinterpret_cast<DHSURF>(0x1234));
  EXPECT_EQ(info.so.dhpdev, reinterpret_cast<DHPDEV>(0x5678));
  EXPECT_EQ(info.so.hdev, dev);
  EXPECT_EQ(info.hooks, static_cast<FLONG>(HOOK_BITBLT | HOOK_TEXTOUT));
  EXPECT_TRUE(info.banding);
  EXPECT_TRUE(EngDeleteSurface(s));
  EXPECT_FALSE(EngDeleteSurface(s));  // a deleted handle is refused
  EXPECT_FALSE(EngMarkBandingSurface(s));
  EXPECT_EQ(EngLockSurface(s), nullptr);
  gdi::deleteDevice(dev);
}

TEST_F(Gdi, Palettes) {
  ULONG two[2] = {0x000000, 0xFFFFFF};
  HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 2, two, 0, 0, 0);
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  ASSERT_NE(indexed, nullptr);
  ASSERT_NE(bgr, nullptr);
  // An indexed palette needs at least one colour, while PAL_BGR above is accepted with none.
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, nullptr, 0, 0, 0), nullptr);
  EXPECT_EQ(EngCreatePalette(0x40, 0, nullptr, 0, 0, 0), nullptr);
  gdi::PaletteInfo info;
  ASSERT_TRUE(gdi::paletteInfo(indexed, &info));
  EXPECT_EQ(info.mode, static_cast<ULONG>(PAL_INDEXED));
  EXPECT_EQ(info.colors, (std::vector<ULONG>{0x000000, 0xFFFFFF}));
  EXPECT_TRUE(EngDeletePalette(indexed));
  EXPECT_TRUE(EngDeletePalette(bgr));
  EXPECT_FALSE(EngDeletePalette(bgr));
  EXPECT_EQ(gdi::livePalettes(), 0u);
}

TEST_F(Gdi, RecordingWriterShortAndFailedWrites) {
  gdi::RecordingWriter w;
  // Calls count from 0: call 0 takes all 5 bytes, call 1 only 2, and call 2 fails.
  w.shortAt(1, 2);
  w.failAt(2);
  char data[5] = {'a', 'b', 'c', 'd', 'e'};
  DWORD n = 0;
  EXPECT_TRUE(gdi::RecordingWriter::write(&w, data, 5, &n));
  EXPECT_EQ(n, 5u);
  EXPECT_TRUE(gdi::RecordingWriter::write(&w, data, 5, &n));
  // A short write still returns TRUE, so only the returned count reveals it.
  EXPECT_EQ(n, 2u);
  EXPECT_FALSE(gdi::RecordingWriter::write(&w, data, 5, &n));
  // bytes holds what was accepted, calls the sizes asked for: the short and the failed write both
  // log 5, and the failed one adds no bytes.
  EXPECT_EQ(w.bytes, "abcdeab");
  EXPECT_EQ(w.calls, (std::vector<DWORD>{5, 5, 5}));
}

}  // namespace
