// Stand-in for the maker's print-server synchronisation library, built as
// "QWBIDISS.dll" and placed in the system folder under that name and as
// "NEXCOMSV.dll" (the older service's name; both have the same exports).
// The server it speaks for comes from <root>/fakes/server/script.ini
// (KEY=VALUE lines, read at every call, so a test may change it between
// calls); every call is logged to <root>/fakes/server/calls.log by name and
// size, never by value. Without a script it answers as a type-18 server
// that holds the printer under its own name with empty files and no
// printer data. docs/fakes.md holds the contract. Its structs are its own:
// it shares no header with the driver.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/fake_home.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

// C linkage keeps each exported name unmangled, so a caller can look it up by its plain text, and
// default visibility exports it even when the library is compiled with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kName = "server";
// Both connect calls hand out this one value. Later calls still work with any other session, but
// sessionText() marks it in their log line.
constexpr uint64_t kSession = 0x5E55;

using Script = zelt::fakes::Script;

// An export that consults the script takes one snapshot at its start and passes it to the helpers,
// so its status, sizes and bytes all come from the same reading.
Script readScript() {
  Script s;
  zelt::fakes::readScriptInto(kName, s);
  return s;
}

bool has(const Script& s, const std::string& key) { return zelt::fakes::scriptHas(s, key); }
long number(const Script& s, const std::string& key, long fallback) { return zelt::fakes::scriptNumber(s, key, fallback); }

void logLine(const std::string& line) { zelt::fakes::appendCallLog(kName, line); }

// A scripted status for export `name` ("fail.QWGetDataFile=5"), else 0.
DWORD failure(const Script& s, const char* name) { return DWORD(number(s, std::string("fail.") + name, 0)); }

// A null pointer becomes "-", which also keeps it usable where the text forms part of a script
// key, as in "absent." and "size." lookups.
std::string ansi(const char* p) { return p ? std::string(p) : std::string("-"); }

// Yields ASCII only: each UTF-16 unit from 0x80 up becomes one '?', and the text stops after 600
// units. QWGetServerType also uses the result as its default queue name, so a printer "Büro" comes
// back as "B?ro".
std::string utf8(const WCHAR* p) {
  std::string out;
  for (size_t i = 0; p && p[i] && i < 600; ++i) out += p[i] < 0x80 ? char(p[i]) : '?';
  return p ? out : "-";
}

// Folds A to Z only, without the locale; other bytes stay as they are.
std::string lower(std::string t) {
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return t;
}

// "file.<server path>" (compared without case): '\n' in the text stands for
// a line end; "@NAME" is the file NAME in the fake's folder. Found: true.
bool serverFile(const Script& s, const char* path, std::string* bytes) {
  if (!path) return false;
  // Script keys keep their own case, so a direct lookup would miss "file.C:\A.ini" when asked for
  // "c:\a.INI". Both sides are folded and the entries scanned; the first match wins.
  const std::string want = "file." + lower(path);
  for (const auto& [key, value] : s) {
    if (lower(key) != want) continue;
    if (!value.empty() && value[0] == '@') {
      // If NAME cannot be opened the stream yields nothing, so the server file counts as found and
      // empty. devmodeBytes() treats the same case as not found.
      std::ifstream in(zelt::fakes::fakeHome(kName) / value.substr(1), std::ios::binary);
      std::stringstream b;
      b << in.rdbuf();
      *bytes = b.str();
      return true;
    }
    bytes->clear();
    for (size_t i = 0; i < value.size(); ++i) {
      // The two characters '\' and 'n' become the two bytes CR LF, so the value "a\nb" of four
      // characters gives four bytes: 61 0D 0A 62. A backslash before another character, or at the
      // end, is copied as it stands.
      if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
        *bytes += "\r\n";
        // Skips the 'n', which the pair has already used up.
        ++i;
      } else {
        *bytes += value[i];
      }
    }
    return true;
  }
  // *bytes is left untouched here. The callers pass an empty string, so an unscripted file looks
  // like an empty one to them.
  return false;
}

// "value.<name>=<hex bytes>" of "PrinterDriverData".
bool serverValue(const Script& s, const char* name, std::string* bytes) {
  // Unlike file paths, value names must match the script's case exactly.
  auto it = s.find(std::string("value.") + (name ? name : ""));
  if (it == s.end()) return false;
  bytes->clear();
  const std::string& hex = it->second;
  // Two digits make one byte: "0A1F" gives 0A 1F. A last digit without a partner is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) *bytes += char(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
  return true;
}

bool devmodeBytes(const Script& s, std::string* bytes) {
  auto it = s.find("devmode");
  // Only the "@NAME" form is accepted; with anything else the callers answer 2.
  if (it == s.end() || it->second.empty() || it->second[0] != '@') return false;
  std::ifstream in(zelt::fakes::fakeHome(kName) / it->second.substr(1), std::ios::binary);
  if (!in) return false;
  std::stringstream b;
  b << in.rdbuf();
  *bytes = b.str();
  return true;
}

// Writes `bytes` at the emulated machine's ANSI path whole: a temporary
// file beside it renamed over it, as the maker's library does.
bool writeLocal(const char* path, const std::string& bytes) {
  WCHAR wide[600] = {};
  // The length -1 converts the terminator too, so the limit of 560 admits paths of up to 559
  // units. A longer one fails here, before any file is touched.
  if (!path || MultiByteToWideChar(CP_ACP, 0, path, -1, wide, 560) <= 0) return false;
  std::u16string target = wide;
  std::u16string tmp = target + u".qwtmp";
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Empty content skips the write but still goes through the rename, so the target ends up as an
  // existing file of zero bytes.
  bool ok = bytes.empty() || (WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size());
  // The bytes are flushed before the rename, so the final name is not given to data still waiting
  // in a cache.
  ok = ok && FlushFileBuffers(h);
  // The handle was opened with no sharing, so it must be closed before the file can be renamed or
  // deleted.
  CloseHandle(h);
  // On failure only the temporary file is removed; a target that was there before keeps its old
  // content.
  if (!ok || !MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(tmp.c_str());
    return false;
  }
  return true;
}

std::string sessionText(uint64_t session) { return session == kSession ? "" : " session=unknown"; }

}  // namespace

// Returns the server type rather than a status, so a scripted failure can only show as type 0. The
// name and info buffers are filled even then.
FAKE_EXPORT DWORD WINAPI QWGetServerType(const WCHAR* printer, DWORD nameBytes, DWORD infoBytes, WCHAR* name,
                                         BYTE* info) {
  Script s = readScript();
  const DWORD type = has(s, "fail.QWGetServerType") ? 0 : DWORD(number(s, "type", 18));
  std::string queue = has(s, "queue") ? s["queue"] : utf8(printer);
  // The capacity arrives in bytes, while the name is written in two-byte units.
  const size_t units = nameBytes / 2;
  if (name && units) {
    // Fills the whole buffer without a terminator, to exercise a caller's own bound: 10 bytes give
    // five 'Q's and no zero.
    if (number(s, "unterminated-name", 0)) {
      for (size_t i = 0; i < units; ++i) name[i] = u'Q';
    } else {
      size_t n = 0;
      // Keeps one unit back for the terminator: with 10 bytes, "Office" is cut to "Offi" plus the
      // zero. The cast through unsigned char stops bytes from 0x80 up being sign-extended.
      for (; n + 1 < units && n < queue.size(); ++n) name[n] = WCHAR(static_cast<unsigned char>(queue[n]));
      name[n] = 0;
    }
  }
  if (info && infoBytes) {
    std::memset(info, 0, infoBytes);
    // This filler has neither a terminator nor the "server=" prefix that QWPrintConfigConnectEx
    // looks for.
    if (number(s, "unterminated-info", 0)) std::memset(info, 'I', infoBytes);
    else std::snprintf(reinterpret_cast<char*>(info), infoBytes, "server=FAKESRV");
  }
  logLine("QWGetServerType printer=" + utf8(printer) + " capacity=" + std::to_string(nameBytes) + "," +
          std::to_string(infoBytes) + " type=" + std::to_string(type));
  return type;
}

FAKE_EXPORT DWORD WINAPI QWSaveInformationClear(const WCHAR* printer, DWORD type) {
  Script s = readScript();
  const DWORD status = failure(s, "QWSaveInformationClear");
  logLine("QWSaveInformationClear printer=" + utf8(printer) + " type=" + std::to_string(type) +
          " status=" + std::to_string(status));
  return status;
}

FAKE_EXPORT DWORD WINAPI QWPrintConfigConnect(DWORD type, uint64_t* session, BYTE* connection) {
  Script s = readScript();
  const DWORD status = failure(s, "QWPrintConfigConnect");
  // A failed connect clears the session but leaves the connection buffer as the caller had it.
  if (session) *session = status ? 0 : kSession;
  // The buffer must have room for 11 bytes, the text and its terminator; 514 is only the upper
  // bound given to snprintf.
  if (connection && !status) std::snprintf(reinterpret_cast<char*>(connection), 514, "connection");
  logLine("QWPrintConfigConnect type=" + std::to_string(type) + " status=" + std::to_string(status));
  return status;
}

FAKE_EXPORT DWORD WINAPI QWPrintConfigConnectEx(DWORD type, uint64_t* session, BYTE* connection, BYTE* info,
                                                DWORD* unused) {
  Script s = readScript();
  const DWORD status = failure(s, "QWPrintConfigConnectEx");
  if (session) *session = status ? 0 : kSession;
  if (unused) *unused = 0;
  if (connection && !status) std::snprintf(reinterpret_cast<char*>(connection), 514, "connection");
  // Checks that the caller passed on the information text from QWGetServerType. A mismatch shows
  // in the log only and does not change the status.
  const bool knownInfo = info && std::strncmp(reinterpret_cast<const char*>(info), "server=", 7) == 0;
  logLine("QWPrintConfigConnectEx type=" + std::to_string(type) + (knownInfo ? "" : " information=unknown") +
          " status=" + std::to_string(status));
  return status;
}

// There is no connection state to release, so repeated calls answer alike.
FAKE_EXPORT DWORD WINAPI QWPrintConfigDisConnect(uint64_t session, BYTE*, DWORD type) {
  Script s = readScript();
  const DWORD status = failure(s, "QWPrintConfigDisConnect");
  logLine("QWPrintConfigDisConnect type=" + std::to_string(type) + sessionText(session) +
          " status=" + std::to_string(status));
  return status;
}

FAKE_EXPORT DWORD WINAPI QWClientOSType(uint64_t session, DWORD type, BYTE* record) {
  Script s = readScript();
  const DWORD status = failure(s, "QWClientOSType");
  if (record && !status) {
    // The caller must supply at least 276 bytes. Whatever is not set below stays zero.
    std::memset(record, 0, 276);
    const uint32_t size = 276, major = uint32_t(number(s, "os-major", 10)), platform = 2;
    // The record is a plain byte pointer, so memcpy places each field at its offset without
    // relying on alignment.
    std::memcpy(record, &size, 4);
    std::memcpy(record + 4, &major, 4);
    std::memcpy(record + 16, &platform, 4);
  }
  logLine("QWClientOSType type=" + std::to_string(type) + sessionText(session) + " status=" + std::to_string(status));
  return status;
}

FAKE_EXPORT DWORD WINAPI QWRegFileGetSize(uint64_t session, DWORD type, const char* path, DWORD one,
                                          const char* queue, DWORD* size) {
  Script s = readScript();
  std::string bytes;
  const bool found = serverFile(s, path, &bytes);
  // A scripted failure takes precedence over "absent.". A path with neither entry succeeds with
  // size 0 and is logged as unscripted.
  DWORD status = failure(s, "QWRegFileGetSize");
  // "absent.<server path>=1": the server has no such file.
  for (const auto& [key, value] : s)
    if (!status && lower(key) == "absent." + lower(ansi(path)) && value == "1") status = 2;
  // "size.<server path>" overrides the reported size only. With five bytes scripted and a size of
  // 0x10, this call answers 16 while QWGetDataFile still writes five.
  const std::string lied = "size." + lower(ansi(path));
  DWORD answer = DWORD(bytes.size());
  for (const auto& [key, value] : s)
    if (lower(key) == lied) answer = DWORD(std::strtoul(value.c_str(), nullptr, 0));
  if (size) *size = status ? 0 : answer;
  logLine("QWRegFileGetSize path=" + ansi(path) + " one=" + std::to_string(one) + " queue=" + ansi(queue) +
          sessionText(session) + " size=" + std::to_string(status ? 0 : answer) + (found ? "" : " unscripted") +
          " status=" + std::to_string(status));
  (void)type;
  return status;
}

FAKE_EXPORT DWORD WINAPI QWGetDataFile(uint64_t session, DWORD type, const char* path, const char* local, DWORD,
                                       DWORD, DWORD size) {
  Script s = readScript();
  std::string bytes;
  // The result is not needed: an unscripted path leaves the bytes empty and produces an empty
  // local file. "absent." entries are not consulted here.
  serverFile(s, path, &bytes);
  DWORD status = failure(s, "QWGetDataFile");
  // "keep-file=1": the library answers success without writing anything.
  if (!status && !number(s, "keep-file", 0) && !writeLocal(local, bytes)) status = 5;
  // The size passed in is logged but never compared with what was written.
  logLine("QWGetDataFile path=" + ansi(path) + " local=" + ansi(local) + " size=" + std::to_string(size) +
          sessionText(session) + " status=" + std::to_string(status));
  (void)type;
  return status;
}

FAKE_EXPORT DWORD WINAPI QWGetPrinterDataSize(uint64_t session, DWORD, const char* queue, const char* key,
                                              const char* value, DWORD* size) {
  Script s = readScript();
  std::string bytes;
  DWORD status = failure(s, "QWGetPrinterDataSize");
  if (!status && !serverValue(s, value, &bytes)) status = 2;  // ERROR_FILE_NOT_FOUND
  // "value-size.<name>" can announce a size other than the real one; QWGetPrinterData ignores it.
  DWORD answer = status ? 0 : DWORD(number(s, std::string("value-size.") + ansi(value), long(bytes.size())));
  if (size) *size = answer;
  // Status 2 leaves no log line here, whereas QWGetPrinterData logs every status.
  if (status != 2)
    logLine("QWGetPrinterDataSize queue=" + ansi(queue) + " key=" + ansi(key) + " value=" + ansi(value) +
            sessionText(session) + " size=" + std::to_string(answer) + " status=" + std::to_string(status));
  return status;
}

FAKE_EXPORT DWORD WINAPI QWGetPrinterData(uint64_t session, DWORD, const char* queue, const char* key,
                                          const char* value, DWORD size, BYTE* out) {
  Script s = readScript();
  std::string bytes;
  DWORD status = failure(s, "QWGetPrinterData");
  if (!status && !serverValue(s, value, &bytes)) status = 2;
  if (!status && out) {
    // The whole buffer is cleared first, so a short value is padded: three bytes into a size of 8
    // leave five zeros. A longer value is cut to size and still answers 0.
    std::memset(out, 0, size);
    std::memcpy(out, bytes.data(), bytes.size() < size ? bytes.size() : size);
  }
  logLine("QWGetPrinterData queue=" + ansi(queue) + " key=" + ansi(key) + " value=" + ansi(value) +
          sessionText(session) + " size=" + std::to_string(size) + " status=" + std::to_string(status));
  return status;
}

FAKE_EXPORT DWORD WINAPI QWDevmodeSize(uint64_t session, DWORD type, const char* queue, DWORD* size) {
  Script s = readScript();
  std::string bytes;
  DWORD status = failure(s, "QWDevmodeSize");
  if (!status && !devmodeBytes(s, &bytes)) status = 2;
  // "devmode-size" changes only the announced size, not the bytes QWDevmode copies.
  const DWORD answer = status ? 0 : DWORD(number(s, "devmode-size", long(bytes.size())));
  if (size) *size = answer;
  logLine("QWDevmodeSize type=" + std::to_string(type) + " queue=" + ansi(queue) + sessionText(session) +
          " size=" + std::to_string(answer) + " status=" + std::to_string(status));
  return status;
}

FAKE_EXPORT DWORD WINAPI QWDevmode(uint64_t session, DWORD type, const char* queue, DWORD size, void* out) {
  Script s = readScript();
  std::string bytes;
  DWORD status = failure(s, "QWDevmode");
  if (!status && !devmodeBytes(s, &bytes)) status = 2;
  if (!status && out) {
    // Pads or cuts to the caller's size as QWGetPrinterData does, again without an error.
    std::memset(out, 0, size);
    std::memcpy(out, bytes.data(), bytes.size() < size ? bytes.size() : size);
  }
  logLine("QWDevmode type=" + std::to_string(type) + " queue=" + ansi(queue) + sessionText(session) +
          " size=" + std::to_string(size) + " status=" + std::to_string(status));
  return status;
}

// Neither loads the library nor calls the entry; the arguments are only logged.
FAKE_EXPORT DWORD WINAPI QWSetDevmode(DWORD type, const WCHAR* printer, const WCHAR* library, const char* entry,
                                      DWORD a, DWORD b) {
  Script s = readScript();
  const DWORD status = failure(s, "QWSetDevmode");
  logLine("QWSetDevmode type=" + std::to_string(type) + " printer=" + utf8(printer) + " library=" + utf8(library) +
          " export=" + ansi(entry) + " args=" + std::to_string(a) + "," + std::to_string(b) +
          " status=" + std::to_string(status));
  return status;
}

// Bound by the driver, never called: a call is logged so a test sees it.
FAKE_EXPORT DWORD WINAPI QWRegFileGetData() {
  logLine("QWRegFileGetData unexpected");
  return 1;
}

// Treated like QWRegFileGetData: the script is not read, so the answer is fixed at 1.
FAKE_EXPORT DWORD WINAPI QWSaveDevmodeClear() {
  logLine("QWSaveDevmodeClear unexpected");
  return 1;
}
