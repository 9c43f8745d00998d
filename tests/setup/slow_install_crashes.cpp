// A crash at every durable write of an installation leaves files that read,
// and the same call run again ends where a clean run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "fixture_queue.h"
#include "server_fake_kit.h"
#include "device/bidi_install_state.h"
#include "settings/ctx_services.h"
#include "setup/setup_cleanup.h"
#include "setup/setup_presets.h"
#include "setup/setup_user.h"
#include "setup_kit.h"
#include "storage/data_folders.h"
#include "settings/host_services.h"
#include "storage/locks.h"
#include "zplat/identity_host.h"
#include "read_stream.h"

namespace {

using zelt::test::SetupRoot;
namespace sp = zplat::spooler;

constexpr const char* kRoleVar = "ZELT_SETUP_CRASH_ROLE";
constexpr const char* kPairVar = "ZELT_SETUP_PAIR_ROLE";
// Rounds of two processes per scenario, each with its own interleaving.
constexpr int kPairRounds = 4;
// Crash points per scenario unless every write is asked for.
constexpr int kCrashPoints = 24;
// The per-printer ini of the kit's driver, as the print server holds it.
constexpr const char* kServerIni = "TV76D170.ini";
constexpr const char16_t* kServerIniW = u"TV76D170.ini";

// The scenarios: a queue made before the run, and the run; `afterCrash`,
// when given, checks the root a crash left before the run is repeated.
struct Scenario {
  const char* name;
  void (*prepare)();
  void (*run)();
  // What must hold in the root a crash left, before the rerun (may be null).
  void (*afterCrash)() = nullptr;
  // What must hold after the rerun, for a run that is not the same twice
  // (may be null: the root then equals a clean run's). A batch installation
  // acts once: run again after its keys went, it is a plain installation,
  // which forgets the batch markers as a second installation always does.
  void (*afterRerun)() = nullptr;
  // Crash points unless every write is asked for (0: kCrashPoints). Each
  // point of an installation costs seconds under the sanitizers.
  int crashPoints = 0;
  // A context build whose write count varies by a write or two between
  // processes (caches filled by whichever process comes first): a child
  // that ends before its crash point has nothing left to crash, and the
  // root it leaves is still checked.
  bool countVaries = false;
};

void AddLocal() {
  sp::PrinterSpec p;
  p.name = u"Office";
  p.driverName = zelt::test::kSetupDriver;
  std::string why;
  EXPECT_TRUE(sp::addPrinter(p, &why)) << why;
}

void AddConnection() {
  sp::PrinterSpec p;
  p.name = u"\\\\srv\\Shared";
  p.serverName = u"\\\\srv";
  p.driverName = zelt::test::kSetupDriver;
  sp::addPrinter(p);
}

void InitialiseAndDefault() {
  sp::printerEvent(u"Office", PRINTER_EVENT_INITIALIZE, 0, 0);
  std::vector<BYTE> out(1236);
  LONG needed = 1236;
  sp::convertDevMode(u"Office", nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &needed, CDM_DRIVER_DEFAULT);
}

void AddConnectionEvent() { sp::printerEvent(u"\\\\srv\\Shared", PRINTER_EVENT_ADD_CONNECTION, 0, 0); }

void ConnectionFirstUse() {
  std::u16string n = u"\\\\srv\\Shared";
  HANDLE h = nullptr;
  if (!OpenPrinterW(n.data(), &h, nullptr)) return;
  SetupCheckUserInstall(h, 1, nullptr, nullptr);
  ClosePrinter(h);
}

void PrepareRename() {
  AddLocal();
  std::u16string n = u"Office";
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  OpenPrinterW(n.data(), &h, &all);
  if (DrvContext* ctx = CtxCreateEx(h, h, nullptr, 0x300, kKindGeneral, nullptr, nullptr)) {
    SetupHandleRename(ctx);
    CtxReleaseMode(ctx, 5);
  }
  ClosePrinter(h);
  sp::renamePrinter(u"Office", u"Office 2");
}

void Rename() {
  std::u16string n = u"Office 2";
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(n.data(), &h, &all)) return;
  if (DrvContext* ctx = CtxCreateEx(h, h, nullptr, 0x300, kKindGeneral, nullptr, nullptr)) {
    SetupHandleRename(ctx);
    CtxReleaseMode(ctx, 5);
  }
  ClosePrinter(h);
}

// A terminal-server user whose files are due for every migration: a
// client-side-rendering section in the shared ini, an older LocalLow ini,
// and a per-user ini whose preset entry points into the shared folder.
void PrepareTerminalUser() {
  setenv("ZELT_FAKE_TSE_ANSWER", "1", 1);
  AddLocal();
  std::u16string n = u"Office";
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  OpenPrinterW(n.data(), &h, &all);
  SfileCreateSharedDataDir(h);
  WCHAR shared[260] = {}, user[260] = {}, folder[260] = {}, low[260] = {};
  SfileBuildPrinterIniPath(shared, nullptr, 0, h);
  SfileBuildPrinterIniPath(user, nullptr, 1, h);
  SfileGetPrinterSharedDataDir(folder, 260, h);
  SfileGetLocalLowDir(low, 260);
  ClosePrinter(h);
  auto put = [](const std::u16string& file, const char16_t* section, const char16_t* key, const std::u16string& value) {
    const std::u16string dir = file.substr(0, file.rfind(u'\\'));
    for (size_t at = 3; at <= dir.size(); ++at)
      if (at == dir.size() || dir[at] == u'\\') CreateDirectoryW(dir.substr(0, at).c_str(), nullptr);
    WritePrivateProfileStringW(section, key, value.c_str(), file.c_str());
  };
  put(shared, u"Office", u"DrvInstTime", u"20261213070000");
  put(shared, u"\\\\CSR|srv\\q", u"Stale", u"1");
  const std::u16string preset = std::u16string(folder) + u"\\P0.rsd";
  put(preset, u"Office", u"dmCopies", u"2");
  put(preset, u"disable", u"x", u"1");
  put(user, u"Office", u"Count", u"1");
  put(user, u"Office", u"PresetList0", preset);
  put(user, u"Office", u"PresetList0Name", u"Two copies");
  const std::u16string oldIni = std::u16string(low) + u"\\_zelt\\" + std::u16string(shared).substr(std::u16string(shared).rfind(u'\\') + 1);
  put(oldIni, u"Office", u"FromLow", u"1");
  put(oldIni, u"us", u"FromLow", u"1");
}

void TerminalUserFirstUse() {
  setenv("ZELT_FAKE_TSE_ANSWER", "1", 1);
  std::u16string n = u"Office";
  HANDLE h = nullptr;
  if (OpenPrinterW(n.data(), &h, nullptr)) {
    SetupCheckUserInstall(h, 1, nullptr, nullptr);
    ClosePrinter(h);
  }
  unsetenv("ZELT_FAKE_TSE_ANSWER");
}

// A terminal server whose queue synchronises with its print server (the
// server fake, two list files on the server).
void PrepareServerSync() {
  setenv("ZELT_FAKE_TSE_ANSWER", "1", 1);
  AddLocal();
  EXPECT_TRUE(zelt::test::PlaceServerFake(
      ZELT_FAKE_SERVER, {u"C:\\Windows\\System32\\QWBIDISS.dll", u"C:\\Windows\\System32\\NEXCOMSV.dll"}, u"QWBIDI_FLG"));
  zelt::test::PlaceServerFile(
      "script.ini",
      "file.%SystemDrive%\\_zelt\\TV00C171.ini=[Office]\\nBidiFlag=1\\n\n"
      "file.%SystemDrive%\\_zelt\\" + std::string(kServerIni) + "=[Office]\\nCount=2\\n"
      "PresetList0=%SystemDrive%\\_zelt\\A.rsd\\nPresetList1=%SystemDrive%\\_zelt\\B.rsd\\n\n"
      "file.%SystemDrive%\\_zelt\\A.rsd=[Office]\\nRstVersion=1\\n\n"
      "file.%SystemDrive%\\_zelt\\B.rsd=[Office]\\nRstVersion=1\\n\n"
      "value.Logging=05000000\n");
  unsetenv("ZELT_FAKE_TSE_ANSWER");
}

// The full synchronisation alone, as the initialise event runs it, so that
// the crash points fall among its own writes.
void ServerSync() {
  setenv("ZELT_FAKE_TSE_ANSWER", "1", 1);
  std::u16string n = u"Office";
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (OpenPrinterW(n.data(), &h, &all)) {
    if (DrvContext* ctx = CtxCreateEx(h, h, nullptr, 0x303, kKindGeneral, nullptr, nullptr)) {
      CtxRunServerSync(7, nullptr, ctx);
      CtxReleaseMode(ctx, 5);
    }
    ClosePrinter(h);
  }
  unsetenv("ZELT_FAKE_TSE_ANSWER");
}

// A queue marked synchronised has every file of the server.
void ServerFilesWhenMarked() {
  std::u16string n = u"Office";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(n.data(), &h, nullptr));
  DWORD connected = 0, type = 0, needed = 0;
  const bool marked = GetPrinterDataW(h, const_cast<LPWSTR>(u"NexcomConnection"), &type,
                                      reinterpret_cast<LPBYTE>(&connected), 4, &needed) == ERROR_SUCCESS &&
                      connected == 1;
  ClosePrinter(h);
  if (!marked) return;
  for (const char16_t* file : {u"TV00C171.ini", kServerIniW, u"A.rsd", u"B.rsd"})
    EXPECT_NE(GetFileAttributesW((std::u16string(u"C:\\_zelt\\Office\\") + file).c_str()), INVALID_FILE_ATTRIBUTES)
        << zelt::test::Narrow(file);
}
// ---- The batch installation, the preset rebuild and the device-query hand-over ----
void Put(const std::u16string& file, const char16_t* section, const char16_t* key, const std::u16string& value) {
  WritePrivateProfileStringW(section, key, value.c_str(), file.c_str());
}

std::u16string SystemFile(const char16_t* name) {
  WCHAR system[260] = {};
  GetSystemDirectoryW(system, 260);
  return std::u16string(system) + u"\\" + name;
}

std::u16string PrinterIni() {
  std::u16string n = u"Office";
  HANDLE h = nullptr;
  WCHAR path[260] = {};
  if (OpenPrinterW(n.data(), &h, nullptr)) {
    SfileBuildPrinterIniPath(path, nullptr, 0, h);
    ClosePrinter(h);
  }
  return path;
}

// The batch keys of "ZELT.ini" and their values, each found in no other file
// before the installation stores it.
struct BatchKey {
  const char16_t* key;
  const char16_t* value;
};
const BatchKey kBatchKeys[] = {
    {u"SetUserCode", u"73915502"},
    {u"SetUserID", u"QZUSER71"},
    {u"SetOwnerID", u"QZOWNER72"},
    {u"SetAuthenticationNetworkKey", u"QZNETKEY73"},
    {u"SetAuthenticationUserName", u"QZUSERNAME74"},
};

// A default set in the driver folder (two presets, a quality file, a custom
// size and a watermark) that "ZELT.ini" names for queue "Office".
void PutBatch() {
  const std::u16string dir = zelt::test::kDriverFolder;
  // The job-control library the identity values are stored through.
  {
    std::ifstream in(ZELT_FAKE_JOBCTL, std::ios::binary);
    const std::string lib = zelt::test::ReadStream(in);
    EXPECT_FALSE(lib.empty());
    zelt::test::putFile((dir + u"TORJC64.DLL").c_str(), lib.data(), lib.size());
  }
  const std::u16string set = dir + u"BATCH.rsb";
  Put(set, u"us", u"NumDeficonfiles", u"2");
  for (int i = 1; i <= 2; ++i) {
    const std::u16string n(1, char16_t(u'0' + i));
    Put(set, u"us", (u"Deficonfiles" + n).c_str(), u"PRE" + n + u".rsd");
    Put(dir + u"PRE" + n + u".rsd", u"us", u"setname", u"Preset " + n);
    Put(dir + u"PRE" + n + u".rsd", u"us", u"setcomment", u"Comment " + n);
    Put(dir + u"PRE" + n + u".rsd", u"us", u"dmCopies", n);
  }
  Put(set, u"us", u"NumDefqualityfiles", u"1");
  Put(set, u"us", u"Defqualityfiles1", u"QUAL1.rsq");
  Put(dir + u"QUAL1.rsq", u"us", u"qualityname", u"Fine");
  Put(set, u"us", u"FreeSizeCount", u"1");
  Put(set, u"FreeSize0us", u"wdmFreeSizeWidth", u"2100");
  Put(set, u"FreeSize0us", u"wdmFreeSizeLength", u"2970");
  Put(set, u"us", u"StampCount", u"1");
  Put(set, u"Stamp0us", u"wdmWmChar", u"BATCH");
  const std::u16string zelt = SystemFile(u"ZELT.ini");
  Put(zelt, u"Office", u"DefaultRst", u"BATCH.rsb");
  for (const BatchKey& k : kBatchKeys) Put(zelt, u"Office", k.key, k.value);
  Put(zelt, u"Other", u"SetUserID", u"OTHER1");
}

void PrepareBatchFirst() {
  AddLocal();
  PutBatch();
}

// Kind 5: a queue installed before, whose DEVMODE the spooler converts
// while "ZELT.ini" holds batch keys for it. The DEVMODE stored at the first
// installation waits in a file of the root for the run's process.
constexpr const char16_t* kStoredDefault = u"C:\\stored.devmode";
void PrepareBatchConvert() {
  AddLocal();
  sp::printerEvent(u"Office", PRINTER_EVENT_INITIALIZE, 0, 0);
  std::vector<BYTE> dm(1236);
  LONG needed = 1236;
  sp::convertDevMode(u"Office", nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), &needed, CDM_DRIVER_DEFAULT);
  zelt::test::putFile(kStoredDefault, dm.data(), dm.size());
  PutBatch();
}
void BatchConvert() {
  std::vector<BYTE> in(1236), out(1236);
  HANDLE f = CreateFileW(kStoredDefault, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD got = 0;
  if (f != INVALID_HANDLE_VALUE) {
    ReadFile(f, in.data(), DWORD(in.size()), &got, nullptr);
    CloseHandle(f);
  }
  // The output names the form to convert to: the driver's own.
  out = in;
  LONG needed = 1236;
  sp::convertDevMode(u"Office", reinterpret_cast<DEVMODEW*>(in.data()), reinterpret_cast<DEVMODEW*>(out.data()),
                     &needed, CDM_CONVERT);
}

// Whether `value` is held by a file under the root other than "ZELT.ini"
// (as UTF-8 or UTF-16 text).
bool StoredElsewhere(const std::u16string& value) {
  const std::string narrow(value.begin(), value.end());
  std::string wide;
  for (char16_t c : value) wide += {char(c & 0xFF), char(c >> 8)};
  for (const auto& [path, bytes] : zplat::rootSnapshot()) {
    if (path.find("ZELT.ini") != std::string::npos) continue;
    if (bytes.find(narrow) != std::string::npos || bytes.find(wide) != std::string::npos) return true;
  }
  return false;
}

// A batch key leaves "ZELT.ini" only once its value is stored; the set's
// name leaves with "DefaultRstName" written.
void BatchKeysNeverLost() {
  const std::u16string zelt = SystemFile(u"ZELT.ini");
  auto absent = [&](const char16_t* key) {
    WCHAR v[8] = {};
    return GetPrivateProfileStringW(u"Office", key, u"\x01", v, 8, zelt.c_str()) == 1 && v[0] == 1;
  };
  for (const BatchKey& k : kBatchKeys) {
    if (absent(k.key)) {
      EXPECT_TRUE(StoredElsewhere(k.value)) << zelt::test::Narrow(k.key) << " went unstored";
    }
  }
  if (absent(u"DefaultRst")) {
    EXPECT_FALSE(absent(u"DefaultRstName"));
  }
  WCHAR other[16] = {};
  GetPrivateProfileStringW(u"Other", u"SetUserID", u"", other, 16, zelt.c_str());
  EXPECT_EQ(std::u16string(other), u"OTHER1");
}

// After the rerun the set is registered once. (The identity values are
// checked after the crash: an installation run again clears the job
// settings, as every repeated installation does.)
void BatchApplied() {
  const std::u16string ini = PrinterIni();
  EXPECT_EQ(GetPrivateProfileIntW(u"Office", u"Count", 0, ini.c_str()), 2u);
  EXPECT_EQ(GetPrivateProfileIntW(u"Office", u"QualityCount", 0, ini.c_str()), 1u);
}

// The preset rebuild: a list of two default presets and two of the user's
// own; the set drops nothing and adds its third preset.
const char16_t* const kUserPresets[] = {u"USER1.rsr", u"USER2.rsr"};
void PrepareRebuild() {
  AddLocal();
  sp::printerEvent(u"Office", PRINTER_EVENT_INITIALIZE, 0, 0);
  const std::u16string ini = PrinterIni();
  WCHAR folder[260] = {};
  std::u16string n = u"Office";
  HANDLE h = nullptr;
  if (OpenPrinterW(n.data(), &h, nullptr)) {
    SfileGetPrinterSharedDataDir(folder, 260, h);
    ClosePrinter(h);
  }
  const std::u16string shared = folder;
  const std::u16string dir = zelt::test::kDriverFolder;
  const std::u16string set = dir + u"SET.rsb";
  Put(set, u"us", u"NumDeficonfiles", u"3");
  for (int i = 1; i <= 3; ++i) {
    const std::u16string d(1, char16_t(u'0' + i));
    Put(set, u"us", (u"Deficonfiles" + d).c_str(), u"DEF" + d + u".rsd");
    Put(dir + u"DEF" + d + u".rsd", u"us", u"setname", u"Default " + d);
    Put(shared + u"\\DEF" + d + u".rsr", u"Office", u"dmCopies", d);
  }
  Put(ini, u"Office", u"DefaultRst", set);
  Put(ini, u"Office", u"Count", u"4");
  const std::u16string entries[] = {shared + u"\\DEF1.rsr", shared + u"\\" + kUserPresets[0],
                                    shared + u"\\DEF2.rsr", shared + u"\\" + kUserPresets[1]};
  for (int i = 0; i < 4; ++i) {
    const std::u16string d(1, char16_t(u'0' + i));
    Put(ini, u"Office", (u"PresetList" + d).c_str(), entries[i]);
    Put(ini, u"Office", (u"PresetList" + d + u"Name").c_str(), u"Entry " + d);
    if (i == 1 || i == 3) Put(entries[i], u"Office", u"dmCopies", u"1");
  }
}
void Rebuild() {
  std::u16string n = u"Office";
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(n.data(), &h, &all)) return;
  if (DrvContext* ctx = CtxCreateEx(h, h, nullptr, 0x300, kKindGeneral, nullptr, nullptr)) {
    SetupRebuildPresetList(ctx, 0);
    CtxReleaseMode(ctx, 5);
  }
  ClosePrinter(h);
}
// Each of the user's presets is listed after every crash.
void UserPresetsListed() {
  const std::u16string ini = PrinterIni();
  const int count = int(GetPrivateProfileIntW(u"Office", u"Count", 0, ini.c_str()));
  for (const char16_t* user : kUserPresets) {
    bool listed = false;
    for (int i = 0; i < count && i < 16; ++i) {
      WCHAR key[32], path[260] = {};
      wsprintfW(key, u"PresetList%d", i);
      GetPrivateProfileStringW(u"Office", key, u"", path, 260, ini.c_str());
      const std::u16string p = path;
      if (p.size() >= std::char_traits<char16_t>::length(user) &&
          p.compare(p.size() - std::char_traits<char16_t>::length(user), std::u16string::npos, user) == 0)
        listed = true;
    }
    EXPECT_TRUE(listed) << zelt::test::Narrow(user) << " is no longer listed";
  }
}

// The hand-over: results a user who may not write printer data left in the
// shared state ini, taken by an administrator's next context.
std::u16string StateIni() {
  std::u16string n = u"Office";
  HANDLE h = nullptr;
  WCHAR folder[260] = {};
  if (OpenPrinterW(n.data(), &h, nullptr)) {
    SfileGetPrinterSharedDataDir(folder, 260, h);
    ClosePrinter(h);
  }
  return std::u16string(folder) + u"\\TV00C171.ini";
}
void PrepareHandOver() {
  AddLocal();
  sp::printerEvent(u"Office", PRINTER_EVENT_INITIALIZE, 0, 0);
  const std::u16string ini = StateIni();
  Put(ini, u"Office", u"BidiFlag", u"1");
  Put(ini, u"Office", u"BidiFunc", u"5");
  Put(ini, u"Office", u"BidiExFlag", u"1");
  Put(ini, u"Office", u"rdmTrayField0", u"1");
  Put(ini, u"Office", u"rdmTrayField5", u"1");
}
void HandOver() {
  std::u16string n = u"Office";
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(n.data(), &h, &all)) return;
  if (DrvContext* ctx = CtxCreate(h, h, nullptr, 0)) CtxReleaseMode(ctx, 5);
  ClosePrinter(h);
}
// The waiting results leave the ini only once printer data holds them.
void StateNeverLost() {
  const std::u16string ini = StateIni();
  WCHAR v[8] = {};
  GetPrivateProfileStringW(u"Office", u"BidiFlag", u"", v, 8, ini.c_str());
  if (v[0]) return;
  std::u16string n = u"Office";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(n.data(), &h, nullptr));
  DWORD flag = 0;
  BYTE func = 0;
  EXPECT_EQ(BidiPrinterFlagGet(h, &flag), 1);
  EXPECT_EQ(flag & 1, 1u);
  EXPECT_EQ(BidiPrinterFuncGet(h, &func), 1);
  EXPECT_EQ(func, 5);
  ClosePrinter(h);
}


// ---- Two processes at once ---------------------------------------------------------
// Each scenario has two parts, one per process; a clean run plays them
// one after the other.
void AsUser(const char16_t* name) {
  zplat::identity::User u;
  u.name = name;
  zplat::identity::setProcessUser(u);
}

void DriverDefaultPart(int) {
  std::vector<BYTE> out(1236);
  LONG needed = 1236;
  sp::convertDevMode(u"Office", nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &needed, CDM_DRIVER_DEFAULT);
}

void UsersFirstUsePart(int part) {
  AsUser(part == 0 ? u"alice" : u"bob");
  ConnectionFirstUse();
  zplat::identity::setProcessUser(std::nullopt);
}

void TerminalUserPart(int) { TerminalUserFirstUse(); }

// Two users open the document sheet of a queue due for the default-preset
// refresh (installed by a package: no question is asked); the list is
// rebuilt once, each entry listed once.
void PrepareRefresh() {
  PrepareRebuild();
  Put(PrinterIni(), u"Office", u"PackInstallDone", u"1");
}
void RefreshPart(int part) {
  AsUser(part == 0 ? u"alice" : u"bob");
  std::u16string n = u"Office";
  HANDLE h = nullptr;
  if (OpenPrinterW(n.data(), &h, nullptr)) {
    if (DrvContext* ctx = CtxCreate(h, h, nullptr, 0)) {
      SetupRefreshDefaultPresets(ctx, 0);
      CtxReleaseMode(ctx, 5);
    }
    ClosePrinter(h);
  }
  zplat::identity::setProcessUser(std::nullopt);
}

struct TwoProcessScenario {
  const char* name;
  void (*prepare)();
  void (*part)(int);
  bool samePart;  // both processes do the same: the clean run does it once
};

const TwoProcessScenario kTwoProcess[] = {
    {"driver-default", AddLocal, DriverDefaultPart, true},
    {"users-first-use", AddConnection, UsersFirstUsePart, false},
    {"terminal-user-twice", PrepareTerminalUser, TerminalUserPart, true},
    {"preset-refresh", PrepareRefresh, RefreshPart, false},
};

const Scenario kScenarios[] = {
    {"initialise-default", AddLocal, InitialiseAndDefault},
    {"add-connection", AddConnection, AddConnectionEvent},
    {"connection-first-use", AddConnection, ConnectionFirstUse},
    {"rename", PrepareRename, Rename},
    {"terminal-user", PrepareTerminalUser, TerminalUserFirstUse},
    {"server-sync", PrepareServerSync, ServerSync, ServerFilesWhenMarked},
    // Ten points each (the first and the last among them) keep these inside
    // a few minutes under the sanitizers; ZELT_CRASH_EVERY_WRITE=1 runs all.
    {"batch-first", PrepareBatchFirst, InitialiseAndDefault, BatchKeysNeverLost, BatchApplied, 10, true},
    {"batch-convert", PrepareBatchConvert, BatchConvert, BatchKeysNeverLost, BatchApplied, 10, true},
    {"preset-rebuild", PrepareRebuild, Rebuild, UserPresetsListed, nullptr, 0, true},
    {"bidi-hand-over", PrepareHandOver, HandOver, StateNeverLost, nullptr, 10, true},
};

// An ini file as sections of keys and values; any other file as its bytes.
using Content = std::map<std::string, std::string>;
Content Normalised(const std::map<std::string, std::string>& snapshot) {
  Content out;
  for (const auto& [path, bytes] : snapshot) {
    // The stand-ins' own logs grow with every run; they are no state. The
    // compiled-model cache's temporary file of a killed write is left
    // beside the cache (a dead run's file, never read).
    if (path.find(".log") != std::string::npos) continue;
    if (path.find("/~zb") != std::string::npos && path.size() > 4 && path.compare(path.size() - 4, 4, ".tmp") == 0)
      continue;
    // The compiled-model cache is made by whichever process first needs it;
    // a run in this process finds the image already in memory.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".BCS") == 0) continue;
    if (path.size() > 4 && (path.compare(path.size() - 4, 4, ".ini") == 0 || path.compare(path.size() - 4, 4, ".INI") == 0)) {
      std::string flat;
      for (auto& [s, keys] : zelt::test::IniSections(bytes)) {
        flat += s + "\n";
        for (auto& [k, v] : keys) flat += "  " + k + "=" + v + "\n";
      }
      out[path] = flat;
    } else {
      out[path] = bytes;
    }
  }
  return out;
}

class InstallCrashes : public SetupRoot {
 protected:
  // A root with the driver, a fixed clock and the scenario's queue, made
  // once; each run gets a copy of it.
  std::string BaseRoot(const Scenario& s) {
    const std::string root = zelt::test::useFreshRoot() + "/crash-" + s.name + "-base";
    zelt::test::removeTree(root);
    zplat::setRootDir(root);
    zplat::MachineState m;
    m.isAdmin = true;  // the spooler's calls of an administrator's installation
    zplat::resetMachine(m);
    SYSTEMTIME t = {2026, 12, 0, 13, 8, 0, 0, 0};
    zplat::clock::setLocalTime(t);
    std::string why;
    EXPECT_TRUE(zelt::test::installDriver(zelt::test::kSetupDriver, std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd", u"ZELT1.ZMD",
                                          &why))
        << why;
    s.prepare();
    return root;
  }
  // A copy of the base root, without the platform's own book-keeping.
  static std::string CopyOf(const std::string& base, const std::string& tag) {
    return zelt::test::CopyRoot(base, tag);
  }

  void EveryWrite(const Scenario& s) {
    const std::string base = BaseRoot(s);
    zplat::setRootDir(CopyOf(base, "clean"));
    const int n = DurableWrites([&] { s.run(); });
    const Content clean = Normalised(zplat::rootSnapshot());
    ASSERT_GT(n, 0);
    // Each crash point costs a child process and a copy of the root, and an
    // installation makes hundreds of writes: by default an even spread of
    // points (the first and the last among them) keeps the suite inside its
    // time; ZELT_CRASH_EVERY_WRITE=1 crashes at every one.
    const char* every = std::getenv("ZELT_CRASH_EVERY_WRITE");
    const int points =
        every && std::string(every) == "1" ? n : std::min(n, s.crashPoints ? s.crashPoints : kCrashPoints);
    int last = 0;
    for (int p = 1; p <= points; ++p) {
      const int k = points == n ? p : 1 + static_cast<int>(int64_t(p - 1) * (n - 1) / (points - 1 > 0 ? points - 1 : 1));
      if (k == last) continue;
      last = k;
      SCOPED_TRACE("crash at write " + std::to_string(k) + " of " + std::to_string(n));
      const std::string root = CopyOf(base, std::to_string(k));
      const pid_t child = zelt::test::spawnSelf("InstallCrashes.Child", kRoleVar,
                                                std::string(s.name) + "|" + std::to_string(k) + "|" + root);
      const int status = zelt::test::waitChild(child);
      if (!(s.countVaries && status == 1)) {
        ASSERT_EQ(status, 86);
      }
      zplat::setRootDir(root);
      if (s.afterCrash) s.afterCrash();
      s.run();
      if (s.afterRerun) s.afterRerun();
      else EXPECT_EQ(zelt::test::SnapshotDiff(clean, Normalised(zplat::rootSnapshot())), "");
      zelt::test::removeTree(root);
    }
  }

  // Two processes run the scenario's parts at once on a copy of the base
  // root, their writes jittered; every round ends where one clean run ends.
  void TwoProcesses(const TwoProcessScenario& s) {
    const Scenario base{s.name, s.prepare, nullptr};
    const std::string baseRoot = BaseRoot(base);
    // The clean runs: the parts one after the other, in either order when
    // they differ (either process may come first).
    // Each part runs in a process of its own, as in the pair, so that the
    // clean run and the pair start from the same process state.
    std::vector<Content> cleans;
    for (int order = 0; order < (s.samePart ? 1 : 2); ++order) {
      const std::string root = CopyOf(baseRoot, "clean" + std::to_string(order));
      for (int part : {order, 1 - order}) {
        if (s.samePart && part != order) break;
        const pid_t child = zelt::test::spawnSelf("InstallCrashes.PairChild", kPairVar,
                                                  std::string(s.name) + "|" + std::to_string(part) + "|" + root + "|calm");
        ASSERT_EQ(zelt::test::waitChild(child), 0);
      }
      zplat::setRootDir(root);
      cleans.push_back(Normalised(zplat::rootSnapshot()));
    }
    for (int round = 1; round <= kPairRounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      const std::string root = CopyOf(baseRoot, "pair" + std::to_string(round));
      pid_t children[2];
      for (int part = 0; part < 2; ++part)
        children[part] = zelt::test::spawnSelf("InstallCrashes.PairChild", kPairVar,
                                               std::string(s.name) + "|" + std::to_string(part) + "|" + root);
      for (int part = 0; part < 2; ++part) ASSERT_EQ(zelt::test::waitChild(children[part]), 0);
      zplat::setRootDir(root);
      const Content got = Normalised(zplat::rootSnapshot());
      std::string diff = zelt::test::SnapshotDiff(cleans[0], got);
      for (size_t i = 1; i < cleans.size() && !diff.empty(); ++i)
        if (zelt::test::SnapshotDiff(cleans[i], got).empty()) diff.clear();
      EXPECT_EQ(diff, "");
      zelt::test::removeTree(root);
    }
  }
};

TEST_F(InstallCrashes, InitialiseEventThenDriverDefault) { EveryWrite(kScenarios[0]); }
TEST_F(InstallCrashes, AddConnectionEvent) { EveryWrite(kScenarios[1]); }
TEST_F(InstallCrashes, ConnectionFirstUse) { EveryWrite(kScenarios[2]); }
TEST_F(InstallCrashes, Rename) { EveryWrite(kScenarios[3]); }
TEST_F(InstallCrashes, TerminalServerUserFirstUse) { EveryWrite(kScenarios[4]); }
TEST_F(InstallCrashes, FullServerSynchronisation) { EveryWrite(kScenarios[5]); }
TEST_F(InstallCrashes, BatchInstallationKind0) { EveryWrite(kScenarios[6]); }
TEST_F(InstallCrashes, BatchInstallationKind5ThroughConvert) { EveryWrite(kScenarios[7]); }
TEST_F(InstallCrashes, PresetRebuildWithUserPresets) { EveryWrite(kScenarios[8]); }
TEST_F(InstallCrashes, BidiHandOver) { EveryWrite(kScenarios[9]); }

TEST_F(InstallCrashes, TwoProcessesDriverDefault) { TwoProcesses(kTwoProcess[0]); }
TEST_F(InstallCrashes, TwoUsersFirstUseOfOneConnection) { TwoProcesses(kTwoProcess[1]); }
TEST_F(InstallCrashes, OneTerminalServerUserTwice) { TwoProcesses(kTwoProcess[2]); }
TEST_F(InstallCrashes, TwoUsersOpenADocumentSheetDueForThePresetRefresh) { TwoProcesses(kTwoProcess[3]); }

// One of two processes: "scenario|part|root", or a clean run's part:
// "scenario|part|root|calm".
TEST_F(InstallCrashes, PairChild) {
  const char* role = std::getenv(kPairVar);
  if (!role) GTEST_SKIP() << "runs as the two-process test's child";
  const std::string r = role;
  const size_t a = r.find('|'), b = r.find('|', a + 1), c = r.find('|', b + 1);
  const std::string name = r.substr(0, a);
  const int part = std::stoi(r.substr(a + 1, b - a - 1));
  zplat::setRootDir(r.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1));
  // "calm": a clean run's part, without jitter.
  if (c == std::string::npos) zplat::faults::arm("durable.write.jitter", 0, -1);
  for (const TwoProcessScenario& s : kTwoProcess)
    if (name == s.name) s.part(part);
  std::_Exit(0);
}

// One crashing run: "scenario|k|root".
TEST_F(InstallCrashes, Child) {
  const char* role = std::getenv(kRoleVar);
  if (!role) GTEST_SKIP() << "runs as the crash test's child";
  const std::string r = role;
  const size_t a = r.find('|'), b = r.find('|', a + 1);
  const std::string name = r.substr(0, a);
  const int k = std::stoi(r.substr(a + 1, b - a - 1));
  zplat::setRootDir(r.substr(b + 1));
  for (const Scenario& s : kScenarios) {
    if (name != s.name) continue;
    zplat::faults::arm("durable.write.kill", k - 1);
    s.run();
  }
  std::_Exit(1);  // the crash point was never reached
}

// ---- Every file a crash leaves parses --------------------------------------------------
// Whether every ini and settings file under the root reads as whole lines
// of sections, keys and comments (a UTF-16 file with its mark as such): a
// write cut short would leave a line that is neither.
void EveryFileParses() {
  for (const auto& [path, bytes] : zplat::rootSnapshot()) {
    if (path.rfind("fs/", 0) != 0) continue;
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) continue;
    std::string ext = path.substr(dot);
    for (char& c : ext) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    if (ext != ".ini" && ext != ".rst" && ext != ".rsd" && ext != ".rsq" && ext != ".rsb" && ext != ".rsr") continue;
    std::string text = bytes;
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF && static_cast<unsigned char>(text[1]) == 0xFE) {
      EXPECT_EQ(text.size() % 2, 0u) << path << ": half a UTF-16 unit";
      std::string narrow;
      for (size_t i = 2; i + 1 < text.size(); i += 2)
        narrow += text[i + 1] == 0 ? text[i] : '?';
      text = narrow;
    }
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      at = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line[first] == ';') continue;
      const bool header = line[first] == '[' && line.find(']', first) != std::string::npos;
      EXPECT_TRUE(header || line.find('=') != std::string::npos) << path << ": \"" << line << "\"";
    }
  }
}

// The crash runs again at a few points each (the first and the last among
// them), the root a crash left checked file by file before the rerun. One
// test each: a process keeps answers for its life (the terminal-server
// probe's among them) that another scenario's machine would change.
const Scenario kParsing[] = {
    {"initialise-default", AddLocal, InitialiseAndDefault, EveryFileParses, nullptr, 3},
    {"add-connection", AddConnection, AddConnectionEvent, EveryFileParses, nullptr, 3},
    {"connection-first-use", AddConnection, ConnectionFirstUse, EveryFileParses, nullptr, 3},
    {"rename", PrepareRename, Rename, EveryFileParses, nullptr, 3},
    {"terminal-user", PrepareTerminalUser, TerminalUserFirstUse, EveryFileParses, nullptr, 3},
};

TEST_F(InstallCrashes, EveryFileParsesAfterACrashOfTheInitialiseEventThenDriverDefault) { EveryWrite(kParsing[0]); }
TEST_F(InstallCrashes, EveryFileParsesAfterACrashOfTheAddConnectionEvent) { EveryWrite(kParsing[1]); }
TEST_F(InstallCrashes, EveryFileParsesAfterACrashOfAConnectionFirstUse) { EveryWrite(kParsing[2]); }
TEST_F(InstallCrashes, EveryFileParsesAfterACrashOfARename) { EveryWrite(kParsing[3]); }
TEST_F(InstallCrashes, EveryFileParsesAfterACrashOfATerminalServerUserFirstUse) { EveryWrite(kParsing[4]); }

}  // namespace
