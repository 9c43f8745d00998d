// The item store: lookup, reads and writes of every type, value lists with
// their landscape half and tray substitutions, change state, the baseline,
// and freedom from allocation on the hot paths.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "item_context_kit.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "zplat/host.h"

namespace {

using zelt::test::ItemContext;

uint16_t u16At(const DevmodeBuffer* dm, size_t at) {
  return static_cast<uint16_t>(dm->bytes[at] | dm->bytes[at + 1] << 8);
}
uint32_t u32At(const DevmodeBuffer* dm, size_t at) {
  uint32_t v;
  std::memcpy(&v, dm->bytes + at, 4);
  return v;
}

// The real table's shape: ids 1-1600 then 10001-10434, no bytes.
std::vector<ItemDef> denseTable() {
  std::vector<ItemDef> rows;
  for (unsigned id = 1; id <= 1600; ++id) rows.push_back(ItemDef{id});
  for (unsigned id = 10001; id <= 10434; ++id) rows.push_back(ItemDef{id});
  return rows;
}

TEST(ItemFind, DenseTablePositions) {
  std::vector<ItemDef> rows = denseTable();
  ItemContext c(rows.data(), static_cast<WORD>(rows.size()));
  ContextItem* base = c.items().data();
  struct {
    WORD id;
    long position;  // -1: NULL
  } cases[] = {{1, 0},      {1600, 1599}, {10001, 1600}, {10434, 2033}, {0, -1},
               {10435, -1}, {1601, -1},   {2034, -1},    {10000, -1},   {65535, -1}};
  for (auto& k : cases) {
    ContextItem* found = ItemFind(c.get(), k.id);
    if (k.position < 0)
      EXPECT_EQ(found, nullptr) << k.id;
    else
      EXPECT_EQ(found, base + k.position) << k.id;
  }
}

TEST(ItemFind, TableFindsEveryRowAndNothingElse) {
  ItemContext c;
  for (ContextItem& item : c.items()) EXPECT_EQ(ItemFind(c.get(), static_cast<WORD>(item.id)), &item) << item.id;
  for (WORD id : {WORD(0), WORD(1601), WORD(2034), WORD(9999), WORD(10000), WORD(10435), WORD(65535)})
    EXPECT_EQ(ItemFind(c.get(), id), nullptr) << id;
  EXPECT_EQ(ItemFind(nullptr, 7), nullptr);
}

TEST(ItemFind, RowsAscendAndStayInsideTheirSections) {
  WORD count = 0;
  const ItemDef* rows = ItemStaticTable(&count);
  const uint64_t sectionSize[4] = {0, kDmDevmodeSize, kDmSection2Size, kDmBufferSize - kDmSection3Base};
  for (WORD i = 0; i < count; ++i) {
    if (i > 0) {
      EXPECT_GT(rows[i].id, rows[i - 1].id) << "row " << i;
    }
    unsigned section = static_cast<unsigned>(rows[i].descriptor >> 30);
    unsigned size = static_cast<unsigned>(rows[i].descriptor & 0xFFFF);
    ASSERT_GE(section, 1u) << rows[i].id;
    EXPECT_LE(rows[i].offset + size, sectionSize[section]) << rows[i].id;
  }
}

TEST(ItemFind, NamesAndNamelessItems) {
  ItemContext c;
  EXPECT_EQ(std::u16string(ItemGetName(c.get(), 7)), u"dmOrientation");
  EXPECT_EQ(std::u16string(ItemGetName(c.get(), 10419)), u"rdmLock000InfoBitTray");
  EXPECT_EQ(ItemGetName(c.get(), 724), nullptr);   // rdmJobBinder has no name of its own
  EXPECT_EQ(ItemGetName(c.get(), 719), nullptr);   // the second version text has none either
  EXPECT_EQ(ItemGetName(c.get(), 1601), nullptr);  // not an item
}

TEST(ItemFind, ByControlSymbolThenSymbolTable) {
  ItemContext c;
  ItemFind(c.get(), 94)->symbol = 500;
  ItemFind(c.get(), 92)->symbol = 500;  // two items with one symbol: the first in table order
  const SymbolDef symbols[] = {{7, 600, "ZLD_dmOrientation"}, {0, 601, "ZLD_IDC_SOMETHING"}};
  c.setSymbols(symbols, 2);
  EXPECT_EQ(ItemFindByControl(c.get(), 500), ItemFind(c.get(), 92));
  EXPECT_EQ(ItemFindByControl(c.get(), 600), ItemFind(c.get(), 7));
  EXPECT_EQ(ItemFindByControl(c.get(), 601), nullptr);
  EXPECT_EQ(ItemFindByControl(c.get(), 602), nullptr);
  EXPECT_EQ(ItemFindByControl(c.get(), 0), nullptr);  // 0 is "no link", never the first unlinked item
}

// One synthetic item of each type code, so codes the fixture lacks (3, 10,
// 11, the byte codes and the invalid ones) are covered too.
struct TypeCase {
  unsigned type;
  uint64_t write;
  uint64_t read;       // expected raw value after the write
  uint32_t cellAfter;  // expected little-endian u32 at the item's offset
};

TEST(ItemValues, RoundTripOfEveryNumberType) {
  const TypeCase cases[] = {
      {1, 0x1FF, 0xFFFFFFFF, 0xFF},
      {1, 0x7F, 0x7F, 0x7F},
      {2, 0x18000, 0xFFFF8000, 0x8000},
      {3, 0x1FFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
      {4, 0x1FF, 0xFF, 0xFF},
      {5, 0x12345, 0x2345, 0x2345},
      {6, 0x80000001, 0x80000001, 0x80000001},
  };
  for (const TypeCase& k : cases) {
    ItemDef def{5, 0, ItemDescriptor(4, k.type, 3), 100};
    ItemContext c(&def, 1);
    ItemSetRaw(c.get(), 5, k.write);
    EXPECT_EQ(ItemGetRaw(c.get(), 5, nullptr), k.read) << "type " << k.type;
    EXPECT_EQ(u32At(c.devmode(), kDmSection3Base + 100), k.cellAfter) << "type " << k.type;
  }
}

TEST(ItemValues, EveryBitCodeTouchesOneBitOfItsByte) {
  for (unsigned type = 16; type <= 47; ++type) {
    ItemDef def{5, 0, ItemDescriptor(4, type, 2), 40};
    ItemContext c(&def, 1);
    std::memset(c.devmode()->bytes + kDmSection2Base + 40, 0xA5, 4);
    uint32_t before = u32At(c.devmode(), kDmSection2Base + 40);
    uint32_t mask = 1u << (type - 16);
    ItemSetRaw(c.get(), 5, 7);  // any non-zero value sets the bit
    EXPECT_EQ(u32At(c.devmode(), kDmSection2Base + 40), before | mask) << type;
    EXPECT_EQ(ItemGetRaw(c.get(), 5, nullptr), 1u) << type;
    ItemSetRaw(c.get(), 5, 0);
    EXPECT_EQ(u32At(c.devmode(), kDmSection2Base + 40), before & ~mask) << type;
    EXPECT_EQ(ItemGetRaw(c.get(), 5, nullptr), 0u) << type;
  }
}

TEST(ItemValues, TypesWithoutBytesAreRefused) {
  for (unsigned type : {0u, 48u, 63u}) {
    ItemDef def{5, 0, ItemDescriptor(4, type, 1), 400};
    ItemContext c(&def, 1);
    EXPECT_EQ(ItemFieldPtr(c.get(), ItemFind(c.get(), 5)), nullptr);
    EXPECT_EQ(ItemSetRaw(c.get(), 5, 0x1234), 0u);
    EXPECT_EQ(ItemGetRaw(c.get(), 5, nullptr), 0u);
    EXPECT_EQ(c.work()->dirty, 0);
  }
}

TEST(ItemValues, ItemsLiveAtTheirDevmodePlaces) {
  ItemContext c;
  const struct {
    WORD id;
    size_t byte;
  } places[] = {{1, 0},        {6, 72},       {7, 76},      {13, 88},    {20, 102},     {34, 216},
                {35, 368},     {92, 448},     {724, 224},   {741, 1234}, {10001, 1236}, {10004, 1248},
                {10386, 1564}, {10434, 1570}, {1495, 2096}, {935, 6524}};
  for (auto& p : places) EXPECT_EQ(ItemFieldPtr(c.get(), ItemFind(c.get(), p.id)), c.devmode()->bytes + p.byte) << p.id;
  // An i16 public field through the store and on the wire.
  ItemSetRaw(c.get(), 8, 9);  // dmPaperSize
  EXPECT_EQ(u16At(c.devmode(), 78), 9);
  // rdmLockInfoLockSmallPaperTray is bit 31 of rdmLockInfoLockInfo.
  ItemSetRaw(c.get(), 10417, 1);
  EXPECT_EQ(ItemGetLockInfo(c.get()), 0x80000000u);
}

TEST(ItemValues, DamagedSectionBaseGivesNoAddress) {
  ItemContext c;
  c.devmode()->bytes[363] = 0xFF;  // section 2 base 0xFFxx: past the buffer
  c.devmode()->bytes[364] = 0xFF;
  std::vector<BYTE> before(c.devmode()->bytes, c.devmode()->bytes + kDmBufferSize);
  EXPECT_EQ(ItemFieldPtr(c.get(), ItemFind(c.get(), 10434)), nullptr);
  EXPECT_EQ(ItemSetRaw(c.get(), 10434, 1), 0u);
  EXPECT_EQ(ItemGetRaw(c.get(), 10434, nullptr), 0u);
  EXPECT_EQ(std::memcmp(before.data(), c.devmode()->bytes, kDmBufferSize), 0);
}

TEST(ItemValues, UnknownItemsAndMissingPartsChangeNothing) {
  ItemContext c;
  std::vector<BYTE> before(c.devmode()->bytes, c.devmode()->bytes + kDmBufferSize);
  EXPECT_EQ(ItemSetRaw(c.get(), 1601, 1), 0u);  // not an item
  EXPECT_EQ(ItemSet(c.get(), 0, 1), 0u);
  EXPECT_EQ(ItemSetRaw(nullptr, 7, 1), 0u);
  EXPECT_EQ(ItemWriteValue(c.get(), nullptr, 1), 0u);
  EXPECT_EQ(ItemGet(c.get(), 1601, nullptr), 0u);
  EXPECT_EQ(ItemMapStoredValue(c.get(), nullptr, 42), 42u);
  EXPECT_EQ(ItemUnmapValue(c.get(), nullptr, 42), 42u);
  EXPECT_EQ(std::memcmp(before.data(), c.devmode()->bytes, kDmBufferSize), 0);
  EXPECT_EQ(c.work()->dirty, 0);
  DrvContext noBuffer = *c.get();
  noBuffer.devmode = nullptr;
  EXPECT_EQ(ItemSetRaw(&noBuffer, 7, 2), 0u);
  EXPECT_EQ(ItemGetRaw(&noBuffer, 7, nullptr), 0u);
}

TEST(ItemValues, WriteMarksChangeDirtyAndClasses) {
  ItemContext c;
  ContextItem* item = ItemFind(c.get(), 7);
  item->attributes = 0x1010000;
  c.work()->changeFlags = 0x1234;  // a number from an earlier class stays
  EXPECT_EQ(ItemSetRaw(c.get(), 7, 2), 0x1011234u);
  EXPECT_EQ(item->state & kItemStateChangeMask, kItemStateChanged);
  EXPECT_EQ(c.work()->dirty, 1);
  // Without classes the result is 0, but the write still counts.
  ContextItem* other = ItemFind(c.get(), 35);
  EXPECT_EQ(ItemSetRaw(c.get(), 35, 9), 0u);
  EXPECT_EQ(other->state & kItemStateChangeMask, kItemStateChanged);
}

TEST(ItemValues, StateBitsBesideTheChangeStateSurviveAWrite) {
  ItemContext c;
  ContextItem* wmId = ItemFind(c.get(), 118);
  EXPECT_EQ(wmId->state, kItemStatePreset | kItemStateWatermark);
  ItemSetRaw(c.get(), 118, 3);
  EXPECT_EQ(wmId->state, kItemStatePreset | kItemStateWatermark | kItemStateChanged);
}

TEST(ItemValues, SavedWritesTouchOnlyTheBaseline) {
  ItemContext c;
  ItemSetSavedRaw(c.get(), 7, 2);
  EXPECT_EQ(ItemGetSavedRaw(c.get(), 7, nullptr), 2u);
  EXPECT_EQ(ItemGetRaw(c.get(), 7, nullptr), 0u);
  EXPECT_EQ(ItemFind(c.get(), 7)->state & kItemStateChangeMask, 0u);
  EXPECT_EQ(c.work()->dirty, 0);
  EXPECT_EQ(ItemGetLockedDefaultRaw(c.get(), 7, nullptr), 0u);
}

// The variable-table items read and write as their context's table; a
// write releases the table it replaces (the sanitizer sees a leak or a
// double free), and a table the context owns elsewhere is refused.
TEST(ItemValues, VariableTableItemsAreTheContextsTables) {
  ItemContext c;
  for (WORD id : {WORD(10005), WORD(10007), WORD(10009), WORD(10011)}) {
    void* first = SysAllocZero(128);
    void* second = SysAllocZero(128);
    EXPECT_EQ(ItemSetRaw(c.get(), id, reinterpret_cast<uintptr_t>(first)), 0u);
    EXPECT_EQ(ItemSetRaw(c.get(), id, reinterpret_cast<uintptr_t>(second)), 0u);
    EXPECT_EQ(GlobalSize(first), 0u) << "the replaced table is released";
    EXPECT_EQ(ItemGetRaw(c.get(), id, nullptr), reinterpret_cast<uintptr_t>(second)) << id;
    EXPECT_EQ(DmGetVarTable(c.devmode(), id), second);
    EXPECT_EQ(ItemFind(c.get(), id)->state & kItemStateChangeMask, 0u) << id;
  }
  EXPECT_EQ(c.work()->dirty, 0);
  EXPECT_EQ(u32At(c.devmode(), 1252), 0u);  // the item's own cell is not the table
  void* working = DmGetVarTable(c.devmode(), 10007);
  EXPECT_EQ(ItemSetSavedRaw(c.get(), 10007, reinterpret_cast<uintptr_t>(working)), 0u);
  EXPECT_EQ(ItemSetRaw(c.get(), 10009, reinterpret_cast<uintptr_t>(working)), 0u);
  EXPECT_NE(DmGetVarTable(c.devmode(), 10009), working);
  void* saved = SysAllocZero(68);
  EXPECT_EQ(ItemSetSavedRaw(c.get(), 10007, reinterpret_cast<uintptr_t>(saved)), 1u);
  EXPECT_EQ(DmGetVarTable(c.baseline(), 10007), saved);
  EXPECT_EQ(ItemGetSavedRaw(c.get(), 10007, nullptr), reinterpret_cast<uintptr_t>(saved));
  // A copy of the buffer's bytes holds the pointers but owns none.
  std::memcpy(c.work()->lockDefault, c.devmode(), sizeof(DevmodeBuffer));
  EXPECT_EQ(ItemGetLockedDefaultRaw(c.get(), 10007, nullptr), 0u);
}

TEST(ItemValues, ScaleHFollowsIntoScaleVOnlyForUniformScale) {
  ItemContext c;
  ItemSetRaw(c.get(), 90, 100);
  ItemSetRaw(c.get(), 87, 0);
  ItemSetRaw(c.get(), 89, 150);
  EXPECT_EQ(ItemGetRaw(c.get(), 90, nullptr), 100u);
  ItemSetRaw(c.get(), 87, 1);
  ItemSetRaw(c.get(), 89, 175);
  EXPECT_EQ(ItemGetRaw(c.get(), 90, nullptr), 175u);
  EXPECT_EQ(ItemFind(c.get(), 90)->state & kItemStateChangeMask, kItemStateChanged);
}

TEST(ValueLists, MapAndUnmap) {
  ItemContext c;
  struct {
    WORD id;
    uint64_t raw;
    uint64_t mapped;
  } cases[] = {
      {7, 2, 2027},  {7, 1, 2026},   {7, 5, 5},                                  // unlisted stays
      {13, 1, 2},    {13, 256, 6},   {13, 5, 5},                                 // 0xFFFF entries are not offered
      {36, 0, 2515}, {119, 6, 2186}, {92, 33, 6249}, {94, 1, 6329}, {35, 3, 3},  // no list
  };
  for (auto& k : cases) {
    ItemSetRaw(c.get(), k.id, k.raw);
    EXPECT_EQ(ItemGet(c.get(), k.id, nullptr), k.mapped) << k.id << " raw " << k.raw;
  }
  ItemSet(c.get(), 7, 2027);
  EXPECT_EQ(ItemGetRaw(c.get(), 7, nullptr), 2u);
  ItemSet(c.get(), 7, 9999);  // an identifier the list lacks is stored as it is
  EXPECT_EQ(ItemGetRaw(c.get(), 7, nullptr), 9999u);
  ItemSet(c.get(), 13, 6);
  EXPECT_EQ(ItemGetRaw(c.get(), 13, nullptr), 256u);
  ContextItem* source = ItemFind(c.get(), 13);
  EXPECT_EQ(ItemIsListedValue(c.get(), source, 1), 1);
  EXPECT_EQ(ItemIsListedValue(c.get(), source, 5), 0);  // listed with 0xFFFF
  EXPECT_EQ(ItemIsListedValue(c.get(), source, 12), 0);
}

TEST(ValueLists, LandscapeHalfFollowsTheOrientation) {
  ItemContext c;
  ItemSetRaw(c.get(), 92, 33);
  ItemSetRaw(c.get(), 94, 1);
  EXPECT_EQ(ItemGet(c.get(), 92, nullptr), 6249u);
  EXPECT_EQ(ItemGet(c.get(), 94, nullptr), 6329u);
  ItemSetRaw(c.get(), 7, 2);
  EXPECT_EQ(ItemGet(c.get(), 92, nullptr), 6292u);
  EXPECT_EQ(ItemGet(c.get(), 94, nullptr), 6343u);
  ItemSet(c.get(), 92, 6295);
  EXPECT_EQ(ItemGetRaw(c.get(), 92, nullptr), 38u);
  ItemSet(c.get(), 92, 6249);  // a portrait identifier means nothing in landscape
  EXPECT_EQ(ItemGetRaw(c.get(), 92, nullptr), 6249u);
  EXPECT_EQ(ItemIsListedValue(c.get(), ItemFind(c.get(), 92), 33), 1);
}

TEST(ValueLists, I8MinusOneMatchesAListEntryOfMinusOne) {
  const ItemValueEntry list[] = {{-1, 4001, 0}, {1, 4002, 0}, {0, 0, 0}};
  ItemDef def{138, 0, ItemDescriptor(1, 1, 1), 568, 0, nullptr, nullptr, list};
  ItemContext c(&def, 1);
  ItemSetRaw(c.get(), 138, 0xFFFFFFFF);
  EXPECT_EQ(c.devmode()->bytes[568], 0xFF);
  EXPECT_EQ(ItemGetRaw(c.get(), 138, nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(ItemGet(c.get(), 138, nullptr), 4001u);
  ItemSet(c.get(), 138, 4002);
  EXPECT_EQ(ItemGetRaw(c.get(), 138, nullptr), 1u);
  ItemSet(c.get(), 138, 4001);
  EXPECT_EQ(ItemGetRaw(c.get(), 138, nullptr), 0xFFFFFFFFu);
}

TEST(ValueLists, TraySubstitutionAndTheTrayLock) {
  ItemContext c;
  ItemSetRaw(c.get(), 13, 1);  // identifier 2
  EXPECT_EQ(ItemGet(c.get(), 13, nullptr), 2u);
  ItemSetRaw(c.get(), 10025, 1);  // optional tray unit installed
  EXPECT_EQ(ItemGet(c.get(), 13, nullptr), 13774u);
  ItemSetRaw(c.get(), 13, 3);
  ItemSet(c.get(), 13, 13774);
  EXPECT_EQ(ItemGetRaw(c.get(), 13, nullptr), 1u);
  // Substitution back happens whatever the condition item says.
  ItemSetRaw(c.get(), 10025, 0);
  ItemSet(c.get(), 13, 13774);
  EXPECT_EQ(ItemGetRaw(c.get(), 13, nullptr), 1u);
  EXPECT_EQ(ItemGet(c.get(), 13, nullptr), 2u);
  // With the tray locked the small-paper-tray lock decides, not the unit.
  ItemSetRaw(c.get(), 10419, 1);
  ItemSetRaw(c.get(), 10025, 1);
  EXPECT_EQ(ItemGet(c.get(), 13, nullptr), 2u);
  ItemSetRaw(c.get(), 10025, 0);
  ItemSetRaw(c.get(), 10417, 1);
  EXPECT_EQ(ItemGet(c.get(), 13, nullptr), 13774u);
}

TEST(ValueLists, TraySettingsList) {
  for (WORD id : {13, 123, 408, 938, 1017, 1187, 10276, 10280, 10288}) EXPECT_EQ(ItemIsTraySetting(id), 1) << id;
  for (WORD id : {0, 12, 14, 1020, 1024, 10281, 10287}) EXPECT_EQ(ItemIsTraySetting(id), 0) << id;
}

TEST(ItemValues, GetAndSetRawAllocateNothing) {
  ItemContext c;
  ItemSetRaw(c.get(), 10025, 1);
  zplat::faults::arm("alloc", 0, -1);
  uint64_t sum = 0;
  for (ContextItem& item : c.items()) {
    WORD id = static_cast<WORD>(item.id);
    unsigned type = ItemType(&item);
    if (type < 7 || type > 15) {
      EXPECT_NE(ItemSetRaw(c.get(), id, 1), ~0ull);
    }
    sum += ItemGet(c.get(), id, nullptr);
  }
  int calls = zplat::faults::calls("alloc");
  zplat::faults::clear();
  EXPECT_EQ(calls, 0);
  EXPECT_NE(sum, 0u);
  EXPECT_EQ(ItemGet(c.get(), 13, nullptr), 13774u);
}

}  // namespace
