// The paper and output status items (7, 8, 28, 61, 62, 63) through the
// exports on a queue of the full sample, with the nodes the sample does not
// describe (the output paper size, the output rotation and its mode) added:
// one table of sets and gets, each row with its result, last error, the
// record read back and the changed-status bitmap; a refused set leaves the
// DEVMODE, the work settings and the chapter table as they were.
#include "status_kit.h"

#include <functional>
#include <string>
#include <vector>

#include "api/api_caps_internal.h"
#include "api/status_paper.h"
#include "api/status_paper_ids.h"
#include "api/status_shared.h"
#include "public/zeltdrv_api.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_public.h"
#include "settings/lookup_tables.h"
#include "settings/units.h"

namespace {

constexpr uint32_t garbage = 0xAAAAAAAAu;

using zelt::test::StatusRegions;
using zelt::test::StatusTest;
using zelt::test::captureRegions;

using namespace paper_ids;

enum : WORD {
  kStatusPaperDspUnit = 171,
  kSourceOption2 = 10025,
};

// What the sample lacks for these items: an output paper size list (with a
// size the input paper list does not have), the custom size's orientation,
// the output rotation and its mode; and index paper (media 272).
const char kPaperNodes[] =
    "\n*OpenUI *ZLD_rdmOutPaperSize: PickOne\n"
    "*DefaultZLD_rdmOutPaperSize: RDMOUTPAPERSIZE_1024\n"
    "*ZLD_rdmOutPaperSize RDMOUTPAPERSIZE_1024: \"\"\n"
    "*ZLD_rdmOutPaperSize RDMOUTPAPERSIZE_9: \"\"\n"
    "*ZLD_rdmOutPaperSize RDMOUTPAPERSIZE_8: \"\"\n"
    "*ZLD_rdmOutPaperSize RDMOUTPAPERSIZE_3: \"\"\n"
    "*CloseUI: *ZLD_rdmOutPaperSize\n"
    "*OpenUI *ZLD_rdmExtOutputPaperRotation: Boolean\n"
    "*DefaultZLD_rdmExtOutputPaperRotation: False\n"
    "*CloseUI: *ZLD_rdmExtOutputPaperRotation\n"
    "*OpenUI *ZLD_rdmPaperFreeSizeOrient: PickOne\n"
    "*DefaultZLD_rdmPaperFreeSizeOrient: RDMPAPERFREESIZEORIENT_1\n"
    "*ZLD_rdmPaperFreeSizeOrient RDMPAPERFREESIZEORIENT_1: \"\"\n"
    "*ZLD_rdmPaperFreeSizeOrient RDMPAPERFREESIZEORIENT_2: \"\"\n"
    "*CloseUI: *ZLD_rdmPaperFreeSizeOrient\n"
    "*OpenUI *ZLD_rdmRotationMode: Numeric\n"
    "*NumericValue: \"1 0 0 2 0 0\"\n"
    "*CloseUI: *ZLD_rdmRotationMode\n";

using Record = std::vector<BYTE>;
Record rec32(std::initializer_list<uint32_t> fields) {
  Record r(32, 0);
  size_t at = 0;
  for (uint32_t f : fields) {
    std::memcpy(r.data() + at, &f, 4);
    at += 4;
  }
  return r;
}
uint32_t field(const Record& r, size_t at) {
  uint32_t v;
  std::memcpy(&v, r.data() + at, 4);
  return v;
}

std::vector<uint32_t> markedIds(const BYTE* bitmap, size_t bytes) {
  std::vector<uint32_t> ids;
  for (uint32_t i = 1; i <= bytes * 8; ++i)
    if (bitmap[(i - 1) >> 3] & (0x80u >> ((i - 1) & 7))) ids.push_back(i);
  return ids;
}

class StatusPaper : public StatusTest {
 public:
  void SetUp() override {
    StatusTest::SetUp();
    MdlFreeAllImages();
    kept = zelt::test::sampleText("zelt-full.zmd") + kPaperNodes;
    const std::string thin = "*ZLD_rdmMediaType RDMMEDIATYPE_271: \"@PJL SET MEDIATYPE=THIN<0D0A>\"\n";
    const size_t at = kept.find(thin);
    ASSERT_NE(at, std::string::npos);
    kept.insert(at + thin.size(), "*ZLD_rdmMediaType RDMMEDIATYPE_272: \"@PJL SET MEDIATYPE=INDEX<0D0A>\"\n");
    MdlSetMissingModelText(kept.data(), static_cast<uint32_t>(kept.size()));
  }
  // A handle at interface version `version` showing lengths in `unit`
  // (0: 0.1 mm, 1: 0.01 inch).
  ApiHandle open(int32_t version, uint32_t unit = 0) {
    const std::string text = std::to_string(version);
    setIniVersion(std::u16string(text.begin(), text.end()).c_str());
    const ApiHandle h = enable();
    if (!h) return 0;
    init(h, version);
    ItemSetRaw(ctxOf(h), kStatusPaperDspUnit, unit);
    return h;
  }
  DrvContext* ctxOf(ApiHandle h) { return StatusTest::ctxOf(h); }
  uint32_t raw(ApiHandle h, WORD id) { return static_cast<uint32_t>(ItemGetRaw(ctxOf(h), id, nullptr)); }
  DEVMODEW* dm(ApiHandle h) { return reinterpret_cast<DEVMODEW*>(ctxOf(h)->devmode->bytes); }
};

// One set through the export and what it must give.
struct SetRow {
  const char* name;
  uint32_t id;
  int32_t version;
  uint32_t unit;
  Record record;
  int32_t result;
  int32_t error;                   // the last error after the call (-1: as before)
  std::vector<uint32_t> marked;    // the changed-status bitmap as ids (a refusal: none)
  std::function<void(StatusPaper&, ApiHandle)> before;
  std::function<void(StatusPaper&, ApiHandle, const Record&)> after;
};

TEST_F(StatusPaper, SetsThroughTheExport) {
  const int32_t a4w = 2100, a4l = 2970;
  const std::vector<SetRow> rows = {
      // Item 7: a custom size is held portrait, in the caller's record too.
      {"custom size swapped", 7, 20, 0, rec32({1, 256, 2970, 2100}), 0, -1, {},
       nullptr,
       [](StatusPaper& t, ApiHandle h, const Record& r) {
         EXPECT_EQ(field(r, 8), 2100u);
         EXPECT_EQ(field(r, 12), 2970u);
         EXPECT_EQ(t.dm(h)->dmPaperWidth, 2100);
         EXPECT_EQ(t.dm(h)->dmPaperLength, 2970);
         EXPECT_EQ(t.dm(h)->dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PAPERSIZE),
                   DWORD(DM_PAPERWIDTH | DM_PAPERLENGTH));
         EXPECT_EQ(t.raw(h, kPaperFreeWidth), uint32_t(ItemSetFromDisplayUnits(t.ctxOf(h), 0, 2100)));
       }},
      {"custom size with its orientation", 7, 20, 0, rec32({2, 256, 2000, 2800, 2}), 0, -1, {},
       nullptr, [](StatusPaper& t, ApiHandle h, const Record&) { EXPECT_EQ(t.raw(h, kPaperFreeOrient), 2u); }},
      // Under inch display the public fields stay 0.1 mm: 8.27 x 11.69 in.
      {"custom size in inches", 7, 20, 1, rec32({1, 256, 827, 1169}), 0, -1, {},
       nullptr,
       [](StatusPaper& t, ApiHandle h, const Record&) {
         EXPECT_NEAR(t.dm(h)->dmPaperWidth, 2100, 1);
         EXPECT_NEAR(t.dm(h)->dmPaperLength, 2969, 1);
         EXPECT_EQ(t.raw(h, kPaperFreeWidth), uint32_t(ItemSetFromDisplayUnits(t.ctxOf(h), 0, 827)));
       }},
      {"standard size", 7, 20, 0, rec32({1, 9}), 0, -1, {},
       nullptr,
       [](StatusPaper& t, ApiHandle h, const Record&) {
         EXPECT_EQ(t.raw(h, kPaperSize), 9u);
         EXPECT_EQ(t.dm(h)->dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PAPERSIZE), DWORD(DM_PAPERSIZE));
       }},
      // A model whose custom sizes reach 4.2 m: a length over the public
      // fields' limit lives in the settings alone.
      {"custom size over the public limit", 7, 20, 0, rec32({1, 256, 2100, 40000}), 0, -1, {},
       [](StatusPaper& t, ApiHandle h) { t.ctxOf(h)->model->m[kMdlCustomMaxLength - 1].n = 200000; },
       [](StatusPaper& t, ApiHandle h, const Record&) {
         EXPECT_EQ(t.raw(h, kFreeShortOver), 1u);
         EXPECT_EQ(t.dm(h)->dmPaperWidth, 0);
         EXPECT_EQ(t.dm(h)->dmPaperLength, 0);
         EXPECT_EQ(t.dm(h)->dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PAPERSIZE), DWORD(DM_PAPERSIZE));
         uint32_t back[8] = {};
         ASSERT_EQ(ZELTDrvGetStatus(h, 7, back, 1), 32);
         EXPECT_EQ(back[2], 2100u);
         EXPECT_EQ(back[3], 40000u);
       }},
      {"custom size of width 0", 7, 20, 0, rec32({1, 256, 0, 2970}), -1, 7, {}, nullptr, nullptr},
      {"custom size beyond the extents", 7, 20, 0, rec32({1, 256, 2100, 9000}), -1, 7, {}, nullptr, nullptr},
      // Below 16 the extents are 16-bit: 40000 reads as a negative length,
      // and a value whose low half fits is no 16-bit value either.
      {"length 40000 below 16", 7, 15, 0, rec32({1, 256, 2100, 40000}), -1, 7, {}, nullptr, nullptr},
      {"width beyond 16 bits below 16", 7, 15, 0, rec32({1, 256, 0x10000 + 2100, 2970}), -1, 7, {}, nullptr,
       nullptr},
      {"paper the model lacks", 7, 20, 0, rec32({1, 3}), -1, 7, {}, nullptr, nullptr},
      {"version 2 below 12", 7, 11, 0, rec32({2, 9}), -1, 7, {}, nullptr, nullptr},
      // A version-0 record is read as version 1.
      {"version 0 as 1", 7, 20, 0, rec32({0, 9}), 0, -1, {}, nullptr,
       [](StatusPaper& t, ApiHandle h, const Record&) { EXPECT_EQ(t.raw(h, kPaperSize), 9u); }},
      // Item 8.
      {"output A3", 8, 20, 0, rec32({3, 8}), 0, -1, {}, nullptr,
       [](StatusPaper& t, ApiHandle h, const Record&) { EXPECT_EQ(t.raw(h, kOutPaperSize), 8u); }},
      {"output as the input", 8, 20, 0, rec32({1, 1024}), 0, -1, {}, nullptr, nullptr},
      {"output size not offered", 8, 20, 0, rec32({3, 4}), -1, 7, {}, nullptr, nullptr},
      {"output version 3 below 12", 8, 11, 0, rec32({3, 8}), -1, 7, {}, nullptr, nullptr},
      // Item 28, by the record's version.
      {"rotation on", 28, 20, 0, rec32({1, 1}), 0, -1, {}, nullptr,
       [](StatusPaper& t, ApiHandle h, const Record&) { EXPECT_EQ(t.raw(h, kExtOutputPaperRotation), 1u); }},
      {"rotation mode 2 takes the rotation", 28, 20, 0, rec32({2, 1, 2}), 0, -1, {}, nullptr,
       [](StatusPaper& t, ApiHandle h, const Record&) {
         EXPECT_EQ(t.raw(h, kExtOutputPaperRotation), 1u);
         EXPECT_EQ(t.raw(h, kRotationMode), 2u);
       }},
      {"mode 1 with the layouts", 28, 20, 0, rec32({3, 1, 1, 2, 3}), 0, -1, {28}, nullptr,
       [](StatusPaper& t, ApiHandle h, const Record&) {
         EXPECT_EQ(t.raw(h, kExtOutputPaperRotation), 0u);
         EXPECT_EQ(t.raw(h, kRotationMode), 1u);
         EXPECT_EQ(t.raw(h, kNupLayout), 2u);
         EXPECT_EQ(t.raw(h, kBookLayout), 3u);
       }},
      // Before 14 the item's own mark is not given.
      {"mode 1 at 14 marks, a mode alone does not", 28, 14, 0, rec32({2, 0, 1}), 0, -1, {}, nullptr, nullptr},
      {"a layout the model lacks", 28, 20, 0, rec32({3, 1, 1, 9, 0}), -1, 7, {}, nullptr, nullptr},
      // A record newer than the item's is read as version 3 and applied.
      {"version 5 as 3", 28, 20, 0, rec32({5, 1, 1, 1, 1}), 3, -1, {28}, nullptr,
       [](StatusPaper& t, ApiHandle h, const Record&) {
         EXPECT_EQ(t.raw(h, kRotationMode), 1u);
         EXPECT_EQ(t.raw(h, kNupLayout), 1u);
       }},
      // A mode neither 1 nor 2 is stored, rotation and layouts stay.
      {"mode 0 stored", 28, 20, 0, rec32({3, 1, 0, 3, 3}), 0, -1, {},
       [](StatusPaper& t, ApiHandle h) { ItemSetRaw(t.ctxOf(h), kRotationMode, 1); },
       [](StatusPaper& t, ApiHandle h, const Record&) {
         EXPECT_EQ(t.raw(h, kRotationMode), 0u);
         EXPECT_EQ(t.raw(h, kExtOutputPaperRotation), 0u);
         EXPECT_EQ(t.raw(h, kNupLayout), 0u);
       }},
      {"version 3 below 14", 28, 13, 0, rec32({3, 1, 1}), -1, 7, {}, nullptr, nullptr},
      // Item 61 on handles whose codes 0 (values 0 and 16) and 1 are enabled.
      {"load share code 1", 61, 20, 0, rec32({1, 1}), 0, -1, {}, nullptr,
       [](StatusPaper& t, ApiHandle h, const Record&) { EXPECT_EQ(t.raw(h, kLoadShare), 1u); }},
      {"load share code 0 takes its first row", 61, 20, 0, rec32({1, 0}), 0, -1, {},
       [](StatusPaper& t, ApiHandle h) { ItemSetRaw(t.ctxOf(h), kLoadShare, 1); },
       [](StatusPaper& t, ApiHandle h, const Record&) { EXPECT_EQ(t.raw(h, kLoadShare), 0u); }},
      {"load share code without a row", 61, 20, 0, rec32({1, 2}), -1, 7, {}, nullptr, nullptr},
      // Item 62 needs index paper.
      {"index paper shifted", 62, 20, 0, rec32({1, 2}), 0, -1, {},
       [](StatusPaper& t, ApiHandle h) { ItemSetRaw(t.ctxOf(h), kMediaType, 272); },
       [](StatusPaper& t, ApiHandle h, const Record&) {
         EXPECT_EQ(t.raw(h, kExtOutputIndexRotation), 1u);
         EXPECT_EQ(t.raw(h, kExtOutputShiftPrint), 1u);
       }},
      {"index paper mode 3", 62, 20, 0, rec32({1, 3}), -1, 7, {},
       [](StatusPaper& t, ApiHandle h) { ItemSetRaw(t.ctxOf(h), kMediaType, 272); }, nullptr},
      {"index mode without index paper", 62, 20, 0, rec32({1, 1}), -1, 15, {}, nullptr, nullptr},
  };
  (void)a4w;
  (void)a4l;
  for (const SetRow& row : rows) {
    SCOPED_TRACE(row.name);
    const ApiHandle h = open(row.version, row.unit);
    ASSERT_NE(h, 0u);
    if (ApiState* state = ApiStateOfHandle(h)) {
      for (LoadShareRow& r : state->loadShare) r.enabled = r.apiCode <= 1 ? 1 : 0;
    }
    if (row.before) row.before(*this, h);
    const StatusRegions regions = captureRegions(ctxOf(h));
    Record record = row.record;
    BYTE bitmap[64];
    std::memset(bitmap, 0xEE, sizeof bitmap);
    const int32_t result = ZELTDrvSetStatus(h, row.id, record.data(), bitmap, 0);
    EXPECT_EQ(result, row.result);
    if (row.error >= 0) {
      EXPECT_EQ(ZELTDrvGetLastError(h), row.error);
    }
    const size_t bytes = row.version < 6 ? 32 : 64;
    if (result < 0) {
      EXPECT_EQ(captureRegions(ctxOf(h)), regions);
      EXPECT_EQ(markedIds(bitmap, bytes), std::vector<uint32_t>{});
    } else {
      EXPECT_EQ(markedIds(bitmap, bytes), row.marked);
      if (row.after) row.after(*this, h, record);
      // What was set reads back, and setting it again changes nothing.
      Record back(300, 0xAA);
      const int32_t size = ZELTDrvGetStatus(h, row.id, back.data(), 0);
      ASSERT_GT(size, 0);
      back.resize(size_t(size));
      std::memset(bitmap, 0xEE, sizeof bitmap);
      EXPECT_EQ(ZELTDrvSetStatus(h, row.id, back.data(), bitmap, 0), 0);
      EXPECT_EQ(markedIds(bitmap, bytes), std::vector<uint32_t>{});
    }
    disable(h);
  }
}

// One get through the export.
struct GetRow {
  const char* name;
  uint32_t id;
  int32_t apiVersion;
  uint32_t unit;
  uint32_t asked;
  Record record;  // as passed
  int32_t result;
  int32_t error;
  std::function<void(StatusPaper&, ApiHandle)> before;
  std::function<void(StatusPaper&, ApiHandle, const Record&)> check;
};

TEST_F(StatusPaper, GetsThroughTheExport) {
  const std::vector<GetRow> rows = {
      {"paper at version 1 from 11", 7, 11, 0, 1, rec32({}), 32, -1, nullptr,
       [](StatusPaper& t, ApiHandle h, const Record& r) {
         EXPECT_EQ(field(r, 0), 1u);
         EXPECT_EQ(field(r, 4), uint32_t(t.dm(h)->dmPaperSize));
       }},
      {"paper version 2 below 12", 7, 11, 0, 2, rec32({}), -1, 6, nullptr, nullptr},
      // Under inch display a custom size reads back from its settings.
      {"custom size in inches", 7, 20, 1, 0, rec32({}), 32, -1,
       [](StatusPaper& t, ApiHandle h) {
         uint32_t r[8] = {2, 256, 827, 1169, 1};
         ASSERT_EQ(ZELTDrvSetStatus(h, 7, r, nullptr, 0), 0);
         (void)t;
       },
       [](StatusPaper&, ApiHandle, const Record& r) {
         EXPECT_EQ(field(r, 0), 2u);
         EXPECT_EQ(field(r, 4), 256u);
         EXPECT_EQ(field(r, 8), 827u);
         EXPECT_EQ(field(r, 12), 1169u);
         EXPECT_EQ(field(r, 16), 1u);
       }},
      {"output size from the model", 8, 20, 0, 3, rec32({0, 0, garbage, garbage, garbage}), 32, -1,
       [](StatusPaper& t, ApiHandle h) { ItemSetRaw(t.ctxOf(h), kOutPaperSize, 8); },
       [](StatusPaper&, ApiHandle, const Record& r) {
         EXPECT_EQ(field(r, 4), 8u);
         EXPECT_EQ(field(r, 8), 2970u);
         EXPECT_EQ(field(r, 12), 4200u);
         EXPECT_EQ(field(r, 16), 0u);
       }},
      // A size the paper list does not know has no extent: 0 and 0.
      {"output size without an extent", 8, 20, 0, 3, rec32({0, 0, garbage, garbage}), 32, -1,
       [](StatusPaper& t, ApiHandle h) { ItemSetRaw(t.ctxOf(h), kOutPaperSize, 3); },
       [](StatusPaper&, ApiHandle, const Record& r) {
         EXPECT_EQ(field(r, 8), 0u);
         EXPECT_EQ(field(r, 12), 0u);
       }},
      {"custom output in a version-1 record", 8, 20, 0, 1, rec32({}), -1, 6,
       [](StatusPaper& t, ApiHandle h) { ItemSetRaw(t.ctxOf(h), kOutPaperSize, 448); }, nullptr},
      {"output version 1 leaves the rest", 8, 20, 0, 1, rec32({0, 0, garbage, garbage}), 32, -1, nullptr,
       [](StatusPaper&, ApiHandle, const Record& r) { EXPECT_EQ(field(r, 8), garbage); }},
      {"rotation with excluded layouts untouched", 28, 20, 0, 2, rec32({0, 0, garbage, garbage, garbage}), 32, -1,
       [](StatusPaper& t, ApiHandle h) {
         ItemSetRaw(t.ctxOf(h), kExtOutputPaperRotation, 1);
         ItemSetRaw(t.ctxOf(h), kRotationMode, 2);
       },
       [](StatusPaper&, ApiHandle, const Record& r) {
         EXPECT_EQ(field(r, 0), 2u);
         EXPECT_EQ(field(r, 4), 1u);
         EXPECT_EQ(field(r, 8), 2u);
         EXPECT_EQ(field(r, 12), garbage);
       }},
      {"rotation version 3 below 14", 28, 13, 0, 3, rec32({}), -1, 6, nullptr, nullptr},
      {"load share code of the value", 61, 20, 0, 0, rec32({0, garbage}), 32, -1,
       [](StatusPaper& t, ApiHandle h) { ItemSetRaw(t.ctxOf(h), kLoadShare, 16); },
       [](StatusPaper&, ApiHandle, const Record& r) { EXPECT_EQ(field(r, 4), 0u); }},
      {"load share without a row untouched", 61, 20, 0, 0, rec32({0, garbage}), 32, -1,
       [](StatusPaper& t, ApiHandle h) { ItemSetRaw(t.ctxOf(h), kLoadShare, 3); },
       [](StatusPaper&, ApiHandle, const Record& r) { EXPECT_EQ(field(r, 4), garbage); }},
      {"index paper rotated", 62, 20, 0, 0, rec32({}), 32, -1,
       [](StatusPaper& t, ApiHandle h) { ItemSetRaw(t.ctxOf(h), kExtOutputIndexRotation, 1); },
       [](StatusPaper&, ApiHandle, const Record& r) { EXPECT_EQ(field(r, 4), 1u); }},
      {"tray not offered", 63, 20, 0, 0, rec32({0, 5}), -1, 7, nullptr, nullptr},
  };
  for (const GetRow& row : rows) {
    SCOPED_TRACE(row.name);
    const ApiHandle h = open(row.apiVersion, row.unit);
    ASSERT_NE(h, 0u);
    if (ApiState* state = ApiStateOfHandle(h)) {
      for (LoadShareRow& r : state->loadShare) r.enabled = r.apiCode <= 1 ? 1 : 0;
    }
    if (row.before) row.before(*this, h);
    Record record = row.record;
    record.resize(row.id == 63 ? 56 : 32, 0);
    const Record passed = record;
    EXPECT_EQ(ZELTDrvGetStatus(h, row.id, nullptr, row.asked), row.result < 0 && row.error == 6 ? -1 : int32_t(record.size()));
    EXPECT_EQ(ZELTDrvGetStatus(h, row.id, record.data(), row.asked), row.result);
    if (row.error >= 0) {
      EXPECT_EQ(ZELTDrvGetLastError(h), row.error);
    }
    // A refused get leaves the record but the version the core writes.
    if (row.result < 0) {
      EXPECT_TRUE(std::equal(record.begin() + 4, record.end(), passed.begin() + 4));
    }
    if (row.check) row.check(*this, h, record);
    disable(h);
  }
}

// Item 63: the tray's settings by the tray table, and its ranges from the
// metric columns of the range rows, the unit's rows while a unit takes the
// tray's place. The sample offers trays 7, 1, 3 and 4.
TEST_F(StatusPaper, TrayInformation) {
  const ApiHandle h = open(20);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  // Papers the entries hold, each its own: entry 0 (tray 1) A5, entry 1
  // (tray 3) B4, entry 27 (manual feed) A3, entry 28 (multi-purpose) Letter.
  ItemSetRaw(ctx, kTrayPaperBase, 11);
  ItemSetRaw(ctx, WORD(kTrayPaperBase + 1), 12);
  ItemSetRaw(ctx, WORD(kTrayPaperBase + 27), 8);
  ItemSetRaw(ctx, WORD(kTrayPaperBase + 28), 1);
  ItemSetRaw(ctx, kTrayMediaBase, 257);
  ItemSetRaw(ctx, kTrayOrientBase, 1);
  ItemSetRaw(ctx, kTrayLockBase, 1);
  const auto get = [&](uint32_t tray) {
    Record r(56, 0xAA);
    const uint32_t head[2] = {1, tray};
    std::memcpy(r.data(), head, 8);
    EXPECT_EQ(ZELTDrvGetStatus(h, 63, r.data(), 0), 56) << tray;
    return r;
  };
  const auto display = [&](int32_t dots) { return uint32_t(ItemGetInDisplayUnits(ctx, 0, dots)); };
  const TrayRangeRow* table = TblTrayPaperRanges();
  const auto expectRanges = [&](const Record& r, const TrayRangeRow& one, const TrayRangeRow& other) {
    const uint32_t want[8] = {display(one.metricLengthMax),   display(one.metricLengthMin),
                              display(one.metricWidthMax),    display(one.metricWidthMin),
                              display(other.metricLengthMax), display(other.metricLengthMin),
                              display(other.metricWidthMax),  display(other.metricWidthMin)};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(field(r, size_t(24 + 4 * k)), want[k]) << k;
  };
  // Tray 1: entry 0; orientation 1 from the second row, the other from the
  // first.
  Record r = get(1);
  EXPECT_EQ(field(r, 8), 11u);
  EXPECT_EQ(field(r, 12), 1u);
  EXPECT_EQ(field(r, 16), 257u);
  EXPECT_EQ(field(r, 20), 1u);
  expectRanges(r, table[1], table[0]);
  // Tray 3 (entry 1).
  r = get(3);
  EXPECT_EQ(field(r, 8), 12u);
  EXPECT_EQ(field(r, 12), 0u);
  expectRanges(r, table[3], table[2]);
  // Tray 4: the multi-purpose tray's entry while its value (id 8) is
  // offered, else the manual feed's; the sample's rules exclude it.
  r = get(4);
  EXPECT_EQ(field(r, 8), ExcIsOptionExcluded(13, 8, ctx) == 1 ? 8u : 1u);
  expectRanges(r, table[9], table[8]);
  // Tray 7 has no entry and no ranges: zeros.
  r = get(7);
  for (size_t at = 8; at < 56; at += 4) EXPECT_EQ(field(r, at), 0u) << at;
  // The optional unit in place of tray 1: its rows.
  ItemSetRaw(ctx, kSourceOption2, 1);
  r = get(1);
  expectRanges(r, table[10], table[11]);
  ItemSetRaw(ctx, kSourceOption2, 0);
  // Under inch display: the metric columns converted.
  ItemSetRaw(ctx, kStatusPaperDspUnit, 1);
  r = get(1);
  expectRanges(r, table[1], table[0]);
  EXPECT_EQ(field(r, 24), uint32_t(ItemGetInDisplayUnits(ctx, 0, 20408)));
  // The size without a record.
  EXPECT_EQ(ZELTDrvGetStatus(h, 63, nullptr, 0), 56);
}

// A code whose two rows are both enabled holds with either value: the
// rules may move the first row's value to the second.
TEST_F(StatusPaper, LoadShareVerifyAcceptsEveryRowOfTheCode) {
  const ApiHandle h = open(20);
  ASSERT_NE(h, 0u);
  for (LoadShareRow& r : ApiStateOfHandle(h)->loadShare) r.enabled = r.apiCode == 0 ? 1 : 0;
  DrvContext* ctx = ctxOf(h);
  uint32_t record[8] = {1, 0};
  for (const auto& [held, want] : std::vector<std::pair<uint32_t, int32_t>>{{0, 1}, {16, 1}, {1, -1}}) {
    ItemSetRaw(ctx, kLoadShare, held);
    EXPECT_EQ(ApiStatusLoadShareVerify(ctx, 61, record, nullptr, 0), want) << held;
  }
}

// The custom-size extents: 16-bit below 16, 32-bit from 16.
TEST_F(StatusPaper, CustomSizeRange) {
  const ApiHandle h = open(20);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  struct Case {
    int32_t version, width, length, want;
  };
  const Case cases[] = {
      {20, 2100, 2970, 1}, {20, 0, 2970, 0}, {20, 2100, 0, 0}, {20, 899, 2970, 0}, {20, 900, 1480, 1},
      {20, 3050, 6000, 1}, {20, 3051, 6000, 0}, {20, 2100, 6001, 0}, {15, 2100, 2970, 1}, {15, 2100, 40000, 0},
      {15, 0x10000 + 2100, 2970, 0}, {20, -2100, 2970, 0},
  };
  for (const Case& c : cases) {
    ApiSetVersionInEffect(c.version);
    EXPECT_EQ(ApiCustomSizeInRange(ctx, c.width, c.length), c.want) << c.version << " " << c.width << " " << c.length;
  }
}

}  // namespace

namespace {

// The size a NULL-record get answers for these items at each interface
// version (the model ini's and the caller's): -1 with error 6 where the
// newest record needs a later version, error 2 where the id is past the
// version's last id (no error is kept below 9).
TEST_F(StatusPaper, NullRecordSizesByVersion) {
  const int32_t versions[] = {3, 10, 12, 13, 14, 15, 16, 20};
  struct Expect {
    uint32_t id;
    int32_t size[8];  // per version above; -6 / -2: -1 with that error
  };
  const Expect rows[] = {
      {7, {-6, -6, 32, 32, 32, 32, 32, 32}},
      {8, {-6, -6, 32, 32, 32, 32, 32, 32}},
      {28, {-6, -6, -6, -6, 32, 32, 32, 32}},
      {50, {-2, 300, 300, 300, 300, 300, 300, 300}},
      {61, {-2, -2, -2, 32, 32, 32, 32, 32}},
      {62, {-2, -2, -2, 32, 32, 32, 32, 32}},
      {63, {-2, -2, -2, 56, 56, 56, 56, 56}},
  };
  for (size_t v = 0; v < std::size(versions); ++v) {
    const ApiHandle h = open(versions[v]);
    ASSERT_NE(h, 0u);
    for (const Expect& e : rows) {
      SCOPED_TRACE(std::to_string(e.id) + " at " + std::to_string(versions[v]));
      const int32_t want = e.size[v];
      EXPECT_EQ(ZELTDrvGetStatus(h, e.id, nullptr, 0), want < 0 ? -1 : want);
      if (want < 0) {
        EXPECT_EQ(ZELTDrvGetLastError(h), versions[v] >= 9 ? -want : -1);
      }
    }
    disable(h);
  }
}

}  // namespace
