// zeltctl scenario: the save and delete actions of the driver's file dialog
// without its window: the scenario install set beside a saved settings file.
#include <cstdio>
#include <string>
#include <vector>

#include "setup/setup_scenario.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"
#include "zeltctl.h"

namespace {

// Why a set failed, found again after the fact: the export answers only 0.
// A set carries a file for every preset and quality entry up to its list's
// count, each holding the printer's section; the first entry that cannot
// give one is named with its file and the system's reason. Past the lists,
// the reason is the write that failed (`error`, the thread's last error
// right after the export).
std::string setFailure(DrvContext* ctx, DWORD error) {
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  const WCHAR* section = UlistGetSection(ctx);
  if (!ini || !ini[0] || !section || !section[0]) return "the queue has no per-printer ini";
  const std::string iniName = narrow(ini), sectionName = narrow(section);
  struct List {
    const char* what;
    int count;
    const char* countKey;
  } lists[] = {{"preset", UlistGetPresetCount(ctx), "Count"}, {"quality", UlistGetQualityCount(ctx), "QualityCount"}};
  for (const List& list : lists) {
    for (int i = 0; i < list.count; ++i) {
      WCHAR key[48] = {}, file[MAX_PATH] = {};
      if (list.what[0] == 'p')
        UlistFormatPresetKey(key, i, 0);
      else
        UlistFormatQualityKey(key, i, 0);
      ProfGetString(section, key, u"", file, MAX_PATH, ini);
      const std::string entry = std::string(list.what) + " entry " + std::to_string(i);
      if (!file[0])
        return entry + " has no file (" + narrow(key) + " of [" + sectionName + "] in " + iniName +
               " is empty), yet the list counts " + std::to_string(list.count) + " entries (" + list.countKey +
               "): a set carries a file for each";
      SetLastError(ERROR_SUCCESS);
      if (GetFileAttributesW(file) == INVALID_FILE_ATTRIBUTES)
        return "the file of " + entry + ", " + narrow(file) + ", cannot be read: " + errorName(GetLastError());
      WCHAR probe[4] = {};
      if (GetPrivateProfileSectionW(section, probe, 4, file) == 0)
        return "the file of " + entry + ", " + narrow(file) + ", has no [" + sectionName + "] section to carry";
    }
  }
  return "a file of the set could not be written: " + errorName(error);
}

int scenarioExport(const std::vector<std::string>& args) {
  if (args.size() != 4 || args[2].rfind("-", 0) == 0) return fail(2, "usage: zeltctl scenario export PRINTER SAVED_FILE");
  std::u16string saved;
  if (!widen(args[3], saved)) return fail(2, "the saved file's name is not valid UTF-8");
  if (saved.size() < 4 || saved[1] != u':' || saved[2] != u'\\') return fail(2, "SAVED_FILE must be a path like C:\\dir\\name.rst");
  Session s;
  if (int r = openContext(args[2], s, 0x0200)) return r;
  WCHAR rsb[260] = {};
  // As the file dialog's save: the set first, then the chosen file itself;
  // a set that could not be written whole is removed at once.
  std::string why;
  SetLastError(ERROR_SUCCESS);
  if (!SetupMakeExportPath(saved.c_str(), rsb, s.ctx)) {
    why = rsb[0] ? "its folder " + narrow(rsb).substr(0, narrow(rsb).rfind('\\')) + " could not be made: " +
                       errorName(GetLastError())
                 : "the shared data folder of " + args[2] + " cannot be found";
  } else if (!SfileSave(s.printer, rsb, kSfileLanguageSection, s.ctx)) {
    why = "its default set " + narrow(rsb) + " could not be written: " + errorName(GetLastError());
  } else if (!SetupExportScenario(saved.c_str(), rsb, s.ctx)) {
    why = setFailure(s.ctx, GetLastError());
  }
  if (!why.empty() && rsb[0]) SetupRemoveExportFolder(rsb);
  const int savedOk = SfileSave(s.printer, saved.c_str(), 0, s.ctx);
  if (!why.empty())
    return fail(1, "the scenario set of " + args[3] + " could not be written: " + why +
                       (savedOk ? " (the settings were saved into " + args[3] + " all the same)" : ""));
  if (!savedOk) return fail(1, "the settings could not be saved into " + args[3]);
  WCHAR list[260] = {};
  SetupMakeListFilePath(list, saved.c_str());
  std::printf("set       %s\nlist file %s\n", narrow(rsb).c_str(), narrow(list).c_str());
  return 0;
}

int scenarioDelete(const std::vector<std::string>& args) {
  if (args.size() != 3 || args[2].rfind("-", 0) == 0) return fail(2, "usage: zeltctl scenario delete SAVED_FILE");
  std::u16string saved;
  if (!widen(args[2], saved)) return fail(2, "the saved file's name is not valid UTF-8");
  WCHAR list[260] = {};
  if (!SetupMakeListFilePath(list, saved.c_str())) return fail(2, "the saved file's name is too long");
  const bool had = GetFileAttributesW(list) != INVALID_FILE_ATTRIBUTES;
  SetupDeleteExport(saved.c_str(), nullptr);
  std::printf(had ? "deleted the set of %s\n" : "%s has no list file: nothing to delete\n", args[2].c_str());
  return 0;
}

}  // namespace

int scenarioCommand(const std::vector<std::string>& args) {
  if (args.size() >= 2 && args[1] == "export") return scenarioExport(args);
  if (args.size() >= 2 && args[1] == "delete") return scenarioDelete(args);
  return fail(2, "usage: zeltctl scenario export|delete ...");
}
