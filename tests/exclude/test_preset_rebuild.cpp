// The exclusion library's rebuild of a printer's preset list from its
// default set: no question, entries that no longer qualify leave at once,
// and a process adding presets meanwhile loses none.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "../setup/setup_kit.h"
#include "child_process.h"
#include "features/fm_services.h"
#include "queries/exc_queries.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "storage/data_folders.h"

namespace {

using zelt::test::SetupRoot;

std::u16string Num(int i) {
  const std::string digits = std::to_string(i);
  return std::u16string(digits.begin(), digits.end());
}

class ExcPresetRebuild : public SetupRoot {
 protected:
  void SetUp() override {
    SetupRoot::SetUp();
    printer_ = AddQueue(u"Office");
    ctx_ = CtxCreate(printer_, printer_, nullptr, 0);
    ASSERT_NE(ctx_, nullptr);
    ini_ = SfileGetPrinterIniPath(ctx_);
    WCHAR folder[260] = {};
    ASSERT_TRUE(SfileResolveSharedDataDir(folder, 260, ctx_));
    shared_ = folder;
    CreateDirectoryW(shared_.c_str(), nullptr);
    WCHAR driver[260] = {};
    ASSERT_NE(SfileQueryDriverDir(printer_, driver, 260), nullptr);
    std::u16string driverDir = driver;
    if (driverDir.back() == u'\\') driverDir.pop_back();
    // Three default presets; the second has its watermark on, which the
    // tint-block test refuses.
    const std::u16string set = driverDir + u"\\SET.rsb";
    PutIni(set, u"us", u"NumDeficonfiles", u"3");
    for (int i = 1; i <= 3; ++i) {
      const std::u16string n(1, char16_t(u'0' + i));
      PutIni(set, u"us", u"Deficonfiles" + n, u"DEF" + n + u".rsd");
      PutIni(driverDir + u"\\DEF" + n + u".rsd", u"us", u"setname", u"Default " + n);
      PutIni(driverDir + u"\\DEF" + n + u".rsd", u"us", u"rdmFuncSelectWaterMark", i == 2 ? u"1" : u"0");
      PutIni(shared_ + u"\\DEF" + n + u".rsr", u"Office", u"rdmFuncSelectWaterMark", i == 2 ? u"1" : u"0");
    }
    PutIni(ini_, u"Office", u"DefaultRst", set);
    PutIni(ini_, u"Office", u"Count", u"3");
    PutIni(ini_, u"Office", u"PresetList0", shared_ + u"\\DEF1.rsr");
    PutIni(ini_, u"Office", u"PresetList0Name", u"Default 1");
    PutIni(ini_, u"Office", u"PresetList1", shared_ + u"\\DEF2.rsr");
    PutIni(ini_, u"Office", u"PresetList1Name", u"Default 2");
    PutIni(ini_, u"Office", u"PresetList2", shared_ + u"\\USER1.rsr");
    PutIni(ini_, u"Office", u"PresetList2Name", u"Mine");
    PutIni(shared_ + u"\\USER1.rsr", u"Office", u"rdmFuncSelectWaterMark", u"0");
    ItemSetRaw(ctx_, 540, 1);  // the tint-block UI on
  }
  void TearDown() override {
    if (ctx_) CtxReleaseMode(ctx_, 5);
    SetupRoot::TearDown();
  }
  std::u16string Names() {
    std::u16string out;
    const int n = std::stoi(zelt::test::Narrow(Ini(ini_, u"Office", u"Count", u"0")));
    for (int i = 0; i < n; ++i) out += Ini(ini_, u"Office", u"PresetList" + Num(i) + u"Name") + u";";
    return out;
  }
  HANDLE printer_ = nullptr;
  DrvContext* ctx_ = nullptr;
  std::u16string ini_, shared_;
};

// Any message box fails the test: the refused default leaves unasked.
TEST_F(ExcPresetRebuild, EntriesThatNoLongerQualifyLeaveWithoutAQuestion) {
  EXPECT_EQ(ExcRebuildPresetList(ctx_, 1), 3);
  EXPECT_EQ(Names(), u"Default 1;Mine;Default 3;");
  // Nothing left to drop: the list stays as it is.
  EXPECT_EQ(ExcRebuildPresetList(ctx_, 0), 3);
  EXPECT_EQ(Names(), u"Default 1;Mine;Default 3;");
}

TEST_F(ExcPresetRebuild, WithoutADefaultSetNothingChanges) {
  PutIni(ini_, u"Office", u"DefaultRst", u"");
  const std::u16string before = Names();
  EXPECT_EQ(ExcRebuildPresetList(ctx_, 0), 0);
  EXPECT_EQ(Names(), before);
}

// One process rebuilds the list over and over while another adds presets:
// every added preset is in the list at the end.
TEST_F(ExcPresetRebuild, AProcessAddingPresetsMeanwhileLosesNone) {
  ASSERT_EQ(ExcRebuildPresetList(ctx_, 0), 3);
  constexpr int kAdded = 10;
  const pid_t rebuilder = ::fork();
  ASSERT_GE(rebuilder, 0);
  if (rebuilder == 0) {
    for (int i = 0; i < 40; ++i) ExcRebuildPresetList(ctx_, 0);
    ::_exit(0);
  }
  for (int i = 0; i < kAdded; ++i) {
    const std::u16string n = Num(i);
    const std::u16string file = shared_ + u"\\ADDED" + n + u".rsr";
    PutIni(file, u"Office", u"rdmFuncSelectWaterMark", u"0");
    EXPECT_EQ(FmPresetAppend(ctx_, file.c_str(), (u"Added " + n).c_str(), u""), 1);
  }
  EXPECT_EQ(zelt::test::waitChild(rebuilder), 0);
  const std::u16string names = Names();
  for (int i = 0; i < kAdded; ++i) {
    const std::u16string n = Num(i);
    EXPECT_NE(names.find(u"Added " + n + u";"), std::u16string::npos) << i << ": " << zelt::test::Narrow(names);
  }
}

}  // namespace
