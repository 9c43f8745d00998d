// Stand-in for the maker's bidirectional-communication library
// "tv4man64.dll". Its one export fills the driver's 72-byte block with
// eight slots; the printer they describe and the faults they show come from
// <root>/fakes/bidi/script.ini (KEY=VALUE lines, read at every call, so a
// test may change it between calls); every call is logged to
// <root>/fakes/bidi/calls.log. Without a script it answers as the bundled
// full sample's printer. docs/fakes.md holds the contract. Its structs are
// its own: it shares no header with the driver.
#include <cctype>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/fake_home.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The folder under <root>/fakes/ that holds this build's script and log: a
// second build ("bidi2") answers for a second library, so that two queues
// on two drivers can each have a printer of their own.
#ifndef ZELT_FAKE_NAME
#define ZELT_FAKE_NAME "bidi"
#endif
constexpr const char* kName = ZELT_FAKE_NAME;

// ---- Script ------------------------------------------------------------------------

using Script = zelt::fakes::Script;

// The printer of the bundled full sample, answered without a script.
const Script& defaults() {
  static const Script d = {
      {"model", "ZELT Full"},
      {"trays", "3,4,5,1"},
      {"papers", "23,22,21,23"},
      {"media", "1,1,3,1"},
      {"attributes", "0x4,0x8,0,0x200"},
      {"options", "1,104,7"},
      {"memory", "536870912"},
      {"system-version", "ZF1.20"},
      {"emulation-version", "PCL6-2.1"},
      {"other", "ZELT-OTHER"},
      {"memory-type", "1"},
      {"custom-codes", "100,101"},
      {"custom-names", "Heavy|Recycled"},
      {"custom-charsets", "0,0"},
  };
  return d;
}

Script readScript() {
  Script s = defaults();
  zelt::fakes::readScriptInto(kName, s);
  return s;
}

bool has(const Script& s, const std::string& key) { return zelt::fakes::scriptHas(s, key); }
long number(const Script& s, const std::string& key, long fallback) { return zelt::fakes::scriptNumber(s, key, fallback); }
std::string text(const Script& s, const std::string& key) {
  auto it = s.find(key);
  return it == s.end() ? std::string() : it->second;
}
std::vector<int32_t> list(const Script& s, const std::string& key) {
  std::vector<int32_t> out;
  std::stringstream ss(text(s, key));
  std::string part;
  while (std::getline(ss, part, ','))
    if (!part.empty()) out.push_back(int32_t(std::strtol(part.c_str(), nullptr, 0)));
  return out;
}

void logLine(const std::string& line) { zelt::fakes::appendCallLog(kName, line); }

// A tray's attribute word: numbers and the words kind1, kind2 and kind3
// (the tray serves chapter starts of that kind: bits 0x20, 0x40 and 0x80)
// joined by '+'. False for a word it does not know.
bool attributeWord(const std::string& entry, int32_t* out) {
  uint32_t bits = 0;
  std::stringstream ss(entry);
  std::string part;
  while (std::getline(ss, part, '+')) {
    if (part == "kind1") bits |= 0x20;
    else if (part == "kind2") bits |= 0x40;
    else if (part == "kind3") bits |= 0x80;
    else if (!part.empty() && (std::isdigit(static_cast<unsigned char>(part[0])) || part[0] == '-'))
      bits |= uint32_t(std::strtol(part.c_str(), nullptr, 0));
    else return false;
  }
  *out = int32_t(bits);
  return true;
}

std::string hex(DWORD v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", unsigned(v));
  return b;
}

// ---- The printer's answers as bytes ------------------------------------------------------

std::string int32s(const std::vector<int32_t>& values) {
  std::string out;
  for (int32_t v : values)
    for (int i = 0; i < 4; ++i) out += char((uint32_t(v) >> (8 * i)) & 0xFF);
  return out;
}

// A script value the fake cannot act on: said on stderr and in the call
// log, and the call it feeds fails, rather than the fake stopping the test.
constexpr long kMaxAnswerBytes = 1 << 20;
void refuseScript(const std::string& why) {
  std::fprintf(stderr, "fake %s: script refused: %s\n", kName, why.c_str());
  logLine("script refused: " + why);
}

// Item `item` of slot 6: its bytes and the entry count it answers, or a
// count of -1 when the script's value for it is refused.
std::string itemBytes(const Script& s, DWORD item, INT* count) {
  auto array = [&](const char* key) {
    std::vector<int32_t> v = list(s, key);
    *count = INT(v.size());
    return int32s(v);
  };
  switch (item) {
    case 1: return array("trays");
    case 20: return array("papers");
    case 21: return array("media");
    case 23: {
      std::vector<int32_t> words;
      std::stringstream ss(text(s, "attributes"));
      std::string part;
      while (std::getline(ss, part, ',')) {
        if (part.empty()) continue;
        int32_t w = 0;
        if (!attributeWord(part, &w)) {
          refuseScript("attributes entry '" + part + "' is not a number or kind1, kind2, kind3 joined by '+'");
          *count = -1;
          return std::string();
        }
        words.push_back(w);
      }
      *count = INT(words.size());
      return int32s(words);
    }
    case 2: return array("options");
    case 81: return array("custom-codes");
    case 83: return array("custom-charsets");
    case 11: {
      const long bytes = number(s, "memory-bytes", 4);
      if (bytes < 0 || bytes > kMaxAnswerBytes) {
        refuseScript("memory-bytes=" + std::to_string(bytes) + " is not a byte count (0 to " +
                     std::to_string(kMaxAnswerBytes) + ")");
        *count = -1;
        return std::string();
      }
      std::string b = int32s({int32_t(uint32_t(number(s, "memory", 0)))});
      b.resize(size_t(bytes), '\0');
      *count = 1;
      return b;
    }
    case 8: {
      std::string v = text(s, "system-version");
      *count = v.empty() ? 0 : 1;
      return v.empty() ? v : v + '\0';
    }
    case 80: {
      std::string names = text(s, "custom-names");
      long n = names.empty() ? 0 : 1;
      for (char c : names) n += c == '|';
      n = number(s, "custom-count", n);
      *count = INT(n);
      return int32s({int32_t(n)});
    }
    case 82: {
      std::string names = text(s, "custom-names"), out;
      for (char c : names) out += c == '|' ? '\0' : c;
      if (!names.empty()) out += '\0';
      long n = names.empty() ? 0 : 1;
      for (char c : names) n += c == '|';
      *count = INT(n);
      // An unterminated answer: the last name runs to the buffer's end.
      if (number(s, "unterminated", 0) && !out.empty()) out.pop_back();
      return out;
    }
    default:
      *count = 0;
      return std::string();
  }
}

std::string categoryBytes(const Script& s, DWORD item) {
  switch (item) {
    case 258: return int32s({int32_t(number(s, "memory-type", 1))});
    case 2: {
      std::string v = text(s, "emulation-version");
      return v.empty() ? v : v + '\0';
    }
    case 259: {
      std::string v = text(s, "other");
      return v.empty() ? v : v + '\0';
    }
    default: return std::string();
  }
}

// A scripted failure of a call: "fail.<what>=<last error>".
bool failing(const Script& s, const std::string& what) {
  if (!has(s, "fail." + what)) return false;
  SetLastError(DWORD(number(s, "fail." + what, 31)));
  return true;
}

std::string key(const char* prefix, DWORD item) { return std::string(prefix) + "." + std::to_string(item); }

// ---- The slots --------------------------------------------------------------------------

int g_device, g_query, g_category;  // their addresses are the handles
std::atomic<bool> g_queried{false};  // a query was opened on the open device

// "pause=NAME": a run that opened a query stops at its close until the test
// lets it go. The fake writes one byte into the named pipe
// <home>/NAME.at and reads one from <home>/NAME.go; the test makes both and
// keeps NAME.at open, so the write never waits. The read end of NAME.go is
// opened for reading and writing, so its open never waits either.
void pauseAtClose(const Script& s) {
  const std::string name = text(s, "pause");
  if (name.empty()) return;
  const std::filesystem::path home = zelt::fakes::fakeHome(kName);
  std::fstream go(home / (name + ".go"), std::ios::in | std::ios::out | std::ios::binary);
  { std::ofstream(home / (name + ".at"), std::ios::binary) << 'x'; }
  char c = 0;
  go.get(c);
  logLine("paused " + name);
}

BOOL WINAPI openDevice(const WCHAR* printer, HANDLE* device, DWORD* ready) {
  Script s = readScript();
  std::string name;
  for (size_t i = 0; printer && printer[i] && i < 300; ++i) name += printer[i] < 0x80 ? char(printer[i]) : '?';
  if (failing(s, "open")) {
    logLine("open printer=" + name + " result=0 error=" + std::to_string(GetLastError()));
    if (device) *device = nullptr;
    return FALSE;
  }
  if (has(s, "no-device")) {
    // The open answers TRUE yet hands back no device, its reason in the
    // last error.
    const DWORD error = DWORD(number(s, "no-device", 31));
    logLine("open printer=" + name + " ready=0 device=none result=1 error=" + std::to_string(error));
    if (device) *device = nullptr;
    if (ready) *ready = 0;
    SetLastError(error);
    return TRUE;
  }
  if (device) *device = &g_device;
  g_queried = false;
  DWORD r = DWORD(number(s, "ready", 1));
  if (ready) *ready = r;
  logLine("open printer=" + name + " ready=" + std::to_string(r) + " result=1");
  return TRUE;
}

BOOL WINAPI closeDevice(HANDLE device) {
  if (g_queried) pauseAtClose(readScript());
  g_queried = false;
  logLine(std::string("close") + (device == &g_device ? "" : " unknown"));
  return TRUE;
}

BOOL WINAPI openQuery(HANDLE device, HANDLE* query, DWORD kind, ULONG_PTR* ignored) {
  Script s = readScript();
  if (ignored) *ignored = 0;
  if (query) *query = &g_query;
  if (device != &g_device || failing(s, "query")) {
    logLine("query kind=" + hex(kind) + " result=0 error=" + std::to_string(GetLastError()));
    return FALSE;
  }
  g_queried = true;
  logLine("query kind=" + hex(kind) + " result=1");
  return TRUE;
}

BOOL WINAPI openCategory(HANDLE device, HANDLE* category, WORD id, DWORD one) {
  Script s = readScript();
  if (category) *category = &g_category;
  if (device != &g_device || failing(s, "category")) {
    logLine("category id=" + std::to_string(id) + " result=0 error=" + std::to_string(GetLastError()));
    return FALSE;
  }
  logLine("category id=" + std::to_string(id) + " one=" + std::to_string(one) + " result=1");
  return TRUE;
}

BOOL WINAPI modelName(HANDLE device, DWORD, WCHAR* buffer, DWORD capacity) {
  Script s = readScript();
  if (device != &g_device || failing(s, "model")) {
    logLine("model result=0 error=" + std::to_string(GetLastError()));
    return FALSE;
  }
  std::string m = text(s, "model");
  DWORD n = 0;
  if (number(s, "unterminated-model", 0)) {
    for (; n < capacity; ++n) buffer[n] = n < m.size() ? WCHAR(m[n]) : u'X';
  } else {
    for (; n + 1 < capacity && n < m.size(); ++n) buffer[n] = WCHAR(static_cast<unsigned char>(m[n]));
    if (capacity) buffer[n] = 0;
  }
  logLine("model capacity=" + std::to_string(capacity) + " result=1");
  return TRUE;
}

// Slot 6: a size call (no buffer) answers the needed size; a read fills the
// buffer and answers the entries.
INT WINAPI getItem(HANDLE query, DWORD item, void* buffer, DWORD bytes, DWORD* needed) {
  Script s = readScript();
  INT count = 0;
  std::string data = itemBytes(s, item, &count);
  if (count < 0) {
    SetLastError(ERROR_INVALID_DATA);
    logLine("item " + std::to_string(item) + " result=-1 (bad script)");
    return -1;
  }
  DWORD size = DWORD(number(s, key("needed", item), long(data.size())));
  if (!buffer) {
    if (needed) *needed = size;
    logLine("item " + std::to_string(item) + " size needed=" + std::to_string(size));
    return 0;
  }
  if (query != &g_query || failing(s, key("item", item))) {
    logLine("item " + std::to_string(item) + " read bytes=" + std::to_string(bytes) + " result=-1");
    return -1;
  }
  // A needed size that grew between the size call and the read.
  const DWORD grown = size + DWORD(number(s, key("grow", item), 0));
  const DWORD copy = DWORD(data.size()) < bytes ? DWORD(data.size()) : bytes;
  std::memcpy(buffer, data.data(), copy);
  // An unterminated answer fills the whole buffer.
  if (item == 82 && number(s, "unterminated", 0)) std::memset(static_cast<char*>(buffer) + copy, 'N', bytes - copy);
  if (needed) *needed = grown > copy ? grown : copy;
  if (item == 82 && number(s, "unterminated", 0) && needed) *needed = bytes;
  count += INT(number(s, key("count-past", item), 0));
  logLine("item " + std::to_string(item) + " read bytes=" + std::to_string(bytes) + " result=" +
          std::to_string(count));
  return count;
}

BOOL WINAPI getCategoryItem(HANDLE category, WORD id, DWORD item, void* buffer, DWORD bytes, DWORD* needed) {
  Script s = readScript();
  std::string data = categoryBytes(s, item);
  DWORD size = DWORD(number(s, key("cat-needed", item), long(data.size())));
  if (category != &g_category || id != 15) {
    SetLastError(6);
    return FALSE;
  }
  if (!buffer) {
    if (needed) *needed = size;
    // A size call that reports through "access denied", as the maker's does.
    if (failing(s, key("cat-size", item))) {
      logLine("category-item " + std::to_string(item) + " size needed=" + std::to_string(size) + " result=0");
      return FALSE;
    }
    logLine("category-item " + std::to_string(item) + " size needed=" + std::to_string(size) + " result=1");
    return TRUE;
  }
  if (failing(s, key("cat-item", item))) {
    logLine("category-item " + std::to_string(item) + " read result=0");
    return FALSE;
  }
  const DWORD copy = DWORD(data.size()) < bytes ? DWORD(data.size()) : bytes;
  std::memcpy(buffer, data.data(), copy);
  if (needed) *needed = item == 258 ? size : copy;
  logLine("category-item " + std::to_string(item) + " read bytes=" + std::to_string(bytes) + " result=1");
  return TRUE;
}

// The block as the driver lays it out: the library's word, then eight slots.
struct Block {
  void* own;
  void* slots[8];
};
static_assert(sizeof(Block) == 72);

}  // namespace

FAKE_EXPORT void WINAPI TorvaInitializeBidiApiV2W(void* block) {
  logLine("entry");
  if (!block) return;
  Block b = {};
  b.own = &g_device;
  b.slots[0] = reinterpret_cast<void*>(&openDevice);
  b.slots[1] = reinterpret_cast<void*>(&closeDevice);
  b.slots[2] = reinterpret_cast<void*>(&openQuery);
  b.slots[3] = reinterpret_cast<void*>(&openCategory);
  b.slots[4] = reinterpret_cast<void*>(&modelName);
  b.slots[5] = nullptr;
  b.slots[6] = reinterpret_cast<void*>(&getItem);
  b.slots[7] = reinterpret_cast<void*>(&getCategoryItem);
  std::memcpy(block, &b, sizeof b);
}
