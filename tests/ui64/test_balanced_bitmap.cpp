// The balanced preview of a bitmap with more than 8 bits per pixel: such a
// bitmap has no colour table, so no transparent colour and no mask; it is
// combined with the target as it is. (ANDed with a mask that was never
// drawn, it used to vanish.) The bitmap comes from a language library of the
// test's own making, since the sample libraries hold 4- and 8-bit pictures
// only.
#include <gtest/gtest.h>

#include <string>

#include "mem_canvas.h"
#include "model_context.h"
#include "pictures/pictures.h"
#include "resource_library.h"
#include "settings/context.h"

namespace {

using zplat::paint::Image;

constexpr int kId = 6001;  // a language-library id of the range table
constexpr int kWidth = 4, kHeight = 2;
constexpr BYTE kBlue = 0x20, kGreen = 0x40, kRed = 0xC0;

using zelt::test::ResourceLibrary;

// A packed 24-bit DIB of one colour.
std::string deepDib() {
  std::string d;
  ResourceLibrary::put32(d, 40);
  ResourceLibrary::put32(d, kWidth);
  ResourceLibrary::put32(d, kHeight);
  ResourceLibrary::put16(d, 1);
  ResourceLibrary::put16(d, 24);
  for (int i = 0; i < 6; ++i) ResourceLibrary::put32(d, 0);  // BI_RGB, no size, resolution or table
  const int stride = (kWidth * 24 + 31) / 32 * 4;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) d += std::string{char(kBlue), char(kGreen), char(kRed)};
    d.append(static_cast<size_t>(stride - kWidth * 3), '\0');
  }
  return d;
}

class BalancedBitmap : public zelt::test::ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    CreateDirectoryW(u"C:\\Deep", nullptr);
    // The context's language library becomes the test's own.
    ResourceLibrary().bitmap(kId, deepDib()).installAsLanguage(ctx, kPath);
  }
  static constexpr const WCHAR* kPath = u"C:\\Deep\\TV76C1us.DLL";
  DrvContext* ctx = nullptr;
};

TEST_F(BalancedBitmap, ABitmapOfMoreThanEightBitsIsCombinedWithoutAMask) {
  const uint32_t colour = uint32_t{kRed} << 16 | uint32_t{kGreen} << 8 | kBlue;
  struct Case {
    DWORD flags;  // any flag makes the bitmap's own size the box
    int x, y;
  };
  for (const Case k : {Case{0, 2, 3}, Case{kPicBase, 0, 0}}) {
    zelt::test::MemCanvas target(8, 6, 0x000000);
    const RECT box{0, 0, 8, 6};
    ctx->work->pictures.stretched = 0;
    DlgDrawBalancedBitmap(ctx, target.dc, &box, k.x, k.y, kId, k.flags);
    const Image i = target.image();
    EXPECT_EQ(i.at(k.x, k.y), colour) << k.flags;
    EXPECT_EQ(i.at(k.x + kWidth - 1, k.y + kHeight - 1), colour) << k.flags;
    // Outside the bitmap the target stays.
    EXPECT_EQ(i.at(k.x + kWidth, k.y), 0u) << k.flags;
    EXPECT_EQ(i.at(k.x, k.y + kHeight), 0u) << k.flags;
  }
  ctx->work->pictures.stretched = 0;
}

}  // namespace
