// zeltctl fakes add|remove|log: puts the built stand-ins of the maker's
// outside libraries where the driver looks for them (docs/fakes.md), takes
// them away again, and shows what they were asked.
#include <cstdio>
#include <string>
#include <vector>

#include "storage/data_folders.h"
#include "storage/locks.h"
#include "zeltctl.h"
#include "zplat/identity_host.h"

namespace {

// Decides how target builds the path: Driver is the folder the driver reports for the open
// printer, System is the machine's system directory and does not depend on the printer.
enum class Folder { Driver, System };

// The rows of kFakes are filled by position, so a changed field order must be followed there. The
// built file and the placed file may differ in name: ZELTFLT.so is placed as ZELTFLT.dll.
struct Fake {
  const char* name;
  const char* built;     // below the build tree
  const char16_t* file;  // the name the driver loads
  Folder folder;
};

// The name column is more than a label: addCommand compares it with "bidi" and "server" to run
// their extra steps, and logCommand builds the log path from it.
const Fake kFakes[] = {
    {"jobctl", "fakes/jobctl/TORJC64.DLL", u"TORJC64.DLL", Folder::Driver},
    {"notify", "fakes/notify/QWPNInf.dll", u"QWPNInf.dll", Folder::System},
    {"tintblock", "fakes/tintblock/ZavuzTBU.dll", u"ZavuzTBU.dll", Folder::Driver},
    {"uicontrol", "fakes/uicontrol/ZeltUiCtl.dll", u"ZeltUiCtl.dll", Folder::Driver},
    {"uicontrol2", "fakes/uicontrol/ZeltUiCtl2.dll", u"ZeltUiCtl2.dll", Folder::Driver},
    {"filter", "fakes/zeltflt/ZELTFLT.so", u"ZELTFLT.dll", Folder::Driver},
    {"filter2", "fakes/zeltflt/ZELTFLT2.so", u"ZELTFLT2.dll", Folder::Driver},
    {"bidi", "fakes/bidi/tv4man64.dll", u"tv4man64.dll", Folder::Driver},
    {"server", "fakes/server/QWBIDISS.dll", u"QWBIDISS.dll", Folder::System},
};
// Kept by hand in step with kFakes; it only feeds the error messages.
constexpr char kFakeNames[] = "jobctl, notify, tintblock, uicontrol, uicontrol2, filter, filter2, bidi, server";
// The server fake also answers under the older service's name.
constexpr char16_t kServerSecondName[] = u"NEXCOMSV.dll";

const char kHelp[] =
    "usage: zeltctl fakes add PRINTER NAME... [--script FILE]\n"
    "       zeltctl fakes remove PRINTER NAME...\n"
    "       zeltctl fakes log NAME\n"
    "Puts built fakes of the maker's libraries where the driver looks for them\n"
    "(notify and server: the system folder; jobctl, tintblock, uicontrol, uicontrol2,\n"
    "filter, filter2 and bidi: the driver folder), with FILE as their script.ini; remove takes\n"
    "them away; log prints a fake's calls.log. Plug-ins also need an entry:\n"
    "zeltctl plugins add. bidi also names its model in the driver's defaults ini and\n"
    "switches the queue's bidirectional support on; server is also placed as NEXCOMSV.dll,\n"
    "switches synchronisation on (\"QWBIDI_FLG\") and puts the terminal-server probe's\n"
    "stand-in beside the driver when it has none.\n"
    "example: zeltctl fakes add Office jobctl --script answers.ini\n";

// The match is exact, case included. The pointer leads into the static table, so callers may keep
// it and must not free it; nullptr means no such name.
const Fake* findFake(const std::string& name) {
  for (const Fake& f : kFakes)
    if (name == f.name) return &f;
  return nullptr;
}

// An empty result means the folder could not be found, and addCommand tests for it before writing.
std::u16string target(DrvContext* ctx, const Fake& f) {
  // The file name is joined to the driver folder with no separator, which relies on
  // SfileGetDriverDir ending its answer in a backslash. The system directory comes without one, so
  // that branch adds it.
  if (f.folder == Folder::Driver) {
    const WCHAR* dir = SfileGetDriverDir(ctx);
    return dir ? std::u16string(dir) + f.file : std::u16string();
  }
  WCHAR dir[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  // GetSystemDirectoryW answers 0 on failure and the size it needs when the buffer is too small,
  // so only a length from 1 to MAX_PATH - 1 is a real path.
  return n && n < MAX_PATH ? std::u16string(dir) + u"\\" + f.file : std::u16string();
}

// Writes `bytes` over the emulated machine's file `path` whole: a temporary
// file beside it renamed over it, so a loader never maps half a library.
bool writeMachineFile(const std::u16string& path, const std::vector<BYTE>& bytes) {
  // The temporary file shares the target's folder so that the rename stays on one volume, where it
  // can replace the old file in one step.
  const std::u16string tmp = path + u".zeltctl-tmp";
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A short write counts as a failure, and the flush comes before the rename so that the final
  // name is not given to data still waiting to be written.
  const bool ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size() &&
                  FlushFileBuffers(h);
  // The handle was opened without sharing, so it has to be closed before the file can be renamed
  // or deleted.
  CloseHandle(h);
  if (!ok || !MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(tmp.c_str());
    return false;
  }
  return true;
}

// What the server fake needs beside its file: the second name, the switch,
// and the terminal-server probe (the synchronisation is a terminal
// server's); the probe answers from ZELT_FAKE_TSE_ANSWER, which `server
// sync` sets.
bool prepareServer(DrvContext* ctx, const std::u16string& path, const std::vector<BYTE>& bytes, std::string* why) {
  // Cuts after the last backslash and keeps it, so ...\QWBIDISS.dll becomes ...\NEXCOMSV.dll in
  // the same folder.
  const std::u16string second = path.substr(0, path.rfind(u'\\') + 1) + kServerSecondName;
  if (!writeMachineFile(second, bytes)) return *why = "cannot place the server fake as NEXCOMSV.dll", false;
  // The switch is setup work, done as the spooler's own identity.
  zplat::identity::setThreadUser(zplat::identity::spoolerUser());
  // Ends the spooler identity on each way out, the error returns included. It lasts until the
  // function returns, so the probe below is also placed under that identity.
  struct Back {
    ~Back() { zplat::identity::setThreadUser(std::nullopt); }
  } back;
  const DWORD one = 1;
  if (!PdataWriteMachineValue(u"Software\\TORVA\\Vantro Printer Driver", u"QWBIDI_FLG", &one, sizeof one, REG_DWORD))
    return *why = "cannot switch the synchronisation on (QWBIDI_FLG)", false;
  const WCHAR* dir = SfileGetDriverDir(ctx);
  if (!dir) return *why = "no driver folder", false;
  const std::u16string probe = std::u16string(dir) + u"TV00C150.dll";
  // A probe already beside the driver is left as it is, and that counts as success.
  if (GetFileAttributesW(probe.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  std::vector<BYTE> probeBytes;
  if (!readFile(std::string(ZELT_BUILD_LIBDIR) + "/fakes/tv00c150/TV00C150.so", probeBytes, 64u << 20, why)) return false;
  if (!writeMachineFile(probe, probeBytes)) return *why = "cannot place the terminal-server probe", false;
  return true;
}

// Returns 0 or the code from fail. With "fakes add Office jobctl --script a.ini" and from = 3,
// fakes gets jobctl and script gets a.ini. Order is kept and a repeated name is stored twice.
int parseNames(const std::vector<std::string>& args, size_t from, std::vector<const Fake*>& fakes,
               std::string* script) {
  for (size_t i = from; i < args.size(); ++i) {
    // With a null script the option is not recognised, so "--script" falls through and is refused
    // as an unknown fake; removeCommand relies on this.
    if (script && args[i] == "--script") {
      if (i + 1 >= args.size()) return fail(2, "--script needs a file");
      *script = args[++i];
      continue;
    }
    const Fake* f = findFake(args[i]);
    if (!f) return fail(2, "unknown fake '" + args[i] + "' (" + kFakeNames + ")");
    fakes.push_back(f);
  }
  // Reached by "fakes add Office --script a.ini", which passes the caller's count of arguments but
  // names no fake.
  if (fakes.empty()) return fail(2, std::string("name at least one fake (") + kFakeNames + ")");
  return 0;
}

int addCommand(const std::vector<std::string>& args) {
  // fakes add PRINTER NAME... [--script FILE]
  if (args.size() < 4) return fail(2, "fakes add needs a printer name and a fake");
  std::vector<const Fake*> fakes;
  std::string script;
  // Names and script are checked before the printer is opened, so a mistyped command changes
  // nothing.
  if (int rc = parseNames(args, 3, fakes, &script)) return rc;
  std::vector<BYTE> scriptBytes;
  std::string why;
  if (!script.empty() && !readFile(script, scriptBytes, 1 << 20, &why)) return fail(1, why);
  Session s;
  if (int rc = openContext(args[2], s)) return rc;
  // Fakes are placed one after another, and the first failure ends the command; those already
  // reported as added stay in place.
  for (const Fake* f : fakes) {
    std::vector<BYTE> bytes;
    if (!readFile(std::string(ZELT_BUILD_LIBDIR) + "/" + f->built, bytes, 64u << 20, &why))
      return fail(1, std::string("the ") + f->name + " fake is not built: " + why);
    const std::u16string path = target(s.ctx, *f);
    if (path.empty() || !writeMachineFile(path, bytes)) return fail(1, std::string("cannot place the ") + f->name + " fake");
    if (!script.empty() && !writeFakeScript(f->name, scriptBytes.data(), scriptBytes.size(), &why))
      return fail(1, why);
    // Without --script, scriptBytes is empty here. The name is wrapped in std::string because ==
    // on two char pointers would compare addresses, not text.
    if (std::string(f->name) == "bidi" && !prepareBidiPrinter(s.ctx, scriptBytes, &why)) return fail(1, why);
    // Gets the path and bytes just used, so both names of the server fake hold the same library.
    if (std::string(f->name) == "server" && !prepareServer(s.ctx, path, bytes, &why)) return fail(1, why);
    std::printf("added %s as %s\n", f->name, narrow(path).c_str());
  }
  return 0;
}

int removeCommand(const std::vector<std::string>& args) {
  // fakes remove PRINTER NAME...
  if (args.size() < 4) return fail(2, "fakes remove needs a printer name and a fake");
  std::vector<const Fake*> fakes;
  if (int rc = parseNames(args, 3, fakes, nullptr)) return rc;
  Session s;
  if (int rc = openContext(args[2], s)) return rc;
  for (const Fake* f : fakes) {
    const std::u16string path = target(s.ctx, *f);
    // The second name goes without a message; the line printed below speaks for the main file
    // alone.
    if (std::string(f->name) == "server")
      DeleteFileW((path.substr(0, path.rfind(u'\\') + 1) + kServerSecondName).c_str());
    if (!path.empty() && DeleteFileW(path.c_str()))
      std::printf("removed %s\n", f->name);
    else
      std::printf("%s was not there\n", f->name);
  }
  return 0;
}

int logCommand(const std::vector<std::string>& args) {
  // fakes log NAME
  if (args.size() != 3) return fail(2, "fakes log needs one fake name");
  // The name becomes part of a file path below, so only names from the table get that far.
  if (!findFake(args[2])) return fail(2, "unknown fake '" + args[2] + "' (" + kFakeNames + ")");
  // The output filter keeps its log with the spool-side module's, in the
  // machine's fakes folder.
  const std::string log = args[2] == "filter"    ? zplat::rootDir() + "/fs/C/ZeltFakes/ZELTFLT.log"
                          : args[2] == "filter2" ? zplat::rootDir() + "/fs/C/ZeltFakes/ZELTFLT2.log"
                                                 : zplat::rootDir() + "/fakes/" + args[2] + "/calls.log";
  // A fake that has not been called yet may have no log, so this is a normal answer with exit code
  // 0.
  if (!fileExists(log)) {
    std::printf("no calls logged\n");
    return 0;
  }
  std::vector<BYTE> bytes;
  std::string why;
  if (!readFile(log, bytes, 256u << 20, &why)) return fail(1, why);
  // Written by length because the bytes have no closing NUL and may hold percent signs that printf
  // would interpret.
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  return 0;
}

}  // namespace

// The handlers count from the word "fakes" itself: args[1] is the subcommand and args[2] its first
// operand.
int fakesCommand(const std::vector<std::string>& args) {
  return runSubcommand(args, kHelp, {{"add", addCommand}, {"remove", removeCommand}, {"log", logCommand}},
                       "fakes needs add, remove or log");
}
