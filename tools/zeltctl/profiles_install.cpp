// printer add: the colour profiles a model ships. The files of the folder
// beside the model named like it with ".profiles" (the full sample's
// models/zelt-full.profiles/) are copied into the driver folder and become
// the queue's first profiles, in name order: each listed under its file
// name without extension, "CmmDefault" their number, so the rules guard
// them as shipped profiles. The list lives in the data folder's language
// section, which every queue of the folder shares: a list that already
// holds profiles (another queue's, or this one's before a --replace) is
// kept as it is, so an install never lists a profile twice.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "driver_install.h"
#include "features/fm_cmm.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "zeltctl.h"

int installShippedProfiles(const std::string& printer, const std::string& model, std::string* why) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(model).replace_extension(".profiles");
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return 0;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file(ec)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  if (files.empty()) return 0;
  Session s;
  if (openContext(printer, s, 0x0300, true)) {
    *why = "the context for " + printer + " could not be built to list its colour profiles";
    return 1;
  }
  const bool empty = FmCmmGetProfileCount(s.ctx) == 0;
  int listed = 0;
  for (const fs::path& file : files) {
    std::u16string name, stem;
    if (!widen(file.filename().string(), name) || !widen(file.stem().string(), stem)) {
      *why = "a profile file name is not valid UTF-8: " + file.string();
      return 1;
    }
    const std::u16string installed = zelt::install::kDriverFolder + name;
    if (!zelt::install::copyIn(file.string(), installed, why)) return 1;
    if (!empty) continue;
    FmCmmSetExchangeText(s.ctx, kFmCmmName, stem.c_str());
    FmCmmSetExchangeText(s.ctx, kFmCmmFile, installed.c_str());
    // A list without room (a data folder whose "CmmMax" allows none) lists
    // what fits: the files are still there to be added by hand.
    if (FmCmmAppendProfile(s.ctx) < 0) break;
    ++listed;
  }
  if (!empty || listed == 0) return 0;
  const WCHAR* language = UlistGetLanguageSection(s.ctx);
  const WCHAR* ini = SfileGetPrinterIniPath(s.ctx);
  std::u16string count;
  widen(std::to_string(listed), count);
  if (!language || !language[0] || !ini || !ProfWriteString(language, u"CmmDefault", count.c_str(), ini)) {
    *why = "the shipped profile count of " + printer + " could not be written";
    return 1;
  }
  return 0;
}
