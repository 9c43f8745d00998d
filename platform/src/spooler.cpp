// The print spooler over files in the root:
//   spool/printers/<key>/values.bin            the printer (name, driver, DEVMODE, ...)
//   spool/printers/<key>/data/<key>/values.bin its printer data, one folder per data key
//   spool/drivers/<key>/values.bin             a driver (its files as Windows paths)
//   spool/jobs/values.bin                      the next job id
//   spool/jobs/<id>/values.bin                 an open job (printer, document, ...)
// A key is the name upper-cased and escaped (see folderKey), so names that
// differ only in case name one printer, and no name can leave its folder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "folder_watch.h"
#include "handles.h"
#include "hostfs.h"
#include "pass_map.h"
#include "root.h"
#include "sysio.h"
#include "valuestore.h"
#include "zplat/identity_host.h"
#include "zplat/libloader.h"
#include "zplat/spooler_cache_host.h"
#include "zplat/spooler_host.h"
#include "zplat/winbase.h"
#include "zplat/winspool.h"

namespace {

namespace vs = zplat::valuestore;
using zplat::spooler::Scripted;

constexpr size_t kMaxName = MAX_PATH;      // units, printer and driver names
constexpr size_t kMaxDevmode = 64 * 1024;  // far above any real DEVMODE

const char16_t* const kDefaultDataKey = u"PrinterDriverData";

std::string spoolDir() { return zplat::rootDir() + "/spool"; }

std::string folderKeyNow(std::u16string_view name);

// A safe, case-folded folder name for any printer, driver or key name. A
// pure function asked with the same few names on every spooler call: the
// thread's last answers are kept.
std::string folderKey(std::u16string_view name) {
  struct Kept {
    std::u16string name;
    std::string key;
  };
  constexpr size_t kKept = 8;
  thread_local Kept kept[kKept];
  thread_local size_t next = 0;
  for (const Kept& k : kept)
    if (!k.key.empty() && name == k.name) return k.key;
  std::string key = folderKeyNow(name);
  if (key.empty()) return key;
  Kept& k = kept[next];
  next = (next + 1) % kKept;
  k.name.assign(name);
  k.key = key;
  return key;
}

std::string folderKeyNow(std::u16string_view name) {
  std::u16string up = vs::upcase(name);
  std::string out;
  char buf[8];
  for (char16_t c : up) {
    bool plain = (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ' || c == u'_' || c == u'-' ||
                 (c == u'.' && !out.empty());
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      std::snprintf(buf, sizeof buf, "%%%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  if (out.size() > 200) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : out) h = (h ^ c) * 1099511628211ull;
    std::snprintf(buf, sizeof buf, "~");
    char hash[24];
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(h));
    out = out.substr(0, 180) + hash;
  }
  return out;
}

std::string printerFolder(std::u16string_view name) { return spoolDir() + "/printers/" + folderKey(name); }
std::string driverFolder(std::u16string_view name) { return spoolDir() + "/drivers/" + folderKey(name); }
// A pure function of its two names, asked with the same few pairs on
// nearly every printer-data call: the thread's last answers are kept.
struct DataFolderName {
  std::string printer;
  std::u16string key;
  std::string folder;
};
constexpr size_t kDataFolderNames = 4;
std::string dataFolder(const std::string& printer, std::u16string_view key) {
  thread_local DataFolderName names[kDataFolderNames];
  thread_local size_t next = 0;
  for (const DataFolderName& n : names)
    if (!n.folder.empty() && key == n.key && printer == n.printer) return n.folder;
  std::string folder = printer + "/data/" + folderKey(key);
  DataFolderName& n = names[next];
  next = (next + 1) % kDataFolderNames;
  n.printer = printer;
  n.key.assign(key);
  n.folder = folder;
  return folder;
}

// ---- Value lists, cached by file identity -------------------------------

// Value names compare as their upper-cased forms (vs::upcase), and a name
// asked for is looked up as it is: no upper-cased copy is made per look.
struct FoldedHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view s) const {
    uint64_t h = 1469598103934665603ull;
    for (char16_t c : s) h = (h ^ vs::upcase(c)) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};
struct FoldedEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const { return vs::equalNoCase(a, b); }
};

// A parsed values file and an index by upper-cased name. A read of an
// unchanged file costs one stat: every write replaces the file (new inode),
// so the identity changes with the content.
struct Snapshot {
  std::vector<vs::Value> values;
  std::unordered_map<std::u16string, size_t, FoldedHash, FoldedEqual> index;
  const vs::Value* find(std::u16string_view name) const {
    auto it = index.find(name);
    return it == index.end() ? nullptr : &values[it->second];
  }
  // A printer's record of level 2 as GetPrinterW hands it out, laid out at
  // its first request: one operation asks for it many times (each a sizing
  // call and a fetch), and a snapshot never changes once made, so the record
  // of the same file is the same bytes.
  mutable std::once_flag printer2Once;
  mutable std::vector<BYTE> printer2;
  ~Snapshot() { vs::wipe(values); }
};

struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  int64_t mtimeNs = 0;
  bool operator==(const Identity&) const = default;
};

std::mutex g_cacheMu;
std::map<std::string, std::pair<Identity, std::shared_ptr<const Snapshot>>>& cache() {
  static std::map<std::string, std::pair<Identity, std::shared_ptr<const Snapshot>>> c;
  return c;
}

// Loads a folder's values; null with `err` set when the file is corrupt or
// unreadable. A missing file is an empty list.
// What this thread's read pass has read already, by folder.
thread_local zplat::detail::PassMap<std::string, std::shared_ptr<const Snapshot>, 256> t_passMemo;

std::shared_ptr<const Snapshot> snapshotNow(const std::string& folder, DWORD& err);
std::shared_ptr<const Snapshot> snapshot(const std::string& folder, DWORD& err, uint64_t* known = nullptr);
std::shared_ptr<const Snapshot> snapshotWatched(const std::string& folder, uint64_t pass, DWORD& err,
                                                uint64_t& generation);

// The snapshots this thread took last, with the pass that took them and the
// watch generation they were current at. A sheet's callbacks are passes of
// their own that ask for the same few files again: while the generation has
// not moved (no notice of any change, this process's writes included, since
// the snapshot was known current; a root change moves it too) the one kept
// is the one the watched keep below would hand out, without its look-ups by
// path.
struct NearSnapshot {
  std::string folder;
  uint64_t pass = 0;
  uint64_t generation = 0;  // 0: good for its own pass only
  std::shared_ptr<const Snapshot> snap;
};
constexpr size_t kNearSnapshots = 8;
thread_local NearSnapshot t_near[kNearSnapshots];
thread_local size_t t_nearNext = 0;
std::shared_ptr<const Snapshot> snapshotKept(const std::string& folder, uint64_t pass, DWORD& err,
                                             uint64_t& generation);

// `known`, when given, gets the watch generation the snapshot handed out is
// known current at, 0 when none.
std::shared_ptr<const Snapshot> snapshot(const std::string& folder, DWORD& err, uint64_t* known) {
  uint64_t unused = 0;
  uint64_t& current = known ? *known : unused;
  current = 0;
  const uint64_t pass = zplat::detail::readPassStamp();
  if (pass == 0) return snapshotNow(folder, err);
  NearSnapshot* near = nullptr;
  for (NearSnapshot& n : t_near)
    if (n.snap && n.folder == folder) {
      near = &n;
      break;
    }
  if (near) {
    if (near->pass == pass) {
      current = near->generation;
      return near->snap;
    }
    if (near->generation != 0 && zplat::detail::watchGeneration(pass) == near->generation) {
      near->pass = pass;
      current = near->generation;
      return near->snap;
    }
  }
  uint64_t generation = 0;
  auto snap = snapshotKept(folder, pass, err, generation);
  current = generation;
  // A write of this process during the look leaves the answer out, as the
  // pass's own memo does.
  if (!snap || zplat::detail::readPassStamp() != pass) return snap;
  if (!near) {
    near = &t_near[t_nearNext];
    t_nearNext = (t_nearNext + 1) % kNearSnapshots;
    near->folder = folder;
  }
  near->pass = pass;
  near->generation = generation;
  near->snap = snap;
  return snap;
}

// The pass's memo, else the snapshot kept across passes; `generation` gets
// the watch generation the snapshot is known current at, 0 when none.
std::shared_ptr<const Snapshot> snapshotKept(const std::string& folder, uint64_t pass, DWORD& err,
                                             uint64_t& generation) {
  generation = 0;
  if (const auto* kept = t_passMemo.find(pass, folder)) return *kept;
  auto snap = snapshotWatched(folder, pass, err, generation);
  if (snap) t_passMemo.keep(pass, folder, snap);
  return snap;
}

// ---- Snapshots kept across read passes ---------------------------------------
// A pass reads each values file it needs once; the next pass takes the
// snapshot a previous one made while the process's folder watch reports no
// change on the way to the file (folder_watch.h), instead of a stat of it.

// The watched keep of folder_watch.h, telling also the generation the
// snapshot it hands out is current at.
std::shared_ptr<const Snapshot> snapshotWatched(const std::string& folder, uint64_t pass, DWORD& err,
                                                uint64_t& generation) {
  return zplat::detail::keptWhileWatched<std::shared_ptr<const Snapshot>, 256>(
      spoolDir(), folder, pass, [&] { return snapshotNow(folder, err); }, &generation);
}

std::shared_ptr<const Snapshot> snapshotNow(const std::string& folder, DWORD& err) {
  Identity id;
  struct stat st;
  if (zplat::sys::stat(vs::fileOf(folder).c_str(), &st) == 0)
    id = Identity{st.st_dev, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  {
    std::lock_guard<std::mutex> lk(g_cacheMu);
    auto it = cache().find(folder);
    if (it != cache().end() && it->second.first == id) return it->second.second;
  }
  auto snap = std::make_shared<Snapshot>();
  err = vs::load(folder, snap->values);
  if (err != ERROR_SUCCESS) return nullptr;
  for (size_t i = 0; i < snap->values.size(); ++i) snap->index[vs::upcase(snap->values[i].name)] = i;
  std::lock_guard<std::mutex> lk(g_cacheMu);
  cache()[folder] = {id, snap};
  return snap;
}

// Writes of this process to the spooler's records other than printer data
// (printers, drivers, jobs): the driver records a read pass built stay good
// across the process's own writes until this moves.
std::atomic<uint64_t> g_recordWrites{0};

// The snapshot of a printer's data key as this thread's read passes found
// it. One sheet callback reads a dozen values of the same one or two keys,
// each read forming the folder's name and looking it up by that name again;
// the last answers are kept by printer folder and key name as given (a name
// in another case is only a miss). Kept under the pass's stamp, as the
// pass's own memo is (any write of this process moves the stamp, and until
// it moves the pass would hand out the very snapshot anyway), and for later
// passes under the watch generation the snapshot was current at, as
// snapshot() keeps its own.
struct DataSnapshot {
  uint64_t pass = 0;
  uint64_t generation = 0;
  std::string printer;
  std::u16string key;
  std::shared_ptr<const Snapshot> snap;
};
constexpr size_t kDataSnapshots = 4;
std::shared_ptr<const Snapshot> dataSnapshot(const std::string& printer, std::u16string_view key, DWORD& err) {
  thread_local DataSnapshot kept[kDataSnapshots];
  thread_local size_t next = 0;
  const uint64_t pass = zplat::detail::readPassStamp();
  DataSnapshot* found = nullptr;
  if (pass != 0)
    for (DataSnapshot& k : kept)
      if (k.snap && key == k.key && printer == k.printer) {
        if (k.pass == pass) return k.snap;
        if (k.generation != 0 && zplat::detail::watchGeneration(pass) == k.generation) {
          k.pass = pass;
          return k.snap;
        }
        found = &k;
        break;
      }
  uint64_t known = 0;
  auto snap = snapshot(dataFolder(printer, key), err, &known);
  if (pass == 0 || !snap || zplat::detail::readPassStamp() != pass) return snap;
  if (!found) {
    found = &kept[next];
    next = (next + 1) % kDataSnapshots;
    found->printer = printer;
    found->key.assign(key);
  }
  found->pass = pass;
  found->generation = known;
  found->snap = snap;
  return snap;
}

bool isDataFolder(const std::string& folder) { return folder.find("/data/") != std::string::npos; }

// Read-modify-write of a folder's values under its lock.
template <class F>
DWORD modify(const std::string& folder, F change) {
  // Counted before the write lands and again after, as the pass stamp is.
  struct Counted {
    bool on;
    explicit Counted(bool record) : on(record) {
      if (on) g_recordWrites.fetch_add(1, std::memory_order_acq_rel);
    }
    ~Counted() {
      if (on) g_recordWrites.fetch_add(1, std::memory_order_acq_rel);
    }
  } counted(!isDataFolder(folder));
  if (int e = zplat::hostfs::makeDirs(folder)) return zplat::hostfs::errnoToWin32(e);
  zplat::hostfs::KeyLock lock(folder);
  std::vector<vs::Value> values;
  DWORD err = vs::load(folder, values);
  if (err != ERROR_SUCCESS) return err;
  err = change(values);
  if (err == ERROR_SUCCESS) err = vs::save(folder, values);
  vs::wipe(values);
  return err;
}

std::string textBytes(std::u16string_view s) {
  std::string b(reinterpret_cast<const char*>(s.data()), s.size() * 2);
  b.append(2, '\0');
  return b;
}

std::string multiBytes(const std::vector<std::u16string>& list) {
  std::string b;
  for (const auto& s : list) b += textBytes(s);
  b.append(2, '\0');
  return b;
}

std::string dwordBytes(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

void put(std::vector<vs::Value>& values, std::u16string_view name, DWORD type, std::string data) {
  int i = vs::find(values, name);
  if (i >= 0) {
    values[static_cast<size_t>(i)].type = type;
    values[static_cast<size_t>(i)].data = std::move(data);
  } else {
    if (values.size() == values.capacity()) {
      // Grown by hand: a short value's bytes sit inside its record, and a
      // vector that grows would free the old records with them.
      std::vector<vs::Value> larger;
      larger.reserve(values.size() * 2 + 1);
      for (vs::Value& v : values) larger.push_back(std::move(v));
      vs::wipe(values);
      values.swap(larger);
    }
    values.push_back({std::u16string(name), type, std::move(data)});
  }
  // Now the value this one replaced, if any.
  vs::wipe(data);
}

// Text of a stored REG_SZ value, up to its first NUL; "" when absent.
std::u16string text(const Snapshot& s, std::u16string_view name) {
  const vs::Value* v = s.find(name);
  if (!v) return {};
  std::u16string out;
  for (size_t i = 0; i + 1 < v->data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(static_cast<unsigned char>(v->data[i]) |
                                       (static_cast<unsigned char>(v->data[i + 1]) << 8));
    if (!c) break;
    out.push_back(c);
  }
  return out;
}

DWORD dword(const Snapshot& s, std::u16string_view name) {
  const vs::Value* v = s.find(name);
  DWORD d = 0;
  if (v && v->data.size() >= 4) std::memcpy(&d, v->data.data(), 4);
  return d;
}

std::vector<std::u16string> multi(const Snapshot& s, std::u16string_view name) {
  std::vector<std::u16string> out;
  const vs::Value* v = s.find(name);
  if (!v) return out;
  std::u16string cur;
  for (size_t i = 0; i + 1 < v->data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(static_cast<unsigned char>(v->data[i]) |
                                       (static_cast<unsigned char>(v->data[i + 1]) << 8));
    if (c) {
      cur.push_back(c);
    } else if (cur.empty()) {
      break;
    } else {
      out.push_back(cur);
      cur.clear();
    }
  }
  return out;
}

// A driver's description as its record `s` holds it; false when `s` names
// no driver.
bool driverFrom(const Snapshot* s, zplat::spooler::DriverSpec& out) {
  if (!s || !s->find(u"Name")) return false;
  out.name = text(*s, u"Name");
  out.environment = text(*s, u"Environment");
  out.version = dword(*s, u"Version");
  out.driverPath = text(*s, u"DriverPath");
  out.dataFile = text(*s, u"DataFile");
  out.configFile = text(*s, u"ConfigFile");
  out.helpFile = text(*s, u"HelpFile");
  out.dependentFiles = multi(*s, u"DependentFiles");
  return true;
}

bool validName(std::u16string_view name) { return !name.empty() && name.size() < kMaxName; }

// ---- Handles ------------------------------------------------------------------

struct PrinterObject : zplat::handles::Object {
  std::string folder;
  std::u16string name;
  ACCESS_MASK granted = 0;
  DWORD job = 0;  // the job started on this handle, 0 for none
  bool closing = false;
  // Printer handles close with ClosePrinter only.
  bool closeable(DWORD* err) const override {
    if (!closing) *err = ERROR_INVALID_HANDLE;
    return closing;
  }
};

std::shared_ptr<PrinterObject> printerOf(HANDLE h) { return zplat::handles::getAs<PrinterObject>(h); }

bool administers(const Snapshot& printer) {
  const zplat::identity::User me = zplat::identity::current();
  if (me.admin) return true;
  for (const auto& u : multi(printer, u"Administrators"))
    if (vs::equalNoCase(u, me.name)) return true;
  return false;
}

constexpr ACCESS_MASK kAdministerRights =
    PRINTER_ACCESS_ADMINISTER | SERVER_ACCESS_ADMINISTER | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;

// ---- Scripted info calls ------------------------------------------------------

std::mutex g_scriptMu;
std::deque<Scripted>& script() {
  static std::deque<Scripted> s;
  return s;
}

// Applies the next scripted outcome, if any. True when the call is answered.
bool scripted(LPDWORD pcbNeeded, BOOL& result) {
  Scripted next;
  {
    std::lock_guard<std::mutex> lk(g_scriptMu);
    if (script().empty()) return false;
    next = script().front();
    script().pop_front();
  }
  switch (next) {
    case Scripted::Normal: return false;
    case Scripted::Succeeds: result = TRUE; return true;
    case Scripted::FailsOtherError: SetLastError(ERROR_INVALID_PARAMETER); break;
    case Scripted::FailsAccessDenied: SetLastError(ERROR_ACCESS_DENIED); break;
    case Scripted::NeedsZero:
      if (pcbNeeded) *pcbNeeded = 0;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      break;
  }
  result = FALSE;
  return true;
}

// ---- Self-contained records ----------------------------------------------------

// Lays out one record: the fixed part first, then a DEVMODE (8-aligned),
// then strings. Pointers point into the caller's buffer.
class Block {
 public:
  Block(size_t fixed, size_t devmodeBytes, const std::vector<const std::u16string*>& strings) : fixed_(fixed) {
    size_ = fixed + ((devmodeBytes + 7) & ~size_t(7));
    for (auto* s : strings)
      if (s) size_ += (s->size() + 1) * 2;
  }
  size_t size() const { return size_; }
  void begin(BYTE* buf) {
    buf_ = buf;
    at_ = fixed_;
    std::memset(buf, 0, size_);
  }
  void* devmode(const std::string& bytes) {
    if (bytes.empty()) return nullptr;
    void* p = buf_ + at_;
    std::memcpy(p, bytes.data(), bytes.size());
    at_ += (bytes.size() + 7) & ~size_t(7);
    return p;
  }
  LPWSTR str(const std::u16string* s) {
    if (!s) return nullptr;
    auto* p = reinterpret_cast<LPWSTR>(buf_ + at_);
    std::memcpy(p, s->c_str(), (s->size() + 1) * 2);
    at_ += (s->size() + 1) * 2;
    return p;
  }

 private:
  size_t fixed_;
  size_t size_ = 0;
  BYTE* buf_ = nullptr;
  size_t at_ = 0;
};

// The two-call protocol's size check.
bool fits(const Block& b, BYTE* buf, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (b.size() > 0xFFFFFFFFu) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  *pcbNeeded = static_cast<DWORD>(b.size());
  if (!buf || cbBuf < b.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  return true;
}

struct Form {
  const char16_t* name;
  LONG cx, cy;  // 0.001 mm
};
const Form kBuiltinForms[] = {
    {u"Letter", 215900, 279400}, {u"Legal", 215900, 355600},     {u"Executive", 184150, 266700},
    {u"A3", 297000, 420000},     {u"A4", 210000, 297000},        {u"A5", 148000, 210000},
    {u"B4 (JIS)", 257000, 364000}, {u"B5 (JIS)", 182000, 257000}, {u"Tabloid", 279400, 431800},
    {u"Ledger", 431800, 279400},
};

BOOL failWith(DWORD err) {
  SetLastError(err);
  return FALSE;
}

// ---- Jobs -----------------------------------------------------------------------

std::string jobsDir() { return spoolDir() + "/jobs"; }
std::string jobFolder(DWORD id) { return jobsDir() + "/" + std::to_string(id); }

bool isKnownDatatype(std::u16string_view type) {
  if (vs::equalNoCase(type, u"RAW")) return true;
  for (char16_t minor = u'3'; minor <= u'8'; ++minor) {
    std::u16string emf = u"NT EMF 1.00";
    emf.push_back(minor);
    if (vs::equalNoCase(type, emf)) return true;
  }
  return false;
}

std::string systemTimeBytes(const SYSTEMTIME& st) { return std::string(reinterpret_cast<const char*>(&st), sizeof st); }

// Takes the next id under the jobs folder's lock, so two processes of one
// root never share an id.
DWORD allocateJobId(DWORD& err) {
  DWORD id = 0;
  err = modify(jobsDir(), [&](std::vector<vs::Value>& v) {
    int i = vs::find(v, u"NextJobId");
    DWORD next = 1;
    if (i >= 0 && v[static_cast<size_t>(i)].data.size() >= 4) std::memcpy(&next, v[static_cast<size_t>(i)].data.data(), 4);
    if (next == 0) next = 1;  // ids wrap past 0xFFFFFFFF, skipping 0 ("no job")
    id = next;
    put(v, u"NextJobId", REG_DWORD, dwordBytes(next + 1));
    return DWORD(ERROR_SUCCESS);
  });
  return err == ERROR_SUCCESS ? id : 0;
}

// Removes the handle's job; false with ERROR_SPL_NO_STARTDOC when none.
BOOL endJob(HANDLE hPrinter) {
  auto p = printerOf(hPrinter);
  if (!p) return failWith(ERROR_INVALID_HANDLE);
  if (!p->job) return failWith(ERROR_SPL_NO_STARTDOC);
  std::error_code ec;
  std::filesystem::remove_all(jobFolder(p->job), ec);
  p->job = 0;
  return TRUE;
}

}  // namespace

// ---- Host side -------------------------------------------------------------------

namespace zplat::spooler {

bool addDriver(const DriverSpec& d, std::string* error) {
  if (!validName(d.name)) {
    if (error) *error = "a driver name must have 1 to 259 characters";
    return false;
  }
  DWORD err = modify(driverFolder(d.name), [&](std::vector<vs::Value>& v) {
    v.clear();
    put(v, u"Name", REG_SZ, textBytes(d.name));
    put(v, u"Environment", REG_SZ, textBytes(d.environment));
    put(v, u"Version", REG_DWORD, dwordBytes(d.version));
    put(v, u"DriverPath", REG_SZ, textBytes(d.driverPath));
    put(v, u"DataFile", REG_SZ, textBytes(d.dataFile));
    put(v, u"ConfigFile", REG_SZ, textBytes(d.configFile));
    put(v, u"HelpFile", REG_SZ, textBytes(d.helpFile));
    put(v, u"DependentFiles", REG_MULTI_SZ, multiBytes(d.dependentFiles));
    return DWORD(ERROR_SUCCESS);
  });
  if (err != ERROR_SUCCESS && error) *error = "cannot write the driver (error " + std::to_string(err) + ")";
  return err == ERROR_SUCCESS;
}

bool getDriver(const std::u16string& name, DriverSpec& out) {
  DWORD err = ERROR_SUCCESS;
  auto s = snapshot(driverFolder(name), err);
  return driverFrom(s.get(), out);
}

bool addPrinter(const PrinterSpec& p, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!validName(p.name)) return fail("a printer name must have 1 to 259 characters");
  DriverSpec driver;
  if (!getDriver(p.driverName, driver)) return fail("the printer's driver is not installed");
  if (p.devmode.size() > kMaxDevmode) return fail("the DEVMODE is larger than 64 KiB");
  DWORD err = modify(printerFolder(p.name), [&](std::vector<vs::Value>& v) {
    v.clear();
    put(v, u"Name", REG_SZ, textBytes(p.name));
    put(v, u"ServerName", REG_SZ, textBytes(p.serverName));
    put(v, u"ShareName", REG_SZ, textBytes(p.shareName));
    put(v, u"PortName", REG_SZ, textBytes(p.portName));
    put(v, u"DriverName", REG_SZ, textBytes(driver.name));
    put(v, u"Comment", REG_SZ, textBytes(p.comment));
    put(v, u"Attributes", REG_DWORD, dwordBytes(p.attributes));
    if (!p.devmode.empty()) put(v, u"DevMode", REG_BINARY, p.devmode);
    put(v, u"Administrators", REG_MULTI_SZ, multiBytes(p.administrators));
    return DWORD(ERROR_SUCCESS);
  });
  if (err != ERROR_SUCCESS) return fail("cannot write the printer (error " + std::to_string(err) + ")");
  return true;
}

bool removePrinter(const std::u16string& name) {
  g_recordWrites.fetch_add(1, std::memory_order_acq_rel);
  std::error_code ec;
  return std::filesystem::remove_all(printerFolder(name), ec) > 0 && !ec;
}

bool renamePrinter(const std::u16string& oldName, const std::u16string& newName, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!validName(newName)) return fail("a printer name must have 1 to 259 characters");
  const std::string from = printerFolder(oldName), to = printerFolder(newName);
  DWORD err = ERROR_SUCCESS;
  auto s = snapshot(from, err);
  if (!s || !s->find(u"Name")) return fail("no such printer");
  if (from != to) {
    std::error_code ec;
    if (std::filesystem::exists(to, ec)) return fail("a printer of that name exists");
    zplat::hostfs::durableWrite();
    g_recordWrites.fetch_add(1, std::memory_order_acq_rel);
    // One rename moves the printer data, DEVMODE and driver binding
    // together: they live in the printer's folder.
    const int moved = ::rename(from.c_str(), to.c_str());
    g_recordWrites.fetch_add(1, std::memory_order_acq_rel);
    if (moved != 0) return fail("cannot rename the printer's folder");
  }
  err = modify(to, [&](std::vector<vs::Value>& v) {
    put(v, u"Name", REG_SZ, textBytes(newName));
    return DWORD(ERROR_SUCCESS);
  });
  if (err != ERROR_SUCCESS) return fail("cannot write the printer (error " + std::to_string(err) + ")");
  return true;
}

std::vector<std::u16string> listPrinters() {
  std::vector<std::u16string> out;
  std::error_code ec;
  std::vector<std::string> folders;
  for (auto& e : std::filesystem::directory_iterator(spoolDir() + "/printers", ec))
    if (e.is_directory()) folders.push_back(e.path().string());
  std::sort(folders.begin(), folders.end());
  for (auto& f : folders) {
    DWORD err = ERROR_SUCCESS;
    if (auto s = snapshot(f, err); s && s->find(u"Name")) out.push_back(text(*s, u"Name"));
  }
  return out;
}

std::u16string driverOf(const std::u16string& printer) {
  DWORD err = ERROR_SUCCESS;
  auto s = snapshot(printerFolder(printer), err);
  return s ? text(*s, u"DriverName") : std::u16string();
}

bool setData(const std::u16string& printer, const std::u16string& key, const std::u16string& value, DWORD type,
             const std::string& bytes) {
  return modify(dataFolder(printerFolder(printer), key), [&](std::vector<vs::Value>& v) {
           put(v, value, type, bytes);
           return DWORD(ERROR_SUCCESS);
         }) == ERROR_SUCCESS;
}

std::vector<std::pair<const void*, size_t>> cachedDataBytes(const std::u16string& printer, const std::u16string& key,
                                                            const std::u16string& value) {
  std::vector<std::pair<const void*, size_t>> ranges;
  const std::string folder = dataFolder(printerFolder(printer), key);
  std::lock_guard<std::mutex> lk(g_cacheMu);
  auto it = cache().find(folder);
  if (it == cache().end() || !it->second.second) return ranges;
  if (const vs::Value* v = it->second.second->find(value)) ranges.push_back({v->data.data(), v->data.size()});
  return ranges;
}

void scriptInfoCalls(const std::vector<Scripted>& outcomes) {
  std::lock_guard<std::mutex> lk(g_scriptMu);
  script().assign(outcomes.begin(), outcomes.end());
}

// The directory-service publishing requests (SetPrinterW level 7) are only
// recorded: this spooler has no directory to publish to.
std::mutex g_publishMu;
std::vector<PublishCall>& publishLog() {
  static std::vector<PublishCall> log;
  return log;
}

std::vector<PublishCall> publishCalls() {
  std::lock_guard<std::mutex> lk(g_publishMu);
  return publishLog();
}

}  // namespace zplat::spooler

// ---- Windows calls -------------------------------------------------------------

namespace {
// Printer handles open now in this process (tests check calls close theirs).
std::atomic<int> g_openPrinters{0};
}  // namespace

int zplat::spooler::openPrinterHandles() { return g_openPrinters.load(); }

BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  if (!phPrinter) return failWith(ERROR_INVALID_PARAMETER);
  *phPrinter = nullptr;
  if (zplat::faults::hit("spooler")) return failWith(ERROR_NOT_ENOUGH_MEMORY);
  if (!pPrinterName || !validName(pPrinterName)) return failWith(ERROR_INVALID_PRINTER_NAME);
  std::string folder = printerFolder(pPrinterName);
  DWORD err = ERROR_SUCCESS;
  auto s = snapshot(folder, err);
  if (!s) return failWith(err);
  if (!s->find(u"Name")) return failWith(ERROR_INVALID_PRINTER_NAME);
  ACCESS_MASK wanted = pDefault && pDefault->DesiredAccess ? pDefault->DesiredAccess : PRINTER_ACCESS_USE;
  bool admin = administers(*s);
  if ((wanted & kAdministerRights) && !admin) return failWith(ERROR_ACCESS_DENIED);
  if (wanted & MAXIMUM_ALLOWED) wanted = admin ? PRINTER_ALL_ACCESS : PRINTER_READ;
  auto obj = std::make_shared<PrinterObject>();
  obj->folder = folder;
  obj->name = text(*s, u"Name");
  obj->granted = wanted | ((wanted & GENERIC_ALL) ? PRINTER_ALL_ACCESS : 0);
  HANDLE h = zplat::handles::add(obj);
  if (!h) return failWith(ERROR_NOT_ENOUGH_MEMORY);
  ++g_openPrinters;
  *phPrinter = h;
  return TRUE;
}

BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  auto p = printerOf(hPrinter);
  if (!p) return failWith(ERROR_INVALID_HANDLE);
  // A job left open would stay in the root for good.
  if (p->job) endJob(hPrinter);
  p->closing = true;
  DWORD e = zplat::handles::remove(hPrinter);
  if (e != ERROR_SUCCESS) return failWith(e);
  --g_openPrinters;
  return TRUE;
}

namespace {
// Lays out the level-2 record of a printer's values into `out`.
void layPrinterRecord2(const Snapshot& s, std::vector<BYTE>& out) {
  std::u16string server = text(s, u"ServerName"), name = text(s, u"Name"), share = text(s, u"ShareName"),
                 port = text(s, u"PortName"), driver = text(s, u"DriverName"), comment = text(s, u"Comment"),
                 empty, processor = u"winprint", datatype = u"RAW";
  const vs::Value* dm = s.find(u"DevMode");
  std::string devmode = dm ? dm->data : std::string();
  const std::u16string* serverPtr = server.empty() ? nullptr : &server;
  Block b(sizeof(PRINTER_INFO_2W), devmode.size(),
          {serverPtr, &name, &share, &port, &driver, &comment, &empty, &empty, &processor, &datatype, &empty});
  out.assign(b.size(), 0);
  b.begin(out.data());
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(out.data());
  info->pDevMode = static_cast<LPDEVMODEW>(b.devmode(devmode));
  info->pServerName = b.str(serverPtr);  // NULL for a local queue
  info->pPrinterName = b.str(&name);
  info->pShareName = b.str(&share);
  info->pPortName = b.str(&port);
  info->pDriverName = b.str(&driver);
  info->pComment = b.str(&comment);
  info->pLocation = b.str(&empty);
  info->pSepFile = b.str(&empty);
  info->pPrintProcessor = b.str(&processor);
  info->pDatatype = b.str(&datatype);
  info->pParameters = b.str(&empty);
  info->Attributes = dword(s, u"Attributes");
  info->Priority = 1;
  info->DefaultPriority = 1;
}

// Copies a laid-out level-2 record into the caller's block and points its
// members into that block.
void copyPrinterRecord2(const std::vector<BYTE>& r, BYTE* to) {
  std::memcpy(to, r.data(), r.size());
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(to);
  const BYTE* from = r.data();
  auto move = [&](auto*& field) {
    if (field)
      field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(
          to + (reinterpret_cast<const BYTE*>(field) - from));
  };
  move(info->pServerName);
  move(info->pPrinterName);
  move(info->pShareName);
  move(info->pPortName);
  move(info->pDriverName);
  move(info->pComment);
  move(info->pLocation);
  move(info->pDevMode);
  move(info->pSepFile);
  move(info->pPrintProcessor);
  move(info->pDatatype);
  move(info->pParameters);
}
}  // namespace

BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  auto p = printerOf(hPrinter);
  if (!p) return failWith(ERROR_INVALID_HANDLE);
  if (!pcbNeeded) return failWith(ERROR_INVALID_PARAMETER);
  BOOL r;
  if (scripted(pcbNeeded, r)) return r;
  if (zplat::faults::hit("spooler")) return failWith(ERROR_NOT_ENOUGH_MEMORY);
  DWORD err = ERROR_SUCCESS;
  auto s = snapshot(p->folder, err);
  if (!s || !s->find(u"Name")) return failWith(s ? ERROR_INVALID_PRINTER_NAME : err);
  if (Level == 2) {
    std::call_once(s->printer2Once, [&] { layPrinterRecord2(*s, s->printer2); });
    const std::vector<BYTE>& record = s->printer2;
    if (record.size() > 0xFFFFFFFFu) return failWith(ERROR_NOT_ENOUGH_MEMORY);
    *pcbNeeded = static_cast<DWORD>(record.size());
    if (!pPrinter || cbBuf < record.size()) return failWith(ERROR_INSUFFICIENT_BUFFER);
    copyPrinterRecord2(record, pPrinter);
    return TRUE;
  }

  std::u16string server = text(*s, u"ServerName"), name = text(*s, u"Name"), share = text(*s, u"ShareName"),
                 port = text(*s, u"PortName"), driver = text(*s, u"DriverName"), comment = text(*s, u"Comment"),
                 empty, processor = u"winprint", datatype = u"RAW";
  switch (Level) {
    case 1: {
      std::u16string description = name + u"," + driver + u",";
      Block b(sizeof(PRINTER_INFO_1W), 0, {&description, &name, &comment});
      if (!fits(b, pPrinter, cbBuf, pcbNeeded)) return FALSE;
      b.begin(pPrinter);
      auto* info = reinterpret_cast<PRINTER_INFO_1W*>(pPrinter);
      info->pDescription = b.str(&description);
      info->pName = b.str(&name);
      info->pComment = b.str(&comment);
      return TRUE;
    }
    case 7: {
      Block b(sizeof(PRINTER_INFO_7W), 0, {});
      if (!fits(b, pPrinter, cbBuf, pcbNeeded)) return FALSE;
      b.begin(pPrinter);
      reinterpret_cast<PRINTER_INFO_7W*>(pPrinter)->dwAction = DSPRINT_UNPUBLISH;  // never published here
      return TRUE;
    }
    default: return failWith(ERROR_INVALID_LEVEL);
  }
}

BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  auto p = printerOf(hPrinter);
  if (!p) return failWith(ERROR_INVALID_HANDLE);
  if (!(p->granted & PRINTER_ACCESS_ADMINISTER)) return failWith(ERROR_ACCESS_DENIED);
  if (Level == 7) {
    if (!pPrinter) return failWith(ERROR_INVALID_PARAMETER);
    const auto* info = reinterpret_cast<const PRINTER_INFO_7W*>(pPrinter);
    std::lock_guard<std::mutex> lk(zplat::spooler::g_publishMu);
    zplat::spooler::publishLog().push_back({p->name, info->pszObjectGUID == nullptr, info->dwAction});
    return TRUE;
  }
  if (Level != 2) return failWith(ERROR_INVALID_LEVEL);
  if (!pPrinter || Command != 0) return failWith(ERROR_INVALID_PARAMETER);
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
  std::string devmode;
  if (info->pDevMode) {
    size_t size = size_t(info->pDevMode->dmSize) + info->pDevMode->dmDriverExtra;
    if (info->pDevMode->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) || size > kMaxDevmode)
      return failWith(ERROR_INVALID_PARAMETER);
    devmode.assign(reinterpret_cast<const char*>(info->pDevMode), size);
  }
  DWORD err = modify(p->folder, [&](std::vector<vs::Value>& v) {
    if (!devmode.empty()) put(v, u"DevMode", REG_BINARY, devmode);
    put(v, u"Attributes", REG_DWORD, dwordBytes(info->Attributes));
    if (info->pComment) put(v, u"Comment", REG_SZ, textBytes(info->pComment));
    if (info->pShareName) put(v, u"ShareName", REG_SZ, textBytes(info->pShareName));
    return DWORD(ERROR_SUCCESS);
  });
  return err == ERROR_SUCCESS ? TRUE : failWith(err);
}

namespace {
// Driver records this thread's read pass has built, by printer folder and
// level. One operation asks for its driver's record a dozen times (each a
// sizing call and a fetch); within one pass the record cannot change under
// it, so it is built once and copied out, its string pointers moved to the
// caller's block. The process's own writes end the reuse only when they
// touch the spooler's records: writes of printer data and files, which an
// operation makes between its reads of the record, leave it standing.
struct DriverRecord {
  std::string folder;
  DWORD level = 0;
  std::u16string environment;
  std::vector<BYTE> bytes;
};
struct DriverMemo {
  uint64_t pass = 0;
  uint64_t recordWrites = 0;
  std::vector<DriverRecord> records;
};
thread_local DriverMemo t_driverMemo;
constexpr size_t kDriverMemoRecords = 8;

// Across passes (and outside any) a record is built again only when the
// printer's or the driver's values file is no longer the one it was built
// from: snapshot() hands out the very snapshot while its file is unchanged,
// whoever wrote it, and a kept record holds both snapshots, so their
// addresses cannot be taken by newer ones.
struct KeptDriver {
  std::string printerFolder;
  std::shared_ptr<const Snapshot> printer;
  std::string driverFolder;
  std::shared_ptr<const Snapshot> driver;
  std::u16string environment;
  DriverRecord records[2];  // levels 2 and 3; empty bytes: not laid out
};
thread_local std::vector<KeptDriver> t_keptDrivers;
constexpr size_t kKeptDrivers = 4;

// The kept driver of printer `p` whose snapshots are still the current
// ones, or null; `printerSnap` gets the printer's current snapshot.
// `driverKnown`, when given, gets the generation the driver's snapshot is
// known current at (snapshot()).
KeptDriver* keptDriver(const std::string& printerFolder, const std::shared_ptr<const Snapshot>& printerSnap,
                       uint64_t* driverKnown = nullptr) {
  for (auto it = t_keptDrivers.begin(); it != t_keptDrivers.end(); ++it) {
    if (it->printerFolder != printerFolder) continue;
    DWORD err = ERROR_SUCCESS;
    if (it->printer == printerSnap && it->driver == snapshot(it->driverFolder, err, driverKnown)) return &*it;
    t_keptDrivers.erase(it);
    return nullptr;
  }
  return nullptr;
}

// Lays out a driver's record of `level` (2 or 3) as the spooler hands it
// out: the fixed part, then its strings.
DWORD layDriverRecord(const zplat::spooler::DriverSpec& d, DWORD level, std::vector<BYTE>& out) {
  std::u16string dependents, empty, datatype = u"RAW";
  // A MULTI_SZ: each name with its NUL, then one more (added by Block).
  for (const auto& f : d.dependentFiles) {
    dependents += f;
    dependents.push_back(0);
  }
  std::vector<const std::u16string*> strings = {&d.name, &d.environment, &d.driverPath, &d.dataFile, &d.configFile};
  if (level == 3) strings.insert(strings.end(), {&d.helpFile, &dependents, &empty, &datatype});
  Block b(level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W), 0, strings);
  if (b.size() > 0xFFFFFFFFu) return ERROR_NOT_ENOUGH_MEMORY;
  out.assign(b.size(), 0);
  b.begin(out.data());
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(out.data());  // level 2 is its prefix
  info->cVersion = d.version;
  info->pName = b.str(&d.name);
  info->pEnvironment = b.str(&d.environment);
  info->pDriverPath = b.str(&d.driverPath);
  info->pDataFile = b.str(&d.dataFile);
  info->pConfigFile = b.str(&d.configFile);
  if (level == 3) {
    info->pHelpFile = b.str(&d.helpFile);
    info->pDependentFiles = b.str(&dependents);
    info->pMonitorName = b.str(&empty);
    info->pDefaultDataType = b.str(&datatype);
  }
  // Kept as offsets from the record's start, so that a copy of the bytes
  // (records are kept and copied between memos) stays sound.
  const uintptr_t base = reinterpret_cast<uintptr_t>(out.data());
  LPWSTR* fields[] = {&info->pName,     &info->pEnvironment,    &info->pDriverPath,
                      &info->pDataFile, &info->pConfigFile,     &info->pHelpFile,
                      &info->pDependentFiles, &info->pMonitorName, &info->pDefaultDataType};
  for (size_t i = 0; i < (level == 3 ? 9u : 5u); ++i)
    if (*fields[i]) *fields[i] = reinterpret_cast<LPWSTR>(reinterpret_cast<uintptr_t>(*fields[i]) - base);
  return ERROR_SUCCESS;
}

// Copies a built record into the caller's block and points its strings
// into that block.
void copyDriverRecord(const DriverRecord& r, BYTE* to) {
  std::memcpy(to, r.bytes.data(), r.bytes.size());
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(to);
  auto move = [&](LPWSTR& field) {
    if (field) field = reinterpret_cast<LPWSTR>(to + reinterpret_cast<uintptr_t>(field));
  };
  move(info->pName);
  move(info->pEnvironment);
  move(info->pDriverPath);
  move(info->pDataFile);
  move(info->pConfigFile);
  if (r.level == 3) {
    move(info->pHelpFile);
    move(info->pDependentFiles);
    move(info->pMonitorName);
    move(info->pDefaultDataType);
  }
}

// The record for a printer and level: the pass's own when it built one,
// else built now. Callers ask for both levels, so a pass keeps both.
// `scratch.environment` is the driver's once the driver is found, even when
// the level is refused.
// The records of the printer this thread asked about last, with the watch
// generation both values files they were built from were known current at:
// the next pass takes them while the generation stays (no notice of any
// change since, this process's writes and a root change included), without
// forming the printer's folder name and looking up both snapshots again.
struct NearDriver {
  std::shared_ptr<const PrinterObject> printer;  // held: its address names it
  uint64_t generation = 0;
  DriverRecord records[2];  // levels 2 and 3
};
thread_local NearDriver t_nearDriver;

void keepNearDriver(const std::shared_ptr<const PrinterObject>& printer, uint64_t printerKnown, uint64_t driverKnown,
                    const DriverRecord* level2, const DriverRecord* level3) {
  NearDriver& n = t_nearDriver;
  n.generation = 0;
  if (printerKnown == 0 || printerKnown != driverKnown || !level2 || !level3) return;
  n.printer = printer;
  n.records[0] = *level2;
  n.records[1] = *level3;
  n.generation = printerKnown;
}

const DriverRecord* driverRecord(const std::shared_ptr<const PrinterObject>& po, DWORD level, DriverRecord& scratch,
                                 DWORD& err) {
  const PrinterObject& p = *po;
  const uint64_t pass = zplat::detail::readPassSession();
  if (pass != 0 && (level == 2 || level == 3)) {
    const NearDriver& n = t_nearDriver;
    if (n.generation != 0 && n.printer == po &&
        zplat::detail::watchGeneration(zplat::detail::readPassStamp()) == n.generation)
      return &n.records[level - 2];
  }
  const uint64_t writes = g_recordWrites.load(std::memory_order_acquire);
  DriverMemo& m = t_driverMemo;
  if (pass != 0 && (m.pass != pass || m.recordWrites != writes)) {
    m.records.clear();
    m.pass = pass;
    m.recordWrites = writes;
  }
  if (pass != 0) {
    for (const auto& r : m.records)
      if (r.level == level && r.folder == p.folder) return &r;
  }
  // The printer's record names its driver (as driverOf reads it).
  DWORD snapErr = ERROR_SUCCESS;
  const std::string printerFolder = ::printerFolder(p.name);
  uint64_t printerKnown = 0, driverKnown = 0;
  const std::shared_ptr<const Snapshot> printerSnap = snapshot(printerFolder, snapErr, &printerKnown);
  if (KeptDriver* k = printerSnap ? keptDriver(printerFolder, printerSnap, &driverKnown) : nullptr) {
    scratch.environment = k->environment;
    if (level != 2 && level != 3) {
      err = ERROR_INVALID_LEVEL;
      return nullptr;
    }
    DriverRecord& kept = k->records[level - 2];
    if (!kept.bytes.empty()) {
      if (!k->records[0].bytes.empty() && !k->records[1].bytes.empty())
        keepNearDriver(po, printerKnown, driverKnown, &k->records[0], &k->records[1]);
      if (pass == 0 || writes != g_recordWrites.load(std::memory_order_acquire)) return &kept;
      if (m.records.size() + 1 > kDriverMemoRecords) m.records.clear();
      m.records.push_back(kept);
      m.records.back().folder = p.folder;
      return &m.records.back();
    }
  }
  const std::string driverFolder =
      ::driverFolder(printerSnap ? text(*printerSnap, u"DriverName") : std::u16string());
  const std::shared_ptr<const Snapshot> driverSnap = snapshot(driverFolder, snapErr, &driverKnown);
  zplat::spooler::DriverSpec d;
  if (!driverFrom(driverSnap.get(), d)) {
    err = ERROR_UNKNOWN_PRINTER_DRIVER;
    return nullptr;
  }
  scratch.environment = d.environment;
  if (level != 2 && level != 3) {
    err = ERROR_INVALID_LEVEL;
    return nullptr;
  }
  scratch.folder = p.folder;
  scratch.level = level;
  if ((err = layDriverRecord(d, level, scratch.bytes)) != ERROR_SUCCESS) return nullptr;
  DriverRecord other{p.folder, level == 2 ? DWORD(3) : DWORD(2), d.environment, {}};
  bool both = layDriverRecord(d, other.level, other.bytes) == ERROR_SUCCESS;
  if (printerSnap) {
    keptDriver(printerFolder, nullptr);  // drops a stale one of the printer
    if (t_keptDrivers.size() >= kKeptDrivers) t_keptDrivers.erase(t_keptDrivers.begin());
    KeptDriver k{printerFolder, printerSnap, driverFolder, driverSnap, d.environment, {}};
    k.records[level - 2] = scratch;
    if (both) k.records[other.level - 2] = other;
    t_keptDrivers.push_back(std::move(k));
    if (both)
      keepNearDriver(po, printerKnown, driverKnown, level == 2 ? &scratch : &other, level == 3 ? &scratch : &other);
  }
  if (pass == 0) return &scratch;
  // A write that landed while the record was built leaves it out.
  if (writes != g_recordWrites.load(std::memory_order_acquire)) return &scratch;
  if (m.records.size() + 2 > kDriverMemoRecords) m.records.clear();
  if (both) m.records.push_back(std::move(other));
  m.records.push_back(std::move(scratch));
  return &m.records.back();
}
}  // namespace

BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                              LPDWORD pcbNeeded) {
  auto p = printerOf(hPrinter);
  if (!p) return failWith(ERROR_INVALID_HANDLE);
  if (!pcbNeeded) return failWith(ERROR_INVALID_PARAMETER);
  BOOL r;
  if (scripted(pcbNeeded, r)) return r;
  if (zplat::faults::hit("spooler")) return failWith(ERROR_NOT_ENOUGH_MEMORY);
  DriverRecord scratch;
  DWORD err = ERROR_SUCCESS;
  const DriverRecord* rec = driverRecord(p, Level, scratch, err);
  if (err == ERROR_UNKNOWN_PRINTER_DRIVER) return failWith(err);
  if (pEnvironment && !vs::equalNoCase(pEnvironment, rec ? rec->environment : scratch.environment))
    return failWith(ERROR_UNKNOWN_PRINTER_DRIVER);
  if (!rec) return failWith(err);
  *pcbNeeded = static_cast<DWORD>(rec->bytes.size());
  if (!pDriverInfo || cbBuf < rec->bytes.size()) return failWith(ERROR_INSUFFICIENT_BUFFER);
  copyDriverRecord(*rec, pDriverInfo);
  return TRUE;
}

BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned) {
  if (!printerOf(hPrinter)) return failWith(ERROR_INVALID_HANDLE);
  if (!pcbNeeded || !pcReturned) return failWith(ERROR_INVALID_PARAMETER);
  if (Level != 1) return failWith(ERROR_INVALID_LEVEL);
  *pcReturned = 0;
  size_t count = std::size(kBuiltinForms);
  size_t size = count * sizeof(FORM_INFO_1W);
  for (const Form& f : kBuiltinForms) size += (std::char_traits<char16_t>::length(f.name) + 1) * 2;
  *pcbNeeded = static_cast<DWORD>(size);
  if (!pForm || cbBuf < size) return failWith(ERROR_INSUFFICIENT_BUFFER);
  auto* info = reinterpret_cast<FORM_INFO_1W*>(pForm);
  auto* names = reinterpret_cast<WCHAR*>(pForm + count * sizeof(FORM_INFO_1W));
  for (const Form& f : kBuiltinForms) {
    size_t len = std::char_traits<char16_t>::length(f.name);
    std::memcpy(names, f.name, (len + 1) * 2);
    *info++ = FORM_INFO_1W{FORM_BUILTIN, names, {f.cx, f.cy}, {0, 0, f.cx, f.cy}};
    names += len + 1;
  }
  *pcReturned = static_cast<DWORD>(count);
  return TRUE;
}

DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                               DWORD nSize, LPDWORD pcbNeeded) {
  auto p = printerOf(hPrinter);
  if (!p) return ERROR_INVALID_HANDLE;
  if (!pKeyName || !*pKeyName || !pValueName || !pcbNeeded) return ERROR_INVALID_PARAMETER;
  if (zplat::faults::hit("spooler")) return ERROR_NOT_ENOUGH_MEMORY;
  DWORD err = ERROR_SUCCESS;
  auto s = dataSnapshot(p->folder, pKeyName, err);
  if (!s) return err;
  const vs::Value* v = s->find(pValueName);
  if (!v) return ERROR_FILE_NOT_FOUND;
  *pcbNeeded = static_cast<DWORD>(v->data.size());
  if (pType) *pType = v->type;
  if (!pData || nSize < v->data.size()) return ERROR_MORE_DATA;
  std::memcpy(pData, v->data.data(), v->data.size());
  return ERROR_SUCCESS;
}

DWORD WINAPI EnumPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPBYTE pEnumValues, DWORD cbEnumValues,
                                LPDWORD pcbEnumValues, LPDWORD pnEnumValues) {
  auto p = printerOf(hPrinter);
  if (!p) return ERROR_INVALID_HANDLE;
  if (!pKeyName || !*pKeyName || !pcbEnumValues || !pnEnumValues) return ERROR_INVALID_PARAMETER;
  if (zplat::faults::hit("spooler")) return ERROR_NOT_ENOUGH_MEMORY;
  DWORD err = ERROR_SUCCESS;
  auto s = snapshot(dataFolder(p->folder, pKeyName), err);
  if (!s) return err;
  // Records first, then each name with its NUL and each value's data, every
  // piece aligned to 8 bytes so that callers may read the data in place.
  auto align = [](uint64_t n) { return (n + 7) & ~uint64_t(7); };
  uint64_t need = uint64_t(s->values.size()) * sizeof(PRINTER_ENUM_VALUESW);
  for (const auto& v : s->values) need += align((v.name.size() + 1) * 2) + align(v.data.size());
  if (need > 0xFFFFFFFFull) return ERROR_NOT_ENOUGH_MEMORY;
  *pcbEnumValues = static_cast<DWORD>(need);
  *pnEnumValues = 0;
  if (need && (!pEnumValues || cbEnumValues < need)) return ERROR_MORE_DATA;
  auto* rec = reinterpret_cast<PRINTER_ENUM_VALUESW*>(pEnumValues);
  BYTE* cursor = pEnumValues + s->values.size() * sizeof(PRINTER_ENUM_VALUESW);
  for (const auto& v : s->values) {
    const size_t nameBytes = (v.name.size() + 1) * 2;
    std::memcpy(cursor, v.name.c_str(), nameBytes);
    rec->pValueName = reinterpret_cast<LPWSTR>(cursor);
    rec->cbValueName = static_cast<DWORD>(nameBytes);
    cursor += align(nameBytes);
    if (!v.data.empty()) std::memcpy(cursor, v.data.data(), v.data.size());
    rec->pData = cursor;
    rec->cbData = static_cast<DWORD>(v.data.size());
    rec->dwType = v.type;
    cursor += align(v.data.size());
    ++rec;
  }
  *pnEnumValues = static_cast<DWORD>(s->values.size());
  return ERROR_SUCCESS;
}

DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                             LPDWORD pcbNeeded) {
  return GetPrinterDataExW(hPrinter, kDefaultDataKey, pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  auto p = printerOf(hPrinter);
  if (!p) return ERROR_INVALID_HANDLE;
  if (!pValueName || (!pData && cbData)) return ERROR_INVALID_PARAMETER;
  if (!(p->granted & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  if (std::char_traits<char16_t>::length(pValueName) > vs::kMaxValueName) return ERROR_INVALID_PARAMETER;
  if (zplat::faults::hit("spooler")) return ERROR_NOT_ENOUGH_MEMORY;
  // Value writes alone, so a test can fail the k-th write of a group.
  if (zplat::faults::hit("spooler.setdata")) return ERROR_NOT_ENOUGH_MEMORY;
  std::string bytes(reinterpret_cast<const char*>(pData), pData ? cbData : 0);
  const DWORD rc = modify(dataFolder(p->folder, kDefaultDataKey), [&](std::vector<vs::Value>& v) {
    put(v, pValueName, Type, bytes);
    return DWORD(ERROR_SUCCESS);
  });
  vs::wipe(bytes);
  // Crash point: the value has landed and the writer dies before its next
  // step, so a test sees what a group of values looks like cut there.
  if (rc == ERROR_SUCCESS && zplat::faults::hit("spooler.setdata.kill")) ::_exit(86);
  return rc;
}

DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
  auto p = printerOf(hPrinter);
  if (!p) return ERROR_INVALID_HANDLE;
  if (!pValueName) return ERROR_INVALID_PARAMETER;
  if (!(p->granted & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  return modify(dataFolder(p->folder, kDefaultDataKey), [&](std::vector<vs::Value>& v) {
    int i = vs::find(v, pValueName);
    if (i < 0) return DWORD(ERROR_FILE_NOT_FOUND);
    v.erase(v.begin() + i);
    return DWORD(ERROR_SUCCESS);
  });
}

DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  auto p = printerOf(hPrinter);
  if (!p) return failWith(ERROR_INVALID_HANDLE), 0;
  if (Level != 1) return failWith(ERROR_INVALID_LEVEL), 0;
  if (!pDocInfo) return failWith(ERROR_INVALID_PARAMETER), 0;
  if (p->job) return failWith(ERROR_INVALID_PRINTER_STATE), 0;
  const auto* info = reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
  std::u16string datatype = info->pDatatype ? info->pDatatype : u"RAW";
  if (!isKnownDatatype(datatype)) return failWith(ERROR_INVALID_DATATYPE), 0;
  if (zplat::faults::hit("spooler")) return failWith(ERROR_NOT_ENOUGH_MEMORY), 0;
  DWORD err = ERROR_SUCCESS;
  const DWORD id = allocateJobId(err);
  if (!id) return failWith(err), 0;
  const zplat::MachineState m = zplat::machine();
  SYSTEMTIME submitted;
  GetSystemTime(&submitted);
  err = modify(jobFolder(id), [&](std::vector<vs::Value>& v) {
    v.clear();
    put(v, u"Printer", REG_SZ, textBytes(p->name));
    put(v, u"Document", REG_SZ, textBytes(info->pDocName ? info->pDocName : u""));
    put(v, u"Datatype", REG_SZ, textBytes(datatype));
    put(v, u"User", REG_SZ, textBytes(zplat::identity::current().name));
    put(v, u"Machine", REG_SZ, textBytes(u"\\\\" + m.computerName));
    put(v, u"Submitted", REG_BINARY, systemTimeBytes(submitted));
    return DWORD(ERROR_SUCCESS);
  });
  if (err != ERROR_SUCCESS) {
    std::error_code ec;
    std::filesystem::remove_all(jobFolder(id), ec);
    return failWith(err), 0;
  }
  p->job = id;
  return id;
}

BOOL WINAPI EndDocPrinter(HANDLE hPrinter) { return endJob(hPrinter); }

BOOL WINAPI AbortPrinter(HANDLE hPrinter) { return endJob(hPrinter); }

BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  auto p = printerOf(hPrinter);
  if (!p) return failWith(ERROR_INVALID_HANDLE);
  if (!pcbNeeded) return failWith(ERROR_INVALID_PARAMETER);
  if (Level != 1 && Level != 2) return failWith(ERROR_INVALID_LEVEL);
  DWORD err = ERROR_SUCCESS;
  auto job = JobId ? snapshot(jobFolder(JobId), err) : nullptr;
  if (!job || !job->find(u"Printer")) return failWith(ERROR_INVALID_PARAMETER);
  // Folders name printers without case, as the spooler compares names.
  if (printerFolder(text(*job, u"Printer")) != p->folder) return failWith(ERROR_INVALID_PARAMETER);
  auto printer = snapshot(p->folder, err);
  if (!printer) return failWith(err);
  std::u16string name = text(*job, u"Printer"), machine = text(*job, u"Machine"), user = text(*job, u"User"),
                 document = text(*job, u"Document"), datatype = text(*job, u"Datatype"), processor = u"winprint",
                 empty, driver = text(*printer, u"DriverName");
  if (Level == 1) {
    Block b(sizeof(JOB_INFO_1W), 0, {&name, &machine, &user, &document, &datatype});
    if (!fits(b, pJob, cbBuf, pcbNeeded)) return FALSE;
    b.begin(pJob);
    auto* info = reinterpret_cast<JOB_INFO_1W*>(pJob);
    info->JobId = JobId;
    info->pPrinterName = b.str(&name);
    info->pMachineName = b.str(&machine);
    info->pUserName = b.str(&user);
    info->pDocument = b.str(&document);
    info->pDatatype = b.str(&datatype);
    info->Status = JOB_STATUS_SPOOLING;
    info->Priority = DEF_PRIORITY;
    if (const vs::Value* t = job->find(u"Submitted"); t && t->data.size() == sizeof(SYSTEMTIME))
      std::memcpy(&info->Submitted, t->data.data(), sizeof(SYSTEMTIME));
    return TRUE;
  }
  const vs::Value* dm = printer->find(u"DevMode");
  std::string devmode = dm ? dm->data : std::string();
  Block b(sizeof(JOB_INFO_2W), devmode.size(),
          {&name, &machine, &user, &document, &user, &datatype, &processor, &empty, &driver});
  if (!fits(b, pJob, cbBuf, pcbNeeded)) return FALSE;
  b.begin(pJob);
  auto* info = reinterpret_cast<JOB_INFO_2W*>(pJob);
  info->JobId = JobId;
  info->pDevMode = static_cast<LPDEVMODEW>(b.devmode(devmode));
  info->pPrinterName = b.str(&name);
  info->pMachineName = b.str(&machine);
  info->pUserName = b.str(&user);
  info->pDocument = b.str(&document);
  info->pNotifyName = b.str(&user);
  info->pDatatype = b.str(&datatype);
  info->pPrintProcessor = b.str(&processor);
  info->pParameters = b.str(&empty);
  info->pDriverName = b.str(&driver);
  info->Status = JOB_STATUS_SPOOLING;
  info->Priority = DEF_PRIORITY;
  if (const vs::Value* t = job->find(u"Submitted"); t && t->data.size() == sizeof(SYSTEMTIME))
    std::memcpy(&info->Submitted, t->data.data(), sizeof(SYSTEMTIME));
  return TRUE;
}

LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                                PDEVMODEW pDevModeInput, DWORD fMode) {
  HANDLE own = nullptr;
  if (!hPrinter) {
    if (!OpenPrinterW(pDeviceName, &own, nullptr)) return -1;
    hPrinter = own;
  }
  auto p = printerOf(hPrinter);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  LONG result = -1;
  zplat::spooler::DriverSpec d;
  HMODULE ui = nullptr;
  using DocProps = LONG(WINAPI*)(HWND, HANDLE, LPWSTR, PDEVMODEW, PDEVMODEW, DWORD);
  DocProps entry = nullptr;
  if (zplat::spooler::getDriver(zplat::spooler::driverOf(p->name), d) && !d.configFile.empty()) {
    ui = LoadLibraryW(d.configFile.c_str());
    if (ui) entry = reinterpret_cast<DocProps>(GetProcAddress(ui, "DrvDocumentProperties"));
  }
  if (entry) {
    std::u16string name = p->name;
    result = entry(hWnd, hPrinter, name.data(), pDevModeOutput, pDevModeInput, fMode);
  } else {
    // The queue's own DEVMODE answers while the driver has no entry of its own.
    DWORD err = ERROR_SUCCESS;
    auto s = snapshot(p->folder, err);
    const vs::Value* dm = s ? s->find(u"DevMode") : nullptr;
    std::string bytes;
    if (dm) {
      bytes = dm->data;
    } else {
      DEVMODEW base{};
      size_t n = std::min(p->name.size(), size_t(CCHDEVICENAME - 1));
      std::memcpy(base.dmDeviceName, p->name.data(), n * 2);
      base.dmSpecVersion = 0x401;
      base.dmSize = sizeof(DEVMODEW);
      bytes.assign(reinterpret_cast<const char*>(&base), sizeof base);
    }
    if (fMode == 0) {
      result = static_cast<LONG>(bytes.size());
    } else {
      if ((fMode & DM_IN_BUFFER) && pDevModeInput) {
        size_t in = std::min(size_t(pDevModeInput->dmSize) + pDevModeInput->dmDriverExtra, bytes.size());
        std::memcpy(bytes.data(), pDevModeInput, in);
      }
      if ((fMode & DM_OUT_BUFFER) && pDevModeOutput) std::memcpy(pDevModeOutput, bytes.data(), bytes.size());
      result = IDOK;
    }
  }
  if (ui) FreeLibrary(ui);
  if (own) ClosePrinter(own);
  return result;
}
