// The ten custom sizes: sections in the per-printer ini, the slots' user
// items, the twelve-slot cache and its names from the language library, the
// defaults, the form map and the unit conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>

#include "child_process.h"
#include "fixture_queue.h"
#include "model_context.h"
#include "model/model_image.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/sys_env.h"
#include "settings/units.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/profile.h"
#include "storage/user_custom_sizes.h"
#include "storage/user_lists.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

enum : WORD {
  kPaperFreeWidth = 340,
  kFreeName = 935,
  kFreeWidth = 936,
  kFreeLength = 937,
  kFreeTray = 938,
  kFreeOrient = 939,
  kSrcWidth = 941,
  kSlot3Width = 1161,
};

uint64_t Raw(DrvContext* c, WORD id) { return ItemGetRaw(c, id, nullptr); }
std::u16string Text(DrvContext* c, WORD id) {
  WCHAR text[64] = {};
  ItemGetTextN(c, ItemFind(c, id), text, 64);
  return text;
}

// The current entry (935-939).
void SetEntry(DrvContext* c, const char16_t* name, DWORD width, DWORD length, WORD tray, WORD orient) {
  ItemSetText(c, ItemFind(c, kFreeName), name);
  ItemSetRaw(c, kFreeWidth, width);
  ItemSetRaw(c, kFreeLength, length);
  ItemSetRaw(c, kFreeTray, tray);
  ItemSetRaw(c, kFreeOrient, orient);
}

class CustomSizes : public ::testing::Test {
 protected:
  void SetUp() override {
    SysInitLocks();
    CtxCacheReset();
    printer = zelt::test::openFixtureQueue(u"Q1");
    ASSERT_NE(printer, nullptr);
    CreateDirectoryW(u"C:\\_zelt", nullptr);  // the per-printer ini's folder
    model = zelt::test::sampleText("zelt-full.zmd");
    MdlSetMissingModelText(model.data(), static_cast<uint32_t>(model.size()));
    c = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    c->langLibrary = LanguageLibrary();
  }
  void TearDown() override {
    if (c) {
      if (c->langLibrary) FreeLibrary(c->langLibrary);
      c->langLibrary = nullptr;
      CtxFree(c, 5);
    }
    CtxCacheFlush(1);
    if (printer) ClosePrinter(printer);
    SysDeleteLocks();
  }
  // A language library with the custom-size strings and the unit names.
  static HMODULE LanguageLibrary() { return zelt::test::loadLanguageLibrary(); }

  // "(w x l mm)" as the substitution writes a size in tenths of a millimetre.
  std::string Dims(int32_t width, int32_t length) {
    const int32_t w = ItemGetInDisplayUnits(c, 0, width), l = ItemGetInDisplayUnits(c, 0, length);
    return "(" + std::to_string(w / 10) + "." + std::to_string(w % 10) + " x " + std::to_string(l / 10) + "." +
           std::to_string(l % 10) + " mm)";
  }
  std::string model;
  HANDLE printer = nullptr;
  DrvContext* c = nullptr;
};

}  // namespace

TEST(CustomFormMap, SlotsAndForms) {
  const struct {
    int form, slot, isCustom;
  } rows[] = {{384, 0, 1}, {385, 1, 1}, {393, 9, 1}, {256, 10, 0}, {448, 11, 0},
              {383, 0, 0}, {394, 0, 0}, {1000, 0, 0}, {0, 0, 0}, {-1, 0, 0}};
  for (const auto& r : rows) {
    EXPECT_EQ(UlistFormToSlot(r.form, nullptr), r.slot) << r.form;
    EXPECT_EQ(UlistIsCustomSizeForm(r.form), r.isCustom) << r.form;
  }
  const struct {
    int slot, count, form;
  } back[] = {{0, 12, 384}, {9, 12, 393}, {10, 12, 256}, {11, 12, 448}, {11, 10, 0},
              {10, 10, 0},  {3, 2, 0},    {13, 12, 0},   {-1, 12, 0}};
  for (const auto& r : back) EXPECT_EQ(UlistSlotToForm(r.slot, r.count, nullptr), r.form) << r.slot << "/" << r.count;
  const CustomFormMapRow* map = UlistGetCustomFormMap();
  EXPECT_EQ(map[12].form, 0);
  EXPECT_EQ(UlistGetCustomSizeItemMap()[9][3], 1188);
  EXPECT_EQ(UlistGetCustomSizeItemMap()[10][0], 0);
}

// InchToMm(a) is the least r with MmToInch(r) >= a, as far as a 32-bit r
// reaches; beyond, 0xFFFFFFFF. Edge values and random ones, every call ends.
TEST(CustomSizeUnits, InchToMmIsTheLeastLengthThatConvertsBack) {
  EXPECT_EQ(UlistInchToMm(100), 254u);
  EXPECT_EQ(UlistInchToMm(1), 3u);
  EXPECT_EQ(UlistInchToMm(0), 0u);
  EXPECT_EQ(UlistMmToInch(254), 100u);
  constexpr DWORD kLast = 1690932005u;
  EXPECT_EQ(UlistMmToInch(0xFFFFFFFFu), kLast);
  std::vector<DWORD> values = {0, 1, 2, 3, 99, 100, 127, 16909320, 16909321, 16909322, 0x7FFFFFFF,
                               kLast - 1, kLast, kLast + 1, 0xFFFFFFFE, 0xFFFFFFFF};
  std::mt19937 random(14);
  for (int i = 0; i < 20000; ++i) values.push_back(static_cast<DWORD>(random()));
  for (DWORD a : values) {
    const DWORD r = UlistInchToMm(a);
    if (a > kLast) {
      EXPECT_EQ(r, 0xFFFFFFFFu) << a;
      continue;
    }
    EXPECT_GE(UlistMmToInch(r), a) << a;
    if (r) {
      EXPECT_LT(UlistMmToInch(r - 1), a) << a;
    }
  }
}

// A slot's section round trip: the save fills the slot's user items, a load
// brings the entry back (cleared first), the source load fills 940-944.
TEST_F(CustomSizes, SectionRoundTripAndUserItems) {
  WCHAR section[261];
  EXPECT_EQ(std::u16string(UlistFormatCustomSizeSection(section, 3, nullptr, c)),
            u"FreeSize3" + std::u16string(UlistGetLanguageSection(c)));
  SetEntry(c, u"Postcard", 4724, 6992, 2, 1);
  UlistSaveCustomSizeByIndex(c, 3);
  EXPECT_EQ(Raw(c, kSlot3Width), 4724u);
  EXPECT_EQ(Raw(c, kSlot3Width + 1), 6992u);
  EXPECT_EQ(Raw(c, kSlot3Width + 2), 2u);
  EXPECT_EQ(Raw(c, kSlot3Width + 3), 1u);
  SetEntry(c, u"other", 1, 2, 3, 2);
  ItemSetRaw(c, kSlot3Width, 7);
  EXPECT_EQ(UlistLoadCustomSizeByIndex(c, 3), 1);
  EXPECT_EQ(Text(c, kFreeName), u"Postcard");
  EXPECT_EQ(Raw(c, kFreeWidth), 4724u);
  EXPECT_EQ(Raw(c, kFreeTray), 2u);
  EXPECT_EQ(Raw(c, kSlot3Width), 4724u);
  // The source entry reads the section under its own item names.
  WCHAR section4[261];
  ASSERT_TRUE(ProfWriteString(UlistFormatCustomSizeSection(section4, 4, nullptr, c), u"wdmSrcFreeSizeWidth", u"4800",
                              SfileGetPrinterIniPath(c)));
  UlistLoadSourceCustomSizeByIndex(c, 4);
  EXPECT_EQ(Raw(c, kSrcWidth), 4800u);
  EXPECT_EQ(Raw(c, kFreeWidth), 4724u);
  // A missing section leaves the entry cleared.
  EXPECT_EQ(UlistLoadCustomSizeByIndex(c, 5), 1);
  EXPECT_EQ(Text(c, kFreeName), u"");
  EXPECT_EQ(Raw(c, kFreeWidth), 0u);
  // A section that names no slot leaves the user items alone; bad slots do
  // nothing.
  ItemSetRaw(c, kSlot3Width, 7);
  EXPECT_EQ(UlistLoadCustomSizeSection(c, u"FreeSize3xx"), 0);
  EXPECT_EQ(Raw(c, kSlot3Width), 7u);
  for (int slot : {-1, 10, 11, 1 << 20}) {
    EXPECT_EQ(UlistLoadCustomSizeByIndex(c, slot), 0) << slot;
    EXPECT_EQ(UlistSaveCustomSizeByIndex(c, slot), 0) << slot;
  }
  EXPECT_EQ(std::u16string(c->work->printerSection), u"Q1");
}

// The whole list loads once per context into the cache, with names from
// the language library; the settings stay as they were.
TEST_F(CustomSizes, LoadAllFillsTheCacheOnce) {
  SetEntry(c, u"Postcard", 4724, 6992, 2, 1);
  UlistSaveCustomSizeByIndex(c, 3);
  SetEntry(c, u"mine", 100, 200, 1, 2);
  ItemSetRaw(c, kSlot3Width, 0);
  EXPECT_EQ(UlistLoadCustomSizes(c), 1);
  EXPECT_EQ(Text(c, kFreeName), u"mine");
  EXPECT_EQ(Raw(c, kFreeWidth), 100u);
  EXPECT_EQ(Raw(c, kSlot3Width), 4724u);  // set after the restore
  const CustomSizeSlot* slot = UlistGetCacheSlot(c, 3);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->width, 4724);
  EXPECT_EQ(slot->length, 6992);
  EXPECT_EQ(slot->tray, 2);
  EXPECT_STREQ(slot->userName, "Postcard");
  // The name shows the size held inside its tray's range: tray 2 takes
  // landscape sheets of 182 mm and more each way.
  EXPECT_EQ(std::string(slot->name), "Postcard" + Dims(8598, 8598));
  EXPECT_STREQ(slot->name, slot->sizeName);
  EXPECT_NE(CtxGetChangeFlags(c) & kChangeCustomSizesLoaded, 0u);
  // A second load in the same context reads nothing.
  WCHAR section[261];
  ASSERT_TRUE(ProfWriteString(UlistFormatCustomSizeSection(section, 3, nullptr, c), u"wdmFreeSizeWidth", u"9999",
                              SfileGetPrinterIniPath(c)));
  UlistLoadCustomSizes(c);
  EXPECT_EQ(UlistGetCacheSlot(c, 3)->width, 4724);
  // The cache back into the items and out again; the graphics library's
  // form keeps the names.
  UlistCacheToItems(c, 3);
  EXPECT_EQ(Text(c, kFreeName), u"Postcard");
  EXPECT_EQ(Raw(c, kFreeLength), 6992u);
  UlistCacheToSourceItems(c, 3);
  EXPECT_EQ(Raw(c, kSrcWidth), 4724u);
  ItemSetRaw(c, kFreeWidth, 5000);
  std::strcpy(UlistGetCacheSlot(c, 3)->name, "kept");
  GrUlistItemsToCache(c, 3);
  EXPECT_EQ(UlistGetCacheSlot(c, 3)->width, 5000);
  EXPECT_STREQ(UlistGetCacheSlot(c, 3)->name, "kept");
  DWORD w = 0, l = 0;
  EXPECT_EQ(UlistGetCachedSlotSize(c, 3, &w, &l), 1);
  EXPECT_EQ(w, 5000u);
  EXPECT_EQ(UlistGetCachedSlotSize(c, 12, &w, &l), 0);
  EXPECT_EQ(w, 0u);
}

// The ten loads are kept for the next context that starts from the same
// state: it gets what the loads gave (rows, items, status), and a change of
// the ini by another process is read by the next load.
TEST_F(CustomSizes, AKeptLoadGivesWhatTheLoadsGaveUntilTheIniChanges) {
  SetEntry(c, u"Postcard", 4724, 6992, 2, 1);
  UlistSaveCustomSizeByIndex(c, 3);
  SetEntry(c, u"mine", 100, 200, 1, 2);
  // The state a new context brings, and what a load leaves.
  const std::vector<BYTE> devmode(c->devmode->bytes, c->devmode->bytes + sizeof(DevmodeBuffer));
  const DWORD flags = CtxGetChangeFlags(c);
  struct Loaded {
    std::vector<BYTE> rows, devmode;
    DWORD status, flags;
    bool operator==(const Loaded&) const = default;
  };
  auto load = [&] {
    std::memcpy(c->devmode->bytes, devmode.data(), devmode.size());
    c->work->changeFlags = flags;
    std::memset(c->work->customSizeCache, 0, sizeof c->work->customSizeCache);
    EXPECT_EQ(UlistLoadCustomSizes(c), 1);
    const BYTE* rows = c->work->customSizeCache;
    return Loaded{std::vector<BYTE>(rows, rows + sizeof c->work->customSizeCache),
                  std::vector<BYTE>(c->devmode->bytes, c->devmode->bytes + sizeof(DevmodeBuffer)),
                  CtxGetLoadStatus(c), CtxGetChangeFlags(c)};
  };
  UlistSetLoadedSizesCache(0);
  const Loaded loads = load();
  EXPECT_EQ(UlistGetCacheSlot(c, 3)->width, 4724);
  UlistSetLoadedSizesCache(1);
  const long hits = UlistLoadedSizesHits();
  EXPECT_EQ(load(), loads) << "the first load is made and kept";
  EXPECT_EQ(load(), loads) << "the next is the kept one";
  EXPECT_EQ(UlistLoadedSizesHits(), hits + 1);
  EXPECT_EQ(Raw(c, kSlot3Width), 4724u);
  // Another process changes the size: the next load reads it.
  WCHAR section[261];
  UlistFormatCustomSizeSection(section, 3, nullptr, c);
  std::u16string ini = SfileGetPrinterIniPath(c);
  ASSERT_EQ(zelt::test::forkAfterWord([&] {
              return ProfWriteString(section, u"wdmFreeSizeWidth", u"5555", ini.c_str()) ? 0 : 1;
            }),
            0);
  load();
  EXPECT_EQ(UlistGetCacheSlot(c, 3)->width, 5555);
  EXPECT_EQ(Raw(c, kSlot3Width), 5555u);
  EXPECT_EQ(UlistLoadedSizesHits(), hits + 1);
  // Another library's names are another state.
  HMODULE other = c->langLibrary;
  c->langLibrary = zelt::test::loadLanguageLibrary("cz");
  if (c->langLibrary) {
    load();
    EXPECT_EQ(UlistLoadedSizesHits(), hits + 1);
    FreeLibrary(c->langLibrary);
  }
  c->langLibrary = other;
}

// A UTF-16 ini reads as text only up to its first NUL; the rest the loads
// read through the profile functions. A change there is a change of state.
TEST_F(CustomSizes, AChangeOfAUtf16IniIsSeenByTheNextLoad) {
  WCHAR section[261];
  UlistFormatCustomSizeSection(section, 3, nullptr, c);
  const std::u16string ini = SfileGetPrinterIniPath(c);
  auto write = [&](const char16_t* width) {
    const std::u16string text = u"\uFEFF[" + std::u16string(section) + u"]\r\nwdmFreeSizeWidth=" + width + u"\r\n";
    ASSERT_TRUE(zelt::test::putFile(ini.c_str(), text.data(), text.size() * sizeof(char16_t)));
  };
  const std::vector<BYTE> devmode(c->devmode->bytes, c->devmode->bytes + sizeof(DevmodeBuffer));
  const DWORD flags = CtxGetChangeFlags(c);
  auto width = [&] {
    std::memcpy(c->devmode->bytes, devmode.data(), devmode.size());
    c->work->changeFlags = flags;
    EXPECT_EQ(UlistLoadCustomSizes(c), 1);
    return UlistGetCacheSlot(c, 3)->width;
  };
  UlistSetLoadedSizesCache(1);
  write(u"7777");
  EXPECT_EQ(width(), 7777);
  EXPECT_EQ(width(), 7777);
  write(u"88888");  // the same bytes before the first NUL
  EXPECT_EQ(width(), 88888);
}

// Without default sections the ten sizes are A4, tray 4, orientation 1;
// a defaults ini section overrides its slot.
TEST_F(CustomSizes, DefaultsIntoTheCache) {
  const std::u16string defaults = SfileGetDefaultsIniPath(c), lang = UlistGetLanguageSection(c);
  for (size_t at = defaults.find(u'\\', 3); at != std::u16string::npos; at = defaults.find(u'\\', at + 1))
    CreateDirectoryW(defaults.substr(0, at).c_str(), nullptr);
  EXPECT_EQ(UlistGetDefaultCustomSizeCount(c), 0);
  EXPECT_EQ(UlistLoadDefaultCustomSizes(c), 1);
  for (int n = 0; n < 10; ++n) {
    const CustomSizeSlot* s = UlistGetCacheSlot(c, n);
    EXPECT_EQ(s->width, 9921) << n;
    EXPECT_EQ(s->length, 14031) << n;
    EXPECT_EQ(s->tray, 4) << n;
    EXPECT_EQ(s->orientation, 1) << n;
    const std::string name = "Custom size " + std::to_string(n + 1);
    EXPECT_EQ(std::string(s->name), name);
    EXPECT_EQ(std::string(s->userName), name);
    EXPECT_EQ(std::string(s->sizeName), name + Dims(9921, 14031));
  }
  WCHAR section[261];
  UlistFormatCustomSizeSection(section, 2, nullptr, c);
  ASSERT_TRUE(ProfWriteString(section, u"wdmFreeSizeWidth", u"6000", defaults.c_str()));
  ASSERT_TRUE(ProfWriteString(section, u"wdmFreeSizeTray", u"1", defaults.c_str()));
  for (const char16_t* count : {u"9", u"10", u"11"}) {
    ASSERT_TRUE(ProfWriteString(lang.c_str(), u"FreeSizeCount", count, defaults.c_str()));
    EXPECT_EQ(UlistGetDefaultCustomSizeCount(c), std::u16string(count) == u"10" ? 10 : 0);
  }
  UlistLoadDefaultCustomSizes(c);
  EXPECT_EQ(UlistGetCacheSlot(c, 2)->width, 6000);
  EXPECT_EQ(UlistGetCacheSlot(c, 2)->length, 14031);
  EXPECT_EQ(UlistGetCacheSlot(c, 2)->tray, 1);
  // The default entry by index: tray and orientation are kept.
  SetEntry(c, u"x", 1, 1, 3, 2);
  UlistLoadDefaultCustomSizeByIndex(c, 2);
  EXPECT_EQ(Raw(c, kFreeWidth), 6000u);
  EXPECT_EQ(Raw(c, kFreeLength), 0u);
  EXPECT_EQ(Raw(c, kFreeOrient), 2u);
}

// The current custom paper and print sizes go into their slots with the
// size appended to strings 752 and 753, cut to 31 characters; other forms
// change nothing.
TEST_F(CustomSizes, CurrentCustomPaperIntoTheCache) {
  ItemSetRaw(c, kPaperFreeWidth, 6000);
  ItemSetRaw(c, kPaperFreeWidth + 1, 9000);
  ItemSetRaw(c, kPaperFreeWidth + 2, 3);
  ItemSetRaw(c, 344, 1200);
  ItemSetRaw(c, 345, 2400);
  EXPECT_EQ(UlistCacheCurrentCustomPaper(c, 256, 10), 1);
  const CustomSizeSlot* paper = UlistGetCacheSlot(c, 10);
  EXPECT_EQ(paper->width, 6000);
  EXPECT_EQ(paper->length, 9000);
  EXPECT_EQ(paper->tray, 3);
  EXPECT_EQ(std::string(paper->name), ("Custom paper size" + Dims(6000, 9000)).substr(0, 31));
  EXPECT_EQ(UlistCacheCurrentCustomPaper(c, 448, 11), 1);
  EXPECT_EQ(UlistGetCacheSlot(c, 11)->length, 2400);
  EXPECT_EQ(std::string(UlistGetCacheSlot(c, 11)->name), ("Custom print size" + Dims(1200, 2400)).substr(0, 31));
  CustomSizeSlot before = *UlistGetCacheSlot(c, 4);
  EXPECT_EQ(UlistCacheCurrentCustomPaper(c, 9, 4), 0);
  EXPECT_EQ(UlistCacheCurrentCustomPaper(c, 256, 12), 0);
  EXPECT_EQ(std::memcmp(&before, UlistGetCacheSlot(c, 4), sizeof before), 0);
}
