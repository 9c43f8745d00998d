// The batch installation: "ZELT.ini"'s keys applied or dropped and then
// deleted, a default set's presets and quality files registered, and the
// paths a set lists kept inside their folders.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "features/ui_spooler.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "setup/setup_batch.h"
#include "setup/setup_batch_run.h"
#include "setup_kit.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/settings_file.h"

namespace {

using zelt::test::SetupRoot;

std::u16string U16(int n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}
namespace sp = zplat::spooler;

class BatchInstall : public SetupRoot {
 protected:
  void SetUp() override {
    SetupRoot::SetUp();
    ASSERT_NO_FATAL_FAILURE(InstallFullSampleAsAdmin());
    printer_ = AddQueue(u"Office");
    WCHAR folder[260] = {};
    ASSERT_NE(SfileQueryDriverDir(printer_, folder, 260), nullptr);
    driverDir_ = folder;
    if (!driverDir_.empty() && driverDir_.back() == u'\\') driverDir_.pop_back();
    WCHAR system[260] = {};
    GetSystemDirectoryW(system, 260);
    zeltIni_ = std::u16string(system) + u"\\ZELT.ini";
  }
  // A default set in the driver folder with `presets` preset files.
  std::u16string MakeSet(int presets, const std::u16string& extra = u"") {
    const std::u16string set = driverDir_ + u"\\BATCH.rsb";
    PutIni(set, u"us", u"NumDeficonfiles", U16(presets));
    for (int i = 1; i <= presets; ++i) {
      const std::u16string file = u"PRE" + U16(i) + u".rsd";
      PutIni(set, u"us", u"Deficonfiles" + U16(i), file);
      PutIni(driverDir_ + u"\\" + file, u"us", u"setname", u"Preset " + U16(i));
      PutIni(driverDir_ + u"\\" + file, u"us", u"setcomment", u"Comment");
    }
    PutIni(set, u"us", u"NumDefqualityfiles", u"1");
    PutIni(set, u"us", u"Defqualityfiles1", u"QUAL1.rsq");
    PutIni(driverDir_ + u"\\QUAL1.rsq", u"us", u"qualityname", u"Fine");
    if (!extra.empty()) PutIni(set, u"us", u"Deficonfiles" + U16(presets + 1), extra);
    return set;
  }
  bool Install() {
    std::vector<BYTE> out(1236);
    LONG needed = 1236;
    return sp::convertDevMode(u"Office", nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &needed,
                              CDM_DRIVER_DEFAULT);
  }
  // The queue's shared data folder, as an installation leaves it.
  void MakeDataFolder() {
    DrvContext* ctx = CtxCreate(printer_, printer_, nullptr, 0);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(SfileCreateSharedDataDirCtx(ctx), 1);
    CtxReleaseMode(ctx, 5);
  }
  std::u16string PrinterIni() {
    WCHAR path[260] = {};
    SfileBuildPrinterIniPath(path, nullptr, 0, printer_);
    return path;
  }
  HANDLE printer_ = nullptr;
  std::u16string driverDir_, zeltIni_;
};

TEST_F(BatchInstall, KeysActOnceAndTheSetIsRegistered) {
  const std::u16string set = MakeSet(2);
  PutIni(zeltIni_, u"Office", u"DefaultRst", u"BATCH.rsb");
  PutIni(zeltIni_, u"Office", u"SetUserCode", u"12345678901");
  PutIni(zeltIni_, u"Office", u"SetUserID", u"ALICE01");
  PutIni(zeltIni_, u"Office", u"SetOwnerID", u"Owner");
  PutIni(zeltIni_, u"Office", u"SetAuthenticationMode", u"1");
  PutIni(zeltIni_, u"Other", u"SetUserID", u"BOB");
  SetFileAttributesW(zeltIni_.c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(Install());

  for (const char16_t* key : {u"DefaultRst", u"SetUserCode", u"SetUserID", u"SetOwnerID", u"SetAuthenticationMode"})
    EXPECT_EQ(Ini(zeltIni_, u"Office", key), u"<absent>") << zelt::test::Narrow(key);
  EXPECT_EQ(Ini(zeltIni_, u"Other", u"SetUserID"), u"BOB");  // other sections untouched
  EXPECT_EQ(Ini(zeltIni_, u"Office", u"BatchInstallDone"), u"1");
  // Written, and taken by the context build that followed.
  EXPECT_NE(Ini(zeltIni_, u"Office", u"DrvInstSet"), u"<absent>");
  EXPECT_EQ(Ini(zeltIni_, u"Office", u"DefaultRstName"), set);

  const std::u16string ini = PrinterIni();
  EXPECT_EQ(Ini(ini, u"Office", u"Count"), u"2");
  EXPECT_EQ(Ini(ini, u"Office", u"PresetList0Name"), u"Preset 1");
  EXPECT_NE(Ini(ini, u"Office", u"PresetList0").find(u"PRE1.rsr"), std::u16string::npos);
  EXPECT_EQ(Ini(ini, u"Office", u"QualityCount"), u"1");
  EXPECT_EQ(Ini(ini, u"Office", u"QualityList0Name"), u"Fine");
  EXPECT_EQ(Ini(ini, u"Office", u"BatchInstRst"), set);
  EXPECT_EQ(Ini(ini, u"Office", u"PackInstallDone"), u"1");
}

TEST_F(BatchInstall, UserCodeAndIdentityValues) {
  struct Row {
    const char16_t* key;
    const char16_t* value;
    WORD item;
    const char16_t* expect;  // the item's text afterwards
  } rows[] = {
      {u"SetUserCode", u"12345678", 10003, u"12345678"},
      {u"SetUserCode", u"123456789", 10003, u"12345678"},  // the first eight digits
      {u"SetUserCode", u"12a4", 10003, u""},
      {u"SetUserCode", u"+123", 10003, u""},
      {u"SetUserCode", u"\u0661\u0662", 10003, u""},  // digits, but not ASCII
      {u"SetUserID", u"ABCDEFGH", 202, u"ABCDEFGH"},
      {u"SetUserID", u"ABCDEFGHI", 202, u""},
      {u"SetUserID", u"AB-CD", 202, u""},
      {u"SetOwnerID", u"0123456789ABCDEF", 204, u"0123456789ABCDEF"},
      {u"SetOwnerID", u"0123456789ABCDEFG", 204, u""},
      {u"SetAuthenticationUserName", u"user1", 1141, u"user1"},
      {u"SetAuthenticationUserName", u"user 1", 1141, u""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(zelt::test::Narrow(r.key) + "=" + zelt::test::Narrow(r.value));
    DrvContext* ctx = CtxCreate(printer_, printer_, nullptr, 0);
    ASSERT_NE(ctx, nullptr);
    ItemSetText(ctx, ItemFind(ctx, r.item), u"");
    PutIni(zeltIni_, u"Office", r.key, r.value);
    const std::u16string stored = Ini(zeltIni_, u"Office", r.key);
    BatchSection batch(zeltIni_.c_str(), u"Office");
    SetupApplyBatchUserCodeIn(batch, nullptr, ctx);
    SetupApplyBatchIdentityIn(batch, ctx);
    EXPECT_EQ(Ini(zeltIni_, u"Office", r.key), stored);  // still there until stored
    EXPECT_EQ(batch.DeleteTaken(), 1);
    EXPECT_EQ(Ini(zeltIni_, u"Office", r.key), u"<absent>");
    WCHAR text[200] = {};
    ItemGetTextN(ctx, ItemFind(ctx, r.item), text, 200);
    EXPECT_EQ(std::u16string(text), r.expect);
    // The verdict a report asks for is the one the run acted on.
    EXPECT_EQ(SetupJudgeBatchValue(r.key, r.value) == kBatchValueApplied, r.expect[0] != 0);
    CtxReleaseMode(ctx, 5);
  }
}

TEST_F(BatchInstall, NetworkKeyForcesBothModesAndHidesTheModeKeys) {
  DrvContext* ctx = CtxCreate(printer_, printer_, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  PutIni(zeltIni_, u"Office", u"SetAuthenticationNetworkKey", u"KEY1");
  PutIni(zeltIni_, u"Office", u"SetAuthenticationMode", u"0");
  PutIni(zeltIni_, u"Office", u"SetAuthenticationSecureMode", u"0");
  BatchSection batch(zeltIni_.c_str(), u"Office");
  EXPECT_EQ(SetupApplyBatchIdentityIn(batch, ctx), 1);
  EXPECT_EQ(ItemGet(ctx, 10354, nullptr), 1u);
  EXPECT_EQ(ItemGet(ctx, 10355, nullptr), 1u);
  EXPECT_EQ(ctx->work->batchMask, 7);
  batch.DeleteTaken();
  for (const char16_t* key : {u"SetAuthenticationNetworkKey", u"SetAuthenticationMode", u"SetAuthenticationSecureMode"})
    EXPECT_EQ(Ini(zeltIni_, u"Office", key), u"<absent>");
  CtxReleaseMode(ctx, 5);
  // A report is told the same: the network key takes both mode keys, and
  // without it the secure mode takes the mode.
  const auto withKey = [](const WCHAR* key, const void*) { return std::u16string(key) != u"SetAuthenticationUserName"; };
  const auto withoutKey = [](const WCHAR* key, const void*) {
    return std::u16string(key) == u"SetAuthenticationSecureMode";
  };
  auto takenBy = [](const WCHAR* key, bool (*present)(const WCHAR*, const void*)) {
    const WCHAR* by = SetupBatchKeyTakenBy(key, present, nullptr);
    return std::u16string(by ? by : u"-");
  };
  EXPECT_EQ(takenBy(u"SetAuthenticationMode", withKey), u"SetAuthenticationNetworkKey");
  EXPECT_EQ(takenBy(u"SetAuthenticationSecureMode", withKey), u"SetAuthenticationNetworkKey");
  EXPECT_EQ(takenBy(u"SetAuthenticationMode", withoutKey), u"SetAuthenticationSecureMode");
  EXPECT_EQ(takenBy(u"SetAuthenticationSecureMode", withoutKey), u"-");
}

TEST_F(BatchInstall, DuplicateKeysLeaveNoLine) {
  DrvContext* ctx = CtxCreate(printer_, printer_, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  HANDLE f = CreateFileW(zeltIni_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  const char text[] = "[Office]\r\nSetUserID=A1\r\nSetUserID=B2\r\nSetUserCode=1\r\nSetUserCode=2\r\n";
  DWORD written = 0;
  WriteFile(f, text, sizeof text - 1, &written, nullptr);
  CloseHandle(f);
  EXPECT_EQ(SetupApplyBatchIdentity(zeltIni_.c_str(), u"Office", ctx), 1);
  SetupApplyBatchUserCode(zeltIni_.c_str(), u"Office", nullptr, ctx);
  EXPECT_EQ(SetupBatchSectionEmpty(zeltIni_.c_str(), u"Office"), 1);
  CtxReleaseMode(ctx, 5);
}

TEST_F(BatchInstall, ListedPathsStayInTheirFolders) {
  DrvContext* ctx = CtxCreate(printer_, printer_, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  struct Row {
    const char16_t* path;
    int ok;
  } rows[] = {
      {u"PRE1.rsd", 1},          {u".\\PRE1.rsd", 1},         {u"%sysdir%PRE1.rsd", 1},
      {u"%windir%PRE1.rsd", 1},  {u"..\\PRE1.rsd", 1},        {u"C:\\x\\PRE1.rsd", 1},
      {u"..\\..\\..\\x.rsd", 0}, {u"sub\\..\\..\\x.rsd", 0},  {u"%sysdir%..\\x.rsd", 0},
      {u"x\\a:b.rsd", 0},           {u"%windir%\\..\\x.rsd", 0}, {u"PRE1", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(zelt::test::Narrow(r.path));
    WCHAR path[300] = {};
    lstrcpynW(path, r.path, 300);
    EXPECT_EQ(SetupResolveInstallPath(path, 260, ctx), r.ok);
    if (r.ok) {
      EXPECT_EQ(path[1], u':');
      EXPECT_EQ(std::u16string(path).find(u".."), std::u16string::npos);
    }
  }
  WCHAR longName[400];
  for (int i = 0; i < 300; ++i) longName[i] = u'a';
  lstrcpynW(longName + 300, u".rsd", 10);
  EXPECT_EQ(SetupResolveInstallPath(longName, 400, ctx), 0);
  CtxReleaseMode(ctx, 5);
}

TEST_F(BatchInstall, HostileSetCountsAreBounded) {
  const std::u16string set = driverDir_ + u"\\H.rsb";
  struct Row {
    const char16_t* value;
    int expect;
  } rows[] = {{u"-1", 0}, {u"65535", 0}, {u"99999999", 0}, {u"12", 12}, {u" 3x", 0}};
  for (const Row& r : rows) {
    PutIni(set, u"us", u"NumDeficonfiles", r.value);
    EXPECT_EQ(SetupReadSetCount(u"us", u"NumDeficonfiles", 0xFFFE, 0, set.c_str()), r.expect);
  }
  EXPECT_EQ(SetupReadSetCount(u"us", u"Missing", 16, -1, set.c_str()), -1);
  // An absurd list count stops at the last entry the set lists (any case),
  // not at the limit: the slots past it would each cost a read for nothing.
  PutIni(set, u"us", u"Deficonfiles1", u"A.rsd");
  PutIni(set, u"us", u"deficonfiles70", u"B.rsd");
  PutIni(set, u"us", u"Deficonfiles70x", u"C.rsd");
  PutIni(set, u"us", u"Defqualityfiles900", u"D.rsd");
  for (const char16_t* absurd : {u"99999999", u"65535", u"300"}) {
    PutIni(set, u"us", u"NumDeficonfiles", absurd);
    EXPECT_EQ(SetupReadSetCount(u"us", u"NumDeficonfiles", 0xFFFE, 0, set.c_str()), 70);
  }
  // A count a real set could give is kept as written.
  PutIni(set, u"us", u"NumDeficonfiles", u"40");
  EXPECT_EQ(SetupReadSetCount(u"us", u"NumDeficonfiles", 0xFFFE, 0, set.c_str()), 40);
}

// Hostile control files: each key is applied or dropped as the rules say,
// then deleted; the other sections stay as they were.
TEST_F(BatchInstall, HostileControlFilesAreTakenOnceAndChangeNothingElse) {
  const std::u16string huge(100000, u'7');
  struct Row {
    const char* what;
    const char16_t* key;
    std::u16string value;
    WORD item;
    const char16_t* expect;  // the item's text (or number) afterwards
  } rows[] = {
      {"a 100,000-digit user code: its first eight digits", u"SetUserCode", huge, 10003, u"77777777"},
      {"a 100,000-character user ID", u"SetUserID", huge, 202, u""},
      {"a 100,000-character owner", u"SetOwnerID", huge, 204, u""},
      {"a 100,000-character network key", u"SetAuthenticationNetworkKey", huge, 1141 + 2, nullptr},
      {"a user code with blanks", u"SetUserCode", u"12 34", 10003, u""},
      {"a user code with a sign", u"SetUserCode", u"-1234", 10003, u""},
      // Eight double-byte characters are 16 bytes in the ANSI code page.
      {"a 16-byte double-byte owner", u"SetOwnerID", u"\u65e5\u672c\u65e5\u672c\u65e5\u672c\u65e5\u672c", 204, nullptr},
      {"mode key 01", u"SetAuthenticationMode", u"01", 0, nullptr},
      // A profile read drops the blanks around a value: " 1" reads as "1".
      {"mode key blank 1", u"SetAuthenticationMode", u" 1", 0, u"1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DeleteFileW(zeltIni_.c_str());
    PutIni(zeltIni_, u"Other", u"SetUserID", u"BOB");
    PutIni(zeltIni_, u"Other", u"Keep", r.value);
    PutIni(zeltIni_, u"Office", r.key, r.value);
    const std::u16string other = Ini(zeltIni_, u"Other", u"Keep", u"");
    DrvContext* ctx = CtxCreate(printer_, printer_, nullptr, 0);
    ASSERT_NE(ctx, nullptr);
    const uint64_t mode = ItemGet(ctx, 10354, nullptr);
    SetupApplyBatchUserCode(zeltIni_.c_str(), u"Office", nullptr, ctx);
    SetupApplyBatchIdentity(zeltIni_.c_str(), u"Office", ctx);
    EXPECT_EQ(Ini(zeltIni_, u"Office", r.key), u"<absent>");
    EXPECT_EQ(Ini(zeltIni_, u"Other", u"SetUserID"), u"BOB");
    EXPECT_EQ(Ini(zeltIni_, u"Other", u"Keep", u""), other);
    if (r.item && r.expect) {
      WCHAR text[200] = {};
      ItemGetTextN(ctx, ItemFind(ctx, r.item), text, 200);
      EXPECT_EQ(std::u16string(text), r.expect);
    }
    // A mode is "0" or "1" exactly; anything else changes no mode.
    if (!r.item) {
      EXPECT_EQ(ItemGet(ctx, 10354, nullptr), r.expect ? 1u : mode);
    }
    CtxReleaseMode(ctx, 5);
  }
}

TEST_F(BatchInstall, AUtf16ControlFileIsReadAndItsKeysDeleted) {
  const std::u16string text = u"\uFEFF[Office]\r\nSetUserID=ALICE02\r\nSetOwnerID=Owner\r\n[Other]\r\nSetUserID=BOB\r\n";
  HANDLE f = CreateFileW(zeltIni_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, text.data(), DWORD(text.size() * sizeof(char16_t)), &written, nullptr);
  CloseHandle(f);
  DrvContext* ctx = CtxCreate(printer_, printer_, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(SetupApplyBatchIdentity(zeltIni_.c_str(), u"Office", ctx), 1);
  WCHAR id[32] = {};
  ItemGetTextN(ctx, ItemFind(ctx, 202), id, 32);
  EXPECT_EQ(std::u16string(id), u"ALICE02");
  EXPECT_EQ(SetupBatchSectionEmpty(zeltIni_.c_str(), u"Office"), 1);
  EXPECT_EQ(Ini(zeltIni_, u"Other", u"SetUserID"), u"BOB");
  CtxReleaseMode(ctx, 5);
}

// A hostile default set: entries that leave their folders, do not fit,
// repeat or name the set; condition lines at and past their limits; a
// disable value that is no number. The import ends, registers only copies
// in the data folder, stays within the list's 16 entries and makes no file
// outside its folders; the sound preset beside them is registered once, and
// the one whose lines hold no true name is not.
TEST_F(BatchInstall, HostileDefaultSetsRegisterOnlyWhatBelongs) {
  // The queue as the import finds it: its data folder exists.
  ASSERT_NO_FATAL_FAILURE(MakeDataFolder());
  const std::u16string set = driverDir_ + u"\\H.rsb";
  const std::u16string longName = std::u16string(300, u'a') + u".rsd";
  const std::u16string entries[] = {u"\\\\srv\\share\\X.rsd", u"..\\..\\..\\X.rsd", longName, u"sub\\..\\..\\X.rsd",
                                    u"PRE1.rsd", u"PRE1.rsd", u"H.rsb", u"%sysdir%..\\X.rsd", u"PRE2.rsd"};
  PutIni(set, u"us", u"NumDeficonfiles", U16(int(std::size(entries))));
  for (size_t i = 0; i < std::size(entries); ++i) PutIni(set, u"us", u"Deficonfiles" + U16(int(i + 1)), entries[i]);
  PutIni(driverDir_ + u"\\PRE1.rsd", u"us", u"setname", u"One");
  PutIni(driverDir_ + u"\\PRE1.rsd", u"disable", u"ZELT Printer", u"abc");
  PutIni(driverDir_ + u"\\PRE2.rsd", u"us", u"setname", u"Two");
  std::u16string tokens;
  for (int i = 0; i < 1000; ++i) tokens += i ? u"|NAME" : u"NAME";
  PutIni(driverDir_ + u"\\PRE2.rsd", u"condition", u"ConditionOption0_0", std::u16string(259, u'N'));
  PutIni(driverDir_ + u"\\PRE2.rsd", u"condition", u"ConditionOption0_1", tokens);
  PutIni(driverDir_ + u"\\PRE2.rsd", u"condition", u"ConditionOption0_2", u"&|!&|");
  DrvContext* ctx = CtxCreate(printer_, printer_, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  // Entries that cannot be installed make the result 0; the import ends.
  SetupImportDefaultPresets(set.c_str(), u"us", kImportRegister | kImportInstall | kImportQualify | kImportBatch, ctx, 0,
                            nullptr);
  WCHAR folder[260] = {};
  ASSERT_TRUE(SfileResolveSharedDataDir(folder, 260, ctx));
  const std::u16string ini = PrinterIni();
  const int count = int(GetPrivateProfileIntW(u"Office", u"Count", 0, ini.c_str()));
  EXPECT_LE(count, 16);
  int one = 0, two = 0;
  for (int i = 0; i < count; ++i) {
    const std::u16string path = Ini(ini, u"Office", u"PresetList" + U16(i));
    EXPECT_EQ(path.rfind(u'\\'), std::u16string(folder).size()) << zelt::test::Narrow(path);
    EXPECT_EQ(path.find(u".."), std::u16string::npos);
    // No entry names a copy that was never made: the set may list a file
    // the driver folder does not hold.
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << zelt::test::Narrow(path);
    const std::u16string name = Ini(ini, u"Office", u"PresetList" + U16(i) + u"Name");
    one += name == u"One";
    two += name == u"Two";
  }
  // Listed twice, registered once, with its copy made.
  EXPECT_EQ(one, 1);
  EXPECT_EQ(two, 0);
  EXPECT_NE(GetFileAttributesW((std::u16string(folder) + u"\\PRE1.rsr").c_str()), INVALID_FILE_ATTRIBUTES);
  // The quality files alike: only the one the driver folder holds is listed.
  PutIni(set, u"us", u"NumDefqualityfiles", u"3");
  PutIni(set, u"us", u"Defqualityfiles1", u"MISSING.rsq");
  PutIni(set, u"us", u"Defqualityfiles2", u"..\\..\\X.rsq");
  PutIni(set, u"us", u"Defqualityfiles3", u"QUAL1.rsq");
  PutIni(driverDir_ + u"\\QUAL1.rsq", u"us", u"qualityname", u"Fine");
  SetupImportDefaultQuality(set.c_str(), u"us", kImportRegister | kImportInstall | kImportBatch, ctx);
  EXPECT_EQ(Ini(ini, u"Office", u"QualityCount"), u"1");
  EXPECT_EQ(Ini(ini, u"Office", u"QualityList0Name"), u"Fine");
  EXPECT_EQ(Ini(ini, u"Office", u"QualityList0"), std::u16string(folder) + u"\\QUAL1.rsr");
  // No file was made outside the driver and data folders.
  for (const char16_t* outside : {u"C:\\X.rsd", u"C:\\Windows\\X.rsd", u"C:\\Windows\\System32\\X.rsd"})
    EXPECT_EQ(GetFileAttributesW(outside), INVALID_FILE_ATTRIBUTES);
  CtxReleaseMode(ctx, 5);
}

}  // namespace

namespace {

// The batch-key test: which values make a printer's section one the batch
// run acts on. The spool-folder keys and the markers never do; "*" is absent.
TEST_F(BatchInstall, OnlyBatchKeysMakeASectionNonEmpty) {
  struct Row {
    const char16_t* key;  // nullptr: an empty section
    const char16_t* value;
    int empty;
  } rows[] = {
      {nullptr, nullptr, 1},
      {u"SpoolDirectory", u"D:\\Spool", 1},
      {u"SpoolDirectoryAll", u"1", 1},
      {u"BatchInstallDone", u"1", 1},
      {u"DrvInstSet", u"1", 1},
      {u"DefaultRst", u"", 1},
      {u"DefaultRst", u"SET.rsb", 0},
      {u"SetUserCode", u"*", 1},
      {u"SetUserCode", u"", 0},  // an empty code clears the user's
      {u"SetUserID", u"", 1},
      {u"SetUserID", u"A1", 0},
      {u"SetOwnerID", u"", 1},
      {u"SetOwnerID", u"Owner", 0},
      {u"SetAuthenticationMode", u"*", 1},
      {u"SetAuthenticationMode", u"", 0},
      {u"SetAuthenticationSecureMode", u"0", 0},
      {u"SetAuthenticationNetworkKey", u"*", 1},
      {u"SetAuthenticationUserName", u"", 0},
      {u"ZELTDirectory", u"*", 1},
      {u"ZELTDirectory", u"D:\\Data", 0},
      {u"ZELTDirectoryClient", u"D:\\Data", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(zelt::test::Narrow(r.key ? r.key : u"(none)") + "=" + zelt::test::Narrow(r.value ? r.value : u""));
    DeleteFileW(zeltIni_.c_str());
    PutIni(zeltIni_, u"Other", u"SetUserID", u"BOB");
    PutIni(zeltIni_, u"Office", u"Keep", u"1");
    if (r.key) PutIni(zeltIni_, u"Office", r.key, r.value);
    EXPECT_EQ(SetupBatchSectionEmpty(zeltIni_.c_str(), u"Office"), r.empty);
  }
}

// "*" is no user code at all; an empty one clears the user's code, in the
// context and in "TV00C170.ini". Either way the key goes.
TEST_F(BatchInstall, AStarIsNoUserCodeAndAnEmptyOneClearsIt) {
  ASSERT_NO_FATAL_FAILURE(MakeDataFolder());
  WCHAR folder[260] = {};
  DrvContext* probe = CtxCreate(printer_, printer_, nullptr, 0);
  ASSERT_NE(probe, nullptr);
  ASSERT_TRUE(SfileResolveSharedDataDir(folder, 260, probe));
  CtxReleaseMode(probe, 5);
  const std::u16string codes = std::u16string(folder) + u"\\TV00C170.ini";
  struct Row {
    const char16_t* value;
    int changed;
    const char16_t* code;    // rdmLogCode afterwards
    uint64_t use;            // rdmLogCodeUse afterwards
    const char16_t* stored;  // "UserCode" of "TV00C170.ini"
  } rows[] = {
      {u"*", 0, u"4711", 1, u"<absent>"},
      {u"", 1, u"", 0, u"0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("SetUserCode=" + zelt::test::Narrow(r.value));
    WritePrivateProfileStringW(u"Office", nullptr, nullptr, codes.c_str());
    DrvContext* ctx = CtxCreate(printer_, printer_, nullptr, 0);
    ASSERT_NE(ctx, nullptr);
    ItemSetText(ctx, ItemFind(ctx, 10003), u"4711");
    ItemSetRaw(ctx, 10002, 1);
    PutIni(zeltIni_, u"Office", u"SetUserCode", r.value);
    int changed = -1;
    EXPECT_EQ(SetupApplyBatchUserCode(zeltIni_.c_str(), u"Office", &changed, ctx), 1);
    EXPECT_EQ(changed, r.changed);
    EXPECT_EQ(Ini(zeltIni_, u"Office", u"SetUserCode"), u"<absent>");
    WCHAR text[16] = {};
    ItemGetTextN(ctx, ItemFind(ctx, 10003), text, 16);
    EXPECT_EQ(std::u16string(text), r.code);
    EXPECT_EQ(ItemGetRaw(ctx, 10002, nullptr), r.use);
    EXPECT_EQ(Ini(codes, u"Office", u"UserCode"), r.stored);
    if (r.stored[0] != u'<') {
      EXPECT_EQ(Ini(codes, u"Office", u"UserCodeFIX"), u"0");
    }
    CtxReleaseMode(ctx, 5);
  }
}

// Where each listed form is taken from: in install mode the driver folder
// and the shared data folder; otherwise the system and Windows folders.
TEST_F(BatchInstall, ListedPathsResolveIntoTheirFolders) {
  DrvContext* ctx = CtxCreate(printer_, printer_, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  WCHAR shared[260] = {}, windows[260] = {}, system[260] = {};
  ASSERT_TRUE(SfileResolveSharedDataDir(shared, 260, ctx));
  GetWindowsDirectoryW(windows, 260);
  GetSystemDirectoryW(system, 260);
  const std::u16string above = std::u16string(system).substr(0, std::u16string(system).rfind(u'\\'));
  struct Row {
    const char16_t* path;
    std::u16string install;  // in install mode
    std::u16string plain;    // otherwise
  } rows[] = {
      {u"%sysdir%A.rsd", std::u16string(shared) + u"\\A.rsd", std::u16string(system) + u"\\A.rsd"},
      {u"%SYSDIR%sub\\A.rsd", std::u16string(shared) + u"\\sub\\A.rsd", std::u16string(system) + u"\\sub\\A.rsd"},
      {u"%windir%A.rsd", driverDir_ + u"\\A.rsd", std::u16string(windows) + u"\\A.rsd"},
      {u".\\A.rsd", driverDir_ + u"\\A.rsd", std::u16string(system) + u"\\A.rsd"},
      {u"A.rsd", driverDir_ + u"\\A.rsd", std::u16string(system) + u"\\A.rsd"},
      {u"..\\A.rsd", above + u"\\A.rsd", above + u"\\A.rsd"},
      {u"D:\\x\\A.rsd", u"D:\\x\\A.rsd", u"D:\\x\\A.rsd"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(zelt::test::Narrow(r.path));
    WCHAR path[300] = {};
    lstrcpynW(path, r.path, 300);
    ASSERT_EQ(SetupResolveInstallPath(path, 260, ctx), 1);
    EXPECT_EQ(std::u16string(path), r.install);
    lstrcpynW(path, r.path, 300);
    ASSERT_EQ(SetupResolveListedPathPlain(path, 260, ctx), 1);
    EXPECT_EQ(std::u16string(path), r.plain);
  }
  CtxReleaseMode(ctx, 5);
}

// A default set of 20 presets that all qualify: the list takes 16, the
// presets it already holds counted when it is kept.
TEST_F(BatchInstall, TwentyQualifyingPresetsFillTheListToSixteen) {
  ASSERT_NO_FATAL_FAILURE(MakeDataFolder());
  const std::u16string set = MakeSet(20);
  struct Row {
    const char* what;
    DWORD flags;
    int before;  // entries already listed
    int added;   // presets of the set listed afterwards
  } rows[] = {
      {"the list emptied first", kImportRegister, 3, 16},
      {"the list kept (batch qualification)", kImportRegister | kImportQualify | kImportBatch, 3, 13},
  };
  const std::u16string ini = PrinterIni();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PutIni(ini, u"Office", u"Count", U16(r.before));
    for (int i = 0; i < r.before; ++i) {
      PutIni(ini, u"Office", u"PresetList" + U16(i), u"C:\\_zelt\\OWN" + U16(i) + u".rsr");
      PutIni(ini, u"Office", u"PresetList" + U16(i) + u"Name", u"Own " + U16(i));
    }
    DrvContext* ctx = CtxCreate(printer_, printer_, nullptr, 0);
    ASSERT_NE(ctx, nullptr);
    SetupImportDefaultPresets(set.c_str(), u"us", r.flags, ctx, 0, nullptr);
    CtxReleaseMode(ctx, 5);
    EXPECT_EQ(Ini(ini, u"Office", u"Count"), u"16");
    int added = 0;
    for (int i = 0; i < 16; ++i) added += Ini(ini, u"Office", u"PresetList" + U16(i) + u"Name").rfind(u"Preset ", 0) == 0;
    EXPECT_EQ(added, r.added);
    EXPECT_EQ(Ini(ini, u"Office", u"PresetList" + U16(16)), u"<absent>");
  }
}

// A batch installation whose import fails: the settings are as they were
// before it, byte for byte, and the queue is still marked as done.
TEST_F(BatchInstall, AFailedImportRestoresTheSettingsAndStillMarks) {
  ASSERT_TRUE(Install());
  const std::u16string set = MakeSet(1, u"MISSING.rsd");
  PutIni(set, u"us", u"NumDeficonfiles", u"2");
  PutIni(set, u"us", u"rdmTrayField5", u"1");  // a printer-side item of the set
  PutIni(zeltIni_, u"Office", u"DefaultRst", u"BATCH.rsb");
  ASSERT_TRUE(sp::setData(u"Office", u"PrinterDriverData", u"BatchInstallDone", REG_BINARY, std::string(4, '\0')));
  WritePrivateProfileStringW(u"Office", u"BatchInstallDone", nullptr, PrinterIni().c_str());
  // The installation's handle: one that may write printer data.
  std::u16string name = u"Office";
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &all));
  handles_.push_back(admin);
  DrvContext* ctx = CtxCreate(admin, admin, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(ItemGetRaw(ctx, 10116, nullptr), 0u);
  const std::vector<BYTE> before(ctx->devmode->bytes, ctx->devmode->bytes + sizeof ctx->devmode->bytes);
  // The listed file that is missing fails its installation.
  EXPECT_EQ(SetupApplyBatchInstall(kImportQualify | kImportInstall, ctx, 1), 0);
  const std::vector<BYTE> after(ctx->devmode->bytes, ctx->devmode->bytes + sizeof ctx->devmode->bytes);
  size_t first = 0;
  while (first < before.size() && before[first] == after[first]) ++first;
  EXPECT_EQ(first, before.size()) << "byte " << first << " changed";
  CtxReleaseMode(ctx, 5);
  EXPECT_EQ(Ini(zeltIni_, u"Office", u"BatchInstallDone"), u"1");
  EXPECT_EQ(Ini(zeltIni_, u"Office", u"DefaultRstName"), set);
  EXPECT_EQ(Ini(zeltIni_, u"Office", u"DefaultRst"), u"<absent>");
  EXPECT_EQ(Ini(PrinterIni(), u"Office", u"BatchInstallDone"), u"1");
  DWORD done = 0, got = 0;
  EXPECT_TRUE(PdataReadZeroed(admin, &done, 4, u"BatchInstallDone", &got));
  EXPECT_EQ(done, 1u);
  // Nothing of the set reached the printer's side or the job items.
  EXPECT_EQ(Ini(zeltIni_, u"Office", u"DrvInstSet"), u"<absent>");
}

}  // namespace

namespace {

// In a double-byte code page an owner counts its bytes, not its
// characters: 16 bytes are taken, 17 or more dropped (and deleted alike).
TEST_F(BatchInstall, DoubleByteOwnersCountTheirBytes) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; }));
  const std::u16string eight = u"\u65e5\u672c\u65e5\u672c\u65e5\u672c\u65e5\u672c";  // 16 bytes
  struct Row {
    const char* what;
    std::u16string value;
    bool taken;
  } rows[] = {
      {"eight double-byte characters", eight, true},
      {"nine double-byte characters", eight + u"\u65e5", false},
      {"fifteen letters and one double-byte character", std::u16string(15, u'a') + u"\u65e5", false},
      {"fourteen letters and one double-byte character", std::u16string(14, u'a') + u"\u65e5", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DrvContext* ctx = CtxCreate(printer_, printer_, nullptr, 0);
    ASSERT_NE(ctx, nullptr);
    ItemSetText(ctx, ItemFind(ctx, 204), u"");
    PutIni(zeltIni_, u"Office", u"SetOwnerID", r.value);
    EXPECT_EQ(SetupApplyBatchIdentity(zeltIni_.c_str(), u"Office", ctx), 1);
    EXPECT_EQ(Ini(zeltIni_, u"Office", u"SetOwnerID"), u"<absent>");
    WCHAR text[40] = {};
    ItemGetTextN(ctx, ItemFind(ctx, 204), text, 40);
    EXPECT_EQ(std::u16string(text), r.taken ? r.value : u"");
    CtxReleaseMode(ctx, 5);
  }
}

}  // namespace

namespace {

// The set's list counts through the readers that use them: custom sizes
// stop at the ten slots, watermarks at 256; signs and letters count 0.
TEST_F(BatchInstall, HostileListCountsStopAtTheirSlots) {
  ASSERT_NO_FATAL_FAILURE(MakeDataFolder());
  const std::u16string set = driverDir_ + u"\\H.rsb";
  for (int slot = 0; slot <= 10; ++slot) {
    const std::u16string section = u"FreeSize" + U16(slot) + u"us";
    PutIni(set, section, u"wdmFreeSizeWidth", u"2100");
    PutIni(set, section, u"wdmFreeSizeLength", u"2970");
  }
  const std::u16string ini = PrinterIni();
  struct Row {
    const char16_t* count;
    const char16_t* stamps;  // the per-printer ini's "StampCount" afterwards (it held 2)
    bool sizes;              // slots 0-9 were saved
  } rows[] = {
      {u"99999999", u"256", true}, {u"65535", u"256", true}, {u"-1", u"2", false}, {u"+3", u"2", false},
      {u"3x", u"2", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(zelt::test::Narrow(r.count));
    for (int slot = 0; slot <= 10; ++slot)
      WritePrivateProfileStringW((u"FreeSize" + U16(slot) + u"us").c_str(), nullptr, nullptr, ini.c_str());
    PutIni(ini, u"us", u"StampCount", u"2");
    PutIni(set, u"us", u"FreeSizeCount", r.count);
    PutIni(set, u"us", u"StampCount", r.count);
    DrvContext* ctx = CtxCreate(printer_, printer_, nullptr, 0);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(SetupLoadBatchCustomSizes(set.c_str(), u"us", ctx), 1);
    EXPECT_EQ(SetupLoadBatchWatermarks(set.c_str(), u"us", ctx), 1);
    CtxReleaseMode(ctx, 5);
    EXPECT_EQ(Ini(ini, u"us", u"StampCount"), r.stamps);
    EXPECT_EQ(Ini(ini, u"FreeSize9us", u"wdmFreeSizeWidth") == u"2100", r.sizes);
    EXPECT_EQ(Ini(ini, u"FreeSize10us", u"wdmFreeSizeWidth"), u"<absent>");
  }
}

}  // namespace

namespace {

// A registered quality copy that fails its header check is rebuilt from the
// file of its name with the extension "rsq" in the shared data folder; the
// copy it replaces is kept beside it.
TEST_F(BatchInstall, ARefusedQualityCopyIsRebuiltFromItsDefaultFile) {
  ASSERT_NO_FATAL_FAILURE(MakeDataFolder());
  DrvContext* ctx = CtxCreate(printer_, printer_, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  WCHAR folder[260] = {};
  ASSERT_TRUE(SfileResolveSharedDataDir(folder, 260, ctx));
  const std::u16string copy = std::u16string(folder) + u"\\Q1.rsr";
  const std::u16string source = std::u16string(folder) + u"\\Q1.rsq";
  const WCHAR* smoothing = ItemGetName(ctx, 182);  // a quality item
  ASSERT_NE(smoothing, nullptr);
  PutIni(copy, u"Office", u"RstMachine", u"1");  // another machine's
  PutIni(copy, u"Office", smoothing, u"0");
  PutIni(source, u"us", smoothing, u"1");
  PutIni(source, u"us", u"qualityname", u"Fine");
  SfileLoad(printer_, copy.c_str(), kSfileRead | kSfileQuality, ctx);
  CtxReleaseMode(ctx, 5);
  EXPECT_EQ(Ini(copy, u"Office", smoothing), u"1");
  EXPECT_EQ(Ini(copy + u".bak", u"Office", u"RstMachine"), u"1");
  // Without the default file the copy stays as it is.
  DeleteFileW(source.c_str());
  PutIni(copy, u"Office", smoothing, u"0");
  ctx = CtxCreate(printer_, printer_, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  PutIni(copy, u"Office", u"RstMachine", u"1");
  SfileLoad(printer_, copy.c_str(), kSfileRead | kSfileQuality, ctx);
  CtxReleaseMode(ctx, 5);
  EXPECT_EQ(Ini(copy, u"Office", smoothing), u"0");
}

}  // namespace
