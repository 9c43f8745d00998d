// zeltctl summary: the four dialogs' summaries against the hand-made
// goldens the feature tests hold, secrets masked, bad command lines.
#include <gtest/gtest.h>

#include <string>

#include "zeltctl_run.h"

using zelt::test::fileText;
using zelt::test::run;

namespace {

// Compares what zeltctl summary prints for a freshly added printer P with stored text files, and
// checks masking and error exits. Settings given as name=value on the command line vary the
// summary from case to case, so one installed model serves every golden. Successful runs are
// compared whole, while failures are matched by exit code and a fragment.
std::string golden(const std::string& name) { return fileText(std::string(ZELT_FEATURES_DATA) + "/" + name); }

class ZeltctlSummary : public ::testing::Test {
 protected:
  // Runs before each test; a fatal failure here keeps the test body from running against a printer
  // that isn't there.
  void SetUp() override {
    ASSERT_EQ(run(std::string("printer add P --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  }
};

// The options the sample installs are taken out, as the goldens have them.
const std::string kNoOptions = " rdmOutputOption2TypeFin50=0 rdmOutputOptionTypePunch=0";

TEST_F(ZeltctlSummary, PrintsTheGoldens) {
  struct Case {
    const char* args;
    const char* file;
  };
  // The plain summary P row, with no --list, is held to the status golden.
  const Case cases[] = {
      {"summary P --list lock", "summary-lock-plain.txt"},
      {"summary P --list lock rdmFuncSelectWaterMark=1 rdmWmKind=1 rdmFuncSelectMargin=1 rdmHFFuncSelectDate=1 "
       "rdmShiftDir=1 rdmPrnMethod=9",
       "summary-lock-text-margins.txt"},
      {"summary P --list lock rdmFuncSelectWaterMark=1 rdmWmKind=2 rdmPrnMethod=3", "summary-lock-image.txt"},
      {"summary P --list lock rdmFuncSelectWaterMark=1 rdmWmKind=3 rdmFuncSelectMargin=1 rdmHFFuncSelectPage=1 "
       "rdmHFFuncSelectString=1 rdmShiftDir=3 rdmPrnMethod=8",
       "summary-lock-overlay-margins.txt"},
      {"summary P --list maintenance", "summary-maintenance-plain.txt"},
      {"summary P --list maintenance rdmFuncSelectWaterMark=1 rdmWmKind=1 rdmFuncSelectMargin=1 rdmShiftDir=2",
       "summary-maintenance-text-margins.txt"},
      {"summary P", "summary-status.txt"},
      {"summary P --list version", "summary-version.txt"},
  };
  for (const Case& c : cases) {
    // kNoOptions begins with a space, so it joins straight onto the arguments. r.err is read apart
    // from r.out, which must equal the golden exactly.
    const auto r = run(c.args + kNoOptions, true);
    EXPECT_EQ(r.code, 0) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out, golden(c.file)) << c.args;
  }
}

TEST_F(ZeltctlSummary, TheUserCodeIsNeverShown) {
  const auto r = run("summary P --list version rdmUserCode=SECRET12", true);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find("SECRET12"), std::string::npos) << r.out;
  // Absence of the code alone would also hold for an empty summary; the marker proves that the
  // setting was taken and reported.
  EXPECT_NE(r.out.find("(set)"), std::string::npos) << r.out;
}

TEST_F(ZeltctlSummary, BadCommandLines) {
  struct Case {
    const char* args;
    int code;
    const char* says;
  };
  // Malformed options give 2; a well-formed line naming an unknown setting, printer or file gives
  // 1.
  const Case cases[] = {
      {"summary", 2, "usage"},
      {"summary P --list quality", 2, "--list takes status, maintenance, lock or version"},
      {"summary P --list", 2, "--list needs"},
      {"summary P --bogus", 2, "unexpected argument"},
      {"summary P rdmNoSuchSetting=1", 1, "rdmNoSuchSetting"},
      {"summary NoSuchPrinter", 1, ""},
      {"summary P --devmode /no/such/file", 1, "/no/such/file"},
  };
  for (const Case& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    // An empty says is found at position 0 in any output, so the NoSuchPrinter row rests on its
    // exit code.
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
}

}  // namespace
