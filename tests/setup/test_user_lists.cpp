// A printer's user lists against the driver's defaults: the repair after
// installation, the refresh after an upgrade, the administrator's default
// snapshot beside the lock-default block in printer data, and section
// copies that never write a cut section.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings/ctx_services.h"
#include "settings/devmode_buffer.h"
#include "settings/item.h"
#include "setup/setup_batch.h"
#include "setup/setup_files.h"
#include "setup/setup_scenario.h"
#include "setup_kit.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"

namespace {

using zelt::test::Narrow;
using zelt::test::SetupRoot;

constexpr WORD kCopies = 12;  // dmCopies

std::u16string N(int n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

std::string FileBytes(const std::u16string& path) {
  std::string bytes;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) bytes.append(buf, got);
  CloseHandle(h);
  return bytes;
}

class UserLists : public SetupRoot {
 protected:
  void SetUp() override {
    SetupRoot::SetUp();
    ASSERT_NO_FATAL_FAILURE(InstallFullSampleAsAdmin());
    AddQueue(u"Office");
    // An administrator's handle: the snapshot tests write printer data.
    std::u16string name = u"Office";
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
    handles_.push_back(printer_);
    ctx_ = CtxCreate(printer_, printer_, nullptr, 0);
    ASSERT_NE(ctx_, nullptr);
    ini_ = SfileGetPrinterIniPath(ctx_);
    defaults_ = SfileGetDefaultsIniPath(ctx_);
    ASSERT_FALSE(ini_.empty());
    ASSERT_FALSE(defaults_.empty());
    WCHAR folder[260] = {};
    ASSERT_TRUE(SfileResolveSharedDataDir(folder, 260, ctx_));
    shared_ = folder;
    CreateDirectoryW(shared_.c_str(), nullptr);
  }
  void TearDown() override {
    if (ctx_) CtxReleaseMode(ctx_, 5);
    SetupRoot::TearDown();
  }
  std::vector<BYTE> Working() const {
    const BYTE* b = reinterpret_cast<const BYTE*>(ctx_->devmode);
    return std::vector<BYTE>(b, b + sizeof(DevmodeBuffer));
  }
  // The defaults: ten custom sizes and two watermarks, every value given.
  void GiveDefaults(int sizeCount) { GiveLists(defaults_, sizeCount, u"Default ", 3000, u"DEFAULT"); }
  // The printer's list: what the defaults seed at installation.
  void GivePrinterLists() { GiveLists(ini_, 10, u"Mine ", 5000, u"MINE"); }
  // Ten custom-size slots (width `width` + slot, length 1000 more) under a
  // count of `sizeCount`, and two text watermarks.
  void GiveLists(const std::u16string& file, int sizeCount, const std::u16string& sizeName, int width,
                 const std::u16string& stampText) {
    PutIni(file, u"us", u"FreeSizeCount", N(sizeCount));
    for (int slot = 0; slot < 10; ++slot) {
      const std::u16string s = u"FreeSize" + N(slot) + u"us";
      PutIni(file, s, u"wdmFreeSizeName", sizeName + N(slot));
      PutIni(file, s, u"wdmFreeSizeWidth", N(width + slot));
      PutIni(file, s, u"wdmFreeSizeLength", N(width + 1000 + slot));
      PutIni(file, s, u"wdmFreeSizeTray", u"0");
      PutIni(file, s, u"wdmFreeSizeOrient", u"0");
    }
    PutIni(file, u"us", u"StampCount", u"2");
    for (int n = 0; n < 2; ++n) {
      ASSERT_NO_FATAL_FAILURE(GiveWatermark(file, n, stampText + N(n)));
    }
  }
  // Watermark n of `file` as the list writer stores it, kind 1 (text).
  void GiveWatermark(const std::u16string& file, int n, const std::u16string& text) {
    const std::u16string s = u"Stamp" + N(n) + u"us";
    static const char16_t* const kKeys[] = {
        u"wdmWmOpaque",    u"wdmWmUnit",   u"wdmWmDensity",  u"wdmWmEffect",   u"wdmWmPosi",     u"wdmWmPosiTile",
        u"wdmWmPage",      u"wdmWmStartPage", u"wdmWmEndPage", u"wdmWmAngle",  u"wdmWmFontPoint", u"wdmWmColor",
        u"wdmWmColorR",    u"wdmWmColorG", u"wdmWmColorB",   u"wdmWmFontStyle", u"wdmWmFontScale", u"wdmWmFont",
        u"wdmWMPrinterStamp2PlanePrint", u"wdmWMFuncSelectOrder"};
    for (const char16_t* key : kKeys) PutIni(file, s, key, u"0");
    PutIni(file, s, u"rdmWmKind", u"1");
    PutIni(file, s, u"rdmWmID", N(n));
    PutIni(file, s, u"wdmWmFontName", u"Arial");
    PutIni(file, s, u"wdmWmChar", text);
    PutIni(file, s, u"wdmWmCharName", text);
  }
  HANDLE printer_ = nullptr;
  DrvContext* ctx_ = nullptr;
  std::u16string ini_, defaults_, shared_;
};

TEST_F(UserLists, RepairFillsOnlyListsWithHoles) {
  struct Row {
    const char* what;
    int defaultSizes;                      // the defaults' "FreeSizeCount"
    void (*damage)(const std::u16string&);  // on the printer's ini
    bool changes;                          // the printer's ini changes
    const char16_t* slot3Width;            // afterwards
    const char16_t* stampCount;
    const char16_t* stamp1Char;
  } rows[] = {
      {"complete lists", 10, [](const std::u16string&) {}, false, u"5003", u"2", u"MINE1"},
      {"a slot without its tray", 10,
       [](const std::u16string& ini) { WritePrivateProfileStringW(u"FreeSize3us", u"wdmFreeSizeTray", nullptr, ini.c_str()); },
       true, u"3003", u"2", u"MINE1"},
      {"an empty width", 10,
       [](const std::u16string& ini) { WritePrivateProfileStringW(u"FreeSize7us", u"wdmFreeSizeWidth", u"", ini.c_str()); },
       true, u"3003", u"2", u"MINE1"},
      // Only exactly ten default sizes are taken; else the list is emptied.
      {"defaults of nine sizes", 9,
       [](const std::u16string& ini) { WritePrivateProfileStringW(u"FreeSize3us", u"wdmFreeSizeTray", nullptr, ini.c_str()); },
       true, u"5003", u"2", u"MINE1"},
      {"an empty watermark list", 10,
       [](const std::u16string& ini) { WritePrivateProfileStringW(u"us", u"StampCount", u"0", ini.c_str()); }, true,
       u"5003", u"2", u"MINE1"},
      // The printer's own text is kept; only the hole is filled.
      {"a watermark without its angle", 10,
       [](const std::u16string& ini) { WritePrivateProfileStringW(u"Stamp1us", u"wdmWmAngle", nullptr, ini.c_str()); },
       true, u"5003", u"2", u"MINE1"},
      // The text keys are needed only for a text watermark.
      {"an image watermark without text", 10,
       [](const std::u16string& ini) {
         WritePrivateProfileStringW(u"Stamp1us", u"rdmWmKind", u"2", ini.c_str());
         WritePrivateProfileStringW(u"Stamp1us", u"wdmWmChar", nullptr, ini.c_str());
         WritePrivateProfileStringW(u"Stamp1us", u"wdmWmImage", u"C:\\a.bmp", ini.c_str());
         WritePrivateProfileStringW(u"Stamp1us", u"wdmWmImageName", u"a", ini.c_str());
       },
       false, u"5003", u"2", u"<absent>"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DeleteFileW(ini_.c_str());
    DeleteFileW(defaults_.c_str());
    ASSERT_NO_FATAL_FAILURE(GiveDefaults(r.defaultSizes));
    ASSERT_NO_FATAL_FAILURE(GivePrinterLists());
    r.damage(ini_);
    const std::string before = FileBytes(ini_);
    const std::vector<BYTE> working = Working();
    EXPECT_EQ(SetupRepairUserLists(ctx_), 1);
    EXPECT_EQ(Working(), working);
    EXPECT_EQ(FileBytes(ini_) != before, r.changes);
    EXPECT_EQ(Ini(ini_, u"FreeSize3us", u"wdmFreeSizeWidth"), r.slot3Width);
    EXPECT_EQ(Ini(ini_, u"us", u"StampCount"), r.stampCount);
    EXPECT_EQ(Ini(ini_, u"Stamp1us", u"wdmWmChar"), r.stamp1Char);
    if (r.defaultSizes != 10 && r.changes) {
      EXPECT_EQ(Ini(ini_, u"us", u"FreeSizeCount"), u"0");
      continue;
    }
    // Repaired lists need no second repair.
    const std::string repaired = FileBytes(ini_);
    EXPECT_EQ(SetupRepairUserLists(ctx_), 1);
    EXPECT_EQ(FileBytes(ini_), repaired);
    for (int slot = 0; slot < 10; ++slot)
      EXPECT_NE(Ini(ini_, u"FreeSize" + N(slot) + u"us", u"wdmFreeSizeTray", u""), u"") << slot;
    EXPECT_NE(Ini(ini_, u"Stamp1us", u"wdmWmAngle", u""), u"");
  }
}

TEST_F(UserLists, UpgradeRefreshRewritesEveryEntryAndKeepsTheSettings) {
  const std::u16string preset = shared_ + u"\\USER1.rsr";
  PutIni(ini_, u"Office", u"Count", u"1");
  PutIni(ini_, u"Office", u"PresetList0", preset);
  PutIni(ini_, u"Office", u"PresetList0Name", u"Two copies");
  // A preset file of an older driver: one setting it did not know is missing.
  UlistSavePresetByIndex(ctx_, 0);
  ASSERT_NE(Ini(preset, u"Office", u"dmOrientation"), u"<absent>");
  PutIni(ini_, u"Office", u"PresetList0Name", u"Two copies");
  PutIni(preset, u"Office", u"Readonly", u"1");
  ASSERT_TRUE(WritePrivateProfileStringW(u"Office", u"dmOrientation", nullptr, preset.c_str()));
  PutIni(ini_, u"us", u"StampCount", u"1");
  PutIni(ini_, u"Stamp0us", u"wdmWmChar", u"OLD");
  PutIni(ini_, u"FreeSize0us", u"wdmFreeSizeWidth", u"5000");
  const std::vector<BYTE> working = Working();
  SetupRefreshUserLists(printer_, ctx_);
  EXPECT_EQ(Working(), working);
  // Each entry written whole by this driver, its mark and name kept.
  EXPECT_EQ(Ini(preset, u"Office", u"Readonly"), u"1");
  EXPECT_NE(Ini(preset, u"Office", u"dmOrientation"), u"<absent>");
  EXPECT_EQ(Ini(ini_, u"Office", u"PresetList0Name"), u"Two copies");
  EXPECT_EQ(Ini(ini_, u"Stamp0us", u"wdmWmChar"), u"OLD");
  EXPECT_NE(Ini(ini_, u"Stamp0us", u"rdmWmKind"), u"<absent>");
  EXPECT_EQ(Ini(ini_, u"FreeSize0us", u"wdmFreeSizeWidth"), u"5000");
  EXPECT_NE(Ini(ini_, u"FreeSize0us", u"wdmFreeSizeOrient"), u"<absent>");
}

// The snapshot section and the lock-default block: the lock state is the
// administrator's, taken from printer data; an edited snapshot in the
// per-printer ini (a file users write) changes no lock.
class DefaultSnapshot : public UserLists {
 protected:
  std::u16string Section() const { return u"Office.DefaultSection"; }
  std::string Block() {
    BYTE data[sizeof(DevmodeBuffer) + 16];
    DWORD type = 0, needed = 0;
    if (GetPrinterDataW(printer_, const_cast<LPWSTR>(u"LockDefaultData"), &type, data, sizeof data, &needed) !=
        ERROR_SUCCESS)
      return "<absent>";
    return std::string(reinterpret_cast<char*>(data), needed);
  }
  uint64_t LockDefaultItem(WORD id) {
    // The lock-default copy read through the items of a scratch context.
    std::memcpy(probe_, ctx_->devmode, sizeof(DevmodeBuffer));
    std::memcpy(reinterpret_cast<BYTE*>(ctx_->devmode), ctx_->work->lockDefault, sizeof(DevmodeBuffer));
    const uint64_t v = ItemGetRaw(ctx_, id, nullptr);
    std::memcpy(reinterpret_cast<BYTE*>(ctx_->devmode), probe_, sizeof(DevmodeBuffer));
    return v;
  }
  alignas(16) BYTE probe_[sizeof(DevmodeBuffer)];
};

constexpr WORD kLockBit = 10418;  // rdmLock000InfoBit: the first lock is on

TEST_F(DefaultSnapshot, SaveAndLoadRoundTrip) {
  ASSERT_NE(ctx_->work->lockDefault, nullptr);
  EXPECT_EQ(SetupLoadDefaultSection(ctx_), 0);  // none yet
  const uint64_t copies = ItemGetRaw(ctx_, kCopies, nullptr);
  ItemSetRaw(ctx_, kCopies, 3);
  ItemSetRaw(ctx_, kLockBit, 1);
  ASSERT_EQ(SetupSaveDefaultSection(ctx_), 1);
  EXPECT_NE(Ini(ini_, Section(), ItemGetName(ctx_, 35)), u"<absent>");
  EXPECT_EQ(Ini(ini_, Section(), ItemGetName(ctx_, kLockBit)), u"1");
  ItemSetRaw(ctx_, kCopies, copies);
  ItemSetRaw(ctx_, kLockBit, 0);
  ASSERT_EQ(SetupLoadDefaultSection(ctx_), 1);
  EXPECT_EQ(ItemGetRaw(ctx_, kCopies, nullptr), 3u);
  EXPECT_EQ(ItemGetRaw(ctx_, kLockBit, nullptr), 1u);
  // The printer's own section is untouched by the swap of section names.
  EXPECT_EQ(Ini(ini_, u"Office", ItemGetName(ctx_, kLockBit)), u"<absent>");
}

TEST_F(DefaultSnapshot, LockStateComesFromPrinterDataNotTheSnapshot) {
  ASSERT_NE(ctx_->work->lockDefault, nullptr);
  // The administrator's block: the lock on.
  ItemSetRaw(ctx_, kLockBit, 1);
  std::memcpy(ctx_->work->lockDefault, ctx_->devmode, sizeof(DevmodeBuffer));
  ASSERT_EQ(LockWriteDefaultBlock(printer_, ctx_), 1);
  ASSERT_EQ(SetupSaveDefaultSection(ctx_), 1);
  ItemSetRaw(ctx_, kLockBit, 0);
  const std::string block = Block();
  // A user edits the snapshot: no lock.
  PutIni(ini_, Section(), ItemGetName(ctx_, kLockBit), u"0");
  const std::vector<BYTE> working = Working();
  SetupRefreshDefaultSection(ctx_);
  EXPECT_EQ(Working(), working);
  EXPECT_EQ(Block(), block);
  EXPECT_EQ(LockDefaultItem(kLockBit), 1u);
  EXPECT_EQ(Ini(ini_, Section(), ItemGetName(ctx_, kLockBit)), u"1");  // written back from the block

  // Without a block, the snapshot seeds the context's copy only: nothing
  // reaches printer data from a file users write.
  ASSERT_EQ(DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"LockDefaultData")), DWORD(ERROR_SUCCESS));
  std::memset(ctx_->work->lockDefault, 0, sizeof(DevmodeBuffer));
  PutIni(ini_, Section(), ItemGetName(ctx_, kLockBit), u"1");
  SetupRefreshDefaultSection(ctx_);
  EXPECT_EQ(Working(), working);
  EXPECT_EQ(Block(), "<absent>");
  EXPECT_EQ(LockDefaultItem(kLockBit), 1u);
}

// A section read that fills its buffer is cut: no copy writes it, and the
// target keeps what it had.
TEST_F(UserLists, CutSectionsAreNeverWritten) {
  const std::u16string big(40000, u'x');
  const std::u16string source = shared_ + u"\\SRC.rsd";
  const std::u16string dest = shared_ + u"\\DST.rsr";
  PutIni(source, u"condition", u"ConditionOption0_0", u"A");
  PutIni(source, u"condition", u"Huge", big);
  PutIni(source, u"disable", u"Other Driver", u"1");
  PutIni(source, u"us", u"setname", u"S");
  PutIni(dest, u"condition", u"ConditionOption0_0", u"KEEP");
  ASSERT_EQ(SetupCopySettingsFile(dest.c_str(), source.c_str(), 4, ctx_), 1);
  EXPECT_EQ(Ini(dest, u"condition", u"ConditionOption0_0"), u"KEEP");
  EXPECT_EQ(Ini(dest, u"condition", u"Huge"), u"<absent>");
  EXPECT_EQ(Ini(dest, u"disable", u"Other Driver"), u"1");  // whole sections still copy

  // The export: a preset whose section is too large for one read fails
  // the export rather than writing half of it.
  PutIni(ini_, u"Office", u"Count", u"1");
  PutIni(ini_, u"Office", u"PresetList0", dest);
  PutIni(ini_, u"Office", u"PresetList0Name", u"Big");
  PutIni(dest, u"Office", u"dmCopies", u"1");
  PutIni(dest, u"Office", u"Huge", big);
  PutIni(ini_, u"us", u"FreeSizeCount", u"10");
  for (int slot = 0; slot < 10; ++slot) PutIni(ini_, u"FreeSize" + N(slot) + u"us", u"wdmFreeSizeWidth", u"1");
  WCHAR rsb[260] = {};
  ASSERT_EQ(SetupMakeExportPath(u"C:\\saved.rst", rsb, ctx_), 1);
  EXPECT_EQ(SetupExportScenario(u"C:\\saved.rst", rsb, ctx_), 0);
  const std::u16string set = rsb;
  const std::u16string first = set.substr(0, set.size() - 5) + u"0.rsd";
  EXPECT_EQ(Ini(first, u"us", u"dmCopies"), u"<absent>");
}

}  // namespace
