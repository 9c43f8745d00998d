// zeltctl api info: the driver information status item (50) by sub-code,
// through an application handle.
//   info PRINTER SUB [VALUE] [--api V]
// Without VALUE the sub-code is read; with one it is set. The user code
// (246) is set from a line of standard input (VALUE "-") and never shown.
// 248 runs both modes: the size, then the texts into a buffer placed below
// 4 GB, as an application does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "api/api_exports.h"
#include "api/api_state.h"
#include "api/api_status.h"
#include "api/status_driver_info.h"
#include "zeltctl.h"

namespace {

constexpr uint32_t kInfoItem = 50;
constexpr uint32_t kUserCodeSub = 246;
constexpr uint32_t kPunchTextsSub = 248;

// Base 0 lets strtoll take "0x1F" and octal "010" (8) as well as decimal, and *end must be the
// closing NUL, so "12x" fails. An overflowing number comes back clamped and then fails the 32-bit
// bounds that callers pass. *out is written only on success, so a caller's default survives a
// refusal.
bool parseNumber(const std::string& text, int64_t lo, int64_t hi, int64_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (*end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Prints its own reason when it returns 0, so callers just leave. On success the caller owns the
// handle and must end it with ApiDisable, directly or through failedCall.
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
  // The version is only requested here; later code asks ApiVersionInEffect for the one that
  // applies.
  const ApiInitInfo info{0, version};
  ApiInit(h, &info);
  return h;
}

// Ends the handle, so the caller must not use it afterwards. Error and version are fetched first,
// while the handle is still enabled.
int failedCall(ApiHandle h, const std::string& what) {
  const int32_t error = ApiGetLastError(h);
  const int32_t version = ApiVersionInEffect();
  ApiDisable(h);
  if (error < 0)
    return fail(1, what + " failed (no last error is kept at interface version " + std::to_string(version) + ")");
  return fail(1, what + " failed, last error " + std::to_string(error));
}

// Offsets as used here: 0 takes a constant 1, 4 the sub-code, 24 a number or mode, 28 a size or
// buffer address, 40 a text of up to 260 bytes. memcpy avoids alignment trouble; offsets are not
// checked against the array.
struct InfoRecord {
  BYTE bytes[kDriverInfoRecordSize] = {};
  uint32_t u32(size_t at) const {
    uint32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;
  }
  void put(size_t at, uint32_t v) { std::memcpy(bytes + at, &v, 4); }
  // A text of the record, up to its NUL within `limit` bytes.
  std::string text(size_t at, size_t limit) const {
    const char* p = reinterpret_cast<const char*>(bytes + at);
    return std::string(p, strnlen(p, limit));
  }
};

// 248: the size (mode 0), then the texts (mode 1) into a buffer below 4 GB.
int punchTexts(ApiHandle h) {
  // The zeroed record already holds mode 0 at offset 24. Each way out of this function disables
  // the handle.
  InfoRecord r;
  r.put(0, 1);
  r.put(4, kPunchTextsSub);
  if (ApiGetStatus(h, kInfoItem, r.bytes, 0) < 0) return failedCall(h, "the size request");
  const uint32_t size = r.u32(28);
  std::printf("punch-hole texts: %u bytes\n", size);
  if (size == 0) {
    ApiDisable(h);
    return 0;
  }
  void* buffer = nullptr;
  // The address must fit the record's 32-bit field, so fixed bases are tried in 16 MB steps,
  // 0x10000000, 0x11000000 and so on up to 0xEF000000, until VirtualAlloc finds one free.
  for (uintptr_t base = 0x10000000; !buffer && base < 0xF0000000u; base += 0x01000000)
    buffer = VirtualAlloc(reinterpret_cast<void*>(base), size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!buffer) {
    ApiDisable(h);
    return fail(1, "no buffer below 4 GB for the texts");
  }
  r.put(24, 1);
  // Offset 28 changes role: it returned the size in mode 0 and now carries the buffer's address.
  // The cast loses nothing because the base is below 0xF0000000.
  r.put(28, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer)));
  if (ApiGetStatus(h, kInfoItem, r.bytes, 0) < 0) {
    VirtualFree(buffer, 0, MEM_RELEASE);
    return failedCall(h, "the texts request");
  }
  const char* p = static_cast<const char*>(buffer);
  const char* end = p + size;
  // The texts lie end to end, each with its NUL, and an empty one ends the list: in "AB\0C\0\0" p
  // goes 0, 3, 5 and stops. The size bound also ends the walk when that last NUL is absent.
  while (p < end && *p) {
    const size_t n = strnlen(p, size_t(end - p));
    std::printf("  \"%.*s\"\n", static_cast<int>(n), p);
    p += n + 1;
  }
  VirtualFree(buffer, 0, MEM_RELEASE);
  ApiDisable(h);
  return 0;
}

int infoGet(const std::string& printer, uint32_t sub, int32_t api) {
  const ApiHandle h = openHandle(printer, api);
  if (!h) return 1;
  std::printf("driver information %u at interface version %d\n", sub, ApiVersionInEffect());
  // A sub-code without a row is still read, but only its result is printed.
  const DriverInfoSubCode* row = ApiFindDriverInfoSubCode(sub);
  if (row && ApiVersionInEffect() < row->firstVersion)
    std::printf("  (sub-code %u acts from interface version %d: nothing read)\n", sub, row->firstVersion);
  // Below its first version 248 takes the plain read further down, so no buffer is set up.
  if (sub == kPunchTextsSub && row && ApiVersionInEffect() >= row->firstVersion) return punchTexts(h);
  InfoRecord r;
  r.put(0, 1);
  r.put(4, sub);
  const int32_t result = ApiGetStatus(h, kInfoItem, r.bytes, 0);
  if (result < 0) return failedCall(h, "the read");
  std::printf("result %d\n", result);
  if (row && ApiVersionInEffect() >= row->firstVersion) {
    switch (row->get) {
      case DriverInfoGet::kVersions:
        std::printf("driver version: %s\ncore version: %s\n", r.text(8, 32).c_str(), r.text(40, 260).c_str());
        break;
      case DriverInfoGet::kUserCode:
        // Only whether the code is empty reaches secretShown, not its characters.
        std::printf("job-control button usable: %u\nuser code: %s\n", r.u32(24),
                    secretShown(r.text(40, 260).empty()).c_str());
        break;
      case DriverInfoGet::kSwitch:
      case DriverInfoGet::kFlagWord:
        std::printf("value: %u\n", r.u32(24));
        break;
      case DriverInfoGet::kTrackId:
        std::printf("track ID: \"%s\"\n", r.text(40, 260).c_str());
        break;
      default:
        break;
    }
  }
  ApiDisable(h);
  return 0;
}

// The value is checked and the record filled before the handle is opened, so a bad value never
// reaches the printer.
int infoSet(const std::string& printer, uint32_t sub, const std::string& value, int32_t api) {
  InfoRecord r;
  r.put(0, 1);
  r.put(4, sub);
  std::string text;
  if (sub == kUserCodeSub) {
    if (value != "-") return fail(2, "the user code is read from standard input: give - as the value");
    if (!std::getline(std::cin, text)) return fail(2, "standard input ended before the user code");
    // getline removes only the newline; with CRLF input the carriage return would become part of
    // the code.
    if (!text.empty() && text.back() == '\r') text.pop_back();
  } else {
    const DriverInfoSubCode* row = ApiFindDriverInfoSubCode(sub);
    if (row && row->set == DriverInfoSet::kTrackId) {
      text = value;
    } else {
      int64_t v = 0;
      if (!parseNumber(value, 0, 0xFFFFFFFFll, &v)) return fail(2, "the value must be a number");
      r.put(24, uint32_t(v));
    }
  }
  // At most 259 bytes are copied over the zeroed field, so byte 260 stays as the NUL.
  if (text.size() >= 260) return fail(2, "the text is longer than the record's 259 bytes");
  std::memcpy(r.bytes + 40, text.data(), text.size());
  const ApiHandle h = openHandle(printer, api);
  if (!h) return 1;
  BYTE changed[kApiBitmapBytes] = {};
  const int32_t result = ApiSetStatus(h, kInfoItem, r.bytes, changed, 0);
  // The user code read is not kept past the call.
  volatile BYTE* wipe = r.bytes;
  // Writing through volatile keeps the compiler from dropping stores to a record that is not read
  // again. It comes before the result check, so a failed set is wiped too.
  for (size_t i = 0; i < sizeof r.bytes; ++i) wipe[i] = 0;
  for (char& c : text) c = 0;
  if (result < 0) return failedCall(h, "the set");
  std::printf("driver information %u at interface version %d: result %d\n", sub, ApiVersionInEffect(), result);
  ApiDisable(h);
  return 0;
}

}  // namespace

int apiInfoCommand(const std::vector<std::string>& args) {
  // api info PRINTER SUB [VALUE] [--api V]
  if (args.size() < 4 || args[2].rfind("--", 0) == 0) return fail(2, "api info needs a printer name and a sub-code");
  const std::string& printer = args[2];
  int64_t sub = 0;
  if (!parseNumber(args[3], 0, 0xFFFFFFFFll, &sub)) return fail(2, "the sub-code must be a number");
  int64_t api = 20;
  std::string value;
  bool hasValue = false;
  for (size_t i = 4; i < args.size(); ++i) {
    if (args[i] == "--api") {
      if (i + 1 >= args.size() || !parseNumber(args[++i], INT32_MIN, INT32_MAX, &api))
        return fail(2, "--api needs a number");
    } else if (!hasValue && (args[i] == "-" || args[i].rfind("--", 0) != 0)) {
      // A single leading dash is allowed, since "-" stands for standard input; "-5" also gets this
      // far and is refused later where a number is wanted.
      value = args[i];
      hasValue = true;
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  // The flag decides, not the text: an empty argument is still a set, which gives an empty track
  // ID but is refused as a number.
  if (!hasValue) return infoGet(printer, uint32_t(sub), int32_t(api));
  return infoSet(printer, uint32_t(sub), value, int32_t(api));
}
