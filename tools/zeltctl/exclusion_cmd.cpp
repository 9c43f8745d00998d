// zeltctl exclusion PRINTER FILE [--update LINE]... [--values NAME
// [--allowed]] [--base]: an application's exclusion session on a queue. The
// exclusion library is loaded by name from the driver folder, as an
// application loads it; FILE's bytes go unchanged as the base, then each
// update. Each step's answer and the lines the rules changed are printed,
// then the values asked for and, with --base, the merged base. User codes
// show as (set) or (empty).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pjl/pjl_line.h"
#include "zeltctl.h"
#include "zplat/zplat.h"

namespace {

const char* kUsage = "usage: zeltctl exclusion PRINTER FILE [--update LINE]... [--values NAME [--allowed]] [--base]";

typedef void* (*GetExclusiveFn)(const char*);
typedef void (*FreeExclusiveFn)(void*);
typedef int32_t (*SetBaseFn)(void*, const char*, int32_t*);
typedef int32_t (*UpdateFn)(void*, const char*, int32_t*);
typedef int32_t (*TextFn)(void*, int32_t, char*, int32_t*);
typedef int32_t (*ValueFn)(void*, const char*, int32_t, int32_t, char*, int32_t*);

struct Exports {
  GetExclusiveFn getExclusive = nullptr;
  FreeExclusiveFn freeExclusive = nullptr;
  SetBaseFn setBase = nullptr;
  UpdateFn update = nullptr;
  TextFn change = nullptr;
  TextFn base = nullptr;
  ValueFn values = nullptr;
};

const char* const kMandatory[] = {"APLPAGESIZE", "APLPAGELAYOUT", "PAPER", "TRAY"};

// A line as shown: the CR LF dropped, a user code's value hidden.
std::string shownLine(const std::string& line) {
  std::string s = line;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  char name[kPjlTokenSize], value[kPjlTokenSize];
  const std::string ended = line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0 ? line : line + "\r\n";
  if (ExcParsePjlLine(ended.c_str(), name, value) > 0 && std::strstr(name, "USERCODE"))
    return std::string("@PJL SET ") + name + " = " + (value[0] && std::strcmp(value, "\"\"") ? "(set)" : "(empty)");
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return s;
}

// The lines of a text, each shown on its own line with `indent`.
void printLines(const char* text, size_t n, const char* indent) {
  size_t at = 0;
  while (at < n && text[at]) {
    const char* end = static_cast<const char*>(std::memchr(text + at, '\n', n - at));
    const size_t len = end ? static_cast<size_t>(end - (text + at)) + 1 : std::strlen(text + at);
    std::printf("%s%s\n", indent, shownLine(std::string(text + at, len)).c_str());
    at += len;
  }
}

// A text asked by the two-call protocol. Returns the first answer; `out`
// gets the text when there is one.
int32_t askText(TextFn fn, void* session, std::vector<char>& out) {
  int32_t needed = 0;
  out.clear();
  int32_t r = fn(session, 0, nullptr, &needed);
  if (r != 1) return r;
  out.assign(static_cast<size_t>(needed) + 1, 0);
  return fn(session, needed, out.data(), &needed) == 0 ? 1 : -1;
}

bool okAnswer(int32_t r) { return r == 0 || r == 1; }

void printChange(const Exports& x, void* session) {
  std::vector<char> change;
  if (askText(x.change, session, change) == 1) printLines(change.data(), change.size(), "  ");
}

// The first line of `text` that does not parse, with its number.
void nameBadLine(const std::string& text) {
  char name[kPjlTokenSize], value[kPjlTokenSize];
  size_t at = 0;
  for (int number = 1;; ++number) {
    const int32_t n = ExcParsePjlLine(text.c_str() + at, name, value);
    if (n > 0) {
      at += static_cast<size_t>(n);
      continue;
    }
    if (n < 0) {
      std::string line = text.substr(at, text.find('\n', at) == std::string::npos ? std::string::npos
                                                                                 : text.find('\n', at) - at + 1);
      std::printf("  line %d does not parse: %s\n", number, shownLine(line).c_str());
    }
    return;
  }
}

void nameMissing(const std::string& text) {
  std::string missing;
  char value[kPjlTokenSize];
  for (const char* name : kMandatory) {
    ExcFindBaseValue(text.c_str(), name, value);
    // Present with a value, or present empty: look for the line itself.
    bool seen = false;
    char lineName[kPjlTokenSize], lineValue[kPjlTokenSize];
    for (size_t at = 0;;) {
      const int32_t n = ExcParsePjlLine(text.c_str() + at, lineName, lineValue);
      if (n <= 0) break;
      if (std::strcmp(lineName, name) == 0) seen = true;
      at += static_cast<size_t>(n);
    }
    if (!seen) missing += std::string(missing.empty() ? "" : ", ") + name;
  }
  std::printf("  missing mandatory commands: %s\n", missing.empty() ? "(none)" : missing.c_str());
}

// The driver folder of a queue ("C:\...\3\"), from its driver's path.
bool driverFolder(const std::string& printer, std::u16string& folder, std::string* why) {
  std::u16string wname;
  if (!widen(printer, wname)) {
    *why = "the printer name is not valid UTF-8";
    return false;
  }
  HANDLE h = nullptr;
  if (!OpenPrinterW(wname.data(), &h, nullptr)) {
    *why = "no printer named " + printer;
    return false;
  }
  DWORD needed = 0;
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  const bool ok = needed && GetPrinterDriverW(h, nullptr, 3, info.data(), needed, &needed);
  ClosePrinter(h);
  if (!ok) {
    *why = "the driver of " + printer + " cannot be read";
    return false;
  }
  const auto* d = reinterpret_cast<const DRIVER_INFO_3W*>(info.data());
  std::u16string path = d->pDriverPath ? std::u16string(reinterpret_cast<const char16_t*>(d->pDriverPath)) : u"";
  const size_t slash = path.find_last_of(u'\\');
  if (slash == std::u16string::npos) {
    *why = "the driver of " + printer + " names no folder";
    return false;
  }
  folder = path.substr(0, slash);
  return true;
}

}  // namespace

int exclusionCommand(const std::vector<std::string>& args) {
  std::vector<std::string> positional, updates;
  std::string valuesName;
  bool allowed = false, showBase = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--update") {
      if (i + 1 >= args.size()) return fail(2, "--update needs a line");
      updates.push_back(args[++i]);
    } else if (a == "--values") {
      if (i + 1 >= args.size()) return fail(2, "--values needs a command name");
      valuesName = args[++i];
    } else if (a == "--allowed") {
      allowed = true;
    } else if (a == "--base") {
      showBase = true;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return fail(2, "unknown option '" + a + "'; " + kUsage);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return fail(2, kUsage);
  if (allowed && valuesName.empty()) return fail(2, "--allowed needs --values NAME");
  std::vector<BYTE> bytes;
  std::string why;
  if (!readFile(positional[1], bytes, 64u << 20, &why)) return fail(1, why);
  if (bytes.size() > (64u << 20)) return fail(1, "the base is larger than 64 MB");
  const std::string text(bytes.begin(), bytes.end());

  std::u16string folder;
  if (!driverFolder(positional[0], folder, &why)) return fail(1, why);
  // Found by name along PATH, as an application finds the library.
  SetEnvironmentVariableW(u"PATH", folder.c_str());
  HMODULE lib = LoadLibraryW(u"zeltexc.dll");
  if (!lib) return fail(1, "the exclusion library zeltexc.dll does not load from the driver folder");
  Exports x;
  x.getExclusive = reinterpret_cast<GetExclusiveFn>(GetProcAddress(lib, "ExcGetExclusive"));
  x.freeExclusive = reinterpret_cast<FreeExclusiveFn>(GetProcAddress(lib, "ExcFreeExclusive"));
  x.setBase = reinterpret_cast<SetBaseFn>(GetProcAddress(lib, "ExcSetCommandBase"));
  x.update = reinterpret_cast<UpdateFn>(GetProcAddress(lib, "ExcUpdateCommand"));
  x.change = reinterpret_cast<TextFn>(GetProcAddress(lib, "ExcGetCommandChange"));
  x.base = reinterpret_cast<TextFn>(GetProcAddress(lib, "ExcGetCommandBase"));
  x.values = reinterpret_cast<ValueFn>(GetProcAddress(lib, "ExcGetCommandValue"));
  if (!x.getExclusive || !x.freeExclusive || !x.setBase || !x.update || !x.change || !x.base || !x.values) {
    FreeLibrary(lib);
    return fail(1, "zeltexc.dll lacks an exclusion export");
  }
  void* session = x.getExclusive(positional[0].c_str());
  if (!session) {
    FreeLibrary(lib);
    return fail(1, "no exclusion session on " + positional[0]);
  }
  bool allOk = true;
  std::string firstFailure;
  auto note = [&](const std::string& what, int32_t answer) {
    if (okAnswer(answer) || !firstFailure.empty()) return;
    firstFailure = what + " answered " + std::to_string(answer);
  };
  int32_t needed = 0;
  // The bytes as given; a NUL inside ends the text for the library as for us.
  int32_t r = x.setBase(session, text.c_str(), &needed);
  std::printf("base: %d (%s)\n", r,
              r == 1 ? "lines changed" : r == 0 ? "no change" : r == -2 ? "no usable base" : "failed");
  if (r == 1) printChange(x, session);
  if (r == -1) nameBadLine(text);
  if (r == -2) nameMissing(text);
  note("the base", r);
  allOk = allOk && okAnswer(r);
  for (const std::string& line : updates) {
    // A line as typed may lack its CR LF: the interface wants it.
    std::string sent = line;
    if (sent.size() < 2 || sent.compare(sent.size() - 2, 2, "\r\n") != 0) sent += "\r\n";
    r = x.update(session, sent.c_str(), &needed);
    std::printf("update %s: %d (%s)\n", shownLine(sent).c_str(), r,
                r == 1 ? "lines changed" : r == 0 ? "no change or not applicable" : "failed");
    if (r == 1) printChange(x, session);
    if (r == -1) nameBadLine(sent);
    note("an update", r);
    allOk = allOk && okAnswer(r);
  }
  if (!valuesName.empty()) {
    int32_t n = 0;
    r = x.values(session, valuesName.c_str(), allowed ? 1 : 0, 0, nullptr, &n);
    std::vector<char> list(static_cast<size_t>(n > 0 ? n : 0) + 1, 0);
    if (r == 1) r = x.values(session, valuesName.c_str(), allowed ? 1 : 0, n, list.data(), &n);
    std::printf("values %s%s: %d\n", valuesName.c_str(), allowed ? " (allowed now)" : "", r);
    for (size_t at = 0; r == 0 && at < list.size() && list[at]; at += std::strlen(list.data() + at) + 1)
      std::printf("  %s\n", list.data() + at);
    note("the values of " + valuesName, r);
    allOk = allOk && okAnswer(r);
  }
  if (showBase) {
    std::vector<char> base;
    r = askText(x.base, session, base);
    std::printf("merged base: %d\n", r == 1 ? 0 : r);
    if (r == 1) printLines(base.data(), base.size(), "  ");
    note("the merged base", r);
    allOk = allOk && okAnswer(r);
  }
  x.freeExclusive(session);
  FreeLibrary(lib);
  return allOk ? 0 : fail(1, firstFailure);
}
