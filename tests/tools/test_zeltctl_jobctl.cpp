// zeltctl jobctl: identity texts stored through the fake job-control library
// in one process and read back in another; secrets never on the command line
// and never in any output or log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "zeltctl_run.h"

namespace fs = std::filesystem;
using zelt::test::run;

namespace {

// Every file under `dir` holding `needle`, apart from the fake's store.
std::string FilesHolding(const fs::path& dir, const std::string& needle) {
  std::string found;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() == ".store") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.find(needle) != std::string::npos) found += e.path().string() + " ";
  }
  return found;
}

TEST(ZeltctlJobctl, SetShowClearAcrossProcesses) {
  ASSERT_EQ(run(std::string("printer add Office --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  // Without the library: show says so and succeeds; set stores nothing.
  auto absent = run("jobctl show Office");
  EXPECT_EQ(absent.code, 0);
  EXPECT_NE(absent.out.find("library: absent"), std::string::npos) << absent.out;
  EXPECT_EQ(run("jobctl set Office owner=Ann").code, 1);

  const std::string script = zplat::rootDir() + "/script.ini";
  std::ofstream(script) << "[attributes]\n";
  auto add = run("fakes add Office jobctl --script " + script);
  ASSERT_EQ(add.code, 0) << add.out;
  EXPECT_TRUE(fs::exists(fs::path(zplat::rootDir()) / "fakes/jobctl/script.ini"));

  const std::string input = zplat::rootDir() + "/secrets.txt";
  std::ofstream(input) << "Uc4Kq7Zp\nAuthPwCanary5521xyzQ\n";
  auto set = run("jobctl set Office owner=OwnerTextQ9 user-code auth-password tel-line=7 < " + input);
  EXPECT_EQ(set.code, 0) << set.out;
  fs::remove(input);

  auto show = run("jobctl show Office");
  EXPECT_EQ(show.code, 0) << show.out;
  EXPECT_NE(show.out.find("owner            OwnerTextQ9"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("user-code        (set)"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("auth-password    (set)"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("job-password     (empty)"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("tel-line         7"), std::string::npos) << show.out;
  for (const char* secret : {"Uc4Kq7Zp", "AuthPwCanary5521xyzQ"}) {
    EXPECT_EQ(show.out.find(secret), std::string::npos);
    EXPECT_EQ(set.out.find(secret), std::string::npos);
    EXPECT_EQ(FilesHolding(zplat::rootDir(), secret), "") << secret;
  }

  EXPECT_EQ(run("jobctl clear Office user-code").code, 0);
  EXPECT_NE(run("jobctl show Office").out.find("user-code        (empty)"), std::string::npos);
  auto log = run("fakes log jobctl");
  EXPECT_NE(log.out.find("delete item=1 status=0x0"), std::string::npos) << log.out;
  EXPECT_EQ(run("fakes remove Office jobctl").code, 0);
  EXPECT_NE(run("jobctl show Office").out.find("library: absent"), std::string::npos);
}

TEST(ZeltctlJobctl, BadCommandLinesChangeNothing) {
  ASSERT_EQ(run(std::string("printer add Q --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  struct Case {
    const char* args;
    int code;
    const char* says;
  } cases[] = {
      {"jobctl set Q job-password=Secret1", 2, "never on the command line"},
      {"jobctl set Q bogus=1", 2, "unknown item"},
      {"jobctl set Q owner", 2, "needs a value"},
      {"jobctl set Q tel-line=x", 2, "tel-line needs a number"},
      {"jobctl set Q user-code < /dev/null", 2, "standard input ended"},
      {"jobctl clear Q bogus", 2, "unknown item"},
      {"jobctl show Nobody", 1, "no printer named Nobody"},
      {"jobctl", 2, "set, show or clear"},
      {"fakes add Q bogus", 2, "unknown fake"},
      {"fakes log", 2, "needs one fake name"},
  };
  for (const Case& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
    EXPECT_EQ(r.out.find("Secret1"), std::string::npos);
  }
  auto help = run("jobctl set --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("example:\n  zeltctl jobctl set"), std::string::npos);
}

}  // namespace
