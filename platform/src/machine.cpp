// The emulated machine, kept in <root>/machine.ini so that every process of a
// root sees one machine.
//
// The file is "key=value" lines in UTF-8, "#" comments, and a last line "end":
// the writer always puts it there, so a file cut short (by hand, or a copy
// that stopped) is told apart from a complete one. Parsing is strict: an
// unknown key is skipped (an older build reading a newer file), anything else
// that does not parse makes the whole file count as malformed, and the machine
// falls back to the defaults rather than to half of a file.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "change_queue.h"
#include "civiltime.h"
#include "hostfs.h"
#include "root.h"
#include "sysio.h"
#include "zplat/host.h"

namespace zplat {
namespace {

// ---- Values -----------------------------------------------------------------

bool parseUnsigned(std::string_view s, uint64_t max, uint64_t& out) {
  if (s.empty()) return false;
  unsigned base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  uint64_t v = 0;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    if (v > (max - d) / base) return false;
    v = v * base + d;
  }
  out = v;
  return true;
}

bool parseSigned(std::string_view s, int64_t min, int64_t max, int64_t& out) {
  bool neg = !s.empty() && s[0] == '-';
  if (neg) s.remove_prefix(1);
  uint64_t mag;
  uint64_t limit = neg ? static_cast<uint64_t>(-(min + 1)) + 1 : static_cast<uint64_t>(max);
  if (!parseUnsigned(s, limit, mag)) return false;
  out = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
  return true;
}

// Strict UTF-8 (no overlong forms, no surrogates) to UTF-16.
bool utf8ToUtf16(std::string_view s, std::u16string& out) {
  out.clear();
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      n = 4;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return true;
}

// UTF-16 to UTF-8; false on an unpaired surrogate.
bool utf16ToUtf8(std::u16string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return false;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return true;
}

// ---- The key table ------------------------------------------------------------

// A key's reader returns nullptr or the reason the value was refused; its
// writer returns false when the value cannot be written (strings only).
struct Field {
  const char* key;
  const char* (*set)(MachineState&, std::string_view);
  bool (*get)(const MachineState&, std::string&);
};

template <auto M>
using MemberType = std::remove_reference_t<decltype(std::declval<MachineState&>().*M)>;

template <auto M>
Field unsignedField(const char* key) {
  using T = MemberType<M>;
  return Field{key,
               [](MachineState& m, std::string_view v) -> const char* {
                 uint64_t x;
                 if (!parseUnsigned(v, static_cast<uint64_t>(static_cast<T>(~T(0))), x))
                   return "not an unsigned number in range";
                 m.*M = static_cast<T>(x);
                 return nullptr;
               },
               [](const MachineState& m, std::string& out) {
                 out = std::to_string(static_cast<uint64_t>(m.*M));
                 return true;
               }};
}

template <auto M>
Field signedField(const char* key) {
  using T = MemberType<M>;
  return Field{key,
               [](MachineState& m, std::string_view v) -> const char* {
                 int64_t x;
                 if (!parseSigned(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), x))
                   return "not a number in range";
                 m.*M = static_cast<T>(x);
                 return nullptr;
               },
               [](const MachineState& m, std::string& out) {
                 out = std::to_string(static_cast<int64_t>(m.*M));
                 return true;
               }};
}

template <auto M>
Field boolField(const char* key) {
  return Field{key,
               [](MachineState& m, std::string_view v) -> const char* {
                 if (v == "1" || v == "true") {
                   m.*M = true;
                 } else if (v == "0" || v == "false") {
                   m.*M = false;
                 } else {
                   return "not 0, 1, true or false";
                 }
                 return nullptr;
               },
               [](const MachineState& m, std::string& out) {
                 out = m.*M ? "1" : "0";
                 return true;
               }};
}

bool storableText(std::u16string_view s, size_t maxUnits) {
  if (s.size() > maxUnits) return false;
  for (char16_t c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

template <auto M, size_t MaxUnits>
Field textField(const char* key) {
  return Field{key,
               [](MachineState& m, std::string_view v) -> const char* {
                 std::u16string s;
                 if (!utf8ToUtf16(v, s)) return "not valid UTF-8";
                 if (!storableText(s, MaxUnits)) return "too long, or holds control characters";
                 m.*M = std::move(s);
                 return nullptr;
               },
               [](const MachineState& m, std::string& out) {
                 return storableText(m.*M, MaxUnits) && utf16ToUtf8(m.*M, out);
               }};
}

// The installed fonts: "TYPE:FACE" entries separated by '|' (empty: none).
constexpr size_t kMaxFonts = 4096;
constexpr size_t kMaxFaceUnits = 63;

bool foldedEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Why a list cannot be stored; nullptr when it can.
const char* fontListFault(const std::vector<InstalledFont>& fonts) {
  if (fonts.size() > kMaxFonts) return "more than 4096 fonts";
  for (size_t i = 0; i < fonts.size(); ++i) {
    const InstalledFont& f = fonts[i];
    if (f.type > 7) return "a font type is not 0-7";
    if (f.face.empty() || !storableText(f.face, kMaxFaceUnits)) return "a face is empty, over 63 units or holds control characters";
    if (f.face.find(u'|') != std::u16string::npos) return "a face holds '|'";
    // One font per family: a second font of a family is never listed.
    for (size_t j = 0; j < i; ++j)
      if (foldedEqual(fonts[j].face, f.face)) return "a face is listed twice";
  }
  return nullptr;
}

Field fontsField(const char* key) {
  return Field{key,
               [](MachineState& m, std::string_view v) -> const char* {
                 std::vector<InstalledFont> fonts;
                 while (!v.empty()) {
                   const size_t bar = v.find('|');
                   std::string_view entry = v.substr(0, bar);
                   v = bar == std::string_view::npos ? std::string_view() : v.substr(bar + 1);
                   const size_t colon = entry.find(':');
                   if (colon == std::string_view::npos) return "an entry is not TYPE:FACE";
                   uint64_t type;
                   if (!parseUnsigned(entry.substr(0, colon), 7, type)) return "a font type is not 0-7";
                   InstalledFont f;
                   f.type = static_cast<DWORD>(type);
                   if (!utf8ToUtf16(entry.substr(colon + 1), f.face)) return "not valid UTF-8";
                   fonts.push_back(std::move(f));
                   if (fonts.size() > kMaxFonts) return "more than 4096 fonts";
                 }
                 if (const char* fault = fontListFault(fonts)) return fault;
                 m.fonts = std::move(fonts);
                 return nullptr;
               },
               [](const MachineState& m, std::string& out) {
                 if (fontListFault(m.fonts)) return false;
                 out.clear();
                 std::string face;
                 for (const InstalledFont& f : m.fonts) {
                   if (!utf16ToUtf8(f.face, face)) return false;
                   if (!out.empty()) out += '|';
                   out += std::to_string(f.type);
                   out += ':';
                   out += face;
                 }
                 return true;
               }};
}

const Field kFields[] = {
    unsignedField<&MachineState::osMajor>("osMajor"),
    unsignedField<&MachineState::osMinor>("osMinor"),
    unsignedField<&MachineState::osBuild>("osBuild"),
    unsignedField<&MachineState::platformId>("platformId"),
    textField<&MachineState::csdVersion, 127>("csdVersion"),
    unsignedField<&MachineState::servicePackMajor>("servicePackMajor"),
    unsignedField<&MachineState::servicePackMinor>("servicePackMinor"),
    unsignedField<&MachineState::suiteMask>("suiteMask"),
    unsignedField<&MachineState::productType>("productType"),
    boolField<&MachineState::isAdmin>("isAdmin"),
    textField<&MachineState::userName, 256>("userName"),
    textField<&MachineState::computerName, 15>("computerName"),
    unsignedField<&MachineState::ansiCodePage>("ansiCodePage"),
    unsignedField<&MachineState::userLcid>("userLcid"),
    unsignedField<&MachineState::systemLcid>("systemLcid"),
    signedField<&MachineState::country>("country"),
    textField<&MachineState::windowsDir, 259>("windowsDir"),
    textField<&MachineState::hostProcess, 259>("hostProcess"),
    boolField<&MachineState::fakeClock>("fakeClock"),
    unsignedField<&MachineState::fakeTick>("fakeTick"),
    unsignedField<&MachineState::fakeTickWraps>("fakeTickWraps"),
    signedField<&MachineState::fakeLocalTimeMs>("fakeLocalTimeMs"),
    signedField<&MachineState::tzBias>("tzBias"),
    fontsField("fonts"),
};

// Parses the whole file; on failure `why` says where and `out` is untouched.
bool parse(std::string_view text, MachineState& out, std::string& why) {
  MachineState m;
  size_t pos = 0;
  int line = 0;
  bool ended = false;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view ln = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    ++line;
    // A last line without its newline that does not parse was cut short.
    const std::string where =
        nl == std::string_view::npos ? "truncated: line " + std::to_string(line) : "line " + std::to_string(line);
    if (!ln.empty() && ln.back() == '\r') ln.remove_suffix(1);
    if (ended) {
      if (ln.empty()) continue;
      why = "line " + std::to_string(line) + ": text after the \"end\" line";
      return false;
    }
    if (ln.empty() || ln[0] == '#') continue;
    if (ln == "end") {
      ended = true;
      continue;
    }
    size_t eq = ln.find('=');
    bool keyOk = eq != std::string_view::npos && eq != 0;
    for (size_t i = 0; keyOk && i < eq; ++i) {
      char c = ln[i];
      keyOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    }
    if (!keyOk) {
      why = where + ": not a key=value line";
      return false;
    }
    std::string_view key = ln.substr(0, eq);
    std::string_view value = ln.substr(eq + 1);
    for (const Field& f : kFields) {
      if (key != f.key) continue;
      if (const char* err = f.set(m, value)) {
        why = where + ": " + std::string(key) + ": " + err;
        return false;
      }
      break;
    }
  }
  if (!ended) {
    why = "truncated: no \"end\" line";
    return false;
  }
  out = std::move(m);
  return true;
}

bool serialize(const MachineState& m, std::string& out, std::string& why) {
  out = "# The emulated machine of this root (docs/platform-machine.md).\n";
  std::string v;
  for (const Field& f : kFields) {
    if (!f.get(m, v)) {
      why = std::string(f.key) + ": the value is too long, holds control characters or is not valid UTF-16";
      return false;
    }
    out += f.key;
    out += '=';
    out += v;
    out += '\n';
  }
  out += "end\n";
  return true;
}

// ---- The cache ------------------------------------------------------------------

struct Stamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const struct stat& st) {
  Stamp s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

Stamp stampOf(const std::string& path) {
  struct stat st;
  if (zplat::sys::stat(path.c_str(), &st) != 0) return Stamp();
  return stampOf(st);
}

struct Cache {
  std::mutex mu;
  std::string path;  // empty: not yet known for the current root
  bool loaded = false;
  Stamp stamp;
  std::shared_ptr<const MachineState> state;
  std::string error;  // why the file in use is malformed; empty when it is not
  // The file the state was read from, kept open: while the path still names
  // it, a stat of the descriptor tells whether it changed without walking
  // the path. Every write of the file replaces it by rename, which takes
  // the old file's last link; an edit in place changes its stamp.
  int fd = -1;
  // A watch on the root folder: while it is armed and quiet, nothing has
  // happened to the machine file since the last look, and the hot calls
  // answer without a look at the file system. Any sign of trouble (no
  // watch, a lost one, an overflowing queue) falls back to the look.
  // Held in the process's change queue, made at its epoch `watchEpoch`.
  int watchWd = -1;
  uint64_t watchEpoch = 0;
  std::vector<detail::changes::Notice> notices;  // kept for its capacity
};

void closeWatch(Cache& c) {
  if (c.watchWd >= 0) detail::changes::release(detail::changes::kMachine, c.watchEpoch, c.watchWd);
  c.watchWd = -1;
}

Cache& cache() {
  static Cache* c = [] {
    detail::onRootChange([] {
      Cache& k = cache();
      std::lock_guard<std::mutex> lk(k.mu);
      k.path.clear();
      k.loaded = false;
      if (k.fd >= 0) ::close(k.fd);
      k.fd = -1;
      closeWatch(k);
      k.state.reset();
      k.error.clear();
    });
    return new Cache;  // never destroyed: other statics may ask at exit
  }();
  return *c;
}

std::string machinePath() { return rootDir() + "/machine.ini"; }

// Reads the file into `out`. A missing file is the defaults; false (with
// `why`) when the file is malformed or unreadable.
bool load(const std::string& path, MachineState& out, std::string& why) {
  std::string text;
  int err = hostfs::readFile(path, text);
  if (err == ENOENT) {
    out = MachineState();
    return true;
  }
  if (err != 0) {
    why = std::string("cannot read: ") + std::strerror(err);
    return false;
  }
  return parse(text, out, why);
}

// The read pass in which this thread last found the cache up to date.
thread_local uint64_t t_checkedInPass = 0;

void refreshNow(Cache& c);

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Arms the watch on the root folder when it is not; the caller holds c.mu
// and looks at the file right after, so no change slips between the two.
void armWatch(Cache& c) {
  bool lost = false;
  c.notices.clear();
  const uint64_t epoch = detail::changes::take(detail::changes::kMachine, c.notices, lost);
  if (epoch != c.watchEpoch || lost) closeWatch(c);
  c.watchEpoch = epoch;
  if (epoch == 0) return;  // no instance: look at the file each time
  if (c.watchWd < 0) c.watchWd = detail::changes::add(detail::changes::kMachine, epoch, rootDir().c_str(), kWatchMask);
}

// True when the armed watch saw nothing that touches the machine file since
// the last call; drops the root folder's other news.
bool watchQuiet(Cache& c) {
  if (c.watchWd < 0 || detail::changes::moved(c.watchEpoch)) return false;
  bool lost = false;
  c.notices.clear();
  if (detail::changes::take(detail::changes::kMachine, c.notices, lost) != c.watchEpoch) return false;
  if (lost) {
    closeWatch(c);
    return false;
  }
  bool quiet = true;
  for (const detail::changes::Notice& n : c.notices) {
    if (n.wd != c.watchWd) continue;
    if (n.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
      // The folder went away or moved: the path may name another one now.
      if (!(n.mask & IN_IGNORED)) closeWatch(c);
      c.watchWd = -1;
      quiet = false;
    } else if (n.name == "machine.ini") {
      quiet = false;
    }
  }
  return quiet;
}

// Brings the cache up to date; the caller holds c.mu. Checked once per read
// pass: the hot calls (code pages, the tick, the version) come many times
// in one operation. Outside a pass the folder's watch answers when it is
// armed, so a tick or a code page costs no look at the file.
void refresh(Cache& c) {
  const uint64_t pass = detail::readPassStamp();
  if (pass != 0 && c.loaded && t_checkedInPass == pass) return;
  if (c.loaded && watchQuiet(c)) {
    t_checkedInPass = pass;
    return;
  }
  armWatch(c);
  refreshNow(c);
  t_checkedInPass = pass;
}

void refreshNow(Cache& c) {
  if (c.loaded && c.fd >= 0) {
    struct stat st;
    if (zplat::sys::fstat(c.fd, &st) == 0 && st.st_nlink > 0 && stampOf(st) == c.stamp) return;
  }
  if (c.path.empty()) c.path = machinePath();
  Stamp now = stampOf(c.path);
  if (c.loaded && now == c.stamp && (c.fd >= 0 || !now.exists)) return;
  if (c.fd >= 0) ::close(c.fd);
  c.fd = now.exists ? zplat::sys::open(c.path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (c.fd >= 0) {
    // The stamp of the very file that is read next; a file replaced between
    // the two is read again at the next call.
    struct stat st;
    if (zplat::sys::fstat(c.fd, &st) == 0) now = stampOf(st);
  }
  MachineState m;
  std::string why;
  if (load(c.path, m, why)) {
    c.error.clear();
  } else {
    m = MachineState();
    std::string msg = c.path + ": " + why + "; using the default machine";
    if (msg != c.error) std::fprintf(stderr, "zplat: %s\n", msg.c_str());
    c.error = std::move(msg);
  }
  c.state = std::make_shared<const MachineState>(std::move(m));
  c.stamp = now;
  c.loaded = true;
}

void dropCache() {
  Cache& c = cache();
  std::lock_guard<std::mutex> lk(c.mu);
  c.loaded = false;
}

// Writes `m` as the machine file; the caller holds the machine lock.
bool store(const std::string& path, const MachineState& m, std::string* error) {
  std::string text, why;
  if (!serialize(m, text, why)) {
    if (error) *error = why;
    return false;
  }
  int err = hostfs::replaceFile(path, text.data(), text.size());
  if (err != 0) {
    if (error) *error = path + ": cannot write: " + std::strerror(err);
    return false;
  }
  // A fine-grained modification time keeps two quick writes of the same
  // size apart for readers that compare stamps (file systems stamp with a
  // coarse clock of a few milliseconds).
  struct timespec ts[2];
  ::clock_gettime(CLOCK_REALTIME, &ts[1]);
  ts[0] = ts[1];
  ::utimensat(AT_FDCWD, path.c_str(), ts, 0);
  dropCache();
  return true;
}

}  // namespace

MachineState machine() { return *detail::machineRef(); }

std::shared_ptr<const MachineState> detail::machineRef() {
  Cache& c = cache();
  std::lock_guard<std::mutex> lk(c.mu);
  refresh(c);
  return c.state;
}

bool machineError(std::string* why) {
  Cache& c = cache();
  std::lock_guard<std::mutex> lk(c.mu);
  refresh(c);
  if (why) *why = c.error;
  return !c.error.empty();
}

bool updateMachine(void (*change)(MachineState&, void*), void* arg, std::string* error) {
  const std::string path = machinePath();
  if (int err = hostfs::makeDirs(rootDir()); err != 0) {
    if (error) *error = rootDir() + ": cannot create: " + std::strerror(err);
    return false;
  }
  hostfs::KeyLock lock(path);
  if (!lock.ok()) {
    if (error) *error = path + ": cannot take the machine lock";
    return false;
  }
  MachineState m;
  std::string why;
  if (!load(path, m, why)) {
    if (error) *error = path + ": " + why + "; not changed (resetMachine() replaces it)";
    return false;
  }
  change(m, arg);
  return store(path, m, error);
}

std::vector<std::pair<std::string, std::string>> machineKeys(const MachineState& m) {
  std::vector<std::pair<std::string, std::string>> keys;
  for (const Field& f : kFields) {
    std::string v;
    f.get(m, v);
    keys.emplace_back(f.key, v);
  }
  return keys;
}

bool setMachineKey(MachineState& m, const std::string& key, const std::string& value, std::string* why) {
  for (const Field& f : kFields) {
    if (key != f.key) continue;
    MachineState changed = m;
    if (const char* err = f.set(changed, value)) {
      if (why) *why = key + ": " + err;
      return false;
    }
    m = std::move(changed);
    return true;
  }
  if (why) *why = "the machine has no key " + key;
  return false;
}

bool resetMachine(const MachineState& m, std::string* error) {
  const std::string path = machinePath();
  if (int err = hostfs::makeDirs(rootDir()); err != 0) {
    if (error) *error = rootDir() + ": cannot create: " + std::strerror(err);
    return false;
  }
  hostfs::KeyLock lock(path);
  if (!lock.ok()) {
    if (error) *error = path + ": cannot take the machine lock";
    return false;
  }
  return store(path, m, error);
}

namespace clock {

bool setTick(uint32_t tick) {
  return updateMachine([tick](MachineState& m) {
    m.fakeClock = true;
    m.fakeTick = tick;
    m.fakeTickWraps = 0;
  });
}

bool advance(uint32_t ms) {
  return updateMachine([ms](MachineState& m) {
    uint64_t t = (static_cast<uint64_t>(m.fakeTickWraps) << 32 | m.fakeTick) + ms;
    m.fakeClock = true;
    m.fakeTick = static_cast<uint32_t>(t);
    m.fakeTickWraps = static_cast<uint32_t>(t >> 32);
    if (m.fakeLocalTimeMs != 0) m.fakeLocalTimeMs += ms;
  });
}

bool setLocalTime(const SYSTEMTIME& local) {
  if (!civil::valid(local)) return false;
  int64_t ms = civil::toUnixMs(local);
  if (ms == 0) ms = 1;  // 0 means "the host's clock"; one millisecond off is harmless
  return updateMachine([ms](MachineState& m) { m.fakeLocalTimeMs = ms; });
}

bool useRealClock() {
  return updateMachine([](MachineState& m) {
    m.fakeClock = false;
    m.fakeLocalTimeMs = 0;
  });
}

}  // namespace clock
}  // namespace zplat
