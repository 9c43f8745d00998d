// The full sample as it comes, through the status exports: a sheet turned
// landscape keeps a staple position of the staple list, whatever position
// the job had (the model's default among them).
#include "status_kit.h"

#include "public/zeltdrv_api.h"
#include "settings/item.h"

namespace {

using zelt::test::CommonRecord;
using zelt::test::StatusTest;

constexpr WORD kStapleType = 121;

bool marked(const BYTE* bitmap, uint32_t id) { return bitmap[(id - 1) >> 3] & (0x80u >> ((id - 1) & 7)); }

class SampleStatus : public StatusTest {};

TEST_F(SampleStatus, ALandscapeSheetKeepsAListedStaplePosition) {
  struct Row {
    const char* name;
    uint32_t position;  // set through item 20 first (0: the model's default)
    uint64_t stored;    // rdmStapleType afterwards
  } rows[] = {
      {"the model's default", 0, 1},
      {"two staples, chosen", 49, 49},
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
      ASSERT_EQ(ZELTDrvSetStatus(h, 20, &staple, nullptr, 0), 0);
    }
    CommonRecord landscape{1, 2};
    BYTE bitmap[64] = {};
    ASSERT_EQ(ZELTDrvSetStatus(h, 6, &landscape, bitmap, 0), 0);
    ContextItem* item = ItemFind(ctx, kStapleType);
    const uint64_t stored = ItemGetRaw(ctx, kStapleType, nullptr);
    EXPECT_EQ(stored, row.stored);
    EXPECT_EQ(ItemIsListedValue(ctx, item, stored), 1);
    EXPECT_FALSE(marked(bitmap, 20));
    CommonRecord got{};
    ASSERT_EQ(ZELTDrvGetStatus(h, 20, &got, 0), 32);
    EXPECT_EQ(got.value, row.stored);
    disable(h);
  }
}

}  // namespace
