// zeltctl's scenario and preset-refresh commands on the full sample: the
// file dialog's save and delete actions without its window, and the
// once-only refresh of the preset list with its marker.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "zeltctl_run.h"
#include "zplat/host.h"

namespace {

using zelt::test::run;
namespace fs = std::filesystem;

// A drive path of the root as a host path.
fs::path Host(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return fs::path(zplat::rootDir()) / "fs" / path.substr(0, 1) / path.substr(3);
}

TEST(ZeltctlScenario, ExportAndDeleteOnTheSample) {
  ASSERT_EQ(run(std::string("printer add Office --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const auto exported = run("scenario export Office 'C:\\saved.rst'");
  ASSERT_EQ(exported.code, 0) << exported.out;
  const size_t at = exported.out.find("set       ");
  ASSERT_NE(at, std::string::npos) << exported.out;
  const std::string set = exported.out.substr(at + 10, exported.out.find('\n', at) - at - 10);
  EXPECT_EQ(set.rfind("C:\\_zelt\\zelt\\", 0), 0u) << set;
  EXPECT_NE(exported.out.find("list file C:\\saved.lst"), std::string::npos) << exported.out;
  EXPECT_TRUE(fs::exists(Host(set))) << set;
  EXPECT_TRUE(fs::exists(Host("C:\\saved.lst")));
  EXPECT_TRUE(fs::exists(Host("C:\\saved.rst")));

  const auto deleted = run("scenario delete 'C:\\saved.rst'");
  EXPECT_EQ(deleted.code, 0) << deleted.out;
  EXPECT_NE(deleted.out.find("deleted the set of C:\\saved.rst"), std::string::npos) << deleted.out;
  EXPECT_FALSE(fs::exists(Host(set).parent_path()));
  EXPECT_FALSE(fs::exists(Host("C:\\saved.lst")));
  EXPECT_TRUE(fs::exists(Host("C:\\saved.rst")));  // the saved settings stay
  const auto again = run("scenario delete 'C:\\saved.rst'");
  EXPECT_EQ(again.code, 0);
  EXPECT_NE(again.out.find("no list file"), std::string::npos) << again.out;
}

// The set carries a file for every preset entry up to the list's count: an
// entry that has none, or whose file is gone, is named with the reason, and
// the saved file is written all the same.
TEST(ZeltctlScenario, TheSetCarriesThePresetFilesOrSaysWhichItCannot) {
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  ASSERT_EQ(run(std::string("printer install Kept --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  // Entry 1 on an empty list would leave entry 0 without a file: refused,
  // and the list stays whole.
  const auto gap = run("presets save Kept 1 --name Draft");
  EXPECT_EQ(gap.code, 1) << gap.out;
  EXPECT_NE(gap.out.find("preset 1 is past the end of the list, which holds 0 entries: save entry 0 to add one"),
            std::string::npos)
      << gap.out;
  ASSERT_EQ(run("scenario export Kept 'C:\\empty.rst'").code, 0);

  ASSERT_EQ(run("presets save Kept 0 --name First").code, 0);
  ASSERT_EQ(run("presets save Kept 1 --name Draft").code, 0);
  const auto whole = run("scenario export Kept 'C:\\whole.rst'");
  ASSERT_EQ(whole.code, 0) << whole.out;
  const size_t at = whole.out.find("set       ");
  ASSERT_NE(at, std::string::npos) << whole.out;
  const fs::path rsb = Host(whole.out.substr(at + 10, whole.out.find('\n', at) - at - 10));
  std::string stem = rsb.filename().string();  // R<code>1.rsb
  for (char index : {'0', '1'}) {
    stem[7] = index;
    EXPECT_TRUE(fs::exists(rsb.parent_path() / (stem.substr(0, 8) + ".rsd"))) << stem;
  }

  // A preset file that is gone: named, with the system's reason.
  const auto list = run("presets list Kept");
  const size_t file = list.out.find("1\tDraft\t");
  ASSERT_NE(file, std::string::npos) << list.out;
  std::string path = list.out.substr(file + 8, list.out.find('\n', file) - file - 8);
  path = path.substr(0, path.find('\t'));  // before the writable column
  ASSERT_TRUE(fs::remove(Host(path))) << path;
  const auto gone = run("scenario export Kept 'C:\\gone.rst'");
  EXPECT_EQ(gone.code, 1) << gone.out;
  EXPECT_NE(gone.out.find("the file of preset entry 1, " + path + ", cannot be read: ERROR_FILE_NOT_FOUND (2)"),
            std::string::npos)
      << gone.out;
}

TEST(ZeltctlPresets, RefreshRunsOncePerQueue) {
  ASSERT_EQ(run(std::string("printer add Refreshed --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const auto first = run("presets refresh Refreshed --type 1");
  ASSERT_EQ(first.code, 0) << first.out;
  EXPECT_NE(first.out.find("PresetRefresh - -> 1\n"), std::string::npos) << first.out;
  const auto second = run("presets refresh Refreshed");
  ASSERT_EQ(second.code, 0) << second.out;
  EXPECT_NE(second.out.find("PresetRefresh 1 -> 1\n"), std::string::npos) << second.out;
}

// Run by the queue's administrator, the refresh marks printer data too, as
// the device sheet's apply does: a later seeding of the ini from printer
// data keeps it done.
TEST(ZeltctlPresets, AnAdministratorsRefreshMarksPrinterData) {
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  ASSERT_EQ(run(std::string("printer add Marked --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const auto refreshed = run("presets refresh Marked --type 1");
  EXPECT_EQ(refreshed.code, 0) << refreshed.out;
  const auto state = run("state Marked");
  EXPECT_NE(state.out.find("printer    PresetRefresh          1"), std::string::npos) << state.out;
  EXPECT_NE(state.out.find("shared     PresetRefresh          1"), std::string::npos) << state.out;
  ASSERT_EQ(run("machine set isAdmin=0").code, 0);
}

TEST(ZeltctlScenario, BadCommandLines) {
  for (const char* args : {"scenario", "scenario frob", "scenario export", "scenario export Office",
                           "scenario export Office relative.rst", "scenario export Office 'C:\\a.rst' extra",
                           "scenario delete", "presets refresh", "presets refresh Office --type 3",
                           "presets refresh Office --type", "presets refresh Office Other"})
    EXPECT_EQ(run(args).code, 2) << args;
  EXPECT_EQ(run("scenario export Nowhere 'C:\\a.rst'").code, 1);
  EXPECT_EQ(run("presets refresh Nowhere").code, 1);
  for (const char* help : {"scenario export --help", "scenario delete --help", "presets refresh --help"}) {
    const auto h = run(help);
    EXPECT_EQ(h.code, 0) << help;
    EXPECT_NE(h.out.find("example:"), std::string::npos) << help << "\n" << h.out;
  }
}

}  // namespace
