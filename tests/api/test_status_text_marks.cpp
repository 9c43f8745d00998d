// The header-and-footer and copy-protect status items through the two
// exports: one table of sets with what each stores and reads back, each
// refusal with the regions as before and the bitmap zero; texts that must
// stay inside their fields; the copy-protect models without copy
// protection and with 64 as a position of their own.
#include "layout_kit.h"

#include <functional>

#include "api/status_text_marks_ids.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"

namespace {

using zelt::test::CopyProtectModel;
using zelt::test::LayoutStatusTest;
using zelt::test::RecordBytes;
using zelt::test::StatusRegions;
using zelt::test::captureRegions;

using namespace text_mark_ids;

enum : WORD {
  kFunc2PageSeparation = 539,
};

std::string ansiSetting(DrvContext* ctx, WORD id) {
  ContextItem* item = ItemFind(ctx, id);
  const char* p = reinterpret_cast<const char*>(ItemFieldPtr(ctx, item));
  return p ? std::string(p, strnlen(p, ItemSize(item))) : std::string();
}
void putAnsiSetting(DrvContext* ctx, WORD id, const std::string& bytes) {
  ContextItem* item = ItemFind(ctx, id);
  BYTE* p = ItemFieldPtr(ctx, item);
  std::memset(p, 0, ItemSize(item));
  std::memcpy(p, bytes.data(), std::min<size_t>(bytes.size(), ItemSize(item)));
}

// A header-and-footer record of version 2: date at 1/1, page number at 2/2,
// text at 3 in form 2 with `text`, face Arial at 12 points.
RecordBytes headerFooter(uint32_t flags, const std::string& text = "Draft", const std::string& face = "Arial") {
  RecordBytes r(108, 2, {{4, flags}, {40, 12}, {44, 1}, {48, 1}, {52, 2}, {56, 2}, {60, 3}, {64, 2}});
  r.text(8, face);
  r.text(68, text);
  return r;
}

// A copy-protect record: mode 2 in colour 1, density 2, tile mask 3,
// switch pattern 1, "COPY" in Arial 20 points, style 1, at position 0
// with angle 45 on a white background.
RecordBytes copyProtect(uint32_t mode, std::initializer_list<std::pair<size_t, uint32_t>> more = {}) {
  RecordBytes r(172, 1,
                {{4, mode}, {8, 1}, {12, 2}, {16, 3}, {20, 1}, {124, 20}, {128, 1}, {132, 45}, {136, 0}, {148, 255}});
  r.text(24, "COPY");
  r.text(89, "Arial");
  for (const auto& [at, v] : more) r.put(at, v);
  return r;
}

struct Case {
  const char* name;
  uint32_t id;
  std::function<RecordBytes()> record;
  int32_t result;
  int32_t error = -2;  // -2: the last error as before
  std::function<void(DrvContext*)> arrange = nullptr;
  std::function<void(DrvContext*, const RecordBytes&)> check = nullptr;  // after a success
  int32_t api = 20;
  CopyProtectModel model = CopyProtectModel::Offered;
  // Refused before the set begins (an id the version does not offer): the
  // bitmap is not touched.
  bool early = false;
};

uint32_t raw(DrvContext* ctx, WORD id) { return static_cast<uint32_t>(ItemGetRaw(ctx, id, nullptr)); }

TEST_F(LayoutStatusTest, HeaderFooterAndCopyProtectSetsAndRefusals) {
  const std::string noNul36(36, 'A'), noNul65(65, 'B');
  const Case cases[] = {
      // ---- 47 header and footer
      {"47 flags above bit 2 go, back into the caller's record", 47, [] { return headerFooter(0x0F); }, 0, -2, nullptr,
       [](DrvContext* c, const RecordBytes& r) {
         EXPECT_EQ(r.at(4), 7u);
         EXPECT_EQ(raw(c, kHFDate) + raw(c, kHFPage) + raw(c, kHFString), 3u);
         EXPECT_EQ(raw(c, kHFStrPosi), 3u);
         EXPECT_EQ(ansiSetting(c, kHFText), "Draft");
         EXPECT_EQ(ansiSetting(c, kHFFontName), "Arial");
         EXPECT_EQ(raw(c, kHFFontPoint), 12u);
         EXPECT_EQ(raw(c, kFuncSelectMargin), 1u);
       }},
      {"47 no flag: the switches go off, the fonts and margin are not looked at", 47,
       [] { return headerFooter(0, "x", std::string(32, 'F')); }, 0, -2,
       [](DrvContext* c) {
         ItemSetRaw(c, kHFDate, 1);
         ItemSetRaw(c, kHFPage, 1);
       },
       [](DrvContext* c, const RecordBytes&) {
         EXPECT_EQ(raw(c, kHFDate) + raw(c, kHFPage) + raw(c, kHFString), 0u);
         EXPECT_EQ(raw(c, kFuncSelectMargin), 0u);
       }},
      {"47 a face that is not installed", 47, [] { return headerFooter(1, "", "No Such Face"); }, -1, 8},
      {"47 own text form with an empty text", 47, [] { return headerFooter(4, ""); }, -1, 7},
      {"47 a text with no NUL in its field", 47, [&] { return headerFooter(4, noNul36); }, -1, 7},
      {"47 a face with no NUL in its field", 47, [] {
         RecordBytes r = headerFooter(1);
         r.text(8, std::string(32, 'F'));
         return r;
       },
       -1, 7},
      {"47 a date position off the list", 47, [] {
         RecordBytes r = headerFooter(1);
         r.put(44, 4);
         return r;
       },
       -1, 7},
      {"47 while the margin function is disabled", 47, [] { return headerFooter(1); }, -1, 7,
       [](DrvContext* c) { ItemSetRaw(c, kFunc2PageSeparation, 1); }},
      {"47 a version-2 record at interface 9", 47, [] { return headerFooter(1); }, -1, 7, nullptr, nullptr, 9},
      {"47 below interface 8 the item does not exist", 47, [] { return headerFooter(1); }, -1, -1, nullptr, nullptr,
       7, CopyProtectModel::Offered, true},
      // ---- 55 copy-protect pattern
      {"55 mode 1: copy guard on, text emptied, the rest unread", 55,
       [] { return copyProtect(1, {{8, 99}, {148, 7}}); }, 0, -2,
       [](DrvContext* c) { putAnsiSetting(c, kCpText, "OLD"); },
       [](DrvContext* c, const RecordBytes&) {
         EXPECT_EQ(raw(c, kFuncSelectCopyProtect), 1u);
         EXPECT_EQ(raw(c, kCpCopyGuard), 1u);
         EXPECT_EQ(ansiSetting(c, kCpText), "");
       }},
      {"55 mode 2 whole", 55, [] { return copyProtect(2); }, 0, -2, nullptr,
       [](DrvContext* c, const RecordBytes&) {
         EXPECT_EQ(raw(c, kCpCopyGuard), 0u);
         EXPECT_EQ(raw(c, kCpColour), 1u);
         EXPECT_EQ(raw(c, kCpDensity), 2u);
         EXPECT_EQ(raw(c, kCpMaskPattern), 1u);
         EXPECT_EQ(raw(c, kCpTileMask), 3u);
         EXPECT_EQ(raw(c, kCpSwitchPattern), 1u);
         EXPECT_EQ(raw(c, kCpWhiteBackground), 1u);
         EXPECT_EQ(raw(c, kCpOutline), 0u);
         EXPECT_EQ(raw(c, kCpAngle), 45u);
         EXPECT_EQ(raw(c, kCpRepeat), 0u);
         EXPECT_EQ(ansiSetting(c, kCpText), "COPY");
         EXPECT_EQ(ansiSetting(c, kCpFontName), "Arial");
       }},
      // Mode 3 stores the white background only in mode 2 and the outline
      // only for backgrounds 0 and 3: both keep their values.
      {"55 mode 3 with background 255 leaves outline and white alone", 55,
       [] { return copyProtect(3, {{136, 2}}); }, 0, -2, [](DrvContext* c) { ItemSetRaw(c, kCpOutline, 1); },
       [](DrvContext* c, const RecordBytes&) {
         EXPECT_EQ(raw(c, kCpCopyGuard), 1u);
         EXPECT_EQ(raw(c, kCpOutline), 1u);
         EXPECT_EQ(raw(c, kCpWhiteBackground), 0u);
         EXPECT_EQ(raw(c, kCpPosition), 2u);
         EXPECT_EQ(raw(c, kCpAngle), 0u);
       }},
      {"55 position 64 repeats the text", 55, [] { return copyProtect(2, {{136, 64}, {140, 80}, {144, 1}}); }, 0, -2,
       nullptr,
       [](DrvContext* c, const RecordBytes&) {
         EXPECT_EQ(raw(c, kCpRepeat), 1u);
         EXPECT_EQ(raw(c, kCpReverse), 1u);
         EXPECT_EQ(raw(c, kCpLinePitch), 80u);
         EXPECT_EQ(raw(c, kCpPosition), 0u);
         EXPECT_EQ(raw(c, kCpAngle), 45u);
       }},
      {"55 on a model offering 64 it is an ordinary position", 55, [] { return copyProtect(2, {{136, 64}}); }, 0, -2,
       nullptr,
       [](DrvContext* c, const RecordBytes&) {
         EXPECT_EQ(raw(c, kCpRepeat), 0u);
         EXPECT_EQ(raw(c, kCpPosition), 64u);
         EXPECT_EQ(raw(c, kCpAngle), 0u);
       },
       20, CopyProtectModel::OffersPosition64},
      {"55 mode 1 on a model without copy protection", 55, [] { return copyProtect(1); }, -1, 7, nullptr, nullptr, 20,
       CopyProtectModel::None},
      {"55 a face that is not installed", 55, [] {
         RecordBytes r = copyProtect(2);
         r.text(89, "No Such Face");
         return r;
       },
       -1, 8},
      {"55 a text with no NUL in its 65 bytes", 55, [&] {
         RecordBytes r = copyProtect(2);
         r.text(24, noNul65);
         return r;
       },
       -1, 7},
      {"55 a face with no NUL in its field", 55, [] {
         RecordBytes r = copyProtect(2);
         r.text(89, std::string(35, 'F'));
         return r;
       },
       -1, 7},
      {"55 background 7", 55, [] { return copyProtect(2, {{148, 7}}); }, -1, 7},
      {"55 mode 4 after the switch was stored", 55, [] { return copyProtect(4); }, -1, 7},
      {"55 a line pitch out of range", 55, [] { return copyProtect(2, {{136, 64}, {140, 5}}); }, -1, 7},
      {"55 an angle out of range at position 0", 55, [] { return copyProtect(2, {{132, 91}}); }, -1, 7},
      {"55 a font size out of range", 55, [] { return copyProtect(3, {{124, 0xFFFFFFFFu}}); }, -1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useModel(c.model);
    const ApiHandle h = enableReal(c.api);
    ASSERT_NE(h, 0u);
    DrvContext* ctx = ctxOf(h);
    if (c.arrange) c.arrange(ctx);
    ApiSetLastError(h, 55);
    RecordBytes rec = c.record();
    const StatusRegions before = captureRegions(ctx);
    BYTE bitmap[64];
    std::memset(bitmap, 0xA5, sizeof bitmap);
    const int open = zplat::spooler::openPrinterHandles();
    EXPECT_EQ(ApiSetStatus(h, c.id, rec.data(), bitmap, 0), c.result);
    EXPECT_EQ(zplat::spooler::openPrinterHandles(), open);
    EXPECT_EQ(ApiGetLastError(h), c.api < 9 ? -1 : c.error == -2 ? 55 : c.error);
    if (c.result == -1) {
      EXPECT_TRUE(captureRegions(ctx) == before) << "regions";
      EXPECT_EQ(std::count(bitmap, bitmap + 64, c.early ? 0xA5 : 0), 64);
    } else {
      if (c.check) c.check(ctx, rec);
      // What the set took reads back.
      RecordBytes got(uint32_t(rec.bytes.size()), 0);
      ASSERT_EQ(ApiGetStatus(h, c.id, got.data(), 0), int32_t(rec.bytes.size()));
      if (c.id == 55) {
        const uint32_t mode = rec.at(4);
        EXPECT_EQ(got.at(4), mode);
        if (mode != 1) {
          EXPECT_EQ(got.textAt(24, 65), rec.textAt(24, 65));
          EXPECT_EQ(got.at(136), rec.at(136));
        }
      } else {
        EXPECT_EQ(got.at(4), rec.at(4) & 7);
      }
    }
    disable(h);
  }
}

// Texts are cut where their settings end, on a character boundary, and a
// get never leaves its field without a NUL: under code page 932 a lead
// byte is kept only with its trail byte.
TEST_F(LayoutStatusTest, TextsAreCutOnACharacterBoundaryInsideTheirFields) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; }));
  const ApiHandle h = enableReal(20);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  // 31 bytes, then a two-byte character across the 32 the setting keeps
  // before its NUL.
  const std::string text = std::string(31, 'a') + "\x82\xA0" + "b";
  RecordBytes hf = headerFooter(4, text);
  ASSERT_EQ(ApiSetStatus(h, 47, hf.data(), nullptr, 0), 0);
  EXPECT_EQ(ansiSetting(ctx, kHFText), std::string(31, 'a'));

  // A setting filled to its end reads back cut, the NUL inside the field.
  putAnsiSetting(ctx, kHFFontName, std::string(30, 'f') + "\x82\xA0");
  putAnsiSetting(ctx, kHFText, std::string(33, 't'));
  RecordBytes got(108, 0);
  std::memset(got.data(), 0xEE, 108);
  ASSERT_EQ(ApiGetStatus(h, 47, got.data(), 0), 108);
  EXPECT_EQ(got.textAt(8, 32), std::string(30, 'f'));
  EXPECT_EQ(got.textAt(68, 36), std::string(33, 't'));

  putAnsiSetting(ctx, kCpText, std::string(63, 'c') + "\x82\xA0");
  ItemSetRaw(ctx, kFuncSelectCopyProtect, 1);
  RecordBytes cp(172, 0);
  std::memset(cp.data(), 0xEE, 172);
  ASSERT_EQ(ApiGetStatus(h, 55, cp.data(), 0), 172);
  EXPECT_EQ(cp.textAt(24, 65), std::string(63, 'c'));
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 1252; }));
}

// The get's mode: a function switched on with neither copy guard nor text
// reads as off.
TEST_F(LayoutStatusTest, CopyProtectGetReadsTheModeFromGuardAndText) {
  const ApiHandle h = enableReal(20);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  struct Row {
    uint32_t on, guard;
    const char* text;
    uint32_t mode;
  } rows[] = {{1, 0, "", 0}, {1, 1, "", 1}, {1, 0, "T", 2}, {1, 1, "T", 3}, {0, 1, "T", 0}};
  for (const Row& r : rows) {
    ItemSetRaw(ctx, kFuncSelectCopyProtect, r.on);
    ItemSetRaw(ctx, kCpCopyGuard, r.guard);
    putAnsiSetting(ctx, kCpText, r.text);
    RecordBytes got(172, 0);
    ASSERT_EQ(ApiGetStatus(h, 55, got.data(), 0), 172);
    EXPECT_EQ(got.at(4), r.mode) << r.on << r.guard << r.text;
  }
  // Without copy protection in the model the get refuses.
  disable(h);
  useModel(CopyProtectModel::None);
  const ApiHandle bare = enableReal(20);
  ASSERT_NE(bare, 0u);
  EXPECT_EQ(ApiGetStatus(bare, 55, nullptr, 0), -1);
}

}  // namespace

namespace {

// After valid sets of every item here, a get then a set of the same record
// applies (0), marks nothing, and leaves every item's get answer as it was.
// Listed out: 15, whose switch the sample's rules disable while duplex is
// on (the core's rules gate refuses its set then).
TEST_F(LayoutStatusTest, AGetSetBackChangesNothing) {
  const ApiHandle h = enableReal(20);
  ASSERT_NE(h, 0u);
  struct Set {
    uint32_t id;
    RecordBytes record;
  } sets[] = {
      {11, RecordBytes(32, 2, {{4, 3}, {8, 150}, {12, 80}, {16, 1}, {28, 1}})},
      {14, RecordBytes(32, 2, {{4, 2}, {8, 1}, {28, 1}})},
      {15, RecordBytes(32, 1, {{4, 2}, {8, 100}, {12, 150}, {28, 1}})},
      {18, RecordBytes(32, 1, {{4, 1}, {8, 50}, {12, 60}})},
      {19, RecordBytes(32, 2, {{4, 4}, {28, 1}})},
      {68, RecordBytes(32, 1, {{4, 2}, {28, 1}})},
      {70, RecordBytes(32, 1, {{4, 1}, {8, 1}})},
      {71, RecordBytes(32, 1, {{4, 100}, {8, 200}})},
      {79, RecordBytes(32, 1, {{4, 5}, {8, 2}, {12, 5}})},
      {80, RecordBytes(56, 1, {{4, 1}, {8, 10}, {12, 1}, {16, 3}, {24, 2}, {28, 50}, {32, 0xFFFFFFCEu}, {36, 10},
                              {40, 20}, {44, 30}})},
      {47, headerFooter(7)},
      {55, copyProtect(2, {{136, 64}, {140, 80}, {144, 1}})},
  };
  for (Set& s : sets) {
    SCOPED_TRACE(s.id);
    ASSERT_EQ(ApiSetStatus(h, s.id, s.record.data(), nullptr, 0), 0);
  }
  auto getAll = [&] {
    std::vector<std::vector<BYTE>> all;
    for (Set& s : sets) {
      RecordBytes got(uint32_t(s.record.bytes.size()), 0);
      EXPECT_EQ(ApiGetStatus(h, s.id, got.data(), 0), int32_t(got.bytes.size()));
      all.push_back(got.bytes);
    }
    return all;
  };
  const auto before = getAll();
  for (size_t i = 0; i < std::size(sets); ++i) {
    SCOPED_TRACE(sets[i].id);
    if (sets[i].id == 15) continue;
    RecordBytes back(uint32_t(before[i].size()), 0);
    back.bytes = before[i];
    BYTE bitmap[64];
    std::memset(bitmap, 0xA5, sizeof bitmap);
    EXPECT_EQ(ApiSetStatus(h, sets[i].id, back.data(), bitmap, 0), 0);
    EXPECT_EQ(std::count(bitmap, bitmap + 64, 0), 64);
  }
  EXPECT_TRUE(getAll() == before);
}

}  // namespace
