// A batch installation killed at any one of its writes, then the queue's
// first use in another process: whichever first use comes, no identity
// value of "ZELT.ini" stays in clear anywhere but the job-control store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "fixture_queue.h"
#include "setup_kit.h"
#include "zeltctl_run.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"
#include "read_stream.h"

namespace {

namespace sp = zplat::spooler;
namespace fs = std::filesystem;

constexpr const char* kRoleVar = "ZELT_BATCH_CRASH_ROLE";

// The identity keys of the queue's section and their values, each found in
// no file before the installation stores it.
struct Identity {
  const char16_t* key;
  const char* value;
};
const Identity kIdentities[] = {
    {u"SetUserCode", "73915502"},
    {u"SetUserID", "QZUSER71"},
    {u"SetOwnerID", "QZOWNER72"},
    {u"SetAuthenticationNetworkKey", "QZNETKEY73"},
    {u"SetAuthenticationUserName", "QZUSERNAME74"},
};

std::u16string ZeltIni() {
  WCHAR system[260] = {};
  GetSystemDirectoryW(system, 260);
  return std::u16string(system) + u"\\ZELT.ini";
}

// The installation as the spooler runs it for a new queue: the initialise
// event, then the driver default.
void Install() {
  sp::printerEvent(u"Office", PRINTER_EVENT_INITIALIZE, 0, 0);
  std::vector<BYTE> out(1236);
  LONG needed = 1236;
  sp::convertDevMode(u"Office", nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &needed, CDM_DRIVER_DEFAULT);
}

// The files of the root that hold an identity value, as ANSI or UTF-16
// text, besides its rightful places: the job-control store, "ZELT.ini"
// itself (the administrator's file, whose keys leave it as they are
// stored) and the user code in the user-code keys of "TV00C170.ini".
std::vector<std::string> ClearHolders(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    // A first use's own output (a DEVMODE, a printed job and the stream
    // the spool-side stand-in kept of it) carries the identities by design.
    if (e.path().extension() == ".store" || e.path().extension() == ".stream" || name == "ZELT.ini" ||
        name == "out.devmode" || name == "out.job")
      continue;
    const std::string data = zelt::test::fileText(e.path().string());
    for (const Identity& id : kIdentities) {
      const std::string v = id.value;
      std::string wide;
      for (char c : v) wide += {c, '\0'};
      if (data.find(v) == std::string::npos && data.find(wide) == std::string::npos) continue;
      if (name == "TV00C170.ini" && id.key == std::u16string(u"SetUserCode") &&
          data.find("UserCodeString=" + v) != std::string::npos && data.find(v) == data.rfind(v))
        continue;
      out.push_back(zelt::test::Narrow(id.key) + " in " + e.path().string().substr(root.size()));
    }
  }
  return out;
}

class BatchIdentityCrashes : public zelt::test::SetupRoot {
 protected:
  // A root with the full sample's driver, the job-control fake, queue
  // "Office" and a control file naming it.
  std::string BaseRoot(const std::string& name, const std::vector<const Identity*>& keys) {
    const std::string root = zelt::test::useFreshRoot() + "/" + name + "-base";
    zelt::test::removeTree(root);
    zplat::setRootDir(root);
    zplat::MachineState m;
    m.isAdmin = true;
    zplat::resetMachine(m);
    std::string why;
    EXPECT_TRUE(zelt::test::installDriver(zelt::test::kSetupDriver, std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd", u"ZELT1.ZMD",
                                          &why))
        << why;
    {
      std::ifstream in(ZELT_FAKE_JOBCTL, std::ios::binary);
      const std::string lib = zelt::test::ReadStream(in);
      EXPECT_FALSE(lib.empty());
      zelt::test::putFile((std::u16string(zelt::test::kDriverFolder) + u"TORJC64.DLL").c_str(), lib.data(),
                          lib.size());
    }
    sp::PrinterSpec p;
    p.name = u"Office";
    p.driverName = zelt::test::kSetupDriver;
    EXPECT_TRUE(sp::addPrinter(p, &why)) << why;
    for (const Identity* id : keys) {
      const std::string v = id->value;
      WritePrivateProfileStringW(u"Office", id->key, std::u16string(v.begin(), v.end()).c_str(), ZeltIni().c_str());
    }
    return root;
  }
  static std::string CopyOf(const std::string& base, const std::string& tag) {
    return zelt::test::CopyRoot(base, tag);
  }
};

// The first uses, each as a user runs it: zeltctl in a process of its own.
struct FirstUse {
  const char* name;
  std::string args;  // "{root}" stands for the root's host path
};
const FirstUse kFirstUses[] = {
    {"document sheet", "sheet Office --no-ui"},
    {"device sheet", "sheet Office --device cancel"},
    {"capabilities", "caps Office"},
    {"store show", "store show Office"},
    {"devmode default", "devmode default Office -o {root}/out.devmode"},
    {"context", "context Office"},
    {"print", "print Office -o {root}/out.job"},
    {"rerun", "printer install Office"},
};

TEST_F(BatchIdentityCrashes, NoIdentityStaysInClearAfterAnyFirstUse) {
  std::vector<const Identity*> all;
  for (const Identity& id : kIdentities) all.push_back(&id);
  const std::string base = BaseRoot("identity", all);
  zplat::setRootDir(CopyOf(base, "clean"));
  const int n = DurableWrites([] { Install(); });
  ASSERT_GT(n, 0);
  // Crash points: an even spread over the run (the first and the last
  // among them), dense enough to fall among the hand-over's writes;
  // ZELT_CRASH_EVERY_WRITE=1 crashes at every write. After each crash the
  // first uses run at once, each in a process and a copy of the root of
  // its own.
  const char* every = std::getenv("ZELT_CRASH_EVERY_WRITE");
  const int points = every && std::string(every) == "1" ? n : std::min(n, 24);
  int due = 0, last = 0;
  for (int p = 1; p <= points; ++p) {
    const int k = points == n ? p : 1 + static_cast<int>(int64_t(p - 1) * (n - 1) / (points - 1));
    if (k == last) continue;
    last = k;
    SCOPED_TRACE("crash at write " + std::to_string(k) + " of " + std::to_string(n));
    const std::string crashed = CopyOf(base, "k" + std::to_string(k));
    const int status = zelt::test::runSelf("BatchIdentityCrashes.Child", kRoleVar, std::to_string(k) + "|" + crashed);
    ASSERT_EQ(status, 86);
    // Whether the crash left identities waiting in printer data.
    for (const auto& e : fs::recursive_directory_iterator(crashed))
      if (e.path().filename() == "values.bin" && !ClearHolders(e.path().parent_path().string()).empty()) ++due;
    std::vector<std::string> roots;
    std::vector<FILE*> runs;
    for (const FirstUse& use : kFirstUses) {
      roots.push_back(CopyOf(crashed, "use" + std::to_string(roots.size())));
      std::string args = use.args;
      for (size_t at; (at = args.find("{root}")) != std::string::npos;) args.replace(at, 6, roots.back());
      runs.push_back(popen(("ZELT_PLATFORM_ROOT='" + roots.back() + "' " + ZELTCTL_PATH + " " + args +
                            " >/dev/null 2>&1")
                               .c_str(),
                           "r"));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
      const int code = runs[i] ? pclose(runs[i]) : -1;
      const std::vector<std::string> held = ClearHolders(roots[i]);
      EXPECT_TRUE(held.empty()) << kFirstUses[i].name << " (status " << code << "): " << held.front();
      zelt::test::removeTree(roots[i]);
    }
    zelt::test::removeTree(crashed);
  }
  // Points with identities waiting exist, or the test shows nothing.
  EXPECT_GT(due, 0);
}

// One crashing installation: "k|root".
TEST_F(BatchIdentityCrashes, Child) {
  const char* role = std::getenv(kRoleVar);
  if (!role) GTEST_SKIP() << "runs as the crash test's child";
  const std::string r = role;
  const size_t a = r.find('|');
  zplat::setRootDir(r.substr(a + 1));
  zplat::faults::arm("durable.write.kill", std::stoi(r.substr(0, a)) - 1);
  Install();
  std::_Exit(1);
}

}  // namespace
