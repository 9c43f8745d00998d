// zeltctl api status: one status item of a queue read or set through an
// application handle, as an application does.
//   status PRINTER get ID [--version V] [--api V]
//   status PRINTER set ID [--mode M] [--api V] HEX|@FILE   (@- standard input)
// A record that holds identity texts (job type, user ID, authentication,
// driver information) is never printed.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/api_exports.h"
#include "api/api_state.h"
#include "api/api_status.h"
#include "zeltctl.h"

namespace {

// A handle on the queue at the caller's version; prints why it cannot be
// had. The name goes in as the exports take it: ANSI of the code page.
ApiHandle openHandle(const std::string& printer, int32_t version) {
  std::u16string wide;
  char ansi[600] = {};
  if (!widen(printer, wide) || WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const WCHAR*>(wide.c_str()), -1, ansi,
                                                   sizeof ansi, nullptr, nullptr) <= 0) {
    fail(2, "the printer name is not valid UTF-8");
    return 0;
  }
  const ApiHandle h = ApiEnable(ansi);
  if (!h) {
    fail(1, "no handle on " + printer + " (no such printer, or its settings cannot be built)");
    return 0;
  }
  const ApiInitInfo info{0, version};
  ApiInit(h, &info);
  return h;
}

// The largest record of any status item, with room to spare.
constexpr size_t kMaxRecord = 4096;

bool parseNumber(const std::string& text, int64_t lo, int64_t hi, int64_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (*end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool holdsIdentityTexts(uint32_t id) { return id == 10 || id == 26 || id == 50 || id == 59 || id == 60; }

// "0A 0B ..." or "0a0b..." into bytes; false on anything else.
bool parseHex(const std::string& text, std::vector<BYTE>& out) {
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == ':' || c == '\n' || c == '\r' || c == '\t') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  if (digits.empty() || digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2) out.push_back(static_cast<BYTE>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return true;
}

std::string hexOf(const BYTE* p, size_t n) {
  std::string s;
  char cell[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(cell, sizeof cell, i + 1 < n && (i + 1) % 16 ? "%02X " : "%02X", p[i]);
    s += cell;
    if ((i + 1) % 16 == 0 && i + 1 < n) s += "\n  ";
  }
  return s;
}

int failedCall(ApiHandle h, const char* what) {
  const int32_t error = ApiGetLastError(h);
  const int32_t version = ApiVersionInEffect();
  ApiDisable(h);
  if (error < 0)
    return fail(1, std::string(what) + " failed (no last error is kept at interface version " + std::to_string(version) +
                       ")");
  return fail(1, std::string(what) + " failed, last error " + std::to_string(error));
}

int statusGet(const std::string& printer, uint32_t id, uint32_t version, int32_t api) {
  const ApiHandle h = openHandle(printer, api);
  if (!h) return 1;
  // The two calls: the record's size, then the record.
  const int32_t size = ApiGetStatus(h, id, nullptr, version);
  if (size < 0) return failedCall(h, "the size request");
  std::vector<BYTE> record(std::max<size_t>(size_t(size), 4) + kMaxRecord, 0);
  const int32_t result = ApiGetStatus(h, id, record.data(), version);
  if (result < 0) return failedCall(h, "the read");
  uint32_t used = 0;
  std::memcpy(&used, record.data(), 4);
  std::printf("status %u at interface version %d: result %d, record %d bytes, structure version %u\n", id,
              ApiVersionInEffect(), result, size, used);
  if (holdsIdentityTexts(id)) std::printf("  (the record holds identity texts: not shown)\n");
  else std::printf("  %s\n", hexOf(record.data(), size_t(size)).c_str());
  ApiDisable(h);
  return 0;
}

int statusSet(const std::string& printer, uint32_t id, int32_t mode, int32_t api, std::vector<BYTE> record) {
  const ApiHandle h = openHandle(printer, api);
  if (!h) return 1;
  BYTE changed[kApiBitmapBytes] = {};
  const uint32_t bytes = ApiChangedBitmapBytes();
  // Room past the given bytes: a handler reads its whole layout.
  record.resize(record.size() + kMaxRecord, 0);
  const int32_t result = ApiSetStatus(h, id, record.data(), changed, mode);
  if (result < 0) return failedCall(h, "the set");
  std::printf("status %u at interface version %d: result %d\n", id, ApiVersionInEffect(), result);
  std::string ids;
  for (uint32_t i = 1; i <= bytes * 8; ++i)
    if (changed[(i - 1) >> 3] & (0x80u >> ((i - 1) & 7))) ids += " " + std::to_string(i);
  std::printf("changed (%u-byte bitmap):%s\n", bytes, ids.empty() ? " none" : ids.c_str());
  ApiDisable(h);
  return 0;
}

}  // namespace

int apiStatusCommand(const std::vector<std::string>& args) {
  // api status PRINTER get|set ID ...
  if (args.size() < 5 || args[2].rfind("--", 0) == 0)
    return fail(2, "api status needs a printer name, get or set, and a status id");
  const std::string& printer = args[2];
  const std::string& action = args[3];
  if (action != "get" && action != "set") return fail(2, "api status takes get or set, not '" + action + "'");
  int64_t id = 0;
  if (!parseNumber(args[4], 0, 0xFFFFFFFFll, &id)) return fail(2, "the status id must be a number");
  int64_t version = 0, mode = 0, api = 20;
  std::string data;
  for (size_t i = 5; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--api" && hasValue) {
      if (!parseNumber(args[++i], INT32_MIN, INT32_MAX, &api)) return fail(2, "--api needs a number");
    } else if (args[i] == "--version" && hasValue && action == "get") {
      if (!parseNumber(args[++i], 0, 0xFFFFFFFFll, &version)) return fail(2, "--version needs a number");
    } else if (args[i] == "--mode" && hasValue && action == "set") {
      if (!parseNumber(args[++i], INT32_MIN, INT32_MAX, &mode)) return fail(2, "--mode needs a number");
    } else if (action == "set" && data.empty() && args[i].rfind("--", 0) != 0) {
      data = args[i];
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (action == "get") return statusGet(printer, uint32_t(id), uint32_t(version), int32_t(api));
  if (data.empty()) return fail(2, "api status set needs the record as HEX or @FILE");
  std::vector<BYTE> record;
  if (data[0] == '@') {
    std::string why;
    if (!readFile(data.substr(1), record, kMaxRecord, &why)) return fail(1, why);
    if (record.size() > kMaxRecord) return fail(1, "the record is longer than " + std::to_string(kMaxRecord) + " bytes");
  } else if (!parseHex(data, record)) {
    return fail(2, "the record must be hexadecimal bytes");
  }
  if (record.size() < 4) return fail(1, "the record must hold at least its structure version (4 bytes)");
  return statusSet(printer, uint32_t(id), int32_t(mode), int32_t(api), std::move(record));
}
