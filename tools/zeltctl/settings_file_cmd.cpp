// zeltctl settings save PRINTER FILE [--language] and
// zeltctl settings load PRINTER FILE [-o DEVMODE]: a queue's settings
// exported to and imported from a settings file of this machine.
//
// The driver reads and writes settings files inside the platform root, so
// FILE is bridged: its bytes are copied into a temporary file of the root
// before the driver runs and copied back out afterwards, unchanged.
#include <cstdio>
#include <filesystem>
#include <unordered_set>
#include <string>
#include <vector>

#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/ctx_internal.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "setup/setup_files.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "zeltctl.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

// The driver reads no settings file larger than this.
constexpr size_t kLargestSettingsFile = kProfMemMaxFileBytes;

constexpr char16_t kTempPrefix[] = u"zeltctl-";
constexpr char16_t kTempSuffix[] = u".rst";

std::u16string ascii16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The mutex a run holds while its temporary file exists; the name carries
// the process id, as the file's name does.
std::u16string guardName(DWORD pid) { return u"zeltctl-temp-" + ascii16(std::to_string(pid)); }

// A temporary file of the platform root, removed with the object. The bridge
// copies whole exports (user code included) through it, so a run killed
// before its clean-up would leave one readable in the root: its guard mutex,
// held from before the file is made until after it is gone, tells a later
// run that the file's owner is dead (removeStaleRootFiles).
struct RootFile {
  std::u16string path;
  HANDLE guard = nullptr;
  ~RootFile() {
    if (!path.empty()) DeleteFileW(path.c_str());
    if (guard) {
      ReleaseMutex(guard);
      CloseHandle(guard);
    }
  }
};

// Removes every temporary file of an earlier run in `folder` (ending in a
// backslash) whose owner no longer holds its guard: a run that was killed.
void removeStaleRootFiles(const std::u16string& folder) {
  WIN32_FIND_DATAW found{};
  // A run killed inside a file write also leaves the platform's own
  // half-written copy, named after the file with a further suffix.
  HANDLE search = FindFirstFileW((folder + kTempPrefix + u"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  const size_t prefix = std::char_traits<char16_t>::length(kTempPrefix);
  const std::u16string suffix = kTempSuffix;
  do {
    const std::u16string name = found.cFileName;
    const size_t end = name.find(suffix, prefix);
    if (end == std::u16string::npos || end == prefix || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    const size_t after = end + suffix.size();
    if (after != name.size() && name[after] != u'.') continue;
    const std::u16string digits = name.substr(prefix, end - prefix);
    DWORD pid = 0;
    bool number = digits.size() <= 10;
    for (char16_t c : digits) {
      number = number && c >= u'0' && c <= u'9';
      pid = pid * 10 + static_cast<DWORD>(c - u'0');
    }
    if (!number) continue;
    // A guard that no process has open any more belonged to a dead run. This
    // process's own guard counts too: while it has one open its own file is
    // live, and a file named after its id without one is a leftover of a
    // killed run that had the same id before (ids wrap).
    if (HANDLE alive = OpenMutexW(SYNCHRONIZE, FALSE, guardName(pid).c_str())) {
      CloseHandle(alive);
      continue;
    }
    DeleteFileW((folder + name).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

bool makeRootFile(RootFile& f, std::string* why) {
  WCHAR folder[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) {
    *why = "the platform has no temporary folder";
    return false;
  }
  removeStaleRootFiles(folder);
  f.guard = CreateMutexW(nullptr, TRUE, guardName(GetCurrentProcessId()).c_str());
  if (!f.guard) {
    *why = "cannot make a temporary file in the platform root";
    return false;
  }
  f.path = folder + (kTempPrefix + ascii16(std::to_string(GetCurrentProcessId()))) + kTempSuffix;
  DeleteFileW(f.path.c_str());
  return true;
}

bool putBytes(const std::u16string& path, const std::vector<BYTE>& bytes, std::string* why) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *why = "cannot create a temporary file in the platform root";
    return false;
  }
  DWORD written = 0;
  const BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  if (!ok || written != bytes.size()) {
    *why = "cannot write a temporary file in the platform root";
    return false;
  }
  return true;
}

bool getBytes(const std::u16string& path, std::vector<BYTE>& bytes, std::string* why) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *why = "the driver wrote no settings file";
    return false;
  }
  bytes.clear();
  BYTE chunk[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(h, chunk, sizeof chunk, &got, nullptr) != FALSE) && got > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  CloseHandle(h);
  if (!ok) *why = "cannot read the settings file the driver wrote";
  return ok;
}

// Whether some section of `path` holds "RstVersion", the key every settings
// file the driver writes begins with. Read through the profile functions,
// which also read UTF-16 files.
bool holdsSettings(const std::u16string& path) {
  std::u16string sections(65536, u'\0');
  const DWORD n = GetPrivateProfileStringW(nullptr, nullptr, u"", sections.data(),
                                           static_cast<DWORD>(sections.size()), path.c_str());
  for (size_t at = 0; at < n && sections[at]; at += std::char_traits<char16_t>::length(&sections[at]) + 1) {
    WCHAR version[16] = {};
    if (GetPrivateProfileStringW(&sections[at], u"RstVersion", u"", version, 16, path.c_str()) > 0) return true;
  }
  return false;
}

const char* statusWords(DWORD status, bool settingsFile) {
  switch (status) {
    case kSfileAccepted: return "accepted";
    case kSfileHeaderMismatch:
      if (!settingsFile) return "refused: not a settings file";
      return "refused: the file's machine, display language or settings version does not fit this printer";
    case kSfileUnreadable: return "refused: the file cannot be read";
    case kSfileLockedValue: return "refused: the file would change a setting the administrator has locked";
    default: return "unknown status";
  }
}

// Why the dump a whole export writes into the shared data folder
// (`path`) cannot be written, or "" when nothing stands in its way. The
// driver's profile writes leave an unchanged file alone, so its time says
// nothing; what is checked is the folder and the file.
std::string dumpObstacle(const WCHAR* path) {
  if (!path[0]) return "the shared data folder has no name";
  const std::u16string dump = path;
  const std::u16string folder = dump.substr(0, dump.find_last_of(u'\\'));
  const DWORD folderAttributes = GetFileAttributesW(folder.c_str());
  if (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return "its folder " + narrow(folder) + " does not exist (printer add or an installation makes it)";
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return "";
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder";
  if (attributes & FILE_ATTRIBUTE_READONLY) return "it is read-only";
  return "";
}

// Reads the user's settings file `path` (which may be missing when
// `mayBeMissing`) into `bytes`. False with the reason when it is a folder,
// cannot be read or is larger than the driver reads.
bool readSettingsFile(const std::string& path, bool mayBeMissing, std::vector<BYTE>& bytes, std::string* why) {
  std::error_code ec;
  const auto kind = std::filesystem::status(path, ec).type();
  if (kind == std::filesystem::file_type::directory) {
    *why = path + " is a directory";
    return false;
  }
  bytes.clear();
  if (mayBeMissing && kind == std::filesystem::file_type::not_found) return true;
  if (!readFile(path, bytes, kLargestSettingsFile, why)) return false;
  if (bytes.size() > kLargestSettingsFile) {
    *why = path + " is larger than " + std::to_string(kLargestSettingsFile) + " bytes, more than a settings file holds";
    return false;
  }
  return true;
}

// The section a whole import reads: the driver's name when the file keeps
// RstVersion under it, else the printer's section name (sanitised).
std::u16string importSection(DrvContext* ctx, const std::u16string& file) {
  WCHAR probe[kSfilePathUnits] = {};
  std::u16string section = PdataGetDriverName(ctx);
  ProfGetString(section.c_str(), u"RstVersion", u"*", probe, kSfilePathUnits, file.c_str());
  if (probe[0] == u'*' && probe[1] == 0) section = PdataGetPrinterName(ctx);
  for (char16_t& c : section)
    if (c == u'[' || c == u']') c = u',';
  return section;
}

std::u16string foldedKey(const WCHAR* key) {
  std::u16string k = key;
  for (char16_t& c : k)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return k;
}

// How many of the keys that a whole export writes and a whole import reads
// the file's section lacks; `wanted` receives how many there are. The items
// are chosen as the transfer's filters choose them.
int countMissingKeys(DrvContext* ctx, const std::u16string& file, int& wanted) {
  const std::u16string section = importSection(ctx, file);
  // Key names only: a whole section's names fit with room to spare.
  std::u16string list(1u << 18, u'\0');
  const DWORD n = GetPrivateProfileStringW(section.c_str(), nullptr, u"", list.data(),
                                           static_cast<DWORD>(list.size()), file.c_str());
  std::unordered_set<std::u16string> present;
  for (size_t at = 0; at < n && list[at]; at += std::char_traits<char16_t>::length(&list[at]) + 1)
    present.insert(foldedKey(&list[at]));
  constexpr WORD kPositions = 1291, kFirstNeverMoved = 716, kLastNeverMoved = 933;
  constexpr WORD kFirstWatermarkTile = 1051, kLastWatermarkTile = 1061;
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  const WORD count = ctx->items->count < kPositions ? ctx->items->count : kPositions;
  int missing = 0;
  wanted = 0;
  for (WORD position = 0; position < count; ++position) {
    ContextItem* item = &rows[position];
    const WORD id = static_cast<WORD>(item->id);
    if (position >= kFirstNeverMoved && position <= kLastNeverMoved) continue;
    if (!SfileFilterImport(id) || !SfileFilterJobNotify(id) || !SfileFilterSecrets(id) || !SfileFilterLockInfo(id))
      continue;
    // Keys no export writes (rdmDiskSpace, the watermark tiles) are read
    // when present but never missed.
    if (!SfileFilterExport(id) || (id >= kFirstWatermarkTile && id <= kLastWatermarkTile)) continue;
    SfileItemEvent ask = {item, 0};
    CtxBroadcastEvent(ctx, kFmEventSfileItem, &ask);
    if (ask.veto == 1) continue;
    const WCHAR* name = ItemGetName(ctx, id);
    // Without a name, the first 34 positions go under their number.
    if ((!name || !name[0]) && position > 33) continue;
    const std::u16string key = name && name[0] ? foldedKey(name) : ascii16(std::to_string(id));
    ++wanted;
    if (!present.count(key)) ++missing;
  }
  return missing;
}

// The settings every whole import sets whatever the file holds, as texts:
// the current settings exported to `file` and imported again, quietly (no
// warnings, no dump, no printer data), on a snapshot that is then restored.
bool importOwnEffects(const Session& s, const std::u16string& file, std::vector<std::string>& texts,
                      std::string* why) {
  const int depth = s.ctx->work->snapshotDepth;
  CtxPushSnapshot(s.ctx);
  if (s.ctx->work->snapshotDepth != depth + 1) {
    *why = "the settings of the printer could not be kept aside";
    return false;
  }
  // The load answers 0 for any empty text (those keep their values), so
  // only its status tells.
  const bool ok = SfileSave(s.printer, file.c_str(), kSfileQuiet, s.ctx) &&
                  (SfileLoad(s.printer, file.c_str(), kSfileQuiet, s.ctx), CtxGetLoadStatus(s.ctx) == kSfileAccepted);
  if (ok) texts = settingTexts(s.ctx);
  CtxPopSnapshot(s.ctx, 1);
  if (!ok) *why = "the printer's own settings could not be exported and imported again";
  return ok;
}

int save(const std::vector<std::string>& args) {
  std::vector<std::string> names;
  bool language = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--language")
      language = true;
    else if (names.size() < 2 && (args[i] == "-" || args[i].rfind("-", 0) != 0))
      names.push_back(args[i]);
    else
      return fail(2, "unexpected argument '" + args[i] + "'");
  }
  if (names.size() != 2) return fail(2, "usage: zeltctl settings save PRINTER FILE [--language]");
  const std::string& file = names[1];
  std::string why;
  if (!acceptOutputPath(file, &why)) return fail(1, why);
  // An existing file keeps its other sections, as a save into it does.
  std::vector<BYTE> bytes;
  if (file != "-" && !readSettingsFile(file, true, bytes, &why)) return fail(1, why);
  Session s;
  if (int r = openContext(names[0], s, 0x0200)) return r;
  // The export carries the settings a sheet of the queue shows, the locked
  // ones at their locked values.
  LockHoldValues(s.ctx);
  RootFile temp;
  if (!makeRootFile(temp, &why) || !putBytes(temp.path, bytes, &why)) return fail(1, why);
  WCHAR dump[kSfilePathUnits] = {};
  SetupMakeSharedDataPath(dump, kSfilePathUnits, u"TV00C172.txt", s.ctx);
  const std::string obstacle = dumpObstacle(dump);
  WarningFileNames shownAs{temp.path, {}};
  widen(file == "-" ? std::string("standard output") : file, shownAs.user);
  zplat::setMessageBoxResponder(&printWarning, &shownAs);
  const int ok = SfileSave(s.printer, temp.path.c_str(), language ? DWORD{kSfileLanguageSection} : DWORD{0}, s.ctx);
  zplat::setMessageBoxResponder(nullptr, nullptr);
  if (!ok) return fail(1, "the settings of " + names[0] + " could not be written");
  if (!getBytes(temp.path, bytes, &why) || !writeFileWhole(file, bytes.data(), bytes.size(), &why))
    return fail(1, why);
  std::printf("saved the settings of %s to %s (%zu bytes)\n", names[0].c_str(),
              file == "-" ? "standard output" : file.c_str(), bytes.size());
  // A whole export also dumps the settings as a report; the driver goes on
  // without it when it cannot be written, so the user is told here.
  if (!obstacle.empty() || GetFileAttributesW(dump) == INVALID_FILE_ATTRIBUTES)
    std::fprintf(stderr, "zeltctl: warning: the dump %s was not written%s\n",
                 dump[0] ? narrow(dump).c_str() : "TV00C172.txt", obstacle.empty() ? "" : (": " + obstacle).c_str());
  return 0;
}

// The names of the settings whose text moved since `before` was taken.
std::string movedNames(DrvContext* ctx, const std::vector<std::string>& before) {
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  std::string names;
  for (WORD i = 0; i < ctx->items->count && i < before.size(); ++i)
    if (itemValueText(ctx, &rows[i]) != before[i]) names += (names.empty() ? "" : ", ") + itemName(ctx, &rows[i]);
  return names;
}

int load(const std::vector<std::string>& args) {
  std::vector<std::string> names;
  std::string out;
  if (int r = parseWithOutput(args, 2, names, out)) return r;
  if (names.size() != 2) return fail(2, "usage: zeltctl settings load PRINTER FILE [-o DEVMODE]");
  const std::string& file = names[1];
  std::string why;
  std::vector<BYTE> bytes;
  if (!readSettingsFile(file, false, bytes, &why)) return fail(1, why);
  Session s;
  if (int r = openContext(names[0], s, 0x0200)) return r;
  // The import runs on the settings a sheet of the queue shows: those the
  // administrator locked are at their locked values (every sheet's merge
  // holds them), so the queue's own settings pass the import's lock check.
  LockHoldValues(s.ctx);
  RootFile temp;
  if (!makeRootFile(temp, &why)) return fail(1, why);

  // A whole import sets some settings whatever the file holds (no preset
  // selected, the user's locale, the public fields brought in line with
  // the settings). Those are told apart from what the file changed.
  const std::vector<std::string> before = settingTexts(s.ctx);
  // A queue whose locks refuse its own settings (the all-kinds N-up lock
  // takes only kinds 1 to 4) has no such list: every change is then the
  // file's.
  std::vector<std::string> own;
  std::string ownWhy;
  if (!importOwnEffects(s, temp.path, own, &ownWhy)) own.clear();
  if (!putBytes(temp.path, bytes, &why)) return fail(1, why);

  WarningFileNames shownAs{temp.path, {}};
  widen(file, shownAs.user);
  zplat::setMessageBoxResponder(&printWarning, &shownAs);
  SfileLoad(s.printer, temp.path.c_str(), 0, s.ctx);
  zplat::setMessageBoxResponder(nullptr, nullptr);
  const DWORD status = CtxGetLoadStatus(s.ctx);
  const std::string shown = file == "-" ? "standard input" : file;
  const char* words = statusWords(status, status != kSfileHeaderMismatch || holdsSettings(temp.path));
  std::printf("%s: %s\n", shown.c_str(), words);
  if (status != kSfileAccepted) {
    // The driver repairs the settings after every whole import, a refused
    // one too: that is no change the file made, so it is said in words.
    const std::string reset = movedNames(s.ctx, before);
    if (!reset.empty()) std::printf("  as after every import, the driver reset %s; nothing was written\n", reset.c_str());
    return fail(1, shown + " was not loaded: " + words);
  }
  int wanted = 0;
  const int missing = countMissingKeys(s.ctx, temp.path, wanted);
  if (missing > 0)
    std::printf("  warning: %d of the %d settings an import reads have no key in the file; they kept their values\n",
                missing, wanted);
  ContextItem* rows = TableRows<ContextItem>(s.ctx->items);
  const std::vector<std::string> after = settingTexts(s.ctx);
  int changed = 0, byImport = 0;
  for (size_t i = 0; i < after.size() && i < before.size(); ++i) {
    if (after[i] == before[i]) continue;
    const bool itself = i < own.size() && own[i] == after[i];
    std::printf("  %s: %s %s -> %s\n", itself ? "set by the import itself" : "changed", itemName(s.ctx, &rows[i]).c_str(),
                shownValueText(&rows[i], before[i]).c_str(), shownValueText(&rows[i], after[i]).c_str());
    ++(itself ? byImport : changed);
  }
  std::printf("%d setting%s changed by the file", changed, changed == 1 ? "" : "s");
  if (byImport)
    std::printf("; %d set by the import itself (no preset selected, the user's locale, the public fields in line with the settings)", byImport);
  std::printf("\n");
  if (!out.empty() && !writeFileWhole(out, s.ctx->devmode->bytes, kDmDevmodeSize, &why)) return fail(1, why);
  return 0;
}

}  // namespace

int settingsFileCommand(const std::vector<std::string>& args) {
  if (args[1] == "save") return save(args);
  return load(args);
}
