// Capabilities whose answers hang on what a model describes or on what is
// stored beside it: margin limits at the edges of their conversion to
// 0.1 mm, the stored watermarks' ids and names, the N-up layouts of every
// kind with the kind lock, the output trays a command table offers, a tray
// the model does not name, and the largest custom extent.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api/api_caps.h"
#include "api/api_caps_internal.h"
#include "api_kit.h"
#include "caps_model.h"
#include "fixture_queue.h"
#include "pjl_fixture.h"
#include "settings/devmode_layout.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "zplat/codepage.h"

namespace {

using zelt::test::ApiTest;

enum : WORD {
  kWmKind = 117,
  kWmId = 118,
  kWmCharName = 951,
  kWmImageName = 952,
  kNupType = 92,
  kDmCopies = 12,
  kDspUnit = 171,
  kFuncSelectMark = 64,
  kNupPostKind = 91,
  kNupKindLockBit = 10421,
  kOutputTrayId = 53,
};

constexpr UINT kStringOther = 204;

// Puts the shared command table back however a test ends.
struct CommandTableReset {
  ~CommandTableReset() { zelt::test::setPjlTable(nullptr); }
};

class CapsModels : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    kept = zelt::test::capsModelText(zelt::test::sampleText("zelt-full.zmd"));
    MdlFreeAllImages();
    MdlSetMissingModelText(kept.data(), static_cast<uint32_t>(kept.size()));
  }
  // The two-call protocol into a buffer of exactly the counted size.
  std::vector<uint32_t> values(ApiHandle h, uint32_t id) {
    const int32_t n = ApiGetCaps(h, id, nullptr);
    if (n <= 0) return {};
    std::vector<uint32_t> out(size_t(n), 0xEEEEEEEE);
    EXPECT_EQ(ApiGetCaps(h, id, out.data()), n) << "capability " << id;
    return out;
  }
  // The name cells of `id` (`width` bytes each) through the two-call
  // protocol; every cell must end inside itself.
  std::vector<std::string> cells(ApiHandle h, uint32_t id, size_t width) {
    const int32_t n = ApiGetCaps(h, id, nullptr);
    if (n <= 0) return {};
    std::vector<char> raw(size_t(n) * width, 'x');
    EXPECT_EQ(ApiGetCaps(h, id, raw.data()), n) << "capability " << id;
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; ++i) {
      const char* cell = raw.data() + size_t(i) * width;
      EXPECT_NE(std::memchr(cell, 0, width), nullptr) << "capability " << id << " cell " << i;
      out.emplace_back(cell, strnlen(cell, width));
    }
    return out;
  }
  // String 204 of the queue's language library in the ANSI code page,
  // read from the library itself: a handle's context reaches its driver
  // folder only inside a call.
  std::string otherText() {
    HMODULE library = zelt::test::loadLanguageLibrary();
    WCHAR wide[1025] = {};
    if (library) LoadStringW(library, kStringOther, wide, 1025);
    if (library) FreeLibrary(library);
    char ansi[1025] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, sizeof ansi, nullptr, nullptr);
    return ansi;
  }
  std::vector<BYTE> devmodeBytes(ApiHandle h) {
    DrvContext* ctx = ApiHandleFind(h);
    return {ctx->devmode->bytes, ctx->devmode->bytes + DmBufferSize()};
  }
};

// Limits in 1200-dpi dots answer in 0.1 mm rounded up in magnitude, the
// sign kept, over the whole i32 range; a half the model gives no numeric
// range answers -1 (error 100) without touching the buffer, while the
// other half of its pair still answers.
TEST_F(CapsModels, MarginLimitsConvertAtTheirEdges) {
  const ApiHandle h = openAt(20);
  ASSERT_NE(h, 0u);
  struct Case {
    uint32_t id;
    int32_t answer;
  };
  const Case cases[] = {
      {26, 1000},        // 4724 dots: 99.99 mm, rounded up
      {27, 2},           // 5 dots
      {28, 454550706},   // INT_MAX dots
      {29, -454550706},  // INT_MIN dots: the magnitude converted, no overflow
      {34, 1},           // the vertical shift has a range, the horizontal none
      {35, -1},
      {36, -1},
      {37, 254},         // 1200 dots: one inch
      {38, -2},          // -5 dots
      {113, 1},          // 4 dots
      {114, -254},       // -1200 dots
      {115, -1},         // the outside creep is not described
      {116, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ApiSetLastError(h, 7);
    std::vector<BYTE> buffer(8, 0xCC);
    EXPECT_EQ(ApiGetCaps(h, c.id, buffer.data()), c.answer);
    EXPECT_EQ(buffer, std::vector<BYTE>(8, 0xCC));
    EXPECT_EQ(ApiGetLastError(h), c.answer == -1 ? 100 : 7);
  }
}

// A cut-position limit answers its magnitude in the display unit, rounded
// up, and writes whether it lies above 0 as a sign word.
TEST_F(CapsModels, CutPositionsAnswerAMagnitudeAndASignWord) {
  const ApiHandle h = openAt(20);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ApiHandleFind(h);
  struct Case {
    uint64_t unit;  // rdmDspUnit: 0.1 mm, or 0.01 inch
    uint32_t id;
    int32_t answer, sign;
  };
  const Case cases[] = {
      {0, 135, 50, 1},  // +236 dots
      {0, 136, 50, 0},  // -236 dots
      {0, 137, 0, 0},   // 0
      {1, 135, 20, 1},
      {1, 136, 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " unit " << c.unit);
    ItemSetRaw(ctx, kDspUnit, c.unit);
    int32_t sign = 0x5A5A5A5A;
    EXPECT_EQ(ApiGetCaps(h, c.id, &sign), c.answer);
    EXPECT_EQ(sign, c.sign);
    EXPECT_EQ(ApiGetCaps(h, c.id, nullptr), c.answer);
  }
}

// Mark-sheet paper types end with a 0; while the model's rules exclude
// the feature the answer is the two entries 1, 0.
TEST_F(CapsModels, MarkSheetPapersEndWithZero) {
  const ApiHandle h = openAt(20);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ApiHandleFind(h);
  ASSERT_EQ(ApiGetCaps(h, 23, nullptr), 1);  // mark sheets can be had
  EXPECT_EQ(values(h, 56), (std::vector<uint32_t>{1, 0}));
  ItemSetRaw(ctx, kFuncSelectMark, 1);
  EXPECT_EQ(values(h, 56), (std::vector<uint32_t>{1, 2, 0}));
}

// The authentication level and kinds offer the secure mode (2) only while
// the advanced page's rules leave it, though the mode itself stays
// selectable.
TEST_F(CapsModels, SecureAuthenticationNeedsTheAdvancedPage) {
  const ApiHandle h = openAt(20);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ApiHandleFind(h);
  struct Case {
    uint64_t copies;
    int32_t level;
    std::vector<uint32_t> kinds;
  };
  const Case cases[] = {{1, 2, {0, 1, 2}}, {2, 1, {0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copies);
    ItemSetRaw(ctx, kDmCopies, c.copies);
    EXPECT_EQ(ApiGetCaps(h, 82, nullptr), c.level);
    EXPECT_EQ(values(h, 92), c.kinds);
  }
}

// The scratch slot 256 comes first with an empty name; each stored
// watermark follows as its id + 1, named by the text its kind prints (the
// character name for 1 and 128, the image name for 2 and 3), and a kind
// that prints neither gets an empty cell. The working settings are as
// they were afterwards.
TEST_F(CapsModels, WatermarkIdsAndNamesFollowTheStoredList) {
  const ApiHandle h = openAt(20);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ApiHandleFind(h);
  EXPECT_EQ(values(h, 32), std::vector<uint32_t>{256});
  std::vector<char> lone(64, 'x');
  ASSERT_EQ(ApiGetCaps(h, 33, lone.data()), 1);
  EXPECT_EQ(lone, std::vector<char>(64, 0));

  struct Stored {
    uint64_t kind;
    const char* charName;
    const char* imageName;
    std::string cell;
  };
  const std::string longest(32, 'L');  // the whole 33-byte item
  const Stored stored[] = {
      {1, "CONFIDENTIAL", "C:\\stamps\\ignored.bmp", "CONFIDENTIAL"},
      {2, "ignored", "C:\\stamps\\logo.bmp", "C:\\stamps\\logo.bmp"},
      {0, "DRAFT", "C:\\stamps\\draft.bmp", ""},
      {128, longest.c_str(), "", longest},
      {3, "ignored", "", ""},  // an image kind with no image name
  };
  const int n = int(std::size(stored));
  for (int i = 0; i < n; ++i) {
    ASSERT_GT(CtxPushSnapshot(ctx), 0);
    ItemSetRaw(ctx, kWmKind, stored[i].kind);
    std::string charName = stored[i].charName, imageName = stored[i].imageName;
    ItemSetRaw(ctx, kWmCharName, reinterpret_cast<uintptr_t>(charName.c_str()));
    ItemSetRaw(ctx, kWmImageName, reinterpret_cast<uintptr_t>(imageName.c_str()));
    UlistSaveWatermarkByIndex(ctx, i);
    CtxPopSnapshot(ctx, 1);
  }
  const std::vector<BYTE> before = devmodeBytes(h);

  EXPECT_EQ(values(h, 32), (std::vector<uint32_t>{256, 1, 2, 3, 4, 5}));
  ASSERT_EQ(ApiGetCaps(h, 33, nullptr), n + 1);
  std::vector<char> cells(size_t(n + 1) * 64, 'x');
  ASSERT_EQ(ApiGetCaps(h, 33, cells.data()), n + 1);
  EXPECT_EQ(std::string(cells.data(), 64), std::string(64, '\0'));
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const char* cell = cells.data() + size_t(i + 1) * 64;
    ASSERT_NE(std::memchr(cell, 0, 64), nullptr);
    EXPECT_EQ(std::string(cell), stored[i].cell);
  }
  EXPECT_EQ(devmodeBytes(h), before);
  EXPECT_EQ(CtxSnapshotDepth(ctx), 0);
}

// 105 lists the layouts choosable now, then the poster layouts; 106
// the layouts of every kind in turn after a leading 0, which the N-up kind
// lock takes away. Counts equal fills, and the kind is put back.
TEST_F(CapsModels, NupLayoutsOfEveryKindAndTheKindLock) {
  const ApiHandle h = openAt(20);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ApiHandleFind(h);
  const std::vector<uint32_t> kind0{1, 2, 3, 33, 65, 97}, kind1{1, 2, 3, 33, 65}, poster{32769, 32770};
  auto join = [](std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // The layouts choosable now, whatever the kind's rules leave.
  std::vector<uint32_t> choosable(64, 0);
  const int32_t n = ApiCountValues(ctx, 105, choosable.data(), kNupType);
  ASSERT_GT(n, 0);
  choosable.resize(size_t(n));
  const std::vector<BYTE> before = devmodeBytes(h);
  EXPECT_EQ(values(h, 105), join({choosable, poster}));
  EXPECT_EQ(values(h, 106), join({{0}, kind0, kind1, poster}));
  EXPECT_EQ(devmodeBytes(h), before);
  EXPECT_EQ(ItemGetRaw(ctx, kNupPostKind, nullptr), 0u);

  ItemSetRaw(ctx, kNupKindLockBit, 1);
  const std::vector<BYTE> locked = devmodeBytes(h);
  EXPECT_EQ(values(h, 106), join({kind0, kind1, poster}));
  EXPECT_EQ(devmodeBytes(h), locked);
}

// Output trays: the printer default 0 leads, once; with at most one tray
// besides it there is nothing to choose and the 0 alone is the answer. A
// fixture command table offers what a row needs. The names (7) follow the
// same count, and a tray the model does not describe (it describes 0 to 3)
// is named by string 204.
TEST_F(CapsModels, OutputTraysLeadWithThePrinterDefault) {
  const ApiHandle h = openAt(20);
  ASSERT_NE(h, 0u);
  const std::string other = otherText();
  ASSERT_FALSE(other.empty());
  CommandTableReset reset;
  struct Case {
    const char* what;
    std::vector<int32_t> offered;
    std::vector<uint32_t> trays;
  };
  const Case cases[] = {
      {"one tray", {7}, {0}},
      {"the default and one tray", {0, 7}, {0}},
      {"two trays", {7, 9}, {0, 7, 9}},
      {"the default among them, twice", {9, 0, 7, 0}, {0, 9, 7}},
      {"a tray the model describes", {2, 9}, {0, 2, 9}},
      {"nothing offered", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zelt::test::offerCommandValues(kOutputTrayId, c.offered.data(), int32_t(c.offered.size()));
    EXPECT_EQ(ApiGetCaps(h, 6, nullptr), int32_t(c.trays.size()));
    EXPECT_EQ(values(h, 6), c.trays);
    if (c.trays.empty()) {
      EXPECT_EQ(ApiGetCaps(h, 7, nullptr), -1);  // the names of an empty list
      continue;
    }
    const std::vector<std::string> names = cells(h, 7, 64);
    ASSERT_EQ(names.size(), c.trays.size());
    for (size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(c.trays[i]);
      EXPECT_EQ(names[i] == other, c.trays[i] > 3);
    }
  }
}

// A tray the command table offers but the model's tray list leaves out
// keeps its place among the input trays (2) and is named by string 204 in
// the 24-byte cells of 3; the trays the list has keep their own names.
TEST_F(CapsModels, AnInputTrayTheModelDoesNotListIsNamedOther) {
  zelt::test::dropValue(kept, "dmDefaultSource", "DMDEFAULTSOURCE_3");
  MdlFreeAllImages();
  MdlSetMissingModelText(kept.data(), static_cast<uint32_t>(kept.size()));
  const ApiHandle h = openAt(20);
  ASSERT_NE(h, 0u);
  const std::string other = otherText();
  ASSERT_FALSE(other.empty());
  const std::vector<uint32_t> trays = values(h, 2);
  ASSERT_NE(std::find(trays.begin(), trays.end(), 3u), trays.end());
  const std::vector<std::string> names = cells(h, 3, 24);
  ASSERT_EQ(names.size(), trays.size());
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(trays[i]);
    EXPECT_FALSE(names[i].empty());
    EXPECT_EQ(names[i] == other, trays[i] == 3);
  }
}

// The largest custom extent answers in 0.1 mm: 13 as two i16, packed into
// the answer with the length high; 124 the same numbers as two i32. A
// length past 16 bits is held at 32767 in 13's form, so it never packs
// into a negative answer, while 124 gives it whole.
TEST_F(CapsModels, TheLargestExtentAsTwoShortsAndTwoInts) {
  const ApiHandle h = openAt(20);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ApiHandleFind(h);
  struct Case {
    uint64_t widthDots, lengthDots;
    int16_t width16, length16;
    int32_t width32, length32;
  };
  const Case cases[] = {
      {14031, 20409, 2970, 4320, 2970, 4320},     // 297 x 432 mm
      {14031, 200000, 2970, 32767, 2970, 42333},  // a length of 4.2 m
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lengthDots);
    ctx->model->m[kMdlCustomMaxWidth - 1].n = c.widthDots;
    ctx->model->m[kMdlCustomMaxLength - 1].n = c.lengthDots;
    const int32_t packed = int32_t(uint32_t(uint16_t(c.width16)) | uint32_t(uint16_t(c.length16)) << 16);
    EXPECT_EQ(ApiGetCaps(h, 13, nullptr), packed);
    int16_t pair[3] = {-1, -1, 0x5A5A};
    EXPECT_EQ(ApiGetCaps(h, 13, pair), packed);
    EXPECT_EQ(pair[0], c.width16);
    EXPECT_EQ(pair[1], c.length16);
    EXPECT_EQ(pair[2], 0x5A5A);  // two i16 and no more
    int32_t wide[3] = {-1, -1, 0x5A5A5A5A};
    EXPECT_EQ(ApiGetCaps(h, 124, wide), 1);
    EXPECT_EQ(wide[0], c.width32);
    EXPECT_EQ(wide[1], c.length32);
    EXPECT_EQ(wide[2], 0x5A5A5A5A);
  }
}

}  // namespace
