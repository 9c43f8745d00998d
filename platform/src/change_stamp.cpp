// A path's change stamp (zplat/change_stamp.h) over the process's folder
// watch (folder_watch.h).
#include "zplat/change_stamp.h"

#include <sys/stat.h>

#include <string>
#include <utility>

#include "folder_watch.h"
#include "generation_memo.h"
#include "pathmap.h"
#include "root.h"
#include "zplat/host.h"
#include "zplat/wincodes.h"

namespace {

// The paths whose folders are watched, with the watch generation they were
// armed at. A path found at the current generation needs no lookup: every
// folder on its way is still watched and nothing changed in any of them.
// The map is emptied at a root change and whenever it is full; a path not in
// it is looked up and armed again.
struct ArmedTag;
// Path, then '0' or '1' for withFolder.
using Armed = zplat::detail::GenerationMemo<ArmedTag, 256>;

bool startsWithFolder(const std::string& path, const std::string& top) {
  return path.compare(0, top.size(), top) == 0 && (path.size() == top.size() || path[top.size()] == '/');
}

}  // namespace

ZPLAT_API ULONGLONG WINAPI zplat_PathChangeStamp(LPCWSTR path, BOOL withFolder) {
  if (!path || !path[0]) return 0;
  const uint64_t pass = zplat::detail::readPassStamp();
  if (pass == 0) return 0;
  const uint64_t now = zplat::detail::watchGeneration(pass);
  if (now == 0) return 0;
  // Asked at every look at a kept file: the key is built in storage the
  // thread keeps, so a path already armed costs no allocation.
  thread_local std::u16string key;
  key.assign(path);
  key.push_back(withFolder ? u'1' : u'0');
  Armed& a = Armed::instance();
  if (a.holds(key, now)) return now;
  zplat::fs::Resolved where;
  if (zplat::fs::resolve(path, where) != ERROR_SUCCESS) return 0;
  // A link's target may lie in a folder nobody watches.
  if (where.exists && S_ISLNK(where.st.st_mode)) return 0;
  // The folder whose entries hold the path (or the path itself), below the
  // top of the tree it lies in; folders missing on the way are covered by
  // the watch of the deepest one that exists.
  const std::string& folder = withFolder || where.isRoot ? where.host : where.parent;
  std::string top = zplat::rootDir() + "/fs";
  if (!startsWithFolder(folder, top)) {
    top = zplat::rootDir() + "/unc";
    if (!startsWithFolder(folder, top)) return 0;
  }
  const uint64_t generation = zplat::detail::watchArm(top, folder);
  if (generation == 0) return 0;
  a.keep(key, generation);
  return generation;
}
