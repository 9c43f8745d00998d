// zeltctl plugins list|add|remove: the maker's plug-ins a queue's driver
// finds (registry and "ZELTPLUG.ini" of the driver folder), installed and
// taken away as an administrator would.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/plugin_discovery.h"
#include "settings/ansi_text.h"
#include "storage/data_folders.h"
#include "zeltctl.h"

namespace {

// Lists, installs and removes plug-ins by working on the places where they are recorded: registry
// keys below a category, the ini file in the driver folder, and the printer's own PluginID values.
// Each subcommand checks its arguments, opens the queue to learn the driver folder, and then reads
// or changes those places. The numbered lists in the ini and in the printer data are treated
// alike: read into a vector, changed there, and written back with consecutive numbers and a
// matching count. Usage mistakes return 2 and failed operations return 1.
const char* const kCategories[] = {"ZavuzUI", "UIControl", "iZELTFilter"};

// The built fakes --library accepts by name.
struct BuiltPlugin {
  // What the user types after --library; it is compared exactly, case included.
  const char* name;
  const char* built;  // below the build tree
  const char* file;   // its name in the driver folder
};
// The built name and the installed name can differ: filter is built as ZELTFLT.so but is placed in
// the driver folder as ZELTFLT.dll, the name the records then carry.
const BuiltPlugin kBuilt[] = {
    {"tintblock", "fakes/tintblock/ZavuzTBU.dll", "ZavuzTBU.dll"},
    {"uicontrol", "fakes/uicontrol/ZeltUiCtl.dll", "ZeltUiCtl.dll"},
    {"uicontrol2", "fakes/uicontrol/ZeltUiCtl2.dll", "ZeltUiCtl2.dll"},
    {"filter", "fakes/zeltflt/ZELTFLT.so", "ZELTFLT.dll"},
    {"filter2", "fakes/zeltflt/ZELTFLT2.so", "ZELTFLT2.dll"},
};

const char kHelp[] =
    "usage: zeltctl plugins list PRINTER [--category C]\n"
    "       zeltctl plugins add PRINTER CATEGORY ID --library NAME|FILE [--registry] [--name TEXT]\n"
    "                           [--force-raw] [--enable]\n"
    "       zeltctl plugins remove PRINTER CATEGORY ID\n"
    "Lists the plug-ins the queue's driver finds (registry records first, then\n"
    "the driver folder's ZELTPLUG.ini), installs one (the library copied into\n"
    "the driver folder; an ini entry, or with --registry an HKLM key, which\n"
    "needs an administrator; --enable lists ID in the printer's PluginID\n"
    "values), or removes one. CATEGORY: ZavuzUI, UIControl or iZELTFilter;\n"
    "NAME: a built fake (tintblock, uicontrol, uicontrol2, filter, filter2).\n"
    "example: zeltctl plugins add Office UIControl guard --library uicontrol --enable\n";

// The match is exact, so uicontrol is refused as a category; the accepted spelling goes unchanged
// into registry paths and ini section names.
bool knownCategory(const std::string& c) {
  for (const char* k : kCategories)
    if (c == k) return true;
  return false;
}

// An id a registry key and an ini section can both hold.
bool validId(const std::string& id) {
  // addCommand also puts library file names through this check, so an empty name, such as the one
  // left by a path ending in a slash, is refused here.
  if (id.empty() || id.size() > kPlugMaxText) return false;
  // Brackets, the equals sign and the semicolon have a meaning in ini syntax, and a backslash
  // would split a registry path into a deeper key. Reading the bytes as unsigned makes those from
  // 0x80 up fail the 0x7F test instead of turning negative.
  for (unsigned char c : id)
    if (c < 0x20 || c >= 0x7F || c == '\\' || c == '[' || c == ']' || c == '=' || c == ';' || c == '"') return false;
  return true;
}

// The driver folder in ANSI without its trailing backslash; empty on failure.
std::string driverFolder(DrvContext* ctx) {
  const WCHAR* dir = SfileGetDriverDir(ctx);
  if (!dir || !dir[0]) return std::string();
  // Leaves two bytes for each of 261 UTF-16 units, since a character can take two bytes in a
  // double-byte ANSI code page, plus two spare: 524 in all.
  char ansi[2 * 261 + 2] = {};
  SysWideToAnsi(ansi, dir, sizeof ansi);
  std::string out(ansi);
  // Callers add their own backslash before a file name, so one left here would be doubled.
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

std::string categoryKey(const std::string& category) { return std::string(kPlugRegistryRoot) + "\\" + category; }

// Opening the key for reading is the whole test, so it needs no administrator. The path is
// relative to HKEY_LOCAL_MACHINE.
bool inRegistry(const std::string& category, const char* id) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (categoryKey(category) + "\\" + id).c_str(), 0, KEY_READ, &key) != 0)
    return false;
  RegCloseKey(key);
  return true;
}

// Walks the categories in the order of kCategories and prints one line per record found; finding
// none is still a success.
int listCommand(const std::vector<std::string>& args) {
  // plugins list PRINTER [--category C]
  std::string only;
  std::vector<std::string> plain;
  // Indexes 0 and 1 hold the command and subcommand words, so the user's own arguments start at 2.
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--category") {
      if (i + 1 >= args.size()) return fail(2, "--category needs a category");
      // Advancing i here consumes the value, so the loop does not take it for the printer name.
      only = args[++i];
      if (!knownCategory(only)) return fail(2, "unknown category '" + only + "' (ZavuzUI, UIControl, iZELTFilter)");
    } else if (plain.empty()) {
      plain.push_back(args[i]);
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (plain.empty()) return fail(2, "plugins list needs a printer name");
  Session s;
  if (int rc = openContext(plain[0], s)) return rc;
  // Discovery needs the folder to find the ini, so an unknown folder ends the command before
  // anything is listed.
  const std::string folder = driverFolder(s.ctx);
  if (folder.empty()) return fail(1, "the driver folder of '" + plain[0] + "' is unknown");
  int shown = 0;
  for (const char* category : kCategories) {
    if (!only.empty() && only != category) continue;
    PluginList* list = PlugDiscover(category, folder.c_str());
    // A null list counts as a category without plug-ins.
    for (DWORD i = 0; list && i < list->count; ++i) {
      const PluginRecord* r = list->records[i];
      // The source is worked out by looking for a registry key with the record's id. Null name and
      // path pointers are replaced by a word, as printf must not be given null for %s.
      std::printf("%s %s source=%s name=%s path=%s force-raw=%u\n", category, r->id,
                  inRegistry(category, r->id) ? "registry" : "ini", r->name ? r->name : "(none)",
                  r->installPath ? r->installPath : "(none)", r->forceRaw);
      ++shown;
    }
    // The records belong to the list, so nothing taken from r may be used after this.
    PlugFreeList(list);
  }
  if (!shown) std::printf("no plug-ins\n");
  return 0;
}

// The ini's "PluginID<n>" values of a category, n < Count, in order.
std::vector<std::string> iniIds(const std::string& category, const std::string& ini) {
  std::vector<std::string> ids;
  // A missing file, section or Count gives 0 and thus an empty list.
  const int count = static_cast<int>(GetPrivateProfileIntA(category.c_str(), "Count", 0, ini.c_str()));
  // The 4096 cap keeps a damaged Count from causing a very long run of reads.
  for (int n = 0; n < count && n < 4096; ++n) {
    char value[kPlugMaxText + 2] = {};
    GetPrivateProfileStringA(category.c_str(), ("PluginID" + std::to_string(n)).c_str(), "", value, sizeof value,
                             ini.c_str());
    // A number without a value is kept as an empty string, so the later ids keep their places.
    ids.push_back(value);
  }
  return ids;
}

// Writes the count and then the ids numbered from 0, stopping at the first failure. Going from
// three ids to two without the clearing step would leave the old PluginID2 behind.
bool writeIniIds(const std::string& category, const std::string& ini, const std::vector<std::string>& ids) {
  // The section is rewritten from scratch so no stale "PluginID<n>" stays.
  WritePrivateProfileStringA(category.c_str(), nullptr, nullptr, ini.c_str());
  // With no ids the section stays deleted, which iniIds reads back as an empty list.
  if (ids.empty()) return true;
  bool ok = WritePrivateProfileStringA(category.c_str(), "Count", std::to_string(ids.size()).c_str(), ini.c_str());
  for (size_t n = 0; ok && n < ids.size(); ++n)
    ok = WritePrivateProfileStringA(category.c_str(), ("PluginID" + std::to_string(n)).c_str(), ids[n].c_str(),
                                    ini.c_str());
  return ok;
}

// The printer's "PluginIDCount"/"PluginID<n>" list.
std::vector<std::u16string> enabledIds(HANDLE printer) {
  std::vector<std::u16string> ids;
  DWORD count = 0, type = 0, needed = 0;
  // A writable array, because the printer data functions take the value name as a non-const
  // pointer.
  WCHAR countName[] = u"PluginIDCount";
  // A printer that has no such value yet is treated as having an empty list, so the first --enable
  // can start one.
  if (GetPrinterDataW(printer, countName, &type, reinterpret_cast<BYTE*>(&count), 4, &needed) != 0) return ids;
  for (DWORD i = 0; i < count && i < 4096; ++i) {
    std::u16string name = u"PluginID";
    // The digits are ASCII, so widening each char on its own is exact.
    for (char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
    // 131 units are 262 bytes and the call may fill only 260, so the last unit stays zero and the
    // string always ends.
    WCHAR value[131] = {};
    if (GetPrinterDataW(printer, name.data(), &type, reinterpret_cast<BYTE*>(value), 260, &needed) != 0) break;
    ids.push_back(value);
  }
  return ids;
}

// Replaces the stored list, where before is the number of entries it had. With before 3 and two
// ids, PluginID0 and PluginID1 are written, PluginID2 is deleted and the count becomes 2. The
// handle must come from openForAdministration.
bool writeEnabledIds(HANDLE printer, const std::vector<std::u16string>& ids, DWORD before) {
  bool ok = true;
  for (DWORD i = 0; i < ids.size(); ++i) {
    std::u16string name = u"PluginID";
    for (char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
    // The size is in bytes and includes the terminating null: guard takes (5 + 1) * 2 = 12.
    ok = ok && SetPrinterDataW(printer, name.data(), REG_SZ, reinterpret_cast<BYTE*>(const_cast<char16_t*>(ids[i].c_str())),
                               static_cast<DWORD>((ids[i].size() + 1) * 2)) == 0;
  }
  for (DWORD i = static_cast<DWORD>(ids.size()); i < before; ++i) {
    std::u16string name = u"PluginID";
    for (char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
    DeletePrinterDataW(printer, name.data());
  }
  DWORD count = static_cast<DWORD>(ids.size());
  WCHAR countName[] = u"PluginIDCount";
  // The count is written last, and only if each id was stored, so a new count never covers an id
  // that failed to be written.
  return ok && SetPrinterDataW(printer, countName, REG_DWORD, reinterpret_cast<BYTE*>(&count), 4) == 0;
}

// Each byte becomes one UTF-16 unit with no code page conversion, which is exact for ASCII;
// validId holds ids and library file names to that range.
std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The queue opened with administer rights (printer data is an
// administrator's to write); NULL when it cannot be.
HANDLE openForAdministration(const std::string& queue) {
  // The caller owns the returned handle and must give it to ClosePrinter. A queue name that cannot
  // be widened gives null just as a refused open does.
  std::u16string name;
  if (!widen(queue, name)) return nullptr;
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW rights{nullptr, nullptr, PRINTER_ALL_ACCESS};
  return OpenPrinterW(name.data(), &h, &rights) ? h : nullptr;
}

// Writes `bytes` as the machine's file `path` whole (temporary file renamed
// over it), so a loader never maps half a library.
bool placeLibrary(const std::u16string& path, const std::vector<BYTE>& bytes) {
  // The temporary file lies beside its target, so the final rename stays in one folder and does
  // not turn into a copy between volumes.
  const std::u16string tmp = path + u".zeltctl-tmp";
  // CREATE_ALWAYS overwrites a temporary file left by an interrupted run.
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A short write counts as a failure even when the call succeeds, and the data is flushed before
  // the rename can put it in place.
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

// Works from harmless to lasting steps: arguments, rights and the source file are checked first,
// then the library is copied, then it is recorded, and last it is enabled. Copying before
// recording means a new record does not name a library that has yet to arrive. Adding the same id
// again updates its record without listing it twice.
int addCommand(const std::vector<std::string>& args) {
  // plugins add PRINTER CATEGORY ID --library NAME|FILE [--registry] [--name TEXT] [--force-raw] [--enable]
  std::vector<std::string> plain;
  std::string library, name;
  bool registry = false, forceRaw = false, enable = false, named = false;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--library" || a == "--name") {
      if (i + 1 >= args.size()) return fail(2, a + " needs a value");
      (a == "--library" ? library : name) = args[++i];
      // a is a reference bound before i moved on, so it still names the option and not its value.
      // The flag tells an empty --name from none at all.
      named |= a == "--name";
    } else if (a == "--registry") {
      registry = true;
    } else if (a == "--force-raw") {
      forceRaw = true;
    } else if (a == "--enable") {
      enable = true;
    } else if (a.rfind("--", 0) == 0) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test;
      // an id with -- further inside is still accepted.
      return fail(2, "unknown option '" + a + "'");
    } else {
      plain.push_back(a);
    }
  }
  if (plain.size() != 3) return fail(2, "plugins add needs PRINTER CATEGORY ID");
  const std::string& category = plain[1];
  const std::string& id = plain[2];
  if (!knownCategory(category)) return fail(2, "unknown category '" + category + "' (ZavuzUI, UIControl, iZELTFilter)");
  if (!validId(id)) return fail(2, "bad plug-in id '" + id + "' (1-250 printable characters, no \\ [ ] = ; \")");
  if (library.empty()) return fail(2, "plugins add needs --library NAME|FILE");
  // A line break would end the ini entry early and turn the rest of the name into a line of its
  // own.
  if (named && (name.size() > kPlugMaxText || name.find_first_of("\r\n") != std::string::npos))
    return fail(2, "the name is longer than 250 characters or has a line break");
  // Rights are checked before the library is copied, so a refusal here leaves the driver folder as
  // it was.
  if (registry && !zplat::machine().isAdmin) return fail(1, "writing the machine's registry needs an administrator");
  if (enable && !zplat::machine().isAdmin) return fail(1, "listing a plug-in for the printer needs an administrator");

  std::string source = library, file;
  // A built name takes precedence over a file of the same name in the current directory; such a
  // file can still be given with a path, as in ./filter.
  for (const BuiltPlugin& b : kBuilt)
    if (library == b.name) {
      source = std::string(ZELT_BUILD_LIBDIR) + "/" + b.built;
      file = b.file;
    }
  if (file.empty()) {
    // Both kinds of slash separate folders: out/x86\My.dll gives My.dll, and a name without either
    // is used whole.
    const size_t slash = library.find_last_of("/\\");
    file = slash == std::string::npos ? library : library.substr(slash + 1);
  }
  if (!validId(file)) return fail(2, "bad library file name '" + file + "'");
  std::vector<BYTE> bytes;
  std::string why;
  // The source is read completely before the queue is opened, so an unreadable file changes
  // nothing.
  if (!readFile(source, bytes, 64u << 20, &why)) return fail(1, why);

  Session s;
  if (int rc = openContext(plain[0], s)) return rc;
  const std::string folder = driverFolder(s.ctx);
  if (folder.empty()) return fail(1, "the driver folder of '" + plain[0] + "' is unknown");
  const std::string path = folder + "\\" + file;
  if (!placeLibrary(wide(path), bytes)) return fail(1, "cannot copy the library to " + path);

  if (registry) {
    HKEY key = nullptr;
    const std::u16string keyPath = wide(categoryKey(category) + "\\" + id);
    // An existing key is opened rather than refused, which lets a second add update it.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
      return fail(1, "cannot create the registry key of '" + id + "'");
    // The registry gets the full path, whereas the ini entry below gets just the file name. The
    // length counts the terminating null, as REG_SZ data should.
    bool ok = RegSetValueExA(key, "InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                             static_cast<DWORD>(path.size() + 1)) == 0;
    if (ok && named)
      ok = RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                          static_cast<DWORD>(name.size() + 1)) == 0;
    // Written even when it is 0, so adding again without --force-raw clears an earlier 1. Name, in
    // contrast, is touched only when --name was given.
    DWORD raw = forceRaw ? 1 : 0;
    ok = ok && RegSetValueExA(key, "ForceRAW", 0, REG_DWORD, reinterpret_cast<BYTE*>(&raw), 4) == 0;
    RegCloseKey(key);
    if (!ok) return fail(1, "cannot write the registry values of '" + id + "'");
  } else {
    const std::string ini = folder + "\\" + kPlugIniName;
    std::vector<std::string> ids = iniIds(category, ini);
    bool listed = false;
    // An id that is already listed is not appended again, but its section below is still rewritten
    // with the new values.
    for (const std::string& have : ids) listed |= PlugIdEquals(have.c_str(), id.c_str()) != 0;
    if (!listed) ids.push_back(id);
    bool ok = writeIniIds(category, ini, ids) &&
              WritePrivateProfileStringA(id.c_str(), "InstallPath", file.c_str(), ini.c_str()) &&
              WritePrivateProfileStringA(id.c_str(), "ForceRAW", forceRaw ? "1" : "0", ini.c_str());
    if (ok && named) ok = WritePrivateProfileStringA(id.c_str(), "Name", name.c_str(), ini.c_str());
    if (!ok) return fail(1, "cannot write " + ini);
  }
  if (enable) {
    // The list is read through the session's handle; only the writing needs the one opened with
    // administer rights.
    std::vector<std::u16string> ids = enabledIds(s.printer);
    // Taken before the id is appended, as writeEnabledIds needs the old length to know which
    // entries to delete.
    const DWORD before = static_cast<DWORD>(ids.size());
    bool listed = false;
    for (const std::u16string& have : ids) listed |= have == wide(id);
    if (!listed) ids.push_back(wide(id));
    HANDLE admin = openForAdministration(plain[0]);
    const bool ok = admin && writeEnabledIds(admin, ids, before);
    // Closed before the result is looked at, so the failing path does not leak the handle.
    if (admin) ClosePrinter(admin);
    if (!ok) return fail(1, "cannot write the printer's plug-in list");
  }
  std::printf("added %s %s (%s) as %s\n", category.c_str(), id.c_str(), registry ? "registry" : "ini", path.c_str());
  return 0;
}

// Takes the id out of the registry, the ini and the printer's list, whichever of them hold it. The
// library file stays in the driver folder, where another record may still name it.
int removeCommand(const std::vector<std::string>& args) {
  // plugins remove PRINTER CATEGORY ID
  if (args.size() != 5) return fail(2, "plugins remove needs PRINTER CATEGORY ID");
  const std::string& category = args[3];
  const std::string& id = args[4];
  if (!knownCategory(category)) return fail(2, "unknown category '" + category + "' (ZavuzUI, UIControl, iZELTFilter)");
  if (!validId(id)) return fail(2, "bad plug-in id '" + id + "'");
  // Found out first because only a registry plug-in calls for the administrator check before the
  // queue is opened.
  const bool registered = inRegistry(category, id.c_str());
  if (registered && !zplat::machine().isAdmin) return fail(1, "removing a registry plug-in needs an administrator");
  Session s;
  if (int rc = openContext(args[2], s)) return rc;
  const std::string folder = driverFolder(s.ctx);
  if (folder.empty()) return fail(1, "the driver folder of '" + args[2] + "' is unknown");
  bool removed = false;
  if (registered) {
    // Starting from null lets the failure branch tell a key that never opened from a deletion that
    // failed, and close only the latter.
    HKEY key = nullptr;
    const std::u16string categoryPath = wide(categoryKey(category));
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, categoryPath.c_str(), 0, KEY_ALL_ACCESS, &key) != 0 ||
        RegDeleteKeyW(key, wide(id).c_str()) != 0) {
      if (key) RegCloseKey(key);
      return fail(1, "cannot delete the registry key of '" + id + "'");
    }
    RegCloseKey(key);
    removed = true;
  }
  const std::string ini = folder + "\\" + kPlugIniName;
  std::vector<std::string> ids = iniIds(category, ini), kept;
  for (const std::string& have : ids)
    if (!PlugIdEquals(have.c_str(), id.c_str())) kept.push_back(have);
  // The ini is rewritten only if an id was dropped, so a plug-in that was just in the registry
  // leaves the file alone.
  if (kept.size() != ids.size()) {
    // A null key name deletes the whole section of the id, with its InstallPath, ForceRAW and
    // Name.
    if (!writeIniIds(category, ini, kept) || !WritePrivateProfileStringA(id.c_str(), nullptr, nullptr, ini.c_str()))
      return fail(1, "cannot write " + ini);
    removed = true;
  }
  std::vector<std::u16string> enabled = enabledIds(s.printer), still;
  for (const std::u16string& have : enabled)
    if (have != wide(id)) still.push_back(have);
  // Administer rights are asked for only when the list changes. Removing guard from a, guard, b
  // leaves a, b with an old length of 3, so the entry numbered 2 is deleted.
  if (still.size() != enabled.size()) {
    HANDLE admin = openForAdministration(args[2]);
    const bool ok = admin && writeEnabledIds(admin, still, static_cast<DWORD>(enabled.size()));
    if (admin) ClosePrinter(admin);
    if (!ok) return fail(1, "taking the plug-in off the printer's list needs an administrator");
    removed = true;
  }
  // Reached with removed still false only when none of the three places held the id.
  if (!removed) return fail(1, "no plug-in '" + id + "' in " + category);
  std::printf("removed %s %s\n", category.c_str(), id.c_str());
  return 0;
}

}  // namespace

// The handlers index their arguments from 2, so they rely on getting the vector with the command
// and subcommand words still in front.
int pluginsCommand(const std::vector<std::string>& args) {
  return runSubcommand(args, kHelp, {{"list", listCommand}, {"add", addCommand}, {"remove", removeCommand}},
                       "plugins needs list, add or remove");
}
