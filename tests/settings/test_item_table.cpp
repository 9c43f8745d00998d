// The generated setting-item table: counts, places on the wire and in the
// buffer, default states, names and the value lists that other code relies on.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "item_context_kit.h"
#include "settings/devmode_buffer.h"
#include "settings/item.h"

using zelt::test::ItemContext;

namespace {

struct Def {
  unsigned size, type, section;
};
Def decode(const ItemDef& d) {
  return {static_cast<unsigned>(d.descriptor & 0xFFFF), static_cast<unsigned>((d.descriptor >> 24) & 0x3F),
          static_cast<unsigned>(d.descriptor >> 30)};
}
bool isBit(unsigned type) { return type >= 16 && type <= 47; }

std::vector<ItemDef> table() {
  WORD count = 0;
  const ItemDef* rows = ItemStaticTable(&count);
  return std::vector<ItemDef>(rows, rows + count);
}

const ItemDef& row(WORD id) {
  static const std::vector<ItemDef> rows = table();
  for (const ItemDef& d : rows)
    if (d.id == id) return d;
  static const ItemDef none{};
  ADD_FAILURE() << "no item " << id;
  return none;
}

std::u16string name(const ItemDef& d) { return d.name ? std::u16string(d.name) : std::u16string(); }

}  // namespace

TEST(ItemTable, CountsPerSectionAndType) {
  auto rows = table();
  ASSERT_EQ(rows.size(), 2034u);
  std::map<unsigned, unsigned> perSection, perType;
  unsigned bits = 0;
  for (const ItemDef& d : rows) {
    Def x = decode(d);
    ++perSection[x.section];
    if (isBit(x.type))
      ++bits;
    else
      ++perType[x.type];
  }
  EXPECT_EQ(perSection[1], 742u);
  EXPECT_EQ(perSection[2], 525u);
  EXPECT_EQ(perSection[3], 767u);
  EXPECT_EQ(perType[1], 35u);                  // i8
  EXPECT_EQ(perType[2], 87u);                  // i16
  EXPECT_EQ(perType[3] + perType[6], 141u);    // u32
  EXPECT_EQ(perType[3], 1u);                   // one of them written signed
  EXPECT_EQ(perType[4], 152u);                 // u8
  EXPECT_EQ(perType[5], 156u);                 // u16
  EXPECT_EQ(perType[7], 80u);                  // ANSI texts
  EXPECT_EQ(perType[8], 2u);                   // UTF-16 texts
  EXPECT_EQ(bits, 1381u);
}

TEST(ItemTable, IdentifiersAscendAndMapToTheirPositions) {
  auto rows = table();
  for (size_t i = 0; i < rows.size(); ++i) {
    uint64_t expect = i < 1600 ? i + 1 : 10001 + (i - 1600);
    EXPECT_EQ(rows[i].id, expect) << "position " << i;
  }
}

TEST(ItemTable, PublicFieldsSitAtTheirDevmodeOffsets) {
  const struct {
    WORD id;
    size_t offset, size;
  } fields[] = {
      {1, offsetof(DEVMODEW, dmDeviceName), 64},    {2, offsetof(DEVMODEW, dmSpecVersion), 2},
      {3, offsetof(DEVMODEW, dmDriverVersion), 2},  {4, offsetof(DEVMODEW, dmSize), 2},
      {5, offsetof(DEVMODEW, dmDriverExtra), 2},    {6, offsetof(DEVMODEW, dmFields), 4},
      {7, offsetof(DEVMODEW, dmOrientation), 2},    {8, offsetof(DEVMODEW, dmPaperSize), 2},
      {9, offsetof(DEVMODEW, dmPaperLength), 2},    {10, offsetof(DEVMODEW, dmPaperWidth), 2},
      {11, offsetof(DEVMODEW, dmScale), 2},         {12, offsetof(DEVMODEW, dmCopies), 2},
      {13, offsetof(DEVMODEW, dmDefaultSource), 2}, {14, offsetof(DEVMODEW, dmPrintQuality), 2},
      {15, offsetof(DEVMODEW, dmColor), 2},         {16, offsetof(DEVMODEW, dmDuplex), 2},
      {17, offsetof(DEVMODEW, dmYResolution), 2},   {18, offsetof(DEVMODEW, dmTTOption), 2},
      {19, offsetof(DEVMODEW, dmCollate), 2},       {20, offsetof(DEVMODEW, dmFormName), 64},
      {21, offsetof(DEVMODEW, dmLogPixels), 2},     {22, offsetof(DEVMODEW, dmBitsPerPel), 4},
      {23, offsetof(DEVMODEW, dmPelsWidth), 4},     {24, offsetof(DEVMODEW, dmPelsHeight), 4},
      {25, offsetof(DEVMODEW, dmDisplayFlags), 4},  {26, offsetof(DEVMODEW, dmDisplayFrequency), 4},
      {27, offsetof(DEVMODEW, dmICMMethod), 4},     {28, offsetof(DEVMODEW, dmICMIntent), 4},
      {29, offsetof(DEVMODEW, dmMediaType), 4},     {30, offsetof(DEVMODEW, dmDitherType), 4},
      // The public header calls these two reserved; the item names stay the
      // settings-file keys dmICCManufacturer and dmICCModel.
      {31, offsetof(DEVMODEW, dmReserved1), 4},     {32, offsetof(DEVMODEW, dmReserved2), 4},
      {33, offsetof(DEVMODEW, dmPanningWidth), 4},  {34, offsetof(DEVMODEW, dmPanningHeight), 4},
  };
  for (auto& f : fields) {
    const ItemDef& d = row(f.id);
    EXPECT_EQ(d.offset, f.offset) << f.id;
    EXPECT_EQ(decode(d).size, f.size) << f.id;
    EXPECT_EQ(decode(d).section, 1u) << f.id;
  }
  EXPECT_EQ(row(31).offset, 204u);
  EXPECT_EQ(row(32).offset, 208u);
  EXPECT_EQ(name(row(31)), u"dmICCManufacturer");
  EXPECT_EQ(name(row(32)), u"dmICCModel");
}

// Telling rows of the private part: each kind of field at its wire place.
TEST(ItemTable, PrivateFieldsSitAtTheirWirePlaces) {
  const struct {
    WORD id;
    unsigned offset, size, type;
  } places[] = {
      {35, 368, 1, 4},   {37, 370, 1, 1},   {38, 372, 2, 2},   {40, 376, 4, 6},   {53, 428, 2, 5},
      {55, 436, 4, 16},  {86, 436, 4, 47},  {88, 441, 1, 16},  {114, 469, 33, 7}, {115, 502, 32, 7},
      {153, 576, 2, 16}, {166, 576, 2, 29}, {202, 597, 9, 7},  {231, 742, 65, 7}, {348, 852, 4, 6},
      {447, 896, 4, 16}, {524, 910, 65, 7}, {562, 1020, 4, 16}, {563, 1020, 4, 17}, {598, 1040, 21, 7},
      {689, 1178, 1, 4}, {708, 1208, 2, 2}, {709, 1210, 1, 16}, {716, 1210, 1, 23}, {717, 228, 16, 7},
      {719, 260, 16, 7}, {720, 276, 8, 7},  {721, 284, 1, 4},   {722, 285, 32, 7}, {723, 317, 32, 7},
      {724, 224, 4, 6},  {725, 1218, 1, 4}, {742, 1235, 1, 4},
  };
  for (auto& p : places) {
    const ItemDef& d = row(p.id);
    EXPECT_EQ(d.offset, p.offset) << p.id;
    EXPECT_EQ(decode(d).size, p.size) << p.id;
    EXPECT_EQ(decode(d).type, p.type) << p.id;
  }
  // Nothing private outside the private part; items 35-716 end by byte 1210.
  for (const ItemDef& d : table()) {
    Def x = decode(d);
    if (x.section != 1 || d.id <= 34) continue;
    EXPECT_GE(d.offset, 220u) << d.id;
    EXPECT_LE(d.offset + x.size, 1236u) << d.id;
    if (d.id <= 716) {
      EXPECT_LE(d.offset + x.size, 1211u) << d.id;
    }
  }
}

TEST(ItemTable, FieldsNeverOverlapAndBitsShareOneCell) {
  const unsigned sizes[4] = {0, kDmDevmodeSize, kDmSection2Size, kDmSection3Size};
  for (unsigned s = 1; s <= 3; ++s) {
    std::vector<int> owner(sizes[s], 0);
    std::map<uint64_t, std::pair<unsigned, std::set<unsigned>>> cells;  // offset -> size, bits
    for (const ItemDef& d : table()) {
      Def x = decode(d);
      if (x.section != s) continue;
      ASSERT_LE(d.offset + x.size, sizes[s]) << d.id;
      if (isBit(x.type)) {
        auto [it, fresh] = cells.try_emplace(d.offset, x.size, std::set<unsigned>{});
        EXPECT_EQ(it->second.first, x.size) << d.id << ": one cell, one width";
        EXPECT_TRUE(it->second.second.insert(x.type - 16).second) << d.id << ": bit used twice";
        EXPECT_LT(x.type - 16, x.size * 8) << d.id;
        if (!fresh) continue;
      } else if (d.id == 10386) {
        continue;  // the lock-information word, read whole over its bits' cell
      }
      for (uint64_t b = d.offset; b < d.offset + x.size; ++b) {
        EXPECT_EQ(owner[b], 0) << d.id << " overlaps " << owner[b] << " at section byte " << b;
        owner[b] = static_cast<int>(d.id);
      }
    }
  }
  // The lock-information word covers exactly the cell of bits 1-31 after it.
  EXPECT_EQ(row(10386).offset, row(10387).offset);
  EXPECT_EQ(decode(row(10417)).type, 47u);
}

TEST(ItemTable, DeviceSectionKeepsItsRangesAndFixedBytes) {
  for (const ItemDef& d : table()) {
    Def x = decode(d);
    if (x.section != 2) continue;
    if (d.id >= 10001)
      EXPECT_LE(d.offset + x.size, 344u) << d.id;
    else
      EXPECT_GE(d.offset, 860u) << d.id;
  }
  // Counts of the variable tables (i16) and their unused 4-byte cells.
  const struct {
    WORD id;
    size_t buffer;
    unsigned type;
  } fixed[] = {{10004, 1248, 2}, {10005, 1252, 6}, {10006, 1256, 2}, {10007, 1260, 6},
               {10008, 1264, 2}, {10009, 1268, 6}, {10010, 1272, 2}, {10011, 1276, 6}};
  for (auto& f : fixed) {
    EXPECT_EQ(kDmSection2Base + row(f.id).offset, f.buffer) << f.id;
    EXPECT_EQ(decode(row(f.id)).type, f.type) << f.id;
  }
  // Widths that the stores rely on: "RAM" u32, "RAMType" u8, the custom media
  // record's u32 base and character set, its 257-byte names.
  EXPECT_EQ(decode(row(10012)).type, 6u);
  EXPECT_EQ(decode(row(10013)).type, 4u);
  EXPECT_EQ(decode(row(1538)).type, 6u);
  EXPECT_EQ(decode(row(1570)).type, 6u);
  EXPECT_EQ(decode(row(1554)).size, 257u);
  EXPECT_EQ(decode(row(1536)).type, 5u);
  EXPECT_EQ(decode(row(10275)).type, 3u);  // rdmLogging, written signed
}

TEST(ItemTable, WorkSectionFitsItsSizeConstant) {
  uint64_t end = 0;
  for (const ItemDef& d : table())
    if (decode(d).section == 3) end = std::max<uint64_t>(end, d.offset + decode(d).size);
  EXPECT_LE(end, kDmSection3Size);
  EXPECT_EQ(kDmSection3Base + kDmSection3Size, kDmBufferSize);
  // The file-name texts: four of them are texts, the colour-profile item is not.
  for (WORD id : {1012, 1013, 1293, 1494}) EXPECT_EQ(decode(row(id)).type, 7u) << id;
  EXPECT_NE(decode(row(1011)).type, 7u);
}

TEST(ItemTable, DefaultStatesAndSpecialKinds) {
  std::map<uint64_t, unsigned> states;
  for (const ItemDef& d : table()) ++states[d.defaultState];
  EXPECT_EQ(states[0x4], 96u);
  EXPECT_EQ(states[0x10], 31u);
  EXPECT_EQ(states[0x40], 26u);
  EXPECT_EQ(states[0x44], 1u);
  EXPECT_EQ(row(118).defaultState, 0x44u);
  EXPECT_EQ(states.size(), 5u);  // and 0 on all the others

  const std::map<WORD, uint64_t> special = {{210, 1}, {98, 2},   {99, 2},  {1, 3},    {717, 5},   {1012, 6}, {1013, 7},
                                            {96, 9},  {97, 10},  {69, 11}, {1293, 12}, {1494, 12}, {111, 13}};
  for (const ItemDef& d : table()) {
    auto it = special.find(static_cast<WORD>(d.id));
    EXPECT_EQ(d.specialKind, it == special.end() ? 0u : it->second) << d.id;
  }
}

TEST(ItemTable, NamesAreUniqueAndAbsentWhereTheTableHasNone) {
  std::map<std::u16string, uint64_t> seen;
  for (const ItemDef& d : table()) {
    bool nameless = d.id == 719 || (d.id >= 724 && d.id <= 934) || (d.id >= 1586 && d.id <= 1600);
    EXPECT_EQ(d.name == nullptr, nameless) << d.id;
    if (!d.name) continue;
    EXPECT_NE(d.name[0], 0) << d.id;
    auto [it, fresh] = seen.emplace(d.name, d.id);
    EXPECT_TRUE(fresh) << d.id << " shares its name with " << it->second;
  }
  // One key per bit of byte 1210: the first keeps the shared name.
  EXPECT_EQ(name(row(711)), u"rdmPBindNotCutNotCutFore");
  EXPECT_EQ(name(row(712)), u"rdmPBindNotCutNotCutFore3");
  EXPECT_EQ(name(row(716)), u"rdmPBindNotCutNotCutFore7");
}

TEST(ItemTable, StorageKeysOfThePrinterWideSettings) {
  const struct {
    WORD id;
    uint64_t kind;
    const char16_t* section;
    const char16_t* key;
  } keys[] = {{10012, 1, u"OPTION", u"RAM"},        {10013, 1, u"OPTION", u"RAMType"},
              {10019, 1, u"TRAYFIELD", u"LCT2"},    {10202, 1, u"PAPERSIZE", u"ManualPaper"},
              {1495, 1, u"BINNAME", u"Tray1"},      {10275, 1, u"PRINTLOG", u"Logging"},
              {10386, 1, nullptr, u"LockDriver"},   {209, 2, nullptr, u"PrnMethod"},
              {211, 2, nullptr, u"ACT_SECUREPRINT"}, {1536, 1, nullptr, u"CustomMediaMax"}};
  for (auto& k : keys) {
    const ItemDef& d = row(k.id);
    EXPECT_EQ(d.storageKind, k.kind) << k.id;
    EXPECT_EQ(d.iniSection ? std::u16string(d.iniSection) : u"", k.section ? k.section : u"") << k.id;
    ASSERT_NE(d.key, nullptr) << k.id;
    EXPECT_EQ(std::u16string(d.key), k.key) << k.id;
  }
  for (const ItemDef& d : table()) {
    if (d.storageKind == 1) {
      EXPECT_EQ(decode(d).section, 2u) << d.id << ": only device items go to printer data";
    }
  }
}

TEST(ItemTable, TellingValueRows) {
  ItemContext c;
  DrvContext* ctx = c.get();
  ItemSetRaw(ctx, 7, 2);
  EXPECT_EQ(ItemGet(ctx, 7, nullptr), 2027u);
  ItemSet(ctx, 7, 2026);
  EXPECT_EQ(ItemGetRaw(ctx, 7, nullptr), 1u);
  ItemSetRaw(ctx, 36, 0);
  EXPECT_EQ(ItemGet(ctx, 36, nullptr), 2515u);
  ItemSetRaw(ctx, 13, 11);
  EXPECT_EQ(ItemGet(ctx, 13, nullptr), 7u);
  ItemSetRaw(ctx, 119, 6);
  EXPECT_EQ(ItemGet(ctx, 119, nullptr), 2186u);
  EXPECT_EQ(ItemIsListedValue(ctx, ItemFind(ctx, 119), 5), 0);

  // N-up and duplex take their landscape run when dmOrientation is 2.
  ItemSetRaw(ctx, 92, 33);
  ItemSetRaw(ctx, 94, 1);
  ItemSetRaw(ctx, 7, 1);
  EXPECT_EQ(ItemGet(ctx, 92, nullptr), 6249u);
  EXPECT_EQ(ItemGet(ctx, 94, nullptr), 6329u);
  ItemSetRaw(ctx, 7, 2);
  EXPECT_EQ(ItemGet(ctx, 92, nullptr), 6292u);
  EXPECT_EQ(ItemGet(ctx, 94, nullptr), 6343u);
  ItemSetRaw(ctx, 92, 32771);
  EXPECT_EQ(ItemGet(ctx, 92, nullptr), 6306u);

  // Ids that other tables carry: the output-tray hot spots and the custom media.
  ItemSetRaw(ctx, 54, 1025);
  EXPECT_EQ(ItemGet(ctx, 54, nullptr), 13708u);
  ItemSet(ctx, 54, 13723);
  EXPECT_EQ(ItemGetRaw(ctx, 54, nullptr), 1040u);
  std::set<unsigned> outputIds;
  for (const ItemValueEntry* e = row(53).valueList; e && e->valueId; ++e) outputIds.insert(e->valueId);
  for (unsigned id : {25u, 428u, 429u, 450u}) EXPECT_TRUE(outputIds.count(id)) << id;
}

TEST(ItemTable, ListsCarryALandscapeRunWhereTheStoreLooksForOne) {
  for (WORD id : {92, 94, 120, 121}) {
    const ItemValueEntry* e = row(id).valueList;
    ASSERT_NE(e, nullptr) << id;
    unsigned first = 0, second = 0;
    while (e->valueId) ++e, ++first;
    ++e;
    while (e->valueId) ++e, ++second;
    EXPECT_EQ(first, second) << id;
    EXPECT_GT(first, 0u) << id;
  }
  // dmPaperSize has the longest list: the public papers (all output papers
  // but "same as the source") and the ten user custom sizes 384-393;
  // rdmOutPaperSize keeps its 190.
  size_t longest = 0, outPapers = 0;
  WORD longestId = 0;
  for (const ItemDef& d : table()) {
    size_t n = 0;
    for (const ItemValueEntry* e = d.valueList; e && e->valueId; ++e) ++n;
    if (n > longest) longest = n, longestId = static_cast<WORD>(d.id);
    if (d.id == 46) outPapers = n;
  }
  EXPECT_EQ(longestId, 8);
  EXPECT_EQ(longest, 199u);
  EXPECT_EQ(outPapers, 190u);
}
