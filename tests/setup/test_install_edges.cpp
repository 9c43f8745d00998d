// The installation's edge cases: what the connection kinds store, a driver
// whose help file names language 0, the refresh seeding of keys that are
// also settings, defaults and model files with hostile sizes, and the
// settings mutex taken again under the driver default's hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "features/ui_spooler.h"
#include "settings/item.h"
#include "setup/setup_install.h"
#include "setup/setup_paths.h"
#include "setup_kit.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "zplat/programs_host.h"

namespace {

using zelt::test::Narrow;
using zelt::test::SetupRoot;
namespace sp = zplat::spooler;

class InstallEdges : public zelt::test::InstalledSampleRoot {
 protected:
  static std::u16string DefaultsIni() { return zelt::test::kDriverFolder + u"TV76D172.ini"; }
  // The queue as the installation's callers hold it: with every right.
  HANDLE OpenAll(std::u16string name) {
    PRINTER_DEFAULTSW rights{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(name.data(), &h, &rights));
    if (h) handles_.push_back(h);
    return h;
  }
  // The display defaults' ini "TV00C170.ini" in queue `h`'s shared data
  // folder, which is made here.
  static void DisplayIni(HANDLE h, std::u16string& path) {
    ASSERT_TRUE(SfileCreateSharedDataDir(h));
    WCHAR folder[260] = {};
    ASSERT_TRUE(SfileGetPrinterSharedDataDir(folder, 260, h));
    path = std::u16string(folder) + u"\\TV00C170.ini";
  }
  static int Initialise(HANDLE h, int kind) {
    auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(h, 2));
    auto* driver = static_cast<DRIVER_INFO_3W*>(SysGetDriverInfo(h, 3));
    std::vector<BYTE> out(1236);
    const int done = SetupInitialisePrinter(h, reinterpret_cast<DEVMODEW*>(out.data()), kind, info, driver);
    SysFreeBlock(info);
    SysFreeBlock(driver);
    return done;
  }
};

// The job-control store's log as the items each session set ("-" for a
// session that set none), sessions apart by "|".
std::string StoreSessions(const std::string& log) {
  std::ifstream in(log);
  std::string line, out, ops;
  while (std::getline(in, line)) {
    const std::string verb = line.substr(0, line.find(' '));
    if (verb == "open") ops.clear();
    const size_t at = line.find("item=");
    if (verb == "set" && at != std::string::npos) ops += " " + line.substr(at + 5, line.find(' ', at) - at - 5);
    if (verb == "close") out += std::string(out.empty() ? "" : " |") + (ops.empty() ? " -" : ops);
  }
  return out;
}

// A connection's installation (kind 2) and a terminal-server user's first
// use (kind 7) record the driver version and store the job identity of
// mask 158 (items 2, 3, 4, 5 and 8); a user's refresh (kind 6) does
// neither.
TEST_F(InstallEdges, TheFirstUseKindStoresLikeAConnectionAndTheRefreshKindDoesNot) {
  std::filesystem::copy_file(ZELT_FAKE_JOBCTL, zplat::rootDir() + "/fs/C/Windows/System32/spool/drivers/x64/3/TORJC64.DLL",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string log = zplat::rootDir() + "/fakes/jobctl/calls.log";
  struct Row {
    int kind;
    const char16_t* queue;
    bool identity;
    const char16_t* version;
  } rows[] = {
      {2, u"\\\\srv\\Two", true, u"9.00"},
      {6, u"\\\\srv\\Six", false, u"<absent>"},
      {7, u"\\\\srv\\Seven", true, u"9.00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    AddQueue(r.queue, u"\\\\srv");
    HANDLE h = OpenAll(r.queue);
    ASSERT_NE(h, nullptr);
    std::remove(log.c_str());
    EXPECT_EQ(Initialise(h, r.kind), 1);
    const std::string sessions = StoreSessions(log);
    EXPECT_EQ(sessions.find(" 2 3 4 5 8 |") != std::string::npos || sessions.ends_with(" 2 3 4 5 8"), r.identity)
        << sessions;
    WCHAR shared[260] = {}, section[261] = {};
    ASSERT_TRUE(SfileBuildPrinterIniPath(shared, nullptr, 0, h));
    PdataQueryPrinterName(h, section, 261);
    EXPECT_EQ(Narrow(Ini(shared, section, u"DrvInstVersion")), Narrow(r.version));
  }
}

// The display language follows the driver's help file: a help file of
// language 0 ends with language 0, A4 and unit 0 whatever the user's locale
// says; another language keeps the locale's unit. (The model record's
// driver type is 0, which makes the paper A4 in every row.)
TEST_F(InstallEdges, AHelpFileOfLanguageZeroSetsLanguageZeroA4AndUnitZero) {
  HANDLE h = AddQueue(u"Office");
  std::u16string display;
  ASSERT_NO_FATAL_FAILURE(DisplayIni(h, display));
  struct Row {
    const char16_t* help;
    int country;
    uint64_t language, unit, digit;
    const char16_t* defPaper;
  } rows[] = {
      {u"ZELTjp.chm", 1, 0, 0, 1, u"9"},
      {u"ZELTjp.chm", 44, 0, 0, 0, u"9"},
      {u"ZELTus.chm", 1, 1, 1, 1, u"9"},
      {u"ZELTgm.chm", 44, 4, 0, 0, u"9"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Narrow(r.help) + " " + std::to_string(r.country));
    sp::DriverSpec d;
    ASSERT_TRUE(sp::getDriver(zelt::test::kSetupDriver, d));
    d.helpFile = zelt::test::kDriverFolder + r.help;
    ASSERT_TRUE(sp::addDriver(d));
    ASSERT_TRUE(zplat::updateMachine([&](zplat::MachineState& m) { m.country = r.country; }));
    DeleteFileW(display.c_str());
    CtxCacheReset();
    DrvContext* ctx = CtxCreateEx(h, h, nullptr, 0x300, kKindGeneral, nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    SetupInitDisplayDefaults(u"Office", ctx);
    EXPECT_EQ(ItemGetRaw(ctx, 169, nullptr), r.language);  // rdmLanguageID
    EXPECT_EQ(ItemGetRaw(ctx, 170, nullptr), r.language);  // rdmDspLanguageID
    EXPECT_EQ(ItemGetRaw(ctx, 171, nullptr), r.unit);      // rdmDspUnit
    EXPECT_EQ(ItemGetRaw(ctx, 172, nullptr), r.digit);     // rdmLocaleID
    EXPECT_EQ(Narrow(Ini(display, u"Office", u"DispLang")), std::to_string(r.language));
    EXPECT_EQ(Narrow(Ini(display, u"Office", u"DefPaper")), Narrow(r.defPaper));
    EXPECT_EQ(Narrow(Ini(display, u"Office", u"DefUnit")), std::to_string(r.unit));
    CtxReleaseMode(ctx, 5);
  }
}

// A refresh seeding (mode 2) writes a key only where the defaults file lacks
// it, and then saves the settings classes, so a key that is also a setting
// ("APIUseFlag", rdmAPIUseFlag) ends as the setting's value, not empty: "0"
// where nothing set it, the queue's own value where it had one. Every
// reader takes an empty key and "0" alike, so the flag reads the same as
// an empty key would.
TEST_F(InstallEdges, ARefreshSeedLeavesASettingKeyAtTheSettingsValue) {
  HANDLE h = AddQueue(u"Office");
  ASSERT_TRUE(SfileCreateSharedDataDir(h));
  WCHAR shared[260] = {};
  ASSERT_TRUE(SfileBuildPrinterIniPath(shared, nullptr, 0, h));
  const std::u16string ini = shared;
  const std::u16string defaults = DefaultsIni();
  struct Row {
    const char* what;
    const char16_t* defaults;  // nullptr: the defaults file lacks the key
    const char16_t* queue;     // the queue's key before the context is built
    const char16_t* after;
    UINT read;
  } rows[] = {
      {"lacking, nothing set", nullptr, nullptr, u"0", 0},
      {"lacking, the key empty", nullptr, u"", u"0", 0},
      {"lacking, the queue's 1", nullptr, u"1", u"1", 1},
      {"present, the queue's 0", u"1", u"0", u"0", 0},
      {"present, the queue's 1", u"0", u"1", u"1", 1},
  };
  DrvContext* probe = CtxCreateEx(h, h, nullptr, 0x300, kKindGeneral, nullptr, nullptr);
  ASSERT_NE(probe, nullptr);
  const std::u16string lang = SfileGetLanguageCode(probe);
  CtxReleaseMode(probe, 5);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    WritePrivateProfileStringW(lang.c_str(), u"APIUseFlag", r.defaults, defaults.c_str());
    WritePrivateProfileStringW(u"Office", u"APIUseFlag", r.queue, ini.c_str());
    // Each reader takes the key as it stands before the seeding.
    EXPECT_EQ(UiStartDocApiUseFlag(h), r.queue && r.queue[0] == u'1' ? 1u : 0u);
    CtxCacheReset();
    DrvContext* ctx = CtxCreateEx(h, h, nullptr, 0x300, kKindGeneral, nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ItemGetRaw(ctx, 243, nullptr), r.queue && r.queue[0] == u'1' ? 1u : 0u);
    EXPECT_EQ(SetupSeedPrinterIni(ctx, 2, nullptr), 1);
    CtxReleaseMode(ctx, 5);
    EXPECT_EQ(Narrow(Ini(ini, u"Office", u"APIUseFlag")), Narrow(r.after));
    EXPECT_EQ(UiStartDocApiUseFlag(h), r.read);
  }
}

// Files of the installation package, hostile: a count of 65,535 (walked to
// its bound: each list walk is the same loop) and one of -1, values of 300
// and more units, a model name past its 32 units. Each step reads
// within its bounds: no program of an empty or over-long entry starts, a
// model section is named by the first 32 units, values go on cut at 259
// units, and a data folder too long to be one stores nothing (its key still
// goes).
TEST_F(InstallEdges, HostileDefaultsAndModelFilesAreBounded) {
  HANDLE h = AddQueue(u"Office");
  ASSERT_TRUE(SfileCreateSharedDataDir(h));
  const std::u16string defaults = DefaultsIni();
  const std::u16string install = zelt::test::kDriverFolder + u"TVINST.INI";
  const std::u16string driver = zelt::test::kSetupDriver;
  const std::u16string longText(300, u'v'), longerText(70000, u'w');
  DrvContext* ctx = CtxCreateEx(h, h, nullptr, 0x300, kKindGeneral, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  const std::u16string lang = SfileGetLanguageCode(ctx);
  // The count walked to its bound first, over a file of few keys.
  PutIni(defaults, u"Expand File", u"SystemDirfiles", u"65535");
  zplat::programs::clearRuns();
  SetupRunExpandPrograms(ctx);
  EXPECT_TRUE(zplat::programs::runs().empty());
  PutIni(defaults, u"Expand File", u"SystemDirfiles", u"3");
  PutIni(defaults, u"Expand File", u"DriverDirfiles", u"2");
  PutIni(defaults, u"Expand File", u"SystemDir1", longText + u".exe");
  PutIni(defaults, u"Expand File", u"DriverDir2", longerText);
  PutIni(defaults, lang, u"NumInstallfiles", u"-1");
  PutIni(defaults, lang, u"Installfiles1", longerText);
  PutIni(defaults, lang, u"MergeKey", longerText);
  PutIni(defaults, u"Office", u"ZELTDirectory", u"C:\\" + longText);
  const std::u16string model(300, u'M');
  PutIni(defaults, u"Models1", driver, model);
  PutIni(defaults, model.substr(0, 32), u"ResDll", longerText);
  PutIni(install, model.substr(0, 32), u"LoadDll32", longText);
  PutIni(install, model.substr(0, 32), u"Version32", longerText);

  zplat::programs::clearRuns();
  SetupRunExpandPrograms(ctx);
  EXPECT_TRUE(zplat::programs::runs().empty());
  EXPECT_EQ(SetupInstallDefaultFiles(ctx, 0), 1);
  EXPECT_EQ(SetupSeedPrinterIni(ctx, 0, nullptr), 1);
  EXPECT_EQ(SetupApplyDataDirectoryFromDefaults(h, u"Office", ctx, nullptr), 1);
  EXPECT_EQ(SetupWriteModelRegistry(ctx), 1);
  CtxReleaseMode(ctx, 5);

  WCHAR shared[260] = {};
  ASSERT_TRUE(SfileBuildPrinterIniPath(shared, nullptr, 0, h));
  EXPECT_LE(Ini(shared, u"Office", u"MergeKey").size(), 260u);
  WCHAR registry[260] = {};
  SetupMakeSystemPath(registry, 260, u"tordb.ini");
  EXPECT_EQ(Ini(registry, model.substr(0, 32), u"LoadDll"), longText.substr(0, 259));
  EXPECT_EQ(Ini(registry, model.substr(0, 32), u"Version"), std::u16string(259, u'w'));
  EXPECT_EQ(Ini(registry, model.substr(0, 32), u"ResDll"), std::u16string(259, u'w'));
  EXPECT_EQ(Ini(registry, model, u"LoadDll"), u"<absent>");
  EXPECT_EQ(Ini(defaults, u"Office", u"ZELTDirectory"), u"<absent>");
  WCHAR machine[300] = {};
  EXPECT_FALSE(PdataReadDriverKey(u"_ZELTDirectory", machine, sizeof machine) && machine[0]);
}

// The driver default holds the settings mutex around the first
// installation, whose data-folder steps take it again on the same thread:
// they run (the defaults file's folder is applied and its key deleted),
// nothing blocks, and every take is given back.
TEST_F(InstallEdges, TheDriverDefaultsHoldIsTakenAgainWithoutBlocking) {
  AddQueue(u"Office");
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
  PutIni(DefaultsIni(), u"Office", u"ZELTDirectory", u"C:\\Data");
  std::vector<BYTE> out(1236);
  LONG needed = 1236;
  EXPECT_TRUE(sp::convertDevMode(u"Office", nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &needed,
                                 CDM_DRIVER_DEFAULT));
  EXPECT_EQ(Ini(DefaultsIni(), u"Office", u"ZELTDirectory"), u"<absent>");
  WCHAR machine[300] = {};
  ASSERT_TRUE(PdataReadDriverKey(u"_ZELTDirectory", machine, sizeof machine));
  EXPECT_EQ(Narrow(machine), "C:\\Data\\_zelt");
  bool free = false;
  std::thread other([&] {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"Global\\ZeltMutexTse");
    if (!m) return;
    const DWORD w = WaitForSingleObject(m, 0);
    free = w == WAIT_OBJECT_0 || w == WAIT_ABANDONED;
    if (free) ReleaseMutex(m);
    CloseHandle(m);
  });
  other.join();
  EXPECT_TRUE(free);
}

// The display hand-over's marker in "TV00C170.ini", which every user may
// write, read as a number the way every profile reader reads one: text
// that is no number reads 0 (a waiting hand-over), a number past 32 bits
// none. Whichever way, the values taken stay within their bounds and the
// marker ends taken ("1") exactly when the hand-over was taken.
TEST_F(InstallEdges, AHostileHandOverMarkerIsReadAsANumber) {
  HANDLE h = AddQueue(u"Office");
  std::u16string display;
  ASSERT_NO_FATAL_FAILURE(DisplayIni(h, display));
  struct Row {
    const char16_t* marker;
    bool taken;
  } rows[] = {
      {u"0", true}, {u"1", false}, {u"abc", true}, {u"99999999999999999999", false}, {u"-1", false}, {u" 0x", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Narrow(r.marker));
    DeleteFileW(display.c_str());
    PutIni(display, u"Office", u"ZeltInstDone", r.marker);
    PutIni(display, u"Office", u"DispLang", u"4");
    PutIni(display, u"Office", u"DefUnit", u"99999999999999999999");
    PutIni(display, u"Office", u"UserCodeString", std::u16string(70000, u'9'));
    DrvContext* ctx = CtxCreateEx(h, h, nullptr, 0x300, kKindGeneral, nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(SetupTakeStoredDisplayDefaults(u"Office", ctx), r.taken ? 1 : 0);
    EXPECT_EQ(Narrow(Ini(display, u"Office", u"ZeltInstDone")), r.taken ? "1" : Narrow(r.marker));
    SetupInitDisplayDefaults(u"Office", ctx);
    EXPECT_LE(ItemGetRaw(ctx, 171, nullptr), 1u);  // rdmDspUnit
    WCHAR code[300] = {};
    ItemGetTextN(ctx, ItemFind(ctx, 10003), code, 300);  // rdmLogCode
    EXPECT_LE(std::u16string(code).size(), 8u);
    CtxReleaseMode(ctx, 5);
  }
}

}  // namespace
