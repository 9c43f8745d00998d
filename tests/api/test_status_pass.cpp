// The consequence pass after a set on fixture rows of the full sample: the
// rules it runs, the public DEVMODE it re-derives, and which items the
// changed-status bitmap reports.
#include "status_kit.h"

#include "api/api_caps.h"

#include "fixture_queue.h"
#include "settings/devmode_public.h"
#include "storage/user_lists.h"

namespace {

using zelt::test::CommonRecord;
using zelt::test::FixtureRows;
using zelt::test::StatusTest;
using zelt::test::statusScript;

constexpr WORD kStatusPassDmCopies = 12;
constexpr WORD kStatusPassDmColor = 15;
constexpr WORD kStatusPassMediaType = 54;
constexpr WORD kStatusPassFuncSelectDuplex = 58;
constexpr WORD kFuncSelectCover = 65;
constexpr WORD kStatusPassFuncSelectMargin = 67;
constexpr WORD kStatusPassDuplexType = 94;
constexpr WORD kShiftDir = 95;
constexpr WORD kStatusPassStapleType = 121;
constexpr WORD kCoverType = 124;
constexpr WORD kStatusPassBrightness = 138;
constexpr WORD kStatusPassBrightnessLine = 991;
constexpr WORD kStatusPassDspUnit = 171;
constexpr WORD kStatusPassUseUserMacro = 176;
constexpr WORD kChapterNum = 1016;
constexpr WORD kSmoothing = 182;
constexpr int64_t kStatusPassEnvelope = 276, kLabel = 262, kPlain = 258;

bool marked(const BYTE* bitmap, uint32_t id) { return (bitmap[(id - 1) >> 3] & (0x80u >> ((id - 1) & 7))) != 0; }

std::vector<uint32_t> markedIds(const BYTE* bitmap, uint32_t bytes) {
  std::vector<uint32_t> ids;
  for (uint32_t id = 1; id <= bytes * 8; ++id)
    if (marked(bitmap, id)) ids.push_back(id);
  return ids;
}

// The handler runs `change` and answers 1.
void handlerDoes(std::function<void(DrvContext*, void*)> change) {
  statusScript().set = [change](DrvContext* c, uint32_t, void* record) -> int32_t {
    change(c, record);
    return 1;
  };
}

TEST_F(StatusTest, ObjectVariantsByKind) {
  EXPECT_EQ(ApiObjectVariant(nullptr, kStatusPassBrightness, 0), 990);
  EXPECT_EQ(ApiObjectVariant(nullptr, kStatusPassBrightness, 1), 991);
  EXPECT_EQ(ApiObjectVariant(nullptr, kStatusPassBrightness, 2), 992);
  EXPECT_EQ(ApiObjectVariant(nullptr, kStatusPassBrightness, 3), kStatusPassBrightness);
  EXPECT_EQ(ApiObjectVariant(nullptr, 163, 1), 1088);  // rdmQualityFuncColorRevision
  EXPECT_EQ(ApiObjectVariant(nullptr, 143, 2), 1007);  // rdmColorBalanceB
  EXPECT_EQ(ApiObjectVariant(nullptr, kStatusPassDmCopies, 0), kStatusPassDmCopies);
  EXPECT_EQ(ApiObjectVariant(nullptr, 0, 0), 0);
}

// The item that was set is marked only by its own tests: duplex pairs the
// rules would have turned the record's value into.
TEST_F(StatusTest, ItemSetIsMarkedOnlyByItsOwnTest) {
  FixtureRows rows;
  rows.handled(15, kStatusPassDuplexType);
  rows.handled(20, kStatusPassDmCopies);
  const ApiHandle h = enableAt(rows);
  ASSERT_NE(h, 0u);
  struct Case {
    uint32_t id;
    uint64_t now;     // what the handler leaves in the main setting
    uint32_t record;  // the record's value
    bool marks;
  } cases[] = {{15, 18, 17, true}, {15, 17, 18, true}, {15, 17, 19, true},
               {15, 17, 17, false}, {15, 1, 2, false}, {20, 5, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.now << " " << c.record);
    const WORD main = c.id == 15 ? kStatusPassDuplexType : kStatusPassDmCopies;
    handlerDoes([&](DrvContext* x, void*) { ItemSetRaw(x, main, c.now); });
    CommonRecord rec;
    rec.value = c.record;
    BYTE bitmap[64];
    ASSERT_EQ(ApiSetStatus(h, c.id, &rec, bitmap, 0), 0);
    EXPECT_EQ(marked(bitmap, c.id), c.marks);
  }
}

// Other items by their related settings, availability and switch rules.
TEST_F(StatusTest, OtherItemsAreMarkedByWhatChangedAndIsStillAvailable) {
  FixtureRows rows;
  rows.handled(9, kStatusPassDmCopies);
  rows.handled(12, kFuncSelectCover, {kFuncSelectCover, kCoverType});  // switch rule, mode 3
  rows.handled(16, kStatusPassDuplexType);                                       // state judge: duplex on
  rows.handled(17, kSmoothing);                                        // exclusion: media not plain
  rows.handled(18, kStatusPassFuncSelectMargin, {kStatusPassFuncSelectMargin, kShiftDir});
  rows.handled(40, kStatusPassBrightness);                                       // per-object variants
  // A model with a shift-margin range: status 18 keeps its mark.
  rows.caps(34).query = [](DrvContext*, uint32_t, void*) -> int32_t { return 1; };
  const ApiHandle h = enableAt(rows);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  ASSERT_EQ(ApiIsSettingSelectable(ctx, kSmoothing, 0, 1), 1);
  struct Case {
    const char* name;
    std::function<void(DrvContext*)> before;  // the state the set starts from
    std::function<void(DrvContext*)> change;  // what item 9's handler changes
    std::vector<uint32_t> marks;
  } cases[] = {
      {"nothing", [](DrvContext*) {}, [](DrvContext*) {}, {}},
      {"cover type with the cover off", [](DrvContext* x) { ItemSetRaw(x, kFuncSelectCover, 0); },
       [](DrvContext* x) { ItemSetRaw(x, kCoverType, ItemGetRaw(x, kCoverType, nullptr) + 1); }, {}},
      {"shift direction with the margin unchanged", [](DrvContext*) {},
       [](DrvContext* x) { ItemSetRaw(x, kShiftDir, ItemGetRaw(x, kShiftDir, nullptr) + 1); }, {}},
      {"shift direction with the margin", [](DrvContext* x) { ItemSetRaw(x, kStatusPassFuncSelectMargin, 0); },
       [](DrvContext* x) {
         ItemSetRaw(x, kShiftDir, ItemGetRaw(x, kShiftDir, nullptr) + 1);
         ItemSetRaw(x, kStatusPassFuncSelectMargin, 1);
       },
       {18}},
      {"newly disabled duplex type", [](DrvContext* x) { ItemSetRaw(x, kStatusPassFuncSelectDuplex, 0); },
       [](DrvContext* x) {
         ItemSetRaw(x, kStatusPassFuncSelectDuplex, 1);
         ItemSetRaw(x, kStatusPassDuplexType, 2);
       },
       {15, 16}},  // the duplex item follows its switch and type
      {"duplex type already disabled", [](DrvContext* x) { ItemSetRaw(x, kStatusPassFuncSelectDuplex, 1); },
       [](DrvContext* x) { ItemSetRaw(x, kStatusPassDuplexType, ItemGetRaw(x, kStatusPassDuplexType, nullptr) == 1 ? 2 : 1); }, {}},
      {"smoothing", [](DrvContext* x) { ItemSetRaw(x, kStatusPassFuncSelectDuplex, 0); },
       [](DrvContext* x) { ItemSetRaw(x, kSmoothing, 2); }, {17}},
      {"newly excluded smoothing", [](DrvContext*) {},
       [](DrvContext* x) {
         ItemSetRaw(x, kStatusPassMediaType, kLabel);
         ItemSetRaw(x, kSmoothing, 2);
       },
       {3}},  // the media type's own item sees its change
      {"line art brightness", [](DrvContext*) {},
       [](DrvContext* x) { ItemSetRaw(x, kStatusPassBrightnessLine, ItemGetRaw(x, kStatusPassBrightnessLine, nullptr) + 3); }, {40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The starting state goes through a set of its own, so the baseline of
    // the next set holds it.
    handlerDoes([&](DrvContext* x, void*) { c.before(x); });
    CommonRecord rec;
    ASSERT_EQ(ApiSetStatus(h, 9, &rec, nullptr, 0), 0);
    handlerDoes([&](DrvContext* x, void*) { c.change(x); });
    BYTE bitmap[64];
    std::memset(bitmap, 0xA5, sizeof bitmap);
    ASSERT_EQ(ApiSetStatus(h, 9, &rec, bitmap, 0), 0);
    EXPECT_EQ(markedIds(bitmap, 64), c.marks);
    // Back to a plain start: media and staple as the model has them.
    handlerDoes([](DrvContext* x, void*) {
      ItemSetRaw(x, kStatusPassMediaType, kPlain);
      ItemSetRaw(x, kSmoothing, 1);
    });
    ASSERT_EQ(ApiSetStatus(h, 9, &rec, nullptr, 0), 0);
  }
}

// The sample gives rdmShiftMarginY no range (capability 34 answers 0), so
// a set clears status 18's bit whatever the pass marked.
TEST_F(StatusTest, NoShiftMarginRangeClearsStatusEighteen) {
  FixtureRows rows;
  rows.handled(9, kStatusPassDmCopies);
  rows.handled(18, kStatusPassFuncSelectMargin, {kStatusPassFuncSelectMargin, kShiftDir});
  const ApiHandle h = enableAt(rows);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(ApiGetCaps(h, 34, nullptr), 0);
  handlerDoes([](DrvContext* x, void*) { ItemSetRaw(x, kStatusPassFuncSelectMargin, 0); });
  CommonRecord rec;
  ASSERT_EQ(ApiSetStatus(h, 9, &rec, nullptr, 0), 0);
  handlerDoes([](DrvContext* x, void*) {
    ItemSetRaw(x, kShiftDir, ItemGetRaw(x, kShiftDir, nullptr) + 1);
    ItemSetRaw(x, kStatusPassFuncSelectMargin, 1);
  });
  BYTE bitmap[64];
  std::memset(bitmap, 0xA5, sizeof bitmap);
  ASSERT_EQ(ApiSetStatus(h, 9, &rec, bitmap, 0), 0);
  EXPECT_EQ(markedIds(bitmap, 64), std::vector<uint32_t>{});
}

TEST_F(StatusTest, RulesRunWithoutABitmap) {
  FixtureRows rows;
  rows.handled(9, kStatusPassFuncSelectDuplex);
  const ApiHandle h = enableAt(rows);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  // Duplex on envelopes: the duplex rules turn it off.
  handlerDoes([](DrvContext* x, void*) {
    ItemSetRaw(x, kStatusPassMediaType, kStatusPassEnvelope);
    ItemSetRaw(x, kStatusPassFuncSelectDuplex, 1);
  });
  CommonRecord rec;
  ASSERT_EQ(ApiSetStatus(h, 9, &rec, nullptr, 0), 0);
  EXPECT_EQ(ItemGetRaw(ctx, kStatusPassFuncSelectDuplex, nullptr), 0u);
}

TEST_F(StatusTest, ColourMacroTurnsOnBelowVersionSixOnly) {
  for (int32_t version : {5, 6}) {
    SCOPED_TRACE(version);
    FixtureRows rows;
    rows.handled(35, kStatusPassDmColor);
    const ApiHandle h = enableAt(rows, version);
    ASSERT_NE(h, 0u);
    DrvContext* ctx = ctxOf(h);
    ItemSetRaw(ctx, kStatusPassUseUserMacro, 0);
    CommonRecord rec;
    BYTE bitmap[32];
    const int32_t r = ApiSetStatus(h, 35, &rec, version < 6 ? bitmap : nullptr, 0);
    // From version 6 the macro stays off, so the sample, which describes
    // user macros, refuses the colour item at the macro gate (its error
    // shows from version 9).
    EXPECT_EQ(r, version < 6 ? 0 : -1);
    EXPECT_EQ(ItemGetRaw(ctx, kStatusPassUseUserMacro, nullptr), version < 6 ? 1u : 0u);
    disable(h);
  }
}

// A set of the chapter item writes the work settings with its table, and
// is marked when the chapter function is not what its record asked.
TEST_F(StatusTest, TheChapterItemStoresItsTable) {
  setPrinterString(u"ChapterMax", u"20");
  FixtureRows rows;
  rows.handled(67, 0);
  const ApiHandle h = enableAt(rows);
  ASSERT_NE(h, 0u);
  handlerDoes([](DrvContext* x, void*) {
    ChapterEntry* t = FmChapTable(x);
    t[0] = {5, 1, 1, 0, {u'5'}};
    ItemSetRaw(x, kChapterNum, 1);
  });
  CommonRecord rec;
  rec.value = 1;  // the function on, which the handler does not do
  BYTE bitmap[64];
  ASSERT_EQ(ApiSetStatus(h, 67, &rec, bitmap, 0), 0);
  EXPECT_EQ(markedIds(bitmap, 64), std::vector<uint32_t>{67});
  EXPECT_EQ(printerString(u"wdmChapterNum"), u"1");
  EXPECT_EQ(printerString(u"wdmChapterPage1"), u"5");
  rec.value = 0;
  ASSERT_EQ(ApiSetStatus(h, 67, &rec, bitmap, 0), 0);
  EXPECT_EQ(markedIds(bitmap, 64), std::vector<uint32_t>{});
}

TEST_F(StatusTest, CustomPaperFromTheRecordInTheDisplayUnit) {
  FixtureRows rows;
  rows.handled(7, kStatusPassDmCopies);
  const ApiHandle h = enableAt(rows);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  struct Case {
    uint64_t unit;
    uint16_t width, length;
    short tenthWidth, tenthLength;
  } cases[] = {{0, 1500, 2500, 1500, 2500}, {1, 850, 1100, 2159, 2794}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    ItemSetRaw(ctx, kStatusPassDspUnit, c.unit);
    uint8_t rec[32] = {2};
    const uint32_t custom = 256;
    std::memcpy(rec + 4, &custom, 4);
    std::memcpy(rec + 8, &c.width, 2);
    std::memcpy(rec + 12, &c.length, 2);
    ASSERT_EQ(ApiSetStatus(h, 7, rec, nullptr, 0), 0);
    const auto* dm = reinterpret_cast<const DEVMODEW*>(ctx->devmode->bytes);
    EXPECT_EQ(dm->dmPaperSize, 256);
    EXPECT_EQ(dm->dmPaperWidth, c.tenthWidth);
    EXPECT_EQ(dm->dmPaperLength, c.tenthLength);
    EXPECT_EQ(dm->dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PAPERSIZE), DWORD(DM_PAPERWIDTH | DM_PAPERLENGTH));
  }
}

// Versions changed by another handle after enable: the availability rows
// stay those enable made, the bitmap takes the length of the call's version.
TEST_F(StatusTest, VersionsChangedAfterEnable) {
  FixtureRows rows;
  rows.handled(9, kStatusPassDmCopies);
  rows.handled(16, kStatusPassDuplexType);
  rows.handled(262, kStatusPassDuplexType);
  const ApiHandle a = enableAt(rows, 5);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(ApiStateOfHandle(a)->availabilityRows, 36u);
  ASSERT_NE(zelt::test::openFixtureQueue(u"Q2"), nullptr);
  setIniVersion(u"20");
  const ApiHandle b = enable("Q2");
  ASSERT_NE(b, 0u);
  init(b, 20);
  handlerDoes([](DrvContext* x, void*) { ItemSetRaw(x, kStatusPassDuplexType, ItemGetRaw(x, kStatusPassDuplexType, nullptr) == 1 ? 2 : 1); });
  CommonRecord rec;
  BYTE bitmap[64];
  ASSERT_EQ(ApiSetStatus(a, 9, &rec, bitmap, 0), 0);
  // 262 has no availability row on this handle: its change is reported.
  // The duplex item follows the type too.
  EXPECT_EQ(markedIds(bitmap, 64), (std::vector<uint32_t>{15, 16, 262}));
  init(b, 5);
  auto* small = static_cast<BYTE*>(std::malloc(32));
  ASSERT_EQ(ApiSetStatus(a, 9, &rec, small, 0), 0);
  EXPECT_EQ(markedIds(small, 32), (std::vector<uint32_t>{15, 16}));
  std::free(small);
}

}  // namespace
