// A queue's installation: what each installation kind leaves in the root
// (pinned once checked against the table of files and keys), the
// installation programs, and the default data folder that only a machine
// keeping its data elsewhere may lose.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "settings/item.h"
#include "setup/setup_batch_run.h"
#include "setup/setup_install.h"
#include "setup/setup_paths.h"
#include "setup_kit.h"
#include "storage/data_folders.h"
#include "zplat/programs_host.h"
#include "read_stream.h"

namespace {

using zelt::test::Narrow;
using zelt::test::SetupRoot;

class Install : public SetupRoot {
 protected:
  void SetUp() override {
    SetupRoot::SetUp();
    ASSERT_NO_FATAL_FAILURE(InstallFullSampleAsAdmin());
  }
  void TearDown() override {
    zplat::clock::useRealClock();
    SetupRoot::TearDown();
  }
  static std::u16string DefaultsIni() { return zelt::test::kDriverFolder + u"TV76D172.ini"; }
};

// The default folder "_zelt" at the system drive's root is deleted only
// when the machine keeps its data in another, named folder.
TEST_F(Install, TheDefaultDataFolderIsALeftoverOnlyBesideAnotherMachineFolder) {
  WCHAR fallback[260] = {};
  ASSERT_GT(SfileGetDefaultDataDir(fallback, 260), 0u);
  const std::u16string live = fallback;
  struct Row {
    const char* what;
    bool set;
    std::u16string machine;
    int leftover;
  } rows[] = {
      {"no machine value", false, u"", 0},
      {"an empty machine value: the default folder is the live one", true, u"", 0},
      {"the default folder itself", true, live, 0},
      {"the default folder with a trailing backslash", true, live + u"\\", 0},
      {"another folder", true, u"D:\\Data\\_zelt", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.set) {
      ASSERT_TRUE(PdataWriteDriverKey(u"_ZELTDirectory", r.machine.c_str(),
                                      DWORD((r.machine.size() + 1) * sizeof(WCHAR))));
    }
    EXPECT_EQ(SetupDefaultDataDirIsLeftover(), r.leftover);
  }
}

// The data-folder and spool-folder keys are used once: each applied as the
// installation says, then deleted, the file keeping its last-write time.
// "%SYSTEMDRIVE%" is the drive of the Windows folder (D: here); a folder
// that does not exist stores nothing; "SpoolDirectoryAll" counts only as
// "ON" exactly.
TEST_F(Install, FolderOverridesApplyOnceAndKeepTheFilesTime) {
  AddQueue(u"Office");
  // The installation's callers hold the queue with every right.
  PRINTER_DEFAULTSW rights{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string name = u"Office";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, &rights));
  handles_.push_back(h);
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.windowsDir = u"D:\\Windows"; }));
  ASSERT_TRUE(CreateDirectoryW(u"D:\\Data", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"D:\\Spool", nullptr));
  // Existing folders whose paths are 238 characters, room for the spool
  // files only, and 250, too long for the driver's files in either.
  std::u16string longPath = u"D:";
  while (longPath.size() + 8 <= 234) {
    longPath += u"\\1111111";
    ASSERT_TRUE(CreateDirectoryW(longPath.c_str(), nullptr));
  }
  longPath += u"\\111";
  ASSERT_TRUE(CreateDirectoryW(longPath.c_str(), nullptr));
  const std::u16string roomForSpool = longPath;
  longPath += u"\\11111111111";
  ASSERT_TRUE(CreateDirectoryW(longPath.c_str(), nullptr));
  ASSERT_EQ(roomForSpool.size(), 238u);
  ASSERT_EQ(longPath.size(), 250u);
  const std::u16string ini = u"C:\\Overrides.ini";
  DrvContext* ctx = CtxCreateEx(h, h, nullptr, 0x300, kKindGeneral, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  auto machine = [](const char16_t* name) {
    WCHAR value[260] = {};
    return PdataReadDriverKey(name, value, sizeof value) ? std::u16string(value) : std::u16string(u"<absent>");
  };
  auto printerValue = [&](const char16_t* name) {
    WCHAR value[260] = {};
    DWORD type = 0, needed = 0;
    return GetPrinterDataW(h, const_cast<LPWSTR>(name), &type, reinterpret_cast<BYTE*>(value), sizeof value,
                           &needed) == ERROR_SUCCESS
               ? std::u16string(value)
               : std::u16string(u"<absent>");
  };
  struct Row {
    const char* what;
    const char16_t* key;
    const char16_t* value;
    const char16_t* all;  // "SpoolDirectoryAll", or nullptr
    const char16_t* machineName;
    const char16_t* machineValue;
    const char16_t* printerName;
    const char16_t* printerValue;
    bool dropped = false;  // what the judgement a report asks for says
  } rows[] = {
      {"data folder on the system drive", u"ZELTDirectory", u"%SYSTEMDRIVE%\\Data", nullptr, u"_ZELTDirectory",
       u"D:\\Data\\_zelt", nullptr, nullptr},
      {"data folder that does not exist", u"ZELTDirectory", u"%systemdrive%\\Absent", nullptr, u"_ZELTDirectory",
       u"D:\\Data\\_zelt", nullptr, nullptr, true},
      {"empty data folder", u"ZELTDirectory", u"", nullptr, u"_ZELTDirectory", u"", nullptr, nullptr},
      {"spool folder, \"on\" in lower case", u"SpoolDirectory", u"%SYSTEMDRIVE%\\Spool", u"on", u"SpoolDirectory",
       u"<absent>", u"SpoolDirectory", u"D:\\Spool"},
      {"spool folder for every printer", u"SpoolDirectory", u"D:\\Spool", u"ON", u"SpoolDirectory", u"D:\\Spool",
       nullptr, nullptr},
      // Dropped: each keeps the values before it.
      {"empty spool folder, not for every printer", u"SpoolDirectory", u"", u"OFF", u"SpoolDirectory", u"D:\\Spool",
       u"SpoolDirectory", u"D:\\Spool", true},
      {"data folder of 250 characters", u"ZELTDirectory", longPath.c_str(), nullptr, u"_ZELTDirectory", u"", nullptr,
       nullptr, true},
      {"spool folder of 250 characters", u"SpoolDirectory", longPath.c_str(), u"ON", u"SpoolDirectory",
       u"D:\\Spool", nullptr, nullptr, true},
      {"spool folder of 238 characters", u"SpoolDirectory", roomForSpool.c_str(), u"ON", u"SpoolDirectory",
       roomForSpool.c_str(), nullptr, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PutIni(ini, u"Office", r.key, r.value);
    if (r.all) PutIni(ini, u"Office", u"SpoolDirectoryAll", r.all);
    PutIni(ini, u"Other", u"Keep", u"1");
    HANDLE f = CreateFileW(ini.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    const FILETIME old = {0x12345678, 0x01D00000};
    ASSERT_TRUE(SetFileTime(f, nullptr, nullptr, &old));
    CloseHandle(f);
    EXPECT_EQ(SetupJudgeBatchFolder(r.key, r.value, r.all, false, nullptr) != kBatchValueApplied, r.dropped);
    if (r.all) EXPECT_EQ(SetupApplySpoolDirectory(ini.c_str(), u"Office", ctx, 1), 1);
    else EXPECT_EQ(SetupApplyDataDirectory(h, u"Office", ini.c_str(), nullptr, 1), 1);
    EXPECT_EQ(Narrow(machine(r.machineName)), Narrow(r.machineValue));
    if (r.printerName) {
      EXPECT_EQ(Narrow(printerValue(r.printerName)), Narrow(r.printerValue));
    }
    EXPECT_EQ(Ini(ini, u"Office", r.key), u"<absent>");
    EXPECT_EQ(Ini(ini, u"Office", u"SpoolDirectoryAll"), u"<absent>");
    EXPECT_EQ(Ini(ini, u"Other", u"Keep"), u"1");
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExW(ini.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, old.dwLowDateTime);
    EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, old.dwHighDateTime);
  }
  // A file that is not there is not made to delete a key from it.
  EXPECT_EQ(SetupApplyDataDirectory(h, u"Office", u"C:\\Absent.ini", nullptr, 1), 1);
  EXPECT_EQ(SetupApplySpoolDirectory(u"C:\\Absent.ini", u"Office", ctx, 0), 1);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Absent.ini"), INVALID_FILE_ATTRIBUTES);
  CtxReleaseMode(ctx, 5);
}

// A new printer's display defaults: the user locale's country code by its
// first digit (52 counts as 5, 44 as none) sets unit and locale digit;
// stored defaults waiting in "TV00C170.ini" win, read within bounds (a
// user code of at most eight characters, numbers no file can stretch),
// and are taken once.
TEST_F(Install, DisplayDefaultsFollowTheCountryOrTheStoredHandOver) {
  HANDLE h = AddQueue(u"Office");
  ASSERT_TRUE(SfileCreateSharedDataDir(h));
  DrvContext* ctx = CtxCreateEx(h, h, nullptr, 0x300, kKindGeneral, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  WCHAR folder[260] = {};
  ASSERT_TRUE(SfileGetPrinterSharedDataDir(folder, 260, h));
  const std::u16string display = std::u16string(folder) + u"\\TV00C170.ini";
  struct Row {
    int country;
    uint64_t unit, digit;
  } rows[] = {{1, 1, 1}, {52, 1, 5}, {2, 1, 2}, {44, 0, 0}, {81, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.country);
    ASSERT_TRUE(zplat::updateMachine([&](zplat::MachineState& m) { m.country = r.country; }));
    DeleteFileW(display.c_str());
    SetupInitDisplayDefaults(u"Office", ctx);
    EXPECT_EQ(ItemGetRaw(ctx, 171, nullptr), r.unit);   // rdmDspUnit
    EXPECT_EQ(ItemGetRaw(ctx, 172, nullptr), r.digit);  // rdmLocaleID
    EXPECT_EQ(Ini(display, u"Office", u"DefUnit"), r.unit ? u"1" : u"0");
  }
  // A hand-over waiting, written by anyone: bounded, then taken.
  PutIni(display, u"Office", u"ZeltInstDone", u"0");
  PutIni(display, u"Office", u"DispLang", u"99999999");
  PutIni(display, u"Office", u"DefUnit", u"-1");
  PutIni(display, u"Office", u"UserCode", u"999");
  PutIni(display, u"Office", u"UserCodeString", std::u16string(500, u'7'));
  SetupInitDisplayDefaults(u"Office", ctx);
  EXPECT_EQ(Ini(display, u"Office", u"ZeltInstDone"), u"1");
  WCHAR code[300] = {};
  ItemGetTextN(ctx, ItemFind(ctx, 10003), code, 300);  // rdmLogCode
  EXPECT_EQ(std::u16string(code), u"77777777");
  EXPECT_LE(ItemGetRaw(ctx, 171, nullptr), 1u);
  EXPECT_LE(ItemGetRaw(ctx, 10002, nullptr), 255u);  // rdmLogCodeUse
  CtxReleaseMode(ctx, 5);
}

// The model registry file: every "Models%d" naming the driver writes its
// model's section (leading blanks skipped), bounded however many sections
// the defaults file holds; without one, "Models" names the single model.
// Seeding in refresh mode fills only the keys the defaults file lacks
// (keys that are also settings, "APIUseFlag" say, then take the setting's
// stored value, as the class save that ends the seeding writes it).
TEST_F(Install, ModelRegistryAndSeedingFollowTheDefaultsFile) {
  HANDLE h = AddQueue(u"Office");
  ASSERT_TRUE(SfileCreateSharedDataDir(h));
  DrvContext* ctx = CtxCreateEx(h, h, nullptr, 0x300, kKindGeneral, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  const std::u16string defaults = zelt::test::kDriverFolder + u"TV76D172.ini";
  const std::u16string install = zelt::test::kDriverFolder + u"TVINST.INI";
  WCHAR registryPath[260] = {};
  SetupMakeSystemPath(registryPath, 260, u"tordb.ini");
  const std::u16string registry = registryPath;
  const std::u16string driver = zelt::test::kSetupDriver;
  PutIni(install, u"C4500", u"LoadDll32", u"c45.dll");
  PutIni(install, u"C4500", u"Version32", u"4.5");
  PutIni(install, u"C5500", u"LoadDll32", u"c55.dll");
  PutIni(defaults, u"C5500", u"ResDll", u"res55.dll");
  // Every "Models%d" section names the driver: the walk stops at its bound.
  for (int i = 1; i <= 100; ++i) {
    const std::string number = std::to_string(i);
    PutIni(defaults, u"Models" + std::u16string(number.begin(), number.end()), driver, i == 1 ? u"  C4500" : u"C5500");
  }
  // The model record names a model library, so the multi-model form writes.
  const WCHAR* library = MdlText(ctx->model, kMdlModelLibraryName);
  ASSERT_TRUE(library && library[0]);
  EXPECT_EQ(SetupWriteModelRegistry(ctx), 1);
  EXPECT_EQ(Ini(registry, u"C4500", u"LoadDll"), u"c45.dll");
  EXPECT_EQ(Ini(registry, u"C4500", u"Version"), u"4.5");
  EXPECT_EQ(Ini(registry, u"C5500", u"ResDll"), u"res55.dll");
  EXPECT_EQ(Ini(registry, u"C5500", u"Version"), u"<absent>");  // empty values are not written
  // No "Models1": the single model of "Models".
  DeleteFileW(defaults.c_str());
  DeleteFileW(registry.c_str());
  EXPECT_EQ(SetupWriteModelRegistry(ctx), 0);  // no model at all
  PutIni(defaults, u"Models", driver, u"C4500");
  EXPECT_EQ(SetupWriteModelRegistry(ctx), 1);
  EXPECT_EQ(Ini(registry, u"C4500", u"LoadDll"), u"c45.dll");
  EXPECT_EQ(Ini(registry, u"C4500", u"ResDll"), std::u16string(library));

  // Seeding: installation writes every key; a refresh only those the
  // defaults file lacks (left empty), keeping the others.
  const WCHAR* iniPath = SfileGetPrinterIniPath(ctx);
  ASSERT_TRUE(iniPath && iniPath[0]);
  const std::u16string printerIni = iniPath;
  const WCHAR* langCode = SfileGetLanguageCode(ctx);
  ASSERT_TRUE(langCode && langCode[0]);
  const std::u16string lang = langCode;
  PutIni(defaults, lang, u"MergeKey", u"m1");
  PutIni(defaults, lang, u"DrvDefJobMergePath2k", u"C:\\Merge");
  EXPECT_EQ(SetupSeedPrinterIni(ctx, 0, nullptr), 1);
  EXPECT_EQ(Ini(printerIni, u"Office", u"MergeKey"), u"m1");
  EXPECT_EQ(Ini(printerIni, u"Office", u"DrvDefJobMergePath"), u"C:\\Merge");
  EXPECT_EQ(Ini(printerIni, u"Office", u"MergeSubKey"), u"");
  EXPECT_EQ(Ini(printerIni, u"Office", u"PresetRefresh"), u"0");
  PutIni(printerIni, u"Office", u"MergeKey", u"mine");
  PutIni(printerIni, u"Office", u"MergeSubKey", u"mine too");
  EXPECT_EQ(SetupSeedPrinterIni(ctx, 2, nullptr), 1);
  EXPECT_EQ(Ini(printerIni, u"Office", u"MergeKey"), u"mine");  // the defaults file has it
  EXPECT_EQ(Ini(printerIni, u"Office", u"MergeSubKey"), u"");    // it lacks it: emptied
  EXPECT_EQ(Ini(printerIni, u"Office", u"PresetRefresh"), u"1");
  CtxReleaseMode(ctx, 5);
}

// The installation programs of the defaults file: in list order, hidden,
// each in its list's working folder, the system list first; an empty or
// missing one is skipped.
TEST_F(Install, ProgramsRunInListOrderHiddenInTheirFolders) {
  HANDLE h = AddQueue(u"Office");
  const std::u16string ini = DefaultsIni();
  PutIni(ini, u"Expand File", u"SystemDirfiles", u"3");
  PutIni(ini, u"Expand File", u"SystemDir1", u"second.exe");
  PutIni(ini, u"Expand File", u"SystemDir2", u"");
  PutIni(ini, u"Expand File", u"SystemDir3", u"first.exe");
  PutIni(ini, u"Expand File", u"DriverDirfiles", u"2");
  PutIni(ini, u"Expand File", u"DriverDir1", u"missing.exe");
  PutIni(ini, u"Expand File", u"DriverDir2", u"third.exe");
  for (const char16_t* name : {u"first.exe", u"second.exe", u"third.exe"}) {
    const std::u16string path = zelt::test::kDriverFolder + name;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
  }
  zplat::programs::clearRuns();
  DrvContext* ctx = CtxCreateEx(h, h, nullptr, 0x300, kKindGeneral, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  SetupRunExpandPrograms(ctx);
  CtxReleaseMode(ctx, 5);
  WCHAR system[260] = {};
  GetSystemDirectoryW(system, 260);
  std::u16string driverFolder = zelt::test::kDriverFolder;
  const auto runs = zplat::programs::runs();
  std::vector<std::u16string> started;
  for (const auto& run : runs) {
    if (GetFileAttributesW(run.path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;  // never started
    started.push_back(run.path.substr(run.path.rfind(u'\\') + 1));
    SCOPED_TRACE(Narrow(run.path));
    EXPECT_EQ(run.showState, SW_HIDE);
    EXPECT_EQ(run.commandLine, u"");
    EXPECT_FALSE(run.inheritHandles);
    EXPECT_EQ(run.creationFlags, 0u);
    const bool systemList = run.path.find(u"third") == std::u16string::npos;
    std::u16string folder = run.workingFolder;
    while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
    std::u16string want = systemList ? std::u16string(system) : driverFolder;
    while (!want.empty() && want.back() == u'\\') want.pop_back();
    EXPECT_EQ(Narrow(folder), Narrow(want));
  }
  EXPECT_EQ(started, (std::vector<std::u16string>{u"second.exe", u"first.exe", u"third.exe"}));
}

// ---- What each installation kind leaves ------------------------------------------
// A root's change as text: each file added, removed or changed; an ini file
// by section, key and value; any other file by its size.

// A value file of the registry or of printer data ("ZRV1", a count, then
// records of name units, type, data bytes, the UTF-16 name and the data) as
// one section of "name=value" lines: texts as text, numbers in decimal,
// other data in hex.
std::map<std::string, std::map<std::string, std::string>> ValuesOf(const std::string& bytes) {
  std::map<std::string, std::map<std::string, std::string>> out;
  auto u32 = [&](size_t at) {
    return at + 4 <= bytes.size() ? uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
                                        uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24
                                  : 0u;
  };
  if (bytes.compare(0, 4, "ZRV1") != 0) return out;
  auto& section = out["(values)"];
  size_t at = 12;
  for (uint32_t i = 0, n = u32(8); i < n && at + 12 <= bytes.size(); ++i) {
    const uint32_t units = u32(at), type = u32(at + 4), size = u32(at + 8);
    at += 12;
    if (at + units * 2 + size > bytes.size()) break;
    std::string name;
    for (uint32_t u = 0; u < units; ++u) name += char(bytes[at + 2 * u]);
    at += units * 2;
    const std::string data = bytes.substr(at, size);
    at += size;
    std::string shown;
    if (type == REG_SZ) {
      for (size_t u = 0; u + 1 < data.size() && data[u]; u += 2) shown += data[u];
      shown = "\"" + shown + "\"";
    } else if (type == REG_DWORD && size == 4) {
      shown = std::to_string(u32(at - 4));
    } else {
      static const char* hex = "0123456789ABCDEF";
      for (size_t b = 0; b < data.size() && b < 16; ++b) shown += std::string{hex[uint8_t(data[b]) >> 4], hex[data[b] & 15]};
      if (data.size() > 16) shown += "... (" + std::to_string(data.size()) + " bytes)";
    }
    section[name] = "(type " + std::to_string(type) + ") " + shown;
  }
  return out;
}

bool IsValues(const std::string& path) {
  return path.size() > 10 && path.compare(path.size() - 10, 10, "values.bin") == 0;
}

bool IsIni(const std::string& path) {
  return path.size() > 4 && (path.compare(path.size() - 4, 4, ".ini") == 0 || path.compare(path.size() - 4, 4, ".INI") == 0);
}

// Files whose bytes follow the process rather than the installation: logs
// of the stand-ins and the compiled-model cache.
bool Ignored(const std::string& path) {
  if (path.find(".log") != std::string::npos) return true;
  return path.size() > 4 && (path.compare(path.size() - 4, 4, ".BCS") == 0 || path.compare(path.size() - 4, 4, ".tmp") == 0);
}

std::string Change(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
  std::string out;
  for (const auto& [path, bytes] : after) {
    if (Ignored(path)) continue;
    auto it = before.find(path);
    if (it != before.end() && it->second == bytes) continue;
    const char* mark = it == before.end() ? "+ " : "~ ";
    if (!IsIni(path) && !IsValues(path)) {
      out += mark + path + (path.back() == '/' ? "" : " (" + std::to_string(bytes.size()) + " bytes)") + "\n";
      continue;
    }
    out += mark + path + "\n";
    auto parse = IsValues(path) ? ValuesOf : zelt::test::IniSections;
    const auto was = it == before.end() ? decltype(zelt::test::IniSections(bytes))() : parse(it->second);
    const auto now = parse(bytes);
    for (const auto& [section, keys] : now) {
      auto ws = was.find(section);
      for (const auto& [key, value] : keys) {
        if (ws != was.end()) {
          auto wk = ws->second.find(key);
          if (wk != ws->second.end() && wk->second == value) continue;
        }
        out += "    " + section + " " + key + "=" + value + "\n";
      }
    }
    for (const auto& [section, keys] : was)
      for (const auto& [key, value] : keys)
        if (!now.count(section) || !now.at(section).count(key)) out += "    " + section + " " + key + " (removed)\n";
  }
  for (const auto& [path, bytes] : before)
    if (!Ignored(path) && !after.count(path)) out += "- " + path + "\n";
  return out;
}

TEST_F(Install, EachKindLeavesItsPinnedFilesAndKeys) {
  std::string all;
  for (int kind = 0; kind <= 7; ++kind) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    // A root of its own for each kind, on a fixed clock.
    SetUp();
    ASSERT_TRUE(zplat::clock::setLocalTime(SYSTEMTIME{2026, 12, 0, 13, 8, 0, 0, 0}));
    const bool connection = kind == 2 || kind == 6 || kind == 7;
    std::u16string name = connection ? u"\\\\srv\\Shared" : u"Office";
    AddQueue(name, connection ? u"\\\\srv" : u"");
    // The installation's callers hold the queue with every right.
    PRINTER_DEFAULTSW rights{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &rights));
    handles_.push_back(h);
    auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(h, 2));
    auto* driver = static_cast<DRIVER_INFO_3W*>(SysGetDriverInfo(h, 3));
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &k) == ERROR_SUCCESS) RegCloseKey(k);
    const auto before = zplat::rootSnapshot();
    std::vector<BYTE> out(1236);
    EXPECT_EQ(SetupInitialisePrinter(h, reinterpret_cast<DEVMODEW*>(out.data()), kind, info, driver), 1);
    SysFreeBlock(info);
    SysFreeBlock(driver);
    all += "== kind " + std::to_string(kind) + "\n" + Change(before, zplat::rootSnapshot());
    TearDown();
  }
  const std::string golden = std::string(ZELT_SETUP_DATA) + "/install_kinds.txt";
  if (std::getenv("ZELT_WRITE_GOLDEN")) std::ofstream(golden, std::ios::binary) << all;
  std::ifstream in(golden, std::ios::binary);
  const std::string pinned = zelt::test::ReadStream(in);
  EXPECT_EQ(all, pinned);
  SetUp();
}

}  // namespace
