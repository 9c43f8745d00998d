// zeltctl settings save PRINTER FILE [--language] and
// zeltctl settings load PRINTER FILE [-o DEVMODE]: a queue's settings
// exported to and imported from a settings file of this machine.
//
// The driver reads and writes settings files inside the platform root, so
// FILE is bridged: its bytes are copied into a temporary file of the root
// before the driver runs and copied back out afterwards, unchanged.
#include <cstdio>
#include <string>
#include <vector>

#include "settings/context.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "setup/setup_files.h"
#include "storage/data_folders.h"
#include "storage/settings_file.h"
#include "zeltctl.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

// The driver refuses larger settings files; one byte more is enough for it
// to see that.
constexpr size_t kLargestSettingsFile = 16u * 1024u * 1024u;

// A temporary file of the platform root, removed with the object.
struct RootFile {
  std::u16string path;
  ~RootFile() {
    if (!path.empty()) DeleteFileW(path.c_str());
  }
};

bool makeRootFile(RootFile& f, std::string* why) {
  WCHAR folder[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) {
    *why = "the platform has no temporary folder";
    return false;
  }
  std::u16string name = folder;
  for (char c : "zeltctl-" + std::to_string(GetCurrentProcessId()) + ".rst") name.push_back(static_cast<char16_t>(c));
  f.path = name;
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

// Warnings of the driver go to standard error, answered with their default.
const char* statusWords(DWORD status) {
  switch (status) {
    case kSfileAccepted: return "accepted";
    case kSfileHeaderMismatch:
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
  if (file != "-" && fileExists(file)) {
    if (!readFile(file, bytes, kLargestSettingsFile, &why)) return fail(1, why);
    if (bytes.size() > kLargestSettingsFile) return fail(1, file + " is larger than any settings file");
  }
  Session s;
  if (int r = openContext(names[0], s, 0x0200)) return r;
  RootFile temp;
  if (!makeRootFile(temp, &why) || !putBytes(temp.path, bytes, &why)) return fail(1, why);
  WCHAR dump[kSfilePathUnits] = {};
  SetupMakeSharedDataPath(dump, kSfilePathUnits, u"TV00C172.txt", s.ctx);
  const std::string obstacle = dumpObstacle(dump);
  zplat::setMessageBoxResponder(&printWarning, nullptr);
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
  if (!readFile(file, bytes, kLargestSettingsFile, &why)) return fail(1, why);
  Session s;
  if (int r = openContext(names[0], s, 0x0200)) return r;
  RootFile temp;
  if (!makeRootFile(temp, &why) || !putBytes(temp.path, bytes, &why)) return fail(1, why);

  const std::vector<std::string> before = settingTexts(s.ctx);

  zplat::setMessageBoxResponder(&printWarning, nullptr);
  const int result = SfileLoad(s.printer, temp.path.c_str(), 0, s.ctx);
  zplat::setMessageBoxResponder(nullptr, nullptr);
  const DWORD status = CtxGetLoadStatus(s.ctx);
  const std::string shown = file == "-" ? "standard input" : file;
  std::printf("%s: %s\n", shown.c_str(), statusWords(status));
  if (status != kSfileAccepted) {
    // The driver repairs the settings after every whole import, a refused
    // one too: that is no change the file made, so it is said in words.
    const std::string reset = movedNames(s.ctx, before);
    if (!reset.empty()) std::printf("  as after every import, the driver reset %s; nothing was written\n", reset.c_str());
    return fail(1, shown + " was not loaded: " + statusWords(status));
  }
  if (!result) std::printf("  some keys were missing or empty; those settings kept their values\n");
  const int changed = printChangedSettings(s.ctx, before);
  std::printf("%d setting%s changed\n", changed, changed == 1 ? "" : "s");
  if (!out.empty() && !writeFileWhole(out, s.ctx->devmode->bytes, kDmDevmodeSize, &why)) return fail(1, why);
  return 0;
}

}  // namespace

int settingsFileCommand(const std::vector<std::string>& args) {
  if (args[1] == "save") return save(args);
  return load(args);
}
