#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "root.h"
#include "zplat/host.h"

namespace zplat {
namespace {
std::mutex g_mu;
std::string g_root;
bool g_rootSet = false;
std::vector<void (*)()>& resets() {
  static std::vector<void (*)()> r;
  return r;
}

std::string defaultRoot() {
  if (const char* env = std::getenv("ZELT_PLATFORM_ROOT"); env && *env) return env;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/zelt";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/zelt";
  return "/tmp/zelt-root";
}
}  // namespace

const std::string& rootDir() {
  std::lock_guard<std::mutex> lk(g_mu);
  if (!g_rootSet) {
    g_root = defaultRoot();
    while (g_root.size() > 1 && g_root.back() == '/') g_root.pop_back();
    g_rootSet = true;
  }
  return g_root;
}

void setRootDir(const std::string& dir) {
  std::vector<void (*)()> hooks;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_root = dir;
    while (g_root.size() > 1 && g_root.back() == '/') g_root.pop_back();
    g_rootSet = true;
    hooks = resets();
  }
  for (auto* h : hooks) h();
}

namespace detail {
void onRootChange(void (*reset)()) {
  std::lock_guard<std::mutex> lk(g_mu);
  resets().push_back(reset);
}
}  // namespace detail
}  // namespace zplat
