// Stand-in for the maker's job-control library "TORJC64.DLL". It keeps one
// store per user and printer under <root>/fakes/jobctl/store/, shared by
// every process of the platform root, logs each call to
// <root>/fakes/jobctl/calls.log (never a value) and takes its answers and
// failure switches from <root>/fakes/jobctl/script.ini. docs/fakes.md holds
// the contract, the cipher included. Its structs are its own: it shares no
// header with the driver.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "zplat/host.h"
#include "zplat/zplat.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace fs = std::filesystem;

namespace {

constexpr DWORD kNotHeld = 13;
constexpr DWORD kTooSmall = 122;  // ERROR_INSUFFICIENT_BUFFER
constexpr DWORD kBadHandle = 6;   // ERROR_INVALID_HANDLE
constexpr DWORD kBadParam = 87;   // ERROR_INVALID_PARAMETER
constexpr DWORD kRefused = 0x20000005;
constexpr size_t kMaxValue = 64 * 1024;
constexpr uintmax_t kMaxStoreFile = 64 * 1024 * 1024;  // a store larger than this reads as empty

// ---- Files -------------------------------------------------------------------

fs::path home() { return fs::path(zplat::rootDir()) / "fakes" / "jobctl"; }

void wipe(void* p, size_t n) {
  volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) b[i] = 0;
}
void wipe(std::string& s) {
  if (!s.empty()) wipe(&s[0], s.size());
  s.clear();
}

// One process-wide lock for the log and the store files; the platform's
// named mutex serialises the processes of one root.
struct RootLock {
  HANDLE mutex;
  RootLock() : mutex(CreateMutexW(nullptr, FALSE, u"ZeltFakeJobctl")) {
    if (mutex) WaitForSingleObject(mutex, INFINITE);
  }
  ~RootLock() {
    if (mutex) {
      ReleaseMutex(mutex);
      CloseHandle(mutex);
    }
  }
};

void logLine(const std::string& line) {
  std::error_code ec;
  fs::create_directories(home(), ec);
  RootLock lock;
  std::ofstream out(home() / "calls.log", std::ios::app);
  out << line << '\n';
}

std::string hex(DWORD v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", unsigned(v));
  return b;
}

// ---- Script ----------------------------------------------------------------------
// [section] key=value lines; values are decimal or 0x-hex numbers or lists.

using Script = std::map<std::string, std::string>;  // "section.key" -> value

Script readScript() {
  Script s;
  std::ifstream in(home() / "script.ini");
  std::string line, section;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    size_t b = line.find_first_not_of(' ');
    if (b == std::string::npos || line[b] == ';' || line[b] == '#') continue;
    line = line.substr(b);
    if (line[0] == '[') {
      size_t e = line.find(']');
      section = line.substr(1, e == std::string::npos ? std::string::npos : e - 1);
      for (char& c : section) c = char(std::tolower(static_cast<unsigned char>(c)));
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(eq + 1);
    size_t vb = value.find_first_not_of(' ');
    s[section + "." + key] = vb == std::string::npos ? "" : value.substr(vb);
  }
  return s;
}

DWORD number(const std::string& text) { return DWORD(std::strtoul(text.c_str(), nullptr, 0)); }

// The scripted status of a slot: [fail] slot=status; 0 when unset.
DWORD failure(const char* slot) {
  Script s = readScript();
  auto it = s.find(std::string("fail.") + slot);
  return it == s.end() ? 0 : number(it->second);
}

bool listed(const std::string& list, DWORD v) {
  std::stringstream ss(list);
  std::string part;
  while (std::getline(ss, part, ','))
    if (!part.empty() && number(part) == v) return true;
  return false;
}

// ---- The store ---------------------------------------------------------------------
// One file per user and printer, named by a hash of both and holding them,
// so a colliding name is never read as another's store. Layout (little-endian):
//   "ZJCSTORE1\n", u32 key length, key (UTF-8 "user\nprinter"), then records
//   {u32 item, u32 type, u32 size, bytes}, the last record the language
//   (item 0xFFFFFFFF) when one was set.

struct Record {
  DWORD type = 0;
  std::string bytes;
};
using Items = std::map<DWORD, Record>;

struct Store {
  std::string key;
  fs::path file;
  DWORD bracket = 0;  // the bracket currently open (its first argument)
};

std::string utf8(const WCHAR* s) {
  std::string out;
  for (size_t i = 0; s && s[i]; ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18);
      out += char(0x80 | (c >> 12 & 0x3F));
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

uint64_t fnv(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

void put32(std::string& out, DWORD v) {
  for (int i = 0; i < 4; ++i) out += char(v >> (8 * i) & 0xFF);
}
bool get32(const std::string& in, size_t& at, DWORD* v) {
  if (at + 4 > in.size()) return false;
  *v = 0;
  for (int i = 0; i < 4; ++i) *v |= DWORD(static_cast<unsigned char>(in[at + i])) << (8 * i);
  at += 4;
  return true;
}

constexpr char kMagic[] = "ZJCSTORE1\n";

// Reads the store file; an absent, foreign or damaged file reads as empty.
Items load(const Store& st) {
  Items items;
  // Read unbuffered into a block of the file's size: a stream's buffer, or
  // a string grown piece by piece, would leave copies of the values in
  // freed memory.
  std::error_code ec;
  const uintmax_t fileSize = fs::file_size(st.file, ec);
  std::string data;
  if (!ec && fileSize <= kMaxStoreFile) {
    data.resize(size_t(fileSize));
    FILE* f = std::fopen(st.file.c_str(), "rb");
    if (f) {
      std::setvbuf(f, nullptr, _IONBF, 0);
      if (std::fread(data.data(), 1, data.size(), f) != data.size()) wipe(data);
      std::fclose(f);
    } else {
      data.clear();
    }
  }
  size_t at = sizeof(kMagic) - 1;
  DWORD keyLen = 0;
  if (data.compare(0, at, kMagic) != 0 || !get32(data, at, &keyLen) || at + keyLen > data.size() ||
      data.compare(at, keyLen, st.key) != 0 || keyLen != st.key.size()) {
    wipe(data);
    return items;
  }
  at += keyLen;
  while (at < data.size()) {
    DWORD item = 0, type = 0, size = 0;
    if (!get32(data, at, &item) || !get32(data, at, &type) || !get32(data, at, &size) || size > kMaxValue ||
        at + size > data.size())
      break;
    items[item] = {type, data.substr(at, size)};
    at += size;
  }
  wipe(data);
  return items;
}

// Writes the store whole: a temporary file beside it, owner-only, then
// renamed over it, so a reader never sees half a store.
bool save(const Store& st, Items& items) {
  std::error_code ec;
  fs::create_directories(st.file.parent_path(), ec);
  fs::permissions(st.file.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
  // Sized whole before it is filled, and written unbuffered: no copy of a
  // value is left behind in freed memory.
  size_t total = sizeof(kMagic) - 1 + 4 + st.key.size();
  for (auto& [item, rec] : items) total += 12 + rec.bytes.size();
  std::string data;
  data.reserve(total);
  data += kMagic;
  put32(data, DWORD(st.key.size()));
  data += st.key;
  for (auto& [item, rec] : items) {
    put32(data, item);
    put32(data, rec.type);
    put32(data, DWORD(rec.bytes.size()));
    data += rec.bytes;
  }
  fs::path tmp = st.file;
  tmp += ".tmp";
  bool ok = false;
  if (FILE* out = std::fopen(tmp.c_str(), "wb")) {
    std::setvbuf(out, nullptr, _IONBF, 0);
    fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    ok = std::fwrite(data.data(), 1, data.size(), out) == data.size();
    ok = std::fflush(out) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
  }
  wipe(data);
  for (auto& [item, rec] : items) wipe(rec.bytes);
  // The store's replacement is one durable write of the machine: the crash
  // point over every durable write ends the process here too, the new bytes
  // written but not yet in place.
  if (ok && zplat::faults::hit("durable.write.kill")) ::_exit(86);
  if (ok) fs::rename(tmp, st.file, ec);
  if (!ok || ec) {
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

Store* storeOf(void* handle) { return static_cast<Store*>(handle); }

std::string currentUser() {
  WCHAR name[257] = {};
  DWORD units = 257;
  if (!GetUserNameW(name, &units)) return "";
  return utf8(name);
}

// ---- The store interface (version 0x205) ---------------------------------------------

DWORD WINAPI slotOpen(const WCHAR* printer, void** out) {
  if (!out || !printer) return kBadParam;
  *out = nullptr;
  std::string name = utf8(printer);
  DWORD status = failure("open");
  logLine("open printer=" + name + " status=" + hex(status));
  if (status) return status;
  auto* st = new Store;
  st->key = currentUser() + "\n" + name;
  char file[32];
  std::snprintf(file, sizeof file, "%016llx.store", static_cast<unsigned long long>(fnv(st->key)));
  st->file = home() / "store" / file;
  *out = st;
  return 0;
}

DWORD WINAPI slotClose(void* handle) {
  Store* st = storeOf(handle);
  if (!st) return kBadHandle;
  logLine("close");
  wipe(st->key);
  delete st;
  return 0;
}

DWORD WINAPI slotGet(void* handle, DWORD item, DWORD type, void* buffer, DWORD capacity, DWORD* needed) {
  Store* st = storeOf(handle);
  if (!st || !needed) return kBadHandle;
  *needed = 0;
  DWORD status = failure(buffer ? "get" : "getsize");
  if (!status) {
    RootLock lock;
    Items items = load(*st);
    auto it = items.find(item);
    if (it == items.end() || it->second.type != 1) {
      status = kNotHeld;
    } else {
      *needed = DWORD(it->second.bytes.size() + 2);
      if (buffer && capacity < *needed) {
        status = kTooSmall;
      } else if (buffer) {
        std::memset(buffer, 0, capacity);
        std::memcpy(buffer, it->second.bytes.data(), it->second.bytes.size());
      }
    }
    for (auto& [n, rec] : items) wipe(rec.bytes);
  }
  logLine(std::string(buffer ? "get" : "getsize") + " item=" + std::to_string(item) + " type=" +
          std::to_string(type) + " capacity=" + std::to_string(capacity) + " needed=" + std::to_string(*needed) +
          (st->bracket ? " bracket=" + std::to_string(st->bracket) : "") + " status=" + hex(status));
  return status;
}

DWORD WINAPI slotSet(void* handle, DWORD item, DWORD type, const void* data, DWORD size) {
  Store* st = storeOf(handle);
  if (!st) return kBadHandle;
  DWORD status = failure("set");
  // set.N: the set call fails for item N alone.
  if (!status) status = failure(("set." + std::to_string(item)).c_str());
  if (!status && (!data || size > kMaxValue || (type != 1 && type != 4) || (type == 4 && size != 4))) status = kBadParam;
  if (!status) {
    Record rec{type, {}};
    if (type == 1) {
      // The text up to its terminator within the given bytes.
      const auto* text = static_cast<const unsigned char*>(data);
      size_t bytes = 0;
      while (bytes + 1 < size && (text[bytes] || text[bytes + 1])) bytes += 2;
      rec.bytes.assign(reinterpret_cast<const char*>(text), bytes);
    } else {
      rec.bytes.assign(static_cast<const char*>(data), 4);
    }
    RootLock lock;
    Items items = load(*st);
    // The old value is wiped before it is dropped or overwritten.
    if (auto old = items.find(item); old != items.end()) wipe(old->second.bytes);
    if (type == 1 && rec.bytes.empty())
      items.erase(item);  // an empty text is nothing stored
    else
      items[item] = rec;
    wipe(rec.bytes);
    if (!save(*st, items)) status = 29;  // ERROR_WRITE_FAULT
  }
  logLine("set item=" + std::to_string(item) + " type=" + std::to_string(type) + " size=" + std::to_string(size) +
          " status=" + hex(status));
  return status;
}

DWORD WINAPI slotDelete(void* handle, DWORD item) {
  Store* st = storeOf(handle);
  if (!st) return kBadHandle;
  DWORD status = failure("delete");
  if (!status) {
    RootLock lock;
    Items items = load(*st);
    auto old = items.find(item);
    if (old != items.end()) {
      wipe(old->second.bytes);
      items.erase(old);
      if (!save(*st, items)) status = 29;
    }
    for (auto& [n, rec] : items) wipe(rec.bytes);
  }
  logLine("delete item=" + std::to_string(item) + " status=" + hex(status));
  return status;
}

struct LanguageRecord {
  DWORD size;
  WORD primary;
  WORD sublanguage;
};

DWORD WINAPI slotLanguage(void* handle, DWORD mode, const void* language) {
  Store* st = storeOf(handle);
  if (!st) return kBadHandle;
  DWORD status = failure("language");
  LanguageRecord rec = {};
  if (language) std::memcpy(&rec, language, sizeof rec);
  if (!status && (!language || rec.size != 8)) status = kBadParam;
  logLine("language mode=" + std::to_string(mode) + " size=" + std::to_string(rec.size) + " primary=" +
          hex(rec.primary) + " sub=" + hex(rec.sublanguage) + " status=" + hex(status));
  return status;
}

DWORD WINAPI slotBracket(void* handle, DWORD a, DWORD b) {
  Store* st = storeOf(handle);
  if (!st) return kBadHandle;
  DWORD status = failure("bracket");
  if (!status) st->bracket = a;  // (n, 0) opens, (0, n) closes
  logLine("bracket a=" + std::to_string(a) + " b=" + std::to_string(b) + " status=" + hex(status));
  return status;
}

DWORD WINAPI slotAttr(void* handle, DWORD item, DWORD one, DWORD four, DWORD* word, DWORD capacity, DWORD* needed) {
  Store* st = storeOf(handle);
  if (!st || !word) return kBadHandle;
  DWORD status = failure("attr");
  if (needed) *needed = 4;
  *word = 0;
  if (!status) {
    Script s = readScript();
    auto it = s.find("attributes." + std::to_string(item));
    if (it != s.end()) *word = number(it->second);
  }
  logLine("attr item=" + std::to_string(item) + " args=" + std::to_string(one) + "," + std::to_string(four) +
          " capacity=" + std::to_string(capacity) + " word=" + hex(*word) +
          (st->bracket ? " bracket=" + std::to_string(st->bracket) : "") + " status=" + hex(status));
  return status;
}

DWORD WINAPI slotQuery(void* handle, DWORD item, DWORD* flags) {
  Store* st = storeOf(handle);
  if (!st || !flags) return kBadHandle;
  *flags = 0;
  DWORD status = failure("query");
  if (!status) {
    RootLock lock;
    Items items = load(*st);
    if (items.count(item)) *flags = 1;
    for (auto& [n, rec] : items) wipe(rec.bytes);
  }
  logLine("query item=" + std::to_string(item) + " present=" + std::to_string(*flags & 1) + " status=" +
          hex(status));
  return status;
}

struct StoreTable {
  void* slots[9];
};
const StoreTable kStoreTable = {{reinterpret_cast<void*>(&slotOpen), reinterpret_cast<void*>(&slotClose),
                                 reinterpret_cast<void*>(&slotGet), reinterpret_cast<void*>(&slotSet),
                                 reinterpret_cast<void*>(&slotDelete), reinterpret_cast<void*>(&slotLanguage),
                                 reinterpret_cast<void*>(&slotBracket), reinterpret_cast<void*>(&slotAttr),
                                 reinterpret_cast<void*>(&slotQuery)}};

// ---- The cipher interface (version 0x282) ---------------------------------------------
// Mode 4: the bytes reversed. Mode 2: reversed, then '@' and the decimal
// count of UTF-16 units of the user name and network key set as parameter
// 256. Mode 1 (second stage): upper-case hexadecimal, two characters per
// byte, so the text doubles in length.

struct Cipher {
  DWORD mode;
  DWORD paramUnits = 0;
  bool paramSet = false;
};

size_t units(const WCHAR* s) {
  size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

std::string transform(const Cipher& c, const unsigned char* in, DWORD length) {
  std::string out;
  out.reserve(size_t(length) * 2 + 16);  // never regrown: no copy left behind
  if (c.mode == 1) {
    static const char kHex[] = "0123456789ABCDEF";
    for (DWORD i = 0; i < length; ++i) {
      out += kHex[in[i] >> 4];
      out += kHex[in[i] & 15];
    }
    return out;
  }
  for (DWORD i = length; i > 0; --i) out += char(in[i - 1]);
  if (c.mode == 2) out += "@" + std::to_string(c.paramUnits);
  return out;
}

DWORD WINAPI cipherCreate(DWORD mode, void** out) {
  if (!out) return kBadParam;
  *out = nullptr;
  DWORD status = failure("create");
  if (!status && mode != 1 && mode != 2 && mode != 4) status = kBadParam;
  if (!status) *out = new Cipher{mode};
  logLine("create mode=" + std::to_string(mode) + " status=" + hex(status));
  return status;
}

DWORD WINAPI cipherDestroy(void* handle) {
  if (!handle) return kBadHandle;
  delete static_cast<Cipher*>(handle);
  logLine("destroy");
  return 0;
}

DWORD WINAPI cipherParam(void* handle, DWORD kind, const void* param, DWORD size) {
  auto* c = static_cast<Cipher*>(handle);
  if (!c) return kBadHandle;
  DWORD status = failure("param");
  if (!status && (kind != 256 || size != 16 || !param)) status = kBadParam;
  if (!status) {
    const WCHAR* texts[2];
    std::memcpy(texts, param, sizeof texts);
    c->paramUnits = DWORD(units(texts[0]) + units(texts[1]));
    c->paramSet = true;
  }
  logLine("param kind=" + std::to_string(kind) + " size=" + std::to_string(size) + " status=" + hex(status));
  return status;
}

DWORD WINAPI cipherTransform(void* handle, const void* in, DWORD length, void* out, DWORD capacity, DWORD* outLength) {
  auto* c = static_cast<Cipher*>(handle);
  if (!c || !outLength || (!in && length)) return kBadHandle;
  DWORD status = failure("transform");
  *outLength = 0;
  if (!status) {
    std::string result = transform(*c, static_cast<const unsigned char*>(in), length);
    *outLength = DWORD(result.size());
    if (out && capacity < result.size()) {
      status = kTooSmall;
    } else if (out) {
      std::memcpy(out, result.data(), result.size());
    }
    wipe(result);
  }
  logLine(std::string("transform mode=") + std::to_string(c->mode) + " length=" + std::to_string(length) +
          " capacity=" + std::to_string(capacity) + " out=" + std::to_string(*outLength) + " status=" + hex(status));
  return status;
}

struct CipherTable {
  void* slots[4];
};
const CipherTable kCipherTable = {{reinterpret_cast<void*>(&cipherCreate), reinterpret_cast<void*>(&cipherDestroy),
                                   reinterpret_cast<void*>(&cipherParam), reinterpret_cast<void*>(&cipherTransform)}};

}  // namespace

// Version 0x205: the store table; 0x282: the cipher table; anything else
// refused. [interface] refuse=LIST refuses versions, null=LIST answers 0
// with a null table.
FAKE_EXPORT DWORD WINAPI JCGetInterface(WORD version, void** table) {
  if (!table) return kBadParam;
  *table = nullptr;
  Script s = readScript();
  DWORD status = 0;
  if (listed(s["interface.refuse"], version) || (version != 0x205 && version != 0x282))
    status = kRefused;
  else if (!listed(s["interface.null"], version))
    *table = const_cast<void*>(version == 0x205 ? static_cast<const void*>(&kStoreTable)
                                                : static_cast<const void*>(&kCipherTable));
  logLine("interface version=" + hex(version) + " table=" + (*table ? "1" : "0") + " status=" + hex(status));
  return status;
}

FAKE_EXPORT void WINAPI JCDisposeInterface(void* table) {
  logLine(std::string("dispose table=") +
          (table == &kStoreTable ? "0x205" : table == &kCipherTable ? "0x282" : "other"));
}
