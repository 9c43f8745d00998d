// The special-page items through the exports: front cover (12), inserted
// sheets (13), back and reverse covers (64, 65), the special-page media
// (66) and the chapter list (67), on a queue of the full sample with the
// cover settings the sample does not describe added (inserted sheets, back
// and reverse covers, and the rules the rows need).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api_kit.h"
#include "public/zeltdrv_api.h"
#include "status_kit.h"

#include "api/status_covers_ids.h"
#include "api/status_records.h"
#include "features/fm_chapters.h"
#include "model/model_image.h"
#include "settings/item.h"
#include "settings/page_lookup.h"

namespace {

using zelt::test::StatusRegions;
using zelt::test::captureRegions;

using namespace covers_ids;

// What the sample lacks for these items: the inserted sheets, the back and
// reverse covers with their trays and outside print, and rules: the front
// cover's type 3 hidden from the bypass tray and type 1 disabled while
// duplex is on, the inserted sheet's type 2 disabled under duplex, the back
// cover's type 3 hidden from tray 1; turning the back cover on prints the
// front cover (a rule-driven change of rdmCoverType), and a thick insert
// media prints the reverse cover's outside.
constexpr const char* kCoverFixture = R"(
*% ---- Fixture: inserted sheets, back and reverse covers ----
*OpenUI *ZLD_rdmFuncSelectMark: Boolean
*DefaultZLD_rdmFuncSelectMark: False
*CloseUI: *ZLD_rdmFuncSelectMark

*OpenUI *ZLD_rdmMarkPaperType: PickOne
*DefaultZLD_rdmMarkPaperType: RDMMARKPAPERTYPE_0
*ZLD_rdmMarkPaperType RDMMARKPAPERTYPE_0: ""
*ZLD_rdmMarkPaperType RDMMARKPAPERTYPE_1: ""
*ZLD_rdmMarkPaperType RDMMARKPAPERTYPE_2: ""
*CloseUI: *ZLD_rdmMarkPaperType

*OpenUI *ZLD_rdmMPInputTray: PickOne
*DefaultZLD_rdmMPInputTray: RDMMPINPUTTRAY_1
*ZLD_rdmMPInputTray RDMMPINPUTTRAY_1: ""
*ZLD_rdmMPInputTray RDMMPINPUTTRAY_3: ""
*CloseUI: *ZLD_rdmMPInputTray

*OpenUI *ZLD_rdmFuncSelectBack: Boolean
*DefaultZLD_rdmFuncSelectBack: False
*CloseUI: *ZLD_rdmFuncSelectBack

*OpenUI *ZLD_rdmBackCoverType: PickOne
*DefaultZLD_rdmBackCoverType: RDMBACKCOVERTYPE_0
*ZLD_rdmBackCoverType RDMBACKCOVERTYPE_0: ""
*ZLD_rdmBackCoverType RDMBACKCOVERTYPE_2: ""
*ZLD_rdmBackCoverType RDMBACKCOVERTYPE_3: ""
*CloseUI: *ZLD_rdmBackCoverType

*OpenUI *ZLD_rdmBackCoverInputTray: PickOne
*DefaultZLD_rdmBackCoverInputTray: RDMBACKCOVERINPUTTRAY_3
*ZLD_rdmBackCoverInputTray RDMBACKCOVERINPUTTRAY_1: ""
*ZLD_rdmBackCoverInputTray RDMBACKCOVERINPUTTRAY_3: ""
*CloseUI: *ZLD_rdmBackCoverInputTray

*OpenUI *ZLD_rdmFuncSelectReverseCover: Boolean
*DefaultZLD_rdmFuncSelectReverseCover: False
*CloseUI: *ZLD_rdmFuncSelectReverseCover

*OpenUI *ZLD_rdmReverseCoverInputTray: PickOne
*DefaultZLD_rdmReverseCoverInputTray: RDMREVERSECOVERINPUTTRAY_3
*ZLD_rdmReverseCoverInputTray RDMREVERSECOVERINPUTTRAY_1: ""
*ZLD_rdmReverseCoverInputTray RDMREVERSECOVERINPUTTRAY_3: ""
*CloseUI: *ZLD_rdmReverseCoverInputTray

*OpenUI *ZLD_rdmExtOutput2ReverseCoverOutside: Boolean
*DefaultZLD_rdmExtOutput2ReverseCoverOutside: False
*CloseUI: *ZLD_rdmExtOutput2ReverseCoverOutside

*Judge 700=BackOn: ZLD_rdmFuncSelectBack == 1
*Judge 701=FrontCoverTrayBypass: ZLD_rdmCoverInputTray == RDMCOVERINPUTTRAY_4
*Judge 702=InsertThick: ZLD_rdmMPInputMediaType == RDMMPINPUTMEDIATYPE_257
*Judge 703=BackCoverFromTray1: ZLD_rdmBackCoverInputTray == RDMBACKCOVERINPUTTRAY_1
*Action 700=FrontCoverPrinted: { { ZLD_rdmCoverType RDMCOVERTYPE_1 } }
*Action 701=OutsidePrinted: { { ZLD_rdmExtOutput2ReverseCoverOutside 1 } }
*Transact 700=BackCoverPrintsFront: { { BackOn FrontCoverPrinted } }
*Transact 701=ThickInsertOutside: { { InsertThick OutsidePrinted } }
*Item 700=CoverTypeValues: { { RDMCOVERTYPE_3 NULL FrontCoverTrayBypass NULL } { RDMCOVERTYPE_1 NULL DuplexOn NULL } }
*Item 701=BackCoverTypeValues: { { RDMBACKCOVERTYPE_3 NULL BackCoverFromTray1 NULL } }
*Item 702=InsertTypeValues: { { RDMMARKPAPERTYPE_2 NULL DuplexOn NULL } }
*Exclusive: {
 { ZLD_rdmFuncSelectBack NULL NULL NULL NULL BackCoverPrintsFront NULL NULL }
 { ZLD_rdmExtOutput2ReverseCoverOutside NULL NULL NULL NULL ThickInsertOutside NULL NULL }
 { ZLD_rdmCoverType NULL NULL CoverTypeValues NULL COVER_TYPE_TRANSACTS NULL NULL }
 { ZLD_rdmBackCoverType NULL NULL BackCoverTypeValues NULL NULL NULL NULL }
 { ZLD_rdmMarkPaperType NULL NULL InsertTypeValues NULL NULL NULL NULL }
}
)";

std::vector<uint32_t> statusCoversMarkedIds(const BYTE* bitmap, uint32_t bytes) {
  std::vector<uint32_t> ids;
  for (uint32_t id = 1; id <= bytes * 8; ++id)
    if (bitmap[(id - 1) >> 3] & (0x80u >> ((id - 1) & 7))) ids.push_back(id);
  return ids;
}

// A record of `words` u32 in a heap block of exactly that size, so a read
// or write past it is caught under the sanitizers.
std::vector<BYTE> record(std::initializer_list<uint32_t> words) {
  std::vector<BYTE> r(words.size() * 4);
  size_t at = 0;
  for (uint32_t w : words) {
    std::memcpy(r.data() + at, &w, 4);
    at += 4;
  }
  return r;
}
uint32_t word(const std::vector<BYTE>& r, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, r.data() + at, 4);
  return v;
}

class StatusCovers : public zelt::test::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    withFixture(true);
  }
  // The sample alone, or with the cover fixture, for the next enable.
  void withFixture(bool on) {
    kept = zelt::test::sampleText("zelt-full.zmd");
    if (on) {
      // One rule row per feature: the sample's own row of rdmCoverType (its
      // transacts) makes way for the fixture's, which keeps them.
      const std::string own = " { ZLD_rdmCoverType NULL NULL NULL NULL CoverFitsBypass NULL NULL }\n";
      std::string transacts = "NULL";
      if (const size_t at = kept.find(own); at != std::string::npos) {
        kept.erase(at, own.size());
        transacts = "CoverFitsBypass";
      }
      std::string fixture = kCoverFixture;
      const std::string mark = "COVER_TYPE_TRANSACTS";
      fixture.replace(fixture.find(mark), mark.size(), transacts);
      kept += fixture;
    }
    MdlFreeAllImages();
    MdlSetMissingModelText(kept.data(), static_cast<uint32_t>(kept.size()));
  }
  // A fresh handle at interface version `version`.
  ApiHandle open(int32_t version = 20) {
    const std::string text = std::to_string(version);
    setIniVersion(std::u16string(text.begin(), text.end()).c_str());
    const ApiHandle h = enable();
    if (h) init(h, version);
    return h;
  }
  uint64_t raw(ApiHandle h, WORD id) { return ItemGetRaw(ApiHandleFind(h), id, nullptr); }
};

// One row: the state a set starts from, the record, and what it gives.
struct Row {
  const char* name;
  std::function<void(DrvContext*)> arrange;
  uint32_t id;
  std::vector<BYTE> rec;
  int32_t result;                                       // 0, or -1 with `error`
  uint32_t error;
  std::vector<std::pair<WORD, uint64_t>> settings;       // after the set
  std::vector<uint32_t> marked;                          // the bitmap's ids
  std::vector<std::pair<size_t, uint32_t>> readBack;     // the get's fields
  int32_t version = 20;
};

void set(DrvContext* ctx, std::initializer_list<std::pair<WORD, uint64_t>> values) {
  for (const auto& [id, v] : values) ItemSetRaw(ctx, id, v);
}

TEST_F(StatusCovers, CoversAndSheetsByCase) {
  const std::vector<Row> rows = {
      // Front cover.
      {"front cover off leaves the type unread", [](DrvContext* c) { set(c, {{kFuncSelectCover, 1}}); }, 12,
       record({1, 99, 77, 0, 0, 0, 0, 0}), 0, 0, {{kFuncSelectCover, 0}, {kCoverType, 0}, {kCoverInputTray, 3}},
       {}, {{4, 0}, {8, 3}, {28, 0}}},
      {"front cover on", nullptr, 12, record({1, 1, 1, 0, 0, 0, 0, 1}), 0, 0,
       {{kFuncSelectCover, 1}, {kCoverType, 1}, {kCoverInputTray, 1}}, {}, {{4, 1}, {8, 1}, {28, 1}}},
      {"front cover type outside the list", nullptr, 12, record({1, 2, 1, 0, 0, 0, 0, 1}), -1, 7},
      {"front cover tray not offered", nullptr, 12, record({1, 1, 2, 0, 0, 0, 0, 1}), -1, 7},
      {"front cover type 3 hidden from the bypass tray", nullptr, 12, record({1, 3, 4, 0, 0, 0, 0, 1}), -1, 7},
      {"front cover type 3 from tray 3", nullptr, 12, record({1, 3, 3, 0, 0, 0, 0, 1}), 0, 0,
       {{kCoverType, 3}, {kCoverInputTray, 3}}},
      {"front cover type disabled under duplex 18",
       [](DrvContext* c) { set(c, {{kFuncSelectDuplex, 1}, {kDuplexType, 18}}); }, 12,
       record({1, 1, 3, 0, 0, 0, 0, 1}), -1, 7},
      {"front cover type disabled under duplex 1 is not tried",
       [](DrvContext* c) { set(c, {{kFuncSelectDuplex, 1}, {kDuplexType, 1}}); }, 12,
       record({1, 1, 3, 0, 0, 0, 0, 1}), 0, 0, {{kCoverType, 1}}},
      // Inserted sheets.
      {"insert off", [](DrvContext* c) { set(c, {{kFuncSelectMark, 1}}); }, 13, record({1, 9, 9, 0, 0, 0, 0, 0}), 0,
       0, {{kFuncSelectMark, 0}}},
      {"insert on", nullptr, 13, record({1, 1, 3, 0, 0, 0, 0, 1}), 0, 0,
       {{kFuncSelectMark, 1}, {kMarkPaperType, 1}, {kMPInputTray, 3}}, {}, {{4, 1}, {8, 3}, {28, 1}}},
      {"insert type disabled under duplex", [](DrvContext* c) { set(c, {{kFuncSelectDuplex, 1}}); }, 13,
       record({1, 2, 3, 0, 0, 0, 0, 1}), -1, 7},
      {"insert tray not offered", nullptr, 13, record({1, 1, 4, 0, 0, 0, 0, 1}), -1, 7},
      // Back cover.
      {"back cover off", [](DrvContext* c) { set(c, {{kFuncSelectBack, 1}}); }, 64, record({1, 0, 9, 9, 0, 0, 0, 0}),
       0, 0, {{kFuncSelectBack, 0}}, {}, {{4, 0}}},
      {"back cover kind 4", nullptr, 64, record({1, 4, 3, 0, 0, 0, 0, 0}), -1, 7},
      {"back cover kind 3 without duplex", nullptr, 64, record({1, 3, 3, 0, 0, 0, 0, 0}), -1, 15},
      {"back cover kind 3 hidden from tray 1", [](DrvContext* c) { set(c, {{kFuncSelectDuplex, 1}}); }, 64,
       record({1, 3, 1, 0, 0, 0, 0, 0}), -1, 15},
      {"back cover kind 3 from tray 3", [](DrvContext* c) { set(c, {{kFuncSelectDuplex, 1}}); }, 64,
       record({1, 3, 3, 1, 0, 0, 0, 0}), 0, 0,
       {{kFuncSelectBack, 1}, {kBackCoverType, 3}, {kBackCoverInputTray, 3}, {kReverseCoverOutside, 1}}, {},
       {{4, 3}, {8, 3}, {12, 1}}},
      {"back cover kind 1", nullptr, 64, record({1, 1, 1, 0, 0, 0, 0, 0}), 0, 0,
       {{kFuncSelectBack, 1}, {kBackCoverType, 0}, {kBackCoverInputTray, 1}}, {}, {{4, 1}, {8, 1}, {12, 0}}},
      {"back cover outside print not a value", nullptr, 64, record({1, 2, 3, 5, 0, 0, 0, 0}), -1, 7},
      {"back cover tray not offered", nullptr, 64, record({1, 2, 4, 0, 0, 0, 0, 0}), -1, 7},
      // A rule turns the front cover's type to 1: reported while the cover
      // is on, not while it is off.
      {"rule changes the front cover type, cover on",
       [](DrvContext* c) { set(c, {{kFuncSelectCover, 1}, {kCoverType, 0}, {kCoverInputTray, 3}}); }, 64,
       record({1, 2, 3, 0, 0, 0, 0, 0}), 0, 0, {{kCoverType, 1}, {kBackCoverType, 2}}, {12}},
      {"rule changes the front cover type, cover off", [](DrvContext* c) { set(c, {{kCoverType, 0}}); }, 64,
       record({1, 2, 3, 0, 0, 0, 0, 0}), 0, 0, {{kCoverType, 1}, {kBackCoverType, 2}}, {}},
      // Reverse cover.
      {"reverse cover off", [](DrvContext* c) { set(c, {{kFuncSelectReverseCover, 1}}); }, 65,
       record({1, 0, 0, 0, 0, 0, 0, 0}), 0, 0, {{kFuncSelectReverseCover, 0}}, {}, {{4, 0}}},
      {"reverse cover kind 2", nullptr, 65, record({1, 2, 1, 1, 0, 0, 0, 0}), 0, 0,
       {{kFuncSelectReverseCover, 1}, {kReverseCoverType, 2}, {kReverseCoverInputTray, 1}, {kReverseCoverOutside, 1}},
       {}, {{4, 2}, {8, 1}, {12, 1}}},
      {"reverse cover kind 3", nullptr, 65, record({1, 3, 1, 0, 0, 0, 0, 0}), -1, 7},
      {"reverse cover tray not offered", nullptr, 65, record({1, 1, 11, 0, 0, 0, 0, 0}), -1, 7},
      // Special-page media.
      {"special media", nullptr, 66, record({1, 293, 0, 0, 0, 0, 0, 0}), 0, 0,
       {{kCoverMediaType, 293}, {kBackCoverMediaType, 293}, {kMPInputMediaType, 293}, {kChapterMediaType, 293},
        {kReverseCoverMediaType, 293}},
       {}, {{4, 293}}},
      {"special media not a cover media", nullptr, 66, record({1, 262, 0, 0, 0, 0, 0, 0}), -1, 7},
      // A thick insert makes the rules print the reverse cover's outside:
      // the back cover is told, as the setting a back cover shows.
      {"special media marks the back cover", nullptr, 66, record({1, 257, 0, 0, 0, 0, 0, 0}), 0, 0,
       {{kMPInputMediaType, 257}, {kReverseCoverOutside, 1}}, {64}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ApiHandle h = open(row.version);
    ASSERT_NE(h, 0u);
    DrvContext* ctx = ApiHandleFind(h);
    if (row.arrange) row.arrange(ctx);
    const StatusRegions before = captureRegions(ctx);
    BYTE bitmap[64];
    std::memset(bitmap, 0xA5, sizeof bitmap);
    std::vector<BYTE> rec = row.rec;
    const int32_t result = ZELTDrvSetStatus(h, row.id, rec.data(), bitmap, 0);
    EXPECT_EQ(result, row.result);
    if (row.result == -1) {
      EXPECT_EQ(ZELTDrvGetLastError(h), int32_t(row.error));
      EXPECT_TRUE(captureRegions(ctx) == before) << "a refusal changes nothing";
      EXPECT_EQ(statusCoversMarkedIds(bitmap, 64), std::vector<uint32_t>{});
    } else {
      for (const auto& [id, v] : row.settings) EXPECT_EQ(raw(h, id), v) << "setting " << id;
      EXPECT_EQ(statusCoversMarkedIds(bitmap, 64), row.marked);
      if (!row.readBack.empty()) {
        std::vector<BYTE> got = record({0, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE});
        EXPECT_EQ(ZELTDrvGetStatus(h, row.id, got.data(), 0), 32);
        for (const auto& [at, v] : row.readBack) EXPECT_EQ(word(got, at), v) << "offset " << at;
      }
    }
    disable(h);
  }
}

// The get of a back cover whose type no kind stands for leaves offset 4 as
// the caller passed it; off, it reads 0.
TEST_F(StatusCovers, BackCoverGetKeepsWhatNoKindNames) {
  const ApiHandle h = open();
  ASSERT_NE(h, 0u);
  set(ApiHandleFind(h), {{kFuncSelectBack, 1}, {kBackCoverType, 1}, {kFuncSelectReverseCover, 1}, {kReverseCoverType, 7}});
  for (uint32_t id : {64u, 65u}) {
    std::vector<BYTE> got = record({1, 0xABCD, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(ZELTDrvGetStatus(h, id, got.data(), 0), 32);
    EXPECT_EQ(word(got, 4), 0xABCDu) << id;
  }
  set(ApiHandleFind(h), {{kFuncSelectBack, 0}});
  std::vector<BYTE> got = record({1, 0xABCD, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(ZELTDrvGetStatus(h, 64, got.data(), 0), 32);
  EXPECT_EQ(word(got, 4), 0u);
}

}  // namespace

namespace {

// A chapter record: version, function, operation, count, number, first
// page, kind, tray, print side, and the last page from version 2.
std::vector<BYTE> chapter(uint32_t version, uint32_t function, uint32_t op, uint32_t number, uint32_t page,
                          uint32_t kind, uint32_t tray = 0, uint32_t side = 0, uint32_t last = 0) {
  if (version >= 2) return record({version, function, op, 0, number, page, kind, tray, side, last});
  return record({version, function, op, 0, number, page, kind, tray, side});
}

class StatusChapters : public StatusCovers {
 protected:
  void SetUp() override {
    StatusCovers::SetUp();
    withFixture(false);
    setPrinterString(u"ChapterMax", u"20");
    setPrinterString(u"ChapterTrayMax", u"4");
  }
  // Adds chapters through the item (kind 1, page only).
  void addPages(ApiHandle h, const std::vector<uint32_t>& pages) {
    for (uint32_t p : pages) {
      std::vector<BYTE> r = chapter(2, 1, 1, 0, p, 1);
      ASSERT_EQ(ZELTDrvSetStatus(h, 67, r.data(), nullptr, 0), 0) << p;
    }
  }
  // The get of chapter `number` at structure version 2.
  std::vector<BYTE> read(ApiHandle h, uint32_t number, int32_t* result = nullptr) {
    std::vector<BYTE> r = chapter(2, 0, 0, number, 0, 0);
    const int32_t got = ZELTDrvGetStatus(h, 67, r.data(), 0);
    if (result) *result = got;
    return r;
  }
  std::string pageText(ApiHandle h) {
    WCHAR text[32] = {};
    DrvContext* ctx = ApiHandleFind(h);
    ItemGetTextN(ctx, ItemFind(ctx, kChapItemPage), text, 32);
    return std::string(text, text + std::char_traits<char16_t>::length(text));
  }
};

struct ChapterRow {
  const char* name;
  std::function<void(ApiHandle, DrvContext*)> arrange;
  std::vector<BYTE> rec;
  int32_t result;
  uint32_t error;
  uint32_t function;                     // rdmFuncSelectChapter after
  std::vector<int16_t> pages;            // the table's used first pages after
  std::vector<uint32_t> marked;
  int32_t version = 20;
};

TEST_F(StatusChapters, ChapterListByCase) {
  // The pages are kept by value: the rows outlive the braces they came in.
  auto withPages = [this](std::vector<uint32_t> pages) {
    return [this, pages](ApiHandle h, DrvContext*) { addPages(h, pages); };
  };
  const std::vector<ChapterRow> rows = {
      {"switch on without chapters stays off", nullptr, chapter(2, 1, 0, 0, 0, 0), 0, 0, 0, {}, {67}},
      {"switch off keeps the list", withPages({3}), chapter(2, 0, 0, 0, 0, 0), 0, 0, 0, {3}, {}},
      {"add page 5", nullptr, chapter(2, 1, 1, 0, 5, 1), 0, 0, 1, {5}, {}},
      {"add with the function off", nullptr, chapter(2, 0, 1, 0, 5, 1), 0, 0, 0, {5}, {}},
      {"add page 30001", nullptr, chapter(2, 1, 1, 0, 30001, 1), -1, 7},
      {"add page 0", nullptr, chapter(2, 1, 1, 0, 0, 1), -1, 7},
      {"add kind 2", nullptr, chapter(2, 1, 1, 0, 5, 2), -1, 7},
      {"function 2", nullptr, chapter(2, 2, 0, 0, 0, 0), -1, 7},
      {"operation 4", nullptr, chapter(2, 1, 4, 0, 0, 0), -1, 7},
      {"range ending before it begins", nullptr, chapter(2, 1, 1, 0, 12, 3, 1, 0, 11), -1, 7},
      {"range of one page", nullptr, chapter(2, 1, 1, 0, 12, 3, 1, 0, 12), 0, 0, 1, {12}, {}},
      {"range at version 14", nullptr, chapter(1, 1, 1, 0, 12, 3, 1, 0), -1, 7, 0, {}, {}, 14},
      {"version-2 record at version 14", nullptr, chapter(2, 1, 1, 0, 12, 1), -1, 7, 0, {}, {}, 14},
      {"version-1 record at version 13", nullptr, chapter(1, 1, 1, 0, 12, 1), 0, 0, 1, {12}, {}, 13},
      {"a newer record is read as version 2", nullptr, chapter(3, 1, 1, 0, 12, 3, 1, 0, 14), 2, 0, 1, {12}, {}},
      {"a version-0 record is read as version 1", nullptr, chapter(0, 1, 1, 0, 12, 1), 0, 0, 1, {12}, {}},
      {"two-sided chapter without duplex", nullptr, chapter(2, 1, 1, 0, 4, 0, 1, 2), -1, 15},
      {"one-sided chapter from tray 1", nullptr, chapter(2, 1, 1, 0, 4, 0, 1, 1), 0, 0, 1, {4}, {}},
      {"chapter tray not offered", nullptr, chapter(2, 1, 1, 0, 4, 0, 5, 1), -1, 7},
      {"a page inside a range",
       [](ApiHandle h, DrvContext*) {
         std::vector<BYTE> r = chapter(2, 1, 1, 0, 5, 3, 1, 0, 9);
         ASSERT_EQ(ZELTDrvSetStatus(h, 67, r.data(), nullptr, 0), 0);
       },
       chapter(2, 1, 1, 0, 7, 3, 1, 0, 8), -1, 15},
      {"delete the only chapter", withPages({7}), chapter(2, 1, 2, 1, 0, 0), 0, 0, 0, {}, {67}},
      {"delete the first of two", withPages({3, 7}), chapter(2, 1, 2, 1, 0, 0), 0, 0, 1, {7}, {}},
      {"delete a chapter past the count", withPages({3}), chapter(2, 1, 2, 2, 0, 0), -1, 7},
      {"delete chapter 0", withPages({3}), chapter(2, 1, 2, 0, 0, 0), -1, 7},
      {"delete every chapter", withPages({3, 7, 9}), chapter(2, 1, 3, 0, 0, 0), 0, 0, 0, {}, {67}},
      // No chapter dialog to merge into: the add refuses, it does not
      // report a chapter it did not add.
      {"add without the chapter dialog",
       [](ApiHandle, DrvContext* c) { CtxFindPage(c, 1044)->pageId = 0xFFF0; }, chapter(2, 1, 1, 0, 5, 1), -1, 15},
  };
  for (const ChapterRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from an empty list in the ini.
    setPrinterString(u"wdmChapterNum", u"0");
    const ApiHandle h = open(row.version);
    ASSERT_NE(h, 0u);
    DrvContext* ctx = ApiHandleFind(h);
    if (row.arrange) row.arrange(h, ctx);
    const StatusRegions before = captureRegions(ctx);
    const std::string iniBefore = printerIniBytes();
    BYTE bitmap[64];
    std::memset(bitmap, 0xA5, sizeof bitmap);
    std::vector<BYTE> rec = row.rec;
    EXPECT_EQ(ZELTDrvSetStatus(h, 67, rec.data(), bitmap, 0), row.result);
    if (row.result == -1) {
      EXPECT_EQ(ZELTDrvGetLastError(h), int32_t(row.error));
      EXPECT_TRUE(captureRegions(ctx) == before) << "a refusal changes nothing";
      EXPECT_TRUE(printerIniBytes() == iniBefore) << "the stored list stays";
      EXPECT_EQ(statusCoversMarkedIds(bitmap, 64), std::vector<uint32_t>{});
    } else {
      EXPECT_EQ(raw(h, kFuncSelectChapter), row.function);
      std::vector<int16_t> pages;
      for (int32_t i = 0; i < FmChapUsedCount(ctx); ++i) pages.push_back(FmChapGetEntry(ctx, i)->page);
      EXPECT_EQ(pages, row.pages);
      EXPECT_EQ(statusCoversMarkedIds(bitmap, 64), row.marked);
    }
    disable(h);
  }
}

// The get reads the list the ini holds now, chapter by chapter; a range's
// last page from version 2.
TEST_F(StatusChapters, GetReadsTheStoredList) {
  const ApiHandle h = open();
  ASSERT_NE(h, 0u);
  addPages(h, {2});
  std::vector<BYTE> r = chapter(2, 1, 1, 0, 5, 3, 1, 0, 9);
  ASSERT_EQ(ZELTDrvSetStatus(h, 67, r.data(), nullptr, 0), 0);
  r = chapter(2, 1, 1, 0, 12, 3, 3, 0, 12);
  ASSERT_EQ(ZELTDrvSetStatus(h, 67, r.data(), nullptr, 0), 0);
  EXPECT_EQ(pageText(h), "12");

  int32_t result = 0;
  std::vector<BYTE> got = read(h, 0, &result);
  EXPECT_EQ(result, 40);
  EXPECT_EQ(word(got, 0), 2u);
  EXPECT_EQ(word(got, 4), 1u);
  EXPECT_EQ(word(got, 12), 3u);
  EXPECT_EQ(word(got, 20), 0u) << "chapter 0 fills only the function and the count";
  got = read(h, 2, &result);
  EXPECT_EQ(result, 40);
  EXPECT_EQ((std::vector<uint32_t>{word(got, 20), word(got, 24), word(got, 28), word(got, 36)}),
            (std::vector<uint32_t>{5, 3, 1, 9}));
  got = read(h, 3);
  EXPECT_EQ(word(got, 36), 12u);
  got = read(h, 1);
  EXPECT_EQ((std::vector<uint32_t>{word(got, 20), word(got, 24), word(got, 36)}), (std::vector<uint32_t>{2, 1, 0}));
  // Another program's edit of the ini is what the next get reads.
  setPrinterString(u"wdmChapterNum", u"1");
  got = read(h, 2, &result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(ZELTDrvGetLastError(h), 7);
  // A version-1 record: 36 bytes, nothing written past them.
  std::vector<BYTE> v1 = chapter(1, 0, 0, 1, 0, 0);
  EXPECT_EQ(ZELTDrvGetStatus(h, 67, v1.data(), 1), 36);
  EXPECT_EQ(word(v1, 20), 2u);
  EXPECT_EQ(ZELTDrvGetStatus(h, 67, nullptr, 1), 36);
  EXPECT_EQ(ZELTDrvGetStatus(h, 67, nullptr, 0), 40);
  init(h, 14);
  EXPECT_EQ(ZELTDrvGetStatus(h, 67, nullptr, 0), -1);
  EXPECT_EQ(ZELTDrvGetLastError(h), 6);
  EXPECT_EQ(ZELTDrvGetStatus(h, 67, nullptr, 1), 36);
}

// "ChapterMax" and wdmChapterNum raised in the ini past the table after
// enable: the reload holds the limit to what the table has, and neither
// the range checks nor the sub-commands walk past it.
TEST_F(StatusChapters, ARaisedListStaysInsideTheTable) {
  const ApiHandle h = open();
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ApiHandleFind(h);
  // 300 chapters in the ini, pages 1-300, and a count of 30000.
  ItemSetRaw(ctx, kChapItemMax, 255);
  ChapterEntry* table = FmChapTable(ctx);
  for (int i = 0; i < 300 && i < kChapterCapacity; ++i) table[i] = {int16_t(i + 1), 1, 1, 0, {}};
  ItemSetRaw(ctx, kChapItemNum, 255);
  ASSERT_EQ(FmChapStoreTable(ctx, nullptr), 1);
  setPrinterString(u"ChapterMax", u"600");
  setPrinterString(u"wdmChapterNum", u"30000");

  int32_t result = 0;
  std::vector<BYTE> got = read(h, 255, &result);
  EXPECT_EQ(result, 40);
  EXPECT_EQ(word(got, 12), 255u);
  EXPECT_EQ(word(got, 20), 255u);
  got = read(h, 256, &result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(ZELTDrvGetLastError(h), 7);
  std::vector<BYTE> r = chapter(2, 1, 2, 256, 0, 0);
  EXPECT_EQ(ZELTDrvSetStatus(h, 67, r.data(), nullptr, 0), -1);
  EXPECT_EQ(ZELTDrvGetLastError(h), 7);
  // The table is full: an add is refused by the list.
  r = chapter(2, 1, 1, 0, 400, 1);
  EXPECT_EQ(ZELTDrvSetStatus(h, 67, r.data(), nullptr, 0), -1);
  EXPECT_EQ(ZELTDrvGetLastError(h), 15);
  r = chapter(2, 1, 2, 255, 0, 0);
  EXPECT_EQ(ZELTDrvSetStatus(h, 67, r.data(), nullptr, 0), 0);
  EXPECT_EQ(FmChapUsedCount(ctx), 254);
  EXPECT_LE(ItemGetRaw(ctx, kChapItemMax, nullptr), 255u);
}

// Each allocation of a set failing in turn, over the handlers that copy
// the DEVMODE or drive the chapter list: each set either succeeds or
// leaves the three regions as they were, with the bitmap zero.
TEST_F(StatusChapters, EachAllocationFailsWholly) {
  withFixture(true);
  struct Case {
    uint32_t id;
    std::vector<BYTE> rec;
  } cases[] = {
      {12, record({1, 3, 3, 0, 0, 0, 0, 1})},
      {64, record({1, 2, 3, 1, 0, 0, 0, 0})},
      {65, record({1, 1, 1, 0, 0, 0, 0, 0})},
      {67, chapter(2, 1, 1, 0, 5, 3, 1, 0, 9)},
      {67, chapter(2, 1, 3, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    setPrinterString(u"wdmChapterNum", u"0");
    const ApiHandle h = open();
    ASSERT_NE(h, 0u);
    addPages(h, {2, 20});
    DrvContext* ctx = ApiHandleFind(h);
    int failures = 0, successes = 0;
    for (int k = 1; k < 5000; ++k) {
      SCOPED_TRACE(k);
      const StatusRegions before = captureRegions(ctx);
      BYTE bitmap[64];
      std::memset(bitmap, 0xA5, sizeof bitmap);
      std::vector<BYTE> rec = c.rec;
      zplat::faults::arm("alloc", k - 1, 1);
      const int32_t result = ZELTDrvSetStatus(h, c.id, rec.data(), bitmap, 0);
      const bool hit = zplat::faults::calls("alloc") >= k;
      zplat::faults::clear();
      if (result == 0) {
        ++successes;
        if (!hit) break;
        // Back to the state the next failure starts from.
        continue;
      }
      ++failures;
      EXPECT_EQ(result, -1);
      EXPECT_TRUE(captureRegions(ctx) == before);
      EXPECT_EQ(statusCoversMarkedIds(bitmap, 64), std::vector<uint32_t>{});
    }
    EXPECT_GE(failures, 3);
    EXPECT_GE(successes, 1);
    disable(h);
  }
}

}  // namespace

namespace {

// A get then a set of the same record applies, marks nothing and leaves
// every item's get answer as it was: on the defaults, and after a few
// sets.
TEST_F(StatusChapters, AGetSetBackChangesNothing) {
  withFixture(true);
  const ApiHandle h = open();
  ASSERT_NE(h, 0u);
  auto getAll = [&](std::vector<std::vector<BYTE>>* out) {
    out->clear();
    for (uint32_t id : {12u, 13u, 64u, 65u, 66u, 67u}) {
      std::vector<BYTE> r = id == 67 ? chapter(2, 0, 0, 0, 0, 0) : record({1, 0, 0, 0, 0, 0, 0, 0});
      EXPECT_EQ(ZELTDrvGetStatus(h, id, r.data(), 0), id == 67 ? 40 : 32) << id;
      // The first chapter, when there is one.
      if (id == 67 && word(r, 12)) {
        std::memcpy(r.data() + 16, "\1\0\0\0", 4);
        EXPECT_EQ(ZELTDrvGetStatus(h, id, r.data(), 0), 40);
      }
      out->push_back(r);
    }
  };
  const std::vector<std::vector<BYTE>> changes = {
      {}, record({1, 1, 1, 0, 0, 0, 0, 1}), record({1, 1, 3, 0, 0, 0, 0, 1}), record({1, 2, 3, 1, 0, 0, 0, 0}),
      record({1, 2, 1, 0, 0, 0, 0, 0}), record({1, 293, 0, 0, 0, 0, 0, 0}), chapter(2, 1, 1, 0, 6, 3, 3, 0, 8)};
  const uint32_t ids[] = {0, 12, 13, 64, 65, 66, 67};
  for (size_t k = 0; k < changes.size(); ++k) {
    SCOPED_TRACE(ids[k]);
    if (ids[k]) {
      std::vector<BYTE> c = changes[k];
      ASSERT_EQ(ZELTDrvSetStatus(h, ids[k], c.data(), nullptr, 0), 0);
    }
    std::vector<std::vector<BYTE>> before, after;
    getAll(&before);
    size_t i = 0;
    for (uint32_t id : {12u, 13u, 64u, 65u, 66u, 67u}) {
      std::vector<BYTE> r = before[i++];
      BYTE bitmap[64];
      std::memset(bitmap, 0xA5, sizeof bitmap);
      EXPECT_EQ(ZELTDrvSetStatus(h, id, r.data(), bitmap, 0), 0) << id;
      EXPECT_EQ(statusCoversMarkedIds(bitmap, 64), std::vector<uint32_t>{}) << id;
    }
    getAll(&after);
    EXPECT_TRUE(after == before);
  }
}

}  // namespace
