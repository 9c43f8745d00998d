// Private-profile (ini) engine.
//
// A file is parsed into lines that keep their raw bytes, so a rewrite copies
// every line it does not change byte for byte (comments, unknown lines,
// broken bytes and all) and re-encodes only the lines it writes. Reads share
// an immutable parse through a cache keyed by the file's identity; writes
// parse under a cross-process lock and replace the file by rename.
#include "zplat/profile.h"

#include "zplat/winbase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "codepage.h"
#include "folder_watch.h"
#include "fileattrs.h"
#include "hostfs.h"
#include "pathmap.h"
#include "pass_map.h"
#include "root.h"
#include "sysio.h"
#include "zplat/change_stamp.h"
#include "zplat/host.h"

namespace zplat::profile {
namespace {

// ---- Text helpers ------------------------------------------------------------

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view trim(std::u16string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && isBlank(s[a])) ++a;
  while (b > a && isBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Simple upper-casing for name comparison: ASCII and Latin-1 letters only
// until the shared wide-string compare lands.
char16_t foldChar(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  return c;
}

std::u16string fold(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = foldChar(c);
  return r;
}

std::u16string_view unquote(std::u16string_view v) {
  if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
  return v;
}

// ---- The parsed file -----------------------------------------------------------

enum class Kind : uint8_t { Other, Blank, Section, Key };

struct Line {
  size_t off = 0;  // raw bytes [off, off+len), line end included
  size_t len = 0;
  Kind kind = Kind::Other;
  std::u16string name;   // trimmed, as written
  std::u16string key;    // name folded for comparison
  std::u16string value;  // trimmed, quotes kept
};

// Every parse and every rendered file gets a number of its own: two equal
// numbers are one parse object, so one content.
std::atomic<uint64_t> g_docSerial{0};

struct Doc {
  uint64_t serial = ++g_docSerial;
  bool utf16 = false;
  UINT codePage = 0;
  std::string raw;
  std::vector<Line> lines;
  std::vector<size_t> headers;  // indices of the section lines, in order
  // Hashes of folded names: a section's name to its first header (an index
  // into `headers`); a section's and a key's name to the first key line of
  // that name in the first section of that name. kAmbiguous marks a hash
  // two different names share; lookups then walk the lines.
  std::unordered_map<uint64_t, uint32_t> sectionIndex;
  std::unordered_map<uint64_t, uint32_t> keyIndex;
  bool walkKeys = false;  // two section names share a hash: keys are found by walking

  // Lines of the section whose header is headers[h]: (headers[h], end).
  size_t sectionEnd(size_t h) const { return h + 1 < headers.size() ? headers[h + 1] : lines.size(); }
};

constexpr uint32_t kAmbiguous = 0xFFFFFFFF;

uint64_t hashUnits(uint64_t h, std::u16string_view s) {
  for (char16_t c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}
constexpr uint64_t kHashSeed = 1469598103934665603ull;
uint64_t sectionHash(std::u16string_view folded) { return hashUnits(kHashSeed, folded); }
// The separator is no character, so "AB"+"C" and "A"+"BC" differ.
uint64_t keyHash(std::u16string_view section, std::u16string_view key) {
  uint64_t h = hashUnits(kHashSeed ^ 0x9E3779B97F4A7C15ull, section);
  h ^= 0x1FFFF;
  h *= 1099511628211ull;
  return hashUnits(h, key);
}

// Headers and index of a parsed file whose lines are complete.
void finish(Doc& d) {
  d.headers.clear();
  for (size_t k = 0; k < d.lines.size(); ++k)
    if (d.lines[k].kind == Kind::Section) d.headers.push_back(k);
  d.sectionIndex.clear();
  d.keyIndex.clear();
  d.walkKeys = false;
  d.keyIndex.reserve(d.lines.size());
  for (size_t h = 0; h < d.headers.size(); ++h) {
    const std::u16string& name = d.lines[d.headers[h]].key;
    auto [it, added] = d.sectionIndex.try_emplace(sectionHash(name), static_cast<uint32_t>(h));
    if (!added) {
      if (it->second == kAmbiguous || d.lines[d.headers[it->second]].key != name) {
        it->second = kAmbiguous;
        d.walkKeys = true;
      }
      continue;  // a later section of a known name is never looked up by key
    }
    for (size_t k = d.headers[h] + 1; k < d.sectionEnd(h); ++k) {
      const Line& ln = d.lines[k];
      if (ln.kind != Kind::Key) continue;
      auto [at, fresh] = d.keyIndex.try_emplace(keyHash(name, ln.key), static_cast<uint32_t>(k));
      // Only another name (or section) under the same hash matters: a
      // repeated key keeps its first line, as a walk would find it.
      if (!fresh && at->second != kAmbiguous &&
          (at->second < d.headers[h] || d.lines[at->second].key != ln.key))
        at->second = kAmbiguous;
    }
  }
}

// Walks the characters of one line's text. For ANSI text a lead byte and
// its trail form one character, so a trail byte never reads as '[', ']',
// '=' or ';'. Units is char (ANSI bytes) or char16_t.
template <class Unit>
struct LineText {
  const Unit* p;
  size_t n;
  UINT cp;

  size_t step(size_t i) const {
    if constexpr (sizeof(Unit) == 1) {
      if (i + 1 < n && p[i + 1] != 0 && cp::isLeadByte(cp, static_cast<unsigned char>(p[i]))) return 2;
    }
    return 1;
  }
  std::u16string conv(size_t a, size_t b) const {
    if constexpr (sizeof(Unit) == 1) {
      return cp::toWide(cp, std::string_view(p + a, b - a));
    } else {
      return std::u16string(p + a, b - a);
    }
  }
};

template <class Unit>
void parseLine(const LineText<Unit>& t, Line& ln) {
  // A NUL ends the text; the rest of the line is kept but not read.
  size_t end = 0;
  while (end < t.n && t.p[end] != 0) end += t.step(end);
  if (end > t.n) end = t.n;
  size_t i = 0;
  while (i < end && (t.p[i] == ' ' || t.p[i] == '\t')) ++i;
  if (i == end) {
    ln.kind = Kind::Blank;
    return;
  }
  if (t.p[i] == ';') return;
  if (t.p[i] == '[') {
    for (size_t j = i + 1; j < end;) {
      size_t s = t.step(j);
      if (s == 1 && t.p[j] == ']') {
        ln.kind = Kind::Section;
        ln.name = std::u16string(trim(t.conv(i + 1, j)));
        ln.key = fold(ln.name);
        return;
      }
      j += s;
    }
    return;
  }
  for (size_t j = i; j < end;) {
    size_t s = t.step(j);
    if (s == 1 && t.p[j] == '=') {
      std::u16string name(trim(t.conv(i, j)));
      if (name.empty()) return;
      ln.kind = Kind::Key;
      ln.name = std::move(name);
      ln.key = fold(ln.name);
      ln.value = std::u16string(trim(t.conv(j + 1, end)));
      return;
    }
    j += s;
  }
}

std::shared_ptr<Doc> parse(std::string bytes, UINT codePage) {
  auto d = std::make_shared<Doc>();
  d->raw = std::move(bytes);
  d->codePage = codePage;
  const std::string& r = d->raw;
  d->utf16 = r.size() >= 2 && static_cast<unsigned char>(r[0]) == 0xFF && static_cast<unsigned char>(r[1]) == 0xFE;
  if (d->utf16) {
    // Decode whole units; an odd last byte stays in the raw text only.
    size_t units = (r.size() - 2) / 2;
    std::u16string u(units, u'\0');
    for (size_t k = 0; k < units; ++k)
      u[k] = static_cast<char16_t>(static_cast<unsigned char>(r[2 + 2 * k]) |
                                   static_cast<unsigned char>(r[3 + 2 * k]) << 8);
    size_t start = 0;
    while (start < units) {
      size_t nl = u.find(u'\n', start);
      size_t stop = nl == std::u16string::npos ? units : nl + 1;
      size_t textEnd = nl == std::u16string::npos ? units : nl;
      if (textEnd > start && u[textEnd - 1] == u'\r') --textEnd;
      Line ln;
      ln.off = 2 + 2 * start;
      ln.len = 2 * (stop - start);
      parseLine(LineText<char16_t>{u.data() + start, textEnd - start, codePage}, ln);
      d->lines.push_back(std::move(ln));
      start = stop;
    }
    if (!d->lines.empty()) {
      // Hand the odd byte, if any, to the last line so it is written back.
      d->lines.back().len = r.size() - d->lines.back().off;
    } else if (r.size() > 2) {
      Line ln;
      ln.off = 2;
      ln.len = r.size() - 2;
      d->lines.push_back(std::move(ln));
    }
  } else {
    // No trail byte of a double-byte code page is below 0x40, so lines can
    // be split on the LF byte before walking characters.
    size_t start = 0;
    while (start < r.size()) {
      size_t nl = r.find('\n', start);
      size_t stop = nl == std::string::npos ? r.size() : nl + 1;
      size_t textEnd = nl == std::string::npos ? r.size() : nl;
      if (textEnd > start && r[textEnd - 1] == '\r') --textEnd;
      Line ln;
      ln.off = start;
      ln.len = stop - start;
      parseLine(LineText<char>{r.data() + start, textEnd - start, codePage}, ln);
      d->lines.push_back(std::move(ln));
      start = stop;
    }
  }
  finish(*d);
  return d;
}

// Parses one line of `d` whose raw bytes are in place: the same reading the
// whole-file parse gives the line.
void parseRawLine(const Doc& d, Line& ln) {
  if (d.utf16) {
    const size_t units = ln.len / 2;
    std::u16string u(units, u'\0');
    for (size_t k = 0; k < units; ++k)
      u[k] = static_cast<char16_t>(static_cast<unsigned char>(d.raw[ln.off + 2 * k]) |
                                   static_cast<unsigned char>(d.raw[ln.off + 2 * k + 1]) << 8);
    size_t end = units;
    if (end > 0 && u[end - 1] == u'\n') --end;
    if (end > 0 && u[end - 1] == u'\r') --end;
    parseLine(LineText<char16_t>{u.data(), end, d.codePage}, ln);
  } else {
    const char* p = d.raw.data() + ln.off;
    size_t end = ln.len;
    if (end > 0 && p[end - 1] == '\n') --end;
    if (end > 0 && p[end - 1] == '\r') --end;
    parseLine(LineText<char>{p, end, d.codePage}, ln);
  }
}

// Index into d.headers of the first section named `key` (folded), or npos.
size_t findSection(const Doc& d, const std::u16string& key) {
  auto it = d.sectionIndex.find(sectionHash(key));
  if (it == d.sectionIndex.end()) return std::string::npos;
  if (it->second != kAmbiguous)
    return d.lines[d.headers[it->second]].key == key ? it->second : std::string::npos;
  for (size_t h = 0; h < d.headers.size(); ++h)
    if (d.lines[d.headers[h]].key == key) return h;
  return std::string::npos;
}

// The first key line named `key` (folded) in the section of headers[h],
// which findSection gave; npos when there is none.
size_t findKeyLine(const Doc& d, size_t h, const std::u16string& key) {
  if (!d.walkKeys) {
    auto it = d.keyIndex.find(keyHash(d.lines[d.headers[h]].key, key));
    if (it == d.keyIndex.end()) return std::string::npos;
    if (it->second != kAmbiguous) {
      const size_t k = it->second;
      return k > d.headers[h] && k < d.sectionEnd(h) && d.lines[k].key == key ? k : std::string::npos;
    }
  }
  for (size_t k = d.headers[h] + 1; k < d.sectionEnd(h); ++k)
    if (d.lines[k].kind == Kind::Key && d.lines[k].key == key) return k;
  return std::string::npos;
}

const Line* findKey(const Doc& d, size_t h, const std::u16string& key) {
  size_t k = findKeyLine(d, h, key);
  return k == std::string::npos ? nullptr : &d.lines[k];
}

// ---- Files and the parse cache ----------------------------------------------

int64_t mtimeNs(const struct stat& st) {
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

int64_t nowNs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// One cached parse per file, keyed by (device, inode, size, mtime in ns).
// The entry keeps the parsed file open: while it is open its inode cannot
// be freed and handed to a new file, so the key can only match the very
// file that was parsed. Every write of the layer makes a new inode, so such
// a change never matches; the layer's own writes put the parse of what
// they wrote into the cache, so a sequence of writes parses a file once.
//
// Someone else rewriting the file in place (same inode) within one tick of
// the file-system clock can leave size and mtime unchanged. As git does
// for its index, an entry whose mtime is too close to the moment its
// content was last seen is "racy": its bytes are compared with the file's
// before it is trusted (a read, but no parse). Once the file has stayed
// unchanged for longer than kRacyNs, the key alone is trusted.
struct CacheEntry {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime = 0;
  int64_t seenAt = 0;  // the content was known equal to doc->raw at this time
  UINT codePage = 0;
  int fd = -1;
  std::shared_ptr<Doc> doc;
};

constexpr size_t kCacheMax = 64;
constexpr int64_t kRacyNs = 100 * 1000 * 1000;

struct Cache {
  std::mutex mu;
  std::unordered_map<std::string, CacheEntry> map;

  void clear() {
    std::lock_guard<std::mutex> lk(mu);
    for (auto& [k, e] : map) ::close(e.fd);
    map.clear();
  }
};

Cache& cache() {
  static Cache* c = [] {
    auto* p = new Cache;
    detail::onRootChange([] { cache().clear(); });
    return p;
  }();
  return *c;
}

// Puts `entry` in the cache under `host`, closing the descriptor of the
// entry it replaces, or of the first in the map when the cache is full.
void putEntry(Cache& c, const std::string& host, CacheEntry entry) {
  std::lock_guard<std::mutex> lk(c.mu);
  auto it = c.map.find(host);
  if (it != c.map.end()) {
    ::close(it->second.fd);
    c.map.erase(it);
  } else if (c.map.size() >= kCacheMax) {
    ::close(c.map.begin()->second.fd);
    c.map.erase(c.map.begin());
  }
  c.map.emplace(host, std::move(entry));
}

int readAll(int fd, size_t hint, std::string& out) {
  out.resize(hint);
  size_t got = 0;
  while (true) {
    if (got == out.size()) out.resize(out.size() + 4096);
    ssize_t r = zplat::sys::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  return 0;
}

// The parse of an open file. On success `fd` is either handed to the cache
// or closed; on failure it is closed. `take` removes the parse from the
// cache for a writer, which may then change it (nobody else holds it once
// its use count is one); a reader shares it.
// Returns null with an errno value in `err`.
std::shared_ptr<Doc> docOf(const std::string& host, int fd, const struct stat& st, bool take, int& err) {
  err = 0;
  UINT codePage = cp::ansiCodePage();
  Cache& c = cache();
  std::shared_ptr<Doc> cached;
  {
    std::lock_guard<std::mutex> lk(c.mu);
    auto it = c.map.find(host);
    if (it != c.map.end()) {
      CacheEntry& e = it->second;
      if (e.doc && e.dev == st.st_dev && e.ino == st.st_ino && e.size == st.st_size && e.mtime == mtimeNs(st) &&
          e.codePage == codePage) {
        if (e.seenAt - e.mtime >= kRacyNs) {
          auto doc = e.doc;
          if (take) {
            ::close(e.fd);
            c.map.erase(it);
          }
          ::close(fd);
          return doc;
        }
        cached = e.doc;
      }
      if (take) {
        ::close(e.fd);
        c.map.erase(it);
      }
    }
  }
  int64_t seenAt = nowNs();
  std::string bytes;
  err = readAll(fd, static_cast<size_t>(st.st_size), bytes);
  if (err != 0) {
    ::close(fd);
    return nullptr;
  }
  std::shared_ptr<Doc> doc = cached && cached->raw == bytes ? cached : parse(std::move(bytes), codePage);
  if (static_cast<off_t>(doc->raw.size()) != st.st_size) {
    // Changed in place while being read: use it once, do not cache it.
    ::close(fd);
    return doc;
  }
  if (take) {
    // The writer puts back what it ends with.
    ::close(fd);
    return doc;
  }
  putEntry(c, host, CacheEntry{st.st_dev, st.st_ino, st.st_size, mtimeNs(st), seenAt, codePage, fd, doc});
  return doc;
}

// Caches `doc` as the content of the open file `fd` (which it takes), known
// equal at `seenAt` to the file of status `st`.
void remember(const std::string& host, int fd, std::shared_ptr<Doc> doc, int64_t seenAt, const struct stat& st) {
  if (static_cast<off_t>(doc->raw.size()) != st.st_size) {
    ::close(fd);
    return;
  }
  UINT codePage = doc->codePage;
  putEntry(cache(), host, CacheEntry{st.st_dev, st.st_ino, st.st_size, mtimeNs(st), seenAt, codePage, fd, std::move(doc)});
}

// Opens a file for parsing: its descriptor and status, or an errno value.
// Anything but a regular file is refused (EISDIR for a folder, else EACCES).
int openRegular(const std::string& host, int& fd, struct stat& st) {
  fd = zplat::sys::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  int err = 0;
  if (zplat::sys::fstat(fd, &st) != 0) err = errno;
  else if (!S_ISREG(st.st_mode)) err = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
  if (err != 0) {
    ::close(fd);
    fd = -1;
  }
  return err;
}

// The cached parse of the file of status `st` when the cache entry may be
// trusted without reading the file (its key matches and it is not racy);
// else null.
std::shared_ptr<Doc> trustedDoc(const std::string& host, const struct stat& st) {
  UINT codePage = cp::ansiCodePage();
  Cache& c = cache();
  std::lock_guard<std::mutex> lk(c.mu);
  auto it = c.map.find(host);
  if (it == c.map.end()) return nullptr;
  const CacheEntry& e = it->second;
  if (e.doc && e.dev == st.st_dev && e.ino == st.st_ino && e.size == st.st_size && e.mtime == mtimeNs(st) &&
      e.codePage == codePage && e.seenAt - e.mtime >= kRacyNs)
    return e.doc;
  return nullptr;
}

// Windows paths of files with a cached parse and their host paths. Mapping
// a Windows path looks up every folder of it without regard to case; for a
// file whose parse the cache holds, a stat of the remembered host path that
// finds the very inode the cache holds open answers the same.
//
// A file that was found missing keeps the deepest folder on its way that
// exists, with that folder's identity and stamps: while the folder is the
// same and unchanged, no entry of it was made, removed or renamed, so the
// file is still missing and one stat answers what a scan of every folder
// without regard to case answered. As for the parses, a folder changed too
// close to the moment it was seen could change again within one tick of
// the file-system clock unseen, so such an answer is not kept.
struct MissingFolder {
  std::string host;  // the deepest existing folder; empty: not known missing
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t mtime = 0;
  int64_t ctime = 0;
};
// What the last look found, kept under the path's change stamp taken before
// it: while the stamp comes back the same, nothing changed in any folder on
// the way to the file (nor the file itself, an entry of the last one), so the
// status stands without a stat, across read passes.
struct StampedLook {
  uint64_t stamp = 0;  // 0: nothing kept
  struct stat st {};
  bool isFile = false;
  bool absent = false;
};
struct MemoEntry {
  std::string host;
  MissingFolder missing;
  StampedLook look;
};
struct PathMemo {
  std::mutex mu;
  std::unordered_map<std::u16string, MemoEntry> map;
};

PathMemo& pathMemo() {
  static PathMemo* m = [] {
    auto* p = new PathMemo;
    detail::onRootChange([] {
      PathMemo& k = pathMemo();
      std::lock_guard<std::mutex> lk(k.mu);
      k.map.clear();
    });
    return p;
  }();
  return *m;
}

struct Located {
  std::string host;
  struct stat st;
  bool isFile;
  bool absent;  // the stat found no file
};
thread_local detail::PassMap<std::u16string, Located, 4 * kCacheMax> t_passLocated;

DWORD locateNow(const std::u16string& full, std::string& host, struct stat& st, bool& isFile, bool& absent);

bool cachedInode(const std::string& host, const struct stat& st) {
  Cache& c = cache();
  std::lock_guard<std::mutex> lk(c.mu);
  auto it = c.map.find(host);
  return it != c.map.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino;
}

// The host path of `file`, and in `st` its status with `isFile` true when it
// is a regular file (stat'ed once here for the caller).
//   absent out (optional): true in a read pass when the file was found not to
//          exist, so a read need not try to open it
DWORD locate(const WCHAR* file, std::string& host, struct stat& st, bool& isFile, bool* absent = nullptr) {
  isFile = false;
  if (absent) *absent = false;
  if (!file || !*file) return ERROR_INVALID_PARAMETER;
  std::u16string full(file);
  if (full.find_first_of(u"\\/:") == std::u16string::npos) full = detail::machineRef()->windowsDir + u"\\" + full;
  // In a read pass, a file located once stays where it was (and as it was)
  // until this process writes.
  const uint64_t pass = detail::readPassStamp();
  if (pass != 0)
    if (const Located* kept = t_passLocated.find(pass, full)) {
      host = kept->host;
      st = kept->st;
      isFile = kept->isFile;
      if (absent) *absent = kept->absent;
      return ERROR_SUCCESS;
    }
  bool missing = false;
  DWORD err = locateNow(full, host, st, isFile, missing);
  if (err == ERROR_SUCCESS && pass != 0 && detail::readPassStamp() == pass) {
    t_passLocated.keep(pass, full, Located{host, st, isFile, missing});
    if (absent) *absent = missing;
  }
  return err;
}

int64_t ctimeNs(const struct stat& st) { return int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec; }

int watchedFolderStat(const std::string& dir, struct stat& st) {
  const uint64_t pass = detail::readPassStamp();
  if (pass == 0) return detail::passStat(dir, st);
  auto kept = detail::keptWhileWatched<std::shared_ptr<const struct stat>, 256>(
      rootDir() + "/fs", dir, pass, [&]() -> std::shared_ptr<const struct stat> {
        auto now = std::make_shared<struct stat>();
        return zplat::sys::stat(dir.c_str(), now.get()) == 0 ? now : nullptr;
      });
  if (!kept) return detail::passStat(dir, st);
  st = *kept;
  return 0;
}

// Keeps what the look under `stamp` found for `full` (its memo entry made).
void stampLook(const std::u16string& full, uint64_t stamp, const struct stat& st, bool isFile, bool absent) {
  if (stamp == 0) return;
  PathMemo& m = pathMemo();
  std::lock_guard<std::mutex> lk(m.mu);
  if (auto it = m.map.find(full); it != m.map.end()) it->second.look = StampedLook{stamp, st, isFile, absent};
}

DWORD locateNow(const std::u16string& full, std::string& host, struct stat& st, bool& isFile, bool& absent) {
  absent = false;
  PathMemo& m = pathMemo();
  MissingFolder missing;
  // Taken before any look: a change after it gives another stamp.
  const uint64_t stamp = zplat_PathChangeStamp(full.c_str(), FALSE);
  {
    std::lock_guard<std::mutex> lk(m.mu);
    auto it = m.map.find(full);
    if (it != m.map.end()) {
      host = it->second.host;
      missing = it->second.missing;
      const StampedLook& look = it->second.look;
      if (stamp != 0 && look.stamp == stamp) {
        st = look.st;
        isFile = look.isFile;
        absent = look.absent;
        return ERROR_SUCCESS;
      }
    }
  }
  if (!missing.host.empty()) {
    // Every missing file under the same folder checks that folder: once a
    // pass is enough, and no pass at all while the folder watch reports no
    // change on the way to it (folder_watch.h).
    struct stat folder;
    if (watchedFolderStat(missing.host, folder) == 0 && S_ISDIR(folder.st_mode) && folder.st_dev == missing.dev &&
        folder.st_ino == missing.ino && mtimeNs(folder) == missing.mtime && ctimeNs(folder) == missing.ctime) {
      std::memset(&st, 0, sizeof st);
      absent = true;
      stampLook(full, stamp, st, false, true);
      return ERROR_SUCCESS;
    }
  } else if (!host.empty() && zplat::sys::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && cachedInode(host, st)) {
    isFile = true;
    stampLook(full, stamp, st, true, false);
    return ERROR_SUCCESS;
  }
  fs::Resolved where;
  if (DWORD err = fs::resolve(full.c_str(), where); err != ERROR_SUCCESS) return err;
  host = where.host;
  const int64_t seenAt = nowNs();
  const int statResult = zplat::sys::stat(host.c_str(), &st);
  absent = statResult != 0 && errno == ENOENT;
  isFile = statResult == 0 && S_ISREG(st.st_mode);
  MemoEntry entry{host, {}};
  struct stat folder;
  if (absent && !where.existing.empty() && zplat::sys::stat(where.existing.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
      mtimeNs(folder) + kRacyNs < seenAt && ctimeNs(folder) + kRacyNs < seenAt)
    entry.missing = MissingFolder{where.existing, folder.st_dev, folder.st_ino, mtimeNs(folder), ctimeNs(folder)};
  // A file found by a full lookup is kept only with a missing folder's
  // stamps or as the parse cache's inode, as above: under the change stamp
  // it needs neither.
  if (stamp != 0 && (statResult == 0 || absent)) {
    entry.look = StampedLook{stamp, st, isFile, absent};
    if (absent) std::memset(&entry.look.st, 0, sizeof entry.look.st);
  }
  std::lock_guard<std::mutex> lk(m.mu);
  if (m.map.size() >= 4 * kCacheMax) m.map.clear();
  m.map[full] = std::move(entry);
  return ERROR_SUCCESS;
}

// The parse of the file for reading, or null with an errno value.
//   st, isFile in: the file's status as locate gave it
std::shared_ptr<const Doc> loadForRead(const std::string& host, struct stat& st, bool isFile, int& err) {
  // The entry holds its inode open, so a matching key is the very file.
  if (isFile)
    if (std::shared_ptr<Doc> doc = trustedDoc(host, st)) return doc;
  int fd = -1;
  if ((err = openRegular(host, fd, st)) != 0) return nullptr;
  return docOf(host, fd, st, false, err);
}

// ---- Edits -------------------------------------------------------------------

// Whether `codePage` writes every ASCII character as its own byte (asked of
// the encoder once per code page and thread).
bool asciiPlainPage(UINT codePage) {
  thread_local UINT page = 0;
  thread_local bool plain = false;
  if (page != codePage || page == 0) {
    std::u16string ascii;
    for (char16_t c = 1; c < 0x80; ++c) ascii.push_back(c);
    const std::string bytes = cp::fromWide(codePage, ascii);
    plain = bytes.size() == ascii.size();
    for (size_t i = 0; plain && i < ascii.size(); ++i) plain = bytes[i] == static_cast<char>(ascii[i]);
    page = codePage;
  }
  return plain;
}

// A rewrite plan over a parsed file: lines dropped or replaced, new lines
// inserted after a line, new lines at the end. Only new text is encoded;
// every other line is copied byte for byte.
class Editor {
 public:
  explicit Editor(Doc& d) : d_(d), drop_(d.lines.size(), 0) {}

  const Doc& doc() const { return d_; }
  bool changed() const { return changed_; }
  void drop(size_t line) { drop_[line] = 1, changed_ = true; }
  bool dropped(size_t line) const { return drop_[line] != 0; }
  void replace(size_t line, std::u16string text) {
    // A line that already reads exactly so is left alone: rewriting the
    // whole file for it would only cost a replacement on disk.
    if (repl_.count(line) == 0 && sameLine(line, text)) return;
    repl_[line] = std::move(text);
    changed_ = true;
  }
  void insertAfter(size_t line, std::u16string text) { after_[line].push_back(std::move(text)), changed_ = true; }

  // Whether line `k` of the file reads exactly `text` and its CR LF, as a
  // new line of that text would be written; compared without encoding
  // where the text is ASCII and the code page writes ASCII as is.
  bool sameLine(size_t k, std::u16string_view text) const {
    const Line& ln = d_.lines[k];
    const char* raw = d_.raw.data() + ln.off;
    if (d_.utf16) {
      if (ln.len != 2 * (text.size() + 2)) return false;
      for (size_t i = 0; i < text.size(); ++i)
        if (raw[2 * i] != static_cast<char>(text[i] & 0xFF) || raw[2 * i + 1] != static_cast<char>(text[i] >> 8))
          return false;
      return std::memcmp(raw + 2 * text.size(), "\r\0\n\0", 4) == 0;
    }
    if (!asciiIsPlain()) return encodedSame(ln, text);
    for (char16_t c : text)
      if (c >= 0x80) return encodedSame(ln, text);
    if (ln.len != text.size() + 2) return false;
    for (size_t i = 0; i < text.size(); ++i)
      if (raw[i] != static_cast<char>(text[i])) return false;
    return raw[text.size()] == '\r' && raw[text.size() + 1] == '\n';
  }
  void append(std::u16string text) { end_.push_back(std::move(text)), changed_ = true; }

  // Where a new key of section h goes: after its last line that is kept and
  // not blank (the header at least).
  size_t keyInsertPoint(size_t h) const {
    size_t at = d_.headers[h];
    for (size_t k = at + 1; k < d_.sectionEnd(h); ++k)
      if (!drop_[k] && d_.lines[k].kind != Kind::Blank) at = k;
    return at;
  }

  // The new file and its parse. Kept lines keep their parse (moved out of
  // the old one when `steal`, which leaves the old parse unusable); only new
  // lines are parsed. Where a new line does not start a line of its own
  // (after a last line without a line end) the whole text is parsed again.
  std::shared_ptr<Doc> render(bool steal) {
    auto nd = std::make_shared<Doc>();
    nd->utf16 = d_.utf16;
    nd->codePage = d_.codePage;
    std::string& out = nd->raw;
    out.reserve(d_.raw.size() + 256);
    if (d_.utf16) out.append("\xFF\xFE", 2);
    nd->lines.reserve(d_.lines.size() + end_.size() + 8);
    bool atLineStart = true, whole = false;
    auto emit = [&](const std::u16string& text) {
      if (!atLineStart) {
        endOpenLine(out);
        whole = true;
      }
      Line ln;
      ln.off = out.size();
      put(out, text);
      put(out, u"\r\n");
      ln.len = out.size() - ln.off;
      atLineStart = true;
      if (text.find(u'\n') != std::u16string::npos) whole = true;  // more than one line
      if (whole) return;
      parseRawLine(*nd, ln);
      nd->lines.push_back(std::move(ln));
    };
    for (size_t k = 0; k < d_.lines.size(); ++k) {
      Line& ln = d_.lines[k];
      if (!drop_[k]) {
        if (auto r = repl_.find(k); r != repl_.end()) {
          emit(r->second);
        } else if (ln.len > 0) {
          const size_t at = out.size();
          out.append(d_.raw, ln.off, ln.len);
          atLineStart = endsWithNewline(ln);
          if (!whole) {
            nd->lines.push_back(steal ? std::move(ln) : ln);
            nd->lines.back().off = at;
          }
        }
      }
      if (auto a = after_.find(k); a != after_.end())
        for (auto& t : a->second) emit(t);
    }
    for (auto& t : end_) emit(t);
    if (whole) return parse(std::move(out), d_.codePage);
    finish(*nd);
    return nd;
  }

 private:
  // Ends a last line that has no LF before new lines follow it. A lone CR
  // there only needs its LF (a second CR would become part of the text); an
  // odd byte left after the last UTF-16 unit is no character and is
  // dropped, so that the new lines stay aligned.
  void endOpenLine(std::string& out) const {
    if (d_.utf16) {
      if ((out.size() & 1) != 0) out.pop_back();
      bool cr = out.size() >= 4 && out[out.size() - 2] == '\r' && out[out.size() - 1] == 0;
      put(out, cr ? u"\n" : u"\r\n");
    } else {
      put(out, !out.empty() && out.back() == '\r' ? u"\n" : u"\r\n");
    }
  }

  bool endsWithNewline(const Line& ln) const {
    if (d_.utf16)
      return ln.len >= 2 && (ln.len & 1) == 0 && d_.raw[ln.off + ln.len - 2] == '\n' && d_.raw[ln.off + ln.len - 1] == 0;
    return d_.raw[ln.off + ln.len - 1] == '\n';
  }

  // The line compared through the encoder itself.
  bool encodedSame(const Line& ln, std::u16string_view text) const {
    std::string line;
    put(line, text);
    put(line, u"\r\n");
    return line.size() == ln.len && d_.raw.compare(ln.off, ln.len, line) == 0;
  }

  // Whether the file's code page writes every ASCII character as its own
  // byte (asked of the encoder once per code page).
  bool asciiIsPlain() const { return asciiPlainPage(d_.codePage); }

  void put(std::string& out, std::u16string_view text) const {
    if (d_.utf16) {
      for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
      }
    } else {
      out += cp::fromWide(d_.codePage, text);
    }
  }

  Doc& d_;
  std::vector<uint8_t> drop_;
  // Only the lines a call touches have entries: a call is one key or one
  // section, however long the file.
  std::unordered_map<size_t, std::u16string> repl_;
  std::unordered_map<size_t, std::vector<std::u16string>> after_;
  std::vector<std::u16string> end_;
  bool changed_ = false;
};

std::u16string headerLine(std::u16string_view name) { return u"[" + std::u16string(name) + u"]"; }
std::u16string keyLine(std::u16string_view key, std::u16string_view value) {
  std::u16string line;
  line.reserve(key.size() + 1 + value.size());
  line.append(key).push_back(u'=');
  line.append(value);
  return line;
}

void setKey(Editor& e, std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  const Doc& d = e.doc();
  size_t h = findSection(d, fold(section));
  if (h == std::string::npos) {
    e.append(headerLine(section));
    e.append(keyLine(key, value));
    return;
  }
  size_t k = findKeyLine(d, h, fold(key));
  if (k != std::string::npos) {
    e.replace(k, keyLine(d.lines[k].name, value));
    return;
  }
  e.insertAfter(e.keyInsertPoint(h), keyLine(key, value));
}

void deleteKey(Editor& e, std::u16string_view section, std::u16string_view key) {
  const Doc& d = e.doc();
  std::u16string fs = fold(section), fk = fold(key);
  for (size_t h = 0; h < d.headers.size(); ++h) {
    if (d.lines[d.headers[h]].key != fs) continue;
    for (size_t k = d.headers[h] + 1; k < d.sectionEnd(h); ++k)
      if (d.lines[k].kind == Kind::Key && d.lines[k].key == fk) e.drop(k);
  }
}

void deleteSection(Editor& e, std::u16string_view section) {
  const Doc& d = e.doc();
  std::u16string fs = fold(section);
  for (size_t h = 0; h < d.headers.size(); ++h) {
    if (d.lines[d.headers[h]].key != fs) continue;
    for (size_t k = d.headers[h]; k < d.sectionEnd(h); ++k) e.drop(k);
  }
}

void replaceSection(Editor& e, std::u16string_view section, const std::vector<std::u16string>& entries) {
  const Doc& d = e.doc();
  size_t h = findSection(d, fold(section));
  if (h == std::string::npos) {
    e.append(headerLine(section));
    for (auto& s : entries) e.append(s);
    return;
  }
  // A section of key lines only (blank lines may end it) is written as
  // its entries right after the header: the leading key lines that already
  // read as the entries do are kept as they are, and only the rest is
  // replaced. The bytes are those of the full replacement; an unchanged
  // section costs no encoding and no write.
  const size_t first = d.headers[h] + 1, end = d.sectionEnd(h);
  size_t keys = first;
  while (keys < end && d.lines[keys].kind == Kind::Key) ++keys;
  bool plain = true;
  for (size_t k = keys; k < end && plain; ++k) plain = d.lines[k].kind == Kind::Blank;
  if (plain) {
    size_t same = 0;
    while (same < entries.size() && first + same < keys && e.sameLine(first + same, entries[same])) ++same;
    for (size_t k = first + same; k < keys; ++k) e.drop(k);
    const size_t at = first + same - 1;  // the header when none is kept
    for (size_t i = same; i < entries.size(); ++i) e.insertAfter(at, entries[i]);
    return;
  }
  for (size_t k = first; k < end; ++k)
    if (d.lines[k].kind == Kind::Key) e.drop(k);
  size_t at = e.keyInsertPoint(h);
  for (auto& s : entries) e.insertAfter(at, s);
}

enum class WriteKind { Set, Delete };

struct KeyWriteArgs {
  const WCHAR* section;
  const WCHAR* key;
  const WCHAR* value;
};

// WritePrivateProfileStringW's edit: a NULL key deletes the section, a NULL
// value the key.
void applyKeyWrite(Editor& e, void* p) {
  auto* w = static_cast<KeyWriteArgs*>(p);
  if (!w->key) deleteSection(e, w->section);
  else if (!w->value) deleteKey(e, w->section, w->key);
  else setKey(e, w->section, w->key, w->value);
}

void flushHeldFor(const std::string& host);

// ---- Held key writes ---------------------------------------------------------
//
// Between zplat_BeginProfileWrites and zplat_EndProfileWrites a thread's
// key writes to one file are kept in memory and written at the end as one
// replacement of the file, with the bytes the same writes made one at a
// time would have left. Only plain writes are held: a section and a key of
// printable ASCII without brackets, '=' or outer blanks, and a value
// without line ends. Anything else that touches the file on this thread (a
// delete, a section write, a list read, a write through another spelling
// of the path) first writes what is held, so the order of effects stays.
// A key read of the file on this thread answers what is held.

struct HeldWrite {
  std::u16string section;
  std::u16string key;
  std::u16string value;
};

struct Held {
  std::u16string file;  // as the caller spelled it
  std::string host;
  int depth = 0;
  std::vector<HeldWrite> writes;
  // fold(section) U+0001 fold(key) -> the last write of that key, for the
  // first `indexed` writes: a read brings it up to date, so that a run of
  // writes with no read between them costs no index.
  mutable std::unordered_map<std::u16string, size_t> latest;
  mutable size_t indexed = 0;
};

thread_local std::vector<std::unique_ptr<Held>> t_held;


// Read-modify-write of one file under its cross-process lock. The file is
// parsed only when the cache has no parse of its current content; the
// parse of the new content goes into the cache.
BOOL writeFile(const WCHAR* file, WriteKind kind, void (*edit)(Editor&, void*), void* arg) {
  std::string host;
  struct stat st;
  bool isFile = false;
  if (DWORD err = locate(file, host, st, isFile); err != ERROR_SUCCESS) {
    SetLastError(err);
    return FALSE;
  }
  if (!t_held.empty()) {
    // What this thread holds for the file goes first.
    flushHeldFor(host);
    if (DWORD err = locate(file, host, st, isFile); err != ERROR_SUCCESS) {
      SetLastError(err);
      return FALSE;
    }
  }
  // A call that would change nothing in a file whose cached parse can be
  // trusted is answered from the parse alone: its effect (the file holds
  // the key as asked) held when the file was looked at, so it needs neither
  // the lock nor a read.
  if (isFile) {
    if (std::shared_ptr<Doc> doc = trustedDoc(host, st)) {
      if (attrs::stored(host, st) & FILE_ATTRIBUTE_READONLY) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
      }
      Editor e(*doc);
      edit(e, arg);
      if (!e.changed()) {
        if (zplat::faults::hit("profile.written.kill")) ::_exit(86);
        return TRUE;
      }
    }
  }
  size_t slash = host.find_last_of('/');
  if (slash == std::string::npos || zplat::sys::stat(host.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  hostfs::KeyLock lock(host);
  if (!lock.ok()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  int fd = -1;
  int rc = openRegular(host, fd, st);
  bool missing = rc == ENOENT;
  if (rc != 0 && !missing) {
    SetLastError(hostfs::errnoToWin32(rc));
    return FALSE;
  }
  if (missing && kind == WriteKind::Delete) return TRUE;
  if (!missing && (attrs::stored(host, st) & FILE_ATTRIBUTE_READONLY)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::shared_ptr<Doc> doc;
  int64_t seenAt = nowNs();
  if (missing) {
    doc = parse(std::string(), cp::ansiCodePage());
  } else {
    // A separate descriptor for the cache: docOf takes `fd`.
    int keep = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    doc = docOf(host, fd, st, true, rc);
    if (!doc) {
      if (keep >= 0) ::close(keep);
      SetLastError(hostfs::errnoToWin32(rc));
      return FALSE;
    }
    fd = keep;
  }
  Editor e(*doc);
  edit(e, arg);
  if (e.changed()) {
    if (fd >= 0) ::close(fd);
    fd = -1;
    std::shared_ptr<Doc> next = e.render(doc.use_count() == 1);
    doc.reset();
    hostfs::durableWrite();
    if (int err = hostfs::replaceFile(host, next->raw.data(), next->raw.size(), true, &fd); err != 0) {
      SetLastError(hostfs::errnoToWin32(err));
      return FALSE;
    }
    seenAt = nowNs();
    doc = std::move(next);
    if (zplat::sys::fstat(fd, &st) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd >= 0) remember(host, fd, std::move(doc), seenAt, st);
  // Lets a test end the process between two profile writes of a sequence
  // (a save killed half-way) at the write it names by count; a write that
  // changed nothing counts too, so that the count does not depend on the
  // file's earlier content.
  if (zplat::faults::hit("profile.written.kill")) ::_exit(86);
  return TRUE;
}

std::u16string heldName(std::u16string_view section, std::u16string_view key) {
  std::u16string n;
  n.reserve(section.size() + 1 + key.size());
  for (char16_t c : section) n.push_back(foldChar(c));
  n.push_back(u'\x1');
  for (char16_t c : key) n.push_back(foldChar(c));
  return n;
}

bool plainName(const WCHAR* s, bool isKey) {
  if (!s || !*s || *s == u' ' || (isKey && (*s == u';' || *s == u'['))) return false;
  const WCHAR* p = s;
  for (; *p; ++p) {
    if (*p < 0x20 || *p > 0x7E || *p == u'[' || *p == u']') return false;
    if (isKey && *p == u'=') return false;
  }
  return p[-1] != u' ';
}

bool plainValue(const WCHAR* v) {
  for (; *v; ++v)
    if (*v == u'\r' || *v == u'\n') return false;
  return true;
}

Held* heldByHost(const std::string& host) {
  for (auto& h : t_held)
    if (h->host == host) return h.get();
  return nullptr;
}

// The line `text` would be in a file of `d`'s form (an ANSI file of this
// machine's code page when there is none yet), read back as the parser reads
// it.
Line roundTrip(const Doc* d, std::u16string_view text) {
  Doc t;
  t.utf16 = d && d->utf16;
  t.codePage = d ? d->codePage : cp::ansiCodePage();
  if (t.utf16) {
    for (char16_t c : text) {
      t.raw.push_back(static_cast<char>(c & 0xFF));
      t.raw.push_back(static_cast<char>(c >> 8));
    }
    t.raw.append("\r\0\n\0", 4);
  } else {
    t.raw = cp::fromWide(t.codePage, text);
    t.raw.append("\r\n");
  }
  Line ln;
  ln.len = t.raw.size();
  parseRawLine(t, ln);
  return ln;
}

// Whether key line `name` of `d`, written again, reads back under that name.
// A name of printable ASCII that the parser read as a key (trimmed, no '=',
// not begun by ';' or '[') always does where the file writes ASCII as is;
// any other name is written and read back to see.
bool readsBackAsItself(const Doc& d, const std::u16string& name) {
  bool ascii = d.utf16 || asciiPlainPage(d.codePage);
  for (size_t i = 0; ascii && i < name.size(); ++i) ascii = name[i] >= 0x20 && name[i] <= 0x7E;
  if (ascii) return true;
  const Line back = roundTrip(&d, keyLine(name, u""));
  return back.kind == Kind::Key && back.name == name;
}

// Applies held writes to one parse as the same writes one at a time would:
// a key already in the file is replaced where it is, a new key goes after the
// last non-blank line of its section (behind the keys added there before it),
// a new section goes at the end with its keys. `exact` turns false when a
// line the file already holds would not read back under its own name once
// rewritten; the writes must then go one at a time.
struct HeldEdit {
  const std::vector<HeldWrite>* writes;
  bool exact = true;
};

void applyHeld(Editor& e, void* arg) {
  auto* run = static_cast<HeldEdit*>(arg);
  run->exact = true;
  const Doc& d = e.doc();
  struct Added {
    std::u16string header;
    std::vector<std::u16string> lines;
    std::vector<std::u16string> names;  // folded
  };
  std::vector<Added> added;  // new sections, in order
  std::unordered_map<std::u16string, size_t> addedAt;
  // New keys of sections the file has: per insertion line, in order.
  std::unordered_map<size_t, std::vector<std::pair<std::u16string, std::u16string>>> inserted;
  std::vector<uint8_t> named;  // lines whose name was found to read back as itself
  // The last text of each replaced line: a line written twice and left as
  // it was is no change, as two writes one at a time would leave the file.
  // A write that leaves its line reading as it does has no entry.
  std::unordered_map<size_t, std::u16string> replaced;
  std::u16string fk, text;  // reused: most writes replace a line with itself
  // A run's writes mostly share one section: its name is folded and looked
  // up once (the parse does not change before the run's end, and a section
  // the run adds is noted as it is added).
  const std::u16string* lastSection = nullptr;
  std::u16string fs;
  size_t addedIndex = std::string::npos, h = std::string::npos;
  for (const HeldWrite& w : *run->writes) {
    if (!lastSection || *lastSection != w.section) {
      fs = fold(w.section);
      lastSection = &w.section;
      auto a = addedAt.find(fs);
      addedIndex = a != addedAt.end() ? a->second : std::string::npos;
      h = addedIndex == std::string::npos ? findSection(d, fs) : std::string::npos;
    }
    fk.assign(w.key);
    for (char16_t& c : fk) c = foldChar(c);
    if (addedIndex != std::string::npos) {
      Added& sec = added[addedIndex];
      size_t i = 0;
      while (i < sec.names.size() && sec.names[i] != fk) ++i;
      if (i < sec.names.size()) {
        sec.lines[i] = keyLine(sec.lines[i].substr(0, sec.lines[i].find(u'=')), w.value);
      } else {
        sec.lines.push_back(keyLine(w.key, w.value));
        sec.names.push_back(fk);
      }
      continue;
    }
    if (h == std::string::npos) {
      addedIndex = added.size();
      addedAt.emplace(fs, addedIndex);
      added.push_back(Added{headerLine(w.section), {keyLine(w.key, w.value)}, {fk}});
      continue;
    }
    const size_t k = findKeyLine(d, h, fk);
    if (k != std::string::npos) {
      const std::u16string& name = d.lines[k].name;
      if (named.empty()) named.resize(d.lines.size());
      if (!named[k]) {
        if (!readsBackAsItself(d, name)) {
          run->exact = false;
          return;
        }
        named[k] = 1;
      }
      text.assign(name).push_back(u'=');
      text.append(w.value);
      if (e.sameLine(k, text)) replaced.erase(k);
      else replaced[k] = text;
      continue;
    }
    auto& list = inserted[e.keyInsertPoint(h)];
    size_t i = 0;
    while (i < list.size() && list[i].first != fk) ++i;
    if (i < list.size())
      list[i].second = keyLine(list[i].second.substr(0, list[i].second.find(u'=')), w.value);
    else
      list.emplace_back(fk, keyLine(w.key, w.value));
  }
  for (auto& [line, text] : replaced) e.replace(line, std::move(text));
  for (auto& [at, list] : inserted)
    for (auto& [name, text] : list) e.insertAfter(at, std::move(text));
  for (Added& sec : added) {
    e.append(std::move(sec.header));
    for (auto& text : sec.lines) e.append(std::move(text));
  }
}

// Writes what `h` holds; it holds nothing afterwards. Returns the write's
// result; its last error on failure.
BOOL flushHeld(Held& h) {
  if (h.writes.empty()) return TRUE;
  std::vector<HeldWrite> writes = std::move(h.writes);
  h.writes.clear();
  h.latest.clear();
  h.indexed = 0;
  HeldEdit run{&writes};
  if (!writeFile(h.file.c_str(), WriteKind::Set, applyHeld, &run)) return FALSE;
  if (run.exact) return TRUE;
  BOOL ok = TRUE;
  for (const HeldWrite& w : writes) {
    KeyWriteArgs one{w.section.c_str(), w.key.c_str(), w.value.c_str()};
    if (!writeFile(h.file.c_str(), WriteKind::Set, applyKeyWrite, &one)) ok = FALSE;
  }
  return ok;
}

void flushHeldFor(const std::string& host) {
  if (t_held.empty()) return;
  if (Held* h = heldByHost(host)) flushHeld(*h);
}

// ---- Reads -------------------------------------------------------------------

struct Answer {
  bool isList = false;
  bool isDefault = false;
  std::u16string value;
  std::vector<std::u16string> list;
};

// The parse of `file` for reading. What this thread holds for the file is
// handed out in `held` when the caller answers key reads from it; without
// `held` it is written first.
std::shared_ptr<const Doc> loadFile(const WCHAR* file, const Held** held = nullptr) {
  std::string host;
  struct stat st;
  bool isFile = false, absent = false;
  if (locate(file, host, st, isFile, &absent) != ERROR_SUCCESS) return nullptr;
  if (!t_held.empty()) {
    if (Held* h = heldByHost(host); h && !h->writes.empty()) {
      if (held) {
        *held = h;
      } else {
        flushHeld(*h);
        if (locate(file, host, st, isFile, &absent) != ERROR_SUCCESS) return nullptr;
      }
    }
  }
  if (absent) return nullptr;
  int err = 0;
  return loadForRead(host, st, isFile, err);
}

std::u16string defaultText(const WCHAR* def) {
  std::u16string s = def ? std::u16string(def) : std::u16string();
  while (!s.empty() && isBlank(s.back())) s.pop_back();
  return s;
}

// The value of a key, or nullopt-like false when the key is absent.
bool lookup(const Doc* d, const WCHAR* section, const WCHAR* key, std::u16string& value,
            const Held* held = nullptr) {
  if (held) {
    for (; held->indexed < held->writes.size(); ++held->indexed) {
      const HeldWrite& w = held->writes[held->indexed];
      held->latest[heldName(w.section, w.key)] = held->indexed;
    }
    if (auto it = held->latest.find(heldName(section, key)); it != held->latest.end()) {
      const HeldWrite& w = held->writes[it->second];
      value = std::u16string(unquote(roundTrip(d, keyLine(w.key, w.value)).value));
      return true;
    }
  }
  if (!d) return false;
  size_t h = findSection(*d, fold(section));
  if (h == std::string::npos) return false;
  const Line* ln = findKey(*d, h, fold(key));
  if (!ln) return false;
  value = std::u16string(unquote(ln->value));
  return true;
}

Answer getString(const WCHAR* section, const WCHAR* key, const WCHAR* def, const WCHAR* file) {
  Answer a;
  const Held* held = nullptr;
  auto d = loadFile(file, section && key ? &held : nullptr);
  if (!section) {
    a.isList = true;
    if (d) {
      std::unordered_set<std::u16string> seen;
      for (size_t h : d->headers)
        if (seen.insert(d->lines[h].key).second) a.list.push_back(d->lines[h].name);
    }
    return a;
  }
  if (!key) {
    a.isList = true;
    size_t h = d ? findSection(*d, fold(section)) : std::string::npos;
    if (h != std::string::npos) {
      std::unordered_set<std::u16string> seen;
      for (size_t k = d->headers[h] + 1; k < d->sectionEnd(h); ++k)
        if (d->lines[k].kind == Kind::Key && seen.insert(d->lines[k].key).second) a.list.push_back(d->lines[k].name);
    }
    return a;
  }
  if (!lookup(d.get(), section, key, a.value, held)) {
    a.isDefault = true;
    a.value = defaultText(def);
  }
  return a;
}

std::vector<std::u16string> sectionEntries(const WCHAR* section, const WCHAR* file) {
  std::vector<std::u16string> r;
  auto d = loadFile(file);
  if (!d) return r;
  size_t h = findSection(*d, fold(section));
  if (h == std::string::npos) return r;
  for (size_t k = d->headers[h] + 1; k < d->sectionEnd(h); ++k)
    if (d->lines[k].kind == Kind::Key) r.push_back(keyLine(d->lines[k].name, d->lines[k].value));
  return r;
}

UINT parseInt(std::u16string_view v) {
  size_t i = 0;
  while (i < v.size() && isBlank(v[i])) ++i;
  bool neg = false;
  if (i < v.size() && (v[i] == u'-' || v[i] == u'+')) neg = v[i++] == u'-';
  uint32_t n = 0;
  while (i < v.size() && v[i] >= u'0' && v[i] <= u'9') n = n * 10u + static_cast<uint32_t>(v[i++] - u'0');
  return neg ? 0u - n : n;
}

UINT getInt(const WCHAR* section, const WCHAR* key, INT def, const WCHAR* file) {
  if (!section || !key) return static_cast<UINT>(def);
  const Held* held = nullptr;
  auto d = loadFile(file, &held);
  std::u16string v;
  if (!lookup(d.get(), section, key, v, held) || v.empty()) return static_cast<UINT>(def);
  return parseInt(v);
}

// ---- Buffers -----------------------------------------------------------------

// Copies a value: cut to nSize-1 units. The A form never splits a
// double-byte character.
template <class C>
DWORD packValue(const std::basic_string<C>& v, C* out, DWORD n, bool isDefault) {
  if (!out || n == 0) return 0;
  size_t len = v.size();
  bool cut = len > n - 1;
  if (cut) {
    len = n - 1;
    if constexpr (sizeof(C) == 1) {
      UINT codePage = cp::ansiCodePage();
      size_t i = 0;
      while (i < len) {
        size_t s = cp::isLeadByte(codePage, static_cast<unsigned char>(v[i])) && i + 1 < v.size() ? 2 : 1;
        if (i + s > len) break;
        i += s;
      }
      len = i;
    }
  }
  std::memcpy(out, v.data(), len * sizeof(C));
  out[len] = 0;
  if (cut) SetLastError(ERROR_MORE_DATA);
  else if (isDefault) SetLastError(ERROR_FILE_NOT_FOUND);
  return static_cast<DWORD>(len);
}

// Copies a list as NUL-separated names with a final extra NUL; when it does
// not fit, cut to nSize-2 units, two NULs, return nSize-2.
template <class C>
DWORD packList(const std::vector<std::basic_string<C>>& items, C* out, DWORD n) {
  if (!out || n == 0) return 0;
  size_t total = 0;
  for (auto& s : items) total += s.size() + 1;
  if (total + 1 <= n || (total == 0 && n >= 1)) {
    size_t at = 0;
    for (auto& s : items) {
      std::memcpy(out + at, s.data(), s.size() * sizeof(C));
      at += s.size();
      out[at++] = 0;
    }
    out[at] = 0;
    if (total == 0 && n >= 2) out[1] = 0;
    return static_cast<DWORD>(total);
  }
  if (n < 2) {
    out[0] = 0;
    return 0;
  }
  size_t room = n - 2, at = 0;
  UINT codePage = sizeof(C) == 1 ? cp::ansiCodePage() : 0;
  for (auto& s : items) {
    for (size_t i = 0; i < s.size() && at < room;) {
      size_t step = 1;
      if constexpr (sizeof(C) == 1) {
        if (i + 1 < s.size() && cp::isLeadByte(codePage, static_cast<unsigned char>(s[i]))) step = 2;
      }
      if (at + step > room) break;
      for (size_t k = 0; k < step; ++k) out[at++] = s[i++];
      if (at >= room) break;
    }
    if (at >= room) break;
    out[at++] = 0;
  }
  while (at < n) out[at++] = 0;
  SetLastError(ERROR_MORE_DATA);
  return n - 2;
}

// ---- ANSI arguments ------------------------------------------------------------

struct WideArg {
  bool null = true;
  std::u16string text;
  explicit WideArg(const char* s) {
    if (s) null = false, text = cp::toWide(0, s);
  }
  const WCHAR* get() const { return null ? nullptr : text.c_str(); }
};

std::string narrow(const std::u16string& s) { return cp::fromWide(0, s); }

}  // namespace
}  // namespace zplat::profile

using namespace zplat::profile;

ZPLAT_API DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                                LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Answer a = getString(lpAppName, lpKeyName, lpDefault, lpFileName);
  if (a.isList) return packList(a.list, lpReturnedString, nSize);
  return packValue(a.value, lpReturnedString, nSize, a.isDefault);
}

ZPLAT_API DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                                LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WideArg app(lpAppName), key(lpKeyName), def(lpDefault), file(lpFileName);
  Answer a = getString(app.get(), key.get(), def.get(), file.get());
  if (a.isList) {
    std::vector<std::string> items;
    for (auto& s : a.list) items.push_back(narrow(s));
    return packList(items, lpReturnedString, nSize);
  }
  return packValue(narrow(a.value), lpReturnedString, nSize, a.isDefault);
}

ZPLAT_API UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault,
                                            LPCWSTR lpFileName) {
  return getInt(lpAppName, lpKeyName, nDefault, lpFileName);
}

ZPLAT_API UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  WideArg app(lpAppName), key(lpKeyName), file(lpFileName);
  return getInt(app.get(), key.get(), nDefault, file.get());
}

ZPLAT_API DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                                 LPCWSTR lpFileName) {
  if (!lpAppName || !lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    if (lpReturnedString && nSize > 0) lpReturnedString[0] = 0;
    return 0;
  }
  return packList(sectionEntries(lpAppName, lpFileName), lpReturnedString, nSize);
}

ZPLAT_API BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                                 LPCWSTR lpFileName) {
  if (!lpAppName && !lpKeyName && !lpString) return FALSE;  // flush: nothing is ever buffered
  if (!lpAppName || !lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!t_held.empty() && lpKeyName && lpString && plainName(lpAppName, false) && plainName(lpKeyName, true) &&
      plainValue(lpString)) {
    for (auto& h : t_held) {
      if (h->file != lpFileName) continue;
      h->writes.push_back(HeldWrite{lpAppName, lpKeyName, lpString});
      return TRUE;
    }
  }
  KeyWriteArgs w{lpAppName, lpKeyName, lpString};
  WriteKind kind = lpKeyName && lpString ? WriteKind::Set : WriteKind::Delete;
  return writeFile(lpFileName, kind, applyKeyWrite, &w);
}

ZPLAT_API BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                                 LPCSTR lpFileName) {
  if (!lpAppName && !lpKeyName && !lpString) return FALSE;
  WideArg app(lpAppName), key(lpKeyName), value(lpString), file(lpFileName);
  return WritePrivateProfileStringW(app.get(), key.get(), value.get(), file.get());
}

namespace {
struct SectionWrite {
  const WCHAR* section;
  const WCHAR* data;
};
}  // namespace

ZPLAT_API BOOL WINAPI WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName) {
  if (!lpAppName || !lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SectionWrite w{lpAppName, lpString};
  return writeFile(
      lpFileName, lpString ? WriteKind::Set : WriteKind::Delete,
      [](Editor& e, void* p) {
        auto* w = static_cast<SectionWrite*>(p);
        if (!w->data) return deleteSection(e, w->section);
        std::vector<std::u16string> entries;
        for (const WCHAR* s = w->data; *s; s += std::char_traits<char16_t>::length(s) + 1) entries.push_back(s);
        replaceSection(e, w->section, entries);
      },
      &w);
}

ZPLAT_API BOOL WINAPI zplat_BeginProfileWrites(LPCWSTR lpFileName) {
  if (!lpFileName || !*lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (auto& h : t_held)
    if (h->file == lpFileName) {
      ++h->depth;
      return TRUE;
    }
  std::string host;
  struct stat st;
  bool isFile = false;
  if (DWORD err = locate(lpFileName, host, st, isFile); err != ERROR_SUCCESS) {
    SetLastError(err);
    return FALSE;
  }
  // A write that would fail is not held: it fails on its own call, as it
  // would without the run. So is one through a second spelling of a file
  // already held.
  if (heldByHost(host)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (isFile && (zplat::attrs::stored(host, st) & FILE_ATTRIBUTE_READONLY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The folder the run's replacement lands in: a file found there is in a
  // folder, so only a missing file needs the look.
  size_t slash = host.find_last_of('/');
  struct stat dir;
  if (slash == std::string::npos ||
      (!isFile && (zplat::sys::stat(host.substr(0, slash).c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)))) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  auto h = std::make_unique<Held>();
  h->file = lpFileName;
  h->host = host;
  h->depth = 1;
  t_held.push_back(std::move(h));
  return TRUE;
}

ZPLAT_API ULONGLONG WINAPI zplat_ProfileContentId(LPCWSTR lpFileName) {
  std::string host;
  struct stat st;
  bool isFile = false;
  if (!lpFileName || !*lpFileName || locate(lpFileName, host, st, isFile) != ERROR_SUCCESS) return 0;
  if (Held* h = heldByHost(host); h && !h->writes.empty()) return 0;
  // The status now, not the read pass's: a change another process made
  // since the pass began must give another number.
  if (zplat::sys::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  if (std::shared_ptr<Doc> doc = trustedDoc(host, st)) return doc->serial;
  int fd = -1, err = 0;
  if (openRegular(host, fd, st) != 0) return 0;
  // A racy or unknown parse is read again: equal bytes keep the cached
  // parse, and with it its number.
  std::shared_ptr<Doc> doc = docOf(host, fd, st, false, err);
  return doc ? doc->serial : 0;
}

ZPLAT_API BOOL WINAPI zplat_EndProfileWrites(LPCWSTR lpFileName) {
  for (size_t i = 0; lpFileName && i < t_held.size(); ++i) {
    Held& h = *t_held[i];
    if (h.file != lpFileName) continue;
    if (--h.depth > 0) return TRUE;
    const BOOL ok = flushHeld(h);
    const DWORD err = GetLastError();
    t_held.erase(t_held.begin() + static_cast<long>(i));
    if (!ok) SetLastError(err);
    return ok;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
