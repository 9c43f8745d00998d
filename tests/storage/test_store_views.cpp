// The load pass's views of printer data and of the printer's ini section:
// a context built through them equals, byte for byte, one built with a read
// per value, over both sample models and stores full of awkward entries; and
// a value another process writes between two builds reaches the second.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "font_table_fixture.h"
#include "queue_side.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/store_views.h"
#include "test_root.h"

namespace zelt::test {
namespace {

constexpr char kStoreViewsRoleVar[] = "ZELT_VIEW_ROLE";

// The work record's bytes with every member that holds an address of the
// context's own blocks zeroed: two builds never share those.
std::string workBytes(const WorkRecord* w) {
  std::string b(reinterpret_cast<const char*>(w), sizeof(WorkRecord));
  const std::pair<size_t, size_t> owned[] = {
      {offsetof(WorkRecord, snapshots), sizeof w->snapshots},
      {offsetof(WorkRecord, snapshotTables), sizeof w->snapshotTables},
      {offsetof(WorkRecord, evalStack), sizeof w->evalStack},
      {offsetof(WorkRecord, inDevmode), sizeof w->inDevmode},
      {offsetof(WorkRecord, outDevmode), sizeof w->outDevmode},
      {offsetof(WorkRecord, firstSubstTable), sizeof w->firstSubstTable},
      {offsetof(WorkRecord, gdiObjects), sizeof w->gdiObjects},
      {offsetof(WorkRecord, baseline), sizeof w->baseline},
      {offsetof(WorkRecord, chapterTable), sizeof w->chapterTable},
      {offsetof(WorkRecord, modules), sizeof w->modules},
      {offsetof(WorkRecord, lockDefault), sizeof w->lockDefault},
      {offsetof(WorkRecord, customMediaOverride), sizeof w->customMediaOverride},
      {offsetof(WorkRecord, driverInfo), sizeof w->driverInfo},
      {offsetof(WorkRecord, printerInfo), sizeof w->printerInfo},
      {offsetof(WorkRecord, presetSnapshots), sizeof w->presetSnapshots},
      {offsetof(WorkRecord, sheetCallback), sizeof w->sheetCallback},
      {offsetof(WorkRecord, whatIfSave), sizeof w->whatIfSave},
  };
  for (const auto& [at, n] : owned) std::memset(b.data() + at, 0, n);
  for (int i = 0; i < 4; ++i) {
    std::memset(b.data() + offsetof(WorkRecord, varTables) + i * sizeof(VarTableOwner), 0, sizeof(void*));
    std::memset(b.data() + offsetof(WorkRecord, baselineTables) + i * sizeof(VarTableOwner), 0, sizeof(void*));
  }
  return b;
}

// Every item row with its value information, the row's pointer to it left out.
std::string itemBytes(const DrvContext* c) {
  std::string b;
  const auto* rows = TableRows<const ContextItem>(c->items);
  for (WORD i = 0; i < c->items->count; ++i) {
    ContextItem row = rows[i];
    row.valueInfo = nullptr;
    b.append(reinterpret_cast<const char*>(&row), sizeof row);
    b.append(reinterpret_cast<const char*>(rows[i].valueInfo), sizeof(ItemValueInfo));
  }
  return b;
}

std::string ascii(const WCHAR* s) {
  std::string r;
  for (; s && *s; ++s) r += static_cast<char>(*s);
  return r;
}

// The first item of `section` stored in `kind`, read by the load pass item
// by item, whose type `wanted` accepts.
template <class F>
ContextItem* pick(DrvContext* c, unsigned section, uint64_t kind, F wanted, int skip = 0) {
  auto* rows = TableRows<ContextItem>(c->items);
  for (WORD i = 0; i < c->items->count; ++i) {
    ContextItem* it = &rows[i];
    if (it->id < 35 || (it->id >= 717 && it->id <= 742) || (it->id >= 1200 && it->id <= 1247)) continue;
    if (PdataLockGroupOf(it->id) || (it->id >= 211 && it->id <= 226) || (it->id >= 1537 && it->id <= 1585)) continue;
    if (DmVarTableIndex(static_cast<unsigned>(it->id)) >= 0) continue;
    if (ItemSection(it) != section || it->storageKind != kind || !it->key || !it->key[0]) continue;
    if (kind == kStoreIni && it->iniSection && it->iniSection[0]) continue;
    if (wanted(ItemType(it)) && skip-- == 0) return it;
  }
  return nullptr;
}

class StoreViewTest : public FontTableTest {
 protected:
  void TearDown() override {
    StoreViewsSetEnabled(1);
    FontTableTest::TearDown();
  }

  // Fills the per-printer ini and printer data with values every reading
  // rule of the two stores shows on.
  void seed(DrvContext* c) {
    ASSERT_EQ(SfileCreateSharedDataDirCtx(c), 1);
    auto isNumber = [](unsigned t) { return t >= 1 && t <= 6; };
    auto isText = [](unsigned t) { return t == 7 || t == 8 || t == 10 || t == 11; };
    // Of the ini's items the work section's are read one by one (the
    // device section's are one packed group).
    ContextItem* num1 = pick(c, 3, kStoreIni, isNumber);
    ContextItem* text1 = pick(c, 3, kStoreIni, isText);
    ContextItem* num3 = pick(c, 3, kStoreIni, isNumber, 1);
    ASSERT_TRUE(num1 && text1 && num3);
    const std::string section = ascii(c->work->printerSection);
    std::string keyUpper = ascii(num3->key);
    for (char& ch : keyUpper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string text = "[" + section + "]\r\n" +
                             "; a comment line\r\n"
                             "no equals sign here\r\n" +
                             ascii(num1->key) + " =  \"7\"  \r\n" +  // blanks and one pair of quotes
                             ascii(num1->key) + "=99\r\n" +          // a second line of one key: not read
                             ascii(text1->key) + "= '" + std::string(600, 'x') + "'\r\n" +  // longer than the item
                             keyUpper + "=12abc\r\n" +  // another spelling of the key
                             "[" + section + "]\r\n" + ascii(text1->key) + "=second section\r\n";
    const std::u16string ini = SfileGetPrinterIniPath(c);
    ASSERT_TRUE(putFile(ini.c_str(), text.data(), text.size()));

    ContextItem* num2 = pick(c, 2, kStorePrinterData, isNumber);
    ContextItem* text2 = pick(c, 2, kStorePrinterData, isText);
    ASSERT_TRUE(num2 && text2);
    std::u16string lower = num2->key;
    for (char16_t& ch : lower)
      if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch + 32);
    put(lower, std::string(ItemSize(num2), '\x05'));                 // found without case
    put(text2->key, std::string(size_t(ItemSize(text2)) + 1, 'y'));  // longer than the item: refused
    changed = {num1->id, text1->id, num3->id, num2->id};
  }

  struct Built {
    std::string devmode, work, items;
  };
  Built buildWith(bool views) {
    StoreViewsSetEnabled(views ? 1 : 0);
    DrvContext* c = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    StoreViewsSetEnabled(1);
    EXPECT_NE(c, nullptr);
    if (!c) return {};
    built.push_back(c);
    return {std::string(reinterpret_cast<const char*>(c->devmode->bytes), kDmBufferSize), workBytes(c->work),
            itemBytes(c)};
  }

  std::vector<uint64_t> changed;
};

TEST_F(StoreViewTest, ABuildThroughTheViewsEqualsOneReadingEachValue) {
  for (const char* sample : {"zelt-full.zmd", "zelt-small.zmd"}) {
    SCOPED_TRACE(sample);
    DrvContext* first = buildOnSample(sample);
    ASSERT_NE(first, nullptr);
    seed(first);
    if (HasFailure()) return;
    const Built each = buildWith(false);
    const Built viewed = buildWith(true);
    EXPECT_TRUE(each.devmode == viewed.devmode);
    EXPECT_TRUE(each.work == viewed.work);
    EXPECT_TRUE(each.items == viewed.items);
    // The stores were read: the first line of a key, without blanks and
    // quotes; a key of another spelling; a value name of another case.
    DrvContext* c = built.back();
    EXPECT_EQ(ItemGetRaw(c, static_cast<WORD>(changed[0]), nullptr), 7u);
    EXPECT_EQ(ItemGetRaw(c, static_cast<WORD>(changed[2]), nullptr), 12u);
    EXPECT_EQ(ItemGetRaw(c, static_cast<WORD>(changed[3]), nullptr) & 0xFF, 5u);
  }
}

// An item read while a view of a section is open gives what the profile
// functions give without one: a name with brackets (read as commas), the
// longest name they take, and one unit longer (never read, not even as the
// section the view holds that it would be cut to).
TEST_F(StoreViewTest, AnItemReadThroughTheViewEqualsTheProfileRead) {
  DrvContext* c = buildOnSample("zelt-small.zmd");
  ASSERT_NE(c, nullptr);
  ContextItem* item = pick(c, 3, kStoreIni, [](unsigned t) { return t >= 1 && t <= 6; });
  ASSERT_NE(item, nullptr);
  const WCHAR* ini = u"C:\\codec.ini";
  const std::u16string longest(kProfSectionUnits, u'S');
  ASSERT_TRUE(WritePrivateProfileStringW(u"Sec,1,", item->key, u"42", ini));
  ASSERT_TRUE(WritePrivateProfileStringW(longest.c_str(), item->key, u"42", ini));
  struct Case {
    std::u16string section;  // the item's
    std::u16string view;     // the section the open view holds
    bool read;
  } cases[] = {
      {u"Sec[1]", u"Sec[1]", true},
      {longest, longest, true},
      {longest + u"S", longest, false},
  };
  const WCHAR* own = item->iniSection;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.section.size());
    item->iniSection = k.section.c_str();
    for (bool viewed : {false, true}) {
      ItemWriteValue(c, item, 3);
      StoreViews* v = viewed ? StoreViewsOpen(nullptr, ini, k.view.c_str()) : nullptr;
      EXPECT_EQ(v != nullptr, viewed);
      EXPECT_EQ(ProfLoadItem(c, item, ini, nullptr, nullptr), k.read ? 1 : 0) << viewed;
      StoreViewsClose(v);
      EXPECT_EQ(ItemReadValue(c, item), k.read ? 42u : 3u) << viewed;
    }
  }
  item->iniSection = own;
}

// The role of the second process: writes a printer-data value and an ini
// key of the items the parent reads, through its own handle.
TEST(StoreViewChild, Play) {
  const char* role = std::getenv(kStoreViewsRoleVar);
  if (!role) GTEST_SKIP() << "runs as a child process only";
  QueueSide side;
  ASSERT_TRUE(side.open(false, 0x0200, PRINTER_ALL_ACCESS));
  ContextItem* data = ItemFind(side.ctx, static_cast<WORD>(std::atoi(std::getenv("ZELT_VIEW_DATA"))));
  ContextItem* key = ItemFind(side.ctx, static_cast<WORD>(std::atoi(std::getenv("ZELT_VIEW_INI"))));
  ASSERT_TRUE(data && key);
  std::string bytes(ItemSize(data), '\x09');
  ASSERT_EQ(SetPrinterDataW(side.printer, const_cast<LPWSTR>(data->key), REG_BINARY,
                            reinterpret_cast<LPBYTE>(bytes.data()), DWORD(bytes.size())),
            DWORD(ERROR_SUCCESS));
  ASSERT_TRUE(WritePrivateProfileStringW(side.ctx->work->printerSection, key->key, u"11",
                                         SfileGetPrinterIniPath(side.ctx)));
}

// An administrator's queue with its shared data folder, and one printer-data
// and one ini item for a child process to write.
struct ViewSide {
  QueueSide side;
  WORD dataId = 0, keyId = 0;
  void open() {
    ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
    ASSERT_TRUE(side.open(true, 0x0300));
    ASSERT_EQ(SfileCreateSharedDataDirCtx(side.ctx), 1);
    ContextItem* data = pick(side.ctx, 2, kStorePrinterData, [](unsigned t) { return t == 4 || t == 1; });
    ContextItem* key = pick(side.ctx, 3, kStoreIni, [](unsigned t) { return t >= 1 && t <= 6; });
    ASSERT_TRUE(data && key);
    dataId = static_cast<WORD>(data->id);
    keyId = static_cast<WORD>(key->id);
  }
  // Another process writes 9 to the printer-data item and 11 to the ini item.
  void childWrites() const {
    setenv("ZELT_VIEW_DATA", std::to_string(dataId).c_str(), 1);
    setenv("ZELT_VIEW_INI", std::to_string(keyId).c_str(), 1);
    ASSERT_EQ(waitChild(spawnSelf("StoreViewChild.Play", kStoreViewsRoleVar, "write")), 0);
  }
  // A build sees the child's values, or none of those it checks.
  void expectBuildSees(bool written, bool dataToo = true) {
    DrvContext* ctx = side.build();
    ASSERT_NE(ctx, nullptr);
    if (dataToo) {
      EXPECT_EQ(ItemGetRaw(ctx, dataId, nullptr) == 9u, written);
    }
    EXPECT_EQ(ItemGetRaw(ctx, keyId, nullptr) == 11u, written);
    CtxFree(ctx, 5);
  }
};

TEST(StoreViewProcesses, AValueAnotherProcessWroteReachesTheNextBuild) {
  ViewSide view;
  ASSERT_NO_FATAL_FAILURE(view.open());
  view.expectBuildSees(false);
  ASSERT_NO_FATAL_FAILURE(view.childWrites());
  view.expectBuildSees(true);
}

// The per-printer ini missing from a folder unchanged for a while: builds
// after the first take its absence from what the folder watch kept, and the
// file another process then makes reaches the next build all the same.
TEST(StoreViewProcesses, AnIniAnotherProcessMakesReachesTheNextBuild) {
  ViewSide view;
  ASSERT_NO_FATAL_FAILURE(view.open());
  const std::u16string ini = SfileGetPrinterIniPath(view.side.ctx);
  DeleteFileW(ini.c_str());  // a test before this one in the process may have written it
  ASSERT_EQ(GetFileAttributesW(ini.c_str()), INVALID_FILE_ATTRIBUTES);
  // Past the moment a folder's stamps can be trusted for what it lacks.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  for (int round = 0; round < 3; ++round) view.expectBuildSees(false, false);
  ASSERT_NO_FATAL_FAILURE(view.childWrites());
  view.expectBuildSees(true);
}

// A section read again by a later pass on this thread comes from what the
// last pass kept only while the file holds the same bytes: a change made
// outside the storage code at once after a read, to a value of the same
// length, and a read of another section of the file, each answer the file.
TEST(StoreViewKept, ALaterPassReadsWhatTheFileHoldsNow) {
  useTestRoot();
  const WCHAR* ini = u"C:\\kept.ini";
  ASSERT_TRUE(WritePrivateProfileStringW(u"Q", u"a", u"1", ini));
  ASSERT_TRUE(WritePrivateProfileStringW(u"R", u"a", u"5", ini));
  auto read = [&](const WCHAR* section) {
    StoreViews* v = StoreViewsOpen(nullptr, ini, section);
    EXPECT_NE(v, nullptr);
    WCHAR value[16] = {};
    DWORD count = 0;
    const int viewed = StoreViewsReadIni(section, u"a", u"", value, 16, ini, &count);
    StoreViewsClose(v);
    EXPECT_EQ(viewed, 1);
    return std::u16string(value);
  };
  struct Step {
    const WCHAR* write;  // the new value of Q's key, or NULL
    const WCHAR* section;
    const char16_t* seen;
  } steps[] = {
      {nullptr, u"Q", u"1"}, {nullptr, u"Q", u"1"}, {u"2", u"Q", u"2"},
      {u"3", u"Q", u"3"},   {nullptr, u"R", u"5"}, {nullptr, u"Q", u"3"},
  };
  for (size_t n = 0; n < std::size(steps); ++n) {
    if (steps[n].write) {
      ASSERT_TRUE(WritePrivateProfileStringW(u"Q", u"a", steps[n].write, ini));
    }
    EXPECT_EQ(read(steps[n].section), steps[n].seen) << "step " << n;
  }
}

}  // namespace
}  // namespace zelt::test
