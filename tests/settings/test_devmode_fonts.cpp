// The variable tables of a context and the font queries over them: slot
// ids, one owner per table, counts bounded by the tables, names without
// terminators, and the substitution table kept for rollback.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "hand_context.h"
#include "settings/devmode_fonts.h"
#include "zplat/host.h"

namespace {

using zelt::test::HandContext;
using zelt::test::LiveBytes;

bool Live(const void* block) {
  DWORD error = GetLastError();
  bool live = GlobalSize(const_cast<void*>(block)) != 0;
  SetLastError(error);
  return live;
}

void SetCount(DrvContext* ctx, size_t at, int16_t n) {
  ctx->devmode->bytes[at] = static_cast<BYTE>(n & 0xFF);
  ctx->devmode->bytes[at + 1] = static_cast<BYTE>((n >> 8) & 0xFF);
}

// Fills a 32-unit field; a name of 32 characters leaves no terminator.
void PutName(WCHAR* field, const char* name) {
  size_t n = std::strlen(name);
  for (size_t i = 0; i < kFontNameUnits; ++i) field[i] = i < n ? WCHAR(name[i]) : 0;
}
std::u16string Wide(const char* s) { return std::u16string(s, s + std::strlen(s)); }

constexpr const char* k32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";  // 32 characters

DeviceFontEntry* DeviceFonts(DrvContext* ctx, unsigned id, std::initializer_list<const char*> names) {
  auto* rows = static_cast<DeviceFontEntry*>(SysAllocZero(names.size() * sizeof(DeviceFontEntry)));
  size_t i = 0;
  for (const char* n : names) {
    std::memset(rows[i].data, 0x5A, 4);
    PutName(rows[i++].name, n);
  }
  EXPECT_EQ(CtxSetVarTable(ctx, id, rows, int32_t(names.size())), 1);
  SetCount(ctx, id == kItemDeviceFont ? 1256 : 1264, static_cast<int16_t>(names.size()));
  return rows;
}

class FontTest : public testing::Test {
 protected:
  void SetUp() override {
    zelt::test::SettleBookkeeping();
    baseline_ = LiveBytes();
    hc_ = std::make_unique<HandContext>();
    SetLastError(0);
  }
  void TearDown() override {
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << "a block was freed twice";
    hc_.reset();
    EXPECT_EQ(LiveBytes(), baseline_) << "blocks leaked";
  }
  DrvContext* ctx() { return hc_->ctx; }
  std::u16string name(int32_t index) {
    WCHAR out[kFontNameUnits + 1];
    std::memset(out, 0x55, sizeof out);
    return DmGetDeviceFontName(ctx(), index, out);
  }
  std::u16string subst(const char* face) {
    WCHAR out[kFontNameUnits + 1];
    std::u16string f = Wide(face);
    return DmFindFontSubst(ctx(), f.c_str(), out);
  }

  size_t baseline_ = 0;
  std::unique_ptr<HandContext> hc_;
};

TEST_F(FontTest, SlotsOfTheFourItemsOnly) {
  DevmodeBuffer* dm = ctx()->devmode;
  EXPECT_EQ(DmGetVarSlot(dm, 10005), dm->bytes + 1584);
  EXPECT_EQ(DmGetVarSlot(dm, 10007), dm->bytes + 1592);
  EXPECT_EQ(DmGetVarSlot(dm, 10009), dm->bytes + 1600);
  EXPECT_EQ(DmGetVarSlot(dm, 10011), dm->bytes + 1608);
  for (unsigned id : {0u, 10004u, 10006u, 10012u, 5u}) EXPECT_EQ(DmGetVarSlot(dm, id), nullptr) << id;
  EXPECT_EQ(DmGetVarSlot(nullptr, 10005), nullptr);
  void* t = SysAllocZero(8);
  EXPECT_EQ(CtxSetVarTable(ctx(), 10006, t, 1), 0);  // refused: still the caller's
  SysFreeBlock(t);
}

TEST_F(FontTest, OneBlockHasOneOwner) {
  void* t = SysAllocZero(68);
  ASSERT_EQ(CtxSetVarTable(ctx(), kItemDeviceFont, t, 1), 1);
  EXPECT_EQ(CtxSetVarTable(ctx(), kItemOptionFont, t, 1), 0);
  EXPECT_EQ(DmSetFontSubstTable(ctx(), 1, t), 0);
  EXPECT_EQ(CtxGetVarTable(ctx(), kItemOptionFont, nullptr), nullptr);
  ASSERT_EQ(CtxSetVarTable(ctx(), kItemDeviceFont, t, 1), 1);  // the same table again: no change
  EXPECT_TRUE(Live(t));
  int32_t rows = 0;
  EXPECT_EQ(CtxTakeVarTable(ctx(), kItemDeviceFont, &rows), t);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(DmGetVarTable(ctx()->devmode, kItemDeviceFont), nullptr);
  SysFreeBlock(t);
}

TEST_F(FontTest, DeviceFontListRunsThroughBothTables) {
  DeviceFonts(ctx(), kItemDeviceFont, {"Courier", k32});
  DeviceFonts(ctx(), kItemOptionFont, {"Gothic"});
  EXPECT_EQ(DmDeviceFontCount(ctx()), 3);
  EXPECT_EQ(name(0), Wide("Courier"));
  EXPECT_EQ(name(1), Wide(k32));  // no terminator in the table: a terminated copy
  EXPECT_EQ(name(2), Wide("Gothic"));
  EXPECT_EQ(name(3), u"");  // index == the sum: empty, never null
  EXPECT_EQ(name(-1), u"");
  WCHAR out[kFontNameUnits + 1];
  EXPECT_EQ(DmGetDeviceFontName(ctx(), 3, out), out);
}

TEST_F(FontTest, SubstitutionLookup) {
  EXPECT_EQ(subst("Arial"), u"");  // no table, no fonts
  DeviceFonts(ctx(), kItemDeviceFont, {"Courier"});
  auto* rows = static_cast<FontSubstEntry*>(SysAllocZero(2 * sizeof(FontSubstEntry)));
  PutName(rows[0].trueTypeFace, "Arial");
  PutName(rows[0].deviceFont, "Helvetica");
  PutName(rows[1].trueTypeFace, k32);
  PutName(rows[1].deviceFont, k32);
  ASSERT_EQ(DmSetFontSubstTable(ctx(), 2, rows), 1);
  EXPECT_EQ(subst("Arial"), Wide("Helvetica"));
  EXPECT_EQ(subst("Ari"), Wide("Courier"));  // absent face: the first device font
  EXPECT_EQ(subst("ArialX"), Wide("Courier"));
  EXPECT_EQ(subst(k32), Wide(k32));
  WCHAR out[kFontNameUnits + 1];
  EXPECT_EQ(std::u16string(DmFindFontSubst(ctx(), nullptr, out)), Wide("Courier"));
}

// Counts that disagree with their tables (negative, or far more rows than
// the block holds) are read within the rows held; the sanitizer would see a
// read past a table.
TEST_F(FontTest, CountsAreBoundedByTheTables) {
  DeviceFonts(ctx(), kItemDeviceFont, {"Courier"});
  DeviceFonts(ctx(), kItemOptionFont, {"Gothic"});
  auto* rows = static_cast<FontSubstEntry*>(SysAllocZero(sizeof(FontSubstEntry)));
  PutName(rows[0].trueTypeFace, "Arial");
  PutName(rows[0].deviceFont, "Helvetica");
  ASSERT_EQ(DmSetFontSubstTable(ctx(), 1, rows), 1);

  SetCount(ctx(), 1256, -1);
  SetCount(ctx(), 1264, 0x7FFF);
  SetCount(ctx(), 1248, 0x7FFF);
  EXPECT_EQ(DmDeviceFontCount(ctx()), 1);
  EXPECT_EQ(name(0), Wide("Gothic"));
  EXPECT_EQ(name(1), u"");
  EXPECT_EQ(name(0x7FFE), u"");
  EXPECT_EQ(subst("Times"), Wide("Gothic"));
  EXPECT_EQ(subst("Arial"), Wide("Helvetica"));
  SetCount(ctx(), 1248, -1);
  EXPECT_EQ(subst("Arial"), Wide("Gothic"));
}

// The first replacement keeps the table in force; the second frees the
// first replacement and keeps nothing more.
TEST_F(FontTest, TwoReplacementsKeepTheOriginalOnce) {
  void* original = SysAllocZero(2 * sizeof(FontSubstEntry));
  ASSERT_EQ(CtxSetVarTable(ctx(), kItemFontTable, original, 2), 1);
  SetCount(ctx(), 1248, 2);
  void* first = SysAllocZero(sizeof(FontSubstEntry));
  void* second = SysAllocZero(3 * sizeof(FontSubstEntry));
  ASSERT_EQ(DmSetFontSubstTable(ctx(), 1, first), 1);
  EXPECT_EQ(hc_->work().firstSubstTable, original);
  EXPECT_EQ(hc_->work().firstSubstCount, 2u);
  ASSERT_EQ(DmSetFontSubstTable(ctx(), 3, second), 1);
  EXPECT_EQ(hc_->work().firstSubstTable, original);
  EXPECT_FALSE(Live(first));
  EXPECT_TRUE(Live(original));
  EXPECT_EQ(DmGetVarTable(ctx()->devmode, kItemFontTable), second);
  EXPECT_EQ(CtxVarTableRows(ctx(), kItemFontTable), 3);
  // The default table (none yet) replaces the second; the original is
  // still the one kept, and the context's end frees it (teardown balance).
  ASSERT_EQ(DmSetFontSubstTable(ctx(), 0, nullptr), 1);
  EXPECT_FALSE(Live(second));
  EXPECT_EQ(CtxGetVarTable(ctx(), kItemFontTable, nullptr), nullptr);
  EXPECT_EQ(CtxVarTableRows(ctx(), kItemFontTable), 0);
  EXPECT_EQ(hc_->work().firstSubstTable, original);
}

// Without a table in force, the rollback keeps "none": the second call
// still frees the first table.
TEST_F(FontTest, ReplacingNoTableKeepsNone) {
  void* first = SysAllocZero(sizeof(FontSubstEntry));
  ASSERT_EQ(DmSetFontSubstTable(ctx(), 1, first), 1);
  ASSERT_EQ(DmSetFontSubstTable(ctx(), 1, SysAllocZero(sizeof(FontSubstEntry))), 1);
  EXPECT_FALSE(Live(first));
  EXPECT_EQ(hc_->work().firstSubstHeld, 1);
  EXPECT_EQ(hc_->work().firstSubstTable, nullptr);
}

}  // namespace
