// zeltctl api status: status items of a queue read or set through an
// application handle, as an application does.
//   status PRINTER get ID [--version V] [--api V]
//   status PRINTER set ID [--mode M] [--api V] HEX|@FILE|FIELD=VALUE...|SECRET...
//   status PRINTER run FILE [--api V]                      (FILE - : standard input)
// Records of items with a layout (tools/tables/status_records) are given and
// printed field by field. A secret field is printed as "(set)" or "(empty)"
// and never taken from the command line or a script: it is named alone and
// its value read from standard input, one line each in the order named. A
// record that holds identity texts and has no layout yet is never printed.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "api/api_exports.h"
#include "api/api_state.h"
#include "api/api_status.h"
#include "api/status_records.h"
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

std::string hexOf(const BYTE* p, size_t n, const char* indent) {
  std::string s;
  char cell[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(cell, sizeof cell, i + 1 < n && (i + 1) % 16 ? "%02X " : "%02X", p[i]);
    s += cell;
    if ((i + 1) % 16 == 0 && i + 1 < n) s += std::string("\n") + indent;
  }
  return s;
}

void wipe(std::string& s) {
  if (!s.empty()) SysWipeMemory(&s[0], s.size());
  s.clear();
}
void wipe(std::vector<BYTE>& v) {
  if (!v.empty()) SysWipeMemory(v.data(), v.size());
  v.clear();
}

// ---- Fields --------------------------------------------------------------

uint32_t elementBytes(StatusFieldType t) {
  switch (t) {
    case StatusFieldType::kU16:
    case StatusFieldType::kI16:
    case StatusFieldType::kWchar:
      return 2;
    case StatusFieldType::kU32:
    case StatusFieldType::kI32:
      return 4;
    default:
      return 1;
  }
}
uint32_t fieldBytes(const StatusRecordField& f) { return elementBytes(f.type) * (f.length ? f.length : 1); }
bool isText(const StatusRecordField& f) { return f.type == StatusFieldType::kChar || f.type == StatusFieldType::kWchar; }
bool isSigned(StatusFieldType t) { return t == StatusFieldType::kI16 || t == StatusFieldType::kI32; }

const StatusRecordField* findField(const StatusRecordLayout* l, const std::string& name) {
  if (!l) return nullptr;
  for (uint32_t i = 0; i < l->fieldCount; ++i)
    if (name == l->fields[i].name && l->fields[i].type != StatusFieldType::kPad) return &l->fields[i];
  return nullptr;
}

// The record size of structure version `version` (0 reads as 1, a newer one
// as the newest).
uint32_t sizeAt(const StatusRecordLayout* l, uint32_t version) {
  const uint32_t v = std::clamp<uint32_t>(version, 1, l->versionCount);
  return l->sizes[v - 1];
}

int64_t readElement(const BYTE* at, StatusFieldType t) {
  switch (t) {
    case StatusFieldType::kU16: {
      uint16_t v;
      std::memcpy(&v, at, 2);
      return v;
    }
    case StatusFieldType::kI16: {
      int16_t v;
      std::memcpy(&v, at, 2);
      return v;
    }
    case StatusFieldType::kU32: {
      uint32_t v;
      std::memcpy(&v, at, 4);
      return v;
    }
    case StatusFieldType::kI32: {
      int32_t v;
      std::memcpy(&v, at, 4);
      return v;
    }
    default:
      return *at;
  }
}

// A numeric element: any value the field's bytes hold, signed or unsigned
// (u32 -1 is 0xFFFFFFFF, i32 0x80000000 is INT32_MIN).
bool writeElement(BYTE* at, StatusFieldType t, const std::string& text) {
  const uint32_t bytes = elementBytes(t);
  const int64_t lo = -(int64_t(1) << (bytes * 8 - 1)), hi = (int64_t(1) << (bytes * 8)) - 1;
  int64_t v = 0;
  if (!parseNumber(text, lo, hi, &v)) return false;
  const uint64_t u = uint64_t(v);
  for (uint32_t i = 0; i < bytes; ++i) at[i] = BYTE(u >> (8 * i));
  return true;
}

// What a text field holds, for a user: its characters up to the NUL, with
// control characters escaped; a field with no NUL inside is marked.
std::string textShown(const BYTE* at, const StatusRecordField& f) {
  std::u16string wide;
  bool ended = false;
  if (f.type == StatusFieldType::kWchar) {
    for (uint32_t i = 0; i < f.length && !ended; ++i) {
      char16_t u;
      std::memcpy(&u, at + 2 * i, 2);
      if (u == 0) ended = true;
      else wide += u;
    }
  } else {
    const size_t n = strnlen(reinterpret_cast<const char*>(at), f.length);
    ended = n < f.length;
    if (n) {
      wide.resize(n);
      const int got = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(at), int(n),
                                          reinterpret_cast<WCHAR*>(wide.data()), int(n));
      wide.resize(got > 0 ? size_t(got) : 0);
    }
  }
  std::string out = "\"";
  for (char16_t c : wide) {
    if (c < 0x20 || c == '"' || c == '\\') {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", unsigned(c));
      out += esc;
    } else {
      out += narrow(std::u16string(1, c));
    }
  }
  out += "\"";
  if (!ended) out += " (no NUL inside the field)";
  return out;
}

bool fieldEmpty(const BYTE* at, const StatusRecordField& f) {
  if (isText(f)) return readElement(at, f.type == StatusFieldType::kWchar ? StatusFieldType::kU16 : StatusFieldType::kU8) == 0;
  for (uint32_t i = 0; i < fieldBytes(f); ++i)
    if (at[i]) return false;
  return true;
}

std::string valueShown(const BYTE* at, const StatusRecordField& f) {
  if (f.secret) return secretShown(fieldEmpty(at, f));
  if (isText(f)) return textShown(at, f);
  std::string s;
  const uint32_t n = f.length ? f.length : 1;
  for (uint32_t i = 0; i < n; ++i) {
    const int64_t v = readElement(at + i * elementBytes(f.type), f.type);
    s += (i ? " " : "") + std::to_string(v);
    if (!isSigned(f.type) && v > 9 && !f.length) {
      char hex[16];
      std::snprintf(hex, sizeof hex, " (0x%llX)", static_cast<unsigned long long>(v));
      s += hex;
    }
  }
  return s;
}

// Prints the first `size` bytes of a record of status `id`: field by field
// when the item has a layout, else in hexadecimal (never a record with
// identity texts).
void printRecord(uint32_t id, const BYTE* record, size_t size, const char* indent) {
  const StatusRecordLayout* l = StatusRecordLayoutOf(id);
  if (!l) {
    if (holdsIdentityTexts(id)) std::printf("%s(the record holds identity texts: not shown)\n", indent);
    else std::printf("%s%s\n", indent, hexOf(record, size, indent).c_str());
    return;
  }
  size_t width = 0;
  for (uint32_t i = 0; i < l->fieldCount; ++i) width = std::max(width, std::strlen(l->fields[i].name));
  size_t end = 0;
  for (uint32_t i = 0; i < l->fieldCount; ++i) {
    const StatusRecordField& f = l->fields[i];
    if (f.offset + fieldBytes(f) > size) break;
    end = f.offset + fieldBytes(f);
    if (f.type == StatusFieldType::kPad) continue;
    std::printf("%s%-*s %s\n", indent, int(width), f.name, valueShown(record + f.offset, f).c_str());
  }
  if (end < size)
    std::printf("%sbytes %zu-%zu: %s\n", indent, end, size - 1, hexOf(record + end, size - end, indent).c_str());
}

// ---- Records from the command line ----------------------------------------

// A secret's value: the next line of standard input (of the script itself
// when the script is standard input).
bool stdinLine(std::string& line) {
  if (!std::getline(std::cin, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The record a set takes: HEX or @FILE, or FIELD=VALUE pairs and secret
// field names over a zeroed record of the item's newest structure version
// (or the one `version=` names). Fills `record`; returns 0 or the exit status
// after printing why, after `where` (2: a bad word; 1: a file that cannot be
// read).
int buildRecord(uint32_t id, const std::vector<std::string>& words, std::vector<BYTE>& record,
                const std::string& where = std::string()) {
  auto fail = [&](int code, const std::string& why) { return ::fail(code, where + why); };
  const StatusRecordLayout* l = StatusRecordLayoutOf(id);
  const bool fields = std::any_of(words.begin(), words.end(), [&](const std::string& w) {
    return w.find('=') != std::string::npos || findField(l, w);
  });
  if (!fields) {
    // Bytes may come in groups ("01000000 05000000"); a file comes alone.
    std::string data;
    for (const std::string& w : words) data += (data.empty() ? "" : " ") + w;
    if (words.size() > 1 && data.find('@') != std::string::npos)
      return fail(2, "api status set needs the record as HEX, @FILE or FIELD=VALUE pairs");
    if (data[0] == '@') {
      std::string why;
      if (!readFile(data.substr(1), record, kMaxRecord, &why)) return fail(1, why);
      if (record.size() > kMaxRecord) return fail(1, "the record is longer than " + std::to_string(kMaxRecord) + " bytes");
    } else if (!parseHex(data, record)) {
      return fail(2, "the record must be hexadecimal bytes, or FIELD=VALUE pairs of the item's record");
    }
    if (record.size() < 4) return fail(1, "the record must hold at least its structure version (4 bytes)");
    return 0;
  }
  if (!l) return fail(2, "status " + std::to_string(id) + " has no record layout: give the record as HEX or @FILE");
  // The version first: it decides the size and which fields exist.
  uint32_t version = l->versionCount;
  for (const std::string& w : words)
    if (w.rfind("version=", 0) == 0) {
      int64_t v = 0;
      if (!parseNumber(w.substr(8), 0, 0xFFFFFFFFll, &v)) return fail(2, "version= needs a number");
      version = uint32_t(v);
    }
  record.assign(sizeAt(l, version), 0);
  std::memcpy(record.data(), &version, 4);
  std::vector<const StatusRecordField*> secrets;
  for (const std::string& w : words) {
    const size_t eq = w.find('=');
    std::string name = w.substr(0, eq);
    uint32_t index = 0;
    bool indexed = false;
    if (const size_t open = name.find('['); open != std::string::npos && name.back() == ']') {
      int64_t i = 0;
      if (!parseNumber(name.substr(open + 1, name.size() - open - 2), 0, 0xFFFF, &i))
        return fail(2, "bad index in '" + name + "'");
      index = uint32_t(i);
      indexed = true;
      name.resize(open);
    }
    const StatusRecordField* f = findField(l, name);
    if (!f) return fail(2, "'" + name + "' is not a field of " + l->name);
    if (f->offset + fieldBytes(*f) > record.size())
      return fail(2, name + " is not in structure version " + std::to_string(version) + " of " + l->name);
    if (f->secret && eq != std::string::npos)
      return fail(2, name + " is a secret: give it on standard input, never on the command line");
    if (!f->secret && eq == std::string::npos) return fail(2, name + " needs a value (" + name + "=VALUE)");
    if (name == "version") continue;
    if (f->secret) {
      if (indexed) return fail(2, "a secret field is given whole: " + name);
      secrets.push_back(f);
      continue;
    }
    if (isText(*f) && indexed) return fail(2, "a text field is given whole: " + name);
    if (indexed && !f->length) return fail(2, name + " is a single value, not a list");
    const std::string value = w.substr(eq + 1);
    BYTE* at = record.data() + f->offset;
    if (isText(*f)) {
      std::u16string wide;
      if (!widen(value, wide)) return fail(2, "the value of " + name + " is not valid UTF-8");
      std::string ansi;
      if (f->type == StatusFieldType::kChar && !wide.empty()) {
        ansi.resize(wide.size() * 2 + 2);
        const int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const WCHAR*>(wide.c_str()), int(wide.size()),
                                          ansi.data(), int(ansi.size()), nullptr, nullptr);
        ansi.resize(n > 0 ? size_t(n) : 0);
      }
      const size_t units = f->type == StatusFieldType::kChar ? ansi.size() : wide.size();
      if (units >= f->length)
        return fail(2, name + " holds at most " + std::to_string(f->length - 1) + " units and its NUL");
      if (f->type == StatusFieldType::kChar) std::memcpy(at, ansi.data(), ansi.size());
      else std::memcpy(at, wide.data(), wide.size() * 2);
      continue;
    }
    // Numbers: one, a comma list from the first element, or NAME[i]=v.
    std::vector<std::string> parts;
    std::stringstream list(value);
    for (std::string p; std::getline(list, p, ',');) parts.push_back(p);
    if (value.empty() || value.back() == ',') parts.push_back("");
    const uint32_t count = f->length ? f->length : 1;
    if ((indexed && (parts.size() != 1 || index >= count)) || parts.size() > count)
      return fail(2, name + " holds " + std::to_string(count) + " value(s)");
    for (size_t i = 0; i < parts.size(); ++i)
      if (!writeElement(at + (index + i) * elementBytes(f->type), f->type, parts[i]))
        return fail(2, "the value of " + name + " is not a number that fits its field");
  }
  for (const StatusRecordField* f : secrets) {
    std::string value;
    if (!stdinLine(value)) {
      wipe(record);
      return fail(2, std::string("standard input ended before the value of ") + f->name);
    }
    std::u16string wide;
    BYTE* at = record.data() + f->offset;
    if (!isText(*f)) {
      const bool ok = writeElement(at, f->type, value);
      wipe(value);
      if (!ok) {
        wipe(record);
        return fail(2, std::string("the value of ") + f->name + " is not a number that fits its field");
      }
      continue;
    }
    const bool utf8 = widen(value, wide);
    wipe(value);
    std::string ansi(wide.size() * 2 + 2, '\0');
    int n = 0;
    if (utf8 && f->type == StatusFieldType::kChar && !wide.empty())
      n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const WCHAR*>(wide.c_str()), int(wide.size()), ansi.data(),
                              int(ansi.size()), nullptr, nullptr);
    const size_t units = f->type == StatusFieldType::kChar ? size_t(std::max(n, 0)) : wide.size();
    const bool fits = utf8 && units < f->length;
    if (fits) {
      if (f->type == StatusFieldType::kChar) std::memcpy(at, ansi.data(), units);
      else std::memcpy(at, wide.data(), units * 2);
    }
    wipe(ansi);
    if (!wide.empty()) SysWipeMemory(wide.data(), wide.size() * 2);
    if (!fits) {
      wipe(record);
      return fail(2, std::string("the value of ") + f->name + (utf8 ? " is longer than its field" : " is not valid UTF-8"));
    }
  }
  return 0;
}

// ---- The calls ------------------------------------------------------------

int failedCall(ApiHandle h, const char* what) {
  const int32_t error = ApiGetLastError(h);
  const int32_t version = ApiVersionInEffect();
  ApiDisable(h);
  if (error < 0)
    return fail(1, std::string(what) + " failed (no last error is kept at interface version " + std::to_string(version) +
                       ")");
  return fail(1, std::string(what) + " failed, last error " + std::to_string(error));
}

std::string markedIds(const BYTE* changed, uint32_t bytes) {
  std::string ids;
  for (uint32_t i = 1; i <= bytes * 8; ++i)
    if (changed[(i - 1) >> 3] & (0x80u >> ((i - 1) & 7))) ids += " " + std::to_string(i);
  return ids.empty() ? " none" : ids;
}

// The two calls of a get: the size, then the record. Prints the outcome
// under `indent`; false when either call answered -1.
bool getAndPrint(ApiHandle h, uint32_t id, uint32_t version, const char* indent, bool withErrors) {
  const int32_t size = ApiGetStatus(h, id, nullptr, version);
  if (size < 0) {
    std::printf("%ssize request: -1, last error %d\n", indent, ApiGetLastError(h));
    return false;
  }
  std::vector<BYTE> record(std::max<size_t>(size_t(size), 4) + kMaxRecord, 0);
  const int32_t result = ApiGetStatus(h, id, record.data(), version);
  uint32_t used = 0;
  std::memcpy(&used, record.data(), 4);
  if (result < 0) {
    std::printf("%sread: -1, last error %d\n", indent, ApiGetLastError(h));
    wipe(record);
    return false;
  }
  std::printf("%sresult %d, record %d bytes, structure version %u", indent, result, size, used);
  if (withErrors) std::printf(", last error %d", ApiGetLastError(h));
  std::printf("\n");
  printRecord(id, record.data(), size_t(size), (std::string(indent) + "  ").c_str());
  wipe(record);
  return true;
}

int statusGet(const std::string& printer, uint32_t id, uint32_t version, int32_t api) {
  const ApiHandle h = openHandle(printer, api);
  if (!h) return 1;
  const int32_t size = ApiGetStatus(h, id, nullptr, version);
  if (size < 0) return failedCall(h, "the size request");
  std::vector<BYTE> record(std::max<size_t>(size_t(size), 4) + kMaxRecord, 0);
  const int32_t result = ApiGetStatus(h, id, record.data(), version);
  if (result < 0) {
    wipe(record);
    return failedCall(h, "the read");
  }
  uint32_t used = 0;
  std::memcpy(&used, record.data(), 4);
  std::printf("status %u at interface version %d: result %d, record %d bytes, structure version %u\n", id,
              ApiVersionInEffect(), result, size, used);
  printRecord(id, record.data(), size_t(size), "  ");
  wipe(record);
  ApiDisable(h);
  return 0;
}

int statusSet(const std::string& printer, uint32_t id, int32_t mode, int32_t api, std::vector<BYTE> record) {
  const ApiHandle h = openHandle(printer, api);
  if (!h) {
    wipe(record);
    return 1;
  }
  BYTE changed[kApiBitmapBytes] = {};
  const uint32_t bytes = ApiChangedBitmapBytes();
  // Room past the given bytes: a record given short is read as zeros.
  record.resize(record.size() + kMaxRecord, 0);
  const int32_t result = ApiSetStatus(h, id, record.data(), changed, mode);
  wipe(record);
  if (result < 0) return failedCall(h, "the set");
  std::printf("status %u at interface version %d: result %d\n", id, ApiVersionInEffect(), result);
  std::printf("changed (%u-byte bitmap):%s\n", bytes, markedIds(changed, bytes).c_str());
  ApiDisable(h);
  return 0;
}

// ---- Scripts --------------------------------------------------------------

struct ScriptLine {
  int number;
  std::string text;  // as written (secrets are named there, never given)
  bool set;
  uint32_t id;
  uint32_t version;  // get
  int32_t mode;      // set
  std::vector<BYTE> record;
};

std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// One line of a script: "get ID [--version V]" or "set ID [--mode M]
// RECORD..."; blank lines and "#" comments give `skip`.
int parseScriptLine(const std::string& text, int number, ScriptLine& out, bool& skip) {
  const std::vector<std::string> w = splitWords(text);
  skip = w.empty() || w[0][0] == '#';
  if (skip) return 0;
  const std::string where = "line " + std::to_string(number) + ": ";
  out = {number, text, w[0] == "set", 0, 0, 0, {}};
  if ((w[0] != "get" && w[0] != "set") || w.size() < 2)
    return fail(2, where + "want 'get ID [--version V]' or 'set ID [--mode M] RECORD'");
  int64_t id = 0;
  if (!parseNumber(w[1], 0, 0xFFFFFFFFll, &id)) return fail(2, where + "the status id must be a number");
  out.id = uint32_t(id);
  std::vector<std::string> data;
  for (size_t i = 2; i < w.size(); ++i) {
    int64_t v = 0;
    if (w[i] == "--version" && !out.set && i + 1 < w.size()) {
      if (!parseNumber(w[++i], 0, 0xFFFFFFFFll, &v)) return fail(2, where + "--version needs a number");
      out.version = uint32_t(v);
    } else if (w[i] == "--mode" && out.set && i + 1 < w.size()) {
      if (!parseNumber(w[++i], INT32_MIN, INT32_MAX, &v)) return fail(2, where + "--mode needs a number");
      out.mode = int32_t(v);
    } else if (out.set && w[i].rfind("--", 0) != 0 && w[i][0] != '@') {
      data.push_back(w[i]);
    } else {
      return fail(2, where + "unexpected '" + w[i] + "'");
    }
  }
  if (!out.set) return 0;
  // Scripts give HEX or fields, never @FILE: the script is the one input.
  if (data.empty()) return fail(2, where + "set needs the record as HEX or FIELD=VALUE pairs");
  return buildRecord(out.id, data, out.record, where);
}

int statusRun(const std::string& printer, const std::string& file, int32_t api) {
  // Every line is read and checked before the handle is opened: a script
  // with a bad line runs nothing. Secrets named by a line come from the
  // next lines of standard input (of the script itself when it is "-").
  std::vector<ScriptLine> lines;
  auto clearAll = [&] {
    for (ScriptLine& l : lines) wipe(l.record);
  };
  std::vector<std::string> fileLines;
  if (file != "-") {
    std::vector<BYTE> bytes;
    std::string why;
    if (!readFile(file, bytes, 1 << 20, &why)) return fail(1, why);
    if (bytes.size() > (1 << 20)) return fail(1, "the script is longer than 1 MiB");
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      fileLines.push_back(l);
    }
  }
  for (int n = 1;; ++n) {
    std::string text;
    if (file == "-") {
      if (!stdinLine(text)) break;
    } else if (size_t(n) <= fileLines.size()) {
      text = fileLines[size_t(n) - 1];
    } else {
      break;
    }
    ScriptLine line;
    bool skip = false;
    if (const int rc = parseScriptLine(text, n, line, skip)) {
      clearAll();
      return rc;
    }
    if (!skip) lines.push_back(std::move(line));
  }
  if (lines.empty()) return fail(2, "the script has no get or set line");
  const ApiHandle h = openHandle(printer, api);
  if (!h) {
    clearAll();
    return 1;
  }
  std::printf("interface version %d\n", ApiVersionInEffect());
  bool failed = false;
  for (ScriptLine& l : lines) {
    std::printf("%d: %s\n", l.number, l.text.c_str());
    if (!l.set) {
      failed |= !getAndPrint(h, l.id, l.version, "  ", true);
      continue;
    }
    BYTE changed[kApiBitmapBytes] = {};
    const uint32_t bytes = ApiChangedBitmapBytes();
    l.record.resize(l.record.size() + kMaxRecord, 0);
    const int32_t result = ApiSetStatus(h, l.id, l.record.data(), changed, l.mode);
    wipe(l.record);
    std::printf("  set: result %d, last error %d, marked:%s\n", result, ApiGetLastError(h),
                markedIds(changed, bytes).c_str());
    failed |= result < 0;
    // The record as the item now reads it.
    std::printf("  read back:\n");
    getAndPrint(h, l.id, 0, "    ", false);
  }
  ApiDisable(h);
  return failed ? 1 : 0;
}

}  // namespace

int apiStatusCommand(const std::vector<std::string>& args) {
  // api status PRINTER get|set|run ...
  if (args.size() < 5 || args[2].rfind("--", 0) == 0)
    return fail(2, "api status needs a printer name, get, set or run, and a status id or script");
  const std::string& printer = args[2];
  const std::string& action = args[3];
  if (action != "get" && action != "set" && action != "run")
    return fail(2, "api status takes get, set or run, not '" + action + "'");
  int64_t version = 0, mode = 0, api = 20, id = 0;
  if (action != "run" && !parseNumber(args[4], 0, 0xFFFFFFFFll, &id)) return fail(2, "the status id must be a number");
  std::vector<std::string> data;
  for (size_t i = 5; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--api" && hasValue) {
      if (!parseNumber(args[++i], INT32_MIN, INT32_MAX, &api)) return fail(2, "--api needs a number");
    } else if (args[i] == "--version" && hasValue && action == "get") {
      if (!parseNumber(args[++i], 0, 0xFFFFFFFFll, &version)) return fail(2, "--version needs a number");
    } else if (args[i] == "--mode" && hasValue && action == "set") {
      if (!parseNumber(args[++i], INT32_MIN, INT32_MAX, &mode)) return fail(2, "--mode needs a number");
    } else if (action == "set" && args[i].rfind("--", 0) != 0) {
      data.push_back(args[i]);
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (action == "get") return statusGet(printer, uint32_t(id), uint32_t(version), int32_t(api));
  if (action == "run") return statusRun(printer, args[4], int32_t(api));
  if (data.empty()) return fail(2, "api status set needs the record as HEX, @FILE or FIELD=VALUE pairs");
  std::vector<BYTE> record;
  if (const int rc = buildRecord(uint32_t(id), data, record)) return rc;
  return statusSet(printer, uint32_t(id), int32_t(mode), int32_t(api), std::move(record));
}
