// zeltctl bidi: the device query against the bidi fake on the full sample,
// its stored state, the fake's faults, and the command line's exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "zeltctl_run.h"

namespace fs = std::filesystem;
using zelt::test::run;

namespace {

TEST(ZeltctlBidi, QueryAndShowOnTheSample) {
  ASSERT_EQ(run(std::string("printer add Office --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  // Without the library the query fails and says which library is missing.
  auto none = run("bidi query Office");
  EXPECT_EQ(none.code, 1) << none.out;
  EXPECT_NE(none.out.find("zeltctl: query failed: the bidirectional library tv4man64.dll is not in the driver folder"),
            std::string::npos)
      << none.out;

  auto add = run("fakes add Office bidi");
  ASSERT_EQ(add.code, 0) << add.out;
  auto q = run("bidi query Office");
  EXPECT_EQ(q.code, 0) << q.out;
  EXPECT_NE(q.out.find("query succeeded"), std::string::npos) << q.out;
  EXPECT_NE(q.out.find("changed: rdmTrayField0 0 -> 1"), std::string::npos) << q.out;
  EXPECT_NE(q.out.find("rdmSystemVersion \"\" -> \"ZF1.20\""), std::string::npos) << q.out;
  // Items are named by their ZLD_ symbol where the item table has no name.
  EXPECT_NE(q.out.find("changed: ZLD_rdmBiDirect 0 -> 1\n"), std::string::npos) << q.out;
  EXPECT_EQ(q.out.find("changed: item "), std::string::npos) << q.out;
  // What changed and the state in short; the shared ini's keys under --all.
  EXPECT_LT(std::count(q.out.begin(), q.out.end(), '\n'), 40) << q.out;
  EXPECT_NE(q.out.find(" keys (--all lists them)\n"), std::string::npos) << q.out;
  EXPECT_EQ(q.out.find("  BidiFlag=1"), std::string::npos) << q.out;
  auto all = run("bidi query Office --all");
  EXPECT_EQ(all.code, 0) << all.out;
  // This user may not write printer data: the results wait in the ini.
  EXPECT_NE(all.out.find("  BidiFlag=1"), std::string::npos) << all.out;

  auto show = run("bidi show Office");
  EXPECT_EQ(show.code, 0) << show.out;
  EXPECT_NE(show.out.find("rdmBiDirect               0"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("  rdmTrayField0=1"), std::string::npos) << show.out;

  // A scripted fault: the device does not open.
  const std::string script = zplat::rootDir() + "/printer.ini";
  std::ofstream(script) << "fail.open=5\n";
  auto failed = run("bidi query Office --quiet --script " + script);
  EXPECT_EQ(failed.code, 1) << failed.out;
  EXPECT_NE(run("fakes log bidi").out.find("open printer=Office result=0 error=5"), std::string::npos);

  // The version query.
  std::ofstream(script) << "system-version=V9\n";
  auto versions = run("bidi query Office --options --script " + script);
  EXPECT_EQ(versions.code, 0) << versions.out;
  EXPECT_NE(versions.out.find("\"V9\""), std::string::npos) << versions.out;
}

TEST(ZeltctlBidi, BadCommandLines) {
  ASSERT_EQ(run(std::string("printer add Office --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  for (const char* line : {"bidi", "bidi query", "bidi query Office --quiet --options", "bidi query Office --script",
                           "bidi show", "bidi show Office extra", "bidi frobnicate Office"}) {
    auto r = run(line);
    EXPECT_EQ(r.code, 2) << line << "\n" << r.out;
  }
  EXPECT_EQ(run("bidi query NoSuchPrinter").code, 1);
  EXPECT_EQ(run("bidi query Office --script /no/such/file").code, 1);
  EXPECT_FALSE(fs::exists(fs::path(zplat::rootDir()) / "fakes/bidi/script.ini"));
  auto help = run("bidi query --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("example:\n  zeltctl bidi query"), std::string::npos) << help.out;
}

}  // namespace
