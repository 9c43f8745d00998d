// The preset list's operations: two processes adding at once lose nothing,
// a delete killed at any write keeps every kept file listed, entry 0 is
// never written, and a file dialog's text adds what fits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "../setup/setup_kit.h"
#include "child_process.h"
#include "features/fm_presets.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "storage/data_folders.h"

namespace {

using zelt::test::Narrow;
using zelt::test::SetupRoot;

std::u16string Num(int i) {
  const std::string digits = std::to_string(i);
  return std::u16string(digits.begin(), digits.end());
}

class PresetList : public SetupRoot {
 protected:
  void SetUp() override {
    SetupRoot::SetUp();
    printer_ = AddQueue(u"Office");
    ctx_ = CtxCreate(printer_, printer_, nullptr, 0);
    ASSERT_NE(ctx_, nullptr);
    ini_ = SfileGetPrinterIniPath(ctx_);
    CreateDirectoryW(ini_.substr(0, ini_.rfind(u'\\')).c_str(), nullptr);
    CreateDirectoryW(u"C:\\docs", nullptr);
  }
  void TearDown() override {
    if (ctx_) CtxReleaseMode(ctx_, 5);
    SetupRoot::TearDown();
  }
  // A list of `n` entries "C:\p<i>.rst" named "Preset <i>".
  void MakeList(int n) {
    for (int i = 0; i < 16; ++i)
      for (const char16_t* part : {u"", u"Name", u"Comment"})
        WritePrivateProfileStringW(u"Office", (u"PresetList" + Num(i) + part).c_str(), nullptr, ini_.c_str());
    for (int i = 0; i < n; ++i) {
      PutIni(ini_, u"Office", u"PresetList" + Num(i), File(i));
      PutIni(ini_, u"Office", u"PresetList" + Num(i) + u"Name", u"Preset " + Num(i));
      PutIni(ini_, u"Office", u"PresetList" + Num(i) + u"Comment", u"Comment " + Num(i));
    }
    PutIni(ini_, u"Office", u"Count", Num(n));
  }
  static std::u16string File(int i) { return u"C:\\p" + Num(i) + u".rst"; }
  // The counted entries' paths, in order.
  std::vector<std::u16string> Paths() {
    std::vector<std::u16string> out;
    const int n = std::stoi(Narrow(Ini(ini_, u"Office", u"Count", u"0")));
    for (int i = 0; i < n; ++i) out.push_back(Ini(ini_, u"Office", u"PresetList" + Num(i)));
    return out;
  }
  std::u16string Name(int i) {
    WCHAR text[64];
    FmPresetReadEntryText(ctx_, i, kFmPresetNamePart, text, 64);
    return text;
  }
  HANDLE printer_ = nullptr;
  DrvContext* ctx_ = nullptr;
  std::u16string ini_;
};

TEST_F(PresetList, TwoProcessesAddingEightEachEndWithSixteenDistinctEntries) {
  MakeList(0);
  auto add = [this](const std::u16string& who) {
    int added = 0;
    for (int i = 0; i < 8; ++i) {
      const std::u16string file = u"C:\\" + who + Num(i) + u".rst";
      added += FmPresetAppend(ctx_, file.c_str(), (who + Num(i)).c_str(), u"");
    }
    return added;
  };
  int parentAdded = 0;
  const int child = zelt::test::forkAfterWord([&] { return add(u"child") == 8 ? 0 : 1; },
                                              [&] { parentAdded = add(u"parent"); });
  EXPECT_EQ(child, 0);
  EXPECT_EQ(parentAdded, 8);
  const std::vector<std::u16string> paths = Paths();
  ASSERT_EQ(paths.size(), 16u);
  const std::set<std::u16string> distinct(paths.begin(), paths.end());
  EXPECT_EQ(distinct.size(), 16u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(distinct.count(u"C:\\child" + Num(i) + u".rst")) << i;
    EXPECT_TRUE(distinct.count(u"C:\\parent" + Num(i) + u".rst")) << i;
  }
  // Full: a seventeenth adds nothing.
  EXPECT_EQ(FmPresetAppend(ctx_, u"C:\\more.rst", u"More", u""), 0);
  EXPECT_EQ(Paths().size(), 16u);
}

// A delete killed right before each of its durable writes lands, and right
// after each profile write landed: every kept file is still listed and no
// counted entry is empty.
TEST_F(PresetList, ADeleteKilledAtEachWriteKeepsEveryKeptFileListed) {
  constexpr int kEntries = 6, kDeleted = 2;
  MakeList(kEntries);
  zplat::faults::arm("durable.write.kill", 1 << 30, 1);
  ASSERT_EQ(FmPresetDeleteEntry(ctx_, kDeleted), 1);
  const int writes = zplat::faults::calls("durable.write.kill");
  zplat::faults::clear();
  ASSERT_GE(writes, kEntries - kDeleted);  // each move, the count, the old last key
  std::vector<std::u16string> expected;
  for (int i = 0; i < kEntries; ++i)
    if (i != kDeleted) expected.push_back(File(i));
  EXPECT_EQ(Paths(), expected);

  for (const char* point : {"durable.write.kill", "profile.written.kill"}) {
    for (int k = 1; k <= writes; ++k) {
      MakeList(kEntries);
      const int code = zelt::test::forkAfterWord([&] {
        zplat::faults::arm(point, k - 1, 1);
        FmPresetDeleteEntry(ctx_, kDeleted);
        return 0;
      });
      const std::vector<std::u16string> paths = Paths();
      const std::set<std::u16string> listed(paths.begin(), paths.end());
      for (const std::u16string& f : expected) EXPECT_TRUE(listed.count(f)) << point << " " << k << ": " << Narrow(f);
      for (const std::u16string& p : paths) EXPECT_FALSE(p.empty()) << point << " " << k;
      // Every durable write kills; the profile point counts fewer writes
      // (the old last key's removal is its own), so its last runs finish.
      if (point[0] == 'd') EXPECT_EQ(code, 86) << k;
      else EXPECT_TRUE(code == 86 || code == 0) << point << " " << k << ": exit " << code;
    }
  }
}

TEST_F(PresetList, EntryZeroIsNeverWritten) {
  MakeList(4);
  EXPECT_EQ(FmPresetIsEntryWritable(ctx_, 0), 0);
  EXPECT_EQ(FmPresetSwapEntries(ctx_, 0, 1), 0);
  EXPECT_EQ(FmPresetMoveEntry(ctx_, 1, 0), 0);
  EXPECT_EQ(FmPresetDeleteEntry(ctx_, 0), 0);
  EXPECT_EQ(FmPresetWriteEntryText(ctx_, 0, u"Renamed", u""), 0);
  EXPECT_EQ(Name(0), u"Preset 0");
  EXPECT_EQ(Paths()[0], File(0));
  // A file marked read-only keeps its entry's text too.
  PutIni(File(2), u"Office", u"Readonly", u"1");
  EXPECT_EQ(FmPresetWriteEntryText(ctx_, 2, u"Renamed", nullptr), 0);
  EXPECT_EQ(Name(2), u"Preset 2");
  EXPECT_EQ(FmPresetWriteEntryText(ctx_, 3, u"Renamed", nullptr), 1);
  EXPECT_EQ(Name(3), u"Renamed");
}

TEST_F(PresetList, MovesSwapWholeEntriesAndOutsideTheListDoNothing) {
  MakeList(5);
  EXPECT_EQ(FmPresetMoveEntry(ctx_, 1, 3), 1);
  EXPECT_EQ(Paths(), (std::vector<std::u16string>{File(0), File(2), File(3), File(1), File(4)}));
  EXPECT_EQ(Name(3), u"Preset 1");
  EXPECT_EQ(FmPresetSwapEntries(ctx_, 4, 5), 0);
  EXPECT_EQ(FmPresetSwapEntries(ctx_, 2, 2), 0);
  EXPECT_EQ(FmPresetDeleteEntry(ctx_, 5), 0);
  EXPECT_EQ(FmPresetDeleteEntry(ctx_, 4), 1);  // the last entry
  EXPECT_EQ(Paths().size(), 4u);
  EXPECT_EQ(Ini(ini_, u"Office", u"PresetList4", u""), u"");
}

TEST_F(PresetList, NamesAreFoundPreferringTheAskedEntry) {
  MakeList(4);
  PutIni(ini_, u"Office", u"PresetList3Name", u"Preset 1");
  EXPECT_EQ(FmPresetFindByName(ctx_, u"Preset 1", -1), 1);
  EXPECT_EQ(FmPresetFindByName(ctx_, u"Preset 1", 3), 3);
  EXPECT_EQ(FmPresetFindByName(ctx_, u"Preset 9", 3), -1);
  EXPECT_EQ(FmPresetFindDuplicateName(ctx_, nullptr, -1), 3);
  // A name of 2,000 units is compared by its first 259.
  const std::u16string longName(2000, u'n');
  PutIni(ini_, u"Office", u"PresetList2Name", longName);
  EXPECT_EQ(FmPresetFindByName(ctx_, longName.c_str(), -1), 2);
  // Text reads stop at the buffer's capacity.
  WCHAR small[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(FmPresetReadEntryText(ctx_, 0, kFmPresetNamePart, small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"Pre");
  EXPECT_EQ(FmPresetReadEntryText(ctx_, 9, kFmPresetNamePart, small, 4), 0);
  EXPECT_EQ(small[0], 0);
}

TEST_F(PresetList, FileDialogTextsAddWhatFits) {
  MakeList(14);
  for (const char16_t* f : {u"a", u"b", u"c", u"d", u"e"})
    PutIni(u"C:\\docs\\" + std::u16string(f) + u".rst", u"Office", u"wdmPresetName", u"From " + std::u16string(f));
  // Five files into 14 entries: two are added.
  EXPECT_EQ(FmPresetAddFiles(ctx_, u"C:\\docs a.rst b.rst c.rst d.rst e.rst", 8), 2);
  EXPECT_EQ(Paths().size(), 16u);
  EXPECT_EQ(Name(14), u"From a");
  EXPECT_EQ(Name(15), u"From b");
  // One file named with blanks is one file; without a stored name it is
  // named after the file.
  MakeList(14);
  EXPECT_EQ(FmPresetAddFiles(ctx_, u"C:\\docs\\my new preset.v2.rst", 8), 1);
  EXPECT_EQ(Paths().back(), u"C:\\docs\\my new preset.v2.rst");
  EXPECT_EQ(Name(14), u"my new preset.v2");
}

TEST(PresetFileText, SplitsOnTheUnitBeforeTheOffset) {
  auto split = [](const std::u16string& text, DWORD offset) {
    std::vector<std::u16string> out;
    FmPresetSplitFileText(
        text.c_str(), offset,
        [](const WCHAR* p, void* d) {
          static_cast<std::vector<std::u16string>*>(d)->push_back(p);
          return 1;
        },
        &out);
    return out;
  };
  using V = std::vector<std::u16string>;
  EXPECT_EQ(split(u"C:\\docs\\a b.rst", 8), V{u"C:\\docs\\a b.rst"});
  EXPECT_EQ(split(u"C:\\docs a.rst b.rst", 8), (V{u"C:\\docs\\a.rst", u"C:\\docs\\b.rst"}));
  EXPECT_EQ(split(u"C:\\ a.rst b.rst", 4), (V{u"C:\\a.rst", u"C:\\b.rst"}));
  EXPECT_EQ(split(u"C:\\docs a.rst", 0), V{});    // no unit before it
  EXPECT_EQ(split(u"C:\\docs a.rst", 13), V{});   // at the end
  EXPECT_EQ(split(u"C:\\docs a.rst", 500), V{});  // past the end
  EXPECT_EQ(split(u"C:\\docsXa.rst", 8), V{});    // neither separator
  // A composed path over 259 units is skipped, not cut; the others stay.
  const std::u16string folder = u"C:\\" + std::u16string(250, u'f');
  EXPECT_EQ(split(folder + u" short.rst a.r", static_cast<DWORD>(folder.size() + 1)), V{folder + u"\\a.r"});
  const std::u16string longOne = u"C:\\" + std::u16string(300, u'g') + u".rst";
  EXPECT_EQ(split(longOne, 3), V{});
}

TEST_F(PresetList, TheAppliedNumberIsOneEncodingInEveryLibrary) {
  struct {
    int set;
    uint64_t raw;
    int read;
  } cases[] = {{0, 0, 0}, {15, 15, 15}, {-1, 0xFF, -1}, {16, 0xFF, -1}, {-7, 0xFF, -1}};
  for (const auto& c : cases) {
    FmPresetSetNumber(ctx_, c.set);
    EXPECT_EQ(ItemGetRaw(ctx_, 37, nullptr) & 0xFF, c.raw) << c.set;
    EXPECT_EQ(FmPresetGetNumber(ctx_), c.read) << c.set;
  }
  // Stored values that name no entry read as none: a whole import's 255,
  // the value ids themselves.
  for (uint64_t raw : {uint64_t{255}, uint64_t{16}, uint64_t{119}, uint64_t{134}}) {
    ItemSetRaw(ctx_, 37, raw);
    EXPECT_EQ(FmPresetGetNumber(ctx_), -1) << raw;
  }
}

}  // namespace
