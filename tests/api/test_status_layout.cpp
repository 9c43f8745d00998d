// The layout, margin and finishing status items through the two exports,
// on the full sample with the features these items name: one table of
// sets, each with what it stores and what the get reads back, and each
// refusal with what it must leave (the three regions, the bitmap zero).
#include "layout_kit.h"

#include <climits>
#include <functional>

#include "api/status_layout_ids.h"
#include "settings/units.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"

namespace {

using zelt::test::LayoutStatusTest;
using zelt::test::RecordBytes;
using zelt::test::StatusRegions;
using zelt::test::captureRegions;
using zelt::test::markedIds;

using namespace layout_ids;

// Settings the rows arrange or read beside those of layout_ids. They are WORDs so that they fit
// the first half of a Settings pair.
enum : WORD {
  kStatusLayoutDspUnit = 171,
  kNupKindLock = 10421,
  kDuplexLock = 10423,
};

// 0.1 mm into the dots the store keeps (an even count that shows as the
// same value).
uint32_t dots(uint32_t tenthMm) { return ItemDisplayToDots(kUnitTenthMm, tenthMm, kBaseDpi); }
// Hundredths of an inch into stored dots, for rows run with display unit 1. 40 becomes 480 dots,
// within the 600 an item 80 adjustment may have, while 80 becomes 960 and is refused.
uint32_t inchDots(uint32_t hundredths) { return ItemDisplayToDots(kUnitHundredthInch, hundredths, kBaseDpi); }
// The two's complement of `v`, as records and settings carry signed lengths in unsigned words.
// Unsigned subtraction wraps by definition, so neg(50) is 0xFFFFFFCE, the bits of -50, and no
// signed overflow can occur.
uint32_t neg(uint32_t v) { return uint32_t(0) - v; }

using Fields = std::vector<std::pair<size_t, uint32_t>>;
using Settings = std::vector<std::pair<WORD, uint32_t>>;

// One row of the table. Rows are filled by position, so a row stops at the last field it needs and
// writes {} for the ones it skips. A new field belongs at the end with a default; put in the
// middle, it would shift the values of the longer rows.
struct StatusLayoutCase {
  const char* name;
  uint32_t id;
  uint32_t size;
  Fields record;  // offset 0 (the version) included
  int32_t result = 0;
  int32_t error = -2;  // -2: the last error as before the set
  Settings arrange = {};
  Settings after = {};   // settings after a successful set
  Fields got = {};       // the get's fields afterwards (version 0)
  int32_t api = 20;
  uint32_t unit = 0;     // rdmDspUnit
  std::vector<uint32_t> marked = {};  // ids the set must mark
  bool marks = false;
};

// Runs each row on a handle of its own, opened at the row's interface number: arrange settings,
// snapshot, set, then compare. A refused row must leave the snapshot as it was; an accepted one is
// checked twice, through the raw settings and through the get.
TEST_F(LayoutStatusTest, EachSetStoresWhatItChecksAndEachRefusalChangesNothing) {
  // A record lists pairs of byte offset and 32-bit value; offsets not listed stay 0. For items 11,
  // 14, 15, 19 and 68 the word at 28 switches the function, and with 0 there an out-of-range type
  // such as 99 can pass, because it is not read. The lock rows show the exception: with its lock
  // set, the type is checked even when switched off. Item 18 turns the margin on even with 0 at
  // 28.
  const StatusLayoutCase cases[] = {
      // ---- 11 scale
      {"11 fit to paper", 11, 32, {{0, 2}, {4, 2}, {28, 1}}, 0, -2, {}, {{kFuncSelectScale, 1}, {kScaleType, 2}}},
      {"11 both scales and the centring", 11, 32, {{0, 2}, {4, 3}, {8, 150}, {12, 80}, {16, 1}, {28, 1}}, 0, -2, {},
       {{kScaleType, 3}, {kScaleH, 150}, {kScaleV, 80}, {kScaleCentering, 1}},
       {{4, 3}, {8, 150}, {12, 80}, {16, 1}, {28, 1}}},
      {"11 a version-1 record leaves the centring", 11, 32, {{0, 1}, {4, 3}, {8, 120}, {12, 90}, {16, 7}, {28, 1}},
       0, -2, {}, {{kScaleH, 120}, {kScaleV, 90}, {kScaleCentering, 0}}},
      {"11 switched off: nothing else read", 11, 32, {{0, 2}, {4, 99}, {28, 0}}, 0, -2, {{kFuncSelectScale, 1}},
       {{kFuncSelectScale, 0}, {kScaleType, 0}}},
      {"11 scale out of range", 11, 32, {{0, 2}, {4, 1}, {8, 500}, {28, 1}}, -1, 7},
      {"11 version-2 record below interface 14", 11, 32, {{0, 2}, {4, 2}, {28, 1}}, -1, 7, {}, {}, {}, 13},
      // ---- 14 N-up
      {"14 two-up with a line", 14, 32, {{0, 2}, {4, 2}, {8, 1}, {28, 1}}, 0, -2, {},
       {{kFuncSelectNup, 1}, {kNupType, 2}, {kNupKind, 1}, {kNupLine, 1}}, {{4, 2}, {8, 1}, {28, 1}}},
      {"14 poster: the line is neither checked nor stored", 14, 32, {{0, 2}, {4, 32770}, {8, 9}, {28, 1}}, 0, -2, {},
       {{kNupType, 32770}, {kNupKind, 9}, {kNupLine, 0}}},
      {"14 line off the list", 14, 32, {{0, 2}, {4, 33}, {8, 9}, {28, 1}}, -1, 7},
      {"14 type off the list", 14, 32, {{0, 2}, {4, 129}, {28, 1}}, -1, 7},
      {"14 kind lock: type 0 refused even switched off", 14, 32, {{0, 2}, {4, 0}, {28, 0}}, -1, 7,
       {{kNupKindLock, 1}}},
      // The rules turn three-up into one-up after the set: the verify does
      // not compare the type, and the item is marked as changed.
      {"14 the verify leaves the type to the rules", 14, 32, {{0, 1}, {4, 3}, {28, 1}}, 0, -2, {},
       {{kNupType, 1}, {kFuncSelectNup, 1}}, {{4, 1}}, 20, 0, {14}, true},
      // ---- 15 duplex, margins in 0.1 mm whatever the display unit
      {"15 type 2 with margins", 15, 32, {{0, 1}, {4, 2}, {8, 100}, {12, 150}, {28, 1}}, 0, -2, {},
       {{kFuncSelectDuplex, 1}, {kDuplexType, 2}, {kFuncSelectMargin, 1}, {kMarginOdd, dots(100)},
        {kMarginEven, dots(150)}},
       {{4, 2}, {8, 100}, {12, 150}, {28, 1}}},
      {"15 margins in 0.1 mm under inch display", 15, 32, {{0, 1}, {4, 1}, {8, 100}, {12, 150}, {28, 1}}, 0, -2, {},
       {{kMarginOdd, dots(100)}, {kMarginEven, dots(150)}}, {{8, 100}, {12, 150}}, 20, 1},
      {"15 type 17 takes no margins", 15, 32, {{0, 1}, {4, 17}, {8, 100}, {28, 1}}, 0, -2, {},
       {{kDuplexType, 17}, {kFuncSelectMargin, 0}, {kMarginOdd, 0}}},
      {"15 margin past the range", 15, 32, {{0, 1}, {4, 2}, {8, 600}, {28, 1}}, -1, 7},
      {"15 margin whose dots turn negative in 32 bits", 15, 32, {{0, 1}, {4, 2}, {8, 455000000}, {28, 1}}, -1, 7},
      {"15 margin whose dots wrap to a small one", 15, 32, {{0, 1}, {4, 2}, {8, 909000000}, {28, 1}}, -1, 7},
      {"15 margin 0xFFFFFFFF", 15, 32, {{0, 1}, {4, 2}, {12, 0xFFFFFFFFu}, {28, 1}}, -1, 7},
      {"15 duplex lock: a type the duplex list holds", 15, 32, {{0, 1}, {4, 17}, {28, 1}}, 0, -2,
       {{kDuplexLock, 1}}, {{kDuplexType, 17}, {kFuncSelectDuplex, 1}}},
      {"15 duplex lock: a type it does not hold", 15, 32, {{0, 1}, {4, 0}, {28, 0}}, -1, 7, {{kDuplexLock, 1}}},
      {"15 switched off", 15, 32, {{0, 1}, {4, 99}, {28, 0}}, 0, -2, {}, {{kFuncSelectDuplex, 0}}},
      // ---- 18 shift margin
      {"18 the shift switches the margin on", 18, 32, {{0, 1}, {4, 1}, {8, 50}, {12, 60}, {28, 0}}, 0, -2, {},
       {{kShiftDir, 1}, {kShiftMarginX, dots(50)}, {kShiftMarginY, dots(60)}, {kFuncSelectMargin, 1}},
       {{4, 1}, {8, 50}, {12, 60}}},
      {"18 shift whose dots wrap", 18, 32, {{0, 1}, {4, 1}, {8, 909000000}}, -1, 7},
      {"18 direction off the list", 18, 32, {{0, 1}, {4, 3}}, -1, 7},
      // ---- 19 sort
      {"19 rotate", 19, 32, {{0, 2}, {4, 4}, {28, 1}}, 0, -2, {}, {{kFuncSelectSort, 1}, {kSortType, 4}},
       {{4, 4}, {8, 0}, {12, 0}, {28, 1}}},
      {"19 switched off leaves the type", 19, 32, {{0, 2}, {4, 99}, {28, 0}}, 0, -2, {{kFuncSelectSort, 1}},
       {{kFuncSelectSort, 0}, {kSortType, 1}}},
      {"19 version-2 record at interface 9", 19, 32, {{0, 2}, {4, 4}, {28, 1}}, -1, 7, {}, {}, {}, 9},
      // ---- 68, 70, 71: the margin function must be usable
      {"68 corner", 68, 32, {{0, 1}, {4, 2}, {28, 1}}, 0, -2, {},
       {{kFunc2EdgeCorner, 1}, {kCornerPosi, 2}, {kFuncSelectMargin, 1}}, {{4, 2}, {28, 1}}},
      {"68 function 0 turns the corner off alone", 68, 32, {{0, 1}, {4, 1}, {28, 0}}, 0, -2,
       {{kFunc2EdgeCorner, 1}, {kCornerPosi, 2}}, {{kFunc2EdgeCorner, 0}, {kCornerPosi, 2}, {kFuncSelectMargin, 0}}},
      {"68 while pages are separated the margin is disabled", 68, 32, {{0, 1}, {4, 2}, {28, 1}}, -1, 7,
       {{kFunc2PageSeparation, 1}}},
      {"70 crops first", 70, 32, {{0, 1}, {4, 1}, {8, 1}}, 0, -2, {},
       {{kFuncSelectCrops, 1}, {kFuncSelectCropsFirst, 1}, {kFuncSelectMargin, 1}}, {{4, 1}, {8, 1}}},
      {"70 below interface 15", 70, 32, {{0, 1}, {4, 1}}, -1, 2, {}, {}, {}, 14},
      {"71 creep margins", 71, 32, {{0, 1}, {4, 100}, {8, 200}}, 0, -2, {},
       {{kCreepInside, dots(100)}, {kCreepOutside, dots(200)}, {kFuncSelectMargin, 1}}, {{4, 100}, {8, 200}}},
      {"71 creep margins under inch display", 71, 32, {{0, 1}, {4, 100}, {8, 200}}, 0, -2, {},
       {{kCreepInside, dots(100)}}, {{4, 100}, {8, 200}}, 20, 1},
      {"71 creep margin whose dots wrap", 71, 32, {{0, 1}, {4, 909000000}, {8, 0}}, -1, 7},
      {"71 creep margin 0xFFFFFFFF", 71, 32, {{0, 1}, {4, 0}, {8, 0xFFFFFFFFu}}, -1, 7},
      // ---- 73 page separation needs "ZELTAPIFunc1" bit 0x200
      {"73 without the model's bit", 73, 32, {{0, 1}, {4, 1}}, -1, 7},
      // ---- 79 folding
      {"79 long fan with punch and stamp", 79, 32, {{0, 1}, {4, 5}, {8, 2}, {12, 5}}, 0, -2, {},
       {{kFunc2Folding, 1}, {kFoldingType, 5}, {kFoldingLongFan, 2}, {kFoldingPunch, 1}, {kFoldingCorner, 0},
        {kFoldingStamp, 1}},
       {{4, 5}, {8, 2}, {12, 5}}},
      {"79 type 255 turns folding off, flags unread", 79, 32, {{0, 1}, {4, 255}, {12, 0xFF}}, 0, -2,
       {{kFunc2Folding, 1}}, {{kFunc2Folding, 0}, {kFoldingPunch, 0}}, {{4, 255}}},
      {"79 type off the list", 79, 32, {{0, 1}, {4, 7}}, -1, 7},
      {"79 a flag bit that is not 0 or 1 is never read", 79, 32, {{0, 1}, {4, 1}, {12, 0x8}}, 0, -2, {},
       {{kFoldingType, 1}}},
      // ---- 80 perfect binding: lengths in the display unit
      {"80 option 2 takes only the cut width", 80, 56,
       {{0, 1}, {4, 1}, {8, 10}, {12, 1}, {16, 2}, {24, 2}, {28, 50}, {32, neg(50)}, {36, 0xFFFFFFFFu}, {48, 100}},
       0, -2, {},
       {{kFunc2PerfectBind, 1}, {kBodyPrint, 10}, {kPerfectBindPos, 1}, {kPerfectBindOpt, 2}, {kPerfectBindTray, 2},
        {kAjstPosVer, dots(50)}, {kAjstPosHor, neg(dots(50))}, {kCutPosHead, 0}, {kCutPosWidth, dots(100)}},
       {{4, 1}, {8, 10}, {12, 1}, {16, 2}, {24, 2}, {28, 50}, {32, neg(50)}, {48, 100}}},
      // 80 hundredths of an inch are 960 dots, past the 600 allowed; read
      // as 0.1 mm they would be 377 and pass, and 960 be stored.
      {"80 the dots checked are the dots stored", 80, 56, {{0, 1}, {4, 1}, {16, 1}, {28, 80}}, -1, 7, {}, {}, {}, 20,
       1},
      {"80 an adjustment in hundredths of an inch", 80, 56, {{0, 1}, {4, 1}, {16, 1}, {28, 40}, {44, 150}}, 0, -2, {},
       {{kAjstPosVer, inchDots(40)}}, {{28, 40}, {44, 150}}, 20, 1},
      {"80 INT_MIN", 80, 56, {{0, 1}, {4, 1}, {16, 1}, {28, 0x80000000u}}, -1, 7},
      {"80 INT_MAX", 80, 56, {{0, 1}, {4, 1}, {16, 1}, {44, 0x7FFFFFFFu}}, -1, 7},
      {"80 option 5", 80, 56, {{0, 1}, {4, 1}, {16, 5}}, -1, 7},
      {"80 function 0", 80, 56, {{0, 1}, {4, 0}, {16, 9}}, 0, -2, {{kFunc2PerfectBind, 1}},
       {{kFunc2PerfectBind, 0}}},
  };
  for (const StatusLayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ApiHandle h = enableReal(c.api);
    // An ASSERT returns from the whole test, so a handle that fails to open also ends the rows
    // after it. The EXPECTs further down let the remaining rows run.
    ASSERT_NE(h, 0u);
    DrvContext* ctx = ctxOf(h);
    // The display unit is set for every row, because it decides how item 80 reads its lengths,
    // while items 15 and 71 must give the same dots under either unit.
    ItemSetRaw(ctx, kStatusLayoutDspUnit, c.unit);
    for (const auto& [setting, v] : c.arrange) ItemSetRaw(ctx, setting, v);
    // 55 is an error no row expects from a refusal, so finding it afterwards proves that a
    // successful set left the last error alone.
    ApiSetLastError(h, 55);
    RecordBytes rec(c.size, 0);
    for (const auto& [at, v] : c.record) rec.put(at, v);
    // Taken after the unit, the arranged settings and the seeded error are in place, so that a
    // difference found later comes from the set itself.
    const StatusRegions before = captureRegions(ctx);
    BYTE bitmap[64];
    // Filled with a nonzero pattern, so that zeros after a refusal prove that the call cleared the
    // bitmap and did not just leave it untouched.
    std::memset(bitmap, 0xA5, sizeof bitmap);
    // Compared again right after the set: accepted or refused, it must close each printer handle
    // it opens.
    const int open = zplat::spooler::openPrinterHandles();
    EXPECT_EQ(ApiSetStatus(h, c.id, rec.data(), bitmap, 0), c.result);
    EXPECT_EQ(zplat::spooler::openPrinterHandles(), open);
    const int32_t error = ApiGetLastError(h);
    // Below interface 9 the last error reads -1 whatever was seeded. From 9 on it is the row's own
    // error, or the seeded 55 where the row keeps the default -2.
    if (c.api < 9) EXPECT_EQ(error, -1);
    else EXPECT_EQ(error, c.error == -2 ? 55 : c.error);
    if (c.result == -1) {
      EXPECT_TRUE(captureRegions(ctx) == before) << "regions";
      // All 64 bytes must be 0; a single byte still holding 0xA5 brings the count down to 63.
      EXPECT_EQ(std::count(bitmap, bitmap + 64, 0), 64);
    } else {
      // The settings are read before the get below, because a get can change them: the one of item
      // 11 writes fitted scales back.
      for (const auto& [setting, v] : c.after)
        EXPECT_EQ(uint32_t(ItemGetRaw(ctx, setting, nullptr)), v) << "setting " << setting;
      // The item's own mark; other items may follow settings the pass
      // re-derives.
      for (uint32_t id : c.marked) {
        // Looks for the expected id among the marked ones and does not compare the whole list, so
        // further marks do not fail the row.
        const std::vector<uint32_t> marked = markedIds(bitmap, 64);
        EXPECT_NE(std::find(marked.begin(), marked.end(), id), marked.end()) << "marks " << id;
      }
      if (!c.got.empty()) {
        RecordBytes got(c.size, 0);
        // Filled with 0xEE so that a field the get forgets to write reads 0xEEEEEEEE. The "19
        // rotate" row expects 0 at offsets 8 and 12, which a zeroed buffer would satisfy without
        // any write.
        std::memset(got.data(), 0xEE, c.size);
        // The version goes in as the last argument, here 0, and the answer is the record's size:
        // 56 for item 80, 32 for the others.
        EXPECT_EQ(ApiGetStatus(h, c.id, got.data(), 0), int32_t(c.size));
        for (const auto& [at, v] : c.got) EXPECT_EQ(got.at(at), v) << "offset " << at;
      }
    }
    disable(h);
  }
}

// Every get with a NULL record answers its version's size, or refuses
// where the version gate or the item's own gate does.
TEST_F(LayoutStatusTest, RecordSizesByVersion) {
  // A size of -1 stands for a refusal, with `error` the code it must leave; the answered sizes
  // keep the seeded 55. Items 14 and 19 are asked on both sides of their gate: version 2 of item
  // 14 is refused at interface 9 where version 1 is answered, and version 2 of item 19 passes at
  // 10 but not at 9.
  struct Row {
    uint32_t id;
    uint32_t version;
    int32_t api;
    int32_t size;
    int32_t error;
  } rows[] = {
      {11, 0, 20, 32, 55},  {11, 2, 13, 32, 55},  // no gate on the get
      {14, 2, 9, -1, 6},   {14, 1, 9, 32, 55},   {14, 0, 20, 32, 55}, {19, 2, 10, 32, 55}, {19, 2, 9, -1, 6},
      {15, 0, 20, 32, 55},  {18, 0, 20, 32, 55},  {68, 0, 20, 32, 55}, {70, 0, 15, 32, 55}, {71, 0, 15, 32, 55},
      {79, 0, 20, 32, 55},  {80, 0, 20, 56, 55},  {73, 0, 20, -1, 100},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.id << " v" << r.version << " at " << r.api);
    const ApiHandle h = enableReal(r.api);
    ASSERT_NE(h, 0u);
    ApiSetLastError(h, 55);
    // With no record to fill, the call serves as a size query, but the gates still apply to it.
    EXPECT_EQ(ApiGetStatus(h, r.id, nullptr, r.version), r.size);
    EXPECT_EQ(ApiGetLastError(h), r.api < 9 ? -1 : r.error);
    disable(h);
  }
}

// The scale get recomputes a fit's scales and leaves them in the settings.
TEST_F(LayoutStatusTest, TheFitGetLeavesTheFittedScales) {
  const ApiHandle h = enableReal(20);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  // The same record as the "11 fit to paper" row: type 2, switched on, no scales given.
  RecordBytes set(32, 2, {{4, 2}, {28, 1}});
  ASSERT_EQ(ApiSetStatus(h, 11, set.data(), nullptr, 0), 0);
  // Plants a value over both scales after the set. A get that merely returned what is stored would
  // answer 77 and fail the check below.
  ItemSetRaw(ctx, kScaleH, 77);
  ItemSetRaw(ctx, kScaleV, 77);
  RecordBytes got(32, 0);
  ASSERT_EQ(ApiGetStatus(h, 11, got.data(), 0), 32);
  EXPECT_NE(got.at(8), 77u);
  // What the caller receives and what the settings now hold must agree, which shows that the get
  // stored its result as well as returning it.
  EXPECT_EQ(got.at(8), uint32_t(ItemGetRaw(ctx, kScaleH, nullptr)));
  EXPECT_EQ(got.at(12), uint32_t(ItemGetRaw(ctx, kScaleV, nullptr)));
}

// Page separation with the model's "ZELTAPIFunc1" bit 0x200: 0 and 1 only.
TEST_F(LayoutStatusTest, PageSeparationFollowsTheModelsBit) {
  // 512 is 0x200, the one bit that opens item 73.
  WritePrivateProfileStringW(u"ZELTAPI", u"ZELTAPIFunc1", u"512", modelIni.c_str());
  const ApiHandle h = enableReal(20);
  ASSERT_NE(h, 0u);
  RecordBytes one(32, 1, {{4, 1}});
  EXPECT_EQ(ApiSetStatus(h, 73, one.data(), nullptr, 0), 0);
  EXPECT_EQ(ItemGetRaw(ctxOf(h), kFunc2PageSeparation, nullptr), 1u);
  // 2 is refused even with the bit set, and the get that follows must still read the 1 stored
  // before.
  RecordBytes two(32, 1, {{4, 2}});
  EXPECT_EQ(ApiSetStatus(h, 73, two.data(), nullptr, 0), -1);
  RecordBytes got(32, 0);
  EXPECT_EQ(ApiGetStatus(h, 73, got.data(), 0), 32);
  EXPECT_EQ(got.at(4), 1u);
  // 511 is 0x1FF: the nine lower bits set and 0x200 clear, so a merely nonzero value does not open
  // the item. The handle stays open across the change, so the get has to follow the ini's present
  // value.
  WritePrivateProfileStringW(u"ZELTAPI", u"ZELTAPIFunc1", u"511", modelIni.c_str());
  EXPECT_EQ(ApiGetStatus(h, 73, got.data(), 0), -1);
}

// Each allocation of a set failing in turn: the set answers -1 with the
// regions as before, or succeeds; no printer handle stays open.
TEST_F(LayoutStatusTest, EachAllocationOfTheRealHandlersFailsWholly) {
  // One handle serves all the sets and rounds, so settings stored by a successful round carry over
  // to the next. That is why the snapshot is taken anew in each round.
  const ApiHandle h = enableReal(20);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  struct Set {
    uint32_t id;
    RecordBytes record;
  } sets[] = {
      {14, RecordBytes(32, 2, {{4, 2}, {8, 1}, {28, 1}})},
      {15, RecordBytes(32, 1, {{4, 2}, {8, 100}, {12, 150}, {28, 1}})},
      {80, RecordBytes(56, 1, {{4, 1}, {16, 2}, {48, 100}})},
  };
  for (Set& s : sets) {
    SCOPED_TRACE(s.id);
    int failures = 0;
    // `k` is the allocation to fail, counted from 1. The loop normally ends by the break below;
    // 2000 is just a bound against running on forever.
    for (int k = 1; k < 2000; ++k) {
      const StatusRegions before = captureRegions(ctx);
      BYTE bitmap[64];
      std::memset(bitmap, 0xA5, sizeof bitmap);
      const int open = zplat::spooler::openPrinterHandles();
      // Lets k - 1 allocations pass and fails one: for k = 3 two succeed and the third fails.
      zplat::faults::arm("alloc", k - 1, 1);
      const int32_t result = ApiSetStatus(h, s.id, s.record.data(), bitmap, 0);
      // Tells whether the set got as far as its k-th allocation, so it must be asked before the
      // fault is cleared.
      const bool hit = zplat::faults::calls("alloc") >= k;
      // Disarmed before the checks, so that neither they nor the next snapshot run into the fault.
      zplat::faults::clear();
      EXPECT_EQ(zplat::spooler::openPrinterHandles(), open);
      if (result == 0) {
        // Success without reaching allocation k means that every one has had its turn: a set
        // making five allocations ends at k = 6. Success after a hit means that the set coped with
        // that failure, and the loop goes on.
        if (!hit) break;
        continue;
      }
      ++failures;
      EXPECT_EQ(result, -1);
      EXPECT_TRUE(captureRegions(ctx) == before) << k;
      EXPECT_EQ(std::count(bitmap, bitmap + 64, 0), 64);
    }
    // Guards against an empty pass: if the fault never reached the set, the loop would break at k
    // = 1 with no failure checked.
    EXPECT_GE(failures, 3);
  }
}

}  // namespace
