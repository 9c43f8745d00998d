/*
 * Chooses the platform's root folder, lists its contents, and keeps the read passes that let
 * caches skip repeated checks of their sources. The root is settled once under a mutex, and
 * changing it runs the hooks that drop caches tied to the old one. A pass belongs to one thread
 * and may nest. While it is open, its stamp tags what was read, and a process-wide write counter
 * forces a new stamp after any noted local write. Callers pair begin with end, and writers report
 * through noteLocalWrite.
 */
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "change_queue.h"
#include "hostfs.h"
#include "pass_map.h"
#include "root.h"
#include "sysio.h"
#include "zplat/fs_calls.h"
#include "zplat/host.h"
#include "zplat/readpass.h"
#include "zplat/readpass_stamp.h"

namespace zplat {
namespace {
std::mutex g_mu;
std::string g_root;
bool g_rootSet = false;
// Built on first use, so a registration made during static initialization finds it ready. Callers
// hold g_mu.
std::vector<void (*)()>& resets() {
  static std::vector<void (*)()> r;
  return r;
}

// A variable set to the empty string counts as unset. With only HOME=/home/u the answer is
// /home/u/.local/share/zelt.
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
    // The loop trims trailing slashes but keeps a lone one: "/data//" becomes "/data" and "/"
    // stays.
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
    // Copied under the lock but run after it is released: g_mu is not recursive, so a hook calling
    // rootDir() would otherwise deadlock.
    hooks = resets();
  }
  detail::noteLocalWrite();
  for (auto* h : hooks) h();
}

std::map<std::string, std::string> rootSnapshot() {
  namespace stdfs = std::filesystem;
  std::map<std::string, std::string> out;
  const std::string root = rootDir();
  std::error_code ec;
  // A root that cannot be opened sets ec, so the loop is skipped and the map comes back empty.
  stdfs::recursive_directory_iterator it(root, stdfs::directory_options::none, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string rel = stdfs::relative(it->path(), root, ec).generic_string();
    if (ec) break;
    if (it.depth() == 0 && !rel.empty() && rel[0] == '.') {
      // Without this the walk would enter the hidden folder, whose children have depth 1 and pass
      // the dot test.
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    // Asked first because the two tests below follow links.
    if (it->is_symlink(ec)) {
      out[rel] = "->" + stdfs::read_symlink(it->path(), ec).generic_string();
    } else if (it->is_directory(ec)) {
      // Indexing alone creates the entry, with empty content, so empty folders show up too.
      out[rel + "/"];
    } else if (it->is_regular_file(ec)) {
      std::string bytes;
      if (hostfs::readFile(it->path().string(), bytes) == 0) out[rel] = std::move(bytes);
    }
  }
  return out;
}

namespace detail {
namespace {
std::atomic<uint64_t> g_localWrites{0};
// Stamps and sessions draw from this one counter, so no two are equal; adding 1 keeps 0 free for
// "none".
std::atomic<uint64_t> g_passSerial{0};
thread_local int t_passDepth = 0;
thread_local uint64_t t_passStamp = 0;
thread_local uint64_t t_passWrites = 0;
thread_local uint64_t t_passSession = 0;
}  // namespace

uint64_t readPassSession() {
  if (t_passDepth == 0) return 0;
  if (t_passSession == 0) t_passSession = g_passSerial.fetch_add(1, std::memory_order_relaxed) + 1;
  return t_passSession;
}

uint64_t readPassStamp() {
  if (t_passDepth == 0) return 0;
  // Loaded before the stamp is drawn: a write landing in between leaves t_passWrites behind, and
  // the next call draws again.
  uint64_t writes = g_localWrites.load(std::memory_order_acquire);
  if (t_passStamp == 0 || writes != t_passWrites) {
    t_passStamp = g_passSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    t_passWrites = writes;
  }
  return t_passStamp;
}

void restartReadPass() {
  t_passStamp = 0;
  t_passSession = 0;
  // The freshness check of the operation that goes on from here.
  if (t_passDepth > 0) changes::readForPass(readPassStamp());
}

namespace {
// Failures are kept as well, so a missing file is also looked up once per stamp.
struct PassStatus {
  int err = 0;
  struct stat st {};
};
thread_local PassMap<std::string, PassStatus, 1024> t_passStatuses;
}  // namespace

int passStat(const std::string& path, struct stat& st) {
  const uint64_t pass = readPassStamp();
  if (pass == 0) return zplat::sys::stat(path.c_str(), &st) == 0 ? 0 : errno;
  if (const PassStatus* kept = t_passStatuses.find(pass, path)) {
    st = kept->st;
    return kept->err;
  }
  PassStatus s;
  if (zplat::sys::stat(path.c_str(), &s.st) != 0) s.err = errno;
  // A write that landed during the stat leaves the answer out.
  t_passStatuses.keep(pass, path, s);
  st = s.st;
  return s.err;
}

void noteLocalWrite() { g_localWrites.fetch_add(1, std::memory_order_acq_rel); }

void onRootChange(void (*reset)()) {
  std::lock_guard<std::mutex> lk(g_mu);
  resets().push_back(reset);
}
}  // namespace detail
}  // namespace zplat

ZPLAT_API void WINAPI zplat_BeginReadPass(void) {
  // An inner begin only deepens the count and keeps the outer pass's stamp.
  if (zplat::detail::t_passDepth++ != 0) return;
  zplat::detail::t_passStamp = zplat::detail::t_passSession = 0;
  // The operation's one freshness check: the change queue is read here, so
  // no lookup of the pass reads it (see change_queue.h).
  zplat::detail::changes::readForPass(zplat::detail::readPassStamp());
}

ZPLAT_API void WINAPI zplat_EndReadPass(void) {
  // An unmatched end is ignored, which keeps the depth from going negative.
  if (zplat::detail::t_passDepth == 0) return;
  if (--zplat::detail::t_passDepth == 0) zplat::detail::t_passStamp = zplat::detail::t_passSession = 0;
}

ZPLAT_API ULONGLONG WINAPI zplat_ReadPassStamp(void) { return zplat::detail::readPassStamp(); }

namespace zplat::sys {
// Per thread, so zplat_FsCallCount reports the calling thread's count only.
thread_local uint64_t t_fsCalls = 0;
}  // namespace zplat::sys

ZPLAT_API ULONGLONG WINAPI zplat_FsCallCount(void) { return zplat::sys::t_fsCalls; }
