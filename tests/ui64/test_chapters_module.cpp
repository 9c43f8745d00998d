// The chapters and covers module on a sample-queue context: its table in
// the per-printer ini and in settings files, the loaded table's consistency,
// the limits, the trays the chapters use, the default chapter trays, the
// snapshot copies, the media copies and the libraries' builds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/bidi_query.h"
#include "features/fm_chapters.h"
#include "features/fm_codes.h"
#include "features/fm_events.h"
#include "features/fm_hooks.h"
#include "features/fm_services.h"
#include "model_context.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/tray_ordinals.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"
#include "storage/store_views.h"
#include "storage/user_lists.h"
#include "zplat/host.h"

namespace {

using zelt::test::ModelContextTest;

struct Row {
  int16_t page, tray;
  uint8_t kind, side;
  const char16_t* range;
};

class ChaptersModule : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    // Both answers live in buffers later calls reuse: kept as copies.
    iniPath = SfileGetPrinterIniPath(ctx);
    sectionName = UlistGetPrinterSection(ctx);
    ini = iniPath.c_str();
    section = sectionName.c_str();
    ASSERT_EQ(SfileCreateSharedDataDirCtx(ctx), 1);
  }
  void TearDown() override {
    zplat::faults::clear();
    ModelContextTest::TearDown();
  }
  void setTable(const std::vector<Row>& rows, int max = 20) {
    ItemSetRaw(ctx, kChapItemMax, static_cast<uint64_t>(max));
    for (int i = 0; i < FmChapLimit(ctx) || i == 0; ++i) {
      ChapterEntry* e = FmChapEntryAt(ctx, i);
      ASSERT_NE(e, nullptr);
      std::memset(e, 0, sizeof *e);
      if (i >= static_cast<int>(rows.size())) continue;
      e->page = rows[i].page;
      e->tray = rows[i].tray;
      e->kind = rows[i].kind;
      e->side = rows[i].side;
      std::u16string r = rows[i].range ? rows[i].range : u"";
      std::memcpy(e->range, r.data(), std::min<size_t>(r.size(), 16) * 2);
    }
    ItemSetRaw(ctx, kChapItemNum, rows.size());
  }
  std::vector<int> pages() {
    std::vector<int> out;
    for (int i = 0; const ChapterEntry* e = FmChapGetEntry(ctx, i); ++i) out.push_back(e->page);
    return out;
  }
  void put(const std::u16string& key, const std::u16string& value) {
    ASSERT_TRUE(ProfWriteString(section, key.c_str(), value.c_str(), ini));
  }
  std::u16string get(const std::u16string& key) {
    WCHAR buf[64];
    ProfGetString(section, key.c_str(), u"<none>", buf, 64, ini);
    return buf;
  }
  void passEnd(DWORD code, uint64_t storageClass = 3, uint64_t mode = kPdataByName) {
    PdataPassEvent e{storageClass, mode};
    CtxBroadcastEvent(ctx, code, &e);
  }
  int32_t raw(WORD id) { return static_cast<int16_t>(ItemGetRaw(ctx, id, nullptr)); }

  DrvContext* ctx = nullptr;
  std::u16string iniPath, sectionName;
  const WCHAR* ini = nullptr;
  const WCHAR* section = nullptr;
};

// The generated table holds the 33 rows in their order; a value id the
// table lacks answers ordinal 0 (and the end row), a repeated ordinal is
// shared, and a value's first row wins.
TEST(TrayOrdinals, TheTableAndItsLookups) {
  const int pairs[][2] = {{2, 0},      {3, 1},      {5, 2},      {6, 3},      {7, 25},     {169, 25},   {4, 27},
                          {618, 27},   {8, 28},     {800, 25},   {801, 25},   {823, 29},   {13743, 26}, {439, 4},
                          {839, 5},    {837, 6},    {865, 3},    {866, 4},    {13260, 16}, {13261, 17}, {13262, 18},
                          {13263, 19}, {13738, 14}, {13663, 15}, {13254, 14}, {13255, 15}, {13364, 13}, {13551, 30},
                          {13552, 31}, {13624, 1},  {13625, 2},  {13626, 3},  {13627, 4}};
  const TrayOrdinalRow* rows = TblTrayOrdinals();
  for (int i = 0; i < kTrayOrdinalRows; ++i) {
    EXPECT_EQ(rows[i].valueId, pairs[i][0]) << i;
    EXPECT_EQ(rows[i].ordinal, pairs[i][1]) << i;
    EXPECT_EQ(rows[i].stringId, i == 0 ? 13445 : pairs[i][0]) << i;
    EXPECT_EQ(FmTrayOrdinal(static_cast<WORD>(pairs[i][0])), pairs[i][1]);
  }
  EXPECT_EQ(rows[kTrayOrdinalRows].valueId, 0);
  EXPECT_EQ(FmTrayOrdinal(9999), 0);
  EXPECT_EQ(FmTrayOrdinalRow(9999)->valueId, 0);
  EXPECT_EQ(FmTrayOrdinalRow(865)->ordinal, 3);
}

TEST(ChapterCapability, KindsByAttributeBits) {
  struct Case {
    DWORD bits, kind;
    int answer;
  } cases[] = {{0x80, 0, 1}, {0x80, 1, 0}, {0x80, 3, 1}, {0x20, 1, 1}, {0x40, 2, 1}, {0x40, 1, 0},
               {0x1F, 0, 0}, {0xE0, 4, 0}, {0x20, 0, 1}, {0, 3, 0}};
  for (const Case& c : cases) EXPECT_EQ(FmChapTrayHasCapability(c.bits, c.kind), c.answer) << c.bits << "/" << c.kind;
}

// Events 23 and 18: the table goes into the printer's section as five keys
// per entry and comes back as it was; an empty entry ends the stored table
// and the count; keys a longer table left stay and are never read.
TEST_F(ChaptersModule, StoreAndLoadThroughTheIni) {
  setTable({{1, 2, 0, 1, nullptr}, {4, 3, 3, 0, u"4-9"}, {12, 0, 1, 0, nullptr}, {20, 2, 0, 2, nullptr}});
  passEnd(kFmEventSaveEnd);
  EXPECT_EQ(get(u"wdmChapterPage2"), u"4");
  EXPECT_EQ(get(u"wdmChapterKind2"), u"3");
  EXPECT_EQ(get(u"wdmChapterTray2"), u"3");
  EXPECT_EQ(get(u"wdmChapterPrint4"), u"2");
  EXPECT_EQ(get(u"wdmChapterPageRange2"), u"4-9");
  EXPECT_EQ(get(u"wdmChapterPage5"), u"<none>");

  // Another save mode or class does not store it; a load of class 3 by
  // name reads it back whole.
  setTable({{7, 1, 0, 0, nullptr}});
  passEnd(kFmEventSaveEnd, 3, 0);
  passEnd(kFmEventSaveEnd, 1, kPdataByName);
  EXPECT_EQ(get(u"wdmChapterPage1"), u"1");
  ItemSetRaw(ctx, kChapItemNum, 4);
  passEnd(kFmEventLoadEnd);
  EXPECT_EQ(pages(), (std::vector<int>{1, 4, 12, 20}));
  const ChapterEntry* e = FmChapGetEntry(ctx, 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::u16string(e->range), u"4-9");
  EXPECT_EQ(e->tray, 3);
  EXPECT_EQ(e->kind, 3);

  // Entry 2 emptied: entries 0-2 are written and the count becomes 2.
  FmChapEntryAt(ctx, 2)->page = 0;
  passEnd(kFmEventSaveEnd);
  EXPECT_EQ(raw(kChapItemNum), 2);
  EXPECT_EQ(get(u"wdmChapterPage3"), u"0");
  EXPECT_EQ(get(u"wdmChapterPage4"), u"20");  // kept, never read back
  passEnd(kFmEventLoadEnd);
  EXPECT_EQ(pages(), (std::vector<int>{1, 4}));
  EXPECT_EQ(FmChapGetEntry(ctx, 2), nullptr);
}

// Stored tables a user or another program wrote: each loads within the
// table, as the leading entries with pages 1-30000 in ascending order
// without repeats; the next store writes exactly that.
TEST_F(ChaptersModule, LoadedTablesAreConsistent) {
  struct Case {
    const char* name;
    int max, num;
    std::vector<int> stored;  // pages of entries 1..n
    std::vector<int> loaded;
  } cases[] = {
      {"plain", 10, 3, {2, 5, 9}, {2, 5, 9}},
      {"count above the limit", 3, 6, {1, 2, 3, 4, 5, 6}, {1, 2, 3}},
      {"negative page", 10, 3, {1, -5, 9}, {1}},
      {"zero mid-table", 10, 4, {1, 3, 0, 9}, {1, 3}},
      {"page past 30000", 10, 3, {40000, 3, 4}, {}},
      {"unordered with a repeat", 10, 5, {9, 3, 7, 3, 1}, {1, 3, 7, 9}},
      {"count negative", 10, -3, {1, 2}, {}},
      {"limit 0", 0, 2, {1, 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItemSetRaw(ctx, kChapItemMax, static_cast<uint64_t>(c.max));
    for (size_t i = 0; i < c.stored.size(); ++i) {
      put(u"wdmChapterPage" + std::u16string(1, u'1' + i), std::u16string(u"") + [&] {
        std::string s = std::to_string(c.stored[i]);
        return std::u16string(s.begin(), s.end());
      }());
      put(u"wdmChapterKind" + std::u16string(1, u'1' + i), u"200");
    }
    ItemSetRaw(ctx, kChapItemNum, static_cast<uint64_t>(static_cast<int64_t>(c.num)));
    FmChapLoadTable(ctx, nullptr, 0);
    EXPECT_EQ(pages(), c.loaded);
    if (!c.loaded.empty()) {
      EXPECT_EQ(raw(kChapItemNum), static_cast<int>(c.loaded.size()));
      // A kind outside 0-3 stays as stored.
      EXPECT_EQ(FmChapGetEntry(ctx, 0)->kind, 200);
    }
  }
}

// A 40-unit range text without '-' is read within the entry's 16 units.
TEST_F(ChaptersModule, LongRangeTextStaysInItsEntry) {
  ItemSetRaw(ctx, kChapItemMax, 5);
  put(u"wdmChapterPage1", u"3");
  put(u"wdmChapterKind1", u"3");
  put(u"wdmChapterPageRange1", u"3333333333333333333333333333333333333333");
  ItemSetRaw(ctx, kChapItemNum, 1);
  FmChapLoadTable(ctx, nullptr, 0);
  const ChapterEntry* e = FmChapGetEntry(ctx, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->range[14], u'3');
  EXPECT_EQ(e->range[15], 0);
  EXPECT_EQ(FmChapEntryAt(ctx, 1)->page, 0);
}

// The limits are clamped where they are read: negative reads 0, and
// nothing wraps past what the one-byte settings hold.
TEST_F(ChaptersModule, LimitsAreClampedWhenRead) {
  struct Case {
    const char16_t* text;
    int max;
  } cases[] = {{u"-1", 0}, {u"0", 0}, {u"200", 200}, {u"511", 255}, {u"512", 255}, {u"2147483647", 255}};
  for (const Case& c : cases) {
    put(u"ChapterMax", c.text);
    put(u"ChapterTrayMax", c.text);
    UlistLoadChapterLimits(ctx);
    EXPECT_EQ(ItemGetRaw(ctx, kChapItemMax, nullptr), static_cast<uint64_t>(c.max)) << std::string(c.text, c.text + 3);
    EXPECT_EQ(ItemGetRaw(ctx, kChapItemTrayMax, nullptr), static_cast<uint64_t>(c.max));
  }
}

// Event 12 reads the limits before the class load whose end reads the
// table: a table stored under "ChapterMax" 5 loads whole even though the
// context began with the limit 0.
TEST_F(ChaptersModule, LimitsAreReadBeforeTheTable) {
  put(u"ChapterMax", u"5");
  put(u"wdmChapterNum", u"3");
  put(u"wdmChapterPage1", u"2");
  put(u"wdmChapterPage2", u"4");
  put(u"wdmChapterPage3", u"6");
  ItemSetRaw(ctx, kChapItemMax, 0);
  ItemSetRaw(ctx, kChapItemNum, 0);
  ctx->work->chapterLoaded = 0;
  FmRecord<kFmEventModuleIniLoad> e{1};
  CtxBroadcastEvent(ctx, kFmEventModuleIniLoad, &e);
  EXPECT_EQ(ItemGetRaw(ctx, kChapItemMax, nullptr), 5u);
  EXPECT_EQ(pages(), (std::vector<int>{2, 4, 6}));
  EXPECT_EQ(ctx->work->chapterLoaded, 1u);
  // Once per context.
  put(u"wdmChapterNum", u"1");
  FmRecord<kFmEventModuleIniLoad> again{1};
  CtxBroadcastEvent(ctx, kFmEventModuleIniLoad, &again);
  EXPECT_EQ(again.value, 1u);
  EXPECT_EQ(pages().size(), 3u);
}

// Derivation: each distinct tray once, kind 0 into the chapter use-trays
// and kind 3 into the design ones; past eight trays the first eight stay.
TEST_F(ChaptersModule, TraysInUse) {
  // Raw trays 1, 2 and 3 are the tray values 2, 5 and 3: ordinals 0, 2, 1.
  setTable({{1, 1, 0, 0, nullptr}, {3, 1, 0, 0, nullptr}, {5, 3, 3, 0, u"5"}, {7, 4, 1, 0, nullptr},
            {9, 2, 0, 0, nullptr}});
  FmChapDeriveTrays(ctx);
  EXPECT_EQ(raw(kChapItemTrayNum), 2);
  EXPECT_EQ(raw(kChapterUseTrays[0]), 1);
  EXPECT_EQ(raw(kChapterUseTrays[1]), 2);
  EXPECT_EQ(raw(kChapItemDesignTrayNum), 1);
  EXPECT_EQ(raw(kDesignUseTrays[0]), 3);
}

// Events 8-10: the capability answer, the default trays the device query
// reports with their mask bits, and the reset to device tray code 3 (in the
// graphics library's build the reset does nothing).
TEST_F(ChaptersModule, DefaultChapterTrays) {
  FmRecord<kFmEventTrayChapterKinds> kinds{0x40, 2, 0};
  CtxBroadcastEvent(ctx, kFmEventTrayChapterKinds, &kinds);
  EXPECT_EQ(kinds.answer, 1u);
  BYTE mask = 0;
  struct Case {
    DWORD bits;
    WORD tray;
    WORD item;
    BYTE bit;
  } cases[] = {{0x20, 258, kChapItemDefTray1, 4}, {0x40, 259, kChapItemDefTray1 + 1, 8},
               {0x80, 260, kChapItemDefTray1 + 2, 16}, {0xA0, 261, kChapItemDefTray1, 4}};
  for (const Case& c : cases) {
    FmRecord<kFmEventTrayReported> r{c.bits, c.tray, &mask};
    CtxBroadcastEvent(ctx, kFmEventTrayReported, &r);
    EXPECT_EQ(ItemGetRaw(ctx, c.item, nullptr), c.tray);
    EXPECT_TRUE(mask & c.bit);
  }
  FmRecord<kFmEventTrayReported> none{0x1, 300, &mask};
  CtxBroadcastEvent(ctx, kFmEventTrayReported, &none);
  EXPECT_EQ(ItemGetRaw(ctx, kChapItemDefTray1, nullptr), 261u);

  GrFmChapEvent(ctx, kFmEventTrayPassStart, nullptr, nullptr);
  EXPECT_EQ(ItemGetRaw(ctx, kChapItemDefTray1, nullptr), 261u);
  CtxBroadcastEvent(ctx, kFmEventTrayPassStart, nullptr);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ItemGetRaw(ctx, WORD(kChapItemDefTray1 + k), nullptr), BidiTrayCodeToValue(3));
}

// Cancel undoes chapter edits at every depth: open a dialog, confirm a
// nested one, open the nested one again and confirm it, then cancel the
// outer one: the table is the one before the outer dialog.
TEST_F(ChaptersModule, NestedCancelRestoresTheOuterTable) {
  setTable({{1, 2, 0, 0, nullptr}, {5, 2, 0, 0, nullptr}});
  ASSERT_GT(CtxPushSnapshot(ctx), 0);  // outer dialog
  FmChapEntryAt(ctx, 0)->page = 2;
  ASSERT_GT(CtxPushSnapshot(ctx), 0);  // nested dialog, confirmed
  FmChapEntryAt(ctx, 1)->page = 6;
  ASSERT_EQ(CtxPopSnapshot(ctx, 0), 1);
  ASSERT_GT(CtxPushSnapshot(ctx), 0);  // nested again, confirmed
  FmChapEntryAt(ctx, 1)->page = 8;
  ASSERT_EQ(CtxPopSnapshot(ctx, 0), 1);
  EXPECT_EQ(pages(), (std::vector<int>{2, 8}));
  ASSERT_EQ(CtxPopSnapshot(ctx, 1), 1);  // outer cancelled
  EXPECT_EQ(pages(), (std::vector<int>{1, 5}));
  EXPECT_EQ(ItemGetRaw(ctx, kChapItemNum, nullptr), 2u);

  // A copy that cannot be allocated restores nothing and breaks nothing.
  zplat::faults::arm("alloc", 0, -1);
  const int pushed = CtxPushSnapshot(ctx);
  zplat::faults::clear();
  if (pushed) {
    FmChapEntryAt(ctx, 0)->page = 3;
    CtxPopSnapshot(ctx, 1);
  }
  EXPECT_EQ(FmChapGetEntry(ctx, 1)->page, 5);
}

// The settings snapshot and the table's copy are one push. When a block
// either needs cannot be had, the push fails whole: the depth and the table
// stay as they were, and a dialog opened on it does not open (the sub-dialog
// runner sees the depth). When the push is taken, a cancel brings the table
// back. Every allocation of the push fails once in turn, k = 0, 1, ...,
// until a push runs without a fault: at the first level, and at the fourth,
// whose settings block comes on first reach.
TEST_F(ChaptersModule, APushThatCannotKeepTheTableFailsWhole) {
  auto tableBytes = [&] {
    const ChapterEntry* t = FmChapTable(ctx);
    return t ? std::string(reinterpret_cast<const char*>(t), sizeof(ChapterEntry) * kChapterCapacity) : std::string();
  };
  for (int held : {0, 3}) {
    bool refused = false;
    for (int k = 0;; ++k) {
      SCOPED_TRACE(testing::Message() << "held " << held << " k " << k);
      ASSERT_LT(k, 50) << "the push never ran without a fault";
      // A fresh context: no copy and no deeper level is there yet.
      ctx = buildOnSample("zelt-full.zmd");
      ASSERT_NE(ctx, nullptr);
      setTable({{1, 2, 0, 0, nullptr}, {5, 2, 0, 0, nullptr}});
      for (int i = 0; i < held; ++i) ASSERT_GT(CtxPushSnapshot(ctx), 0);
      const std::string before = tableBytes();
      zplat::faults::arm("alloc", k, 1);
      const int pushed = CtxPushSnapshot(ctx);
      const bool faulted = zplat::faults::calls("alloc") > k;
      zplat::faults::clear();
      const bool taken = CtxSnapshotDepth(ctx) == held + 1;
      EXPECT_EQ(pushed != 0, taken);
      if (!taken) {
        EXPECT_TRUE(faulted);
        EXPECT_EQ(CtxSnapshotDepth(ctx), held);
        EXPECT_TRUE(tableBytes() == before);
        refused = true;
        continue;
      }
      // Taken: the chapter edits of the dialog go with its cancel.
      FmChapEntryAt(ctx, 0)->page = 3;
      ItemSetRaw(ctx, kChapItemNum, 1);
      ASSERT_EQ(CtxPopSnapshot(ctx, 1), 1);
      EXPECT_TRUE(tableBytes() == before);
      EXPECT_EQ(pages(), (std::vector<int>{1, 5}));
      if (!faulted) {
        EXPECT_TRUE(refused);  // some run above failed the push
        break;
      }
    }
  }
}

// Commands 303-307 copy one media setting into the other four, as 16 bits;
// other commands stay unclaimed.
TEST_F(ChaptersModule, MediaCopies) {
  const WORD media[5] = {404, 405, 406, 407, 409};
  for (int k = 0; k < 5; ++k) {
    for (int j = 0; j < 5; ++j) ItemSetRaw(ctx, media[j], 0);
    ItemSetRaw(ctx, media[k], 40 + k);
    EXPECT_EQ(FmChapCommand(ctx, static_cast<WORD>(303 + k), nullptr), 1);
    for (int j = 0; j < 5; ++j) EXPECT_EQ(ItemGetRaw(ctx, media[j], nullptr), static_cast<uint64_t>(40 + k)) << k << j;
  }
  EXPECT_EQ(FmChapCommand(ctx, 308, nullptr), 0);
  EXPECT_EQ(FmChapCommand(ctx, 299, nullptr), 0);
  // The exclusion library's build answers the copies but not the dialog's.
  EXPECT_EQ(ExcChapCommand(ctx, 305, nullptr), 1);
  EXPECT_EQ(ExcChapCommand(ctx, 300, nullptr), 0);
}

// Event 24: which transfers read or write the chapter keys of a settings
// file (bit 3 reads the language section); every write goes to the
// printer's section.
TEST_F(ChaptersModule, SettingsFileTransfers) {
  const std::u16string file = std::u16string(ini) + u".rst";
  setTable({{3, 2, 0, 1, nullptr}, {8, 2, 3, 0, u"8-10"}});
  ContextItem* num = ItemFind(ctx, kChapItemNum);
  ASSERT_NE(num, nullptr);
  SfileTransferEvent write{kSfileWrite, file.c_str()};
  CtxBroadcastEvent(ctx, kFmEventSfileTransfer, &write);
  WCHAR buf[32];
  ProfGetString(section, u"wdmChapterPageRange2", u"", buf, 32, file.c_str());
  EXPECT_EQ(std::u16string(buf), u"8-10");

  struct Case {
    uint64_t flags;
    bool preset;
    bool reads;
  } cases[] = {{1, false, true},  {5, true, true},  {5, false, false}, {9, false, true},
               {3, false, false}, {0x11, false, false}};
  for (const Case& c : cases) {
    num->state = c.preset ? (num->state | 0x4) : (num->state & ~uint64_t{0xC});
    setTable({{20, 0, 1, 0, nullptr}});
    ItemSetRaw(ctx, kChapItemNum, 2);
    SfileTransferEvent read{c.flags, file.c_str()};
    CtxBroadcastEvent(ctx, kFmEventSfileTransfer, &read);
    // Bit 3 reads the language section, which holds nothing.
    const bool language = c.flags & 8;
    const std::vector<int> loaded = language ? std::vector<int>{} : std::vector<int>{3, 8};
    const std::vector<int> untouched = {20, 0};
    EXPECT_EQ(pages(), c.reads ? loaded : untouched) << c.flags;
  }
  // Events 4-6: only the chapter settings go by name; the design trays
  // never travel in a settings file.
  PdataItemEvent byName{kPdataByName, ItemFind(ctx, 13), 0};
  CtxBroadcastEvent(ctx, kFmEventSaveItemByName, &byName);
  EXPECT_EQ(byName.answer, 1u);
  PdataItemEvent chapter{kPdataByName, ItemFind(ctx, 1025), 0};
  CtxBroadcastEvent(ctx, kFmEventLoadItemByName, &chapter);
  EXPECT_EQ(chapter.answer, 0u);
  SfileItemEvent design{ItemFind(ctx, 1033), 0};
  CtxBroadcastEvent(ctx, kFmEventSfileItem, &design);
  EXPECT_EQ(design.veto, 1u);
}

// Event 11 puts each entry's tray and print side through the sample's
// rules: no chapter sheet feeds from the large-capacity tray (11 becomes
// tray 1, in the use-tray setting that named it too) and a bypass sheet
// prints on one side; other entries and the dialog's own choices stay.
TEST_F(ChaptersModule, ValidationMovesWhatTheRulesRefuse) {
  setTable({{2, 11, 0, 0, nullptr}, {5, 4, 0, 2, nullptr}, {9, 2, 0, 2, nullptr}});
  FmChapDeriveTrays(ctx);
  ASSERT_EQ(raw(kChapterUseTrays[0]), 11);
  ItemSetRaw(ctx, kChapItemTray, 3);
  ItemSetRaw(ctx, kChapItemPrint, 0);
  CtxBroadcastEvent(ctx, kFmEventRecheck, nullptr);
  const struct {
    int16_t tray;
    uint8_t side;
  } want[] = {{1, 0}, {4, 1}, {2, 2}};
  for (int i = 0; i < 3; ++i) {
    const ChapterEntry* e = FmChapGetEntry(ctx, i);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->tray, want[i].tray) << i;
    EXPECT_EQ(e->side, want[i].side) << i;
  }
  EXPECT_EQ(pages(), (std::vector<int>{2, 5, 9}));
  EXPECT_EQ(raw(kChapterUseTrays[0]), 1);
  EXPECT_EQ(raw(kChapItemTray), 3);
  EXPECT_EQ(raw(kChapItemPrint), 0);
}

// No table (a failed allocation): no entry, nothing loaded or stored, no
// key written.
TEST_F(ChaptersModule, NoTableWritesNothing) {
  ProfWriteString(section, u"wdmChapterPage1", nullptr, ini);
  SysFreeBlock(ctx->work->chapterTable);
  ctx->work->chapterTable = nullptr;
  ctx->work->chapterCapacity = 0;
  ItemSetRaw(ctx, kChapItemMax, 10);
  ItemSetRaw(ctx, kChapItemNum, 2);
  zplat::faults::arm("alloc", 0, -1);
  EXPECT_EQ(FmChapGetEntry(ctx, 0), nullptr);
  EXPECT_EQ(FmChapStoreTable(ctx, nullptr), 0);
  EXPECT_EQ(FmChapLoadTable(ctx, nullptr, 0), 2);
  FmChapDeriveTrays(ctx);
  FmChapValidateTrays(ctx);
  zplat::faults::clear();
  EXPECT_EQ(get(u"wdmChapterPage1"), u"<none>");
}

// A table loaded through one walk of the section's lines equals the table
// read key by key, on a file of awkward lines: names in other cases, a
// key's second line, quotes, blanks, values longer than the reads take,
// names that only look like the keys, and entries past the stored count.
TEST_F(ChaptersModule, AWalkedLoadEqualsAReadPerKey) {
  std::string sectionText;
  for (const WCHAR* p = section; *p; ++p) sectionText += static_cast<char>(*p);
  const std::string text = "[" + sectionText + "]\r\n"
                           "; chapters\r\n"
                           "WDMCHAPTERPAGE1 = \"3\"\r\n"
                           "wdmChapterPage1=99\r\n"
                           "wdmchapterkind1='2'\r\n"
                           "wdmChapterTray1=  -7x\r\n"
                           "wdmChapterPrint1=\"1'\r\n"
                           "wdmChapterPageRange1=\"3-5,7\"\r\n"
                           "wdmChapterPage02=40\r\n"
                           "wdmChapterPage2x=41\r\n"
                           "wdmChapterPage2=0000000000000000000015099\r\n"
                           "wdmChapterPageRange2=12345678901234567890\r\n"
                           "wdmChapterPageRang3=9\r\n"
                           "wdmChapterPage3=  20000  \r\n"
                           "wdmChapterPageRange3=''\r\n"
                           "wdmChapterPage4=25000\r\n"
                           "wdmChapterKind4=1\r\n"
                           "wdmChapterPage5=26000\r\n"
                           "[" + sectionText + "2]\r\n"
                           "wdmChapterPage3=5\r\n";
  ASSERT_TRUE(zelt::test::putFile(ini, text.data(), text.size()));
  struct Loaded {
    int32_t count;
    std::vector<std::u16string> fields;
  };
  auto load = [&](bool views) {
    StoreViewsSetEnabled(views ? 1 : 0);
    ItemSetRaw(ctx, kChapItemMax, 20);
    ItemSetRaw(ctx, kChapItemNum, 4);
    Loaded out{FmChapLoadTable(ctx, nullptr, 0), {}};
    StoreViewsSetEnabled(1);
    for (int32_t i = 0; i < FmChapLimit(ctx); ++i) {
      const ChapterEntry* e = FmChapEntryAt(ctx, i);
      size_t n = 0;
      while (n < 16 && e->range[n]) ++n;
      out.fields.push_back(std::u16string{char16_t(e->page), char16_t(e->tray), char16_t(e->kind),
                                          char16_t(e->side)} +
                           std::u16string(e->range, n));
    }
    return out;
  };
  const Loaded each = load(false), walked = load(true);
  EXPECT_EQ(walked.count, each.count);
  EXPECT_EQ(walked.fields, each.fields);
  // The reads themselves: the first line, without blanks and quotes; a
  // number cut at the read's 23 units and a range at 15; the fifth entry
  // past the stored count not read.
  ASSERT_EQ(walked.count, 4);
  EXPECT_EQ(pages(), (std::vector<int>{3, 150, 20000, 25000}));
  const ChapterEntry* first = FmChapGetEntry(ctx, 0);
  EXPECT_EQ(first->kind, 2);
  EXPECT_EQ(first->tray, -7);
  EXPECT_EQ(std::u16string(first->range), u"3-5,7");
  EXPECT_EQ(first->side, 0);
  EXPECT_EQ(std::u16string(FmChapGetEntry(ctx, 1)->range), u"123456789012345");
}

// A store of an unchanged table writes nothing while the file holds what
// the last store left, and writes its keys again once anyone else changed
// the file, whatever the values were changed to.
TEST_F(ChaptersModule, AStoreRewritesKeysTheFileNoLongerHolds) {
  setTable({{3, 1, 0, 0, u"3-4"}, {8, 2, 0, 1, nullptr}});
  ASSERT_EQ(FmChapStoreTable(ctx, nullptr), 1);
  ASSERT_EQ(FmChapStoreTable(ctx, nullptr), 1);
  EXPECT_EQ(get(u"wdmChapterPage2"), u"8");
  // Another writer, straight through the profile call.
  ASSERT_TRUE(WritePrivateProfileStringW(section, u"wdmChapterPage2", u"9", ini));
  ASSERT_TRUE(WritePrivateProfileStringW(section, u"wdmChapterPageRange1", nullptr, ini));
  ASSERT_EQ(FmChapStoreTable(ctx, nullptr), 1);
  EXPECT_EQ(get(u"wdmChapterPage2"), u"8");
  EXPECT_EQ(get(u"wdmChapterPageRange1"), u"3-4");
}

}  // namespace
