// The full sample as it comes, through the status exports: a sheet turned
// landscape keeps a staple or punch position of its list, whatever position
// the job had (the model's default among them).
#include "status_kit.h"

#include "public/zeltdrv_api.h"
#include "settings/item.h"

namespace {

using zelt::test::CommonRecord;
using zelt::test::StatusTest;

constexpr WORD kStatusSampleStapleType = 121, kPunchType = 120;

bool statusSampleMarked(const BYTE* bitmap, uint32_t id) { return bitmap[(id - 1) >> 3] & (0x80u >> ((id - 1) & 7)); }

class SampleStatus : public StatusTest {};

TEST_F(SampleStatus, ALandscapeSheetKeepsAListedStapleOrPunchPosition) {
  struct Row {
    const char* name;
    uint32_t status;    // the switch's item: 20 staple, 21 punch
    WORD setting;       // its position setting
    uint32_t position;  // set through the item first (0: the model's default)
    uint64_t stored;    // the position setting afterwards
  } rows[] = {
      {"staple, the model's default", 20, kStatusSampleStapleType, 0, 1},
      {"two staples, chosen", 20, kStatusSampleStapleType, 49, 49},
      // The sample's punch switch stays off (its unit is not installed): the
      // default position is what a turned sheet must keep.
      {"punch, the model's default", 21, kPunchType, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    setIniVersion(u"20");
    const ApiHandle h = enable();
    ASSERT_NE(h, 0u);
    init(h, 20);
    DrvContext* ctx = ctxOf(h);
    if (row.position) {
      CommonRecord staple{1, row.position, {0, 0, 0, 0, 0, 1}};
      ASSERT_EQ(ZELTDrvSetStatus(h, row.status, &staple, nullptr, 0), 0);
    }
    CommonRecord landscape{1, 2};
    BYTE bitmap[64] = {};
    ASSERT_EQ(ZELTDrvSetStatus(h, 6, &landscape, bitmap, 0), 0);
    ContextItem* item = ItemFind(ctx, row.setting);
    const uint64_t stored = ItemGetRaw(ctx, row.setting, nullptr);
    EXPECT_EQ(stored, row.stored);
    EXPECT_EQ(ItemIsListedValue(ctx, item, stored), 1);
    EXPECT_FALSE(statusSampleMarked(bitmap, row.status));
    CommonRecord got{};
    ASSERT_EQ(ZELTDrvGetStatus(h, row.status, &got, 0), 32);
    EXPECT_EQ(got.value, row.stored);
    disable(h);
  }
}

}  // namespace
