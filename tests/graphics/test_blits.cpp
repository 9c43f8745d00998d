// Blits and images: brush fills by ROP4, bitmaps copied, stretched and
// masked, the grey and reduction rules, colour transforms, and bitmaps that
// must be refused. Expected bytes are worked out by hand.
#include <gtest/gtest.h>

#include "draw_kit.h"
#include "image/band_image.h"
#include "page/device_caches.h"
#include "state/state_cache.h"
#include "stream_decoder.h"
#include "zplat/host.h"
#include "zplat/icm.h"

using zelt::test::DrawDevice;
using zelt::test::Hex;
using zelt::test::HexOf;
namespace gdi = zplat::gdi;

namespace {

// Wraps raw record bytes in a single frame so the stream decoder will take them, then drops the
// items that are not records. A failed decode is reported through EXPECT, so the caller still gets
// whatever was decoded.
std::vector<zelt::stream::Item> Records(const std::vector<uint8_t>& records) {
  // The frame head is 8 bytes: 0xF5 first and the payload length, little-endian, at offset 4. The
  // length leaves the head out, so 68 bytes of records make a frame of 76.
  std::vector<uint8_t> frame(8 + records.size());
  frame[0] = 0xF5;
  GrPut32(frame.data() + 4, static_cast<uint32_t>(records.size()));
  // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
  if (!records.empty()) std::memcpy(frame.data() + 8, records.data(), records.size());
  zelt::stream::Decoded d = zelt::stream::decodeStream(frame.data(), frame.size(), true);
  EXPECT_TRUE(d.ok) << d.reason;
  std::vector<zelt::stream::Item> out;
  for (auto& item : d.items)
    if (item.kind == zelt::stream::Item::kRecord) out.push_back(item);
  return out;
}

// Returns a pointer into the caller's vector, or null if there is no image record. The vector must
// outlive the pointer, and assigning new records to it makes the pointer stale, so the tests look
// the image up again after each draw.
const zelt::stream::Item* FirstImage(const std::vector<zelt::stream::Item>& items) {
  for (const auto& i : items)
    if (i.type == 0x20) return &i;
  return nullptr;
}

// 32 x 3 one-bit rows 11 22 33 44 / 55 66 77 88 / 99 AA BB CC.
std::unique_ptr<gdi::Bitmap> ThreeRows(bool topDown) {
  auto b = std::make_unique<gdi::Bitmap>(gdi::BitmapSpec{BMF_1BPP, 32, 3, topDown});
  const BYTE rows[3][4] = {{0x11, 0x22, 0x33, 0x44}, {0x55, 0x66, 0x77, 0x88}, {0x99, 0xAA, 0xBB, 0xCC}};
  // The leftmost pixel is the high bit of its byte: x = 3 in row 0 gives (0x11 >> 4) & 1 = 1.
  // Setting pixels by coordinate gives the same picture for both row orders, although the rows lie
  // differently in memory.
  for (LONG y = 0; y < 3; ++y)
    for (LONG x = 0; x < 32; ++x) gdi::setPixel(b->so(), x, y, (rows[y][x / 8] >> (7 - x % 8)) & 1);
  return b;
}

}  // namespace

TEST(Blits, BrushFillsByRop4) {
  DrawDevice d;
  RECTL r{1, 2, 3, 4};
  // The rectangle record that ends each expected stream below. Its second word is the length of
  // the whole record, head included: 0x28 = 40 bytes, ten words, with the four coordinates written
  // twice.
  const std::string rect = "10 00 01 00 | 28 00 00 00 | 01 00 00 00 | 02 00 00 00 | 03 00 00 00 | 04 00 00 00"
                           "01 00 00 00 | 02 00 00 00 | 03 00 00 00 | 04 00 00 00";
  // Destination unchanged: nothing.
  EXPECT_EQ(DrvBitBlt(d.surface, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, nullptr, 0xAAAA),
            TRUE);
  // records() hands over what was drawn since the last call, so each check below sees the bytes of
  // one call.
  EXPECT_TRUE(d.records().empty());
  // BLACKNESS: the device's solid black, ROP 0xFF, one rectangle.
  EXPECT_EQ(DrvBitBlt(d.surface, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, nullptr, 0x0000),
            TRUE);
  // The first fill also sends the 40 and 32 records. The next two fills expect neither, because
  // state that has not changed is not sent again. The steps therefore depend on their order.
  EXPECT_EQ(HexOf(d.records()), HexOf(Hex("40 00 00 01 | 00 00 00 00 | 30 0C 09 00 | 00 00 00 FF | FF FF 00 00"
                                          "32 02 00 00 | 31 FF 00 00 " + rect)));
  // WHITENESS: white, ROP 0x00.
  EXPECT_EQ(DrvBitBlt(d.surface, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, nullptr, 0xFFFF),
            TRUE);
  EXPECT_EQ(HexOf(d.records()), HexOf(Hex("30 0C 09 00 | FF FF FF FF | FF FF 00 00 | 31 00 00 00 " + rect)));
  // PATCOPY with a solid brush: ROP 0xCC, the brush's colour.
  gdi::BrushPtr red = gdi::solidBrush(0xFF0000);
  EXPECT_EQ(DrvBitBlt(d.surface, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, red.get(), nullptr, 0xF0F0),
            TRUE);
  // In the 30 record the three bytes after the head follow the brush, the next three stay FF FF
  // FF, and two zero bytes fill the record up to a multiple of four.
  EXPECT_EQ(HexOf(d.records()), HexOf(Hex("30 0C 09 00 | FF 00 00 FF | FF FF 00 00 | 31 CC 00 00 " + rect)));
  // A pattern over a kept background: transparent.
  EXPECT_EQ(DrvBitBlt(d.surface, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, red.get(), nullptr, 0xAAF0),
            TRUE);
  // One colour is sent here, so three bytes and one of padding follow the head. There is no 31
  // record, as the ROP 0xCC of the fill before still stands.
  EXPECT_EQ(HexOf(d.records()), HexOf(Hex("30 08 01 00 | FF 00 00 00 | 32 01 00 00 " + rect)));
}

TEST(Blits, ThreeRowOneBitBitmapCopiedByHand) {
  for (bool topDown : {true, false}) {
    DrawDevice d;
    auto bits = ThreeRows(topDown);
    // Index 0 becomes white and 1 black, the reverse of the grey ramp, so the image has to carry
    // its palette. Its length is 56 bytes of head, 6 of palette, 12 of rows and 2 of padding: 76,
    // or 0x4C.
    gdi::XlatePtr inverted = gdi::xlateTable({0xFFFFFF, 0x000000});
    RECTL dest{10, 20, 42, 23};
    POINTL at{0, 0};
    ASSERT_EQ(DrvCopyBits(d.surface, bits->so(), nullptr, inverted.get(), &dest, &at), TRUE);
    EXPECT_EQ(HexOf(d.records()),
              HexOf(Hex("31 CC 00 00"
                        // 10, 20, 42, 23; source 0, 0; 32 wide, 3 rows; 10, 20, 32 x 3
                        "20 00 00 00 | 4C 00 00 00 | 0A 00 00 00 | 14 00 00 00 | 2A 00 00 00 | 17 00 00 00"
                        "00 00 00 00 | 00 00 00 00 | 20 00 00 00 | 03 00 00 00"
                        "0A 00 00 00 | 14 00 00 00 | 20 00 00 00 | 03 00 00 00"
                        "FF FF FF 00 | 00 00 11 22 | 33 44 55 66 | 77 88 99 AA | BB CC 00 00")))
        << (topDown ? "top-down" : "bottom-up");
    // The grey ramp (and no translation at all) goes without palette.
    gdi::XlatePtr ramp = gdi::xlateTable({0x000000, 0xFFFFFF});
    ASSERT_EQ(DrvCopyBits(d.surface, bits->so(), nullptr, ramp.get(), &dest, &at), TRUE);
    std::vector<uint8_t> r = d.records();
    // 56 bytes of head and 12 of rows. The palette and its padding are gone, and no ROP record
    // comes first because 0xCC is still set from the copy above.
    ASSERT_EQ(r.size(), 68u);
    EXPECT_EQ(r[2], 0x20);
    EXPECT_EQ(HexOf(std::vector<uint8_t>(r.begin() + 56, r.end())), HexOf(Hex("11 22 33 44 | 55 66 77 88 | 99 AA BB CC")));
  }
}

TEST(Blits, GreyRampAndMonochromeRules) {
  DrawDevice d;
  gdi::Bitmap grey(gdi::BitmapSpec{BMF_8BPP, 4, 2, true});
  std::vector<ULONG> ramp(256);
  // Every entry has three equal channels, for example 0x80 gives 0x808080. That makes the table a
  // plain ramp that needs no palette.
  for (ULONG i = 0; i < 256; ++i) ramp[i] = i | i << 8 | i << 16;
  gdi::XlatePtr rampXlate = gdi::xlateTable(ramp);
  RECTL dest{0, 0, 4, 2};
  RECTL src{0, 0, 4, 2};
  ASSERT_EQ(DrvStretchBlt(d.surface, grey.so(), nullptr, nullptr, rampXlate.get(), nullptr, nullptr, &dest, &src,
                          nullptr, COLORONCOLOR),
            TRUE);
  auto items = Records(d.records());
  ASSERT_NE(FirstImage(items), nullptr);
  EXPECT_EQ(FirstImage(items)->bytes[2], 0x22);  // 8 bits, no palette
  // A 24-bit image on a monochrome device: 8-bit grey from DrvStretchBlt,
  // 24 bits kept from DrvBitBlt (flag 0x80).
  d.pdev->colourMachine = 0;
  gdi::Bitmap photo(gdi::BitmapSpec{BMF_24BPP, 4, 2, true});
  // Three unequal channels, so the photo is not grey to begin with.
  photo.fill(0x204080);
  ASSERT_EQ(DrvStretchBlt(d.surface, photo.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &src, nullptr,
                          COLORONCOLOR),
            TRUE);
  items = Records(d.records());
  ASSERT_NE(FirstImage(items), nullptr);
  EXPECT_EQ(FirstImage(items)->bytes[2], 0x32);
  POINTL at{0, 0};
  ASSERT_EQ(DrvBitBlt(d.surface, photo.so(), nullptr, nullptr, nullptr, &dest, &at, nullptr, nullptr, nullptr, 0xCCCC),
            TRUE);
  items = Records(d.records());
  ASSERT_NE(FirstImage(items), nullptr);
  EXPECT_EQ(FirstImage(items)->bytes[2], 0xA4);  // 24 bits, no palette, from a block transfer
}

TEST(Blits, ReductionRuleSendsAShrunkPhotoAtItsDestinationSize) {
  DrawDevice d;
  d.pdev->pageFits = 1;
  gdi::Bitmap photo(gdi::BitmapSpec{BMF_24BPP, 200, 100, true});
  photo.fill(0x112233);
  RECTL src{0, 0, 200, 100};
  RECTL half{0, 0, 100, 50};
  // Half the size on both axes leaves a quarter of the pixels: 15,000 bytes of 24-bit data in
  // place of 60,000.
  ASSERT_EQ(DrvStretchBlt(d.surface, photo.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &half, &src, nullptr,
                          COLORONCOLOR),
            TRUE);
  const auto shrunk = Records(d.records());
  const auto* img = FirstImage(shrunk);
  ASSERT_NE(img, nullptr);
  // Offsets 32 and 36 of an image record hold the width and height of the pixels sent; 48 and 52
  // hold the size they cover on the page. The two pairs differ when the receiver has to scale.
  EXPECT_EQ(GrGet32(&img->bytes[32]), 100u);  // the destination's width
  EXPECT_EQ(GrGet32(&img->bytes[36]), 50u);
  RECTL twice{0, 0, 400, 200};
  ASSERT_EQ(DrvStretchBlt(d.surface, photo.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &twice, &src, nullptr,
                          COLORONCOLOR),
            TRUE);
  const auto items = Records(d.records());
  ASSERT_NE(FirstImage(items), nullptr);
  // Enlarging would only add data, so the 200 source columns are sent and the record asks for 400
  // on the page.
  EXPECT_EQ(GrGet32(&FirstImage(items)->bytes[32]), 200u);  // its own size
  EXPECT_EQ(GrGet32(&FirstImage(items)->bytes[48]), 400u);
}

TEST(Blits, MaskedStretchSendsTheMaskWhereTheSourceGoes) {
  DrawDevice d;
  gdi::Bitmap src(gdi::BitmapSpec{BMF_24BPP, 8, 1, true});
  src.fill(0x0000FF);
  gdi::Bitmap mask(gdi::BitmapSpec{BMF_1BPP, 8, 1, true});
  mask.fill(0);
  // Pixels 0 and 3 give the bits 1001 0000, which is 0x90. The pattern is not symmetrical, so a
  // row with its bits reversed would show up as 0x09.
  gdi::setPixel(mask.so(), 0, 0, 1);
  gdi::setPixel(mask.so(), 3, 0, 1);
  RECTL dest{0, 0, 8, 1};
  RECTL part{0, 0, 8, 1};
  POINTL at{0, 0};
  ASSERT_EQ(DrvStretchBlt(d.surface, src.so(), mask.so(), nullptr, nullptr, nullptr, nullptr, &dest, &part, &at,
                          COLORONCOLOR),
            TRUE);
  const auto items = Records(d.records());
  // ROP 0xCC, 0xEE, the mask, 0x88, the image.
  std::vector<std::string> shape;
  // A ROP record is listed with its value, taken from byte 1, and other records by type alone. The
  // mask and the image therefore both read "20", and their places between the ROPs tell them
  // apart.
  for (const auto& i : items) shape.push_back(i.type == 0x31 ? "rop " + HexOf({i.bytes[1]}) : HexOf({i.type}));
  EXPECT_EQ(shape, (std::vector<std::string>{"rop CC", "rop EE", "20", "rop 88", "20"}));
  // The mask's row: 1 (white) where the mask is 1, that is where the source
  // is copied (DrvStretchBlt's mask copies where it is 1).
  EXPECT_EQ(items[2].bytes[2], 0x20);
  EXPECT_EQ(items[2].bytes[56], 0x90);
}

TEST(Blits, CopyFromTheDeviceMakesTheRectangleWhite) {
  DrawDevice d;
  gdi::Bitmap into(gdi::BitmapSpec{BMF_24BPP, 4, 4, true});
  into.fill(0x123456);
  // Right and bottom edges are exclusive, so this covers pixels 1 and 2 on each axis. Pixel (0, 0)
  // lies outside and must keep its colour.
  RECTL r{1, 1, 3, 3};
  POINTL at{0, 0};
  ASSERT_EQ(DrvCopyBits(into.so(), d.surface, nullptr, nullptr, &r, &at), TRUE);
  EXPECT_EQ(gdi::getPixel(into.so(), 1, 1), 0xFFFFFFu & 0xFFFFFF);
  EXPECT_EQ(gdi::getPixel(into.so(), 0, 0), 0x123456u);
  EXPECT_TRUE(d.records().empty());
}

TEST(Blits, BadBitmapsGiveFalseWithNoPartialRecord) {
  DrawDevice d;
  gdi::Bitmap good(gdi::BitmapSpec{BMF_24BPP, 8, 8, true});
  RECTL dest{0, 0, 8, 8};
  POINTL at{0, 0};
  // One way to spoil a sound surface. The numbers follow from 8 x 8 pixels at 24 bits: a row takes
  // 24 bytes, so an lDelta of 8 makes rows overlap, and eight rows take 192 bytes, so one byte
  // less cuts into the last row.
  struct Row {
    const char* what;
    void (*bend)(SURFOBJ*);
  } rows[] = {
      {"lDelta below the row", [](SURFOBJ* s) { s->lDelta = 8; }},
      {"pvScan0 past the bits", [](SURFOBJ* s) { s->pvScan0 = static_cast<BYTE*>(s->pvBits) + s->cjBits; }},
      {"rows past cjBits", [](SURFOBJ* s) { s->cjBits -= 1; }},
      {"negative size", [](SURFOBJ* s) { s->sizlBitmap.cy = -8; }},
      {"an RLE format", [](SURFOBJ* s) { s->iBitmapFormat = BMF_8RLE; }},
      {"a PNG format", [](SURFOBJ* s) { s->iBitmapFormat = BMF_PNG; }},
  };
  for (const auto& row : rows) {
    // A copy of the SURFOBJ alone: the pixels still belong to `good`, which must outlive it. Each
    // case starts from a sound surface, so the changes do not add up.
    SURFOBJ bad = *good.so();
    row.bend(&bad);
    EXPECT_EQ(DrvCopyBits(d.surface, &bad, nullptr, nullptr, &dest, &at), FALSE) << row.what;
    // A refused copy may still leave state records behind; what must not appear is an image.
    // Reading the records here also empties them for the next case.
    for (const auto& item : Records(d.records())) EXPECT_NE(item.type, 0x20) << row.what;
  }
  // An empty destination: TRUE, no image.
  RECTL empty{5, 5, 5, 9};
  // Left equals right, so the width is 0 although the height is 4.
  EXPECT_EQ(DrvCopyBits(d.surface, good.so(), nullptr, nullptr, &empty, &at), TRUE);
  for (const auto& item : Records(d.records())) EXPECT_NE(item.type, 0x20);
  // A foreign device: FALSE.
  SURFOBJ foreign{};
  foreign.iType = STYPE_DEVICE;
  EXPECT_EQ(DrvCopyBits(&foreign, good.so(), nullptr, nullptr, &dest, &at), FALSE);
  EXPECT_EQ(DrvBitBlt(&foreign, nullptr, nullptr, nullptr, nullptr, &dest, nullptr, nullptr, nullptr, nullptr, 0), FALSE);
}

TEST(Blits, OneColourTransformAtATime) {
  DrawDevice d;
  // Counted before the first transform is made, so the later comparisons show what these calls
  // opened and did not close.
  const size_t profiles = gdi::liveProfiles(), transforms = gdi::liveTransforms();
  std::vector<BYTE> icc = gdi::minimalIccProfile();
  LOGCOLORSPACEW space{};
  auto dhpdev = reinterpret_cast<DHPDEV>(d.pdev);
  HANDLE t = DrvIcmCreateColorTransform(dhpdev, &space, nullptr, 0, icc.data(), ULONG(icc.size()), nullptr, 0, 0);
  ASSERT_NE(t, nullptr);
  gdi::ProfileInfo info;
  ASSERT_TRUE(gdi::profileInfo(d.pdev->icmTargetProfile, &info));
  EXPECT_EQ(info.type, DWORD(PROFILE_MEMBUFFER));
  // The first transform is still held, so a second one is refused.
  EXPECT_EQ(DrvIcmCreateColorTransform(dhpdev, &space, nullptr, 0, icc.data(), ULONG(icc.size()), nullptr, 0, 0),
            nullptr);
  // A handle other than the held one is refused and leaves the held one alone, which the
  // successful delete after it shows.
  EXPECT_FALSE(DrvIcmDeleteColorTransform(dhpdev, reinterpret_cast<HANDLE>(0x1234)));
  EXPECT_TRUE(DrvIcmDeleteColorTransform(dhpdev, t));
  // Back at the starting counts: the delete closed the profile along with the transform, and the
  // refused create left nothing open.
  EXPECT_EQ(gdi::liveProfiles(), profiles);
  EXPECT_EQ(gdi::liveTransforms(), transforms);
  // A pair still held goes with the device.
  ASSERT_NE(DrvIcmCreateColorTransform(dhpdev, &space, nullptr, 0, icc.data(), ULONG(icc.size()), nullptr, 0, 0),
            nullptr);
  // A device reset moves the pair: the old device keeps nothing to close.
  DrawDevice next;
  GrCopyIcmHandles(next.pdev, d.pdev);
  EXPECT_EQ(d.pdev->icmTransform, nullptr);
  // Releasing the old device first proves the move. Had it kept the handle, the count would
  // already drop here, instead of staying one above the start until the new device is released.
  GrIcmRelease(d.pdev);
  EXPECT_EQ(gdi::liveTransforms(), transforms + 1);
  GrIcmRelease(next.pdev);
  EXPECT_EQ(gdi::liveTransforms(), transforms);
  EXPECT_EQ(DrvIcmCreateColorTransform(nullptr, &space, nullptr, 0, icc.data(), 0, nullptr, 0, 0), nullptr);
  EXPECT_EQ(DrvDitherColor(nullptr, 0, 0, nullptr), ULONG(DCR_HALFTONE));
}
