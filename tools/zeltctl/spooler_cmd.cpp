// zeltctl spooler, printer install | rename | delete, user check and state:
// a queue's life as the spooler runs it. Each spooler step calls the export
// of the installed printer-interface library through the platform's
// spooler (never a body linked into zeltctl); `user check` runs the
// per-user check itself, since no export runs it alone.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "features/ui_device_caps.h"
#include "setup/setup_install.h"
#include "setup/setup_user.h"
#include "settings/languages.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "zeltctl.h"
#include "zplat/identity_host.h"
#include "zplat/spooler_host.h"

namespace sp = zplat::spooler;

namespace {

// The DEVMODE buffer size used when nobody names one: storeDriverDefault allocates exactly this
// much, and convertCmd falls back to it without --size.
constexpr DWORD kDevmodeBytes = 1236;

// The answer of a spooler call; its last error only when it failed, since
// a call that succeeds leaves whatever an inner step set.
void printAnswer(BOOL ok, DWORD error) {
  std::printf("answer %s\n", ok ? "TRUE" : "FALSE");
  if (!ok) std::printf("last error %s\n", errorName(error).c_str());
}

// What a spooler hands the driver as the target of CDM_CONVERT: the header
// of the driver's current form, as DeviceCapabilities tells it.
//   out  the buffer, at least 72 bytes
// Returns false when the driver does not answer.
bool fillTargetHeader(const std::u16string& wname, BYTE* out) {
  // With no output buffer and no DEVMODE, these four queries give their value as the return value
  // itself, so nothing has to be allocated or freed.
  const int spec = DeviceCapabilitiesW(wname.c_str(), nullptr, DC_VERSION, nullptr, nullptr);
  const int driver = DeviceCapabilitiesW(wname.c_str(), nullptr, DC_DRIVER, nullptr, nullptr);
  const int size = DeviceCapabilitiesW(wname.c_str(), nullptr, DC_SIZE, nullptr, nullptr);
  const int extra = DeviceCapabilitiesW(wname.c_str(), nullptr, DC_EXTRA, nullptr, nullptr);
  // A failed query returns -1, and each header field holds 16 bits. The check therefore comes
  // before the WORD casts, which would turn -1 into 65535, and before anything is written to the
  // buffer.
  for (int v : {spec, driver, size, extra})
    if (v < 0 || v > 0xFFFF) return false;
  // Only these four fields are set; the rest of the header stays as the caller left it, which in
  // convertCmd means zero.
  auto* dm = reinterpret_cast<DEVMODEW*>(out);
  dm->dmSpecVersion = WORD(spec);
  dm->dmDriverVersion = WORD(driver);
  dm->dmSize = WORD(size);
  dm->dmDriverExtra = WORD(extra);
  return true;
}

// The name is copied because OpenPrinterW takes a pointer to writable text. h is cleared first, so
// after a failure callers can test it for null; after a success the caller owns the handle and
// must close it. No access is asked for, so the handle has default rights only.
bool openPrinter(const std::u16string& name, HANDLE& h) {
  std::u16string n = name;
  h = nullptr;
  return OpenPrinterW(n.data(), &h, nullptr) != FALSE;
}

// --as USER[:admin]: the process runs as that user for the command.
int takeUser(std::vector<std::string>& rest) {
  // Takes the first --as pair out of the arguments, so callers can check what is left by count:
  // {"Q", "--as", "bob:admin"} becomes {"Q"}. A second --as stays in the list and fails that count
  // check. The user is set for the whole process, so this has to run before the printer is opened.
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != "--as") continue;
    if (i + 1 >= rest.size()) return fail(2, "--as needs USER or USER:admin");
    zplat::identity::User u;
    if (!zplat::identity::parseUser(rest[i + 1], u)) return fail(2, "--as needs USER or USER:admin");
    zplat::identity::setProcessUser(u);
    rest.erase(rest.begin() + long(i), rest.begin() + long(i) + 2);
    return 0;
  }
  // Without --as the process keeps its current user, which is a success too.
  return 0;
}

// The queue's DEVMODE made the driver default: CDM_DRIVER_DEFAULT through
// the library, stored as the queue's DEVMODE.
int storeDriverDefault(const std::u16string& wname, const std::string& name) {
  // This buffer must outlive the SetPrinterW call below, since the printer information only points
  // at it.
  std::vector<BYTE> block(kDevmodeBytes);
  LONG needed = LONG(block.size());
  // The source record is null because the driver default is built from nothing. needed carries the
  // buffer's size in and the driver's byte count out.
  if (!sp::convertDevMode(wname, nullptr, reinterpret_cast<DEVMODEW*>(block.data()), &needed, CDM_DRIVER_DEFAULT))
    return fail(1, "the driver default of " + name + " failed (" + errorName(GetLastError()) + ")");
  HANDLE h = nullptr;
  std::u16string n = wname;
  // Storing a DEVMODE at level 2 needs administer rights on the queue, which the default access of
  // openPrinter does not ask for.
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(n.data(), &h, &d)) return fail(1, "cannot open " + name + " to store its DEVMODE");
  DWORD size = 0;
  // This first call has no buffer and is expected to fail; it is made only for the size. A size
  // still at 0 means the query itself did not work, and the second call is then skipped.
  GetPrinterW(h, 2, nullptr, 0, &size);
  std::vector<BYTE> info(size ? size : 1);
  bool ok = size && GetPrinterW(h, 2, info.data(), size, &size);
  if (ok) {
    // The whole level 2 record is read and handed back with one pointer changed, so the queue's
    // other settings go back as they were. Its strings lie inside info, which must stay alive
    // until SetPrinterW returns.
    auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    pi->pDevMode = reinterpret_cast<DEVMODEW*>(block.data());
    ok = SetPrinterW(h, 2, info.data(), 0) != FALSE;
  }
  // Closed before the result is looked at, so success and failure both release the handle.
  ClosePrinter(h);
  if (!ok) return fail(1, "the DEVMODE of " + name + " could not be stored");
  std::printf("driver default stored (%ld bytes)\n", long(needed));
  return 0;
}

// Checks all arguments, the output path and the input record before the driver is called, then
// prints the driver's answer and the size it reports, and writes the output file only after a TRUE
// answer.
int convertCmd(const std::vector<std::string>& args) {
  // spooler convert PRINTER --mode convert|convert351|default [--in FILE] [--out FILE] [--size N]
  std::string name, mode, in, out;
  // -1 marks an option that was not given, because --size 0 is a legal request.
  long size = -1;
  for (size_t i = 2; i < args.size(); ++i) {
    // Steps i onto the option's value, so the loop does not see that word again. The word is taken
    // whatever it looks like, even when it starts with two dashes.
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    if (args[i] == "--mode") {
      if (!value(mode)) return fail(2, "--mode needs convert, convert351 or default");
    } else if (args[i] == "--in") {
      if (!value(in)) return fail(2, "--in needs a file");
    } else if (args[i] == "--out") {
      if (!value(out)) return fail(2, "--out needs a file");
    } else if (args[i] == "--size") {
      std::string s;
      // Digits only and at most seven of them: a sign is refused, and the largest value, 9999999,
      // fits a long, so std::stol cannot throw.
      if (!value(s) || s.empty() || s.size() > 7 || s.find_first_not_of("0123456789") != std::string::npos)
        return fail(2, "--size needs a number of bytes below 10000000");
      size = std::stol(s);
    } else if (name.empty() && args[i].rfind("--", 0) != 0) {
      name = args[i];
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (name.empty()) return fail(2, "spooler convert needs a printer name");
  // 0 stands for a missing or unknown mode, which works because the three CDM flags are all
  // nonzero.
  DWORD fMode = mode == "convert" ? CDM_CONVERT : mode == "convert351" ? CDM_CONVERT351 : mode == "default" ? CDM_DRIVER_DEFAULT : 0;
  if (!fMode) return fail(2, "--mode needs convert, convert351 or default");
  std::u16string wname;
  if (!widen(name, wname)) return fail(2, "the printer name is not valid UTF-8");
  std::string why;
  // An output path that cannot be accepted stops the command here, before the driver has done any
  // work.
  if (!out.empty() && !acceptOutputPath(out, &why)) return fail(1, why);
  std::vector<BYTE> input;
  // The export is given no input size: a record is handed over only when
  // the file holds every byte its dmSize and dmDriverExtra declare.
  if (!in.empty() && !readDevmodeFile(in, input, &why)) return fail(1, why);
  const size_t inputBytes = input.size();
  HANDLE h = nullptr;
  // Opened only to learn whether the queue exists, and closed at once: the conversion below goes
  // by name, not by handle.
  if (!openPrinter(wname, h)) return fail(1, "no printer named " + name);
  ClosePrinter(h);
  // From here size is what the driver is told, not what is allocated. With --size 10 the driver
  // hears 10, while the buffer has sizeof(DEVMODEW) + 1 bytes.
  if (size < 0) size = kDevmodeBytes;
  // The buffer always holds a header, whatever size the driver is told.
  std::vector<BYTE> output(std::max<size_t>(size_t(size), sizeof(DEVMODEW)) + 1);
  // Stays 0 for the other two modes, which have no target form to fall short of.
  DWORD target = 0;
  if (fMode == CDM_CONVERT) {
    // CDM_CONVERT reads the wanted form from the header already in the output buffer, so the
    // header must be filled before the call. The other modes start from a zeroed buffer.
    if (!fillTargetHeader(wname, output.data()))
      return fail(1, "the driver of " + name + " does not tell its DEVMODE form");
    const auto* dm = reinterpret_cast<const DEVMODEW*>(output.data());
    // A full record is the public part plus the driver's private part: a dmSize of 220 and a
    // dmDriverExtra of 100 make 320 bytes.
    target = DWORD(dm->dmSize) + dm->dmDriverExtra;
    std::printf("target dmSpecVersion 0x%04X dmDriverVersion 0x%04X dmSize %u dmDriverExtra %u\n",
                unsigned(dm->dmSpecVersion), unsigned(dm->dmDriverVersion), unsigned(dm->dmSize),
                unsigned(dm->dmDriverExtra));
  }
  // Goes in as the room the driver may use and comes back as the size it reports.
  LONG needed = LONG(size);
  // Cleared so that an error left by an earlier call, such as those made for the target header, is
  // not shown as this call's.
  SetLastError(0);
  // The byte count of the input goes along with the record. Without --in the record is null and
  // SIZE_MAX takes the place of the count.
  const BOOL ok = sp::convertDevMode(wname, input.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(input.data()),
                                     reinterpret_cast<DEVMODEW*>(output.data()), &needed, fMode,
                                     input.empty() ? SIZE_MAX : inputBytes);
  // Read before anything is printed, since output calls may change the last error.
  const DWORD error = GetLastError();
  printAnswer(ok, error);
  std::printf("needed %ld\n", long(needed));
  if (ok && !out.empty()) {
    // The smaller of the two sizes, so the file never gets more than the driver was offered:
    // needed 1236 with --size 2000 writes 1236 bytes, and needed 1236 with --size 500 writes 500.
    const size_t bytes = size_t(needed) < size_t(size) ? size_t(needed) : size_t(size);
    if (!writeFileWhole(out, output.data(), bytes, &why)) return fail(1, why);
  }
  if (ok) return 0;
  std::string reason = "the conversion failed: " + errorName(error);
  // Adds the likely cause when the offered size cannot hold the target form, for instance --size
  // 100 against a target of 320 bytes.
  if (fMode == CDM_CONVERT && DWORD(size) < target)
    reason += "; --size " + std::to_string(size) + " is below the " + std::to_string(target) +
              " bytes of the driver's form";
  return fail(1, reason);
}

// The four words are the command, the subcommand, the printer and the event, so the count also
// refuses extra arguments.
int eventCmd(const std::vector<std::string>& args) {
  // spooler event PRINTER initialize|add-connection|delete-connection|delete
  if (args.size() != 4) return fail(2, "spooler event needs PRINTER and one of initialize, add-connection, delete-connection, delete");
  const std::string& e = args[3];
  // -1 marks an unknown word; the event codes are all positive, so the test below for a negative
  // value is enough.
  INT event = e == "initialize" ? PRINTER_EVENT_INITIALIZE
              : e == "add-connection" ? PRINTER_EVENT_ADD_CONNECTION
              : e == "delete-connection" ? PRINTER_EVENT_DELETE_CONNECTION
              : e == "delete" ? PRINTER_EVENT_DELETE : -1;
  if (event < 0) return fail(2, "unknown event '" + e + "'");
  std::u16string wname;
  if (!widen(args[2], wname)) return fail(2, "the printer name is not valid UTF-8");
  SetLastError(0);
  // The queue is not opened first, unlike in convertCmd; a name nobody knows is left to this call
  // to answer.
  const BOOL ok = sp::printerEvent(wname, event, 0, 0);
  printAnswer(ok, GetLastError());
  return ok ? 0 : fail(1, "the " + e + " event failed");
}

int upgradeCmd(const std::vector<std::string>& args) {
  if (args.size() != 3) return fail(2, "spooler upgrade needs a printer name");
  std::u16string wname;
  if (!widen(args[2], wname)) return fail(2, "the printer name is not valid UTF-8");
  SetLastError(0);
  const BOOL ok = sp::upgradePrinter(wname, u"");
  printAnswer(ok, GetLastError());
  return ok ? 0 : fail(1, "the upgrade failed");
}

int queryCmd(const std::vector<std::string>& args) {
  // spooler query PRINTER [--devmode FILE]
  std::string name;
  std::u16string wname;
  std::vector<BYTE> record;
  // Drops the leading command word, so the shared parser gets a list that starts with the
  // subcommand.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (int r = readPrinterAndDevmode(rest, name, wname, record)) return r;
  HANDLE h = nullptr;
  if (!openPrinter(wname, h)) return fail(1, "no printer named " + name);
  WCHAR text[256] = {};
  // The structure only points at the handle, the record and the error text, so all three must stay
  // valid until the query returns. cchErrorStr counts characters, not bytes, and matches the
  // length of text. Without --devmode the record pointer is null.
  DEVQUERYPRINT_INFO info = {};
  info.cbSize = sizeof info;
  info.Level = 1;
  info.hPrinter = h;
  info.pDevMode = record.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(record.data());
  info.pszErrorStr = text;
  info.cchErrorStr = 256;
  SetLastError(0);
  const BOOL ok = sp::devQueryPrintEx(wname, &info);
  // Saved before ClosePrinter, which may change the last error.
  const DWORD error = GetLastError();
  ClosePrinter(h);
  printAnswer(ok, error);
  std::printf("needed %lu\n", (unsigned long)info.cchNeeded);
  return ok ? 0 : fail(1, "the job cannot print on " + name);
}

constexpr const char* kSpoolerHelp =
    "usage: zeltctl spooler convert|event|upgrade|query PRINTER ...\n"
    "  convert PRINTER --mode convert|convert351|default [--in FILE] [--out FILE] [--size N]\n"
    "  event PRINTER initialize|add-connection|delete-connection|delete\n"
    "  upgrade PRINTER\n"
    "  query PRINTER [--devmode FILE]\n"
    "example: zeltctl spooler event \"ZELT Sample\" initialize\n";

// Prints one ini key and tells a missing key from an empty one. The fallback text is the single
// character U+0001: if exactly that comes back, the key is absent, while an empty value returns
// length 0 and prints as a blank. An empty file name, which callers pass when there is no folder,
// also counts as absent.
void show(const char* where, const std::u16string& file, const std::u16string& section, const char16_t* key) {
  WCHAR value[300] = {};
  const DWORD n = GetPrivateProfileStringW(section.c_str(), key, u"\x01", value, 300, file.c_str());
  const bool absent = file.empty() || (n == 1 && value[0] == 1);
  std::printf("%-10s %-22s %s\n", where, narrow(key).c_str(), absent ? "absent" : narrow(value).c_str());
}

void showData(HANDLE h, const char16_t* value) {
  BYTE data[600] = {};
  DWORD type = 0, needed = 0;
  // The call is offered two bytes less than the zeroed buffer holds, so a string stored without
  // its terminator still ends in a zero character when it is read below.
  const DWORD rc = GetPrinterDataW(h, const_cast<LPWSTR>(value), &type, data, sizeof data - 2, &needed);
  std::string text = "absent";
  // A DWORD is shown as a number only at its proper length of four bytes; at another length it
  // falls through to the plain byte count.
  if (rc == ERROR_SUCCESS && type == REG_DWORD && needed == 4) {
    DWORD v = 0;
    std::memcpy(&v, data, 4);
    text = std::to_string(v);
  } else if (rc == ERROR_SUCCESS && type == REG_SZ) {
    text = narrow(reinterpret_cast<const WCHAR*>(data));
  } else if (rc == ERROR_SUCCESS && type == REG_BINARY && needed >= 1 && needed <= 4) {
    // The state flags are small binary values: shown as their number.
    DWORD v = 0;
    // v starts at zero and the low bytes come first, so a shorter value widens correctly: the
    // single byte 05 shows as 5, and the bytes 01 00 show as 1.
    std::memcpy(&v, data, needed);
    text = std::to_string(v);
  } else if (rc == ERROR_SUCCESS) {
    text = std::to_string(needed) + " bytes";
  }
  std::printf("%-10s %-22s %s\n", "printer", narrow(value).c_str(), text.c_str());
}

}  // namespace

// The handlers take the whole argument list, which is why they read the printer name from index 2.
int spoolerCommand(const std::vector<std::string>& args) {
  return runSubcommand(args, kSpoolerHelp,
                       {{"convert", convertCmd}, {"event", eventCmd}, {"upgrade", upgradeCmd}, {"query", queryCmd}},
                       "spooler needs convert, event, upgrade or query");
}

// Adds the queue when a model is given, then runs the installation event and stores the driver
// default, with the batch keys placed in ZELT.ini beforehand. A connection ends after its own
// event. The order matters: whatever can be checked without changing anything comes first, and a
// later failure goes through failed, which undoes an added queue.
int printerInstallCommand(const std::vector<std::string>& args) {
  // printer install NAME [--model FILE] [--connection SERVER] [--batch FILE]
  std::string name, model, server, batch;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--model" || args[i] == "--connection" || args[i] == "--batch") {
      // The next word is taken as the value whatever it looks like, and a repeated option replaces
      // the earlier value.
      if (i + 1 >= args.size()) return fail(2, args[i] + " needs a value");
      (args[i] == "--model" ? model : args[i] == "--batch" ? batch : server) = args[i + 1];
      ++i;
    } else if (name.empty() && args[i].rfind("--", 0) != 0) {
      name = args[i];
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (name.empty()) return fail(2, "printer install needs a printer name");
  if (!batch.empty() && !server.empty())
    return fail(2, "--batch installs a local queue; a connection takes no batch file");
  std::string full = name;
  if (!server.empty()) {
    while (!server.empty() && server[0] == '\\') server.erase(0, 1);
    // The leading backslashes typed by the user are gone by now, so SRV and \\SRV with the name Q
    // both give \\SRV\Q.
    full = "\\\\" + server + "\\" + name;
  }
  std::u16string wname;
  if (!widen(full, wname)) return fail(2, "the printer name is not valid UTF-8");
  HANDLE h = nullptr;
  // Must be asked before printerAddCommand runs, because it decides whether a failure may remove
  // the queue again.
  const bool existed = openPrinter(wname, h);
  if (h) ClosePrinter(h);
  // Only --model can create a queue, so without it the name must already exist.
  if (!existed && model.empty()) return fail(1, "no printer named " + full);
  // The initialise event opens a local queue with full access, which only
  // an administrator has: refused before anything is added or written.
  if (server.empty() && !zplat::identity::current().admin)
    return fail(1, "installing a printer needs an administrator (the initialise event opens the queue with full "
                   "access); zeltctl machine set isAdmin=1 makes this user one. Nothing was changed");
  std::vector<BYTE> control;
  std::string why;
  // Read before the queue is added, so an unreadable batch file leaves nothing behind. The limit
  // is 1 << 20, or 1048576 bytes.
  if (!batch.empty() && !readFile(batch, control, 1 << 20, &why)) return fail(1, why);
  if (control.size() > (1 << 20)) return fail(1, batch + " is larger than 1 MiB");
  if (!model.empty()) {
    // Passes on the name as typed with the server as a separate option, not the joined form in
    // full. A failed add returns its own code directly, as nothing has to be taken back at this
    // point.
    std::vector<std::string> add = {"printer", "add", name, "--model", model};
    if (!server.empty()) add.insert(add.end(), {"--connection", server});
    if (int r = printerAddCommand(add)) return r;
  }
  // A queue this command added does not stay half made: any later failure
  // takes it away again, as printer delete would.
  const bool added = !existed;
  // Tells the driver first and removes the queue second, the same order as printerDeleteCommand. A
  // queue that existed before the command is never removed. The returned code is that of fail in
  // both cases; only the message tells whether the removal worked.
  auto failed = [&](const std::string& reason) {
    if (added) {
      sp::printerEvent(wname, server.empty() ? PRINTER_EVENT_DELETE : PRINTER_EVENT_DELETE_CONNECTION, 0, 0);
      if (sp::removePrinter(wname)) return fail(1, reason + "; the printer " + full + " was removed again");
    }
    return fail(1, reason);
  };
  if (!server.empty()) {
    // For a connection this event is the whole installation: no ZELT.ini is written and no driver
    // default is stored.
    if (!sp::printerEvent(wname, PRINTER_EVENT_ADD_CONNECTION, 0, 0))
      return failed("the add-connection event of " + full + " failed");
    std::printf("add-connection event done\n");
    return 0;
  }
  WCHAR system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::u16string zeltIni = std::u16string(system) + u"\\ZELT.ini";
  BatchKeys keys;
  bool installedBefore = false;
  if (!batch.empty()) {
    // CREATE_ALWAYS replaces an existing ZELT.ini entirely, so keys for other queues do not
    // survive. The share mode 0 keeps others from opening the file until it is closed.
    HANDLE f = CreateFileW(zeltIni.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    // A short write counts as a failure too, so the driver is not started on half a batch file.
    const bool ok = f != INVALID_HANDLE_VALUE && WriteFile(f, control.data(), DWORD(control.size()), &written, nullptr) &&
                    written == control.size();
    // Must be closed before the keys are read back below, since the file was opened without
    // sharing.
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    // Stands before the check of ok so that the failure path wipes the buffer as well.
    SysWipeMemory(control.data(), control.size());
    if (!ok) return failed("cannot write ZELT.ini into the system folder");
    // The section the driver reads is the queue's name with its brackets
    // made commas.
    std::u16string section = wname;
    // A queue named Office [2] is looked up in the section "Office ,2,", since a bracket would end
    // the section header early.
    for (char16_t& c : section)
      if (c == u'[' || c == u']') c = u',';
    keys.read(zeltIni, section);
    keys.warn(batch);
    if (openPrinter(wname, h)) {
      DWORD type = 0, needed = 0, done = 0;
      // Asked before the initialise event, so the answer speaks of earlier installations and not
      // of this one. A missing value and a stored 0 both mean not installed.
      installedBefore = GetPrinterDataW(h, const_cast<LPWSTR>(u"BatchInstallDone"), &type, reinterpret_cast<BYTE*>(&done),
                                        sizeof done, &needed) == ERROR_SUCCESS && done != 0;
      ClosePrinter(h);
    }
    if (installedBefore)
      std::fprintf(stderr, "zeltctl: warning: %s was installed before: its batch keys act only at a queue's first "
                           "installation and stay in ZELT.ini\n", full.c_str());
  }
  // The event runs with ZELT.ini already in place, and the driver default is asked for only once
  // it has succeeded.
  if (!sp::printerEvent(wname, PRINTER_EVENT_INITIALIZE, 0, 0))
    return failed("the initialise event of " + full + " failed (" + errorName(GetLastError()) + ")");
  std::printf("initialise event done\n");
  // storeDriverDefault has already reported its own reason. A queue added here is then removed
  // again, while one that existed stays and the command just returns 1.
  if (storeDriverDefault(wname, full)) return added ? failed("the installation of " + full + " did not finish") : 1;
  if (!batch.empty()) {
    // h may still hold the value of a handle closed above, so it is cleared and opened anew. If
    // the open fails, h stays null and is not closed.
    h = nullptr;
    openPrinter(wname, h);
    keys.report(h, installedBefore);
    if (h) ClosePrinter(h);
  }
  return 0;
}

int printerRenameCommand(const std::vector<std::string>& args) {
  if (args.size() != 4) return fail(2, "printer rename needs OLD and NEW");
  std::u16string from, to;
  if (!widen(args[2], from) || !widen(args[3], to)) return fail(2, "the printer names are not valid UTF-8");
  std::string why;
  // why may come back empty, and then a general message takes its place.
  if (!sp::renamePrinter(from, to, &why)) return fail(1, why.empty() ? "the rename failed" : why);
  std::printf("renamed printer %s to %s (the driver notices at its next open)\n", args[2].c_str(), args[3].c_str());
  return 0;
}

int printerDeleteCommand(const std::vector<std::string>& args) {
  // printer delete NAME
  if (args.size() < 3) return fail(2, "printer delete needs a printer name");
  if (args.size() > 3) return fail(2, "unexpected argument '" + args[3] + "'");
  std::u16string wname;
  if (!widen(args[2], wname)) return fail(2, "the printer name is not valid UTF-8");
  HANDLE h = nullptr;
  if (!openPrinter(wname, h)) return fail(1, "no printer named " + args[2]);
  // Asked while the queue still exists and is open, because the answer picks the event sent below.
  // The handle is closed before the removal, so this command holds nothing open on the queue.
  const bool connection = SysIsPrinterConnectionH(h) != 0;
  ClosePrinter(h);
  // The driver forgets the queue before the spooler removes it; a driver
  // that cannot be reached does not keep the queue.
  sp::printerEvent(wname, connection ? PRINTER_EVENT_DELETE_CONNECTION : PRINTER_EVENT_DELETE, 0, 0);
  if (!sp::removePrinter(wname)) return fail(1, "the printer " + args[2] + " could not be removed");
  std::printf("deleted printer %s\n", args[2].c_str());
  return 0;
}

int userCommand(const std::vector<std::string>& args) {
  // user check PRINTER [--as USER[:admin]]
  if (args.size() < 2 || args[1] != "check") return fail(2, "user needs check (zeltctl help user check)");
  std::vector<std::string> rest(args.begin() + 2, args.end());
  // Comes before the printer is opened, so the open and the check both run as the chosen user.
  if (int r = takeUser(rest)) return r;
  if (rest.size() != 1) return fail(2, "user check needs a printer name");
  std::u16string wname;
  if (!widen(rest[0], wname)) return fail(2, "the printer name is not valid UTF-8");
  HANDLE h = nullptr;
  if (!openPrinter(wname, h)) return fail(1, "no printer named " + rest[0]);
  // The locks frame the whole check: they are set up before the first setup call and deleted only
  // after the context cache has been flushed.
  SysInitLocks();
  // The result of this first call is dropped; only the call after the check is read as the set of
  // installations that ran.
  SetupKindsRun(1);
  const int answer = SetupCheckUserInstall(h, 1, nullptr, nullptr);
  const DWORD kinds = SetupKindsRun(1);
  ClosePrinter(h);
  CtxCacheFlush(1);
  SysDeleteLocks();
  // The answer and the installation kinds in words: the numbers alone say
  // nothing to the reader.
  static const char* const kKinds[] = {
      "first driver default", "printer-initialise event", "add-connection event or client upgrade",
      "reset to defaults", "reset to defaults", "batch installation",
      "this user takes over a refreshed shared installation", "a connection's first use"};
  std::printf("answer %d: %s\n", answer,
              answer == 1 ? "the driver's entry point may go on" : "the driver's entry point must fail");
  std::printf("installations run:");
  if (!kinds) std::printf(" none (the queue's files for this user were up to date)");
  const char* separator = " ";
  // Bit k of kinds stands for entry k of kKinds, so the loop limit must match the table's eight
  // entries. A value of 5 has bits 0 and 2 set and prints kind 0 and kind 2. The comma operator
  // keeps the change of separator inside the if, so the first printed entry follows a space and
  // later ones a comma.
  for (int k = 0; k < 8; ++k)
    if (kinds & (1u << k)) std::printf("%skind %d (%s)", separator, k, kKinds[k]), separator = ", ";
  std::printf("\n");
  return answer == 1 ? 0 : fail(1, "the per-user check of " + rest[0] + " failed");
}

// Prints the stored markers place by place: the shared and user ini files, the display file,
// ZELT.ini, the defaults file, the state ini and at last the printer data. Missing keys show as
// absent and do not stop the listing.
int stateCommand(const std::vector<std::string>& args) {
  // state PRINTER [--as USER[:admin]]
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (int r = takeUser(rest)) return r;
  if (rest.size() != 1) return fail(2, "state needs a printer name");
  std::u16string wname;
  if (!widen(rest[0], wname)) return fail(2, "the printer name is not valid UTF-8");
  HANDLE h = nullptr;
  if (!openPrinter(wname, h)) return fail(1, "no printer named " + rest[0]);
  WCHAR shared[260] = {}, user[260] = {}, section[261] = {}, folder[260] = {};
  // The third argument chooses the file: 0 for the shared one, 1 for the one of the current user,
  // which is why takeUser has to come first.
  SfileBuildPrinterIniPath(shared, nullptr, 0, h);
  SfileBuildPrinterIniPath(user, nullptr, 1, h);
  PdataQueryPrinterName(h, section, 261);
  SfileGetPrinterSharedDataDir(folder, 260, h);
  // Without a shared folder the path stays empty, and show then reports the key as absent.
  const std::u16string display = folder[0] ? std::u16string(folder) + u"\\TV00C170.ini" : u"";
  const WCHAR* code = TblLangCodeFromHelpFileNameH(h);
  // Both a null and an empty language code fall back to us.
  const std::u16string lang = code && code[0] ? code : u"us";
  const std::u16string q = section;
  for (const char16_t* key : {u"BatchInstallDone", u"DrvInstVersion", u"RstVersion", u"PackInstallDone",
                              u"DrvInstTime", u"DrvFirstInstTime", u"DrvInstType"})
    show("shared", shared, q, key);
  show("shared", shared, u"COMMON", u"CSRIniCorrectDone");
  // When both paths name the same file, its keys are not listed a second time. One side is made a
  // string so that the text is compared and not the addresses of the two arrays.
  if (std::u16string(user) != shared) {
    for (const char16_t* key : {u"DrvInstTime", u"DrvInstType", u"DrvInstVersion", u"TSIniCorrectDone",
                                u"LocalLowCorrectDone"})
      show("user", user, q, key);
    // The same key in the language's section is a marker of its own.
    show(("user [" + narrow(lang) + "]").c_str(), user, lang, u"LocalLowCorrectDone");
    show("user", user, u"COMMON", u"CSRIniCorrectDone");
  }
  show("display", display, q, u"ZeltInstDone");
  // The batch installation, the default set and the preset refresh.
  for (const char16_t* key : {u"DefaultRst", u"BatchInstRst", u"PresetRefresh"}) show("shared", shared, q, key);
  const std::u16string snapshot = q + u".DefaultSection";
  // Four characters are enough, as only the returned count matters: a section too long for the
  // buffer still gives a nonzero count, and a missing or empty one gives 0.
  WCHAR probe[4] = {};
  std::printf("%-10s %-22s %s\n", "shared", "DefaultSection",
              GetPrivateProfileSectionW(snapshot.c_str(), probe, 4, shared) ? "present" : "absent");
  WCHAR system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::u16string zeltIni = std::u16string(system) + u"\\ZELT.ini";
  // The same file printerInstallCommand writes for --batch, here looked up under the queue's plain
  // name.
  for (const char16_t* key : {u"BatchInstallDone", u"DrvInstSet", u"DefaultRstName"}) show("ZELT.ini", zeltIni, q, key);
  WCHAR defaults[MAX_PATH] = {};
  SfileBuildDefaultsIniPath(h, defaults);
  // In this file the section has the same name as the key, not the queue's name.
  show("defaults", defaults, u"BatchInstallDone", u"BatchInstallDone");
  // The device query's stored state: printer data, and the shared state ini
  // of users who may not write printer data.
  const std::u16string stateIni = folder[0] ? std::u16string(folder) + u"\\TV00C171.ini" : u"";
  for (const char16_t* key : {u"BidiFlag", u"BidiFunc", u"BidiExFlag"}) show("state ini", stateIni, q, key);
  for (const char16_t* value : {u"BatchInstallDone", u"ZELTPrinterName", u"DriverName", u"RCapability",
                                u"PresetRefresh", u"BidiFlag", u"BidiFunc", u"BidiExFlag", u"LockDefaultData"})
    showData(h, value);
  // Still needs the open handle, so ClosePrinter comes after it.
  printServerMarkers(h);
  ClosePrinter(h);
  return 0;
}
