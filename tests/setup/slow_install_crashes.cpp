// A crash at every durable write of an installation leaves files that read,
// and the same call run again ends where a clean run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "setup/setup_cleanup.h"
#include "setup/setup_user.h"
#include "setup_kit.h"
#include "storage/data_folders.h"
#include "settings/host_services.h"
#include "storage/locks.h"
#include "zplat/identity_host.h"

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
  void (*afterCrash)() = nullptr;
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
  std::ifstream in(ZELT_FAKE_SERVER, std::ios::binary);
  const std::string library((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char16_t* name : {u"C:\\Windows\\System32\\QWBIDISS.dll", u"C:\\Windows\\System32\\NEXCOMSV.dll"}) {
    HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    EXPECT_TRUE(h != INVALID_HANDLE_VALUE && WriteFile(h, library.data(), DWORD(library.size()), &written, nullptr));
    CloseHandle(h);
  }
  const DWORD one = 1;
  EXPECT_TRUE(PdataWriteMachineValue(u"Software\\TORVA\\Vantro Printer Driver", u"QWBIDI_FLG", &one, 4, REG_DWORD));
  const std::filesystem::path home = std::filesystem::path(zplat::rootDir()) / "fakes" / "server";
  std::filesystem::create_directories(home);
  std::ofstream(home / "script.ini", std::ios::binary)
      << "file.%SystemDrive%\\_zelt\\TV00C171.ini=[Office]\\nBidiFlag=1\\n\n"
         "file.%SystemDrive%\\_zelt\\" << kServerIni << "=[Office]\\nCount=2\\n"
         "PresetList0=%SystemDrive%\\_zelt\\A.rsd\\nPresetList1=%SystemDrive%\\_zelt\\B.rsd\\n\n"
         "file.%SystemDrive%\\_zelt\\A.rsd=[Office]\\nRstVersion=1\\n\n"
         "file.%SystemDrive%\\_zelt\\B.rsd=[Office]\\nRstVersion=1\\n\n"
         "value.Logging=05000000\n";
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
};

const Scenario kScenarios[] = {
    {"initialise-default", AddLocal, InitialiseAndDefault},
    {"add-connection", AddConnection, AddConnectionEvent},
    {"connection-first-use", AddConnection, ConnectionFirstUse},
    {"rename", PrepareRename, Rename},
    {"terminal-user", PrepareTerminalUser, TerminalUserFirstUse},
    {"server-sync", PrepareServerSync, ServerSync, ServerFilesWhenMarked},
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
      std::map<std::string, std::map<std::string, std::string>> ini;
      std::string section;
      size_t at = 0;
      while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
          section = line;
          ini[section];
        } else if (line.find('=') != std::string::npos) {
          ini[section][line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
        at = end + 1;
      }
      std::string flat;
      for (auto& [s, keys] : ini) {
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
    EXPECT_TRUE(zelt::test::installDriver(zelt::test::kSetupDriver, ZELT_MODELS_DIR "/zelt-full.zmd", u"ZELT1.ZMD",
                                          &why))
        << why;
    s.prepare();
    return root;
  }
  // A copy of the base root, without the platform's own book-keeping.
  static std::string CopyOf(const std::string& base, const std::string& tag) {
    namespace fs = std::filesystem;
    const std::string root = base.substr(0, base.size() - 4) + tag;
    zelt::test::removeTree(root);
    fs::create_directories(root);
    for (const auto& e : fs::directory_iterator(base)) {
      if (e.path().filename().string().rfind('.', 0) == 0) continue;
      fs::copy(e.path(), fs::path(root) / e.path().filename(),
               fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    return root;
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
    const int points = every && std::string(every) == "1" ? n : std::min(n, kCrashPoints);
    int last = 0;
    for (int p = 1; p <= points; ++p) {
      const int k = points == n ? p : 1 + static_cast<int>(int64_t(p - 1) * (n - 1) / (points - 1 > 0 ? points - 1 : 1));
      if (k == last) continue;
      last = k;
      SCOPED_TRACE("crash at write " + std::to_string(k) + " of " + std::to_string(n));
      const std::string root = CopyOf(base, std::to_string(k));
      const pid_t child = zelt::test::spawnSelf("InstallCrashes.Child", kRoleVar,
                                                std::string(s.name) + "|" + std::to_string(k) + "|" + root);
      ASSERT_EQ(zelt::test::waitChild(child), 86);
      zplat::setRootDir(root);
      if (s.afterCrash) s.afterCrash();
      s.run();
      EXPECT_EQ(zelt::test::SnapshotDiff(clean, Normalised(zplat::rootSnapshot())), "");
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

TEST_F(InstallCrashes, TwoProcessesDriverDefault) { TwoProcesses(kTwoProcess[0]); }
TEST_F(InstallCrashes, TwoUsersFirstUseOfOneConnection) { TwoProcesses(kTwoProcess[1]); }
TEST_F(InstallCrashes, OneTerminalServerUserTwice) { TwoProcesses(kTwoProcess[2]); }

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

}  // namespace
