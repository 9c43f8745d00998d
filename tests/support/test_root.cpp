#include "test_root.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "zplat/host.h"

namespace zelt::test {
namespace {
std::string g_root;

void cleanup() {
  if (!g_root.empty() && !std::getenv("ZELT_KEEP_ROOT")) removeTree(g_root);
}
}  // namespace

const std::string& useFreshRoot() {
  if (g_root.empty()) {
    if (const char* shared = std::getenv("ZELT_TEST_SHARED_ROOT"); shared && *shared) {
      // A child process started by a test works in its parent's root; the
      // parent removes it.
      g_root = shared;
    } else {
      const char* tmp = std::getenv("TMPDIR");
      std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelt-test-XXXXXX";
      if (!mkdtemp(templ.data())) std::abort();
      g_root = templ;
      setenv("ZELT_TEST_SHARED_ROOT", g_root.c_str(), 1);
      std::atexit(cleanup);
    }
  }
  setenv("ZELT_PLATFORM_ROOT", g_root.c_str(), 1);
  // A deadlocked wait fails its test instead of hanging the run.
  setenv("ZELT_WAIT_WATCHDOG_MS", "120000", 0);
  zplat::setRootDir(g_root);
  return g_root;
}

std::string useTestRoot() {
  static std::atomic<int> tests{0};
  const std::string root = useFreshRoot() + "/test" + std::to_string(++tests);
  removeTree(root);
  std::filesystem::create_directories(root);
  setenv("ZELT_PLATFORM_ROOT", root.c_str(), 1);
  zplat::setRootDir(root);
  // useFreshRoot() keeps the process's root for removal at exit; a child
  // started from here takes this folder as its root instead.
  setenv("ZELT_TEST_SHARED_ROOT", root.c_str(), 1);
  return root;
}

void removeTree(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

std::string selfExe() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

bool editMachineBehindTheLayer(const std::string& from, const std::string& to) {
  const std::string path = zplat::rootDir() + "/machine.ini";
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  const size_t at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return true;
}

}  // namespace zelt::test
