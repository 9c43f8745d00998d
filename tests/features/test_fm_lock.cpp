// The settings lock module: its commands, the locks pushed into listed
// preset and quality files and lifted again, the exported set's cleaning,
// and the locks held through merges and loads by users without administer
// rights.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../setup/setup_kit.h"
#include "features/fm_codes.h"
#include "features/fm_hooks.h"
#include "features/fm_lock.h"
#include "settings/ctx_services.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"
#include "zplat/spooler_host.h"

namespace {

using zelt::test::Narrow;
using zelt::test::SetupRoot;
namespace sp = zplat::spooler;

// Each char of the decimal text is widened to one UTF-16 unit, which holds because to_string
// yields only ASCII digits and a minus sign here.
std::u16string Num(int64_t i) {
  const std::string digits = std::to_string(i);
  return std::u16string(digits.begin(), digits.end());
}

// The explicit length of 4 keeps zero bytes that a C-string constructor would stop at; on a
// little-endian machine 2 becomes 02 00 00 00.
std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// Gives the raw UTF-16 bytes of the text, zero-filled or cut to exactly `bytes`. The terminator is
// not copied, so the result ends in one only if `bytes` leaves room: 60 units fill 120 of 260
// bytes and the other 140 are zero.
std::string Wide(const std::u16string& text, size_t bytes) {
  std::string b(reinterpret_cast<const char*>(text.c_str()), text.size() * 2);
  b.resize(bytes, '\0');
  return b;
}

// These are setting ids. The kBit ones are switched between 0 and 1 to turn a lock off or on, and
// the plain ones hold the values that such a lock governs; kBitHF covers both the header text and
// its font name.
enum : WORD {
  kTray = 13,
  kColor = 15,
  kMedia = 54,
  kResW = 38,
  kResH = 39,
  kHFString = 114,
  kHFFontName = 115,
  kResBoth = 152,
  kPrnMethod = 209,
  kLockPrnMethod = 689,
  kBitDefault = 10418,
  kBitTray = 10419,
  kBitResolution = 10425,
  kBitColor = 10426,
  kBitHF = 10427,
  kLockResBoth = 10434,
};

// Gives each test a queue "Office", a context on it and the path of the printer's ini file, which
// holds the preset and quality lists. Tests write settings files under C:\sets, set values and
// lock bits in the context, raise an event or send a command, then read the files or the context
// back.
class LockModule : public SetupRoot {
 protected:
  // The order matters: the context needs the queue, and the ini path is asked from the context. A
  // failed assertion leaves ctx_ null, which TearDown allows for.
  void SetUp() override {
    SetupRoot::SetUp();
    printer_ = AddQueue(u"Office");
    ctx_ = CtxCreate(printer_, printer_, nullptr, 0);
    ASSERT_NE(ctx_, nullptr);
    ini_ = SfileGetPrinterIniPath(ctx_);
    // Cutting at the last backslash gives the ini file's folder. The results of both calls are
    // ignored because a folder that already exists is fine.
    CreateDirectoryW(ini_.substr(0, ini_.rfind(u'\\')).c_str(), nullptr);
    CreateDirectoryW(u"C:\\sets", nullptr);
  }
  void TearDown() override {
    // The context goes before the base class tears down the setup it was built on.
    if (ctx_) CtxReleaseMode(ctx_, 5);
    SetupRoot::TearDown();
  }
  std::u16string Key(WORD id) {
    const WCHAR* name = ItemGetName(ctx_, id);
    // A setting without a name gives an empty string, since building a u16string from a null
    // pointer is undefined.
    return name ? std::u16string(name) : std::u16string();
  }
  // A settings file with this printer's header in `section` and `keys`.
  void MakeFile(const std::u16string& path, const std::u16string& section,
                const std::vector<std::pair<WORD, std::u16string>>& keys, bool header = true) {
    // Starting from no file matters when a path is reused, as in the load test's loop: keys left
    // by the round before would otherwise stay beside the new ones.
    DeleteFileW(path.c_str());
    if (header) {
      // Version, machine code and language come from the context's own model and settings, so the
      // header matches this printer. With `header` false none of the three is written.
      PutIni(path, section, u"RstVersion", Num(MdlNumber(ctx_->model, kMdlSettingsFileVersion)));
      PutIni(path, section, u"RstMachine", Num(MdlNumber(ctx_->model, kMdlMachineCode)));
      PutIni(path, section, u"RstLanguage", Num(ItemGetRaw(ctx_, 169, nullptr)));
    }
    for (const auto& [id, value] : keys) PutIni(path, section, Key(id), value);
  }
  // Writes the count and the numbered entries to the "Office" section of the printer's ini: two
  // files give Count=2, PresetList0 and PresetList1.
  void List(const std::u16string& count, const std::u16string& prefix, const std::vector<std::u16string>& files) {
    PutIni(ini_, u"Office", count, Num(static_cast<int64_t>(files.size())));
    for (size_t i = 0; i < files.size(); ++i) PutIni(ini_, u"Office", prefix + Num(static_cast<int64_t>(i)), files[i]);
  }
  // Reads at most 65536 bytes and trims the buffer to what was read. A file that cannot be opened
  // gives "<missing>", so it stays distinct from an empty one.
  std::string Bytes(const std::u16string& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "<missing>";
    std::string out(1 << 16, '\0');
    DWORD got = 0;
    ReadFile(f, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
    CloseHandle(f);
    out.resize(got);
    return out;
  }
  void SetText(WORD id, const std::u16string& text) { ItemSetText(ctx_, ItemFind(ctx_, id), text.c_str()); }
  std::u16string Text(WORD id) {
    WCHAR out[300] = {};
    ItemGetTextN(ctx_, ItemFind(ctx_, id), out, 300);
    return out;
  }
  // Events go out through the context's broadcast, whereas the command tests call the lock
  // module's hook directly.
  void Raise(DWORD code, void* param = nullptr) { CtxBroadcastEvent(ctx_, code, param); }

  HANDLE printer_ = nullptr;
  DrvContext* ctx_ = nullptr;
  std::u16string ini_;
};

// ---- Commands -------------------------------------------------------------------------

TEST_F(LockModule, RestoreCommandsMoveSettingsOnlyAndOnlyUnderTheDefaultLock) {
  ASSERT_NE(ctx_->work->lockDefault, nullptr);
  ContextItem* color = ItemFind(ctx_, kColor);
  // The colour is 2 while the DEVMODE is copied to the locked defaults and 1 afterwards, so the
  // two differ and a restore can be seen as the change from 1 to 2.
  ItemSetRaw(ctx_, kColor, 2);
  std::memcpy(ctx_->work->lockDefault, ctx_->devmode, sizeof(DevmodeBuffer));
  ItemSetRaw(ctx_, kColor, 1);
  ASSERT_NE(color, nullptr);
  // For the colour, setting 15, this gives 11880 + 15 - 1 = 11894.
  const WORD colorCode = 11880 + kColor - 1;  // the run 11880-11911 names settings 1-32

  ItemSetRaw(ctx_, kBitDefault, 0);
  EXPECT_EQ(FmLockCommandHook(ctx_, colorCode, nullptr), 0);
  EXPECT_EQ(ItemGetRaw(ctx_, kColor, nullptr), 1u);

  ItemSetRaw(ctx_, kBitDefault, 1);
  EXPECT_EQ(FmLockCommandHook(ctx_, colorCode, nullptr), 1);
  EXPECT_EQ(ItemGetRaw(ctx_, kColor, nullptr), 2u);

  // Layout, environment, table and lock-state settings, and a code without
  // a row, answer 0 and change nothing.
  struct Case {
    WORD code;
    const char* what;
  } refused[] = {{11880, "dmDeviceName (1)"},     {11884, "dmDriverExtra (5)"}, {10652, "rdmCallSrc (717)"},
                 {11414, "first printer item (10001)"}, {11799, "rdmLockInfo (10386)"},
                 {11847, "rdmLockDstResolutionBoth (10434)"}, {11922, "no row"}};
  // The default lock is still on from above, so an answer of 0 here is due to the code itself and
  // not to the lock. The whole buffer is compared byte for byte, which shows a change to any
  // setting.
  for (const Case& c : refused) {
    const std::string before(reinterpret_cast<const char*>(ctx_->devmode), sizeof(DevmodeBuffer));
    EXPECT_EQ(FmLockCommandHook(ctx_, c.code, nullptr), 0) << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ctx_->devmode), sizeof(DevmodeBuffer)), before) << c.what;
  }
}

TEST_F(LockModule, PrintMethodAndLockedFontCommands) {
  // 3 is none of the methods tried below, so a copy would show. For 2, 5 and 7 the command still
  // answers 1 but the locked method stays 3; 9 is taken over.
  ItemSetRaw(ctx_, kLockPrnMethod, 3);
  for (BYTE kept : {2, 5, 7}) {
    ItemSetRaw(ctx_, kPrnMethod, kept);
    EXPECT_EQ(FmLockCommandHook(ctx_, BUILT_IN_FUNC_LOCK_UPDATE_PRNMETHOD, nullptr), 1);
    EXPECT_EQ(ItemGetRaw(ctx_, kLockPrnMethod, nullptr), 3u) << int(kept);
  }
  ItemSetRaw(ctx_, kPrnMethod, 9);
  FmLockCommandHook(ctx_, BUILT_IN_FUNC_LOCK_UPDATE_PRNMETHOD, nullptr);
  EXPECT_EQ(ItemGetRaw(ctx_, kLockPrnMethod, nullptr), 9u);

  // A locked font name longer than the setting is cut to its 31 characters.
  const std::u16string longName(60, u'F');
  ASSERT_TRUE(sp::setData(u"Office", u"PrinterDriverData", u"LockHFChoiceFontDataName", REG_SZ, Wide(longName, 260)));
  ItemSetRaw(ctx_, kBitHF, 0);
  EXPECT_EQ(FmLockCommandHook(ctx_, BUILT_IN_FUNC_LOCKHFFONTNAME, nullptr), 0);
  ItemSetRaw(ctx_, kBitHF, 1);
  EXPECT_EQ(FmLockCommandHook(ctx_, BUILT_IN_FUNC_LOCKHFFONTNAME, nullptr), 1);
  EXPECT_EQ(Text(kHFFontName), std::u16string(31, u'F'));
}

// ---- Preset files (event 59) -------------------------------------------------------------

TEST_F(LockModule, LockingAndUnlockingPresetsKeepsEachPresetsOwnValues) {
  const std::u16string a = u"C:\\sets\\a.rst", noTray = u"C:\\sets\\b.rst";
  MakeFile(a, u"Office", {{kTray, u"4"}, {kColor, u"1"}, {kHFString, u"Mine"}, {kHFFontName, u"Arial"}});
  MakeFile(noTray, u"Office", {{kColor, u"1"}});
  List(u"Count", u"PresetList", {a, noTray});

  // Values and lock bits must be in the context before the event, which carries no parameter. The
  // first file's tray then goes from 4 to the context's 7, and the old 4 moves to the key with the
  // suffix "Lock".
  ItemSetRaw(ctx_, kTray, 7);
  ItemSetRaw(ctx_, kColor, 2);
  SetText(kHFString, u"");  // an empty locked header text is written as empty
  SetText(kHFFontName, u"Courier");
  for (WORD bit : {kBitTray, kBitColor, kBitHF}) ItemSetRaw(ctx_, bit, 1);
  Raise(kFmEventLocksChanged);

  EXPECT_EQ(Ini(a, u"Office", Key(kTray)), u"7");
  EXPECT_EQ(Ini(a, u"Office", Key(kTray) + u"Lock"), u"4");
  EXPECT_EQ(Ini(a, u"Office", Key(kColor)), u"2");
  EXPECT_EQ(Ini(a, u"Office", Key(kHFString)), u"");
  EXPECT_EQ(Ini(a, u"Office", Key(kHFString) + u"Lock"), u"Mine");
  EXPECT_EQ(Ini(a, u"Office", Key(kHFFontName)), u"Courier");
  // A file without the tray key gets neither the key nor its Lock key, and
  // no header/footer key it never had.
  EXPECT_EQ(Ini(noTray, u"Office", Key(kTray)), u"<absent>");
  EXPECT_EQ(Ini(noTray, u"Office", Key(kTray) + u"Lock"), u"<absent>");
  EXPECT_EQ(Ini(noTray, u"Office", Key(kHFString)), u"<absent>");
  EXPECT_EQ(Ini(noTray, u"Office", Key(kColor) + u"Lock"), u"1");

  // Edited outside the driver while locked, then unlocked: the values saved
  // at the first lock come back, the header text included.
  PutIni(a, u"Office", Key(kTray), u"9");
  PutIni(a, u"Office", Key(kHFString), u"Edited");
  // The context still holds 7 for the tray and the file now says 9, so the 4 expected below can
  // only come from the Lock key.
  for (WORD bit : {kBitTray, kBitColor, kBitHF}) ItemSetRaw(ctx_, bit, 0);
  Raise(kFmEventLocksChanged);
  EXPECT_EQ(Ini(a, u"Office", Key(kTray)), u"4");
  EXPECT_EQ(Ini(a, u"Office", Key(kColor)), u"1");
  EXPECT_EQ(Ini(a, u"Office", Key(kHFString)), u"Mine");
  EXPECT_EQ(Ini(a, u"Office", Key(kHFFontName)), u"Arial");
  for (WORD id : {kTray, kColor, kHFString, kHFFontName})
    EXPECT_EQ(Ini(a, u"Office", Key(id) + u"Lock"), u"<absent>") << id;
  // Lifting the lock must not create a tray key in a file that had none.
  EXPECT_EQ(Ini(noTray, u"Office", Key(kTray)), u"<absent>");
}

TEST_F(LockModule, PropagationChangesOnlyListedFilesThatPassTheHeader) {
  const std::u16string good = u"C:\\sets\\good.rst", foreign = u"C:\\sets\\foreign.rst",
                       unlisted = u"C:\\sets\\unlisted.rst", missing = u"C:\\sets\\missing.rst";
  MakeFile(good, u"Office", {{kColor, u"1"}});
  MakeFile(foreign, u"Office", {{kColor, u"1"}}, false);
  MakeFile(unlisted, u"Office", {{kColor, u"1"}});
  // This file was made without a header, and now names a machine code meant not to match the
  // printer's.
  PutIni(foreign, u"Office", u"RstMachine", u"12345");
  // After the good file come a wrong header, an absent file, a relative path, a network share, a
  // folder and a path of 303 units, longer than MAX_PATH (260). The entries after the good one
  // must not be changed or created.
  List(u"Count", u"PresetList", {good, foreign, missing, u"sets\\relative.rst", u"\\\\server\\share\\x.rst",
                                 u"C:\\sets", std::u16string(u"C:\\") + std::u16string(300, u'x')});
  // Taken after the last write to both files and before the event, so even an added key would show
  // as a difference.
  const std::string foreignBefore = Bytes(foreign), unlistedBefore = Bytes(unlisted);
  ItemSetRaw(ctx_, kColor, 2);
  ItemSetRaw(ctx_, kBitColor, 1);
  Raise(kFmEventLocksChanged);
  EXPECT_EQ(Ini(good, u"Office", Key(kColor)), u"2");
  EXPECT_EQ(Bytes(foreign), foreignBefore);
  EXPECT_EQ(Bytes(unlisted), unlistedBefore);
  // Writing a profile key to an absent path creates the file, so "<missing>" shows that nothing
  // was written there.
  EXPECT_EQ(Bytes(missing), "<missing>");
  EXPECT_EQ(Bytes(u"C:\\sets\\relative.rst"), "<missing>");
}

// ---- Quality files (event 60) --------------------------------------------------------------

TEST_F(LockModule, ResolutionLockInQualityFilesRestoresAllThreeKeys) {
  const std::u16string q = u"C:\\sets\\q.rsq";
  MakeFile(q, u"Office", {{kResBoth, u"1"}, {kResW, u"300"}, {kResH, u"300"}});
  List(u"QualityCount", u"QualityList", {q});
  // One lock bit governs three keys: the combined resolution, the width and the height. Each old
  // value must be kept under its own Lock key, or unlocking could not bring back 1, 300 and 300.
  ItemSetRaw(ctx_, kResBoth, 3);
  ItemSetRaw(ctx_, kBitResolution, 1);
  Raise(kFmEventLocksChanging);
  EXPECT_EQ(Ini(q, u"Office", Key(kResBoth)), u"3");
  EXPECT_EQ(Ini(q, u"Office", Key(kResBoth) + u"Lock"), u"1");
  EXPECT_EQ(Ini(q, u"Office", Key(kResW) + u"Lock"), u"300");
  EXPECT_EQ(Ini(q, u"Office", Key(kResH) + u"Lock"), u"300");

  ItemSetRaw(ctx_, kBitResolution, 0);
  Raise(kFmEventLocksChanging);
  // The first element spells out its pair type because the list's element type is deduced from it;
  // the bare braces after it could not be deduced.
  for (const auto& [id, value] : {std::pair<WORD, const char16_t*>{kResBoth, u"1"}, {kResW, u"300"}, {kResH, u"300"}}) {
    EXPECT_EQ(Ini(q, u"Office", Key(id)), value) << id;
    EXPECT_EQ(Ini(q, u"Office", Key(id) + u"Lock"), u"<absent>") << id;
  }
}

// ---- Exported set (events 63, 64) -----------------------------------------------------------

TEST_F(LockModule, ExportedFilesLoseTheirLockKeysOnly) {
  WCHAR language[32] = {};
  SfileCopyText(language, UlistGetLanguageSection(ctx_), 32);
  const std::u16string lang = language;
  const std::u16string preset = u"C:\\sets\\RABC0010.rsd", quality = u"C:\\sets\\RABC0020.rsq",
                       rsb = u"C:\\sets\\RABC0011.rsb";
  // MakeFile deletes the file first, so the Lock keys are added after it. The keys lie in the
  // language section here, not under "Office".
  MakeFile(preset, lang, {{kColor, u"2"}});
  PutIni(preset, lang, Key(kColor) + u"Lock", u"1");
  PutIni(preset, lang, Key(kTray) + u"Lock", u"3");  // its lock is off: kept
  MakeFile(quality, lang, {{kResBoth, u"3"}});
  PutIni(quality, lang, Key(kResBoth) + u"Lock", u"1");
  // The lists name other files than the exported ones, so the cleaning below cannot simply be
  // following the listed paths.
  List(u"Count", u"PresetList", {u"C:\\sets\\a.rst"});
  List(u"QualityCount", u"QualityList", {u"C:\\sets\\q.rsq"});
  ItemSetRaw(ctx_, kBitColor, 1);
  ItemSetRaw(ctx_, kBitResolution, 1);

  FmPathEvent last{preset.c_str()};
  Raise(kFmEventExportPresets, &last);
  EXPECT_EQ(Ini(preset, lang, Key(kColor) + u"Lock"), u"<absent>");
  EXPECT_EQ(Ini(preset, lang, Key(kColor)), u"2");
  EXPECT_EQ(Ini(preset, lang, Key(kTray) + u"Lock"), u"3");
  // The event gets the path of the .rsb file, not of the quality file; RABC0020.rsq in the same
  // folder must be cleaned all the same.
  FmPathEvent set{rsb.c_str()};
  Raise(kFmEventExportQuality, &set);
  EXPECT_EQ(Ini(quality, lang, Key(kResBoth) + u"Lock"), u"<absent>");

  // Paths too short for the index rule change nothing and do not crash.
  FmPathEvent shortPath{u"ab"};
  Raise(kFmEventExportPresets, &shortPath);
  Raise(kFmEventExportQuality, &shortPath);
}

// ---- Watermark copies (events 61, 62; commands 318-322) ----------------------------------------

TEST_F(LockModule, WatermarkCopiesAreSavedLoadedAndDeletedWithTheSectionNamePutBack) {
  WCHAR language[32] = {};
  SfileCopyText(language, UlistGetLanguageSection(ctx_), 32);
  const std::u16string lang = language;
  // The count stands in the language section, and each watermark has a section of its own named
  // "Stamp", index and language. Its locked copy is expected under the same name with "Lock"
  // added.
  PutIni(ini_, lang, u"StampCount", u"2");
  for (int i = 0; i < 2; ++i) PutIni(ini_, u"Stamp" + Num(i) + lang, u"wdmWmChar", u"Stamp" + Num(i));
  // A copy of the text, not a pointer to the live field, so the later comparisons notice a section
  // name that was changed and not put back.
  const std::u16string own = ctx_->work->printerSection;
  const std::string before(reinterpret_cast<const char*>(ctx_->devmode), sizeof(DevmodeBuffer));

  Raise(kFmEventDefaultLocked);
  EXPECT_EQ(ctx_->work->printerSection, own);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ctx_->devmode), sizeof(DevmodeBuffer)), before);
  // GetPrivateProfileSectionW returns the number of characters copied, so 0 means that the section
  // is absent or empty.
  auto lines = [this](const std::u16string& section) {
    WCHAR body[4096] = {};
    return GetPrivateProfileSectionW(section.c_str(), body, 4096, ini_.c_str());
  };
  for (int i = 0; i < 2; ++i) EXPECT_GT(lines(u"Stamp" + Num(i) + lang + u"Lock"), 0u) << i;

  // The watermark command has the same gate as the restore commands: it answers 0 while the
  // default lock is off.
  ItemSetRaw(ctx_, kBitDefault, 0);
  EXPECT_EQ(FmLockCommandHook(ctx_, BUILT_IN_FUNC_STAMPID_LOCK_1, nullptr), 0);
  ItemSetRaw(ctx_, kBitDefault, 1);
  EXPECT_EQ(FmLockCommandHook(ctx_, BUILT_IN_FUNC_STAMPID_LOCK_1, nullptr), 1);
  EXPECT_EQ(ctx_->work->printerSection, own);
  EXPECT_EQ(ItemGet(ctx_, 118, nullptr), 1u);

  Raise(kFmEventDefaultFree);
  EXPECT_EQ(ctx_->work->printerSection, own);
  // Only the Lock sections go; the original watermarks must keep their text.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(lines(u"Stamp" + Num(i) + lang + u"Lock"), 0u) << i;
    EXPECT_EQ(Ini(ini_, u"Stamp" + Num(i) + lang, u"wdmWmChar"), u"Stamp" + Num(i)) << i;
  }
}

// ---- Locks held ------------------------------------------------------------------------------

class LockHold : public LockModule {
 protected:
  // The locked values are put in two places that must agree, the printer data and the context:
  // colour 2 and tray 7. The base SetUp runs first because it adds the queue that the data belongs
  // to.
  void SetUp() override {
    LockModule::SetUp();
    ASSERT_TRUE(sp::setData(u"Office", u"PrinterDriverData", u"LockColorData", REG_BINARY, Dword(2)));
    ASSERT_TRUE(sp::setData(u"Office", u"PrinterDriverData", u"LockTrayData", REG_BINARY, Dword(7)));
    ItemSetRaw(ctx_, kBitColor, 1);
    ItemSetRaw(ctx_, kBitTray, 1);
    ItemSetRaw(ctx_, kColor, 2);
    ItemSetRaw(ctx_, kTray, 7);
  }
};

// An application's DEVMODE asking for other locked values, with flag words
// that have the lock step and flag words that do not.
TEST_F(LockHold, MergesEndWithTheLockedValuesForEveryFlagWord) {
  for (DWORD flags : {0x2000008u, 0x8u, 0x2000004u, 0x8000008u, 0x10000008u}) {
    // Each round edits a fresh copy of the public DEVMODE part, so the context changes only
    // through the merge.
    std::string record(reinterpret_cast<const char*>(ctx_->devmode), kDmDevmodeSize);
    auto* dm = reinterpret_cast<DEVMODEW*>(record.data());
    dm->dmColor = 1;
    dm->dmDefaultSource = 4;
    // 0x800 is DM_COLOR and 0x200 is DM_DEFAULTSOURCE. They mark both members as set, so the
    // record really asks for colour 1 and tray 4 against the locked 2 and 7.
    dm->dmFields |= 0x800u | 0x200u;
    ASSERT_EQ(DmMergeIncomingN(ctx_, dm, record.size(), flags), 1);
    EXPECT_EQ(ItemGetRaw(ctx_, kColor, nullptr), 2u) << std::hex << flags;
    EXPECT_EQ(ItemGetRaw(ctx_, kTray, nullptr), 7u) << std::hex << flags;
  }
}

// A preset file with other values of locked settings, and with the lock
// bits cleared, loaded by a user without administer rights.
TEST_F(LockHold, UserLevelLoadsMoveNoLockAndEndLocked) {
  // Must come before the first load, since the loads are to run without administer rights.
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = false; }));
  const std::u16string file = u"C:\\sets\\p.rst";
  for (DWORD flags : {DWORD(kSfilePreset | kSfileQuiet), DWORD(kSfileQuiet), DWORD(kSfileRead | kSfileQuiet)}) {
    // The file tries both ways round a lock: other values for the locked settings, and 0 for the
    // lock bits themselves. Bits and values are checked after each load.
    MakeFile(file, u"Office",
             {{kColor, u"1"}, {kTray, u"4"}, {kBitColor, u"0"}, {kBitTray, u"0"}, {10386, u"0"}});
    SfileLoad(printer_, file.c_str(), flags, ctx_);
    EXPECT_EQ(ItemGetRaw(ctx_, kBitColor, nullptr), 1u) << flags;
    EXPECT_EQ(ItemGetRaw(ctx_, kBitTray, nullptr), 1u) << flags;
    EXPECT_EQ(ItemGetRaw(ctx_, kColor, nullptr), 2u) << flags;
    EXPECT_EQ(ItemGetRaw(ctx_, kTray, nullptr), 7u) << flags;
  }
}

// The lock step raises the propagation events on a connection only after a
// whole load of the locked values.
TEST_F(LockHold, ConnectionsPropagateOnlyLocksLoadedWhole) {
  HANDLE conn = AddQueue(u"Shared", u"\\\\srv");
  DrvContext* c = CtxCreate(conn, conn, nullptr, 0);
  ASSERT_NE(c, nullptr);
  const std::u16string ini = SfileGetPrinterIniPath(c);
  const std::u16string file = u"C:\\sets\\c.rst";
  MakeFile(file, UlistGetPrinterSection(c), {{kHFString, u"Mine"}});
  // The list is written by hand because List uses the "Office" section and ini file of ctx_, while
  // this connection has its own section and path.
  PutIni(ini, UlistGetPrinterSection(c), u"Count", u"1");
  PutIni(ini, UlistGetPrinterSection(c), u"PresetList0", file);
  // The header/footer lock is on, but printer data lacks its values.
  ItemSetRaw(c, kBitHF, 1);
  // The merge itself must succeed with no incoming record. The preset still keeps "Mine" and gets
  // no Lock key, because the locked header values could not be loaded.
  ASSERT_EQ(DmMergeIncomingN(c, nullptr, 0, 0x400000A), 1);
  EXPECT_EQ(Ini(file, UlistGetPrinterSection(c), Key(kHFString) + u"Lock"), u"<absent>");
  EXPECT_EQ(Ini(file, UlistGetPrinterSection(c), Key(kHFString)), u"Mine");
  // TearDown releases only ctx_, so this second context is released here.
  CtxReleaseMode(c, 5);
}

}  // namespace
