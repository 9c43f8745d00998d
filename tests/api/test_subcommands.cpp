// The sub-commands on a handle of the full sample: profiles by index, the
// chapter table's add, delete, clear, read and compare, and the bounds every
// walk keeps whatever the chapter settings say.
#include <cstring>
#include <string>
#include <vector>

#include "api/api_subcommands.h"
#include "api_kit.h"
#include "features/fm_chapters.h"
#include "features/fm_cmm.h"
#include "settings/item.h"
#include "settings/page_lookup.h"

namespace zelt::test {
namespace {

enum : WORD { kMax = 1014, kTrayMax = 1015, kNum = 1016, kKind = 1022, kTray = 1023, kPrint = 1024 };

class ApiSubcommands : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    setPrinterString(u"ChapterMax", u"8");
    setPrinterString(u"ChapterTrayMax", u"4");
    handle = enable();
    ASSERT_NE(handle, 0u);
    ctx = ApiHandleFind(handle);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(ItemGetRaw(ctx, kMax, nullptr), 8u);
  }
  ApiSubcommandRecord run(int32_t sub, std::initializer_list<uint32_t> io, int* result = nullptr) {
    ApiSubcommandRecord r{};
    std::memset(r.io, 0xEE, sizeof r.io);
    size_t k = 0;
    for (uint32_t v : io) r.io[k++] = v;
    const int got = ApiSubcommand(ctx, sub, &r);
    if (result) *result = got;
    return r;
  }
  uint32_t add(uint32_t first, uint32_t last = 0) { return run(2, {first, 0, last}).io[3]; }
  // The used entries' first pages.
  std::vector<int> pages() {
    std::vector<int> out;
    for (int32_t i = 0; const ChapterEntry* e = FmChapGetEntry(ctx, i); ++i) out.push_back(e->page);
    return out;
  }
  std::vector<BYTE> tableBytes() {
    const auto* t = static_cast<const BYTE*>(ctx->work->chapterTable);
    return {t, t + 513 * sizeof(ChapterEntry)};
  }
  ApiHandle handle = 0;
  DrvContext* ctx = nullptr;
};

TEST_F(ApiSubcommands, AddThenDeleteKeepsTheOtherEntry) {
  EXPECT_EQ(add(3), 0u);
  EXPECT_EQ(add(7), 0u);
  EXPECT_EQ(add(5), 0u);
  EXPECT_EQ(pages(), (std::vector<int>{3, 5, 7}));
  EXPECT_EQ(run(3, {0}).io[1], 0u);
  EXPECT_EQ(run(3, {0}).io[1], 0u);
  EXPECT_EQ(pages(), (std::vector<int>{7}));
  EXPECT_EQ(ItemGetRaw(ctx, kNum, nullptr), 1u);
  EXPECT_EQ(ctx->work->chapterSavedCount, 2);
  EXPECT_EQ(ApiStateOf(ctx)->chapterIndex, 0u);
  // Clearing empties the table.
  EXPECT_EQ(run(4, {9}).io[0], 0u);
  EXPECT_TRUE(pages().empty());
  EXPECT_EQ(ctx->work->chapterSavedCount, 1);
}

// Kind 3 keeps its range text: "%d" when the last page is 0 or the first,
// else "%d-%d"; the other kinds keep none.
TEST_F(ApiSubcommands, RangeTextsOfKindThree) {
  struct Case {
    uint32_t kind, first, last;
    const char16_t* text;
  } cases[] = {{3, 5, 5, u"5"}, {3, 5, 9, u"5-9"}, {3, 20, 0, u"20"}, {0, 30, 31, u""}};
  for (const Case& k : cases) {
    run(4, {});
    ItemSetRaw(ctx, kKind, k.kind);
    ASSERT_EQ(add(k.first, k.last), 0u) << k.first;
    const ChapterEntry* e = FmChapGetEntry(ctx, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->page, int(k.first));
    EXPECT_EQ(e->kind, k.kind);
    EXPECT_EQ(std::u16string(e->range), k.text) << k.first;
  }
}

// Pages outside 1-30000, a last page below the first or past 30000, a full
// table, an overlap and too many trays: refused, nothing changed.
TEST_F(ApiSubcommands, RefusedAddsChangeNothing) {
  ASSERT_EQ(add(10), 0u);
  const std::vector<BYTE> before = tableBytes();
  struct Case {
    uint32_t first, last;
  } bad[] = {{0, 0}, {30001, 0}, {0xFFFFFFFFu, 0}, {8, 7}, {8, 30001}, {1, 0xFFFF0003u}};
  for (const Case& k : bad) {
    EXPECT_EQ(add(k.first, k.last), 1u) << k.first << "-" << k.last;
    EXPECT_EQ(tableBytes(), before);
    EXPECT_EQ(ItemGetRaw(ctx, kNum, nullptr), 1u);
  }
  // An existing range 20-25: a page inside it overlaps.
  ItemSetRaw(ctx, kKind, 3);
  ASSERT_EQ(add(20, 25), 0u);
  ItemSetRaw(ctx, kKind, 0);
  const std::vector<BYTE> ranged = tableBytes();
  EXPECT_EQ(add(22), 1u);
  EXPECT_EQ(tableBytes(), ranged);
  // Full: wdmChapterMax entries used.
  for (uint32_t p = 30; ItemGetRaw(ctx, kNum, nullptr) < 8; ++p) ASSERT_EQ(add(p), 0u);
  const std::vector<BYTE> full = tableBytes();
  EXPECT_EQ(add(2), 1u);
  EXPECT_EQ(tableBytes(), full);
  EXPECT_EQ(ItemGetRaw(ctx, kNum, nullptr), 8u);
}

TEST_F(ApiSubcommands, TrayLimitRefusesASecondTray) {
  ItemSetRaw(ctx, kTrayMax, 1);
  ItemSetRaw(ctx, kKind, 0);
  ItemSetRaw(ctx, kTray, 1);  // value 2, tray ordinal 0
  ASSERT_EQ(add(4), 0u);
  const uint64_t trays = ItemGetRaw(ctx, 1020, nullptr);  // wdmChapterTrayNum
  const std::vector<BYTE> before = tableBytes();
  ItemSetRaw(ctx, kTray, 3);  // value 3, ordinal 1
  ASSERT_NE(FmChapTrayIndex(ctx, 1), FmChapTrayIndex(ctx, 3));
  EXPECT_EQ(add(9), 1u);
  EXPECT_EQ(tableBytes(), before);
  EXPECT_EQ(ItemGetRaw(ctx, 1020, nullptr), trays);
}

// Hostile limits: the walks stop at wdmChapterMax and the capacity
// whatever wdmChapterNum says; with wdmChapterMax 0 a delete changes nothing.
TEST_F(ApiSubcommands, WalksKeepTheirBounds) {
  ASSERT_EQ(add(3), 0u);
  ASSERT_EQ(add(7), 0u);
  ItemSetRaw(ctx, kMax, 0);
  const std::vector<BYTE> before = tableBytes();
  EXPECT_EQ(run(3, {0}).io[1], 1u);
  EXPECT_EQ(tableBytes(), before);
  EXPECT_EQ(add(9), 1u);
  EXPECT_EQ(tableBytes(), before);
  // wdmChapterNum far past the table: nothing is read past it.
  ItemSetRaw(ctx, kMax, 0xFFFF);
  ItemSetRaw(ctx, kNum, 0x7FFF);
  EXPECT_EQ(run(3, {600}).io[1], 1u);
  ApiSubcommandRecord r = run(6, {});
  r.tables[0] = static_cast<const ChapterEntry*>(ctx->work->chapterTable);
  r.tables[1] = r.tables[0];
  ASSERT_EQ(ApiSubcommand(ctx, 6, &r), 1);
  EXPECT_EQ(r.io[2], 0u);
  ASSERT_EQ(add(5), 0u);
  EXPECT_EQ(pages(), (std::vector<int>{3, 5, 7}));
  EXPECT_EQ(run(5, {100000}).io[1], 0u);
}

// Sub-command 6: NULL differs; only page, kind, tray and print side count.
TEST_F(ApiSubcommands, CompareIgnoresRangeTexts) {
  ItemSetRaw(ctx, kKind, 3);
  ASSERT_EQ(add(4, 6), 0u);
  std::vector<ChapterEntry> a(513), b(513);
  std::memcpy(a.data(), ctx->work->chapterTable, 513 * sizeof(ChapterEntry));
  b = a;
  b[0].range[2] = u'9';
  ApiSubcommandRecord r{};
  r.tables[0] = a.data();
  r.tables[1] = b.data();
  ASSERT_EQ(ApiSubcommand(ctx, 6, &r), 1);
  EXPECT_EQ(r.io[2], 0u);
  b[0].side ^= 1;
  ApiSubcommand(ctx, 6, &r);
  EXPECT_EQ(r.io[2], 1u);
  r.tables[1] = nullptr;
  ApiSubcommand(ctx, 6, &r);
  EXPECT_EQ(r.io[2], 1u);
}

// Sub-command 5 reads the ini, not the table; io[5] is a kind-3 entry's
// last page.
TEST_F(ApiSubcommands, ReadsAnEntryFromTheIni) {
  struct Case {
    const char16_t* kind;
    const char16_t* range;
    uint32_t last;
  } cases[] = {{u"3", u"4-12", 12}, {u"3", u"", 4}, {u"3", u"6", 6}, {u"0", u"4-12", 0xEEEEEEEEu}};
  for (const Case& k : cases) {
    setPrinterString(u"wdmChapterPage2", u"4");
    setPrinterString(u"wdmChapterKind2", k.kind);
    setPrinterString(u"wdmChapterTray2", u"261");
    setPrinterString(u"wdmChapterPrint2", u"2");
    setPrinterString(u"wdmChapterPageRange2", k.range);
    const ApiSubcommandRecord r = run(5, {1});
    EXPECT_EQ(r.io[1], 4u);
    EXPECT_EQ(r.io[3], 261u);
    EXPECT_EQ(r.io[4], 2u);
    EXPECT_EQ(r.io[5], k.last) << std::string(k.range, k.range + std::char_traits<char16_t>::length(k.range));
  }
  EXPECT_TRUE(pages().empty());
}

// Profiles: the count, a name cut to its room and terminated, and an index
// not below the count answering 0 with the buffer as it was.
TEST_F(ApiSubcommands, ProfileNamesByIndex) {
  const std::u16string lang = UlistGetLanguageSection(ctx);
  ProfWriteString(lang.c_str(), u"CmmMax", u"16", printerIni.c_str());
  ProfWriteString(lang.c_str(), u"CmmCount", u"2", printerIni.c_str());
  WCHAR s[300];
  for (int i = 0; i < 2; ++i)
    ProfWriteString(FmCmmFormatSection(ctx, s, i), u"rdmColorMatchingMode", i ? u"Second" : u"First",
                    printerIni.c_str());
  EXPECT_EQ(ApiGetProfileCount(ctx), 2);
  if (!FmCmmNameControl(ctx)) GTEST_SKIP() << "the sample's pages lack the profile-name control";
  WCHAR name[8];
  ASSERT_EQ(ApiGetProfileName(ctx, 1, name, 8), 1);
  EXPECT_EQ(std::u16string(name), u"Second");
  ASSERT_EQ(ApiGetProfileName(ctx, 0, name, 4), 1);
  EXPECT_EQ(std::u16string(name), u"Fir");
  std::memcpy(name, u"keep", 5 * sizeof(WCHAR));
  for (int32_t index : {2, -1, 0x7FFFFFFF}) {
    EXPECT_EQ(ApiGetProfileName(ctx, index, name, 8), 0);
    EXPECT_EQ(std::u16string(name), u"keep");
  }
  EXPECT_EQ(ApiGetProfileName(ctx, 0, name, 0), 0);
}

// Without the chapter dialog page an add changes nothing and leaves io[3]
// as the caller set it; without the chapter list control a delete is
// refused.
TEST_F(ApiSubcommands, NoChapterDialogNoChange) {
  ASSERT_EQ(add(3), 0u);
  const std::vector<BYTE> before = tableBytes();
  PageDef* page = CtxFindPage(ctx, 1044);
  ASSERT_NE(page, nullptr);
  ControlDef* list = CtxFindControlByDlgId(ctx, page, 2800);
  ASSERT_NE(list, nullptr);
  page->pageId = 0xFFF0;
  list->controlId = 0xFFF1;
  EXPECT_EQ(run(2, {5}).io[3], 0xEEEEEEEEu);
  EXPECT_EQ(run(3, {0}).io[1], 1u);
  EXPECT_EQ(tableBytes(), before);
  EXPECT_EQ(ItemGetRaw(ctx, kNum, nullptr), 1u);
  page->pageId = 1044;
  list->controlId = 2800;
}

TEST_F(ApiSubcommands, UnknownSubcommandsAnswerZero) {
  int result = -1;
  run(7, {}, &result);
  EXPECT_EQ(result, 0);
  run(-1, {}, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ApiSubcommand(ctx, 0, nullptr), 0);
}

}  // namespace
}  // namespace zelt::test
