// The colour and resolution items through the exports: resolution (34),
// colour planes (35), colour mode (39), colour macros with the user quality
// sets (262), toner save (264) and colour-matching mode (269), on a queue
// of the full sample with user macros (as shipped) and without them (the
// sample with rdmUseUserMacro taken out).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api_kit.h"
#include "public/zeltdrv_api.h"
#include "status_kit.h"

#include "api/status_colour_ids.h"
#include "model/model_image.h"
#include "settings/item.h"
#include "storage/user_lists.h"
#include "model/model_queries.h"
#include "settings/page_def.h"

namespace {

using zelt::test::FixtureRows;
using zelt::test::StatusRegions;
using zelt::test::captureRegions;

using namespace colour_ids;

enum : WORD {
  kColorModeImage = 986,
};

std::vector<uint32_t> markedIds(const BYTE* bitmap, uint32_t bytes) {
  std::vector<uint32_t> ids;
  for (uint32_t id = 1; id <= bytes * 8; ++id)
    if (bitmap[(id - 1) >> 3] & (0x80u >> ((id - 1) & 7))) ids.push_back(id);
  return ids;
}
// A 32-byte record in a heap block of exactly that size.
std::vector<BYTE> record(std::initializer_list<uint32_t> words) {
  std::vector<BYTE> r(32);
  size_t at = 0;
  for (uint32_t w : words) {
    std::memcpy(r.data() + at, &w, 4);
    at += 4;
  }
  return r;
}
// The per-object record: the value as an i16 at 8.
std::vector<BYTE> object(int16_t v) {
  std::vector<BYTE> r = record({1});
  std::memcpy(r.data() + 8, &v, 2);
  return r;
}
uint32_t word(const std::vector<BYTE>& r, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, r.data() + at, 4);
  return v;
}

// The sample without user macros: the feature goes and the one judge that
// reads it reads another setting.
std::string withoutUserMacros(std::string text) {
  const std::string block = "*OpenUI *ZLD_rdmUseUserMacro: Boolean\n*DefaultZLD_rdmUseUserMacro: False\n"
                            "*CloseUI: *ZLD_rdmUseUserMacro\n";
  const size_t at = text.find(block);
  if (at != std::string::npos) text.erase(at, block.size());
  const std::string judge = "ZLD_rdmUseUserMacro == 1";
  const size_t j = text.find(judge);
  if (j != std::string::npos) text.replace(j, judge.size(), "ZLD_rdmUserPrintMacro == RDMUSERPRINTMACRO_39");
  return text;
}

class StatusColour : public zelt::test::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // The user quality sets: set 1 stored, slot 0 naming a file so that
    // enable gives the interface's set 128 a file beside it.
    CreateDirectoryW(u"C:\\q", nullptr);
    setPrinterString(u"QualityList0", u"C:\\q\\zero.rsq");
    setPrinterString(u"QualityList1", u"C:\\q\\one.rsq");
    setPrinterString(u"QualityList2", u"C:\\q\\missing\\two.rsq");
    const ApiHandle h = open();
    ASSERT_NE(h, 0u);
    ApiPrinterOpen opened;
    DrvContext* ctx = ApiHandleFind(h);
    ASSERT_TRUE(ApiOpenPrinter(ctx, &opened, nullptr));
    ASSERT_NE(UlistSaveQualityByIndex(ctx, 1), 0);
    ApiClosePrinter(ctx, &opened);
    disable(h);
  }
  void TearDown() override {
    ApiTest::TearDown();
    zelt::test::setApiItemTables(nullptr);
  }
  void macros(bool on) {
    kept = zelt::test::sampleText("zelt-full.zmd");
    if (!on) kept = withoutUserMacros(kept);
    MdlFreeAllImages();
    MdlSetMissingModelText(kept.data(), static_cast<uint32_t>(kept.size()));
  }
  ApiHandle open(int32_t version = 20) {
    const std::string text = std::to_string(version);
    setIniVersion(std::u16string(text.begin(), text.end()).c_str());
    const ApiHandle h = enable();
    if (h) init(h, version);
    return h;
  }
};

struct Row {
  const char* name;
  bool macros;                                      // the model offers user macros
  std::function<void(DrvContext*)> arrange;
  uint32_t id;
  std::vector<BYTE> rec;
  int32_t result;
  uint32_t error;
  std::vector<std::pair<WORD, uint64_t>> settings;
  std::vector<uint32_t> marked;
  std::vector<std::pair<size_t, uint32_t>> readBack;  // the get's fields
  bool set128Unwritable = false;                       // slot 128 names a missing folder
};

void set(DrvContext* ctx, std::initializer_list<std::pair<WORD, uint64_t>> values) {
  for (const auto& [id, v] : values) ItemSetRaw(ctx, id, v);
}
// The interface's own macro in use: the colour items pass the macro gate.
void interfaceMacro(DrvContext* c) { set(c, {{kUseUserMacro, 1}, {kUserPrintMacro, 160}}); }
// The sample's quality page shows the user quality sets (its list 2134);
// the first control of the first page takes rdmUserPrintMacro's feature
// too, so the sets stay offered whatever page a table puts the list on.
void userSetsOffered(DrvContext* c) {
  const OptionNode* node = MdlFindOptionNode(kUserPrintMacro, c);
  PageDef* pages = TableRows<PageDef>(c->pages);
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(pages && c->pages->count && pages[0].controlCount);
  pages[0].controls[0].symbol = MdlNodeFeatureKey(node);
}
// A table without a control for the sets: every control showing
// rdmUserPrintMacro's feature shows the page's nothing.
void userSetsHidden(DrvContext* c) {
  const OptionNode* node = MdlFindOptionNode(kUserPrintMacro, c);
  PageDef* pages = TableRows<PageDef>(c->pages);
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(pages);
  const WORD key = static_cast<WORD>(MdlNodeFeatureKey(node));
  for (WORD p = 0; p < c->pages->count; ++p)
    for (WORD i = 0; i < pages[p].controlCount; ++i)
      if (pages[p].controls[i].symbol == key) pages[p].controls[i].symbol = 0;
}

TEST_F(StatusColour, ColourItemsByCase) {
  const std::vector<Row> rows = {
      // Resolution: the sample lists rdmDstResolutionW's resolutions; a
      // code names one by its row.
      {"resolution code 34 (300 dpi)", true, interfaceMacro, 34, record({1, 34}), 0, 0, {{kResolutionW, 300}}, {},
       {{4, 1}}},
      {"resolution code without a row", true, interfaceMacro, 34, record({1, 7}), -1, 100},
      {"resolution not offered", true, interfaceMacro, 34, record({1, 6}), -1, 7},
      {"resolution at the macro gate", true, nullptr, 34, record({1, 34}), -1, 1000},
      // Without user macros the balance macro follows the resolution; 300 dpi
      // keeps the one the handle's resolution gave it, so no other item is told.
      {"resolution without user macros", false, nullptr, 34, record({1, 34}), 0, 0, {{kResolutionW, 300}}, {}},
      // Colour planes and colour mode: the sample shows neither (the core's
      // offered gate).
      {"no plane", false, nullptr, 35, record({1, 0, 0, 0, 0}), -1, 2},
      {"colour mode 255", false, nullptr, 39, object(255), -1, 2},
      // Colour macros.
      {"interface macro saves set 128", true, nullptr, 262, record({1, 0, 0, 160, 0, 0, 0, 1}), 0, 0,
       {{kUseUserMacro, 1}, {kUserPrintMacro, 160}}, {}, {{12, 160}, {28, 1}}},
      {"user set 1", true, userSetsOffered, 262, record({1, 0, 0, 33, 0, 0, 0, 1}), 0, 0,
       {{kUseUserMacro, 1}, {kUserPrintMacro, 33}}, {}, {{12, 33}, {28, 1}}},
      {"user sets not offered", true, userSetsHidden, 262, record({1, 0, 0, 33, 0, 0, 0, 1}), -1, 7},
      {"user set outside the list", true, userSetsOffered, 262, record({1, 0, 0, 40, 0, 0, 0, 1}), -1, 7},
      {"user set whose folder is missing", true, userSetsOffered, 262, record({1, 0, 0, 34, 0, 0, 0, 1}), -1, 100},
      {"user set never stored", true, userSetsOffered, 262, record({1, 0, 0, 35, 0, 0, 0, 1}), -1, 100},
      {"set 128 cannot be saved", true, [](DrvContext*) {}, 262, record({1, 0, 0, 160, 0, 0, 0, 1}), -1, 100, {}, {},
       {}, true},
      {"standard macros", true, interfaceMacro, 262, record({1, 0, 0, 0, 0, 0, 0, 0}), 0, 0, {{kUseUserMacro, 0}}, {},
       {{28, 0}}},
      // Toner save: the sample offers the switch, and the level only as it is.
      {"toner save at the current level", true, [](DrvContext* c) { set(c, {{kTonerSave, 2}}); }, 264,
       record({1, 2, 0, 0, 0, 0, 0, 1}), 0, 0, {{kFuncSelectTonerSave, 1}, {kTonerSave, 2}}, {}, {{4, 2}, {28, 1}}},
      {"toner save at another level", true, nullptr, 264, record({1, 2, 0, 0, 0, 0, 0, 1}), -1, 7},
      {"toner save off keeps the level", true,
       [](DrvContext* c) { set(c, {{kFuncSelectTonerSave, 1}, {kTonerSave, 3}}); }, 264,
       record({1, 9, 0, 0, 0, 0, 0, 0}), 0, 0, {{kFuncSelectTonerSave, 0}, {kTonerSave, 3}}, {}},
      // Kept as specified: the one-bit switch reads back 1, not 2.
      {"toner save switch 2", true, nullptr, 264, record({1, 0, 0, 0, 0, 0, 0, 2}), -1, 7},
      // Colour-matching mode: capability 281 does not answer on the sample.
      {"matching mode", true, interfaceMacro, 269, object(0), -1, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    macros(row.macros);
    setPrinterString(u"QualityList0", row.set128Unwritable ? u"C:\\q\\gone\\zero.rsq" : u"C:\\q\\zero.rsq");
    const ApiHandle h = open();
    ASSERT_NE(h, 0u);
    DrvContext* ctx = ApiHandleFind(h);
    if (row.arrange) row.arrange(ctx);
    const StatusRegions before = captureRegions(ctx);
    BYTE bitmap[64];
    std::memset(bitmap, 0xA5, sizeof bitmap);
    std::vector<BYTE> rec = row.rec;
    EXPECT_EQ(ZELTDrvSetStatus(h, row.id, rec.data(), bitmap, 0), row.result);
    if (row.result == -1) {
      EXPECT_EQ(ZELTDrvGetLastError(h), int32_t(row.error));
      EXPECT_TRUE(captureRegions(ctx) == before) << "a refusal changes nothing";
      EXPECT_EQ(markedIds(bitmap, 64), std::vector<uint32_t>{});
    } else {
      for (const auto& [id, v] : row.settings) EXPECT_EQ(ItemGetRaw(ctx, id, nullptr), v) << "setting " << id;
      EXPECT_EQ(markedIds(bitmap, 64), row.marked);
      if (!row.readBack.empty()) {
        std::vector<BYTE> got = record({0, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE});
        EXPECT_EQ(ZELTDrvGetStatus(h, row.id, got.data(), 0), 32);
        for (const auto& [at, v] : row.readBack) EXPECT_EQ(word(got, at), v) << "offset " << at;
      }
    }
    disable(h);
  }
}

// Each allocation, then each file write, of a set failing in turn: the set
// either succeeds or refuses with the three regions as they were and the
// bitmap zero (a quality set half loaded or a set 128 not saved included).
TEST_F(StatusColour, EachFailureRefusesWholly) {
  macros(true);
  struct Case {
    const char* name;
    uint32_t id;
    std::vector<BYTE> rec;
    std::function<void(DrvContext*)> arrange;
  } cases[] = {
      {"set 128", 262, record({1, 0, 0, 160, 0, 0, 0, 1}), nullptr},
      {"set 1", 262, record({1, 0, 0, 33, 0, 0, 0, 1}), userSetsOffered},
      {"toner save", 264, record({1, 0, 0, 0, 0, 0, 0, 1}), nullptr},
      {"resolution", 34, record({1, 34}), interfaceMacro},
  };
  for (const char* point : {"alloc", "file.write"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(point) + " " + c.name);
      const ApiHandle h = open();
      ASSERT_NE(h, 0u);
      DrvContext* ctx = ApiHandleFind(h);
      if (c.arrange) c.arrange(ctx);
      int failures = 0, successes = 0;
      for (int k = 1; k < 5000; ++k) {
        SCOPED_TRACE(k);
        const StatusRegions before = captureRegions(ctx);
        BYTE bitmap[64];
        std::memset(bitmap, 0xA5, sizeof bitmap);
        std::vector<BYTE> rec = c.rec;
        zplat::faults::arm(point, k - 1, 1);
        const int32_t result = ZELTDrvSetStatus(h, c.id, rec.data(), bitmap, 0);
        const bool hit = zplat::faults::calls(point) >= k;
        zplat::faults::clear();
        if (result == 0) {
          ++successes;
          if (!hit) break;
          continue;
        }
        ++failures;
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(captureRegions(ctx) == before);
        EXPECT_EQ(markedIds(bitmap, 64), std::vector<uint32_t>{});
      }
      EXPECT_GE(successes, 1);
      if (std::string(point) == "alloc") { EXPECT_GE(failures, 3); }
      disable(h);
    }
  }
}

}  // namespace
