// The registry as a folder tree under <root>/registry (see zplat/registry.h).
#include "zplat/identity_host.h"
#include "zplat/registry.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "codepage.h"
#include "folder_watch.h"
#include "generation_memo.h"
#include "hostfs.h"
#include "pass_map.h"
#include "root.h"
#include "sysio.h"
#include "valuestore.h"
#include "zplat/host.h"

using zplat::valuestore::Value;

namespace {

constexpr size_t kMaxKeyName = 255;  // units per component (doc)
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

enum class Hive { LocalMachine, CurrentUser, ClassesRoot, Users };

struct Key {
  Hive hive;
  std::string path;  // host folder
  REGSAM rights;
};

std::mutex g_mu;
std::unordered_map<uintptr_t, Key>& handles() {
  static std::unordered_map<uintptr_t, Key> h;
  return h;
}
uintptr_t g_next = 0x10000;

uint64_t fnv1a(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// A key name as a folder name: upper-cased, everything but A-Z, 0-9, '_'
// and '-' as %XXXX. Names too long for one path component keep a prefix
// and a hash of the whole.
// Appends the folder name of `name` to `out`: a key path is walked a
// component at a time, each straight onto the path.
void appendEscaped(std::string& out, std::u16string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const size_t start = out.size();
  for (char16_t raw : name) {
    const char16_t c = zplat::valuestore::upcase(raw);
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-') {
      out.push_back(static_cast<char>(c));
    } else {
      const char esc[5] = {'%', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
      out.append(esc, 5);
    }
  }
  if (out.size() - start > 200) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "~%016llx",
                  static_cast<unsigned long long>(fnv1a(std::string_view(out).substr(start))));
    out.resize(start + 180);
    out += buf;
  }
}

std::string escape(std::u16string_view name) {
  std::string out;
  appendEscaped(out, name);
  return out;
}

// The keys this thread's read pass looked for, by folder: a driver opens
// the same few keys (most of them absent) many times in one operation.
thread_local zplat::detail::PassMap<std::string, bool, 1024> t_passDirs;

// What earlier passes found is kept while the process's folder watch
// reports no change on the way to the key (folder_watch.h): the next
// operation asks the watch once instead of looking at each key folder again.
bool isDirWatched(const std::string& p, uint64_t pass) {
  return zplat::detail::keptWhileWatched<bool, 512>(zplat::rootDir() + "/registry", p, pass, [&] {
    struct stat st;
    return zplat::sys::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  });
}

bool isDir(const std::string& p) {
  const uint64_t pass = zplat::detail::readPassStamp();
  if (pass == 0) {
    struct stat st;
    return zplat::sys::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  if (const bool* kept = t_passDirs.find(pass, p)) return *kept;
  const bool dir = isDirWatched(p, pass);
  t_passDirs.keep(pass, p, dir);
  return dir;
}

std::string lockName(const std::string& path) { return "registry:" + path; }

bool predefined(HKEY k, Hive& h) {
  if (k == HKEY_LOCAL_MACHINE) h = Hive::LocalMachine;
  else if (k == HKEY_CURRENT_USER) h = Hive::CurrentUser;
  else if (k == HKEY_CLASSES_ROOT) h = Hive::ClassesRoot;
  else if (k == HKEY_USERS) h = Hive::Users;
  else return false;
  return true;
}

std::string hiveRoot(Hive h) {
  std::string base = zplat::rootDir() + "/registry/";
  switch (h) {
    case Hive::LocalMachine: return base + "HKLM";
    case Hive::CurrentUser: return base + "HKCU/" + escape(zplat::identity::current().name);
    case Hive::ClassesRoot: return base + "HKCR";
    case Hive::Users: return base + "HKU";
  }
  return base;
}

bool mayWriteHive(Hive h) { return h != Hive::LocalMachine || zplat::identity::current().admin; }

LSTATUS resolve(HKEY hKey, Key& out) {
  Hive h;
  if (predefined(hKey, h)) {
    out = Key{h, hiveRoot(h), KEY_ALL_ACCESS};
    if (isDir(out.path)) return ERROR_SUCCESS;
    if (int e = zplat::hostfs::makeDirs(out.path)) return static_cast<LSTATUS>(zplat::hostfs::errnoToWin32(e));
    return ERROR_SUCCESS;
  }
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = handles().find(reinterpret_cast<uintptr_t>(hKey));
  if (it == handles().end()) return ERROR_INVALID_HANDLE;
  out = it->second;
  return ERROR_SUCCESS;
}

HKEY newHandle(const Key& k) {
  std::lock_guard<std::mutex> lk(g_mu);
  uintptr_t id = g_next;
  g_next += 4;
  handles().emplace(id, k);
  return reinterpret_cast<HKEY>(id);
}

REGSAM mapRights(REGSAM sam, Hive hive) {
  sam &= ~static_cast<REGSAM>(KEY_WOW64_RES);
  if (sam & GENERIC_READ) sam |= KEY_READ;
  if (sam & GENERIC_WRITE) sam |= KEY_WRITE;
  if (sam & GENERIC_EXECUTE) sam |= KEY_EXECUTE;
  if (sam & GENERIC_ALL) sam |= KEY_ALL_ACCESS;
  sam &= ~static_cast<REGSAM>(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
  if (sam & MAXIMUM_ALLOWED) sam = mayWriteHive(hive) ? KEY_ALL_ACCESS : KEY_READ;
  return sam;
}

// Splits "a\b\c" into its components. A leading '\' or an empty component
// is refused; one trailing '\' is allowed.
LSTATUS splitPath(std::u16string_view sub, std::vector<std::u16string_view>& parts) {
  parts.clear();
  if (sub.empty()) return ERROR_SUCCESS;
  if (sub.front() == u'\\') return ERROR_BAD_PATHNAME;
  if (sub.back() == u'\\') sub.remove_suffix(1);
  parts.reserve(static_cast<size_t>(std::count(sub.begin(), sub.end(), u'\\')) + 1);
  size_t start = 0;
  while (true) {
    size_t end = sub.find(u'\\', start);
    std::u16string_view part = sub.substr(start, end == std::u16string_view::npos ? sub.npos : end - start);
    if (part.empty()) return ERROR_BAD_PATHNAME;
    if (part.size() > kMaxKeyName) return ERROR_INVALID_PARAMETER;
    parts.emplace_back(part);
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

std::u16string_view view(LPCWSTR s) { return s ? std::u16string_view(s) : std::u16string_view(); }

// ---- key.bin: the name as given and the creation sequence ------------------
constexpr char kKeyMagic[4] = {'Z', 'R', 'K', '1'};

std::string encodeKeyRecord(uint64_t seq, std::u16string_view name) {
  std::string s(kKeyMagic, 4);
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((seq >> (8 * i)) & 0xFF));
  uint32_t n = static_cast<uint32_t>(name.size());
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  for (char16_t c : name) {
    s.push_back(static_cast<char>(c & 0xFF));
    s.push_back(static_cast<char>(c >> 8));
  }
  return s;
}

bool readKeyRecord(const std::string& folder, uint64_t& seq, std::u16string& name) {
  std::string b;
  if (zplat::hostfs::readFile(folder + "/key.bin", b) != 0) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(b.data());
  if (b.size() < 16 || std::memcmp(p, kKeyMagic, 4) != 0) return false;
  seq = 0;
  for (int i = 7; i >= 0; --i) seq = seq << 8 | p[4 + i];
  uint32_t n = uint32_t(p[12]) | uint32_t(p[13]) << 8 | uint32_t(p[14]) << 16 | uint32_t(p[15]) << 24;
  if (n == 0 || n > kMaxKeyName || b.size() != 16 + size_t{n} * 2) return false;
  name.resize(n);
  for (uint32_t i = 0; i < n; ++i) name[i] = char16_t(p[16 + 2 * i] | p[17 + 2 * i] << 8);
  return true;
}

struct Child {
  uint64_t seq;
  std::string folder;
  std::u16string name;
};

// The subkeys of a folder in creation order, read from the disk.
std::vector<Child> readChildren(const std::string& path) {
  std::vector<Child> out;
  DIR* d = zplat::sys::opendir(path.c_str());
  if (!d) return out;
  while (dirent* e = zplat::sys::readdir(d)) {
    if (e->d_name[0] == '.') continue;  // ".", "..", and half-made or dying keys
    std::string folder = path + "/" + e->d_name;
    Child c{0, folder, {}};
    if (isDir(folder) && readKeyRecord(folder, c.seq, c.name)) out.push_back(std::move(c));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const Child& a, const Child& b) {
    return a.seq != b.seq ? a.seq < b.seq : a.folder < b.folder;
  });
  return out;
}

// Listings kept per folder, so that enumerating a key's subkeys by index
// reads the folder once rather than once per index (a walk of n subkeys
// would read n folders of n records). A listing is reused while the
// folder's inode, link count and modification time are those it was read
// under, and only when that time lay clearly before the read: a key added
// within the file system's timestamp granularity of the read leaves the
// time unchanged, so such a listing is read again (the racy-timestamp rule).
struct Listing {
  ino_t inode = 0;
  nlink_t links = 0;
  int64_t mtimeNs = 0;
  bool trusted = false;
  std::vector<Child> children;
};
constexpr int64_t kRacyNs = 100'000'000;  // well above any coarse file-system clock tick
constexpr size_t kMaxListings = 256;

int64_t nsOf(const struct timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

std::vector<Child> listChildren(const std::string& path) {
  static std::mutex mu;
  static std::unordered_map<std::string, Listing> cache;
  struct stat st;
  if (zplat::sys::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  {
    std::lock_guard<std::mutex> lk(mu);
    auto it = cache.find(path);
    if (it != cache.end() && it->second.trusted && it->second.inode == st.st_ino && it->second.links == st.st_nlink &&
        it->second.mtimeNs == nsOf(st.st_mtim))
      return it->second.children;
  }
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::vector<Child> children = readChildren(path);
  struct stat after;
  if (zplat::sys::stat(path.c_str(), &after) != 0) return children;
  Listing l;
  l.inode = after.st_ino;
  l.links = after.st_nlink;
  l.mtimeNs = nsOf(after.st_mtim);
  // Unchanged during the read, and changed last well before it began.
  l.trusted = l.inode == st.st_ino && l.mtimeNs == nsOf(st.st_mtim) && l.mtimeNs + kRacyNs < nsOf(now);
  if (l.trusted) {
    l.children = children;
    std::lock_guard<std::mutex> lk(mu);
    if (cache.size() >= kMaxListings) cache.clear();
    cache[path] = std::move(l);
  }
  return children;
}

bool hasSubkeyFolders(const std::string& path) {
  DIR* d = zplat::sys::opendir(path.c_str());
  if (!d) return false;
  bool any = false;
  while (dirent* e = zplat::sys::readdir(d)) {
    if (e->d_name[0] != '.' && isDir(path + "/" + e->d_name)) {
      any = true;
      break;
    }
  }
  ::closedir(d);
  return any;
}

// Creates the subkey `name` of the key at `parent` unless it exists. The new
// key is assembled in a hidden folder and renamed into place, so a reader
// never sees a key without its name record.
LSTATUS createChild(const std::string& parent, const std::u16string& name, std::string& child, bool& created) {
  zplat::hostfs::KeyLock lk(lockName(parent));
  if (!lk.ok()) return ERROR_CANTWRITE;
  if (!isDir(parent)) return ERROR_KEY_DELETED;
  child = parent + "/" + escape(name);
  created = false;
  if (isDir(child)) return ERROR_SUCCESS;
  uint64_t seq = 0;
  for (const auto& c : listChildren(parent)) seq = std::max(seq, c.seq);
  zplat::hostfs::durableWrite();
  std::string tmp = parent + "/.new-XXXXXX";
  if (!::mkdtemp(tmp.data())) return static_cast<LSTATUS>(zplat::hostfs::errnoToWin32(errno));
  std::string rec = encodeKeyRecord(seq + 1, name);
  int e = zplat::hostfs::replaceFile(tmp + "/key.bin", rec.data(), rec.size());
  if (e == 0 && ::rename(tmp.c_str(), child.c_str()) != 0) e = errno;
  if (e != 0) {
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
    return static_cast<LSTATUS>(zplat::hostfs::errnoToWin32(e));
  }
  created = true;
  return ERROR_SUCCESS;
}

// Host folder of base\parts..., which must exist.
LSTATUS walk(const Key& base, const std::vector<std::u16string_view>& parts, std::string& path) {
  if (!isDir(base.path)) return ERROR_KEY_DELETED;
  path = base.path;
  for (std::u16string_view p : parts) {
    path.push_back('/');
    appendEscaped(path, p);
    if (!isDir(path)) return ERROR_FILE_NOT_FOUND;
  }
  return ERROR_SUCCESS;
}

// Where this thread's read pass found each subkey path of a root key, and
// whether it was there: a driver opens the same few keys dozens of times in
// one operation, and each open would build the hive's folder, split and
// escape the path and look up every folder on the way again. Only keys of
// the predefined roots are kept (an open handle's key may be deleted), and
// not the current user's (a thread may impersonate another user within the
// pass); the pass's next stamp (any write of this process) forgets them all.
struct PassOpen {
  LSTATUS status;
  Hive hive;
  std::string path;
};
// By the root's value, then the subkey path as given.
thread_local zplat::detail::PassMap<std::u16string, PassOpen, 1024> t_passOpens;

// Subkey paths of the machine-wide roots found missing, with the folder
// watch's generation taken before the look: while the generation comes
// back the same nothing changed on the way to the key, so it is still
// missing. A driver asks for optional keys (companions, switches) at every
// entry point, outside any read pass as well, and each look walks the path.
// The watch is read at each call, so a key another process made is seen by
// the next open. Keyed like t_passOpens; emptied at a root change and when full.
struct MissingKeysTag;
using MissingKeys = zplat::detail::GenerationMemo<MissingKeysTag, 256>;

uint64_t registryGeneration(uint64_t pass) {
  return pass != 0 ? zplat::detail::watchGeneration(pass) : zplat::detail::watchGenerationNow();
}

bool knownMissing(const std::u16string& memoKey, uint64_t generation) {
  return MissingKeys::instance().holds(memoKey, generation);
}

// After a walk found no key: watches the way to it, then looks again (a
// change after the arming is news), and keeps the answer when it holds.
LSTATUS lookAgainAndKeepMissing(const Key& base, const std::vector<std::u16string_view>& parts,
                                std::u16string memoKey, std::string& path) {
  std::string full = base.path;
  for (std::u16string_view p : parts) {
    full.push_back('/');
    appendEscaped(full, p);
  }
  const uint64_t generation = zplat::detail::watchArm(zplat::rootDir() + "/registry", full);
  const LSTATUS walked = walk(base, parts, path);
  if (walked == ERROR_FILE_NOT_FOUND && generation != 0) MissingKeys::instance().keep(std::move(memoKey), generation);
  return walked;
}

LSTATUS openKey(HKEY hKey, std::u16string_view sub, REGSAM sam, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  Hive rootHive;
  const bool machineRoot = predefined(hKey, rootHive) && rootHive != Hive::CurrentUser;
  const uint64_t pass = machineRoot ? zplat::detail::readPassStamp() : 0;
  std::u16string memoKey;
  if (machineRoot) {
    memoKey.reserve(sub.size() + 1);
    memoKey.push_back(static_cast<char16_t>(rootHive));
    memoKey.append(sub);
  }
  if (pass != 0) {
    if (const PassOpen* kept = t_passOpens.find(pass, memoKey)) {
      const PassOpen& o = *kept;
      if (o.status != ERROR_SUCCESS) return o.status;
      REGSAM rights = mapRights(sam, o.hive);
      if ((rights & kWriteRights) && !mayWriteHive(o.hive)) return ERROR_ACCESS_DENIED;
      *phkResult = newHandle(Key{o.hive, o.path, rights});
      return ERROR_SUCCESS;
    }
  }
  // Taken before the look.
  const uint64_t generation = machineRoot ? registryGeneration(pass) : 0;
  if (knownMissing(memoKey, generation)) {
    t_passOpens.keep(pass, std::move(memoKey), PassOpen{ERROR_FILE_NOT_FOUND, rootHive, std::string()});
    return ERROR_FILE_NOT_FOUND;
  }
  Key base;
  if (LSTATUS r = resolve(hKey, base)) return r;
  std::vector<std::u16string_view> parts;
  if (LSTATUS r = splitPath(sub, parts)) return r;
  std::string path;
  LSTATUS walked = walk(base, parts, path);
  if (walked == ERROR_FILE_NOT_FOUND && machineRoot) walked = lookAgainAndKeepMissing(base, parts, memoKey, path);
  // resolve() may have made the hive's folder: a write that moved the stamp.
  t_passOpens.keep(pass, std::move(memoKey), PassOpen{walked, base.hive, walked == ERROR_SUCCESS ? path : std::string()});
  if (walked) return walked;
  REGSAM rights = mapRights(sam, base.hive);
  if ((rights & kWriteRights) && !mayWriteHive(base.hive)) return ERROR_ACCESS_DENIED;
  *phkResult = newHandle(Key{base.hive, path, rights});
  return ERROR_SUCCESS;
}

// The key of a handle for a call that needs `right`; a key deleted under an
// open handle answers ERROR_KEY_DELETED.
LSTATUS keyFor(HKEY hKey, REGSAM right, bool write, Key& k) {
  if (LSTATUS r = resolve(hKey, k)) return r;
  if ((k.rights & right) != right) return ERROR_ACCESS_DENIED;
  if (write && !mayWriteHive(k.hive)) return ERROR_ACCESS_DENIED;
  if (!isDir(k.path)) return ERROR_KEY_DELETED;
  return ERROR_SUCCESS;
}

bool isString(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

std::u16string wideOf(std::string_view bytes) {
  std::u16string w(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < w.size(); ++i)
    w[i] = char16_t(static_cast<unsigned char>(bytes[2 * i]) | static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return w;
}

std::string bytesOf(std::u16string_view w) {
  std::string s;
  s.reserve(w.size() * 2);
  for (char16_t c : w) {
    s.push_back(static_cast<char>(c & 0xFF));
    s.push_back(static_cast<char>(c >> 8));
  }
  return s;
}

std::u16string fromAnsi(LPCSTR s) { return s ? zplat::cp::toWide(0, s) : std::u16string(); }

template <class Ch>
LSTATUS putName(std::basic_string_view<Ch> name, Ch* buf, LPDWORD cch) {
  if (!buf || !cch) return ERROR_INVALID_PARAMETER;
  if (*cch < name.size() + 1) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), buf);
  buf[name.size()] = Ch(0);
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// No key classes are kept: an optional class buffer receives "".
template <class Ch>
void emptyClass(Ch* cls, LPDWORD cch) {
  if (!cch) return;
  if (cls && *cch > 0) cls[0] = Ch(0);
  *cch = 0;
}

FILETIME lastWrite(const std::string& path) {
  struct stat st;
  FILETIME ft{0, 0};
  if (zplat::sys::stat(path.c_str(), &st) != 0) return ft;
  uint64_t t = (static_cast<uint64_t>(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
               static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}

using Values = std::shared_ptr<const std::vector<Value>>;

// The values of the key at `path` for a reader. A read pass takes what an
// earlier pass read while the folder watch reports no change in the key's
// folder (its values file lies in it) or any folder above it: the driver
// reads the same few values (its data folders among them) at every entry
// point. Writers load afresh under the key's lock.
LSTATUS readValues(const std::string& path, Values& out) {
  LSTATUS status = ERROR_SUCCESS;
  const auto look = [&]() -> Values {
    auto values = std::make_shared<std::vector<Value>>();
    status = zplat::valuestore::load(path, *values);
    return status == ERROR_SUCCESS ? Values(std::move(values)) : nullptr;
  };
  const uint64_t pass = zplat::detail::readPassStamp();
  out = pass == 0 ? look()
                  : zplat::detail::keptWhileWatched<Values, 256>(zplat::rootDir() + "/registry", path, pass, look);
  return out ? ERROR_SUCCESS : status;
}

LSTATUS queryValue(HKEY hKey, std::u16string_view name, LPDWORD lpType, Value& out) {
  Key k;
  if (LSTATUS r = keyFor(hKey, KEY_QUERY_VALUE, false, k)) return r;
  Values values;
  if (LSTATUS r = readValues(k.path, values)) return r;
  int i = zplat::valuestore::find(*values, name);
  if (i < 0) return ERROR_FILE_NOT_FOUND;
  out = (*values)[i];
  if (lpType) *lpType = out.type;
  return ERROR_SUCCESS;
}

LSTATUS setValue(HKEY hKey, std::u16string_view name, DWORD type, std::string data) {
  if (name.size() > zplat::valuestore::kMaxValueName) return ERROR_INVALID_PARAMETER;
  Key k;
  if (LSTATUS r = keyFor(hKey, KEY_SET_VALUE, true, k)) return r;
  zplat::hostfs::KeyLock lk(lockName(k.path));
  if (!lk.ok()) return ERROR_CANTWRITE;
  if (!isDir(k.path)) return ERROR_KEY_DELETED;
  std::vector<Value> values;
  if (LSTATUS r = zplat::valuestore::load(k.path, values)) return r;
  int i = zplat::valuestore::find(values, name);
  if (i >= 0) {
    values[i].type = type;  // keeps its place and the spelling it was created with
    values[i].data = std::move(data);
  } else {
    values.push_back(Value{std::u16string(name), type, std::move(data)});
  }
  return zplat::valuestore::save(k.path, values);
}

template <class Ch>
LSTATUS enumKey(HKEY hKey, DWORD index, Ch* name, LPDWORD cch, Ch* cls, LPDWORD cchClass, PFILETIME ft) {
  Key k;
  if (LSTATUS r = keyFor(hKey, KEY_ENUMERATE_SUB_KEYS, false, k)) return r;
  auto children = listChildren(k.path);
  if (index >= children.size()) return ERROR_NO_MORE_ITEMS;
  const Child& c = children[index];
  LSTATUS r;
  if constexpr (sizeof(Ch) == 2) {
    r = putName<WCHAR>(c.name, name, cch);
  } else {
    std::string a = zplat::cp::fromWide(0, c.name);
    r = putName<CHAR>(a, name, cch);
  }
  if (r) return r;
  emptyClass(cls, cchClass);
  if (ft) *ft = lastWrite(c.folder);
  return ERROR_SUCCESS;
}

template <bool Ansi, class Ch>
LSTATUS queryInfo(HKEY hKey, Ch* cls, LPDWORD cchClass, LPDWORD subKeys, LPDWORD maxSubKey, LPDWORD maxClass,
                  LPDWORD nValues, LPDWORD maxValueName, LPDWORD maxValue, LPDWORD secDesc, PFILETIME ft) {
  Key k;
  if (LSTATUS r = keyFor(hKey, KEY_QUERY_VALUE, false, k)) return r;
  Values kept;
  if (LSTATUS r = readValues(k.path, kept)) return r;
  const std::vector<Value>& values = *kept;
  auto len = [](std::u16string_view s) -> DWORD {
    if constexpr (Ansi) return static_cast<DWORD>(zplat::cp::fromWide(0, s).size());
    return static_cast<DWORD>(s.size());
  };
  auto children = listChildren(k.path);
  DWORD mk = 0, mn = 0, mv = 0;
  for (const auto& c : children) mk = std::max(mk, len(c.name));
  for (const auto& v : values) {
    mn = std::max(mn, len(v.name));
    mv = std::max(mv, static_cast<DWORD>(v.data.size()));
  }
  emptyClass(cls, cchClass);
  if (subKeys) *subKeys = static_cast<DWORD>(children.size());
  if (maxSubKey) *maxSubKey = mk;
  if (maxClass) *maxClass = 0;
  if (nValues) *nValues = static_cast<DWORD>(values.size());
  if (maxValueName) *maxValueName = mn;
  if (maxValue) *maxValue = mv;
  if (secDesc) *secDesc = 0;
  if (ft) *ft = lastWrite(k.path);
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  return openKey(hKey, view(lpSubKey), samDesired, phkResult);
}

LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  return openKey(hKey, fromAnsi(lpSubKey), samDesired, phkResult);
}

LSTATUS WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (!lpSubKey || !*lpSubKey) {
    Key k;
    if (LSTATUS r = resolve(hKey, k)) return r;
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return openKey(hKey, lpSubKey, MAXIMUM_ALLOWED, phkResult);
}

LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired,
                               const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult || !lpSubKey) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  Key base;
  if (LSTATUS r = resolve(hKey, base)) return r;
  std::vector<std::u16string_view> parts;
  if (LSTATUS r = splitPath(lpSubKey, parts)) return r;
  REGSAM rights = mapRights(samDesired, base.hive);
  bool writer = mayWriteHive(base.hive);
  if ((rights & kWriteRights) && !writer) return ERROR_ACCESS_DENIED;
  if (!isDir(base.path)) return ERROR_KEY_DELETED;
  std::string path = base.path;
  bool createdAny = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string next = path + "/" + escape(parts[i]);
    if (!isDir(next)) {
      if (!writer || (i == 0 && !(base.rights & KEY_CREATE_SUB_KEY))) return ERROR_ACCESS_DENIED;
      bool created = false;
      if (LSTATUS r = createChild(path, std::u16string(parts[i]), next, created)) return r;
      createdAny = createdAny || created;
    }
    path = next;
  }
  *phkResult = newHandle(Key{base.hive, path, rights});
  if (lpdwDisposition) *lpdwDisposition = createdAny ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  return RegCreateKeyExW(hKey, lpSubKey ? lpSubKey : u"", 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED,
                         nullptr, phkResult, nullptr);
}

LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  Value v;
  if (LSTATUS r = queryValue(hKey, view(lpValueName), lpType, v)) return r;
  return zplat::valuestore::copyOut(v.data, lpData, lpcbData);
}

LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  Value v;
  if (LSTATUS r = queryValue(hKey, fromAnsi(lpValueName), lpType, v)) return r;
  if (isString(v.type)) v.data = zplat::cp::fromWide(0, wideOf(v.data));
  return zplat::valuestore::copyOut(v.data, lpData, lpcbData);
}

LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                              DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  std::string data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
  return setValue(hKey, view(lpValueName), dwType, std::move(data));
}

LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                              DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  std::string data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
  if (isString(dwType)) data = bytesOf(zplat::cp::toWide(0, data));
  return setValue(hKey, fromAnsi(lpValueName), dwType, std::move(data));
}

LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  Key k;
  if (LSTATUS r = keyFor(hKey, KEY_SET_VALUE, true, k)) return r;
  zplat::hostfs::KeyLock lk(lockName(k.path));
  if (!lk.ok()) return ERROR_CANTWRITE;
  if (!isDir(k.path)) return ERROR_KEY_DELETED;
  std::vector<Value> values;
  if (LSTATUS r = zplat::valuestore::load(k.path, values)) return r;
  int i = zplat::valuestore::find(values, view(lpValueName));
  if (i < 0) return ERROR_FILE_NOT_FOUND;
  values.erase(values.begin() + i);
  return zplat::valuestore::save(k.path, values);
}

LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  Key base;
  if (LSTATUS r = resolve(hKey, base)) return r;
  std::vector<std::u16string_view> parts;
  if (LSTATUS r = splitPath(lpSubKey, parts)) return r;
  if (parts.empty()) return ERROR_INVALID_PARAMETER;
  if (!mayWriteHive(base.hive)) return ERROR_ACCESS_DENIED;
  std::u16string_view last = parts.back();
  parts.pop_back();
  std::string parent;
  if (LSTATUS r = walk(base, parts, parent)) return r;
  zplat::hostfs::KeyLock plk(lockName(parent));
  std::string child = parent + "/" + escape(last);
  if (!isDir(child)) return ERROR_FILE_NOT_FOUND;
  zplat::hostfs::KeyLock clk(lockName(child));
  if (!plk.ok() || !clk.ok()) return ERROR_CANTWRITE;
  if (hasSubkeyFolders(child)) return ERROR_ACCESS_DENIED;
  zplat::hostfs::durableWrite();
  // Renamed away first, so that the key vanishes at once even if removing
  // its files is cut short.
  std::string grave = parent + "/.del-XXXXXX";
  if (!::mkdtemp(grave.data())) return static_cast<LSTATUS>(zplat::hostfs::errnoToWin32(errno));
  if (::rename(child.c_str(), grave.c_str()) != 0) {
    int e = errno;
    ::rmdir(grave.c_str());
    return static_cast<LSTATUS>(zplat::hostfs::errnoToWin32(e));
  }
  std::error_code ec;
  std::filesystem::remove_all(grave, ec);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                             LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  Key k;
  if (LSTATUS r = keyFor(hKey, KEY_QUERY_VALUE, false, k)) return r;
  Values values;
  if (LSTATUS r = readValues(k.path, values)) return r;
  if (dwIndex >= values->size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = (*values)[dwIndex];
  if (LSTATUS r = putName<WCHAR>(v.name, lpValueName, lpcchValueName)) return r;
  if (lpType) *lpType = v.type;
  return zplat::valuestore::copyOut(v.data, lpData, lpcbData);
}

LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                             LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  return enumKey(hKey, dwIndex, lpName, lpcchName, lpClass, lpcchClass, lpftLastWriteTime);
}

LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                             LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  return enumKey(hKey, dwIndex, lpName, lpcchName, lpClass, lpcchClass, lpftLastWriteTime);
}

LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                                LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  return queryInfo<false>(hKey, lpClass, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                          lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime);
}

LSTATUS WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                                LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  return queryInfo<true>(hKey, lpClass, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                         lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime);
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  Hive h;
  if (predefined(hKey, h)) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lk(g_mu);
  return handles().erase(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
