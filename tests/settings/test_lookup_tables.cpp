// The static lookup tables: their integrity (terminators, counts, no
// shadowed keys) and the answers of their lookups, with a small item table
// of the settings the lookups read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "item_context_kit.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/lookup_tables.h"
#include "settings/page_def.h"
#include "zplat/host.h"

namespace {

using zelt::test::ItemContext;

// ---- A small item table -----------------------------------------------------------
// dmDefaultSource's value list as the model description maps it: raw 1 is
// value 2, 3 is 3, 2 is 5, 256 is 6.
const ItemValueEntry kSourceList[] = {{1, 2, 0}, {3, 3, 0}, {2, 5, 0}, {256, 6, 0}, {0, 0, 0}};

constexpr WORD kText33 = 10274;  // rdmOther

// Items 2-5 and 13 at their public offsets; rdmOther a 33-byte ANSI text in
// the device section; every other item one byte of its own (device section
// for 10001 and above, work section below).
std::vector<ItemDef> fixtureRows(std::initializer_list<WORD> ids) {
  std::vector<WORD> sorted(ids);
  std::sort(sorted.begin(), sorted.end());
  std::vector<ItemDef> rows;
  for (WORD id : sorted) {
    ItemDef d{};
    d.id = id;
    if (id >= 2 && id <= 5) {
      d.descriptor = ItemDescriptor(2, 5, 1);
      d.offset = 32 + 2 * (id - 2);
    } else if (id == 13) {
      d.descriptor = ItemDescriptor(2, 5, 1);
      d.offset = 76;
      d.valueList = kSourceList;
    } else if (id == kText33) {
      d.descriptor = ItemDescriptor(33, 7, 2);
      d.offset = 1000;
    } else if (id > 10000) {
      d.descriptor = ItemDescriptor(1, 4, 2);
      d.offset = id - 10001;
    } else {
      d.descriptor = ItemDescriptor(1, 4, 3);
      d.offset = id;
    }
    rows.push_back(d);
  }
  return rows;
}

struct Settings {
  std::vector<ItemDef> rows;
  ItemContext c;
  explicit Settings(std::initializer_list<WORD> ids)
      : rows(fixtureRows(ids)), c(rows.data(), static_cast<WORD>(rows.size())) {}
  DrvContext* ctx() { return c.get(); }
  uint64_t get(WORD id) { return ItemGetRaw(ctx(), id, nullptr); }
  void set(WORD id, uint64_t v) { ItemSetRaw(ctx(), id, v); }
};

// Rows up to (not counting) the terminator, found by `isEnd`.
template <typename Row, typename End>
size_t rowsBefore(const Row* rows, End isEnd, size_t limit = 100000) {
  size_t n = 0;
  while (n < limit && !isEnd(rows[n])) ++n;
  return n;
}

// ---- Lock-restore commands -------------------------------------------------------------
TEST(LockCommands, TableHasItsRunsAndEnds) {
  const LockCommandRow* rows = TblLockCommandItems();
  size_t n = rowsBefore(rows, [](const LockCommandRow& r) { return r.code == 0; });
  EXPECT_EQ(n, 1991u);
  EXPECT_EQ(rows[n].item, 0);
  for (size_t i = 1; i < n; ++i) ASSERT_GT(rows[i].code, rows[i - 1].code) << "row " << i;
}

TEST(LockCommands, RunBoundariesAndGaps) {
  struct {
    WORD code;
    WORD item;  // 0: no row
  } cases[] = {{10000, 35},    {10651, 686},   {10652, 717}, {10894, 959}, {10895, 961}, {11413, 1535},
               {11414, 10001}, {11847, 10434}, {11848, 1260}, {11880, 1},   {11911, 32},  {11912, 31},
               {11915, 34},    {11921, 692},   {11923, 693}, {11976, 1585}, {11979, 697}, {11991, 709},
               {11993, 711},   {11922, 0},     {11977, 0},   {11978, 0},   {11994, 0},   {9999, 0},
               {0, 0},         {65535, 0}};
  for (auto& k : cases) EXPECT_EQ(TblFindLockCommandItem(k.code), k.item) << k.code;
}

TEST(LockCommands, RestoreTakesTheLockCopyValue) {
  Settings s({5, 10001, 10005, kText33});
  s.set(10001, 7);
  // The lock copy holds 3 for 10001 and a text for rdmOther.
  DevmodeBuffer* lock = s.c.work()->lockDefault;
  lock->bytes[kDmSection2Base + 0] = 3;
  std::memcpy(lock->bytes + kDmSection2Base + 1000, "LOCKED", 7);
  s.c.work()->dirty = 0;

  EXPECT_EQ(ItemRestoreLockCommand(s.ctx(), 11414), 1);
  EXPECT_EQ(s.get(10001), 3u);
  EXPECT_EQ(s.c.work()->dirty, 1);
  EXPECT_EQ(ItemRestoreLockCommand(s.ctx(), 11414 + 273), 1);  // 10274
  EXPECT_STREQ(reinterpret_cast<const char*>(s.get(kText33)), "LOCKED");
}

// Items 2-5 describe the public record's layout and 10005 owns a table: a
// restore must never take them from the lock copy.
TEST(LockCommands, RestoreRefusesLayoutAndTableItems) {
  Settings s({5, 10001, 10005});
  DevmodeBuffer* dm = s.c.devmode();
  DevmodeBuffer* lock = s.c.work()->lockDefault;
  dm->bytes[38] = 0xF8;  // dmDriverExtra 1016
  dm->bytes[39] = 0x03;
  lock->bytes[38] = 0x10;
  void* table = &s;
  DmSetVarTable(lock, 10005, table);
  s.c.work()->dirty = 0;

  EXPECT_EQ(TblFindLockCommandItem(11884), 5);
  EXPECT_EQ(ItemRestoreLockCommand(s.ctx(), 11884), 0);
  EXPECT_EQ(s.get(5), 1016u);
  EXPECT_EQ(TblFindLockCommandItem(11418), 10005);
  EXPECT_EQ(ItemRestoreLockCommand(s.ctx(), 11418), 0);
  EXPECT_EQ(DmGetVarTable(dm, 10005), nullptr);
  EXPECT_EQ(ItemRestoreLockCommand(s.ctx(), 11922), 0);     // no row
  EXPECT_EQ(ItemRestoreLockCommand(s.ctx(), 10000), 0);     // item 35 not in this context
  EXPECT_EQ(ItemRestoreLockCommand(nullptr, 11414), 0);
  EXPECT_EQ(s.c.work()->dirty, 0);

  // Without a lock copy there is nothing to restore from: the value stays.
  s.set(10001, 9);
  s.c.work()->lockDefault = nullptr;
  EXPECT_EQ(ItemRestoreLockCommand(s.ctx(), 11414), 0);
  EXPECT_EQ(s.get(10001), 9u);
}

// ---- Help topics -------------------------------------------------------------------------
TEST(HelpTopics, TableCountsOrderAndTheOneRepeat) {
  const HelpTopicRow* rows = TblHelpTopics();
  size_t n = rowsBefore(rows, [](const HelpTopicRow& r) { return r.helpId == 0; });
  EXPECT_EQ(n, 464u);
  EXPECT_EQ(rows[n].path, nullptr);
  std::set<WORD> ids;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) {
      ASSERT_GE(rows[i].helpId, rows[i - 1].helpId) << "row " << i;
    }
    if (!ids.insert(rows[i].helpId).second) {
      EXPECT_EQ(rows[i].helpId, 13405) << "row " << i;
    }
    std::u16string path(rows[i].path);
    size_t slash = path.find(u'/');
    ASSERT_NE(slash, std::u16string::npos) << rows[i].helpId;
    EXPECT_EQ(path.compare(slash + 1, 4, u"IDH_"), 0) << rows[i].helpId;
    EXPECT_NE(path.find(u".htm"), std::u16string::npos) << rows[i].helpId;
  }
  EXPECT_EQ(ids.size(), 463u);
}

// The folders and topic files, with their row counts in the order the rows
// first name them; the repeat of 13405 is its first row again.
TEST(HelpTopics, FoldersAndTopicFilesInTableOrder) {
  const HelpTopicRow* rows = TblHelpTopics();
  std::vector<std::pair<std::string, int>> files;
  std::map<std::string, int> folders;
  for (size_t i = 0; rows[i].helpId != 0; ++i) {
    const std::u16string path(rows[i].path);
    const std::string file(path.begin(), path.begin() + static_cast<long>(path.find(u".htm")));
    ++folders[file.substr(0, file.find('/'))];
    auto at = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == file; });
    if (at == files.end())
      files.emplace_back(file, 1);
    else
      ++at->second;
    if (i > 0 && rows[i].helpId == rows[i - 1].helpId) {
      EXPECT_EQ(path, std::u16string(rows[i - 1].path)) << rows[i].helpId;
    }
  }
  const std::map<std::string, int> wantFolders = {
      {"zelt_rtf", 348},   {"zeltVelm_rtf", 35}, {"zeltColor_rtf", 20}, {"zeltOrlanthe_rtf", 19},
      {"zeltdova_rtf", 19}, {"zeltKXT_rtf", 8},   {"zeltBvq2_rtf", 8},   {"zeltContext_rtf", 7}};
  EXPECT_EQ(folders, wantFolders);
  const std::vector<std::pair<std::string, int>> want = {
      {"zeltContext_rtf/IDH_KEY_COM_OK", 1}, {"zeltContext_rtf/IDH_KEY_COM_CANCEL", 1},
      {"zeltContext_rtf/IDH_KEY_COM_HELP", 1}, {"zeltContext_rtf/IDH_KEY_COM_DEFAULT", 1},
      {"zeltContext_rtf/IDH_KEY_COM_CLOSE", 1}, {"zelt_rtf/IDH_TAB_PRINTQUALITY_QUALITY", 15},
      {"zeltdova_rtf/IDH_TAB_PRINTQUALITY_BALANCE", 8}, {"zeltColor_rtf/IDH_TAB_PRINTQUALITY_MATCH", 12},
      {"zelt_rtf/IDH_TAB_PRESET", 18}, {"zelt_rtf/IDH_DLG_PRESET_MAINTE", 11}, {"zelt_rtf/IDH_DLG_PRESET_TOOLS", 20},
      {"zeltdova_rtf/IDH_DLG_PRESET_TOOLS_BYPASSTRAY", 2}, {"zelt_rtf/IDH_DLG_PRESET_TOOLS_MIX", 5},
      {"zelt_rtf/IDH_DLG_PRESET_TOOLS_AUTHENT", 4}, {"zelt_rtf/IDH_DLG_PRESET_TOOLS_MMINCH", 2},
      {"zeltBvq2_rtf/IDH_DLG_PRESET_TOOLS_COLLATE", 2}, {"zelt_rtf/IDH_DLG_PRESET_TOOLS_AFTER", 10},
      {"zelt_rtf/IDH_DLG_PRESET_TOOLS_NAME", 3}, {"zelt_rtf/IDH_DLG_PRESET_TOOLS_CUSTOM", 8},
      {"zelt_rtf/IDH_DLG_PRESET_TOOLS_OPTION", 11}, {"zelt_rtf/IDH_DLG_SETUP_REDUCEENLARGE", 3},
      {"zelt_rtf/IDH_DLG_PRESET_PRINTTYPEDETAIL", 3}, {"zelt_rtf/IDH_DLG_PRESET_NAMECOMMENT", 3},
      {"zelt_rtf/IDH_TAB_PRINTQUALITY", 17}, {"zelt_rtf/IDH_TAB_PRINTQUALITY_MISC", 8},
      {"zelt_rtf/IDH_DLG_PRINTQUALITY_CURRENTSETTINGS_VIEW", 1}, {"zelt_rtf/IDH_DLG_PRINTQUALITY_DENSITYTYPE", 6},
      {"zeltKXT_rtf/IDH_KEY_PRINTQUALITY_QUALITY_ICMDETAIL", 1}, {"zeltColor_rtf/IDH_DLG_PRINTQUALITY_TTFONT", 4},
      {"zeltContext_rtf/IDH_KEY_PRINTQUALITY_CHANGE_NAME", 1}, {"zeltContext_rtf/IDH_KEY_PRINTQUALITY_CHANGE_ICON", 1},
      {"zelt_rtf/IDH_TAB_SETUP", 28}, {"zelt_rtf/IDH_DLG_SETUP_COVER", 4}, {"zelt_rtf/IDH_DLG_SETUP_MARKER", 4},
      {"zelt_rtf/IDH_TAB_EDIT", 24}, {"zelt_rtf/IDH_DLG_EDIT_STAMPADDTEXT", 16},
      {"zelt_rtf/IDH_DLG_EDIT_STAMPADDBMP", 12}, {"zelt_rtf/IDH_DLG_EDIT_MARGINDETAIL", 21},
      {"zelt_rtf/IDH_TAB_FINISH", 17}, {"zeltBvq2_rtf/IDH_DLG_FINISH_FOLD", 6}, {"zelt_rtf/IDH_TAB_MISC", 18},
      {"zelt_rtf/IDH_DLG_EDIT_ILLEGALCOPY", 19}, {"zelt_rtf/IDH_TAB_TTFONT", 3},
      {"zeltColor_rtf/IDH_DLG_PRINTQUALITY_MATCH_RCM", 3}, {"zeltColor_rtf/IDH_KEY_PRINTQUALITY_MATCH_RCM_BROWSE", 1},
      {"zeltKXT_rtf/IDH_DLG_EDIT_OVERLAY", 7}, {"zeltdova_rtf/IDH_DLG_PRESET_TOOLS_JOBLOAD", 2},
      {"zelt_rtf/IDH_DLG_EDIT_MARGINDETAIL_TEXT", 1}, {"zeltdova_rtf/IDH_DLG_PRESET_CUSTOM_TEMP", 7},
      {"zeltVelm_rtf/IDH_TAB_COVERMARK", 17}, {"zeltVelm_rtf/IDH_DLG_COVERMARK_DUPCOVER", 4},
      {"zeltVelm_rtf/IDH_DLG_COVERMARK_CHAPTER", 10}, {"zeltVelm_rtf/IDH_DLG_COVERMARK_BACKCOVER", 4},
      {"zeltOrlanthe_rtf/IDH_TAB_MASTER", 19}, {"zelt_rtf/IDH_TAB_UTILITY", 6}, {"zelt_rtf/IDH_TAB_ADVANCED", 9},
      {"zelt_rtf/IDH_DLG_ADVANCED_LIMITATION", 13}, {"zelt_rtf/IDH_DLG_UTILITY_IMAGEOVERLAY", 4},
      {"zelt_rtf/IDH_DLG_PRINTQUALITY_CHANGE", 1}};
  EXPECT_EQ(files, want);
}

TEST(HelpTopics, FindAnswersFromTheFirstRow) {
  struct {
    WORD id;
    const char16_t* path;  // nullptr: none
  } cases[] = {
      {101, u"zeltContext_rtf/IDH_KEY_COM_OK.htm"},
      // A page's own id opens its topic's top, a control's its anchor.
      {20101, u"zelt_rtf/IDH_TAB_PRESET.htm"},
      {10101, u"zelt_rtf/IDH_TAB_PRESET.htm#IDH_10101"},
      {106, u"zelt_rtf/IDH_TAB_PRINTQUALITY_QUALITY.htm#IDH_106"},
      {21601, u"zelt_rtf/IDH_TAB_PRINTQUALITY_QUALITY.htm"},
      {11614, u"zelt_rtf/IDH_TAB_PRINTQUALITY_QUALITY.htm#IDH_11614"},
      {11615, u"zeltKXT_rtf/IDH_KEY_PRINTQUALITY_QUALITY_ICMDETAIL.htm"},
      {13405, u"zeltColor_rtf/IDH_TAB_PRINTQUALITY_MATCH.htm#IDH_13405"},
      {10315, u"zeltdova_rtf/IDH_DLG_PRESET_TOOLS_BYPASSTRAY.htm#IDH_10315"},
      {12812, u"zelt_rtf/IDH_TAB_SETUP.htm#IDH_12812"},
      {14031, u"zeltVelm_rtf/IDH_TAB_COVERMARK.htm#IDH_14031"},
      {23801, u"zeltOrlanthe_rtf/IDH_TAB_MASTER.htm"},
      {21901, u"zelt_rtf/IDH_DLG_PRINTQUALITY_CHANGE.htm"},
      {99, nullptr},
      {0, nullptr},
      {10315 - 100, nullptr},
      {14102, nullptr},
  };
  for (auto& k : cases) {
    const WCHAR* found = ResFindHelpTopic(k.id);
    if (!k.path)
      EXPECT_EQ(found, nullptr) << k.id;
    else
      EXPECT_EQ(std::u16string(found ? found : u"(none)"), std::u16string(k.path)) << k.id;
  }
}

// ---- Control sizes ------------------------------------------------------------------------
TEST(ControlSizes, EveryControlOnceAndLookups) {
  const ControlSizeRow* rows = TblControlSizes();
  size_t n = rowsBefore(rows, [](const ControlSizeRow& r) { return r.controlId == 0; });
  EXPECT_EQ(n, 117u);
  std::set<WORD> ids;
  for (size_t i = 0; i < n; ++i) EXPECT_TRUE(ids.insert(rows[i].controlId).second) << rows[i].controlId;

  struct {
    WORD id, width, height;
  } cases[] = {{2017, 16, 14}, {1121, 0, 0}, {1137, 0, 0}, {2001, 108, 107}, {2941, 77, 45}, {3286, 16, 14}};
  for (auto& k : cases) {
    const ControlSizeRow* row = TblFindControlSize(k.id);
    ASSERT_NE(row, nullptr) << k.id;
    EXPECT_EQ(row->width, k.width) << k.id;
    EXPECT_EQ(row->height, k.height) << k.id;
  }
  EXPECT_EQ(TblFindControlSize(2018), nullptr);
  EXPECT_EQ(TblFindControlSize(0), nullptr);
}

// ---- Picture bitmaps -------------------------------------------------------------------------
TEST(PictureBitmaps, TableMatchesTheBuildsFigures) {
  const PictureBitmapRow* rows = TblPictureBitmaps();
  size_t n = rowsBefore(rows, [](const PictureBitmapRow& r) { return r.id == 0; });
  ASSERT_EQ(n, 1151u);
  EXPECT_EQ(rows[0].id, 6001);
  EXPECT_EQ(rows[n - 1].id, 8917);
  size_t offsets = 0, flags50 = 0;
  std::map<std::pair<int, int>, size_t> sizes;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) {
      ASSERT_GT(rows[i].id, rows[i - 1].id) << "row " << i;
    }
    EXPECT_EQ(rows[i].secondBitmap, 0);
    EXPECT_EQ(rows[i].kind, 0u);
    EXPECT_EQ(rows[i].background, 0u);
    if (rows[i].x != 0 || rows[i].y != 0) ++offsets;
    if (rows[i].flags == 0x50) {
      ++flags50;
      EXPECT_LE(rows[i].id, 7712);
    } else {
      EXPECT_EQ(rows[i].flags, rows[i].id == 7413 ? 0x10u : 0u) << rows[i].id;
    }
    ++sizes[{rows[i].width, rows[i].height}];
  }
  EXPECT_EQ(offsets, 69u);
  EXPECT_EQ(flags50, 162u);
  EXPECT_EQ(sizes[std::make_pair(108, 91)], 285u);
  EXPECT_EQ(sizes[std::make_pair(49, 42)], 140u);
  EXPECT_EQ(sizes[std::make_pair(13, 13)], 112u);
  EXPECT_EQ(sizes[std::make_pair(42, 42)], 84u);
  EXPECT_EQ(sizes[std::make_pair(77, 78)], 76u);
}

TEST(PictureBitmaps, OverlayPlacementAndAbsentIds) {
  for (WORD id = 6495; id <= 6503; ++id) {
    const PictureBitmapRow* row = TblFindPictureBitmap(id);
    ASSERT_NE(row, nullptr) << id;
    EXPECT_EQ(row->x, 65);
    EXPECT_EQ(row->y, 60 + 3 * (id - 6495));
    EXPECT_EQ(row->width, 24);
    EXPECT_EQ(row->height, 11);
  }
  ASSERT_NE(TblFindPictureBitmap(7413), nullptr);
  EXPECT_EQ(TblFindPictureBitmap(7413)->flags, 0x10u);
  for (WORD id : {WORD(0), WORD(6007), WORD(6000), WORD(8916), WORD(8918)})
    EXPECT_EQ(TblFindPictureBitmap(id), nullptr) << id;
}

// ---- Integrity of the small tables -------------------------------------------------------------
TEST(SmallTables, TerminatorsAndCounts) {
  struct {
    const char* table;
    size_t rows, expected;
  } cases[] = {
      {"custom media slots",
       rowsBefore(TblCustomMediaSlots(), [](const CustomMediaSlotRow& r) { return r.slot == 0; }), 16},
      {"resolutions", rowsBefore(TblResolutions(), [](const ResolutionEntry& r) { return r.code == 0; }), 18},
      {"adjust ranges", rowsBefore(TblAdjustRanges(), [](const AdjustRangeRow& r) { return r.item == 0; }), 0},
      {"installed options",
       rowsBefore(TblInstalledOptions(0), [](const InstalledOptionRow& r) { return r.optionId == 0; }), 12},
      {"source hot spots", rowsBefore(TblSourceHotSpots(0), [](const HotSpotRow& r) { return r.value == 0; }), 11},
      {"output hot spots", rowsBefore(TblOutputHotSpots(0), [](const HotSpotRow& r) { return r.value == 0; }), 4},
      {"tray ranges", rowsBefore(TblTrayPaperRanges(), [](const TrayRangeRow& r) { return r.tray == 0; }), 18},
      {"model range tables",
       rowsBefore(TblPaperTrayTables(), [](const PaperTrayTableRow& r) { return r.table == nullptr; }), 0},
      {"value overrides",
       rowsBefore(TblValueStringOverrides(), [](const TrayOverrideRow& r) { return r.valueId == 0; }), 4},
      {"output options", rowsBefore(TblOutputOptions(), [](const OutputOptionRow& r) { return r.item == -1; }), 35},
      {"item controls", rowsBefore(TblItemControls(), [](const ItemControlRow& r) { return r.item == 0; }), 11},
      {"choice bitmaps", rowsBefore(TblChoiceBitmaps(), [](const ChoiceBitmapRow& r) { return r.value == 0; }), 4},
      {"control hints", rowsBefore(TblControlHints(), [](const ControlHintRow& r) { return r.control == 0; }), 24},
  };
  for (auto& k : cases) EXPECT_EQ(k.rows, k.expected) << k.table;

  int32_t count = 0;
  const NupRow* nup = TblNupValues(&count);
  ASSERT_EQ(count, 5);
  const int32_t pages[] = {1, 2, 4, 9, 16};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(nup[i].code, i) << i;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(nup[i].pages, pages[i]) << i;
  EXPECT_EQ(TblNupValues(nullptr), nup);

  // The terminator rows carry no values a careless reader could pick up.
  const OutputOptionRow* end = TblFindInstalledOutputOption(nullptr);
  EXPECT_EQ(end->item, -1);
  EXPECT_EQ(end->tray64, 0);
  EXPECT_EQ(end->tray32, 0);
}

// A later row whose key an earlier row already has is never reached: no
// table but the help topics (13405) has one.
TEST(SmallTables, NoKeyIsShadowed) {
  auto unique = [](auto rows, auto key, auto isEnd) {
    std::set<long> seen;
    for (size_t i = 0; !isEnd(rows[i]); ++i)
      if (!seen.insert(key(rows[i])).second) return key(rows[i]);
    return -1L;
  };
  EXPECT_EQ(unique(TblResolutions(), [](auto& r) { return long(r.code); }, [](auto& r) { return r.code == 0; }), -1);
  EXPECT_EQ(unique(TblOutputOptions(), [](auto& r) { return long(r.item); }, [](auto& r) { return r.item == -1; }),
            -1);
  EXPECT_EQ(unique(TblControlHints(), [](auto& r) { return long(r.control); }, [](auto& r) { return r.control == 0; }),
            -1);
  EXPECT_EQ(unique(TblItemControls(), [](auto& r) { return long(r.item); }, [](auto& r) { return r.item == 0; }), -1);
  EXPECT_EQ(unique(TblInstalledOptions(0), [](auto& r) { return long(r.optionId); },
                   [](auto& r) { return r.optionId == 0; }),
            -1);
  EXPECT_EQ(unique(TblTrayPaperRanges(), [](auto& r) { return long(r.tray) << 20 | long(r.orientation) << 4; },
                   [](auto& r) { return r.tray == 0; }),
            // the second rows of trays 1, 3, 2, 256 repeat on purpose:
            long(1) << 20 | long(1) << 4);
}

// ---- Item lists and single answers -------------------------------------------------------------------
TEST(ItemLists, FreeTextCustomMediaAndSmallAnswers) {
  EXPECT_EQ(ItemIsFreeText(524), 1);
  EXPECT_EQ(ItemIsFreeText(1141), 1);
  EXPECT_EQ(ItemIsFreeText(0), 0);
  EXPECT_EQ(ItemIsFreeText(525), 0);

  const CustomMediaSlotRow* first = TblFindCustomMediaSlot(13708);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->slot, 1);
  EXPECT_EQ(first->baseMediaItem, 1538);
  EXPECT_EQ(first->nameItem, 1554);
  EXPECT_EQ(first->charsetItem, 1570);
  const CustomMediaSlotRow* last = TblFindCustomMediaSlot(13723);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->slot, 16);
  EXPECT_EQ(last->charsetItem, 1585);
  EXPECT_EQ(TblFindCustomMediaSlot(13707), nullptr);
  EXPECT_EQ(TblFindCustomMediaSlot(13724), nullptr);

  ASSERT_NE(TblFindResolution(6), nullptr);
  EXPECT_EQ(TblFindResolution(6)->xdpi, 200);
  EXPECT_EQ(TblFindResolution(37)->ydpi, 1200);
  EXPECT_EQ(TblFindResolution(7), nullptr);
  EXPECT_EQ(TblModelPrintQuality(nullptr), 0);

  EXPECT_EQ(TblDialogMarksChange(1020), 0);
  EXPECT_EQ(TblDialogMarksChange(1025), 0);
  EXPECT_EQ(TblDialogMarksChange(1021), 1);

  EXPECT_STREQ(TblIdentificationText(0), "5A454C5444525630");
  EXPECT_STREQ(TblIdentificationText(1), "5A454C5444525631");
  EXPECT_STREQ(TblIdentificationText(255), "5A454C5444525631");
}

TEST(ItemLists, RegionPaperListIsEmpty) {
  Settings s({172, 242, 365});
  s.set(242, 1);
  s.set(172, 1);
  for (int32_t paper : {0, 1, 9, 1027, 256}) EXPECT_EQ(ItemIsPaperInRegionList(s.ctx(), paper), 0) << paper;
  EXPECT_EQ(ItemIsPaperInRegionList(nullptr, 1), 0);
}

// ---- Installed options ----------------------------------------------------------------------------------
TEST(InstalledOptions, RowsListsAndInstalledTest) {
  const InstalledOptionRow* lct1 = TblFindInstalledOption(421);
  ASSERT_NE(lct1, nullptr);
  ASSERT_NE(lct1->prerequisites, nullptr);
  EXPECT_EQ(lct1->prerequisites[0].item, 10020u);
  EXPECT_EQ(lct1->prerequisites[0].optionId, 273u);
  EXPECT_EQ(lct1->prerequisites[1].item, 10023u);
  EXPECT_EQ(lct1->prerequisites[1].optionId, 365u);
  EXPECT_EQ(lct1->prerequisites[2].item, 0u);

  const InstalledOptionRow* fin = TblFindInstalledOption(14158);
  ASSERT_NE(fin, nullptr);
  size_t n = 0;
  while (fin->firstItems[n].item != 0) ++n;
  EXPECT_EQ(n, 9u);
  EXPECT_EQ(fin->firstItems[8].item, 10073u);
  EXPECT_EQ(fin->firstItems[8].value, 1u);
  EXPECT_EQ(TblFindInstalledOption(619)->secondItems[0].value, 619u);
  EXPECT_EQ(TblFindInstalledOption(0), nullptr);
  EXPECT_EQ(TblFindInstalledOption(422), nullptr);

  Settings s({10012, 10070});
  EXPECT_EQ(TblIsOptionInstalled(s.ctx(), TblFindInstalledOption(145)), 0);
  s.set(10070, 1);
  EXPECT_EQ(TblIsOptionInstalled(s.ctx(), TblFindInstalledOption(145)), 1);
  // Printer memory is a u8 in this fixture, so 619 cannot be held: the
  // option never counts as installed there.
  s.set(10012, 619);
  EXPECT_EQ(TblIsOptionInstalled(s.ctx(), TblFindInstalledOption(619)), 0);
  EXPECT_EQ(TblIsOptionInstalled(s.ctx(), nullptr), 0);
}

// The option rules as the installed-options dialog's table gives them, by
// setting name: option, setting and on value, on-list, off-list, the
// options it needs one of, reload and repaint. No row has a second setting
// or a condition.
TEST(InstalledOptions, TheTwelveRulesAreTheDialogsTable) {
  struct Set {
    const char* name;
    DWORD value;
  };
  struct Rule {
    DWORD option;
    const char* setting;
    DWORD value;
    std::vector<Set> on, off;
    std::vector<DWORD> needs;
    DWORD reload, repaint;
  };
  const std::vector<Set> paperDeckOff = {{"rdmSourceOptionTypeLCT1", 0},         {"rdmOutputOptionType15", 0},
                                         {"rdmOutputOption2TypeFIN4EU", 0},      {"rdmOutputOption2TypeFIN4NE", 0},
                                         {"rdmOutputOption2TypeFIN4NoPunch", 0}, {"rdmSourceOptionType13", 0},
                                         {"rdmSourceOptionType14", 0}};
  const std::vector<Set> trayUnitOn = {{"rdmSourceOptionTypeBank", 1}, {"rdmSourceOptionTypeLCT2", 0}};
  const std::vector<Rule> rules = {
      {145, "rdmOutputOptionTypeHDD", 1, {}, {}, {}, 0, 1},
      {273, "rdmSourceOptionTypeBank", 1, {{"rdmSourceOptionTypeLCT2", 0}, {"rdmSourceOptionType13", 0}}, paperDeckOff,
       {}, 1, 1},
      {421, "rdmSourceOptionTypeLCT1", 1, {}, {}, {273, 365}, 1, 1},
      {365, "rdmSourceOptionTypeLCT2", 1,
       {{"rdmSourceOptionTypeBank", 0}, {"rdmSourceOptionType13", 0}, {"rdmSourceOptionType14", 0}}, paperDeckOff, {},
       1, 1},
      {619, "rdmPrinterMemory", 619, {}, {{"rdmPrinterMemory", 619}}, {}, 0, 1},
      {14158, "rdmOutputOption2TypeFin50", 1,
       {{"rdmOutputOptionType15", 0}, {"rdmOutputOption2TypeFIN2EU", 0}, {"rdmOutputOption2TypeFIN2NE", 0},
        {"rdmOutputOption2TypeFIN2NoPunch", 0}, {"rdmOutputOption2TypeFIN4NA2", 0}, {"rdmOutputOption2TypeFIN4EU", 0},
        {"rdmOutputOption2TypeFIN4NE", 0}, {"rdmOutputOption2TypeFIN4NoPunch", 0}, {"rdmOutputOptionTypePunch2", 1}},
       {{"rdmOutputOptionTypePunch2", 0}, {"rdmOutputOptionTypePunch", 0}}, {}, 0, 1},
      {13773, "rdmSourceOptionTypeOption2", 1, {}, {}, {}, 1, 1},
      {13620, "rdmSourceOptionTypeOption3", 1, {}, {}, {}, 1, 1},
      {13621, "rdmSourceOptionType13", 1, trayUnitOn, {}, {}, 1, 1},
      {13622, "rdmSourceOptionType14", 1, trayUnitOn, {}, {}, 1, 1},
      {860, "rdmOutputOptionTypePunch2", 1, {{"rdmOutputOption2TypeFin50", 1}, {"rdmOutputOptionTypePunch", 0}}, {}, {},
       1, 1},
      {13226, "rdmOutputOptionTypePunch", 1, {{"rdmOutputOption2TypeFin50", 1}, {"rdmOutputOptionTypePunch2", 0}}, {},
       {}, 1, 1},
  };
  WORD count = 0;
  const ItemDef* items = ItemStaticTable(&count);
  auto idOf = [&](const char* name) -> DWORD {
    for (WORD i = 0; i < count; ++i)
      if (items[i].name && std::u16string(items[i].name) == std::u16string(name, name + std::strlen(name)))
        return static_cast<DWORD>(items[i].id);
    ADD_FAILURE() << "no setting " << name;
    return 0;
  };
  auto sameList = [&](const OptionItemValue* got, const std::vector<Set>& want, DWORD option) {
    size_t n = 0;
    for (; got && got[n].item; ++n) {
      ASSERT_LT(n, want.size()) << option;
      EXPECT_EQ(got[n].item, idOf(want[n].name)) << option << " " << want[n].name;
      EXPECT_EQ(got[n].value, want[n].value) << option << " " << want[n].name;
    }
    EXPECT_EQ(n, want.size()) << option;
  };
  const OptionRule* row = TblInstalledOptions(0);
  for (const Rule& want : rules) {
    ASSERT_EQ(row->optionId, want.option);
    EXPECT_EQ(row->item, idOf(want.setting)) << want.option;
    EXPECT_EQ(row->value, want.value) << want.option;
    EXPECT_EQ(row->item2, 0u) << want.option;
    EXPECT_EQ(row->condition, nullptr) << want.option;
    sameList(row->firstItems, want.on, want.option);
    sameList(row->secondItems, want.off, want.option);
    std::vector<DWORD> needs;
    for (const OptionPrerequisite* p = row->prerequisites; p && p->item; ++p) needs.push_back(p->optionId);
    EXPECT_EQ(needs, want.needs) << want.option;
    EXPECT_EQ(row->flagA, want.reload) << want.option;
    EXPECT_EQ(row->flagB, want.repaint) << want.option;
    ++row;
  }
  EXPECT_EQ(row->optionId, 0u);
  // Every model shares the table.
  EXPECT_EQ(TblInstalledOptions(0x1234), TblInstalledOptions(0));
}

TEST(OutputOptions, TrayKindsAndFirstInstalled) {
  struct {
    int32_t value, kind, answer;
  } cases[] = {{33, 64, 1}, {33, 32, 1}, {35, 64, 0}, {35, 32, 0}, {5, 32, 1}, {5, 64, 0},
               {-1, 64, 0}, {31, 48, 0}, {6, 64, 1}, {45, 32, 1}, {0, 32, 0}};
  for (auto& k : cases) EXPECT_EQ(TblIsOutputOptionTray(k.value, k.kind), k.answer) << k.value << "/" << k.kind;

  Settings s({10049, 10059, 10083});
  EXPECT_EQ(TblFindInstalledOutputOption(s.ctx())->item, -1);
  s.set(10083, 1);
  EXPECT_EQ(TblFindInstalledOutputOption(s.ctx())->item, 10083);
  s.set(10059, 1);
  const OutputOptionRow* row = TblFindInstalledOutputOption(s.ctx());
  EXPECT_EQ(row->item, 10059);
  EXPECT_EQ(row->tray64, 33);
  EXPECT_EQ(row->tray32, 34);
}

// ---- Hot spots ---------------------------------------------------------------------------------------
TEST(HotSpots, ClickSelectsByConditionAndRectangle) {
  Settings s({10018, 10019, 10020, 10025, 10026, 10056, 10083});
  auto hit = [&](const HotSpotRow* rows, int32_t x, int32_t y) -> int {
    const HotSpotRow* row = TblHitHotSpot(s.ctx(), rows, x, y);
    return row ? row->value : 0;
  };
  const HotSpotRow* source = TblSourceHotSpots(0);
  EXPECT_EQ(hit(source, 100, 70), 3);
  s.set(10026, 1);
  EXPECT_EQ(hit(source, 100, 70), 13624);
  EXPECT_EQ(hit(source, 150, 65), 4);
  EXPECT_EQ(hit(source, 164, 65), 0);  // right edge is outside
  EXPECT_EQ(hit(source, 100, 85), 0);  // no bank, no LCT2
  s.set(10019, 1);
  EXPECT_EQ(hit(source, 100, 85), 5);
  EXPECT_EQ(hit(source, 150, 90), 0);
  s.set(10018, 1);
  EXPECT_EQ(hit(source, 150, 90), 7);
  EXPECT_EQ(hit(source, -100, 70), 0);  // mirrored x finds no rectangle that runs backwards

  const HotSpotRow* output = TblOutputHotSpots(0);
  EXPECT_EQ(hit(output, 100, 30), 25);
  EXPECT_EQ(hit(output, 50, 20), 0);
  s.set(10083, 1);
  EXPECT_EQ(hit(output, 50, 20), 450);
  EXPECT_EQ(hit(output, 40, 40), 429);
  EXPECT_EQ(hit(nullptr, 100, 70), 0);
}

TEST(HotSpots, ShiftsAndSecondConditionApply) {
  Settings s({10001, 10002});
  const HotSpotShift shifts[] = {{10001, 100, 50}, {0, 0, 0}};
  const HotSpotRow rows[] = {{109, 0, 0, 10, 10, 0, 77, 10002, 2, shifts}, {0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr}};
  EXPECT_EQ(TblHitHotSpot(s.ctx(), rows, 5, 5), nullptr);  // second condition needs 10002 == 2
  s.set(10002, 2);
  EXPECT_EQ(TblHitHotSpot(s.ctx(), rows, 5, 5), &rows[0]);
  s.set(10001, 1);
  EXPECT_EQ(TblHitHotSpot(s.ctx(), rows, 5, 5), nullptr);
  EXPECT_EQ(TblHitHotSpot(s.ctx(), rows, 105, 55), &rows[0]);
}

// ---- Balance macro -----------------------------------------------------------------------------------------
TEST(BalanceMacro, FollowsTheResolutionUnlessLockedOrUserChosen) {
  struct {
    DWORD dpi;
    uint64_t userMacro, locked, expected;
  } cases[] = {{1200, 0, 0, 18}, {600, 0, 0, 17}, {200, 0, 0, 17}, {300, 0, 0, 17}, {400, 0, 0, 17},
               {2400, 0, 0, 18}, {0, 0, 0, 18},   {600, 1, 0, 99}, {1200, 0, 1, 99}, {1200, 0, 2, 18}};
  for (auto& k : cases) {
    Settings s({176, 178, 10425});
    s.set(178, 99);
    s.set(176, k.userMacro);
    s.set(10425, k.locked);
    ItemSetBalanceMacro(k.dpi, s.ctx());
    EXPECT_EQ(s.get(178), k.expected) << k.dpi << " user " << k.userMacro << " lock " << k.locked;
  }
  ItemSetBalanceMacro(600, nullptr);
}

// ---- Tray ranges ------------------------------------------------------------------------------------------------
TEST(TrayRanges, FirstRowThenTheTrayUnitsSecondRow) {
  Settings s({13, 10025, 10026, 10027, 10028, 10417, 10419});
  // Rows: 0-7 trays 1, 3, 2, 256 (orientation 2, 1), 8-9 tray 4, 10-17 the
  // second rows of trays 1, 3, 2, 256 (orientation 1, 2).
  auto rowOf = [&](int32_t tray, int32_t orient) -> long {
    const TrayRangeRow* row = TblSelectTrayRange(s.ctx(), nullptr, tray, orient, 2);
    return row ? row - TblTrayPaperRanges() : -1;
  };
  EXPECT_EQ(rowOf(1, 1), 1);
  EXPECT_EQ(rowOf(1, 2), 0);
  EXPECT_EQ(rowOf(256, 1), 7);
  EXPECT_EQ(rowOf(4, 1), 9);
  EXPECT_EQ(rowOf(99, 1), -1);
  EXPECT_EQ(rowOf(1, 3), -1);

  // rdmSourceOptionTypeOption2 stands for value 2, which is raw tray 1.
  s.set(10025, 1);
  EXPECT_EQ(rowOf(1, 1), 10);
  EXPECT_EQ(rowOf(1, 2), 11);
  EXPECT_EQ(rowOf(3, 1), 3);  // tray 3 belongs to Option3, not set
  EXPECT_EQ(rowOf(4, 1), 9);
  const TrayRangeRow* unit = &TblTrayPaperRanges()[10];
  EXPECT_EQ(unit->metricLengthMax, 20408);
  EXPECT_EQ(unit->metricWidthMax, 10200);
  EXPECT_EQ(unit->metricWidthMin, 4724);
  EXPECT_EQ(unit->inchWidthMin, 4728);
  // rdmSourceOptionType14 stands for value 6, raw 256.
  s.set(10028, 1);
  EXPECT_EQ(rowOf(256, 2), 17);

  // With the tray locked, the administrator's small-paper-tray choice is
  // the condition of every unit tray, whatever the units' own items say.
  s.set(10419, 1);
  EXPECT_EQ(rowOf(1, 1), 1);
  EXPECT_EQ(rowOf(256, 2), 6);
  s.set(10417, 1);
  EXPECT_EQ(rowOf(3, 1), 12);
  s.set(10025, 0);
  s.set(10028, 0);
  EXPECT_EQ(rowOf(1, 1), 10);
  EXPECT_EQ(rowOf(4, 2), 8);
}

TEST(TrayRanges, PlatformAndOwnTable) {
  const TrayRangeRow own[] = {{1, 7, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8},
                              {3, 7, 1, 0, 10, 20, 30, 40, 50, 60, 70, 80},
                              {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  Settings s({13});
  EXPECT_EQ(TblSelectTrayRange(s.ctx(), own, 7, 1, 1), &own[0]);
  EXPECT_EQ(TblSelectTrayRange(s.ctx(), own, 7, 1, 2), &own[1]);
  // Signed 16-bit comparison: 65543 is tray 7.
  EXPECT_EQ(TblSelectTrayRange(s.ctx(), own, 65543, 1, 2), &own[1]);
  EXPECT_EQ(TblSelectTrayRange(nullptr, nullptr, 4, 2, 2), &TblTrayPaperRanges()[8]);
}

// ---- Identification -------------------------------------------------------------------------------------------------
TEST(Identification, FillsRdmOtherByDriverType) {
  Settings s({242, kText33});
  ContextItem* other = ItemFind(s.ctx(), kText33);
  std::memset(ItemFieldPtr(s.ctx(), other), 'x', 33);
  EXPECT_EQ(ItemSetOtherIdentification(s.ctx()), 1);
  const char* text = reinterpret_cast<const char*>(s.get(kText33));
  EXPECT_STREQ(text, "5A454C5444525630");
  for (int i = 16; i < 33; ++i) EXPECT_EQ(text[i], 0) << i;
  s.set(242, 2);
  EXPECT_EQ(ItemSetOtherIdentification(s.ctx()), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(s.get(kText33)), "5A454C5444525631");
}

TEST(Identification, FailsCleanly) {
  Settings s({242, kText33});
  s.c.work()->dirty = 0;
  zplat::faults::arm("alloc", 0, 1);
  EXPECT_EQ(ItemSetOtherIdentification(s.ctx()), 0);
  zplat::faults::disarm("alloc");
  EXPECT_EQ(s.c.work()->dirty, 0);
  EXPECT_EQ(reinterpret_cast<const char*>(s.get(kText33))[0], 0);

  Settings noOther({242});
  EXPECT_EQ(ItemSetOtherIdentification(noOther.ctx()), 0);
  EXPECT_EQ(ItemSetOtherIdentification(nullptr), 0);
}

// ---- Dialog controls ------------------------------------------------------------------------------------------------
TEST(DialogControls, ChoiceBitmapsFollowTheEnableState) {
  ControlDef control{};
  control.controlId = 2937;
  EXPECT_EQ(TblChoiceBitmap(&control, 13137), 7447);
  EXPECT_EQ(TblChoiceBitmap(&control, 13140), 7448);
  control.state = 0x4;
  EXPECT_EQ(TblChoiceBitmap(&control, 13137), 7451);
  control.state = 0x3;  // hidden bits alone do not disable
  EXPECT_EQ(TblChoiceBitmap(&control, 13139), 7445);
  EXPECT_EQ(TblChoiceBitmap(&control, 13141), 0);
  EXPECT_EQ(TblChoiceBitmap(&control, 0), 0);
  EXPECT_EQ(TblChoiceExtra(&control, 13138), 0);
  EXPECT_EQ(TblChoiceBitmap(nullptr, 13137), 0);
  control.controlId = 2938;
  EXPECT_EQ(TblChoiceBitmap(&control, 13137), 0);

  const ItemControlRow* rows = TblItemControls();
  EXPECT_EQ(rows[3].item, 8);
  EXPECT_EQ(rows[3].control, 2017);
  EXPECT_EQ(rows[10].page, 1001);
}

TEST(DialogControls, HintsSetAndClear) {
  Settings s({1});
  ControlDef control{};
  struct {
    WORD control, hint;
  } cases[] = {{2003, 13187}, {2803, 13196}, {2002, 0xFFFF}, {3115, 0xFFFF}, {2004, 0}, {0, 0}};
  for (auto& k : cases) {
    s.c.work()->hintStringId = 1234;
    control.controlId = k.control;
    CtxSetControlHint(s.ctx(), &control);
    EXPECT_EQ(s.c.work()->hintStringId, k.hint) << k.control;
  }
  CtxSetControlHint(s.ctx(), nullptr);
  EXPECT_EQ(s.c.work()->hintStringId, 0);
  s.c.work()->hintStringId = 13187;
  CtxClearControlHint(s.ctx());
  EXPECT_EQ(s.c.work()->hintStringId, 0);
  CtxSetControlHint(nullptr, &control);
  CtxClearControlHint(nullptr);
}

}  // namespace
