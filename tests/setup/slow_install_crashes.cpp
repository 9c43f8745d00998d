// A crash at every durable write of an installation leaves files that read,
// and the same call run again ends where a clean run ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "setup/setup_cleanup.h"
#include "setup/setup_user.h"
#include "setup_kit.h"

namespace {

using zelt::test::SetupRoot;
namespace sp = zplat::spooler;

constexpr const char* kRoleVar = "ZELT_SETUP_CRASH_ROLE";

// The scenarios: a queue made before the run, and the run.
struct Scenario {
  const char* name;
  void (*prepare)();
  void (*run)();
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
    CtxReleaseMode(ctx, 1);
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
    CtxReleaseMode(ctx, 1);
  }
  ClosePrinter(h);
}

const Scenario kScenarios[] = {
    {"initialise-default", AddLocal, InitialiseAndDefault},
    {"add-connection", AddConnection, AddConnectionEvent},
    {"connection-first-use", AddConnection, ConnectionFirstUse},
    {"rename", PrepareRename, Rename},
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
    for (int k = 1; k <= n; ++k) {
      SCOPED_TRACE("crash at write " + std::to_string(k) + " of " + std::to_string(n));
      const std::string root = CopyOf(base, std::to_string(k));
      const pid_t child = zelt::test::spawnSelf("InstallCrashes.Child", kRoleVar,
                                                std::string(s.name) + "|" + std::to_string(k) + "|" + root);
      ASSERT_EQ(zelt::test::waitChild(child), 86);
      zplat::setRootDir(root);
      s.run();
      EXPECT_EQ(zelt::test::SnapshotDiff(clean, Normalised(zplat::rootSnapshot())), "");
      zelt::test::removeTree(root);
    }
  }
};

TEST_F(InstallCrashes, InitialiseEventThenDriverDefault) { EveryWrite(kScenarios[0]); }
TEST_F(InstallCrashes, AddConnectionEvent) { EveryWrite(kScenarios[1]); }
TEST_F(InstallCrashes, ConnectionFirstUse) { EveryWrite(kScenarios[2]); }
TEST_F(InstallCrashes, Rename) { EveryWrite(kScenarios[3]); }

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
