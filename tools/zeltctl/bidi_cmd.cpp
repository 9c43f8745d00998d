// zeltctl bidi query|show: asks the printer through the bidirectional
// library (the bidi fake, `fakes add PRINTER bidi`) as the device sheet and
// the quick settings do, and shows the query state the driver keeps in
// printer data and in the shared state ini.
#include <cstdio>
#include <string>
#include <vector>

#include "device/bidi_install_state.h"
#include "device/bidi_query.h"
#include "device/bidi_state.h"
#include "settings/devmode_layout.h"
#include "setup/setup_files.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "zeltctl.h"
#include "zplat/identity_host.h"

namespace {

const char kHelp[] =
    "usage: zeltctl bidi query PRINTER [--quiet|--options] [--script FILE] [--all]\n"
    "       zeltctl bidi show PRINTER\n"
    "       zeltctl bidi restore PRINTER [--now] [--api] [--lib ui|exc|gr]\n"
    "query asks the printer through the bidirectional library in the driver folder (zeltctl fakes add\n"
    "PRINTER bidi puts the fake there; FILE becomes its script), then prints the settings it changed\n"
    "and the stored state, with every key of the shared state ini under --all; show prints that state\n"
    "alone, every key included.\n"
    "example: zeltctl bidi query \"ZELT Sample\" --script printer.ini\n";

// The library the driver loads for the query, from its driver folder.
constexpr char16_t kLibrary[] = u"tv4man64.dll";

// The fake's model name when its script names none (docs/fakes.md).
constexpr char kFakeModel[] = "ZELT Full";

int putScript(const std::string& file) {
  std::vector<BYTE> bytes;
  std::string why;
  if (!readFile(file, bytes, 1 << 20, &why)) return fail(1, why);
  return writeFakeScript("bidi", bytes.data(), bytes.size(), &why) ? 0 : fail(1, why);
}

std::string numberText(bool read, DWORD v) { return read ? std::to_string(v) : std::string("(absent)"); }

// The state lines of `bidi show` and after a query; the shared state ini's
// keys one a line with `keys`, else their count.
void printState(DrvContext* ctx, bool keys) {
  DWORD flag = 0, ex = 0;
  BYTE func = 0;
  const bool hasFlag = BidiPrinterFlagGet(ctx->printer, &flag);
  const bool hasEx = BidiPrinterExFlagGet(ctx->printer, &ex);
  const bool hasFunc = BidiPrinterFuncGet(ctx->printer, &func);
  std::printf("printer data BidiFlag     %s\n", numberText(hasFlag, flag).c_str());
  std::printf("printer data BidiFunc     %s\n", numberText(hasFunc, func).c_str());
  std::printf("printer data BidiExFlag   %s\n", numberText(hasEx, ex).c_str());
  std::printf("rdmBiDirect               %u\n", unsigned(CtxGetBiDirect(ctx)));
  std::printf("rdmBidiFunc               %u\n", unsigned(CtxGetBidiFunc(ctx)));
  WCHAR path[260] = {};
  SetupMakeSharedDataPath(path, 260, u"TV00C171.ini", ctx);
  const WCHAR* section = ctx->work->printerSection;
  std::vector<WCHAR> list(32768);
  DWORD n = path[0] ? ProfGetString(section, nullptr, u"", list.data(), DWORD(list.size()), path) : 0;
  int count = 0;
  for (DWORD at = 0; at < n && list[at]; at += DWORD(std::char_traits<char16_t>::length(list.data() + at)) + 1) ++count;
  std::printf("shared ini %s [%s]", narrow(path).c_str(), narrow(section).c_str());
  if (!n)
    std::printf(": no section\n");
  else if (!keys)
    std::printf(": %d key%s (--all lists them)\n", count, count == 1 ? "" : "s");
  else
    std::printf("\n");
  for (DWORD at = 0; keys && at < n && list[at];) {
    std::u16string key(list.data() + at);
    WCHAR value[600] = {};
    ProfGetString(section, key.c_str(), u"", value, 600, path);
    std::printf("  %s=%s\n", narrow(key).c_str(), narrow(value).c_str());
    at += DWORD(key.size()) + 1;
  }
}

// The last error of the library's slot call that failed in this run.
struct FailedSlot {
  bool seen = false;
  DWORD error = 0;
};
FailedSlot g_failedSlot;

void noteFailedSlot(DrvContext*, const BidiOps* ops) {
  g_failedSlot.seen = true;
  g_failedSlot.error = BidiLastError(ops);
}

int queryCommand(const std::vector<std::string>& args) {
  // bidi query PRINTER [--quiet|--options] [--script FILE] [--all]
  std::string name, script;
  int mode = 0;  // 0 with the wait dialog, 1 quiet, 2 versions only
  bool all = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--quiet" || args[i] == "--options") {
      if (mode) return fail(2, "--quiet and --options exclude each other");
      mode = args[i] == "--quiet" ? 1 : 2;
    } else if (args[i] == "--all") {
      all = true;
    } else if (args[i] == "--script") {
      if (i + 1 >= args.size()) return fail(2, "--script needs a file");
      script = args[++i];
    } else if (name.empty() && args[i].rfind("--", 0) != 0) {
      name = args[i];
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (name.empty()) return fail(2, "bidi query needs a printer name");
  Session s;
  if (int rc = openContext(name, s)) return rc;
  // Without the library the driver asks nothing and changes nothing.
  if (!driverFilePresent(s.ctx, kLibrary)) {
    const WCHAR* folder = SfileGetDriverDir(s.ctx);
    return fail(1, "query failed: the bidirectional library " + narrow(kLibrary) + " is not in the driver folder (" +
                       narrow(folder ? folder : u"") + "); zeltctl fakes add " + name + " bidi puts the fake there");
  }
  // Nor does it ask a device whose model it does not know.
  const WCHAR* defaults = SfileGetDefaultsIniPath(s.ctx);
  WCHAR model[40] = {};
  if (defaults && defaults[0]) ProfGetString(u"Models", s.ctx->work->driverName, u"", model, 40, defaults);
  if (!model[0])
    return fail(1, "query failed: the defaults ini " + narrow(defaults ? defaults : u"") +
                       " names no model for driver \"" + narrow(s.ctx->work->driverName) +
                       "\" under [Models]; zeltctl fakes add " + name + " bidi writes the fake's");
  if (!script.empty())
    if (int rc = putScript(script)) return rc;
  const SettingsSnapshot before = settingsSnapshot(s.ctx);
  g_failedSlot = {};
  BidiSetFailedSlotHook(&noteFailedSlot);
  int ok = mode == 1   ? BidiQueryQuiet(s.ctx)
           : mode == 2 ? BidiQueryOptions(s.ctx, nullptr)
                       : BidiQueryWithDialog(s.ctx, nullptr);
  BidiSetFailedSlotHook(nullptr);
  std::printf("query %s\n", ok ? "succeeded" : "failed");
  if (!printChangedSettings(s.ctx, before)) std::printf("  no setting changed\n");
  printState(s.ctx, all);
  if (ok) return 0;
  if (g_failedSlot.seen)
    return fail(1, "query failed: the library's device call failed (last error " + std::to_string(g_failedSlot.error) +
                       "); zeltctl fakes log bidi shows what it was asked");
  return fail(1, "query failed: the library gave no usable answer; zeltctl fakes log bidi shows what it was asked");
}

int showCommand(const std::vector<std::string>& args) {
  // bidi show PRINTER
  if (args.size() < 3) return fail(2, "bidi show needs a printer name");
  if (args.size() > 3) return fail(2, "unexpected argument '" + args[3] + "'");
  Session s;
  if (int rc = openContext(args[2], s)) return rc;
  printState(s.ctx, true);
  return 0;
}

}  // namespace

int bidiCommand(const std::vector<std::string>& args) {
  return runSubcommand(args, kHelp, {{"query", queryCommand}, {"show", showCommand}, {"restore", bidiRestoreCommand}},
                       "bidi needs query, show or restore");
}

int prepareBidiPrinter(DrvContext* ctx, const std::vector<BYTE>& script, std::string* why) {
  // The model name the fake answers: its script's "model=" line, else its own.
  std::string model = kFakeModel;
  std::string text(script.begin(), script.end());
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.rfind("model=", 0) == 0) model = line.substr(6);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // The defaults ini names the model the driver expects of the device.
  const WCHAR* defaults = SfileGetDefaultsIniPath(ctx);
  if (!defaults || !defaults[0]) {
    *why = "the driver has no defaults ini path";
    return 0;
  }
  std::u16string ini(defaults), wmodel;
  widen(model, wmodel);
  WCHAR current[40] = {};
  ProfGetString(u"Models", ctx->work->driverName, u"", current, 40, ini.c_str());
  if (!current[0] && !ProfWriteString(u"Models", ctx->work->driverName, wmodel.c_str(), ini.c_str())) {
    *why = "cannot write the Models entry of " + narrow(ini);
    return 0;
  }
  // Bidirectional support on, as an administrator would switch it on the
  // printer's Ports page: placing the library is setup work, done as the
  // spooler's own identity.
  std::u16string printerName = ctx->work->printerName;
  PRINTER_DEFAULTSW admin = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  zplat::identity::setThreadUser(zplat::identity::spoolerUser());
  struct Back {
    ~Back() { zplat::identity::setThreadUser(std::nullopt); }
  } back;
  if (!OpenPrinterW(printerName.data(), &h, &admin)) {
    *why = "cannot open the printer to switch bidirectional support on";
    return 0;
  }
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  bool done = needed && GetPrinterW(h, 2, info.data(), needed, &needed);
  if (done) {
    auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    if (!(p2->Attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI)) {
      p2->Attributes |= PRINTER_ATTRIBUTE_ENABLE_BIDI;
      done = SetPrinterW(h, 2, info.data(), 0);
    }
  }
  ClosePrinter(h);
  if (!done) *why = "cannot switch bidirectional support on";
  return done ? 1 : 0;
}
