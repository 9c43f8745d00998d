// zeltctl exclusion: an application's session on the full sample through
// the library loaded by name, with the lines the rules changed.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "zeltctl_run.h"

using zelt::test::run;

namespace {

TEST(ZeltctlExclusion, ChangesOfTheRulesAndTheReasonsOfARefusal) {
  ASSERT_EQ(run(std::string("printer add P --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const std::string file = zplat::rootDir() + "/job.pjl";
  std::ofstream(file, std::ios::binary) << "@PJL SET TRAY = TRAY2\r\n@PJL SET APLPAGESIZE = A4\r\n"
                                           "@PJL SET APLPAGELAYOUT = PORTRAIT\r\n@PJL SET PAPER = SAME\r\n"
                                           "@PJL SET DUPLEX = ON\r\n@PJL SET MEDIATYPE = ENVELOPE\r\n"
                                           "@PJL SET USERCODE = 1234\r\n";
  // An envelope is not printed two-sided: the base's change turns duplex
  // off; tray 1 holds no A4 by default: the tray moves to the automatic one.
  auto r = run("exclusion P " + file + " --update \"@PJL SET TRAY = TRAY1\" --base");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("base: 1 (lines changed)\n  @PJL SET DUPLEX = OFF \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("update @PJL SET TRAY = TRAY1: 1 (lines changed)\n  @PJL SET TRAY = ALL \n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("merged base: 0\n  @PJL SET TRAY = ALL \n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("1234"), std::string::npos) << r.out;
  // A line that does not parse, and a base without its mandatory commands.
  std::ofstream(file, std::ios::binary) << "@PJL SET TRAY = TRAY2\r\n@PJL SET COPIES=2\r\n";
  r = run("exclusion P " + file);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("line 2 does not parse: @PJL SET COPIES=2"), std::string::npos) << r.out;
  std::ofstream(file, std::ios::binary) << "@PJL SET TRAY = TRAY2\r\n";
  r = run("exclusion P " + file);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("missing mandatory commands: APLPAGESIZE, APLPAGELAYOUT, PAPER"), std::string::npos) << r.out;
  EXPECT_EQ(run("exclusion P").code, 2);
  EXPECT_EQ(run("exclusion P " + file + " --allowed").code, 2);
}

}  // namespace
