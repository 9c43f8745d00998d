// The exclusion exports of the built exclusion library on a queue of the full
// sample model, driven by arbitrary bytes. The input is split at NUL bytes:
// the first part is the job's base; each later part is an update line, or,
// by its first byte, a query: 'V' values, 'A' allowed values, 'O' printer
// option, 'P' printer value (each with the name that follows), 'W' watermark
// list (kind from the next byte).
// Invariants:
// - every text answer keeps the buffer protocol: asked with size 0 it tells
//   its size, asked with that size it copies exactly that many bytes, ending
//   with its NUL (a list with one more), and one byte less is refused;
// - two sessions sent the same base answer byte for byte alike, and stay
//   alike through the same updates although only one of them was asked the
//   queries (a query leaves the session as it found it);
// - a merged base, sent again, answers 0 and changes nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver_kit.h"
#include "test_root.h"
#include "zplat/libloader.h"
#include "zplat/spooler_host.h"

namespace {

using TextFn = int32_t (*)(void*, int32_t, char*, int32_t*);
struct Exports {
  void* (*getExclusive)(const char*);
  void (*freeExclusive)(void*);
  int32_t (*setCommandBase)(void*, const char*, int32_t*);
  TextFn getCommandBase;
  int32_t (*updateCommand)(void*, const char*, int32_t*);
  TextFn getCommandChange;
  int32_t (*getCommandValue)(void*, const char*, int32_t, int32_t, char*, int32_t*);
  int32_t (*getPrinterOption)(void*, const char*, int32_t, char*, int32_t*);
  int32_t (*getPrinterValue)(void*, const char*, int32_t, char*, int32_t*);
  int32_t (*getWaterMarkList)(void*, int32_t, int32_t, char*, int32_t*);
};

constexpr char kPrinter[] = "F1";

template <typename Fn>
void bind(HMODULE lib, const char* name, Fn* slot) {
  *slot = reinterpret_cast<Fn>(GetProcAddress(lib, name));
  if (!*slot) std::abort();
}

const Exports& exports() {
  static const Exports x = [] {
    zelt::test::useFreshRoot();
    std::string why;
    if (!zelt::test::installDriver(u"ZELT Graphics", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd", u"ZELT1.ZMD",
                                   &why))
      std::abort();
    zplat::spooler::PrinterSpec p;
    p.name = u"F1";
    p.driverName = u"ZELT Graphics";
    if (!zplat::spooler::addPrinter(p, &why)) std::abort();
    // Every module of the driver folder that is there stays loaded for the
    // whole run: the libraries are coverage-instrumented, and the fuzzer
    // would touch the counters of one that a session loaded and unloaded
    // again.
    for (const char16_t* file : {u"zeltgr.dll", u"zeltui.dll", u"TV00C150.dll"})
      LoadLibraryW((zelt::test::kDriverFolder + file).c_str());
    HMODULE lib = LoadLibraryW((zelt::test::kDriverFolder + u"zeltexc.dll").c_str());
    if (!lib) std::abort();
    Exports e{};
    bind(lib, "ExcGetExclusive", &e.getExclusive);
    bind(lib, "ExcFreeExclusive", &e.freeExclusive);
    bind(lib, "ExcSetCommandBase", &e.setCommandBase);
    bind(lib, "ExcGetCommandBase", &e.getCommandBase);
    bind(lib, "ExcUpdateCommand", &e.updateCommand);
    bind(lib, "ExcGetCommandChange", &e.getCommandChange);
    bind(lib, "ExcGetCommandValue", &e.getCommandValue);
    bind(lib, "ExcGetPrinterOption", &e.getPrinterOption);
    bind(lib, "ExcGetPrinterValue", &e.getPrinterValue);
    bind(lib, "ExcGetWaterMarkList", &e.getWaterMarkList);
    return e;
  }();
  return x;
}

void check(bool ok) {
  if (!ok) std::abort();
}

// One text by the buffer protocol; `list` answers end with two NULs. The
// answer code and the bytes come back as one string, so two sessions'
// answers compare as strings.
template <typename Call>
std::string fetch(Call call, bool list) {
  int32_t needed = -7;
  const int32_t r0 = call(0, nullptr, &needed);
  std::string out = std::to_string(r0) + ":";
  if (r0 == -1) return out;
  check(r0 == 0 || r0 == 1);
  check(needed >= 0);
  if (needed == 0) {
    check(r0 == 0);
    return out;
  }
  check(r0 == 1);
  // Exactly the size asked for, so a byte written past it is caught.
  std::vector<char> exact(static_cast<size_t>(needed), '\x55');
  if (needed > 1) {
    int32_t again = -7;
    check(call(needed - 1, exact.data(), &again) == 1 && again == needed);
  }
  int32_t again = -7;
  check(call(needed, exact.data(), &again) == 0 && again == needed);
  check(exact[needed - 1] == 0);
  if (list) check(needed >= 2 && exact[needed - 2] == 0);
  return out + std::string(exact.data(), exact.size());
}

std::string base(const Exports& x, void* s) {
  return fetch([&](int32_t n, char* b, int32_t* need) { return x.getCommandBase(s, n, b, need); }, false);
}
std::string change(const Exports& x, void* s) {
  return fetch([&](int32_t n, char* b, int32_t* need) { return x.getCommandChange(s, n, b, need); }, false);
}

std::string step(int32_t r, int32_t needed) { return std::to_string(r) + "/" + std::to_string(needed); }

// The query a part asks, run on session `s`; false when the part is an
// update line instead.
bool query(const Exports& x, void* s, const std::string& part) {
  if (part.empty()) return false;
  const char* name = part.c_str() + 1;
  switch (part[0]) {
    case 'V':
    case 'A': {
      const int32_t allowed = part[0] == 'A';
      fetch([&](int32_t n, char* b, int32_t* need) { return x.getCommandValue(s, name, allowed, n, b, need); }, true);
      return true;
    }
    case 'O':
      fetch([&](int32_t n, char* b, int32_t* need) { return x.getPrinterOption(s, name, n, b, need); }, true);
      return true;
    case 'P':
      fetch([&](int32_t n, char* b, int32_t* need) { return x.getPrinterValue(s, name, n, b, need); }, false);
      return true;
    case 'W': {
      const int32_t kind = part.size() > 1 ? static_cast<unsigned char>(part[1]) - '0' : 0;
      fetch([&](int32_t n, char* b, int32_t* need) { return x.getWaterMarkList(s, kind, n, b, need); }, false);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Exports& x = exports();
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (parts.size() == 12) break;
      parts.emplace_back();
    } else {
      parts.back().push_back(static_cast<char>(data[i]));
    }
  }
  void* a = x.getExclusive(kPrinter);
  void* b = x.getExclusive(kPrinter);
  check(a && b && a != b);

  int32_t na = -7, nb = -7;
  const int32_t ra = x.setCommandBase(a, parts[0].c_str(), &na);
  const int32_t rb = x.setCommandBase(b, parts[0].c_str(), &nb);
  check(ra >= -2 && ra <= 1);
  check(step(ra, na) == step(rb, nb));
  check(change(x, a) == change(x, b));
  check(base(x, a) == base(x, b));
  int32_t last = ra;

  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string before = base(x, a);
    if (query(x, a, parts[i])) {
      check(base(x, a) == before);
      continue;
    }
    na = nb = -7;
    const int32_t ua = x.updateCommand(a, parts[i].c_str(), &na);
    const int32_t ub = x.updateCommand(b, parts[i].c_str(), &nb);
    check(step(ua, na) == step(ub, nb));
    check(change(x, a) == change(x, b));
    check(base(x, a) == base(x, b));
    if (ua == 0 || ua == 1) last = ua;
  }

  // The merged base, sent again, is already settled.
  if (last == 0 || last == 1) {
    const std::string merged = base(x, a);
    if (merged.size() > 2 && merged[0] == '1') {
      const std::string text = merged.substr(2, merged.size() - 3);
      int32_t n = -7;
      check(x.setCommandBase(a, text.c_str(), &n) == 0);
      check(change(x, a) == "0:");
      check(base(x, a) == merged);
    }
  }
  x.freeExclusive(a);
  x.freeExclusive(b);
  return 0;
}
