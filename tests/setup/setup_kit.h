// A root of its own for each setup test: the driver kit's driver, a local
// queue and a connection, and helpers to read what setup wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "test_paths.h"
#include "driver_kit.h"
#include "settings/context.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "test_root.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace zelt::test {

inline const std::u16string kSetupDriver = u"ZELT Printer";

class SetupRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    const std::string root = useFreshRoot() + "/t" + std::to_string(++n);
    zplat::setRootDir(root);
    ASSERT_TRUE(zplat::resetMachine());
    zplat::faults::clear();
    unsetenv("ZELT_FAKE_TSE_ANSWER");
    // A new machine: the terminal-server answer an earlier test of the
    // process kept (its cached variants keep the first for the process)
    // would decide where this one's per-user files go.
    SysForgetTerminalServerAnswers();
    SysInitLocks();
    CtxCacheReset();
    std::string why;
    ASSERT_TRUE(installDriver(kSetupDriver, "", u"ZELT1.ZMD", &why)) << why;
  }
  void TearDown() override {
    for (HANDLE h : handles_) ClosePrinter(h);
    handles_.clear();
    CtxCacheReset();
    zplat::faults::clear();
    unsetenv("ZELT_FAKE_TSE_ANSWER");
  }
#ifdef ZELT_MODELS_DIR
  // The driver with the full sample, installed by an administrator.
  static void InstallFullSampleAsAdmin() {
    ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
    std::string why;
    ASSERT_TRUE(installDriver(kSetupDriver, std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd", u"ZELT1.ZMD", &why)) << why;
  }
#endif
  HANDLE AddQueue(const std::u16string& name, const std::u16string& server = u"") {
    zplat::spooler::PrinterSpec p;
    p.name = name;
    p.serverName = server;
    p.driverName = kSetupDriver;
    std::string why;
    EXPECT_TRUE(zplat::spooler::addPrinter(p, &why)) << why;
    std::u16string n = name;
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(n.data(), &h, nullptr));
    if (h) handles_.push_back(h);
    return h;
  }
  // The queue's shared ini (per-user ini with `perUser`); empty when it has
  // no path.
  static std::u16string SharedIni(HANDLE h, int perUser = 0) {
    WCHAR path[260] = {};
    EXPECT_TRUE(SfileBuildPrinterIniPath(path, nullptr, perUser, h));
    return path;
  }
  static void TerminalServer(bool on) { setTerminalAnswer(on ? "1" : nullptr); }
  static std::u16string Ini(const std::u16string& file, const std::u16string& section, const std::u16string& key,
                            const std::u16string& def = u"<absent>") {
    WCHAR buf[600] = {};
    GetPrivateProfileStringW(section.c_str(), key.c_str(), def.c_str(), buf, 600, file.c_str());
    return buf;
  }
  static void PutIni(const std::u16string& file, const std::u16string& section, const std::u16string& key,
                     const std::u16string& value) {
    ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), file.c_str()));
  }
  // How many durable writes `run` makes.
  template <class F>
  static int DurableWrites(F run) {
    zplat::faults::arm("durable.write.kill", 1 << 30);
    run();
    const int n = zplat::faults::calls("durable.write.kill");
    zplat::faults::disarm("durable.write.kill");
    return n;
  }
  std::vector<HANDLE> handles_;
};

// A copy of root `base` (a folder whose name ends in "base") beside it, its
// name ending in `tag` instead, without the platform's own book-keeping
// (names starting with '.'). Returns the copy's folder.
inline std::string CopyRoot(const std::string& base, const std::string& tag) {
  namespace fs = std::filesystem;
  const std::string root = base.substr(0, base.size() - 4) + tag;
  removeTree(root);
  fs::create_directories(root);
  for (const auto& e : fs::directory_iterator(base)) {
    if (e.path().filename().string().rfind('.', 0) == 0) continue;
    fs::copy(e.path(), fs::path(root) / e.path().filename(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  return root;
}

// The paths that differ between two root snapshots, one a line ("" when
// none): added (+), removed (-) or changed (~).
inline std::string SnapshotDiff(const std::map<std::string, std::string>& before,
                                const std::map<std::string, std::string>& after) {
  std::string out;
  for (const auto& [path, bytes] : before) {
    auto it = after.find(path);
    if (it == after.end()) out += "- " + path + "\n";
    else if (it->second != bytes)
      out += "~ " + path + "\n" + (bytes.size() + it->second.size() < 4000 ? bytes + "\n=>\n" + it->second + "\n" : "");
  }
  for (const auto& [path, bytes] : after)
    if (!before.count(path)) out += "+ " + path + "\n";
  return out;
}

inline std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// An ini file's bytes as its sections (by header line, "[Name]") of keys and
// values: line ends of either kind, a later key of a name replacing an
// earlier one, lines that are neither skipped.
inline std::map<std::string, std::map<std::string, std::string>> IniSections(const std::string& bytes) {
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
  return ini;
}

#ifdef ZELT_MODELS_DIR
// A fresh root with the full sample installed by an administrator: where
// the spooler's entry points find a queue.
class InstalledSampleRoot : public SetupRoot {
 protected:
  void SetUp() override {
    SetupRoot::SetUp();
    ASSERT_NO_FATAL_FAILURE(InstallFullSampleAsAdmin());
  }
};
#endif

}  // namespace zelt::test
