// zeltctl server sync: the full print-server synchronisation of a queue, as
// the printer-initialise event runs it, against the synchronisation library
// in the system folder (the server fake, `fakes add PRINTER server`); and
// the markers the client keeps, which `state` prints too.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "device/server_sync.h"
#include "settings/host_services.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/profile.h"
#include "zeltctl.h"
#include "zplat/identity_host.h"

namespace {

// Runs the server synchronisation of one queue on demand and reports what it left behind.
// syncCommand checks its arguments, prepares the fake library and the process, asks for the
// connection state, synchronises when that state is 2, then prints outcome, downloaded files and
// markers through the same printer handle. downloadPaths feeds both the file listing and
// printServerMarkers, so the two look at the same folder. The locks and the context cache are
// process-wide: they are set up before the printer is opened and taken down after its handle is
// closed.
const char kHelp[] =
    "usage: zeltctl server sync PRINTER [--script FILE]\n"
    "Runs the full print-server synchronisation of PRINTER as the printer-initialise event does (in the\n"
    "spooler's administrator name, under terminal services) against the library in the system folder\n"
    "(zeltctl fakes add PRINTER server puts the fake there; FILE becomes its script), then prints the\n"
    "outcome, the downloaded files and the markers. Exit 1 when nothing was synchronised.\n"
    "example: zeltctl server sync \"ZELT Sample\" --script server.ini\n";

// A failed read gives "absent", so a marker stored as 0 still prints as "0" and the two cases stay
// apart.
std::string markerText(HANDLE h, const char16_t* name) {
  DWORD v = 0, got = 0;
  return PdataReadZeroed(h, &v, sizeof v, name, &got) ? std::to_string(v) : std::string("absent");
}

// The per-printer download folder and the downloaded per-printer ini; empty
// when the queue's name gives no folder.
void downloadPaths(HANDLE h, std::u16string& folder, std::u16string& ini) {
  // Both are cleared first, so a caller that passes used strings sees them empty when any step
  // below fails.
  folder.clear();
  ini.clear();
  WCHAR shared[260] = {}, name[261] = {}, clean[260] = {}, perPrinter[260] = {};
  if (!SfileGetPrinterSharedDataDir(shared, 260, h) || !PdataQueryPrinterName(h, name, 261)[0] ||
      !SrvSanitiseName(name, clean, 260) || !SfileBuildPrinterIniPath(perPrinter, nullptr, 0, h))
    return;
  folder = std::u16string(shared) + u"\\" + clean;
  const std::u16string p = perPrinter;
  // The ini keeps its file name and changes folder: with a built path of C:\a\q.ini and a folder
  // of C:\b\Q, substr from the last backslash gives \q.ini and the result is C:\b\Q\q.ini.
  ini = folder + p.substr(p.rfind(u'\\'));
}

// Why the queue is no print-server client now: the one check of the three
// (switch, library, terminal server) that says no.
std::string notClientReason(HANDLE h) {
  const WCHAR* library = nullptr;
  const WCHAR* switchName = nullptr;
  const int gate = SrvGateReason(h, &library, &switchName);
  // The gate may leave either pointer null, so both become plain strings before the switch uses
  // them.
  const std::string file = library ? narrow(library) : "";
  const std::string value = switchName ? narrow(switchName) : "";
  switch (gate) {
    case kSrvGateNoLibraryInBuild: return "this build has no print-server synchronisation library";
    case kSrvGateSwitchOff:
      return "the switch HKLM\\Software\\TORVA\\Vantro Printer Driver \"" + value +
             "\" is not 1 (zeltctl fakes add PRINTER server sets it)";
    case kSrvGateLibraryMissing:
      return file + " is not in the system folder (zeltctl fakes add PRINTER server puts the fake there)";
    case kSrvGateNoTerminalServer:
      return "the terminal-server probe (TV00C150.dll in the driver folder) does not answer that this is a terminal "
             "server (its stand-in answers ZELT_FAKE_TSE_ANSWER)";
    default: return "the queue could not be asked";
  }
}

// Exit status 2 marks a bad command line, 1 a run that failed or had nothing to synchronise. The
// environment answer is set with overwrite 0, so a ZELT_FAKE_TSE_ANSWER the caller exported wins
// over the default of 1.
int syncCommand(const std::vector<std::string>& args) {
  std::string name, script;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--script") {
      if (i + 1 >= args.size()) return fail(2, "--script needs a file");
      // The index moves past the file here, or the next turn would take it for the printer name.
      script = args[++i];
    } else if (name.empty() && args[i].rfind("--", 0) != 0) {
      name = args[i];
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (name.empty()) return fail(2, "server sync needs a printer name");
  std::u16string wname;
  if (!widen(name, wname)) return fail(2, "the printer name is not valid UTF-8");
  // The script is written before the queue is opened, so an unreadable file ends the run with the
  // queue untouched. Without --script nothing is written.
  if (!script.empty()) {
    std::vector<BYTE> bytes;
    std::string why;
    if (!readFile(script, bytes, 1 << 20, &why)) return fail(1, why);
    if (!writeFakeScript("server", bytes.data(), bytes.size(), &why)) return fail(1, why);
  }
  // The synchronisation belongs to terminal servers: the probe's stand-in
  // answers from the environment.
  setenv("ZELT_FAKE_TSE_ANSWER", "1", 0);
  // The user changes before the printer is opened and the context built, so both happen under the
  // spooler's name.
  zplat::identity::setProcessUser(zplat::identity::spoolerUser());
  SysInitLocks();
  CtxCacheReset();
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(wname.data(), &h, &all)) return fail(1, "no printer named " + name);
  DrvContext* ctx = CtxCreateEx(h, h, nullptr, 0x303, kKindGeneral, nullptr, nullptr);
  if (!ctx) {
    ClosePrinter(h);
    return fail(1, "the context for " + name + " could not be built");
  }
  const int before = SrvGetConnectionState(ctx);
  // The result is also 0 when no synchronisation ran, so the outcome and the exit status test
  // `before` first: state 1 with result 0 is "already synchronised" and exits 0, state 2 with
  // result 0 is "failed" and exits 1.
  const int result = before == 2 ? CtxRunServerSync(7, nullptr, ctx) : 0;
  // Only the context goes here; the handle stays open for the reason, the paths and the markers
  // below.
  CtxReleaseMode(ctx, 5);
  const std::string reason = before == 0 ? notClientReason(h) : "";
  const std::string outcome = before == 0   ? "nothing to do: " + reason
                              : before == 1 ? "already synchronised"
                              : result      ? "synchronised"
                                            : "failed";
  std::printf("synchronisation  %s\n", outcome.c_str());
  std::u16string folder, ini;
  downloadPaths(h, folder, ini);
  std::printf("download folder  %s\n", folder.empty() ? "(none)" : narrow(folder).c_str());
  if (!folder.empty()) {
    WIN32_FIND_DATAW found;
    const std::u16string pattern = folder + u"\\*";
    HANDLE list = FindFirstFileW(pattern.c_str(), &found);
    // The step to the next entry sits in the loop header, so `continue` on a directory (also "."
    // and "..") still advances.
    for (bool more = list != INVALID_HANDLE_VALUE; more; more = FindNextFileW(list, &found)) {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      std::printf("  file %s (%u bytes)\n", narrow(found.cFileName).c_str(), unsigned(found.nFileSizeLow));
    }
    if (list != INVALID_HANDLE_VALUE) FindClose(list);
  }
  printServerMarkers(h);
  ClosePrinter(h);
  CtxCacheFlush(1);
  SysDeleteLocks();
  if (before == 0) return fail(1, "the queue is no print-server client: " + reason);
  return before == 1 || result ? 0 : fail(1, "the synchronisation of " + name + " failed (zeltctl fakes log server)");
}

}  // namespace

void printServerMarkers(HANDLE h) {
  for (const char16_t* value : {u"NexcomConnection", u"NexcomIni"})
    std::printf("%-10s %-22s %s\n", "printer", narrow(value).c_str(), markerText(h, value).c_str());
  std::u16string folder, ini;
  downloadPaths(h, folder, ini);
  WCHAR flag[16] = {};
  // The default is a single character 1, which stands for a missing key or file: n is 1 and
  // flag[0] is 1. A key that is present but empty gives n = 0 and prints as an empty value, not as
  // "absent".
  const DWORD n = ini.empty() ? 0 : GetPrivateProfileStringW(u"nexcom", u"NexcomFlg", u"\x01", flag, 16, ini.c_str());
  const bool absent = ini.empty() || (n == 1 && flag[0] == 1);
  std::printf("%-10s %-22s %s\n", "download", "NexcomFlg", absent ? "absent" : narrow(flag).c_str());
}

int serverCommand(const std::vector<std::string>& args) {
  return runSubcommand(args, kHelp, {{"sync", syncCommand}}, "server needs sync");
}
