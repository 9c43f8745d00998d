// Bitmap text from the engine's objects: the synthetic font's FONTOBJ and a
// STROBJ, through the glyph source the text hook hands the modes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "glyph_decoder.h"
#include "pdev/gr_pdev.h"
#include "stream/le_bytes.h"
#include "stream/stream_bare_device.h"
#include "stream_kit.h"
#include "text/bitmap_text.h"
#include "text/glyph_cache.h"
#include "text/glyph_source.h"
#include "zplat/font_host.h"

using namespace zplat::font;

namespace {

using Record = zelt::test::BufferedRecord;

struct Kit {
  GrPool* pool = GrPoolCreate();
  GrPdev* pdev = GrPendingDeviceCreate(pool);
  FONTOBJ* fo;
  GrFontRecord font{};
  explicit Kit(double em = 40) {
    FontSpec spec;
    spec.face = openFace("synthetic");
    spec.xform = scaledXform(em, 1000);
    fo = createFontObject(spec);
    font.fontId = fo->iUniq;
    font.glyphIndexKind = 2;
    std::strcpy(font.faceName, "ZELT Synthetic");
  }
  ~Kit() {
    destroyFontObject(fo);
    GrPoolDestroy(pool);
  }
  int send(STROBJ* so) {
    GrStrobjSource src;
    GrBitmapText text{GrStrobjGlyphSource(&src, so, fo), so->rclBkGround, {0, 0}, FALSE,
                      (so->flAccel & SO_VERTICAL) != 0};
    return GrEmitBitmapText(pdev, &text, &font);
  }
  std::vector<Record> take() { return zelt::test::TakeBufferedRecords(pdev); }
  const GLYPHBITS* bitsOf(char32_t c) {
    HGLYPH hg = openFace("synthetic")->glyphIndex(c);
    PVOID data = nullptr;
    FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &hg, &data);
    return static_cast<GLYPHDATA*>(data)->gdf.pgb;
  }
};

std::vector<uint8_t> decoded(const Record& r) {
  uint32_t count = GrGet32(r.bytes.data() + 8);
  int32_t cx = r.i32(12), cy = r.i32(16);
  size_t raw = size_t(cx + 7) / 8 * size_t(cy);
  if (r.bytes[26] == 0) return std::vector<uint8_t>(r.bytes.begin() + 28, r.bytes.begin() + 28 + count);
  std::vector<uint8_t> out(raw);
  EXPECT_TRUE(zelt::stream::decodeGlyphBits(r.bytes.data() + 28, count, out.data(), raw));
  return out;
}

}  // namespace

// Batches of one: the downloads carry the font's bitmaps, the run starts at
// the first glyph's bitmap corner and steps by the advance.
TEST(BitmapTextObjects, BatchedStringGoesAsDownloadsAndOneRun) {
  for (ULONG batch : {0u, 1u, 2u}) {
    Kit kit;
    StringSpec spec;
    spec.text = u"HELLO";
    spec.origin = {300, 500};
    spec.positionsInStrobj = batch == 0;
    spec.batch = batch;
    STROBJ* so = createStringObject(kit.fo, spec);
    ASSERT_EQ(kit.send(so), 1);
    auto rs = kit.take();
    ASSERT_EQ(rs.size(), 5u) << batch;
    const char16_t order[] = u"HELO";
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(rs[i].op, 0x54);
      EXPECT_EQ(rs[i].u16(24), order[i]);
      const GLYPHBITS* gb = kit.bitsOf(order[i]);
      size_t raw = size_t(gb->sizlBitmap.cx + 7) / 8 * size_t(gb->sizlBitmap.cy);
      EXPECT_EQ(decoded(rs[i]), std::vector<uint8_t>(gb->aj, gb->aj + raw));
    }
    const Record& run = rs[4];
    ASSERT_EQ(run.op, 0x55);
    EXPECT_EQ(run.i32(24), 300 + 2);  // origin x of 50 units at 0.04
    EXPECT_EQ(run.i32(28), 500 - 28);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(int16_t(run.u16(36 + 6 * i)), 24);
    destroyStringObject(so);
  }
}

// A fixed advance steps from the string's first glyph, i counted over the
// whole string (not per batch), and backwards when reversed.
TEST(BitmapTextObjects, FixedAdvanceStepsOverTheWholeString) {
  Kit kit;
  kit.font.escapement = 90;  // per-glyph records show each position
  StringSpec spec;
  spec.text = u"ABCDE";
  spec.origin = {1000, 800};
  spec.fixedAdvance = 50;
  spec.reversed = true;
  spec.positionsInStrobj = false;
  spec.batch = 2;
  STROBJ* so = createStringObject(kit.fo, spec);
  ASSERT_EQ(kit.send(so), 1);
  auto rs = kit.take();
  ASSERT_EQ(rs.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rs[i].op, 0x53);
    EXPECT_EQ(rs[i].i32(24), 1000 - 50 * i) << i;
    EXPECT_EQ(rs[i].i32(28), 800);
  }
  destroyStringObject(so);
}

// DDI_ERROR in the middle of the string and a missing pwszOrg end the call
// with 0; the records already written stay as they are.
TEST(BitmapTextObjects, EnumerationErrorsFailTheCall) {
  Kit kit;
  StringSpec spec;
  spec.text = u"ABCDEF";
  spec.positionsInStrobj = false;
  spec.batch = 2;
  spec.failBatch = 2;
  STROBJ* failing = createStringObject(kit.fo, spec);
  EXPECT_EQ(kit.send(failing), 0);
  destroyStringObject(failing);
  spec.failBatch = 0;
  spec.withText = false;
  STROBJ* textless = createStringObject(kit.fo, spec);
  EXPECT_EQ(kit.send(textless), 0);
  destroyStringObject(textless);
}
