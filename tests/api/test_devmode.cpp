// The DEVMODE export and the quality snapshots: modes and their extra
// bits, last errors, the 600-dpi pin, mode 2 under allocation faults, mode
// 8 merges, and save / restore of the quality settings.
#include <filesystem>
#include <fstream>

#include "api_kit.h"
#include "settings/devmode_public.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "model/model_queries.h"

namespace {

using zelt::test::ApiTest;

constexpr WORD kUseUserMacro = 176, kUserPrintMacro = 179, kMachineId = 35, kResW = 38, kResH = 39, kResBoth = 152;
constexpr WORD kSelectDuplex = 58, kPrinterMemory = 10012, kCopies = 12, kBrightness = 138;

class ApiDevmode : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    setIniVersion(u"20");
    h = enable();
    ASSERT_NE(h, 0u);
    init(h, 20);
    ctx = ApiHandleFind(h);
    ASSERT_NE(ctx, nullptr);
  }
  uint64_t raw(WORD id) { return ItemGetRaw(ctx, id, nullptr); }
  std::vector<BYTE> get(int32_t mode, int32_t* result = nullptr) {
    std::vector<BYTE> dm(1236, 0);
    const int32_t r = ApiGetDevmode(h, mode, dm.data());
    if (result) *result = r;
    return dm;
  }
  ApiHandle h = 0;
  DrvContext* ctx = nullptr;
};

TEST_F(ApiDevmode, ModesActByTheirFirstBit) {
  struct Case {
    int32_t mode;
    int32_t result;
    int32_t error;  // the last error afterwards, from 7
  };
  const Case cases[] = {{1, 1236, 0}, {2, 1236, 0}, {4, 1236, 7}, {3, 1236, 0}, {6, 1236, 0},
                        {5, 1236, 0}, {0, -1, 1},   {24, -1, 1},  {0x10, -1, 1}, {-1, 1236, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ApiStateOfHandle(h)->lastError = 7;
    EXPECT_EQ(ApiGetDevmode(h, c.mode, nullptr), c.result);
    EXPECT_EQ(ApiGetLastError(h), c.error);
  }
}

// Mode 1 clears the user macro; 5 is mode 1 keeping it (its preparation
// leaves the macro alone); 3 is 1 and 6 is 2.
TEST_F(ApiDevmode, MacroSettingsByMode) {
  struct Case {
    int32_t mode;
    uint64_t use, macro;
  };
  const Case cases[] = {{1, 0, 0}, {3, 0, 0}, {5, 1, 160}, {4, 1, 160}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ItemSetRaw(ctx, kUseUserMacro, 1);
    ItemSetRaw(ctx, kUserPrintMacro, 160);
    ApiPrepareDevmodeMode(ctx, c.mode);
    EXPECT_EQ(raw(kUseUserMacro), c.use);
    EXPECT_EQ(raw(kUserPrintMacro), c.macro);
  }
  EXPECT_EQ(get(6), get(2));
  EXPECT_EQ(get(3), get(1));
}

TEST_F(ApiDevmode, ModeTwoKeepsTheSettingsWhenItsBufferCannotBeMade) {
  ItemSetRaw(ctx, kCopies, 7);
  const std::vector<BYTE> before(ctx->devmode->bytes, ctx->devmode->bytes + 1236);
  // An allocation failing at each step: the call fails with error 100 and
  // the settings as they were, or succeeds.
  for (int k = 0; k < 400; ++k) {
    ItemSetRaw(ctx, kCopies, 7);
    zplat::faults::arm("alloc", k, 1);
    const int32_t r = ApiGetDevmode(h, 2, nullptr);
    zplat::faults::disarm("alloc");
    ASSERT_NE(ctx->devmode, nullptr) << k;
    if (r == 1236) break;
    if (ApiGetLastError(h) == 100) { EXPECT_EQ(raw(kCopies), 7u) << k; }
  }
  EXPECT_EQ(ApiGetDevmode(h, 2, nullptr), 1236);
}

// Bit 0x20 asks the notification library from version 10 on.
TEST_F(ApiDevmode, NotificationBitFromVersionTen) {
  const std::string system = zplat::rootDir() + "/fs/C/Windows/System32";
  std::filesystem::create_directories(system);
  std::filesystem::copy_file(ZELT_FAKE_NOTIFY, system + "/QWPNInf.dll",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string log = zplat::rootDir() + "/fakes/notify/calls.log";
  auto calls = [&] {
    std::ifstream in(log);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind("capability", 0) == 0;
    return n;
  };
  init(h, 9);
  ASSERT_EQ(ApiGetDevmode(h, 0x21, nullptr), 1236);
  EXPECT_EQ(calls(), 0);
  init(h, 10);
  ASSERT_EQ(ApiGetDevmode(h, 0x21, nullptr), 1236);
  EXPECT_EQ(calls(), 1);
  ASSERT_EQ(ApiGetDevmode(h, 0x24, nullptr), 1236);
  EXPECT_EQ(calls(), 2);
}

// A small model of machine 130 with a duplex unit and no rules: mode 4
// pins 600 dpi exactly when the machine, the duplex unit in use, the plain
// memory (32, or 160 with the CF unit) and 1200 dpi all hold.
class ApiPinModel : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    MdlSetMissingModelText(kModel, sizeof kModel - 1);
    MdlFreeAllImages();
    setIniVersion(u"20");
  }
  static constexpr char kModel[] =
      "*FileVersion: 9.00\n"
      "*OpenUI *ZLD_rdmDstResolutionBoth: PickOne\n"
      "*DefaultZLD_rdmDstResolutionBoth: RDMDSTRESOLUTIONBOTH_4\n"
      "*ZLD_rdmDstResolutionBoth RDMDSTRESOLUTIONBOTH_3: \"\"\n"
      "*ZLD_rdmDstResolutionBoth RDMDSTRESOLUTIONBOTH_4: \"\"\n"
      "*CloseUI: *ZLD_rdmDstResolutionBoth\n"
      "*OpenUI *ZLD_rdmFuncSelectDuplex: Boolean\n"
      "*DefaultZLD_rdmFuncSelectDuplex: False\n"
      "*ZLD_rdmFuncSelectDuplex True: \"\"\n"
      "*ZLD_rdmFuncSelectDuplex False: \"\"\n"
      "*CloseUI: *ZLD_rdmFuncSelectDuplex\n";
};

TEST_F(ApiPinModel, ModeFourPinsSixHundredDpiOnMachine130) {
  constexpr WORD kDuplexUnit = 10014, kCFSupport = 293, kCFInstalled = 10063;
  struct Case {
    uint64_t machine, duplexUnit, duplex, memory, cf, resBoth;
    bool pinned;
  } cases[] = {
      {130, 1, 1, 32, 0, 4, true},   {109, 1, 1, 32, 0, 4, false}, {130, 0, 1, 32, 0, 4, false},
      {130, 1, 0, 32, 0, 4, false},  {130, 1, 1, 64, 0, 4, false}, {130, 1, 1, 160, 0, 4, false},
      {130, 1, 1, 160, 1, 4, true},  {130, 1, 1, 32, 0, 3, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.machine << " " << k.duplexUnit << k.duplex << " " << k.memory << k.cf << " "
                                    << k.resBoth);
    const ApiHandle h = enable();
    ASSERT_NE(h, 0u);
    init(h, 20);
    DrvContext* ctx = ApiHandleFind(h);
    // The fixture's model, not the sample's: no orientation feature.
    ASSERT_EQ(ExcSettingHasNode(ctx, nullptr, 7), 0);
    ASSERT_NE(ExcSettingHasNode(ctx, nullptr, kResBoth), 0);
    ctx->model->m[kMdlMachineCode - 1].n = k.machine;
    ItemSetRaw(ctx, kMachineId, k.machine);
    ItemSetRaw(ctx, kDuplexUnit, k.duplexUnit);
    ItemSetRaw(ctx, kSelectDuplex, k.duplex);
    ItemSetRaw(ctx, kPrinterMemory, k.memory);
    ItemSetRaw(ctx, kCFSupport, k.cf);
    ItemSetRaw(ctx, kCFInstalled, k.cf);
    ItemSetRaw(ctx, kResW, k.resBoth == 4 ? 1200 : 600);
    ItemSetRaw(ctx, kResH, k.resBoth == 4 ? 1200 : 600);
    ItemSetRaw(ctx, kResBoth, k.resBoth);
    std::vector<BYTE> out(1236);
    ASSERT_EQ(ApiGetDevmode(h, 4, out.data()), 1236);
    EXPECT_EQ(ItemGetRaw(ctx, kResBoth, nullptr), k.pinned ? 3u : k.resBoth);
    if (k.pinned) {
      EXPECT_EQ(ItemGetRaw(ctx, kResW, nullptr), 600u);
      EXPECT_EQ(ItemGetRaw(ctx, kResH, nullptr), 600u);
      // The DEVMODE handed out carries it.
      EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(out.data())->dmPrintQuality, 600);
    }
    disable(h);
  }
}

TEST_F(ApiDevmode, ModeEightMergesTheCallersDevmode) {
  std::vector<BYTE> dm = get(1);
  // The caller's copy count arrives; the last error stays as it was.
  ItemSetRaw(ctx, kCopies, 9);
  std::vector<BYTE> nine(1236);
  ASSERT_EQ(ApiGetDevmode(h, 4, nine.data()), 1236);
  ASSERT_EQ(ApiGetDevmode(h, 1, nullptr), 1236);
  ApiStateOfHandle(h)->lastError = 7;
  std::vector<BYTE> out(1236);
  EXPECT_EQ(ApiGetDevmodeEx(h, 8, out.data(), nine.data()), 1236);
  EXPECT_EQ(raw(kCopies), 9u);
  EXPECT_EQ(ApiGetLastError(h), 7);
  EXPECT_EQ(ApiGetDevmodeEx(h, 8, out.data(), nullptr), -1);
  EXPECT_EQ(ApiGetLastError(h), 5);
  for (int32_t mode : {9, 24, 0, -1}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(ApiGetDevmodeEx(h, mode, out.data(), dm.data()), -1);
    EXPECT_EQ(ApiGetLastError(h), 1);
  }
  // Mode 1 through the Ex export ignores the fourth argument.
  EXPECT_EQ(ApiGetDevmodeEx(h, 1, out.data(), nullptr), 1236);
}

// A DEVMODE whose sizes claim more than its buffer holds is read within
// its own sizes: a buffer of exactly dmSize + dmDriverExtra.
TEST_F(ApiDevmode, ModeEightReadsWithinTheDeclaredSizes) {
  std::vector<BYTE> dm = get(1);
  WORD size = 0, extra = 0;
  std::memcpy(&size, dm.data() + 68, 2);
  std::memcpy(&extra, dm.data() + 70, 2);
  std::vector<BYTE> exact(dm.begin(), dm.begin() + size + extra);
  EXPECT_EQ(ApiGetDevmodeEx(h, 8, nullptr, exact.data()), 1236);
  const WORD small = 64;
  std::memcpy(exact.data() + 70, &small, 2);
  exact.resize(size + small);
  EXPECT_NE(ApiGetDevmodeEx(h, 8, nullptr, exact.data()), 0);
}

TEST_F(ApiDevmode, RestoreBringsBackTheQualitySettingsOnly) {
  const uint64_t brightness = raw(kBrightness);
  // A caller's DEVMODE that changes a quality setting and another one.
  ItemWriteValue(ctx, ItemFind(ctx, kBrightness), brightness + 5);
  ItemSetRaw(ctx, kCopies, 4);
  std::vector<BYTE> changed(1236);
  ASSERT_EQ(ApiGetDevmode(h, 4, changed.data()), 1236);
  ItemWriteValue(ctx, ItemFind(ctx, kBrightness), brightness);
  ItemSetRaw(ctx, kCopies, 1);
  ASSERT_EQ(ApiSaveQuality(h), 1);
  ASSERT_EQ(ApiGetDevmodeEx(h, 8, nullptr, changed.data()), 1236);
  EXPECT_EQ(raw(kCopies), 4u);
  EXPECT_EQ(ApiRestoreQuality(h), 1);
  EXPECT_EQ(raw(kBrightness), brightness);
  EXPECT_EQ(raw(kCopies), 4u);
}

// The saved copy is read at the constant section bases, whatever the
// copy's header says.
TEST_F(ApiDevmode, SavedValuesUseTheConstantBases) {
  ASSERT_EQ(ApiSaveQuality(h), 1);
  DevmodeBuffer* saved = ApiStateOfHandle(h)->savedQuality;
  const uint64_t before = ApiReadSavedValue(ItemFind(ctx, kBrightness), saved);
  EXPECT_EQ(before, raw(kBrightness));
  // A header whose bases point elsewhere changes nothing read.
  std::memset(saved->bytes + 361, 0xFF, 6);
  EXPECT_EQ(ApiReadSavedValue(ItemFind(ctx, kBrightness), saved), before);
  EXPECT_EQ(ApiRestoreQuality(h), 1);
}

}  // namespace

namespace {

// Enable, a merge that changes quality and other settings, restore: every
// quality setting as at enable (the user macro among them), every other
// setting as the merge left it.
TEST_F(ApiDevmode, RestoreAfterAMergeKeepsTheMergesOtherSettings) {
  auto* rows = TableRows<ContextItem>(ctx->items);
  const WORD count = ctx->items->count;
  auto values = [&] {
    std::vector<uint64_t> v(count);
    for (WORD i = 0; i < count; ++i)
      if (!ItemIsTextType(ItemType(&rows[i]))) v[i] = ItemGetRaw(ctx, WORD(rows[i].id), nullptr);
    return v;
  };
  const std::vector<uint64_t> atEnable = values();
  // The caller's DEVMODE: brightness, contrast and the copy count changed.
  ItemWriteValue(ctx, ItemFind(ctx, kBrightness), raw(kBrightness) + 3);
  ItemWriteValue(ctx, ItemFind(ctx, 139), raw(139) + 2);  // rdmContrast
  ItemSetRaw(ctx, kCopies, 5);
  std::vector<BYTE> caller(1236);
  ASSERT_EQ(ApiGetDevmode(h, 4, caller.data()), 1236);
  ASSERT_EQ(ApiGetDevmode(h, 1, nullptr), 1236);
  ASSERT_EQ(ApiGetDevmodeEx(h, 8, nullptr, caller.data()), 1236);
  const std::vector<uint64_t> merged = values();
  ASSERT_NE(merged[ItemFind(ctx, kBrightness) - rows], atEnable[ItemFind(ctx, kBrightness) - rows]);
  ASSERT_EQ(ApiRestoreQuality(h), 1);
  const std::vector<uint64_t> restored = values();
  for (WORD i = 0; i < count; ++i) {
    if (ItemIsTextType(ItemType(&rows[i]))) continue;
    const bool quality = (rows[i].state & (kItemStateQuality | 0x20)) || rows[i].id == 177 || rows[i].id == 178 ||
                         rows[i].id == 176;
    if (quality)
      EXPECT_EQ(restored[i], atEnable[i]) << rows[i].id;
    else
      EXPECT_EQ(restored[i], merged[i]) << rows[i].id;
  }
}

}  // namespace
