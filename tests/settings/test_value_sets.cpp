// The keyed allowed-value table and the indexed value sets.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

#include "settings/value_sets.h"

namespace {

// Both ends are included, so range(0, 4) gives five values. An a above b gives an empty vector.
std::vector<int32_t> range(int32_t a, int32_t b) {
  std::vector<int32_t> v;
  for (int32_t x = a; x <= b; ++x) v.push_back(x);
  return v;
}
// Appends the parts in the order given, without sorting or dropping duplicates. The comparisons
// against table rows below are therefore sensitive to order.
std::vector<int32_t> join(std::initializer_list<std::vector<int32_t>> parts) {
  std::vector<int32_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}
// A null row becomes an empty vector, so a lookup that finds nothing shows up as a mismatch
// instead of a null read.
std::vector<int32_t> valuesOf(const ItemValueSetRow* row) {
  return row ? std::vector<int32_t>(row->values, row->values + row->count) : std::vector<int32_t>{};
}

TEST(ValueSets, KeyedTableHasItsRowsAndEveryCountMatchesItsValues) {
  const ItemValueSetRow* rows = TblItemValueSets();
  size_t n = 0, total = 0;
  std::set<WORD> items;
  // Item 0 ends the table. After the loop n is both the number of keyed rows and the index of the
  // end row, which the checks below rely on.
  for (; rows[n].item != 0; ++n) {
    const ItemValueSetRow& r = rows[n];
    EXPECT_TRUE(items.insert(r.item).second) << "item " << r.item << " has two rows";
    // Values are null exactly when the count is 0. For such a row the set below is built from an
    // empty range.
    EXPECT_EQ(r.count == 0, r.values == nullptr) << "item " << r.item;
    // The set drops repeats, so a row listing one value twice ends up smaller than its count.
    std::set<int32_t> distinct(r.values, r.values + r.count);
    EXPECT_EQ(distinct.size(), r.count) << "item " << r.item << " repeats a value";
    total += r.count;
  }
  EXPECT_EQ(n, kItemValueSetRowCount);
  EXPECT_EQ(rows[n].count, 0u);
  EXPECT_EQ(rows[n].values, nullptr);
  // The order is the table's own: the first rows, the free-size pairs, the end.
  EXPECT_EQ(rows[0].item, 8);
  EXPECT_EQ(rows[1].item, 13);
  EXPECT_EQ(rows[4].item, 29);
  EXPECT_EQ(rows[n - 1].item, 1553);  // wdmCustomMedia16Quot
  // 15,503 of the 16,092 values the full table is said to hold: the
  // remaining rows' values are not defined by any source (docs/value-sets.md).
  EXPECT_EQ(total, 15503u);
}

TEST(ValueSets, TheFixedRowsHoldExactlyTheirValues) {
  struct Case {
    WORD item;
    std::vector<int32_t> values;
  };
  const Case cases[] = {
      {8, join({{256}, range(267, 271), range(512, 515), range(517, 562)})},
      {13, join({range(256, 272), range(281, 300)})},
      {14, {150, 200, 300, 400, 600, 1200, 2400}},
      {29, join({range(257, 276), range(279, 303), range(385, 387), range(513, 520), range(1025, 1040)})},
      {131, {0, 1, 2}},
      {132, {0, 1, 2, 3}},
      {133, join({range(0, 8), {16}, range(32, 37), range(128, 132), range(200, 215)})},
      {134, join({range(0, 4), {16}, range(128, 132), {255}})},
      {398, range(0, 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(valuesOf(TblFindItemValues(c.item)), c.values) << "item " << c.item;
  // The ranges add up to the count: 1 + 5 + 4 + 46 = 56 for item 8.
  EXPECT_EQ(TblFindItemValues(8)->count, 56u);
  EXPECT_EQ(TblFindItemValues(13)->count, 37u);
  EXPECT_EQ(TblFindItemValues(29)->count, 72u);
}

TEST(ValueSets, PaperAndBuiltInFunctionRowsMeetTheirFigures) {
  std::vector<std::pair<WORD, DWORD>> papers = {{46, 190}, {697, 186}, {707, 186}};
  for (WORD id = 10175; id <= 10206; ++id) papers.push_back({id, 186});  // rdmTray1Paper ... rdmTray32PaperExt3
  for (auto [id, count] : papers) {
    const ItemValueSetRow* row = TblFindItemValues(id);
    // Fatal, because the next checks read through the row.
    ASSERT_NE(row, nullptr) << "item " << id;
    EXPECT_EQ(row->count, count) << "item " << id;
    EXPECT_EQ(row->values[row->count - 1], 1024) << "item " << id;
  }
  const ItemValueSetRow* builtIn = TblFindItemValues(1047);
  ASSERT_NE(builtIn, nullptr);
  // Fatal as well: the reads of the first six values and of index 2061, the last one, need this
  // length.
  ASSERT_EQ(builtIn->count, 2062u);
  EXPECT_EQ(std::vector<int32_t>(builtIn->values, builtIn->values + 6), (std::vector<int32_t>{1, 2, 3, 4, 100, 101}));
  EXPECT_EQ(builtIn->values[2061], 11993);
  EXPECT_EQ(TblValueSetHas(builtIn, 11922), 0);  // a command code no lock restore uses
}

TEST(ValueSets, ItemsWithoutARowAllowNothing) {
  // Item 0 is the end row's own number, so asking for it must give null and not that row.
  for (WORD id : {27, 28, 30, 130, 136, 199, 228, 0}) {
    EXPECT_EQ(TblFindItemValues(id), nullptr) << "item " << id;
    EXPECT_EQ(TblIsValueAllowed(id, 0), 0) << "item " << id;
    EXPECT_EQ(TblIsValueAllowed(id, 1), 0) << "item " << id;
  }
}

TEST(ValueSets, LookupsCompareSigned32BitValues) {
  EXPECT_EQ(TblIsValueAllowed(14, 600), 1);
  EXPECT_EQ(TblIsValueAllowed(14, 601), 0);
  EXPECT_EQ(TblIsValueAllowed(133, 215), 1);
  EXPECT_EQ(TblIsValueAllowed(133, 216), 0);
  // No 16-bit truncation: 600 + 0x10000 is not 600.
  EXPECT_EQ(TblIsValueAllowed(14, 600 + 0x10000), 0);
  // Item 134 holds 255, which shares its low byte with -1, so a compare on that byte alone would
  // wrongly match.
  EXPECT_EQ(TblIsValueAllowed(134, -1), 0);
  EXPECT_EQ(TblValueSetHas(nullptr, 0), 0);
  const ItemValueSetRow empty{1, 0, nullptr};
  EXPECT_EQ(TblValueSetHas(&empty, 0), 0);
}

TEST(ValueSets, IndexedSetsHoldTheirValues) {
  size_t count = 0;
  const ItemValueSetRow* sets = TblIndexedValueSets(&count);
  // The count includes the end row: 13 usable sets at indexes 0-12, then the end row at 13.
  ASSERT_EQ(count, 14u);
  // The count pointer is optional, and both calls return the same table.
  EXPECT_EQ(TblIndexedValueSets(nullptr), sets);
  const std::vector<int32_t> expected[13] = {
      {1, 17, 20},
      {2, 3, 18, 19, 21, 22},
      range(10004, 10009),
      range(1, 5),
      range(1, 5),
      join({range(10001, 10011), {10354, 10355}}),
      range(10014, 10045),
      join({range(10046, 10109), range(10290, 10353)}),
      range(10111, 10174),
      {18, 19},
      {21, 22},
      {17},
      {20},
  };
  for (int i = 0; i < 13; ++i) {
    // Compares addresses: the lookup hands out the table's own row, not a copy.
    EXPECT_EQ(TblGetValueSet(i), &sets[i]);
    EXPECT_EQ(sets[i].item, 0xFFFF) << "set " << i;
    EXPECT_EQ(valuesOf(&sets[i]), expected[i]) << "set " << i;
    for (int32_t v : expected[i]) EXPECT_EQ(TblIsInValueSet(i, v), 1) << "set " << i << " value " << v;
  }
  EXPECT_EQ(TblFindItemValues(0xFFFF), nullptr);  // the indexed sets are not keyed rows
  EXPECT_EQ(sets[13].item, 0);
  EXPECT_EQ(sets[13].count, 0u);
  EXPECT_EQ(TblIsInValueSet(0, 2), 0);
  // 10110 lies in the gap between set 7's first range, which ends at 10109, and set 8, which
  // starts at 10111.
  EXPECT_EQ(TblIsInValueSet(7, 10110), 0);
}

TEST(ValueSets, IndexesOutsideTheSetsAnswerNothing) {
  // Index 13 is the end row, so it counts as outside although the reported count is 14.
  for (int index : {13, 14, 100, -1, -13, INT_MIN, INT_MAX}) {
    EXPECT_EQ(TblGetValueSet(index), nullptr) << "index " << index;
    // 1 and 17 are in set 0, so a bad index that fell back to the first set would be noticed.
    for (int32_t v : {0, 1, 17, 10001}) EXPECT_EQ(TblIsInValueSet(index, v), 0) << "index " << index;
  }
}

}  // namespace
