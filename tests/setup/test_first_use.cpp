// The per-user first use: install-time states, the connection's first use,
// the terminal-server user's migrations and markers, and checks that find
// nothing to do and write nothing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "child_process.h"
#include "platform_files.h"
#include "setup/setup_install.h"
#include "setup/setup_internal.h"
#include "setup/setup_user.h"
#include "setup_kit.h"
#include "storage/data_folders.h"
#include "zplat/identity_host.h"

namespace {

using zelt::test::Narrow;
using zelt::test::SetupRoot;

constexpr const char* kCachedAnswerRole = "ZELT_FIRST_USE_CACHED_ANSWER";
constexpr const char* kAddSectionRole = "ZELT_FIRST_USE_ADD_SECTION";

class FirstUse : public SetupRoot {
 protected:
  static std::u16string UserIni(HANDLE h) { return SharedIni(h, 1); }
  static void MakeFolderOf(const std::u16string& file) {
    std::u16string folder = file.substr(0, file.rfind(u'\\'));
    for (size_t at = 3; at <= folder.size(); ++at)
      if (at == folder.size() || folder[at] == u'\\') CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
  }
};

TEST_F(FirstUse, InstallTimeStatesCompareFourteenDigitStamps) {
  TerminalServer(true);
  HANDLE h = AddQueue(u"Office");
  const std::u16string shared = SharedIni(h), user = UserIni(h);
  ASSERT_NE(shared, user);
  MakeFolderOf(shared);
  MakeFolderOf(user);
  struct Row {
    const char* what;
    const char16_t* userTime;
    const char16_t* firstTime;
    const char16_t* sharedTime;
    DWORD admin;
    DWORD state;
  } rows[] = {
      {"equal stamps", u"20260101120000", u"20260101120000", u"20260101120000", 0, 0},
      {"shared one second newer", u"20260101120000", u"20260101120000", u"20260101120001", 0, 2},
      {"the same with AdminChange", u"20260101120000", u"20260101120000", u"20260101120001", 1, 3},
      {"user older than the first install", u"20260101115959", u"20260101120000", u"20260101120000", 0, 1},
      {"user stamp missing", nullptr, u"20260101120000", u"20260101120000", 0, 1},
      {"user stamp not of 14 digits", u"2026010112000x", u"20260101120000", u"20260101120000", 0, 1},
      {"shared stamp not of 14 digits", u"20260101120000", u"", u"202601011200001", 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    WritePrivateProfileStringW(u"Office", u"DrvInstTime", r.userTime, user.c_str());
    if (!r.userTime) PutIni(user, u"Office", u"Other", u"1");  // the file exists
    PutIni(shared, u"Office", u"DrvFirstInstTime", r.firstTime);
    PutIni(shared, u"Office", u"DrvInstTime", r.sharedTime);
    ASSERT_TRUE(zplat::spooler::setData(u"Office", u"PrinterDriverData", u"AdminChange", REG_DWORD,
                                        std::string(reinterpret_cast<const char*>(&r.admin), 4)));
    DWORD state = 99;
    EXPECT_EQ(SetupCompareInstallTimes(h, &state, nullptr), 1);
    EXPECT_EQ(state, r.state);
  }
  DeleteFileW(user.c_str());
  DWORD state = 99;
  EXPECT_EQ(SetupCompareInstallTimes(h, &state, nullptr), 1);
  EXPECT_EQ(state, 1u);  // no per-user ini
}

TEST_F(FirstUse, StampsOnlyUnderTerminalServices) {
  HANDLE h = AddQueue(u"Office");
  const std::u16string shared = SharedIni(h);
  EXPECT_EQ(DurableWrites([&] { EXPECT_EQ(SetupStampInstall(h, 3, 2, nullptr, nullptr), 1); }), 0);
  TerminalServer(true);
  SYSTEMTIME t = {2026, 12, 0, 13, 8, 5, 9, 0};
  ASSERT_TRUE(zplat::clock::setLocalTime(t));
  MakeFolderOf(shared);
  EXPECT_EQ(SetupStampInstall(h, 3, 2, nullptr, nullptr), 1);
  EXPECT_EQ(Ini(shared, u"Office", u"DrvInstTime"), u"20261213080509");
  EXPECT_EQ(Ini(shared, u"Office", u"DrvFirstInstTime"), u"20261213080509");
  EXPECT_EQ(Ini(shared, u"Office", u"DrvInstType"), u"3");
  EXPECT_EQ(Ini(shared, u"Office", u"DrvInstVersion"), u"9.00");
  zplat::clock::useRealClock();
}

// An entry point's check and its clean-up share the queue's places for the
// read pass: they follow the thread's user, and a write ends them.
TEST_F(FirstUse, TheQueuesPlacesKeptForAReadPassFollowTheUserAndEndAtAWrite) {
  HANDLE h = AddQueue(u"Office");
  zplat::identity::User alice;
  alice.name = u"alice";
  alice.admin = true;  // may move the shared folder below
  zplat::identity::setProcessUser(alice);
  auto places = [&] {
    setup_detail::QueueFiles f;
    EXPECT_TRUE(setup_detail::QueueFilesOf(h, nullptr, f));
    return std::make_pair(std::u16string(f.sharedIni), std::u16string(f.userIni));
  };
  {
    SysReadPass pass;
    const auto first = places();
    EXPECT_EQ(first.first.rfind(u"C:\\_zelt\\", 0), 0u) << Narrow(first.first);
    EXPECT_EQ(first.second.rfind(u"C:\\Users\\alice\\", 0), 0u) << Narrow(first.second);
    HANDLE client = RevertToPrinterSelf();
    ASSERT_NE(client, nullptr);
    const auto spooler = places();
    EXPECT_EQ(spooler.first, first.first);
    EXPECT_EQ(spooler.second.find(u"alice"), std::u16string::npos) << Narrow(spooler.second);
    ASSERT_TRUE(ImpersonatePrinterClient(client));
    EXPECT_EQ(places(), first);
    // The installation moves the shared folder: the next ask sees it.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\TORVA\\ZeltDrv", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const WCHAR folder[] = u"C:\\Elsewhere";
    ASSERT_EQ(RegSetValueExW(key, u"_ZELTDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), sizeof folder),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(places().first.rfind(u"C:\\Elsewhere\\", 0), 0u) << Narrow(places().first);
  }
  zplat::identity::setProcessUser(std::nullopt);
}

TEST_F(FirstUse, ATerminalServerUserWithoutProfileFolderPassesAndWritesNothing) {
  TerminalServer(true);
  HANDLE h = AddQueue(u"Office");
  zplat::identity::User u;
  u.name = u"far";
  u.profile = u"C:\\" + std::u16string(270, u'p');  // no profile path the driver can hold
  zplat::identity::setProcessUser(u);
  // The platform makes the machine hive's folder at its first look.
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &k) == ERROR_SUCCESS) RegCloseKey(k);
  const auto before = zplat::rootSnapshot();
  EXPECT_EQ(SetupCheckUserInstall(h, 1, nullptr, nullptr), 1);
  EXPECT_EQ(zelt::test::SnapshotDiff(before, zplat::rootSnapshot()), "");
  zplat::identity::setProcessUser(std::nullopt);
}

TEST_F(FirstUse, AConnectionIsInstalledOnceAndMarkedLast) {
  HANDLE h = AddQueue(u"\\\\srv\\Office", u"\\\\srv");
  const std::u16string shared = SharedIni(h);
  EXPECT_EQ(SetupCheckUserInstall(h, 1, nullptr, nullptr), 1);
  WCHAR section[261] = {};
  PdataQueryPrinterName(h, section, 261);
  EXPECT_EQ(Ini(shared, section, u"BatchInstallDone"), u"1");
  EXPECT_EQ(Ini(shared, section, u"DrvInstVersion"), u"9.00");
  // Finished work never runs again: the next check writes nothing.
  EXPECT_EQ(DurableWrites([&] { EXPECT_EQ(SetupCheckUserInstall(h, 1, nullptr, nullptr), 1); }), 0);
}

TEST_F(FirstUse, ALocalQueueWithNothingDueWritesNothing) {
  HANDLE h = AddQueue(u"Office");
  EXPECT_EQ(SetupCheckUserInstall(h, 1, nullptr, nullptr), 1);
  EXPECT_EQ(DurableWrites([&] { EXPECT_EQ(SetupCheckUserInstall(h, 1, nullptr, nullptr), 1); }), 0);
}

TEST_F(FirstUse, TerminalServerUserIsRefreshedOnceThenMarked) {
  TerminalServer(true);
  HANDLE h = AddQueue(u"Office");
  EXPECT_EQ(SetupCheckUserInstall(h, 1, nullptr, nullptr), 1);
  const std::u16string user = UserIni(h);
  EXPECT_EQ(Ini(user, u"Office", u"TSIniCorrectDone"), u"1");
  EXPECT_NE(Ini(user, u"Office", u"DrvInstTime"), u"<absent>");
  EXPECT_EQ(DurableWrites([&] { EXPECT_EQ(SetupCheckUserInstall(h, 1, nullptr, nullptr), 1); }), 0);
}

TEST_F(FirstUse, LocalLowMarkersEachGuardTheirOwnSection) {
  TerminalServer(true);
  HANDLE h = AddQueue(u"Office");
  const std::u16string user = UserIni(h);
  MakeFolderOf(user);
  WCHAR low[260] = {};
  ASSERT_TRUE(SfileGetLocalLowDir(low, 260));
  const std::u16string old = std::u16string(low) + u"\\_zelt\\" + user.substr(user.rfind(u'\\') + 1);
  MakeFolderOf(old);
  PutIni(old, u"Office", u"FromLow", u"q");
  PutIni(old, u"us", u"FromLow", u"l");
  struct Row {
    const char* what;
    bool queueMarked, langMarked;
  } rows[] = {{"queue marker alone", true, false}, {"language marker alone", false, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DeleteFileW(user.c_str());
    PutIni(user, u"Office", u"Mine", u"new");
    PutIni(user, u"us", u"Mine", u"new");
    if (r.queueMarked) PutIni(user, u"Office", u"LocalLowCorrectDone", u"1");
    if (r.langMarked) PutIni(user, u"us", u"LocalLowCorrectDone", u"1");
    EXPECT_EQ(SetupMigrateLocalLow(h, nullptr), 1);
    // The marked section keeps the user's newer copy; the other is moved.
    EXPECT_EQ(Ini(user, u"Office", u"FromLow"), r.queueMarked ? u"<absent>" : u"q");
    EXPECT_EQ(Ini(user, u"Office", u"Mine"), r.queueMarked ? u"new" : u"<absent>");
    EXPECT_EQ(Ini(user, u"us", u"FromLow"), r.langMarked ? u"<absent>" : u"l");
    EXPECT_EQ(Ini(user, u"Office", u"LocalLowCorrectDone"), u"1");
    EXPECT_EQ(Ini(user, u"us", u"LocalLowCorrectDone"), u"1");
    EXPECT_EQ(DurableWrites([&] { EXPECT_EQ(SetupMigrateLocalLow(h, nullptr), 1); }), 0);
  }
}

// The language section's LocalLow move also brings the default set's icon
// and quality files that its "%sysdir%" entries name, overwriting the
// user's; entries without the mark or naming another folder are not copied.
TEST_F(FirstUse, LocalLowBringsTheDefaultSetsSysdirFiles) {
  TerminalServer(true);
  HANDLE h = AddQueue(u"Office");
  const std::u16string user = UserIni(h);
  MakeFolderOf(user);
  const std::u16string userFolder = user.substr(0, user.rfind(u'\\') + 1);
  WCHAR lowRoot[260] = {};
  ASSERT_TRUE(SfileGetLocalLowDir(lowRoot, 260));
  const std::u16string low = std::u16string(lowRoot) + u"\\_zelt\\";
  const std::u16string old = low + user.substr(user.rfind(u'\\') + 1);
  MakeFolderOf(old);
  PutIni(old, u"us", u"FromLow", u"l");
  PutIni(user, u"Office", u"DefaultRst", u"DefSet.ini");
  PutIni(user, u"Office", u"LocalLowCorrectDone", u"1");
  const std::u16string set = zelt::test::kDriverFolder + u"DefSet.ini";
  PutIni(set, u"us", u"NumDeficonfiles", u"3");
  PutIni(set, u"us", u"Deficonfiles1", u"%sysdir%\\icon.bmp");
  PutIni(set, u"us", u"Deficonfiles2", u"plain.bmp");
  PutIni(set, u"us", u"Deficonfiles3", u"%sysdir%..\\..\\evil.bmp");
  PutIni(set, u"us", u"NumDefqualityfiles", u"1");
  PutIni(set, u"us", u"Defqualityfiles1", u"%SYSDIR%q.rsq");
  for (const char16_t* name : {u"icon.bmp", u"plain.bmp", u"q.rsq"})
    zelt::test::WriteBytes((low + name).c_str(), "low " + Narrow(name));
  zelt::test::WriteBytes((userFolder + u"icon.bmp").c_str(), "the user's older icon");
  EXPECT_EQ(SetupMigrateLocalLow(h, nullptr), 1);
  EXPECT_EQ(Ini(user, u"us", u"FromLow"), u"l");
  EXPECT_EQ(zelt::test::ReadBytes((userFolder + u"icon.bmp").c_str()), "low icon.bmp");
  EXPECT_EQ(zelt::test::ReadBytes((userFolder + u"q.rsq").c_str()), "low q.rsq");
  EXPECT_EQ(zelt::test::ReadBytes((userFolder + u"plain.bmp").c_str()), "<missing>");
  EXPECT_EQ(Ini(user, u"us", u"LocalLowCorrectDone"), u"1");
}

// A section that fills the read buffer is cut: it is never written, and
// the target keeps what it had.
TEST_F(FirstUse, ACutSectionIsNeverCopied) {
  const std::u16string source = u"C:\\Windows\\big.ini", target = u"C:\\Windows\\target.ini";
  std::string bytes = "[Big]\r\n";
  for (int i = 0; i < 700; ++i) bytes += "Key" + std::to_string(i) + "=" + std::string(100, 'v') + "\r\n";
  bytes += "[Small]\r\nk=1\r\n";
  zelt::test::WriteBytes(source.c_str(), bytes);
  PutIni(target, u"Big", u"Mine", u"old");
  for (DWORD units : {30720u, 61440u}) {
    SCOPED_TRACE(units);
    EXPECT_EQ(setup_detail::CopySection(source.c_str(), u"Big", target.c_str(), u"Big", units), 0);
    EXPECT_EQ(Ini(target, u"Big", u"Mine"), u"old");
    EXPECT_EQ(Ini(target, u"Big", u"Key0"), u"<absent>");
  }
  EXPECT_EQ(setup_detail::CopySection(source.c_str(), u"Small", target.c_str(), u"Small", 30720), 1);
  EXPECT_EQ(Ini(target, u"Small", u"k"), u"1");
}

// A client's upgrade by the settings version its shared ini records: a
// missing or other major version installs the connection again (kind 2),
// an older minor one refreshes the lists without installing, the same or a
// newer minor one only when the driver version changed; each ends on the
// driver's versions.
TEST_F(FirstUse, AClientUpgradesByItsRecordedSettingsVersion) {
  HANDLE h = AddQueue(u"\\\\srv\\Office", u"\\\\srv");
  const std::u16string shared = SharedIni(h);
  MakeFolderOf(shared);
  WCHAR section[261] = {};
  PdataQueryPrinterName(h, section, 261);
  struct Row {
    const char* what;
    const char16_t* stored;  // nullptr: no "RstVersion"
    const char16_t* driverVersion;
    bool installs;
    bool writes;
  } rows[] = {
      {"missing: another major version", nullptr, u"9.00", true, true},
      {"another major version", u"230", u"9.00", true, true},
      {"an older minor version", u"329", u"9.00", false, true},
      {"the same version and driver", u"330", u"9.00", false, false},
      {"a newer minor version, another driver", u"331", u"8.10", false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    WritePrivateProfileStringW(section, u"RstVersion", r.stored, shared.c_str());
    PutIni(shared, section, u"DrvInstVersion", r.driverVersion);
    SetupKindsRun(1);
    const int writes = DurableWrites([&] { EXPECT_EQ(SetupUpgradeClient(h, nullptr, nullptr, nullptr, nullptr), 1); });
    EXPECT_EQ((SetupKindsRun(1) & (1u << 2)) != 0, r.installs);
    EXPECT_EQ(writes > 0, r.writes);
    EXPECT_EQ(Ini(shared, section, u"RstVersion"), r.writes ? u"330" : r.stored);
    EXPECT_EQ(Ini(shared, section, u"DrvInstVersion"), u"9.00");
  }
}

// The terminal-server migration moves only the entries of the shared data
// folder (their file's sections copied, the old file kept); one elsewhere
// keeps its path. An entry without a name ends it with outcome 3, which the
// check takes as a user without an ini: a full refresh, then the marker.
TEST_F(FirstUse, TerminalServerMigrationAndOutcomeThree) {
  TerminalServer(true);
  HANDLE h = AddQueue(u"Office");
  ASSERT_TRUE(SfileCreateSharedDataDir(h));
  const std::u16string user = UserIni(h);
  MakeFolderOf(user);
  WCHAR sharedFolder[260] = {};
  ASSERT_TRUE(SfileGetPrinterSharedDataDir(sharedFolder, 260, h));
  const std::u16string inShared = std::u16string(sharedFolder) + u"\\P0.rsd";
  const std::u16string elsewhere = u"C:\\Presets\\P1.rsd";
  PutIni(inShared, u"Office", u"dmCopies", u"2");
  PutIni(inShared, u"condition", u"c", u"1");
  EXPECT_EQ(SetupTsIniState(h, nullptr), 3);  // no per-user ini
  PutIni(user, u"Office", u"Other", u"1");
  EXPECT_EQ(SetupTsIniState(h, nullptr), 3);  // no "Count": nothing to move
  PutIni(user, u"Office", u"Count", u"2");
  PutIni(user, u"Office", u"PresetList0", inShared);
  PutIni(user, u"Office", u"PresetList0Name", u"Two copies");
  PutIni(user, u"Office", u"PresetList1", elsewhere);
  PutIni(user, u"Office", u"PresetList1Name", u"Elsewhere");
  EXPECT_EQ(SetupTsIniState(h, nullptr), 2);
  EXPECT_EQ(SetupMigrateTsIni(h, nullptr), 0);
  const std::u16string moved = user.substr(0, user.rfind(u'\\')) + u"\\P0.rsd";
  EXPECT_EQ(Ini(user, u"Office", u"PresetList0"), moved);
  EXPECT_EQ(Ini(moved, u"Office", u"dmCopies"), u"2");
  EXPECT_EQ(Ini(moved, u"condition", u"c"), u"1");
  EXPECT_EQ(Ini(inShared, u"Office", u"dmCopies"), u"2");  // the old file stays
  EXPECT_EQ(Ini(user, u"Office", u"PresetList1"), elsewhere);
  EXPECT_EQ(Ini(user, u"Office", u"TSIniCorrectDone"), u"1");
  EXPECT_EQ(SetupTsIniState(h, nullptr), 0);

  // An entry without a name: outcome 3, no marker, the entry as it was.
  WritePrivateProfileStringW(u"Office", u"TSIniCorrectDone", nullptr, user.c_str());
  WritePrivateProfileStringW(u"Office", u"PresetList1Name", nullptr, user.c_str());
  EXPECT_EQ(SetupMigrateTsIni(h, nullptr), 3);
  EXPECT_EQ(Ini(user, u"Office", u"TSIniCorrectDone"), u"<absent>");
  EXPECT_EQ(Ini(user, u"Office", u"PresetList1"), elsewhere);
  // The check then refreshes the user whole, and marks it.
  SetupKindsRun(1);
  EXPECT_EQ(SetupCheckUserInstall(h, 1, nullptr, nullptr), 1);
  EXPECT_TRUE(SetupKindsRun(1) & (1u << 6));
  EXPECT_EQ(Ini(user, u"Office", u"TSIniCorrectDone"), u"1");
  EXPECT_EQ(DurableWrites([&] { EXPECT_EQ(SetupCheckUserInstall(h, 1, nullptr, nullptr), 1); }), 0);
}

// Files every user may write, with hostile values: counts of -1 and
// 99999999, stamps and versions that are no numbers or too long, list
// entries relative, UNC, over 259 units or climbing out with "..". The
// check finishes, follows no such entry, and changes no file outside the
// shared and per-user data folders.
TEST_F(FirstUse, HostileUserFilesAreBoundedAndStayInTheirFolders) {
  TerminalServer(true);
  HANDLE h = AddQueue(u"Office");
  ASSERT_TRUE(SfileCreateSharedDataDir(h));
  const std::u16string shared = SharedIni(h), user = UserIni(h);
  MakeFolderOf(user);
  // A file each hostile entry could reach if it were followed.
  const std::u16string bait = u"C:\\Windows\\bait.rsd";
  PutIni(bait, u"Office", u"dmCopies", u"9");
  const std::u16string entries[] = {
      u"..\\..\\Windows\\bait.rsd",
      u"\\\\host\\share\\bait.rsd",
      u"C:\\" + std::u16string(300, u'p') + u"\\bait.rsd",
      SharedIni(h).substr(0, SharedIni(h).rfind(u'\\')) + u"\\..\\Windows\\bait.rsd",
  };
  PutIni(user, u"Office", u"Count", u"99999999");
  PutIni(user, u"Office", u"QualityCount", u"-1");
  for (int i = 0; i < 4; ++i) {
    const std::u16string key = u"PresetList" + std::u16string(1, char16_t(u'0' + i));
    PutIni(user, u"Office", key, entries[i]);
    PutIni(user, u"Office", key + u"Name", u"n");
  }
  PutIni(user, u"Office", u"DrvInstTime", u"2026121308000099999");
  PutIni(user, u"Office", u"DrvInstType", u"abc");
  PutIni(user, u"us", u"RstVersion", u"999999999999");
  PutIni(shared, u"Office", u"Count", u"-1");
  PutIni(shared, u"Office", u"QualityCount", u"99999999");
  PutIni(shared, u"Office", u"PresetList0", entries[0]);
  PutIni(shared, u"Office", u"RstVersion", u"huge");
  PutIni(shared, u"Office", u"DrvInstTime", u"99999999999999999999999");
  PutIni(shared, u"Office", u"DrvFirstInstTime", u"abc");
  PutIni(shared, u"us", u"RstVersion", u"-1");
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &k) == ERROR_SUCCESS) RegCloseKey(k);
  const auto before = zplat::rootSnapshot();
  SetupCheckUserInstall(h, 1, nullptr, nullptr);
  // Each file changed lies in one of the two data folders.
  auto folderOf = [](const std::u16string& file) {
    std::string out = "fs/";
    out += char(file[0]);
    for (size_t i = 2; i < file.rfind(u'\\'); ++i) out += file[i] == u'\\' ? '/' : char(file[i]);
    return out + "/";
  };
  const std::string sharedFolder = folderOf(shared), userFolder = folderOf(user);
  for (const auto& [path, bytes] : zplat::rootSnapshot()) {
    if (path.rfind("fs/", 0) != 0 || path.back() == '/') continue;
    auto was = before.find(path);
    if (was != before.end() && was->second == bytes) continue;
    if (path.find(".log") != std::string::npos || path.find(".BCS") != std::string::npos) continue;
    EXPECT_TRUE(path.rfind(sharedFolder, 0) == 0 || path.rfind(userFolder, 0) == 0) << path;
  }
  // No hostile entry was followed: the bait was copied nowhere.
  const std::u16string userCopy = user.substr(0, user.rfind(u'\\')) + u"\\bait.rsd";
  EXPECT_EQ(Ini(userCopy, u"Office", u"dmCopies"), u"<absent>");
  for (int i = 0; i < 4; ++i) {
    const std::u16string key = u"PresetList" + std::u16string(1, char16_t(u'0' + i));
    EXPECT_NE(Ini(user, u"Office", key), userCopy);
  }
}

// The installations the per-user check runs on its own behalf (kind 6 of a
// terminal-server user's full refresh, kind 2 of a client's upgrade) seed
// the shared ini, never the user's, whatever terminal-server answer an
// earlier call left in the process. The answer is kept once per process,
// so each case runs in a child of its own: "refresh" or "upgrade", with the
// answer first cached as yes or no.
TEST_F(FirstUse, ItsInstallationsSeedTheSharedIniWhateverTheCachedAnswer) {
  const char* role = std::getenv(kCachedAnswerRole);
  if (!role) {
    for (const char* r : {"refresh|yes", "refresh|no", "upgrade|yes", "upgrade|no"}) {
      SCOPED_TRACE(r);
      const pid_t child = zelt::test::spawnSelf(
          "FirstUse.ItsInstallationsSeedTheSharedIniWhateverTheCachedAnswer", kCachedAnswerRole, r);
      ASSERT_GT(child, 0);
      EXPECT_EQ(zelt::test::waitChild(child), 0);
    }
    return;
  }
  const std::string what = role;
  const bool refresh = what.rfind("refresh", 0) == 0, cachedYes = what.find("|yes") != std::string::npos;
  // A root of the child's own, emptied first (a repeated run names it
  // again): the parent's stays as it was.
  const std::string root =
      zelt::test::useFreshRoot() + "/cached-" + what.substr(0, what.find('|')) + (cachedYes ? "-yes" : "-no");
  zelt::test::removeTree(root);
  zplat::setRootDir(root);
  ASSERT_TRUE(zplat::resetMachine());
  SysInitLocks();
  CtxCacheReset();
  std::string why;
  ASSERT_TRUE(zelt::test::installDriver(zelt::test::kSetupDriver, "", u"ZELT1.ZMD", &why)) << why;
  HANDLE h = refresh ? AddQueue(u"Office") : AddQueue(u"\\\\srv\\Office", u"\\\\srv");
  TerminalServer(cachedYes);
  ASSERT_EQ(SysIsTerminalServerCached(h), cachedYes ? 1 : 0);
  WCHAR section[261] = {};
  PdataQueryPrinterName(h, section, 261);
  const std::u16string shared = SharedIni(h), user = UserIni(h);
  if (refresh) {
    // A terminal-server user without a per-user ini: state 1, a full refresh.
    TerminalServer(true);
    SetupKindsRun(1);
    EXPECT_EQ(SetupCheckUserInstall(h, 1, nullptr, nullptr), 1);
    EXPECT_TRUE(SetupKindsRun(1) & (1u << 6));
  } else {
    // A connection without "RstVersion": installed again as kind 2.
    TerminalServer(false);
    MakeFolderOf(shared);
    SetupKindsRun(1);
    EXPECT_EQ(SetupUpgradeClient(h, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(SetupKindsRun(1) & (1u << 2));
  }
  for (const char16_t* key : {u"MergeKey", u"APIUseFlag", u"PresetRefresh"}) {
    SCOPED_TRACE(Narrow(key));
    EXPECT_NE(Ini(shared, section, key), u"<absent>");
    EXPECT_EQ(Ini(user, section, key), u"<absent>");
  }
}

// The child side of the next test: in the root and the ini its role names
// ("root|ini"), adds a client-side-rendering section as another process.
TEST(FirstUseChild, AddsASection) {
  const char* role = std::getenv(kAddSectionRole);
  if (!role) GTEST_SKIP() << "runs only as a child process";
  const std::string what = role;
  const size_t bar = what.find('|');
  ASSERT_NE(bar, std::string::npos);
  zplat::setRootDir(what.substr(0, bar));
  const std::string ini = what.substr(bar + 1);
  const std::u16string file(ini.begin(), ini.end());
  ASSERT_TRUE(WritePrivateProfileStringW(u"\\\\CSR|srv\\q", u"Stale", u"1", file.c_str()));
}

// A per-user ini found without sections makes no work due while it stays as
// it was; a section another process adds since is stripped at the next check.
TEST_F(FirstUse, AUserIniFoundCleanIsStrippedAgainOnceAnotherProcessChangesIt) {
  TerminalServer(true);
  HANDLE h = AddQueue(u"Office");
  EXPECT_EQ(SetupCheckUserInstall(h, 1, nullptr, nullptr), 1);
  const std::u16string user = UserIni(h);
  EXPECT_EQ(SetupCheckUserInstall(h, 1, nullptr, nullptr), 1);
  EXPECT_EQ(DurableWrites([&] { EXPECT_EQ(SetupCheckUserInstall(h, 1, nullptr, nullptr), 1); }), 0);
  const pid_t child = zelt::test::spawnSelf("FirstUseChild.AddsASection", kAddSectionRole,
                                            zplat::rootDir() + "|" + Narrow(user));
  ASSERT_GT(child, 0);
  ASSERT_EQ(zelt::test::waitChild(child), 0);
  ASSERT_EQ(Ini(user, u"\\\\CSR|srv\\q", u"Stale"), u"1");
  EXPECT_EQ(SetupCheckUserInstall(h, 1, nullptr, nullptr), 1);
  EXPECT_EQ(Ini(user, u"\\\\CSR|srv\\q", u"Stale"), u"<absent>");
  EXPECT_EQ(Ini(user, u"Office", u"TSIniCorrectDone"), u"1");
}

}  // namespace
