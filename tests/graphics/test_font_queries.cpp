// The device-font query hooks on a device without device fonts.
#include <gtest/gtest.h>

#include "pdev/gr_pdev.h"
#include "pdev/later_hooks.h"
#include "stream/stream_bare_device.h"

namespace {
// Calls the font query hooks directly on a pending device and checks that each reports "no fonts"
// in its own way: an error, an empty list or a plain success. The pool owns the device, so it is
// created first and destroyed last. Results and the last error are preset before the checks, so a
// value left untouched shows up.
struct Device {
  GrPool* pool = GrPoolCreate();
  GrPdev* pdev = GrPendingDeviceCreate(pool);
  DHPDEV dh() const { return reinterpret_cast<DHPDEV>(pdev); }
  ~Device() { GrPoolDestroy(pool); }
};
}  // namespace

TEST(FontQueries, NoDeviceFontIsEverFound) {
  Device dev;
  ULONG_PTR id = 77;
  SetLastError(0);
  EXPECT_EQ(DrvQueryFont(dev.dh(), 0, 1, &id), nullptr);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

  id = 77;
  SetLastError(0);
  // Kerning pairs are answered with an array holding just the all-zero terminator, an empty list
  // rather than null.
  auto* pairs = static_cast<FD_KERNINGPAIR*>(DrvQueryFontTree(dev.dh(), 0, 1, QFT_KERNPAIRS, &id));
  ASSERT_NE(pairs, nullptr);
  EXPECT_EQ(pairs[0].wcFirst, 0);
  EXPECT_EQ(pairs[0].wcSecond, 0);
  EXPECT_EQ(pairs[0].fwdKern, 0);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(DrvQueryFontTree(dev.dh(), 0, 1, QFT_GLYPHSET, &id), nullptr);
  EXPECT_EQ(GetLastError(), 0u);  // no error: simply none
  EXPECT_EQ(DrvQueryFontTree(dev.dh(), 0, 1, QFT_LIGATURES, &id), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  id = 5;
  // A null device fails, yet the id is still cleared from 5 to 0.
  EXPECT_EQ(DrvQueryFontTree(nullptr, 0, 1, QFT_KERNPAIRS, &id), nullptr);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

  SetLastError(0);
  GLYPHDATA gd{};
  EXPECT_EQ(DrvQueryFontData(dev.dh(), nullptr, 2, 0, &gd, nullptr, 0), LONG(FD_ERROR));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

  SetLastError(0);
  // Asking for zero widths succeeds without arrays; one glyph, as below, is already an error.
  EXPECT_TRUE(DrvQueryAdvanceWidths(dev.dh(), nullptr, QAW_GETWIDTHS, nullptr, nullptr, 0));
  EXPECT_TRUE(DrvQueryAdvanceWidths(dev.dh(), nullptr, QAW_GETEASYWIDTHS, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), 0u);
  HGLYPH hg = 3;
  USHORT width = 0;
  EXPECT_FALSE(DrvQueryAdvanceWidths(dev.dh(), nullptr, QAW_GETWIDTHS, &hg, &width, 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // An unknown mode is refused even when the count is zero.
  EXPECT_FALSE(DrvQueryAdvanceWidths(dev.dh(), nullptr, 7, nullptr, nullptr, 0));
  EXPECT_FALSE(DrvQueryAdvanceWidths(nullptr, nullptr, QAW_GETWIDTHS, nullptr, nullptr, 0));
}
