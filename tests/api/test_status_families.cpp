// The handler families through ZELTDrvSetStatus and ZELTDrvGetStatus on a
// queue of the full sample with the settings the tables need beside it: one
// table per family, each row a fixture, a record, the answer and last
// error, the settings and the record read back, and the items marked. A
// refusing row also leaves the DEVMODE, the work settings and the chapter
// table as they were and the bitmap zero.
#include <algorithm>
#include <map>
#include <memory>

#include "api/api_services.h"
#include "api/status_records.h"
#include "api/status_shared.h"
#include "model/rules.h"
#include "public/zeltdrv_api.h"
#include "status_families_model.h"
#include "status_kit.h"
#include "zplat/identity_host.h"

namespace {

using zelt::test::CommonRecord;
using zelt::test::FixtureRows;
using zelt::test::StatusRegions;
using zelt::test::StatusTest;
using zelt::test::captureRegions;

enum : WORD {
  kDmOrientation = 7,
  kDmDefaultSource = 13,
  kStatusFamiliesDmCopies = 12,
  kStatusFamiliesMediaType = 54,
  kFuncSelectSort = 61,
  kFuncSelectPunch = 62,
  kFuncSelectStaple = 63,
  kFuncSelectMargin = 67,
  kFuncSelectMarginOverlap = 80,
  kPunchType = 120,
  kStapleType = 121,
  kStatusFamiliesAdjustMode = 128,
  kAdjustObject = 129,
  kStatusFamiliesBrightness = 138,
  kStatusFamiliesUseUserMacro = 176,
  kStatusFamiliesUserPrintMacro = 179,
  kExtOutputDirection = 183,
  kPrinterSide = 196,
  kActionProof = 212,
  kActionMarge = 215,
  kManualTrayOn = 386,
  kManualTrayOrientation = 403,
  kJobComplete = 530,
  kPreviewPrint = 601,
  kBrightnessText = 990,
  kBrightnessLine = 991,
  kBrightnessImage = 992,
  kAuthMode = 10354,
  kAuthSecureMode = 10355,
};
constexpr uint32_t kEnvelope = 276;

std::vector<uint32_t> markedIds(const BYTE* bitmap) {
  std::vector<uint32_t> ids;
  for (uint32_t id = 1; id <= 512; ++id)
    if (bitmap[(id - 1) >> 3] & (0x80u >> ((id - 1) & 7))) ids.push_back(id);
  return ids;
}

CommonRecord statusFamiliesRecord(std::initializer_list<uint32_t> fields) {
  CommonRecord r;
  uint32_t* f = &r.version;
  int i = 0;
  for (uint32_t v : fields) f[i++] = v;
  return r;
}

// One row of a family table.
struct StatusFamiliesRow {
  const char* name;
  uint32_t id;
  std::function<void(DrvContext*)> fixture;
  CommonRecord rec;
  int32_t result;
  int32_t error;                                   // the last error after the set (-1: as before)
  std::vector<std::pair<WORD, uint64_t>> settings;  // what the settings hold afterwards
  std::vector<uint32_t> marks;
  std::vector<std::pair<size_t, uint32_t>> got;     // u32 fields of the record read back
};

class StatusFamilies : public StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    kept = zelt::test::familiesModelText(zelt::test::sampleText("zelt-full.zmd"));
    MdlFreeAllImages();
    MdlSetMissingModelText(kept.data(), static_cast<uint32_t>(kept.size()));
  }
  void TearDown() override {
    zplat::identity::User admin = zplat::identity::current();
    admin.admin = true;
    zplat::identity::setThreadUser(admin);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\TORVA\\Quorbel\\JobBinder");
    zplat::identity::setThreadUser(std::nullopt);
    StatusTest::TearDown();
  }
  // The shared rows (real handlers), at interface version `version`.
  ApiHandle open(int32_t version = 20) { return settled(enableAt(shared, version)); }
  ApiHandle openOn(FixtureRows& rows, int32_t version = 20) { return settled(enableAt(rows, version)); }
  // One set first, so whatever a handle's first merge settles is not taken
  // for the first row's own marks.
  ApiHandle settled(ApiHandle h) {
    CommonRecord copies = statusFamiliesRecord({1, 1});
    if (h) ZELTDrvSetStatus(h, 9, &copies, nullptr, 0);
    return h;
  }
  FixtureRows shared;  // the shared rows as they are
  void jobBinder(DWORD count) {
    zplat::identity::User admin = zplat::identity::current();
    admin.admin = true;
    zplat::identity::setThreadUser(admin);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"Software\\TORVA\\Quorbel\\JobBinder", &key), ERROR_SUCCESS);
    RegSetValueExW(key, u"INSTALL_COUNT", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4);
    RegCloseKey(key);
    zplat::identity::setThreadUser(std::nullopt);
  }
  // The word of action bits as the store writes it.
  std::u16string actionWord(DrvContext* ctx) {
    ContextItem word = *ItemFind(ctx, kActionProof);
    word.descriptor = (word.descriptor & ~uint64_t(0x3FFF0000u)) | (uint64_t(5) << 24);
    const std::string text = std::to_string(ItemReadValue(ctx, &word));
    return std::u16string(text.begin(), text.end());
  }

  void run(ApiHandle h, const std::vector<StatusFamiliesRow>& table) {
    DrvContext* ctx = ctxOf(h);
    for (const StatusFamiliesRow& row : table) {
      SCOPED_TRACE(row.name);
      if (row.fixture) row.fixture(ctx);
      const StatusRegions before = captureRegions(ctx);
      ApiSetLastError(h, 55);
      BYTE bitmap[64];
      std::memset(bitmap, 0xA5, sizeof bitmap);
      CommonRecord rec = row.rec;
      EXPECT_EQ(ZELTDrvSetStatus(h, row.id, &rec, bitmap, 0), row.result);
      EXPECT_EQ(ZELTDrvGetLastError(h), row.error < 0 ? 55 : row.error);
      EXPECT_EQ(markedIds(bitmap), row.marks);
      if (row.result == -1) {
        const StatusRegions after = captureRegions(ctx);
        EXPECT_TRUE(after.devmode == before.devmode) << "DEVMODE";
        EXPECT_TRUE(after.work == before.work) << "work settings";
        EXPECT_TRUE(after.chapters == before.chapters) << "chapter table";
      }
      for (const auto& [setting, value] : row.settings) EXPECT_EQ(ItemGetRaw(ctx, setting, nullptr), value) << setting;
      if (!row.got.empty()) {
        BYTE back[32];
        std::memset(back, 0xEE, sizeof back);
        EXPECT_EQ(ZELTDrvGetStatus(h, row.id, back, 0), 32);
        for (const auto& [at, value] : row.got) EXPECT_EQ(ApiRecordU32(back, at), value) << "offset " << at;
      }
    }
  }
};

// Single settings, told on the output direction; public fields also mark
// their DEVMODE field as present.
TEST_F(StatusFamilies, SingleSettingsAndPublicFields) {
  const ApiHandle h = open();
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  auto publicFields = [ctx] { return reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes)->dmFields; };
  const std::vector<StatusFamiliesRow> table = {
      {"22 on", 22, nullptr, statusFamiliesRecord({1, 1}), 0, -1, {{kExtOutputDirection, 1}}, {}, {{4, 1}}},
      {"22 a value the model does not offer", 22, nullptr, statusFamiliesRecord({1, 2}), -1, 7, {{kExtOutputDirection, 1}}, {}, {}},
      {"22 off", 22, nullptr, statusFamiliesRecord({1, 0}), 0, -1, {{kExtOutputDirection, 0}}, {}, {{4, 0}}},
      {"23 a setting the model does not describe", 23, nullptr, statusFamiliesRecord({1, 1}), -1, 7, {}, {}, {}},
      {"3 the media the rules allow", 3, nullptr, statusFamiliesRecord({1, 257}), 0, -1, {{kStatusFamiliesMediaType, 257}}, {}, {{4, 257}}},
      {"3 a media the model does not offer", 3, nullptr, statusFamiliesRecord({1, 9999}), -1, 7, {{kStatusFamiliesMediaType, 257}}, {}, {}},
      {"9 copies 0", 9, nullptr, statusFamiliesRecord({1, 0}), -1, 7, {{kStatusFamiliesDmCopies, 1}}, {}, {}},
      {"2 tray 3", 2, [](DrvContext* c) { reinterpret_cast<DEVMODEW*>(c->devmode->bytes)->dmFields &= ~DWORD(0x200); },
       statusFamiliesRecord({1, 3}), 0, -1, {{kDmDefaultSource, 3}}, {}, {{4, 3}}},
  };
  run(h, table);
  EXPECT_TRUE(publicFields() & 0x200);
}

// Actions: the set stores the whole action word at once under "rdmAction",
// which a rollback leaves written; merge printing needs the job binder.
TEST_F(StatusFamilies, ActionsAreStoredAtOnce) {
  const ApiHandle h = open();
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  const std::vector<StatusFamiliesRow> table = {
      {"30 proof on", 30, nullptr, statusFamiliesRecord({1, 1}), 0, -1, {{kActionProof, 1}}, {}, {{4, 1}}},
      {"29 without the job binder", 29, nullptr, statusFamiliesRecord({1, 1}), -1, 7, {{kActionMarge, 0}}, {}, {}},
      {"29 with the job binder", 29, [this](DrvContext*) { jobBinder(2); }, statusFamiliesRecord({1, 1}), 0, -1,
       {{kActionMarge, 1}, {kActionProof, 1}}, {}, {{4, 1}}},
  };
  const ContextItem before = *ItemFind(ctx, kActionProof);
  run(h, table);
  // Proof is bit 1 and merge bit 4 of the one word, stored whole.
  const std::u16string word = actionWord(ctx);
  EXPECT_EQ(printerString(u"rdmAction"), word);
  // A refused set stores nothing.
  CommonRecord rec = statusFamiliesRecord({1, 7});
  EXPECT_EQ(ZELTDrvSetStatus(h, 30, &rec, nullptr, 0), -1);
  EXPECT_EQ(printerString(u"rdmAction"), word);
  // The context's own item keeps its key and type: the store used a copy.
  const ContextItem after = *ItemFind(ctx, kActionProof);
  EXPECT_EQ(after.key, before.key);
  EXPECT_EQ(after.descriptor, before.descriptor);
}

// A verify that fails after the action was stored: the settings roll back,
// the stored word stays (storage is not rolled back).
TEST_F(StatusFamilies, AnActionRefusedByItsVerifyStaysStored) {
  FixtureRows rows;
  rows.status(30).verify = [](DrvContext*, uint32_t, void*, BYTE*, uint32_t) -> int32_t { return -1; };
  const ApiHandle h = openOn(rows);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  CommonRecord off = statusFamiliesRecord({1, 0});
  ASSERT_EQ(ZELTDrvSetStatus(h, 30, &off, nullptr, 0), -1);  // the verify refuses any set
  ItemSetRaw(ctx, kActionProof, 1);
  const std::u16string withProof = actionWord(ctx);
  ItemSetRaw(ctx, kActionProof, 0);
  const StatusRegions before = captureRegions(ctx);
  CommonRecord rec = statusFamiliesRecord({1, 1});
  EXPECT_EQ(ZELTDrvSetStatus(h, 30, &rec, nullptr, 0), -1);
  EXPECT_EQ(ZELTDrvGetLastError(h), 7);
  EXPECT_TRUE(captureRegions(ctx) == before);
  EXPECT_EQ(ItemGetRaw(ctx, kActionProof, nullptr), 0u);
  EXPECT_EQ(printerString(u"rdmAction"), withProof);
}

// Capability-gated items: no capability, no set (error 7) and no get
// (error 100); item 57 is stored at once and read back from its key.
TEST_F(StatusFamilies, CapabilityGatedItems) {
  const ApiHandle h = open();
  ASSERT_NE(h, 0u);
  const std::vector<StatusFamiliesRow> table = {
      {"52 the model offers the notice", 52, nullptr, statusFamiliesRecord({1, 1}), 0, -1, {{kJobComplete, 1}}, {}, {{4, 1}}},
      {"52 a value not offered", 52, nullptr, statusFamiliesRecord({1, 3}), -1, 7, {{kJobComplete, 1}}, {}, {}},
      {"53 capability 81 answers 0", 53, nullptr, statusFamiliesRecord({1, 1}), -1, 7, {}, {}, {}},
      {"57 preview on", 57, nullptr, statusFamiliesRecord({1, 1}), 0, -1, {{kPreviewPrint, 1}}, {}, {{4, 1}}},
      {"268 the printer side, the user colour set in use", 268,
       [](DrvContext* c) {
         ItemSetRaw(c, kStatusFamiliesUseUserMacro, 1);
         ItemSetRaw(c, kStatusFamiliesUserPrintMacro, 160);
       },
       statusFamiliesRecord({1, 1}), 0, -1, {{kPrinterSide, 1}}, {}, {{4, 1}}},
      {"265 the item table links colour matching to no feature", 265, nullptr, statusFamiliesRecord({1, 1}), -1, 7, {}, {}, {}},
  };
  run(h, table);
  CommonRecord rec;
  ApiSetLastError(h, 55);
  EXPECT_EQ(ZELTDrvGetStatus(h, 53, &rec, 0), -1);
  EXPECT_EQ(ZELTDrvGetLastError(h), 100);
  EXPECT_EQ(ZELTDrvGetStatus(h, 53, nullptr, 0), -1);
  EXPECT_EQ(ZELTDrvGetStatus(h, 57, nullptr, 0), 32);
}

// Switches with a trial, told on staple: a switch field of 0 stores only the
// switch; otherwise the type must stay selectable with the function on.
TEST_F(StatusFamilies, SwitchesWithATrial) {
  const ApiHandle h = open();
  ASSERT_NE(h, 0u);
  const std::vector<StatusFamiliesRow> table = {
      {"20 on with type 1", 20, nullptr, statusFamiliesRecord({1, 1, 0, 0, 0, 0, 0, 5}), 0, -1,
       {{kFuncSelectStaple, 1}, {kStapleType, 1}}, {}, {{4, 1}, {28, 1}}},
      {"20 off whatever the type says", 20, nullptr, statusFamiliesRecord({1, 999, 0, 0, 0, 0, 0, 0}), 0, -1,
       {{kFuncSelectStaple, 0}, {kStapleType, 1}}, {}, {{4, 1}, {28, 0}}},
      {"20 a type the finisher cannot staple", 20, nullptr, statusFamiliesRecord({1, 33, 0, 0, 0, 0, 0, 1}), -1, 7,
       {{kFuncSelectStaple, 0}, {kStapleType, 1}}, {}, {}},
      {"20 on envelopes the rules exclude staple", 20,
       [](DrvContext* c) { ItemSetRaw(c, kStatusFamiliesMediaType, kEnvelope); }, statusFamiliesRecord({1, 1, 0, 0, 0, 0, 0, 1}), -1, 7,
       {{kFuncSelectStaple, 0}}, {}, {}},
      {"21 the sample's punch unit is refused by the rules", 21, [](DrvContext* c) { ItemSetRaw(c, kStatusFamiliesMediaType, 258); },
       statusFamiliesRecord({1, 1, 0, 0, 0, 0, 0, 1}), -1, 7, {{kFuncSelectPunch, 0}}, {}, {}},
  };
  run(h, table);
}

// A staple type whose rule turns sorting on marks the sort item; the item
// set is marked only by its own tests.
TEST_F(StatusFamilies, AStapleTypeThatTurnsSortingOnMarksTheSortItem) {
  FixtureRows rows;
  StatusItemDef& sort = rows.status(19);
  sort.mainSetting = kFuncSelectSort;
  const WORD related[] = {kFuncSelectSort, 119, 388, 411};
  std::memset(sort.related, 0, sizeof sort.related);
  std::memcpy(sort.related, related, sizeof related);
  const ApiHandle h = openOn(rows);
  ASSERT_NE(h, 0u);
  const std::vector<StatusFamiliesRow> table = {
      {"type 1 leaves sorting", 20, nullptr, statusFamiliesRecord({1, 1, 0, 0, 0, 0, 0, 1}), 0, -1,
       {{kStapleType, 1}, {kFuncSelectSort, 0}}, {}, {}},
      {"type 2 turns sorting on", 20, nullptr, statusFamiliesRecord({1, 2, 0, 0, 0, 0, 0, 1}), 0, -1,
       {{kStapleType, 2}, {kFuncSelectSort, 1}}, {19}, {{4, 2}, {28, 1}}},
  };
  run(h, table);
}

// Item 58 carries its switch in the value field.
TEST_F(StatusFamilies, ManualTrayOrientation) {
  const ApiHandle h = open();
  ASSERT_NE(h, 0u);
  const std::vector<StatusFamiliesRow> table = {
      {"on, orientation 1", 58, nullptr, statusFamiliesRecord({1, 1, 1}), 0, -1, {{kManualTrayOn, 1}, {kManualTrayOrientation, 1}},
       {}, {{4, 1}, {8, 1}}},
      {"on, an orientation not offered", 58, nullptr, statusFamiliesRecord({1, 1, 5}), -1, 7, {{kManualTrayOrientation, 1}}, {}, {}},
      {"off keeps the orientation", 58, nullptr, statusFamiliesRecord({1, 0, 5}), 0, -1,
       {{kManualTrayOn, 0}, {kManualTrayOrientation, 1}}, {}, {{4, 0}, {8, 1}}},
  };
  run(h, table);
}

// Per-object colour, told on brightness: the value goes to the variant of
// the object kind while the adjustment is per object.
TEST_F(StatusFamilies, PerObjectColour) {
  const ApiHandle h = open();
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  auto macro = [](DrvContext* c) {
    ItemSetRaw(c, kStatusFamiliesUseUserMacro, 1);
    ItemSetRaw(c, kStatusFamiliesUserPrintMacro, 160);
  };
  auto brightness = [](int16_t v) {
    CommonRecord r = statusFamiliesRecord({1});
    std::memcpy(reinterpret_cast<BYTE*>(&r) + 8, &v, 2);
    return r;
  };
  auto balance = [](int16_t r, int16_t g, int16_t b) {
    CommonRecord rec = statusFamiliesRecord({1});
    const int16_t v[3] = {r, g, b};
    std::memcpy(reinterpret_cast<BYTE*>(&rec) + 8, v, 6);
    return rec;
  };
  const std::vector<StatusFamiliesRow> table = {
      {"40 one value for all", 40, macro, brightness(5), 0, -1, {{kStatusFamiliesBrightness, 5}}, {}, {}},
      {"40 the image variant", 40,
       [&](DrvContext* c) {
         macro(c);
         ItemSetRaw(c, kStatusFamiliesAdjustMode, 1);
         ItemSetRaw(c, kAdjustObject, 2);
       },
       brightness(-1), 0, -1, {{kStatusFamiliesBrightness, 5}, {kBrightnessImage, 0xFFFFFFFFu}}, {}, {}},
      {"40 a value out of range", 40, macro, brightness(100), -1, 7, {{kStatusFamiliesBrightness, 5}}, {}, {}},
      {"42 saturation the model does not offer", 42, macro, brightness(1), -1, 2, {}, {}, {}},
      // The item table links the balance settings to no model feature.
      {"43 the balance the model cannot describe", 43, macro, balance(5, -5, 3), -1, 2, {}, {}, {}},
      {"40 without the user macro", 40, [](DrvContext* c) { ItemSetRaw(c, kStatusFamiliesUserPrintMacro, 32); }, brightness(1), -1,
       1000, {}, {}, {}},
  };
  run(h, table);
  macro(ctx);
  ItemSetRaw(ctx, kBrightnessLine, 7);
  BYTE back[32];
  std::memset(back, 0xEE, sizeof back);
  EXPECT_EQ(ZELTDrvGetStatus(h, 40, back, 0), 32);
  EXPECT_EQ(ApiRecordI16(back, 8), 5);
  EXPECT_EQ(ApiRecordI16(back, 10), static_cast<int16_t>(ItemGetRaw(ctx, kBrightnessText, nullptr)));
  EXPECT_EQ(ApiRecordI16(back, 12), 7);
  EXPECT_EQ(ApiRecordI16(back, 14), -1);
  EXPECT_EQ(ApiRecordU32(back, 16), 0xEEEEEEEEu);  // not this item's
}

// The margin overlap needs the margin function: it turns it on; without a
// node for it the set refuses whatever the value.
TEST_F(StatusFamilies, MarginDependent) {
  const ApiHandle h = open();
  ASSERT_NE(h, 0u);
  const std::vector<StatusFamiliesRow> table = {
      {"69 on", 69, nullptr, statusFamiliesRecord({1, 1}), 0, -1, {{kFuncSelectMargin, 1}, {kFuncSelectMarginOverlap, 1}}, {},
       {{4, 1}}},
      {"69 a value not offered", 69, nullptr, statusFamiliesRecord({1, 4}), -1, 7, {{kFuncSelectMarginOverlap, 1}}, {}, {}},
  };
  run(h, table);
  disable(h);
  // The sample alone has no margin function.
  kept = zelt::test::sampleText("zelt-full.zmd");
  MdlFreeAllImages();
  MdlSetMissingModelText(kept.data(), static_cast<uint32_t>(kept.size()));
  const ApiHandle plain = open();
  ASSERT_NE(plain, 0u);
  run(plain, {{"69 without a margin node", 69, nullptr, statusFamiliesRecord({1, 0}), -1, 7, {{kFuncSelectMargin, 0}}, {}, {}}});
}

// Read-only items answer their gets; the core refuses their sets.
TEST_F(StatusFamilies, ReadOnlyItems) {
  const ApiHandle h = open();
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  struct Case {
    uint64_t mode, secure;
    uint32_t level;
  } cases[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 2}};
  for (const Case& c : cases) {
    ItemSetRaw(ctx, kAuthMode, c.mode);
    ItemSetRaw(ctx, kAuthSecureMode, c.secure);
    CommonRecord rec;
    rec.more[0] = 77;
    EXPECT_EQ(ZELTDrvGetStatus(h, 54, &rec, 0), 32);
    EXPECT_EQ(rec.value, c.level);
    EXPECT_EQ(rec.more[0], 77u);  // fields the item does not use are left
  }
  EXPECT_EQ(ZELTDrvGetStatus(h, 54, nullptr, 0), 32);
  EXPECT_EQ(ZELTDrvGetStatus(h, 75, nullptr, 0), 32);
  CommonRecord rec = statusFamiliesRecord({1, 1});
  EXPECT_EQ(ZELTDrvSetStatus(h, 54, &rec, nullptr, 0), -1);
  EXPECT_EQ(ZELTDrvGetLastError(h), 100);
}

// ---- Every row with handlers ------------------------------------------------------------

// The status ids of the rows that have handlers now, in id order (the rows of
// items landing later join by themselves).
std::vector<uint32_t> handledIds() {
  std::vector<uint32_t> ids;
  const ApiItemTables* t = ApiSharedItemTables();
  for (uint32_t i = 0; i < t->statusLowCount; ++i)
    if (t->statusLow[i].get || t->statusLow[i].set) ids.push_back(t->statusLow[i].id);
  for (uint32_t i = 0; i < t->statusHighCount; ++i)
    if (t->statusHigh[i].get || t->statusHigh[i].set) ids.push_back(t->statusHigh[i].id);
  return ids;
}

// Sets that a get's record cannot pass on this fixture, with the reason.
const std::map<uint32_t, const char*>& roundTripExceptions() {
  static const std::map<uint32_t, const char*> rows = {
      {21, "the sample's rules exclude punching: the set is refused before its handler"},
      {23, "the model does not describe rdmExtOutputOrderly"},
      {24, "the model does not describe rdmExtOutputWhitePaper"},
      {31, "the model does not describe rdmActionSecurity"},
      {32, "the model does not describe rdmActionStored"},
      {33, "the model does not describe rdmActionOverlay"},
      {35, "the item table links the colour planes to no model feature: never offered"},
      {39, "the item table links rdmColorMode to no model feature: never offered"},
      {42, "the model does not offer rdmSaturation"},
      {43, "the item table links the colour balance to no model feature: never offered"},
      {45, "the model does not describe rdmExtOutput2A4Fit"},
      {46, "the model does not offer rdmQualityFuncColorRevision"},
      {48, "the model does not offer rdmExtOutputEMFSpool"},
      {51, "the model does not offer rdmFuncSelectFold"},
      {53, "capability 81 answers 0: the model does not describe rdmFunc2SelectJobErr"},
      {72, "the model does not describe rdmExtOutput2PaperFace"},
      {74, "the model does not describe rdmExtOutput2NearStandard"},
      {76, "the model does not describe rdmActionPause"},
      {77, "the model does not describe rdmActionSave"},
      {78, "the model does not describe rdmActionPrintAndSave"},
      {81, "the model does not offer rdmFuncSelectPrinterStamp"},
      // Other groups' rows on this fixture model (their own tests drive them
      // on models that describe their settings):
      {18, "the model does not describe the shift direction and margins: the handler refuses (7)"},
      {28, "the model does not describe the output rotation's settings: the handler refuses (7)"},
      {59, "the get never gives the password back: the set of its record is refused (7)"},
      {60, "changing the network key needs administrator rights (14)"},
      {61, "the model does not describe the load share: no enabled row takes the value (7)"},
      {62, "the index-paper output is refused by the paper rules on this model (15)"},
      {70, "the model does not describe the crop marks (7)"},
      {71, "the model does not describe the creep margins (7)"},
      {265, "capability 276 answers 0: the item table links rdmColorMatching to no feature"},
      {266, "capability 277 answers 0 (no colour matching)"},
      {267, "capability 278 answers 0 (no colour matching)"},
  };
  return rows;
}

// Rows whose round trip depends on the state the set starts from.
const char* stateException(DrvContext* ctx, uint32_t id, const void* statusFamiliesRecord) {
  // The families whose set checks the value at offset 4 against one
  // setting (the switch items: their type).
  static const std::map<uint32_t, WORD> checked = {
      {2, 13},   {3, 54},   {4, 53},   {5, 15},   {6, 7},    {9, 12},   {20, 121}, {21, 120}, {22, 183},
      {23, 184}, {24, 187}, {25, 201}, {27, 173}, {38, 128}, {45, 383}, {48, 193}, {49, 174}, {51, 511},
      {52, 530}, {57, 601}, {69, 80},  {72, 393}, {74, 394}, {81, 71},  {257, 129}, {268, 196}};
  if (const auto c = checked.find(id); c != checked.end()) {
    const bool switchedOff = (id == 20 || id == 21 || id == 51) && ApiRecordU32(statusFamiliesRecord, 28) == 0;
    if (!switchedOff && !ApiValueSelectable(ctx, c->second, ApiRecordU32(statusFamiliesRecord, 4)))
      return "the stored value is one the model does not offer now (a landscape merge stores a staple type's value "
             "id, for one)";
  }
  if (id == 262 && ApiUserMacroActive(ctx)) return "refused (100) while the user colour set is in use on this model";
  const StatusItemDef* row = ApiFindStatusItem(id);
  if (row && row->mainSetting) {
    const OptionNode* node = ApiFindSettingNode(row->mainSetting, ctx);
    if (node && (RuleIsExcluded(node, 0, ctx) == 1 || RuleGetControlState(node, 0, ctx) == 1))
      return "the core's rules gate: the main setting is excluded or disabled now";
    const bool offeredGate = id == 5 || id == 35 || id == 39 || id == 42 || id == 43 || id == 46 || id == 48 ||
                             id == 51 || id == 79 || id == 80 || id == 81;
    if (offeredGate && !ApiIsSettingOffered(ctx, row->mainSetting))
      return "the core's offered gate: the model does not offer the main setting (error 2)";
  }
  const bool colourQuality = id == 34 || id == 35 || (id >= 38 && id <= 43) || id == 46 || id == 49 || id == 257 ||
                             (id >= 265 && id <= 269);
  if (colourQuality && !ApiUserMacroActive(ctx))
    return "the core's colour-macro gate: the user colour set is not in use (error 1000)";
  const bool perObjectItem = (id >= 39 && id <= 43) || id == 46 || id == 267 || id == 269;
  if (perObjectItem && ItemGetRaw(ctx, kStatusFamiliesAdjustMode, nullptr) == 1)
    return "per object, the get reports the base setting at offset 8 while the set stores into the object's variant";
  if (id == 5 && ItemGetRaw(ctx, 15, nullptr) == 1)
    return "the sample's rules disable dmColor by its own state while colour is off (judge ColorOff)";
  if (id == 262 && ItemGetRaw(ctx, kStatusFamiliesUseUserMacro, nullptr) != 0)
    return "the interface's macro saves quality set 128, refused (100) where no quality slot names its file";
  if (id == 34 && !ApiUserMacroActive(ctx))
    return "the colour-macro gate refuses (1000) while the interface's macro is not in use";
  return nullptr;
}

class StatusEveryRow : public StatusFamilies {
 protected:
  ApiHandle openGenerous() {
    jobBinder(1);
    const ApiHandle h = open();
    if (h) {
      DrvContext* ctx = ctxOf(h);
      ItemSetRaw(ctx, kStatusFamiliesUseUserMacro, 1);
      ItemSetRaw(ctx, kStatusFamiliesUserPrintMacro, 160);
    }
    return h;
  }
  // Every get answer of the handled rows: the record bytes, or the answer.
  std::map<uint32_t, std::string> answers(ApiHandle h) {
    std::map<uint32_t, std::string> all;
    for (uint32_t id : handledIds()) {
      const int32_t size = ZELTDrvGetStatus(h, id, nullptr, 0);
      if (size <= 0) {
        all[id] = "answer " + std::to_string(size);
        continue;
      }
      std::string bytes(size_t(size), '\0');
      const int32_t got = ZELTDrvGetStatus(h, id, bytes.data(), 0);
      all[id] = std::to_string(got) + ":" + bytes;
    }
    return all;
  }
  // A get then a set of the same record, for every handled row.
  void roundTrip(ApiHandle h, const char* when) {
    SCOPED_TRACE(when);
    DrvContext* ctx = ctxOf(h);
    for (uint32_t id : handledIds()) {
      const StatusItemDef* row = ApiFindStatusItem(id);
      if (!row || !row->set || !row->get) continue;
      SCOPED_TRACE(id);
      const int32_t size = ZELTDrvGetStatus(h, id, nullptr, 0);
      if (size <= 0) continue;  // nothing to read back: capability or version gates
      std::string rec(size_t(size), '\0');
      if (ZELTDrvGetStatus(h, id, rec.data(), 0) == -1) continue;
      const auto before = answers(h);
      const StatusRegions regions = captureRegions(ctx);
      BYTE bitmap[64];
      std::memset(bitmap, 0xA5, sizeof bitmap);
      const int32_t result = ZELTDrvSetStatus(h, id, rec.data(), bitmap, 0);
      const auto exception = roundTripExceptions().find(id);
      if (exception != roundTripExceptions().end()) {
        EXPECT_EQ(result, -1) << "listed as refused: " << exception->second;
        EXPECT_TRUE(captureRegions(ctx) == regions);
        continue;
      }
      if (const char* reason = stateException(ctx, id, rec.data())) {
        // Listed by the state it depends on: applied or refused, as the
        // reason says, never half.
        if (result == -1) {
          EXPECT_TRUE(captureRegions(ctx) == regions) << reason;
        }
        continue;
      }
      EXPECT_EQ(result, 0) << "last error " << ZELTDrvGetLastError(h);
      EXPECT_EQ(markedIds(bitmap), std::vector<uint32_t>{});
      const auto after = answers(h);
      for (const auto& [other, answer] : before) EXPECT_TRUE(after.at(other) == answer) << "the get of " << other;
    }
  }
};

// On the model's defaults, and after a run of valid sets.
TEST_F(StatusEveryRow, AGetThenASetOfTheSameRecordChangesNothing) {
  const ApiHandle h = openGenerous();
  ASSERT_NE(h, 0u);
  roundTrip(h, "defaults");
  struct Set {
    uint32_t id;
    CommonRecord rec;
  } sets[] = {
      {20, statusFamiliesRecord({1, 2, 0, 0, 0, 0, 0, 1})}, {30, statusFamiliesRecord({1, 1})}, {69, statusFamiliesRecord({1, 1})},
      {22, statusFamiliesRecord({1, 1})},                   {58, statusFamiliesRecord({1, 1, 1})}, {38, statusFamiliesRecord({1, 1})},
      {257, statusFamiliesRecord({1, 2})},                  {2, statusFamiliesRecord({1, 3})},
  };
  for (Set& s : sets) ASSERT_EQ(ZELTDrvSetStatus(h, s.id, &s.rec, nullptr, 0), 0) << s.id;
  roundTrip(h, "after valid sets");
  // Random sets, of which those that apply move the state on.
  const std::vector<uint32_t> ids = handledIds();
  const uint32_t values[] = {0, 1, 2, 3, 4, 5, 7, 16, 33, 256, 257, 258};
  uint32_t seed = 2026;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int applied = 0;
  for (int i = 0; i < 200; ++i) {
    const uint32_t id = ids[next() % ids.size()];
    if (ZELTDrvGetStatus(h, id, nullptr, 0) != 32) continue;
    CommonRecord rec = statusFamiliesRecord({1, values[next() % 12], values[next() % 12], 0, 0, 0, 0, next() % 2});
    if (ZELTDrvSetStatus(h, id, &rec, nullptr, 0) == 0) ++applied;
  }
  EXPECT_GE(applied, 20);
  roundTrip(h, "after random sets");
}

// The status core's fault injection over every real row: each allocation
// of a set failing in turn leaves the set applied or everything as it was.
TEST_F(StatusEveryRow, EachAllocationOfEachRowFailsWholly) {
  const ApiHandle h = openGenerous();
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  for (uint32_t id : handledIds()) {
    const StatusItemDef* row = ApiFindStatusItem(id);
    if (!row || !row->set || !row->get) continue;
    SCOPED_TRACE(id);
    const int32_t size = ZELTDrvGetStatus(h, id, nullptr, 0);
    if (size <= 0) continue;
    std::string rec(size_t(size), '\0');
    if (ZELTDrvGetStatus(h, id, rec.data(), 0) == -1) continue;
    int failures = 0;
    for (int k = 1; k < 5000; ++k) {
      const StatusRegions before = captureRegions(ctx);
      BYTE bitmap[64];
      std::memset(bitmap, 0xA5, sizeof bitmap);
      std::string copy = rec;
      zplat::faults::arm("alloc", k - 1, 1);
      const int32_t result = ZELTDrvSetStatus(h, id, copy.data(), bitmap, 0);
      const bool hit = zplat::faults::calls("alloc") >= k;
      zplat::faults::clear();
      EXPECT_EQ(ctx->printer, nullptr);
      if (result != 0) {
        ++failures;
        EXPECT_EQ(result, -1);
        EXPECT_NE(ZELTDrvGetLastError(h), 0);
        EXPECT_TRUE(captureRegions(ctx) == before) << "allocation " << k;
        EXPECT_EQ(markedIds(bitmap), std::vector<uint32_t>{});
      }
      if (!hit) break;
    }
    EXPECT_GE(failures, 3);  // the set's own copies at least
  }
}

// ---- Shared operations ------------------------------------------------------------------

// Everything a trial may touch: the whole buffer but the variable-table
// slots, every item's state word, the dirty flag and the change flags.
struct TrialState {
  std::string devmode;
  std::vector<uint64_t> states;
  int32_t dirty;
  DWORD changeFlags;
  bool operator==(const TrialState&) const = default;
};
TrialState trialState(DrvContext* ctx) {
  TrialState t;
  t.devmode.assign(reinterpret_cast<const char*>(ctx->devmode->bytes), kDmDevmodeSize);
  if (const BYTE* w = ExcWorkBlock(ctx)) t.devmode.append(reinterpret_cast<const char*>(w), kExcWorkBlockSize);
  for (WORD id : {WORD(63), WORD(121), WORD(61), WORD(54), WORD(7), WORD(12)})
    t.states.push_back(ItemFind(ctx, id)->state);
  t.dirty = ctx->work->dirty;
  t.changeFlags = ctx->work->changeFlags;
  return t;
}

// The trial answers whether the value holds with the function on, and puts
// back all it changed; without memory it answers 0 with error 100.
TEST_F(StatusFamilies, ATrialLeavesNothingBehind) {
  const ApiHandle h = open();
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  ASSERT_EQ(ItemGetRaw(ctx, kFuncSelectStaple, nullptr), 0u);
  struct Case {
    const char* name;
    uint64_t media;
    uint32_t type;
    int expected;
  } cases[] = {
      {"a type the finisher staples", 258, 2, 1},  // and its rule turns sorting on meanwhile
      {"a type it cannot", 258, 33, 0},
      {"on envelopes the rules turn staple off", kEnvelope, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItemSetRaw(ctx, kStatusFamiliesMediaType, c.media);
    const TrialState before = trialState(ctx);
    EXPECT_EQ(ApiTrialApply(ctx, 20, kFuncSelectStaple, kStapleType, c.type), c.expected);
    EXPECT_TRUE(trialState(ctx) == before);
  }
  ItemSetRaw(ctx, kStatusFamiliesMediaType, 258);
  // Every allocation failing in turn: an answer of the trial's own, or 0
  // with error 100 and nothing changed.
  int refused = 0;
  for (int k = 1; k < 500; ++k) {
    const TrialState before = trialState(ctx);
    ApiSetLastError(h, 55);
    zplat::faults::arm("alloc", k - 1, 1);
    const int answer = ApiTrialApply(ctx, 20, kFuncSelectStaple, kStapleType, 2);
    const bool hit = zplat::faults::calls("alloc") >= k;
    zplat::faults::clear();
    EXPECT_TRUE(trialState(ctx) == before) << k;
    if (answer == 0) {
      ++refused;
      EXPECT_EQ(ZELTDrvGetLastError(h), 100) << k;
    }
    if (!hit) break;
  }
  // With the switch already on, the answer is 1 at once.
  ItemSetRaw(ctx, kFuncSelectStaple, 1);
  EXPECT_EQ(ApiTrialApply(ctx, 20, kFuncSelectStaple, kStapleType, 33), 1);
  EXPECT_EQ(ApiTrialApply(ctx, 20, 0, kStapleType, 1), 0);  // no switch, no trial
}

// The gates: the record size of the version asked (error 6 below its
// interface version), the version a set reads its record with.
TEST_F(StatusFamilies, VersionGates) {
  // Every gate's newest row is its item's structure version.
  for (uint32_t id : {7u, 8u, 10u, 11u, 14u, 16u, 19u, 28u, 47u, 56u, 67u}) {
    uint32_t rows = 0;
    const ItemVersionGate* gate = ApiItemVersionGate(id, &rows);
    ASSERT_NE(gate, nullptr) << id;
    EXPECT_EQ(gate[0].recordSize, 0u);
    EXPECT_EQ(rows - 1, ApiSharedItemTables()->statusLow[id - 1].structVersion) << id;
  }
  EXPECT_EQ(ApiItemVersionGate(22, nullptr), nullptr);
  const ApiHandle h = open();
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  struct Case {
    uint32_t id;
    int32_t version;   // in effect
    uint32_t asked;    // get: the version asked; set: the record's version
    int32_t size;      // the get's answer (-1: error 6)
    uint32_t used;     // the get's version
    uint32_t setUses;  // the set's version (0: refused)
  } cases[] = {
      {16, 20, 0, 420, 3, 1},  {16, 9, 0, -1, 0, 1},   {16, 9, 2, 412, 2, 2},  {16, 2, 1, 372, 1, 1},
      {16, 2, 2, -1, 0, 0},    {16, 20, 7, 420, 3, 3}, {7, 11, 1, 32, 1, 1},   {7, 11, 2, -1, 0, 0},
      {7, 12, 0, 32, 2, 1},    {67, 14, 0, -1, 0, 1},  {67, 12, 1, -1, 0, 0},  {47, 7, 1, -1, 0, 0},
      {56, 10, 1, 0, 1, 1},    {56, 10, 2, -1, 0, 0},  {22, 3, 0, 32, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(c.version) + " asking " + std::to_string(c.asked));
    ApiSetVersionInEffect(c.version);
    ApiSetLastError(h, 55);
    uint32_t used = 99;
    EXPECT_EQ(ApiGateGetSize(ctx, c.id, c.asked, &used), c.size);
    if (c.size == -1) {
      EXPECT_EQ(ApiGetLastError(h), c.version >= 9 ? 6 : -1);
    } else {
      EXPECT_EQ(used, c.used);
    }
    CommonRecord rec = statusFamiliesRecord({c.asked});
    EXPECT_EQ(ApiGateSetVersion(c.id, &rec), c.setUses);
  }
  // A record of version 0 is read as version 1.
  ApiSetVersionInEffect(20);
  CommonRecord zero = statusFamiliesRecord({0});
  EXPECT_EQ(ApiGateSetVersion(16, &zero), 1u);
}

// The NULL-record answer of every status id of the handler families, the
// paper, settings-file and chapter items at the versions that change them;
// rows without a get handler yet are left out until theirs lands.
TEST_F(StatusFamilies, NullRecordSizesByVersion) {
  const int32_t versions[] = {3, 10, 12, 13, 14, 15, 16, 20};
  // The newest row's lowest interface version of the gated items.
  auto gated = [](uint32_t id, int32_t v, int32_t size) -> int32_t {
    uint32_t rows = 0;
    const ItemVersionGate* gate = ApiItemVersionGate(id, &rows);
    return int32_t(gate[rows - 1].lowestVersion) > v ? -6 : size;
  };
  // The answer, or minus the error: -100 no row at the version, -6 a gate.
  auto expected = [&](uint32_t id, int32_t v) -> int32_t {
    const ApiIdLimitRow& limit = kApiStatusLimits[v];
    if (id < 257 ? id > limit.lastLow : id > limit.lastHigh) return -100;
    switch (id) {
      case 1:
        return 824;
      case 63:
        return 56;
      case 7:
      case 8:
      case 28:
        return gated(id, v, 32);
      case 16:
        return gated(id, v, 420);
      case 67:
        return gated(id, v, 40);
      case 53:
      case 265:
      case 266:
      case 267:
        return -100;  // the model describes none of their settings
      default:
        return 32;
    }
  };
  const uint32_t ids[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  12, 13, 16, 17, 20, 21, 22, 23, 24, 25, 27, 28, 29, 30,
                          31, 32, 33, 38, 40, 41, 42, 43, 45, 46, 48, 49, 51, 52, 53, 54, 56, 57, 58, 61, 62, 63, 64,
                          65, 66, 67, 69, 72, 74, 75, 76, 77, 78, 81, 257, 263, 265, 266, 267, 268};
  const ApiHandle h = open();
  ASSERT_NE(h, 0u);
  for (int32_t v : versions) {
    init(h, v);
    for (uint32_t id : ids) {
      const StatusItemDef* row = id < 257 ? &ApiSharedItemTables()->statusLow[id - 1]
                                          : &ApiSharedItemTables()->statusHigh[id - 257];
      // 263 is never supported; 56 answers a NULL record by the preset
      // asked (its own rules).
      if (!row->get || id == 263 || id == 56) continue;
      SCOPED_TRACE(std::to_string(id) + " at version " + std::to_string(v));
      ApiSetLastError(h, 55);
      const int32_t want = expected(id, v);
      const int32_t got = ZELTDrvGetStatus(h, id, nullptr, 0);
      if (want > 0) {
        EXPECT_EQ(got, want);
        EXPECT_EQ(ZELTDrvGetLastError(h), v >= 9 ? 55 : -1);
      } else {
        EXPECT_EQ(got, -1);
        EXPECT_EQ(ZELTDrvGetLastError(h), v >= 9 ? -want : -1);
      }
    }
  }
}

// Hostile records: versions 0-5 and fields 0, -1, 0x80000000 or random,
// each in a heap block of exactly its version's size, so a read past it
// shows under the sanitizers. Each set applies or refuses, a refusal
// changes nothing, and a get fills no more than its answer.
TEST_F(StatusEveryRow, HostileRecordsApplyOrChangeNothing) {
  const ApiHandle h = openGenerous();
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed;
  };
  const uint32_t fills[] = {0, 0xFFFFFFFFu, 0x80000000u, 1, 2};
  for (uint32_t id : handledIds()) {
    const StatusItemDef* row = ApiFindStatusItem(id);
    if (!row || !row->set) continue;
    SCOPED_TRACE(id);
    for (uint32_t version = 0; version <= 5; ++version) {
      for (int round = 0; round < 7; ++round) {
        // The size the get answers for the version, or its layout's when
        // the get refuses (a record of that version is that long).
        const uint32_t used = std::max(1u, std::min(version, row->structVersion));
        const int32_t asked = ZELTDrvGetStatus(h, id, nullptr, used);
        const StatusRecordLayout* layout = StatusRecordLayoutOf(id);
        const size_t size = asked > 0 ? size_t(asked)
                            : layout && used <= layout->versionCount && layout->sizes[used - 1]
                                ? size_t(layout->sizes[used - 1])
                                : 32;
        auto rec = std::make_unique<BYTE[]>(size);
        for (size_t at = 0; at + 4 <= size; at += 4) {
          const uint32_t v = round < 5 ? fills[round] : next();
          std::memcpy(rec.get() + at, &v, 4);
        }
        std::memcpy(rec.get(), &version, 4);
        const StatusRegions before = captureRegions(ctx);
        BYTE bitmap[64];
        const int32_t result = ZELTDrvSetStatus(h, id, rec.get(), bitmap, 0);
        if (result == -1) {
          EXPECT_TRUE(captureRegions(ctx) == before) << "version " << version << " round " << round;
        } else {
          EXPECT_EQ(result, version > row->structVersion ? int32_t(row->structVersion) : 0);
        }
      }
    }
    // A get into a block of exactly the size it answers.
    const int32_t size = ZELTDrvGetStatus(h, id, nullptr, 0);
    if (size > 0) {
      // Zeroed input fields may be refused (item 1 names no file), never
      // answered past the block.
      auto rec = std::make_unique<BYTE[]>(size_t(size));
      const int32_t got = ZELTDrvGetStatus(h, id, rec.get(), 0);
      EXPECT_TRUE(got == size || got == -1) << got;
    }
  }
}

}  // namespace
