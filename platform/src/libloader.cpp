#include "zplat/paint_host.h"
#include "zplat/identity_host.h"
#include "zplat/libloader.h"
#include "zplat/module_serial.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "hostfs.h"
#include "kept_file.h"
#include "modules.h"
#include "root.h"
#include "sysio.h"
#include "pathmap.h"
#include "zplat/change_stamp.h"
#include "zplat/compstui.h"
#include "zplat/htmlhelp.h"
#include "zplat/host.h"
#include "zplat/winbase.h"

namespace {

// A loaded module. Its address is its HMODULE.
struct Module {
  std::u16string winPath;  // as reported by GetModuleFileNameW
  std::u16string baseName;
  std::string hostPath;
  void* dl = nullptr;  // nullptr for built-in modules
  int refs = 0;
  const struct Builtin* builtin = nullptr;
  std::shared_ptr<const zplat::modules::ResourceImage> resources;  // resource libraries
  uint64_t root = 0;  // g_rootSerial when it was loaded
  uint64_t imageSerial = 0;  // the serial of `resources` (0: none)
};

// Moves at every root change: a path names a file of the current root only.
uint64_t g_rootSerial = 0;

struct BuiltinExport {
  const char* name;
  FARPROC proc;
  uintptr_t ordinal = 0;  // 0: reached by name only
};
struct Builtin {
  const char16_t* name;
  const BuiltinExport* exports;
};

template <class F>
FARPROC proc(F f) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(f));
}

const BuiltinExport kUserEnv[] = {{"GetUserProfileDirectoryW", proc(&GetUserProfileDirectoryW)}, {nullptr, nullptr}};
const BuiltinExport kShell32[] = {{"SHGetKnownFolderPath", proc(&SHGetKnownFolderPath)}, {nullptr, nullptr}};
const BuiltinExport kOle32[] = {{"CoTaskMemAlloc", proc(&CoTaskMemAlloc)},
                                {"CoTaskMemFree", proc(&CoTaskMemFree)},
                                {"CoInitialize", proc(&CoInitialize)},
                                {"CoUninitialize", proc(&CoUninitialize)},
                                {nullptr, nullptr}};
const BuiltinExport kCompstui[] = {{"CommonPropertySheetUIW", proc(&CommonPropertySheetUIW)}, {nullptr, nullptr}};
const BuiltinExport kComctl32[] = {{"DllGetVersion", proc(&ZplatComctlDllGetVersion)}, {nullptr, nullptr}};
// Present only while a test installs a theme (zplat::paint::installTheme).
const BuiltinExport kUxTheme[] = {{"OpenThemeData", proc(&OpenThemeData)},
                                  {"CloseThemeData", proc(&CloseThemeData)},
                                  {"DrawThemeBackground", proc(&DrawThemeBackground)},
                                  {"IsThemeActive", proc(&IsThemeActive)},
                                  {nullptr, nullptr}};
const BuiltinExport kHhctrl[] = {{"HtmlHelpW", proc(&HtmlHelpW), 15}, {nullptr, nullptr}};
const Builtin kBuiltins[] = {
    {u"comctl32.dll", kComctl32},
    {u"uxtheme.dll", kUxTheme},
    {u"userenv.dll", kUserEnv},
    {u"hhctrl.ocx", kHhctrl},
    {u"compstui.dll", kCompstui},
    {u"shell32.dll", kShell32},
    {u"ole32.dll", kOle32},
};

// Module names compare without case; module names are ASCII in practice,
// so a plain ASCII fold serves.
char16_t fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
std::u16string folded(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = fold(c);
  return r;
}

bool isSep(char16_t c) { return c == u'\\' || c == u'/'; }

std::u16string baseNameOf(std::u16string_view path) {
  size_t i = path.size();
  while (i > 0 && !isSep(path[i - 1]) && path[i - 1] != u':') --i;
  return std::u16string(path.substr(i));
}

std::u16string folderOf(std::u16string_view path) {
  size_t i = path.size();
  while (i > 0 && !isSep(path[i - 1])) --i;
  return std::u16string(path.substr(0, i));
}

std::u16string withDefaultExtension(std::u16string name) {
  std::u16string base = baseNameOf(name);
  if (!base.empty() && base.back() == u'.') {
    name.pop_back();  // a trailing '.' means "no extension"
  } else if (base.find(u'.') == std::u16string::npos) {
    name += u".DLL";
  }
  return name;
}

std::recursive_mutex g_mu;
std::list<Module>& modules() {
  static std::list<Module> m;
  return m;
}

Module& processModule() {
  static Module m;
  m.winPath = zplat::machine().hostProcess;
  m.baseName = baseNameOf(m.winPath);
  return m;
}

std::u16string envPath();

bool hostFileExists(const std::string& host, struct stat& st) {
  return zplat::sys::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool hostFileExists(const std::string& host) {
  struct stat st;
  return hostFileExists(host, st);
}

// Parsed resource libraries by host path and file identity, the most
// recently used first. Each document sheet loads its language library anew
// and frees it at the end; while the file is the one read, a load takes the
// parsed image again instead of reading and parsing megabytes.
//
// "The one read": the same identity, size and times, and nothing told of
// it by the watch on its folder armed before the read (kept_file.h), so a
// rewrite by any process is seen by the next load, however soon.
struct ImageStamp {
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec mtime, ctime;
};
struct CachedImage {
  std::string hostPath;
  ImageStamp stamp;
  zplat::detail::kept::Mark mark;  // empty: kept by its times alone
  std::shared_ptr<const zplat::modules::ResourceImage> image;
  uint64_t serial;
};

// Every image read gets a serial of its own, never given again: what a
// caller derives from a library's resources stays good exactly while the
// library it loads brings the same serial.
uint64_t g_imageSerial = 0;
constexpr size_t kCachedImages = 4;
// Where no watch can be placed the times alone answer, and they come from a
// clock that may run a tick behind the real one: a change made within a
// tick of the times we saw could carry the same times. So such a file is
// kept only once its last change is this much older than the moment its
// read began; any later change then shows in its times.
constexpr long long kSettledNs = 50'000'000;

std::list<CachedImage>& cachedImages() {
  static std::list<CachedImage> c;
  return c;
}

ImageStamp stampOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool sameFile(const ImageStamp& a, const ImageStamp& b) {
  return a.dev == b.dev && a.ino == b.ino && a.size == b.size && sameTime(a.mtime, b.mtime) &&
         sameTime(a.ctime, b.ctime);
}

long long nsOf(const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

bool settled(const ImageStamp& s, const struct timespec& readBegan) {
  const long long changed = std::max(nsOf(s.mtime), nsOf(s.ctime));
  return changed + kSettledNs < nsOf(readBegan);
}

// Whether kept image `c` is still the file of status `st`.
bool stillTheFile(const CachedImage& c, const struct stat& st) {
  if (!sameFile(c.stamp, stampOf(st))) return false;
  if (!c.mark) return true;
  return zplat::detail::kept::markable(st) &&
         zplat::detail::kept::unchanged(c.hostPath, c.mark, zplat::detail::readPassStamp());
}

// The checked image of the open resource library `fd` at `hostPath` whose
// status is `st`: the kept one while the file is unchanged, else read (into
// storage that is not zero-filled), checked and indexed. Null when the
// file cannot be read or is not a sound library.
std::shared_ptr<const zplat::modules::ResourceImage> imageOf(int fd, const std::string& hostPath,
                                                             const struct stat& st, uint64_t& serial) {
  const ImageStamp stamp = stampOf(st);
  auto& cache = cachedImages();
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->hostPath != hostPath) continue;
    if (stillTheFile(*it, st)) {
      cache.splice(cache.begin(), cache, it);
      serial = cache.front().serial;
      return cache.front().image;
    }
    cache.erase(it);
    break;
  }
  // Armed before the read: a change after it is news.
  const zplat::detail::kept::Mark mark =
      zplat::detail::kept::markable(st) ? zplat::detail::kept::arm(hostPath) : zplat::detail::kept::Mark{};
  struct timespec began{};
  ::clock_gettime(CLOCK_REALTIME, &began);
  if (zplat::faults::hit("library.read")) return nullptr;
  auto image = std::make_shared<zplat::modules::ResourceImage>();
  const size_t size = static_cast<size_t>(st.st_size);
  image->storage = std::make_unique_for_overwrite<char[]>(size ? size : 1);
  size_t got = 0;
  while (got < size) {
    ssize_t r = zplat::sys::pread(fd, image->storage.get() + got, size - got, static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return nullptr;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  image->size = got;
  std::string why;
  if (!zplat::zres::parse(image->bytes(), image->entries, why)) return nullptr;
  image->index();
  serial = ++g_imageSerial;
  if (got == size && (mark || settled(stamp, began))) {
    cache.push_front(CachedImage{hostPath, stamp, mark, image, serial});
    if (cache.size() > kCachedImages) cache.pop_back();
  }
  return image;
}

// The kept image of `hostPath` while the file of status `st` (as the path
// names it now) is the one read; null otherwise. The status taken by path
// stands for the one an open would give, so a library loaded again is
// neither opened nor its first bytes looked at.
std::shared_ptr<const zplat::modules::ResourceImage> keptImage(const std::string& hostPath, const struct stat& st,
                                                               uint64_t& serial) {
  auto& cache = cachedImages();
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->hostPath != hostPath) continue;
    if (!stillTheFile(*it, st)) return nullptr;  // imageOf reads it again
    cache.splice(cache.begin(), cache, it);
    serial = cache.front().serial;
    return cache.front().image;
  }
  return nullptr;
}

bool sameFolded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// A library loaded from a file under the very path `winPath` names, as the
// loader finds one named by its full path before it looks at the disk
// (doc): no path mapping, no status of the file.
Module* findLoadedByPath(std::u16string_view winPath) {
  for (auto& m : modules())
    if (!m.hostPath.empty() && m.root == g_rootSerial && sameFolded(m.winPath, winPath)) return &m;
  return nullptr;
}

Module* findLoaded(const std::u16string& baseName, const std::string* hostPath) {
  for (auto& m : modules()) {
    if (hostPath ? m.hostPath == *hostPath : sameFolded(m.baseName, baseName)) return &m;
  }
  return nullptr;
}

// Finds the file of a plain module name in the search folders.
bool searchFile(const std::u16string& name, std::u16string& winPath, std::string& hostPath) {
  zplat::MachineState mach = zplat::machine();
  std::u16string windows = mach.windowsDir;
  std::u16string folders = folderOf(mach.hostProcess) + u";" + windows + u"\\System32;" + windows + u";" + envPath();
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(u';', start);
    if (end == std::u16string::npos) end = folders.size();
    std::u16string dir = folders.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;
    if (!isSep(dir.back())) dir += u'\\';
    std::u16string candidate = dir + name;
    std::string host;
    if (zplat::fs::mapPath(candidate, host) == ERROR_SUCCESS && hostFileExists(host)) {
      winPath = candidate;
      hostPath = host;
      return true;
    }
  }
  return false;
}

// Libraries named by a full path that were not there, with the change stamp
// of their path taken before the look: while the stamp comes back the same
// nothing was made on the way to the file, so it is still not there. A
// driver asks for its optional companions at every operation, and each
// look costs a walk of the path. Keyed by the path as asked (case folded)
// and the root; g_mu held.
struct MissingLibrary {
  std::u16string path;
  uint64_t root;
  ULONGLONG stamp;
};
constexpr size_t kMissingLibraries = 8;
std::list<MissingLibrary>& missingLibraries() {
  static std::list<MissingLibrary> m;
  return m;
}

bool knownMissing(std::u16string_view path, ULONGLONG stamp) {
  for (const MissingLibrary& m : missingLibraries())
    if (m.root == g_rootSerial && sameFolded(m.path, path)) return m.stamp == stamp;
  return false;
}

void keepMissing(const std::u16string& path, ULONGLONG stamp) {
  auto& list = missingLibraries();
  list.remove_if([&](const MissingLibrary& m) { return m.root != g_rootSerial || sameFolded(m.path, path); });
  if (list.size() >= kMissingLibraries) list.pop_back();
  list.push_front(MissingLibrary{path, g_rootSerial, stamp});
}

HMODULE asHandle(Module* m) { return reinterpret_cast<HMODULE>(m); }

Module* fromHandle(HMODULE h) {
  for (auto& m : modules())
    if (asHandle(&m) == h) return &m;
  return nullptr;
}

std::u16string widen(const char* s) {
  std::u16string r;
  for (; s && *s; ++s) r.push_back(static_cast<unsigned char>(*s));
  return r;
}

}  // namespace

HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE, DWORD) {
  if (!lpLibFileName || !*lpLibFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  std::u16string name = withDefaultExtension(lpLibFileName);
  std::u16string base = baseNameOf(name);
  bool hasPath = base.size() != name.size();

  std::u16string winPath;
  std::string hostPath;
  if (!hasPath) {
    if (Module* m = findLoaded(base, nullptr)) {
      ++m->refs;
      return asHandle(m);
    }
    const std::u16string foldedBase = folded(base);
    for (const Builtin& b : kBuiltins) {
      if (foldedBase == b.name) {
        // Tests take the common property sheet UI away to see the
        // printer-interface entries answer without it.
        if ((std::u16string_view(b.name) == u"compstui.dll" && zplat::faults::hit("compstui")) ||
            (std::u16string_view(b.name) == u"uxtheme.dll" && !zplat::paint::themeInstalled()) ||
            (std::u16string_view(b.name) == u"hhctrl.ocx" && zplat::faults::hit("hhctrl"))) {
          SetLastError(ERROR_MOD_NOT_FOUND);
          return nullptr;
        }
        modules().push_back(Module{u"C:\\Windows\\System32\\" + base, base, std::string(), nullptr, 1, &b, nullptr});
        return asHandle(&modules().back());
      }
    }
    if (!searchFile(name, winPath, hostPath)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
  } else {
    winPath = name;
    // A built-in named by its path in the system folder (a registered
    // server's InprocServer32 value) is the built-in.
    const Builtin* builtin = nullptr;
    for (const Builtin& b : kBuiltins)
      if (sameFolded(base, b.name)) builtin = &b;
    if (builtin && sameFolded(name, zplat::detail::machineRef()->windowsDir + u"\\System32\\" + base)) {
      for (const Builtin& b : kBuiltins) {
        if (folded(base) != b.name) continue;
        if (std::u16string_view(b.name) == u"hhctrl.ocx" && zplat::faults::hit("hhctrl")) {
          SetLastError(ERROR_MOD_NOT_FOUND);
          return nullptr;
        }
        if (Module* m = findLoaded(base, nullptr)) {
          ++m->refs;
          return asHandle(m);
        }
        modules().push_back(Module{u"C:\\Windows\\System32\\" + base, base, std::string(), nullptr, 1, &b, nullptr});
        return asHandle(&modules().back());
      }
    }
    if (Module* m = findLoadedByPath(name)) {
      ++m->refs;
      return asHandle(m);
    }
    // Taken before the look (0: no stamp, look every time).
    const ULONGLONG stamp = zplat_PathChangeStamp(name.c_str(), FALSE);
    if (stamp && knownMissing(name, stamp)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    const bool mapped = zplat::fs::mapPath(name, hostPath) == ERROR_SUCCESS;
    struct stat found{};
    if (!mapped || !hostFileExists(hostPath, found)) {
      if (mapped && stamp) keepMissing(name, stamp);
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    if (Module* m = findLoaded(base, &hostPath)) {
      ++m->refs;
      return asHandle(m);
    }
    uint64_t serial = 0;
    if (auto image = keptImage(hostPath, found, serial)) {
      modules().push_back(Module{winPath, base, hostPath, nullptr, 1, nullptr, std::move(image), g_rootSerial, serial});
      return asHandle(&modules().back());
    }
  }

  // One open serves the type check, the first bytes and a library's read.
  int fd = zplat::sys::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st{};
  char head[4] = {};  // a shorter file reads as zeros
  if (fd < 0 || zplat::sys::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || zplat::sys::pread(fd, head, sizeof head, 0) < 0) {
    if (fd >= 0) ::close(fd);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (zplat::zres::hasMagic(std::string_view(head, 4))) {
    uint64_t serial = 0;
    std::shared_ptr<const zplat::modules::ResourceImage> image = imageOf(fd, hostPath, st, serial);
    ::close(fd);
    if (!image) {
      SetLastError(ERROR_BAD_EXE_FORMAT);
      return nullptr;
    }
    modules().push_back(Module{winPath, base, hostPath, nullptr, 1, nullptr, std::move(image), g_rootSerial, serial});
    return asHandle(&modules().back());
  }
  ::close(fd);
  if (std::memcmp(head, "\x7f" "ELF", 4) != 0) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  void* dl = ::dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    SetLastError(ERROR_MOD_NOT_FOUND);  // a dependency is missing
    return nullptr;
  }
  modules().push_back(Module{winPath, base, hostPath, dl, 1, nullptr, nullptr, g_rootSerial});
  Module* m = &modules().back();
  if (auto entry = reinterpret_cast<PDLLMAIN>(::dlsym(dl, "DllMain"))) {
    if (!entry(asHandle(m), DLL_PROCESS_ATTACH, nullptr)) {
      // A refused attach still gets its detach (doc).
      entry(asHandle(m), DLL_PROCESS_DETACH, nullptr);
      ::dlclose(dl);
      modules().pop_back();
      SetLastError(ERROR_DLL_INIT_FAILED);
      return nullptr;
    }
  }
  return asHandle(m);
}

HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) { return LoadLibraryExW(lpLibFileName, nullptr, 0); }

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  if (!lpLibFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string w = widen(lpLibFileName);
  return LoadLibraryExW(w.c_str(), nullptr, 0);
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  Module* m = fromHandle(hLibModule);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--m->refs > 0) return TRUE;
  if (m->dl) {
    if (auto entry = reinterpret_cast<PDLLMAIN>(::dlsym(m->dl, "DllMain")))
      entry(hLibModule, DLL_PROCESS_DETACH, nullptr);
    ::dlclose(m->dl);
  }
  modules().remove_if([m](const Module& x) { return &x == m; });
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  Module* m = fromHandle(hModule);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::string name;
  uintptr_t ordinal = reinterpret_cast<uintptr_t>(lpProcName);
  if (ordinal >> 16 == 0) {
    // By ordinal: the module's own table of export names.
    if (m->builtin) {
      for (const BuiltinExport* e = m->builtin->exports; e->name; ++e)
        if (e->ordinal && e->ordinal == ordinal) name = e->name;
    }
    auto table = m->dl ? static_cast<const char* const*>(::dlsym(m->dl, "ZplatOrdinals")) : nullptr;
    for (uintptr_t i = 1; table && ordinal > 0 && table[i - 1]; ++i) {
      if (i == ordinal) {
        name = table[i - 1];
        break;
      }
    }
  } else {
    name = lpProcName;
  }
  FARPROC found = nullptr;
  if (!name.empty()) {
    if (m->builtin) {
      for (const BuiltinExport* e = m->builtin->exports; e->name; ++e)
        if (name == e->name) found = e->proc;
    } else if (m->dl) {
      found = reinterpret_cast<FARPROC>(::dlsym(m->dl, name.c_str()));
    }
  }
  if (!found) SetLastError(ERROR_PROC_NOT_FOUND);
  return found;
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::u16string path;
  {
    std::lock_guard<std::recursive_mutex> lk(g_mu);
    if (!hModule) {
      path = processModule().winPath;
    } else if (Module* m = fromHandle(hModule)) {
      path = m->winPath;
    } else {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
  }
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= nSize) {
    std::memcpy(lpFilename, path.data(), (nSize - 1) * sizeof(WCHAR));
    lpFilename[nSize - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::memcpy(lpFilename, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(path.size());
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  if (!lpModuleName) return asHandle(&processModule());
  std::u16string name = withDefaultExtension(lpModuleName);
  if (Module* m = findLoaded(baseNameOf(name), nullptr)) return asHandle(m);
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

ULONGLONG WINAPI zplat_ModuleResourceSerial(HMODULE module) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  Module* m = module ? fromHandle(module) : nullptr;
  return m && m->resources ? m->imageSerial : 0;
}

std::shared_ptr<const zplat::modules::ResourceImage> zplat::modules::resourcesOf(HMODULE module) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  Module* m = fromHandle(module);
  return m ? m->resources : nullptr;
}

// ---- Environment --------------------------------------------------------

namespace {
std::mutex g_envMu;
bool g_envSeeded = false;
std::map<std::u16string, std::pair<std::u16string, std::u16string>>& envTable() {  // folded name -> (name, value)
  static std::map<std::u16string, std::pair<std::u16string, std::u16string>> t;
  return t;
}

// The variables that name the user: they follow the calling thread's
// identity (a thread on the spooler's identity sees the spooler's profile),
// unless the program set them itself.
std::set<std::u16string>& identityOverrides() {  // folded names the program set
  static std::set<std::u16string> s;
  return s;
}
bool identityVariable(const std::u16string& folded, std::u16string& value) {
  if (identityOverrides().count(folded)) return false;
  const zplat::identity::User user = zplat::identity::current();
  if (folded == u"username") {
    value = user.name;
  } else if (folded == u"userprofile") {
    value = zplat::identity::profileOf(user);
  } else if (folded == u"temp" || folded == u"tmp") {
    value = zplat::identity::profileOf(user) + u"\\AppData\\Local\\Temp";
  } else {
    return false;
  }
  return true;
}
void seedEnv() {
  if (g_envSeeded) return;
  g_envSeeded = true;
  zplat::MachineState m = zplat::machine();
  const zplat::identity::User user = zplat::identity::current();
  std::u16string profile = zplat::identity::profileOf(user);
  const std::pair<const char16_t*, std::u16string> seed[] = {
      {u"PATH", m.windowsDir + u"\\System32;" + m.windowsDir},
      {u"SystemRoot", m.windowsDir},
      {u"windir", m.windowsDir},
      {u"SystemDrive", m.windowsDir.substr(0, 2)},
      {u"USERPROFILE", profile},
      {u"USERNAME", user.name},
      {u"TEMP", profile + u"\\AppData\\Local\\Temp"},
      {u"TMP", profile + u"\\AppData\\Local\\Temp"},
  };
  for (auto& [name, value] : seed) envTable()[folded(name)] = {name, value};
}

std::u16string envPath() {
  std::lock_guard<std::mutex> lk(g_envMu);
  seedEnv();
  auto it = envTable().find(u"path");
  return it == envTable().end() ? std::u16string() : it->second.second;
}

void resetEnv() {
  std::lock_guard<std::mutex> lk(g_envMu);
  envTable().clear();
  identityOverrides().clear();
  g_envSeeded = false;
}

std::u16string profileFolder() { return zplat::identity::profileOf(zplat::identity::current()); }

}  // namespace

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
  if (!lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string value;
  {
    std::lock_guard<std::mutex> lk(g_envMu);
    seedEnv();
    const std::u16string name = folded(lpName);
    auto it = envTable().find(name);
    if (!identityVariable(name, value)) {
      if (it == envTable().end()) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
      }
      value = it->second.second;
    }
  }
  // Too small: the size needed including the NUL (doc).
  if (!lpBuffer || nSize <= value.size()) return static_cast<DWORD>(value.size() + 1);
  std::memcpy(lpBuffer, value.c_str(), (value.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(value.size());
}

BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) {
  if (!lpName || !*lpName || std::u16string_view(lpName).find(u'=') != std::u16string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lk(g_envMu);
  seedEnv();
  identityOverrides().insert(folded(lpName));
  if (!lpValue)
    envTable().erase(folded(lpName));
  else
    envTable()[folded(lpName)] = {lpName, lpValue};
  return TRUE;
}

// ---- Built-in system modules ----------------------------------------------

const KNOWNFOLDERID FOLDERID_LocalAppDataLow = {
    0xA520A1A4, 0x1780, 0x4FF6, {0xBD, 0x18, 0x16, 0x73, 0x43, 0xC5, 0xAF, 0x16}};
const KNOWNFOLDERID FOLDERID_LocalAppData = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
const KNOWNFOLDERID FOLDERID_RoamingAppData = {
    0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};

BOOL WINAPI GetUserProfileDirectoryW(HANDLE, LPWSTR lpProfileDir, LPDWORD lpcchSize) {
  if (!lpcchSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string path = profileFolder();
  DWORD needed = static_cast<DWORD>(path.size() + 1);
  if (!lpProfileDir || *lpcchSize < needed) {
    *lpcchSize = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpProfileDir, path.c_str(), needed * sizeof(WCHAR));
  *lpcchSize = needed;
  return TRUE;
}

HRESULT WINAPI SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD, HANDLE, PWSTR* ppszPath) {
  if (!ppszPath) return E_INVALIDARG;
  *ppszPath = nullptr;
  const char16_t* tail = nullptr;
  if (std::memcmp(&rfid, &FOLDERID_LocalAppDataLow, sizeof(GUID)) == 0)
    tail = u"\\AppData\\LocalLow";
  else if (std::memcmp(&rfid, &FOLDERID_LocalAppData, sizeof(GUID)) == 0)
    tail = u"\\AppData\\Local";
  else if (std::memcmp(&rfid, &FOLDERID_RoamingAppData, sizeof(GUID)) == 0)
    tail = u"\\AppData\\Roaming";
  if (!tail) return E_INVALIDARG;
  std::u16string path = profileFolder() + tail;
  // On Windows these folders exist for every profile.
  std::string host;
  if (zplat::fs::mapPath(path, host) == ERROR_SUCCESS) zplat::hostfs::makeDirs(host);
  auto* out = static_cast<WCHAR*>(CoTaskMemAlloc((path.size() + 1) * sizeof(WCHAR)));
  if (!out) return E_OUTOFMEMORY;
  std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  *ppszPath = out;
  return S_OK;
}

LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) {
  if (zplat::faults::hit("alloc")) return nullptr;
  return std::malloc(cb ? cb : 1);
}

void WINAPI CoTaskMemFree(LPVOID pv) { std::free(pv); }

HRESULT WINAPI CoInitialize(LPVOID) { return S_OK; }

void WINAPI CoUninitialize(void) {}

namespace {
// The environment is seeded from the machine of the current root; the kept
// library images, and the loaded libraries a path finds, belong to the root
// they were read from.
void resetImages() {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  cachedImages().clear();
  ++g_rootSerial;
}
struct EnvRootHook {
  EnvRootHook() {
    zplat::detail::onRootChange(&resetEnv);
    zplat::detail::onRootChange(&resetImages);
  }
} g_envRootHook;
}  // namespace
