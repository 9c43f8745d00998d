#include "test_root.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelt-test-XXXXXX";
    if (!mkdtemp(templ.data())) std::abort();
    g_root = templ;
    std::atexit(cleanup);
  }
  setenv("ZELT_PLATFORM_ROOT", g_root.c_str(), 1);
  zplat::setRootDir(g_root);
  return g_root;
}

void removeTree(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

std::string selfExe() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

}  // namespace zelt::test
