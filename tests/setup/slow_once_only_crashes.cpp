// Once-only work and whole files after a crash: a process killed at any
// one durable write of the preset refresh, a scenario export or a preset
// save leaves nothing that the next run does not finish or remove.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "setup/setup_presets.h"
#include "setup/setup_scenario.h"
#include "setup_kit.h"
#include "storage/data_folders.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"
#include "zplat/host.h"

namespace {

using zelt::test::Narrow;
namespace sp = zplat::spooler;

constexpr const char* kRoleVar = "ZELT_ONCE_ROLE";  // the parent's root
constexpr const char* kKillVar = "ZELT_ONCE_KILL_AT";
constexpr const char* kRunVar = "ZELT_ONCE_RUN";

HANDLE OpenAsAdministrator() {
  std::u16string n = u"Office";
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  return OpenPrinterW(n.data(), &h, &all) ? h : nullptr;
}

// Runs `work` on the handle and a context of queue Office opened as an
// administrator, as each child step does, and releases both after.
template <class Work>
void WithAdministratorContext(Work work) {
  HANDLE h = OpenAsAdministrator();
  ASSERT_NE(h, nullptr);
  DrvContext* ctx = CtxCreate(h, h, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  work(h, ctx);
  CtxReleaseMode(ctx, 5);
  ClosePrinter(h);
}

// The refresh as the device sheet's apply runs it (type 1).
void Refresh() {
  WithAdministratorContext([&](HANDLE h, DrvContext* ctx) {
    EXPECT_EQ(SetupRefreshDefaultPresets(ctx, 1), 1);
  });
}

// The file dialog's save: the set, then the chosen file.
void Export() {
  WithAdministratorContext([&](HANDLE h, DrvContext* ctx) {
    WCHAR rsb[260] = {};
    const WCHAR* saved = u"C:\\saved.rst";
    int ok = SetupMakeExportPath(saved, rsb, ctx);
    ok = ok && SfileSave(h, rsb, kSfileLanguageSection, ctx);
    ok = ok && SetupExportScenario(saved, rsb, ctx);
    if (!ok && rsb[0]) SetupRemoveExportFolder(rsb);
    SfileSave(h, saved, 0, ctx);
  });
}

constexpr WORD kPresetName = 945;     // wdmPresetName
constexpr WORD kPresetComment = 946;  // wdmPresetComment
constexpr WORD kScaleH = 89;          // rdmScaleH, a preset item

// `presets save Office 0` as the command runs it, with name, comment and
// one setting of its own.
void SavePreset(const char16_t* name, uint64_t scale) {
  WithAdministratorContext([&](HANDLE h, DrvContext* ctx) {
    ItemSetText(ctx, ItemFind(ctx, kPresetName), name);
    ItemSetText(ctx, ItemFind(ctx, kPresetComment), name);
    ItemSetRaw(ctx, kScaleH, scale);
    WCHAR path[kUlistPathUnits];
    EXPECT_EQ(UlistSavePresetEntry(ctx, 0, path), kUlistSaved);
  });
}
void SaveNew() { SavePreset(u"New", 150); }

// The sheet's new preset: added at the end of the list.
void AppendNew() {
  WithAdministratorContext([&](HANDLE h, DrvContext* ctx) {
    ItemSetText(ctx, ItemFind(ctx, kPresetName), u"New");
    ItemSetText(ctx, ItemFind(ctx, kPresetComment), u"New");
    ItemSetRaw(ctx, kScaleH, 150);
    EXPECT_GE(UlistAppendPresetEntry(ctx), 0);
  });
}

// A load of entry 0 as the sheet makes it, with no save or list first:
// the name it shows and the settings it takes come from the same preset.
void LoadsAWholeEntry() {
  WithAdministratorContext([&](HANDLE h, DrvContext* ctx) {
    if (UlistGetPresetCount(ctx) > 0) {
      EXPECT_EQ(UlistLoadPresetByIndex(ctx, 0), 1);
      WCHAR name[64] = {};
      ItemGetTextN(ctx, ItemFind(ctx, kPresetName), name, 64);
      const std::u16string shown = name;
      EXPECT_TRUE(shown == u"Old" || shown == u"New") << Narrow(shown);
      EXPECT_EQ(ItemGetRaw(ctx, kScaleH, nullptr), shown == u"Old" ? 60u : 150u) << Narrow(shown);
    }
  });
}

// `presets list Office`: a dead save finished or undone.
void ListPresets() {
  WithAdministratorContext([&](HANDLE h, DrvContext* ctx) {
    EXPECT_EQ(UlistRepairPresetSaves(ctx), 1);
  });
}

struct CrashRun {
  const char* name;
  void (*run)();
};
const CrashRun kRuns[] = {
    {"refresh", Refresh}, {"export", Export}, {"preset", SaveNew}, {"sheet preset", AppendNew}};

class OnceOnlyCrashes : public zelt::test::SetupRoot {
 protected:
  void SetUp() override {
    SetupRoot::SetUp();
    if (std::getenv(kRoleVar)) return;  // a child works in its parent's root
    ASSERT_NO_FATAL_FAILURE(InstallFullSampleAsAdmin());
    sp::PrinterSpec p;
    p.name = u"Office";
    p.driverName = zelt::test::kSetupDriver;
    ASSERT_TRUE(sp::addPrinter(p));
    admin_ = OpenAsAdministrator();
    ASSERT_NE(admin_, nullptr);
    handles_.push_back(admin_);
    sp::printerEvent(u"Office", PRINTER_EVENT_INITIALIZE, 0, 0);
    DrvContext* ctx = CtxCreate(admin_, admin_, nullptr, 0);
    ASSERT_NE(ctx, nullptr);
    ini_ = SfileGetPrinterIniPath(ctx);
    WCHAR folder[260] = {};
    ASSERT_TRUE(SfileResolveSharedDataDir(folder, 260, ctx));
    shared_ = folder;
    CtxReleaseMode(ctx, 5);
  }
  // Runs `name` once to count its writes, then for each write k: `reset`,
  // a child killed at write k, `check` on what it left, and the run again
  // in this process, then `after`.
  template <class Reset, class Check, class After>
  void EveryWrite(const char* name, void (*run)(), Reset reset, Check check, After after) {
    reset();
    const int writes = DurableWrites(run);
    ASSERT_GT(writes, 1);
    for (int k = 1; k <= writes; ++k) {
      SCOPED_TRACE(std::string(name) + " killed at write " + std::to_string(k) + " of " + std::to_string(writes));
      reset();
      setenv(kKillVar, std::to_string(k).c_str(), 1);
      setenv(kRunVar, name, 1);
      const int status = zelt::test::runSelf("OnceOnlyCrashes.Child", kRoleVar, zplat::rootDir());
      // A run in a process of its own may make a write or two fewer than
      // the count taken in this one (caches filled by the first run): one
      // that ends before its crash point has nothing left to crash.
      if (status == 1 && k > 1) break;
      ASSERT_EQ(status, 86);
      check();
      run();
      after();
    }
    unsetenv(kKillVar);
    unsetenv(kRunVar);
  }
  HANDLE admin_ = nullptr;
  std::u16string ini_, shared_;
};

TEST_F(OnceOnlyCrashes, Child) {
  if (!zelt::test::enterParentRoot(kRoleVar)) GTEST_SKIP() << "runs as a crash test's child";
  // The machine as the parent made it: its administrator.
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
  const std::string name = std::getenv(kRunVar);
  zplat::faults::arm("durable.write.kill", std::atoi(std::getenv(kKillVar)) - 1);
  for (const CrashRun& r : kRuns)
    if (name == r.name) r.run();
  std::_Exit(1);
}

// The refresh marks printer data before the ini, whose marker it reads:
// killed between, it runs again whole; never is the ini marked while
// printer data is not (a later seeding of the ini from printer data would
// turn the done refresh back into one to do).
TEST_F(OnceOnlyCrashes, PresetRefreshMarksTheIniLast) {
  const std::u16string driver = zelt::test::kDriverFolder;
  const std::u16string set = driver + u"SET.rsb";
  PutIni(set, u"us", u"NumDeficonfiles", u"2");
  for (int i = 1; i <= 2; ++i) {
    const std::u16string n(1, char16_t(u'0' + i));
    PutIni(set, u"us", u"Deficonfiles" + n, u"DEF" + n + u".rsd");
    PutIni(driver + u"DEF" + n + u".rsd", u"us", u"setname", u"Default " + n);
  }
  PutIni(ini_, u"Office", u"DefaultRst", set);
  auto marked = [&] {
    DWORD type = 0, value = 0, needed = 0;
    return GetPrinterDataW(admin_, const_cast<LPWSTR>(u"PresetRefresh"), &type, reinterpret_cast<LPBYTE>(&value),
                           sizeof value, &needed) == ERROR_SUCCESS &&
           value == 1;
  };
  EveryWrite(
      "refresh", Refresh,
      [&] {
        WritePrivateProfileStringW(u"Office", u"PresetRefresh", nullptr, ini_.c_str());
        DeletePrinterDataW(admin_, const_cast<LPWSTR>(u"PresetRefresh"));
        PutIni(ini_, u"Office", u"Count", u"0");
      },
      [&] {
        if (Ini(ini_, u"Office", u"PresetRefresh") == u"1") {
          EXPECT_TRUE(marked());
        }
      },
      [&] {
        EXPECT_EQ(Ini(ini_, u"Office", u"PresetRefresh"), u"1");
        EXPECT_TRUE(marked());
      });
}

// The export folders under the shared data folder's "zelt".
std::set<std::u16string> ExportFolders(const std::u16string& shared) {
  std::set<std::u16string> out;
  WIN32_FIND_DATAW found = {};
  HANDLE find = FindFirstFileW((shared + u"\\zelt\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    const std::u16string name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != u"." && name != u"..") out.insert(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return out;
}

// A scenario export killed anywhere leaves at most a folder its list file
// names; whatever else it left, the next export removes.
TEST_F(OnceOnlyCrashes, ScenarioExportLeavesNoUnlistedFolder) {
  auto clear = [&] {
    for (const std::u16string& f : ExportFolders(shared_)) {
      const std::u16string folder = shared_ + u"\\zelt\\" + f;
      SetupRemoveExportFolder((folder + u"\\x").c_str());
      RemoveDirectoryW(folder.c_str());
    }
    DeleteFileW(u"C:\\saved.lst");
  };
  // The clock moves a second per run, so that every export has a folder of
  // its own.
  WORD second = 0;
  auto tick = [&] {
    SYSTEMTIME t = {2026, 12, 0, 13, 8, WORD(second / 60), WORD(second % 60), 0};
    ++second;
    zplat::clock::setLocalTime(t);
  };
  // The folder the list file names ("" without one).
  auto listed = [] {
    const std::u16string rsb = Ini(u"C:\\saved.lst", u"ScenarioInstallData", u"DefaultRst", u"");
    return rsb.empty() ? rsb : rsb.substr(0, rsb.rfind(u'\\'));
  };
  std::u16string before;
  EveryWrite(
      "export", Export,
      [&] {
        clear();
        tick();
      },
      [&] {
        before = listed();
        tick();
      },
      [&] {
        // The folder of the new list file, and the one the crashed run's
        // list file named when it got that far (a set stays until its saved
        // file is deleted): nothing else.
        const std::u16string now = listed();
        ASSERT_FALSE(now.empty());
        for (const std::u16string& f : ExportFolders(shared_)) {
          const std::u16string folder = shared_ + u"\\zelt\\" + f;
          EXPECT_TRUE(folder == now || folder == before) << Narrow(folder);
        }
      });
}

// The data folder's files whose names start with `prefix`.
std::set<std::u16string> FilesLike(const std::u16string& shared, const std::u16string& prefix) {
  std::set<std::u16string> out;
  WIN32_FIND_DATAW found = {};
  HANDLE find = FindFirstFileW((shared + u"\\" + prefix + u"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return out;
  do out.insert(found.cFileName);
  while (FindNextFileW(find, &found));
  FindClose(find);
  return out;
}

// A preset save killed at any write, as a new entry and over an entry with
// another name, through `presets save` and the sheet's new preset: a load
// made straight after (the sheet's read, no save or list first) shows a
// name and the settings of that same preset; once the next list has run,
// the list names only whole files, each holding the settings of the name
// it is listed under (the old preset or the new one, never the old name
// over the new settings), with no unlisted user file and no temporary file
// or marker left; the save run again then gives what a save that was never
// killed gives, the same file name included.
TEST_F(OnceOnlyCrashes, PresetSaveLeavesTheOldEntryOrTheNew) {
  const std::u16string user0 = shared_ + u"\\user0000.rst";
  const struct {
    const char* run;
    void (*save)();
    bool over;
    bool load;
  } cases[] = {{"preset", SaveNew, false, false},
               {"preset", SaveNew, true, true},
               {"sheet preset", AppendNew, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.run) + (c.over ? " over an entry" : " as a new entry") + (c.load ? ", loaded" : ""));
    EveryWrite(
        c.run, c.save,
        [&] {
          for (const std::u16string& f : FilesLike(shared_, u"user")) DeleteFileW((shared_ + u"\\" + f).c_str());
          for (const char16_t* key : {u"PresetList0", u"PresetList0Name", u"PresetList0Comment", u"PresetList1",
                                      u"PresetList1Name", u"PresetList1Comment"})
            WritePrivateProfileStringW(u"Office", key, nullptr, ini_.c_str());
          PutIni(ini_, u"Office", u"Count", u"0");
          if (c.over) SavePreset(u"Old", 60);
        },
        [&] {
          if (c.load) LoadsAWholeEntry();
          ListPresets();
          const std::u16string count = Ini(ini_, u"Office", u"Count");
          EXPECT_TRUE(count == (c.over ? u"1" : u"0") || count == u"1") << Narrow(count);
          if (count == u"1") {
            const std::u16string file = Ini(ini_, u"Office", u"PresetList0");
            const std::u16string name = Ini(ini_, u"Office", u"PresetList0Name");
            EXPECT_EQ(file, user0);
            EXPECT_TRUE(name == u"Old" || name == u"New") << Narrow(name);
            EXPECT_EQ(Ini(file, u"Office", u"wdmPresetName"), name);
            EXPECT_EQ(Ini(file, u"Office", u"wdmPresetComment"), Ini(ini_, u"Office", u"PresetList0Comment"));
            EXPECT_EQ(Ini(file, u"Office", u"rdmScaleH"), name == u"Old" ? u"60" : u"150");
            EXPECT_EQ(FilesLike(shared_, u"user"), std::set<std::u16string>{u"user0000.rst"});
          } else {
            EXPECT_TRUE(FilesLike(shared_, u"user").empty());
          }
          EXPECT_TRUE(FilesLike(shared_, u"~z").empty()) << Narrow(*FilesLike(shared_, u"~z").begin());
        },
        [&] {
          // The sheet adds again after a new entry the list finished: the
          // run again is the list's last entry.
          const std::u16string count = Ini(ini_, u"Office", u"Count");
          const std::u16string last = count == u"2" ? u"PresetList1" : u"PresetList0";
          const std::u16string file = Ini(ini_, u"Office", last.c_str());
          EXPECT_TRUE(count == u"1" || (count == u"2" && !c.over && c.save == AppendNew)) << Narrow(count);
          EXPECT_EQ(file, count == u"2" ? shared_ + u"\\user0001.rst" : user0);
          EXPECT_EQ(Ini(ini_, u"Office", (last + u"Name").c_str()), u"New");
          EXPECT_EQ(Ini(file, u"Office", u"wdmPresetName"), u"New");
          EXPECT_EQ(Ini(file, u"Office", u"rdmScaleH"), u"150");
          EXPECT_EQ(FilesLike(shared_, u"user").size(), count == u"2" ? 2u : 1u);
          EXPECT_TRUE(FilesLike(shared_, u"~z").empty());
        });
  }
}

}  // namespace
