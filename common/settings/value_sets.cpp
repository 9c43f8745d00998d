// The keyed allowed-value table (generated from tools/tables/value_sets.txt,
// see docs/value-sets.md) and the indexed value sets.
#include "settings/value_sets.h"

namespace {

#include "settings/value_sets.inc"

static_assert(sizeof(kItemValueSetRows) / sizeof(kItemValueSetRows[0]) == kItemValueSetRowCount + 1,
              "the keyed table has 272 rows and its zero row");

// The small sets; their meanings belong to their users (set 0 the duplex
// types, set 5 the printer-side item ranges ...).
const int32_t kSet0[] = {1, 17, 20};
const int32_t kSet1[] = {2, 3, 18, 19, 21, 22};
const int32_t kSet2[] = {10004, 10005, 10006, 10007, 10008, 10009};
const int32_t kSet3[] = {1, 2, 3, 4, 5};
const int32_t kSet5[] = {10001, 10002, 10003, 10004, 10005, 10006, 10007,
                         10008, 10009, 10010, 10011, 10354, 10355};
const int32_t kSet9[] = {18, 19};
const int32_t kSet10[] = {21, 22};
const int32_t kSet11[] = {17};
const int32_t kSet12[] = {20};

// The long runs of sets 6-8, filled once at compile time.
template <size_t N>
struct Runs {
  int32_t values[N];
};
constexpr Runs<32> kSet6 = [] {
  Runs<32> r{};
  for (int32_t i = 0; i < 32; ++i) r.values[i] = 10014 + i;
  return r;
}();
constexpr Runs<128> kSet7 = [] {
  Runs<128> r{};
  for (int32_t i = 0; i < 64; ++i) r.values[i] = 10046 + i;
  for (int32_t i = 0; i < 64; ++i) r.values[64 + i] = 10290 + i;
  return r;
}();
constexpr Runs<64> kSet8 = [] {
  Runs<64> r{};
  for (int32_t i = 0; i < 64; ++i) r.values[i] = 10111 + i;
  return r;
}();

template <size_t N>
constexpr DWORD countOf(const int32_t (&)[N]) {
  return static_cast<DWORD>(N);
}

const ItemValueSetRow kIndexedSets[kIndexedValueSetRowCount] = {
    {kIndexedValueSetKey, countOf(kSet0), kSet0},
    {kIndexedValueSetKey, countOf(kSet1), kSet1},
    {kIndexedValueSetKey, countOf(kSet2), kSet2},
    {kIndexedValueSetKey, countOf(kSet3), kSet3},
    {kIndexedValueSetKey, countOf(kSet3), kSet3},  // set 4 holds the same five values
    {kIndexedValueSetKey, countOf(kSet5), kSet5},
    {kIndexedValueSetKey, 32, kSet6.values},
    {kIndexedValueSetKey, 128, kSet7.values},
    {kIndexedValueSetKey, 64, kSet8.values},
    {kIndexedValueSetKey, countOf(kSet9), kSet9},
    {kIndexedValueSetKey, countOf(kSet10), kSet10},
    {kIndexedValueSetKey, countOf(kSet11), kSet11},
    {kIndexedValueSetKey, countOf(kSet12), kSet12},
    {0, 0, nullptr},
};

}  // namespace

const ItemValueSetRow* TblItemValueSets(void) { return kItemValueSetRows; }

const ItemValueSetRow* TblFindItemValues(WORD item) {
  if (item == 0) return nullptr;
  for (const ItemValueSetRow* row = kItemValueSetRows; row->item != 0; ++row)
    if (row->item == item) return row;
  return nullptr;
}

int TblValueSetHas(const ItemValueSetRow* row, int32_t value) {
  if (!row || !row->values) return 0;
  for (DWORD i = 0; i < row->count; ++i)
    if (row->values[i] == value) return 1;
  return 0;
}

int TblIsValueAllowed(WORD item, int32_t value) { return TblValueSetHas(TblFindItemValues(item), value); }

const ItemValueSetRow* TblIndexedValueSets(size_t* count) {
  if (count) *count = kIndexedValueSetRowCount;
  return kIndexedSets;
}

const ItemValueSetRow* TblGetValueSet(int index) {
  // Row 13 is the table's empty end row, not a set; an index from a caller's
  // arithmetic may also be negative.
  if (index < 0 || index > 12) return nullptr;
  return &kIndexedSets[index];
}

int TblIsInValueSet(int index, int32_t value) { return TblValueSetHas(TblGetValueSet(index), value); }
