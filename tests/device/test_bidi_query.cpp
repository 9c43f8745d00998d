// The bidirectional query against the bidi fake in the driver folder: the
// session's call order, what each scripted printer sets, the model check,
// and the fake's faults (every one leaves no read past a buffer and no paper
// or media value outside its list; a failed read set puts the device section
// back byte for byte).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bidi_fixture.h"
#include "device/bidi_query.h"
#include "model_context.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "test_library.h"
#include "zplat/host.h"

namespace {

using zelt::test::bidiLog;
using zelt::test::bidiScript;

enum : WORD {
  kTrayField0 = 10111,
  kTrayOrient0 = 10143,
  kTrayPaper0 = 10175,
  kTrayMedia0 = 10207,
  kTrayLock0 = 10239,
  kMemory = 10012,
  kMemoryType = 10013,
  kDuplex = 10014,
  kSystemVersion = 10271,
  kEmulationVersion = 10272,
  kOther = 10274,
  kCoverDefTray = 10276,
  kMpDefTray = 10277,
  kReverseCoverDefTray = 10288,
  kChapterDefTray1 = 10278,  // 10278-10280: the default trays of chapter kinds 1-3
  kCustomNum = 1537,
  kCustomQuot1 = 1538,
  kCustomName1 = 1554,
  kCustomCharSet1 = 1570,
};

class BidiQueryTest : public zelt::test::ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(zelt::test::placeBidiFake(ctx));
    // The per-printer ini's folder, for the switches a test writes there.
    ASSERT_EQ(SfileCreateSharedDataDirCtx(ctx), 1);
  }
  void TearDown() override {
    zplat::faults::clear();
    zelt::test::setModuleTable(nullptr, 0);
    ModelContextTest::TearDown();
  }
  int64_t raw(WORD id) { return static_cast<int64_t>(ItemGetRaw(ctx, id, nullptr)); }
  std::string ansi(WORD id) {
    ContextItem* item = ItemFind(ctx, id);
    const BYTE* p = ItemFieldPtr(ctx, item);
    return p ? std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), ItemSize(item)))
             : std::string();
  }
  std::vector<BYTE> section() {
    const BYTE* p = ctx->devmode->bytes + kDmSection2Base;
    return std::vector<BYTE>(p, p + kDmSection2Size);
  }
  int quiet(const std::string& script) {
    bidiScript(script);
    zelt::test::clearBidiLog();
    return BidiQueryQuiet(ctx);
  }
  DrvContext* ctx = nullptr;
};

TEST_F(BidiQueryTest, TheFullSamplesPrinterInCallOrder) {
  ASSERT_EQ(quiet(""), 1);
  // The probe binds and opens once, then the session binds again.
  const std::string log = bidiLog();
  const char* order[] = {"entry\n",         "open printer=Q1 ready=1 result=1\n", "close\n", "entry\n",
                         "open printer=Q1", "model capacity=33",                  "query kind=0x2",
                         "item 1 size",     "item 1 read",                        "item 20 read",
                         "item 21 read",    "item 23 read",                       "item 2 read",
                         "item 11 read",    "item 8 read",                        "category id=15",
                         "category-item 258 read", "category-item 2 read",        "category-item 259 read",
                         "close\n"};
  size_t at = 0;
  for (const char* step : order) {
    size_t found = log.find(step, at);
    ASSERT_NE(found, std::string::npos) << step << "\n" << log;
    at = found + 1;
  }
  EXPECT_EQ(log.find("item 11 size", log.find("item 11 size") + 1), std::string::npos) << "one size call for memory";
  // Trays 3, 4, 5 and 1: slots 0, 1, 2 and 27; tray 2's paper code 22 is of
  // the second table (orientation 1).
  for (WORD slot : {0, 1, 2, 27}) EXPECT_EQ(raw(kTrayField0 + slot), 1) << slot;
  EXPECT_EQ(raw(kTrayField0 + 3), 0);
  EXPECT_EQ(raw(kTrayOrient0 + 1), 1);
  EXPECT_EQ(raw(kTrayOrient0 + 0), 0);
  EXPECT_EQ(raw(kMemory), 512 * 1024);
  EXPECT_EQ(raw(kDuplex), 1);
  EXPECT_EQ(raw(kMemoryType), 1);
  EXPECT_EQ(ansi(kSystemVersion), "ZF1.20");
  EXPECT_EQ(ansi(kEmulationVersion), "PCL6-2.1");
  EXPECT_EQ(ansi(kOther), "ZELT-OTHER");
  // Cover candidate tray 3 (value 1), MP tray 4 (3), reverse cover tray 1 (4).
  EXPECT_EQ(raw(kCoverDefTray), 1);
  EXPECT_EQ(raw(kMpDefTray), 3);
  EXPECT_EQ(raw(kReverseCoverDefTray), 4);
  EXPECT_EQ(CtxGetBidiFunc(ctx), 0x1u | 0x2 | 0x40);
  EXPECT_EQ(CtxGetBiDirect(ctx), 1u);
}

// Trays as scripted; what the tray items and the default trays become.
struct TrayCase {
  const char* name;
  const char* script;
  std::vector<std::pair<WORD, int64_t>> expect;
};
void PrintTo(const TrayCase& c, std::ostream* os) { *os << c.name; }

class BidiTrayTable : public BidiQueryTest, public ::testing::WithParamInterface<TrayCase> {};

const TrayCase kTrayCases[] = {
    // Tray code 99 is in no table: no tray item at all; the others still set.
    {"unknown_tray_code", "trays=99,3\npapers=23,23\nmedia=1,1\nattributes=0x4,0\n",
     {{kTrayField0, 1}, {kCoverDefTray, 1}}},
    // A paper code in neither table: paper 0 and orientation 1; code 1 gives
    // paper 0 with orientation 0.
    {"paper_in_neither_table", "trays=3,4\npapers=999,1\nmedia=1,1\nattributes=0,0\n",
     {{kTrayPaper0, 0}, {kTrayOrient0, 1}, {kTrayPaper0 + 1, 0}, {kTrayOrient0 + 1, 0}}},
    // Two cover candidates of the same rank: the first reported wins; code 3
    // ranks above 5 whatever the order.
    {"equal_ranks", "trays=5,3,4\npapers=0,0,0\nmedia=0,0,0\nattributes=0x4,0x4,0x8\n",
     {{kCoverDefTray, 1}, {kMpDefTray, 3}}},
    {"same_code_twice", "trays=4,4\npapers=0,0\nmedia=0,0\nattributes=0x4,0x4\n", {{kCoverDefTray, 3}}},
    // No cover candidate: the tray of code 3 (value 1).
    {"no_cover_candidate", "trays=4,5\npapers=0,0\nmedia=0,0\nattributes=0,0\n",
     {{kCoverDefTray, 1}, {kMpDefTray, 1}, {kReverseCoverDefTray, 1}}},
    // The lock bit of the attribute word.
    {"locked_tray", "trays=3,4\npapers=0,0\nmedia=0,0\nattributes=1,0\n", {{kTrayLock0, 1}, {kTrayLock0 + 1, 0}}},
    // The script's words for the chapter-kind bits join numbers with '+'.
    {"attribute_words", "trays=3,4\npapers=0,0\nmedia=0,0\nattributes=kind1+1+kind2,kind3\n",
     {{kTrayLock0, 1}, {kTrayLock0 + 1, 0}}},
    // Parallel arrays shorter than the tray list: code 0 for the rest.
    {"short_parallel_arrays", "trays=3,4,5\npapers=23\nmedia=1\nattributes=0x9\n",
     {{kTrayField0 + 2, 1}, {kTrayLock0, 1}, {kTrayLock0 + 2, 0}, {kMpDefTray, 1}}},
    // A tray count past the bytes returned reads only the trays there are.
    {"count_past_bytes", "trays=3\npapers=0\nmedia=0\nattributes=0\ncount-past.1=40\n",
     {{kTrayField0, 1}, {kTrayField0 + 1, 0}}},
    // A printer without trays: success, every tray item 0.
    {"no_trays", "trays=\n", {{kTrayField0, 0}, {kTrayField0 + 27, 0}}},
    // The chapter kinds a tray serves (bits 0x20, 0x40, 0x80) make it the
    // default tray of that kind; a kind no tray serves keeps the tray of
    // code 3 (value 1) the pass start gave it. Codes 3, 4, 5 are values 1, 3, 2.
    {"chapter_default_trays", "trays=3,4,5\npapers=0,0,0\nmedia=0,0,0\nattributes=kind3,kind1,kind2\n",
     {{kChapterDefTray1, 3}, {kChapterDefTray1 + 1, 2}, {kChapterDefTray1 + 2, 1}}},
    {"one_chapter_kind", "trays=3,4,5\npapers=0,0,0\nmedia=0,0,0\nattributes=0,0,kind2+0x4\n",
     {{kChapterDefTray1, 1}, {kChapterDefTray1 + 1, 2}, {kChapterDefTray1 + 2, 1}}},
};

TEST_P(BidiTrayTable, SetsTheTrayItems) {
  const TrayCase& c = GetParam();
  ASSERT_EQ(quiet(c.script), 1) << bidiLog();
  for (auto [id, value] : c.expect) EXPECT_EQ(raw(id), value) << "item " << id;
}
INSTANTIATE_TEST_SUITE_P(Trays, BidiTrayTable, ::testing::ValuesIn(kTrayCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BidiQueryTest, WithoutDetailsOnlyPresenceIsSet) {
  // No module asks for per-tray details.
  zelt::test::setModuleTable(nullptr, 0);
  FeatureModule none[1] = {};
  zelt::test::setModuleTable(none, 1);
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_TRUE(zelt::test::placeBidiFake(ctx));
  ItemSetRaw(ctx, kCoverDefTray, 77);
  ASSERT_EQ(quiet("trays=3,4\npapers=23,22\nmedia=1,1\nattributes=1,0x4\n"), 1);
  EXPECT_EQ(raw(kTrayField0), 1);
  EXPECT_EQ(raw(kTrayOrient0 + 1), 0);
  EXPECT_EQ(raw(kTrayLock0), 0);
  EXPECT_EQ(raw(kCoverDefTray), 77);
  EXPECT_EQ(bidiLog().find("item 20"), std::string::npos);
}

TEST_F(BidiQueryTest, MemoryAndCategoryEdges) {
  ItemSetRaw(ctx, kMemory, 1234);
  // A 3-byte memory answer holds no size: unchanged, and not even read.
  ASSERT_EQ(quiet("memory-bytes=3\n"), 1);
  EXPECT_EQ(raw(kMemory), 1234);
  EXPECT_EQ(bidiLog().find("item 11 read"), std::string::npos);
  // A byte count the fake cannot make: it refuses its own script, by name,
  // and the item stays as it was.
  for (const char* bad : {"memory-bytes=-1\n", "memory-bytes=99999999999\n"}) {
    quiet(bad);
    EXPECT_EQ(raw(kMemory), 1234) << bad;
    EXPECT_NE(bidiLog().find("script refused: memory-bytes="), std::string::npos) << bad;
  }
  // Category item 258 of needed size 0: memory type 1, nothing more read.
  ItemSetRaw(ctx, kMemoryType, 0);
  ASSERT_EQ(quiet("cat-needed.258=0\n"), 1);
  EXPECT_EQ(raw(kMemoryType), 1);
  EXPECT_EQ(bidiLog().find("category-item 2 "), std::string::npos);
  EXPECT_EQ(bidiLog().find("category-item 259"), std::string::npos);
  // Value 2 is the other memory type; a size call refused with 5 still counts.
  ASSERT_EQ(quiet("memory-type=2\nfail.cat-size.2=5\n"), 1);
  EXPECT_EQ(raw(kMemoryType), 0);
  EXPECT_EQ(ansi(kEmulationVersion), "PCL6-2.1");
  // Any other refusal of the size call: not read, and the step ends there.
  ItemSetText(ctx, ItemFind(ctx, kEmulationVersion), u"");
  ItemSetText(ctx, ItemFind(ctx, kOther), u"");
  ASSERT_EQ(quiet("fail.cat-size.2=31\n"), 1);
  EXPECT_EQ(ansi(kEmulationVersion), "");
  EXPECT_EQ(ansi(kOther), "");
  EXPECT_EQ(bidiLog().find("category-item 259"), std::string::npos);
  // Versions longer than their items are cut inside them.
  ASSERT_EQ(quiet("system-version=ABCDEFGHIJKLMNOPQRSTUVWXYZ\nother=" + std::string(60, 'o') + "\n"), 1);
  EXPECT_EQ(ansi(kSystemVersion), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(ansi(kOther), std::string(32, 'o'));
}

TEST_F(BidiQueryTest, CustomMediaBoundedToTheirSlots) {
  ctx->work->modelFlags |= 1;  // the model takes custom media
  std::string names, codes, charsets;
  for (int i = 0; i < 17; ++i) {
    names += (i ? "|" : "") + (i == 2 ? std::string(300, 'n') : "M" + std::to_string(i));
    codes += (i ? "," : "") + std::to_string(i == 3 ? 999 : 100 + i % 16);
    charsets += (i ? "," : "") + std::to_string(i);
  }
  ASSERT_EQ(quiet("custom-names=" + names + "\ncustom-codes=" + codes + "\ncustom-charsets=" + charsets + "\n"), 1)
      << bidiLog();
  EXPECT_NE(bidiLog().find("query kind=0x202011C"), std::string::npos);
  EXPECT_EQ(raw(kCustomNum), 17);
  EXPECT_EQ(ansi(kCustomName1), "M0");
  EXPECT_EQ(ansi(kCustomName1 + 2), std::string(256, 'n'));
  EXPECT_EQ(ansi(kCustomName1 + 15), "M15");
  EXPECT_EQ(raw(kCustomQuot1 + 3), 1);  // an unknown code: 1
  EXPECT_EQ(raw(kCustomCharSet1 + 15), 15);
  // Unterminated names end at the bytes returned; the pointer never passes
  // them.
  ASSERT_EQ(quiet("custom-names=A|B\ncustom-codes=100,101\ncustom-charsets=0,0\nunterminated=1\n"), 1);
  EXPECT_EQ(ansi(kCustomName1), "A");
  EXPECT_EQ(ansi(kCustomName1 + 1).substr(0, 1), "B");
  EXPECT_LE(ansi(kCustomName1 + 1).size(), 256u);
}

// The model check: lists "Models%d" of the defaults ini against the device's
// name, with the check switch of the per-printer ini.
struct ModelCase {
  const char* name;
  std::vector<const char16_t*> lists;  // Models1, Models2 ...
  int checkOn;
  const char* device;
  int result;
};
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }
class BidiModelTable : public BidiQueryTest, public ::testing::WithParamInterface<ModelCase> {};

const ModelCase kModelCases[] = {
    {"no_list_equal_name", {}, 1, "ZELT Full", 1},
    {"no_list_other_name", {}, 1, "ZELT Other", 0},
    {"no_list_check_off", {}, 0, "ZELT Other", 1},
    {"second_list_matches", {u"ZELT A", u"ZELT B"}, 1, "ZELT B", 1},
    {"case_differs", {u"zelt b"}, 1, "ZELT B", 0},
    {"list_check_off_never_matches", {u"ZELT B"}, 0, "ZELT B", 0},
    {"unterminated_device_name", {}, 0, "ZELT Full", 1},
};

TEST_P(BidiModelTable, DecidesTheSession) {
  const ModelCase& c = GetParam();
  const std::u16string defaults = SfileGetDefaultsIniPath(ctx);
  for (size_t i = 0; i < c.lists.size(); ++i) {
    std::u16string section = u"Models";
    section += char16_t(u'1' + i);
    ASSERT_TRUE(ProfWriteString(section.c_str(), ctx->work->driverName, c.lists[i], defaults.c_str()));
  }
  const std::u16string ini = SfileGetPrinterIniPath(ctx);
  ProfWriteString(SfileGetLanguageCode(ctx), u"bIsBIDISupportForZELTModel", c.checkOn ? u"1" : u"0", ini.c_str());
  std::string script = std::string("model=") + c.device + "\n";
  if (std::string(c.name) == "unterminated_device_name") script += "unterminated-model=1\n";
  EXPECT_EQ(quiet(script), c.result) << bidiLog();
}
INSTANTIATE_TEST_SUITE_P(Models, BidiModelTable, ::testing::ValuesIn(kModelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fake's faults: the query's result, and for a failed read set the
// device section as it was.
struct FaultCase {
  const char* name;
  const char* script;
  int result;
  bool sessionRan;  // the read set started (the section must then be restored)
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
class BidiFaultTable : public BidiQueryTest, public ::testing::WithParamInterface<FaultCase> {};

const FaultCase kFaultCases[] = {
    {"open_fails_5", "fail.open=5\n", 0, false},
    {"ready_flag_0", "ready=0\n", 0, false},
    {"model_name_fails", "fail.model=31\n", 0, false},
    {"query_fails_102_counts_as_open", "fail.query=102\n", 1, true},
    {"query_fails_5", "fail.query=5\n", 0, false},
    {"query_fails_other", "fail.query=1167\n", 0, false},
    {"category_fails_102_still_read", "fail.category=102\n", 1, true},
    {"category_fails_other_skips_it", "fail.category=5\n", 1, true},
    {"tray_read_answers_minus_one", "fail.item.20=31\n", 0, true},
    {"memory_read_answers_minus_one", "fail.item.11=31\n", 0, true},
    {"needed_size_grows_before_read", "grow.21=8\n", 0, true},
    {"needed_size_beyond_bound", "needed.2=2000000\n", 0, true},
    {"options_count_past_bytes", "count-past.2=1000\n", 1, true},
};

TEST_P(BidiFaultTable, FailsCleanly) {
  const FaultCase& c = GetParam();
  ItemSetText(ctx, ItemFind(ctx, kSystemVersion), u"OLDSYS");
  ItemSetText(ctx, ItemFind(ctx, kEmulationVersion), u"OLDEMU");
  ItemSetRaw(ctx, kTrayField0 + 5, 1);  // a tray the printer does not report
  std::vector<BYTE> before = section();
  EXPECT_EQ(quiet(c.script), c.result) << bidiLog();
  if (c.result == 0) {
    EXPECT_EQ(CtxGetBiDirect(ctx), 0u);
    EXPECT_EQ(ansi(kSystemVersion), "");
    EXPECT_EQ(ansi(kEmulationVersion), "");
    // Byte-identical but for the two cleared version items.
    ItemSetText(ctx, ItemFind(ctx, kSystemVersion), u"OLDSYS");
    ItemSetText(ctx, ItemFind(ctx, kEmulationVersion), u"OLDEMU");
    EXPECT_TRUE(section() == before);
  } else {
    EXPECT_EQ(raw(kTrayField0 + 5), 0);
  }
  if (c.sessionRan) {
    EXPECT_NE(bidiLog().find("model capacity"), std::string::npos);
  }
}
INSTANTIATE_TEST_SUITE_P(Faults, BidiFaultTable, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BidiQueryTest, AllocationFaultsLeaveTheSectionAndClearTheVersions) {
  bidiScript("");
  zplat::faults::arm("alloc", 1 << 30, 1);
  ASSERT_EQ(BidiQueryQuiet(ctx), 1);
  const int total = zplat::faults::calls("alloc");
  zplat::faults::disarm("alloc");
  // A spread of allocations over the whole run (about 150 runs: every
  // allocation would take too long for the normal test run), always with the
  // last ones, inside the read set.
  const int stride = total / 150 + 1;
  for (int k = 0; k <= total; k += (k + 40 >= total ? 1 : stride)) {
    ItemSetText(ctx, ItemFind(ctx, kSystemVersion), u"OLDSYS");
    ItemSetText(ctx, ItemFind(ctx, kEmulationVersion), u"OLDEMU");
    for (WORD id = kTrayField0; id < kTrayField0 + 64; ++id) ItemSetRaw(ctx, id, 0);
    std::vector<BYTE> before = section();
    zplat::faults::arm("alloc", k, 1);
    const int result = BidiQueryQuiet(ctx);
    const bool hit = zplat::faults::calls("alloc") > k;
    zplat::faults::disarm("alloc");
    if (result == 1) {
      EXPECT_EQ(raw(kTrayField0), 1) << k;
      if (!hit) return;
      continue;
    }
    // Cleared, or left when the query could not even begin (no room for
    // the blanks).
    EXPECT_EQ(ansi(kSystemVersion) == "", ansi(kEmulationVersion) == "") << k;
    ItemSetText(ctx, ItemFind(ctx, kSystemVersion), u"OLDSYS");
    ItemSetText(ctx, ItemFind(ctx, kEmulationVersion), u"OLDEMU");
    std::vector<BYTE> after = section();
    size_t first = 0;
    while (first < after.size() && after[first] == before[first]) ++first;
    ASSERT_EQ(first, after.size()) << "allocation " << k << " changed byte " << first + kDmSection2Base << "\n"
                                   << bidiLog();
  }
  FAIL() << "the query never ran without a fault (" << total << " allocations)";
}

TEST_F(BidiQueryTest, SwitchedOffOrWithoutTheLibrary) {
  // Bidirectional use off for the printer: success without the library.
  const std::u16string ini = SfileGetPrinterIniPath(ctx);
  ProfWriteString(SfileGetLanguageCode(ctx), u"bIsBIDISupportForZELT", u"0", ini.c_str());
  CtxSetBiDirect(ctx, 1);
  EXPECT_EQ(quiet(""), 1);
  EXPECT_EQ(CtxGetBiDirect(ctx), 0u);
  EXPECT_EQ(bidiLog(), "");
  ProfWriteString(SfileGetLanguageCode(ctx), u"bIsBIDISupportForZELT", u"1", ini.c_str());
  // The queue's bidirectional support off: no query, a failure.
  ctx->work->attributes &= ~DWORD(PRINTER_ATTRIBUTE_ENABLE_BIDI);
  EXPECT_EQ(quiet(""), 0);
  EXPECT_EQ(bidiLog(), "");
  ctx->work->attributes |= PRINTER_ATTRIBUTE_ENABLE_BIDI;
  // No "Models" entry: the session fails before the library is loaded
  // (only the probe binds).
  const std::u16string defaults = SfileGetDefaultsIniPath(ctx);
  ASSERT_TRUE(ProfWriteString(u"Models", nullptr, nullptr, defaults.c_str()));
  EXPECT_EQ(quiet(""), 0);
  EXPECT_EQ(bidiLog(), "entry\nopen printer=Q1 ready=1 result=1\nclose\n");
}

TEST_F(BidiQueryTest, VersionQueryWritesNoState) {
  CtxSetBiDirect(ctx, 0);
  bidiScript("");
  zelt::test::clearBidiLog();
  EXPECT_EQ(BidiQueryOptions(ctx, nullptr), 1);
  EXPECT_NE(bidiLog().find("query kind=0x104 result=1"), std::string::npos) << bidiLog();
  EXPECT_EQ(bidiLog().find("item 1 "), std::string::npos);
  EXPECT_EQ(ansi(kSystemVersion), "ZF1.20");
  EXPECT_EQ(ansi(kEmulationVersion), "PCL6-2.1");
  EXPECT_EQ(CtxGetBiDirect(ctx), 0u);
  // No system version reported: still a success, and the emulation version
  // is read.
  ItemSetText(ctx, ItemFind(ctx, kEmulationVersion), u"");
  bidiScript("needed.8=0\n");
  EXPECT_EQ(BidiQueryOptions(ctx, nullptr), 1);
  EXPECT_EQ(ansi(kEmulationVersion), "PCL6-2.1");
  bidiScript("fail.item.8=31\n");
  EXPECT_EQ(BidiQueryOptions(ctx, nullptr), 0);
  EXPECT_EQ(ansi(kSystemVersion), "");
}

TEST(BidiCodes, LookupsFollowTheTables) {
  WORD orient = 9;
  EXPECT_EQ(BidiPaperCodeToValue(23, &orient), 1);
  EXPECT_EQ(orient, 0);
  EXPECT_EQ(BidiPaperCodeToValue(22, &orient), 1);
  EXPECT_EQ(orient, 1);
  EXPECT_EQ(BidiPaperCodeToValue(0, &orient), 0);
  EXPECT_EQ(orient, 0);
  EXPECT_EQ(BidiPaperCodeToValue(-5, &orient), 0);
  EXPECT_EQ(orient, 1);
  EXPECT_EQ(BidiMediaCodeToValue(6), 257);  // the first of its two rows
  EXPECT_EQ(BidiMediaCodeToValue(0), 0);
  EXPECT_EQ(BidiTrayCodeToValue(13), 2);
  EXPECT_EQ(BidiTrayCodeToValue(12), 0);  // a fallback row only
  EXPECT_EQ(BidiTrayCodeToPaperItem(11), kTrayPaper0 + 25);
  EXPECT_EQ(BidiTrayCodeToLockItem(1), kTrayLock0 + 27);
  EXPECT_EQ(BidiOptionCodeToItem(145), 10072);
  const int32_t codes[] = {0, 102, 101, 102};
  EXPECT_EQ(BidiPickPreferredTray(codes, 4), 101);
  const int32_t none[] = {0, 999};
  EXPECT_EQ(BidiPickPreferredTray(none, 2), 0);
}

}  // namespace

namespace {

// Two queries at once, on two threads and two queues: each run binds its
// own copy of the slots, and neither run's unload reaches the other.
TEST_F(BidiQueryTest, TwoThreadsTwoQueues) {
  HANDLE second = zelt::test::openFixtureQueue(u"Q2");
  ASSERT_NE(second, nullptr);
  DrvContext* other = CtxBuild(second, second, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(zelt::test::placeBidiFake(other));
  int results[2] = {0, 0};
  auto run = [](DrvContext* c, int* ok) {
    for (int i = 0; i < 8; ++i) *ok += BidiQueryQuiet(c);
  };
  std::thread a(run, ctx, &results[0]);
  std::thread b(run, other, &results[1]);
  a.join();
  b.join();
  EXPECT_EQ(results[0], 8);
  EXPECT_EQ(results[1], 8);
  EXPECT_EQ(ItemGetRaw(other, kTrayField0, nullptr), 1u);
  EXPECT_EQ(raw(kTrayField0), 1);
  CtxFree(other, 5);
  ClosePrinter(second);
}

}  // namespace

namespace {

int g_failedSlots = 0;
DWORD g_lastError = 0;
void countFailedSlot(DrvContext*, const BidiOps* ops) {
  ++g_failedSlots;
  g_lastError = BidiLastError(ops);
}

// The application-interface build reads the last error right after each
// failed slot: the hook sees it before anything else runs.
TEST_F(BidiQueryTest, FailedSlotsReachTheHookWithTheirLastError) {
  BidiSetFailedSlotHook(&countFailedSlot);
  struct {
    const char* script;
    int calls;
    DWORD error;
  } cases[] = {
      {"fail.open=14\n", 1, 14},
      {"fail.model=14\n", 1, 14},
      {"fail.query=56\n", 1, 56},
      {"fail.query=102\n", 1, 102},
      {"fail.category=10\n", 1, 10},
      {"", 0, 0},
  };
  for (auto& c : cases) {
    g_failedSlots = 0;
    g_lastError = 0;
    quiet(c.script);
    EXPECT_EQ(g_failedSlots, c.calls) << c.script;
    EXPECT_EQ(g_lastError, c.error) << c.script;
  }
  BidiSetFailedSlotHook(nullptr);
}

}  // namespace

namespace {

// Category 15 read alone, through slots a test writes: a category that does
// not open answers 0 and reads nothing; 102 counts as open.
DWORD g_categoryError = 0;
BOOL WINAPI openCategoryScripted(HANDLE, HANDLE* category, WORD, DWORD) {
  if (g_categoryError == 0) {
    *category = reinterpret_cast<HANDLE>(15);
    return TRUE;
  }
  SetLastError(g_categoryError);
  return FALSE;
}
BOOL WINAPI categoryItemScripted(HANDLE, WORD, DWORD item, void* buffer, DWORD bytes, DWORD* needed) {
  static const char kVersion[] = "EMU-7";
  if (item != 2) {
    SetLastError(31);
    return FALSE;
  }
  *needed = sizeof kVersion;
  if (!buffer || bytes < sizeof kVersion) {
    SetLastError(5);  // the size call's answer
    return FALSE;
  }
  std::memcpy(buffer, kVersion, sizeof kVersion);
  return TRUE;
}

TEST_F(BidiQueryTest, CategoryReadsAnswerWhetherTheCategoryOpened) {
  BidiOps ops = {};
  ops.openCategory = &openCategoryScripted;
  ops.getCategoryItem = &categoryItemScripted;
  struct {
    DWORD error;
    int result;
    const char* version;
  } cases[] = {{0, 1, "EMU-7"}, {102, 1, "EMU-7"}, {5, 0, "OLD"}};
  for (auto& c : cases) {
    g_categoryError = c.error;
    for (auto read : {&BidiReadEmulationVersion, &BidiReadSystemItems}) {
      ItemSetText(ctx, ItemFind(ctx, kEmulationVersion), u"OLD");
      EXPECT_EQ(read(&ops, nullptr, ctx), c.result) << c.error;
      EXPECT_EQ(ansi(kEmulationVersion), c.version) << c.error;
    }
  }
}

}  // namespace
