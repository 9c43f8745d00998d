// The DEVMODE layout: the private header record against its wire bytes, the
// flag-byte accessors (each touches its own byte only), the private words
// and their bits, the region queries and the print-quality items.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "item_context_kit.h"
#include "pjl_fixture.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/item_states.h"

namespace {

using zelt::test::ItemContext;

// Views the test's raw buffer as a DEVMODEW without copying, so accessors that take the record and
// checks that take bytes see the same storage.
DEVMODEW* asDm(DevmodeBuffer* b) { return reinterpret_cast<DEVMODEW*>(b); }

// The record's fields filled as the driver writes a defaulted header give
// these bytes 220-367.
TEST(PrivateDevmodeHeader, FieldsLandOnTheirWireBytes) {
  auto dm = std::make_unique<DevmodeBuffer>();
  // The 0xEE fill marks the bytes on both sides of the header. The memset of sizeof *h then clears
  // the header alone, so a struct that starts early or is longer than 148 bytes would turn byte
  // 219 or 368 to zero.
  std::memset(dm->bytes, 0xEE, sizeof(DevmodeBuffer));
  PrivateDevmodeHeader* h = DmGetPrivateHeader(asDm(dm.get()));
  std::memset(h, 0, sizeof *h);
  std::memcpy(h->signature, "ZELT", 4);
  std::memcpy(h->iniFileName, "TV76D170.ini", 12);
  std::memcpy(h->versionText1, "01.00", 5);
  std::memcpy(h->versionText2, "01.00", 5);
  std::memcpy(h->rcomMark, "DEDAREZ", 8);
  h->rcomVersion = 5;
  // Puts 'p' in the lowest byte, so the little-endian store spells "priv" in memory and the word
  // reads back as 0x76697270. The tag starts at the odd byte 349, hence the write helper.
  DmWrite32(h->privateTag, 'p' | 'r' << 8 | 'i' << 16 | DWORD('v') << 24);
  DmWrite32(h->privateSize, 1016);
  DmWrite32(h->privateVersion, 330);
  DmWrite16(h->sectionBase[0], 0);
  DmWrite16(h->sectionBase[1], 1236);
  DmWrite16(h->sectionBase[2], 6500);

  // 148 bytes cover 220 up to but not including 368. They start at zero because the text fields
  // are zero-padded behind their characters.
  std::vector<BYTE> golden(148, 0);
  // Takes offsets counted from the start of the whole record, as the accessors do, and subtracts
  // 220 to index the vector: 349 becomes 129.
  auto put = [&](size_t at, const void* p, size_t n) { std::memcpy(golden.data() + at - 220, p, n); };
  put(220, "ZELT", 4);
  put(228, "TV76D170.ini", 12);
  put(244, "01.00", 5);
  put(260, "01.00", 5);
  put(276, "DEDAREZ", 8);
  golden[284 - 220] = 5;
  put(349, "priv", 4);
  // Little-endian values in header order: F8 03 is 1016, 4A 01 is 330, then the three bases 0, D4
  // 04 for 1236 and 64 19 for 6500. The fifteenth byte is the zero at 367 that ends the header.
  const BYTE tail[] = {0xF8, 0x03, 0, 0, 0x4A, 0x01, 0, 0, 0, 0, 0xD4, 0x04, 0x64, 0x19, 0};
  put(353, tail, sizeof tail);
  EXPECT_EQ(std::vector<BYTE>(dm->bytes + 220, dm->bytes + 368), golden);
  EXPECT_EQ(dm->bytes[219], 0xEE);
  EXPECT_EQ(dm->bytes[368], 0xEE);

  const DEVMODEW* r = asDm(dm.get());
  EXPECT_EQ(DmGetPrivateTag(r), 0x76697270u);
  EXPECT_EQ(DmGetPrivateSizeField(r), 1016u);
  EXPECT_EQ(DmGetPrivateVersion(r), 330u);
  // Sections are numbered from 1 and the array from 0, so section 2 reads sectionBase[1].
  EXPECT_EQ(DmSectionBase(dm.get(), 2), 1236);
  EXPECT_EQ(DmSectionBase(dm.get(), 3), 6500);
}

TEST(DevmodeLayout, SizesAndRegions) {
  // The sizes chain into the section bases: 220 + 1016 = 1236 is where section 2 starts, and 1236
  // + 5264 = 6500 is where section 3 starts.
  EXPECT_EQ(DmPublicSize(), 220u);
  EXPECT_EQ(DmPrivateSize(), 1016u);
  EXPECT_EQ(DmDevmodeSize(), 1236u);
  EXPECT_EQ(DmSection2Size(), 5264u);
  EXPECT_EQ(DmBufferSize(), 10684u);

  ItemContext c;
  DrvContext* ctx = c.get();
  BYTE* b = c.devmode()->bytes;
  // Bytes 68-69 are dmSize in a DEVMODEW. It is set to the public size, 220, so that it agrees
  // with the private part expected at b + 220.
  DmWrite16(b + 68, 220);
  EXPECT_EQ(CtxGetDevmode(ctx), c.devmode());
  EXPECT_EQ(CtxGetPrivate(ctx), b + 220);
  EXPECT_EQ(CtxGetPrivateAny(ctx), b + 220);
  EXPECT_EQ(CtxGetSection2(ctx), b + 1236);
  EXPECT_EQ(reinterpret_cast<BYTE*>(DmGetPrivateHeader(asDm(c.devmode()))), b + 220);

  // Each byte gets its own value, so a getter that reads its neighbour, such as 810 for 811,
  // fails. The high bit is set to show that the getters widen without sign: 0x81 must not become
  // 0xFFFFFF81.
  b[368] = 0x81;
  b[811] = 0x82;
  b[810] = 0x83;
  b[446] = 0x84;
  // dmColor is a signed 16-bit field, so 0xFFFE has to come back as -2 and not as 65534.
  DmWrite16(b + 92, 0xFFFE);
  const DEVMODEW* r = asDm(c.devmode());
  EXPECT_EQ(DmGetMachineID(r), 0x81u);
  EXPECT_EQ(DmGetDriverType(r), 0x82u);
  EXPECT_EQ(DmGetMachineType(r), 0x83u);
  EXPECT_EQ(DmGetNupPostKind(r), 0x84u);
  EXPECT_EQ(DmGetColor(r), -2);
}

// Each flag-byte accessor reads and writes its own byte and nothing else;
// setters keep the low byte of their argument.
struct FlagRow {
  size_t at;
  // Required in every row, because the test calls it without a null check.
  void (*ctxSet)(DrvContext*, DWORD);
  DWORD (*ctxGet)(DrvContext*);
  // Null when the byte has no DEVMODEW accessors. A row that sets it must set dmGet too, since the
  // test checks only dmSet before calling both.
  void (*dmSet)(DEVMODEW*, DWORD);
  DWORD (*dmGet)(const DEVMODEW*);
  // Null when there is no on/off pair. A row that sets it must set off as well, since only this
  // pointer is checked.
  void (*on)(DrvContext*);
  void (*off)(DrvContext*);
  BYTE onValue, offValue;
};

// One row for each byte from 1218 to 1235, the last byte of the private part. The OS kind differs
// from the other pairs: its two setters store 2 and 1 instead of 1 and 0.
const FlagRow kFlagRows[] = {
    {1218, CtxSetPLInstalled, nullptr, nullptr, nullptr, CtxSetPlInstalledOn, CtxSetPlInstalledOff, 1, 0},
    {1219, CtxSetCallSrc, CtxGetCallSrc, DmSetCallSrc, DmGetCallSrc, CtxSetCallSrcOn, CtxSetCallSrcOff, 1, 0},
    {1220, CtxSetOSKind, CtxGetOSKind, DmSetOSKind, DmGetOSKind, CtxSetOsKindNt5, CtxSetOsKindOld, 2, 1},
    {1221, CtxSetBatchInst, nullptr, DmSetBatchInst, DmGetBatchInst, CtxSetBatchInstOn, CtxSetBatchInstOff, 1, 0},
    {1222, CtxSetPrintLog, CtxGetPrintLog, DmSetPrintLog, DmGetPrintLog, CtxSetPrintLogOn, CtxSetPrintLogOff, 1, 0},
    {1223, CtxSetBiDirect, CtxGetBiDirect, DmSetBiDirect, DmGetBiDirect, CtxSetBiDirectOn, CtxSetBiDirectOff, 1, 0},
    {1224, CtxSetNoPermission, CtxGetNoPermission, DmSetNoPermission, DmGetNoPermission, CtxSetNoPermissionOn,
     CtxSetNoPermissionOff, 1, 0},
    {1225, CtxSetPresentUIMode, CtxGetPresentUIMode, nullptr, nullptr, CtxSetPresentUiModeOn, CtxSetPresentUiModeOff,
     1, 0},
    {1226, CtxSetBidiSupport, nullptr, nullptr, nullptr, CtxSetBidiSupportOn, CtxSetBidiSupportOff, 1, 0},
    {1227, CtxSetServerClientMode, CtxGetServerClientMode, DmSetServerClientMode, DmGetServerClientMode,
     CtxSetServerClientOn, CtxSetServerClientOff, 1, 0},
    {1228, CtxSetUserCodeFIX, nullptr, nullptr, nullptr, CtxSetUserCodeFixOn, CtxSetUserCodeFixOff, 1, 0},
    {1229, CtxSetUserCodeGet, CtxGetUserCodeGet, nullptr, nullptr, CtxSetUserCodeGetOn, CtxSetUserCodeGetOff, 1, 0},
    {1230, CtxSetJBInstalled, nullptr, nullptr, nullptr, CtxSetJbInstalledOn, CtxSetJbInstalledOff, 1, 0},
    {1231, CtxSetPropertyType, nullptr, DmSetPropertyType, DmGetPropertyType, CtxSetPropertyTypePrinter,
     CtxSetPropertyTypeDocument, 1, 0},
    {1232, CtxSetUserCodeDLL, nullptr, nullptr, nullptr, CtxSetUserCodeDllOn, CtxSetUserCodeDllOff, 1, 0},
    {1233, CtxSetTSE, CtxGetTSE, DmSetTSE, DmGetTSE, nullptr, nullptr, 0, 0},
    {1234, CtxSetAdmin, CtxGetAdmin, DmSetAdmin, DmGetAdmin, nullptr, nullptr, 0, 0},
    {1235, CtxSetBidiFunc, CtxGetBidiFunc, DmSetBidiFunc, DmGetBidiFunc, nullptr, nullptr, 0, 0},
};
// Stops the build when the number of flag bytes changes without a matching row here.
static_assert(sizeof(kFlagRows) / sizeof(kFlagRows[0]) == kDmFlagBytesCount);

class FlagBytes : public testing::Test {
 protected:
  ItemContext c;
  BYTE* b() { return c.devmode()->bytes; }
  // Covers the whole buffer, so stray writes show in the public part and the later sections too.
  // dmSize also becomes 0xFFFF, so the accessors have to find their bytes without relying on it.
  void fill() { std::memset(b(), 0xFF, kDmBufferSize); }
  // Every byte but `at` is still 0xFF.
  testing::AssertionResult onlyTouched(size_t at) {
    for (size_t i = 0; i < kDmBufferSize; ++i)
      if (i != at && b()[i] != 0xFF) return testing::AssertionFailure() << "byte " << i << " changed";
    return testing::AssertionSuccess();
  }
};

TEST_F(FlagBytes, EachAccessorTouchesOnlyItsByte) {
  for (const FlagRow& row : kFlagRows) {
    SCOPED_TRACE(row.at);
    fill();
    // Only the low byte may be stored: 0x1234 leaves 0x34, and the 0x12 must not spill into the
    // next byte.
    row.ctxSet(c.get(), 0x1234);
    EXPECT_EQ(b()[row.at], 0x34);
    EXPECT_TRUE(onlyTouched(row.at));
    if (row.ctxGet) {
      EXPECT_EQ(row.ctxGet(c.get()), 0x34u);
    }
    if (row.dmSet) {
      // Filled again so that the value left by the context setter cannot pass for this setter's
      // result.
      fill();
      row.dmSet(asDm(c.devmode()), 0xA5);
      EXPECT_EQ(b()[row.at], 0xA5);
      EXPECT_TRUE(onlyTouched(row.at));
      EXPECT_EQ(row.dmGet(asDm(c.devmode())), 0xA5u);
    }
    if (row.on) {
      fill();
      row.on(c.get());
      EXPECT_EQ(b()[row.at], row.onValue);
      EXPECT_TRUE(onlyTouched(row.at));
      // Runs without a new fill, so it has to replace the on value, while the other bytes must
      // still be 0xFF from before.
      row.off(c.get());
      EXPECT_EQ(b()[row.at], row.offValue);
      EXPECT_TRUE(onlyTouched(row.at));
    }
  }
}

TEST_F(FlagBytes, PrivateWordsAndTheirBits) {
  DEVMODEW* r = asDm(c.devmode());
  fill();
  DmSetHidden2Func(r, 0xABCD1234u);  // bits above 15 are kept
  EXPECT_EQ(DmGetHidden2Func(r), 0xABCD1234u);
  EXPECT_EQ(DmRead32(b() + 896), 0xABCD1234u);
  DmSetFrontFunc(r, 0x01020304u);
  EXPECT_EQ(DmRead32(b() + 852), 0x01020304u);
  EXPECT_EQ(DmGetFrontFunc(r), 0x01020304u);
  // The field takes bytes 576-577. A 32-bit store would put 0x34 into byte 578, which the check
  // below expects untouched.
  DmSetQualityFunc(r, 0x12345678u);  // 16 bits wide
  EXPECT_EQ(DmGetQualityFunc(r), 0x5678u);
  EXPECT_EQ(b()[578], 0xFF);
  DmSetLockPrnMethod(r, 0x1FF);
  EXPECT_EQ(DmGetLockPrnMethod(r), 0xFFu);

  // Each row loads the word at 1020, calls one setter and compares all 32 bits. For example,
  // 0x7FFFFFFD with an argument of all ones becomes 0x7FFFFFFF: bit 1 is set and the clear bit 31
  // stays clear.
  struct {
    DWORD before;
    void (*set)(DEVMODEW*, DWORD);
    DWORD arg, after;
  } jobs[] = {
      {0xFFFFFFFFu, DmSetJobCompleteBit, 2, 0xFFFFFFFEu},  // bit 0 of the argument decides
      {0x80000000u, DmSetJobCompleteBit, 1, 0x80000001u},
      {0x00000000u, DmSetJobErrBit, 2, 0x00000002u},
      {0xFFFFFFFFu, DmSetJobErrBit, 1, 0xFFFFFFFDu},        // bit 1 of the argument decides
      {0x7FFFFFFDu, DmSetJobErrBit, 0xFFFFFFFFu, 0x7FFFFFFFu},
  };
  for (auto& j : jobs) {
    DmWrite32(b() + 1020, j.before);
    j.set(r, j.arg);
    EXPECT_EQ(DmGetSupportFunc2(r), j.after) << std::hex << j.before << " " << j.arg;
  }
}

TEST(DevmodeItems, PrintQualityAndResolutionGoThroughTheStore) {
  ItemContext c;
  DrvContext* ctx = c.get();
  // A negative quality must survive the trip through the item store. It lands in the 16-bit
  // dmPrintQuality at byte 90 as 0xFFFD, and the setter also marks item 14 as changed.
  ItemSetPrintQuality(ctx, -3);
  EXPECT_EQ(ItemGetPrintQuality(ctx), -3);
  EXPECT_EQ(DmRead16(c.devmode()->bytes + 90), 0xFFFD);
  EXPECT_EQ(ItemFind(ctx, 14)->state & kItemStateChangeMask, kItemStateChanged);
  ItemSetYResolution(ctx, 600);
  EXPECT_EQ(DmRead16(c.devmode()->bytes + 96), 600);
  ItemSetDstResolutionW(ctx, 1200);
  ItemSetDstResolutionH(ctx, 600);
  EXPECT_EQ(ItemGetDstResolutionW(ctx), 1200);
  EXPECT_EQ(ItemGetDstResolutionH(ctx), 600);
  EXPECT_EQ(DmRead16(c.devmode()->bytes + 372), 1200);
  EXPECT_EQ(DmGetResolutionCap(ctx), 0u);

  // The first argument selects the value of item 178: 300 gives 17 and 1200 gives 18. The second
  // call on the same context shows that the earlier value is replaced.
  DmSetBalanceMacro(300, ctx);
  EXPECT_EQ(ItemGetRaw(ctx, 178, nullptr), 17u);
  DmSetBalanceMacro(1200, ctx);
  EXPECT_EQ(ItemGetRaw(ctx, 178, nullptr), 18u);
}

// Collation is offered when the sort command offers more than "off" alone.
TEST(DevmodeItems, CollateNeedsAnotherSortValue) {
  ItemContext c;
  const int32_t onlyOff[] = {0};
  const int32_t offAndOn[] = {0, 1};
  zelt::test::offerCommandValues(119, onlyOff, 1);
  EXPECT_EQ(DmIsCollateAvailable(c.get()), 0);
  // The same context is asked again, so the answer has to follow the values offered now and not
  // the result of the first call.
  zelt::test::offerCommandValues(119, offAndOn, 2);
  EXPECT_EQ(DmIsCollateAvailable(c.get()), 1);
  EXPECT_EQ(DmIsCollateAvailable(nullptr), 0);
}

// The answer is the sort choice's for lists shorter and longer than the
// room one walk fills, and up to the list's last value.
TEST(DevmodeItems, CollateAnswersAsTheSortChoiceAtEveryLength) {
  ItemContext c;
  struct Case {
    std::vector<int32_t> values;
    int expected;
  };
  // An empty list and a lone 0 give 0, while a lone 4 is enough for 1. Sixteen zeros also give 1,
  // so repeated values count as separate entries.
  const Case cases[] = {
      {{}, 0},
      {{0}, 0},
      {{4}, 1},
      {std::vector<int32_t>(16, 0), 1},
      {std::vector<int32_t>(17, 0), 1},
      {std::vector<int32_t>(40, 6), 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.values.size());
    std::vector<PjlValueDef> entries;
    for (int32_t v : k.values) entries.push_back(PjlValueDef{0, v, "VALUE", nullptr, nullptr, nullptr, nullptr});
    // Takes the address of the vector's storage, so all entries must be added before this point; a
    // later push_back could move them.
    const PjlValueList list{static_cast<uint32_t>(entries.size()), entries.data()};
    const PjlCommandDef row{119, 0, kPjlRowList, kPjlKindJob, kPjlTypeList, "FIXTURE", nullptr, &list, nullptr};
    const PjlTableHeader table{1, &row};
    // The installed table points at this iteration's locals. It must be taken out again before
    // they go out of scope, which is why the loop ends by setting a null table.
    zelt::test::setPjlTable(&table);
    EXPECT_EQ(DmIsCollateAvailable(c.get()), k.expected);
    EXPECT_EQ(ItemHasSortChoice(c.get()), k.expected);
    zelt::test::setPjlTable(nullptr);
  }
}

}  // namespace
