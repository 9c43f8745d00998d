// The device-capability lists: parallel paper lists, custom sizes, bins,
// resolutions, extents and colour, and the count-only answer against the
// fill over random merged DEVMODEs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "features/ui_device_caps.h"
#include "model/caps_lists.h"
#include "model/model_queries.h"
#include "model/model_records.h"
#include "model/rules.h"
#include "model_context.h"
#include "model_names.h"
#include "fixture_queue.h"
#include "settings/ctx_services.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/name_tables.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/user_lists.h"
#include "test_library.h"
#include "zrc_compile.h"

namespace {

using zelt::test::ModelContextTest;

enum : WORD { kPaperSize = 8, kDefaultSource = 13, kOutPaperSize = 46, kDspUnit = 171, kTray1Paper = 10175 };
constexpr char kHead[] = "*FileVersion: 9.00\n*Judge 1=Always: ZLD_dmCopies >= 0\n";

WORD valueId(const char* name) {
  const ValueNameDef* row = TblFindValueNameByName(name);
  return row ? static_cast<WORD>(row->valueId) : 0;
}

std::u16string cellText(const WCHAR* cell, int units) {
  int n = 0;
  while (n < units && cell[n]) ++n;
  return std::u16string(cell, cell + n);
}

// An excluded-always group for `values` of `feature`.
std::string excludeAlways(const std::string& feature, std::initializer_list<const char*> values) {
  std::string s = "*Item 1=Off1: {";
  for (const char* v : values) s += std::string(" { ") + v + " Always NULL NULL }";
  return s + " }\n*Exclusive: { { " + feature + " NULL NULL Off1 NULL NULL NULL NULL } }\n";
}

class CapsLists : public ModelContextTest {
 protected:
  void TearDown() override {
    zelt::test::setModuleTable(nullptr, 0);
    ModelContextTest::TearDown();
  }
  // One list, counted and then filled into exactly the count: both answers,
  // and the fill checked against a guard entry past the end.
  template <class T>
  std::vector<T> both(int (*count)(DrvContext*, T*, WORD), WORD setting, int* result) {
    const int n = count(ctx, nullptr, setting);
    *result = n;
    if (n <= 0) return {};
    std::vector<T> out(static_cast<size_t>(n) + 1);
    std::memset(static_cast<void*>(&out.back()), 0x5A, sizeof(T));
    EXPECT_EQ(count(ctx, out.data(), setting), n);
    T guard;
    std::memset(static_cast<void*>(&guard), 0x5A, sizeof(T));
    EXPECT_EQ(std::memcmp(&out.back(), &guard, sizeof(T)), 0) << "fill wrote past the count";
    out.pop_back();
    return out;
  }
  std::vector<std::u16string> names(int (*list)(DrvContext*, WCHAR*, int, WORD), int units, WORD setting) {
    const int n = list(ctx, nullptr, units, setting);
    if (n <= 0) return {};
    std::vector<WCHAR> cells(static_cast<size_t>(n + 1) * static_cast<size_t>(units), u'#');
    EXPECT_EQ(list(ctx, cells.data(), units, setting), n);
    for (int i = 0; i < units; ++i) EXPECT_EQ(cells[static_cast<size_t>(n) * units + i], u'#') << "past the count";
    std::vector<std::u16string> out;
    for (int i = 0; i < n; ++i) out.push_back(cellText(cells.data() + static_cast<size_t>(i) * units, units));
    return out;
  }
  std::vector<int32_t> resolutions(int mode) {
    const int n = CapsListResolutions(ctx, nullptr, mode);
    EXPECT_GE(n, 1);
    std::vector<int32_t> out(static_cast<size_t>(n) * (mode == 0 ? 2 : 1) + 1, 0x5A5A5A5A);
    EXPECT_EQ(CapsListResolutions(ctx, out.data(), mode), n);
    EXPECT_EQ(out.back(), 0x5A5A5A5A) << "past the count";
    out.pop_back();
    return out;
  }
  // Stores custom size `slot` as a user saves it: name, width, length.
  void storeCustomSize(int slot, const char16_t* name, DWORD width, DWORD length) {
    const WCHAR* ini = SfileGetPrinterIniPath(ctx);
    ASSERT_NE(ini, nullptr);
    std::u16string folder = ini;
    CreateDirectoryW(folder.substr(0, folder.rfind(u'\\')).c_str(), nullptr);
    CtxPushSnapshot(ctx);
    ItemSetText(ctx, ItemFind(ctx, 935), name);  // wdmFreeSizeName
    ItemSetRaw(ctx, 936, width);
    ItemSetRaw(ctx, 937, length);
    ASSERT_EQ(UlistSaveCustomSizeByIndex(ctx, slot), 1);
    CtxPopSnapshot(ctx, 1);
  }
  DrvContext* ctx = nullptr;
};

// Both samples: every paper, bin and resolution value has a usable
// value-name row, and the language library names every paper and bin.
TEST_F(CapsLists, SamplesNameEveryListValue) {
  HMODULE lib = zelt::test::loadLanguageLibrary();
  ASSERT_NE(lib, nullptr);
  const struct {
    const char* file;
    int values;  // papers + bins + resolution values of both resolution features
  } samples[] = {{"zelt-full.zmd", 19 + 7 + 3 + 2}, {"zelt-small.zmd", 2 + 3}};
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.file);
    ctx = buildOnSample(sample.file);
    ASSERT_NE(ctx, nullptr);
    int walked = 0;
    for (WORD option : {WORD(kPaperSize), WORD(kDefaultSource), WORD(38), WORD(152)}) {
      const OptionNode* node = MdlFindOptionSlot(option, ctx);
      if (option == kPaperSize || option == kDefaultSource) {
        ASSERT_NE(node, nullptr) << option;
      }
      if (!node) continue;
      for (const BYTE* v = MdlNodeValues(node); v; v = MdlValueNext(v), ++walked) {
        const ValueNameDef* row = TblFindValueName(option, MdlValueId(v));
        ASSERT_NE(row, nullptr) << "option " << option << " value " << MdlValueId(v);
        EXPECT_EQ(row->usable, 1) << row->name;
        if (option != kPaperSize && option != kDefaultSource) continue;
        WCHAR text[64] = {};
        EXPECT_GT(LoadStringW(lib, MdlValueId(v), text, 64), 0) << "no name for " << row->name;
      }
    }
    EXPECT_EQ(walked, sample.values);
  }
  FreeLibrary(lib);
}

TEST_F(CapsLists, ExcludedPaperLeavesAllThreeListsAlike) {
  ctx = buildOn(
      std::string(kHead) +
      "*OpenUI *ZLD_dmPaperSize: PickPage\n"
      "*ZLD_dmPaperSize RDMOUTPAPERSIZE_8: \"\"\n*PageMMValue ZLD_dmPaperSize RDMOUTPAPERSIZE_8: \"2970 4200\"\n"
      "*ZLD_dmPaperSize RDMOUTPAPERSIZE_9: \"\"\n*PageMMValue ZLD_dmPaperSize RDMOUTPAPERSIZE_9: \"2100 2970\"\n"
      "*ZLD_dmPaperSize RDMOUTPAPERSIZE_1: \"\"\n*PageMMValue ZLD_dmPaperSize RDMOUTPAPERSIZE_1: \"2159 2794\"\n"
      "*CloseUI: *ZLD_dmPaperSize\n" +
      excludeAlways("ZLD_dmPaperSize", {"RDMOUTPAPERSIZE_9"}));
  ASSERT_NE(ctx, nullptr);
  ctx->langLibrary = zelt::test::loadLanguageLibrary();
  int n = 0, m = 0;
  EXPECT_EQ(both(CapsListPapers, kPaperSize, &n), (std::vector<WORD>{8, 1}));
  std::vector<POINT> sizes = both(CapsGetPaperSizes, kPaperSize, &m);
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0].x, 2970);
  EXPECT_EQ(sizes[0].y, 4200);
  EXPECT_EQ(sizes[1].x, 2159);
  EXPECT_EQ(sizes[1].y, 2794);
  EXPECT_EQ(names(CapsListPaperNames, 64, kPaperSize), (std::vector<std::u16string>{u"A3", u"Letter"}));
  // The other names of the lists answer the same.
  EXPECT_EQ(CapsGetPapers(ctx, nullptr, kPaperSize), 2);
  EXPECT_EQ(CapsGetPaperNames(ctx, nullptr, 64, kPaperSize), 2);
  FreeLibrary(ctx->langLibrary);
  ctx->langLibrary = nullptr;
}

// A value without a value-name row of its own item ends every paper and
// bin list with -1 (never a partial list); nothing left also gives -1.
TEST_F(CapsLists, MissingRowsAndMissingFeaturesAnswerMinusOne) {
  struct Case {
    const char* what;
    std::string model;
  } cases[] = {
      {"no features", std::string(kHead)},
      {"paper named for another item",
       std::string(kHead) + "*OpenUI *ZLD_dmPaperSize: PickPage\n*ZLD_dmPaperSize RDMOUTPAPERSIZE_8: \"\"\n"
                            "*ZLD_dmPaperSize DMORIENTATION_2: \"\"\n*CloseUI: *ZLD_dmPaperSize\n"
                            "*OpenUI *ZLD_dmDefaultSource: PickSlot\n*ZLD_dmDefaultSource DMDEFAULTSOURCE_1: \"\"\n"
                            "*ZLD_dmDefaultSource DMORIENTATION_2: \"\"\n*CloseUI: *ZLD_dmDefaultSource\n"},
      {"everything excluded", std::string(kHead) +
                                  "*OpenUI *ZLD_dmPaperSize: PickPage\n*ZLD_dmPaperSize RDMOUTPAPERSIZE_8: \"\"\n"
                                  "*CloseUI: *ZLD_dmPaperSize\n" +
                                  excludeAlways("ZLD_dmPaperSize", {"RDMOUTPAPERSIZE_8"})},
  };
  for (const Case& c : cases) {
    ctx = buildOn(c.model);
    ASSERT_NE(ctx, nullptr) << c.what;
    WORD codes[8] = {};
    POINT sizes[8] = {};
    WCHAR cells[8 * 64] = {};
    EXPECT_EQ(CapsListPapers(ctx, codes, kPaperSize), -1) << c.what;
    EXPECT_EQ(CapsGetPaperSizes(ctx, sizes, kPaperSize), -1) << c.what;
    EXPECT_EQ(CapsListPaperNames(ctx, cells, 64, kPaperSize), -1) << c.what;
    EXPECT_EQ(CapsListBins(ctx, codes, kDefaultSource), -1) << c.what;
    EXPECT_EQ(CapsListBinNames(ctx, cells, 24, kDefaultSource), -1) << c.what;
    EXPECT_EQ(codes[0], 0) << c.what << ": a failing list wrote";
    // The resolution list falls back to the model's default.
    EXPECT_EQ(resolutions(0), (std::vector<int32_t>{600, 600})) << c.what;
  }
}

// Another list setting (the output paper) lists every value, excluded or
// not, and its names take the same walk.
TEST_F(CapsLists, AnotherListSettingListsEveryValue) {
  ctx = buildOn(std::string(kHead) +
                "*OpenUI *ZLD_rdmOutPaperSize: PickOne\n*ZLD_rdmOutPaperSize RDMOUTPAPERSIZE_8: \"\"\n"
                "*ZLD_rdmOutPaperSize RDMOUTPAPERSIZE_9: \"\"\n*CloseUI: *ZLD_rdmOutPaperSize\n" +
                excludeAlways("ZLD_rdmOutPaperSize", {"RDMOUTPAPERSIZE_9"}));
  ASSERT_NE(ctx, nullptr);
  int n = 0;
  EXPECT_EQ(both(CapsListPapers, kOutPaperSize, &n), (std::vector<WORD>{8, 9}));
  EXPECT_EQ(names(CapsListPaperNames, 16, kOutPaperSize).size(), 2u);
  EXPECT_EQ(CapsListPapers(ctx, nullptr, kPaperSize), -1);  // no paper feature
}

TEST_F(CapsLists, CustomSizesShowTheUsersNamesAndSizes) {
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  storeCustomSize(0, u"Postcard", 4724, 6992);  // 100 x 148 mm
  storeCustomSize(3, u"Banner", 14173, 28346);  // 300 x 600 mm
  storeCustomSize(9, u"Hostile", 0x7FFFFFFFu, 0x80000000u);
  ItemSetRaw(ctx, 340, 18897);  // the custom paper size of form 256: 400 mm wide
  ItemSetRaw(ctx, 341, 23622);  // 500 mm long
  ctx->langLibrary = zelt::test::loadLanguageLibrary();
  int n = 0, m = 0;
  std::vector<WORD> codes = both(CapsListPapers, kPaperSize, &n);
  std::vector<POINT> sizes = both(CapsGetPaperSizes, kPaperSize, &m);
  std::vector<std::u16string> text = names(CapsListPaperNames, 64, kPaperSize);
  ASSERT_EQ(codes.size(), 19u);
  ASSERT_EQ(sizes.size(), codes.size());
  ASSERT_EQ(text.size(), codes.size());
  auto at = [&](WORD code) {
    for (size_t i = 0; i < codes.size(); ++i)
      if (codes[i] == code) return i;
    ADD_FAILURE() << "paper " << code << " not listed";
    return size_t(0);
  };
  EXPECT_EQ(text[at(9)], u"A4");
  EXPECT_EQ(sizes[at(9)].x, 2100);
  EXPECT_EQ(text[at(384)], u"Postcard");
  EXPECT_EQ(sizes[at(384)].x, 1000);
  EXPECT_EQ(sizes[at(384)].y, 1480);  // dots round up to the next 0.1 mm
  EXPECT_EQ(text[at(387)], u"Banner");
  EXPECT_EQ(sizes[at(387)].x, 3000);
  EXPECT_EQ(sizes[at(387)].y, 6000);
  // 256 keeps its resource name but takes the size of slot 10.
  EXPECT_EQ(text[at(256)], u"Custom Paper Size");
  EXPECT_EQ(sizes[at(256)].x, 4000);
  EXPECT_EQ(sizes[at(256)].y, 5000);
  // Hostile dots convert in 64 bits and stay inside the output type.
  const CustomSizeSlot* hostile = UlistGetCacheSlot(ctx, 9);
  ASSERT_NE(hostile, nullptr);
  for (LONG v : {sizes[at(393)].x, sizes[at(393)].y}) EXPECT_GE(v, 0);
  const int64_t w = hostile->width;
  EXPECT_EQ(sizes[at(393)].x, w <= 0 ? 0 : (w * 254 + 1199) / 1200);
  FreeLibrary(ctx->langLibrary);
  ctx->langLibrary = nullptr;
}

// Names are cut to their cell, never inside a surrogate pair.
TEST_F(CapsLists, NamesAreCutToTheirCells) {
  std::string bytes, error;
  ASSERT_TRUE(
      zrc::compile("STRINGTABLE\nBEGIN\n 2, \"AB\\xD83D\\xDE00CD\"\n 5, \"Tray two is long\"\nEND\n", bytes, error))
      << error;
  std::filesystem::create_directories(zplat::rootDir() + "/fs/C");
  const std::string path = zplat::rootDir() + "/fs/C/cut.dll";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  ctx->langLibrary = LoadLibraryW(u"C:\\cut.dll");
  ASSERT_NE(ctx->langLibrary, nullptr);
  // The sample's bins in model order: 7, 1 (string 2), 3, 2 (string 5), ...
  ASSERT_EQ(CapsListBins(ctx, nullptr, kDefaultSource), 7);
  for (int units : {3, 4, 24}) {
    std::vector<std::u16string> cut = names(CapsListBinNames, units, kDefaultSource);
    ASSERT_EQ(cut.size(), 7u);
    const std::u16string tray1 = cut[1], tray2 = cut[3];
    if (units == 3) {
      EXPECT_EQ(tray1, u"AB") << "a surrogate pair was split";
    }
    if (units == 4) {
      EXPECT_EQ(tray1, u"AB\xD83D\xDE00");
    }
    if (units == 24) {
      EXPECT_EQ(tray2, u"Tray two is long");
    }
    if (units == 4) {
      EXPECT_EQ(tray2, u"Tray");
    }
  }
  WCHAR cell[8];
  EXPECT_EQ(CapsListBinNames(ctx, cell, 0, kDefaultSource), -1);
  FreeLibrary(ctx->langLibrary);
  ctx->langLibrary = nullptr;
}

int AnswerAll(DrvContext*, DWORD code, void* param, void*) {
  if (code == kFmEventAllBins && param) static_cast<FmRecord<kFmEventAllBins>*>(param)->answer = 1;
  return 0;
}

TEST_F(CapsLists, BinsFollowTheRulesUnlessAModuleAsksForAll) {
  for (bool module : {false, true}) {
    FeatureModule row{0, nullptr, nullptr, nullptr, AnswerAll};
    zelt::test::setModuleTable(module ? &row : nullptr, module ? 1 : 0);
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    // Tray 1 holds A3 while A4 is asked for: the rules exclude tray 1.
    ItemSetRaw(ctx, 7, 1);
    ItemSetRaw(ctx, kPaperSize, 9);
    ItemSetRaw(ctx, kOutPaperSize, 9);
    ItemSetRaw(ctx, kDefaultSource, 1);
    ItemSetRaw(ctx, kTray1Paper, 8);
    ASSERT_EQ(RuleIsExcluded(MdlFindOptionSlot(kDefaultSource, ctx), valueId("DMDEFAULTSOURCE_1"), ctx), 1);
    int n = 0;
    std::vector<WORD> bins = both(CapsListBins, kDefaultSource, &n);
    if (module)
      EXPECT_EQ(bins, (std::vector<WORD>{7, 1, 3, 2, 256, 11, 4}));
    else
      EXPECT_EQ(bins, (std::vector<WORD>{7, 3, 2, 256, 11, 4}));
    EXPECT_EQ(CapsGetBins(ctx, nullptr, kDefaultSource), n);
    EXPECT_EQ(CapsGetBinNames(ctx, nullptr, 24, kDefaultSource), n);
  }
}

TEST_F(CapsLists, Resolutions) {
  const std::string numericW =
      "*OpenUI *ZLD_rdmDstResolutionW: Numeric\n*NumericValue: 600 \"0 150 1 2400 0 0 1 1\"\n"
      "*CloseUI: *ZLD_rdmDstResolutionW\n";
  struct Case {
    const char* what;
    std::string model;
    int32_t raw;  // rdmDstResolutionW set after the build (0: left)
    std::vector<int32_t> pairs, codes;
  } cases[] = {
      {"codes 3 and 17 are one pair",
       numericW + "*OpenUI *ZLD_rdmDstResolutionBoth: PickOne\n*ZLD_rdmDstResolutionBoth RDMDSTRESOLUTIONBOTH_3: \"\"\n"
                  "*ZLD_rdmDstResolutionBoth RDMDSTRESOLUTIONBOTH_17: \"\"\n*CloseUI: *ZLD_rdmDstResolutionBoth\n",
       600,
       {600, 600},
       {3}},
      {"numeric both",
       numericW + "*OpenUI *ZLD_rdmDstResolutionBoth: Numeric\n*NumericValue: 3 \"0 1 1 37 0 0 1 1\"\n"
                  "*CloseUI: *ZLD_rdmDstResolutionBoth\n",
       1200,
       {1200, 1200},
       {4}},
      {"numeric without a value", numericW, -1, {600, 600}, {3}},
      {"no resolution feature", "", 0, {600, 600}, {3}},
      {"pick one",
       "*OpenUI *ZLD_rdmDstResolutionW: PickOne\n*ZLD_rdmDstResolutionW RDMDSTRESOLUTIONW_300: \"\"\n"
       "*ZLD_rdmDstResolutionW RDMDSTRESOLUTIONW_1200: \"\"\n*ZLD_rdmDstResolutionW RDMDSTRESOLUTIONW_150: \"\"\n"
       "*CloseUI: *ZLD_rdmDstResolutionW\n",
       0,
       {300, 300, 1200, 1200, 150, 150},
       {1, 4, 33}},
      {"pick one with a foreign value",
       "*OpenUI *ZLD_rdmDstResolutionW: PickOne\n"
       "*ZLD_rdmDstResolutionW RDMDSTRESOLUTIONW_300: \"\"\n"
       "*ZLD_rdmDstResolutionW DMORIENTATION_2: \"\"\n*CloseUI: *ZLD_rdmDstResolutionW\n",
       0,
       {600, 600},
       {3}},
  };
  for (const Case& c : cases) {
    ctx = buildOn(std::string(kHead) + c.model);
    ASSERT_NE(ctx, nullptr) << c.what;
    if (c.raw > 0) ItemSetRaw(ctx, 38, static_cast<uint16_t>(c.raw));
    if (c.raw < 0) ItemSetRaw(ctx, 38, 0);
    EXPECT_EQ(resolutions(0), c.pairs) << c.what;
    EXPECT_EQ(resolutions(1), c.codes) << c.what;
    std::vector<LONG> viaPairs(c.pairs.size());
    EXPECT_EQ(CapsGetResolutions(ctx, viaPairs.data()), static_cast<int>(c.pairs.size() / 2)) << c.what;
    // A short buffer takes the head of the list and learns the whole count;
    // nothing lands past the room given.
    const int total = static_cast<int>(c.codes.size());
    for (int room : {0, 1}) {
      std::vector<int32_t> head(3, 0x5A5A5A5A);
      EXPECT_EQ(CapsListResolutionsUpTo(ctx, head.data(), room, 1), total) << c.what << " room " << room;
      if (room == 1) {
        EXPECT_EQ(head[0], c.codes[0]) << c.what;
      }
      EXPECT_EQ(head[static_cast<size_t>(room)], 0x5A5A5A5A) << c.what << " room " << room;
    }
  }
  EXPECT_EQ(CapsListResolutions(ctx, nullptr, 2), -1);
  EXPECT_EQ(CapsListResolutionsUpTo(ctx, nullptr, -1, 0), -1);
}

TEST_F(CapsLists, ExtentsAngleAndFixedAnswers) {
  POINTS p{};
  EXPECT_EQ(UiDeviceCapabilities(nullptr, nullptr, DC_MINEXTENT, &p, nullptr), (1480 << 16) | 900);
  EXPECT_EQ(p.x, 900);
  EXPECT_EQ(p.y, 1480);
  EXPECT_EQ(UiDeviceCapabilities(nullptr, nullptr, DC_MAXEXTENT, &p, nullptr), (6000 << 16) | 3050);
  EXPECT_EQ(p.x, 3050);
  EXPECT_EQ(p.y, 6000);
  EXPECT_EQ(UiDeviceCapabilities(nullptr, nullptr, DC_ORIENTATION, nullptr, nullptr), 90);
  EXPECT_EQ(UiDeviceCapabilities(nullptr, nullptr, DC_SIZE, nullptr, nullptr), 220);
  EXPECT_EQ(UiDeviceCapabilities(nullptr, nullptr, DC_EXTRA, nullptr, nullptr), 1016);
  for (WORD other : {WORD(0), WORD(DC_MANUFACTURER), WORD(DC_MODEL), WORD(DC_PRINTERMEM), WORD(34), WORD(0xFFFF)})
    EXPECT_EQ(UiDeviceCapabilities(printer, nullptr, other, nullptr, nullptr), -1) << other;
  EXPECT_EQ(UiDeviceCapabilities(nullptr, nullptr, DC_PAPERS, nullptr, nullptr), -1);
  // A context that shows inches gets the same answer.
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  ItemSetRaw(ctx, kDspUnit, 1);
  EXPECT_EQ(CapsGetExtent(ctx, &p, 4), (1480 << 16) | 900);
  EXPECT_EQ(CapsGetExtent(ctx, &p, 5), (6000 << 16) | 3050);
}

// DC_COLORDEVICE from the queue's own DEVMODE and the colour lock.
TEST_F(CapsLists, ColorDeviceTruthTable) {
  struct Case {
    const char* what;
    bool colourBit;
    DWORD lock;
    short dmColor;
    WORD driverExtra;
    int expected;
  } cases[] = {
      {"monochrome machine", false, 0, 2, 1016, 0},  {"colour machine", true, 0, 1, 1016, 1},
      {"locked at monochrome", true, 1, 1, 1016, 0}, {"locked at colour", true, 1, 2, 1016, 1},
      {"foreign record", true, 0, 2, 0, -1},
  };
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));  // may write printer data
  int q = 0;
  for (const Case& c : cases) {
    std::string record(1236, '\0');
    auto* dm = reinterpret_cast<DEVMODEW*>(record.data());
    dm->dmSize = 220;
    dm->dmDriverExtra = c.driverExtra;
    dm->dmColor = c.dmColor;
    record[810] = c.colourBit ? 1 : 0;
    if (c.driverExtra != 1016) record.resize(220);
    const std::u16string name = u"C" + std::u16string(1, char16_t(u'0' + q++));
    std::string why;
    ASSERT_TRUE(zelt::test::addFixtureQueue(name, record, &why)) << why;
    HANDLE h = nullptr;
    std::u16string n = name;
    PRINTER_DEFAULTSW rights{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(n.data(), &h, &rights));
    PdataWriteBinary(h, &c.lock, sizeof c.lock, u"LockColor");
    EXPECT_EQ(UiDeviceCapabilities(h, nullptr, DC_COLORDEVICE, nullptr, nullptr), c.expected) << c.what;
    ClosePrinter(h);
    dm = reinterpret_cast<DEVMODEW*>(record.data());
    if (c.driverExtra == 1016) {
      EXPECT_EQ(CapsIsColorDevice(BYTE(c.lock), dm), c.expected) << c.what;
    }
  }
  EXPECT_EQ(CapsIsColorDevice(0, nullptr), -1);
  EXPECT_EQ(UiDeviceCapabilities(printer, nullptr, DC_COLORDEVICE, nullptr, nullptr), -1);  // no DEVMODE
}

// Through the entry point on the sample queue: the three paper lists are
// parallel, and a caller's DEVMODE is merged from a copy of its own size.
TEST_F(CapsLists, EntryPointListsAreParallel) {
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  std::vector<BYTE> app(ctx->devmode->bytes, ctx->devmode->bytes + kDmDevmodeSize);
  for (int round = 0; round < 2; ++round) {
    const DEVMODEW* dm = round ? reinterpret_cast<const DEVMODEW*>(app.data()) : nullptr;
    const int papers = UiDeviceCapabilities(printer, nullptr, DC_PAPERS, nullptr, dm);
    ASSERT_EQ(papers, 19);
    std::vector<WORD> codes(papers);
    std::vector<POINT> sizes(papers);
    std::vector<WCHAR> cells(static_cast<size_t>(papers) * 64);
    EXPECT_EQ(UiDeviceCapabilities(printer, nullptr, DC_PAPERS, codes.data(), dm), papers);
    EXPECT_EQ(UiDeviceCapabilities(printer, nullptr, DC_PAPERSIZE, sizes.data(), dm), papers);
    EXPECT_EQ(UiDeviceCapabilities(printer, nullptr, DC_PAPERNAMES, cells.data(), dm), papers);
    EXPECT_EQ(codes[0], 8);
    EXPECT_EQ(sizes[0].x, 2970);
    EXPECT_EQ(UiDeviceCapabilities(printer, nullptr, DC_BINS, nullptr, dm), 7);
    EXPECT_EQ(UiDeviceCapabilities(printer, nullptr, DC_BINNAMES, nullptr, dm), 7);
    std::vector<LONG> res(2 * 3);
    const int r = UiDeviceCapabilities(printer, nullptr, DC_ENUMRESOLUTIONS, nullptr, dm);
    ASSERT_GE(r, 1);
    ASSERT_LE(r, 3);
    EXPECT_EQ(UiDeviceCapabilities(printer, nullptr, DC_ENUMRESOLUTIONS, res.data(), dm), r);
    EXPECT_EQ(res[0], 300);
  }
}

// The count-only answer of every list equals what its fill writes, over
// DEVMODEs with random bytes merged into the context.
TEST_F(CapsLists, CountOnlyEqualsFillOverRandomDevmodes) {
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  const std::vector<BYTE> base(ctx->devmode->bytes, ctx->devmode->bytes + kDmDevmodeSize);
  std::mt19937 rng(20261212);
  int filled = 0;
  for (int iter = 0; iter < 200; ++iter) {
    std::vector<BYTE> app = base;
    const int changes = 1 + static_cast<int>(rng() % 24);
    for (int k = 0; k < changes; ++k) {
      // Mostly the public fields and the start of the private part.
      const size_t at = rng() % 4 ? 44 + rng() % 400 : rng() % app.size();
      app[at] = static_cast<BYTE>(rng());
    }
    ASSERT_EQ(DmMergeIncomingN(ctx, reinterpret_cast<const DEVMODEW*>(app.data()), app.size(), 0x1000008), 1);
    int n = 0;
    both(CapsListPapers, kPaperSize, &n);
    if (n > 0) ++filled;
    const int papers = n;
    both(CapsGetPaperSizes, kPaperSize, &n);
    EXPECT_EQ(n, papers) << "iteration " << iter;
    EXPECT_EQ(static_cast<int>(names(CapsListPaperNames, 64, kPaperSize).size()), papers > 0 ? papers : 0);
    const int bins = CapsListBins(ctx, nullptr, kDefaultSource);
    both(CapsListBins, kDefaultSource, &n);
    EXPECT_EQ(static_cast<int>(names(CapsListBinNames, 24, kDefaultSource).size()), bins > 0 ? bins : 0);
    resolutions(0);
    resolutions(1);
  }
  EXPECT_GT(filled, 100);
}

// A failed allocation anywhere in the call gives -1 or the whole list,
// never a partial or overlong fill, and leaks nothing.
TEST_F(CapsLists, AllocationFailuresGiveMinusOneOrTheWholeList) {
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  const std::vector<BYTE> app(ctx->devmode->bytes, ctx->devmode->bytes + kDmDevmodeSize);
  const auto* dm = reinterpret_cast<const DEVMODEW*>(app.data());
  const int papers = UiDeviceCapabilities(printer, nullptr, DC_PAPERS, nullptr, dm);
  ASSERT_EQ(papers, 19);
  bool reachedTheEnd = false;
  for (int k = 0; k < 400 && !reachedTheEnd; ++k) {
    std::vector<WORD> out(static_cast<size_t>(papers) + 1, 0xA5A5);
    zplat::faults::arm("alloc", k, 1);
    const int n = UiDeviceCapabilities(printer, nullptr, DC_PAPERS, out.data(), dm);
    reachedTheEnd = zplat::faults::calls("alloc") <= k;
    zplat::faults::disarm("alloc");
    EXPECT_TRUE(n == -1 || n == papers) << "allocation " << k << " gave " << n;
    EXPECT_EQ(out.back(), 0xA5A5) << "allocation " << k << " wrote past the count";
  }
  EXPECT_TRUE(reachedTheEnd);
}

}  // namespace
