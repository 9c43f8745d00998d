// The id tables: limits by version, lookups, the support bitmaps, the
// status-id bitmap and the small shared tables, with fixture rows through
// the per-library answer.
#include <gtest/gtest.h>

#include "api/api_state.h"
#include "api/api_tables.h"
#include "api_items_kit.h"

namespace {

// Ids count from 1 and the most significant bit comes first: id 35 is byte 34 >> 3 = 4, mask 0x80
// >> 2 = 0x20, and id 257 is the first bit of byte 32. Id 0 would wrap to a huge index, so it must
// not be passed.
bool bit(const BYTE* map, uint32_t id) { return (map[(id - 1) >> 3] & (0x80u >> ((id - 1) & 7))) != 0; }

class ApiTables : public ::testing::Test {
 protected:
  void SetUp() override { ApiResetProcessState(); }
  void TearDown() override {
    // A test's fixture rows are locals of its body and are gone by now, so the pointer to them is
    // withdrawn here even if the body left early.
    zelt::test::setApiItemTables(nullptr);
    ApiResetProcessState();
  }
  // The bitmaps as enable builds them: at the highest version.
  void build(int32_t highest, int32_t inEffect) {
    ApiSetHighestVersion(highest);
    ApiSetVersionInEffect(highest);
    ApiBuildSupportBitmaps();
    // Changed only after the build, so a test can pair the bitmaps of one version with the lookup
    // limits of another.
    ApiSetVersionInEffect(inEffect);
  }
};

TEST_F(ApiTables, TheRowsHoldEveryIdOfTheirRanges) {
  const ApiItemTables* t = ApiSharedItemTables();
  ASSERT_EQ(ApiLibraryItemTables(), t);
  // Ids run without gaps, so a low row sits at id - 1 and a high row at id - 257; the checks below
  // index by that.
  for (uint32_t i = 0; i < t->statusLowCount; ++i) EXPECT_EQ(t->statusLow[i].id, i + 1);
  for (uint32_t i = 0; i < t->statusHighCount; ++i) EXPECT_EQ(t->statusHigh[i].id, i + 257);
  for (uint32_t i = 0; i < t->capsLowCount; ++i) EXPECT_EQ(t->capsLow[i].id, i + 1);
  for (uint32_t i = 0; i < t->capsHighCount; ++i) EXPECT_EQ(t->capsHigh[i].id, i + 257);
  EXPECT_EQ(t->capsExt[1].id, 0x40000u);
  // A disabled id keeps its row, so the rows after it do not shift.
  for (uint32_t id : {37u, 44u}) EXPECT_EQ(t->statusLow[id - 1].enabled, 0u);
  for (uint32_t id : {58u, 59u, 68u}) EXPECT_EQ(t->capsLow[id - 1].enabled, 0u);
}

TEST_F(ApiTables, StatusBitmapByVersion) {
  struct Case {
    int32_t version;
    int32_t length;
    std::vector<uint32_t> set, clear;
  };
  // The answer is 32 bytes while no id from 257 up is included and 64 once they are. Clear ids
  // such as 44 and 263 lie inside the range, below ids that are set.
  const Case cases[] = {
      {3, 32, {1, 35}, {36, 37}},
      {4, 32, {1, 35, 36}, {37}},
      {6, 64, {45, 257, 264}, {37, 44, 46, 263}},
      {25, 64, {81, 269}, {37, 44, 263}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    build(c.version, c.version);
    // A null buffer asks for the length alone.
    EXPECT_EQ(ApiStatusBitmap(nullptr), c.length);
    // Filled with ones, so a clear bit shows that the call wrote it, and byte 32 shows where the
    // short form stops.
    std::vector<BYTE> map(64, 0xFF);
    EXPECT_EQ(ApiStatusBitmap(map.data()), c.length);
    for (uint32_t id : c.set) EXPECT_TRUE(bit(map.data(), id)) << id;
    for (uint32_t id : c.clear) EXPECT_FALSE(bit(map.data(), id)) << id;
    if (c.length == 32) { EXPECT_EQ(map[32], 0xFF); }  // not written
  }
}

TEST_F(ApiTables, IdsThatAreNeverSupported) {
  build(20, 20);
  // The first argument 0 selects the caps ids, 1 the status ids.
  for (uint32_t id : {58u, 59u, 68u, 273u}) EXPECT_EQ(ApiIsIdSupported(0, id), 0) << id;
  EXPECT_EQ(ApiIsIdSupported(0, 0x40000), 1);
  EXPECT_EQ(ApiIsIdSupported(0, 0x30001), 0);
  EXPECT_EQ(ApiIsIdSupported(1, 0), 0);
  EXPECT_EQ(ApiIsIdSupported(1, 600), 0);
  EXPECT_EQ(ApiIsIdSupported(1, 263), 0);
  EXPECT_EQ(ApiFindCapsItem(600), nullptr);
  EXPECT_EQ(ApiFindStatusItem(0), nullptr);
  EXPECT_EQ(ApiFindStatusItem(600), nullptr);
  // Id 100 falls in the gap between the end of the low ids and 257.
  EXPECT_EQ(ApiFindStatusItem(100), nullptr);
  ASSERT_NE(ApiFindCapsItem(0x40000), nullptr);
  EXPECT_EQ(ApiFindCapsItem(0x40000)->id, 0x40000u);
}

// Supported at the highest version, outside the limits of the version in
// effect: the bit is set, the lookup finds no row.
TEST_F(ApiTables, Status81AtHighest20InEffect19) {
  build(20, 19);
  EXPECT_EQ(ApiIsIdSupported(1, 81), 1);
  EXPECT_EQ(ApiFindStatusItem(81), nullptr);
  EXPECT_NE(ApiFindStatusItem(80), nullptr);
}

TEST_F(ApiTables, VersionsOutsideTheTableAreHeldToIt) {
  struct Case {
    int32_t version;
    uint32_t statusLow, statusHigh, capsLow, capsHigh;
  };
  // Version 25 is past the end and takes the last limits; -5 gives the same zeros as 0.
  const Case cases[] = {{25, 81, 269, 145, 282}, {-5, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {12, 60, 269, 92, 282}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ApiSetVersionInEffect(c.version);
    EXPECT_EQ(ApiStatusIdLimit(0), c.statusLow);
    EXPECT_EQ(ApiStatusIdLimit(1), c.statusHigh);
    EXPECT_EQ(ApiCapsIdLimit(0), c.capsLow);
    EXPECT_EQ(ApiCapsIdLimit(1), c.capsHigh);
    // The third caps range has the same limit at each of these versions.
    EXPECT_EQ(ApiCapsIdLimit(2), 3u);
  }
  ApiSetVersionInEffect(-5);
  EXPECT_EQ(ApiFindStatusItem(1), nullptr);
  EXPECT_EQ(ApiStatusBitmap(nullptr), 32);
}

TEST_F(ApiTables, FixtureRowsComeThroughTheLibraryAnswer) {
  // A copy of the rows with status 5 disabled.
  const ApiItemTables* shared = ApiSharedItemTables();
  std::vector<StatusItemDef> low(shared->statusLow, shared->statusLow + shared->statusLowCount);
  low[4].enabled = 0;
  // A shallow copy: the other row pointers still lead to the shared tables, and low must outlive
  // its use.
  ApiItemTables fixture = *shared;
  fixture.statusLow = low.data();
  zelt::test::setApiItemTables(&fixture);
  build(20, 20);
  EXPECT_EQ(ApiIsIdSupported(1, 5), 0);
  EXPECT_EQ(ApiIsIdSupported(1, 6), 1);
  zelt::test::setApiItemTables(nullptr);
  // The bitmaps are built again after the tables change back, so that status 5 returns.
  build(20, 20);
  EXPECT_EQ(ApiIsIdSupported(1, 5), 1);
}

TEST_F(ApiTables, SwitchLinksAndColours) {
  const StatusSwitchLink* row = nullptr;
  EXPECT_EQ(ApiFindSwitchSetting(12, &row), 65);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->mode, 3u);
  EXPECT_EQ(ApiFindSwitchSetting(262, nullptr), 176);
  // A status without a link answers 0.
  EXPECT_EQ(ApiFindSwitchSetting(16, &row), 0);
  const ApiColourEntry* magenta = ApiFindColour(5);
  ASSERT_NE(magenta, nullptr);
  EXPECT_EQ(magenta->red, 255);
  EXPECT_EQ(magenta->green, 0);
  EXPECT_EQ(magenta->blue, 255);
  EXPECT_EQ(ApiFindColour(7), nullptr);
}

}  // namespace
