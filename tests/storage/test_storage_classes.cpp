// The storage classes on a real queue: the encoding of one item in printer
// data and the per-printer ini, the packed groups and their migration,
// hostile printer data, the unchanged-value skip, failed writes, the by-name
// passes, the ini gate and the value names the item table stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "features/fm_hooks.h"
#include "font_table_fixture.h"
#include "platform_files.h"
#include "settings/ctx_services.h"
#include "settings/devmode_fonts.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"
#include "test_library.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"

namespace zelt::test {
namespace {

namespace sp = zplat::spooler;

class StorageClassTest : public FontTableTest {
 protected:
  void SetUp() override {
    // Printer data, the ini and the driver key outlive a test's queue: each
    // test starts from a root of its own, whatever ran before it.
    useTestRoot();
    FontTableTest::SetUp();
    ctx = full();
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(SfileCreateSharedDataDirCtx(ctx), 1);  // the per-printer ini's folder
  }
  void TearDown() override {
    FontTableTest::TearDown();
    setModuleTable(nullptr, 0);
  }
  std::u16string ini() { return std::u16string(SfileGetPrinterIniPath(ctx)); }
  std::u16string section() { return std::u16string(ctx->work->printerSection); }
  // The ini value, or "<missing>" (`inSection` NULL: the printer's section).
  std::u16string iniValue(const std::u16string& key, const WCHAR* inSection = nullptr) {
    WCHAR out[600] = {};
    std::u16string sec = inSection ? std::u16string(inSection) : section();
    GetPrivateProfileStringW(sec.c_str(), key.c_str(), u"<missing>", out, 600, ini().c_str());
    return out;
  }
  void setIni(const std::u16string& key, const char16_t* value) {
    ASSERT_TRUE(WritePrivateProfileStringW(section().c_str(), key.c_str(), value, ini().c_str()));
  }
  void setTyped(const std::u16string& name, const std::string& bytes, DWORD type) {
    ASSERT_TRUE(sp::setData(u"Q1", u"PrinterDriverData", name, type, bytes));
  }
  DWORD typeOf(const std::u16string& name) {
    std::u16string n = name;
    DWORD type = 0, needed = 0;
    GetPrinterDataW(admin, n.data(), &type, nullptr, 0, &needed);
    return type;
  }
  std::string field(WORD id) {
    ContextItem* item = ItemFind(ctx, id);
    return std::string(reinterpret_cast<const char*>(ItemFieldPtr(ctx, item)), ItemSize(item));
  }
  // Counts the printer-data writes `run` makes.
  template <class F>
  int writesOf(F run) {
    zplat::faults::arm("spooler.setdata", 1 << 30, 1);
    run();
    int n = zplat::faults::calls("spooler.setdata");
    zplat::faults::disarm("spooler.setdata");
    return n;
  }
  static std::string le(uint64_t v, size_t n) {
    std::string b(n, '\0');
    for (size_t i = 0; i < n; ++i) b[i] = char(v >> (8 * i));
    return b;
  }

  DrvContext* ctx = nullptr;
};

// One row per type: the bytes and registry type in printer data, the ini
// text, and the value read back through both stores.
TEST_F(StorageClassTest, EncodingRoundTripPerType) {
  struct Row {
    const char* what;
    WORD id;
    const char16_t* key;  // borrowed for items the table does not store
    uint64_t value;       // raw value, or the text for text items
    const char* text;
    std::string bytes;
    DWORD regType;
    const char16_t* iniText;
  };
  const Row rows[] = {
      {"i8", 138, u"TestI8", 0xFFFFFFFE, nullptr, "\xFE", REG_BINARY, u"-2"},
      {"i16", 10276, nullptr, 0xFFFFFFF9, nullptr, "\xF9\xFF", REG_BINARY, u"-7"},
      {"i32 Logging", 10275, nullptr, 0x80000001, nullptr, le(0x80000001, 4), REG_DWORD, u"-2147483647"},
      {"u8", 10013, nullptr, 200, nullptr, "\xC8", REG_BINARY, u"200"},
      {"u16", 10175, nullptr, 0xBEEF, nullptr, "\xEF\xBE", REG_BINARY, u"48879"},
      {"u32", 10012, nullptr, 0xFEDCBA98, nullptr, le(0xFEDCBA98, 4), REG_BINARY, u"4275878552"},
      {"bit in a 1-byte word", 10419, nullptr, 1, nullptr, le(1, 4), REG_BINARY, u"1"},
      {"bit in a 2-byte word", 212, nullptr, 1, nullptr, le(1, 4), REG_BINARY, u"1"},
      {"bit 31 of a 4-byte word", 10077, nullptr, 1, nullptr, le(1, 4), REG_BINARY, u"1"},
      {"ANSI text", 10274, nullptr, 0, "Other text", std::string("Other text") + std::string(23, '\0'), REG_BINARY,
       u"Other text"},
      {"wide text", 20, u"TestWide", 0, "Form",
       std::string("F\0o\0r\0m\0", 8) + std::string(56, '\0'), REG_BINARY, u"Form"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ContextItem* item = ItemFind(ctx, r.id);
    ASSERT_NE(item, nullptr);
    const WCHAR* key = item->key;
    if (r.key) item->key = r.key;
    std::u16string name = item->key;
    std::u16string wide;
    for (const char* c = r.text; c && *c; ++c) wide += char16_t(*c);
    if (r.text)
      ItemSetText(ctx, item, wide.c_str());
    else
      ItemWriteValue(ctx, item, r.value);
    const std::string before = field(r.id);

    ASSERT_EQ(PdataWriteItem(admin, ctx, item), 1);
    EXPECT_EQ(get(name), r.bytes);
    EXPECT_EQ(typeOf(name), r.regType);
    ASSERT_EQ(ProfSaveItem(admin, ctx, item, ini().c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(iniValue(name, item->iniSection), std::u16string(r.iniText));

    for (int store = 0; store < 2; ++store) {
      if (r.text)
        ItemSetText(ctx, item, u"x");
      else
        ItemWriteValue(ctx, item, r.value ^ 1);
      int read = store == 0 ? PdataLoadItem(admin, ctx, item, 0, nullptr)
                            : ProfLoadItem(ctx, item, ini().c_str(), nullptr, nullptr);
      EXPECT_EQ(read, 1) << store;
      EXPECT_EQ(field(r.id), before) << store;
    }
    item->key = key;
  }
}

// The Part's printer-data value names are exactly the key names of the
// class-2 items kept in printer data (the custom functions, stored under
// their item names by the flag-4 pass, aside).
TEST_F(StorageClassTest, PrinterDataNamesAreTheItemTablesKeys) {
  const std::vector<std::vector<const char16_t*>> groups = {
      {u"RAM", u"RAMType", u"Duplex", u"LCT1", u"BankTray", u"ManualTray", u"STRAY1", u"STRAY2", u"STRAY3",
       u"STRAY4", u"OutSideTray", u"MailBox", u"MailBox1", u"UpperBin", u"Fin2000", u"FinBF", u"FinBrask",
       u"RemotePrint", u"TelLineG4", u"TelLineG31", u"TelLineG32", u"TelLineG33", u"HDD", u"PunchUnit1",
       u"PunchUnit2", u"Fin2000NA23", u"Fin2000EU24", u"Fin2000NE4", u"Fin2000NoPunch", u"FinMF", u"Fin50",
       u"CVRFeeder", u"Fin50NA23", u"Fin50EU24", u"Fin50NE4", u"Fin50NoPunch", u"FinQuellonNA23",
       u"FinQuellonEU24", u"FinQuellonNE4", u"FinQuellonNoPunch"},
      {u"LCT2", u"Tray1Field", u"Tray2Field", u"Tray3Field", u"Tray4Field", u"LCT1Field", u"ManualField"},
      {u"Tray1Orient", u"Tray2Orient", u"Tray3Orient", u"Tray4Orient", u"LCT1Orient", u"LCT2Orient",
       u"ManualOrient"},
      {u"Tray1Paper", u"Tray2Paper", u"Tray3Paper", u"Tray4Paper", u"LCT1Paper", u"LCT2Paper", u"ManualPaper"},
      {u"Tray1Media", u"Tray2Media", u"Tray3Media", u"Tray4Media", u"LCT1Media", u"LCT2Media", u"ManualMedia"},
      {u"Tray1Lock", u"Tray2Lock", u"Tray3Lock", u"Tray4Lock", u"LCT1Lock", u"LCT2Lock", u"ManualLock"},
      {u"Tray1", u"Tray2", u"Tray3", u"Tray4", u"Tray5", u"Tray6", u"Tray7", u"Tray8", u"Tray9"},
      {u"ServerUse", u"UserCodeUse", u"DllUserCode", u"Logging"},
      {u"Other"},
      {u"CoverTray", u"MarkTray", u"ChapterTray1", u"ChapterTray2", u"ChapterTray3"},
      {u"AuthenticationMode", u"AuthenticationSecureMode", u"ReduceFont"},
      {u"TakeOver", u"CustomMediaMax", u"LockResolutionBoth", u"LockDriver", u"LockDefault", u"LockSourceTray",
       u"LockMediaType", u"LockNup", u"LockNupAll", u"LockDuplex", u"LockPrintType", u"LockResolution",
       u"LockColor"},
  };
  std::set<std::u16string> part;
  size_t total = 0;
  for (const auto& g : groups)
    for (const char16_t* n : g) part.insert(n), ++total;
  EXPECT_EQ(groups.size(), 12u);
  EXPECT_EQ(total, 110u);
  EXPECT_EQ(part.size(), 110u);
  std::set<std::u16string> table;
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  for (WORD i = 0; i < ctx->items->count; ++i) {
    const ContextItem& it = rows[i];
    if (ItemSection(&it) != 2 || it.storageKind != kStorePrinterData || !it.key || !it.key[0]) continue;
    if (it.id >= 1504 && it.id <= 1535) continue;
    table.insert(it.key);
  }
  EXPECT_EQ(table, part);
}

TEST_F(StorageClassTest, FirstLoadMigratesLockDriverIntoRdmLockInfo) {
  drop(u"rdmLockInfo");
  put(u"LockDriver", le(0x00010005, 4));
  ASSERT_EQ(PdataLoadClass(admin, ctx, 2, 0), 1);
  EXPECT_EQ(get(u"rdmLockInfo"), le(0x00010005, 4));
  EXPECT_EQ(ItemGetRaw(ctx, 10386, nullptr), 0x00010005u);
  EXPECT_EQ(ItemGetRaw(ctx, 10402, nullptr), 1u);  // bit 16
  // Later loads read only the packed value.
  put(u"LockDriver", le(9, 4));
  ASSERT_EQ(PdataLoadClass(admin, ctx, 2, 0), 1);
  EXPECT_EQ(ItemGetRaw(ctx, 10386, nullptr), 0x00010005u);
}

// A packed value that exists but reads badly is never rebuilt from the old
// per-item keys: the stored locks stay.
TEST_F(StorageClassTest, PackedValueOfAnotherSizeWipesNoLock) {
  struct Case {
    const char* what;
    std::string stored;
    uint64_t item;  // value of 10386 afterwards (was 0x77)
  };
  const Case cases[] = {
      {"2 bytes", le(0x0003, 2), 0x0003},
      {"empty", std::string(), 0x77},
      {"8 bytes", le(0x0003, 8), 0x77},
  };
  put(u"rdmLock000InfoBit", "\x01");
  put(u"rdmLock001InfoBit", "\x00");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(u"rdmLockInfo", c.stored);
    put(u"LockDriver", le(0xFFFFFFFF, 4));
    ItemSetRaw(ctx, 10386, 0x77);
    int writes = writesOf([&] { PdataLoadClass(admin, ctx, 2, 0); });
    EXPECT_EQ(get(u"rdmLockInfo"), c.stored);
    EXPECT_EQ(ItemGetRaw(ctx, 10386, nullptr), c.item);
    EXPECT_EQ(writes, 0);
  }
}

// A store without the packed value moves only what it holds of the old
// per-item keys: with none of them there is nothing to move, the items keep
// their values and the store is not written (a queue the user may not
// change would see the write tried by every build).
TEST_F(StorageClassTest, MigrationWritesOnlyWhenAnOldKeyIsFound) {
  struct Case {
    const char* what;
    bool ini;                // the actions in the per-printer ini, else printer data
    const char16_t* packed;  // the packed value's name
    const char16_t* oldKey;  // an old key holding 1; NULL: none stored
    WORD item;               // the item that key belongs to
  };
  const Case cases[] = {
      {"lock info, nothing stored", false, u"rdmLockInfo", nullptr, 10386},
      {"lock bits 000, nothing stored", false, u"rdmLock000InfoBit", nullptr, 10419},
      {"lock bits 001, nothing stored", false, u"rdmLock001InfoBit", nullptr, 10426},
      {"actions, nothing stored", true, u"rdmAction", nullptr, 212},
      {"lock bits 000 from LockSourceTray", false, u"rdmLock000InfoBit", u"LockSourceTray", 10419},
      {"actions from ACT_PROOFPRINT", true, u"rdmAction", u"ACT_PROOFPRINT", 212},
  };
  // The queue outlives the test: each case starts, and the test ends, with
  // none of the groups' values stored.
  auto clear = [&] {
    for (const PdataPackedGroup& g : kPdataLockGroups) {
      drop(g.name);
      for (WORD id = g.first; id <= g.last; ++id)
        if (ItemFind(ctx, id)->key) drop(ItemFind(ctx, id)->key);
    }
    setIni(u"rdmAction", nullptr);
    for (WORD id = 211; id <= 226; ++id) setIni(ItemFind(ctx, id)->key, nullptr);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    if (c.oldKey && c.ini) setIni(c.oldKey, u"1");
    if (c.oldKey && !c.ini) put(c.oldKey, le(1, 4));
    ItemSetRaw(ctx, c.item, 0);
    const std::string iniBefore = ReadBytes(ini().c_str());

    const int writes = writesOf([&] { ASSERT_EQ(PdataLoadClass(admin, ctx, c.ini ? 1 : 2, 0), 1); });
    const std::string iniAfter = ReadBytes(ini().c_str());
    EXPECT_EQ(ItemGetRaw(ctx, c.item, nullptr), c.oldKey ? 1u : 0u);
    if (c.ini) {
      EXPECT_EQ(iniValue(c.packed) != u"<missing>", c.oldKey != nullptr);
      EXPECT_EQ(iniAfter != iniBefore, c.oldKey != nullptr);
    } else {
      EXPECT_EQ(has(c.packed), c.oldKey != nullptr);
      EXPECT_EQ(writes, c.oldKey ? 1 : 0);
    }
  }
  clear();
}

TEST_F(StorageClassTest, ActionBitsAreOneDecimalU16InTheIni) {
  for (WORD id = 211; id <= 226; ++id) ItemSetRaw(ctx, id, id == 211 || id == 213 || id == 226);
  ASSERT_EQ(PdataSaveClass(admin, ctx, 1, 0), 1);
  EXPECT_EQ(iniValue(u"rdmAction"), u"32773");
  WCHAR keys[4000] = {};
  GetPrivateProfileStringW(section().c_str(), nullptr, u"", keys, 4000, ini().c_str());
  int actions = 0;
  for (const WCHAR* k = keys; *k; k += std::char_traits<char16_t>::length(k) + 1) {
    std::u16string key = k;
    EXPECT_NE(key.rfind(u"ACT_", 0), 0u) << std::string(key.begin(), key.end());
    actions += key == u"rdmAction";
  }
  EXPECT_EQ(actions, 1);
  // And back: bits 0 and 2 from the packed text.
  setIni(u"rdmAction", u"5");
  ASSERT_EQ(PdataLoadClass(admin, ctx, 1, 0), 1);
  EXPECT_EQ(ItemGetRaw(ctx, 211, nullptr), 1u);
  EXPECT_EQ(ItemGetRaw(ctx, 212, nullptr), 0u);
  EXPECT_EQ(ItemGetRaw(ctx, 213, nullptr), 1u);
  EXPECT_EQ(ItemGetRaw(ctx, 226, nullptr), 0u);
}

// Page setup gives a setting that shares another's storage that one's
// descriptor, its class included: a pass of one class takes the rows the
// class holds now, not the ones the item table gave it.
TEST_F(StorageClassTest, OneClassPassTakesTheRowsItsClassHoldsNow) {
  ContextItem* moved = ItemFind(ctx, 1015);  // ChapterTrayMax: class 3, in the ini
  const ContextItem* host = ItemFind(ctx, 209);  // PrnMethod: class 1, in the ini
  ASSERT_TRUE(moved && host);
  ASSERT_EQ(ItemSection(moved), 3u);
  ASSERT_EQ(ItemSection(host), 1u);
  const uint64_t descriptor = moved->descriptor, offset = moved->offset;
  setIni(u"ChapterTrayMax", u"7");
  struct Case {
    bool shared;
    int storageClass;
    bool reads;
  };
  const Case cases[] = {{false, 3, true}, {false, 1, false}, {true, 1, true}, {true, 3, false}, {false, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shared " << c.shared << " class " << c.storageClass);
    moved->descriptor = c.shared ? host->descriptor : descriptor;
    moved->offset = c.shared ? host->offset : offset;
    ItemSetRaw(ctx, 1015, 0);
    ASSERT_EQ(PdataLoadClass(admin, ctx, c.storageClass, 0), 1);
    EXPECT_EQ(ItemGetRaw(ctx, 1015, nullptr), c.reads ? 7u : 0u);
  }
  moved->descriptor = descriptor;
  moved->offset = offset;
}

// The one-class pass of the ini classes passes over rows in blocks of eight:
// a row made an ini row of the class at any place of a block, or past the
// last whole block, is read; one whose kind only shares bits with the ini's
// is not.
TEST_F(StorageClassTest, OneClassIniPassFindsARowAtEveryPlaceOfABlock) {
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  const WORD count = ctx->items->count;
  auto plain = [&](WORD i) {
    const ContextItem& r = rows[i];
    const bool special = (r.id >= 211 && r.id <= 226) || (r.id >= 717 && r.id <= 742) || r.id - 1200 < 48;
    const DWORD size = ItemSize(&r);
    return r.id >= 35 && !special && r.storageKind != kStoreIni && (size == 1 || size == 2 || size == 4) &&
           DmVarTableIndex(static_cast<unsigned>(r.id)) < 0;
  };
  // A row outside the ini at every place of two blocks, and one past the
  // last whole block.
  std::vector<WORD> at;
  for (WORD i = 0; i < count && at.size() < 16; ++i)
    if (i % 8 == at.size() % 8 && plain(i)) at.push_back(i);
  ASSERT_EQ(at.size(), 16u);
  ASSERT_NE(count % 8, 0);
  for (WORD i = count - 1; i >= count - count % 8; --i)
    if (plain(i)) {
      at.push_back(i);
      break;
    }
  ASSERT_EQ(at.size(), 17u);
  setIni(u"SiftProbe", u"7");
  struct Case {
    uint64_t kind;
    bool reads;
  };
  const Case cases[] = {{kStoreIni, true}, {kStoreIni | 4, false}, {3, false}};
  for (WORD i : at) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "row " << i << " kind " << c.kind);
      ContextItem& r = rows[i];
      const ContextItem saved = r;
      // The row's own field, read as an unsigned number of its size.
      const DWORD size = ItemSize(&r);
      r.descriptor = ItemDescriptor(size, size == 1 ? 4 : size == 2 ? 5 : 6, 1);
      r.storageKind = c.kind;
      r.key = u"SiftProbe";
      r.iniSection = nullptr;
      ItemWriteValue(ctx, &r, 0);
      ASSERT_EQ(PdataLoadClass(admin, ctx, 1, 0), 1);
      EXPECT_EQ(ItemReadValue(ctx, &r), c.reads ? 7u : 0u);
      r = saved;
    }
  }
  // The feature rows 1216-1231, wherever they sit, are found by their ids:
  // each takes its feature bit.
  std::vector<std::pair<ContextItem*, uint64_t>> features;
  for (WORD id = 1216; id <= 1231; ++id) {
    ContextItem* item = ItemFind(ctx, id);
    ASSERT_NE(item, nullptr);
    features.emplace_back(item, item->descriptor);
    item->descriptor = (item->descriptor & ~(uint64_t(3) << 30)) | uint64_t(1) << 30;
    ItemWriteValue(ctx, item, 5);
  }
  ASSERT_EQ(PdataLoadClass(admin, ctx, 1, 0), 1);
  for (auto& [item, descriptor] : features) {
    EXPECT_EQ(ItemReadValue(ctx, item), TblIsFeatureBit(static_cast<unsigned>(item->id - 1216)) ? 1u : 0u)
        << item->id;
    item->descriptor = descriptor;
  }
}

// Hostile printer data with a canary in the scratch area: no stale byte, no
// read past the item, an unterminated text ends inside its item.
TEST_F(StorageClassTest, HostileValuesLeaveNoStaleBytes) {
  struct Case {
    const char* what;
    WORD id;
    std::string stored;
    DWORD type;
    int result;
    std::string after;  // the item's bytes; empty: unchanged
  };
  const std::string a33(33, 'A');
  const Case cases[] = {
      {"u32 from 2 bytes", 10012, "\x34\x12", REG_BINARY, 1, le(0x1234, 4)},
      {"u32 from 5 bytes", 10012, le(0x0102030405, 5), REG_BINARY, 0, ""},
      {"u32 empty", 10012, "", REG_BINARY, 0, ""},
      {"u32 as REG_SZ", 10012, std::string("A\0\0\0", 4), REG_SZ, 1, le(0x41, 4)},
      {"u16 from 1 byte", 10175, "\x07", REG_BINARY, 1, le(7, 2)},
      {"ANSI without terminator", 10274, a33, REG_BINARY, 1, std::string(32, 'A') + '\0'},
      {"ANSI short", 10274, "ab", REG_BINARY, 1, std::string("ab") + std::string(31, '\0')},
      {"ANSI longer", 10274, std::string(40, 'B'), REG_BINARY, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContextItem* item = ItemFind(ctx, c.id);
    ASSERT_NE(item, nullptr);
    setTyped(item->key, c.stored, c.type);
    std::memset(ItemFieldPtr(ctx, item), 0x5A, ItemSize(item));
    const std::string before = field(c.id);
    std::memset(ctx->work->scratch, 0xCC, sizeof ctx->work->scratch);
    EXPECT_EQ(PdataLoadItem(admin, ctx, item, 0, nullptr), c.result);
    EXPECT_EQ(field(c.id), c.after.empty() ? before : c.after);
  }
  // A bit item takes the number of a shorter value.
  for (const char* stored : {"\x02", "\x00"}) {
    setTyped(u"Duplex", std::string(stored, 1), REG_BINARY);
    ItemSetRaw(ctx, 10014, stored[0] ? 0 : 1);
    EXPECT_EQ(PdataLoadItem(admin, ctx, ItemFind(ctx, 10014), 0, nullptr), 1);
    EXPECT_EQ(ItemGetRaw(ctx, 10014, nullptr), stored[0] ? 1u : 0u);
  }
}

TEST_F(StorageClassTest, UnchangedClass2WritesNothingForcedWritesEveryKey) {
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  for (WORD i = 0; i < ctx->items->count; ++i)
    if (ItemSection(&rows[i]) == 2 && rows[i].storageKind == kStorePrinterData && rows[i].key) drop(rows[i].key);
  EXPECT_EQ(writesOf([&] { PdataSaveClass(admin, ctx, 2, 0); }), 0);
  EXPECT_EQ(has(u"RAM"), false);
  // One change writes one value.
  ItemSetRaw(ctx, 10012, 512);
  EXPECT_EQ(writesOf([&] { PdataSaveClass(admin, ctx, 2, 0); }), 1);
  EXPECT_EQ(get(u"RAM"), le(512, 4));
  PdataSaveClass(admin, ctx, 2, kPdataForce);
  for (WORD i = 0; i < ctx->items->count; ++i) {
    const ContextItem& it = rows[i];
    if (ItemSection(&it) != 2 || it.storageKind != kStorePrinterData || !it.key) continue;
    const bool perLockKey = (it.id >= 10386 && it.id <= 10433);
    const bool custom = SfileCustomMediaMode(ctx) && it.id >= 1537 && it.id <= 1585;
    if (perLockKey || custom) continue;
    EXPECT_TRUE(has(it.key)) << it.id;
  }
  for (const char16_t* packed : {u"rdmLockInfo", u"rdmLock000InfoBit", u"rdmLock001InfoBit"})
    EXPECT_TRUE(has(packed));
  EXPECT_EQ(get(u"rdmLock000InfoBit").size(), 1u);
  EXPECT_FALSE(has(u"LockDriver"));
}

// A failed write is kept in the work record until a later write succeeds
// or the note is cleared; the pass still answers 1.
TEST_F(StorageClassTest, FailedWritesAreNoted) {
  ItemSetRaw(ctx, 10012, 256);
  ItemSetRaw(ctx, 10419, 1);  // in the packed "rdmLock000InfoBit"
  zplat::faults::arm("spooler.setdata", 0, -1);
  EXPECT_EQ(PdataSaveClass(admin, ctx, 2, 0), 1);
  zplat::faults::disarm("spooler.setdata");
  EXPECT_TRUE(PdataIsWriteFailed(ctx, 10012));
  EXPECT_TRUE(PdataIsWriteFailed(ctx, 10418));
  EXPECT_TRUE(PdataIsWriteFailed(ctx, 10425));
  EXPECT_FALSE(PdataIsWriteFailed(ctx, 10013));
  WORD ids[64] = {};
  int n = PdataGetFailedWrites(ctx, ids, 64);
  EXPECT_EQ(n, 9);  // RAM and the eight bits of the packed byte
  EXPECT_TRUE(std::find(ids, ids + n, WORD(10012)) != ids + n);
  EXPECT_EQ(PdataSaveClass(admin, ctx, 2, 0), 1);
  EXPECT_EQ(PdataGetFailedWrites(ctx, nullptr, 0), 0);
  zplat::faults::arm("spooler.setdata", 0, -1);
  PdataSaveClass(admin, ctx, 2, kPdataForce);
  zplat::faults::disarm("spooler.setdata");
  EXPECT_GT(PdataGetFailedWrites(ctx, nullptr, 0), 9);
  PdataClearFailedWrites(ctx);
  EXPECT_EQ(PdataGetFailedWrites(ctx, nullptr, 0), 0);
}


TEST_F(StorageClassTest, ByNamePassRekeysOnlyTheChapterSettings) {
  setModuleTable(kChapter, 1);
  ctx = full();
  ASSERT_NE(ctx, nullptr);
  setIni(u"wdmChapterTray", u"3");
  const WCHAR* before = ItemFind(ctx, 1030)->key;
  const uint64_t kind1001 = ItemFind(ctx, 209)->storageKind;
  ASSERT_EQ(PdataLoadClass(admin, ctx, 3, 2), 1);
  for (WORD id = 1016; id <= 1029; ++id) {
    ContextItem* item = ItemFind(ctx, id);
    EXPECT_EQ(std::u16string(item->key ? item->key : u""), std::u16string(ItemGetName(ctx, id))) << id;
    EXPECT_EQ(item->storageKind, kStoreIni) << id;
  }
  EXPECT_EQ(ItemGetRaw(ctx, 1023, nullptr), 3u);
  EXPECT_EQ(ItemFind(ctx, 1030)->key, before);
  EXPECT_EQ(ItemFind(ctx, 209)->storageKind, kind1001);
  // The save writes them under their names; wdmChapterUseTray4 has no key
  // of its own, only its name.
  ItemSetRaw(ctx, 1025, 4);
  ASSERT_EQ(PdataSaveClass(admin, ctx, 3, 0), 1);
  EXPECT_EQ(iniValue(u"wdmChapterUseTray4"), u"4");
}

// With no module claiming items, a by-name save names the items of its own
// class only: the others keep the store their own pass saves them to.
TEST_F(StorageClassTest, ByNamePassLeavesOtherClassesTheirStore) {
  static const FeatureModule kSilent[1] = {{0, nullptr, nullptr, nullptr, nullptr}};
  setModuleTable(kSilent, 1);
  ctx = full();
  ASSERT_NE(ctx, nullptr);
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  std::vector<std::pair<const WCHAR*, uint64_t>> before;
  for (WORD i = 0; i < ctx->items->count; ++i) before.emplace_back(rows[i].key, rows[i].storageKind);
  ASSERT_EQ(PdataSaveClass(admin, ctx, 3, kPdataByName), 1);
  int printerData = 0, renamed = 0;
  for (WORD i = 0; i < ctx->items->count; ++i) {
    const ContextItem& it = rows[i];
    if (ItemSection(&it) == 3) {
      EXPECT_EQ(it.storageKind, kStoreIni) << it.id;
      renamed += it.key == ItemGetName(ctx, static_cast<WORD>(it.id));
      continue;
    }
    EXPECT_EQ(it.key, before[i].first) << it.id;
    EXPECT_EQ(it.storageKind, before[i].second) << it.id;
    printerData += it.storageKind == kStorePrinterData;
  }
  EXPECT_GT(printerData, 0);
  EXPECT_GT(renamed, 0);
}

// With no module claiming items, a by-name load of one class names that
// class's items only; a load of every class names every item but the
// DEVMODE's own. An item of another class keeps its store, so the next
// plain load of its class still reads it from there.
TEST_F(StorageClassTest, ByNameLoadLeavesOtherClassesTheirStore) {
  static const FeatureModule kSilent[1] = {{0, nullptr, nullptr, nullptr, nullptr}};
  setModuleTable(kSilent, 1);
  put(u"RAM", le(512, 4));
  for (int storageClass : {3, -1}) {
    SCOPED_TRACE(storageClass);
    ctx = full();
    ASSERT_NE(ctx, nullptr);
    ContextItem* rows = TableRows<ContextItem>(ctx->items);
    std::vector<std::pair<const WCHAR*, uint64_t>> before;
    for (WORD i = 0; i < ctx->items->count; ++i) before.emplace_back(rows[i].key, rows[i].storageKind);
    ASSERT_EQ(PdataLoadClass(admin, ctx, storageClass, kPdataByName), 1);
    int kept = 0, renamed = 0;
    for (WORD i = 0; i < ctx->items->count; ++i) {
      const ContextItem& it = rows[i];
      const bool own = it.id >= 35 && !(it.id >= 717 && it.id <= 742);
      if (own && (storageClass == -1 || ItemSection(&it) == 3)) {
        EXPECT_EQ(it.storageKind, kStoreIni) << it.id;
        EXPECT_EQ(it.key, ItemGetName(ctx, static_cast<WORD>(it.id))) << it.id;
        ++renamed;
        continue;
      }
      EXPECT_EQ(it.key, before[i].first) << it.id;
      EXPECT_EQ(it.storageKind, before[i].second) << it.id;
      kept += it.storageKind == kStorePrinterData;
    }
    EXPECT_GT(renamed, 0);
    if (storageClass == -1) continue;
    EXPECT_GT(kept, 0);
    ItemSetRaw(ctx, 10012, 1);
    ASSERT_EQ(PdataLoadClass(admin, ctx, 2, 0), 1);
    EXPECT_EQ(ItemGetRaw(ctx, 10012, nullptr), 512u);
  }
}

// The chapter module alone, without its once-per-pass reply: every item is
// asked about, as modules that do not reply are.
int ChapterAskedPerItem(DrvContext* ctx, DWORD code, void* param, void* state) {
  return code == kPdataEventByNameQuery ? 0 : FmChapEvent(ctx, code, param, state);
}

// A by-name pass that asks the modules once per pass names, reads and
// writes exactly what asking about every item does.
TEST_F(StorageClassTest, ByNameAnswersAskedOncePerPassMatchPerItemAsks) {
  static const FeatureModule kPerItem[2] = {{0, nullptr, nullptr, nullptr, FmPresetEvent},
                                            {0, nullptr, nullptr, nullptr, ChapterAskedPerItem}};
  static const FeatureModule kOnce[2] = {{0, nullptr, nullptr, nullptr, FmPresetEvent},
                                         {0, nullptr, nullptr, nullptr, FmChapEvent}};
  auto run = [&](const FeatureModule* table) {
    setModuleTable(table, 2);
    ctx = full();
    EXPECT_NE(ctx, nullptr);
    setIni(u"wdmChapterTray", u"3");
    WritePrivateProfileStringW(section().c_str(), u"wdmChapterUseTray4", nullptr, ini().c_str());
    PdataLoadClass(admin, ctx, 3, kPdataByName);
    ItemSetRaw(ctx, 1025, 4);
    PdataSaveClass(admin, ctx, 3, 0);
    PdataLoadClass(admin, ctx, -1, kPdataByName);
    std::u16string out = iniValue(u"wdmChapterUseTray4") + u"|" + iniValue(u"wdmChapterTray");
    ContextItem* rows = TableRows<ContextItem>(ctx->items);
    for (WORD i = 0; i < ctx->items->count; ++i) {
      out += u"|" + std::u16string(rows[i].key ? rows[i].key : u"") + char16_t(u'0' + rows[i].storageKind);
      const unsigned type = ItemType(&rows[i]);
      if ((type < 7 || ItemIsBitType(type)) && DmVarTableIndex(static_cast<unsigned>(rows[i].id)) < 0)
        out += char16_t(u'0' + ItemGetRaw(ctx, static_cast<WORD>(rows[i].id), nullptr) % 10);
    }
    return out;
  };
  const std::u16string perItem = run(kPerItem);
  EXPECT_EQ(run(kOnce), perItem);
  EXPECT_NE(perItem.find(u"4|3|"), std::u16string::npos);
}

// The document commit gathers the rows of both classes in one walk, and a
// range answer lets the chapter's by-name pass skip rows by id alone: it
// stores, renames and notes exactly what the two class passes over the
// whole table do, with failed notes on rows that store something and on
// rows that store nothing, and whatever the modules answer.
TEST_F(StorageClassTest, DocumentCommitStoresWhatWholeTablePassesStore) {
  static const FeatureModule kOnce[2] = {{0, nullptr, nullptr, nullptr, FmPresetEvent},
                                         {0, nullptr, nullptr, nullptr, FmChapEvent}};
  static const FeatureModule kPerItem[2] = {{0, nullptr, nullptr, nullptr, FmPresetEvent},
                                            {0, nullptr, nullptr, nullptr, ChapterAskedPerItem}};
  static const FeatureModule kSilent[1] = {{0, nullptr, nullptr, nullptr, nullptr}};
  auto run = [&](const FeatureModule* table, int32_t modules, bool commit) {
    setModuleTable(table, modules);
    ctx = full();
    EXPECT_NE(ctx, nullptr);
    if (!ctx) return std::string();
    DeleteFileW(ini().c_str());
    ItemSetRaw(ctx, 1025, 4);  // a chapter setting stored by name
    ItemSetRaw(ctx, 209, 2);   // a document setting with an ini key
    // Failed notes: on a row of each class that stores nothing, and on one
    // that stores a key.
    ContextItem* rows = TableRows<ContextItem>(ctx->items);
    std::vector<WORD> noted{static_cast<WORD>(ItemFind(ctx, 209) - rows)};
    for (unsigned cls : {1u, 3u})
      for (WORD i = 0; i < ctx->items->count; ++i)
        if (ItemSection(&rows[i]) == cls && rows[i].storageKind != kStoreIni && rows[i].id > 300 &&
            rows[i].id < 10000) {
          noted.push_back(i);
          break;
        }
    EXPECT_EQ(noted.size(), 3u);
    for (WORD i : noted) ctx->work->failedWrites[i / 8] |= static_cast<BYTE>(1u << (i % 8));
    if (commit) {
      EXPECT_EQ(PdataSaveDocumentClasses(admin, ctx), 1);
    } else {
      EXPECT_EQ(PdataSaveClass(admin, ctx, 3, 0), 1);
      EXPECT_EQ(PdataSaveClass(admin, ctx, 1, 0), 1);
    }
    std::string out = ReadBytes(ini().c_str()) + "|";
    out.append(reinterpret_cast<const char*>(ctx->work->failedWrites), sizeof ctx->work->failedWrites);
    for (WORD i = 0; i < ctx->items->count; ++i) {
      const std::u16string key = rows[i].key ? rows[i].key : u"";
      out += "|" + std::string(reinterpret_cast<const char*>(key.data()), key.size() * 2) +
             char('0' + rows[i].storageKind);
    }
    return out;
  };
  const struct {
    const char* what;
    const FeatureModule* table;
    int32_t modules;
  } cases[] = {{"one range answer", kOnce, 2}, {"asked per item", kPerItem, 2}, {"no module claims", kSilent, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string whole = run(c.table, c.modules, false);
    ASSERT_FALSE(whole.empty());
    EXPECT_NE(whole.find("wdmChapterUseTray4=4"), std::string::npos);
    EXPECT_EQ(run(c.table, c.modules, true), whole);
  }
}

// How the once-per-pass replies combine: a module without a reply sends the
// pass back to asking about every item; ranges narrow one another.
TEST_F(StorageClassTest, ByNameRepliesCombine) {
  using Hook = int (*)(DrvContext*, DWORD, void*, void*);
  static const Hook silent = [](DrvContext*, DWORD code, void* param, void*) {
    return PdataReplyByNameSilent(code, param);
  };
  static const Hook wide = [](DrvContext*, DWORD code, void* param, void*) {
    return PdataReplyByNameRange(code, param, 1000, 1025);
  };
  static const Hook narrow = [](DrvContext*, DWORD code, void* param, void*) {
    return PdataReplyByNameRange(code, param, 1016, 1029);
  };
  static const Hook mute = [](DrvContext*, DWORD, void*, void*) { return 0; };
  static const FeatureModule kNone[1] = {};
  struct Case {
    std::vector<Hook> hooks;
    bool perItem;
    WORD first, last;
  };
  const Case cases[] = {
      {{}, false, 0, 0xFFFF},
      {{nullptr, silent}, false, 0, 0xFFFF},
      {{silent, narrow}, false, 1016, 1029},
      {{wide, narrow}, false, 1016, 1025},
      {{narrow, mute, silent}, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hooks.size());
    std::vector<FeatureModule> rows;
    for (Hook h : c.hooks) rows.push_back({0, nullptr, nullptr, nullptr, h});
    setModuleTable(rows.empty() ? kNone : rows.data(), static_cast<int32_t>(rows.size()));
    ctx = full();
    ASSERT_NE(ctx, nullptr);
    const PdataByNameAnswers a = PdataAskByNameOnce(ctx, kFmEventSaveItemByName, kPdataByName, 3);
    EXPECT_EQ(a.perItem, c.perItem);
    if (c.perItem) continue;
    EXPECT_EQ(a.first, c.first);
    EXPECT_EQ(a.last, c.last);
  }
}

// The ini gate: installation contexts, the graphics library's, capability
// queries and sheetless document properties read no ini.
TEST_F(StorageClassTest, IniGateClosedForSomeKindsAndInstallMode) {
  struct Case {
    DWORD kind;
    WORD buildMode;
    bool reads;
  };
  const Case cases[] = {{kKindGeneral, 0, true},
                        {0x10000, 0, false},
                        {kKindCaps, 0, false},
                        {kKindDocument, 0, false},
                        {kKindGeneral, 1, false}};
  setIni(u"PrnMethod", u"3");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.kind << " mode " << c.buildMode);
    ItemSetRaw(ctx, 209, 1);
    ctx->work->kind = c.kind;
    ctx->work->buildMode = c.buildMode;
    ASSERT_EQ(PdataLoadClass(admin, ctx, 1, 0), 1);
    EXPECT_EQ(ItemGetRaw(ctx, 209, nullptr), c.reads ? 3u : 1u);
  }
}

TEST_F(StorageClassTest, UncIniPathDoesNoIoAndSucceeds) {
  const std::u16string folder = u"\\\\server\\share";
  ASSERT_TRUE(PdataWriteDriverKey(u"_ZELTDirectory", folder.c_str(), DWORD(folder.size() + 1) * 2));
  ASSERT_EQ(ini().rfind(u"\\\\server\\share\\", 0), 0u) << std::string(ini().begin(), ini().end());
  ItemSetRaw(ctx, 209, 2);
  zplat::faults::arm("file.write", 1 << 30, 1);
  EXPECT_EQ(PdataSaveClass(admin, ctx, 1, 0), 1);
  EXPECT_EQ(PdataLoadClass(admin, ctx, 1, 0), 1);
  EXPECT_EQ(PdataSaveItem(admin, ctx, ItemFind(ctx, 209), nullptr), 1);
  EXPECT_EQ(zplat::faults::calls("file.write"), 0);
  zplat::faults::disarm("file.write");
  EXPECT_EQ(ItemGetRaw(ctx, 209, nullptr), 2u);
}

// A context build loads what the queue stores; waiting bidirectional
// results are handed over to printer data by a caller who may write it.
TEST_F(StorageClassTest, LoadAllReadsStoresAndHandsOverBidiResults) {
  put(u"RAM", le(768, 4));
  put(u"BidiFlag", le(1, 4));
  setIni(u"PrnMethod", u"2");
  WCHAR shared[260] = {};
  ASSERT_GT(SfileGetSharedDataDir(shared, 260, ctx), 0u);
  std::u16string state = std::u16string(shared) + u"\\TV00C171.ini";
  ASSERT_TRUE(WritePrivateProfileStringW(section().c_str(), u"BidiFlag", u"1", state.c_str()));
  // A context on the administrator's handle, which may write printer data.
  HANDLE user = printer;
  printer = admin;
  ctx = full();
  printer = user;
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ItemGetRaw(ctx, 10012, nullptr), 768u);
  EXPECT_EQ(ItemGetRaw(ctx, 209, nullptr), 2u);
  // The forced printer-side save wrote every printer-side value.
  EXPECT_TRUE(has(u"Tray1Paper"));
  WCHAR flag[8] = {};
  GetPrivateProfileStringW(section().c_str(), u"BidiFlag", u"gone", flag, 8, state.c_str());
  EXPECT_EQ(std::u16string(flag), u"gone");
}

TEST_F(StorageClassTest, ReadItemByNameUsesTheItemName) {
  ContextItem* item = ItemFind(ctx, 10012);
  put(ItemGetName(ctx, 10012), le(4096, 4));
  EXPECT_EQ(PdataReadItemByName(admin, ctx, item), 1);
  EXPECT_EQ(ItemGetRaw(ctx, 10012, nullptr), 4096u);
  EXPECT_EQ(std::u16string(item->key), u"RAM");
  EXPECT_EQ(PdataReadItemByName(admin, ctx, nullptr), 0);
}

}  // namespace
}  // namespace zelt::test
