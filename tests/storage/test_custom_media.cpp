// The custom media list in printer data: reset, save and load, bounded by
// the 16 slots and by the maximum however hostile the stored values are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font_table_fixture.h"
#include "settings/lookup_tables.h"

namespace zelt::test {
namespace {

// Checks that the custom media items survive a trip through printer data, and that bad counts or
// arrays leave the list in a defined state. The tests set the maximum item, fill slots through the
// table of item numbers, then save or load and compare the items with the stored bytes. Stored
// data is a count beside an array of 268-byte records, one per slot. The maximum must be set
// before the call under test, because it bounds the count and the array.
constexpr WORD kMax = 1536, kCount = 1537;

class CustomMediaTest : public FontTableTest {
 protected:
  // Slots are numbered from 1 while the table is indexed from 0, so n must lie in 1 to 16.
  static const CustomMediaSlotRow& slot(int n) { return TblCustomMediaSlots()[n - 1]; }
  static std::string nameOf(DrvContext* ctx, int n) {
    const BYTE* f = ItemFieldPtr(ctx, ItemFind(ctx, slot(n).nameItem));
    return std::string(reinterpret_cast<const char*>(f));
  }
  static void setSlot(DrvContext* ctx, int n, DWORD quot, const char16_t* name, DWORD charset) {
    ItemSetRaw(ctx, slot(n).baseMediaItem, quot);
    ItemSetText(ctx, ItemFind(ctx, slot(n).nameItem), name);
    ItemSetRaw(ctx, slot(n).charsetItem, charset);
  }
  // Packs two little-endian 32-bit numbers and a zero-filled name field: 4 + 4 + 260 = 268 bytes.
  // For quot 8, charset 128 and "Glossy", byte 0 is 8, byte 4 is 0x80 and the name starts at byte
  // 8.
  static std::string record(DWORD quot, DWORD charset, const std::string& name) {
    std::string r(268, '\0');
    for (int i = 0; i < 4; ++i) r[i] = char(quot >> (8 * i)), r[4 + i] = char(charset >> (8 * i));
    r.replace(8, std::min<size_t>(name.size(), 260), name.substr(0, 260));
    return r;
  }
};

TEST_F(CustomMediaTest, SixteenSlotsThreeInUseRoundTrip) {
  DrvContext* ctx = full();
  ASSERT_NE(ctx, nullptr);
  ItemSetRaw(ctx, kMax, 16);
  PdataResetCustomMedia(ctx);
  EXPECT_EQ(ItemGetRaw(ctx, kCount, nullptr), 16u);
  ItemSetRaw(ctx, kCount, 3);
  setSlot(ctx, 1, 7, u"Thick A", 0);
  setSlot(ctx, 2, 8, u"Glossy", 128);
  setSlot(ctx, 3, 9, u"Recycled", 1);
  // Slot 4 lies past the count of 3. Its values differ from the reset ones, so the loop at the end
  // can tell a reset slot from an untouched one.
  setSlot(ctx, 4, 5, u"Unused", 2);
  ASSERT_EQ(PdataSaveCustomMedia(admin, ctx), 1);
  // The array has the maximum's length, 16 x 268 = 4288, and not the 3 x 268 = 804 of the slots in
  // use.
  EXPECT_EQ(get(u"CustomMediaData").size(), 4288u);
  EXPECT_EQ(count(u"CustomMediaDataNum"), 3);
  EXPECT_EQ(get(u"CustomMediaData").substr(268, 268), record(8, 128, "Glossy"));
  setSlot(ctx, 2, 1, u"changed", 0);
  ASSERT_EQ(PdataLoadCustomMedia(admin, ctx), 1);
  EXPECT_EQ(ItemGetRaw(ctx, kCount, nullptr), 3u);
  EXPECT_EQ(ItemGetRaw(ctx, slot(2).baseMediaItem, nullptr), 8u);
  EXPECT_EQ(nameOf(ctx, 2), "Glossy");
  EXPECT_EQ(ItemGetRaw(ctx, slot(2).charsetItem, nullptr), 128u);
  for (int n = 4; n <= 16; ++n) {
    EXPECT_EQ(ItemGetRaw(ctx, slot(n).baseMediaItem, nullptr), 1u) << n;
    EXPECT_EQ(nameOf(ctx, n), "") << n;
    EXPECT_EQ(ItemGetRaw(ctx, slot(n).charsetItem, nullptr), 0u) << n;
  }
}

// Hostile stored values and maxima: the load stays inside the 16-slot table
// and the max x 268-byte array, and writes nothing back.
TEST_F(CustomMediaTest, HostileValuesAreBoundedAndNotRewritten) {
  DrvContext* ctx = full();
  ASSERT_NE(ctx, nullptr);
  const std::string sixteen = record(7, 0, "M1") + std::string(15 * 268, '\0');
  struct Case {
    const char* what;
    int64_t max;
    std::string num, data;
    int result;
    uint64_t count;
  };
  // Result 0 goes with a reset list whose count is the maximum cut to 16. An oversized count is
  // merely clamped: 0x7FFF with maximum 4 loads 4 slots. An array shorter than its count still
  // loads.
  const Case cases[] = {
      {"max 200, 40 in use", 200, u16(40), sixteen, 1, 16},
      {"max 200, array of 200 records", 200, u16(40), std::string(200 * 268, 'z'), 0, 16},
      {"count 0xFFFF", 16, u16(0xFFFF), sixteen, 1, 16},
      {"count 0x7FFF, max 4", 4, u16(0x7FFF), sixteen.substr(0, 4 * 268), 1, 4},
      {"max 0", 0, u16(3), sixteen, 0, 0},
      {"max 0xFFFF", 0xFFFF, u16(3), sixteen, 1, 3},
      {"shorter array", 16, u16(3), record(7, 0, "M1").substr(0, 100), 1, 3},
      {"count of 4 bytes", 16, u16(3) + u16(0), sixteen, 0, 16},
      {"empty count", 16, "", sixteen, 0, 16},
      {"array missing", 16, u16(2), "", 0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drop(u"CustomMediaData");
    put(u"CustomMediaDataNum", c.num);
    if (!c.data.empty()) put(u"CustomMediaData", c.data);
    ItemSetRaw(ctx, kMax, uint64_t(c.max));
    // Stale values in slot 1 make a load that leaves the items alone fail the checks below.
    setSlot(ctx, 1, 99, u"stale", 9);
    EXPECT_EQ(PdataLoadCustomMedia(admin, ctx), c.result);
    EXPECT_EQ(ItemGetRaw(ctx, kCount, nullptr), c.count);
    EXPECT_EQ(ItemGetRaw(ctx, slot(1).baseMediaItem, nullptr), c.result ? 7u : 1u);
    EXPECT_EQ(nameOf(ctx, 1), c.result ? "M1" : "");
    EXPECT_EQ(get(u"CustomMediaDataNum"), c.num);
    EXPECT_EQ(get(u"CustomMediaData"), c.data);
  }
  // A name filling its 260 bytes without a terminator is cut inside the item.
  ItemSetRaw(ctx, kMax, 16);
  put(u"CustomMediaDataNum", u16(1));
  put(u"CustomMediaData", record(3, 0, std::string(260, 'N')));
  ASSERT_EQ(PdataLoadCustomMedia(admin, ctx), 1);
  EXPECT_EQ(nameOf(ctx, 1), std::string(256, 'N'));
}

TEST_F(CustomMediaTest, SaveWritesOnlyTheBoundedListAndAFailureEndsIt) {
  DrvContext* ctx = full();
  ASSERT_NE(ctx, nullptr);
  ItemSetRaw(ctx, kMax, 200);
  PdataResetCustomMedia(ctx);
  ItemSetRaw(ctx, kCount, 40);
  ASSERT_EQ(PdataSaveCustomMedia(admin, ctx), 1);
  EXPECT_EQ(count(u"CustomMediaDataNum"), 16);
  EXPECT_EQ(get(u"CustomMediaData").size(), 16u * 268);
  // The count is written before the array. Failing the first write keeps the earlier 16, while
  // failing the second leaves the new 2 beside the old array, which still loads.
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    // Set again in each round, because the load that ended the round before replaced the count
    // item with 16.
    ItemSetRaw(ctx, kCount, 2);
    zplat::faults::arm("spooler.setdata", k);
    EXPECT_EQ(PdataSaveCustomMedia(admin, ctx), 0);
    zplat::faults::disarm("spooler.setdata");
    EXPECT_EQ(count(u"CustomMediaDataNum"), k == 0 ? 16 : 2);
    EXPECT_EQ(PdataLoadCustomMedia(admin, ctx), 1);
  }
  zplat::faults::arm("alloc", 0);
  EXPECT_EQ(PdataSaveCustomMedia(admin, ctx), 0);
  zplat::faults::disarm("alloc");
}

}  // namespace
}  // namespace zelt::test
