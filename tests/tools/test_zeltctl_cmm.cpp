// zeltctl cmm check: a profile file the header check takes prints "ok";
// any other prints its first failing field (offset and the four bytes
// found) and ends with 1, as do a missing file, a folder and a path of the
// machine that does not go through the ANSI code page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "zeltctl_run.h"
#include "zplat/zplat.h"

using zelt::test::fileText;
using zelt::test::run;

namespace {

TEST(ZeltctlCmm, CheckNamesTheFirstFailingField) {
  const std::string shipped = fileText(std::string(ZELT_MODELS_DIR) + "/zelt-full.profiles/zelt-office.rcm");
  ASSERT_GE(shipped.size(), 52u);
  const std::string dir = zplat::rootDir() + "/cmm";
  std::filesystem::create_directories(dir);
  auto with = [&](size_t at, char c) {
    std::string b = shipped;
    b[at] = c;
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {"shipped", shipped, 0, "ok\n"},
      {"52 bytes", shipped.substr(0, 52), 0, "ok\n"},
      {"51 bytes", shipped.substr(0, 51), 1, "offset 48: found 54 4F 52 00"},
      {"empty", "", 1, "offset 4: found 00 00 00 00"},
      {"cmm type", with(5, 'v'), 1, "offset 4: found 54 76 4D 53"},
      {"device class", with(12, 'P'), 1, "offset 12: found 50 72 74 72"},
      {"connection space", with(20, 'X'), 1, "offset 20: found 58 47 42 20"},
      {"signature", with(39, 'P'), 1, "offset 36: found 61 63 73 50"},
      {"maker", with(51, 'v'), 1, "offset 48: found 54 4F 52 76"},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name + ".rcm";
    std::ofstream(path, std::ios::binary) << c.bytes;
    const auto r = run("cmm check '" + path + "'");
    EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << "\n" << r.out;
  }
  EXPECT_EQ(run("cmm check '" + dir + "/missing.rcm'").code, 1);
  EXPECT_EQ(run("cmm check '" + dir + "'").code, 1);
  // A path of the emulated machine, opened as the driver opens it: a name
  // the ANSI code page cannot carry is never opened.
  const auto wide = run("cmm check 'C:\\\xe4\xb8\xad.rcm'");
  EXPECT_EQ(wide.code, 1) << wide.out;
  EXPECT_NE(wide.out.find("the file does not open through the ANSI code page"), std::string::npos) << wide.out;
}

}  // namespace
