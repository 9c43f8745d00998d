// Font tables in printer data: first-use writes, whole-or-nothing loads,
// a write order that stays loadable when any write fails, hostile values,
// the changed-only save and leak-free refreshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "font_table_fixture.h"
#include "settings/sys_env.h"

namespace zelt::test {
namespace {

// With no stored values, the load first writes the lists of the sample model to printer data and
// then reads them back, so both the stored bytes and the context's tables are checked.
TEST_F(FontTableTest, FirstLoadWritesTheModelListsThenReadsThem) {
  DrvContext* ctx = full();
  ASSERT_NE(ctx, nullptr);
  dropAllTables();
  ASSERT_EQ(FtblLoadAll(admin, ctx), 1);
  struct Row { WORD item; const char16_t* countName; const char16_t* arrayName; int rows; };
  for (Row r : {Row{kItemDeviceFont, u"DeviceFontNum", u"DeviceFont", 4},
                Row{kItemOptionFont, u"OptionFontNum", u"OptionFont", 5}}) {
    SCOPED_TRACE(r.rows);
    EXPECT_EQ(count(r.countName), r.rows);
    // A font list is one value of 68-byte rows: 4 device fonts make 272 bytes, 5 option fonts 340.
    EXPECT_EQ(get(r.arrayName).size(), size_t(r.rows) * 68);
    EXPECT_EQ(CtxVarTableRows(ctx, r.item), r.rows);
  }
  WCHAR name[33];
  EXPECT_EQ(std::u16string(DmGetDeviceFontName(ctx, 0, name)), u"Courier");
  EXPECT_EQ(std::u16string(DmGetDeviceFontName(ctx, 3, name)), u"@ZELT Mincho");
  // Name indexes run through the device fonts and on into the option fonts. With 4 device rows, 0
  // to 3 are device fonts and 4 is the first option font.
  EXPECT_EQ(std::u16string(DmGetDeviceFontName(ctx, 4, name)), u"Garamond");
  // The substitution table is stored differently from the font lists: each row is a pair of values
  // numbered from 1, beside a count and a mark of the last number in use.
  EXPECT_EQ(count(u"FontTableNum"), 3);
  EXPECT_EQ(count(u"LastFontTableNum"), 3);
  EXPECT_EQ(get(u"TTFontTable1"), field(u"Arial"));
  EXPECT_EQ(get(u"DevFontTable3"), field(u"Courier"));
  EXPECT_EQ(CtxVarTableRows(ctx, kItemFontTable), 3);
  EXPECT_EQ(std::u16string(DmFindFontSubst(ctx, u"Times New Roman", name)), u"Times");
}

TEST_F(FontTableTest, AModelWithoutListsLoadsEmptyAndWritesNothing) {
  // The model has one numeric feature and no font lists, so the load has nothing to install.
  DrvContext* ctx = buildOn("*FileVersion: 9.00\n*OpenUI *ZLD_dmCopies: Numeric\n*CloseUI: *ZLD_dmCopies\n");
  ASSERT_NE(ctx, nullptr);
  dropAllTables();
  EXPECT_EQ(FtblLoadSubstTable(admin, ctx), 1);
  EXPECT_EQ(FtblLoadDeviceFonts(admin, ctx), 1);
  EXPECT_EQ(CtxVarTableRows(ctx, kItemFontTable), 0);
  // Not even a count of 0 may appear: an empty model list leaves the values absent.
  for (const char16_t* n : {u"FontTableNum", u"LastFontTableNum", u"DeviceFontNum", u"DeviceFont"})
    EXPECT_FALSE(has(n)) << std::string(n, n + std::char_traits<char16_t>::length(n));
}

TEST_F(FontTableTest, FiveThenTwoLeavesValuesOneAndTwoAndBothCountsTwo) {
  DrvContext* ctx = full();
  ASSERT_NE(ctx, nullptr);
  dropAllTables();
  setTable(ctx, kItemFontTable, substTable(5, u"F"), 5);
  ASSERT_EQ(FtblSaveSubstTable(admin, ctx, 0), 1);
  setTable(ctx, kItemFontTable, substTable(2, u"G"), 2);
  ASSERT_EQ(FtblSaveSubstTable(admin, ctx, 0), 1);
  EXPECT_EQ(count(u"FontTableNum"), 2);
  EXPECT_EQ(count(u"LastFontTableNum"), 2);
  // The second save overwrites pairs 1 and 2 and must delete pairs 3 to 5, which the first save
  // left.
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(has(num(u"TTFontTable", i)), i <= 2) << i;
    EXPECT_EQ(has(num(u"DevFontTable", i)), i <= 2) << i;
  }
  ASSERT_EQ(FtblLoadSubstTable(admin, ctx), 1);
  EXPECT_EQ(CtxVarTableRows(ctx, kItemFontTable), 2);
  // Rows count from 0 and values from 1, so row 1 comes from TTFontTable2.
  EXPECT_EQ(rowFace(ctx, 1), u"G2");
}

TEST_F(FontTableTest, AHostileLastCountIsWrittenOver) {
  DrvContext* ctx = full();
  ASSERT_NE(ctx, nullptr);
  dropAllTables();
  // Both counts are far beyond what is stored, and face 7 has no device value beside it. The save
  // must still find and delete it, then bring both counts down to 2.
  put(u"LastFontTableNum", u16(0xFFFF));
  put(u"FontTableNum", u16(0x7FFF));
  put(u"TTFontTable7", field(u"Stale"));
  setTable(ctx, kItemFontTable, substTable(2, u"F"), 2);
  ASSERT_EQ(FtblSaveSubstTable(admin, ctx, 0), 1);
  EXPECT_EQ(count(u"FontTableNum"), 2);
  EXPECT_EQ(count(u"LastFontTableNum"), 2);
  EXPECT_FALSE(has(u"TTFontTable7"));
}

// The highest n with a TTFontTable<n> or DevFontTable<n> value (up to 40).
int highestNumbered(FontTableTest* t) {
  // Either half of a pair counts, because a save stopped between the two writes can leave one
  // without the other. The limit of 40 is well above the 6 rows used here.
  int top = 0;
  for (int i = 1; i <= 40; ++i)
    if (t->has(FontTableTest::num(u"TTFontTable", i)) || t->has(FontTableTest::num(u"DevFontTable", i))) top = i;
  return top;
}

// Every write of a table change fails in turn: the next load must find each
// value its counts name, old or new, and "LastFontTableNum" covers them all.
TEST_F(FontTableTest, AFailedWriteAtAnyStepLeavesALoadableSubstTable) {
  DrvContext* ctx = full();
  ASSERT_NE(ctx, nullptr);
  struct Case { int from, to; };
  // The cases grow, shrink, empty and first fill the table, since the order of writes that stays
  // loadable depends on the direction.
  for (Case c : {Case{3, 6}, Case{6, 2}, Case{4, 0}, Case{0, 3}}) {
    bool completed = false;
    // k is the number of writes let through before one fails. Once k reaches the number of writes
    // in the save, nothing fails, the save returns 1 and the loop ends; 40 is a stop in case that
    // never happens.
    for (int k = 0; !completed && k < 40; ++k) {
      SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << ", write " << k << " fails");
      // Each round starts again from the old table, so the leftovers of one failed save cannot
      // help or hide the next.
      dropAllTables();
      setTable(ctx, kItemFontTable, c.from ? substTable(c.from, u"Old") : nullptr, c.from);
      ASSERT_EQ(FtblSaveSubstTable(admin, ctx, 0), 1);
      setTable(ctx, kItemFontTable, c.to ? substTable(c.to, u"New") : nullptr, c.to);
      zplat::faults::arm("spooler.setdata", k);
      completed = FtblSaveSubstTable(admin, ctx, 0) == 1;
      zplat::faults::disarm("spooler.setdata");
      int stored = count(u"FontTableNum");
      // The count must be the old or the new one, whichever write failed.
      ASSERT_TRUE(stored == c.from || stored == c.to) << stored;
      // The mark may run ahead of the stored values but not fall behind them, or a leftover pair
      // would lie outside the range it names.
      EXPECT_GE(count(u"LastFontTableNum"), highestNumbered(this));
      // An empty substitution table still loads with result 1, unlike an empty option font list,
      // whose load returns 0.
      ASSERT_EQ(FtblLoadSubstTable(admin, ctx), 1);
      ASSERT_EQ(CtxVarTableRows(ctx, kItemFontTable), stored);
      for (int i = 0; i < stored; ++i) {
        std::u16string face = rowFace(ctx, i);
        // Old and new rows may be mixed, because pairs are overwritten one value at a time under
        // an unchanged count. What must not occur is a missing row or a foreign name.
        EXPECT_TRUE(face == num(u"Old", i + 1) || face == num(u"New", i + 1)) << i;
      }
      if (completed) {
        EXPECT_EQ(stored, c.to);
        EXPECT_EQ(count(u"LastFontTableNum"), c.to);
        EXPECT_EQ(highestNumbered(this), c.to);
      }
    }
    EXPECT_TRUE(completed);
  }
}

// A device-font row named <tag><i>.
void* fontRows(int n, const std::u16string& tag) {
  // The block is zeroed, so the names copied below without a terminator still end in one.
  auto* t = static_cast<DeviceFontEntry*>(SysAllocZero(sizeof(DeviceFontEntry) * size_t(n)));
  for (int i = 0; i < n; ++i) {
    std::u16string s = FontTableTest::num(tag.c_str(), i + 1);
    t[i].data[0] = BYTE(i + 1);
    std::memcpy(t[i].name, s.data(), s.size() * 2);
  }
  return t;
}

TEST_F(FontTableTest, AFailedWriteAtAnyStepLeavesALoadableFontList) {
  DrvContext* ctx = full();
  ASSERT_NE(ctx, nullptr);
  struct Case { int from, to; };
  // The load refuses an array that is longer than its count or missing, and pads a shorter one
  // with zero rows. So growing 2 to 5 needs the count written before the array, shrinking 5 to 2
  // the array before the count, and filling from 0 the array before the count. Any other order
  // fails the checks below for some k.
  for (Case c : {Case{2, 5}, Case{5, 2}, Case{0, 3}}) {
    bool completed = false;
    for (int k = 0; !completed && k < 10; ++k) {
      SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << ", write " << k << " fails");
      dropAllTables();
      if (c.from) {
        setTable(ctx, kItemOptionFont, fontRows(c.from, u"Old"), c.from);
        ASSERT_EQ(FtblSaveOptionFonts(admin, ctx, 0), 1);
      } else {
        // The explicit 0 stands for a list that is stored but empty. Without a count, the load
        // would take this as first use and write the model's list.
        put(u"OptionFontNum", u16(0));
      }
      setTable(ctx, kItemOptionFont, fontRows(c.to, u"New"), c.to);
      zplat::faults::arm("spooler.setdata", k);
      completed = FtblSaveOptionFonts(admin, ctx, 0) == 1;
      zplat::faults::disarm("spooler.setdata");
      int stored = count(u"OptionFontNum");
      ASSERT_TRUE(stored == c.from || stored == c.to) << stored;
      EXPECT_EQ(FtblLoadOptionFonts(admin, ctx), stored ? 1 : 0);
      ASSERT_EQ(CtxVarTableRows(ctx, kItemOptionFont), stored);
      WCHAR name[33];
      int devices = CtxVarTableRows(ctx, kItemDeviceFont);
      // Once one empty name is seen, each later row must be empty too. With a count of 5 over an
      // array of 2 rows, the names read Old1, Old2 and three empty ones.
      bool zeroSeen = false;
      for (int i = 0; i < stored; ++i) {
        // Option fonts follow the device fonts in the index, so the number of device rows is the
        // offset.
        std::u16string n = DmGetDeviceFontName(ctx, devices + i, name);
        // A cut array ends in zero rows, never in a mix.
        if (n.empty()) zeroSeen = true;
        else EXPECT_TRUE(!zeroSeen && (n == num(u"Old", i + 1) || n == num(u"New", i + 1))) << i;
      }
      if (completed) {
        EXPECT_EQ(stored, c.to);
      }
    }
    EXPECT_TRUE(completed);
  }
}

// Hostile printer data: the load never crashes, reads within its buffers,
// leaves the table unloaded or loads what is really there, and writes no
// model list over what it found.
TEST_F(FontTableTest, HostileValuesLeaveTablesUnloadedAndUntouched) {
  DrvContext* ctx = full();
  ASSERT_NE(ctx, nullptr);
  const std::string two = field(u"A") + field(u"B");
  // result is what the load returns and rows is the table's length in the context afterwards,
  // which is 0 for a refused load.
  struct Case {
    const char* what;
    std::vector<std::pair<std::u16string, std::string>> values;
    WORD item;
    int result, rows;
  };
  // Counts wider than two bytes or negative as 16-bit numbers are refused, while a one-byte count
  // is read as its low byte. A substitution table needs both values of each pair, non-empty and at
  // most 64 bytes. A font list tolerates a short array, so a count of 0x7FFF over one row loads
  // 32767 rows, about 2.2 MB, nearly all zero.
  const Case cases[] = {
      {"subst count 0x7FFF", {{u"FontTableNum", u16(0x7FFF)}, {u"TTFontTable1", field(u"A")}}, kItemFontTable, 0, 0},
      {"subst count 0xFFFF", {{u"FontTableNum", u16(0xFFFF)}}, kItemFontTable, 0, 0},
      {"subst count of 4 bytes", {{u"FontTableNum", u16(1) + u16(0)}}, kItemFontTable, 0, 0},
      {"face value of 80 bytes",
       {{u"FontTableNum", u16(2)}, {u"TTFontTable1", field(u"A")}, {u"DevFontTable1", field(u"B")},
        {u"TTFontTable2", std::string(80, 'x')}, {u"DevFontTable2", field(u"C")}},
       kItemFontTable, 0, 0},
      {"device value missing",
       {{u"FontTableNum", u16(2)}, {u"TTFontTable1", field(u"A")}, {u"DevFontTable1", field(u"B")},
        {u"TTFontTable2", field(u"C")}},
       kItemFontTable, 0, 0},
      {"device value empty",
       {{u"FontTableNum", u16(1)}, {u"TTFontTable1", field(u"A")}, {u"DevFontTable1", ""}},
       kItemFontTable, 0, 0},
      {"short face value",
       {{u"FontTableNum", u16(1)}, {u"TTFontTable1", "A"}, {u"DevFontTable1", field(u"B")}},
       kItemFontTable, 1, 1},
      {"font count 0x7FFF", {{u"DeviceFontNum", u16(0x7FFF)}, {u"DeviceFont", std::string(68, 'a')}},
       kItemDeviceFont, 1, 0x7FFF},
      {"font count 0xFFFF", {{u"DeviceFontNum", u16(0xFFFF)}}, kItemDeviceFont, 0, 0},
      {"font array longer", {{u"DeviceFontNum", u16(1)}, {u"DeviceFont", std::string(136, 'a')}}, kItemDeviceFont, 0, 0},
      {"font array missing", {{u"DeviceFontNum", u16(2)}}, kItemDeviceFont, 0, 0},
      {"font array shorter", {{u"DeviceFontNum", u16(3)}, {u"DeviceFont", std::string(70, 'a')}}, kItemDeviceFont, 1, 3},
      {"one-byte count", {{u"DeviceFontNum", "\x02"}, {u"DeviceFont", std::string(136, 'a')}}, kItemDeviceFont, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dropAllTables();
    for (const auto& [name, bytes] : c.values) put(name, bytes);
    int result = c.item == kItemFontTable ? FtblLoadSubstTable(admin, ctx) : FtblLoadDeviceFonts(admin, ctx);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(CtxVarTableRows(ctx, c.item), c.rows);
    // Refused values stay byte for byte as found; the model's list is for absent tables, not for
    // damaged ones.
    for (const auto& [name, bytes] : c.values) EXPECT_EQ(get(name), bytes);
    // No case stores this mark, so finding it would mean that the load had written a table.
    EXPECT_FALSE(has(u"LastFontTableNum"));
  }
  // What a short value left is zero, not a stale byte.
  dropAllTables();
  put(u"DeviceFontNum", u16(2));
  put(u"DeviceFont", std::string(70, 'a'));
  ASSERT_EQ(FtblLoadDeviceFonts(admin, ctx), 1);
  // Two rows take 136 bytes and 70 are stored: byte 69 is the last one read, and bytes 70 to 135
  // must have been cleared.
  auto* rows = static_cast<const BYTE*>(CtxGetVarTable(ctx, kItemDeviceFont, nullptr));
  EXPECT_EQ(rows[69], 'a');
  EXPECT_TRUE(std::all_of(rows + 70, rows + 136, [](BYTE b) { return b == 0; }));
}

TEST_F(FontTableTest, TheChangedOnlySaveComparesWithTheBaselineAndReportsFailure) {
  DrvContext* ctx = full();
  ASSERT_NE(ctx, nullptr);
  dropAllTables();
  ASSERT_EQ(FtblLoadAll(admin, ctx), 1);
  ASSERT_EQ(CtxSaveBaseline(ctx), 1);
  // Equal to the baseline: nothing is written, so even failing writes pass.
  zplat::faults::arm("spooler.setdata", 0, -1);
  // The nonzero start value shows that the call itself clears the mask when nothing fails.
  DWORD failed = 0xFF;
  EXPECT_EQ(FtblSaveChanged(admin, ctx, &failed), 1);
  EXPECT_EQ(failed, 0u);
  // A changed table whose write fails is reported, and stays different
  // from the baseline, so the next save writes it.
  setTable(ctx, kItemFontTable, substTable(2, u"N"), 2);
  EXPECT_EQ(FtblSaveChanged(admin, ctx, &failed), 0);
  // The mask has one bit for each variable table, at that table's index.
  EXPECT_EQ(failed, 1u << DmVarTableIndex(kItemFontTable));
  EXPECT_EQ(count(u"FontTableNum"), 3);
  zplat::faults::disarm("spooler.setdata");
  // The table is not set again: the failed save must have left it marked as different by leaving
  // the baseline alone.
  EXPECT_EQ(FtblSaveChanged(admin, ctx, &failed), 1);
  EXPECT_EQ(failed, 0u);
  EXPECT_EQ(count(u"FontTableNum"), 2);
  EXPECT_EQ(get(u"TTFontTable2"), field(u"N2"));
}

TEST_F(FontTableTest, TheDefaultFamilyIsEnsuredOnceAndLoadsAsTheDefaultTable) {
  DrvContext* ctx = full();
  ASSERT_NE(ctx, nullptr);
  dropAllTables();
  ASSERT_EQ(FtblEnsureDefaultSubstTable(admin, ctx), 1);
  EXPECT_EQ(count(u"DefFontTableNum"), 3);
  EXPECT_EQ(get(u"TTFontDefTable2"), field(u"Times New Roman"));
  // The default family has value names of its own, so ensuring it must not create the working
  // table's count.
  EXPECT_FALSE(has(u"FontTableNum"));
  // A changed name in the stored family shows whether the second call writes over it.
  put(u"TTFontDefTable1", field(u"Mine"));
  ASSERT_EQ(FtblEnsureDefaultSubstTable(admin, ctx), 1);
  EXPECT_EQ(get(u"TTFontDefTable1"), field(u"Mine"));  // not written again
  // DmSetFontSubstTable without a table takes the default family.
  setTable(ctx, kItemFontTable, substTable(1, u"X"), 1);
  ASSERT_EQ(DmSetFontSubstTable(ctx, 0, nullptr), 1);
  EXPECT_EQ(CtxVarTableRows(ctx, kItemFontTable), 3);
  EXPECT_EQ(rowFace(ctx, 0), u"Mine");
  put(u"DefFontTableNum", u16(0xFFFF));
  EXPECT_EQ(FtblLoadDefaultSubstTable(admin, ctx), 0);
  // A refused load empties the table instead of keeping the 3 rows it held before.
  EXPECT_EQ(CtxVarTableRows(ctx, kItemFontTable), 0);
}

// Refreshes replace every table: the bytes held stay level, also when an
// allocation fails along the way.
TEST_F(FontTableTest, RefreshesAndFailedAllocationsLeakNothing) {
  DrvContext* ctx = full();
  ASSERT_NE(ctx, nullptr);
  dropAllTables();
  ASSERT_EQ(FtblEnsureDefaultSubstTable(admin, ctx), 1);
  ASSERT_EQ(FtblLoadAll(admin, ctx), 1);
  zplat::faults::arm("alloc", 1 << 30);  // the fault registry's own room
  zplat::faults::disarm("alloc");
  const size_t before = LiveBytes();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(FtblLoadAll(admin, ctx), 1);
  ASSERT_EQ(FtblLoadDefaultSubstTable(admin, ctx), 1);
  ASSERT_EQ(FtblLoadDefaultSubstTable(admin, ctx), 1);
  // Each round fails a later allocation of the load. The result is ignored, as a load may fail
  // here; what counts is that no block is lost.
  for (int k = 0; k < 6; ++k) {
    zplat::faults::arm("alloc", k);
    FtblLoadAll(admin, ctx);
    zplat::faults::disarm("alloc");
  }
  // A full load replaces whatever the failed ones left, so the byte counts compare the same set of
  // tables.
  ASSERT_EQ(FtblLoadAll(admin, ctx), 1);
  EXPECT_EQ(CtxVarTableRows(ctx, kItemFontTable), 3);
  EXPECT_EQ(LiveBytes(), before);
}

// A save waits for the settings mutex another owner holds.
TEST_F(FontTableTest, SavesHoldTheSettingsMutex) {
  DrvContext* ctx = full();
  ASSERT_NE(ctx, nullptr);
  dropAllTables();
  ctx->work->useMutex = 1;
  setTable(ctx, kItemFontTable, substTable(2, u"M"), 2);
  SysAcquireSettingsMutex(nullptr);
  std::atomic<int> result{-1};
  // The save needs a second thread: called on this one, which holds the mutex, it could not show
  // the wait.
  std::thread saver([&] { result = FtblSaveSubstTable(admin, ctx, 0); });
  // A save that ignored the mutex would normally finish within this time. A slow start of the
  // thread cannot make the test fail, since the result then stays -1 as well.
  Sleep(150);
  // These checks must not return early: destroying a std::thread that is still joinable ends the
  // process.
  EXPECT_EQ(result.load(), -1);
  EXPECT_FALSE(has(u"FontTableNum"));
  // The release has to come before the join, or both threads would wait for each other.
  SysReleaseSettingsMutex(nullptr);
  saver.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(count(u"FontTableNum"), 2);
}

TEST_F(FontTableTest, SplitAndJoinRoundTrip) {
  FontSubstEntry* rows = substTable(2, u"S");
  // Each name field takes 64 bytes, so two rows fill 128 and the second row starts at offset 64.
  BYTE faces[128], devices[128];
  FtblSplitEntries(rows, faces, devices, 2);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(devices + 64)), u"DS2");
  FontSubstEntry back[2] = {};
  FtblJoinEntries(back, faces, devices, 2);
  // The comparison covers whole rows, so the bytes after each terminator must survive the round
  // trip too.
  EXPECT_EQ(std::memcmp(back, rows, sizeof back), 0);
  FtblJoinEntries(back, nullptr, devices, 2);  // a missing pointer does nothing
  EXPECT_EQ(FtblReadSubstValues(admin, nullptr, 1, 0), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(FtblWriteSubstValues(admin, nullptr, 1, 0), 0);
  // These rows were never installed in a context, so the test frees them itself.
  SysFreeBlock(rows);
}

}  // namespace
}  // namespace zelt::test
