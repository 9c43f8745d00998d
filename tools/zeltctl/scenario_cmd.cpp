// zeltctl scenario: the save and delete actions of the driver's file dialog
// without its window: the scenario install set beside a saved settings file.
#include <cstdio>
#include <string>
#include <vector>

#include "setup/setup_scenario.h"
#include "storage/data_folders.h"
#include "storage/settings_file.h"
#include "zeltctl.h"

namespace {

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
  int ok = SetupMakeExportPath(saved.c_str(), rsb, s.ctx);
  ok = ok && SfileSave(s.printer, rsb, kSfileLanguageSection, s.ctx);
  ok = ok && SetupExportScenario(saved.c_str(), rsb, s.ctx);
  if (!ok && rsb[0]) SetupRemoveExportFolder(rsb);
  const int savedOk = SfileSave(s.printer, saved.c_str(), 0, s.ctx);
  if (!ok) return fail(1, "the scenario set of " + args[3] + " could not be written");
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
